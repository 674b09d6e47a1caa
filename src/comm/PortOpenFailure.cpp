#include "comm/PortOpenFailure.h"

#include "base/ShownText.h"
#include "comm/PortDrains.h"
#include "comm/PortLock.h"

#include <QFile>
#include <QSerialPort>

PortOpenFailure PortOpenFailure::of(const QSerialPort &port, const QString &path)
{
    PortOpenFailure f;
    // The serial library refuses a port whose lock someone else holds with a
    // permission error "while locking the device"; the lock says who. Only
    // a window of the suite is named as one: another program, or a device
    // the user may not open, is said as what it is.
    if (port.error() == QSerialPort::PermissionError) {
        f = ofLock(PortLock::holder(path));
        if (!f.reason.isEmpty())
            return f;
    }
    f.reason = port.errorString();
    return f;
}

PortOpenFailure PortOpenFailure::ofLock(const PortLock::Holder &holder)
{
    PortOpenFailure f;
    if (!holder.notALock.isEmpty()) {
        f.reason = notALock(holder);
        return f;
    }
    // Another program of the suite, its link ended, finishes the frame
    // it began there: nothing is left to disconnect, it lets the port
    // go by itself.
    if (holder.suite && holder.finishing) {
        f.reason = PortDrains::refusal();
        return f;
    }
    if (holder.suite) {
        f.heldByAnotherWindow = true;
        f.reason = QStringLiteral("another window of the suite holds this GCU's port (the main window's "
                                  "connection, the firmware loader or the uploader): disconnect it there, then "
                                  "connect again");
        return f;
    }
    if (holder.beingMade) {
        f.reason = beingTaken(holder.file);
        return f;
    }
    // The suite lost a race for a stale lock: the program that won holds it
    // now, whatever that lock names yet.
    if (holder.justTaken) {
        f.reason = justTaken(holder);
        return f;
    }
    if (holder.pid > 0 || holder.locked) {
        f.reason = anotherProgram(holder);
        return f;
    }
    if (!holder.failure.isEmpty()) {
        f.reason = QStringLiteral("this GCU's port cannot be locked: %1").arg(holder.failure);
        return f;
    }
    // A lock that names no running program (no number, or a format of its
    // own left by a program that has ended), never cleared by the suite.
    if (holder.there && (holder.unknown || !holder.stale)) {
        f.reason = noProgram(holder.file);
        return f;
    }
    return f;
}

QString PortOpenFailure::heldByLock(const QString &path)
{
    const PortLock::Holder holder = PortLock::holder(path);
    // The suite's own locks are the serial library's, which it honours.
    if (holder.suite)
        return QString();
    if (!holder.notALock.isEmpty())
        return notALock(holder);
    if (holder.beingMade)
        return beingTaken(holder.file);
    if (holder.justTaken)
        return justTaken(holder);
    if (holder.pid > 0 || holder.locked)
        return anotherProgram(holder);
    // Never cleared by the suite: the file is another program's.
    if (holder.unknown)
        return noProgram(holder.file);
    return QString();
}

QString PortOpenFailure::anotherProgram(const PortLock::Holder &holder)
{
    if (holder.pid <= 0) {
        // Held locked by a program the lock does not name: the suite cannot
        // tell which, and says what it saw.
        const QString written = holder.writtenPid <= 0 ? QStringLiteral("which names no process")
                              : holder.writtenRuns
                                  ? QStringLiteral("though the process it names (%1) runs another program now")
                                        .arg(holder.writtenPid)
                                  : QStringLiteral("though the process it names (%1) has ended").arg(holder.writtenPid);
        return QStringLiteral("another program holds this GCU's port: its lock file %1 is held locked by a running "
                              "program, %2: close that program, then connect again")
            .arg(shownName(holder.file), written);
    }
    return QStringLiteral("%1 holds this GCU's port: close it there").arg(named(holder));
}

QString PortOpenFailure::named(const PortLock::Holder &holder)
{
    if (holder.pid <= 0)
        return QStringLiteral("another program");
    const QString pid = QString::number(holder.pid);
    return holder.program.isEmpty()
               ? QStringLiteral("another program (process %1)").arg(pid)
               : QStringLiteral("another program (%1, process %2)").arg(shownName(holder.program), pid);
}

QString PortOpenFailure::noProgram(const QString &lockFile)
{
    return QStringLiteral("this GCU's port is locked by the file %1, which names no running program the suite can "
                          "find: if no other program uses the GCU, delete that file, then connect again")
        .arg(shownName(lockFile));
}

QString PortOpenFailure::beingTaken(const QString &lockFile)
{
    return QStringLiteral("another program is just taking this GCU's port (its lock file %1 was made a moment ago "
                          "and is still being written): try again in a moment")
        .arg(shownName(lockFile));
}

QString PortOpenFailure::justTaken(const PortLock::Holder &holder)
{
    return QStringLiteral("%1 has just taken this GCU's port (it cleared the lock file %2, which no program held any "
                          "more, and made its own there a moment ago): try again in a moment")
        .arg(named(holder), shownName(holder.file));
}

QString PortOpenFailure::notALock(const PortLock::Holder &holder)
{
    return QStringLiteral("this GCU's port cannot be locked: its lock file %1 is %2, which no program can hold as a "
                          "lock and the suite does not open: if no other program uses the GCU, delete it, then "
                          "connect again")
        .arg(shownName(holder.file), holder.notALock);
}
