#include "comm/PortUse.h"

#include "comm/PortOpenFailure.h"

#include "base/SharedFile.h"
#include "base/SharedFolder.h"

#include <QDir>
#include <QFile>
#include <QSerialPort>

#include <cstdlib>

#include <fcntl.h>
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
    // holds the port leaves none behind. Its name is kept: the library
    // removes that name as the port closes, and is handed a file there then.
    m_libraryLock.clear();
    if (opened) {
        m_libraryLock = QFile::encodeName(PortLock::filePath(QFile::decodeName(alias)));
        ::unlink(m_libraryLock.constData());
    }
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
    // The serial library removes its own lock as the port closes, and
    // warns on the terminal when it finds none: an empty file is put at
    // that one-time name just before, made new (nothing that might stand
    // there is replaced), and removed by the library a moment later.
    if (port->isOpen() && !m_libraryLock.isEmpty()) {
        const int fd = ::open(m_libraryLock.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0)
            ::close(fd);
    }
    m_libraryLock.clear();
    PortDrains::instance().end(port, m_path, m_frames, std::move(m_lock));
    m_frames.reset();
}
