#include "comm/PortDrains.h"

#include "base/ShownText.h"
#include "comm/PortLock.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSerialPort>
#include <QSocketNotifier>
#include <QTimer>

#include <iostream>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

void WrittenFrames::reset()
{
    m_frames.clear();
    m_queued = 0;
}

void WrittenFrames::add(const QByteArray &frame)
{
    if (frame.isEmpty())
        return;
    m_queued += frame.size();
    m_frames.push_back(Entry{m_queued, frame});
}

void WrittenFrames::taken(qint64 taken)
{
    while (!m_frames.empty() && m_frames.front().end <= taken)
        m_frames.pop_front();
}

QByteArray WrittenFrames::restOfBegun(qint64 taken) const
{
    for (const Entry &e : m_frames) {
        if (e.end <= taken)
            continue;
        const qint64 start = e.end - e.bytes.size();
        if (taken <= start)
            return QByteArray();
        return e.bytes.mid(int(taken - start));
    }
    return QByteArray();
}

namespace {
PortDrains *s_instance = nullptr;
}

PortDrains &PortDrains::instance()
{
    if (!s_instance)
        s_instance = new PortDrains;
    return *s_instance;
}

PortDrains::PortDrains()
    : QObject(QCoreApplication::instance())
    , m_timer(new QTimer(this))
{
    // Checked often: the bound and a device that went away end a drain
    // whose descriptor never becomes writable again.
    m_timer->setInterval(50);
    connect(m_timer, &QTimer::timeout, this, &PortDrains::check);
    if (QCoreApplication::instance())
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &PortDrains::finishAll);
}

PortDrains::~PortDrains()
{
    finishAll();
    if (s_instance == this)
        s_instance = nullptr;
}

QString PortDrains::refusal()
{
    return QStringLiteral("the GCU is still taking the last request of the previous connection (up to %1 s); try "
                          "again in a moment")
        .arg(LimitMs / 1000);
}

void PortDrains::end(QSerialPort *port, const QString &path, const WrittenFrames &frames,
                     std::unique_ptr<PortLock::Lock> held)
{
    if (!port->isOpen())
        return;
    const qint64 waiting = port->bytesToWrite();
    const QByteArray rest = frames.restOfBegun(frames.queued() - waiting);
    // A port whose reads or writes failed takes nothing more (its owner
    // clears a refused write, a full buffer, at once): the device went away
    // or broke, and the GCU starts afresh.
    const QSerialPort::SerialPortError error = port->error();
    const bool failed = error == QSerialPort::ReadError || error == QSerialPort::ResourceError
                        || error == QSerialPort::WriteError;
    const bool deviceThere = !failed && QFileInfo::exists(path);
    int fd = -1;
    termios settings{};
    if (!rest.isEmpty() && deviceThere) {
        // The device stays open on a descriptor of its own, so that closing
        // the port neither drops what the system holds nor hangs the line
        // up. The port gives the terminal its settings from before it opened
        // back as it closes (a terminal's own would alter the bytes): the
        // descriptor writes with the port's.
        if (::tcgetattr(port->handle(), &settings) == 0)
            fd = ::fcntl(port->handle(), F_DUPFD_CLOEXEC, 0);
    }
    port->close();
    // Every other opener, in this program or another (the uploader beside
    // the suite), stays out until the frame is out or given up: the drain
    // holds the port's lock, and says why in it.
    std::shared_ptr<PortLock::Lock> lock;
    if (!rest.isEmpty() && deviceThere && held) {
        held->finishing();
        lock = std::move(held);
    }
    port->clearError();
    if (deviceThere && waiting > rest.size())
        std::cout << "Dropping the last " << waiting - rest.size() << " bytes for " << shownName(path).toStdString()
                  << ": whole requests the GCU never began" << std::endl;
    if (rest.isEmpty() || !deviceThere) {
        if (fd >= 0)
            ::close(fd);
        return;
    }
    Drain d{fd, path, rest, QElapsedTimer(), nullptr, lock};
    d.clock.start();
    if (fd < 0 || ::tcsetattr(fd, TCSANOW, &settings) != 0
        || ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK) != 0) {
        if (fd >= 0)
            ::close(fd);
        d.fd = -1;
    }
    std::cout << "Finishing the last " << rest.size() << " bytes of the request begun on "
              << shownName(path).toStdString() << std::endl;
    m_drains << d;
    if (m_quitting) {
        // No event loop runs any more to write it out later.
        finishAll();
        return;
    }
    if (d.fd >= 0) {
        auto *notifier = new QSocketNotifier(d.fd, QSocketNotifier::Write, this);
        m_drains.last().notifier = notifier;
        connect(notifier, &QSocketNotifier::activated, this, [this, notifier] {
            for (int i = 0; i < m_drains.size(); ++i)
                if (m_drains.at(i).notifier == notifier) {
                    writeSome(i);
                    return;
                }
        });
    }
    m_timer->start();
    writeSome(m_drains.size() - 1);
}

bool PortDrains::isDraining(const QString &path) const
{
    for (const Drain &d : m_drains)
        if (d.path == path)
            return true;
    return false;
}

qint64 PortDrains::takeUntoldCut(const QString &path)
{
    for (int i = 0; i < m_untold.size(); ++i) {
        if (m_untold.at(i).first == path)
            return m_untold.takeAt(i).second;
    }
    return 0;
}

void PortDrains::check()
{
    for (int i = m_drains.size() - 1; i >= 0; --i) {
        const Drain &d = m_drains.at(i);
        if (d.fd < 0 || d.clock.elapsed() >= LimitMs || !QFileInfo::exists(d.path))
            finish(i);
        else
            writeSome(i);
    }
    if (m_drains.isEmpty())
        m_timer->stop();
}

void PortDrains::writeSome(int index)
{
    Drain &d = m_drains[index];
    // A descriptor that fails takes nothing more: what is left is cut.
    if (!writeNow(d) || d.rest.isEmpty())
        finish(index);
}

void PortDrains::finish(int index)
{
    Drain d = m_drains.takeAt(index);
    // Later: this may run inside the notifier's own signal.
    if (d.notifier) {
        d.notifier->setEnabled(false);
        d.notifier->deleteLater();
    }
    if (d.fd >= 0)
        ::close(d.fd);
    // Free before anyone is told: whoever hears of it may open the port.
    d.lock.reset();
    if (m_drains.isEmpty())
        m_timer->stop();
    if (d.rest.isEmpty()) {
        std::cout << "Closing underlying port " << shownName(d.path).toStdString() << " after its last frame"
                  << std::endl;
        return;
    }
    // A GCU that went away (it restarts) starts afresh: nothing is cut.
    if (!QFileInfo::exists(d.path))
        return;
    bool told = false;
    emit frameCut(d.path, d.rest.size(), &told);
    if (!told)
        m_untold << qMakePair(d.path, qint64(d.rest.size()));
}

void PortDrains::finishAll()
{
    m_quitting = true;
    m_timer->stop();
    while (!m_drains.isEmpty()) {
        Drain d = m_drains.takeFirst();
        if (d.notifier) {
            d.notifier->setEnabled(false);
            d.notifier->deleteLater();
        }
        writeOut(d);
        if (d.fd >= 0)
            ::close(d.fd);
        if (d.rest.isEmpty())
            std::cout << "Closing underlying port " << shownName(d.path).toStdString() << " after its last frame"
                      << std::endl;
    }
}

bool PortDrains::writeNow(Drain &d)
{
    if (d.fd < 0)
        return false;
    while (!d.rest.isEmpty()) {
        const ssize_t n = ::write(d.fd, d.rest.constData(), size_t(d.rest.size()));
        if (n > 0) {
            d.rest.remove(0, int(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // A full buffer: the GCU reads nothing yet.
        return n == 0 || errno == EAGAIN || errno == EWOULDBLOCK;
    }
    return true;
}

void PortDrains::writeOut(Drain &d)
{
    while (!d.rest.isEmpty() && d.clock.elapsed() < LimitMs && QFileInfo::exists(d.path)) {
        if (!writeNow(d))
            break;
        if (d.rest.isEmpty())
            break;
        pollfd p{d.fd, POLLOUT, 0};
        ::poll(&p, 1, 100);
    }
    if (!d.rest.isEmpty() && QFileInfo::exists(d.path))
        // No window is left to say it in.
        std::cerr << "CRITICAL: the GCU on " << shownName(d.path).toStdString()
                  << " holds a cut request: its port was closed before it took the last " << d.rest.size()
                  << " bytes. Restart the GCU (unplug it, or switch it off and on) before the next update." << std::endl;
}
