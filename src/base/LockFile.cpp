#include "base/LockFile.h"

#include "base/ProcessState.h"
#include "base/SharedFile.h"
#include "base/SharedFolder.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace LockFile {

QString unmarked(QString program)
{
    static const QString deleted = QStringLiteral(" (deleted)");
    if (program.endsWith(deleted))
        program.chop(deleted.size());
    return QFileInfo(program).fileName();
}

QString programFileOf(qint64 pid)
{
    return unmarked(QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget());
}

bool runs(qint64 pid, const QString &program)
{
    if (pid <= 0)
        return false;
    if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
        return false;
    if (processState(pid) == 'Z')
        return false;
    if (program.isEmpty())
        return true;
    // Unreadable (another user's process): taken to be the one named.
    const QString running = programFileOf(pid);
    return running.isEmpty() || running == unmarked(program);
}

namespace {

// Judged through the open handle `file`, which holds the lock (flock) on
// return where nobody else did and `keep` is set.
Found judgeOpen(SharedFile &file, const Kind &kind, bool keep)
{
    Found f;
    // Whoever holds it locked holds it, whichever process it names: this
    // program's own lock is locked through another handle, and is held too.
    f.locked = ::flock(file.handle(), LOCK_EX | LOCK_NB) != 0;
    if (!f.locked && !keep)
        ::flock(file.handle(), LOCK_UN);
    f.says = kind.read(file);
    // This program names itself only in a lock it holds (locked above).
    f.running = f.says.pid != qint64(::getpid()) && runs(f.says.pid, f.says.program);
    return f;
}

bool writeAll(int fd, const QByteArray &bytes)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        done += n;
    }
    return true;
}

// The name `name` of the folder `folder` holds the very file open at `fd`.
bool stillNamed(int folder, const QByteArray &name, int fd)
{
    struct stat own {};
    struct stat named {};
    return ::fstat(fd, &own) == 0 && ::fstatat(folder, name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0
           && own.st_dev == named.st_dev && own.st_ino == named.st_ino;
}

} // namespace

Found judge(SharedFile &file, const Kind &kind)
{
    return judgeOpen(file, kind, false);
}

Held::Held(int folder, int fd, const QByteArray &name)
    : m_folder(folder)
    , m_fd(fd)
    , m_name(name)
{
}

Held::~Held()
{
    // Removed while still held, and only while its name still holds this
    // very file: whoever finds it next makes it anew.
    SharedFolder::removeOwn(m_folder, m_name, m_fd);
    ::close(m_fd);
    ::close(m_folder);
}

void Held::append(const QByteArray &line)
{
    if (::lseek(m_fd, 0, SEEK_END) >= 0)
        writeAll(m_fd, line);
}

Result take(const SharedFolder &folder, const QByteArray &name, const Kind &kind)
{
    Result r;
    QElapsedTimer clock;
    clock.start();
    const QString nameText = QFile::decodeName(name);
    // The lock last found held locked though its words say nobody holds it:
    // it may be being cleared by another program this moment.
    bool clearing = false;
    quint64 clearingDevice = 0;
    quint64 clearingInode = 0;
    // Each pass but a holder's wait (bounded by `waitFor`) ends in a lock
    // made, or in its name come or gone under the suite: a name that keeps
    // changing is given up on after a few tries, not taken again for good.
    for (;; QThread::msleep(r.changes > 1 ? 10 : 0)) {
        r.elapsedMs = clock.elapsed();
        if (r.changes >= kind.changesAtMost) {
            r.outcome = Result::KeptChanging;
            return r;
        }
        // Made new: no link followed, nothing another program put there
        // opened, and never what appeared at the name meanwhile replaced.
        const int fd = ::openat(folder.handle(), name.constData(),
                                O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, kind.mode);
        if (fd >= 0) {
            // Another program took the new file for a stale one in that
            // moment and holds it now: it is that program's to clear.
            if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
                ::close(fd);
                ++r.changes;
                continue;
            }
            // Held up between its making and its lock, it may have stood
            // empty and unlocked long enough for another program to clear it
            // as stale: only a lock its name still holds is this program's.
            if (!stillNamed(folder.handle(), name, fd)) {
                ::close(fd);
                ++r.changes;
                continue;
            }
            if (!writeAll(fd, kind.text)) {
                r.error = errno;
                SharedFolder::removeOwn(folder.handle(), name, fd);
                ::close(fd);
                r.outcome = Result::CannotWrite;
                return r;
            }
            r.lock = std::make_unique<Held>(::fcntl(folder.handle(), F_DUPFD_CLOEXEC, 0), fd, name);
            r.outcome = Result::Taken;
            return r;
        }
        if (errno != EEXIST) {
            r.error = errno;
            r.outcome = Result::CannotMake;
            return r;
        }
        SharedFile found(folder, nameText);
        if (clearing && (found.kind() != SharedFile::Kind::Regular || found.device() != clearingDevice
                         || found.inode() != clearingInode))
            r.clearedMeanwhile = true;
        switch (found.kind()) {
        case SharedFile::Kind::Missing: // let go meanwhile
            ++r.changes;
            continue;
        case SharedFile::Kind::NotAFile:
            r.what = found.what();
            r.outcome = Result::NotALock;
            return r;
        case SharedFile::Kind::Unreadable:
            r.what = found.what();
            r.outcome = Result::Unreadable;
            return r;
        case SharedFile::Kind::Regular:
            break;
        }
        r.found = judgeOpen(found, kind, true);
        clearing = r.found.locked && !r.found.running && r.found.says.clearable;
        clearingDevice = found.device();
        clearingInode = found.inode();
        if (r.found.stale()) {
            // Held here now, that very file is removed (a lock another
            // program made at the name meanwhile is put back, never removed)
            // and the lock made anew.
            int err = 0;
            if (!folder.removeIfSame(name, found.device(), found.inode(), &err) && err != 0 && err != ENOENT) {
                r.error = err;
                r.outcome = Result::CannotRemove;
                return r;
            }
            ++r.changes;
            continue;
        }
        if (kind.waitFor && kind.waitFor(r.found, found)) {
            QThread::msleep(10);
            continue;
        }
        r.elapsedMs = clock.elapsed();
        r.outcome = Result::HeldByAnother;
        return r;
    }
}

} // namespace LockFile
