/*
 * Resolves driver IO descriptions by name against the protobuf driver message of the selected
 * gearbox and answers queries by field number. Registration fills one map from field number to
 * description, and the label, input and output queries read from it. Names that can't be resolved
 * go to the error log, which is opened in the constructor and stays open until destruction.
 */
#include "dictionaries/DriverIoFunctionDictionary.h"
#include "base/LogCategories.h"

#include "dictionaries/ErrorLogFolder.h"

#include <google/protobuf/descriptor.h>

#include <QDebug>

// Keeps the plain descriptor pointer, which must outlive this object. It may be null: lookups then
// return 0 and nothing gets registered.
DriverIoFunctionDictionary::DriverIoFunctionDictionary(google::protobuf::Descriptor const *driverMessage,
                                                       QObject *parent)
    : QObject(parent), driverMessageDescriptor(driverMessage)
{
    // A new dictionary per gearbox selection: the log holds the failures of
    // the gearbox selected last only.
    const QString path = errorLogDir().filePath(errorLogFileName());
    if (QFile::exists(path))
        QFile::remove(path);
    errorLog.setFileName(path);
    // WriteOnly on its own truncates, and without the Text flag line ends are written as plain
    // "\n" on every platform.
    errorLog.open(QIODevice::WriteOnly);
}

// The registered descriptions are borrowed, so they are not deleted here.
DriverIoFunctionDictionary::~DriverIoFunctionDictionary()
{
    errorLog.close();
}

// The key is the field number found for the name: a name that resolves to field 10 is stored under
// 10. A second description resolving to the same field replaces the first.
void DriverIoFunctionDictionary::registerDriverIoFunction(DriverIoDesc *desc)
{
    if (!desc) {
        qCWarning(lcDictionaries) << Q_FUNC_INFO << "CRITICAL: null driver IO description";
        return;
    }
    qCDebug(lcDictionaries) << "Finding function" << desc->name;
    const DriverIoFunctionId id = getDriverIoFunction(desc->name);
    // 0 covers both an unknown name and a missing descriptor, so in either case the description is
    // logged and left out.
    if (id != 0) {
        registry.insert(id, desc);
        return;
    }
    const QString message = QStringLiteral("Failed to find driver I/O function %1").arg(desc->name);
    qCDebug(lcDictionaries).noquote() << message;
    debugLogAppend(message);
}

DriverIoFunctionId DriverIoFunctionDictionary::getDriverIoFunction(QString name) const
{
    if (!driverMessageDescriptor) {
        qCWarning(lcDictionaries) << Q_FUNC_INFO << "CRITICAL: no driver message descriptor";
        return 0;
    }
    // FindFieldByLowercaseName expects an argument that is already lower case; mixed case would
    // simply not match.
    const QByteArray lower = name.toLower().toUtf8();
    const google::protobuf::FieldDescriptor *field =
        driverMessageDescriptor->FindFieldByLowercaseName(std::string(lower.constData(), size_t(lower.size())));
    if (field)
        return field->number();
    qCDebug(lcDictionaries).noquote() << Q_FUNC_INFO << QStringLiteral("Failed to find driver I/O function %1").arg(name);
    return 0;
}

bool DriverIoFunctionDictionary::contains(DiofHack::DriverIoFunction_e function) const
{
    return registry.contains(function);
}

DriverIoDesc const *DriverIoFunctionDictionary::getDriverIoDesc(int id) const
{
    // value() with a default leaves the map unchanged for an unknown id, and that default is the
    // null result.
    return registry.value(id, nullptr);
}

QString DriverIoFunctionDictionary::getIoLabelByNumber(int fieldNumber) const
{
    if (!driverMessageDescriptor)
        return QStringLiteral("");
    const google::protobuf::FieldDescriptor *field = driverMessageDescriptor->FindFieldByNumber(fieldNumber);
    if (!field) {
        qCDebug(lcDictionaries) << "no such field descriptor";
        return QString();
    }
    // Matches by name rather than by key, in a linear scan over the registered descriptions.
    const QString lower = QString::fromStdString(field->name()).toLower();
    for (DriverIoDesc const *desc : registry)
        if (desc->name == lower)
            return desc->label;
    return QString();
}

QMap<int, DriverIoDesc const *> DriverIoFunctionDictionary::getDriverInputDescs() const
{
    // A new map with the same keys; the descriptions are shared with the registry, not copied.
    QMap<int, DriverIoDesc const *> result;
    for (auto it = registry.constBegin(); it != registry.constEnd(); ++it)
        if (it.value()->direction == DriverIoDesc::DRIVER_IO_INPUT)
            result.insert(it.key(), it.value());
    return result;
}

QMap<int, DriverIoDesc const *> DriverIoFunctionDictionary::getDriverOutputDescs() const
{
    QMap<int, DriverIoDesc const *> result;
    for (auto it = registry.constBegin(); it != registry.constEnd(); ++it)
        if (it.value()->direction == DriverIoDesc::DRIVER_IO_OUTPUT)
            result.insert(it.key(), it.value());
    return result;
}

void DriverIoFunctionDictionary::debugLogAppend(QString text)
{
    // The text is a by-value parameter, so adding the line end doesn't touch the caller's string.
    text.append(QLatin1Char('\n'));
    errorLog.write(text.toUtf8());
    // Readable while the gearbox stays selected, whatever happens next.
    errorLog.flush();
}
