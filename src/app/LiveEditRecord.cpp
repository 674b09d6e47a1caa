#include "app/LiveEditRecord.h"
#include "app/ConfigFile.h"
#include "app/DataFolder.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>

#include <cmath>
#include <limits>

namespace {

const QString FileName = QStringLiteral("live-edits.json");
const QString Key = QStringLiteral("inputParameters");

// A whole number that fits an int; JSON numbers are doubles.
bool wholeNumber(const QJsonValue &v, int *out)
{
    if (!v.isDouble())
        return false;
    const double d = v.toDouble();
    if (std::floor(d) != d || d < double(std::numeric_limits<int>::min())
        || d > double(std::numeric_limits<int>::max()))
        return false;
    *out = int(d);
    return true;
}

} // namespace

namespace LiveEditRecord {

QString path(const QString &serial, QString *why)
{
    if (DataFolder::safePathComponent(serial).isEmpty())
        return QString();
    const QString dir = DataFolder::gcuFolder(serial, why);
    return dir.isEmpty() ? QString() : dir + QLatin1Char('/') + FileName;
}

Found read(const QString &serial, Inputs *inputs, QString *why)
{
    inputs->clear();
    if (DataFolder::safePathComponent(serial).isEmpty())
        return Found::Nothing;
    // Only looked up, not made: a GCU without a folder has no record.
    const QString file = DataFolder::gcuFilePath(serial, FileName);
    if (file.isEmpty() || (!QFileInfo::exists(file) && !QFileInfo(file).isSymLink()))
        return Found::Nothing;
    QByteArray bytes;
    QString error;
    if (!ConfigFile::readBytes(file, &bytes, &error)) {
        *why = QStringLiteral("%1: %2").arg(file, error);
        return Found::Unusable;
    }
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parse);
    const QJsonValue list = doc.isObject() ? doc.object().value(Key) : QJsonValue();
    if (parse.error != QJsonParseError::NoError || !list.isArray()) {
        *why = QStringLiteral("%1: not a record of live edits").arg(file);
        return Found::Unusable;
    }
    for (const QJsonValue &entry : list.toArray()) {
        const QJsonObject o = entry.toObject();
        int input = 0;
        int param = 0;
        int value = 0;
        if (!wholeNumber(o.value(QStringLiteral("input")), &input)
            || !wholeNumber(o.value(QStringLiteral("parameter")), &param)
            || !wholeNumber(o.value(QStringLiteral("value")), &value)) {
            inputs->clear();
            *why = QStringLiteral("%1: an entry is not an input, a parameter and a value").arg(file);
            return Found::Unusable;
        }
        inputs->insert(qMakePair(input, param), value);
    }
    return inputs->isEmpty() ? Found::Nothing : Found::Record;
}

bool write(const QString &serial, const Inputs &inputs, QString *why)
{
    if (DataFolder::safePathComponent(serial).isEmpty())
        return true;
    if (inputs.isEmpty()) {
        const QString file = DataFolder::gcuFilePath(serial, FileName);
        if (file.isEmpty() || !QFileInfo::exists(file) || QFile::remove(file))
            return true;
        *why = QStringLiteral("%1 could not be removed").arg(file);
        return false;
    }
    const QString file = path(serial, why);
    if (file.isEmpty())
        return false;
    QJsonArray list;
    for (auto it = inputs.cbegin(); it != inputs.cend(); ++it)
        list.append(QJsonObject{{QStringLiteral("input"), it.key().first},
                                {QStringLiteral("parameter"), it.key().second},
                                {QStringLiteral("value"), it.value()}});
    const QJsonObject root{{QStringLiteral("gcu"), serial}, {Key, list}};
    QString error;
    if (!ConfigFile::writeBytes(file, QJsonDocument(root).toJson(), &error)) {
        *why = QStringLiteral("%1: %2").arg(file, error);
        return false;
    }
    return true;
}

} // namespace LiveEditRecord
