#include "comm/PortUse.h"

#include "comm/PortOpenFailure.h"

#include "base/SharedFile.h"
#include "base/SharedFolder.h"

#include <QDir>
#include <QFile>
#include <QSerialPort>

#include <cstdlib>

#include <unistd.h>

QString PortUse::refusal(const QString &path)
{
    if (PortDrains::instance().isDraining(path))
        return PortDrains::refusal();
    return PortOpenFailure::heldByLock(path);
}

bool PortUse::open(QSerialPort &port, const QString &path, PortOpenFailure *failure)
{
    m_lock.reset();
    PortLock::Holder refused;
    std::unique_ptr<PortLock::Lock> lock = PortLock::take(path, &refused);
    if (!lock && !refused.file.isEmpty()) {
        *failure = PortOpenFailure::ofLock(refused);
        if (failure->reason.isEmpty())
            failure->reason = PortOpenFailure::heldByLock(path);
        return false;
    }
    // The device under a name of its own, in a folder only this user can
    // read, made afresh for this opening: the lock the serial library
    // makes from that name cannot have been foreseen by anyone.
    QByteArray folder = QFile::encodeName(QDir::tempPath() + QStringLiteral("/daz-port-XXXXXX"));
    if (!::mkdtemp(folder.data())) {
        failure->reason = QStringLiteral("no folder for opening the port can be made in %1: %2")
                              .arg(QDir::tempPath(), SharedFile::errorWords(errno));
        return false;
    }
    const QByteArray alias = folder + '/' + SharedFolder::freshName("port-");
    if (::symlink(QFile::encodeName(path).constData(), alias.constData()) != 0) {
        failure->reason = QStringLiteral("no name for opening the port can be made in %1: %2")
                              .arg(QFile::decodeName(folder), SharedFile::errorWords(errno));
        ::rmdir(folder.constData());
        return false;
    }
    port.setPortName(QFile::decodeName(alias));
    const bool opened = port.open(QIODevice::ReadWrite);
    // The library's own lock under that name guards nothing any other
    // program looks at: removed at once, so that a program killed while it
    // holds the port leaves none behind (the library's later removal of it
    // then finds nothing).
    if (opened)
        ::unlink(QFile::encodeName(PortLock::filePath(QFile::decodeName(alias))).constData());
    ::unlink(alias.constData());
    ::rmdir(folder.constData());
    port.setPortName(path);
    if (!opened) {
        // Let go first: the port's own failure is said, not this lock.
        lock.reset();
        *failure = PortOpenFailure::of(port, path);
        return false;
    }
    m_lock = std::move(lock);
    return true;
}

qint64 PortUse::opened(const QString &path)
{
    m_path = path;
    m_frames.reset();
    return PortDrains::instance().takeUntoldCut(path);
}

void PortUse::end(QSerialPort *port)
{
    PortDrains::instance().end(port, m_path, m_frames, std::move(m_lock));
    m_frames.reset();
}
