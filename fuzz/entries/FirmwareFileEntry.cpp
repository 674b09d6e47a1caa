// A firmware file chosen in the offline uploader: read and checked, and when
// it is accepted, written to a GCU in bootloader mode that answers each step
// as the input says (success unless told otherwise), as far as the file and
// the answers lead the upload.
//
// Input: the file's bytes, judged by the harness's own rules (it must be
// accepted when it parses as a firmware file with both keys, a command, and
// every command's request within a frame of 4 MiB, and then reach the GCU
// request by request as the file holds it; refused otherwise); or, when the
// first byte is 0xff, a file the harness writes itself from the rest (see
// writeFirmware()): a version and command indexes over their whole range,
// keys and commands of the lengths and bytes it chooses, sometimes without
// a key or a command, sometimes cut short or with bytes after it; or, for
// the input 0xfe and one byte, one of the few files with a large command
// (a sixteenth of a frame; a request a byte over what a frame holds), or the
// input FrameLimitTag and one byte, one whose request is exactly what a
// frame holds or a byte under. In a file the harness writes, the bytes past
// what it reads are the GCU's answers to the steps in turn (see
// stepAnswers): an error of writing resumes the upload from the keys or the
// last checkpoint, up to its restart limit, any other ends it with a reason
// naming the step and the answer. A
// file the harness knows whole must be accepted and reach the GCU as
// written: the firmware public key, the AES key, every
// command's bytes in the file's order, then the reset, with the progress
// the window shows after each accepted step (of the keys, the commands and
// the reset, one part each; whole only when done); a file it spoiled must
// be refused with a reason, and an upload of it writes nothing to the GCU
// and shows no progress.

#include "FuzzSupport.h"
#include "FuzzTargets.h"

#include "PtyPort.h"
#include "UpdateServerSimulator.h"

#include "loader/CommandsSender.h"
#include "loader/ComPort.h"
#include "loader/FirmwareUploadProcedure.h"
#include "loader/IProcedureFeedback.h"

#include "commands.pb.h"
#include "firmwareFile.pb.h"

#include <QElapsedTimer>

#include <cstdio>
#include <iostream>
#include <utility>
#include <poll.h>

namespace {

class Feedback : public IProcedureFeedback
{
public:
    void updateProgress(int done, int total) override { progress << qMakePair(done, total); }
    QList<QPair<int, int>> progress;
    void procedureDone() override { ended = done = true; }
    void procedureFailed(const QString &why) override
    {
        ended = true;
        reason = why;
    }
    bool ended = false;
    QString reason;
    bool done = false;
};

QList<std::string> framesOf(const QByteArray &bytes, int *rest);

// A bootloader on a pseudo-terminal, opened once: the upload writes to it,
// and what reaches the GCU's end is kept.
struct Bootloader {
    PtyPort pty;
    ComPort port;
    QByteArray received;
};

Bootloader &bootloader()
{
    static Bootloader *b = nullptr;
    if (!b) {
        b = new Bootloader;
        b->pty.open();
        QObject::connect(&b->pty, &PtyPort::received, &b->pty, [](const QByteArray &bytes) { bootloader().received += bytes; });
        PortEntry entry;
        entry.path = b->pty.slavePath();
        entry.hasIds = true;
        entry.vendorId = GcuUsb::VendorId;
        entry.productId = GcuUsb::ProductIdBootloader;
        entry.serialNumber = QStringLiteral("FUZZ0001");
        b->port.open(entry);
        // The link's opening ping goes first, before any input's requests:
        // what each input judges begins after it.
        QElapsedTimer clock;
        clock.start();
        int rest = 0;
        while (framesOf(b->received, &rest).isEmpty() && clock.elapsed() < 5000) {
            ::poll(nullptr, 0, 1);
            FuzzSupport::drainEvents();
        }
        const QList<std::string> opening = framesOf(b->received, &rest);
        Command ping;
        if (opening.size() != 1 || rest != 0 || !ping.ParseFromString(opening.first())
            || ping.req_case() != Command::kPing)
            FuzzSupport::fault("the bootloader's port was opened without the link's ping first");
        b->received.clear();
        b->port.requests().clear();
    }
    return *b;
}

struct Bytes {
    const QByteArray &bytes;
    int at = 1;
    quint8 byte() { return at < bytes.size() ? quint8(bytes.at(at++)) : 0; }
    // Bytes of keys and commands: from a generator the input seeds, so that
    // every key and command holds bytes of its own.
    quint32 state = 1;
    std::string take(int n)
    {
        std::string out;
        for (int i = 0; i < n; ++i) {
            state = state * 1103515245u + 12345u;
            out.push_back(char(state >> 16));
        }
        return out;
    }
};

// A frame holds 4 MiB of request: a command whose request (its data in the
// envelope the sender puts around it) is longer cannot be sent.
constexpr size_t FrameHolds = 4 * 1024 * 1024;

// The requests an upload of `f` writes, in order, and the progress it
// shows; false when the file must be refused: a key missing, no command,
// or a command whose request no frame holds.
bool uploadOf(const FirmwareFile &f, QList<std::string> *requests, QList<QPair<int, int>> *progress)
{
    if (f.firmwarepublickey().empty() || f.aeskey().empty() || f.commands_size() == 0)
        return false;
    auto request = [](auto set) {
        Command c;
        c.set_version(1);
        set(c);
        return c.SerializeAsString();
    };
    QList<std::string> out;
    out << request([&](Command &c) { c.mutable_firmwarepublickey()->set_data(f.firmwarepublickey()); });
    out << request([&](Command &c) { c.mutable_aeskey()->set_data(f.aeskey()); });
    for (const FirmwareCommand &command : f.commands()) {
        out << request([&](Command &c) { c.mutable_command()->set_data(command.data()); });
        if (out.last().size() > FrameHolds)
            return false;
    }
    out << request([](Command &c) { c.mutable_reset(); });
    *requests = out;
    // Parts: the two keys, each command, the reset. Each accepted step
    // shows the parts written up to the step in hand: the public key taken,
    // 1; the AES key, 2; command i, 3 + i, the last one taking the reset
    // with it to the whole.
    const int total = f.commands_size() + 3;
    progress->clear();
    for (int done = 1; done < f.commands_size() + 2; ++done)
        *progress << qMakePair(done, total);
    *progress << qMakePair(total, total);
    return true;
}

// The file and the requests its upload must write, or none when spoiled.
struct Written {
    QByteArray file;
    bool whole = true;
    QList<std::string> requests;
    QList<QPair<int, int>> progress;
    // What the GCU answers each step, in order (past the list: ok), and
    // what the upload must then come to: done, or failed with a reason
    // that names the step and the answer.
    QList<int> answers;
    bool done = true;
    QString failedWith;
};

// The GCU's answers to steps past a built file's bytes, one byte each: below
// 0xc0 ok, then every code of the schema and beyond it, each by its name
// as the user reads it (stated here apart from the upload's own names).
struct StepAnswer {
    int code;
    const char *shown;
};
const StepAnswer stepAnswers[] = {
    {1, "flashWriteError (1)"},      {2, "flashEraseError (2)"},         {3, "verifyError (3)"},
    {4, "certificateError (4)"},     {5, "commandDecodeError (5)"},      {6, "contentDecodeError (6)"},
    {7, "aesKeyError (7)"},          {8, "aesPublicKeyError (8)"},       {9, "aesPrivateKeyError (9)"},
    {10, "aesNotInitializedError (10)"}, {11, "aesDecryptError (11)"}, {50, "memoryError (50)"},
    {100, "fatalError (100)"},       {101, "notSupported (101)"},        {12, "result 12"},
    {-1, "result -1"},               {2147483647, "result 2147483647"}, {-2147483647 - 1, "result -2147483648"},
};
constexpr int StepAnswerCount = int(sizeof stepAnswers / sizeof stepAnswers[0]);
// Errors of writing (a write, erase or verify error) resume the upload: the
// keys from the public key, a command from the last checkpoint command
// written (the first command counts as one); five times in a row at most,
// a checkpoint command accepted that was not accepted before starting the
// count again. Any other answer ends it.
constexpr int RestartLimit = 5;

QString shownAnswer(int code)
{
    for (const StepAnswer &a : stepAnswers)
        if (a.code == code)
            return QString::fromLatin1(a.shown);
    return QStringLiteral("result %1").arg(code);
}

// The requests, progress and verdict of an upload of `f` whose steps the
// GCU answers with `answers` (then ok), by the rules above; `requests`
// holds, as uploadOf() gives it, the keys, each command and the reset.
void answeredUpload(const FirmwareFile &f, Written *w)
{
    const QList<std::string> steps = w->requests; // keys, commands, reset
    const int n = f.commands_size();
    const int total = n + 3;
    w->requests.clear();
    w->progress.clear();
    int step = 0; // 0 public key, 1 AES key, 2 + i command i
    int checkpoint = 0;
    int restartsInARow = 0;
    int furthestAccepted = -1;
    for (int k = 0;; ++k) {
        if (step >= 2 && f.commands(step - 2).checkpoint())
            checkpoint = step - 2;
        w->requests << steps.at(step);
        const int code = w->answers.value(k, 0);
        if (code == 0) {
            if (step >= 2 && f.commands(step - 2).checkpoint() && step - 2 > furthestAccepted) {
                furthestAccepted = step - 2;
                restartsInARow = 0;
            }
            if (step == n + 1) {
                w->requests << steps.last();
                w->progress << qMakePair(total, total);
                w->done = true;
                return;
            }
            ++step;
            w->progress << qMakePair(step, total);
            continue;
        }
        w->done = false;
        const QString stepName = step == 0   ? QStringLiteral("the firmware public key")
                                 : step == 1 ? QStringLiteral("the AES key")
                                             : QStringLiteral("firmware command %1").arg(step - 2);
        const QString left = step >= 2 ? QStringLiteral("The firmware is incomplete")
                                       : QStringLiteral("No firmware was written");
        if (code >= 1 && code <= 3) {
            if (restartsInARow >= RestartLimit) {
                w->failedWith = QStringLiteral("Gave up after %1 restarts: the GCU answered %2. %3")
                                    .arg(RestartLimit)
                                    .arg(shownAnswer(code), left);
                return;
            }
            ++restartsInARow;
            step = step >= 2 ? 2 + checkpoint : 0;
            continue;
        }
        w->failedWith = QStringLiteral("The GCU refused %1 with %2. %3").arg(stepName, shownAnswer(code), left);
        return;
    }
}

// The few files with a large command (many pieces of the terminal long),
// so that no input the fuzzer makes costs that much: for the input 0xfe and
// one byte, a command of a sixteenth of a frame, or one whose request is a
// byte more than a frame holds (refused before anything is written); for
// the input FrameLimitTag and one byte, one whose request fills a frame
// exactly, or one a byte short of it (each written whole, seconds through
// the terminal: behind a tag that a mutation of it breaks, so that the
// fuzzer does not keep writing them; replayed from the test fixtures).
QByteArray largeCommandFile()
{
    return QByteArray::fromHex("ff0102010808040303 01ff000201");
}
constexpr int LargeFiles = 2;
const QByteArray FrameLimitTag = QByteArrayLiteral("\xfe" "a command at a frame's limit");
constexpr int FrameLimitFiles = 2;

// Which large file the input names: 0 none, 1 and 2 after 0xfe, 3 (a frame
// whole) and 4 (a byte under) after the tag.
int largeFileOf(const QByteArray &input)
{
    if (input.size() == 2 && uchar(input.at(0)) == 0xfe)
        return 1 + uchar(input.at(1)) % LargeFiles;
    if (input.size() == FrameLimitTag.size() + 1 && input.startsWith(FrameLimitTag))
        return 1 + LargeFiles + uchar(input.at(input.size() - 1)) % FrameLimitFiles;
    return 0;
}

// The request length of the large command of large file `large` (from 2).
size_t largeRequest(int large)
{
    return large == 2 ? FrameHolds + 1 : large == 3 ? FrameHolds : FrameHolds - 1;
}

// The data of a command whose request is `requestBytes` long.
std::string commandOfRequest(size_t requestBytes)
{
    Command c;
    c.set_version(1);
    c.mutable_command()->set_data(std::string(requestBytes - 64, 'x'));
    const size_t envelope = c.ByteSizeLong() - (requestBytes - 64);
    return std::string(requestBytes - envelope, char(0x5a));
}

Written writeFirmware(const QByteArray &input, int large)
{
    Bytes in{input};
    const quint8 how = in.byte();
    in.state = in.byte();
    FirmwareFile f;
    // Version and indexes over their whole range: nothing reads them.
    const quint8 version = in.byte();
    f.set_version(version < 200 ? version : quint32(version) * 16777259u);
    f.set_firmwarepublickey(in.take(in.byte() % 80));
    f.set_encryptionpublickey(in.take(in.byte() % 80));
    f.set_aeskey(in.take(in.byte() % 40));
    const int commands = in.byte() % 24;
    // (From the version, so that the bytes that follow keep their places.)
    const quint32 indexBase = f.version() * 2654435761u;
    bool madeLarge = false;
    for (int i = 0; i < commands; ++i) {
        FirmwareCommand *c = f.add_commands();
        c->set_index(indexBase + uint32_t(i));
        const quint8 size = in.byte();
        // In a large file, its first command of 255 bytes is the large one,
        // many pieces of the terminal long.
        if (large > 0 && size == 255 && !std::exchange(madeLarge, true))
            c->set_data(large == 1 ? std::string(FrameHolds / 16, char(i)) : commandOfRequest(largeRequest(large)));
        else
            c->set_data(in.take(size));
        c->set_checkpoint(in.byte() & 1);
    }
    Written w;
    w.file = QByteArray::fromStdString(f.SerializeAsString());
    w.whole = uploadOf(f, &w.requests, &w.progress);
    // The bytes past the file's: the GCU's answers to the steps.
    while (in.at < input.size()) {
        const quint8 b = in.byte();
        w.answers << (b < 0xc0 ? 0 : stepAnswers[(b - 0xc0) % StepAnswerCount].code);
    }
    if (w.whole)
        answeredUpload(f, &w);
    switch (how % 8) {
    case 6: // cut short: its last field, whatever it is, ends early
        w.file.chop(1);
        w.whole = false;
        break;
    case 7: // bytes after it that are no field
        w.file.append(char(0x07));
        w.whole = false;
        break;
    default:
        break;
    }
    if (!w.whole) {
        w.requests.clear();
        w.progress.clear();
        w.done = false;
    }
    return w;
}

// The frames that reached the GCU, cut by the framing: a length of four bytes,
// least significant first, then that many bytes.
QList<std::string> framesOf(const QByteArray &bytes, int *rest)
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
    *rest = bytes.size() - at;
    return frames;
}

} // namespace

void fuzzFirmwareFile(const QByteArray &input)
{
    Bootloader &b = bootloader();
    const int large = largeFileOf(input);
    const bool built = large > 0 || (!input.isEmpty() && uchar(input.at(0)) == 0xff);
    Written written;
    if (built) {
        written = writeFirmware(large > 0 ? largeCommandFile() : input, large);
    } else {
        // Any bytes: the file is read as the firmware file's schema reads it,
        // then judged and uploaded by the harness's own rules.
        written.file = input;
        FirmwareFile f;
        written.whole = !input.isEmpty() && f.ParseFromArray(input.constData(), input.size())
                        && uploadOf(f, &written.requests, &written.progress);
        written.done = written.whole;
    }
    b.received.clear();
    // The transport dumps what it sends: tens of megabytes for a request
    // of a frame's size, silenced while it is written.
    struct Silence {
        std::streambuf *kept = nullptr;
        explicit Silence(bool on) { if (on) kept = std::cout.rdbuf(nullptr); }
        ~Silence() { if (kept) std::cout.rdbuf(kept); }
    } silence(large >= 2);
    CommandsSender sender(b.port);
    Feedback feedback;
    const QString path = FuzzSupport::scratchFile(QStringLiteral("input.enc"), written.file);
    FirmwareUploadProcedure upload(path.toStdString(), sender, feedback);
    if (upload.isValid() != written.whole)
        FuzzSupport::fault(written.whole ? "a whole firmware file refused" : "a spoiled firmware file accepted");
    if (!upload.isValid() && upload.error().isEmpty())
        FuzzSupport::fault("a firmware file refused without a reason");
    upload.start();
    // Keys, every command, the final reset: one answer each, and a bound in
    // case a file could keep the upload going.
    for (int step = 0; step < written.answers.size() + upload.commandCount() + 8 && upload.isRunning(); ++step)
        upload.commandRsult(FirmwareCommandResult(written.answers.value(step, 0)));
    upload.stop();
    if (feedback.done != written.done) {
        std::fprintf(stderr, "expected: %s\nreported: %s\n",
                     written.done ? "done" : qPrintable(written.failedWith),
                     feedback.done ? "done" : qPrintable(feedback.reason));
        FuzzSupport::fault(written.whole ? "an upload called done other than the GCU's answers allow"
                                         : "an upload called done other than its file allows");
    }
    if (written.whole && !written.done && !feedback.reason.startsWith(written.failedWith)) {
        std::fprintf(stderr, "expected: %s\nreported: %s\n", qPrintable(written.failedWith),
                     qPrintable(feedback.reason));
        FuzzSupport::fault("an upload failed with another reason than the GCU's answer gives");
    }
    if (feedback.progress != written.progress) {
        auto text = [](const QList<QPair<int, int>> &list) {
            QStringList parts;
            for (const auto &p : list)
                parts << QStringLiteral("%1/%2").arg(p.first).arg(p.second);
            return parts.join(QLatin1Char(' '));
        };
        std::fprintf(stderr, "progress expected: %s\nshown: %s\n", qPrintable(text(written.progress)),
                     qPrintable(text(feedback.progress)));
        FuzzSupport::fault("an upload showed other progress than its accepted steps");
    }
    // What the upload wrote reaches the GCU's end.
    qint64 expectedBytes = 0;
    for (const std::string &r : written.requests)
        expectedBytes += 4 + qint64(r.size());
    // Nothing of it is left to arrive during the next input.
    QElapsedTimer clock;
    clock.start();
    // (A frame's worth takes seconds through the terminal, more on a busy
    // machine: waited for while it comes.)
    const qint64 bound = large > 0 ? 60000 : 5000;
    for (int quiet = 0; (quiet < 3 || b.received.size() < expectedBytes) && clock.elapsed() < bound;) {
        const int before = b.received.size();
        // Woken as soon as the terminal can take or give more, not a
        // millisecond per piece of a large request.
        FuzzSupport::waitForEvents(1);
        FuzzSupport::drainEvents();
        quiet = b.received.size() == before ? quiet + 1 : 0;
    }
    {
        int rest = 0;
        const QList<std::string> frames = framesOf(b.received, &rest);
        if (rest != 0 || frames.size() != written.requests.size())
            std::fprintf(stderr, "written %d requests, the GCU read %d frames and %d bytes more\n",
                         int(written.requests.size()), int(frames.size()), rest);
        for (int i = 0; i < qMax(frames.size(), written.requests.size()); ++i)
            if (frames.value(i) != written.requests.value(i)) {
                std::fprintf(stderr, "request %d differs\n", i);
                FuzzSupport::fault("the GCU read other requests than the firmware file holds, or in another order");
            }
    }
    // The process as the input found it: what reached the GCU let go, and no
    // request of this input left waiting on the port (the bootloader here
    // answers none), so that no input leaves allocations the next one frees.
    b.received.clear();
    b.port.requests().clear();
    FuzzSupport::drainEvents();
}

QList<QByteArray> firmwareFileSeeds()
{
    QList<QByteArray> seeds;
    for (int commands : {1, 4, 9}) {
        const FirmwareFile file = UpdateServerSimulator::makeFirmware(commands, quint32(commands));
        seeds << QByteArray::fromStdString(file.SerializeAsString());
    }
    // Files the harness writes (0xff; spoiling, generator seed, version, key
    // lengths, command count, then per command its length and checkpoint):
    // whole ones, one with a command of most of a frame, and ones without a
    // key, without commands, cut short, with a byte after.
    auto built = [](std::initializer_list<int> head) {
        QByteArray out;
        for (int b : head)
            out.append(char(b));
        return out;
    };
    seeds << built({0xff, 0, 1, 1, 64, 64, 32, 5, 10, 1, 20, 0, 30, 0, 40, 1, 50, 0});
    seeds << built({0xff, 1, 2, 1, 8, 8, 4, 3, 3, 1, 255, 0, 2, 1});
    for (int k = 0; k < LargeFiles; ++k)
        seeds << built({0xfe, k});
    // (The files at a frame's limit are no seeds: written whole they take
    // seconds, past the fuzzer's bound on an input on a busy machine, as the
    // port moves what is left of a request on every piece it writes. They
    // are replayed on every test run from tests/fuzz/crashes/firmware/.)
    // Steps answered with errors: a verify error on the AES key and on a
    // command after a checkpoint (resumed), a refused command (ended), and
    // write errors past the restart limit.
    seeds << built({0xff, 0, 1, 1, 64, 64, 32, 5, 10, 1, 20, 0, 30, 0, 40, 1, 50, 0, 0, 0xc2, 0, 0, 0, 0, 0xc2, 0,
                    0, 0, 0, 0, 0xc3});
    seeds << built({0xff, 0, 9, 1, 8, 8, 4, 3, 3, 1, 5, 0, 7, 0, 0, 0, 0, 0xc0, 0xc0, 0xc1, 0xc0, 0xc0, 0xc2});
    seeds << built({0xff, 0, 9, 1, 8, 8, 4, 3, 3, 1, 5, 0, 7, 0, 0, 0, 0xd1, 0});
    seeds << built({0xff, 2, 3, 1, 0, 8, 4, 2, 5, 1, 5, 0}); // no public key
    seeds << built({0xff, 3, 4, 1, 8, 8, 0, 2, 5, 1, 5, 0}); // no AES key
    seeds << built({0xff, 4, 5, 1, 8, 8, 4, 0});             // no command
    seeds << built({0xff, 6, 6, 1, 8, 8, 4, 2, 5, 1, 5, 0}); // cut short
    seeds << built({0xff, 7, 7, 1, 8, 8, 4, 2, 5, 1, 5, 0}); // a byte after it
    return seeds;
}
