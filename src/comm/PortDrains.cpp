#include "comm/PortDrains.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSerialPort>
#include <QThread>
#include <QTimer>

#include <iostream>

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
    // Checked often: the serial library stops writing after a refused write
    // (a GCU that reads nothing yet) until asked again.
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

void PortDrains::take(QSerialPort *port, const QString &path)
{
    port->disconnect();
    port->setParent(this);
    Drain d{port, path, QElapsedTimer()};
    d.clock.start();
    m_drains << d;
    if (m_quitting) {
        // No event loop runs any more to write it out later.
        finishAll();
        return;
    }
    connect(port, &QSerialPort::bytesWritten, this, [this, port] {
        const int i = indexOf(port);
        if (i >= 0 && port->bytesToWrite() == 0)
            finish(i, true);
    });
    connect(port, &QSerialPort::errorOccurred, this, [this, port](QSerialPort::SerialPortError e) {
        const int i = indexOf(port);
        // A time-out is a wait that ended, not a failure of the port.
        if (i < 0 || e == QSerialPort::NoError || e == QSerialPort::TimeoutError)
            return;
        if (e == QSerialPort::ResourceError && QFileInfo::exists(m_drains.at(i).path)) {
            port->clearError(); // a full buffer: the GCU reads nothing yet
            return;
        }
        finish(i, false);
    });
    m_timer->start();
    port->flush();
}

int PortDrains::indexOf(QSerialPort *port) const
{
    for (int i = 0; i < m_drains.size(); ++i)
        if (m_drains.at(i).port == port)
            return i;
    return -1;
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
        QSerialPort *port = m_drains.at(i).port;
        if (port->bytesToWrite() == 0)
            finish(i, true);
        else if (m_drains.at(i).clock.elapsed() >= LimitMs || !QFileInfo::exists(m_drains.at(i).path))
            finish(i, false);
        else
            port->flush(); // a refusal comes back through errorOccurred
    }
    if (m_drains.isEmpty())
        m_timer->stop();
}

void PortDrains::finish(int index, bool whole)
{
    const Drain d = m_drains.takeAt(index);
    const qint64 left = d.port->bytesToWrite();
    d.port->disconnect(this);
    d.port->close();
    // Later: this may run inside one of the port's own signals.
    d.port->deleteLater();
    std::cout << "Closing underlying port " << d.path.toStdString() << " after its last frame" << std::endl;
    if (m_drains.isEmpty())
        m_timer->stop();
    // A GCU that went away (it restarts) starts afresh: nothing is cut.
    if (whole || left == 0 || !QFileInfo::exists(d.path))
        return;
    bool told = false;
    emit frameCut(d.path, left, &told);
    if (!told)
        m_untold << qMakePair(d.path, left);
}

void PortDrains::finishAll()
{
    m_quitting = true;
    m_timer->stop();
    while (!m_drains.isEmpty()) {
        // Out of the list and deaf to its own signals first: a wait that
        // times out raises the port's error signal.
        const Drain d = m_drains.takeFirst();
        d.port->disconnect(this);
        const bool whole = writeOut(d.port, d.path, d.clock);
        d.port->close();
        delete d.port;
        if (whole)
            std::cout << "Closing underlying port " << d.path.toStdString() << " after its last frame" << std::endl;
    }
}

void PortDrains::finishNow(QSerialPort *port, const QString &path)
{
    QElapsedTimer clock;
    clock.start();
    writeOut(port, path, clock);
}

bool PortDrains::writeOut(QSerialPort *port, const QString &path, const QElapsedTimer &clock)
{
    while (port->isOpen() && port->bytesToWrite() > 0 && clock.elapsed() < LimitMs && QFileInfo::exists(path)) {
        if (!port->waitForBytesWritten(100)) {
            port->clearError(); // the GCU reads nothing yet
            QThread::msleep(20);
        }
    }
    const qint64 left = port->bytesToWrite();
    if (left > 0 && QFileInfo::exists(path))
        // No window is left to say it in.
        std::cerr << "CRITICAL: the GCU on " << path.toStdString() << " holds a cut request: its port was "
                  << "closed before it took the last " << left << " bytes. Restart the GCU (unplug it, or "
                  << "switch it off and on) before the next update." << std::endl;
    return left == 0;
}
