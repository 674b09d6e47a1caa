#include "app/FileErrors.h"

#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QFileInfo>

#include <cerrno>
#ifdef Q_OS_UNIX
#include <sys/statvfs.h>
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

// The reasons a user can act on, in words; Qt's own text for the rest.
QString writeErrorText(int err, const QFileDevice &file)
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
        break;
    }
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

} // namespace FileErrors
