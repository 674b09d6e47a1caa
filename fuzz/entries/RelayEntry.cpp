// The update server's side of a relay session: the bytes it sends on the
// TCP connection, cut into frames by the suite's connection and executed by
// the session, with a GCU in application mode on the other end. Messages
// for the user are answered at once. Whatever the bytes, every packet the
// GCU reads is one the server sent, whole, in the server's order, and one a
// firmware update may send (a command of version 1, of an allowed kind,
// with no field the suite does not know).
//
// Input: the stream as it arrives, in pieces (see FuzzSupport::splitParts).
//
// When the first byte is 0xff, the harness plays both ends from the rest
// instead (see play()): the server's requests (packets for the GCU with
// values it chooses, some a firmware update may not send, holding two
// requests, with a field nobody knows, of another version, or no command
// at all; requests that do not parse; the GCU's serial number), cut into
// pieces where it says; and the GCU's frames. What the GCU reads must be
// exactly the packets allowed, in the server's order, each as sent, with
// the progress the server gave each; what the server reads must be the
// GCU's frames in the GCU's order, and, in the order of its requests, the
// answer each calls for: one refusal for each packet or request refused,
// which never reaches the GCU, and the GCU's serial number, mode and USB
// ids for the request of them; each compared whole.

#include "FuzzSupport.h"
#include "FuzzTargets.h"

#include "PtyPort.h"
#include "UpdateServerSimulator.h"

#include "loader/ClientConnection.h"
#include "loader/ComPort.h"
#include "loader/RelaySession.h"
#include "loader/SoftwareServerResponseSender.h"

#include "commands.pb.h"

#include <google/protobuf/unknown_field_set.h>
#include <google/protobuf/util/message_differencer.h>

#include <QElapsedTimer>
#include <QSet>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <cstdio>

namespace {


PortEntry gcuEntry(const QString &path, quint16 productId)
{
    PortEntry entry;
    entry.path = path;
    entry.hasIds = true;
    entry.vendorId = GcuUsb::VendorId;
    entry.productId = productId;
    entry.serialNumber = QStringLiteral("FUZZ0001");
    return entry;
}

// The machine's serial ports as the session sees them: the GCU's terminal,
// found in bootloader mode when the session waits for it after a reconnect.
class GcuPorts : public PortEnumeratorIF
{
public:
    QString path;
    QList<PortEntry> availablePorts() const override
    {
        return {gcuEntry(path, GcuUsb::ProductIdBootloader)};
    }
};

// The GCU's end of its pseudo-terminal, keeping what reaches it.
PtyPort *gcuEnd = nullptr;
QByteArray gcuReceived;
// The ping the port writes first on each connection it opens (no server
// sent it), and the connection it was written on.
QList<std::string> openingPings;
quint64 openingConnection = 0;

// A GCU in application mode on a pseudo-terminal at the start of every
// input; a reconnect closes it and opens it again in bootloader mode.
ComPort &gcuPort()
{
    static GcuPorts *ports = nullptr;
    static ComPort *port = nullptr;
    if (!port) {
        gcuEnd = new PtyPort;
        gcuEnd->open();
        QObject::connect(gcuEnd, &PtyPort::received, gcuEnd, [](const QByteArray &bytes) { gcuReceived += bytes; });
        ports = new GcuPorts;
        ports->path = gcuEnd->slavePath();
        port = new ComPort(ports);
        QObject::connect(port, &ComPort::requestWritten, port, [](quint64, const std::string &payload) {
            if (port->requests().connection() == openingConnection)
                return;
            openingConnection = port->requests().connection();
            Command c;
            if (!c.ParseFromString(payload) || !c.has_ping())
                FuzzSupport::fault("a port opened without writing its opening ping first");
            openingPings << payload;
            // Those of earlier inputs are long read.
            while (openingPings.size() > 8)
                openingPings.removeFirst();
        });
    }
    if (port->isOpen() && port->openedInBootloader())
        port->close();
    if (!port->isOpen())
        port->open(gcuEntry(gcuEnd->slavePath(), GcuUsb::ProductIdApplication));
    // Requests of earlier inputs wait for no answer in this one, on a port
    // kept open or opened again; this GCU answers no opening ping, so every
    // frame of it is taken as this connection's.
    port->requests().clear();
    openingConnection = port->requests().connection();
    return *port;
}

// The framing as both ends write it: a length of four bytes, least
// significant first, then the message.
QByteArray framed(const std::string &payload)
{
    QByteArray out;
    const quint32 n = quint32(payload.size());
    for (int i = 0; i < 4; ++i)
        out.append(char((n >> (8 * i)) & 0xff));
    return out + QByteArray::fromStdString(payload);
}

QList<std::string> framesOf(const QByteArray &bytes)
{
    QList<std::string> frames;
    int at = 0;
    while (bytes.size() - at >= 4) {
        const auto *p = reinterpret_cast<const uchar *>(bytes.constData() + at);
        const quint32 n = quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
        if (n > quint32(bytes.size() - at - 4))
            break;
        frames << std::string(bytes.constData() + at + 4, n);
        at += 4 + int(n);
    }
    return frames;
}

// What the GCU read, without the ping each opening of the port wrote first.
QList<std::string> gcuFramesRead()
{
    QList<std::string> frames = framesOf(gcuReceived);
    for (const std::string &ping : qAsConst(openingPings))
        frames.removeOne(ping);
    return frames;
}

struct Bytes {
    const QByteArray &bytes;
    int at = 1;
    bool atEnd() const { return at >= bytes.size(); }
    quint8 byte() { return at < bytes.size() ? quint8(bytes.at(at++)) : 0; }
};

// Waits, within a bound no busy machine reaches, until `done` holds.
template <typename F>
bool waitFor(F done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > 5000)
            return false;
        // The session takes one request per turn of the event loop: turned
        // as soon as it has work, never slept through.
        FuzzSupport::waitForEvents(5);
        FuzzSupport::drainEvents();
    }
    return true;
}

// The requests a firmware update sends the GCU through the relay.
bool allowedForGcu(int kind)
{
    static const QSet<int> allowed{Command::kPing,
                                   Command::kGetFirmwareId,
                                   Command::kGetDeviceId,
                                   Command::kGetModuleKey,
                                   Command::kResetToBootloader,
                                   Command::kReset,
                                   Command::kFirmwarePublicKey,
                                   Command::kEncryptionPublicKey,
                                   Command::kAesKey,
                                   Command::kKeyExchange,
                                   Command::kCommand};
    return allowed.contains(kind);
}

// Whether a packet the GCU read could be one the server sent: a command of
// version 1 of an allowed kind with no field unknown, as the server's packet
// parses.
bool mayReachGcu(const std::string &packet)
{
    Command c;
    return c.ParseFromString(packet) && c.version() == 1 && allowedForGcu(int(c.req_case()))
           && c.GetReflection()->GetUnknownFields(c).empty();
}

// Messages compared whole, whatever fields they have.
bool same(const google::protobuf::Message &a, const google::protobuf::Message &b)
{
    return google::protobuf::util::MessageDifferencer::Equals(a, b);
}

void expectSameMessages(const QList<SoftwareServerResponse> &expected, const QList<SoftwareServerResponse> &read,
                        const char *what)
{
    for (int i = 0; i < qMax(expected.size(), read.size()); ++i) {
        if (i < expected.size() && i < read.size() && same(expected.at(i), read.at(i)))
            continue;
        std::fprintf(stderr, "expected %d, read %d; at %d:\nexpected: %s\nread:     %s\n", int(expected.size()),
                     int(read.size()), i, i < expected.size() ? expected.at(i).ShortDebugString().c_str() : "(none)",
                     i < read.size() ? read.at(i).ShortDebugString().c_str() : "(none)");
        FuzzSupport::fault(what);
    }
}

void play(const QByteArray &input)
{
    ComPort &port = gcuPort();
    gcuReceived.clear();
    RelaySession session(port, QStringLiteral("127.0.0.1"), FuzzSupport::listener().serverPort());
    // The GCU's frames go up to the server, as the firmware windows wire it.
    QObject::connect(&port, &ComPort::commandRead, &session, &RelaySession::relayGcuFrame);
    QList<QPair<int, int>> progress;
    QObject::connect(&session, &RelaySession::progress, &session,
                     [&progress](int done, int total) { progress << qMakePair(done, total); });
    session.start();
    QTcpSocket *server = nullptr;
    if (!waitFor([&] { return session.isConnected() && FuzzSupport::listener().hasPendingConnections(); }))
        FuzzSupport::fault("the relay never reached the update server");
    server = FuzzSupport::listener().nextPendingConnection();

    QList<std::string> forGcu;    // packets the GCU must read, in order
    QList<QPair<int, int>> progressOf; // the progress each carries
    QList<SoftwareServerResponse> fromGcu;   // frames the server must read, in order
    QList<SoftwareServerResponse> answers;   // the answers to its own requests, in order
    SoftwareServerResponse refusal;
    refusal.mutable_receivepacketfromgcu()->set_data(SoftwareServerResponseSender::decodeErrorPacket());
    Bytes in{input};
    QByteArray carry;
    // A server that sends more requests than the session queues without
    // waiting for their answers is cut off (RelaySession::MaxQueuedRequests);
    // all of these are sent before the session takes any, so an input's
    // requests stop at that many.
    int requests = 0;
    while (!in.atEnd() && !session.isEnded() && requests < RelaySession::MaxQueuedRequests) {
        const int kind = in.byte() % 12;
        const quint8 cut = in.byte();
        const quint8 arg = in.byte();
        if (kind == 7) {
            // The GCU sends a frame: a result or its firmware id.
            Response r;
            r.set_version(1);
            if (arg & 1)
                r.set_result(static_cast<CommandResult>(arg % 4));
            else
                r.mutable_firmwareid()->set_major_version(arg);
            SoftwareServerResponse up;
            up.mutable_receivepacketfromgcu()->set_data(r.SerializeAsString());
            fromGcu << up;
            gcuEnd->write(framed(r.SerializeAsString()));
            FuzzSupport::drainEvents();
            continue;
        }
        ++requests;
        SoftwareServerRequest request;
        std::string bytes;
        if (kind == 10) {
            // The server asks which GCU is there and in which mode.
            request.mutable_getserialnumber();
            SoftwareServerResponse a;
            a.mutable_getserialnumber()->set_serialno("FUZZ0001");
            a.mutable_getserialnumber()->set_devicemode(GetSerialNumberResp::ApplicationMode);
            a.mutable_getserialnumber()->set_deviceusbvid(GcuUsb::VendorId);
            a.mutable_getserialnumber()->set_deviceusbpid(GcuUsb::ProductIdApplication);
            answers << a;
        } else if (kind == 11) {
            // A request that is no request: a length running past its end.
            bytes = std::string("\x1a\x7f", 2) + std::string(arg % 8, char(arg));
            answers << refusal;
        } else {
            Command c;
            c.set_version(1);
            std::string packet;
            bool allowed = true;
            switch (kind) {
            case 0: c.mutable_command()->set_data(std::string(1 + arg % 16, char(arg))); break;
            case 1: c.mutable_ping()->set_seq_no(arg); break;
            case 2: c.mutable_getfirmwareid(); break;
            case 3: c.mutable_aeskey()->set_data(std::string(1 + arg % 8, char(arg ^ 0x5a))); break;
            case 4: c.mutable_getdeviceid(); break;
            case 5: // no part of a firmware update
                c.mutable_candumpstart();
                allowed = false;
                break;
            case 6: {
                // Two requests in one packet: a parser would keep only the last.
                Command second;
                second.set_version(1);
                second.mutable_ping()->set_seq_no(arg);
                c.mutable_command()->set_data(std::string(2, char(arg)));
                packet = c.SerializeAsString() + second.SerializeAsString().substr(2);
                allowed = false;
                break;
            }
            case 8:
                // A field nobody here knows, inside the request or beside it.
                c.mutable_ping()->set_seq_no(arg);
                if (arg & 1)
                    c.GetReflection()->MutableUnknownFields(&c)->AddVarint(100 + arg % 20, arg);
                else
                    c.mutable_ping()->GetReflection()->MutableUnknownFields(c.mutable_ping())->AddVarint(15, arg);
                allowed = false;
                break;
            default: // 9: another version, or no request at all
                if (arg & 1)
                    c.set_version(2 + arg % 5);
                c.mutable_getfirmwareid();
                if (!(arg & 1))
                    c.clear_req();
                allowed = false;
                break;
            }
            if (packet.empty())
                packet = c.SerializeAsString();
            SendPacketToGcu *p = request.mutable_sendpackettogcu();
            p->set_data(packet);
            p->set_progress(forGcu.size() + 1);
            p->set_progresstotal(int(arg) + 40);
            if (allowed) {
                forGcu << packet;
                progressOf << qMakePair(p->progress(), p->progresstotal());
            } else {
                answers << refusal;
            }
        }
        if (bytes.empty())
            bytes = request.SerializeAsString();
        const QByteArray frame = framed(bytes);
        const int at = cut % (frame.size() + 1);
        // Taken in the session's own time: several may wait in its queue.
        session.connection()->receiveBytes(carry + frame.left(at));
        carry = frame.mid(at);
    }
    if (!session.isEnded())
        session.connection()->receiveBytes(carry);

    // Both ends read what was sent their way.
    QByteArray toServer;
    auto serverFrames = [&] {
        if (server)
            toServer += server->readAll();
        return framesOf(toServer);
    };
    const bool whole = waitFor([&] {
        return gcuFramesRead().size() >= forGcu.size()
               && serverFrames().size() >= fromGcu.size() + answers.size();
    });
    if (session.isEnded())
        FuzzSupport::fault("a relay session of allowed and refused packets ended");
    const QList<std::string> gcuRead = gcuFramesRead();
    for (int i = 0; i < qMax(gcuRead.size(), forGcu.size()); ++i)
        if (gcuRead.value(i) != forGcu.value(i)) {
            std::fprintf(stderr, "the GCU read %d packets of %d sent; packet %d differs\n", int(gcuRead.size()),
                         int(forGcu.size()), i);
            FuzzSupport::fault("the GCU read other packets than the server sent, or in another order");
        }
    if (progress != progressOf) {
        std::fprintf(stderr, "progress of %d packets shown %d times\n", int(progressOf.size()), int(progress.size()));
        FuzzSupport::fault("a relayed packet showed other progress than the server gave it");
    }
    // The GCU's frames and the answers to the server's own requests, each
    // in its order; a refusal is no frame of the GCU's.
    QList<SoftwareServerResponse> relayed;
    QList<SoftwareServerResponse> answered;
    for (const std::string &frame : serverFrames()) {
        SoftwareServerResponse r;
        if (!r.ParseFromString(frame))
            FuzzSupport::fault("the server read a frame that does not parse");
        (r.has_receivepacketfromgcu() && !same(r, refusal) ? relayed : answered) << r;
    }
    expectSameMessages(answers, answered, "the server's requests were answered other than they call for");
    expectSameMessages(fromGcu, relayed, "the server read other frames than the GCU sent, or in another order");
    if (!whole)
        FuzzSupport::fault("a packet or frame never reached its end");
    session.end(QStringLiteral("input done"));
    FuzzSupport::drainEvents();
    delete server;
}

// Any bytes from the server: the GCU reads only packets the server sent,
// allowed, in its order.
void raw(const QByteArray &input)
{
    ComPort &port = gcuPort();
    gcuReceived.clear();
    RelaySession session(port, QStringLiteral("127.0.0.1"), FuzzSupport::listener().serverPort());
    session.setReconnectTimeLimit(50);
    QObject::connect(&session, &RelaySession::messageRequested, &session,
                     [&session] { session.answerMessage(SoftwareServerResponseSender::bOk); });
    session.start();
    QByteArray stream;
    for (const QByteArray &piece : FuzzSupport::splitParts(input)) {
        if (session.isEnded())
            break;
        stream += piece;
        session.connection()->receiveBytes(piece);
        FuzzSupport::drainEvents();
    }
    // What the session wrote reaches the GCU's end: the port holds none of
    // it, and the terminal none the GCU has not read.
    FuzzSupport::drainEvents();
    if (!waitFor([&port] { return port.bytesWaiting() == 0 && !gcuEnd->waitForHostBytes(0); }))
        FuzzSupport::fault("what the session wrote never reached the GCU");
    session.end(QStringLiteral("input done"));
    FuzzSupport::drainEvents();
    // The server's packets for the GCU, in its order.
    QList<std::string> sent;
    for (const std::string &frame : framesOf(stream)) {
        SoftwareServerRequest request;
        if (request.ParseFromString(frame) && request.has_sendpackettogcu())
            sent << request.sendpackettogcu().data();
    }
    int next = 0;
    for (const std::string &read : gcuFramesRead()) {
        if (!mayReachGcu(read))
            FuzzSupport::fault("the GCU read a packet that no firmware update sends");
        Command c;
        while (next < sent.size() && !(c.ParseFromString(sent.at(next)) && c.SerializeAsString() == read))
            ++next;
        if (next == sent.size())
            FuzzSupport::fault("the GCU read a packet the server did not send, or out of the server's order");
        ++next;
    }
}

} // namespace

void fuzzRelay(const QByteArray &input)
{
    if (!input.isEmpty() && uchar(input.at(0)) == 0xff)
        play(input);
    else
        raw(input);
    // What the session handed to deleteLater() as it went goes within this
    // input too: every input ends with what it made freed, so the fuzzer's
    // leak check after each input stays meaningful.
    FuzzSupport::drainEvents();
    FuzzSupport::dropAcceptedClients();
}

QList<QByteArray> relaySeeds()
{
    // What the simulated update server sends in its scripted sessions, one
    // frame per piece.
    ShowMessageReq message;
    message.set_messagetitle("Update");
    message.set_messagetext("Do not unplug the GCU");
    const QList<UpdateServerSimulator::Script> scripts{
        UpdateServerSimulator::identityScript(),
        UpdateServerSimulator::versionsScript({QStringLiteral("1.0.10"), QStringLiteral("1.1.0")}),
        UpdateServerSimulator::messageScript(message),
        UpdateServerSimulator::updateScript(UpdateServerSimulator::makeFirmware(4)),
        UpdateServerSimulator::commandToApplicationScript(UpdateServerSimulator::makeFirmware(1)),
        UpdateServerSimulator::keyAndRequestScript(UpdateServerSimulator::makeFirmware(1)),
        UpdateServerSimulator::twoRequestsScript(UpdateServerSimulator::makeFirmware(1)),
        UpdateServerSimulator::unknownFieldsScript(),
        UpdateServerSimulator::buttonlessMessageScript(),
    };
    QList<QByteArray> seeds;
    for (const UpdateServerSimulator::Script &script : scripts) {
        QList<QByteArray> frames;
        for (const UpdateServerSimulator::Step &step : script) {
            if (step.kind == UpdateServerSimulator::Step::Send)
                frames << UpdateServerSimulator::frame(step.request);
            else if (step.kind == UpdateServerSimulator::Step::SendRaw)
                frames << step.raw;
        }
        if (!frames.isEmpty())
            seeds << FuzzSupport::joinParts(frames);
    }
    // Both ends played by the harness (0xff, then kind, cut, value per
    // packet): packets of every allowed kind cut at odd places, refused ones
    // between them, and the GCU's frames in between.
    auto played = [](std::initializer_list<int> bytes) {
        QByteArray out(1, char(0xff));
        for (int b : bytes)
            out.append(char(b));
        return out;
    };
    seeds << played({0, 3, 1, 1, 40, 2, 0, 0, 3, 2, 9, 4, 7, 0, 3, 7, 0, 8, 0, 200, 5, 3, 17, 7, 0, 9, 1, 5, 6});
    seeds << played({5, 0, 1, 0, 1, 2, 6, 2, 3, 0, 7, 4, 7, 0, 1, 0, 8, 5, 1, 6, 6, 4, 0, 0, 0, 3, 3, 9, 7, 0, 2});
    // Every refusal kind and the GCU's serial number, between allowed
    // packets and the GCU's frames.
    seeds << played({10, 0, 0, 1, 2, 3, 8, 3, 1, 7, 0, 4, 8, 1, 2, 9, 2, 3, 0, 5, 9, 9, 4, 4, 11, 1, 5, 3, 0, 6,
                     10, 2, 0, 7, 0, 5, 2, 6, 0, 11, 0, 0, 4, 1, 0});
    return seeds;
}
