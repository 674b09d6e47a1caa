#include "app/LiveEditLock.h"
#include "app/DataFolder.h"
#include "app/FileErrors.h"
#include "base/ProcessState.h"
#include "base/SharedFile.h"
#include "base/SharedFolder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QSysInfo>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A program makes its lock and then locks it (flock) and writes it,
// microseconds apart: a lock no program holds is taken for one being made
// until it is this old.
constexpr int BeingMadeMs = 500;


QString lockingProgram()
{
    if (QCoreApplication::instance())
        return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    return QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget().section(QLatin1Char('/'), -1);
}

// What a lock says of its holder.
struct LockHolder {
    qint64 pid = 0;
    QString program;
    QString host;
};

LockHolder lockHolderIn(const QByteArray &bytes)
{
    LockHolder h;
    const QList<QByteArray> lines = bytes.split('\n');
    bool ok = false;
    h.pid = lines.value(0).trimmed().toLongLong(&ok);
    if (!ok || h.pid <= 0)
        h.pid = 0;
    h.program = QFileInfo(QString::fromUtf8(lines.value(1).trimmed())).fileName();
    h.host = QString::fromUtf8(lines.value(2).trimmed());
    return h;
}

// Stopped (a debugger, Ctrl+Z, SIGSTOP): it lets nothing go until it runs again.
bool holderStopped(qint64 pid)
{
    const char state = processState(pid);
    return state == 'T' || state == 't';
}

// A lock that some program kept through a whole wait: that lock file (its
// device and inode) held by that program. The program may hold it for good
// (stuck, or on purpose): the windows' next edits are not held up by it
// again while it keeps it, but a lock made anew, or another holder, is
// waited for as ever.
struct Outlasting {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 pid = 0;
    bool operator==(const Outlasting &o) const { return device == o.device && inode == o.inode && pid == o.pid; }
};

QMutex outlastingGuard;
QHash<QByteArray, Outlasting> outlastingAt;

bool outlasted(const QByteArray &path, const Outlasting &now)
{
    const QMutexLocker guard(&outlastingGuard);
    return outlastingAt.contains(path) && outlastingAt.value(path) == now;
}

void noteOutlasting(const QByteArray &path, const Outlasting *now)
{
    const QMutexLocker guard(&outlastingGuard);
    if (now)
        outlastingAt.insert(path, *now);
    else
        outlastingAt.remove(path);
}

QString holderNamed(const LockHolder &h)
{
    if (h.pid <= 0)
        return QStringLiteral("another program");
    const QString host = !h.host.isEmpty() && h.host != QSysInfo::machineHostName()
                             ? QStringLiteral(" on %1").arg(h.host)
                             : QString();
    return h.program.isEmpty() ? QStringLiteral("another program (process %1%2)").arg(h.pid).arg(host)
                               : QStringLiteral("another program (%1, process %2%3)").arg(h.program).arg(h.pid).arg(host);
}

// Why a file of a folder cannot be removed, in the user's words.
QString removalWords(int err)
{
    if (err == EACCES || err == EPERM)
        return QStringLiteral("this user may not remove files from its folder");
    return FileErrors::systemErrorText(err);
}

} // namespace

LiveEditLock::~LiveEditLock()
{
    letGo();
}

void LiveEditLock::letGo()
{
    if (m_fd < 0)
        return;
    // Removed while still held, and only while its name still holds this
    // very file: whoever finds it next makes it anew.
    SharedFolder::removeOwn(m_folder, m_name, m_fd);
    ::close(m_fd);
    ::close(m_folder);
    m_fd = -1;
    m_folder = -1;
}

bool LiveEditLock::take(const QString &path, QString *why)
{
    letGo();
    m_path = QFile::encodeName(path);
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    const std::unique_ptr<SharedFolder> opened = DataFolder::opened(slash > 0 ? path.left(slash) : QStringLiteral("/"));
    const SharedFolder &folder = *opened;
    const QString nameText = path.mid(slash + 1);
    const QByteArray name = QFile::encodeName(nameText);
    if (!folder.isOpen()) {
        *why = QStringLiteral("its lock file %1 cannot be made: %2").arg(path, folder.why());
        return false;
    }
    QElapsedTimer clock;
    clock.start();
    // Each pass but a holder's wait (bounded below) ends in a lock made or
    // taken over: a file that keeps coming and going under the suite is
    // given up on after a few tries.
    int changes = 0;
    for (;; QThread::msleep(changes > 1 ? 10 : 0)) {
        if (changes >= ChangesAtMost) {
            *why = QStringLiteral("its lock file %1 was made or removed by another program %2 times while the suite "
                                  "took it (for %3 s): it is left to that program")
                       .arg(path)
                       .arg(changes)
                       .arg(double(clock.elapsed()) / 1000.0, 0, 'f', 1);
            return false;
        }
        // O_EXCL makes it new: never a link followed, nothing else opened.
        const int fd = ::openat(folder.handle(), name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                0666);
        if (fd >= 0) {
            // Another program took the new file for an old one in that
            // moment and holds it now: it is that program's to clear.
            if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
                ::close(fd);
                ++changes;
                continue;
            }
            const QByteArray text = QByteArray::number(QCoreApplication::applicationPid()) + '\n'
                                    + lockingProgram().toUtf8() + '\n' + QSysInfo::machineHostName().toUtf8() + '\n';
            qint64 done = 0;
            int err = 0;
            while (done < text.size()) {
                const ssize_t n = ::write(fd, text.constData() + done, size_t(text.size() - done));
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0) {
                    err = n < 0 ? errno : ENOSPC;
                    break;
                }
                done += n;
            }
            if (err != 0) {
                SharedFolder::removeOwn(folder.handle(), name, fd);
                ::close(fd);
                *why = QStringLiteral("its lock file %1 cannot be written: %2").arg(path, FileErrors::systemErrorText(err));
                return false;
            }
            m_fd = fd;
            m_folder = ::fcntl(folder.handle(), F_DUPFD_CLOEXEC, 0);
            m_name = name;
            noteOutlasting(m_path, nullptr);
            return true;
        }
        const int err = errno;
        if (err != EEXIST) {
            *why = QStringLiteral("its lock file %1 cannot be made: %2").arg(path, FileErrors::systemErrorText(err));
            return false;
        }
        SharedFile lock(folder, nameText);
        switch (lock.kind()) {
        case SharedFile::Kind::Missing: // let go meanwhile
            ++changes;
            continue;
        case SharedFile::Kind::NotAFile:
            *why = QStringLiteral("its lock file %1 is %2, which no program can hold: it is left as it is, and the "
                                  "record is written again once it is gone")
                       .arg(path, lock.what());
            return false;
        case SharedFile::Kind::Unreadable:
            *why = QStringLiteral("its lock file %1 cannot be read: %2").arg(path, lock.what());
            return false;
        case SharedFile::Kind::Regular:
            break;
        }
        // A program holding it holds its flock too.
        const bool free = ::flock(lock.handle(), LOCK_EX | LOCK_NB) == 0;
        const LockHolder holder = lockHolderIn(lock.read(4096));
        const qint64 age = qAbs(lock.lastModified().msecsTo(QDateTime::currentDateTime()));
        // Another machine's program (a data folder on a network disk) may
        // hold it without this machine seeing its flock.
        const bool elsewhere = !holder.host.isEmpty() && holder.host != QSysInfo::machineHostName() && age < 30000;
        const bool beingMade = age < BeingMadeMs;
        if (free && !elsewhere && !beingMade) {
            // No program holds it any more: the one that made it ended, or
            // left it empty. Held here now, that very file is removed and
            // the lock made anew.
            int err = 0;
            if (!folder.removeIfSame(name, lock.device(), lock.inode(), &err) && err != 0 && err != ENOENT) {
                *why = QStringLiteral("its lock file %1 was left by %2, which has ended, and cannot be removed: %3")
                           .arg(path, holder.pid > 0 ? holderNamed(holder).replace(QStringLiteral("another program"),
                                                                                   QStringLiteral("a program"))
                                                     : QStringLiteral("a program"),
                                removalWords(err));
                return false;
            }
            ++changes;
            continue;
        }
        if (!free && holder.pid > 0 && holderStopped(holder.pid)) {
            *why = QStringLiteral("%1 holds its lock file %2 and is stopped").arg(holderNamed(holder), path);
            return false;
        }
        const Outlasting now{lock.device(), lock.inode(), holder.pid};
        if (clock.elapsed() >= HolderWaitMs || outlasted(m_path, now)) {
            noteOutlasting(m_path, &now);
            *why = QStringLiteral("%1 holds its lock file %2").arg(holderNamed(holder), path);
            return false;
        }
        QThread::msleep(10);
    }
}
