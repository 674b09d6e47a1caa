/*
 * Looks up a file by name without following a link at its last component, opens it if it is
 * regular, and reads it through the descriptor it keeps. Both constructors end in look() unless
 * the path is empty or the folder is not open; look() settles the kind and, for a regular file,
 * the descriptor, device and inode. read() and stillAtPath() work from that state, so they have
 * nothing to offer for the other kinds. The object owns its descriptors and closes them when
 * destroyed.
 */
#include "base/SharedFile.h"
#include "base/BoundedRead.h"
#include "base/SharedFolder.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString sharedFileError(int err)
{
    return SharedFile::errorWords(err);
}

// What a path that is no regular file holds, in words.
QString sharedKindOf(int folder, const QByteArray &path, const struct stat &st)
{
    if (S_ISLNK(st.st_mode)) {
        // Flags of 0 make this second look follow the link. Only ENOENT and ENOTDIR show that the
        // target is absent; a loop or a forbidden folder on the way leaves it plainly a link.
        struct stat target {};
        if (::fstatat(folder, path.constData(), &target, 0) != 0 && (errno == ENOENT || errno == ENOTDIR))
            return QStringLiteral("a symbolic link to nothing");
        return QStringLiteral("a symbolic link");
    }
    if (S_ISDIR(st.st_mode))
        return QStringLiteral("a folder");
    if (S_ISFIFO(st.st_mode))
        return QStringLiteral("a named pipe (FIFO)");
    if (S_ISSOCK(st.st_mode))
        return QStringLiteral("a socket");
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        return QStringLiteral("a device");
    return QStringLiteral("not a regular file");
}

} // namespace

QString SharedFile::errorWords(int err)
{
    switch (err) {
    case EACCES:
    case EPERM:
        return QStringLiteral("this user may not open it");
    case ENOENT:
        return QStringLiteral("it is not there");
    case ENOTDIR:
        return QStringLiteral("a file stands where a folder of its path should be");
    // An open with O_NOFOLLOW reports a link at the last component this way, not just a circle of
    // links.
    case ELOOP:
        return QStringLiteral("it is a symbolic link, which the suite does not follow");
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("the disk is full");
    case EROFS:
        return QStringLiteral("the disk is read-only");
    case EIO:
        return QStringLiteral("the disk cannot be read there (input/output error)");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("the program has too many files open");
    default:
        return QString::fromLocal8Bit(std::strerror(err));
    }
}

SharedFile::SharedFile(const QString &path)
    : m_path(QFile::encodeName(path))
{
    if (path.isEmpty()) {
        m_kind = Kind::Missing;
        m_what = sharedFileError(ENOENT);
        return;
    }
    look(AT_FDCWD, m_path);
}

SharedFile::SharedFile(const SharedFolder &folder, const QString &name)
    : m_path(QFile::encodeName(folder.path() + QLatin1Char('/') + name))
{
    if (!folder.isOpen()) {
        // With its folder missing the file is missing too. Any other failure, such as a link on
        // the way, leaves open whether the file exists, so it counts as Unreadable.
        m_kind = folder.error() == ENOENT ? Kind::Missing : Kind::Unreadable;
        m_what = folder.why();
        return;
    }
    // Its own handle on the folder: the file's checks stay with the folder looked at.
    m_folder = ::fcntl(folder.handle(), F_DUPFD_CLOEXEC, 0);
    // If the duplicate failed, m_folder is -1, which is not AT_FDCWD: a relative name then fails
    // to resolve and is never looked up in the working directory.
    look(m_folder, QFile::encodeName(name));
}

void SharedFile::look(int folder, const QByteArray &name)
{
    m_name = name;
    struct stat st {};
    if (::fstatat(folder, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        // Saved at once, since later calls may overwrite errno.
        const int err = errno;
        m_kind = err == ENOENT ? Kind::Missing : Kind::Unreadable;
        m_what = sharedFileError(err);
        return;
    }
    if (!S_ISREG(st.st_mode)) {
        m_kind = Kind::NotAFile;
        m_what = sharedKindOf(folder, name, st);
        return;
    }
    // Looked at and opened are two moments: what was opened is checked again.
    const int fd = ::openat(folder, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        // The open may have failed because something else took the name after the first look, so a
        // second look decides between NotAFile and Unreadable.
        struct stat now {};
        if (err == ENOENT) {
            m_kind = Kind::Missing;
        } else if (::fstatat(folder, name.constData(), &now, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(now.st_mode)) {
            m_kind = Kind::NotAFile;
            m_what = sharedKindOf(folder, name, now);
        } else {
            m_kind = Kind::Unreadable;
            m_what = sharedFileError(err);
        }
        return;
    }
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        ::close(fd);
        m_kind = Kind::NotAFile;
        m_what = QStringLiteral("not a regular file");
        return;
    }
    // Another file put in its place between the look and the open: what
    // was looked at is not what was opened.
    if (opened.st_dev != st.st_dev || opened.st_ino != st.st_ino) {
        ::close(fd);
        m_kind = Kind::NotAFile;
        m_what = QStringLiteral("a file replaced while the suite opened it");
        return;
    }
    // The one place that sets m_fd: a descriptor of 0 or more means every check above passed.
    m_fd = fd;
    m_kind = Kind::Regular;
    m_device = quint64(opened.st_dev);
    m_inode = quint64(opened.st_ino);
    m_size = qint64(opened.st_size);
    // Whole milliseconds, the rest cut off: 5 s and 250900000 ns give 5250.
    m_modified = QDateTime::fromMSecsSinceEpoch(qint64(opened.st_mtim.tv_sec) * 1000
                                                + opened.st_mtim.tv_nsec / 1000000);
}

SharedFile::~SharedFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
    if (m_folder >= 0)
        ::close(m_folder);
}

QByteArray SharedFile::read(qint64 limit, bool *more, QString *error)
{
    if (more)
        *more = false;
    QByteArray bytes;
    // `error` stays untouched here, so an empty result does not tell an empty file from one that
    // was never opened.
    if (m_fd < 0)
        return bytes;
    // The descriptor keeps its position between calls; without the rewind a second read would
    // start where the first ended.
    if (::lseek(m_fd, 0, SEEK_SET) != 0) {
        if (error)
            *error = sharedFileError(errno);
        return bytes;
    }
    QFile in;
    // DontCloseHandle leaves m_fd open when `in` goes out of scope, for later reads and for
    // whoever uses handle().
    if (!in.open(m_fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::DontCloseHandle)) {
        if (error)
            *error = in.errorString();
        return bytes;
    }
    // One byte past the limit tells a larger file.
    bytes = readAtMost(in, limit + 1);
    if (in.error() != QFileDevice::NoError) {
        if (error)
            *error = in.errorString();
        // Bytes that came before the error are dropped, so no caller takes a part for the whole.
        return QByteArray();
    }
    // With a limit of 100, 101 bytes are asked for: if 101 come, 100 are returned and `more` is
    // set; exactly 100 leave it false.
    if (bytes.size() > limit) {
        bytes.truncate(int(limit));
        if (more)
            *more = true;
    }
    return bytes;
}

// While m_fd is open the system cannot give its inode to a new file, so equal device and inode
// numbers mean the same file. The answer holds only for the moment of the look.
bool SharedFile::stillAtPath() const
{
    struct stat now {};
    return m_fd >= 0 && ::fstatat(m_folder >= 0 ? m_folder : AT_FDCWD, m_name.constData(), &now, AT_SYMLINK_NOFOLLOW) == 0
           && S_ISREG(now.st_mode)
           && quint64(now.st_dev) == m_device && quint64(now.st_ino) == m_inode;
}
