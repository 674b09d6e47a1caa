#pragma once

#include "comm/Frame.h"

#include <QAbstractSocket>
#include <QList>
#include <QObject>
#include <QString>

#include <string>

class QTcpSocket;

// Output through which the answers to the update server are written.
class ODevice
{
public:
    virtual void write(std::string data) = 0;
    virtual ~ODevice() = default;
};

class IODevice : public ODevice
{
public:
    virtual int close() = 0;
    virtual bool isActive() = 0;
    virtual std::string error() = 0;
};

// The suite's TCP connection to the update server: cuts the incoming stream
// into length-prefixed frames (commandRead per frame, without the prefix) and
// writes each outgoing payload as one frame. A length prefix above the
// suite's frame maximum cannot be a request: the connection is closed.
// Frames written while the connection is still being made wait (within a
// bound) and leave once it is up.
//
// Everything runs on the owner's thread, so writes take no lock: a write
// that fails reports the socket's new state synchronously, through slots of
// this connection and of its owner, which may write again.
class ClientConnection : public QObject, public IODevice
{
    Q_OBJECT

public:
    // What may wait for the connection to come up.
    static constexpr int MaxWaitingFrames = 256;
    static constexpr qint64 MaxWaitingBytes = 4 * 1024 * 1024;

    ClientConnection(QString host, unsigned short port);
    ~ClientConnection() override;

    virtual void tcpConnect();
    void write(std::string data) override;
    int close() override;
    bool isActive() override { return m_active; }
    std::string error() override;

    QString host() const { return m_host; }
    unsigned short port() const { return m_port; }
    bool isConnected() const;
    // What the connection does with bytes read from the socket: cut frames
    // out of the stream and hand each on. The socket's reader calls it; the
    // fuzz targets feed it the bytes a server might send.
    void receiveBytes(const QByteArray &bytes);
    // While paused no frame is handed on and nothing more is read from the
    // socket, whose buffer is bounded (ReadBufferBytes): the server's sends
    // then wait in its own buffers (TCP back-pressure).
    void setPaused(bool paused);
    bool isPaused() const { return m_paused; }
    static constexpr qint64 ReadBufferBytes = 256 * 1024;
    // Bytes read from the server and not handed on yet.
    qint64 bufferedBytes() const;

signals:
    void commandRead(const std::string &data);
    void hostFound();
    void connected();
    void disconnected();
    void stateChanged(QAbstractSocket::SocketState state);
    void error(QAbstractSocket::SocketError socketError);
    // The server broke the framing; the connection has been closed.
    void protocolError(const QString &reason);
    // A frame written while connecting found the waiting room full and was
    // dropped; `waitingFrames` wait already.
    void waitingFrameDropped(qint64 bytes, int waitingFrames);

private slots:
    void dataAvaliable();
    void slotHostFound();
    void slotConnected();
    void slotDisconnected();
    void slotStateChanged(QAbstractSocket::SocketState s);
    void slotError(QAbstractSocket::SocketError e);

private:
    void writeWaiting();

    QString m_host;
    unsigned short m_port;
    QTcpSocket *m_socket;
    bool m_active = false;
    Frame::Reader m_reader;
    bool m_reading = false;
    bool m_paused = false;
    QList<QByteArray> m_waiting;
    qint64 m_waitingBytes = 0;
};
