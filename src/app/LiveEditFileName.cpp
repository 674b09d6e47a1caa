#include "app/LiveEditFileName.h"
#include "app/DataFolder.h"

#include <QCryptographicHash>

namespace {

const QString PlainName = QStringLiteral("live-edits.json");
const QString LockName = QStringLiteral("live-edits.lock");
const QString BesideName = QStringLiteral(".live-edits-");
// A spelled serial number longer than this is cut and followed by a hash of
// it whole: file names have a limit.
constexpr int SpelledMax = 150;
constexpr int SpelledKept = 120;

// Letters, digits, "_" and "-" as they are; every other character (UTF-16
// unit) as "%" and four hex digits: two serial numbers never spell alike.
QString spelled(const QString &serial)
{
    QString out;
    for (const QChar c : serial) {
        const ushort u = c.unicode();
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' || u == '-')
            out.append(c);
        else
            out.append(QStringLiteral("%%1").arg(u, 4, 16, QLatin1Char('0')).toUpper());
    }
    if (out.size() > SpelledMax) {
        const QByteArray units(reinterpret_cast<const char *>(serial.utf16()), serial.size() * 2);
        // "~" is spelled "%007E": a cut name is never a whole one.
        out = out.left(SpelledKept) + QLatin1Char('~')
              + QString::fromLatin1(QCryptographicHash::hash(units, QCryptographicHash::Sha256).toHex());
    }
    return out;
}

} // namespace

namespace LiveEditFileName {

QString of(const QString &serial)
{
    if (serial.isEmpty() || plainSerial(serial))
        return PlainName;
    return QStringLiteral("live-edits-%1.json").arg(spelled(serial));
}

QString plain()
{
    return PlainName;
}

QString lock()
{
    return LockName;
}

QString beside()
{
    return BesideName;
}

bool plainSerial(const QString &serial)
{
    return !serial.isEmpty() && DataFolder::recordsFolderName(serial) == serial;
}

bool isRecordsOwn(const QString &name)
{
    // Earlier programs of the suite took a second file beside the lock to
    // clear a stale one; a record is written beside itself first.
    return name == PlainName || name == LockName || name.startsWith(LockName + QLatin1Char('.'))
           || name.startsWith(BesideName);
}

} // namespace LiveEditFileName
