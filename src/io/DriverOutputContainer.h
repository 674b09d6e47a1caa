#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

namespace google { namespace protobuf { class Message; } }

class DriverIoFunctionDictionary;
class Io;
class IoContainer;
class IoGuiIF;

// Driver output functions and their outputs. Every output function owns one
// splitter output (IO type 105); the function's field in the driver message
// holds the splitter's stored id, and the splitter lists the outputs that
// carry the function. The lists follow the outputs' functions at once (a
// save rebuilds them the same way), so that what a table shows of a splitter
// is what a save writes.
class DriverOutputContainer : public QObject
{
    Q_OBJECT
public:
    DriverOutputContainer(IoContainer *ioContainer, DriverIoFunctionDictionary const *functionDictionary,
                          QObject *parent = nullptr);

    bool setOutputFunction(int ioId, int function);
    bool unsetOutputFunction(int ioId, int function);
    // The functions an output carries, and the same put back as they were
    // (an edit backed out: a function a tick took from it included).
    QList<int> outputFunctions(int ioId) const;
    bool restoreOutputFunctions(int ioId, const QList<int> &functions);
    QList<IoGuiIF *> getOutputsByFunction(int function);

    void updateIoContainerOutputData();
    void encodeDriverOutputs(google::protobuf::Message *driverMessage) const;
    void decodeDriverOutputs(google::protobuf::Message const *driverMessage);

    void writeFunctionToOutputs(QList<int> ioIds, int function) const;
    void clearAllSplitters();
    QList<int> extractIoIdsFromSplitter(Io const *splitter) const;
    void writeIoIdsIntoSplitter(int function, QList<int> ioIds);
    void ensureSplittersCreatedForAllFunctions();
    // Gives every splitter of the map the outputs that hold its function now,
    // leaving out `leaving` (an output on its way out); each list that
    // changes is announced through the IO container.
    void refreshSplitterLists(int leaving = 0);
    // The function the splitter serves; 0 for an IO that serves none.
    int functionOfSplitter(int splitterIoId) const;

    // While one lives, the outputs' functions change many at a time (a
    // configuration's devices read): the lists are refreshed and the change
    // said once, as the last one ends, rather than at every function.
    class Batch
    {
    public:
        explicit Batch(DriverOutputContainer *container);
        ~Batch();
        Batch(const Batch &) = delete;
        Batch &operator=(const Batch &) = delete;

    private:
        DriverOutputContainer *m_container;
    };

    QMap<int, int> splitters;

signals:
    // An output gained or lost a function, or went, or a configuration was
    // read or cleared: the outputs of a function may read otherwise now.
    void assignmentsChanged();

private:
    Io *splitterOf(int function) const;
    void serveFunction(int function, int splitterIoId);
    // The outputs in the order of their stored ids, each once; `ids` gets
    // the id each is listed under, in step.
    QList<Io *> outputsInIdOrder(QList<int> *ids = nullptr) const;
    // The outputs that hold each function, in the order of their stored ids,
    // `leaving` left out: the one rule behind the lists a save writes and
    // the lists the tables show between saves.
    QMap<int, QList<int> > outputsByFunction(int leaving, bool warn) const;

    // While a configuration's functions are being read, the lists are
    // refreshed once at the end, not at every function given.
    bool m_decoding = false;
    int m_batches = 0;
    bool m_refreshing = false;

    IoContainer *ioContainer;
    DriverIoFunctionDictionary const *functionDictionary;
};
