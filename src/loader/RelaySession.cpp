#include "loader/RelaySession.h"

#include "base/ShownText.h"

#include "comm/PortEnumerator.h"
#include "loader/ClientConnection.h"
#include "loader/ComPort.h"
#include "loader/HexDump.h"
#include "loader/SoftwareServerResponseSender.h"

#include "SoftwareServer.pb.h"
#include "commands.pb.h"

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/wire_format_lite.h>


#include <iostream>
#include <vector>

namespace {

// Server strings are taken whole: a zero byte inside is a character like
// any other (shownText() escapes it), never the end of what is shown.
QString serverText(const std::string &s)
{
    return QString::fromUtf8(s.data(), int(s.size()));
}

struct WireField {
    int number;
    int wireType;
    quint64 length; // of a length-delimited field
};

// Walks the top-level fields of protobuf wire bytes. Returns how many bytes
// form whole fields; the rest, if any, is not wire format.
std::size_t wireFields(const std::string &bytes, std::vector<WireField> *out)
{
    using google::protobuf::internal::WireFormatLite;
    google::protobuf::io::CodedInputStream in(reinterpret_cast<const quint8 *>(bytes.data()), int(bytes.size()));
    std::size_t good = 0;
    for (;;) {
        const quint32 tag = in.ReadTag();
        if (tag == 0)
            break;
        WireField f{int(WireFormatLite::GetTagFieldNumber(tag)), int(WireFormatLite::GetTagWireType(tag)), 0};
        if (f.number == 0)
            break;
        if (f.wireType == WireFormatLite::WIRETYPE_LENGTH_DELIMITED) {
            quint32 length = 0;
            if (!in.ReadVarint32(&length) || !in.Skip(int(length)))
                break;
            f.length = length;
        } else if (f.wireType == WireFormatLite::WIRETYPE_END_GROUP || !WireFormatLite::SkipField(&in, tag)) {
            break;
        }
        out->push_back(f);
        good = std::size_t(in.CurrentPosition());
    }
    return good;
}

// Number of request members (fields of the one-of `req`) on the wire of a
// Command: a parser keeps only the last of several.
int requestMembers(const std::string &bytes)
{
    std::vector<WireField> fields;
    wireFields(bytes, &fields);
    int members = 0;
    for (const WireField &f : fields) {
        const google::protobuf::FieldDescriptor *d = Command::descriptor()->FindFieldByNumber(f.number);
        if (d && d->containing_oneof())
            ++members;
    }
    return members;
}

// Fields the schema does not know, at any depth of a parsed message.
bool hasUnknownFields(const google::protobuf::Message &m)
{
    const google::protobuf::Reflection *r = m.GetReflection();
    if (!r->GetUnknownFields(m).empty())
        return true;
    std::vector<const google::protobuf::FieldDescriptor *> fields;
    r->ListFields(m, &fields);
    for (const google::protobuf::FieldDescriptor *f : fields) {
        if (f->cpp_type() != google::protobuf::FieldDescriptor::CPPTYPE_MESSAGE)
            continue;
        if (f->is_repeated()) {
            for (int i = 0; i < r->FieldSize(m, f); ++i)
                if (hasUnknownFields(r->GetRepeatedMessage(m, f, i)))
                    return true;
        } else if (hasUnknownFields(r->GetMessage(m, f))) {
            return true;
        }
    }
    return false;
}

} // namespace

QString boundedServerText(const QString &text, int maxChars, int maxLines)
{
    int end = qMin(text.size(), maxChars);
    int lines = 1;
    for (int i = 0; i < end; ++i) {
        if (text.at(i) == QLatin1Char('\n') && ++lines > maxLines) {
            end = i;
            break;
        }
    }
    if (end == text.size())
        return text;
    const QString shown = leftWholeCharacters(text, end);
    return shown + QStringLiteral(" \u2026 (%1 more characters not shown)").arg(text.size() - shown.size());
}

QString leftWholeCharacters(const QString &text, int maxChars)
{
    int end = qBound(0, maxChars, text.size());
    // A surrogate pair is kept whole or left out whole.
    if (end > 0 && end < text.size() && text.at(end - 1).isHighSurrogate())
        --end;
    return text.left(end);
}

QString describeWireFields(const std::string &bytes)
{
    constexpr std::size_t Listed = 16;
    static const char *const kinds[] = {"varint", "64-bit", "bytes", "group", "group end", "32-bit"};
    std::vector<WireField> fields;
    const std::size_t good = wireFields(bytes, &fields);
    QStringList parts;
    for (std::size_t i = 0; i < fields.size() && i < Listed; ++i) {
        const WireField &f = fields[i];
        const QString kind = f.wireType >= 0 && f.wireType < 6 ? QLatin1String(kinds[f.wireType])
                                                                : QStringLiteral("type %1").arg(f.wireType);
        parts << (f.wireType == 2 ? QStringLiteral("field %1 (%2 bytes)").arg(f.number).arg(f.length)
                                  : QStringLiteral("field %1 (%2)").arg(f.number).arg(kind));
    }
    if (fields.size() > Listed)
        parts << QStringLiteral("%1 more fields").arg(fields.size() - Listed);
    if (good < bytes.size())
        parts << QStringLiteral("%1 bytes that are not protobuf").arg(bytes.size() - good);
    return QStringLiteral("%1 bytes: %2")
        .arg(bytes.size())
        .arg(parts.isEmpty() ? QStringLiteral("no fields") : parts.join(QStringLiteral(", ")));
}

RelaySession::RelaySession(ComPort &port, const QString &host, quint16 tcpPort, QObject *parent)
    : QObject(parent)
    , m_port(port)
    , m_host(host)
    , m_tcpPort(tcpPort)
    , m_firstConnection(port.requests().connection())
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
    // Until connected() the log says "connecting": the server may yet refuse.
    emit log(QStringLiteral("Connecting to: %1:%2").arg(m_host).arg(m_tcpPort));
    m_connection = std::make_unique<ClientConnection>(m_host, m_tcpPort);
    m_sender = std::make_unique<SoftwareServerResponseSender>(m_connection.get());
    ClientConnection *c = m_connection.get();
    connect(c, &ClientConnection::commandRead, this, &RelaySession::handleServerFrame);
    connect(c, &ClientConnection::hostFound, this, [this] {
        emit log(QStringLiteral("Update server host found, connecting"));
    });
    connect(c, &ClientConnection::connected, this, [this] {
        m_everConnected = true;
        emit log(QStringLiteral("Connected to the update server %1:%2").arg(m_host).arg(m_tcpPort));
        emit tcpConnected();
    });
    connect(c, &ClientConnection::disconnected, this, [this] {
        emit log(QStringLiteral("Disconnected from the update server"));
        end(QStringLiteral("the update server closed the connection"));
    });
    connect(c, QOverload<QAbstractSocket::SocketError>::of(&ClientConnection::error), this,
            [this](QAbstractSocket::SocketError) {
        if (m_everConnected || m_ended)
            return; // a drop after connecting ends through disconnected()
        end(QStringLiteral("the update server %1:%2 cannot be reached: %3")
                .arg(m_host, QString::number(m_tcpPort), QString::fromStdString(m_connection->error())));
    });
    connect(c, &ClientConnection::protocolError, this, [this](const QString &reason) {
        emit log(QStringLiteral("Connection closed: %1").arg(reason));
        end(reason);
    });
    connect(c, &ClientConnection::waitingFrameDropped, this, [this](qint64 bytes, int waiting) {
        emit log(QStringLiteral("A GCU frame of %1 bytes was dropped: %2 frames already wait for the connection "
                                "to the update server")
                     .arg(bytes)
                     .arg(waiting));
    });
    connect(&m_port, &ComPort::reconnectFinished, this, &RelaySession::onReconnectFinished);
    // The GCU's port may be another's: nothing more goes to either.
    connect(&m_port, &ComPort::gcuInDoubt, this, [this](const QString &reason) { end(reason); });
    // The server's packets wait for the link's opening; a GCU that answers
    // none of its pings gets none of them.
    connect(&m_port, &ComPort::linkOpened, this, &RelaySession::scheduleQueue);
    connect(&m_port, &ComPort::linkRefused, this, [this](const QString &sentence) { end(sentence); });
    connect(&m_port, &ComPort::bytesTaken, this, &RelaySession::onGcuTookBytes);
    connect(&m_port, &ComPort::requestBegun, this, &RelaySession::onRequestBegun);
    m_connection->tcpConnect();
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
    m_lastConnection = m_port.requests().connection();
    // Packets that waited for the link's pong belong to that link: they end
    // with the session, unwritten, and the window says so.
    int unwritten = 0;
    if (m_openingSaid)
        for (const std::string &request : m_queue)
            unwritten += isForGcu(request) ? 1 : 0;
    if (unwritten > 0)
        emit log(QStringLiteral("%1 ended unwritten: the session ended before the GCU answered the link's ping (%2)")
                     .arg(unwritten == 1 ? QStringLiteral("The server's packet for the GCU")
                                         : QStringLiteral("The server's %1 packets for the GCU").arg(unwritten),
                          reason));
    m_queue.clear();
    m_queuedBytes = 0;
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
    const bool full =
        int(m_queue.size()) >= MaxQueuedRequests || m_queuedBytes + qint64(bytes.size()) > MaxQueuedBytes;
    if (full && (m_holding || holdReason() != NotHeld)) {
        // What the server sent while the window held it back: the window's
        // own backlog, not the server's haste. The server waits too (its
        // connection is not read) until the queue moves.
        m_holding = true;
        holdServer();
    } else if (full) {
        const QString reason = QStringLiteral("the update server sent more than %1 requests or %2 MiB without "
                                              "waiting for their answers")
                                   .arg(MaxQueuedRequests)
                                   .arg(MaxQueuedBytes / (1024 * 1024));
        emit log(QStringLiteral("Connection closed: %1").arg(reason));
        end(reason);
        return;
    }
    m_queuedBytes += qint64(bytes.size());
    m_queue.push_back(bytes);
    scheduleQueue();
}

void RelaySession::scheduleQueue()
{
    if (m_processScheduled || m_ended || m_busy != Idle || m_queue.empty())
        return;
    m_processScheduled = true;
    QMetaObject::invokeMethod(this, &RelaySession::processQueue, Qt::QueuedConnection);
}

void RelaySession::processQueue()
{
    // One request, then back to the event loop: the user's clicks, the
    // GCU's frames and the server's further frames are taken in between.
    m_processScheduled = false;
    if (m_ended || m_busy != Idle || m_queue.empty())
        return;
    if (holdReason() == GcuBytes) {
        // Taken up again as the GCU reads (onGcuTookBytes).
        if (!m_serverHeld)
            loaderTrace("The GCU has not taken " + std::to_string(m_port.bytesWaiting())
                        + " bytes yet: the server's requests wait");
        m_holding = true;
        holdServer();
        return;
    }
    if (m_port.isOpen() && !m_port.linkIsOpen() && isForGcu(m_queue.front())) {
        // Taken up again when the link opens (or ended when it cannot).
        if (!m_openingSaid) {
            m_openingSaid = true;
            emit log(QStringLiteral("The server's packets for the GCU wait until the GCU answers the link's ping"));
        }
        return;
    }
    m_openingSaid = false;
    if (holdReason() == LinkBound) {
        // Taken up again as the GCU answers (noteGcuFrame). Forgetting the
        // oldest instead would take its late answer for an answer to no
        // request, though the GCU answered every one in order.
        m_holding = true;
        if (!m_holdSaid) {
            m_holdSaid = true;
            emit log(QStringLiteral("%1 requests wait for the GCU's answer, the most this link keeps: the server's "
                                    "next packets wait until the GCU answers")
                         .arg(m_port.requests().waitingCount()));
        }
        holdServer();
        return;
    }
    const std::string next = std::move(m_queue.front());
    m_queue.pop_front();
    m_queuedBytes -= qint64(next.size());
    execute(next);
    resumeServer();
    scheduleQueue();
}

RelaySession::HoldReason RelaySession::holdReason() const
{
    if (m_port.bytesWaiting() > MaxBytesForGcu)
        return GcuBytes;
    if (!m_queue.empty() && m_port.isOpen() && isForGcu(m_queue.front())
        && !m_port.requests().hasRoom(RequestOrder::OwnReserve))
        return LinkBound;
    return NotHeld;
}

void RelaySession::holdServer()
{
    m_serverHeld = true;
    if (m_connection)
        m_connection->setPaused(true);
}

void RelaySession::resumeServer()
{
    // The server's frames held back come in again once the queue has room
    // for them and the GCU has taken what was written to it; while the hold
    // lasts they are its backlog (handleServerFrame), however many were
    // waiting in the connection.
    if (m_ended)
        return;
    if (m_serverHeld && int(m_queue.size()) < MaxQueuedRequests / 2 && m_port.bytesWaiting() <= MaxBytesForGcu) {
        m_serverHeld = false;
        if (m_connection)
            m_connection->setPaused(false); // hands on what waited in it at once
    }
    // The hold ends once everything that waited during it has gone on, the
    // server's connection is read again and nothing holds the window back:
    // only what comes after is the server's own to answer for.
    if (m_holding && !m_ended && m_queue.empty() && !m_serverHeld && holdReason() == NotHeld)
        m_holding = false;
}

bool RelaySession::isForGcu(const std::string &bytes)
{
    SoftwareServerRequest request;
    return request.ParseFromString(bytes) && request.req_case() == SoftwareServerRequest::kSendPacketToGcu;
}

void RelaySession::refuse(const QString &what, const std::string &bytes)
{
    emit log(what);
    emit log(describeWireFields(bytes));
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
            emit log(QStringLiteral("Added version %1")
                         .arg(boundedServerText(shownText(versions.last()), MaxLoggedTitle)));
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
        // A restarting GCU answers nothing written before.
        m_awaitingResult.clear();
        emit gcuClosedForReconnect();
        m_port.startReconnect(m_reconnectLimitMs);
        return;
    case SoftwareServerRequest::kShowMessage: {
        // The log keeps the message whole, whatever the box can show.
        // The log takes a bounded part of each text, as the box does.
        const ShowMessageReq &m = request.showmessage();
        // Each shown as the box shows it: what turns or hides text visibly.
        const auto logged = [](const std::string &sent, int maxChars) {
            return shownText(boundedServerText(serverText(sent), maxChars), true);
        };
        QString text = QStringLiteral("Message from the server: %1: %2")
                           .arg(logged(m.messagetitle(), MaxLoggedTitle), logged(m.messagetext(), MaxLoggedText));
        if (!m.messageinformativetext().empty())
            text += QLatin1Char(' ') + logged(m.messageinformativetext(), MaxLoggedText);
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
        refuse(QStringLiteral("Refused a packet for the GCU that is not a valid command"), data);
        return;
    }
    if (requestMembers(data) != 1) {
        refuse(QStringLiteral("Refused a packet for the GCU that holds %1 requests").arg(requestMembers(data)), data);
        return;
    }
    // Re-serialising would carry them to the GCU unchecked.
    if (hasUnknownFields(command)) {
        refuse(QStringLiteral("Refused a packet for the GCU with fields the suite does not know"), data);
        return;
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
    // Counted as written once its frame leaves the port (onRequestBegun),
    // which may be at once, inside the write: known by its id before.
    const quint64 next = m_port.nextRequestId();
    if (m_port.isOpen())
        m_unsent[next] = Unsent{kind, m_port.life().number()};
    // What was checked is what is written: the parsed command, serialized again.
    const quint64 request = m_port.commandSend(command.SerializeAsString());
    if (request != next)
        m_unsent.erase(next);
    if (request != 0) {
        switch (kind) {
        case Command::kFirmwarePublicKey:
        case Command::kEncryptionPublicKey:
        case Command::kAesKey:
        case Command::kCommand:
            m_awaitingResult.emplace(request, kind);
            break;
        default:
            break;
        }
    }
    emit progress(progressDone, progressTotal);
}

void RelaySession::onRequestBegun(quint64 request)
{
    const auto it = m_unsent.find(request);
    if (it == m_unsent.end())
        return; // the window's own, or another session's
    const int kind = it->second.kind;
    m_unsent.erase(it);
    ++m_packetsWritten;
    if (kind == Command::kCommand)
        ++m_firmwareCommands;
    if (kind == Command::kReset)
        m_resetRelayed = true;
    if (kind == Command::kResetToBootloader)
        m_bootloaderResetLink = m_port.life().number();
}

int RelaySession::firmwareCommandsUnsent() const
{
    int n = 0;
    for (const auto &packet : m_unsent)
        n += packet.second.kind == Command::kCommand ? 1 : 0;
    return n;
}

int RelaySession::packetsWaitingInPort() const
{
    if (!m_port.isOpen())
        return 0;
    int n = 0;
    for (const auto &packet : m_unsent)
        n += packet.second.link == m_port.life().number() ? 1 : 0;
    return n;
}

void RelaySession::noteGcuResult(quint64 request, int code)
{
    const auto it = m_awaitingResult.find(request);
    if (it == m_awaitingResult.end())
        return; // the answer to a request of the window's own
    const int kind = it->second;
    m_awaitingResult.erase(it);
    if (kind != Command::kCommand || outOfStep())
        return;
    if (code == 0)
        ++m_firmwareAccepted;
    else
        ++m_firmwareRefused[code];
}

bool RelaySession::bootloaderResetUnfollowed() const
{
    // Whatever opened the port since, the GCU was seen where it came back.
    return m_bootloaderResetLink != 0 && m_bootloaderResetLink == m_port.life().number();
}

quint64 RelaySession::lastConnection() const
{
    return m_ended ? m_lastConnection : m_port.requests().connection();
}

bool RelaySession::outOfStep() const
{
    return m_port.requests().outOfStepOn(m_firstConnection, lastConnection());
}

void RelaySession::onGcuTookBytes()
{
    if (m_ended || !m_connection || m_port.bytesWaiting() > MaxBytesForGcu)
        return;
    resumeServer();
    scheduleQueue();
}

qint64 RelaySession::bytesHeld() const
{
    return m_queuedBytes + m_port.bytesWaiting() + (m_connection && !m_ended ? m_connection->bufferedBytes() : 0);
}

void RelaySession::noteGcuFrame()
{
    ++m_gcuFrames;
    // The hold goes on (resumeServer ends it): an answer only frees room.
    if (!m_holding || m_ended || !m_port.requests().hasRoom(RequestOrder::OwnReserve))
        return;
    scheduleQueue();
}

void RelaySession::noteUnanswered(quint64 request)
{
    m_awaitingResult.erase(request);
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
    scheduleQueue();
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
    scheduleQueue();
}
