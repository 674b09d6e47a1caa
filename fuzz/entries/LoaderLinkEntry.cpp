// The firmware windows' link to the GCU, driven against a GCU of any bytes:
// the link's own requests and arbitrary ones written, answered in order,
// dropped, answered twice or answered when nothing was asked, pongs, frames
// of any bytes, fatal errors and CAN frames, the port closed and opened again
// (with answers sent while it was closed), a relay session that writes the
// server's packets, and an upload of a firmware file. After every step it
// checks what giving each answer to its request must keep:
// - the n-th request written is the n-th frame the GCU reads;
// - no answer goes to a request written after the GCU sent it;
// - a pong settles exactly the requests still waiting before its ping;
// - nothing written on a closed port is answered later;
// - the relay session counts only answers to its own firmware packets;
// - nothing is finished or updated after an answer to no request.
//
// Input: one operation per byte (below), each followed by the bytes it takes.

#include "FuzzSupport.h"
#include "FuzzTargets.h"

#include "UpdateServerSimulator.h"

#include "comm/Frame.h"
#include "loader/ComPort.h"
#include "loader/CommandsSender.h"
#include "loader/FirmwareUploadProcedure.h"
#include "loader/IProcedureFeedback.h"
#include "loader/LoaderLink.h"
#include "loader/RelaySession.h"

#include "SoftwareServer.pb.h"
#include "commands.pb.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <memory>
#include <poll.h>
#include <set>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

enum Op {
    OpOpen,          // 1 byte: bit 0 set = bootloader mode
    OpClose,         //
    OpOwnRequest,    // 2 bytes: kind choice, argument
    OpAnyRequest,    // 1 byte length, that many bytes
    OpAnswer,        // 1 byte: result code choice; the oldest request read, answered as asked
    OpDrop,          // the oldest request read gets no answer
    OpStray,         // 1 byte: result code; a bare result nobody asked for
    OpRepeat,        // the last answer again
    OpAnyFrame,      // 1 byte length, that many bytes: a frame of any bytes
    OpReport,        // 1 byte: fatalError or a CAN frame
    OpServerPacket,  // 2 bytes: kind choice, argument; the relay session's packet for the GCU
    OpEndSession,    //
    OpUpload,        // the firmware file, written to a GCU in bootloader mode
    OpAnswerClosed,  // answers sent while the port is closed
    OpCount
};

[[noreturn]] void broken(const char *what)
{
    FuzzSupport::fault(what);
}

// The GCU's end of a pseudo-terminal; the harness keeps the other end open
// too, so that the link's closing and opening is no hang-up.
struct Terminal {
    int master = -1;
    int slave = -1;
    QString path;
};

Terminal &terminal()
{
    static Terminal t;
    if (t.master >= 0)
        return t;
    t.master = posix_openpt(O_RDWR | O_NOCTTY);
    if (t.master < 0 || grantpt(t.master) != 0 || unlockpt(t.master) != 0)
        broken("no pseudo-terminal");
    t.path = QString::fromLocal8Bit(ptsname(t.master));
    t.slave = ::open(ptsname(t.master), O_RDWR | O_NOCTTY | O_NONBLOCK);
    termios raw;
    if (t.slave < 0 || tcgetattr(t.slave, &raw) != 0)
        broken("no terminal");
    cfmakeraw(&raw);
    tcsetattr(t.slave, TCSANOW, &raw);
    fcntl(t.master, F_SETFL, fcntl(t.master, F_GETFL) | O_NONBLOCK);
    return t;
}

PortEntry gcuEntry(quint16 productId)
{
    PortEntry entry;
    entry.path = terminal().path;
    entry.portName = QStringLiteral("fuzz");
    entry.hasIds = true;
    entry.vendorId = GcuUsb::VendorId;
    entry.productId = productId;
    entry.serialNumber = QStringLiteral("FUZZ0001");
    return entry;
}

// The machine's serial ports: the GCU in the mode it was last opened in.
class GcuPorts : public PortEnumeratorIF
{
public:
    quint16 productId = GcuUsb::ProductIdApplication;
    QList<PortEntry> availablePorts() const override { return {gcuEntry(productId)}; }
};


QString firmwarePath()
{
    static const QString path = FuzzSupport::scratchFile(
        QStringLiteral("loaderlink.enc"),
        QByteArray::fromStdString(UpdateServerSimulator::makeFirmware(6).SerializeAsString()));
    return path;
}

class Feedback : public IProcedureFeedback
{
public:
    void updateProgress(int, int) override {}
    void procedureDone() override
    {
        if (outOfStep && *outOfStep)
            broken("an upload finished after an answer to no request");
        ++done;
    }
    void procedureFailed(const QString &) override { ++failed; }
    void procedureNotConfirmed(const QString &) override { ++notConfirmed; }
    int done = 0;
    int failed = 0;
    int notConfirmed = 0;
    // An answer came to no request on the port the upload writes to.
    const bool *outOfStep = nullptr;
};

// Reads the input's bytes; past its end, zeros.
struct Input {
    const QByteArray &bytes;
    int at = 0;
    bool atEnd() const { return at >= bytes.size(); }
    quint8 byte() { return at < bytes.size() ? quint8(bytes.at(at++)) : 0; }
    QByteArray take(int n)
    {
        const QByteArray part = bytes.mid(at, n);
        at += part.size();
        return part;
    }
};

class Harness
{
public:
    Harness()
        : link(&ports)
    {
        link.setReconnectTimeLimit(0);
        feedback.outOfStep = &outOfStep;
        ComPort &port = link.comPort();
        QObject::connect(&port, &ComPort::requestWritten, [this](quint64 id, const std::string &payload) {
            written.push_back({id, payload});
            bytesWritten += 4 + payload.size();
            if (servingSession && kindOf(payload) == Command::kCommand)
                sessionCommands.insert(id);
        });
        // After the link's own reading of the frame (connected first).
        QObject::connect(&port, &ComPort::commandRead, [this](const std::string &) { frameTaken(); });
        QObject::connect(&link, &LoaderLink::answerTaken, [this](quint64 request, int kind) {
            checkOfThisPort(request);
            if (sentFrames.empty())
                broken("an answer taken for a frame the GCU never sent");
            const Sent &sent = sentFrames.front();
            if (request > sent.newestRead)
                broken("an answer given to a request written after the GCU sent it");
            if (sent.exactFor != 0 && request != sent.exactFor)
                broken("an answer in order given to another request");
            takenFor = request;
            if (kind == Response::kResult && sessionCommands.count(request) && link.session()
                && !link.session()->outOfStep() && sent.code == 0)
                ++sessionAccepted;
        });
        QObject::connect(&link, &LoaderLink::requestUnanswered, [this](quint64 request) {
            checkOfThisPort(request);
            if (upload)
                upload->unanswered(request);
        });
        QObject::connect(&link, &LoaderLink::gcuResult, [this](quint64 request, int code) {
            if (request != 0)
                checkOfThisPort(request);
            if (upload)
                upload->answer(request, code);
        });
        QObject::connect(&link, &LoaderLink::answerToNoRequest, [this] {
            outOfStep = true;
            if (link.session())
                sessionOutOfStep = true;
            if (upload)
                upload->answerToNoRequest();
        });
        QObject::connect(&link, &LoaderLink::sessionEnded, [this](const QString &result) {
            if (sessionOutOfStep && result.contains(QLatin1String("Update finished")))
                broken("a session called finished after an answer to no request");
        });
    }

    ~Harness()
    {
        upload.reset();
        if (link.session())
            link.endSession(QStringLiteral("input done"));
        FuzzSupport::drainEvents();
        if (link.isPortOpen())
            link.closePort();
        FuzzSupport::drainEvents();
    }

    void run(Input &in)
    {
        for (int steps = 0; steps < 96 && !in.atEnd(); ++steps) {
            step(in);
            FuzzSupport::drainEvents();
            readRequests();
            if (link.session()) {
                const RelaySession *s = link.session();
                int refused = 0;
                for (int n : s->firmwareCommandsRefused())
                    refused += n;
                if (s->firmwareCommandsAccepted() != sessionAccepted)
                    broken("the relay tally counts an answer that is not its own packets'");
                if (s->firmwareCommandsAccepted() + refused > s->firmwareCommandsRelayed())
                    broken("the relay tally counts more answers than packets");
            }
        }
        if (link.session()) {
            link.endSession(QStringLiteral("input done"));
            FuzzSupport::drainEvents();
            if (sessionOutOfStep && link.lastSessionUpdated())
                broken("a session called updated after an answer to no request");
        }
    }

private:
    struct Written {
        quint64 id;
        std::string payload;
    };
    struct Read {
        quint64 id;
        int kind;
        quint32 seq;
    };
    struct Sent {
        quint64 newestRead; // the newest request the GCU had read when it sent this
        quint64 exactFor;   // the request it answers, when every answer so far came in order
        int code;           // of a bare result, else -1
    };

    static int kindOf(const std::string &payload)
    {
        Command c;
        return c.ParseFromString(payload) ? int(c.req_case()) : -1;
    }

    void checkOfThisPort(quint64 request)
    {
        if (request != 0 && request < firstIdOfPort)
            broken("a request of a closed port was answered");
    }

    void step(Input &in)
    {
        const int op = in.byte() % OpCount;
        switch (op) {
        case OpOpen: {
            const bool boot = in.byte() & 1;
            if (link.isPortOpen())
                closePort();
            ports.productId = boot ? GcuUsb::ProductIdBootloader : GcuUsb::ProductIdApplication;
            const bool wasOpen = link.isPortOpen();
            firstIdOfPort = nextIdHint();
            if (link.openPort(gcuEntry(ports.productId)) && !wasOpen) {
                written.clear();
                read.clear();
                gcuReader.reset();
                bytesWritten = 0;
                bytesRead = 0;
                readCount = 0;
                newestRead = 0;
                sentFrames.clear();
                lastAnswer.clear();
                exact = true;
                outOfStep = false;
                framesSentWhileClosed = 0;
            }
            return;
        }
        case OpClose:
            closePort();
            return;
        case OpOwnRequest: {
            const int choice = in.byte();
            const quint8 arg = in.byte();
            CommandsSender &sender = link.commandsSender();
            switch (choice % 7) {
            case 0: sender.sendPing(arg % 4); break; // numbers repeat
            case 1: sender.sendGetFirmwareId(); break;
            case 2: sender.sendGetIds(); break;
            case 3: sender.sendCommand(std::string(arg % 16, char(arg))); break;
            case 4: sender.sendModuleKeyPublicKeyRequest(); break;
            case 5: sender.sendRsaPublicKey(std::string(4, char(arg))); break;
            default: sender.sendReset(); break;
            }
            return;
        }
        case OpAnyRequest: {
            const QByteArray bytes = in.take(in.byte());
            link.comPort().commandSend(bytes.toStdString());
            return;
        }
        case OpAnswer:
            answerOldest(in.byte());
            return;
        case OpDrop:
            if (!read.empty()) {
                read.erase(read.begin());
                exact = false;
            }
            return;
        case OpStray: {
            Response r;
            r.set_version(1);
            r.set_result(static_cast<CommandResult>(in.byte() % 4));
            exact = false;
            send(r.SerializeAsString(), 0);
            return;
        }
        case OpRepeat:
            if (!lastAnswer.empty()) {
                exact = false;
                send(lastAnswer, 0);
            }
            return;
        case OpAnyFrame: {
            const QByteArray bytes = in.take(in.byte());
            exact = false;
            send(bytes.toStdString(), 0);
            return;
        }
        case OpReport: {
            Response r;
            r.set_version(1);
            if (in.byte() & 1) {
                r.mutable_fatalerror()->set_message("fuzz");
            } else {
                r.mutable_candump()->set_canid(1);
                r.mutable_candump()->set_data("\x01", 1);
            }
            send(r.SerializeAsString(), 0);
            return;
        }
        case OpServerPacket: {
            const int choice = in.byte();
            const quint8 arg = in.byte();
            if (!link.session()) {
                link.startSession(QStringLiteral("127.0.0.1"), FuzzSupport::listener().serverPort());
                sessionAccepted = 0;
                // Its answers are out of step from its start on such a port.
                sessionOutOfStep = outOfStep;
                sessionCommands.clear();
            }
            Command c;
            c.set_version(1);
            switch (choice % 4) {
            case 0: c.mutable_command()->set_data(std::string(1 + arg % 16, char(arg))); break;
            case 1: c.mutable_ping()->set_seq_no(arg % 4); break;
            case 2: c.mutable_getfirmwareid(); break;
            default: c.mutable_aeskey()->set_data(std::string(4, char(arg))); break;
            }
            SoftwareServerRequest request;
            SendPacketToGcu *packet = request.mutable_sendpackettogcu();
            packet->set_data(c.SerializeAsString());
            if (RelaySession *session = link.session()) {
                servingSession = true;
                session->handleServerFrame(request.SerializeAsString());
                FuzzSupport::drainEvents();
                servingSession = false;
            }
            return;
        }
        case OpEndSession:
            if (link.session()) {
                link.endSession(QStringLiteral("input"));
                FuzzSupport::drainEvents();
                if (sessionOutOfStep && link.lastSessionUpdated())
                    broken("a session called updated after an answer to no request");
            }
            return;
        case OpUpload:
            if (upload && upload->isRunning())
                return;
            upload = std::make_unique<FirmwareUploadProcedure>(firmwarePath().toStdString(), link.commandsSender(),
                                                               feedback);
            // Never on a clock here: the pongs tell what is late or lost.
            upload->setTimeouts(100000000, 100000000);
            upload->start();
            return;
        case OpAnswerClosed:
            answerWhileClosed(in.byte());
            return;
        default:
            return;
        }
    }

    quint64 nextIdHint()
    {
        // Ids only grow: every id written from now on is above the last one.
        return written.empty() ? lastIdSeen + 1 : written.back().id + 1;
    }

    void closePort()
    {
        if (!written.empty())
            lastIdSeen = written.back().id;
        outOfStep = false; // nothing written before is answered any more
        link.closePort();
        FuzzSupport::drainEvents();
    }

    // The GCU answers its oldest request read, as the protocol asks.
    void answerOldest(quint8 choice)
    {
        if (read.empty())
            return;
        const Read r = read.front();
        read.erase(read.begin());
        Response a;
        a.set_version(1);
        int code = 0;
        switch (r.kind) {
        case Command::kReset:
        case Command::kResetToBootloader:
            return; // it restarts instead
        case Command::kPing:
            a.mutable_pong()->set_seq_no(r.seq);
            break;
        case Command::kGetFirmwareId:
            a.mutable_firmwareid()->set_major_version(0x101);
            break;
        case Command::kGetModuleKey:
            a.mutable_publickey()->set_serialnumber("FUZZ0001");
            break;
        case -1:
            a.set_result(commandDecodeError);
            break;
        default:
            // Mostly success, sometimes a refusal or an error to resume from.
            code = choice % 8 < 5 ? 0 : (choice % 8 == 5 ? 1 : (choice % 8 == 6 ? 3 : 101));
            a.set_result(static_cast<CommandResult>(code));
            break;
        }
        const std::string bytes = a.SerializeAsString();
        lastAnswer = bytes;
        if (r.kind == Command::kPing) {
            sendPong(bytes, r);
            return;
        }
        send(bytes, exact ? r.id : 0);
    }

    // A pong settles exactly the requests still waiting before its ping.
    void sendPong(const std::string &bytes, const Read &ping)
    {
        const RequestOrder &order = link.comPort().requests();
        std::set<quint64> waitingBefore;
        for (const Written &w : written)
            if (order.isWaiting(w.id))
                waitingBefore.insert(w.id);
        takenFor = 0;
        send(bytes, exact ? ping.id : 0);
        if (takenFor == 0)
            return; // its ping no longer waits: an answer to no request
        for (const Written &w : written) {
            if (w.id < takenFor && order.isWaiting(w.id))
                broken("a pong left a request written before its ping waiting");
            if (w.id > takenFor && waitingBefore.count(w.id) && !order.isWaiting(w.id))
                broken("a pong settled a request written after its ping");
        }
    }

    // Writes one frame to the link and waits until the link has read it.
    void send(const std::string &payload, quint64 exactFor)
    {
        if (!link.isPortOpen())
            return;
        Response parsed;
        const bool isResult = parsed.ParseFromString(payload) && parsed.resp_case() == Response::kResult;
        sentFrames.push_back({newestRead, exactFor, isResult ? int(parsed.result()) : -1});
        const QByteArray frame = Frame::encode(QByteArray::fromStdString(payload));
        writeAll(frame);
        const int before = framesTaken;
        QElapsedTimer clock;
        clock.start();
        while (framesTaken == before && link.isPortOpen()) {
            if (clock.elapsed() > 5000)
                broken("the link never read a frame of the GCU");
            FuzzSupport::drainEvents();
            if (framesTaken == before)
                waitReadable(link.comPort(), 5);
        }
        if (!sentFrames.empty() && framesTaken == before)
            sentFrames.clear(); // the port closed under it
    }

    // Answers the GCU sends while the link's port is closed: they wait in the
    // terminal and are dropped when the port opens again.
    void answerWhileClosed(quint8 count)
    {
        if (link.isPortOpen())
            return;
        QByteArray bytes;
        for (int i = 0; i < 1 + count % 3; ++i) {
            Response a;
            a.set_version(1);
            a.set_result(ok);
            bytes += Frame::encode(a);
        }
        writeAll(bytes);
        // In the terminal before the port opens again.
        QElapsedTimer clock;
        clock.start();
        int n = 0;
        while (clock.elapsed() < 2000) {
            if (::ioctl(terminal().slave, FIONREAD, &n) == 0 && n >= bytes.size())
                break;
            ::usleep(200);
        }
        // The harness's own end of the terminal must not take them either:
        // they stay for the link's next opening to drop.
        framesSentWhileClosed += 1 + count % 3;
    }

    void writeAll(const QByteArray &bytes)
    {
        int at = 0;
        QElapsedTimer clock;
        clock.start();
        while (at < bytes.size()) {
            const ssize_t n = ::write(terminal().master, bytes.constData() + at, size_t(bytes.size() - at));
            if (n > 0) {
                at += int(n);
                continue;
            }
            if (clock.elapsed() > 5000)
                broken("the terminal takes nothing");
            FuzzSupport::drainEvents();
            ::usleep(100);
        }
    }

    static void waitReadable(ComPort &, int ms)
    {
        pollfd p{terminal().slave, POLLIN, 0};
        ::poll(&p, 1, ms);
    }

    // Takes every frame the link wrote and checks they come in the order written.
    void readRequests()
    {
        QElapsedTimer clock;
        clock.start();
        while (bytesRead < bytesWritten) {
            char buffer[4096];
            const ssize_t n = ::read(terminal().master, buffer, sizeof buffer);
            if (n > 0) {
                bytesRead += quint64(n);
                gcuReader.append(QByteArray(buffer, int(n)));
                continue;
            }
            if (clock.elapsed() > 5000)
                broken("a request written never reached the GCU");
            FuzzSupport::drainEvents();
            pollfd p{terminal().master, POLLIN, 0};
            ::poll(&p, 1, 5);
        }
        QByteArray payload;
        while (gcuReader.next(&payload) == Frame::Reader::FrameReady) {
            if (readCount >= written.size())
                broken("the GCU read a frame no request was written for");
            const Written &w = written.at(readCount++);
            if (payload.toStdString() != w.payload)
                broken("the GCU read a frame other than the request written in its place");
            Command c;
            const bool parsed = c.ParseFromString(w.payload);
            read.push_back({w.id, parsed ? int(c.req_case()) : -1, parsed ? c.ping().seq_no() : 0u});
            newestRead = w.id;
        }
    }

    void frameTaken()
    {
        ++framesTaken;
        if (!sentFrames.empty())
            sentFrames.erase(sentFrames.begin());
    }

    GcuPorts ports;
    LoaderLink link;
    Feedback feedback;
    std::unique_ptr<FirmwareUploadProcedure> upload;
    std::vector<Written> written;
    std::size_t readCount = 0;
    std::vector<Read> read;
    std::vector<Sent> sentFrames;
    Frame::Reader gcuReader;
    quint64 bytesWritten = 0;
    quint64 bytesRead = 0;
    quint64 newestRead = 0;
    quint64 firstIdOfPort = 1;
    quint64 lastIdSeen = 0;
    quint64 takenFor = 0;
    int framesTaken = 0;
    int framesSentWhileClosed = 0;
    std::string lastAnswer;
    bool exact = true;
    bool outOfStep = false;
    bool servingSession = false;
    bool sessionOutOfStep = false;
    int sessionAccepted = 0;
    std::set<quint64> sessionCommands;
};

} // namespace

void fuzzLoaderLink(const QByteArray &input)
{
    terminal();
    {
        Input in{input};
        Harness harness;
        harness.run(in);
    }
    FuzzSupport::drainEvents();
    FuzzSupport::dropAcceptedClients();
    // What the GCU side holds unread belongs to no later input.
    char buffer[4096];
    while (::read(terminal().master, buffer, sizeof buffer) > 0) {
    }
    tcflush(terminal().slave, TCIFLUSH);
}

QList<QByteArray> loaderLinkSeeds()
{
    auto ops = [](std::initializer_list<int> bytes) {
        QByteArray out;
        for (int b : bytes)
            out.append(char(b));
        return out;
    };
    return {
        // An upload answered in order, with the link's pings beside it.
        ops({OpOpen, 1, OpUpload, OpAnswer, 0, OpAnswer, 0, OpOwnRequest, 0, 1, OpAnswer, 0, OpAnswer, 0, OpAnswer,
             0, OpAnswer, 0, OpAnswer, 0, OpAnswer, 0, OpAnswer, 0, OpAnswer, 0, OpAnswer, 0}),
        // An extra ok in the middle of an upload, then a refused step.
        ops({OpOpen, 1, OpUpload, OpAnswer, 0, OpAnswer, 0, OpAnswer, 0, OpStray, 0, OpAnswer, 6, OpAnswer, 0,
             OpAnswer, 0, OpAnswer, 0, OpAnswer, 0, OpAnswer, 0, OpAnswer, 0, OpAnswer, 0}),
        // A dropped step found by a pong.
        ops({OpOpen, 1, OpUpload, OpAnswer, 0, OpAnswer, 0, OpDrop, OpOwnRequest, 0, 2, OpAnswer, 0, OpAnswer, 0,
             OpAnswer, 0}),
        // A relay session's packets answered, with a repeated answer.
        ops({OpOpen, 0, OpServerPacket, 0, 1, OpServerPacket, 1, 2, OpServerPacket, 0, 3, OpAnswer, 0, OpAnswer, 0,
             OpRepeat, OpAnswer, 0, OpEndSession}),
        // Pongs, requests that do not parse, fatal errors and CAN frames.
        ops({OpOpen, 0, OpOwnRequest, 0, 1, OpOwnRequest, 1, 0, OpAnyRequest, 3, 0x3a, 0x02, 0x08, OpOwnRequest, 0,
             2, OpReport, 1, OpAnswer, 0, OpReport, 0, OpAnswer, 0, OpAnswer, 0, OpAnswer, 0, OpAnyFrame, 2, 0x18,
             0x05}),
        // Answers sent while the port is closed, then a new opening.
        ops({OpOpen, 0, OpOwnRequest, 2, 0, OpClose, OpAnswerClosed, 2, OpOpen, 0, OpOwnRequest, 0, 3, OpAnswer, 0,
             OpStray, 0}),
    };
}
