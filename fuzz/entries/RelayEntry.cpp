// The update server's side of a relay session: the bytes it sends on the
// TCP connection, cut into frames by the suite's connection and executed by
// the session, with a GCU in application mode on the other end. Messages
// for the user are answered at once.
//
// Input: the stream as it arrives, in pieces (see FuzzSupport::splitParts).
//
// When the first byte is 0xff, the harness plays both ends from the rest
// instead (see play()): the server's packets for the GCU, with values it
// chooses, some a firmware update may not send or holding two requests, cut
// into pieces where it says; and the GCU's frames. What the GCU reads must be
// exactly the packets allowed, in the server's order, each as sent; what the
// server reads must be the GCU's frames in the GCU's order, and one refusal
// for each packet refused, which never reaches the GCU.

#include "FuzzSupport.h"
#include "FuzzTargets.h"

#include "PtyPort.h"
#include "UpdateServerSimulator.h"

#include "loader/ClientConnection.h"
#include "loader/ComPort.h"
#include "loader/RelaySession.h"
#include "loader/SoftwareServerResponseSender.h"

#include "commands.pb.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <cstdio>
#include <unistd.h>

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
    }
    if (port->isOpen() && port->openedInBootloader())
        port->close();
    if (!port->isOpen())
        port->open(gcuEntry(gcuEnd->slavePath(), GcuUsb::ProductIdApplication));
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
        ::usleep(200);
        FuzzSupport::drainEvents();
    }
    return true;
}

void play(const QByteArray &input)
{
    ComPort &port = gcuPort();
    gcuReceived.clear();
    RelaySession session(port, QStringLiteral("127.0.0.1"), FuzzSupport::listener().serverPort());
    // The GCU's frames go up to the server, as the firmware windows wire it.
    QObject::connect(&port, &ComPort::commandRead, &session, &RelaySession::relayGcuFrame);
    session.start();
    QTcpSocket *server = nullptr;
    if (!waitFor([&] { return session.isConnected() && FuzzSupport::listener().hasPendingConnections(); }))
        FuzzSupport::fault("the relay never reached the update server");
    server = FuzzSupport::listener().nextPendingConnection();

    QList<std::string> forGcu;    // packets the GCU must read, in order
    QList<std::string> fromGcu;   // frames the server must read, in order
    int refused = 0;
    Bytes in{input};
    QByteArray carry;
    while (!in.atEnd() && !session.isEnded()) {
        const int kind = in.byte() % 8;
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
            fromGcu << r.SerializeAsString();
            gcuEnd->write(framed(fromGcu.last()));
            FuzzSupport::drainEvents();
            continue;
        }
        Command c;
        c.set_version(1);
        std::string packet;
        switch (kind) {
        case 0: c.mutable_command()->set_data(std::string(1 + arg % 16, char(arg))); break;
        case 1: c.mutable_ping()->set_seq_no(arg); break;
        case 2: c.mutable_getfirmwareid(); break;
        case 3: c.mutable_aeskey()->set_data(std::string(1 + arg % 8, char(arg ^ 0x5a))); break;
        case 4: c.mutable_getdeviceid(); break;
        case 5: c.mutable_candumpstart(); break; // no part of a firmware update
        default: {
            // Two requests in one packet: a parser would keep only the last.
            Command second;
            second.set_version(1);
            second.mutable_ping()->set_seq_no(arg);
            c.mutable_command()->set_data(std::string(2, char(arg)));
            packet = c.SerializeAsString() + second.SerializeAsString().substr(2);
            break;
        }
        }
        if (packet.empty())
            packet = c.SerializeAsString();
        if (kind == 5 || kind == 6)
            ++refused;
        else
            forGcu << packet;
        SoftwareServerRequest request;
        request.mutable_sendpackettogcu()->set_data(packet);
        request.mutable_sendpackettogcu()->set_progress(forGcu.size());
        const QByteArray frame = framed(request.SerializeAsString());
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
        return framesOf(gcuReceived).size() >= forGcu.size() && serverFrames().size() >= fromGcu.size() + refused;
    });
    if (session.isEnded())
        FuzzSupport::fault("a relay session of allowed and refused packets ended");
    const QList<std::string> gcuRead = framesOf(gcuReceived);
    for (int i = 0; i < qMax(gcuRead.size(), forGcu.size()); ++i)
        if (gcuRead.value(i) != forGcu.value(i)) {
            std::fprintf(stderr, "the GCU read %d packets of %d sent; packet %d differs\n", int(gcuRead.size()),
                         int(forGcu.size()), i);
            FuzzSupport::fault("the GCU read other packets than the server sent, or in another order");
        }
    QList<std::string> relayed;
    int refusals = 0;
    for (const std::string &frame : serverFrames()) {
        SoftwareServerResponse r;
        if (!r.ParseFromString(frame) || !r.has_receivepacketfromgcu())
            FuzzSupport::fault("the server read a frame that is no packet of the GCU");
        if (r.receivepacketfromgcu().data() == SoftwareServerResponseSender::decodeErrorPacket())
            ++refusals;
        else
            relayed << r.receivepacketfromgcu().data();
    }
    if (refusals != refused)
        FuzzSupport::fault("the server read another number of refusals than packets refused");
    for (int i = 0; i < qMax(relayed.size(), fromGcu.size()); ++i)
        if (relayed.value(i) != fromGcu.value(i))
            FuzzSupport::fault("the server read other frames than the GCU sent, or in another order");
    if (!whole)
        FuzzSupport::fault("a packet or frame never reached its end");
    session.end(QStringLiteral("input done"));
    FuzzSupport::drainEvents();
    delete server;
}

} // namespace

void fuzzRelay(const QByteArray &input)
{
    if (!input.isEmpty() && uchar(input.at(0)) == 0xff) {
        play(input);
    } else {
        ComPort &port = gcuPort();
        RelaySession session(port, QStringLiteral("127.0.0.1"), FuzzSupport::listener().serverPort());
        session.setReconnectTimeLimit(50);
        QObject::connect(&session, &RelaySession::messageRequested, &session,
                         [&session] { session.answerMessage(SoftwareServerResponseSender::bOk); });
        session.start();
        for (const QByteArray &piece : FuzzSupport::splitParts(input)) {
            if (session.isEnded())
                break;
            session.connection()->receiveBytes(piece);
            FuzzSupport::drainEvents();
        }
        session.end(QStringLiteral("input done"));
        FuzzSupport::drainEvents();
    }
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
    return seeds;
}
