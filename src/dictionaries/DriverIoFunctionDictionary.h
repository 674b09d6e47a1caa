#pragma once

#include "dictionaries/DriverIoDesc.h"

#include <QFile>
#include <QMap>
#include <QObject>
#include <QString>

namespace google { namespace protobuf { class Descriptor; } }

// The driver IO functions of the selected gearbox, keyed by the field number
// that the family's driver message gives to each function's lower-case name.
// Descriptions whose field the message lacks are left out and written to
// "ErrorLog/driverIoFunctionErrors.log", recreated with every dictionary.
class DriverIoFunctionDictionary : QObject
{
public:
    DriverIoFunctionDictionary(google::protobuf::Descriptor const *driverMessage, QObject *parent);
    ~DriverIoFunctionDictionary() override;

    void registerDriverIoFunction(DriverIoDesc *desc);

    // Field number of a name (lower-cased) in the driver message, or 0.
    DriverIoFunctionId getDriverIoFunction(QString name) const;
    bool contains(DiofHack::DriverIoFunction_e function) const;
    // Null for an unregistered id.
    DriverIoDesc const *getDriverIoDesc(int id) const;
    // Label of the registered function stored in that field. A null string
    // when the field or the function is unknown; an empty, non-null string
    // when there is no driver message at all.
    QString getIoLabelByNumber(int fieldNumber) const;
    QMap<int, DriverIoDesc const *> getDriverInputDescs() const;
    QMap<int, DriverIoDesc const *> getDriverOutputDescs() const;

    void debugLogAppend(QString text);

    static QString errorLogFileName() { return QStringLiteral("driverIoFunctionErrors.log"); }

private:
    QMap<int, DriverIoDesc const *> registry;
    google::protobuf::Descriptor const *driverMessageDescriptor;
    QFile errorLog;
};
