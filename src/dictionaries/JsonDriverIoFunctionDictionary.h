#pragma once

#include <QObject>

struct DriverIoDataDesc;
class DriverIoFunctionDictionary;

// Registers a gearbox's driver IO functions (not its parameters) into a
// driver IO function dictionary, in list order; all the work happens in the
// constructor.
class JsonDriverIoFunctionDictionary : public QObject
{
public:
    JsonDriverIoFunctionDictionary(DriverIoDataDesc const *driverIoData, DriverIoFunctionDictionary *dictionary);
    ~JsonDriverIoFunctionDictionary() override = default;

private:
    DriverIoFunctionDictionary *dictionary;
    DriverIoDataDesc const *driverIoData;
};
