/*
 * Carries length-prefixed frames over one TCP socket in both directions. Outgoing payloads are
 * encoded in write and either sent at once or queued until slotConnected sends the queue; incoming
 * bytes pass from the socket through m_reader and leave as commandRead signals. A receiver may
 * close or pause the connection from inside that signal, so the receive loop checks both again
 * after each frame.
 */
#include "loader/ClientConnection.h"

#include <QTcpSocket>

ClientConnection::ClientConnection(QString host, unsigned short port)
    : QObject(nullptr)
    , m_host(std::move(host))
    , m_port(port)
    , m_socket(new QTcpSocket())
{
    connect(m_socket, &QTcpSocket::readyRead, this, &ClientConnection::dataAvaliable);
    connect(m_socket, &QTcpSocket::hostFound, this, &ClientConnection::slotHostFound);
    connect(m_socket, &QTcpSocket::connected, this, &ClientConnection::slotConnected);
    connect(m_socket, &QTcpSocket::disconnected, this, &ClientConnection::slotDisconnected);
    connect(m_socket, &QTcpSocket::stateChanged, this, &ClientConnection::slotStateChanged);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &ClientConnection::slotError);
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_socket->setReadBufferSize(ReadBufferBytes);
}

ClientConnection::~ClientConnection()
{
    // Detached first, so that abort() cannot run this object's slots while it is being destroyed.
    m_socket->disconnect(this);
    m_socket->abort();
    delete m_socket;
}

void ClientConnection::tcpConnect()
{
    // A partial frame left from an earlier connection must not be joined to the new stream.
    m_reader.reset();
    m_socket->connectToHost(m_host, m_port);
}

bool ClientConnection::isConnected() const
{
    return m_socket->state() == QAbstractSocket::ConnectedState;
}

void ClientConnection::write(std::string data)
{
    if (!m_socket->isOpen())
        return;
    if (data.size() > Frame::MaxLength)
        return;
    const QByteArray frame = Frame::encode(QByteArray(data.data(), int(data.size())));
    const QAbstractSocket::SocketState state = m_socket->state();
    if (state == QAbstractSocket::HostLookupState || state == QAbstractSocket::ConnectingState) {
        // A socket that is not connected yet fails the write and gives up
        // the connection attempt.
        if (m_waiting.size() < MaxWaitingFrames && m_waitingBytes + frame.size() <= MaxWaitingBytes) {
            m_waiting << frame;
            m_waitingBytes += frame.size();
        } else {
            emit waitingFrameDropped(qint64(data.size()), m_waiting.size());
        }
        return;
    }
    if (state != QAbstractSocket::ConnectedState)
        return;
    m_socket->write(frame);
    m_socket->flush();
}

void ClientConnection::writeWaiting()
{
    // Taken out first: a failing write reports the state change (which
    // empties the waiting room) before it returns.
    QByteArray frames;
    for (const QByteArray &frame : qAsConst(m_waiting))
        frames += frame;
    m_waiting.clear();
    m_waitingBytes = 0;
    if (frames.isEmpty())
        return;
    // Each frame already has its prefix, so joining them keeps the boundaries and the order in
    // which they were written.
    m_socket->write(frames);
    m_socket->flush();
}

int ClientConnection::close()
{
    m_waiting.clear();
    m_waitingBytes = 0;
    m_socket->close();
    m_reader.reset();
    return 0;
}

std::string ClientConnection::error()
{
    return m_socket->errorString().toStdString();
}

void ClientConnection::dataAvaliable()
{
    if (m_paused)
        return;
    receiveBytes(m_socket->readAll());
}

void ClientConnection::setPaused(bool paused)
{
    if (m_paused == paused)
        return;
    m_paused = paused;
    // Qt does not repeat readyRead for bytes that are already waiting, so resuming has to read
    // them itself. When the pause is lifted from inside a commandRead receiver, this only appends
    // and the outer loop goes on.
    if (!paused && m_socket->isOpen())
        receiveBytes(m_socket->readAll()); // also the frames already read
}

qint64 ClientConnection::bufferedBytes() const
{
    return m_reader.buffered() + m_socket->bytesAvailable();
}

void ClientConnection::receiveBytes(const QByteArray &bytes)
{
    // The receiver of commandRead may run a nested event loop; frames that
    // arrive meanwhile wait in the buffer and are taken by the outer loop.
    m_reader.append(bytes);
    if (m_reading || m_paused)
        return;
    m_reading = true;
    QByteArray payload;
    for (;;) {
        const Frame::Reader::Status s = m_reader.next(&payload);
        if (s == Frame::Reader::Oversized) {
            const QString reason = QStringLiteral("the server announced a frame of %1 bytes (the maximum is %2)")
                                       .arg(m_reader.pendingLength())
                                       .arg(Frame::MaxLength);
            // Reset after the reason is composed, which needs the pending length, and before the
            // signal, so that a receiver finds the reader already emptied of the bad frame.
            m_reader.reset();
            m_reading = false;
            emit protocolError(reason);
            m_socket->abort();
            return;
        }
        if (s != Frame::Reader::FrameReady)
            break;
        emit commandRead(payload.toStdString());
        if (!m_socket->isOpen() || m_paused)
            break;
        // Qt does not emit readyRead recursively, so bytes that came while the receiver ran are
        // fetched here.
        m_reader.append(m_socket->readAll());
    }
    m_reading = false;
}

void ClientConnection::slotHostFound()
{
    emit hostFound();
}

void ClientConnection::slotConnected()
{
    // Sent before the signal, so that frames written by its receivers follow the ones that waited.
    writeWaiting();
    emit connected();
}

void ClientConnection::slotDisconnected()
{
    emit disconnected();
}

void ClientConnection::slotStateChanged(QAbstractSocket::SocketState s)
{
    // Also reached when a connection attempt fails: frames queued for it are not carried over to
    // the next one.
    if (s == QAbstractSocket::UnconnectedState) {
        m_waiting.clear();
        m_waitingBytes = 0;
    }
    emit stateChanged(s);
}

void ClientConnection::slotError(QAbstractSocket::SocketError e)
{
    emit error(e);
}
