// The update server's side of a relay session: the bytes it sends on the
// TCP connection, cut into frames by the suite's connection and executed by
// the session, with a GCU in application mode on the other end. Messages
// for the user are answered at once. Whatever the bytes, every packet the
// GCU reads is one the server sent, whole, in the server's order, and one a
// firmware update may send (a command of version 1, of an allowed kind,
// with no field the suite does not know).
//
// Input: the stream as it arrives, in pieces (see FuzzSupport::splitParts).
// Every packet a firmware update may send (version 1, one request of an
// allowed kind, no field unknown at any depth, judged here on the wire and
// apart from the session's own checks) must reach the GCU, in the server's
// order, unless the session ended first; none other may. Every offer of
// versions reaches the user as the server sent it, in order.
//
// When the first byte is 0xff, the harness plays both ends from the rest
// instead (see play()): the server's requests (packets for the GCU of every
// kind a firmware update sends, with values over their whole range, and
// others it may not send: of another kind, holding two requests, with a
// field nobody knows, of another version, or no command at all; requests
// that do not parse; the GCU's serial number; a reconnect, after which the
// GCU is found in its bootloader; messages for the user, who presses a
// button; versions offered to the user, who chooses one), cut into pieces
// where it says, each packet with a time and progress of any values; and
// the GCU's frames. What the GCU reads must be exactly the packets allowed,
// in the server's order, each as sent, with the progress the server gave
// each; what the server reads must be the GCU's frames in the GCU's order,
// and, in the order of its requests, the answer each calls for: one
// refusal for each packet or request refused, which never reaches the GCU,
// the GCU's serial number, mode and USB ids, the reconnect once the GCU's
// port is open again (never before), the button pressed, the version
// chosen; each compared whole. The session's counts of packets and
// firmware commands written are those the GCU read.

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
        });
        // Reopened in its bootloader: this GCU answers no opening ping
        // either, and every frame of it is the new connection's, as at the
        // start of an input (the firmware windows' link harness plays the
        // opening itself). Before the session hears of it.
        QObject::connect(port, &ComPort::reconnectFinished, port, [](bool ok) {
            if (!ok)
                return;
            port->requests().clear();
            openingConnection = port->requests().connection();
        });
    }
    // Those of earlier inputs are long read, but for the last one: its
    // bytes may still be on their way. All of this input's are kept (an
    // input may reconnect many times).
    while (openingPings.size() > 1)
        openingPings.removeFirst();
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
    // A value over the whole 32 bits, most significant byte first.
    quint32 word()
    {
        quint32 v = 0;
        for (int i = 0; i < 4; ++i)
            v = v << 8 | byte();
        return v;
    }
};

// The most requests a session queues from the server, stated here apart
// from the session's own constant: a server sending more without waiting
// for their answers is cut off.
constexpr int QueueBound = 256;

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

// The update server's end of `session`, started, once the session has
// reached the server.
QTcpSocket *serverEnd(RelaySession &session)
{
    if (!waitFor([&] { return session.isConnected() && FuzzSupport::listener().hasPendingConnections(); }))
        FuzzSupport::fault("the relay never reached the update server");
    return FuzzSupport::listener().nextPendingConnection();
}

// The GCU's port, what the GCU has read cleared: where each input begins.
ComPort &gcuPortReadAfresh()
{
    ComPort &port = gcuPort();
    gcuReceived.clear();
    return port;
}

// A relay session from the GCU's port, read afresh, to the update server,
// started and connected there: `server` is the server's end of it, and
// `endedWith` keeps the words the session ends with.
struct SessionAtTheServer {
    ComPort &port = gcuPortReadAfresh();
    RelaySession session{port, QStringLiteral("127.0.0.1"), FuzzSupport::listener().serverPort()};
    QString endedWith;
    QTcpSocket *server = nullptr;

    SessionAtTheServer()
    {
        QObject::connect(&session, &RelaySession::ended, &session, [this](const QString &why) { endedWith = why; });
        session.start();
        server = serverEnd(session);
    }
    // The input done: the session ended, and the server's end let go.
    void end()
    {
        session.end(QStringLiteral("input done"));
        FuzzSupport::drainEvents();
        delete server;
        server = nullptr;
    }
};

// Text the server may send (a version, a message): 1 to 12 characters of
// all of Unicode as UTF-8, a byte below 0x80 that ASCII character (the zero
// and control characters too), any other a character of two, three or four
// bytes of UTF-8 that it and the next two bytes choose (no surrogate half).
std::string serverText(Bytes &in)
{
    const int length = 1 + in.byte() % 12;
    QVector<uint> points;
    for (int i = 0; i < length; ++i) {
        const quint8 c = in.byte();
        if (c < 0x80) {
            points << c;
            continue;
        }
        const quint32 bits = quint32(c & 0x1f) << 16 | quint32(in.byte()) << 8 | in.byte();
        uint point;
        switch ((c >> 5) & 3) {
        case 0: point = 0x80 + bits % 0x780; break;
        case 3: point = 0x10000 + bits % 0x100000; break;
        default:
            point = 0x800 + bits % 0xf000;
            if (point >= 0xd800)
                point += 0x800;
            break;
        }
        points << point;
    }
    return QString::fromUcs4(points.constData(), points.size()).toUtf8().toStdString();
}

// A text around a bound of what the user is shown of it: `chars` characters
// (letters, a character outside the first plane now and then, so that the
// bound may fall inside one), or as many lines; `arg` chooses which and
// a step either side of it.
std::string textAround(int bound, int lines, quint8 arg)
{
    const int step = arg % 3 - 1;
    QString text;
    if (arg & 4) {
        for (int i = 0; i < lines + step; ++i)
            text += QStringLiteral("line %1\n").arg(i);
        return text.toStdString();
    }
    const int n = bound + step;
    for (int i = 0; text.size() < n; ++i) {
        // From the end, so that the bound's own character is one of two halves.
        const uint point = (n - text.size()) % 7 == 2 && (arg & 8) ? 0x1f600 + i % 40 : 'a' + i % 26;
        text += QString::fromUcs4(&point, 1);
    }
    return text.left(n).toStdString();
}

// What the log shows of a server's text, stated apart from the session:
// the whole text (a zero character inside too), at most `maxChars` characters (a
// character outside the first plane is two, kept whole or left out whole)
// and `maxLines` lines, with how much was left out.
QString shownBounded(const std::string &sent, int maxChars, int maxLines = 40)
{
    // (Whole: a zero inside hides nothing after it.)
    const QString text = QString::fromUtf8(sent.data(), int(sent.size()));
    int end = qMin(text.size(), maxChars);
    int lines = 1;
    for (int i = 0; i < end; ++i)
        if (text.at(i) == QLatin1Char('\n') && ++lines > maxLines) {
            end = i;
            break;
        }
    if (end > 0 && end < text.size() && text.at(end - 1).isHighSurrogate())
        --end;
    // Characters that turn or hide text, shown visibly (line feeds kept).
    if (end == text.size())
        return FuzzSupport::visibly(text, true);
    return FuzzSupport::visibly(text.left(end), true)
           + QStringLiteral(" \u2026 (%1 more characters not shown)").arg(text.size() - end);
}

// Offers of versions, for a finding's report.
QString offersText(const QList<QStringList> &all)
{
    QStringList parts;
    for (const QStringList &one : all)
        parts << QLatin1Char('[') + one.join(QLatin1Char(',')) + QLatin1Char(']');
    return parts.join(QLatin1Char(' '));
}

// What the user is offered of a text the server sent: all of it, a zero
// character inside included.
QString offeredText(const std::string &sent)
{
    return QString::fromUtf8(sent.data(), int(sent.size()));
}

// Whether a packet the GCU read could be one the server sent: a command of
// version 1 of an allowed kind with no field unknown, as the server's packet
// parses.
bool mayReachGcu(const std::string &packet)
{
    Command c;
    return c.ParseFromString(packet) && c.version() == 1 && FuzzSupport::relayedToGcu(int(c.req_case()))
           && c.GetReflection()->GetUnknownFields(c).empty();
}

// Fields no schema here names, at any depth.
bool unknownAnywhere(const google::protobuf::Message &m)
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
                if (unknownAnywhere(r->GetRepeatedMessage(m, f, i)))
                    return true;
        } else if (unknownAnywhere(r->GetMessage(m, f))) {
            return true;
        }
    }
    return false;
}

// What the GCU must read of a packet the server sent: the command as it
// parses, written again, when it is one a firmware update sends (version
// 1, one request of an allowed kind, no field unknown at any depth);
// nothing otherwise. The requests are counted on the wire, as sent: every
// field but the version (field 1).
bool reachesGcuAs(const std::string &packet, std::string *written)
{
    Command c;
    google::protobuf::UnknownFieldSet wire;
    if (!c.ParseFromString(packet) || !wire.ParseFromString(packet))
        return false;
    int requests = 0;
    for (int i = 0; i < wire.field_count(); ++i)
        requests += wire.field(i).number() != 1 ? 1 : 0;
    if (requests != 1 || c.version() != 1 || !FuzzSupport::relayedToGcu(int(c.req_case())) || unknownAnywhere(c))
        return false;
    *written = c.SerializeAsString();
    return true;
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
    ComPort &port = gcuPortReadAfresh();
    RelaySession session(port, QStringLiteral("127.0.0.1"), FuzzSupport::listener().serverPort());
    // The GCU's frames go up to the server, as the firmware windows wire it.
    QObject::connect(&port, &ComPort::commandRead, &session, &RelaySession::relayGcuFrame);
    QList<QPair<int, int>> progress;
    QObject::connect(&session, &RelaySession::progress, &session,
                     [&progress](int done, int total) { progress << qMakePair(done, total); });
    // The user's part: the button pressed on each message, the version
    // chosen of each offer (none when it offers none); what was offered is
    // kept to be judged.
    QList<int> buttons;
    QList<int> versionChoices;
    QList<QStringList> offered;
    // The message each box shows, as the session hands it to the window,
    // and the line the log keeps of it.
    QList<ShowMessageReq> messagesSent, messagesShown;
    QStringList messagesLogged, logged;
    QObject::connect(&session, &RelaySession::messageRequested, &session,
                     [&session, &buttons, &messagesShown](const QByteArray &request) {
                         ShowMessageReq shown;
                         if (!shown.ParseFromArray(request.constData(), request.size()))
                             FuzzSupport::fault("a message of the server handed to the window does not parse");
                         messagesShown << shown;
                         session.answerMessage(buttons.isEmpty() ? 1 : buttons.takeFirst());
                     });
    QObject::connect(&session, &RelaySession::log, &session, [&logged](const QString &line) {
        if (line.startsWith(QLatin1String("Message from the server")))
            logged << line;
    });
    QObject::connect(&session, &RelaySession::versionsOffered, &session,
                     [&session, &versionChoices, &offered](const QStringList &versions) {
                         offered << versions;
                         const int choice = versionChoices.isEmpty() ? 0 : versionChoices.takeFirst();
                         if (!versions.isEmpty())
                             session.sendChosenVersion(versions.at(choice % versions.size()));
                     });
    session.start();
    QTcpSocket *server = serverEnd(session);
    QByteArray toServer;
    auto serverFrames = [&] {
        if (server) {
            server->waitForReadyRead(0);
            toServer += server->readAll();
        }
        return framesOf(toServer);
    };
    // The server hears that the GCU is back only once its port is open
    // again: at each reopening, the reconnect answers it has are those of
    // the reconnects before.
    int reopened = 0;
    QObject::connect(&session, &RelaySession::gcuReopened, &session, [&] {
        if (!port.isOpen() || !port.openedInBootloader())
            FuzzSupport::fault("the GCU was said to be back with its bootloader's port not open");
        int told = 0;
        for (const std::string &frame : serverFrames()) {
            SoftwareServerResponse r;
            told += r.ParseFromString(frame) && r.has_reconnect() ? 1 : 0;
        }
        if (told != reopened)
            FuzzSupport::fault("the server was told the GCU is back before its port was opened again");
        ++reopened;
    });

    QList<std::string> forGcu;    // packets the GCU must read, in order
    QList<QPair<int, int>> progressOf; // the progress each carries
    QList<SoftwareServerResponse> fromGcu;   // frames the server must read, in order
    QList<SoftwareServerResponse> answers;   // the answers to its own requests, in order
    QList<QStringList> offers;               // the versions each offer shows the user
    SoftwareServerResponse refusal;
    refusal.mutable_receivepacketfromgcu()->set_data(SoftwareServerResponseSender::decodeErrorPacket());
    // The GCU's USB product id and mode, as the harness's own model of it:
    // in its application until a reconnect finds it in its bootloader.
    bool inBootloader = false;
    int reconnects = 0;
    Bytes in{input};
    QByteArray carry;
    // A server that sends more requests than the session queues without
    // waiting for their answers is cut off (QueueBound);
    // all of these are sent before the session takes any, so an input's
    // requests stop at that many.
    int requests = 0;
    while (!in.atEnd() && !session.isEnded() && requests < QueueBound) {
        const int kind = in.byte() % 21;
        const quint8 cut = in.byte();
        const quint8 arg = in.byte();
        if (kind == 7) {
            // The GCU sends a frame: a result of any code, or its firmware id.
            Response r;
            r.set_version(1);
            if (arg & 1) {
                r.set_result(static_cast<CommandResult>(arg & 2 ? qint32(in.word()) : arg % 8));
            } else {
                r.mutable_firmwareid()->set_major_version(in.word());
                r.mutable_firmwareid()->set_minor_version(in.word());
            }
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
        bool whole = false; // sent whole, and the session waited for
        if (kind == 10) {
            // The server asks which GCU is there and in which mode.
            request.mutable_getserialnumber();
            SoftwareServerResponse a;
            a.mutable_getserialnumber()->set_serialno("FUZZ0001");
            a.mutable_getserialnumber()->set_devicemode(inBootloader ? GetSerialNumberResp::BootloaderMode
                                                                     : GetSerialNumberResp::ApplicationMode);
            a.mutable_getserialnumber()->set_deviceusbvid(0x04d8);
            a.mutable_getserialnumber()->set_deviceusbpid(inBootloader ? 0xeeef : 0xeef0);
            answers << a;
        } else if (kind == 11) {
            // A request that is no request: a length running past its end.
            bytes = std::string("\x1a\x7f", 2) + std::string(arg % 8, char(arg));
            answers << refusal;
        } else if (kind == 18) {
            // The GCU restarts into its bootloader: the session reopens its
            // port there, then answers.
            request.mutable_reconnect();
            SoftwareServerResponse a;
            a.mutable_reconnect();
            answers << a;
            inBootloader = true;
            ++reconnects;
            whole = true;
        } else if (kind == 19) {
            // A message for the user, who presses a button of any number.
            ShowMessageReq *m = request.mutable_showmessage();
            // From 0xe0 on, a title or a text around what the log shows of it.
            m->set_messagetitle(arg >= 0xe0 && !(arg & 0x10) ? textAround(200, 40, arg) : serverText(in));
            m->set_messagetext(arg >= 0xe0 && (arg & 0x10) ? textAround(4000, 40, arg) : serverText(in));
            // Its informative text (the next byte chooses): from 0xe0 on one
            // around what the log shows of it, else one of any text (odd) or
            // none.
            const quint8 info = in.byte();
            if (info >= 0xe0)
                m->set_messageinformativetext(textAround(4000, 40, info));
            else if (info & 1)
                m->set_messageinformativetext(serverText(in));
            QString line = QStringLiteral("Message from the server: %1: %2")
                               .arg(shownBounded(m->messagetitle(), 200), shownBounded(m->messagetext(), 4000));
            // One the server sent (any bytes at all) follows after a space.
            if (!m->messageinformativetext().empty())
                line += QLatin1Char(' ') + shownBounded(m->messageinformativetext(), 4000);
            messagesLogged << line;
            const int button = arg % 20;
            m->add_messagebuttons(static_cast<ShowMessageReq::Buttons>(button % 19));
            messagesSent << *m;
            buttons << button;
            SoftwareServerResponse a;
            // Buttons the schema does not name are answered as none.
            if (button <= 18)
                a.mutable_showmessage()->set_clickedbutton(static_cast<ShowMessageResp::Buttons>(button));
            else
                a.mutable_showmessage();
            answers << a;
        } else if (kind == 20) {
            // Versions offered to the user, who chooses one: its text goes back.
            GetFirmwareVersionsReq *v = request.mutable_getfirmwareversion();
            QStringList texts;
            for (int i = 0; i < arg % 5; ++i) {
                const std::string text = serverText(in);
                v->add_firmwareversions()->set_version(text);
                texts << offeredText(text);
            }
            const int choice = in.byte();
            versionChoices << choice;
            offers << texts;
            // An empty version is no version to send: the choice of it goes
            // nowhere.
            if (!texts.isEmpty() && !texts.at(choice % texts.size()).isEmpty()) {
                SoftwareServerResponse a;
                a.mutable_getfirmwareversion()->set_version(texts.at(choice % texts.size()).toStdString());
                answers << a;
            }
        } else {
            Command c;
            c.set_version(1);
            std::string packet;
            bool allowed = true;
            const auto data = [&in, arg](char mix) {
                const int more = in.byte() % 4;
                const char fill = char(in.byte());
                return std::string(1 + arg % 16, char(arg ^ mix)) + std::string(size_t(more), fill);
            };
            switch (kind) {
            case 0: c.mutable_command()->set_data(data(0)); break;
            case 1: c.mutable_ping()->set_seq_no(in.word()); break;
            case 2: c.mutable_getfirmwareid(); break;
            case 3: c.mutable_aeskey()->set_data(data(0x5a)); break;
            case 4: c.mutable_getdeviceid(); break;
            case 12: c.mutable_getmodulekey(); break;
            case 13: c.mutable_resettobootloader(); break;
            case 14: c.mutable_reset(); break;
            case 15: c.mutable_firmwarepublickey()->set_data(data(0x11)); break;
            case 16: c.mutable_encryptionpublickey()->set_data(data(0x22)); break;
            case 17: c.mutable_keyexchange()->set_data(data(0x33)); break;
            case 5: // no part of a firmware update
                if (arg & 1) {
                    c.mutable_candumpstart();
                } else {
                    c.mutable_writeconfiguration()->set_segment(in.word());
                    c.mutable_writeconfiguration()->set_data(data(0x44));
                }
                allowed = false;
                break;
            case 6: {
                // Two requests in one packet: a parser would keep only the last.
                Command second;
                second.set_version(1);
                second.mutable_ping()->set_seq_no(in.word());
                c.mutable_command()->set_data(std::string(2, char(arg)));
                packet = c.SerializeAsString() + second.SerializeAsString().substr(2);
                allowed = false;
                break;
            }
            case 8:
                // A field nobody here knows, inside the request or beside it.
                c.mutable_ping()->set_seq_no(in.word());
                if (arg & 1)
                    c.GetReflection()->MutableUnknownFields(&c)->AddVarint(100 + arg % 20, in.word());
                else
                    c.mutable_ping()->GetReflection()->MutableUnknownFields(c.mutable_ping())->AddVarint(15, in.word());
                allowed = false;
                break;
            default: { // 9: another version (any but 1), or no request at all
                const quint32 version = in.word();
                if (arg & 1)
                    c.set_version(version == 1 ? 0 : version);
                c.mutable_getfirmwareid();
                if (!(arg & 1))
                    c.clear_req();
                allowed = false;
                break;
            }
            }
            if (packet.empty())
                packet = c.SerializeAsString();
            SendPacketToGcu *p = request.mutable_sendpackettogcu();
            p->set_data(packet);
            p->set_timestamp(in.word());
            // Progress of any values the server gives.
            p->set_progress(qint32(in.word()));
            p->set_progresstotal(qint32(in.word()));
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
        if (whole) {
            // The session is let reopen the GCU before anything else comes.
            session.connection()->receiveBytes(carry + frame);
            carry.clear();
            if (!waitFor([&] { return reopened == reconnects || session.isEnded(); }))
                FuzzSupport::fault("the GCU was never reopened in its bootloader after a reconnect");
            continue;
        }
        const int at = cut % (frame.size() + 1);
        // Taken in the session's own time: several may wait in its queue.
        session.connection()->receiveBytes(carry + frame.left(at));
        carry = frame.mid(at);
    }
    if (!session.isEnded())
        session.connection()->receiveBytes(carry);

    // Both ends read what was sent their way.
    const bool whole = waitFor([&] {
        // (An offer of no version is answered with nothing: it is waited for
        // as the user sees it.)
        return gcuFramesRead().size() >= forGcu.size() && offered.size() >= offers.size()
               && serverFrames().size() >= fromGcu.size() + answers.size();
    });
    if (session.isEnded())
        FuzzSupport::fault("a relay session of allowed and refused packets ended");
    if (reopened != reconnects)
        FuzzSupport::fault("the GCU was reopened other than once per reconnect");
    if (offered != offers) {
        std::fprintf(stderr, "sent: %s\noffered: %s\n", qPrintable(offersText(offers)), qPrintable(offersText(offered)));
        FuzzSupport::fault("the user was offered other versions than the server sent");
    }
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
    for (int i = 0; i < qMax(messagesSent.size(), messagesShown.size()); ++i)
        if (i >= messagesSent.size() || i >= messagesShown.size() || !same(messagesSent.at(i), messagesShown.at(i))) {
            std::fprintf(stderr, "message %d of %d sent, %d shown\nsent:  %s\nshown: %s\n", i,
                         int(messagesSent.size()), int(messagesShown.size()),
                         messagesSent.value(i).ShortDebugString().c_str(),
                         messagesShown.value(i).ShortDebugString().c_str());
            FuzzSupport::fault("a message box of the server shows another title or text than the server sent");
        }
    for (int i = 0; i < qMax(messagesLogged.size(), logged.size()); ++i)
        if (messagesLogged.value(i) != logged.value(i)) {
            std::fprintf(stderr, "sent:   %s\nlogged: %s\n", qPrintable(messagesLogged.value(i).left(300)),
                         qPrintable(logged.value(i).left(300)));
            FuzzSupport::fault("the log shows a message of the server other than it sent");
        }
    expectSameMessages(fromGcu, relayed, "the server read other frames than the GCU sent, or in another order");
    if (!whole)
        FuzzSupport::fault("a packet or frame never reached its end");
    // The session's own counts, against what reached the GCU's end of the
    // line (a packet is written once it left the port, not when it was
    // handed to it): every packet the GCU read, every firmware command among
    // them counted once.
    int commands = 0;
    for (const std::string &packet : gcuRead) {
        Command c;
        commands += c.ParseFromString(packet) && c.has_command() ? 1 : 0;
    }
    if (session.packetsWritten() != gcuRead.size() || session.firmwareCommandsRelayed() != commands
        || session.firmwareCommandsUnsent() != 0) {
        std::fprintf(stderr, "the GCU read %d packets, %d commands; the session counts %d, %d (%d unsent)\n",
                     int(gcuRead.size()), commands, session.packetsWritten(), session.firmwareCommandsRelayed(),
                     session.firmwareCommandsUnsent());
        FuzzSupport::fault("the session counts other packets written than the GCU read");
    }
    session.end(QStringLiteral("input done"));
    FuzzSupport::drainEvents();
    delete server;
}

// The input FloodTag and one byte: a flood of one packet under the bound,
// at it or one over. Hundreds of packets an input: behind a tag a
// mutation breaks, so that the fuzzer does not keep sending them; replayed
// from the test fixtures (crashes/relay/queue-bound-*).
const QByteArray FloodTag = QByteArrayLiteral("\xfe" "as many requests at once as the session queues");

// A server that sends `count` packets for the GCU at once, before the
// session takes any: up to the bound the session queues, every one reaches
// the GCU in order and the session goes on; one more, and the session is
// cut off, saying so, and the GCU reads none past the bound.
void flood(int count)
{
    SessionAtTheServer relay;
    QByteArray frames;
    QList<std::string> packets;
    for (int i = 0; i < count; ++i) {
        Command c;
        c.set_version(1);
        c.mutable_command()->set_data(std::string(size_t(1 + i % 7), char(i)));
        SoftwareServerRequest request;
        request.mutable_sendpackettogcu()->set_data(c.SerializeAsString());
        frames += framed(request.SerializeAsString());
        packets << c.SerializeAsString();
    }
    relay.session.connection()->receiveBytes(frames);
    const bool over = count > QueueBound;
    waitFor([&] {
        return (over ? relay.session.isEnded() : gcuFramesRead().size() >= packets.size())
               && relay.port.bytesWaiting() == 0 && !gcuEnd->waitForHostBytes(0);
    });
    const QList<std::string> read = gcuFramesRead();
    if (over) {
        if (!relay.session.isEnded())
            FuzzSupport::fault("a server that sent more requests at once than the session queues was not cut off");
        const QString said = QStringLiteral("more than %1 requests").arg(QueueBound);
        if (!relay.endedWith.contains(said)) {
            std::fprintf(stderr, "ended: %s\n", qPrintable(relay.endedWith));
            FuzzSupport::fault("a server cut off for too many requests at once, told with another bound");
        }
        if (read.size() > QueueBound)
            FuzzSupport::fault("the GCU read packets of the server past the bound the session queues");
    } else if (relay.session.isEnded()) {
        std::fprintf(stderr, "%d packets at once; ended: %s\n", count, qPrintable(relay.endedWith));
        FuzzSupport::fault("a server cut off that sent no more requests at once than the session queues");
    }
    for (int i = 0; i < read.size(); ++i)
        if (read.at(i) != packets.value(i))
            FuzzSupport::fault("the GCU read other packets than the server sent at once, or in another order");
    if (!over && read.size() != packets.size())
        FuzzSupport::fault("packets the server sent at once never reached the GCU");
    // Written, for the session, is what reached the GCU: none past the bound.
    if (relay.session.packetsWritten() != read.size() || relay.session.firmwareCommandsRelayed() != read.size()) {
        std::fprintf(stderr, "the GCU read %d packets; the session counts %d written, %d commands\n",
                     int(read.size()), relay.session.packetsWritten(), relay.session.firmwareCommandsRelayed());
        FuzzSupport::fault("the session counts other packets written than the GCU read");
    }
    relay.end();
}

// The most bytes of requests a session queues from the server, stated here
// apart from the session's own constant (and the largest frame either end
// takes, apart from the framing's).
constexpr qint64 QueueByteBound = 16 * 1024 * 1024;
constexpr int LargestFrame = 4 * 1024 * 1024;

// The input BytesFloodTag and one byte: requests at once of a byte under the
// bytes the session queues, of exactly that many, or a byte over. Megabytes
// an input: behind a tag a mutation breaks; replayed from the test fixtures
// (crashes/relay/queue-bytes-*).
const QByteArray BytesFloodTag = QByteArrayLiteral("\xfd" "as many bytes at once as the session queues");

// A request of the server whose message is `size` bytes: a packet for the
// GCU that is no command (all 0xff bytes), refused without reaching it.
std::string refusedRequestOfSize(int size)
{
    std::string data(size_t(size), '\xff');
    for (int pass = 0; pass < 3; ++pass) {
        SoftwareServerRequest request;
        request.mutable_sendpackettogcu()->set_data(data);
        const int now = int(request.ByteSizeLong());
        if (now == size)
            return request.SerializeAsString();
        data.resize(size_t(int(data.size()) + size - now), '\xff');
    }
    FuzzSupport::fault("the harness could not make a request of the size it meant");
}

// A server that sends requests of `total` bytes (the messages, without their
// lengths) at once, before the session takes any: up to the bound, the
// session takes each (refusing every one) and goes on; a byte over, and it
// is cut off, saying so with its bound.
void floodBytes(qint64 total)
{
    SessionAtTheServer relay;
    // Frames of near the largest the framing takes, the last one the rest
    // (thousands of bytes either way).
    QByteArray frames;
    int requests = 0;
    for (qint64 left = total; left > 0; ++requests) {
        const int size = int(qMin<qint64>(left, LargestFrame - 1000));
        frames += framed(refusedRequestOfSize(size));
        left -= size;
    }
    relay.session.connection()->receiveBytes(frames);
    frames.clear();
    const bool over = total > QueueByteBound;
    QByteArray toServer;
    waitFor([&] {
        if (relay.server) {
            relay.server->waitForReadyRead(0);
            toServer += relay.server->readAll();
        }
        return over ? relay.session.isEnded() : framesOf(toServer).size() >= requests;
    });
    if (over) {
        if (!relay.session.isEnded())
            FuzzSupport::fault("a server that sent more bytes at once than the session queues was not cut off");
        const QString said = QStringLiteral("%1 MiB").arg(QueueByteBound / (1024 * 1024));
        if (!relay.endedWith.contains(said)) {
            std::fprintf(stderr, "ended: %s\n", qPrintable(relay.endedWith));
            FuzzSupport::fault("a server cut off for too many bytes at once, told with another bound");
        }
    } else {
        if (relay.session.isEnded()) {
            std::fprintf(stderr, "%lld bytes at once; ended: %s\n", total, qPrintable(relay.endedWith));
            FuzzSupport::fault("a server cut off that sent no more bytes at once than the session queues");
        }
        if (framesOf(toServer).size() != requests)
            FuzzSupport::fault("requests the server sent at once were not each answered");
    }
    if (!gcuFramesRead().isEmpty())
        FuzzSupport::fault("the GCU read a packet the session refused");
    relay.end();
}

// Any bytes from the server: the GCU reads only packets the server sent,
// allowed, in its order.
void raw(const QByteArray &input)
{
    ComPort &port = gcuPortReadAfresh();
    RelaySession session(port, QStringLiteral("127.0.0.1"), FuzzSupport::listener().serverPort());
    session.setReconnectTimeLimit(50);
    QObject::connect(&session, &RelaySession::messageRequested, &session,
                     [&session] { session.answerMessage(SoftwareServerResponseSender::bOk); });
    // Versions offered are shown to the user, who takes the first.
    QList<QStringList> offered;
    QObject::connect(&session, &RelaySession::versionsOffered, &session,
                     [&session, &offered](const QStringList &versions) {
                         offered << versions;
                         if (!versions.isEmpty())
                             session.sendChosenVersion(versions.first());
                     });
    session.start();
    QByteArray stream;
    for (const QByteArray &piece : FuzzSupport::splitParts(input)) {
        if (session.isEnded())
            break;
        stream += piece;
        session.connection()->receiveBytes(piece);
        FuzzSupport::drainEvents();
    }
    // The server's packets for the GCU, in its order, as the GCU must read
    // those a firmware update may send; a frame the input left unfinished
    // was never taken.
    QList<std::string> allowed;
    // And the versions of each offer of the server, as the user must see them.
    QList<QStringList> offers;
    for (const std::string &frame : framesOf(stream)) {
        SoftwareServerRequest request;
        std::string written;
        if (!request.ParseFromString(frame))
            continue;
        if (request.has_sendpackettogcu() && reachesGcuAs(request.sendpackettogcu().data(), &written))
            allowed << written;
        if (request.has_getfirmwareversion()) {
            QStringList texts;
            for (const FirmwareVersion &v : request.getfirmwareversion().firmwareversions())
                texts << offeredText(v.version());
            offers << texts;
        }
    }
    // Every one of them reaches the GCU, unless the session ended first
    // (a flood, a frame too long): then those before its end. None other.
    FuzzSupport::drainEvents();
    if (!waitFor([&] {
            return (session.isEnded() || (gcuFramesRead().size() >= allowed.size() && offered.size() >= offers.size()))
                   && port.bytesWaiting() == 0 && !gcuEnd->waitForHostBytes(0);
        }))
        FuzzSupport::fault("an allowed packet the server sent never reached the GCU, or what the session wrote "
                           "stayed on its way");
    const bool ended = session.isEnded();
    session.end(QStringLiteral("input done"));
    FuzzSupport::drainEvents();
    const QList<std::string> read = gcuFramesRead();
    for (const std::string &packet : read)
        if (!mayReachGcu(packet))
            FuzzSupport::fault("the GCU read a packet that no firmware update sends");
    if (read.size() > allowed.size() || (!ended && read.size() != allowed.size())) {
        std::fprintf(stderr, "the server sent %d allowed packets, the GCU read %d%s\n", int(allowed.size()),
                     int(read.size()), ended ? " (the session ended)" : "");
        FuzzSupport::fault("the GCU read other packets than the server sent and a firmware update allows");
    }
    for (int i = 0; i < read.size(); ++i)
        if (read.at(i) != allowed.at(i))
            FuzzSupport::fault("the GCU read a packet the server did not send, or out of the server's order");
    // Every offer reached the user as sent, in order (those before the end
    // when the session ended first).
    if (offered.size() > offers.size() || (!ended && offered.size() != offers.size())
        || offered != offers.mid(0, offered.size())) {
        std::fprintf(stderr, "sent: %s\noffered: %s\n", qPrintable(offersText(offers)), qPrintable(offersText(offered)));
        FuzzSupport::fault("the user was offered other versions than the server sent");
    }
}

} // namespace

void fuzzRelay(const QByteArray &input)
{
    if (input.size() == FloodTag.size() + 1 && input.startsWith(FloodTag))
        flood(QueueBound - 1 + uchar(input.at(input.size() - 1)) % 3);
    else if (input.size() == BytesFloodTag.size() + 1 && input.startsWith(BytesFloodTag))
        floodBytes(QueueByteBound - 1 + uchar(input.at(input.size() - 1)) % 3);
    else if (!input.isEmpty() && uchar(input.at(0)) == 0xff)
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
    // Every kind the harness plays, in turn, each with the bytes it takes:
    // the twelve bytes of a packet's time and progress, the values of 32
    // bits at their edges.
    {
        const QByteArray edge = QByteArray::fromHex("7fffffff") + QByteArray::fromHex("80000000")
                                + QByteArray::fromHex("ffffffff");
        QByteArray all(1, char(0xff));
        const auto item = [&all](int kind, int cut, int arg, const QByteArray &more) {
            all += char(kind);
            all += char(cut);
            all += char(arg);
            all += more;
        };
        const QByteArray dataBytes = QByteArray::fromHex("0233");
        item(10, 0, 0, {});
        item(0, 2, 5, dataBytes + edge);
        item(1, 9, 0, QByteArray::fromHex("fffffffe") + edge);
        item(7, 0, 3, QByteArray::fromHex("80000001"));
        item(2, 40, 0, edge);
        item(3, 1, 7, dataBytes + edge);
        item(4, 0, 0, edge);
        item(12, 3, 0, edge);
        item(15, 5, 9, dataBytes + edge);
        item(16, 7, 2, dataBytes + edge);
        item(17, 0, 4, dataBytes + edge);
        item(7, 0, 0, QByteArray::fromHex("ffffffff00010000"));
        // (A message: its title, its text, then its informative text.)
        item(19, 2, 12, QByteArray::fromHex("00410042" "01" "02434445"));
        item(20, 1, 3, QByteArray::fromHex("003100320033") + QByteArray(1, char(2)));
        item(5, 0, 1, edge);
        item(5, 0, 2, QByteArray::fromHex("ffffffff") + dataBytes + edge);
        item(6, 4, 9, QByteArray::fromHex("00010000") + edge);
        item(8, 0, 1, QByteArray::fromHex("0000002a00000007") + edge);
        item(8, 0, 2, QByteArray::fromHex("0000002a00000007") + edge);
        item(9, 0, 1, QByteArray::fromHex("00000001") + edge);
        item(9, 0, 2, QByteArray::fromHex("00000001") + edge);
        item(11, 0, 3, {});
        item(14, 0, 0, edge);
        item(18, 0, 0, {});
        item(10, 0, 0, {});
        item(0, 3, 1, dataBytes + edge);
        item(13, 0, 0, edge);
        item(19, 1, 19, QByteArray::fromHex("00410042" "e2"));
        item(20, 0, 0, QByteArray(1, char(0)));
        // Versions and a message of UTF-8 beyond ASCII: characters of
        // two, three and four bytes.
        item(20, 2, 2, QByteArray::fromHex("01c3123441" "00f50102" "01"));
        item(19, 0, 3, QByteArray::fromHex("02a5017e41e1ffff" "00c20a0b" "0501f09f415a"));
        item(19, 0, 4, QByteArray::fromHex("0041" "0042" "00"));
        seeds << all;
    }
    // Messages whose title or text is around what the log shows of it: a
    // character under, at and over the bound, the bound inside a character
    // outside the first plane, and lines under, at and over their bound.
    {
        QByteArray messages(1, char(0xff));
        const int args[] = {0xe0, 0xe1, 0xe2, 0xe9, 0xea, 0xe4, 0xe5, 0xe6, 0xf0, 0xf1, 0xf2, 0xf9, 0xf4, 0xf6};
        for (int arg : args) {
            messages += char(19);
            messages += char(arg % 5);
            messages += char(arg);
            messages += QByteArray::fromHex("02414242");
            // An informative text around the bound too, in the same ways.
            messages += char(0xe0 | (arg & 0x0f));
        }
        seeds << messages;
    }
    // Texts with characters that show nothing: a message with a line and a
    // paragraph separator and a zero inside, then two versions alike up to
    // a zero ("1.2.3\0-a", "1.2.3\0-b"), the second chosen.
    {
        QByteArray texts(1, char(0xff));
        texts += char(19);
        texts += char(0);
        texts += char(3);
        texts += QByteArray::fromHex("0441a01828420043" "01a0182978" "00");
        texts += char(20);
        texts += char(0);
        texts += char(2);
        texts += QByteArray::fromHex("07312e322e33002d61" "07312e322e33002d62" "01");
        seeds << texts;
    }
    // Messages whose texts hold code points of every class of characters
    // that show nothing (the table's: FuzzSupport::hiddenClasses()), between
    // characters that show, so that the log's line of each is judged on
    // every class even where the fuzzer never drew one.
    {
        // A text as serverText() reads it: a length byte, then per code
        // point one byte (ASCII) or three (its band and offset).
        const auto text = [](const QVector<uint> &points) {
            QByteArray out(1, char(points.size() - 1));
            for (const uint point : points) {
                if (point < 0x80) {
                    out += char(point);
                    continue;
                }
                uint band;
                uint bits;
                if (point < 0x800) {
                    band = 0x80;
                    bits = point - 0x80;
                } else if (point < 0x10000) {
                    band = 0xa0;
                    bits = point - (point >= 0xe000 ? 0x1000 : 0x800);
                } else {
                    band = 0xe0;
                    bits = point - 0x10000;
                }
                out += char(band | bits >> 16);
                out += char(bits >> 8 & 0xff);
                out += char(bits & 0xff);
            }
            return out;
        };
        const QVector<QVector<uint>> texts{
            // Controls (a line feed kept), format characters.
            {'A', 0x00, 0x1b, 0x7f, 0x85, 0x9f, 0x0a, 0x0d, 0xad, 0x600, 0x61c, 0x180e},
            {0x200b, 0x200d, 0x200e, 0x202e, 0x2066, 0x2069, 0xfeff, 0xfff9, 0x110bd, 0x13430, 0x1bca0, 0x1d173},
            // Tags; marks that show nothing, beside one that shows.
            {0xe0001, 0xe0041, 'e', 0x300, 0x34f, 0x17b4, 0x180b, 0xfe0f, 0xe0100, 0xe9, 0x5c, 'z'},
            // Fillers; blanks other than the space.
            {0x115f, 0x1160, 0x2800, 0x3164, 0xffa0, ' ', 0xa0, 0x1680, 0x2000, 0x200a, 0x202f, 0x205f},
            // Separators, private use, look-alike letters (shown).
            {0x3000, 0x2028, 0x2029, 0xe000, 0xf8ff, 0xf0000, 0x10fffd, 0x405, 0xff10, 0x4e2d, 0x1f600, 'B'},
            // Unassigned: reserved, noncharacters, planes of none.
            {0x378, 0x2065, 0xfdd0, 0xfffe, 0xffff, 0x1fffe, 0x2fffd, 0x50000, 0xe0080, 0x10ffff, 0x1f16, 'C'},
        };
        QByteArray hidden(1, char(0xff));
        for (int i = 0; i + 2 < texts.size(); i += 3) {
            hidden += char(19);
            hidden += char(i);
            hidden += char(1 + i);
            // Title, text, and (an odd byte) an informative text.
            hidden += text(texts.at(i)) + text(texts.at(i + 1)) + char(1) + text(texts.at(i + 2));
        }
        seeds << hidden;
    }
    // (As many packets at once as the session queues, one under and one
    // over, are no seeds: see FloodTag; nor as many bytes: BytesFloodTag.)
    seeds << played({0, 3, 1, 1, 40, 2, 0, 0, 3, 2, 9, 4, 7, 0, 3, 7, 0, 8, 0, 200, 5, 3, 17, 7, 0, 9, 1, 5, 6});
    seeds << played({5, 0, 1, 0, 1, 2, 6, 2, 3, 0, 7, 4, 7, 0, 1, 0, 8, 5, 1, 6, 6, 4, 0, 0, 0, 3, 3, 9, 7, 0, 2});
    // Every refusal kind and the GCU's serial number, between allowed
    // packets and the GCU's frames.
    seeds << played({10, 0, 0, 1, 2, 3, 8, 3, 1, 7, 0, 4, 8, 1, 2, 9, 2, 3, 0, 5, 9, 9, 4, 4, 11, 1, 5, 3, 0, 6,
                     10, 2, 0, 7, 0, 5, 2, 6, 0, 11, 0, 0, 4, 1, 0});
    return seeds;
}
