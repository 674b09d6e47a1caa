#pragma once

// The process number of a program ("sleep") that ran and has ended: what a
// lock file left by a program that is gone names. 0 when it could not be
// started or ended.

#include "WaitBound.h"

#include <QByteArray>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QSysInfo>

#include <cerrno>
#include <csignal>

inline qint64 endedProcessId()
{
    QProcess ended;
    ended.start(QStandardPaths::findExecutable(QStringLiteral("sleep")), {QStringLiteral("600")});
    if (!ended.waitForStarted(WaitBound::ms(30000)))
        return 0;
    const qint64 gone = ended.processId();
    ended.kill();
    if (!ended.waitForFinished(WaitBound::ms(30000)) || !(::kill(pid_t(gone), 0) != 0 && errno == ESRCH))
        return 0;
    return gone;
}

// The process `pid` runs the program file named `name` now: a holder whose
// shell locks its lock and then becomes that program names it only once it has.
inline bool runsProgram(qint64 pid, const QString &name)
{
    return QFileInfo(QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget()).fileName() == name;
}

// What a lock file of the program "sleep", process `pid`, on this machine
// holds, written as the library writes its lock files: its process number,
// program and host, a line each.
inline QByteArray sleepLockText(qint64 pid)
{
    return QByteArray::number(pid) + "\nsleep\n" + QSysInfo::machineHostName().toUtf8() + '\n';
}
