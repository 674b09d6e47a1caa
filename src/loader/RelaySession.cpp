#include "loader/RelaySession.h"

#include "comm/PortEnumerator.h"
#include "loader/ClientConnection.h"
#include "loader/ComPort.h"
#include "loader/HexDump.h"
#include "loader/SoftwareServerResponseSender.h"

#include "SoftwareServer.pb.h"
#include "commands.pb.h"

#include <QTimer>

#include <algorithm>

#include <iostream>
#include <sstream>

namespace {

// Server strings are taken up to their first zero byte.
QString serverText(const std::string &s)
{
    return QString::fromUtf8(s.c_str());
}

// What of a refused request goes into the log: enough to recognise it.
constexpr std::size_t DumpLimit = 256;

} // namespace

RelaySession::RelaySession(ComPort &port, const QString &host, quint16 tcpPort, QObject *parent)
    : QObject(parent)
    , m_port(port)
    , m_host(host)
    , m_tcpPort(tcpPort)
{
}

RelaySession::~RelaySession()
{
    disconnect(&m_port, nullptr, this, nullptr);
    if (m_connection)
        m_connection->disconnect(this);
    if (m_busy == Reconnecting)
        m_port.cancelReconnect();
}

bool RelaySession::isAllowedForGcu(int kind)
{
    switch (kind) {
    case Command::kPing:
    case Command::kGetFirmwareId:
    case Command::kGetDeviceId:
    case Command::kGetModuleKey:
    case Command::kResetToBootloader:
    case Command::kReset:
    case Command::kFirmwarePublicKey:
    case Command::kEncryptionPublicKey:
    case Command::kAesKey:
    case Command::kKeyExchange:
    case Command::kCommand:
        return true;
    default:
        return false;
    }
}

void RelaySession::start()
{
    emit log(QStringLiteral("Connecting to: %1:%2").arg(m_host).arg(m_tcpPort));
    m_connection = std::make_unique<ClientConnection>(m_host, m_tcpPort);
    m_sender = std::make_unique<SoftwareServerResponseSender>(m_connection.get());
    ClientConnection *c = m_connection.get();
    connect(c, &ClientConnection::commandRead, this, &RelaySession::handleServerFrame);
    connect(c, &ClientConnection::hostFound, this, [this] { emit log(QStringLiteral("Tcp Host found")); });
    connect(c, &ClientConnection::connected, this, [this] {
        m_everConnected = true;
        emit log(QStringLiteral("Tcp connected"));
        emit tcpConnected();
    });
    connect(c, &ClientConnection::disconnected, this, [this] {
        emit log(QStringLiteral("Tcp disconnected"));
        end(QStringLiteral("the update server closed the connection"));
    });
    connect(c, QOverload<QAbstractSocket::SocketError>::of(&ClientConnection::error), this,
            [this](QAbstractSocket::SocketError) {
        if (m_everConnected || m_ended)
            return; // a drop after connecting ends through disconnected()
        end(QStringLiteral("the update server %1:%2 cannot be reached: %3")
                .arg(m_host)
                .arg(m_tcpPort)
                .arg(QString::fromStdString(m_connection->error())));
    });
    connect(c, &ClientConnection::protocolError, this, [this](const QString &reason) {
        emit log(QStringLiteral("Connection closed: %1").arg(reason));
        end(reason);
    });
    connect(&m_port, &ComPort::reconnectFinished, this, &RelaySession::onReconnectFinished);
    m_connection->tcpConnect();
    emit log(QStringLiteral("Connecting done"));
}

bool RelaySession::isConnected() const
{
    return m_connection && !m_ended && m_connection->isConnected();
}

void RelaySession::end(const QString &reason)
{
    if (m_ended)
        return;
    m_ended = true;
    m_queue.clear();
    if (m_busy == Reconnecting)
        m_port.cancelReconnect();
    m_busy = Idle;
    if (m_connection) {
        m_connection->disconnect(this);
        m_connection->close();
    }
    emit ended(reason);
}

void RelaySession::handleServerFrame(const std::string &bytes)
{
    if (m_ended)
        return;
    m_queue.push_back(bytes);
    processQueue();
}

void RelaySession::processQueue()
{
    // Not re-entered from a signal of a request being executed.
    if (m_processing)
        return;
    m_processing = true;
    while (!m_ended && m_busy == Idle && !m_queue.empty()) {
        const std::string next = std::move(m_queue.front());
        m_queue.pop_front();
        execute(next);
    }
    m_processing = false;
}

QString RelaySession::dump(const std::string &bytes) const
{
    std::ostringstream out;
    const std::size_t shown = std::min(bytes.size(), DumpLimit);
    hexdump(bytes.data(), shown, out);
    QString text = QString::fromStdString(out.str()).trimmed();
    if (shown < bytes.size())
        text += QStringLiteral("\n... (%1 bytes in all)").arg(bytes.size());
    return text;
}

void RelaySession::refuse(const QString &what, const std::string &bytes)
{
    emit log(what);
    emit log(dump(bytes));
    m_sender->sendReceivedPacketFromGcu(SoftwareServerResponseSender::decodeErrorPacket());
}

void RelaySession::execute(const std::string &bytes)
{
    SoftwareServerRequest request;
    if (!request.ParseFromString(bytes)) {
        std::cout << "Failed command from server: " << std::endl;
        refuse(QStringLiteral("Failed to parse command from server"), bytes);
        return;
    }
    switch (request.req_case()) {
    case SoftwareServerRequest::kGetSerialNumber: {
        emit log(QStringLiteral("Type GetSerialNumber"));
        const bool boot = m_port.getPid() == GcuUsb::ProductIdBootloader;
        m_sender->sendGetSerialNumber(m_port.getSerialNumber(),
                                      boot ? SoftwareServerResponseSender::Bootloader
                                           : SoftwareServerResponseSender::Application,
                                      m_port.getVid(), m_port.getPid());
        return;
    }
    case SoftwareServerRequest::kGetFirmwareVersion: {
        emit log(QStringLiteral("Type GetFirmwareVersion"));
        QStringList versions;
        for (const FirmwareVersion &v : request.getfirmwareversion().firmwareversions()) {
            versions << serverText(v.version());
            emit log(QStringLiteral("Added version %1").arg(versions.last()));
        }
        emit versionsOffered(versions);
        return;
    }
    case SoftwareServerRequest::kSendPacketToGcu: {
        emit log(QStringLiteral("Type SendPacketToGcu"));
        const SendPacketToGcu &p = request.sendpackettogcu();
        sendPacketToGcu(p.data(), p.progress(), p.progresstotal());
        return;
    }
    case SoftwareServerRequest::kReconnect:
        emit log(QStringLiteral("Type Reconnect: waiting for the GCU in bootloader mode"));
        m_busy = Reconnecting;
        emit gcuClosedForReconnect();
        m_port.startReconnect(m_reconnectLimitMs);
        return;
    case SoftwareServerRequest::kShowMessage: {
        // The log keeps the message whole, whatever the box can show.
        const ShowMessageReq &m = request.showmessage();
        QString text = QStringLiteral("Message from the server: %1: %2")
                           .arg(serverText(m.messagetitle()), serverText(m.messagetext()));
        if (!m.messageinformativetext().empty())
            text += QLatin1Char(' ') + serverText(m.messageinformativetext());
        emit log(text);
        m_busy = AwaitingUser;
        emit messageRequested(QByteArray::fromStdString(m.SerializeAsString()));
        return;
    }
    default:
        refuse(QStringLiteral("Type UNKNOWN %1").arg(int(request.req_case())), bytes);
        return;
    }
}

void RelaySession::sendPacketToGcu(const std::string &data, int progressDone, int progressTotal)
{
    Command command;
    const bool parsed = command.ParseFromString(data);
    if (!parsed || command.version() != 1 || command.req_case() == Command::REQ_NOT_SET) {
        const QString what = QStringLiteral("Refused a packet for the GCU that is not a valid command");
        switch (command.req_case()) {
        case Command::kFirmwarePublicKey:
        case Command::kEncryptionPublicKey:
        case Command::kAesKey:
        case Command::kKeyExchange:
            // Key material: kind and length only, never its bytes.
            emit log(QStringLiteral("%1 (request %2, %3 bytes)").arg(what).arg(int(command.req_case())).arg(data.size()));
            m_sender->sendReceivedPacketFromGcu(SoftwareServerResponseSender::decodeErrorPacket());
            return;
        default:
            refuse(what, data);
            return;
        }
    }
    const int kind = int(command.req_case());
    if (!isAllowedForGcu(kind)) {
        refuse(QStringLiteral("Refused a packet for the GCU: request %1 is not part of a firmware update")
                   .arg(kind),
               data);
        return;
    }
    if (!m_port.isOpen())
        emit log(QStringLiteral("The GCU's port is closed: packet %1 dropped").arg(kind));
    if (kind == Command::kCommand && m_port.isOpen())
        ++m_firmwareCommands;
    // What was checked is what is written: the parsed command, serialized again.
    m_port.commandSend(command.SerializeAsString());
    emit progress(progressDone, progressTotal);
}

void RelaySession::onReconnectFinished(bool ok, const QString &reason)
{
    if (m_busy != Reconnecting || m_ended)
        return;
    m_busy = Idle;
    if (!ok) {
        emit log(QStringLiteral("Reconnect failed: %1").arg(reason));
        end(reason);
        return;
    }
    emit gcuReopened();
    // Only now: the server may go on writing to the bootloader at once.
    m_sender->sendReconnect();
    QTimer::singleShot(0, this, &RelaySession::processQueue);
}

void RelaySession::relayGcuFrame(const std::string &bytes)
{
    if (m_ended || !m_sender)
        return;
    emit log(QStringLiteral("Sending GCU response to server"));
    m_sender->sendReceivedPacketFromGcu(bytes);
}

void RelaySession::sendChosenVersion(const QString &version)
{
    if (m_ended || !m_sender || version.isEmpty())
        return;
    m_sender->sendGetFirmwareVersion(version.toStdString());
}

void RelaySession::answerMessage(int button)
{
    if (m_busy != AwaitingUser)
        return;
    m_busy = Idle;
    if (!m_ended)
        m_sender->sendShowMessage(static_cast<SoftwareServerResponseSender::Buttons>(button));
    QTimer::singleShot(0, this, &RelaySession::processQueue);
}
