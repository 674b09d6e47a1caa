#include "comm/PortLock.h"

#include "base/ProcessState.h"
#include "base/SharedFile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>
#include <QStringList>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <limits>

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
};

Written readLock(SharedFile &f)
{
    Written w;
    if (!f.isRegular())
        return w;
    const QByteArray bytes = f.read(4096);
    if (bytes.isEmpty()) {
        const qint64 age = f.lastModified().msecsTo(QDateTime::currentDateTime());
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

std::unique_ptr<QLockFile> take(const QString &path, bool finishing)
{
    const QString file = filePath(path);
    if (file.isEmpty())
        return nullptr;
    // The serial library would replace another program's lock in a format
    // of its own as stale.
    const Holder h = holder(path);
    if (h.unknown || !h.notALock.isEmpty() || (h.pid > 0 && h.pid != QCoreApplication::applicationPid()))
        return nullptr;
    auto lock = std::make_unique<QLockFile>(file);
    if (!lock->tryLock(0))
        return nullptr;
    if (finishing) {
        QFile f(file);
        if (f.open(QIODevice::WriteOnly | QIODevice::Append))
            f.write(FinishingLine + '\n');
    }
    return lock;
}

Holder holder(const QString &path)
{
    Holder h;
    h.file = filePath(path);
    if (h.file.isEmpty())
        return h;
    // Looked at before the serial library opens it, which would follow a
    // link and block on a named pipe for good.
    SharedFile lock(h.file);
    if (lock.kind() == SharedFile::Kind::Missing)
        return h;
    if (lock.kind() == SharedFile::Kind::NotAFile) {
        h.notALock = lock.what();
        return h;
    }
    // The serial library takes this second file before it clears a lock
    // it finds stale, opened the same way.
    const QString clearing = h.file + QStringLiteral(".rmlock");
    const SharedFile second(clearing);
    if (second.kind() == SharedFile::Kind::NotAFile) {
        h.file = clearing;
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
    // A lock of a program that has ended is stale: the serial library clears it.
    if (!running(w.pid))
        return h;
    const QString program = programFileOf(w.pid);
    // The serial library's lock names the program that wrote it: its number
    // run by another program now was handed on by the system after the
    // writer ended, and the serial library clears the lock as stale.
    if (!w.name.isEmpty() && !program.isEmpty() && program != unmarked(w.name))
        return h;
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

} // namespace PortLock
