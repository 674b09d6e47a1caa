#include "app/FileErrors.h"

#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#endif

namespace FileErrors {

namespace {

// Whether the folder lies on a disk mounted read-only.
bool onReadOnlyDisk(const QString &folder)
{
#ifdef Q_OS_UNIX
    struct statvfs fs;
    if (::statvfs(QFile::encodeName(folder).constData(), &fs) == 0)
        return (fs.f_flag & ST_RDONLY) != 0;
#else
    Q_UNUSED(folder)
#endif
    return false;
}

} // namespace

bool diskFull(int err)
{
#ifdef EDQUOT
    if (err == EDQUOT)
        return true;
#endif
    return err == ENOSPC;
}

namespace {

// The reasons a user can act on, in words; empty for the rest.
QString actionableReason(int err)
{
    if (diskFull(err))
        return QStringLiteral("the disk is full");
    switch (err) {
    case EFBIG:
        return QStringLiteral("the file would be larger than this disk or system allows");
    case EROFS:
        return QStringLiteral("the disk is read-only");
    case EIO:
        return QStringLiteral("the disk reported an input/output error");
    default:
        return QString();
    }
}

} // namespace

QString systemErrorText(int err)
{
    const QString reason = actionableReason(err);
    return reason.isEmpty() ? QString::fromLocal8Bit(::strerror(err)) : reason;
}

// The reasons a user can act on, in words; Qt's own text for the rest.
QString writeErrorText(int err, const QFileDevice &file)
{
    const QString reason = actionableReason(err);
    if (!reason.isEmpty())
        return reason;
    const QString text = file.errorString();
    if (text.isEmpty() || text == QLatin1String("Unknown error"))
        return QStringLiteral("the file could not be written completely");
    return text;
}

// Why the file could not be opened for writing, in words, instead of the
// system's terse text ("Permission denied", "Existing file ... is not
// writable"): the same words as for a write that fails later.
QString openErrorText(const QString &path, int err, const QFileDevice &file)
{
    const QFileInfo info(path);
    const QString folder = QDir::toNativeSeparators(info.absolutePath());
    if (err == EROFS || (info.absoluteDir().exists() && onReadOnlyDisk(info.absolutePath())))
        return QStringLiteral("the disk is read-only");
    if (info.isDir())
        return QStringLiteral("a folder of that name is in the way");
    if (info.exists() && !info.isWritable())
        return QStringLiteral("the file is read-only (write-protected)");
    if (diskFull(err))
        return QStringLiteral("the disk is full");
    switch (err) {
    case EACCES:
    case EPERM:
        return QStringLiteral("there is no permission to write in the folder %1").arg(folder);
    case ENOENT:
    case ENOTDIR:
        return QStringLiteral("the folder %1 does not exist").arg(folder);
    case EISDIR:
        return QStringLiteral("a folder of that name is in the way");
    default:
        break;
    }
    if (!info.absoluteDir().exists())
        return QStringLiteral("the folder %1 does not exist").arg(folder);
    const QString text = file.errorString();
    return text.isEmpty() ? QStringLiteral("the file could not be created") : text;
}

bool makeFolder(const QString &path, QString *why)
{
    const QString wanted = QDir::cleanPath(QDir(path).absolutePath());
    if (QDir().mkpath(wanted) && QFileInfo(wanted).isDir())
        return true;
    // Qt says no more than that it failed: the first folder of the path that
    // is missing tells why.
    QString existing = wanted;
    QString missing;
    while (!QFileInfo::exists(existing) && !QFileInfo(existing).isSymLink()) {
        missing = existing;
        const QString up = QFileInfo(existing).absolutePath();
        if (up == existing)
            break;
        existing = up;
    }
    QString text;
    const QString shownExisting = QDir::toNativeSeparators(existing);
    if (!QFileInfo(existing).isDir()) {
        text = existing == wanted ? QStringLiteral("a file of that name is in the way")
                                  : QStringLiteral("%1 is a file, not a folder").arg(shownExisting);
    } else if (missing.isEmpty()) {
        text = QStringLiteral("it cannot be entered");
    } else {
        int err = 0;
#ifdef Q_OS_UNIX
        errno = 0;
        if (::mkdir(QFile::encodeName(missing).constData(), 0777) != 0)
            err = errno;
        else
            ::rmdir(QFile::encodeName(missing).constData()); // made now: the failure was elsewhere
#endif
        if (err == EROFS || onReadOnlyDisk(existing))
            text = QStringLiteral("the disk is read-only");
        else if (err == EACCES || err == EPERM)
            text = QStringLiteral("there is no permission to write in the folder %1").arg(shownExisting);
        else if (diskFull(err))
            text = QStringLiteral("the disk is full");
        else if (err != 0)
            text = QString::fromLocal8Bit(::strerror(err));
        else
            text = QStringLiteral("it could not be made");
    }
    if (why)
        *why = QStringLiteral("the folder %1 cannot be made: %2").arg(QDir::toNativeSeparators(wanted), text);
    return false;
}

} // namespace FileErrors
