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

// Reads from the port into `buffer` until `done(buffer)`; false when that
// takes over 10 s.
template<class Done>
inline bool readUntil(QSerialPort &port, QByteArray &buffer, GcuThread gcu, Done done)
{
    if (gcu == GcuThread::This) {
        QEventLoop loop;
        bool met = done(buffer);
        const auto read = [&] {
            buffer += port.readAll();
            if (done(buffer)) {
                met = true;
                loop.quit();
            }
        };
        if (!met)
            read();
        if (met)
            return true;
        const QMetaObject::Connection on = QObject::connect(&port, &QSerialPort::readyRead, &loop, read);
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
        QObject::disconnect(on);
        return met;
    }
    QElapsedTimer limit;
    limit.start();
    while (!done(buffer)) {
        if (limit.elapsed() > 10000)
            return false;
        port.waitForReadyRead(5);
        buffer += port.readAll();
    }
    return true;
}

// Brings a freshly opened port in step with the GCU: a ping of `number`,
// and everything read up to its pong dropped. The GCU may still send what a
// client before this one asked (its answers come in order), even the rest of
// a frame that client had begun to read: counted as this client's answers,
// they would end its exchange early, with its own last answer half read.
inline bool inStep(QSerialPort &port, quint32 number, GcuThread gcu)
{
    Command ping;
    ping.set_version(1);
    ping.mutable_ping()->set_seq_no(number);
    Response pong;
    pong.set_version(1);
    pong.mutable_pong()->set_seq_no(number);
    std::string expected = pong.SerializeAsString();
    CommService::prependLength(&expected);
    const QByteArray marker = QByteArray::fromStdString(expected);
    port.write(frame(ping));
    QByteArray buffer;
    // Nothing else was asked: nothing follows the pong.
    return readUntil(port, buffer, gcu, [&marker](const QByteArray &b) { return b.contains(marker); })
           && buffer.endsWith(marker);
}

// The length of the whole frame at the start of `bytes`, or 0 while it is
// not all there.
inline int wholeFrame(const QByteArray &bytes)
{
    if (bytes.size() < 4)
        return 0;
    quint32 n = 0;
    for (int i = 0; i < 4; ++i)
        n |= quint32(uchar(bytes[i])) << (8 * i);
    return quint32(bytes.size()) >= n + 4 ? int(n) + 4 : 0;
}

// Writes every request at once, as a client that pipelines does, and waits
// for as many whole answer frames; false when they do not all come within 10 s.
inline bool pipeline(QSerialPort &port, const QList<Command> &requests, GcuThread gcu)
{
    QByteArray out;
    for (const Command &c : requests)
        out += frame(c);
    port.write(out);
    QByteArray buffer;
    for (int answers = 0; answers < requests.size(); ++answers) {
        if (!readUntil(port, buffer, gcu, [](const QByteArray &b) { return wholeFrame(b) > 0; }))
            return false;
        buffer.remove(0, wholeFrame(buffer));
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
