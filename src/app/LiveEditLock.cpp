#include "app/LiveEditLock.h"
#include "app/DataFolder.h"
#include "app/FileErrors.h"
#include "base/LockFile.h"
#include "base/ProcessState.h"
#include "base/ShownText.h"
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
                             ? QStringLiteral(" on %1").arg(shownName(h.host))
                             : QString();
    const QString pid = QString::number(h.pid);
    return h.program.isEmpty() ? QStringLiteral("another program (process %1%2)").arg(pid, host)
                               : QStringLiteral("another program (%1, process %2%3)")
                                     .arg(shownName(h.program), pid, host);
}

// Why a file of a folder cannot be removed, in the user's words.
QString removalWords(int err)
{
    if (err == EACCES || err == EPERM)
        return QStringLiteral("this user may not remove files from its folder");
    return FileErrors::systemErrorText(err);
}

} // namespace

LiveEditLock::LiveEditLock() = default;
LiveEditLock::~LiveEditLock() = default;

bool LiveEditLock::take(const QString &path, QString *why)
{
    m_held.reset();
    const QByteArray lockPath = QFile::encodeName(path);
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    const std::unique_ptr<SharedFolder> opened = DataFolder::opened(slash > 0 ? path.left(slash) : QStringLiteral("/"));
    const SharedFolder &folder = *opened;
    const QByteArray name = QFile::encodeName(path.mid(slash + 1));
    if (!folder.isOpen()) {
        *why = QStringLiteral("its lock file %1 cannot be made: %2").arg(path, folder.why());
        return false;
    }
    QElapsedTimer clock;
    clock.start();
    LockHolder holder;
    bool stopped = false;
    LockFile::Kind kind;
    kind.text = QByteArray::number(QCoreApplication::applicationPid()) + '\n' + lockingProgram().toUtf8() + '\n'
                + QSysInfo::machineHostName().toUtf8() + '\n';
    kind.mode = 0666;
    kind.changesAtMost = ChangesAtMost;
    kind.read = [&holder](SharedFile &lock) {
        holder = lockHolderIn(lock.read(4096));
        const qint64 age = qAbs(lock.lastModified().msecsTo(QDateTime::currentDateTime()));
        // Another machine's program (a data folder on a network disk) may
        // hold it without this machine seeing its lock, and its process
        // number means nothing here; one made a moment ago is being written
        // by its maker.
        const bool otherHost = !holder.host.isEmpty() && holder.host != QSysInfo::machineHostName();
        LockFile::Says says;
        says.pid = otherHost ? 0 : holder.pid;
        says.program = holder.program;
        says.clearable = !(otherHost && age < 30000) && age >= BeingMadeMs;
        return says;
    };
    kind.waitFor = [&](const LockFile::Found &found, const SharedFile &lock) {
        if (found.locked && holder.pid > 0 && holderStopped(holder.pid)) {
            stopped = true;
            return false;
        }
        const Outlasting now{lock.device(), lock.inode(), holder.pid};
        if (clock.elapsed() >= HolderWaitMs || outlasted(lockPath, now)) {
            noteOutlasting(lockPath, &now);
            return false;
        }
        return true;
    };
    LockFile::Result r = LockFile::take(folder, name, kind);
    switch (r.outcome) {
    case LockFile::Result::Taken:
        m_held = std::move(r.lock);
        noteOutlasting(lockPath, nullptr);
        return true;
    case LockFile::Result::HeldByAnother:
        // The suite lost a race for a stale lock: the program that won holds
        // it now, whatever that lock names yet.
        if (r.clearedMeanwhile && !stopped) {
            *why = QStringLiteral("%1 has just taken its lock file %2 (it cleared the one no program held any more and "
                                  "made its own there a moment ago): try again in a moment")
                       .arg(r.found.running ? holderNamed(holder) : QStringLiteral("another program"), path);
            return false;
        }
        // Held locked by a program the lock does not name (one in another
        // process namespace, or one that forked): which one cannot be told.
        if (r.found.locked && !r.found.running && r.found.says.pid > 0
            && r.found.says.pid != QCoreApplication::applicationPid()) {
            *why = QStringLiteral("another program holds its lock file %1: a running program holds it locked, though "
                                  "the process it names (%2) has ended or runs another program now")
                       .arg(path, QString::number(holder.pid));
            return false;
        }
        *why = QStringLiteral("%1 holds its lock file %2%3")
                   .arg(holderNamed(holder), path, stopped ? QStringLiteral(" and is stopped") : QString());
        return false;
    case LockFile::Result::NotALock:
        *why = QStringLiteral("its lock file %1 is %2, which no program can hold: it is left as it is, and the record "
                              "is written again once it is gone")
                   .arg(path, r.what);
        return false;
    case LockFile::Result::Unreadable:
        *why = QStringLiteral("its lock file %1 cannot be read: %2").arg(path, r.what);
        return false;
    case LockFile::Result::CannotMake:
        *why = QStringLiteral("its lock file %1 cannot be made: %2").arg(path, FileErrors::systemErrorText(r.error));
        return false;
    case LockFile::Result::CannotWrite:
        *why = QStringLiteral("its lock file %1 cannot be written: %2").arg(path, FileErrors::systemErrorText(r.error));
        return false;
    case LockFile::Result::CannotRemove:
        *why = QStringLiteral("its lock file %1 was left by %2, which has ended, and cannot be removed: %3")
                   .arg(path,
                        holder.pid > 0 ? holderNamed(holder).replace(QStringLiteral("another program"),
                                                                     QStringLiteral("a program"))
                                       : QStringLiteral("a program"),
                        removalWords(r.error));
        return false;
    case LockFile::Result::KeptChanging:
        break;
    }
    *why = QStringLiteral("its lock file %1 was made or removed by another program %2 times while the suite took it "
                          "(for %3 s): it is left to that program")
               .arg(path, QString::number(r.changes), QString::number(double(r.elapsedMs) / 1000.0, 'f', 1));
    return false;
}
