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
// this thread needs its events run; one with a thread of its own is waited
// for on the port.
enum class GcuThread { This, Own };

// Writes every request at once, as a client that pipelines does, and waits
// for as many whole answer frames; false when they do not all come within 10 s.
inline bool pipeline(QSerialPort &port, const QList<Command> &requests, GcuThread gcu)
{
    QByteArray out;
    for (const Command &c : requests)
        out += frame(c);
    port.write(out);
    QByteArray buffer;
    int answers = 0;
    QElapsedTimer limit;
    limit.start();
    while (answers < requests.size()) {
        if (buffer.size() >= 4) {
            quint32 n = 0;
            for (int i = 0; i < 4; ++i)
                n |= quint32(uchar(buffer[i])) << (8 * i);
            if (quint32(buffer.size()) >= n + 4) {
                buffer.remove(0, int(n) + 4);
                ++answers;
                continue;
            }
        }
        if (limit.elapsed() > 10000)
            return false;
        if (gcu == GcuThread::This)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        else
            port.waitForReadyRead(5);
        buffer += port.readAll();
    }
    return true;
}

// Each request written once the answer before it has come whole; false
// when an answer does not come within 10 s.
inline bool exchange(QSerialPort &port, const QList<Command> &requests, GcuThread gcu)
{
    for (const Command &c : requests)
        if (!pipeline(port, {c}, gcu))
            return false;
    return true;
}

} // namespace bench
