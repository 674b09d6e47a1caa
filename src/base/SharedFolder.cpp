/*
 * Holds a folder open by descriptor and works on the names in it relative to that descriptor. A
 * folder below a root is reached one component at a time, and m_fd is set only when the whole walk
 * succeeds; otherwise m_err and m_why keep the reason. Removal renames the file to a random name
 * first and compares it there before unlinking it.
 */
#include "base/SharedFolder.h"
#include "base/SharedFile.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

SharedFolder::SharedFolder(const QString &path)
    : m_path(path)
{
    m_fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_fd < 0) {
        m_err = errno;
        m_why = QStringLiteral("the folder %1 cannot be opened: %2").arg(path, SharedFile::errorWords(m_err));
    }
}

SharedFolder::SharedFolder(const SharedFolder &root, const QString &below)
    : m_path(root.path())
{
    if (!root.isOpen()) {
        m_why = root.why();
        m_err = root.error();
        return;
    }
    // A duplicate, so that the walk can close each folder it leaves without closing the root's own
    // handle. With nothing in `below` it becomes m_fd itself.
    int at = ::fcntl(root.handle(), F_DUPFD_CLOEXEC, 0);
    // Empty parts are skipped: "a//b/" opens a, then b.
    for (const QString &part : below.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (at < 0)
            break;
        m_path += QLatin1Char('/') + part;
        const QByteArray name = QFile::encodeName(part);
        const int next = ::openat(at, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            // Kept before fstatat and close can change errno.
            m_err = errno;
            // A link there: ELOOP, or ENOTDIR for a link to no folder.
            struct stat st {};
            const bool link = ::fstatat(at, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
            ::close(at);
            m_why = link ? QStringLiteral("%1 is a symbolic link, which the suite does not follow").arg(m_path)
                         : QStringLiteral("the folder %1 cannot be opened: %2").arg(m_path, SharedFile::errorWords(m_err));
            return;
        }
        ::close(at);
        at = next;
    }
    if (at < 0) {
        m_err = errno;
        m_why = QStringLiteral("the folder %1 cannot be opened: %2").arg(m_path, SharedFile::errorWords(m_err));
        return;
    }
    m_fd = at;
}

SharedFolder::~SharedFolder()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

QByteArray SharedFolder::freshName(const QByteArray &prefix)
{
    quint64 bits[2];
    QRandomGenerator::system()->fillRange(bits);
    // Base 36 gives only digits and lower-case letters, so the random part never holds a '/'.
    return prefix + QByteArray::number(bits[0], 36) + QByteArray::number(bits[1], 36);
}

bool SharedFolder::removeIfSame(int folder, const QByteArray &name, quint64 device, quint64 inode, int *err)
{
    *err = 0;
    // Comparing at the name and then unlinking would leave a gap for another program to put its
    // file there. Under the random name, the file compared is the file unlinked.
    const QByteArray aside = freshName("." + name + ".gone.");
    if (::renameat(folder, name.constData(), folder, aside.constData()) != 0) {
        *err = errno;
        return false;
    }
    struct stat st {};
    if (::fstatat(folder, aside.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && quint64(st.st_dev) == device
        && quint64(st.st_ino) == inode) {
        if (::unlinkat(folder, aside.constData(), 0) == 0)
            return true;
        *err = errno;
        // Its removal refused, it goes back to its name, unless another
        // program made a file there meanwhile: that one is never replaced.
        ::renameat2(folder, aside.constData(), folder, name.constData(), RENAME_NOREPLACE);
        return false;
    }
    // Another file took its place meanwhile: it is put back as it was. Should
    // yet another have taken the name since, it stays aside, never removed.
    ::renameat2(folder, aside.constData(), folder, name.constData(), RENAME_NOREPLACE);
    // `err` is still 0 here, which tells the caller that no system refusal stopped the removal.
    return false;
}

// `fd` must still be open: it supplies the identity to compare. Failure is not reported.
void SharedFolder::removeOwn(int folder, const QByteArray &name, int fd)
{
    struct stat own {};
    int err = 0;
    if (::fstat(fd, &own) == 0)
        removeIfSame(folder, name, quint64(own.st_dev), quint64(own.st_ino), &err);
}

bool SharedFolder::sync() const
{
    return m_fd >= 0 && ::fsync(m_fd) == 0;
}
