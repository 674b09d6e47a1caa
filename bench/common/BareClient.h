#pragma once

// The floor of the benchmarks that talk to the GCU: a bare client on the same
// pseudo-terminal that writes each request and waits for its whole answer
// frame (its length first, four bytes little-endian) before the next.

#include "comm/CommService.h"

#include "commands.pb.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QList>
#include <QSerialPort>
#include <QTimer>

namespace bench {

inline QByteArray frame(const Command &c)
{
    std::string bytes = c.SerializeAsString();
    CommService::prependLength(&bytes);
    return QByteArray::fromStdString(bytes);
}

// Opened as the suite opens it: 115200 8N1, hardware flow control.
inline bool openGcuPort(QSerialPort &port)
{
    port.setBaudRate(QSerialPort::Baud115200);
    port.setFlowControl(QSerialPort::HardwareControl);
    return port.open(QIODevice::ReadWrite);
}

// How the client waits for the GCU's bytes: a simulator that answers from
// this thread needs its events run (the client then blocks in an event loop,
// as the suite does, rather than poll); one with a thread of its own is
// waited for on the port.
enum class GcuThread { This, Own };

// Whether `buffer` begins with a whole answer frame; if so it is taken off.
inline bool takeFrame(QByteArray &buffer)
{
    if (buffer.size() < 4)
        return false;
    quint32 n = 0;
    for (int i = 0; i < 4; ++i)
        n |= quint32(uchar(buffer[i])) << (8 * i);
    if (quint32(buffer.size()) < n + 4)
        return false;
    buffer.remove(0, int(n) + 4);
    return true;
}

// False when an answer does not come whole within 10 s.
inline bool exchange(QSerialPort &port, const QList<Command> &requests, GcuThread gcu)
{
    QByteArray buffer;
    for (const Command &c : requests) {
        port.write(frame(c));
        if (gcu == GcuThread::This) {
            QEventLoop loop;
            bool whole = false;
            const auto read = [&] {
                buffer += port.readAll();
                if (takeFrame(buffer)) {
                    whole = true;
                    loop.quit();
                }
            };
            const QMetaObject::Connection on = QObject::connect(&port, &QSerialPort::readyRead, &loop, read);
            QTimer::singleShot(10000, &loop, &QEventLoop::quit);
            read();
            if (!whole)
                loop.exec();
            QObject::disconnect(on);
            if (!whole)
                return false;
            continue;
        }
        QElapsedTimer limit;
        limit.start();
        while (!takeFrame(buffer)) {
            if (limit.elapsed() > 10000)
                return false;
            port.waitForReadyRead(5);
            buffer += port.readAll();
        }
    }
    return true;
}

} // namespace bench
