#pragma once

#include <QObject>

namespace google { namespace protobuf { class Message; } }

class DriverIoFunctionDictionary;
class IoContainer;
class IoGuiIF;

// Which input feeds each driver input function. The assignment lives in the
// inputs' function lists; this class binds, looks up and writes/reads the
// driver message's input function fields (each holds the input's stored id).
class DriverInputContainer : public QObject
{
    Q_OBJECT
public:
    DriverInputContainer(IoContainer *ioContainer, DriverIoFunctionDictionary const *functionDictionary,
                         QObject *parent = nullptr);

    IoGuiIF *getInputByIoId(int ioId) const;
    IoGuiIF *getInputByFunction(int function);
    IoGuiIF const *getInputByFunction(int function) const;
    bool setInputFunction(IoGuiIF *input, int function);
    bool unsetInputFunction(IoGuiIF *input, int function);

    void encodeDriverInputs(google::protobuf::Message *driverMessage) const;
    void decodeDriverInputs(google::protobuf::Message const *driverMessage);

signals:
    // An input gained or lost a function, or went, or a configuration was
    // cleared: which input holds a function may read otherwise now.
    void assignmentsChanged();

private:
    IoContainer *ioContainer;
    DriverIoFunctionDictionary const *functionDictionary;
};
