#include "comm/PortLock.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>
#include <QStringList>

#include <cerrno>
#include <csignal>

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

std::unique_ptr<QLockFile> take(const QString &path)
{
    const QString file = filePath(path);
    if (file.isEmpty())
        return nullptr;
    auto lock = std::make_unique<QLockFile>(file);
    if (!lock->tryLock(0))
        return nullptr;
    return lock;
}

Holder holder(const QString &path)
{
    Holder h;
    const QString file = filePath(path);
    if (file.isEmpty() || !QFile::exists(file))
        return h;
    qint64 pid = 0;
    QString host;
    QString application;
    if (!QLockFile(file).getLockInfo(&pid, &host, &application) || pid <= 0)
        return h;
    if (pid == QCoreApplication::applicationPid()) {
        h.pid = pid;
        h.program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
        h.suite = true;
        return h;
    }
    if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
        return h;
    h.pid = pid;
    // The program itself, where the system shows it; else the name it wrote.
    const QString executable = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
    h.program = QFileInfo(executable.isEmpty() ? application : executable).fileName();
    // The suite's two programs, or this very program started once more.
    h.suite = h.program == QLatin1String("daz-suite") || h.program == QLatin1String("daz-uploader")
              || h.program == QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    return h;
}

} // namespace PortLock
