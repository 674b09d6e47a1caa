// The GCU simulator itself, as the link tests and a developer rely on it:
// the program's first line, its control commands, the bootloader mode and
// the answers it gives to requests it has no logic for.
#include "GcuSimulator.h"

#include "comm/Frame.h"

#include "Config.pb.h"
#include "MapConfig.pb.h"
#include "commands.pb.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSerialPort>
#include <QSignalSpy>
#include <QtTest>

// A bare client on the port: frames out, frames in.
class RawClient
{
public:
    // Opened with hardware flow control at 115200 baud; send() and sendRaw() only hand bytes to
    // its buffer, so they leave once the event loop runs or the port is flushed.
    QSerialPort port;
    // Lives as long as the client, so half a frame, or a second frame that came in the same read,
    // is kept for the next receive().
    Frame::Reader reader;

    bool open(const QString &path)
    {
        port.setPortName(path);
        port.setBaudRate(QSerialPort::Baud115200);
        port.setFlowControl(QSerialPort::HardwareControl);
        return port.open(QIODevice::ReadWrite);
    }
    void send(const Command &c) { port.write(Frame::encode(c)); }
    void sendRaw(const QByteArray &b) { port.write(b); }
    // Gives the next frame parsed into `r`, waiting for it up to the bound. False means either
    // that no whole frame came in time or that the frame's payload did not parse as a Response.
    bool receive(Response *r, int timeoutMs = 2000)
    {
        QByteArray payload;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < WaitBound::ms(timeoutMs)) {
            // Asked before the port is read: a frame left over from an earlier call is returned at
            // once, without waiting for new bytes.
            if (reader.next(&payload) == Frame::Reader::FrameReady)
                return r->ParseFromArray(payload.constData(), payload.size());
            // Runs the event loop while it waits; QSerialPort needs that to send what send()
            // buffered and to collect what arrives.
            QTest::qWait(5);
            reader.append(port.readAll());
        }
        return false;
    }
};

namespace {

// Builds a version 1 command; `fill` picks the request by touching its mutable_ accessor, which is
// enough to select a request that has no fields to set.
Command command(const std::function<void(Command &)> &fill)
{
    Command c;
    c.set_version(1);
    fill(c);
    return c;
}

} // namespace

// The first two tests run the simulator as a separate program and steer it through its standard
// input; the others use a GcuSimulator object in the test's own process, a new one for each data
// row.
class TstGcuSim : public QObject
{
    Q_OBJECT

private slots:
    void programPrintsPathAndTakesControlCommands();
    void programLinkNeverReplacesAFile();
    void answersOfTheSameKindOrNotSupported_data();
    void answersOfTheSameKindOrNotSupported();
    void mapWritesOutsideTheMapRefused_data();
    void mapWritesOutsideTheMapRefused();
    void bootloaderRoad();
    void commandsSplitAndCoalesced();
    void controlCommandsChecked_data();
    void controlCommandsChecked();
};

void TstGcuSim::programPrintsPathAndTakesControlCommands()
{
    const QString link = QDir::current().absoluteFilePath(QStringLiteral("gcu-port"));
    QProcess sim;
    sim.start(QStringLiteral(TEST_BINARY_DIR "/tools/gcu-sim/gcu-sim"),
              {QStringLiteral("-c"), QStringLiteral("firmware 0x100 0xD01"), QStringLiteral("--link"), link});
    QVERIFY(sim.waitForStarted(WaitBound::ms()));
    QVERIFY(sim.waitForReadyRead(WaitBound::ms(3000)));
    // The first line of output is the port's path, and the client may connect only once it is
    // there. Reading just that line leaves later output for the check of the transcript.
    const QString path = QString::fromLocal8Bit(sim.readLine()).trimmed();
    QVERIFY2(path.startsWith(QLatin1String("/dev/")), qPrintable(path));

    QCOMPARE(QFileInfo(link).symLinkTarget(), path);

    RawClient client;
    // Opened through the link, not the path, so the link is shown to work as a port name too.
    QVERIFY(client.open(link));
    client.send(command([](Command &c) { c.mutable_getfirmwareid(); }));
    Response r;
    QVERIFY(client.receive(&r));
    QCOMPARE(r.version(), 1u);
    QVERIFY(r.has_firmwareid());
    // The numbers given in hex on the command line come back as plain integers: 0x100 is 256 and
    // 0xD01 is 13 * 256 + 1 = 3329.
    QCOMPARE(r.firmwareid().major_version(), 256u);
    QCOMPARE(r.firmwareid().minor_version(), 3329u);

    sim.write("transcript\nquit\n");
    QVERIFY(sim.waitForFinished(WaitBound::ms(3000)));
    const QString out = QString::fromLocal8Bit(sim.readAll());
    QVERIFY2(out.contains(QLatin1String("51 getFirmwareId")), qPrintable(out));
    QCOMPARE(sim.exitCode(), 0);
    // Both checks are needed: exists() follows a link, so a link left behind that leads to a
    // vanished port would also count as not existing.
    QVERIFY(!QFileInfo::exists(link) && !QFileInfo(link).isSymLink());
}

void TstGcuSim::programLinkNeverReplacesAFile()
{
    // A mistyped --link naming a file of the developer's: the file stays.
    const QString path = QDir::current().absoluteFilePath(QStringLiteral("notes.txt"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("keep me\n");
    }
    QProcess sim;
    sim.start(QStringLiteral(TEST_BINARY_DIR "/tools/gcu-sim/gcu-sim"), {QStringLiteral("--link"), path});
    QVERIFY(sim.waitForStarted(WaitBound::ms()));
    QVERIFY(sim.waitForReadyRead(WaitBound::ms(3000)));
    // The refused link does not stop the program: it still prints its port and, below, quits with
    // exit code 0.
    QVERIFY(QString::fromLocal8Bit(sim.readLine()).startsWith(QLatin1String("/dev/")));
    sim.write("quit\n");
    QVERIFY(sim.waitForFinished(WaitBound::ms(3000)));
    QCOMPARE(sim.exitCode(), 0);
    QVERIFY(!QFileInfo(path).isSymLink());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("keep me\n"));
}

void TstGcuSim::answersOfTheSameKindOrNotSupported_data()
{
    QTest::addColumn<int>("requestKind");
    QTest::addColumn<int>("answerKind");
    QTest::newRow("pid tuner start") << int(Command::kPidTunerStart) << int(Response::kPidTunerStart);
    QTest::newRow("write calibration") << int(Command::kWriteCalibration) << int(Response::kWriteCalibration);
    QTest::newRow("scope data") << int(Command::kScopeDataReq) << int(Response::kScopeDataResp);
    QTest::newRow("ping") << int(Command::kPing) << int(Response::kPong);
    // The same request is accepted with `ok` in bootloader mode, as bootloaderRoad() shows; here
    // the simulator has just started and is in application mode.
    QTest::newRow("firmware data in application mode") << int(Command::kCommand) << int(Response::kResult);
}

void TstGcuSim::answersOfTheSameKindOrNotSupported()
{
    QFETCH(int, requestKind);
    QFETCH(int, answerKind);
    GcuSimulator sim;
    QVERIFY(sim.start());
    RawClient client;
    QVERIFY(client.open(sim.portPath()));
    Command c;
    c.set_version(1);
    // A oneof's case value is the number of its field, so the kind from the data row finds the
    // field, and MutableMessage() selects it with an empty message. One test body thus serves
    // every request kind.
    const auto *field = Command::descriptor()->FindFieldByNumber(requestKind);
    QVERIFY(field);
    c.GetReflection()->MutableMessage(&c, field);
    client.send(c);
    Response r;
    QVERIFY(client.receive(&r));
    QCOMPARE(int(r.resp_case()), answerKind);
    if (answerKind == Response::kResult)
        QCOMPARE(r.result(), notSupported);
    // Compared before the broken bytes below are sent, so the list holds this one request.
    QCOMPARE(sim.receivedKinds(), QList<int>{requestKind});

    // Bytes that are no Command are answered with a decode error.
    client.sendRaw(QByteArray::fromHex("02000000ffff"));
    // The frame itself is whole: 02000000 is the length 2, lowest byte first. Its payload ff ff is
    // a varint that never ends, so the parsing fails and not the framing.
    QVERIFY(client.receive(&r));
    QCOMPARE(r.result(), commandDecodeError);
}

void TstGcuSim::mapWritesOutsideTheMapRefused_data()
{
    QTest::addColumn<int>("mapId");
    QTest::addColumn<uint>("x");
    QTest::addColumn<uint>("y");
    QTest::addColumn<int>("result");
    // The last cell of the 3 x 2 map: index 1 * 3 + 2 = 5 of values 0 to 5.
    QTest::newRow("inside") << 6 << 2u << 1u << int(mapTunerOk);
    // Index 0 * 3 + 3 = 3 does exist among the 6 values, but it is the first cell of the next row;
    // a check of the index alone would let this write through.
    QTest::newRow("x past the end") << 6 << 3u << 0u << int(mapTunerWrongValue);
    // Cut to a signed 32-bit int this x would be -1, and the y of the next row a negative number
    // too, both below any upper bound.
    QTest::newRow("x beyond int") << 6 << 0xFFFFFFFFu << 0u << int(mapTunerWrongValue);
    QTest::newRow("y beyond int") << 6 << 0u << 0x80000000u << int(mapTunerWrongValue);
    // Inside the claimed axes, yet index 5 lies past the 2 values map 7 holds.
    QTest::newRow("map short of values") << 7 << 2u << 1u << int(mapTunerWrongValue);
    QTest::newRow("unknown map") << 8 << 0u << 0u << int(mapTunerMapNotFound);
}

void TstGcuSim::mapWritesOutsideTheMapRefused()
{
    QFETCH(int, mapId);
    QFETCH(uint, x);
    QFETCH(uint, y);
    QFETCH(int, result);

    // Map 6 is 3 x 2 with its 6 values; map 7 claims 3 x 2 but holds 2.
    ConfigData config;
    // The stored values run from 0 to 5 at most, so the -77 written later can be in a map only if
    // the write was carried out.
    for (int id : {6, 7}) {
        Map3D m;
        for (int v : {0, 1000, 2000})
            m.add_x(v);
        for (int v : {-40, 90})
            m.add_y(v);
        for (int i = 0; i < (id == 6 ? 6 : 2); ++i)
            m.add_values(i);
        Map *map = config.add_maps();
        map->set_id(uint32_t(id));
        map->set_maptunerid(id);
        map->set_config(m.SerializeAsString());
    }
    GcuSimulator sim;
    QVERIFY(sim.start());
    sim.setSegment(0, Frame::encode(config));
    // Map 7 must be loaded despite its missing values; otherwise its row would be answered as an
    // unknown map and would not test the bound.
    QVERIFY(sim.maps().contains(7));

    RawClient client;
    QVERIFY(client.open(sim.portPath()));
    client.send(command([&](Command &c) {
        auto *q = c.mutable_maptunersetmapvalue();
        q->set_mapid(uint32_t(mapId));
        q->set_x(x);
        q->set_y(y);
        q->set_value(-77);
    }));
    Response r;
    QVERIFY(client.receive(&r));
    QVERIFY(r.has_maptunersetmapvalue());
    QCOMPARE(int(r.maptunersetmapvalue().result()), result);
    if (result == mapTunerOk)
        QCOMPARE(sim.maps().value(6).values.at(int(y * 3 + x)), -77);
    else if (sim.maps().contains(mapId))
        QVERIFY(!sim.maps().value(mapId).values.contains(-77));
}

void TstGcuSim::bootloaderRoad()
{
    GcuSimulator sim;
    sim.reappearDelayMs = 20;
    QVERIFY(sim.start());
    const QString appPath = sim.portPath();
    // Made after start(), so that the counts below cover only the changes of port caused by the
    // two resets.
    QSignalSpy changed(&sim, &GcuSimulator::portChanged);
    {
        // This client is closed at the end of the block, before the new port is opened. It must
        // stay open until the signal has come, because the reset command is still in its buffer
        // when send() returns.
        RawClient client;
        QVERIFY(client.open(appPath));
        client.send(command([](Command &c) { c.mutable_resettobootloader(); }));
        QTRY_COMPARE(changed.count(), 1);
    }
    QCOMPARE(changed.first().at(0).toString(), sim.portPath());
    QCOMPARE(sim.mode(), GcuSimulator::Bootloader);

    RawClient client;
    QVERIFY(client.open(sim.portPath()));
    Response r;
    client.send(command([](Command &c) { c.mutable_ping()->set_seq_no(3); }));
    QVERIFY(client.receive(&r));
    QCOMPARE(r.pong().seq_no(), 3u);
    client.send(command([](Command &c) { c.mutable_getmodulekey(); }));
    QVERIFY(client.receive(&r));
    QVERIFY(r.has_publickey());
    QCOMPARE(r.publickey().serialnumber(), std::string("SIM0001"));
    // Each chunk waits for its `ok` before the next is sent; the log then holds them joined in the
    // order sent.
    for (const char *chunk : {"abc", "def"}) {
        client.send(command([&](Command &c) { c.mutable_command()->set_data(chunk); }));
        QVERIFY(client.receive(&r));
        QCOMPARE(r.resp_case(), Response::kResult);
        QCOMPARE(r.result(), ok);
    }
    QCOMPARE(sim.flashLog(), QByteArray("abcdef"));
    client.send(command([](Command &c) { c.mutable_readconfiguration(); }));
    QVERIFY(client.receive(&r));
    QCOMPARE(r.result(), notSupported);

    // Reset leaves the bootloader: the port goes away and the application returns.
    client.send(command([](Command &c) { c.mutable_reset()->set_index(1); }));
    // The spy counts from the start of the test: one change into the bootloader and one back.
    QTRY_COMPARE(changed.count(), 2);
    QCOMPARE(sim.mode(), GcuSimulator::Application);
}

void TstGcuSim::commandsSplitAndCoalesced()
{
    GcuSimulator sim;
    QVERIFY(sim.start());
    RawClient client;
    QVERIFY(client.open(sim.portPath()));
    QByteArray bytes;
    // Each seq fits in one byte, so the three frames are equally long and 5/6 of the bytes is
    // exactly two and a half frames.
    for (uint seq : {1u, 2u, 3u})
        bytes += Frame::encode(command([&](Command &c) { c.mutable_ping()->set_seq_no(seq); }));
    // Two frames and a half in one write, the rest byte by byte.
    const int cut = bytes.size() * 5 / 6;
    client.sendRaw(bytes.left(cut));
    // Waiting for the two whole frames first makes sure the half frame has to be kept by the
    // simulator until its remaining bytes come.
    QTRY_COMPARE(sim.transcript().size(), 2);
    for (int i = cut; i < bytes.size(); ++i) {
        client.sendRaw(bytes.mid(i, 1));
        // Without the flush and the pause, the single bytes could gather in the buffer and go out
        // as one write.
        client.port.flush();
        QTest::qWait(2);
    }
    QTRY_COMPARE(sim.transcript().size(), 3);
    // The answers were not read until now and may arrive together; they must still come out one by
    // one, in the order of the pings.
    for (uint seq : {1u, 2u, 3u}) {
        Response r;
        QVERIFY(client.receive(&r));
        QCOMPARE(r.pong().seq_no(), seq);
    }
}

void TstGcuSim::controlCommandsChecked_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("firmware") << "firmware 257 1024" << true;
    QTest::newRow("firmware hex") << "firmware 0x101 0x400 3" << true;
    QTest::newRow("firmware short") << "firmware 257" << false;
    QTest::newRow("delay") << "delay 151 300" << true;
    QTest::newRow("delay bad") << "delay x 300" << false;
    QTest::newRow("checksum") << "checksum on" << true;
    QTest::newRow("checksum bad") << "checksum maybe" << false;
    QTest::newRow("error off") << "error 151 off" << true;
    QTest::newRow("corrupt one segment") << "corrupt-reads 2 6" << true;
    QTest::newRow("misnumbered pongs") << "misnumber-pongs 1" << true;
    QTest::newRow("deaf to pings") << "deaf-pings 300" << true;
    // Numbers no count or time of the simulator holds: refused, not cut
    // (2^32 ms cut to an int would be no time at all).
    QTest::newRow("misnumbered pongs past an int") << "misnumber-pongs 4294967297" << false;
    // The row above is 2^32 + 1, which cut to 32 bits would be an ordinary 1, so only a check of
    // the range before the conversion can refuse it.
    QTest::newRow("deaf to pings past an int") << "deaf-pings 4294967296" << false;
    QTest::newRow("unknown") << "explode" << false;
}

void TstGcuSim::controlCommandsChecked()
{
    QFETCH(QString, line);
    QFETCH(bool, accepted);
    GcuSimulator sim;
    // The simulator is not started: control() is judged by its reply alone, exactly "ok" or a text
    // beginning with "error".
    const QString reply = sim.control(line);
    QCOMPARE(reply == QLatin1String("ok"), accepted);
    if (!accepted)
        QVERIFY(reply.startsWith(QLatin1String("error")));
}

QTEST_GUILESS_MAIN(TstGcuSim)
#include "tst_gcusim.moc"
