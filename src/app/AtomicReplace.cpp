#include "app/AtomicReplace.h"
#include "app/FileErrors.h"

#include <QFile>
#include <QSaveFile>
#include <QScopeGuard>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include "app/DataFolder.h"
#include "base/SharedFolder.h"

#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace AtomicReplace {

bool write(const QString &dir, const QString &tempPrefix, const QString &file, const QByteArray &bytes, QString *why)
{
#ifdef Q_OS_UNIX
    const std::unique_ptr<SharedFolder> folder = DataFolder::opened(dir);
    if (!folder->isOpen()) {
        *why = folder->why();
        return false;
    }
    const QByteArray name = QFile::encodeName(file.mid(file.lastIndexOf(QLatin1Char('/')) + 1));
    // What the name holds now: the record replaced keeps its mode, and the
    // name must still hold it (or nothing) when the new one takes its place.
    // Held (without being opened for reading or writing) until it is
    // replaced: its inode cannot be freed and reused meanwhile, so the
    // same device and inode at the name is the very file looked at.
    const int held = ::openat(folder->handle(), name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    const auto release = qScopeGuard([held] {
        if (held >= 0)
            ::close(held);
    });
    struct stat was {};
    const bool existed = held >= 0 && ::fstat(held, &was) == 0;
    if (!existed && errno != ENOENT) {
        *why = FileErrors::systemErrorText(errno);
        return false;
    }
    if (existed && !S_ISREG(was.st_mode)) {
        *why = QStringLiteral("something other than a file stands at its name, so it is left as it is");
        return false;
    }
    const QByteArray temp = SharedFolder::freshName(QFile::encodeName(tempPrefix));
    // The system's default mode for a new file (the user's umask applied).
    const int fd = ::openat(folder->handle(), temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                            0666);
    if (fd < 0) {
        *why = FileErrors::systemErrorText(errno);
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
    if (whole && existed && ::fchmod(fd, was.st_mode & 07777) != 0) {
        err = errno;
        whole = false;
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
        *why = FileErrors::systemErrorText(errno);
        whole = false;
    }
    if (!whole) {
        ::unlinkat(folder->handle(), temp.constData(), 0);
        return false;
    }
    // Put in place by a rename in the opened folder, never copied: where
    // another program put something at the name meanwhile (a link), the
    // record is not written and that is said.
    const QString replaced = QStringLiteral("another program put something at its name while it was written, so the "
                                            "record was not written and what stands there is left as it is");
    if (!existed) {
        if (::renameat2(folder->handle(), temp.constData(), folder->handle(), name.constData(), RENAME_NOREPLACE)
            != 0) {
            *why = errno == EEXIST ? replaced : FileErrors::systemErrorText(errno);
            ::unlinkat(folder->handle(), temp.constData(), 0);
            return false;
        }
    } else if (::renameat2(folder->handle(), temp.constData(), folder->handle(), name.constData(), RENAME_EXCHANGE)
               == 0) {
        // The two swapped at once: what left the name is checked to be the
        // record looked at, and else swapped back.
        struct stat out {};
        if (::fstatat(folder->handle(), temp.constData(), &out, AT_SYMLINK_NOFOLLOW) != 0 || out.st_dev != was.st_dev
            || out.st_ino != was.st_ino) {
            // Swapped back, the new record is let go; should that fail, both
            // are left where they stand (the record said unwritten all the same).
            if (::renameat2(folder->handle(), temp.constData(), folder->handle(), name.constData(), RENAME_EXCHANGE)
                == 0)
                ::unlinkat(folder->handle(), temp.constData(), 0);
            *why = replaced;
            return false;
        }
        ::unlinkat(folder->handle(), temp.constData(), 0);
    } else {
        // A file system that cannot swap two names: looked at once more,
        // then replaced by name (a rename never follows a link there).
        struct stat now {};
        const bool same = ::fstatat(folder->handle(), name.constData(), &now, AT_SYMLINK_NOFOLLOW) == 0
                          && now.st_dev == was.st_dev && now.st_ino == was.st_ino;
        if (!same || ::renameat(folder->handle(), temp.constData(), folder->handle(), name.constData()) != 0) {
            *why = same ? FileErrors::systemErrorText(errno) : replaced;
            ::unlinkat(folder->handle(), temp.constData(), 0);
            return false;
        }
    }
    // The new name on the disk too: a power cut keeps the new record or the old.
    if (!folder->sync()) {
        *why = QStringLiteral("the record was put in place, but its folder could not be written to the disk: %1")
                   .arg(FileErrors::systemErrorText(errno));
        return false;
    }
    return true;
#else
    Q_UNUSED(dir)
    Q_UNUSED(tempPrefix)
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
        *why = out.errorString();
        return false;
    }
    return true;
#endif
}

} // namespace AtomicReplace
