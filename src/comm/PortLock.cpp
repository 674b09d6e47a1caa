#include "comm/PortLock.h"

#include "base/LockFile.h"
#include "base/ShownText.h"
#include "base/SharedFile.h"
#include "base/SharedFolder.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>
#include <QThread>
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
    // Nothing written in it.
    bool empty = false;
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

// A program writes its lock microseconds after making it: one left empty
// this long is not being written (its maker lost it in a race, or ended).
constexpr qint64 BeingWrittenMs = 2000;

// How often the lock's name may come and go under the suite (a stale lock
// cleared, another program's made or removed meanwhile) before it gives up.
constexpr int TakeAttempts = 3;

// A program clearing a stale lock holds it locked for the microseconds it
// takes to remove it: one held locked this long is held (a holder in another
// process namespace, or one that forked), not being cleared.
constexpr qint64 BeingClearedMs = 500;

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
        w.empty = true;
        w.beingWritten = qAbs(age) < BeingWrittenMs;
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

// How the port's lock is read and judged: in whichever format it was
// written, what it says is kept in `written`; where the second file the
// serial library takes to clear a stale lock is something no program can
// hold, `secondFile` says what, and the lock is not cleared.
LockFile::Kind lockKind(const SharedFolder &folder, const QString &file, Written *written, QString *secondFile)
{
    LockFile::Kind kind;
    kind.changesAtMost = TakeAttempts;
    const QString clearing = file.mid(file.lastIndexOf(QLatin1Char('/')) + 1) + QStringLiteral(".rmlock");
    kind.read = [&folder, clearing, written, secondFile](SharedFile &lock) {
        // Another program that honours the library's lock may block on it.
        const SharedFile second(folder, clearing);
        *secondFile = second.kind() == SharedFile::Kind::NotAFile ? second.what() : QString();
        *written = readLock(lock);
        LockFile::Says says;
        says.pid = written->pid;
        says.program = written->name;
        // A lock of a program that has ended is cleared where the serial
        // library would clear it: in its own format, or once it is older
        // than the library keeps a lock it cannot read. So is one left empty
        // past the moment its maker writes it in (a maker that lost it in a
        // race leaves it so): no program can hold the port by it. One that
        // names no process is another program's, and so is one just being
        // made.
        says.clearable = !written->beingWritten && secondFile->isEmpty()
                         && (written->empty || (written->pid > 0 && (written->plainNumber || written->old)));
        return says;
    };
    return kind;
}

// Who holds the port's lock at `file`, judged as `found` says, read as `w`.
Holder holderOf(const QString &file, const LockFile::Found &found, const Written &w, const QString &secondFile)
{
    Holder h;
    h.file = file;
    h.there = true;
    if (!secondFile.isEmpty()) {
        h.file = file + QStringLiteral(".rmlock");
        h.notALock = secondFile;
        return h;
    }
    const QString self = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    if (w.pid == QCoreApplication::applicationPid() && found.locked) {
        h.pid = w.pid;
        h.program = self;
        h.suite = true;
        h.finishing = w.finishing;
        return h;
    }
    // Made a moment ago and not yet written: its maker is taking the port.
    if (w.beingWritten) {
        h.beingMade = true;
        return h;
    }
    if (found.running) {
        h.pid = w.pid;
        h.program = LockFile::programFileOf(w.pid);
        if (h.program.isEmpty())
            h.program = processNameOf(w.pid);
        if (h.program.isEmpty())
            h.program = LockFile::unmarked(w.name);
        // The suite's two programs, or this very program started once more.
        h.suite = h.program == QLatin1String("daz-suite") || h.program == QLatin1String("daz-uploader")
                  || h.program == self;
        h.finishing = h.suite && w.finishing;
        return h;
    }
    // A running program holds it locked, though not the process it names
    // (one in another process namespace, or one that forked): it holds the port.
    if (found.locked) {
        h.locked = true;
        h.writtenPid = w.pid;
        h.writtenRuns = w.pid > 0 && LockFile::runs(w.pid, QString());
        return h;
    }
    h.stale = found.stale();
    h.unknown = w.pid <= 0 && !h.stale;
    return h;
}

// The program file's name as the system shows it, as the serial library
// writes it on its lock's second line.
QByteArray ownProgramName()
{
    return LockFile::unmarked(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).toUtf8();
}

} // namespace

Holder holder(const QString &path)
{
    Holder h;
    QString folderPath;
    QString name;
    if (!lockPlace(path, &h.file, &folderPath, &name))
        return h;
    const SharedFolder folder(folderPath);
    // A lock stale by its words that a running program holds locked may be
    // one that program is clearing to take the port: looked at again a
    // moment, as it is taken (take()).
    QElapsedTimer held;
    bool clearing = false;
    bool cleared = false;
    quint64 clearingDevice = 0;
    quint64 clearingInode = 0;
    for (;; QThread::msleep(10)) {
        // Each look through one handle, never reopened by path.
        SharedFile lock(folder, name);
        if (clearing && (lock.kind() != SharedFile::Kind::Regular || lock.device() != clearingDevice
                         || lock.inode() != clearingInode))
            cleared = true;
        switch (lock.kind()) {
        case SharedFile::Kind::Missing:
            return h;
        case SharedFile::Kind::NotAFile:
            h.there = true;
            h.notALock = lock.what();
            return h;
        case SharedFile::Kind::Unreadable:
            h.there = true;
            h.unknown = true;
            return h;
        case SharedFile::Kind::Regular:
            break;
        }
        Written w;
        QString secondFile;
        const LockFile::Found found = LockFile::judge(lock, lockKind(folder, h.file, &w, &secondFile));
        clearing = found.locked && !found.running && found.says.clearable;
        clearingDevice = lock.device();
        clearingInode = lock.inode();
        if (clearing && !held.isValid())
            held.start();
        if (clearing && held.elapsed() < BeingClearedMs)
            continue;
        Holder judged = holderOf(h.file, found, w, secondFile);
        judged.justTaken = cleared;
        return judged;
    }
}

Lock::Lock(std::unique_ptr<LockFile::Held> held)
    : m_held(std::move(held))
{
}

Lock::~Lock() = default;

void Lock::finishing()
{
    m_held->append(FinishingLine + '\n');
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
    Written w;
    QString secondFile;
    LockFile::Kind kind = lockKind(folder, file, &w, &secondFile);
    // Written as the serial library writes its own: the process number, the
    // program, the host, the machine's and the boot's ids, each on a line.
    kind.text = QByteArray::number(QCoreApplication::applicationPid()) + '\n' + ownProgramName() + '\n'
                + QSysInfo::machineHostName().toUtf8() + '\n' + QSysInfo::machineUniqueId() + '\n'
                + QSysInfo::bootUniqueId() + '\n';
    kind.mode = 0644;
    // A lock stale by its words that a running program holds locked may be
    // one that program is clearing to take the port: looked at again a
    // moment, so that the suite, losing that race, says the port was just
    // taken, not that some program holds a lock naming nobody.
    QElapsedTimer held;
    kind.waitFor = [&held](const LockFile::Found &found, const SharedFile &) {
        if (!found.locked || found.running || !found.says.clearable)
            return false;
        if (!held.isValid())
            held.start();
        return held.elapsed() < BeingClearedMs;
    };
    LockFile::Result r = LockFile::take(folder, QFile::encodeName(nameText), kind);
    switch (r.outcome) {
    case LockFile::Result::Taken:
        return std::make_unique<Lock>(std::move(r.lock));
    case LockFile::Result::HeldByAnother:
        *refused = holderOf(file, r.found, w, secondFile);
        refused->justTaken = r.clearedMeanwhile;
        return nullptr;
    case LockFile::Result::NotALock:
        refused->there = true;
        refused->notALock = r.what;
        return nullptr;
    case LockFile::Result::Unreadable:
        refused->there = true;
        refused->unknown = true;
        return nullptr;
    case LockFile::Result::CannotMake:
        refused->failure = QStringLiteral("its lock file %1 cannot be made: %2").arg(shownName(file), SharedFile::errorWords(r.error));
        return nullptr;
    case LockFile::Result::CannotWrite:
        refused->failure = QStringLiteral("its lock file %1 cannot be written: %2")
                               .arg(shownName(file), SharedFile::errorWords(r.error));
        return nullptr;
    case LockFile::Result::CannotRemove:
        // It was read, and judged left by a program that has ended: only
        // its removal was refused.
        refused->there = true;
        refused->failure = r.error == EACCES || r.error == EPERM
                               ? QStringLiteral("its lock file %1 was left by a program that has ended, and the "
                                                "system refused its removal: this user may not remove files from "
                                                "%2")
                                     .arg(shownName(file), shownName(folderPath))
                               : QStringLiteral("its lock file %1 was left by a program that has ended, and the "
                                                "system refused its removal: %2")
                                     .arg(shownName(file), SharedFile::errorWords(r.error));
        return nullptr;
    case LockFile::Result::KeptChanging:
        break;
    }
    refused->failure = QStringLiteral("its lock file %1 was made, removed or replaced by another program %2 times while "
                                      "the suite took it: try again in a moment")
                           .arg(shownName(file), QString::number(r.changes));
    return nullptr;
}

} // namespace PortLock
