#include "base/SharedFile.h"
#include "base/BoundedRead.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString sharedFileError(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

// What a path that is no regular file holds, in words.
QString sharedKindOf(const QByteArray &path, const struct stat &st)
{
    if (S_ISLNK(st.st_mode)) {
        struct stat target {};
        if (::stat(path.constData(), &target) != 0 && (errno == ENOENT || errno == ENOTDIR))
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

SharedFile::SharedFile(const QString &path)
    : m_path(QFile::encodeName(path))
{
    struct stat st {};
    if (path.isEmpty() || ::lstat(m_path.constData(), &st) != 0) {
        const int err = path.isEmpty() ? ENOENT : errno;
        m_kind = err == ENOENT ? Kind::Missing : Kind::Unreadable;
        m_what = sharedFileError(err);
        return;
    }
    if (!S_ISREG(st.st_mode)) {
        m_kind = Kind::NotAFile;
        m_what = sharedKindOf(m_path, st);
        return;
    }
    // Looked at and opened are two moments: what was opened is checked again.
    const int fd = ::open(m_path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        struct stat now {};
        if (err == ENOENT) {
            m_kind = Kind::Missing;
        } else if (::lstat(m_path.constData(), &now) == 0 && !S_ISREG(now.st_mode)) {
            m_kind = Kind::NotAFile;
            m_what = sharedKindOf(m_path, now);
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
    m_fd = fd;
    m_kind = Kind::Regular;
    m_device = quint64(opened.st_dev);
    m_inode = quint64(opened.st_ino);
    m_modified = QDateTime::fromMSecsSinceEpoch(qint64(opened.st_mtim.tv_sec) * 1000
                                                + opened.st_mtim.tv_nsec / 1000000);
}

SharedFile::~SharedFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

QByteArray SharedFile::read(qint64 limit, bool *more, QString *error)
{
    if (more)
        *more = false;
    QByteArray bytes;
    if (m_fd < 0)
        return bytes;
    if (::lseek(m_fd, 0, SEEK_SET) != 0) {
        if (error)
            *error = sharedFileError(errno);
        return bytes;
    }
    QFile in;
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
        return QByteArray();
    }
    if (bytes.size() > limit) {
        bytes.truncate(int(limit));
        if (more)
            *more = true;
    }
    return bytes;
}

bool SharedFile::stillAtPath() const
{
    struct stat now {};
    return m_fd >= 0 && ::lstat(m_path.constData(), &now) == 0 && S_ISREG(now.st_mode)
           && quint64(now.st_dev) == m_device && quint64(now.st_ino) == m_inode;
}
