#include "app/LiveEditRecord.h"
#include "app/DataFolder.h"
#include "app/FileErrors.h"
#include "base/LogCategories.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QLockFile>
#include <QSaveFile>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

const QString PlainName = QStringLiteral("live-edits.json");
const QString LockName = QStringLiteral("live-edits.lock");
const QString Key = QStringLiteral("inputParameters");
const QString GcuKey = QStringLiteral("gcu");
// A spelled serial number longer than this is cut and followed by a hash of
// it whole: file names have a limit.
constexpr int SpelledMax = 150;
constexpr int SpelledKept = 120;
// Far more than any record: what is larger is none.
constexpr qint64 MaxRecordBytes = 1 << 20;
// Another program changing the record holds it for milliseconds.
constexpr int LockWaitMs = 10000;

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

// The serial number is the folder's name as it stands.
bool plainSerial(const QString &serial)
{
    return !serial.isEmpty() && DataFolder::safePathComponent(serial) == serial;
}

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

// The GCU's folder, found without making anything.
QString folderPath(const QString &serial)
{
    const QString root = DataFolder::rootPath();
    return serial.isEmpty() ? root : root + QLatin1Char('/') + DataFolder::safePathComponent(serial);
}

QString makeFolder(const QString &serial, QString *why)
{
    return serial.isEmpty() ? DataFolder::root(why) : DataFolder::gcuFolder(serial, why);
}

enum class Raw { Missing, Bytes, NotAFile };

// The bytes of `file` when it is itself a regular file: a link is not
// followed, a pipe or a device not opened.
Raw readRegular(const QString &file, QByteArray *bytes, QString *why)
{
    bytes->clear();
#ifdef Q_OS_UNIX
    const QByteArray native = QFile::encodeName(file);
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0) {
        if (errno == ENOENT)
            return Raw::Missing;
        *why = QString::fromLocal8Bit(std::strerror(errno));
        return Raw::NotAFile;
    }
    if (S_ISLNK(st.st_mode)) {
        *why = QStringLiteral("it is a symbolic link, which the suite neither follows nor replaces");
        return Raw::NotAFile;
    }
    if (S_ISDIR(st.st_mode)) {
        *why = QStringLiteral("it is a folder, not a file");
        return Raw::NotAFile;
    }
    if (!S_ISREG(st.st_mode)) {
        *why = QStringLiteral("it is not a regular file (a pipe, a device or a socket) and is not opened");
        return Raw::NotAFile;
    }
    const int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *why = errno == ELOOP ? QStringLiteral("it is a symbolic link, which the suite neither follows nor replaces")
                              : QString::fromLocal8Bit(std::strerror(errno));
        return Raw::NotAFile;
    }
    // What was opened, not what was looked at a moment before.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        *why = QStringLiteral("it is not a regular file");
        return Raw::NotAFile;
    }
    QFile in;
    if (!in.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        *why = in.errorString();
        return Raw::NotAFile;
    }
#else
    const QFileInfo info(file);
    if (info.isSymLink()) {
        *why = QStringLiteral("it is a symbolic link, which the suite neither follows nor replaces");
        return Raw::NotAFile;
    }
    if (!info.exists())
        return Raw::Missing;
    if (!info.isFile()) {
        *why = info.isDir() ? QStringLiteral("it is a folder, not a file")
                            : QStringLiteral("it is not a regular file and is not opened");
        return Raw::NotAFile;
    }
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        *why = in.errorString();
        return Raw::NotAFile;
    }
#endif
    *bytes = in.read(MaxRecordBytes + 1);
    if (in.error() != QFileDevice::NoError) {
        *why = in.errorString();
        bytes->clear();
        return Raw::NotAFile;
    }
    if (bytes->size() > MaxRecordBytes) {
        *why = QStringLiteral("it is larger than any record of live edits");
        bytes->clear();
        return Raw::NotAFile;
    }
    return Raw::Bytes;
}

// A record's text: the GCU it is of and its entries; false with why.
bool parse(const QByteArray &bytes, QString *gcu, LiveEditRecord::Inputs *inputs, QString *why)
{
    inputs->clear();
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    const QJsonObject root = doc.object();
    const QJsonValue list = root.value(Key);
    if (error.error != QJsonParseError::NoError || !doc.isObject() || !list.isArray()
        || !root.value(GcuKey).isString()) {
        *why = QStringLiteral("not a record of live edits");
        return false;
    }
    *gcu = root.value(GcuKey).toString();
    for (const QJsonValue &entry : list.toArray()) {
        const QJsonObject o = entry.toObject();
        int input = 0;
        int param = 0;
        int value = 0;
        if (!wholeNumber(o.value(QStringLiteral("input")), &input)
            || !wholeNumber(o.value(QStringLiteral("parameter")), &param)
            || !wholeNumber(o.value(QStringLiteral("value")), &value)) {
            inputs->clear();
            *why = QStringLiteral("an entry is not an input, a parameter and a value");
            return false;
        }
        inputs->insert(qMakePair(input, param), value);
    }
    return true;
}

// A record under "live-edits.json" that names another GCU sharing the folder
// was written there before each GCU had a name of its own.
bool earlierRecordOfAnother(const QString &gcu, const QString &serial)
{
    return gcu != serial && !gcu.isEmpty() && !plainSerial(gcu)
           && DataFolder::safePathComponent(gcu) == DataFolder::safePathComponent(serial);
}

QString systemError(int err)
{
    return FileErrors::diskFull(err) ? QStringLiteral("the disk is full") : QString::fromLocal8Bit(std::strerror(err));
}

// `bytes` as the file `file` of `dir`, whole or not at all: written beside
// it, then put in its place.
bool replaceWith(const QString &dir, const QString &file, const QByteArray &bytes, QString *why)
{
#ifdef Q_OS_UNIX
    QByteArray temp = QFile::encodeName(dir + QStringLiteral("/.live-edits-XXXXXX"));
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        *why = systemError(errno);
        return false;
    }
    QFile out;
    bool whole = out.open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::DontCloseHandle);
    int err = 0;
    qint64 done = 0;
    while (whole && done < bytes.size()) {
        errno = 0;
        const qint64 n = out.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0) {
            err = errno;
            whole = false;
        } else {
            done += n;
        }
    }
    // On the disk before it replaces anything: a full disk may only say so here.
    if (whole && ::fsync(fd) != 0) {
        err = errno;
        whole = false;
    }
    if (!whole)
        *why = FileErrors::writeErrorText(err, out);
    out.close();
    if (::close(fd) != 0 && whole) {
        *why = systemError(errno);
        whole = false;
    }
    // rename() replaces the name itself: it never follows a link there.
    if (whole && ::rename(temp.constData(), QFile::encodeName(file).constData()) != 0) {
        *why = systemError(errno);
        whole = false;
    }
    if (!whole)
        ::unlink(temp.constData());
    return whole;
#else
    Q_UNUSED(dir)
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
        *why = out.errorString();
        return false;
    }
    return true;
#endif
}

bool removeFile(const QString &file, QString *why)
{
    if (QFile::remove(file))
        return true;
    *why = QStringLiteral("it could not be removed");
    return false;
}

// The record of `serial` changed by `change`, under the lock of its folder,
// from what the file holds now.
bool change(const QString &serial, const std::function<void(LiveEditRecord::Inputs &)> &changeIt,
            LiveEditRecord::Inputs *now, QString *why)
{
    // Nothing to remove where nothing was ever kept: no folder is made for it.
    if (!QFileInfo(folderPath(serial)).isDir()) {
        LiveEditRecord::Inputs none;
        changeIt(none);
        if (none.isEmpty()) {
            if (now)
                now->clear();
            return true;
        }
    }
    QString folderWhy;
    const QString dir = makeFolder(serial, &folderWhy);
    if (dir.isEmpty()) {
        *why = folderWhy;
        return false;
    }
    const QString name = LiveEditRecord::fileName(serial);
    const QString file = dir + QLatin1Char('/') + name;
    QLockFile lock(dir + QLatin1Char('/') + LockName);
    if (!lock.tryLock(LockWaitMs)) {
        *why = lock.error() == QLockFile::LockFailedError
                   ? QStringLiteral("%1: another program holds it").arg(file)
                   : QStringLiteral("%1: its lock file cannot be made").arg(file);
        return false;
    }
    LiveEditRecord::Inputs record;
    QByteArray bytes;
    QString readWhy;
    bool present = false;
    QString earlier; // this GCU's record written under the folder's plain name
    switch (readRegular(file, &bytes, &readWhy)) {
    case Raw::NotAFile:
        *why = QStringLiteral("%1: %2, so it is left as it is").arg(file, readWhy);
        return false;
    case Raw::Bytes: {
        present = true;
        QString gcu;
        LiveEditRecord::Inputs held;
        // A damaged record is taken as none: replaced.
        if (!parse(bytes, &gcu, &held, &readWhy))
            break;
        if (gcu == serial) {
            record = held;
        } else if (name == PlainName && earlierRecordOfAnother(gcu, serial)) {
            // The other GCU's record moves to its own name, unless it has one.
            const QString own = dir + QLatin1Char('/') + LiveEditRecord::fileName(gcu);
            QByteArray ignored;
            QString ignoredWhy;
            if (readRegular(own, &ignored, &ignoredWhy) == Raw::Missing && QFile::rename(file, own))
                present = false;
        }
        break;
    }
    case Raw::Missing:
        if (name != PlainName) {
            const QString plain = dir + QLatin1Char('/') + PlainName;
            QString gcu;
            LiveEditRecord::Inputs held;
            if (readRegular(plain, &bytes, &readWhy) == Raw::Bytes && parse(bytes, &gcu, &held, &readWhy)
                && gcu == serial) {
                record = held;
                earlier = plain;
            }
        }
        break;
    }
    changeIt(record);
    if (record.isEmpty()) {
        if (present && !removeFile(file, why)) {
            *why = QStringLiteral("%1: %2").arg(file, *why);
            return false;
        }
    } else {
        QJsonArray list;
        for (auto it = record.cbegin(); it != record.cend(); ++it)
            list.append(QJsonObject{{QStringLiteral("input"), it.key().first},
                                    {QStringLiteral("parameter"), it.key().second},
                                    {QStringLiteral("value"), it.value()}});
        const QJsonObject root{{GcuKey, serial}, {Key, list}};
        if (!replaceWith(dir, file, QJsonDocument(root).toJson(), why)) {
            *why = QStringLiteral("%1: %2").arg(file, *why);
            return false;
        }
    }
    // Its own name holds it now.
    if (!earlier.isEmpty())
        QFile::remove(earlier);
    if (now)
        *now = record;
    return true;
}

} // namespace

namespace LiveEditRecord {

QString fileName(const QString &serial)
{
    if (serial.isEmpty() || plainSerial(serial))
        return PlainName;
    return QStringLiteral("live-edits-%1.json").arg(spelled(serial));
}

Found read(const QString &serial, Inputs *inputs, QString *why)
{
    inputs->clear();
    const QString dir = folderPath(serial);
    const QString name = fileName(serial);
    const QString file = dir + QLatin1Char('/') + name;
    QByteArray bytes;
    QString error;
    switch (readRegular(file, &bytes, &error)) {
    case Raw::NotAFile:
        *why = QStringLiteral("%1: %2").arg(file, error);
        return Found::Unusable;
    case Raw::Missing: {
        if (name == PlainName)
            return Found::Nothing;
        // Written before the GCU had a name of its own: taken when it says
        // it is this GCU's.
        const QString plain = dir + QLatin1Char('/') + PlainName;
        QString gcu;
        if (readRegular(plain, &bytes, &error) != Raw::Bytes || !parse(bytes, &gcu, inputs, &error)
            || gcu != serial) {
            inputs->clear();
            return Found::Nothing;
        }
        return inputs->isEmpty() ? Found::Nothing : Found::Record;
    }
    case Raw::Bytes:
        break;
    }
    QString gcu;
    if (!parse(bytes, &gcu, inputs, &error)) {
        *why = QStringLiteral("%1: %2").arg(file, error);
        return Found::Unusable;
    }
    if (gcu != serial) {
        inputs->clear();
        if (name == PlainName && earlierRecordOfAnother(gcu, serial)) {
            qCDebug(lcApp) << "LiveEditRecord:" << file << "is the record of" << gcu << ", not of" << serial;
            return Found::Nothing;
        }
        *why = QStringLiteral("%1: the record of %2, not of this GCU")
                   .arg(file, gcu.isEmpty() ? QStringLiteral("a GCU without a serial number")
                                            : QStringLiteral("GCU %1").arg(gcu));
        return Found::Unusable;
    }
    return inputs->isEmpty() ? Found::Nothing : Found::Record;
}

bool update(const QString &serial, const Inputs &add, const Inputs &stored, Inputs *now, QString *why)
{
    return change(
        serial,
        [&](Inputs &record) {
            for (auto it = add.cbegin(); it != add.cend(); ++it)
                record.insert(it.key(), it.value());
            for (auto it = stored.cbegin(); it != stored.cend(); ++it)
                if (record.contains(it.key()) && record.value(it.key()) == it.value())
                    record.remove(it.key());
        },
        now, why);
}

bool write(const QString &serial, const Inputs &inputs, QString *why)
{
    return change(
        serial, [&](Inputs &record) { record = inputs; }, nullptr, why);
}

} // namespace LiveEditRecord
