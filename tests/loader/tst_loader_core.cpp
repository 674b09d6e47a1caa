// The uploader side without widgets: the bytes it puts on the serial link and
// on the relay, the frames it cuts, the upload procedure against the GCU
// simulator's bootloader, and the relay session against the update-server
// simulator when the server or the GCU misbehave.

#include "PipeFile.h"
#include "FreezeWatch.h"
#include "GcuModeLinks.h"
#include "KeyScan.h"
#include "GcuSimulator.h"
#include "PtyPort.h"
#include "UpdateServerSimulator.h"

#include "loader/ClientConnection.h"
#include "loader/ComPort.h"
#include "loader/CommandsSender.h"
#include "loader/FirmwareUploadProcedure.h"
#include "loader/HexDump.h"
#include "loader/LoaderLink.h"
#include "loader/RelaySession.h"
#include "loader/SoftwareServerResponseSender.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QtTest>

#include <algorithm>

#include <functional>
#include <iostream>
#include <sstream>

using Sim = UpdateServerSimulator;
Q_DECLARE_METATYPE(std::function<void(CommandsSender &)>)
Q_DECLARE_METATYPE(std::function<void(SoftwareServerResponseSender &)>)
Q_DECLARE_METATYPE(UpdateServerSimulator::Script)

namespace {

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

class CapturingDevice : public ODevice
{
public:
    void write(std::string data) override { frames << Frame::encode(QByteArray::fromStdString(data)); }
    QList<QByteArray> frames;
};

class FeedbackRecorder : public IProcedureFeedback
{
public:
    void updateProgress(int done, int total) override { progress << qMakePair(done, total); }
    void procedureDone() override { ++done; }
    void procedureFailed(const QString &reason) override { failures << reason; }
    QList<QPair<int, int>> progress;
    int done = 0;
    QStringList failures;
};

// The data of the firmware commands the GCU received, in order.
QList<QByteArray> commandsReceived(const GcuSimulator &sim)
{
    QList<QByteArray> sent;
    for (const Command &c : sim.transcript())
        if (c.req_case() == Command::kCommand)
            sent << QByteArray::fromStdString(c.command().data());
    return sent;
}

// The data of the commands of `ranges` ("0-5,4-9": 0 to 5, then 4 to 9).
QList<QByteArray> commandData(const FirmwareFile &f, const QString &ranges)
{
    QList<QByteArray> out;
    for (const QString &range : ranges.split(QLatin1Char(','))) {
        const QStringList ends = range.split(QLatin1Char('-'));
        for (int i = ends.first().toInt(); i <= ends.last().toInt(); ++i)
            out << QByteArray::fromStdString(f.commands(i).data());
    }
    return out;
}

// A link whose log lines and session results are kept, in order.
struct RecordedLink {
    RecordedLink()
    {
        QObject::connect(&link, &LoaderLink::log, &link, [this](const QString &line) { log << line; });
        QObject::connect(&link, &LoaderLink::sessionEnded, &link, [this](const QString &r) { results << r; });
    }
    // Its port opened on the one GCU listed, and a session started with `server`.
    bool startOn(const UpdateServerSimulator &server)
    {
        link.refreshPorts();
        if (link.ports().size() != 1 || !link.openPort(link.ports().first()))
            return false;
        link.startSession(QStringLiteral("127.0.0.1"), server.serverPort());
        return true;
    }
    LoaderLink link;
    QStringList log;
    QStringList results;
};

bool isDecodeError(const SoftwareServerResponse &a)
{
    return a.resp_case() == SoftwareServerResponse::kReceivePacketFromGcu
           && a.receivepacketfromgcu().data() == std::string("\x18\x05", 2);
}

} // namespace

class TestLoaderCore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void hexdumpLayouts_data();
    void hexdumpLayouts();
    void firmwareTexts_data();
    void firmwareTexts();
    void requestFrames_data();
    void requestFrames();
    void answerFrames_data();
    void answerFrames();
    void serialFramesCut_data();
    void serialFramesCut();
    void keyMaterialNotDumped();
    void uploadProcedure_data();
    void uploadProcedure();
    void uploadProbesNeverRepeat();
    void requestThatDoesNotParse_data();
    void requestThatDoesNotParse();
    void damagedFirmwareFiles_data();
    void damagedFirmwareFiles();
    void firmwareCommandAtTheFrameLimit_data();
    void firmwareCommandAtTheFrameLimit();
    void firmwarePipeIsRefused();
    void relayRobustness_data();
    void relayRobustness();
    void packetsToAClosedPortAreNotCounted_data();
    void packetsToAClosedPortAreNotCounted();
    void gcuFrameWhileConnecting();
    void framesDroppedWhileConnectingAreLogged();
    void staleGcuFrameNotRelayed();
    void lateAnswerOfAnEndedLinkIsNobodys_data();
    void lateAnswerOfAnEndedLinkIsNobodys();
    void pingsOfAnEndedLinkAreNeverTheNextOnes_data();
    void pingsOfAnEndedLinkAreNeverTheNextOnes();
    void unreachableServerLog();
    void pongTimedFromItsOwnPing();
    void serverPastTheLinksMostWaitsForAnswers();
    void heldUpdateFinishesAsTheGcuCatchesUp_data();
    void heldUpdateFinishesAsTheGcuCatchesUp();
    void pongsAfterLostOnesTimedFromTheirOwnPings();
    void updateThroughAGcuThatStopsReading_data();
    void updateThroughAGcuThatStopsReading();
    void restartWaitEndsWhereThePortWasOpenedAgain_data();
    void restartWaitEndsWhereThePortWasOpenedAgain();
};

void TestLoaderCore::initTestCase()
{
    qRegisterMetaType<std::string>("std::string");
}

// ------------------------------------------------------------------ hexdump

void TestLoaderCore::hexdumpLayouts_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("compact");
    QTest::addColumn<QString>("expected");
    QTest::newRow("Hello, full") << QByteArray("Hello") << false
                                 << QStringLiteral("Size: 5\n00000000  48 65 6c 6c 6f") + QString(3 * 3, ' ') + ' '
                                        + QString(8 * 3, ' ') + QStringLiteral("  Hello\n");
    const QByteArray seventeen = QByteArray("0123456789abcdef") + char(0x1f);
    QTest::newRow("17 bytes, full")
        << seventeen << false
        << QStringLiteral("Size: 17\n00000000  30 31 32 33 34 35 36 37  38 39 61 62 63 64 65 66  0123456789abcdef\n"
                          "00000010  1f")
               + QString(7 * 3, ' ') + ' ' + QString(8 * 3, ' ') + QStringLiteral("  .\n");
    QTest::newRow("17 bytes, compact")
        << seventeen << true
        << QStringLiteral("Size: 17\n  30 31 32 33 34 35 36 37  38 39 61 62 63 64 65 66\n  1f") + QString(7 * 3, ' ')
               + ' ' + QString(8 * 3, ' ') + '\n';
    QTest::newRow("text column") << QByteArray("\x1f\x7f\x80", 3) << false
                                 << QStringLiteral("Size: 3\n00000000  1f 7f 80") + QString(5 * 3, ' ') + ' '
                                        + QString(8 * 3, ' ') + QStringLiteral("  .\x7f.\n");
    QTest::newRow("empty") << QByteArray() << false << QStringLiteral("Size: 0\n");
}

void TestLoaderCore::hexdumpLayouts()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, compact);
    QFETCH(QString, expected);
    std::ostringstream out;
    out << std::hex; // whatever the stream was set to, it ends decimal
    hexdump(bytes.constData(), std::uint64_t(bytes.size()), out, compact);
    QCOMPARE(QString::fromLatin1(out.str().c_str()), expected);
    out.str(std::string());
    out << 255;
    QCOMPARE(QString::fromStdString(out.str()), QStringLiteral("255"));
}

// ------------------------------------------------------------ firmware text

void TestLoaderCore::firmwareTexts_data()
{
    QTest::addColumn<uint>("build");
    QTest::addColumn<QString>("text");
    QTest::newRow("release") << 0u << "1.2.34";
    QTest::newRow("beta") << 0x1000u << "1.2.3b4";
    QTest::newRow("build number") << 7u << "1.2.34-7";
    QTest::newRow("test build") << 0x2007u << "test-1.2.34-7";
    QTest::newRow("test beta") << 0x3005u << "test-1.2.3b4-5";
}

void TestLoaderCore::firmwareTexts()
{
    QFETCH(uint, build);
    QFETCH(QString, text);
    QCOMPARE(firmwareText(0x0102, 0x0304, build), text);
}

// ------------------------------------------------------ bytes on the wire

void TestLoaderCore::requestFrames_data()
{
    using Op = std::function<void(CommandsSender &)>;
    QTest::addColumn<Op>("op");
    QTest::addColumn<QByteArray>("frame");
    QTest::newRow("ping") << Op([](CommandsSender &s) { s.sendPing(1); }) << hex("06000000 0801 3a02 0801");
    QTest::newRow("firmware id") << Op([](CommandsSender &s) { s.sendGetFirmwareId(); }) << hex("05000000 0801 9a0300");
    QTest::newRow("reset, index unset") << Op([](CommandsSender &s) { s.sendReset(); }) << hex("04000000 0801 4a00");
    QTest::newRow("reset to bootloader") << Op([](CommandsSender &s) { s.sendResetToBootloader(); })
                                         << hex("04000000 0801 1200");
    QTest::newRow("module key") << Op([](CommandsSender &s) { s.sendModuleKeyPublicKeyRequest(); })
                                << hex("04000000 0801 4200");
    QTest::newRow("empty public key") << Op([](CommandsSender &s) { s.sendRsaPublicKey(std::string()); })
                                      << hex("04000000 0801 1a00");
    QTest::newRow("firmware command") << Op([](CommandsSender &s) { s.sendCommand("abc"); })
                                      << hex("09000000 0801 3205 0a03 616263");
    QTest::newRow("map label, Y axis") << Op([](CommandsSender &s) { s.sendMapTunerSetMapLabel(3, 1, 2, -5); })
                                       << hex("0d000000 0801 a208 08 0803 1001 1802 2009");
    QTest::newRow("map label, no such axis") << Op([](CommandsSender &s) { s.sendMapTunerSetMapLabel(3, 2, 2, -5); })
                                             << hex("0b000000 0801 a208 06 0803 1802 2009");
    QTest::newRow("logger start, passive") << Op([](CommandsSender &s) {
        std::vector<unsigned int> channels{5, 6};
        s.sendLoggerStart(channels, true);
    }) << hex("0b000000 0801 a206 06 12020506 1801");
    QTest::newRow("logger start, empty") << Op([](CommandsSender &s) {
        std::vector<unsigned int> none;
        s.sendLoggerStart(none, false);
    }) << hex("05000000 0801 a20600");
    QTest::newRow("erase segment") << Op([](CommandsSender &s) { s.sendConfigEraseReq(6); })
                                   << hex("07000000 0801 c209 02 0806");
}

void TestLoaderCore::requestFrames()
{
    QFETCH(std::function<void(CommandsSender &)>, op);
    QFETCH(QByteArray, frame);
    PtyPort gcuEnd;
    QString error;
    QVERIFY2(gcuEnd.open(&error), qPrintable(error));
    QByteArray received;
    connect(&gcuEnd, &PtyPort::received, this, [&](const QByteArray &b) { received += b; });
    ComPort port;
    CommandsSender sender(port);
    op(sender); // closed: dropped
    PortEntry entry;
    entry.path = gcuEnd.slavePath();
    QVERIFY(port.open(entry));
    // The port's first frame is the ping that opens the link.
    QByteArray opening;
    QTRY_VERIFY_WITH_TIMEOUT(Frame::decode(received, &opening), 30000);
    Command ping;
    QVERIFY(ping.ParseFromArray(opening.constData(), opening.size()));
    QVERIFY(ping.has_ping());
    received.remove(0, Frame::HeaderSize + opening.size());
    op(sender);
    QTRY_VERIFY_WITH_TIMEOUT(received.size() >= frame.size(), 30000);
    QCOMPARE(received.toHex(' '), frame.toHex(' '));
}

void TestLoaderCore::answerFrames_data()
{
    using Op = std::function<void(SoftwareServerResponseSender &)>;
    QTest::addColumn<Op>("op");
    QTest::addColumn<QByteArray>("frame");
    QTest::newRow("relayed GCU frame") << Op([](SoftwareServerResponseSender &s) {
        s.sendReceivedPacketFromGcu(SoftwareServerResponseSender::decodeErrorPacket());
    }) << hex("06000000 1a04 1202 1805");
    QTest::newRow("bootloader identity") << Op([](SoftwareServerResponseSender &s) {
        s.sendGetSerialNumber("", SoftwareServerResponseSender::Bootloader, 0x04d8, 0xeeef);
    }) << hex("0b000000 0a09 1001 18d809 20efdd03");
    QTest::newRow("other mode: no mode field") << Op([](SoftwareServerResponseSender &s) {
        s.sendGetSerialNumber("", static_cast<SoftwareServerResponseSender::DeviceMode>(2), 0x04d8, 0xeeef);
    }) << hex("09000000 0a07 18d809 20efdd03");
    QTest::newRow("reconnect") << Op([](SoftwareServerResponseSender &s) { s.sendReconnect(); }) << hex("02000000 2200");
    QTest::newRow("no mapped button") << Op([](SoftwareServerResponseSender &s) {
        s.sendShowMessage(static_cast<SoftwareServerResponseSender::Buttons>(19));
    }) << hex("02000000 3200");
    QTest::newRow("Yes") << Op([](SoftwareServerResponseSender &s) { s.sendShowMessage(SoftwareServerResponseSender::bYes); })
                         << hex("04000000 3202 080c");
}

void TestLoaderCore::answerFrames()
{
    QFETCH(std::function<void(SoftwareServerResponseSender &)>, op);
    QFETCH(QByteArray, frame);
    CapturingDevice device;
    SoftwareServerResponseSender sender(&device);
    op(sender);
    QCOMPARE(device.frames.size(), 1);
    QCOMPARE(device.frames.first().toHex(' '), frame.toHex(' '));
}

// ------------------------------------------------------ frames from the GCU

void TestLoaderCore::serialFramesCut_data()
{
    QTest::addColumn<QList<QByteArray>>("writes");
    QTest::addColumn<QList<QByteArray>>("frames");
    const QByteArray a = Frame::encode(QByteArray("first"));
    const QByteArray b = Frame::encode(QByteArray("second frame"));
    QTest::newRow("two in one write") << QList<QByteArray>{a + b} << QList<QByteArray>{"first", "second frame"};
    QTest::newRow("header split 2 + 2") << QList<QByteArray>{a.left(2), a.mid(2)} << QList<QByteArray>{"first"};
    QTest::newRow("payload in pieces") << QList<QByteArray>{b.left(6), b.mid(6, 3), b.mid(9)}
                                       << QList<QByteArray>{"second frame"};
    QTest::newRow("zero length") << QList<QByteArray>{hex("00000000") + a} << QList<QByteArray>{QByteArray(), "first"};
}

void TestLoaderCore::serialFramesCut()
{
    QFETCH(QList<QByteArray>, writes);
    QFETCH(QList<QByteArray>, frames);
    PtyPort gcuEnd;
    QString error;
    QVERIFY2(gcuEnd.open(&error), qPrintable(error));
    ComPort port;
    PortEntry entry;
    entry.path = gcuEnd.slavePath();
    QVERIFY(port.open(entry));
    QList<QByteArray> got;
    connect(&port, &ComPort::commandRead, this, [&](const std::string &f) { got << QByteArray::fromStdString(f); });
    // The transport alone, without the link's opening (whose pong the link
    // judges): the stream is cut as it comes from its first byte.
    port.requests().clear();
    for (const QByteArray &w : writes) {
        gcuEnd.write(w);
        QTRY_COMPARE_WITH_TIMEOUT(gcuEnd.pendingOutput(), 0, 30000);
        QTest::qWait(20); // lets each piece arrive on its own, as the cable splits it
    }
    QTRY_COMPARE_WITH_TIMEOUT(got.size(), frames.size(), 30000);
    QCOMPARE(got, frames);
}

void TestLoaderCore::keyMaterialNotDumped()
{
    // The transport's trace goes to standard output; catch it there.
    PtyPort gcuEnd;
    QString error;
    QVERIFY2(gcuEnd.open(&error), qPrintable(error));
    ComPort port;
    CommandsSender sender(port);
    PortEntry entry;
    entry.path = gcuEnd.slavePath();
    QVERIFY(port.open(entry));
    std::ostringstream captured;
    std::streambuf *old = std::cout.rdbuf(captured.rdbuf());
    const std::string secret(24, '\x5a'); // "ZZZ..." in a dump's text column, "5a 5a" in its bytes
    sender.sendAesKey(secret);
    sender.sendRsaPublicKey(secret);
    sender.sendKeyExchange(secret);
    sender.sendCommand(secret);
    std::cout.rdbuf(old);
    const QString trace = QString::fromStdString(captured.str());
    // Only the firmware command, which is no key material, is dumped.
    QCOMPARE(trace.count(QStringLiteral("Size: ")), 1);
    QVERIFY(trace.contains(QStringLiteral("5a 5a 5a 5a")));
    QVERIFY(trace.contains(QStringLiteral("request 5, 30 bytes (key material, not shown)")));
    QVERIFY(trace.contains(QStringLiteral("request 3, 30 bytes (key material, not shown)")));
    QVERIFY(trace.contains(QStringLiteral("request 10, 30 bytes (key material, not shown)")));
}

// ------------------------------------------------------- upload procedure

namespace {

// What the simulated GCU does to the firmware commands it receives: called
// with the number of the command (from 0, resends counted) before it answers.
using Fault = std::function<void(GcuSimulator &, int nth)>;

} // namespace
Q_DECLARE_METATYPE(Fault)

void TestLoaderCore::uploadProcedure_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<int>("restartLimit");
    QTest::addColumn<QString>("failure");   // empty: the upload succeeds
    QTest::addColumn<QString>("sent"); // the commands the GCU receives, in order
    QTest::addColumn<int>("restarts");
    QTest::addColumn<int>("stepTimeoutMs"); // far above a loaded machine's answer time
    // 10 commands, checkpoints at 0, 4 and 8.
    QTest::newRow("clean") << Fault([](GcuSimulator &, int) {}) << 5 << QString()
                           << QStringLiteral("0-9") << 0 << 20000;
    QTest::newRow("verify error resumes at the checkpoint")
        << Fault([](GcuSimulator &g, int nth) { g.setErrorResult(Command::kCommand, nth == 5 ? verifyError : -1); })
        << 5 << QString() << QStringLiteral("0-5,4-9") << 1 << 20000;
    QTest::newRow("lost answer resumes at the checkpoint")
        << Fault([](GcuSimulator &g, int nth) { g.setNoAnswer(Command::kCommand, nth == 9); }) << 5 << QString()
        << QStringLiteral("0-9,8-9") << 1 << 5000;
    QTest::newRow("refused command ends the upload")
        << Fault([](GcuSimulator &g, int nth) { g.setErrorResult(Command::kCommand, nth == 2 ? certificateError : -1); })
        << 5 << QStringLiteral("The GCU refused firmware command 2 with certificateError (4).")
        << QStringLiteral("0-2") << 0 << 20000;
    QTest::newRow("isolated errors, each followed by a new checkpoint, are not counted together")
        << Fault([](GcuSimulator &g, int nth) {
               g.setErrorResult(Command::kCommand, nth == 1 || nth == 7 || nth == 13 ? verifyError : -1);
           })
        << 1 << QString() << QStringLiteral("0-1,0-5,4-9,8-9") << 3 << 20000;
    QTest::newRow("restarts are limited")
        << Fault([](GcuSimulator &g, int) { g.setErrorResult(Command::kCommand, flashWriteError); }) << 2
        << QStringLiteral("Gave up after 2 restarts: the GCU answered flashWriteError (1).")
        << QStringLiteral("0-0,0-0,0-0") << 2 << 20000;
}

void TestLoaderCore::uploadProcedure()
{
    QFETCH(Fault, fault);
    QFETCH(int, restartLimit);
    QFETCH(QString, failure);
    QFETCH(QString, sent);
    QFETCH(int, restarts);
    QFETCH(int, stepTimeoutMs);

    GcuSimulator gcu;
    GcuModeLinks links(gcu);
    QString error;
    QVERIFY2(links.start(&error, GcuSimulator::Bootloader), qPrintable(error));
    int nth = 0;
    connect(&gcu, &GcuSimulator::commandReceived, this, [&](int kind) {
        if (kind == Command::kCommand)
            fault(gcu, nth++);
    });

    const FirmwareFile firmware = Sim::makeFirmware(10);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("update.enc"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray::fromStdString(firmware.SerializeAsString()));
    f.close();

    LoaderLink link;
    link.refreshPorts();
    QCOMPARE(link.ports().size(), 1);
    QVERIFY(link.openPort(link.ports().first()));
    QVERIFY(link.comPort().openedInBootloader());
    FeedbackRecorder feedback;
    FirmwareUploadProcedure procedure(path.toStdString(), link.commandsSender(), feedback);
    QVERIFY2(procedure.isValid(), qPrintable(procedure.error()));
    procedure.setTimeouts(stepTimeoutMs, 2 * stepTimeoutMs);
    procedure.setRestartLimit(restartLimit);
    connect(&link, &LoaderLink::gcuResult, &procedure, &FirmwareUploadProcedure::answer);
    connect(&link, &LoaderLink::requestUnanswered, &procedure, &FirmwareUploadProcedure::unanswered);
    procedure.start();
    QTRY_VERIFY_WITH_TIMEOUT(!procedure.isRunning(), 60000);

    QCOMPARE(procedure.restarts(), restarts);
    QCOMPARE(commandsReceived(gcu), commandData(firmware, sent));
    const QList<int> kinds = gcu.receivedKinds();
    if (failure.isEmpty()) {
        QCOMPARE(feedback.done, 1);
        QVERIFY(feedback.failures.isEmpty());
        // The link's opening ping, then the keys, the reset last; progress
        // of 13 steps, ending at 13.
        QCOMPARE(kinds.first(), int(Command::kPing));
        QCOMPARE(kinds.at(1), int(Command::kFirmwarePublicKey));
        QCOMPARE(kinds.at(2), int(Command::kAesKey));
        // The procedure ends once the reset is written; the GCU reads it a moment later.
        QTRY_COMPARE_WITH_TIMEOUT(gcu.receivedKinds().last(), int(Command::kReset), 30000);
        QCOMPARE(feedback.progress.first(), qMakePair(1, 13));
        QCOMPARE(feedback.progress.last(), qMakePair(13, 13));
        QTRY_COMPARE_WITH_TIMEOUT(gcu.mode(), GcuSimulator::Application, 30000);
    } else {
        QCOMPARE(feedback.done, 0);
        QCOMPARE(feedback.failures.size(), 1);
        QVERIFY2(feedback.failures.first().startsWith(failure), qPrintable(feedback.failures.first()));
        QVERIFY(feedback.failures.first().contains(QStringLiteral("stays in its bootloader")));
        QVERIFY(!kinds.contains(int(Command::kReset)));
        QCOMPARE(gcu.mode(), GcuSimulator::Bootloader);
    }
}

// An upload asks after a step unanswered in its time with a ping. Each
// upload draws that ping's number afresh: a count begun again for each one
// would make a pong still owed to an earlier upload's probe pass for the
// next one's.
void TestLoaderCore::uploadProbesNeverRepeat()
{
    GcuSimulator gcu;
    GcuModeLinks links(gcu);
    QString error;
    QVERIFY2(links.start(&error, GcuSimulator::Bootloader), qPrintable(error));
    // The first step is never answered, nor any ping once the link is
    // open: each upload probes once, then gives up.
    gcu.setNoAnswer(Command::kFirmwarePublicKey);
    const FirmwareFile firmware = Sim::makeFirmware(2);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("update.enc"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray::fromStdString(firmware.SerializeAsString()));
    f.close();

    LoaderLink link;
    link.refreshPorts();
    QVERIFY(link.openPort(link.ports().first()));
    QTRY_VERIFY_WITH_TIMEOUT(link.comPort().linkIsOpen(), 30000);
    gcu.setNoAnswer(Command::kPing);
    QList<quint32> probes;
    connect(&link.comPort(), &ComPort::requestWritten, this, [&](quint64, const std::string &payload) {
        Command c;
        if (c.ParseFromString(payload) && c.has_ping())
            probes << c.ping().seq_no();
    });
    for (int upload = 0; upload < 3; ++upload) {
        FeedbackRecorder feedback;
        FirmwareUploadProcedure procedure(path.toStdString(), link.commandsSender(), feedback);
        QVERIFY2(procedure.isValid(), qPrintable(procedure.error()));
        procedure.setTimeouts(100, 200);
        procedure.setRestartLimit(0);
        procedure.start();
        QTRY_VERIFY_WITH_TIMEOUT(!procedure.isRunning(), 60000);
        QCOMPARE(feedback.failures.size(), 1);
        QCOMPARE(probes.size(), upload + 1);
    }
    QCOMPARE(QSet<quint32>(probes.begin(), probes.end()).size(), probes.size());
}

// Bytes written to the GCU that begin as a ping or a reset but do not parse
// as a command: the GCU answers them with a decode error, and that answer
// settles them, not a later request (nor none: a reset waits for nothing).
void TestLoaderCore::requestThatDoesNotParse_data()
{
    QTest::addColumn<QByteArray>("bytes");
    Command ping;
    ping.set_version(1);
    ping.mutable_ping()->set_seq_no(7);
    Command reset;
    reset.set_version(1);
    reset.mutable_reset();
    // A field tag without its value: the parse fails after the request.
    QTest::newRow("a ping cut short") << QByteArray::fromStdString(ping.SerializeAsString()) + QByteArray("\x08", 1);
    QTest::newRow("a reset cut short") << QByteArray::fromStdString(reset.SerializeAsString()) + QByteArray("\x08", 1);
}

void TestLoaderCore::requestThatDoesNotParse()
{
    QFETCH(QByteArray, bytes);
    GcuSimulator gcu;
    GcuModeLinks links(gcu);
    QString error;
    QVERIFY2(links.start(&error, GcuSimulator::Bootloader), qPrintable(error));
    LoaderLink link;
    link.refreshPorts();
    QCOMPARE(link.ports().size(), 1);
    QVERIFY(link.openPort(link.ports().first()));
    QSignalSpy results(&link, &LoaderLink::gcuResult);
    const quint64 request = link.comPort().commandSend(bytes.toStdString());
    QVERIFY(request != 0);
    // Then a request that parses, answered after it.
    link.commandsSender().sendGetFirmwareId();
    QTRY_VERIFY_WITH_TIMEOUT(!results.isEmpty(), 30000);
    QCOMPARE(results.first().at(0).value<quint64>(), request);
    QCOMPARE(results.first().at(1).toInt(), int(commandDecodeError));
    QTRY_VERIFY_WITH_TIMEOUT(link.firmwareIdKnown(), 30000);
    QCOMPARE(link.comPort().requests().waitingCount(), 0);
    QVERIFY(!link.comPort().requests().outOfStep());
}

void TestLoaderCore::damagedFirmwareFiles_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("reason");
    FirmwareFile good = Sim::makeFirmware(3);
    const QByteArray bytes = QByteArray::fromStdString(good.SerializeAsString());
    QTest::newRow("empty") << QByteArray() << QStringLiteral("is empty");
    QTest::newRow("cut off") << bytes.left(bytes.size() - 7) << QStringLiteral("is damaged: it is not a firmware");
    QTest::newRow("not a firmware file") << QByteArray("\xff\xff\xff\xff garbage", 13)
                                         << QStringLiteral("is damaged: it is not a firmware");
    FirmwareFile noKeys = good;
    noKeys.clear_aeskey();
    QTest::newRow("no AES key") << QByteArray::fromStdString(noKeys.SerializeAsString())
                                << QStringLiteral("holds no keys");
    FirmwareFile noCommands = good;
    noCommands.clear_commands();
    QTest::newRow("no commands") << QByteArray::fromStdString(noCommands.SerializeAsString())
                                 << QStringLiteral("holds no firmware commands");
}

void TestLoaderCore::damagedFirmwareFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("update.enc"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
    f.close();
    ComPort port;
    CommandsSender sender(port);
    FeedbackRecorder feedback;
    FirmwareUploadProcedure procedure(path.toStdString(), sender, feedback);
    QVERIFY(!procedure.isValid());
    QVERIFY2(procedure.error().contains(reason), qPrintable(procedure.error()));
    QVERIFY(procedure.error().contains(QStringLiteral("update.enc")));
    procedure.start();
    QCOMPARE(feedback.failures.size(), 1);
    QVERIFY(!procedure.isRunning());
}

// A firmware command travels in a request (its envelope: the version and
// the request around the data), and the request in one frame, which holds
// 4 MiB. A command whose request fits goes to the GCU whole; one whose
// request does not is refused with the file, before anything is written.
void TestLoaderCore::firmwareCommandAtTheFrameLimit_data()
{
    QTest::addColumn<int>("bytes");
    QTest::addColumn<bool>("wholeRequest"); // `bytes` counts the request, not only the data
    QTest::addColumn<bool>("sent");
    const int frameHolds = 4 * 1024 * 1024;
    QTest::newRow("request a byte under the frame's limit") << frameHolds - 1 << true << true;
    QTest::newRow("request at the frame's limit") << frameHolds << true << true;
    QTest::newRow("request a byte over the frame's limit") << frameHolds + 1 << true << false;
    QTest::newRow("data alone at the frame's limit") << frameHolds << false << false;
    QTest::newRow("data alone a byte under the frame's limit") << frameHolds - 1 << false << false;
}

void TestLoaderCore::firmwareCommandAtTheFrameLimit()
{
    QFETCH(int, bytes);
    QFETCH(bool, wholeRequest);
    QFETCH(bool, sent);

    // The request as the GCU parses it, measured by the protobuf library.
    const auto requestSize = [](const std::string &data) {
        Command c;
        c.set_version(1);
        c.mutable_command()->set_data(data);
        return c.ByteSizeLong();
    };
    int dataBytes = bytes;
    if (wholeRequest)
        dataBytes = bytes - int(requestSize(std::string(size_t(bytes - 64), 'x')) - size_t(bytes - 64));
    std::string data(size_t(dataBytes), '\0');
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = char((i * 7 + i / 251) & 0xff);
    if (wholeRequest)
        QCOMPARE(requestSize(data), size_t(bytes));
    else
        QVERIFY(requestSize(data) > size_t(bytes));

    FirmwareFile firmware = Sim::makeFirmware(1, 5);
    firmware.mutable_commands(0)->set_data(data);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("update.enc"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    const QByteArray file = QByteArray::fromStdString(firmware.SerializeAsString());
    QCOMPARE(f.write(file), qint64(file.size()));
    f.close();

    GcuSimulator gcu;
    GcuModeLinks links(gcu);
    QString error;
    QVERIFY2(links.start(&error, GcuSimulator::Bootloader), qPrintable(error));
    // The transport dumps what it sends: megabytes of it here.
    CoutCapture trace;
    LoaderLink link;
    link.refreshPorts();
    QCOMPARE(link.ports().size(), 1);
    QVERIFY(link.openPort(link.ports().first()));
    FeedbackRecorder feedback;
    FirmwareUploadProcedure procedure(path.toStdString(), link.commandsSender(), feedback);
    connect(&link, &LoaderLink::gcuResult, &procedure, &FirmwareUploadProcedure::answer);
    connect(&link, &LoaderLink::requestUnanswered, &procedure, &FirmwareUploadProcedure::unanswered);
    if (!sent) {
        QVERIFY(!procedure.isValid());
        QVERIFY2(procedure.error().contains(QStringLiteral("update.enc is damaged: command 0 is too large to send")),
                 qPrintable(procedure.error()));
        procedure.start();
        QCOMPARE(feedback.failures.size(), 1);
        QCOMPARE(feedback.done, 0);
        // Nothing of the file was written, not even its keys: a ping written
        // after it reaches the GCU alone.
        link.commandsSender().sendPing(77);
        QTRY_VERIFY_WITH_TIMEOUT(gcu.receivedKinds().contains(int(Command::kPing)), 30000);
        QVERIFY(!gcu.receivedKinds().contains(int(Command::kFirmwarePublicKey)));
        QVERIFY(!gcu.receivedKinds().contains(int(Command::kCommand)));
        return;
    }
    QVERIFY2(procedure.isValid(), qPrintable(procedure.error()));
    procedure.setTimeouts(60000, 120000);
    procedure.start();
    QTRY_VERIFY_WITH_TIMEOUT(!procedure.isRunning(), 120000);
    QVERIFY2(feedback.failures.isEmpty(), qPrintable(feedback.failures.join(QLatin1Char('\n'))));
    QCOMPARE(feedback.done, 1);
    const QList<QByteArray> received = commandsReceived(gcu);
    QCOMPARE(received.size(), 1);
    QVERIFY(received.first() == QByteArray::fromStdString(data));
}

void TestLoaderCore::firmwarePipeIsRefused()
{
    // Opening a pipe blocks until some program writes to it: refused unopened.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("update.enc"));
    PipeFile pipe(path);
    QVERIFY(pipe.made());
    ComPort port;
    CommandsSender sender(port);
    FeedbackRecorder feedback;
    FirmwareUploadProcedure procedure(path.toStdString(), sender, feedback);
    QVERIFY(!pipe.opened());
    QVERIFY(!procedure.isValid());
    QVERIFY2(procedure.error().contains(QStringLiteral("update.enc cannot be read: it is not a regular file")),
             qPrintable(procedure.error()));
}

// ------------------------------------------------------- relay robustness

namespace {

SoftwareServerRequest identityRequest()
{
    SoftwareServerRequest r;
    r.mutable_getserialnumber();
    return r;
}

Sim::Step expectIdentity()
{
    return Sim::expectKind(QStringLiteral("identity"), SoftwareServerResponse::kGetSerialNumber);
}

Sim::Step expectDecodeError(const QString &what)
{
    return Sim::expect(what, [](const SoftwareServerResponse &a) -> QString {
        return isDecodeError(a) ? QString() : QString::fromLatin1(Sim::Skip);
    });
}

} // namespace

void TestLoaderCore::relayRobustness_data()
{
    QTest::addColumn<Sim::Script>("script");
    QTest::addColumn<int>("decodeErrors");   // decode-error answers the server gets
    QTest::addColumn<QString>("endedWith");  // the session's result begins so (empty: still running)
    QTest::addColumn<QList<int>>("neverOnGcu"); // request kinds that must not reach the GCU
    QTest::addColumn<int>("reconnectLimitMs");
    QTest::addColumn<QByteArray>("secret"); // key bytes that nothing the test prints may show
    QTest::addColumn<int>("gcuReset");       // what the GCU's bootloader does with a reset

    const QByteArray identity = Sim::frame(identityRequest());
    QTest::newRow("zero-length frame") << Sim::Script{Sim::sendRaw(Frame::encode(QByteArray())),
                                                      expectDecodeError(QStringLiteral("empty request refused")),
                                                      Sim::send(identityRequest()), expectIdentity()}
                                       << 1 << QString() << QList<int>{} << 20000 << QByteArray() << int(GcuSimulator::ResetRestarts);
    QTest::newRow("garbage") << Sim::Script{Sim::sendRaw(Frame::encode(QByteArray("\xff\xfe\x01garbage", 10))),
                                            expectDecodeError(QStringLiteral("garbage refused")),
                                            Sim::send(identityRequest()), expectIdentity()}
                             << 1 << QString() << QList<int>{} << 20000 << QByteArray() << int(GcuSimulator::ResetRestarts);
    QTest::newRow("split frame") << Sim::Script{Sim::sendRaw(identity, identity.size(), 10), expectIdentity()} << 0
                                 << QString() << QList<int>{} << 20000 << QByteArray() << int(GcuSimulator::ResetRestarts);
    QTest::newRow("coalesced frames") << Sim::Script{Sim::sendRaw(identity + identity + identity), expectIdentity(),
                                                     expectIdentity(), expectIdentity()}
                                      << 0 << QString() << QList<int>{} << 20000 << QByteArray() << int(GcuSimulator::ResetRestarts);
    QByteArray overLong = hex("01004000"); // 4 MiB + 1
    QTest::newRow("over-long length")
        << Sim::Script{Sim::sendRaw(overLong + QByteArray(64, 'x')), Sim::wait(60000)} << 0
        << QStringLiteral("Session ended (the server announced a frame of 4194305 bytes") << QList<int>{} << 20000 << QByteArray() << int(GcuSimulator::ResetRestarts);
    Command write = Sim::command();
    write.mutable_writeconfiguration()->set_segment(0);
    write.mutable_writeconfiguration()->set_data("overwritten");
    Command erase = Sim::command();
    erase.mutable_eraseconfiguration()->set_segment(6);
    QTest::newRow("forbidden commands") << Sim::Script{Sim::sendPacket(write), expectDecodeError(QStringLiteral("write")),
                                                       Sim::sendPacket(erase), expectDecodeError(QStringLiteral("erase")),
                                                       Sim::send(identityRequest()), expectIdentity()}
                                        << 2 << QString()
                                        << QList<int>{Command::kWriteConfiguration, Command::kEraseConfiguration} << 20000 << QByteArray() << int(GcuSimulator::ResetRestarts);
    Command noVersion;
    noVersion.mutable_ping()->set_seq_no(5);
    SoftwareServerRequest notACommand;
    notACommand.mutable_sendpackettogcu()->set_data("\x0a\xff\xff", 3);
    SoftwareServerRequest connectRequest;
    connectRequest.mutable_connect()->set_serialno("SIM0001");
    Command keyNoVersion;
    keyNoVersion.mutable_aeskey()->set_data("SECRETKEYBYTES");
    QTest::newRow("packets that are no valid command, and connect")
        << Sim::Script{Sim::sendPacket(noVersion), expectDecodeError(QStringLiteral("version 0")),
                       Sim::sendPacket(keyNoVersion), expectDecodeError(QStringLiteral("key, version 0")),
                       Sim::send(notACommand), expectDecodeError(QStringLiteral("not a command")),
                       Sim::send(connectRequest), expectDecodeError(QStringLiteral("connect"))}
        << 4 << QString() << QList<int>{Command::kPing, Command::kAesKey} << 20000
        << QByteArray("SECRETKEYBYTES") << int(GcuSimulator::ResetRestarts);
    const FirmwareFile keys = Sim::makeFirmware(2, 5);
    QTest::newRow("key and a second request in one packet")
        << Sim::keyAndRequestScript(keys) << 1 << QString()
        << QList<int>{Command::kAesKey, Command::kWriteConfiguration} << 20000
        << QByteArray::fromStdString(keys.aeskey()) << int(GcuSimulator::ResetRestarts);
    QTest::newRow("two allowed requests in one packet")
        << Sim::twoRequestsScript(keys) << 1 << QString()
        << QList<int>{Command::kFirmwarePublicKey, Command::kCommand} << 20000
        << QByteArray::fromStdString(keys.firmwarepublickey()) << int(GcuSimulator::ResetRestarts);
    QTest::newRow("unknown fields")
        << Sim::unknownFieldsScript() << 2 << QString() << QList<int>{Command::kPing, Command::kCommand} << 20000
        << QByteArray() << int(GcuSimulator::ResetRestarts);
    QTest::newRow("one firmware command to a GCU in application mode")
        << Sim::commandToApplicationScript(keys) << 0
        << QStringLiteral("Update not confirmed (the update server closed the connection): 1 firmware packets were "
                          "written, the GCU accepted 0, refused 1 with notSupported (101); the GCU SIM0001 runs its "
                          "application")
        << QList<int>{} << 20000 << QByteArray() << int(GcuSimulator::ResetRestarts);
    QTest::newRow("flood of requests while a message waits")
        << Sim::floodScript(300, 64) << 0
        << QStringLiteral("Session ended (the update server sent more than 256 requests or 16 MiB") << QList<int>{}
        << 20000 << QByteArray() << int(GcuSimulator::ResetRestarts);
    QTest::newRow("flood of large requests while a message waits")
        << Sim::floodScript(6, int(Frame::MaxLength) - 64) << 0
        << QStringLiteral("Session ended (the update server sent more than 256 requests or 16 MiB") << QList<int>{}
        << 20000 << QByteArray() << int(GcuSimulator::ResetRestarts);
    const FirmwareFile firmware = Sim::makeFirmware(8);
    QTest::newRow("server closes mid-update")
        << Sim::closeMidSessionScript(firmware, 3) << 0
        << QStringLiteral("Update not finished (the update server closed the connection): the GCU SIM0001 is left "
                          "in its bootloader")
        << QList<int>{Command::kReset} << 20000 << QByteArray() << int(GcuSimulator::ResetRestarts);
    SoftwareServerRequest reconnect;
    reconnect.mutable_reconnect();
    QTest::newRow("GCU does not come back in its bootloader")
        << Sim::Script{Sim::send(reconnect), Sim::wait(60000)} << 0
        << QStringLiteral("Session ended (the GCU SIM0001 did not appear in bootloader mode within 1 s)")
        << QList<int>{} << 1000 << QByteArray() << int(GcuSimulator::ResetRestarts);
    // The GCU is judged once it is back from its final reset, or at the limit.
    const QString closedAfterReset = QStringLiteral("the update server closed the connection");
    QTest::newRow("server closes right after the final reset")
        << Sim::closeAfterResetScript(firmware) << 0
        << QStringLiteral("Update finished: 8 firmware packets were written and the GCU SIM0001 runs its "
                          "application again.")
        << QList<int>{} << 20000 << QByteArray() << int(GcuSimulator::ResetRestarts);
    QTest::newRow("GCU refuses the final reset")
        << Sim::closeAfterResetScript(firmware) << 0
        << QStringLiteral("Update not confirmed (%1): the GCU SIM0001 accepted all 8 firmware packets but is still "
                          "in its bootloader 5 s after its reset.")
               .arg(closedAfterReset)
        << QList<int>{} << 5000 << QByteArray() << int(GcuSimulator::ResetRefused);
    QTest::newRow("GCU vanishes at the final reset")
        << Sim::closeAfterResetScript(firmware) << 0
        << QStringLiteral("Update not confirmed (%1): the GCU SIM0001 accepted all 8 firmware packets but has not "
                          "come back 5 s after its reset.")
               .arg(closedAfterReset)
        << QList<int>{} << 5000 << QByteArray() << int(GcuSimulator::ResetVanishes);
    // A server that sends without pause outruns the relay; the queue's
    // bound holds all the same.
    QTest::newRow("stream of requests faster than they are served")
        << Sim::streamScript(60000) << 0
        << QStringLiteral("Session ended (the update server sent more than 256 requests or 16 MiB") << QList<int>{}
        << 20000 << QByteArray() << int(GcuSimulator::ResetRestarts);
    // Answers written to a connection the server has reset: the write fails
    // at once and reports the end of the connection while it is made.
    QTest::newRow("reset while the identity answer is written")
        << Sim::resetAfterPacketScript(true) << 0
        << QStringLiteral("Session ended (%1); no firmware was written.").arg(closedAfterReset) << QList<int>{}
        << 20000 << QByteArray() << int(GcuSimulator::ResetRestarts);
}

void TestLoaderCore::relayRobustness()
{
    QFETCH(Sim::Script, script);
    QFETCH(int, decodeErrors);
    QFETCH(QString, endedWith);
    QFETCH(QList<int>, neverOnGcu);
    QFETCH(int, reconnectLimitMs);
    QFETCH(QByteArray, secret);
    QFETCH(int, gcuReset);

    FreezeWatch watch("relay session");
    GcuSimulator gcu;
    gcu.setResetBehaviour(static_cast<GcuSimulator::ResetBehaviour>(gcuReset));
    GcuModeLinks links(gcu);
    QString error;
    QVERIFY2(links.start(&error), qPrintable(error));
    Sim server;
    server.setScript(script);
    QVERIFY(server.listen());

    // What the transport traces on standard output is scanned too.
    CoutCapture trace;
    LoaderLink link;
    link.setReconnectTimeLimit(reconnectLimitMs);
    QStringList results;
    connect(&link, &LoaderLink::sessionEnded, this, [&](const QString &r) { results << r; });
    QString log;
    // The server hears that the GCU is back only after the link opened it
    // again: the reopenings the link had told of at each such answer.
    int reopened = 0;
    QList<int> reopenedAtAnswer;
    connect(&link, &LoaderLink::log, this, [&](const QString &line) {
        log += line + QLatin1Char('\n');
        if (line.startsWith(QLatin1String("Opened the GCU ")) && line.endsWith(QLatin1String(" again in bootloader mode")))
            ++reopened;
    });
    connect(&server, &Sim::answerReceived, this, [&](const SoftwareServerResponse &a) {
        if (a.resp_case() == SoftwareServerResponse::kReconnect)
            reopenedAtAnswer << reopened;
    });
    link.refreshPorts();
    QCOMPARE(link.ports().size(), 1);
    QVERIFY(link.openPort(link.ports().first()));
    link.startSession(QStringLiteral("127.0.0.1"), server.serverPort());

    if (endedWith.isEmpty()) {
        QTRY_VERIFY_WITH_TIMEOUT(server.finished(), 30000);
        QVERIFY2(server.succeeded(), qPrintable(server.failure()));
        QVERIFY(link.session() && !link.session()->isEnded());
        QVERIFY(results.isEmpty());
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(results.size(), 1, 60000);
        QVERIFY2(results.first().startsWith(endedWith), qPrintable(results.first()));
        QVERIFY(!link.session());
        QTRY_VERIFY_WITH_TIMEOUT(!server.clientConnected(), 30000);
    }
    int refused = 0;
    for (const SoftwareServerResponse &a : server.answers())
        refused += isDecodeError(a) ? 1 : 0;
    QCOMPARE(refused, decodeErrors);
    for (int n = 0; n < reopenedAtAnswer.size(); ++n)
        QVERIFY2(reopenedAtAnswer.at(n) > n,
                 qPrintable(QStringLiteral("reconnect answer %1 came after %2 reopenings").arg(n + 1).arg(reopenedAtAnswer.at(n))));
    // Past the link's own opening ping, which no server sent.
    const QList<int> received = gcu.receivedKinds();
    QVERIFY(!received.isEmpty());
    QCOMPARE(received.first(), int(Command::kPing));
    for (int kind : neverOnGcu)
        QVERIFY2(!received.mid(1).contains(kind), qPrintable(QString::number(kind)));
    QVERIFY(log.contains(QStringLiteral("Connecting to: 127.0.0.1")));
    QString events = server.events().join(QLatin1Char('\n'));
    const QString where = showsKey(log.toUtf8() + trace.captured() + events.toUtf8(), secret);
    QVERIFY2(where.isEmpty(), qPrintable(where));
}

// Firmware packets the server sends while the GCU's port is closed are
// dropped: the count the user is told at the end holds only those written.
void TestLoaderCore::packetsToAClosedPortAreNotCounted_data()
{
    QTest::addColumn<int>("closeAfter"); // commands answered before the port closes; -1: never opened
    QTest::addColumn<QString>("result");
    QTest::newRow("no port opened")
        << -1
        << QStringLiteral("Session ended (the update server closed the connection); no firmware was written. No GCU "
                          "port was open during the session.");
    QTest::newRow("port closed after two commands")
        << 2
        << QStringLiteral("Update not finished (the update server closed the connection): the GCU SIM0001 is left "
                          "in its bootloader without a complete firmware (2 firmware packets were written, the GCU "
                          "accepted 2). Connect again to repeat the update.");
}

void TestLoaderCore::packetsToAClosedPortAreNotCounted()
{
    QFETCH(int, closeAfter);
    QFETCH(QString, result);

    GcuSimulator gcu;
    GcuModeLinks links(gcu);
    QString error;
    QVERIFY2(links.start(&error, GcuSimulator::Bootloader), qPrintable(error));
    LoaderLink link;
    const FirmwareFile firmware = Sim::makeFirmware(5);
    const auto packet = [&firmware](int i) {
        Command c = Sim::command();
        c.mutable_command()->set_data(firmware.commands(i).data());
        return Sim::sendPacket(c, i + 2, 8);
    };
    Sim::Script script;
    int i = 0;
    if (closeAfter >= 0) {
        Command key = Sim::command();
        key.mutable_firmwarepublickey()->set_data(firmware.firmwarepublickey());
        Command aes = Sim::command();
        aes.mutable_aeskey()->set_data(firmware.aeskey());
        script << Sim::sendPacket(key, 0, 8) << Sim::expectGcuResult(QStringLiteral("public key"))
               << Sim::sendPacket(aes, 1, 8) << Sim::expectGcuResult(QStringLiteral("AES key"));
        for (; i < closeAfter; ++i)
            script << packet(i) << Sim::expectGcuResult(QStringLiteral("command %1").arg(i));
        // The user closes the port once the last of them is answered.
        script.last().check = [&link, check = script.last().check](const SoftwareServerResponse &a) {
            const QString verdict = check(a);
            if (verdict.isEmpty())
                link.closePort();
            return verdict;
        };
    }
    for (const int end = i + 3; i < end; ++i)
        script << packet(i);
    // Answered once the packets before it were dealt with.
    script << Sim::identityScript() << Sim::close();
    Sim server;
    server.setScript(script);
    QVERIFY(server.listen());

    QStringList results;
    connect(&link, &LoaderLink::sessionEnded, this, [&](const QString &r) { results << r; });
    link.setReconnectTimeLimit(2000);
    if (closeAfter >= 0) {
        link.refreshPorts();
        QCOMPARE(link.ports().size(), 1);
        QVERIFY(link.openPort(link.ports().first()));
    }
    link.startSession(QStringLiteral("127.0.0.1"), server.serverPort());
    QTRY_VERIFY_WITH_TIMEOUT(server.finished(), 60000);
    QVERIFY2(server.succeeded(), qPrintable(server.failure()));
    QTRY_COMPARE_WITH_TIMEOUT(results.size(), 1, 60000);
    QCOMPARE(results.first(), result);
    QCOMPARE(commandsReceived(gcu), closeAfter > 0 ? commandData(firmware, QStringLiteral("0-%1").arg(closeAfter - 1))
                                                   : QList<QByteArray>());
}

void TestLoaderCore::gcuFrameWhileConnecting()
{
    GcuSimulator gcu;
    GcuModeLinks links(gcu);
    QString error;
    QVERIFY2(links.start(&error), qPrintable(error));
    Sim server;
    server.setScript({Sim::expectGcuFrame(QStringLiteral("the GCU's firmware id, relayed"), Response::kFirmwareId),
                      Sim::send(identityRequest()), expectIdentity()});
    // The connection takes about a second to be made.
    QVERIFY(server.listenDelayingAccept(300));

    LoaderLink link;
    QStringList results;
    connect(&link, &LoaderLink::sessionEnded, this, [&](const QString &r) { results << r; });
    QStringList log;
    connect(&link, &LoaderLink::log, this, [&](const QString &line) { log << line; });
    link.refreshPorts();
    QCOMPARE(link.ports().size(), 1);
    QVERIFY(link.openPort(link.ports().first()));
    QPointer<RelaySession> session = link.startSession(QStringLiteral("127.0.0.1"), server.serverPort());
    // The GCU answers while the connection is still being made.
    link.commandsSender().sendGetFirmwareId();
    QTRY_VERIFY_WITH_TIMEOUT(link.firmwareIdKnown(), 30000);
    QVERIFY2(session && !session->isEnded(), qPrintable(results.join(QLatin1Char('\n'))));
    QVERIFY(!session->isConnected());
    QVERIFY(log.join(QLatin1Char('\n')).contains(QStringLiteral("Sending GCU response to server")));
    for (const QString &line : log)
        QVERIFY2(!line.contains(QStringLiteral("connected"), Qt::CaseInsensitive)
                     && !line.contains(QStringLiteral("done"), Qt::CaseInsensitive),
                 qPrintable(line));

    QTRY_VERIFY_WITH_TIMEOUT(server.finished(), 30000);
    QVERIFY2(server.succeeded(), qPrintable(server.failure() + QLatin1Char('\n') + log.join(QLatin1Char('\n'))));
    QVERIFY2(results.isEmpty(), qPrintable(results.join(QLatin1Char('\n'))));
    QVERIFY(link.session() && link.session()->isConnected());
    QVERIFY(log.contains(QStringLiteral("Connected to the update server 127.0.0.1:%1").arg(server.serverPort())));
}

void TestLoaderCore::framesDroppedWhileConnectingAreLogged()
{
    GcuSimulator gcu;
    GcuModeLinks links(gcu);
    QString error;
    QVERIFY2(links.start(&error), qPrintable(error));
    Sim server;
    server.setScript({Sim::send(identityRequest()), expectIdentity()});
    // The connection takes seconds to be made.
    QVERIFY(server.listenDelayingAccept(5000));

    LoaderLink link;
    QStringList log;
    connect(&link, &LoaderLink::log, this, [&](const QString &line) { log << line; });
    link.refreshPorts();
    QVERIFY(link.openPort(link.ports().first()));
    QPointer<RelaySession> session = link.startSession(QStringLiteral("127.0.0.1"), server.serverPort());
    // More GCU answers than may wait for the connection.
    const int asked = ClientConnection::MaxWaitingFrames + 20;
    int answered = 0;
    connect(&link, &LoaderLink::firmwareIdReceived, this, [&] { ++answered; });
    for (int i = 0; i < asked; ++i)
        link.commandsSender().sendGetFirmwareId();
    QTRY_COMPARE_WITH_TIMEOUT(answered, asked, 30000);
    QVERIFY(session && !session->isConnected());
    const QStringList dropped = log.filter(QStringLiteral("was dropped"));
    QCOMPARE(dropped.size(), asked - ClientConnection::MaxWaitingFrames);
    QVERIFY2(dropped.first().contains(QStringLiteral("256 frames already wait for the connection to the update "
                                                     "server")),
             qPrintable(dropped.first()));

    // Those that waited leave once connected.
    QTRY_VERIFY_WITH_TIMEOUT(server.finished(), 30000);
    QVERIFY2(server.succeeded(), qPrintable(server.failure()));
    int relayed = 0;
    for (const SoftwareServerResponse &a : server.answers())
        relayed += a.resp_case() == SoftwareServerResponse::kReceivePacketFromGcu ? 1 : 0;
    QCOMPARE(relayed, ClientConnection::MaxWaitingFrames);
}

void TestLoaderCore::staleGcuFrameNotRelayed()
{
    GcuSimulator gcu;
    GcuModeLinks links(gcu);
    QString error;
    QVERIFY2(links.start(&error), qPrintable(error));
    Sim first;
    first.setScript({Sim::send(identityRequest()), expectIdentity()});
    QVERIFY(first.listen());
    Sim second;
    second.setScript({Sim::send(identityRequest()), expectIdentity(), Sim::send(identityRequest()), expectIdentity()});
    QVERIFY(second.listen());

    LoaderLink link;
    link.refreshPorts();
    QVERIFY(link.openPort(link.ports().first()));
    link.startSession(QStringLiteral("127.0.0.1"), first.serverPort());
    QTRY_VERIFY_WITH_TIMEOUT(first.finished(), 30000);
    QVERIFY2(first.succeeded(), qPrintable(first.failure()));
    link.closePort();
    link.endSession(QStringLiteral("closed by the user"));

    // The GCU sends while nobody has its port open.
    Response late;
    late.set_version(1);
    late.mutable_candump()->set_msgid(0x5a5);
    gcu.sendUnsolicited(late);
    QTRY_COMPARE_WITH_TIMEOUT(gcu.pendingOutput(), 0, 30000); // in the terminal, read by no one

    QVERIFY(link.openPort(link.ports().first()));
    link.startSession(QStringLiteral("127.0.0.1"), second.serverPort());
    QTRY_VERIFY_WITH_TIMEOUT(second.finished(), 30000);
    QVERIFY2(second.succeeded(), qPrintable(second.failure()));
    for (const SoftwareServerResponse &a : second.answers()) {
        Response r;
        QVERIFY2(a.resp_case() != SoftwareServerResponse::kReceivePacketFromGcu
                     || !r.ParseFromString(a.receivepacketfromgcu().data()) || r.resp_case() != Response::kCandump,
                 "the earlier session's frame was relayed into the new one");
    }
}

// The GCU answers the firmware id check of a link after that link ended (a
// Disconnect, the window closed): the next link on the port, of the same
// window or another, takes neither that answer nor the pongs held behind it
// as its own, whatever the GCU reports by then, and relays none of them.
namespace {

// The link a user opens next on the port, `first` closed: the same window's
// again, or a new window's (the first one gone).
LoaderLink *nextLink(std::unique_ptr<LoaderLink> &first, bool sameWindow, std::unique_ptr<LoaderLink> &other)
{
    first->closePort();
    if (sameWindow)
        return first.get();
    first.reset();
    other = std::make_unique<LoaderLink>();
    other->refreshPorts();
    return other.get();
}

} // namespace

void TestLoaderCore::lateAnswerOfAnEndedLinkIsNobodys_data()
{
    QTest::addColumn<bool>("sameWindow");
    QTest::addColumn<bool>("relaying");
    QTest::newRow("the same window again") << true << false;
    QTest::newRow("another window") << false << false;
    QTest::newRow("another window, relaying") << false << true;
}

void TestLoaderCore::lateAnswerOfAnEndedLinkIsNobodys()
{
    QFETCH(bool, sameWindow);
    QFETCH(bool, relaying);
    GcuSimulator gcu;
    GcuModeLinks links(gcu);
    QString error;
    QVERIFY2(links.start(&error), qPrintable(error));
    // Late past any link: released once the next link has asked.
    gcu.setDelay(Command::kGetFirmwareId, 600000);
    gcu.setFirmwareVersion(0x101, 0x104);

    auto first = std::make_unique<LoaderLink>();
    first->refreshPorts();
    QVERIFY(first->openPort(first->ports().first()));
    first->startPing(50);
    // The firmware id is asked, and pings wait behind its answer.
    QTRY_VERIFY_WITH_TIMEOUT(gcu.lateAnswersPending() >= 2, 30000);
    std::unique_ptr<LoaderLink> other;
    LoaderLink *next = nextLink(first, sameWindow, other);
    gcu.setDelay(Command::kGetFirmwareId, 0);
    gcu.setFirmwareVersion(0x909, 0x900, 0);
    QStringList log;
    connect(next, &LoaderLink::log, this, [&](const QString &line) { log << line; });
    QStringList firmware;
    connect(next, &LoaderLink::firmwareIdReceived, this, [&](const QString &text) { firmware << text; });
    int toNoRequest = 0;
    connect(next, &LoaderLink::answerToNoRequest, this, [&] { ++toNoRequest; });
    Sim server;
    server.setScript({Sim::send(identityRequest()), expectIdentity(), Sim::wait(600000)});
    QVERIFY(server.listen());
    const auto asked = [&gcu](int kind) {
        int n = 0;
        for (const Command &c : gcu.transcript())
            n += c.req_case() == kind ? 1 : 0;
        return n;
    };
    const int pingsBefore = asked(Command::kPing);
    const int idsBefore = asked(Command::kGetFirmwareId);
    QVERIFY(next->openPort(next->ports().first()));
    if (relaying) {
        next->startSession(QStringLiteral("127.0.0.1"), server.serverPort());
        QTRY_VERIFY_WITH_TIMEOUT(server.answers().size() >= 1, 30000);
    }
    next->startPing(50);
    // The next link's first ping waits behind the late answer; it asks
    // nothing else before its pong.
    QTRY_VERIFY_WITH_TIMEOUT(asked(Command::kPing) > pingsBefore, 30000);
    QCOMPARE(asked(Command::kGetFirmwareId), idsBefore);
    gcu.releaseLateAnswers();

    QTRY_VERIFY_WITH_TIMEOUT(!firmware.isEmpty(), 30000);
    QCOMPARE(firmware, QStringList{firmwareText(0x909, 0x900, 0)});
    // Its pongs come in step: every later ping is answered.
    const int pongsBefore = log.filter(QStringLiteral("ReceivedPong")).size();
    QTRY_VERIFY_WITH_TIMEOUT(log.filter(QStringLiteral("ReceivedPong")).size() > pongsBefore + 2, 30000);
    QCOMPARE(toNoRequest, 0);
    QVERIFY(!next->outOfStep());
    if (relaying) {
        QList<QString> relayed;
        for (const SoftwareServerResponse &a : server.answers()) {
            Response r;
            if (a.resp_case() == SoftwareServerResponse::kReceivePacketFromGcu
                && r.ParseFromString(a.receivepacketfromgcu().data()) && r.resp_case() == Response::kFirmwareId)
                relayed << firmwareText(r.firmwareid().major_version(), r.firmwareid().minor_version(),
                                        r.firmwareid().build_version());
        }
        QCOMPARE(relayed, QList<QString>{firmwareText(0x909, 0x900, 0)});
    }
}

void TestLoaderCore::pingsOfAnEndedLinkAreNeverTheNextOnes_data()
{
    QTest::addColumn<bool>("sameWindow");
    QTest::newRow("the same window again") << true;
    QTest::newRow("another window") << false;
}

void TestLoaderCore::pingsOfAnEndedLinkAreNeverTheNextOnes()
{
    // A GCU that dropped a link's pings (replugged meanwhile, say) answers
    // the next link's own: a pong of the next link is never taken for one
    // owed to the ended link, which would leave the next link's own pings
    // unanswered.
    QFETCH(bool, sameWindow);
    GcuSimulator gcu;
    GcuModeLinks links(gcu);
    QString error;
    QVERIFY2(links.start(&error), qPrintable(error));
    gcu.setNoAnswer(Command::kPing);
    const auto pingsAsked = [&gcu] {
        int n = 0;
        for (const Command &c : gcu.transcript())
            n += c.req_case() == Command::kPing ? 1 : 0;
        return n;
    };

    auto first = std::make_unique<LoaderLink>();
    first->refreshPorts();
    QVERIFY(first->openPort(first->ports().first()));
    first->startPing(20);
    QTRY_VERIFY_WITH_TIMEOUT(pingsAsked() >= 4, 30000);
    std::unique_ptr<LoaderLink> other;
    LoaderLink *next = nextLink(first, sameWindow, other);
    gcu.setNoAnswer(Command::kPing, false);
    QStringList log;
    connect(next, &LoaderLink::log, this, [&](const QString &line) { log << line; });
    QList<quint64> unanswered;
    connect(next, &LoaderLink::requestUnanswered, this, [&](quint64 request) { unanswered << request; });
    QVERIFY(next->openPort(next->ports().first()));
    next->startPing(20);
    QTRY_VERIFY_WITH_TIMEOUT(log.filter(QStringLiteral("ReceivedPong")).size() >= 8, 30000);
    QVERIFY2(unanswered.isEmpty(), qPrintable(log.join(QLatin1Char('\n'))));
    QVERIFY(!next->outOfStep());
}

void TestLoaderCore::unreachableServerLog()
{
    GcuSimulator gcu;
    GcuModeLinks links(gcu);
    QString error;
    QVERIFY2(links.start(&error), qPrintable(error));
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        closedPort = probe.serverPort();
    }
    LoaderLink link;
    QStringList log;
    connect(&link, &LoaderLink::log, this, [&](const QString &line) { log << line; });
    QStringList results;
    connect(&link, &LoaderLink::sessionEnded, this, [&](const QString &r) { results << r; });
    link.refreshPorts();
    QVERIFY(link.openPort(link.ports().first()));
    link.startSession(QStringLiteral("127.0.0.1"), closedPort);
    QTRY_COMPARE_WITH_TIMEOUT(results.size(), 1, 30000);
    QVERIFY2(results.first().contains(QStringLiteral("cannot be reached: Connection refused")), qPrintable(results.first()));
    // Nothing claims a connection that was never made.
    const QString all = log.join(QLatin1Char('\n'));
    QVERIFY2(all.contains(QStringLiteral("Connecting to: 127.0.0.1:%1").arg(closedPort)), qPrintable(all));
    QVERIFY2(!all.contains(QStringLiteral("connected"), Qt::CaseInsensitive), qPrintable(all));
    QVERIFY2(!all.contains(QStringLiteral("done"), Qt::CaseInsensitive), qPrintable(all));
}

// The time the log gives a pong runs from its own ping, on its own link:
// the first pong of a connection, answering its opening ping, is never
// timed from the last ping of the connection before.
void TestLoaderCore::pongTimedFromItsOwnPing()
{
    GcuSimulator gcu;
    GcuModeLinks links(gcu);
    QString error;
    QVERIFY2(links.start(&error), qPrintable(error));
    LoaderLink link;
    QElapsedTimer clock;
    clock.start();
    QList<QPair<QString, qint64>> log;
    connect(&link, &LoaderLink::log, this, [&](const QString &line) { log << qMakePair(line, clock.elapsed()); });
    link.refreshPorts();
    QCOMPARE(link.ports().size(), 1);
    const QRegularExpression pong(QStringLiteral("^ReceivedPong \\d+ after (\\d+) ms$"));
    const auto firstPong = [&]() -> QPair<int, qint64> {
        for (const auto &line : qAsConst(log)) {
            const QRegularExpressionMatch m = pong.match(line.first);
            if (m.hasMatch())
                return qMakePair(m.captured(1).toInt(), line.second);
        }
        return qMakePair(-1, qint64(-1));
    };
    qint64 closedAt = 0;
    for (int connection = 0; connection < 2; ++connection) {
        // A while between the connections: the last ping of the first is
        // that long ago when the second opens.
        QTRY_VERIFY_WITH_TIMEOUT(clock.elapsed() > closedAt + 700, 30000);
        log.clear();
        const qint64 openedAt = clock.elapsed();
        QVERIFY(link.openPort(link.ports().first()));
        link.startPing(100);
        QTRY_VERIFY_WITH_TIMEOUT(firstPong().first >= 0, 30000);
        const QPair<int, qint64> first = firstPong();
        QVERIFY2(first.first <= first.second - openedAt + 1,
                 qPrintable(QStringLiteral("a pong timed %1 ms, %2 ms after the port opened")
                                .arg(first.first)
                                .arg(first.second - openedAt)));
        // A ping of the window's own, answered, before the port closes.
        QTRY_VERIFY_WITH_TIMEOUT(
            std::count_if(log.cbegin(), log.cend(), [&](const QPair<QString, qint64> &l) { return pong.match(l.first).hasMatch(); }) >= 2,
            30000);
        link.closePort();
        closedAt = clock.elapsed();
    }
}

// The update server's packets to a GCU that answers each of them late and
// in order, past the most requests the link keeps waiting: the packets past
// it wait for the GCU's answers (said once) instead of the oldest request
// being forgotten, so that every answer goes to its own request and none is
// taken for an answer to no request.
void TestLoaderCore::serverPastTheLinksMostWaitsForAnswers()
{
    GcuSimulator gcu;
    GcuModeLinks links(gcu);
    QString error;
    QVERIFY2(links.start(&error), qPrintable(error));
    // Answered late, in order, until the test has seen the bound met.
    gcu.setDelay(Command::kCommand, WaitBound::ms(600000));
    const int packets = 150;
    Sim::Script script;
    for (int i = 0; i < packets; ++i) {
        Command c = Sim::command();
        c.mutable_command()->set_data(std::string(4, char(i)));
        script << Sim::sendPacket(c);
    }
    script << Sim::wait(600000);
    Sim server;
    server.setScript(script);
    QVERIFY(server.listen());

    LoaderLink link;
    QStringList log;
    connect(&link, &LoaderLink::log, this, [&](const QString &line) { log << line; });
    const auto said = [&log](const QString &words) { return log.filter(words).size(); };
    link.refreshPorts();
    QVERIFY(link.openPort(link.ports().first()));
    QTRY_VERIFY_WITH_TIMEOUT(link.comPort().linkIsOpen(), 30000);
    // The link's own requests, short of the most it keeps (with room kept
    // for its pings) by fewer than the server sends.
    const int own = RequestOrder::MaxWaiting - 100;
    for (int i = 0; i < own; ++i)
        link.commandsSender().sendCommand(std::string(4, char(0xee)));
    const auto received = [&gcu] { return int(gcu.receivedKinds().count(Command::kCommand)); };
    QTRY_COMPARE_WITH_TIMEOUT(received(), own, 60000);
    QPointer<RelaySession> session = link.startSession(QStringLiteral("127.0.0.1"), server.serverPort());
    // The server's packets go out until the bound, or (forgetting the
    // oldest) all of them.
    QTRY_VERIFY2_WITH_TIMEOUT(said(QStringLiteral("the most this link keeps")) > 0 || received() == own + packets,
                              qPrintable(log.mid(log.size() - 20).join(QLatin1Char('\n'))), 60000);
    gcu.setDelay(Command::kCommand, 0);
    gcu.releaseLateAnswers();
    QTRY_VERIFY2_WITH_TIMEOUT((received() == own + packets && gcu.lateAnswersPending() == 0
                               && link.comPort().requests().waitingCount() == 0)
                                  || said(QStringLiteral("answer to no request")) > 0,
                              qPrintable(log.mid(log.size() - 20).join(QLatin1Char('\n'))), 120000);
    QVERIFY2(said(QStringLiteral("answer to no request")) == 0,
             qPrintable(log.filter(QStringLiteral("answer to no request")).mid(0, 3).join(QLatin1Char('\n'))));
    QVERIFY(!link.outOfStep());
    QCOMPARE(said(QStringLiteral("the most this link keeps")), 1);
    QVERIFY(session && !session->isEnded());
    QCOMPARE(received(), own + packets);
}

// A whole update through a GCU in its bootloader that answers the firmware
// commands late, in order, while the server sends them in batches without
// waiting for their answers: past the most requests the link keeps, the
// server's next packets wait (said once), and so does the server; what it
// sent meanwhile piles up in the connection. As the GCU catches up (all at
// once, or at the pace it was asked) the packets held back go on as its
// answers free room: they are the window's own backlog, never a flood of
// the server's, and the update finishes with every command answered.
void TestLoaderCore::heldUpdateFinishesAsTheGcuCatchesUp_data()
{
    QTest::addColumn<int>("releasedAtOnce"); // late answers written per step; 0: all at once
    QTest::addColumn<int>("releaseStepMs");
    QTest::newRow("the GCU answers everything at once") << 0 << 0;
    QTest::newRow("the GCU catches up at the pace it was asked") << 50 << 40;
}

void TestLoaderCore::heldUpdateFinishesAsTheGcuCatchesUp()
{
    QFETCH(int, releasedAtOnce);
    QFETCH(int, releaseStepMs);
    GcuSimulator gcu;
    GcuModeLinks links(gcu);
    QString error;
    QVERIFY2(links.start(&error), qPrintable(error));
    // Answered late, in order, until the test has seen the bound met and
    // the server's last batch sent.
    gcu.setDelay(Command::kCommand, WaitBound::ms(600000));
    // Past the bound (less the room the link keeps for its own pings) by
    // more than the server's queue takes twice over: that much is still in
    // the connection when the GCU's answers begin.
    const int commands =
        RequestOrder::MaxWaiting - RequestOrder::OwnReserve + 2 * RelaySession::MaxQueuedRequests + 150;
    const FirmwareFile firmware = Sim::makeFirmware(commands, 7);
    QStringList log;
    const auto said = [&log](const QString &words) { return log.filter(words).size(); };
    // 50 commands every 100 ms, each batch once the GCU has the one before
    // or the window holds the server back: the relay takes each batch
    // before the next, so the server's queue never fills while nothing holds
    // it, however slowly a busy machine lets the relay run.
    Sim::Script script = Sim::pacedUpdateScript(firmware, 50, 100, WaitBound::ms(600000));
    int batches = 0;
    for (Sim::Step &step : script) {
        if (step.kind != Sim::Step::Wait)
            continue;
        const int before = 50 * ++batches;
        step.ready = [&gcu, &said, before] {
            return gcu.receivedKinds().count(Command::kCommand) >= before
                   || said(QStringLiteral("the most this link keeps")) > 0;
        };
    }
    int sends = 0;
    for (const Sim::Step &step : script) {
        if (step.kind == Sim::Step::Expect && step.what == QLatin1String("firmware command 0"))
            break;
        sends += step.kind == Sim::Step::Send ? 1 : 0;
    }
    Sim server;
    server.setScript(script);
    QVERIFY(server.listen());
    const auto sent = [&server] { return server.events().filter(QRegularExpression(QStringLiteral("^send request"))).size(); };

    LoaderLink link;
    link.setReconnectTimeLimit(WaitBound::ms(30000));
    QStringList results;
    connect(&link, &LoaderLink::log, this, [&](const QString &line) { log << line; });
    connect(&link, &LoaderLink::sessionEnded, this, [&](const QString &r) { results << r; });
    // The closing message, answered as the user would.
    connect(&link, &LoaderLink::messageRequested, this,
            [](RelaySession *session, const QByteArray &) { session->answerMessage(ShowMessageReq::bOk); });
    const auto tail = [&log] { return log.mid(log.size() - 20).join(QLatin1Char('\n')); };
    link.refreshPorts();
    QCOMPARE(link.ports().size(), 1);
    QVERIFY(link.openPort(link.ports().first()));
    link.startSession(QStringLiteral("127.0.0.1"), server.serverPort());
    QTRY_VERIFY2_WITH_TIMEOUT((said(QStringLiteral("the most this link keeps")) > 0 && sent() == sends)
                                  || !results.isEmpty() || server.finished(),
                              qPrintable(tail() + QLatin1Char('\n') + server.failure()), 300000);
    QVERIFY2(results.isEmpty(), qPrintable(results.join(QLatin1Char('\n'))));
    QCOMPARE(said(QStringLiteral("the most this link keeps")), 1);
    const int written = int(gcu.receivedKinds().count(Command::kCommand));
    // Held back: the server sent more than the GCU was given.
    QVERIFY2(written < commands, qPrintable(QStringLiteral("%1 of %2 commands written").arg(written).arg(commands)));

    gcu.setDelay(Command::kCommand, 0);
    if (releasedAtOnce == 0)
        gcu.releaseLateAnswers();
    else
        gcu.releaseLateAnswers(releasedAtOnce, releaseStepMs);
    QTRY_VERIFY2_WITH_TIMEOUT(!results.isEmpty(), qPrintable(tail() + QLatin1Char('\n') + server.failure()), 600000);
    QCOMPARE(results.size(), 1);
    QCOMPARE(results.first(),
             QStringLiteral("Update finished: %1 firmware packets were written and the GCU SIM0001 runs its "
                            "application again.")
                 .arg(commands));
    QVERIFY2(server.succeeded(), qPrintable(server.failure()));
    QCOMPARE(said(QStringLiteral("without waiting for their answers")), 0);
    // Every command reached the GCU once, in the file's order.
    QCOMPARE(gcu.flashWrites().size(), commands);
    for (int i = 0; i < commands; ++i)
        QVERIFY2(gcu.flashWrites().at(i) == QByteArray::fromStdString(firmware.commands(i).data()),
                 qPrintable(QStringLiteral("command %1").arg(i)));
}

// A GCU that leaves pings unanswered a while (busy, or pings lost on the
// line) and then answers again, twice over: the time the log gives each
// pong runs from its own ping, never from an older one left unanswered.
// Its own ping was sent no earlier than the log said so.
void TestLoaderCore::pongsAfterLostOnesTimedFromTheirOwnPings()
{
    GcuSimulator gcu;
    GcuModeLinks links(gcu);
    QString error;
    QVERIFY2(links.start(&error), qPrintable(error));
    LoaderLink link;
    QElapsedTimer clock;
    clock.start();
    QList<QPair<QString, qint64>> log;
    connect(&link, &LoaderLink::log, this, [&](const QString &line) { log << qMakePair(line, clock.elapsed()); });
    const QRegularExpression sending(QStringLiteral("^sending ping (\\d+)$"));
    const QRegularExpression pong(QStringLiteral("^ReceivedPong (\\d+) after (\\d+) ms$"));
    const auto count = [&log](const QRegularExpression &re) {
        return int(std::count_if(log.cbegin(), log.cend(),
                                 [&re](const QPair<QString, qint64> &l) { return re.match(l.first).hasMatch(); }));
    };
    link.refreshPorts();
    QCOMPARE(link.ports().size(), 1);
    QVERIFY(link.openPort(link.ports().first()));
    link.startPing(50);
    QTRY_VERIFY_WITH_TIMEOUT(count(pong) >= 2, 30000);
    for (int round = 0; round < 2; ++round) {
        gcu.setNoAnswer(Command::kPing);
        const int sent = count(sending);
        QTRY_VERIFY_WITH_TIMEOUT(count(sending) >= sent + 4, 30000);
        const int pongs = count(pong);
        gcu.setNoAnswer(Command::kPing, false);
        QTRY_VERIFY_WITH_TIMEOUT(count(pong) >= pongs + 3, 30000);
    }
    link.closePort();

    QHash<QString, qint64> sentAt;
    // Pings sent and not answered (yet), and the pongs timed that came
    // after such a one, sent before their own.
    QHash<QString, qint64> unanswered;
    int afterLost = 0;
    for (const auto &line : qAsConst(log)) {
        const QRegularExpressionMatch s = sending.match(line.first);
        if (s.hasMatch()) {
            sentAt.insert(s.captured(1), line.second);
            unanswered.insert(s.captured(1), line.second);
            continue;
        }
        const QRegularExpressionMatch p = pong.match(line.first);
        if (!p.hasMatch() || !sentAt.contains(p.captured(1)))
            continue; // the opening's pings are sent unlogged
        const qint64 own = sentAt.value(p.captured(1));
        unanswered.remove(p.captured(1));
        bool lostBefore = false;
        for (auto it = unanswered.begin(); it != unanswered.end();) {
            if (it.value() < own) {
                lostBefore = true;
                it = unanswered.erase(it);
            } else {
                ++it;
            }
        }
        afterLost += lostBefore ? 1 : 0;
        const qint64 since = line.second - own;
        // Two clocks read in whole milliseconds.
        QVERIFY2(p.captured(2).toLongLong() <= since + 2,
                 qPrintable(QStringLiteral("%1, %2 ms after its ping was sent").arg(line.first).arg(since)));
    }
    QVERIFY2(afterLost >= 2, qPrintable(QStringLiteral("%1 pongs timed after lost pings").arg(afterLost)));
}

// A whole update through a GCU in its bootloader that stops reading its line
// for seconds once a tenth of the firmware is through (as while erasing its
// flash), while the server sends its firmware commands in batches of 50
// without waiting for their answers (slowly enough that the window keeps up
// with it on a busy machine). The packets are large enough that what
// the GCU has not taken holds the server back (its connection is not read):
// what the server sent meanwhile is the window's own backlog, sent on as the
// GCU reads again, never a flood, and the update finishes with every command
// answered. Once everything that waited has gone on, the hold is over: a
// server that then sends hundreds of requests at once is cut off with the
// flood's words.
void TestLoaderCore::updateThroughAGcuThatStopsReading_data()
{
    QTest::addColumn<int>("commands");
    QTest::addColumn<int>("commandBytes");
    QTest::addColumn<int>("batchPauseMs"); // between batches of 50
    QTest::addColumn<int>("stallMs");
    QTest::addColumn<int>("floodAfter"); // requests sent at once once all are answered; 0: none
    // The GCU reads nothing while the server sends more than 1 MiB, and
    // then more than the server's queue takes.
    QTest::newRow("1,500 commands of 4,000 bytes, the GCU reads nothing for 15 s")
        << 1500 << 4000 << 1000 << 15000 << 0;
    QTest::newRow("4,000 commands of 600 bytes, the GCU reads nothing for 25 s") << 4000 << 600 << 500 << 25000 << 0;
    QTest::newRow("then 1,000 requests at once") << 600 << 4000 << 1000 << 15000 << 1000;
}

void TestLoaderCore::updateThroughAGcuThatStopsReading()
{
    QFETCH(int, commands);
    QFETCH(int, commandBytes);
    QFETCH(int, batchPauseMs);
    QFETCH(int, stallMs);
    QFETCH(int, floodAfter);
    GcuSimulator gcu;
    GcuModeLinks links(gcu);
    QString error;
    QVERIFY2(links.start(&error), qPrintable(error));
    int commandsRead = 0;
    connect(&gcu, &GcuSimulator::commandReceived, &gcu, [&](int kind) {
        if (kind == Command::kCommand && ++commandsRead == commands / 10)
            gcu.stallReads(stallMs);
    });
    const FirmwareFile firmware = Sim::makeFirmware(QVector<int>(commands, commandBytes).toList(), 5);
    Sim::Script script = Sim::pacedUpdateScript(firmware, 50, batchPauseMs, WaitBound::ms(600000));
    if (floodAfter > 0) {
        // Every command answered, then, instead of the reset, requests
        // that need no GCU, all at once.
        while (!(script.last().kind == Sim::Step::Expect
                 && script.last().what == QStringLiteral("firmware command %1").arg(commands - 1)))
            script.removeLast();
        SoftwareServerRequest filler;
        filler.mutable_getfirmwareversion()->add_firmwareversions()->set_version("1.2.3");
        for (int i = 0; i < floodAfter; ++i)
            script << Sim::send(filler);
        script << Sim::wait(600000);
    }
    Sim server;
    server.setScript(script);
    QVERIFY(server.listen());

    RecordedLink recorded;
    LoaderLink &link = recorded.link;
    const QStringList &log = recorded.log;
    const QStringList &results = recorded.results;
    // The closing message, answered as the user would.
    connect(&link, &LoaderLink::messageRequested, this,
            [](RelaySession *session, const QByteArray &) { session->answerMessage(ShowMessageReq::bOk); });
    const auto said = [&log](const QString &words) { return log.filter(words).size(); };
    const auto tail = [&] { return log.mid(log.size() - 20).join(QLatin1Char('\n')) + QLatin1Char('\n') + server.failure(); };
    // The server held back while the GCU reads nothing: what the test is about.
    bool heldWhileStalled = false;
    QTimer sample;
    connect(&sample, &QTimer::timeout, this, [&] {
        RelaySession *session = link.session();
        if (gcu.readsStalled() && session && session->connection() && session->connection()->isPaused())
            heldWhileStalled = true;
    });
    sample.start(10);
    QVERIFY(recorded.startOn(server));
    // Ended, or (with the flood taken for a backlog) every request of the flood executed.
    QTRY_VERIFY2_WITH_TIMEOUT(!results.isEmpty()
                                  || (floodAfter > 0 && said(QStringLiteral("Type GetFirmwareVersion")) == floodAfter),
                              qPrintable(tail()), 600000);
    sample.stop();
    const QString flood = QStringLiteral("the update server sent more than 256 requests or 16 MiB without waiting "
                                         "for their answers");
    QVERIFY2(results.size() == 1, qPrintable(results.join(QLatin1Char('\n')) + QLatin1Char('\n') + tail()));
    if (floodAfter == 0) {
        QCOMPARE(results.first(),
                 QStringLiteral("Update finished: %1 firmware packets were written and the GCU SIM0001 runs its "
                                "application again.")
                     .arg(commands));
        QCOMPARE(said(flood), 0);
        QTRY_VERIFY_WITH_TIMEOUT(server.finished(), 30000);
        QVERIFY2(server.succeeded(), qPrintable(server.failure()));
    } else {
        // Every command was answered before the flood.
        QCOMPARE(results.first(),
                 QStringLiteral("Update not finished (%1): the GCU SIM0001 is left in its bootloader without a "
                                "complete firmware (%2 firmware packets were written, the GCU accepted %2). Connect "
                                "again to repeat the update.")
                     .arg(flood)
                     .arg(commands));
        QCOMPARE(said(QStringLiteral("Connection closed: %1").arg(flood)), 1);
    }
    QVERIFY(heldWhileStalled);
    // Every command reached the GCU once, in the file's order.
    QCOMPARE(gcu.flashWrites().size(), commands);
    for (int i = 0; i < commands; ++i)
        QVERIFY2(gcu.flashWrites().at(i) == QByteArray::fromStdString(firmware.commands(i).data()),
                 qPrintable(QStringLiteral("command %1").arg(i)));
}

// The server tells the GCU to restart into its bootloader; the GCU stays in
// its application. Where the session ends without its port opened since, the
// window waits up to its limit for the GCU to leave (it may still stand at
// its application's port a moment). Where the port was opened again
// meanwhile, the GCU was seen where it stands: the session's end is judged at
// once, without that wait.
void TestLoaderCore::restartWaitEndsWhereThePortWasOpenedAgain_data()
{
    QTest::addColumn<bool>("openedAgain");
    QTest::addColumn<int>("reconnectLimitMs");
    QTest::newRow("port not opened since") << false << 3000;
    QTest::newRow("port opened again by hand") << true << WaitBound::ms(3600000);
}

void TestLoaderCore::restartWaitEndsWhereThePortWasOpenedAgain()
{
    QFETCH(bool, openedAgain);
    QFETCH(int, reconnectLimitMs);
    GcuSimulator gcu;
    gcu.setBootloaderRestartIgnored(true);
    GcuModeLinks links(gcu);
    QString error;
    QVERIFY2(links.start(&error), qPrintable(error));
    Command toBoot = Sim::command();
    toBoot.mutable_resettobootloader();
    Sim server;
    server.setScript({Sim::sendPacket(toBoot), Sim::wait(600000)});
    QVERIFY(server.listen());

    RecordedLink recorded;
    LoaderLink &link = recorded.link;
    const QStringList &log = recorded.log;
    const QStringList &results = recorded.results;
    link.setReconnectTimeLimit(reconnectLimitMs);
    QVERIFY(recorded.startOn(server));
    QTRY_VERIFY_WITH_TIMEOUT(gcu.receivedKinds().contains(Command::kResetToBootloader), 30000);
    if (openedAgain) {
        link.closePort();
        QVERIFY(link.openPort(link.ports().first()));
        QTRY_VERIFY_WITH_TIMEOUT(link.comPort().linkIsOpen(), 30000);
    }
    server.closeConnection();
    const QString wait = QStringLiteral("Waiting up to %1 s for the GCU SIM0001 to restart into its bootloader")
                             .arg(reconnectLimitMs / 1000.0);
    // The wait, once said, would last the limit: said is enough to tell.
    QTRY_VERIFY_WITH_TIMEOUT(!results.isEmpty() || (openedAgain && log.contains(wait)), 60000);
    QCOMPARE(log.contains(wait), !openedAgain);
    QTRY_COMPARE_WITH_TIMEOUT(results.size(), 1, 60000);
    QCOMPARE(results.first(), QStringLiteral("Session ended (the update server closed the connection); no firmware "
                                             "was written. The GCU SIM0001 runs its application."));
    QCOMPARE(gcu.mode(), GcuSimulator::Application);
}

QTEST_MAIN(TestLoaderCore)
#include "tst_loader_core.moc"
