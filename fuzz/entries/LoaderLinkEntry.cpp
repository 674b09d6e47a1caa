// The firmware windows' link to the GCU, driven against a GCU of any bytes:
// the link's own requests and arbitrary ones written, answered in order,
// dropped, answered twice or answered when nothing was asked, pongs, frames
// of any bytes, fatal errors and CAN frames, the port closed and opened again
// (with answers sent while it was closed, or while the rest of an ended link's
// answer still comes), first pongs lost or misnumbered and the opening's
// pings again, a relay session that writes the server's packets, and an
// upload of a firmware file.
//
// The harness is the GCU, and judges the link by what it sees from there:
// the frames written to it, the answers it sends, and the verdicts and tallies
// the upload and the session report. It keeps its own account of
// - the GCU's queue: which request each answer it sends truly answers;
// - the protocol's order on each connection: the requests still waiting, the
//   one each frame must go to (the oldest waiting; a pong to its ping, with
//   every request before that ping unanswered) or that it answers none, and
//   whether the connection is out of step; its own frames begin after a pong
//   to any of the opening's pings, and nothing of the server's is written
//   before;
// - the upload: the step each answer calls for, and its verdict;
// - the session: the packets of the server it wrote (every allowed kind by
//   a table stated here, as sent, and no other), the firmware packets among
//   them (written once they reached the GCU's end of the line, held back
//   unsent when the port closed before), the ones confirmed, and what the
//   server must read: every frame of the GCU after the connection's opening
//   pong but pongs, and a refusal for each packet not allowed, in their
//   order (read at the server's end).
// After every frame the link must have given it exactly where that account
// does, on every connection, after drops and stray answers too; no frame
// sent while the port was closed may be read; nothing is called done or
// finished that an answer in step did not confirm, and an answer to no
// request during an upload ends it "not confirmed".
//
// Input: one operation per byte (below, with opOf()), each followed by the
// bytes it takes.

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

#include <google/protobuf/descriptor.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <deque>
#include <fcntl.h>
#include <iostream>
#include <linux/magic.h>
#include <map>
#include <memory>
#include <poll.h>
#include <streambuf>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <termios.h>
#include <unistd.h>
#include <utility>

namespace {

// Bytes 0x00 and 0xff are no operation: libFuzzer fills inputs with runs of
// them, which would otherwise make most of each input one operation (as
// 0x00 once did: a third of all operations were openings of the port, the
// costliest one). Any other byte b is operation (b - 1) % OpCount + 1.
enum Op {
    OpNothing,
    OpOpen,          // 1 byte: bit 0 set = bootloader mode
    OpClose,         //
    OpOwnRequest,    // 2 bytes: kind choice, argument
    OpAnyRequest,    // 1 byte length, that many bytes
    OpAnswer,        // 1 byte: result code choice (from 0xf0 on, 4 more bytes: any code of 32 bits); the
                     // oldest request read, answered as asked
    OpDrop,          // the oldest request read gets no answer
    OpStray,         // 1 byte: result code; a bare result nobody asked for
    OpRepeat,        // the last answer again
    OpAnyFrame,      // 1 byte length, that many bytes: a frame of any bytes
    OpReport,        // 1 byte: bit 0 set = fatalError (its message, see fatalMessage()), else a CAN frame
                     // (4 bytes id, 4 bytes timestamp)
    OpServerPacket,  // 2 bytes: kind choice (now and then any kind of the schema), argument; the relay
                     // session's packet for the GCU
    OpEndSession,    //
    OpUpload,        // the firmware file, written to a GCU in bootloader mode
    OpAnswerClosed,  // 1 byte: answers sent while the port is closed
    OpServe,         // 1 byte: the GCU answers up to that many requests in order, all ok
    OpCutFrame,      // 1 byte: a frame of the GCU cut after that many bytes (mod its size), read by the link;
                     // its rest never comes, so nothing more is sent on this connection
    OpAnswerNewest,  // 1 byte: result code choice; every request read but the newest dropped, that one answered
    OpOpenInside,    // 2 bytes: bootloader bit, length; the port opened again while the GCU still sends the rest
                     // of a long answer an ended link had asked: its rest comes first, the opening's pong after it
    OpPingAgain,     // the opening pings again (its timer, here at the input's word)
    OpWrongPong,     // the oldest request read, a ping, answered with a pong of another number
    OpEndAwaitingRestart, // 1 byte (0xf0, else nothing): the relay session ended, the report waiting for
                          // the GCU to restart into its application (when a reset was relayed): the answers that
                          // come meanwhile count in it
    OpBackInApplication,  // the GCU listed in its application again: the waiting report is given
    OpCutRequest,    // 1 byte (0xf5, else nothing), then 1 byte for its length: a request longer than the terminal holds written while the GCU reads nothing, the
                     // port closed, and the GCU's line hung up: the request stays cut, and the user is told
    OpEnd
};
constexpr int OpCount = OpEnd - 1;

int opOf(quint8 b)
{
    return b == 0x00 || b == 0xff ? OpNothing : (b - 1) % OpCount + 1;
}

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

// FuzzSupport::drainEvents() for this entry: the same turns of the event
// loop (posted events, one pass over what is ready, deferred deletes), no
// more of them, but none after a turn that found nothing ready. The harness
// pumps after every step and while it waits for the link, most often with
// nothing left to do, and each empty turn is a poll() of every descriptor
// the loop watches; whatever comes later (the terminal's bytes, the
// relay's) the harness waits for by itself before it looks.
void pump()
{
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::sendPostedEvents();
        const bool found = QAbstractEventDispatcher::instance()->processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (!found)
            return;
    }
}

// Every opening of the port makes a folder and a link in the temporary
// folder and removes them (PortUse::open). Where that folder is on a disk
// shared with other work, as /tmp is on some machines, each of those steps
// can wait on the disk longer than the rest of an input takes; an input
// opens the port many times. While an input runs, the temporary folder is
// one in memory, where the machine has one (as /tmp is on most systems):
// the opening takes the same steps there, and nothing else of the process
// is moved (other entries run in the same process in the replay test).
class TemporaryInMemory
{
public:
    TemporaryInMemory()
    {
        static const QByteArray folder = [] {
            const char *shm = "/dev/shm";
            struct statfs fs;
            return ::statfs(shm, &fs) == 0 && fs.f_type == TMPFS_MAGIC && ::access(shm, W_OK | X_OK) == 0
                       ? QByteArray(shm)
                       : QByteArray();
        }();
        if (folder.isEmpty())
            return;
        m_set = true;
        m_had = qEnvironmentVariableIsSet("TMPDIR");
        m_before = qgetenv("TMPDIR");
        qputenv("TMPDIR", folder);
    }
    ~TemporaryInMemory()
    {
        if (!m_set)
            return;
        if (m_had)
            qputenv("TMPDIR", m_before);
        else
            qunsetenv("TMPDIR");
    }
    TemporaryInMemory(const TemporaryInMemory &) = delete;
    TemporaryInMemory &operator=(const TemporaryInMemory &) = delete;

private:
    bool m_set = false;
    bool m_had = false;
    QByteArray m_before;
};

// The link's trace lines (standard output) go nowhere in a fuzzing run:
// libFuzzer points standard output at /dev/null (-close_fd_mask=1). Each
// line still costs a write() there, ended with std::endl; then they are
// written into a buffer that drops them instead, after the same formatting.
// A run whose standard output is read (the replay test) keeps them.
class DroppedOutput : public std::streambuf
{
protected:
    int overflow(int c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char *, std::streamsize n) override { return n; }
};

void dropOutputGoingNowhere()
{
    static bool done = false;
    if (std::exchange(done, true))
        return;
    struct stat out;
    struct stat null;
    if (::fstat(STDOUT_FILENO, &out) != 0 || ::stat("/dev/null", &null) != 0 || !S_ISCHR(out.st_mode)
        || out.st_rdev != null.st_rdev)
        return;
    static DroppedOutput dropped;
    std::cout.flush();
    std::cout.rdbuf(&dropped);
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


const FirmwareFile &firmware()
{
    static const FirmwareFile file = UpdateServerSimulator::makeFirmware(6);
    return file;
}

QString firmwarePath()
{
    static const QString path =
        FuzzSupport::scratchFile(QStringLiteral("loaderlink.enc"), QByteArray::fromStdString(firmware().SerializeAsString()));
    return path;
}

// The protocol's order of requests on one connection, kept by the harness
// apart from the link's own: the GCU answers in the order it was asked, a
// bare result names no request, a pong names its ping. A connection begins
// with a ping of its own: every frame before that ping's pong was asked by
// someone else and is nobody's.
class OrderModel
{
public:
    enum Fit { Answers, NoRequest, Report, Owed };
    struct Verdict {
        Fit fit = NoRequest;
        quint64 request = 0;
        // Written before the answered ping, left unanswered by the GCU.
        std::vector<quint64> unanswered;
    };
    struct Waiting {
        quint64 id;
        int kind;
        quint32 seq;
    };

    void written(quint64 id, const std::string &payload)
    {
        Command c;
        const int kind = c.ParseFromString(payload) ? int(c.req_case()) : -1;
        if (kind == Command::kReset || kind == Command::kResetToBootloader)
            return; // the GCU restarts instead of answering
        m_waiting.push_back({id, kind, kind == Command::kPing ? c.ping().seq_no() : 0u});
    }

    Verdict take(const Response &r)
    {
        Verdict v;
        if (m_awaitingPong) {
            if (r.resp_case() != Response::kPong
                || std::find(m_openingSeqs.begin(), m_openingSeqs.end(), r.pong().seq_no()) == m_openingSeqs.end()) {
                v.fit = Owed;
                return v;
            }
            m_awaitingPong = false;
        }
        if (r.resp_case() == Response::kFatalError || r.resp_case() == Response::kCandump) {
            v.fit = Report;
            return v;
        }
        for (std::size_t i = 0; i < m_waiting.size(); ++i) {
            const Waiting &w = m_waiting[i];
            const bool isPing = w.kind == Command::kPing;
            if (r.resp_case() == Response::kPong ? !(isPing && w.seq == r.pong().seq_no()) : isPing)
                continue;
            if (r.resp_case() == Response::kPong)
                for (std::size_t j = 0; j < i; ++j)
                    v.unanswered.push_back(m_waiting[j].id);
            v.fit = Answers;
            v.request = w.id;
            // A pong settles its ping and everything before it.
            m_waiting.erase(r.resp_case() == Response::kPong ? m_waiting.begin() : m_waiting.begin() + long(i),
                            m_waiting.begin() + long(i) + 1);
            return v;
        }
        m_outOfStep = true;
        return v;
    }

    // The port closed: nothing written before is answered.
    void clear()
    {
        m_waiting.clear();
        m_outOfStep = false;
        m_awaitingPong = false;
    }
    // The port opened: its first request, the last one written, must be the
    // connection's opening ping. False when it is not.
    bool opened()
    {
        const Waiting opening = m_waiting.empty() ? Waiting{0, 0, 0} : m_waiting.back();
        clear();
        if (opening.kind != Command::kPing)
            return false;
        m_waiting.push_back(opening);
        m_openingSeqs = {opening.seq};
        m_awaitingPong = true;
        return true;
    }
    // The opening pinged again (the ping written last): its pong opens the
    // connection as well. False when no opening waits for a pong.
    bool pingedAgain()
    {
        if (!m_awaitingPong || m_waiting.empty() || m_waiting.back().kind != Command::kPing)
            return false;
        m_openingSeqs.push_back(m_waiting.back().seq);
        return true;
    }
    bool awaitingPong() const { return m_awaitingPong; }
    bool isOpeningPing(quint32 seq) const
    {
        return m_awaitingPong && std::find(m_openingSeqs.begin(), m_openingSeqs.end(), seq) != m_openingSeqs.end();
    }
    bool outOfStep() const { return m_outOfStep; }

private:
    std::deque<Waiting> m_waiting;
    bool m_outOfStep = false;
    bool m_awaitingPong = false;
    std::vector<quint32> m_openingSeqs;
};

// What the upload must do, judged from the steps it writes and the answers
// the order gives them.
struct UploadModel {
    enum State { None, Running, Done, Failed, NotConfirmed };
    enum Event { NoEvent, Ok, Retry, Refused, Other };
    State state = None;
    int step = -1; // 0 the public key, 1 the AES key, 2 + i firmware command i
    quint64 stepRequest = 0;
    int stepConnection = 0;
    Event last = NoEvent;
    bool lastOkOutOfStep = false;
    bool resetWritten = false;
    // An answer to no request on the connection of its steps, while it ran
    // or once it was done there.
    bool noRequestOnItsConnection = false;
    bool startMayFail = false;
    // Write errors and unanswered steps resume the upload a limited number
    // of times in a row; a checkpoint command accepted beyond the furthest
    // one before starts the count again.
    static constexpr int RestartLimit = 3;
    int restartsWithoutProgress = 0;
    int furthestCheckpoint = -1;

    static int stepOf(const Command &c)
    {
        const FirmwareFile &f = firmware();
        if (c.req_case() == Command::kFirmwarePublicKey)
            return c.firmwarepublickey().data() == f.firmwarepublickey() ? 0 : -1;
        if (c.req_case() == Command::kAesKey)
            return c.aeskey().data() == f.aeskey() ? 1 : -1;
        if (c.req_case() == Command::kCommand)
            for (int i = 0; i < f.commands_size(); ++i)
                if (c.command().data() == f.commands(i).data())
                    return 2 + i;
        return -1;
    }
    static int lastStep() { return 1 + firmware().commands_size(); }
    // A failed key step starts the upload again; a failed command goes back
    // to the last checkpoint written.
    static int restartOf(int step)
    {
        if (step < 2)
            return 0;
        int i = step - 2;
        while (i > 0 && !firmware().commands(i).checkpoint())
            --i;
        return 2 + i;
    }
};

// What the relay answers the server for a packet it does not write: a
// Response of only result commandDecodeError (5), version left 0.
const std::string refusalForServer("\x18\x05", 2);

// The GCU's result codes: those of the schema, and beyond.
const int resultCodes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 50, 100, 101, 12};

// One relay session's firmware packets, as the GCU saw them.
struct SessionModel {
    // Packets of the server written to the GCU, of any kind: those that
    // reached its end of the line, not those merely handed to the port.
    int packets = 0;
    int relayed = 0;
    // Firmware packets handed to the port that never reached the GCU's end
    // of the line: the port closed before the system took any of them.
    int unsent = 0;
    // Answered ok by the order on a connection in step.
    int confirmed = 0;
    // Answered with another result on a connection in step, by code.
    QMap<int, int> refused;
    // Began on a connection out of step, or met an answer to no request.
    bool metNoRequest = false;
};

class Harness;

class Feedback : public IProcedureFeedback
{
public:
    explicit Feedback(Harness &harness)
        : m_harness(harness)
    {
    }
    void updateProgress(int, int) override {}
    void procedureDone() override;
    void procedureFailed(const QString &) override;
    void procedureNotConfirmed(const QString &) override;

private:
    Harness &m_harness;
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
    // A value over all 32 bits, most significant byte first.
    quint32 word()
    {
        quint32 v = 0;
        for (int i = 0; i < 4; ++i)
            v = v << 8 | byte();
        return v;
    }
};

// A ping's number: few, so that numbers repeat, at both ends of its 32 bits
// and at the middle; and numbers that differ only above their low 16 bits,
// so that a number kept in fewer bits takes one for another.
quint32 pingNumber(quint8 arg)
{
    static const quint32 bands[] = {0u, 0x10000u, 0x80000000u, 0xffff0000u};
    return quint32(arg % 4) + (arg & 0x40 ? 0xfffffffcu : arg & 0x80 ? 0x7ffffffeu : bands[(arg >> 4) % 4]);
}

// A fatal error's message, as `how` (its bits above the lowest) says: the
// input's bytes (a length byte, then the bytes: any UTF-8 or none), a text
// of every plane around the 200 characters the notice shows, with runs of
// blanks, line breaks, tabs and characters that turn or hide text inside
// and around it, or a text with a
// character outside the first plane across the 200th (its halves the 200th
// and 201st) or just before it (the 199th and 200th).
std::string fatalMessage(quint8 how, Input &in)
{
    if (!(how & 2))
        return in.take(in.byte()).toStdString();
    const int kind = (how >> 2) % 8;
    if (kind >= 6) {
        const uint pair = 0x1f600;
        QString text(kind == 6 ? 199 : 198, QLatin1Char('x'));
        text += QString::fromUcs4(&pair, 1);
        text += QStringLiteral("yz");
        return text.toStdString();
    }
    const int lengths[] = {199, 200, 201, 0, 1, 400};
    const int n = lengths[kind];
    // (Characters as the notice counts them: a character outside the first
    // plane is two.)
    QString text;
    for (int i = 0; text.size() < n; ++i) {
        // (With blanks: a right-to-left override and a zero-width space,
        // which the notice shows as escapes.)
        const uint points[] = {uint('a' + i % 26), 0xe9, 0x4e2d, 0x1f600, ' ', '\n', 0x202e, 0x200b};
        uint point = points[(i * 7 + (how >> 5)) % (how & 0x80 ? 8 : 4)];
        if (point > 0xffff && text.size() + 2 > n)
            point = 'z';
        text += QString::fromUcs4(&point, 1);
    }
    if (how & 0x40)
        text.prepend(QStringLiteral(" \t\n"));
    if (how & 0x40)
        text += QStringLiteral("\r\n  ");
    return text.toStdString();
}

// The notice the user reads of a fatal error, stated apart from the link:
// the message's text with its blanks of every kind made single spaces and
// none at its ends, no more than its first 200 characters (a character
// outside the first plane counting two) with " \u2026" after a longer one.
// A character outside the first plane whose halves are the 200th and 201st
// is left out whole: the notice never shows half a character.
QString fatalNotice(const std::string &message)
{
    const QString raw = QString::fromUtf8(message.data(), int(message.size()));
    QString words;
    bool blank = false;
    for (const QChar c : raw) {
        if (c.isSpace()) {
            blank = !words.isEmpty();
            continue;
        }
        if (blank)
            words += QLatin1Char(' ');
        blank = false;
        words += c;
    }
    if (words.size() > 200) {
        const bool pairAcross = QChar::isHighSurrogate(words.at(199).unicode())
                                && QChar::isLowSurrogate(words.at(200).unicode());
        words = words.left(pairAcross ? 199 : 200) + QStringLiteral(" \u2026");
    }
    // Characters that turn or hide text, shown visibly.
    words = FuzzSupport::visibly(words);
    return QStringLiteral("The GCU FUZZ0001 reported a fatal error%1. Restart it (unplug it, or switch it off and "
                          "on) before the next update.")
        .arg(words.isEmpty() ? QString() : QStringLiteral(": \"%1\"").arg(words));
}

// The names of the GCU's result codes as the user reads them in a report,
// stated apart from the link's own.
QString resultNameShown(int code)
{
    switch (code) {
    case 1: return QStringLiteral("flashWriteError");
    case 2: return QStringLiteral("flashEraseError");
    case 3: return QStringLiteral("verifyError");
    case 4: return QStringLiteral("certificateError");
    case 5: return QStringLiteral("commandDecodeError");
    case 6: return QStringLiteral("contentDecodeError");
    case 7: return QStringLiteral("aesKeyError");
    case 8: return QStringLiteral("aesPublicKeyError");
    case 9: return QStringLiteral("aesPrivateKeyError");
    case 10: return QStringLiteral("aesNotInitializedError");
    case 11: return QStringLiteral("aesDecryptError");
    case 50: return QStringLiteral("memoryError");
    case 100: return QStringLiteral("fatalError");
    case 101: return QStringLiteral("notSupported");
    default: return QStringLiteral("result");
    }
}

// How long a port's closing waits for the GCU to take the rest of a request
// begun, in seconds, stated apart from the port's own bound.
constexpr int DrainLimitSeconds = 15;

class Harness
{
public:
    static constexpr int MaxSteps = 512;

    Harness()
        : link(&ports)
        , feedback(*this)
    {
        link.setReconnectTimeLimit(0);
        ComPort &port = link.comPort();
        // The opening pings again and gives up on the input's word only,
        // never on a clock (OpPingAgain).
        port.requests().linkOpening().setLimit(100000000);
        port.requests().linkOpening().setRepingInterval(100000000);
        QObject::connect(&port, &ComPort::requestWritten,
                         [this](quint64 id, const std::string &payload) { requestWritten(id, payload); });
        // After the link's own reading of the frame (connected first).
        QObject::connect(&port, &ComPort::commandRead, [this](const std::string &payload) { frameTaken(payload); });
        QObject::connect(&link, &LoaderLink::portStateChanged, [this](bool open) {
            // Every opening and closing begins a connection of its own.
            // What the closed one had not begun to send is dropped.
            if (!open)
                settlePackets(true);
            if (!open)
                order.clear();
            else if (!order.opened())
                broken("a port opened without its opening ping written first");
            ++connection;
            // This GCU starts afresh at every opening: what it owed earlier
            // connections never comes, as if it had dropped those requests.
            exact = true;
            cut = false;
        });
        QObject::connect(&link, &LoaderLink::answerTaken, [this](quint64 request, int) {
            evaluate("an answer taken while the GCU sent nothing on this connection");
            if (frame.answerSeen)
                broken("one frame of the GCU given to two requests");
            frame.answerSeen = true;
            if (frame.verdict.fit == OrderModel::NoRequest)
                broken("an answer to no request given to a request");
            if (frame.verdict.fit == OrderModel::Report)
                broken("a report of the GCU given to a request");
            if (frame.verdict.fit == OrderModel::Owed)
                broken("an answer sent before the connection's opening pong given to a request");
            if (request != frame.verdict.request)
                broken("an answer given to another request than the one it answers in order");
        });
        QObject::connect(&link, &LoaderLink::requestUnanswered, [this](quint64 request) {
            evaluate("a request called unanswered while the GCU sent nothing on this connection");
            const std::size_t at = frame.unansweredSeen++;
            if (at >= frame.verdict.unanswered.size() || frame.verdict.unanswered[at] != request)
                broken("a request called unanswered that the pong did not leave behind");
            callUpload([&] { upload->unanswered(request); });
        });
        QObject::connect(&link, &LoaderLink::gcuResult, [this](quint64 request, int code) {
            evaluate("a result reported while the GCU sent nothing on this connection");
            if (frame.verdict.fit != OrderModel::Answers || request != frame.verdict.request
                || frame.response.resp_case() != Response::kResult || code != int(frame.response.result()))
                broken("a result reported for another request than the one it answers in order");
            callUpload([&] { upload->answer(request, code); });
        });
        // Wired as the uploader wires it; the harness judges by its own order.
        QObject::connect(&link, &LoaderLink::answerToNoRequest, [this] {
            evaluate("an answer to no request reported while the GCU sent nothing on this connection");
            callUpload([&] { upload->answerToNoRequest(); });
        });
        QObject::connect(&link, &LoaderLink::gcuNotice, [this](const QString &text) {
            if (cutting) {
                cutNotices << text;
                return;
            }
            evaluate("a notice of the GCU shown while it sent nothing on this connection");
            if (frame.verdict.fit != OrderModel::Report || frame.response.resp_case() != Response::kFatalError)
                broken("a notice of a fatal error shown for a frame that is none");
            const QString expected = fatalNotice(frame.response.fatalerror().message());
            if (text != expected) {
                std::fprintf(stderr, "sent:  %s\nshown: %s\n", qPrintable(expected), qPrintable(text));
                broken("the GCU's fatal error shown other than it sent it");
            }
            if (std::exchange(frame.noticeSeen, true))
                broken("one fatal error of the GCU shown twice");
        });
        QObject::connect(&link, &LoaderLink::sessionEnded, [this](const QString &result) {
            sessionRunning = false;
            reportAwaited = false;
            settlePackets();
            const SessionModel &m = sessions[sessionNo];
            if ((result.contains(QLatin1String("Update finished")) || link.lastSessionUpdated())
                && (m.relayed == 0 || m.confirmed < m.relayed))
                broken("a session called finished that answers in step did not confirm");
            judgeReport(result, m);
        });
    }

    ~Harness()
    {
        upload.reset();
        endSession(QStringLiteral("input done"));
        pump();
        if (link.isPortOpen())
            link.closePort();
        pump();
    }

    void run(Input &in)
    {
        for (int steps = 0; steps < MaxSteps && !in.atEnd();) {
            if (!step(in))
                continue;
            ++steps;
            pump();
            releaseHeld();
            readRequests();
            checkAfterStep();
        }
        endSession(QStringLiteral("input done"));
        backInApplication();
    }

    void uploadDone()
    {
        if (model.state != UploadModel::Running)
            broken("an upload called done that was not running");
        if (model.step != UploadModel::lastStep() || model.last != UploadModel::Ok || model.lastOkOutOfStep)
            broken("an upload called done before an answer in step confirmed its last command");
        if (!model.resetWritten)
            broken("an upload called done without restarting the GCU");
        if (model.noRequestOnItsConnection)
            broken("an upload called done after an answer to no request");
        model.state = UploadModel::Done;
    }

    void uploadFailed()
    {
        const bool called = model.startMayFail
                            || (model.state == UploadModel::Running
                                && (model.last == UploadModel::Retry || model.last == UploadModel::Refused));
        if (!called)
            broken("an upload failed that no refusal or unanswered step failed");
        if (!model.startMayFail && model.last == UploadModel::Retry
            && model.restartsWithoutProgress < UploadModel::RestartLimit)
            broken("an upload gave up after a write error or an unanswered step before its restart limit");
        model.state = UploadModel::Failed;
    }

    // Out of step belongs to the connection it happened on: a later
    // connection's answer to no request changes no upload's verdict.
    void uploadNotConfirmed()
    {
        if (model.state == UploadModel::NotConfirmed)
            broken("an upload called not confirmed twice");
        if (!model.noRequestOnItsConnection)
            broken("an upload called not confirmed without an answer to no request on its connection");
        model.state = UploadModel::NotConfirmed;
    }

private:
    struct Written {
        quint64 id;
        std::string payload;
        // Where its frame starts among the bytes written on its connection.
        quint64 start = 0;
    };
    // A session's packet handed to the port, not yet known to have reached
    // the GCU's end of the line.
    struct PendingPacket {
        quint64 start = 0;
        int connection = 0;
        int session = 0;
        bool command = false;
        bool packet = false;
    };
    std::map<quint64, PendingPacket> pendingPackets;
    struct Read {
        quint64 id;
        int kind;
        quint32 seq;
    };
    // The frame the GCU sends now, and what the link made of it so far.
    struct FrameCheck {
        bool expected = false;
        bool evaluated = false;
        Response response;
        std::string payload;
        // The request the GCU answers with it, while that is known (0: none).
        quint64 truth = 0;
        OrderModel::Verdict verdict;
        bool answerSeen = false;
        std::size_t unansweredSeen = 0;
        bool noticeSeen = false;
    };

    template <typename F>
    void callUpload(F call)
    {
        if (!upload)
            return;
        ++uploadCalling;
        call();
        --uploadCalling;
    }

    // False for no operation.
    bool step(Input &in)
    {
        const int op = opOf(in.byte());
        if (op == OpNothing)
            return false;
        doStep(op, in);
        return true;
    }

    void doStep(int op, Input &in)
    {
        switch (op) {
        case OpOpen:
            openPort(in.byte() & 1);
            return;
        case OpOpenInside: {
            const bool boot = in.byte() & 1;
            const int length = 1 + in.byte() * 11;
            openPort(boot);
            if (!link.isPortOpen())
                return;
            // The rest of a configuration read of bytes 0xd6, past its
            // header: no length read inside it is a frame's.
            writeAll(QByteArray(length, '\xd6'));
            waitRead("the link never read the rest of an ended link's answer");
            midAnswer = true;
            return;
        }
        case OpPingAgain: {
            if (!link.isPortOpen() || !order.awaitingPong())
                return;
            const Command ping = link.comPort().requests().linkOpening().pingAgain();
            harnessWriting = true;
            link.comPort().commandSend(ping.SerializeAsString());
            harnessWriting = false;
            if (!order.pingedAgain())
                broken("the opening pinged again and the order holds no ping of it");
            return;
        }
        case OpWrongPong: {
            // The GCU answers a ping with another number: the opening's
            // first pong lost to it, or one of the window's pings.
            if (read.empty() || read.front().kind != Command::kPing)
                return;
            const Read r = read.front();
            read.pop_front();
            Response a;
            a.set_version(1);
            a.mutable_pong()->set_seq_no(~r.seq);
            exact = false;
            send(a.SerializeAsString(), 0);
            return;
        }
        case OpClose:
            closePort();
            return;
        case OpOwnRequest: {
            const int choice = in.byte();
            const quint8 arg = in.byte();
            CommandsSender &sender = link.commandsSender();
            harnessWriting = true;
            switch (choice % 7) {
            case 0: {
                // Numbers repeat; now and then one is the last one's but for
                // a bit above its low 16.
                lastPing = (arg & 0xf0) == 0x30 ? lastPing ^ 0x10000u : pingNumber(arg);
                sender.sendPing(lastPing);
                break;
            }
            case 1: sender.sendGetFirmwareId(); break;
            case 2: sender.sendGetIds(); break;
            case 3: sender.sendCommand(std::string(arg % 16, char(arg))); break;
            case 4: sender.sendModuleKeyPublicKeyRequest(); break;
            case 5: sender.sendRsaPublicKey(std::string(4, char(arg))); break;
            default: sender.sendReset(); break;
            }
            harnessWriting = false;
            return;
        }
        case OpAnyRequest: {
            const QByteArray bytes = in.take(in.byte());
            harnessWriting = true;
            link.comPort().commandSend(bytes.toStdString());
            harnessWriting = false;
            return;
        }
        case OpAnswer: {
            const quint8 choice = in.byte();
            answerOldest(choice, choice >= 0xf0 ? qint32(in.word()) : 0);
            return;
        }
        case OpDrop:
            if (!read.empty()) {
                read.erase(read.begin());
                exact = false;
            }
            return;
        case OpAnswerNewest: {
            // A GCU that lost its queue but for the last request: a pong
            // then answers a ping behind others, numbered alike or not.
            const quint8 choice = in.byte();
            if (read.size() > 1) {
                read.erase(read.begin(), read.end() - 1);
                exact = false;
            }
            answerOldest(choice);
            return;
        }
        case OpStray: {
            Response r;
            r.set_version(1);
            const quint8 code = in.byte();
            r.set_result(static_cast<CommandResult>(code < 0xf0 ? code % 4 : qint32(in.word())));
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
            const quint8 how = in.byte();
            if (how & 1) {
                r.mutable_fatalerror()->set_message(fatalMessage(how, in));
            } else {
                r.mutable_candump()->set_canid(in.word());
                r.mutable_candump()->set_timestamp(in.word());
                r.mutable_candump()->set_data("\x01", 1);
            }
            send(r.SerializeAsString(), 0);
            return;
        }
        case OpServerPacket: {
            const int choice = in.byte();
            const quint8 arg = in.byte();
            if (!link.session())
                startSession();
            Command c;
            c.set_version(1);
            // Mostly the kinds of a firmware update; now and then any kind
            // of the schema, each either allowed or not.
            switch (choice % 8) {
            case 0: c.mutable_command()->set_data(std::string(1 + arg % 16, char(arg))); break;
            case 1: c.mutable_ping()->set_seq_no(pingNumber(arg)); break;
            case 2: c.mutable_getfirmwareid(); break;
            case 3: c.mutable_aeskey()->set_data(std::string(4, char(arg))); break;
            default: {
                const google::protobuf::OneofDescriptor *kinds = Command::descriptor()->FindOneofByName("req");
                const google::protobuf::FieldDescriptor *kind = kinds->field(arg % kinds->field_count());
                if (kind->cpp_type() == google::protobuf::FieldDescriptor::CPPTYPE_MESSAGE)
                    c.GetReflection()->MutableMessage(&c, kind);
                else
                    c.mutable_getdeviceid();
                break;
            }
            }
            SoftwareServerRequest request;
            SendPacketToGcu *packet = request.mutable_sendpackettogcu();
            packet->set_data(c.SerializeAsString());
            RelaySession *session = link.session();
            if (!session)
                broken("a relay session started and was gone at once");
            const bool allowed = FuzzSupport::relayedToGcu(int(c.req_case()));
            const bool open = link.isPortOpen();
            const std::size_t before = written.size();
            session->handleServerFrame(request.SerializeAsString());
            pump();
            // Nothing of the server's reaches the GCU before the link opens:
            // it waits for the opening's pong, behind what waits already.
            if (open && (!link.comPort().linkIsOpen() || !held.empty())) {
                if (written.size() != before && !link.comPort().linkIsOpen())
                    broken("a packet of the server was written to the GCU before the link opened");
                held.push_back({packet->data(), allowed});
                releaseHeld();
                return;
            }
            // Both ways: an allowed packet for an open port reaches the GCU
            // as sent, and nothing else does.
            const std::size_t wrote = written.size() - before;
            if (allowed && open && (wrote != 1 || written.back().payload != packet->data()))
                broken("an allowed packet of the server never reached the GCU as sent");
            if ((!allowed || !open) && wrote != 0)
                broken("a packet the relay may not write, or one for a closed port, was written to the GCU");
            if (allowed && open)
                sessionPacket(written.back(), false);
            if (!allowed)
                expectedUp.push_back(refusalForServer);
            return;
        }
        case OpEndSession:
            endSession(QStringLiteral("input"));
            return;
        case OpEndAwaitingRestart:
            // Now and then only: the report comes at the link's next look
            // for the GCU, a fifth of a second later.
            if (in.byte() != 0xf0 || !link.session())
                return;
            // Up to a restart limit no input reaches: the report is given
            // when the GCU is back (OpBackInApplication, a new session, the
            // input's end), at once when no reset was relayed.
            link.setReconnectTimeLimit(100000000);
            reportAwaited = true;
            endSession(QStringLiteral("input"));
            if (!reportAwaited)
                link.setReconnectTimeLimit(0);
            return;
        case OpBackInApplication:
            backInApplication();
            return;
        case OpCutRequest:
            // Now and then only: a quarter of a megabyte written and read,
            // and the waits of a line hung up and opened again.
            if (in.byte() == 0xf5)
                cutRequest(in.byte());
            return;
        case OpUpload: {
            // (An upload started while the link opens waits for its pong;
            // this harness starts one on an open link or a closed port only.)
            if ((upload && upload->isRunning()) || (link.isPortOpen() && order.awaitingPong()))
                return;
            upload.reset();
            const bool canStart = link.isPortOpen() && openedInBootloader && !order.outOfStep();
            model = UploadModel();
            model.state = UploadModel::Running;
            model.startMayFail = !canStart;
            upload = std::make_unique<FirmwareUploadProcedure>(firmwarePath().toStdString(), link.commandsSender(),
                                                               feedback);
            // Never on a clock here: the pongs tell what is late or lost.
            upload->setTimeouts(100000000, 100000000);
            upload->setRestartLimit(UploadModel::RestartLimit);
            callUpload([&] { upload->start(); });
            model.startMayFail = false;
            if (!canStart && model.state != UploadModel::Failed)
                broken("an upload began on a port out of step or not in its bootloader");
            if (canStart && model.step != 0)
                broken("an upload began without writing its first step");
            return;
        }
        case OpAnswerClosed:
            answerWhileClosed(in.byte());
            return;
        case OpCutFrame:
            cutFrame(in.byte());
            return;
        case OpServe: {
            const int count = 1 + in.byte() % 16;
            for (int i = 0; i < count && link.isPortOpen(); ++i) {
                readRequests();
                if (read.empty())
                    return;
                answerOldest(0);
            }
            return;
        }
        default:
            return;
        }
    }

    void closePort()
    {
        // Packets of the server held for the opening go with the session:
        // what a later connection would do with them is not this harness's.
        if (!held.empty())
            endSession(QStringLiteral("input"));
        midAnswer = false;
        link.closePort();
        pump();
    }

    void openPort(bool boot)
    {
        if (link.isPortOpen())
            closePort();
        ports.productId = boot ? GcuUsb::ProductIdBootloader : GcuUsb::ProductIdApplication;
        // The GCU starts afresh with the new connection, whose opening
        // ping is written as it opens.
        written.clear();
        read.clear();
        gcuReader.reset();
        bytesWritten = 0;
        bytesRead = 0;
        readCount = 0;
        lastAnswer.clear();
        if (link.openPort(gcuEntry(ports.productId)))
            openedInBootloader = boot;
    }

    // Waits until the link has read every byte the GCU just sent: each turn
    // of the event loop once they are in the terminal (a turn before that
    // reads nothing), for as long as bytes wait unread (a wait with none
    // left would last its whole bound).
    void waitRead(const char *never)
    {
        QElapsedTimer clock;
        clock.start();
        int n = 0;
        while (link.isPortOpen()) {
            waitReadable(5);
            pump();
            if (!link.isPortOpen() || ::ioctl(terminal().slave, FIONREAD, &n) != 0 || n == 0)
                return;
            if (clock.elapsed() > 5000)
                broken(never);
        }
    }

    // Once the link opened, the server's packets held for it go out in
    // their order: the allowed ones written as sent, the others refused.
    void releaseHeld()
    {
        if (held.empty() || !link.comPort().linkIsOpen())
            return;
        int allowed = 0;
        for (const Held &h : held)
            allowed += h.allowed ? 1 : 0;
        // Until the relay has taken up every packet it held, the refused
        // ones too.
        const RelaySession *session = link.session();
        for (std::size_t i = 0; i < 2 * (held.size() + 2)
                                && (int(released.size()) < allowed || (session && session->bytesHeld() > 0));
             ++i)
            pump();
        std::size_t at = 0;
        for (const Held &h : held) {
            if (!h.allowed) {
                // Refused as the relay takes it up after the pong, among
                // the GCU's frames read meanwhile: its place among them is
                // the event loop's.
                ++heldRefusals;
                continue;
            }
            if (at >= released.size() || released[at].payload != h.data)
                broken("a packet of the server held for the link's opening never reached the GCU as sent");
            sessionPacket(released[at], false);
            ++at;
        }
        if (at != released.size())
            broken("the relay wrote to the GCU what the server did not send");
        held.clear();
        released.clear();
    }

    // A session with the update server, whose end of the connection the
    // harness holds: it reads there what the relay passes up.
    // A request the GCU takes only the start of: written while the GCU reads
    // nothing, longer than the terminal holds; the port closed, and then
    // the GCU's line hung up, so that the rest can never go out. The user
    // is told, with the bytes left of it: the request's length (its header
    // and message) less what reached the GCU's end.
    void cutRequest(quint8 size)
    {
        if (!link.isPortOpen() || !held.empty())
            return;
        Terminal &t = terminal();
        const int length = 200000 + size * 997;
        cutting = true;
        cutNotices.clear();
        harnessWriting = true;
        link.comPort().commandSend(std::string(size_t(length), char(0x40 | (size & 0x3f))));
        harnessWriting = false;
        // The port writes what the terminal takes, then waits.
        pump();
        midAnswer = false;
        link.closePort();
        pump();
        // What reached the GCU's end (all before this request was read already).
        qint64 received = 0;
        auto drainMaster = [&] {
            char buffer[65536];
            for (int idle = 0; idle < 3;) {
                const ssize_t n = ::read(t.master, buffer, sizeof buffer);
                if (n > 0) {
                    received += n;
                    idle = 0;
                    continue;
                }
                pollfd p{t.master, POLLIN, 0};
                idle += ::poll(&p, 1, 2) > 0 ? 0 : 1;
            }
        };
        drainMaster();
        const bool hungUp = ::ioctl(t.slave, TIOCVHANGUP) == 0;
        // Read after the hang-up too: what the terminal had taken is the
        // GCU's whatever happens to the line.
        drainMaster();
        QElapsedTimer clock;
        clock.start();
        while (link.comPort().isDraining()) {
            if (clock.elapsed() > (hungUp ? 5000 : 20000))
                broken("a request cut by a hung-up line was never given up");
            if (!hungUp)
                drainMaster();
            FuzzSupport::waitForEvents(10);
            pump();
        }
        pump();
        // The GCU's line again (a hung-up terminal is opened anew).
        ::close(t.slave);
        t.slave = ::open(t.path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        termios raw;
        if (t.slave < 0 || tcgetattr(t.slave, &raw) != 0)
            broken("the GCU's terminal did not open again after its hang-up");
        cfmakeraw(&raw);
        tcsetattr(t.slave, TCSANOW, &raw);
        cutting = false;
        // The connection is over: nothing more of it comes to the GCU.
        bytesRead = bytesWritten;
        const qint64 left = 4 + qint64(length) - received;
        QStringList expected;
        // (Without the right to hang a line up, the request went out whole.)
        if (hungUp && left > 0)
            expected << QStringLiteral("The GCU FUZZ0001 holds a cut request: its port was closed before it took "
                                       "the last %1 bytes (it read nothing for %2 s), and it will read what comes "
                                       "next as their rest. Restart the GCU (unplug it, or switch it off and on) "
                                       "before the next update.")
                            .arg(left)
                            .arg(DrainLimitSeconds);
        if (cutNotices != expected) {
            std::fprintf(stderr, "request of %d bytes, %lld reached the GCU\nexpected: %s\nshown:    %s\n", length + 4,
                         received, qPrintable(expected.join(QLatin1Char('|'))),
                         qPrintable(cutNotices.join(QLatin1Char('|'))));
            broken("a request cut on the GCU's line told to the user other than it was cut");
        }
    }

    // The GCU restarted into its application: a report that waited for it is
    // given, with the answers that came meanwhile.
    void backInApplication()
    {
        if (!reportAwaited)
            return;
        ports.productId = GcuUsb::ProductIdApplication;
        QElapsedTimer clock;
        clock.start();
        while (reportAwaited) {
            if (clock.elapsed() > 5000)
                broken("a session's report never came once its GCU was back in its application");
            FuzzSupport::waitForEvents(20);
            pump();
        }
        link.setReconnectTimeLimit(0);
    }

    void startSession()
    {
        // (A new session drops the report the last one still owes.)
        backInApplication();
        ++sessionNo;
        // Its answers are out of step from its start on such a port.
        sessions[sessionNo].metNoRequest = order.outOfStep();
        sessionRunning = true;
        RelaySession *session = link.startSession(QStringLiteral("127.0.0.1"), FuzzSupport::listener().serverPort());
        relaying = true;
        expectedUp.clear();
        heldRefusals = 0;
        toServer.clear();
        QObject::connect(session, &RelaySession::ended, [this](const QString &) {
            if (!endingSession)
                broken("a relay session ended that nothing ended");
            relaying = false;
            endConnection = connection;
        });
        QElapsedTimer clock;
        clock.start();
        while (!(session->isConnected() && FuzzSupport::listener().hasPendingConnections())) {
            if (clock.elapsed() > 5000)
                broken("a relay session never reached the update server");
            FuzzSupport::waitForEvents(5);
        }
        server.reset(FuzzSupport::listener().nextPendingConnection());
    }

    // Ends the session and judges what the server read through it: every
    // frame the GCU sent on a connection after its opening pong, but pongs,
    // and a refusal for each packet not written, in their order; nothing else.
    void endSession(const QString &why)
    {
        if (!link.session())
            return;
        endingSession = true;
        link.endSession(why);
        pump();
        endingSession = false;
        if (relaying)
            broken("a relay session went on after it was ended");
        // What the session held for the link's opening ended with it.
        held.clear();
        released.clear();
        if (!server)
            return;
        // All the relay wrote is sent before its connection closes.
        if (server->state() == QAbstractSocket::ConnectedState && !server->waitForDisconnected(5000))
            broken("an ended relay session kept its connection to the server");
        toServer += server->readAll();
        server.reset();
        Frame::Reader reader;
        reader.append(toServer);
        QByteArray frameBytes;
        std::vector<std::string> up;
        while (reader.next(&frameBytes) == Frame::Reader::FrameReady) {
            SoftwareServerResponse r;
            if (!r.ParseFromString(frameBytes.toStdString()) || !r.has_receivepacketfromgcu())
                broken("the server read something else than packets from the GCU");
            up.push_back(r.receivepacketfromgcu().data());
        }
        // The expected frames in their order, and the refusals of held
        // packets anywhere among them (all refusals are alike, so taking
        // an equal frame as the expected one is never wrong).
        std::size_t at = 0;
        int extra = 0;
        for (const std::string &frameUp : up) {
            if (at < expectedUp.size() && frameUp == expectedUp[at])
                ++at;
            else if (frameUp == refusalForServer && extra < heldRefusals)
                ++extra;
            else {
                std::fprintf(stderr, "the server read %s where %s was due (%d of %d expected read)\n",
                             QByteArray::fromStdString(frameUp).toHex().constData(),
                             at < expectedUp.size() ? QByteArray::fromStdString(expectedUp[at]).toHex().constData()
                                                    : "nothing",
                             int(at), int(expectedUp.size()));
                broken("the server read other frames of the GCU than it sent after the opening pong, or in "
                       "another order");
            }
        }
        if (at != expectedUp.size() || extra != heldRefusals) {
            std::fprintf(stderr, "the server read %d of %d frames and %d of %d refusals of held packets\n", int(at),
                         int(expectedUp.size()), extra, heldRefusals);
            broken("the server never read frames of the GCU sent after the opening pong, or refusals of its "
                   "packets");
        }
        expectedUp.clear();
        heldRefusals = 0;
    }

    void requestWritten(quint64 id, const std::string &payload)
    {
        written.push_back({id, payload, bytesWritten});
        bytesWritten += 4 + payload.size();
        order.written(id, payload);
        if (harnessWriting)
            return;
        if (!held.empty() && uploadCalling == 0)
            released.push_back(written.back());
        if (uploadCalling > 0) {
            uploadWrote(id, payload);
            return;
        }
        Command c;
        if (sessionRunning && c.ParseFromString(payload) && c.req_case() == Command::kCommand) {
            sessionCommandOf[id] = sessionNo;
            sessionPacket(written.back(), true);
        }
    }

    // A request of the running session handed to the port: a firmware
    // packet (`command`), or one of the server's packets for the GCU.
    // Counted as written once it reached the GCU's end of the line.
    void sessionPacket(const Written &w, bool command)
    {
        PendingPacket &p = pendingPackets[w.id];
        p.start = w.start;
        p.connection = connection;
        p.session = sessionNo;
        p.command = p.command || command;
        p.packet = p.packet || !command;
    }

    // The session's packets whose frame reached the GCU's end of the line
    // (what the GCU read, and what waits for it in the terminal: the
    // system took it from the port) are counted written; where the port has
    // closed (`closed`), or for an earlier connection, the others never will.
    void settlePackets(bool closed = false)
    {
        int waiting = 0;
        if (::ioctl(terminal().master, FIONREAD, &waiting) != 0)
            waiting = 0;
        const quint64 reached = bytesRead + quint64(waiting);
        for (auto it = pendingPackets.begin(); it != pendingPackets.end();) {
            const PendingPacket &p = it->second;
            SessionModel &m = sessions[p.session];
            const bool current = p.connection == connection;
            if (current && p.start < reached) {
                m.packets += p.packet ? 1 : 0;
                m.relayed += p.command ? 1 : 0;
            } else if (closed || !current) {
                m.unsent += p.command ? 1 : 0;
            } else {
                ++it;
                continue;
            }
            it = pendingPackets.erase(it);
        }
    }

    // Each step follows from the answer the order gave the step before.
    void uploadWrote(quint64 id, const std::string &payload)
    {
        if (model.state != UploadModel::Running)
            broken("an upload wrote to the GCU after its verdict");
        Command c;
        c.ParseFromString(payload);
        if (c.req_case() == Command::kPing)
            return; // asks after a late step
        if (c.req_case() == Command::kReset) {
            if (model.step != UploadModel::lastStep() || model.last != UploadModel::Ok)
                broken("an upload restarted the GCU before its last command was confirmed");
            model.resetWritten = true;
            return;
        }
        const int s = UploadModel::stepOf(c);
        if (s < 0)
            broken("an upload wrote a request that is no step of its file");
        int due = 0;
        if (model.step >= 0) {
            if (model.last == UploadModel::Ok && model.step >= 2 && firmware().commands(model.step - 2).checkpoint()
                && model.step - 2 > model.furthestCheckpoint) {
                model.furthestCheckpoint = model.step - 2;
                model.restartsWithoutProgress = 0;
            }
            if (model.last == UploadModel::Retry && model.restartsWithoutProgress++ >= UploadModel::RestartLimit)
                broken("an upload resumed more times in a row than its restart limit");
            if (model.last == UploadModel::Ok)
                due = model.step + 1;
            else if (model.last == UploadModel::Retry)
                due = UploadModel::restartOf(model.step);
            else
                broken("an upload wrote a step that no answer called for");
        }
        if (s != due)
            broken("an upload wrote another step than its last answer calls for");
        model.step = s;
        model.stepRequest = id;
        model.stepConnection = connection;
        model.last = UploadModel::NoEvent;
    }

    // What the frame in hand must be, by the harness's own order; taken at
    // the link's first word on it, before anything it sets off is written.
    void evaluate(const char *unsent)
    {
        if (!frame.expected)
            broken(unsent);
        if (frame.evaluated)
            return;
        frame.evaluated = true;
        const bool wasOutOfStep = order.outOfStep();
        frame.verdict = order.take(frame.response);
        const OrderModel::Verdict &v = frame.verdict;
        if (frame.truth != 0 && (v.fit != OrderModel::Answers || v.request != frame.truth || !v.unanswered.empty()))
            broken("the order lost the GCU's queue while every answer came in order");
        if (v.fit == OrderModel::NoRequest) {
            if ((model.state == UploadModel::Running || model.state == UploadModel::Done)
                && model.stepConnection == connection)
                model.noRequestOnItsConnection = true;
            // Until its report: on the connection it ended on (a later one
            // is none of its own).
            if (sessionRunning && (relaying || connection == endConnection))
                sessions[sessionNo].metNoRequest = true;
            return;
        }
        if (v.fit != OrderModel::Answers)
            return;
        const bool result = frame.response.resp_case() == Response::kResult;
        const int code = result ? int(frame.response.result()) : -1;
        if (model.state == UploadModel::Running && v.request == model.stepRequest) {
            model.last = !result                 ? UploadModel::Other
                         : code == 0             ? UploadModel::Ok
                         : code >= 1 && code <= 3 ? UploadModel::Retry
                                                  : UploadModel::Refused;
            model.lastOkOutOfStep = wasOutOfStep;
        }
        for (quint64 request : v.unanswered)
            if (model.state == UploadModel::Running && request == model.stepRequest)
                model.last = UploadModel::Retry;
        const auto session = sessionCommandOf.find(v.request);
        if (session != sessionCommandOf.end() && result && !wasOutOfStep) {
            if (code == 0)
                ++sessions[session->second].confirmed;
            else
                ++sessions[session->second].refused[code];
        }
    }

    void frameTaken(const std::string &payload)
    {
        // Read before the opening's pong (and not the pong): nobody's,
        // whatever bytes the link cut it from.
        if (order.awaitingPong() && !link.comPort().linkIsOpen())
            return;
        evaluate("the link read a frame the GCU did not send on this connection");
        // Passed up to the server while a session runs: every frame after
        // the connection's opening pong, but pongs.
        if (relaying && frame.verdict.fit != OrderModel::Owed && frame.response.resp_case() != Response::kPong)
            expectedUp.push_back(payload);
        if (payload != frame.payload)
            broken("the link read other bytes than the frame the GCU sent");
        if (frame.verdict.fit == OrderModel::Answers && !frame.answerSeen)
            broken("an answer in order given to no request");
        if (frame.verdict.fit == OrderModel::Report && frame.response.resp_case() == Response::kFatalError
            && !frame.noticeSeen)
            broken("a fatal error of the GCU shown to nobody");
        if (frame.unansweredSeen != frame.verdict.unanswered.size())
            broken("a pong left requests before its ping waiting");
        frame.expected = false;
    }

    // The counts a session's report gives the user, against the harness's
    // own tally of its packets: the firmware packets written, and on a
    // connection in step those accepted, refused under each code (in the
    // order of the codes) and left unanswered; each where the report says it.
    void judgeReport(const QString &result, const SessionModel &m)
    {
        auto wrong = [&result](const QString &expected) {
            std::fprintf(stderr, "report: %s\nexpected in it: %s\n", qPrintable(result), qPrintable(expected));
            broken("a session's report gives other counts than the packets its GCU answered");
        };
        if (m.relayed == 0) {
            if (!result.contains(QLatin1String("no firmware was written")))
                wrong(QStringLiteral("no firmware was written"));
            return;
        }
        if (m.metNoRequest) {
            const QString said = QStringLiteral("the %1 firmware packets written to it are out of step").arg(m.relayed);
            if (!result.contains(said))
                wrong(said);
            return;
        }
        if (result.startsWith(QLatin1String("Update finished"))) {
            const QString said = QStringLiteral("Update finished: %1 firmware packets were written").arg(m.relayed);
            if (!result.startsWith(said) || m.confirmed != m.relayed || m.unsent != 0)
                wrong(said);
            return;
        }
        if (result.contains(QLatin1String("accepted all"))) {
            const QString said = QStringLiteral("accepted all %1 firmware packets").arg(m.relayed);
            if (!result.contains(said) || m.confirmed != m.relayed || m.unsent != 0)
                wrong(said);
            return;
        }
        QString counts = QStringLiteral("%1 firmware packets were written, the GCU accepted %2")
                             .arg(m.relayed)
                             .arg(m.confirmed);
        int refusedCount = 0;
        QStringList refused;
        for (auto it = m.refused.constBegin(); it != m.refused.constEnd(); ++it) {
            refused << QStringLiteral("%1 with %2 (%3)").arg(it.value()).arg(resultNameShown(it.key())).arg(it.key());
            refusedCount += it.value();
        }
        if (!refused.isEmpty())
            counts += QStringLiteral(", refused ") + refused.join(QStringLiteral(", "));
        if (m.relayed - m.confirmed - refusedCount > 0)
            counts += QStringLiteral(", left %1 unanswered").arg(m.relayed - m.confirmed - refusedCount);
        // Never sent: no part of what was written.
        if (m.unsent > 0)
            counts += m.unsent == 1 ? QStringLiteral("; 1 was held back unsent")
                                    : QStringLiteral("; %1 were held back unsent").arg(m.unsent);
        // Within brackets, or after the reason and before what the GCU runs.
        if (!result.contains(QLatin1Char('(') + counts + QLatin1Char(')'))
            && !result.contains(QStringLiteral(": ") + counts + QLatin1Char(';')))
            wrong(counts);
    }

    void checkAfterStep()
    {
        if (link.isPortOpen() && link.comPort().linkIsOpen() == order.awaitingPong())
            broken("the link and the order disagree on whether the connection's opening pong came");
        if (model.state == UploadModel::Running && model.noRequestOnItsConnection)
            broken("an upload runs on after an answer to no request");
        settlePackets();
        if (const RelaySession *s = link.session()) {
            const SessionModel &m = sessions[sessionNo];
            int refused = 0;
            for (int n : s->firmwareCommandsRefused())
                refused += n;
            if (s->firmwareCommandsAccepted() > m.confirmed)
                broken("the relay tally counts an answer that no answer in step gave its packets");
            if (!m.metNoRequest && s->firmwareCommandsAccepted() != m.confirmed)
                broken("the relay tally misses an answer in step to its packets");
            if (s->firmwareCommandsAccepted() + refused > s->firmwareCommandsRelayed())
                broken("the relay tally counts more answers than packets");
            // Each count against the harness's own, not only their sum.
            if (s->firmwareCommandsRelayed() != m.relayed)
                broken("the relay counts other firmware packets written than the port wrote");
            if (s->packetsWritten() != m.packets)
                broken("the relay counts other packets written than reached the GCU");
            if (s->firmwareCommandsUnsent() != m.unsent + int(std::count_if(pendingPackets.cbegin(),
                                                                            pendingPackets.cend(), [this](const auto &p) {
                                                                                return p.second.session == sessionNo
                                                                                       && p.second.command;
                                                                            })))
                broken("the relay counts other firmware packets unsent than never reached the GCU");
            if (!m.metNoRequest && s->firmwareCommandsRefused() != m.refused)
                broken("the relay tally counts other refusals, or under other codes, than the answers in step gave");
        }
    }

    // The GCU answers its oldest request read, as the protocol asks.
    // `choice`: mostly success, sometimes a refusal or an error to resume
    // from; from 0xe0 on each code of the schema and some beyond, from 0xf0
    // on `any`.
    void answerOldest(quint8 choice, qint32 any = 0)
    {
        if (read.empty())
            return;
        const Read r = read.front();
        read.pop_front();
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
            code = choice >= 0xf0   ? any
                   : choice >= 0xe0 ? resultCodes[choice & 15]
                   : choice % 8 < 5 ? 0
                                    : (choice % 8 == 5 ? 1 : (choice % 8 == 6 ? 3 : 101));
            a.set_result(static_cast<CommandResult>(code));
            break;
        }
        lastAnswer = a.SerializeAsString();
        send(lastAnswer, r.id);
    }

    // Writes one frame of the GCU and waits until the link has read it.
    // `answers`: the request the GCU answers with it (0: none).
    void send(const std::string &payload, quint64 answers)
    {
        if (!link.isPortOpen())
            return;
        if (cut) {
            // The GCU's frame stays cut on this connection: what follows
            // would be read as its rest. The answer is lost, as a drop.
            exact = false;
            return;
        }
        frame = FrameCheck();
        frame.expected = true;
        frame.response.ParseFromString(payload); // read as the link reads it
        frame.payload = payload;
        frame.truth = exact ? answers : 0;
        if (midAnswer || order.awaitingPong()) {
            if (!(frame.response.resp_case() == Response::kPong && order.isOpeningPing(frame.response.pong().seq_no()))) {
                // Before the opening's pong nothing the GCU sends is the
                // link's: behind the rest of someone else's answer, or of
                // bytes that are no answer, where a frame begins is found
                // only by the pong. The link may keep its bytes unread, or
                // read them as someone else's, cut elsewhere.
                frame.truth = 0;
                if (midAnswer)
                    exact = false;
                writeAll(Frame::encode(QByteArray::fromStdString(payload)));
                waitRead("the link never read the GCU's bytes");
                frame.expected = false;
                return;
            }
            midAnswer = false;
        }
        writeAll(Frame::encode(QByteArray::fromStdString(payload)));
        QElapsedTimer clock;
        clock.start();
        while (frame.expected && link.isPortOpen()) {
            if (clock.elapsed() > 5000)
                broken("the link never read a frame of the GCU");
            // A turn of the event loop once the frame is in the terminal.
            waitReadable(5);
            pump();
        }
        // The port closed under it: the frame is dropped at the next opening.
        frame.expected = false;
    }

    // The GCU stops in the middle of a frame (a reset, a cable pulled): the
    // link holds its beginning. A new connection starts afresh; that
    // beginning is no part of the first frame it reads.
    void cutFrame(quint8 at)
    {
        if (!link.isPortOpen() || cut)
            return;
        Response r;
        r.set_version(1);
        r.mutable_fatalerror()->set_message("cut short");
        const QByteArray bytes = Frame::encode(r);
        writeAll(bytes.left(1 + at % (bytes.size() - 1)));
        cut = true;
        exact = false;
        // Read by the link, not left in the terminal (an opening drops that).
        waitRead("the link never read the GCU's bytes");
    }

    // Answers the GCU sends while the link's port is closed: they wait in the
    // terminal, and no later connection may read them.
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
            pump();
            ::usleep(100);
        }
    }

    static void waitReadable(int ms)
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
            pump();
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
        }
    }

    GcuPorts ports;
    LoaderLink link;
    Feedback feedback;
    std::unique_ptr<FirmwareUploadProcedure> upload;
    UploadModel model;
    int uploadCalling = 0;
    bool harnessWriting = false;

    // The GCU's side: what it was sent, what it read and has yet to answer.
    std::vector<Written> written;
    std::size_t readCount = 0;
    std::deque<Read> read;
    Frame::Reader gcuReader;
    quint64 bytesWritten = 0;
    quint64 bytesRead = 0;
    std::string lastAnswer;
    quint32 lastPing = 0;
    bool openedInBootloader = false;
    // Every answer on this connection came in order: the GCU knows which
    // request each answers, and the order must agree.
    bool exact = true;
    // A frame of the GCU was cut on this connection.
    bool cut = false;

    OrderModel order;
    int connection = 0;
    FrameCheck frame;

    int sessionNo = 0;
    bool sessionRunning = false;
    // A session ended and its report waits for the GCU to restart; the
    // connection it ended on.
    bool reportAwaited = false;
    int endConnection = -1;
    // A request is being cut (OpCutRequest), and what the user was told.
    bool cutting = false;
    QStringList cutNotices;
    // The harness's own account of its session: begun and not ended by it.
    bool relaying = false;
    bool endingSession = false;
    std::unique_ptr<QTcpSocket> server;
    QByteArray toServer;
    std::vector<std::string> expectedUp;
    // Refusals of packets the relay held for the link's opening.
    int heldRefusals = 0;
    std::map<int, SessionModel> sessions;
    std::map<quint64, int> sessionCommandOf;
    // Packets of the server sent while the link waited for its opening's
    // pong, and what the relay wrote since.
    struct Held {
        std::string data;
        bool allowed;
    };
    std::vector<Held> held;
    std::vector<Written> released;
    // The connection began inside the rest of an ended link's answer, and
    // its opening's pong has not come yet.
    bool midAnswer = false;
};

void Feedback::procedureDone()
{
    m_harness.uploadDone();
}

void Feedback::procedureFailed(const QString &)
{
    m_harness.uploadFailed();
}

void Feedback::procedureNotConfirmed(const QString &)
{
    m_harness.uploadNotConfirmed();
}

} // namespace

void fuzzLoaderLink(const QByteArray &input)
{
    dropOutputGoingNowhere();
    const TemporaryInMemory temporary;
    {
        Input in{input};
        Harness harness;
        harness.run(in);
    }
    pump();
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
    // (A session's report awaited while the GCU restarts, with late answers
    // of key steps and commands, and a request cut on a hung-up line, are
    // no seeds: a fifth of a second and more each, which every input the
    // fuzzer made of them would cost too. They are replayed on every test
    // run from tests/fuzz/crashes/loaderlink/: report-*, request-cut-*.)
    return {
        // An upload answered in order, with the link's pings beside it.
        ops({OpOpen, 1, OpAnswer, 0, OpUpload, OpAnswer, 0, OpAnswer, 0, OpOwnRequest, 0, 1, OpAnswer, 0, OpAnswer, 0, OpAnswer,
             0, OpAnswer, 0, OpAnswer, 0, OpAnswer, 0, OpAnswer, 0, OpAnswer, 0, OpAnswer, 0}),
        // An extra ok in the middle of an upload, then a refused step.
        ops({OpOpen, 1, OpAnswer, 0, OpUpload, OpAnswer, 0, OpAnswer, 0, OpAnswer, 0, OpStray, 0, OpAnswer, 6, OpAnswer, 0,
             OpAnswer, 0, OpAnswer, 0, OpAnswer, 0, OpAnswer, 0, OpAnswer, 0, OpAnswer, 0}),
        // A dropped step found by a pong.
        ops({OpOpen, 1, OpAnswer, 0, OpUpload, OpAnswer, 0, OpAnswer, 0, OpDrop, OpOwnRequest, 0, 2, OpAnswer, 0, OpAnswer, 0,
             OpAnswer, 0}),
        // A relay session's packets answered, with a repeated answer.
        ops({OpOpen, 0, OpServerPacket, 0, 1, OpServerPacket, 1, 2, OpServerPacket, 0, 3, OpAnswer, 0, OpAnswer, 0,
             OpRepeat, OpAnswer, 0, OpEndSession}),
        // Pongs, requests that do not parse, fatal errors and CAN frames.
        ops({OpOpen, 0, OpOwnRequest, 0, 1, OpOwnRequest, 1, 0, OpAnyRequest, 3, 0x3a, 0x02, 0x08, OpOwnRequest, 0,
             2, OpReport, 1, OpAnswer, 0, OpReport, 0, 0, 0, 1, 0x23, 0, 0, 0, 7, OpAnswer, 0, OpAnswer, 0, OpAnswer,
             0, OpAnyFrame, 2, 0x18, 0x05}),
        // Answers sent while the port is closed, then a new opening.
        ops({OpOpen, 0, OpOwnRequest, 2, 0, OpClose, OpAnswerClosed, 2, OpOpen, 0, OpOwnRequest, 0, 3, OpAnswer, 0,
             OpStray, 0}),
        // A whole upload, a second one after a new opening with answers of the
        // first connection left in the terminal, and a stray answer after it.
        ops({OpOpen, 1, OpAnswer, 0, OpUpload, OpServe, 15, OpClose, OpAnswerClosed, 2, OpOpen, 1, OpAnswer, 0, OpUpload, OpServe, 3,
             OpAnswer, 5, OpServe, 15, OpStray, 0}),
        // A request dropped, found by a pong; then three requests wait and are
        // answered in order: each answer still goes to the oldest.
        ops({OpOpen, 0, OpOwnRequest, 2, 0, OpOwnRequest, 0, 1, OpDrop, OpAnswer, 0, OpOwnRequest, 1, 0,
             OpOwnRequest, 2, 0, OpOwnRequest, 3, 5, OpAnswer, 0, OpAnswer, 0, OpAnswer, 0}),
        // The same in an upload: a step dropped and sent again, with two of
        // the window's requests beside it.
        ops({OpOpen, 1, OpAnswer, 0, OpUpload, OpServe, 1, OpDrop, OpOwnRequest, 0, 1, OpServe, 1, OpOwnRequest, 3, 7,
             OpOwnRequest, 2, 0, OpServe, 15}),
        // A pong answered twice in the middle of an upload: it ends not
        // confirmed, whatever follows.
        ops({OpOpen, 1, OpAnswer, 0, OpUpload, OpServe, 2, OpOwnRequest, 0, 1, OpAnswer, 0, OpAnswer, 0, OpRepeat, OpServe, 15}),
        // A pong answered twice during a relay session: its packets' answers
        // confirm nothing after it.
        ops({OpOpen, 0, OpOwnRequest, 0, 2, OpServerPacket, 0, 1, OpAnswer, 0, OpRepeat, OpAnswer, 0,
             OpServerPacket, 0, 2, OpAnswer, 0, OpEndSession}),
        // Write errors (answer choice 5) on the public key: the upload resumes
        // from its start up to its restart limit, then gives up.
        ops({OpOpen, 1, OpAnswer, 0, OpUpload, OpAnswer, 5, OpAnswer, 5, OpAnswer, 5, OpAnswer, 5}),
        // Write errors in the commands: resumed from the last checkpoint
        // (commands 0 and 4); an accepted new checkpoint starts the count
        // again, so the upload is done after more errors than the limit.
        ops({OpOpen, 1, OpAnswer, 0, OpUpload, OpServe, 2, OpServe, 0, OpAnswer, 5, OpServe, 2, OpAnswer, 6, OpServe, 3,
             OpServe, 0, OpAnswer, 5, OpAnswer, 6, OpAnswer, 5, OpServe, 15}),
        // A write error after checkpoint command 4 was accepted, resumed from
        // it and the checkpoint accepted again, and again: a checkpoint
        // accepted a second time is no progress, so the upload gives up at
        // its restart limit.
        ops({OpOpen, 1, OpAnswer, 0, OpUpload, OpServe, 6, OpAnswer, 5, OpAnswer, 0, OpAnswer, 5, OpAnswer, 0, OpAnswer, 5,
             OpAnswer, 0, OpAnswer, 5, OpAnswer, 0, OpAnswer, 0}),
        // Requests left unanswered as the port closes are owed to it: the next
        // opening takes a firmware id as the one owed and the pong of its own
        // ping as ending what was owed; after a restart written, nothing is owed.
        ops({OpOpen, 0, OpOwnRequest, 1, 0, OpOwnRequest, 0, 1, OpClose, OpOpen, 0, OpOwnRequest, 1, 0, OpAnswer, 0,
             OpOwnRequest, 0, 2, OpAnswer, 0, OpOwnRequest, 1, 0, OpOwnRequest, 6, 0, OpClose, OpOpen, 0,
             OpOwnRequest, 1, 0, OpAnswer, 0}),
        // A frame of the GCU cut short in its body, then in its length, and the
        // port opened again each time: the pongs after it read whole.
        ops({OpOpen, 0, OpOwnRequest, 0, 1, OpCutFrame, 6, OpAnswer, 0, OpOpen, 0, OpOwnRequest, 0, 2, OpAnswer, 0,
             OpCutFrame, 1, OpClose, OpOpen, 1, OpOwnRequest, 0, 3, OpAnswer, 0}),
        // A relay session on a GCU that still answers someone else before
        // its opening pong: that frame never reaches the server; then a
        // firmware id answer that does, a kind the relay refuses
        // (candumpStart) and one it writes (getModuleKey).
        ops({OpOpen, 0, OpServerPacket, 2, 0, OpAnyFrame, 2, 0x18, 0x05, OpAnswer, 0, OpAnswer, 0, OpServerPacket,
             4, 9, OpServerPacket, 4, 6, OpAnswer, 0, OpEndSession}),
        // Two pings whose numbers differ only above their low 16 bits, the
        // first dropped by the GCU: the pong goes to the second.
        ops({OpOpen, 0, OpAnswer, 0, OpOwnRequest, 0, 0x10, OpOwnRequest, 0, 0, OpDrop, OpAnswer, 0}),
        // Codes of the whole range: a flash erase error resumes an upload;
        // the relay tallies refusals of its packets under each code, also
        // one of no name.
        ops({OpOpen, 1, OpAnswer, 0, OpUpload, OpServe, 2, OpAnswer, 0xe2, OpServe, 15}),
        // The port opened while the rest of an ended link's answer still
        // comes: a packet of the server and a request of the window's wait
        // behind it, the server's until the opening's pong.
        ops({OpOpenInside, 0, 40, OpServerPacket, 2, 0, OpOwnRequest, 1, 0, OpAnswer, 0, OpAnswer, 0, OpAnswer, 0,
             OpEndSession}),
        // The first pong misnumbered, the firmware id behind it someone
        // else's; the opening's next ping opens the link, and an upload runs.
        ops({OpOpen, 1, OpOwnRequest, 1, 0, OpWrongPong, OpAnswer, 0, OpPingAgain, OpAnswer, 0, OpUpload, OpServe,
             15}),
        // The first pong lost, a packet of the server held meanwhile.
        ops({OpOpen, 0, OpDrop, OpServerPacket, 0, 1, OpPingAgain, OpAnswer, 0, OpAnswer, 0, OpEndSession}),
        ops({OpOpen, 0, OpAnswer, 0, OpServerPacket, 0, 1, OpAnswer, 0xe2, OpServerPacket, 0, 2, OpAnswer, 0xe3,
             OpServerPacket, 0, 3, OpAnswer, 0xf0, 0x80, 0, 0, 1, OpEndSession}),
        // Seeds that start deep, where random inputs take long to get (an
        // upload starts only once the opening's pong came): an upload
        // through every kind of restart to its end (a write error on a key,
        // a verify error on a command, a step lost and found by a pong), the
        // port opened again with answers of the last connection left
        // waiting, and a second upload to its end.
        ops({OpOpen, 1, OpAnswer, 0, OpUpload, OpServe, 0, OpAnswer, 5, OpServe, 2, OpAnswer, 6, OpServe, 4, OpDrop,
             OpOwnRequest, 0, 1, OpAnswer, 0, OpServe, 15, OpClose, OpAnswerClosed, 1, OpOpen, 1, OpAnswer, 0,
             OpUpload, OpServe, 1, OpAnswer, 5, OpServe, 15, OpStray, 0}),
        // Uploads to their end on connections opened again, each in the
        // mode it was opened in: the GCU first in its application, then in
        // its bootloader after a write error on the public key, inside the
        // rest of an ended link's answer, after the port closed in the
        // middle of an upload; then in its application again, where no
        // upload may begin.
        ops({OpOpen, 0, OpAnswer, 0, OpOwnRequest, 1, 0, OpAnswer, 0, OpOpen, 1, OpAnswer, 0, OpUpload, OpAnswer, 5, OpServe, 15, OpOpenInside, 1, 40, OpAnswer, 0, OpUpload,
             OpServe, 3, OpAnswer, 6, OpServe, 15, OpOpen, 1, OpAnswer, 0, OpUpload, OpServe, 3, OpClose, OpOpen, 1,
             OpAnswer, 0, OpUpload, OpServe, 15, OpServe, 15, OpOpen, 0, OpAnswer, 0, OpUpload, OpServe, 3}),
        // A relay session's whole update: packets accepted, refused under a
        // code, left unanswered (found by a pong), the session ended and its
        // report given; a second session after the port opened again in the
        // bootloader; fatal errors of a generated text around the notice's
        // bound (one with characters that turn or hide text) and of the
        // input's bytes beyond ASCII (a right-to-left override among them).
        ops({OpOpen, 0, OpServerPacket, 2, 0, OpAnswer, 0, OpAnswer, 0, OpServerPacket, 0, 1, OpAnswer, 0,
             OpServerPacket, 0, 2, OpAnswer, 0xe3, OpServerPacket, 0, 3, OpDrop, OpServerPacket, 1, 5, OpAnswer, 0,
             OpServerPacket, 0, 4, OpAnswer, 0, OpEndSession, OpClose, OpOpen, 1, OpAnswer, 0, OpServerPacket, 0, 6,
             OpAnswer, 0, OpEndSession, OpReport, 3, OpReport, 0x57, OpReport, 0x0b, OpReport, 0x07, OpReport, 0x1b,
             OpReport, 0x1f, OpReport, 0x97, OpReport, 1, 9, 'a', ' ', 0xc3, 0xa9, '\t', 0xf0, 0x9f, 0x98, 0x80,
             OpReport, 1, 7, 'S', 'I', 'M', 0xe2, 0x80, 0xae, '1'}),
    };
}
