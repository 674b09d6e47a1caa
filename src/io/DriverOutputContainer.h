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
// carry the function.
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

    QMap<int, int> splitters;

private:
    Io *splitterOf(int function) const;
    void serveFunction(int function, int splitterIoId);
    QList<Io *> outputsInIdOrder() const;

    IoContainer *ioContainer;
    DriverIoFunctionDictionary const *functionDictionary;
};
