#include "comm/PortLock.h"

#include "base/ProcessState.h"
#include "base/SharedFile.h"
#include "base/SharedFolder.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>
#include <QSysInfo>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace PortLock {

QString filePath(const QString &path)
{
    // Where and under which name the serial library keeps it: the first of
    // these folders that is readable and holds the file or can take it.
    static const QStringList folders{QStringLiteral("/var/lock"),
                                     QStringLiteral("/etc/locks"),
                                     QStringLiteral("/var/spool/locks"),
                                     QStringLiteral("/var/spool/uucp"),
                                     QStringLiteral("/tmp"),
                                     QStringLiteral("/var/tmp"),
                                     QStringLiteral("/var/lock/lockdev"),
                                     QStringLiteral("/run/lock"),
                                     QStandardPaths::writableLocation(QStandardPaths::TempLocation)};
    QString location = path;
    if (!location.startsWith(QLatin1Char('/')) && !location.startsWith(QLatin1String("./"))
        && !location.startsWith(QLatin1String("../")))
        location.prepend(QLatin1String("/dev/"));
    QString name = location.startsWith(QLatin1String("/dev/")) ? location.mid(5) : location;
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    name.prepend(QLatin1String("/LCK.."));
    for (const QString &folder : folders) {
        const QString file = folder + name;
        const QFileInfo info(folder);
        if (info.isReadable() && (QFile::exists(file) || info.isWritable()))
            return file;
    }
    return QString();
}

namespace {

// The line the suite adds to a lock it holds only to finish a frame. The
// serial library reads the first five lines of its lock and no further.
const QByteArray FinishingLine = QByteArrayLiteral("finishing the last frame of an ended link");

// What a lock file says, in whichever format it was written.
struct Written {
    qint64 pid = 0;
    // The program the serial library's lock names on its second line.
    QString name;
    bool finishing = false;
    // Empty (the serial library writes its lock just after making it) and made a moment ago.
    bool beingWritten = false;
    // The first line holds the number alone, as the serial library reads it
    // (it takes no other format for a lock it may clear).
    bool plainNumber = false;
    // Older than the serial library keeps a lock it cannot tell is held.
    bool old = false;
};

// The serial library keeps a lock whose holder it cannot tell for this long.
constexpr qint64 KeptUnknownMs = 30000;

Written readLock(SharedFile &f)
{
    Written w;
    if (!f.isRegular())
        return w;
    // A few kilobytes: a lock's lines are short, whatever its size says.
    const QByteArray bytes = f.read(4096);
    const qint64 age = f.lastModified().msecsTo(QDateTime::currentDateTime());
    w.old = qAbs(age) > KeptUnknownMs;
    if (bytes.isEmpty()) {
        w.beingWritten = qAbs(age) < 2000;
        return w;
    }
    // An old tool's binary int: no process number reaches the top byte, so
    // it holds a zero byte that no text lock holds.
    if (bytes.size() == int(sizeof(qint32)) && bytes.contains('\0')) {
        qint32 pid = 0;
        std::memcpy(&pid, bytes.constData(), sizeof pid);
        w.pid = pid > 0 ? pid : 0;
        return w;
    }
    const QList<QByteArray> lines = bytes.split('\n');
    const QByteArray first = lines.first().trimmed();
    int digits = 0;
    while (digits < first.size() && first.at(digits) >= '0' && first.at(digits) <= '9')
        ++digits;
    // The number, alone on the line or followed by words after a space.
    if (digits == 0 || digits > 10 || (digits < first.size() && first.at(digits) != ' ' && first.at(digits) != '\t'))
        return w;
    bool ok = false;
    const qint64 pid = first.left(digits).toLongLong(&ok);
    if (!ok || pid <= 0 || pid > std::numeric_limits<qint32>::max())
        return w;
    w.pid = pid;
    w.plainNumber = digits == first.size();
    if (digits == first.size())
        w.name = QString::fromUtf8(lines.value(1).trimmed());
    for (int i = 1; i < lines.size(); ++i)
        w.finishing = w.finishing || lines.at(i).trimmed() == FinishingLine;
    return w;
}

// A live process: a zombie has ended all but its record.
bool running(qint64 pid)
{
    if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
        return false;
    return processState(pid) != 'Z';
}

// The system marks a program whose file was replaced or removed while it
// ran; the serial library writes that mark into the name in its lock too.
QString unmarked(QString program)
{
    static const QString deleted = QStringLiteral(" (deleted)");
    if (program.endsWith(deleted))
        program.chop(deleted.size());
    return QFileInfo(program).fileName();
}

// The file name of the program `pid` runs, where the system shows it.
QString programFileOf(qint64 pid)
{
    return unmarked(QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget());
}

// The name the system gives the process (cut to 15 characters), readable
// where its program file is not (a process of another user).
QString processNameOf(qint64 pid)
{
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!comm.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(comm.readAll().trimmed());
}

} // namespace

namespace {

// Where the lock of the device at `path` goes: its folder and its name there.
bool lockPlace(const QString &path, QString *file, QString *folder, QString *name)
{
    *file = filePath(path);
    if (file->isEmpty())
        return false;
    const int slash = file->lastIndexOf(QLatin1Char('/'));
    *folder = file->left(slash);
    *name = file->mid(slash + 1);
    return true;
}

// Who holds the lock opened as `lock`, in the folder `folder`.
Holder judgeLock(const SharedFolder &folder, const QString &file, SharedFile &lock)
{
    Holder h;
    h.file = file;
    if (lock.kind() == SharedFile::Kind::Missing)
        return h;
    h.there = true;
    if (lock.kind() == SharedFile::Kind::NotAFile) {
        h.notALock = lock.what();
        return h;
    }
    // The serial library takes this second file before it clears a lock
    // it finds stale: another program that honours it may block on it.
    const QString clearing = file.mid(file.lastIndexOf(QLatin1Char('/')) + 1) + QStringLiteral(".rmlock");
    const SharedFile second(folder, clearing);
    if (second.kind() == SharedFile::Kind::NotAFile) {
        h.file = file + QStringLiteral(".rmlock");
        h.notALock = second.what();
        return h;
    }
    const Written w = readLock(lock);
    if (w.pid <= 0) {
        h.unknown = !w.beingWritten;
        return h;
    }
    if (w.pid == QCoreApplication::applicationPid()) {
        h.pid = w.pid;
        h.program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
        h.suite = true;
        h.finishing = w.finishing;
        return h;
    }
    // A lock of a program that has ended is stale: cleared where the
    // serial library would clear it.
    h.stale = w.plainNumber || w.old;
    if (!running(w.pid))
        return h;
    const QString program = programFileOf(w.pid);
    // The serial library's lock names the program that wrote it: its number
    // run by another program now was handed on by the system after the
    // writer ended, and the lock is stale.
    if (!w.name.isEmpty() && !program.isEmpty() && program != unmarked(w.name))
        return h;
    h.stale = false;
    h.pid = w.pid;
    h.program = program;
    if (h.program.isEmpty())
        h.program = processNameOf(w.pid);
    if (h.program.isEmpty())
        h.program = unmarked(w.name);
    // The suite's two programs, or this very program started once more.
    h.suite = h.program == QLatin1String("daz-suite") || h.program == QLatin1String("daz-uploader")
              || h.program == QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    h.finishing = h.suite && w.finishing;
    return h;
}

// The program file's name as the system shows it, as the serial library
// writes it on its lock's second line.
QByteArray ownProgramName()
{
    return unmarked(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).toUtf8();
}

bool writeLockText(int fd, const QByteArray &bytes)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// How often a lock found stale is cleared and made anew before the suite
// gives up: each time another program put something at its path meanwhile.
constexpr int TakeAttempts = 3;

} // namespace

Holder holder(const QString &path)
{
    Holder h;
    QString folderPath;
    QString name;
    if (!lockPlace(path, &h.file, &folderPath, &name))
        return h;
    // Looked at through one handle, never reopened by path.
    const SharedFolder folder(folderPath);
    SharedFile lock(folder, name);
    return judgeLock(folder, h.file, lock);
}

Lock::Lock(int folder, int fd, const QByteArray &name)
    : m_folder(folder)
    , m_fd(fd)
    , m_name(name)
{
}

Lock::~Lock()
{
    // Removed only while its path still names this very file.
    SharedFolder::removeOwn(m_folder, m_name, m_fd);
    ::close(m_fd);
    ::close(m_folder);
}

void Lock::finishing()
{
    if (::lseek(m_fd, 0, SEEK_END) >= 0)
        writeLockText(m_fd, FinishingLine + '\n');
}

std::unique_ptr<Lock> take(const QString &path, Holder *refused)
{
    *refused = Holder();
    QString file;
    QString folderPath;
    QString nameText;
    if (!lockPlace(path, &file, &folderPath, &nameText))
        return nullptr;
    refused->file = file;
    const SharedFolder folder(folderPath);
    if (!folder.isOpen()) {
        refused->failure = QStringLiteral("its lock cannot be made: %1").arg(folder.why());
        return nullptr;
    }
    const QByteArray name = QFile::encodeName(nameText);
    // Written as the serial library writes its own: the process number, the
    // program, the host, the machine's and the boot's ids, each on a line.
    const QByteArray text = QByteArray::number(QCoreApplication::applicationPid()) + '\n' + ownProgramName() + '\n'
                            + QSysInfo::machineHostName().toUtf8() + '\n' + QSysInfo::machineUniqueId() + '\n'
                            + QSysInfo::bootUniqueId() + '\n';
    for (int attempt = 0; attempt < TakeAttempts; ++attempt) {
        // Made new: no link is followed, nothing found there is opened.
        const int fd = ::openat(folder.handle(), name.constData(),
                                O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
        if (fd >= 0) {
            // Another program took the new file for a stale one in that
            // moment and holds it now: looked at again.
            if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
                ::close(fd);
                continue;
            }
            struct stat made {};
            errno = 0;
            if (::fstat(fd, &made) != 0 || !writeLockText(fd, text)) {
                const int writeErr = errno ? errno : ENOSPC;
                int gone = 0;
                folder.removeIfSame(name, quint64(made.st_dev), quint64(made.st_ino), &gone);
                ::close(fd);
                refused->failure = QStringLiteral("its lock file %1 cannot be written: %2")
                                       .arg(file, SharedFile::errorWords(writeErr));
                return nullptr;
            }
            return std::make_unique<Lock>(::fcntl(folder.handle(), F_DUPFD_CLOEXEC, 0), fd, name);
        }
        const int err = errno;
        if (err != EEXIST) {
            refused->failure = QStringLiteral("its lock file %1 cannot be made: %2").arg(file, SharedFile::errorWords(err));
            return nullptr;
        }
        SharedFile found(folder, nameText);
        if (found.kind() == SharedFile::Kind::Missing)
            continue; // let go meanwhile
        *refused = judgeLock(folder, file, found);
        if (!refused->stale)
            return nullptr;
        // Cleared by this handle's file: a lock made meanwhile by a program
        // that found it stale too is put back, never removed.
        int removeErr = 0;
        if (folder.removeIfSame(name, found.device(), found.inode(), &removeErr)) {
            *refused = Holder();
            refused->file = file;
            continue;
        }
        if (removeErr != 0) {
            refused->stale = false;
            refused->failure = QStringLiteral("its lock file %1 was left by a program that has ended and cannot be "
                                              "removed: %2")
                                   .arg(file, SharedFile::errorWords(removeErr));
            return nullptr;
        }
        *refused = Holder();
        refused->file = file;
    }
    refused->failure = QStringLiteral("its lock file %1 was replaced by another program each of the %2 times the suite "
                                      "cleared it as left by a program that has ended")
                           .arg(file)
                           .arg(TakeAttempts);
    return nullptr;
}

} // namespace PortLock
