// The GCU link end to end: the link on one side of a pseudo-terminal, the
// GCU simulator on the other.
#include "LinkFixture.h"
#include "LoopLateness.h"
#include "DebugLines.h"

#include "comm/PortLock.h"
#include "comm/ProcedureSendConfig.h"
#include "loader/LoaderLink.h"
#include "loader/RelaySession.h"

#include "commands.pb.h"

#include <algorithm>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>

class TstCommService : public QObject
{
    Q_OBJECT

private slots:
    void connectionAccepted();
    void heldUpAtTheOpeningStillGivesTheGcuItsTime();
    void firmwareCheck_data();
    void firmwareCheck();
    void firmwareIdNeverArrives();
    void firmwareIdAfterHeldUpSuite();
    void noGcuPort_data();
    void noGcuPort();
    void severalGcusOfferedInOrder();
    void secondConnectWhileOpeningIsTheSameConnect();
    void unplugWhileConnected();
    void unplugFoundWhenSendingNow();
    void largeWriteToBusyGcu_data();
    void largeWriteToBusyGcu();
    void routingToMainWindow();
    void mapTuning();
    void liveReadOfMaps();
    void dataLoggerAndCanDump();
    void canFrameTimesWholeThroughTheLink();
    void unaskedAnswersStartNothing();
    void singleReadErrorKeepsLink();
    void otherAnswersGoToResponseReceived();
    void unknownEventNotHandled();
    void framesSplitAndCoalesced_data();
    void framesSplitAndCoalesced();
    void garbageAndEmptyFrames();
    void overLongFrameDropsLink();
    void download_data();
    void download();
    void downloadLateAndUnsolicited();
    void userSegmentCheckAndDownload();
    void readAfterOneGivenUpTakesItsOwnAnswer_data();
    void readAfterOneGivenUpTakesItsOwnAnswer();
    void requestDroppedByTheGcuTakesNoLaterAnswer_data();
    void requestDroppedByTheGcuTakesNoLaterAnswer();
    void eventsDroppedDuringUpload();
    void answersOfAnEndedLinkReachNothing_data();
    void answersOfAnEndedLinkReachNothing();
    void gcuThatAnswersNoPingIsNotConnected_data();
    void gcuThatAnswersNoPingIsNotConnected();
    void lateAnswersOfAFailedConnectJudgeNothing_data();
    void lateAnswersOfAFailedConnectJudgeNothing();
    void lateFirmwareIdOfAFailedConnectIsNoFirmwareWindows();
    void firmwareWindowAfterAnEndedMainLink_data();
    void firmwareWindowAfterAnEndedMainLink();
    void linkStartsAtAFrameBoundary_data();
    void linkStartsAtAFrameBoundary();
    void lastUsedPointOnlyForTheMapsThatAsked();
    void waitingRequestsAreBounded();
    void everyRequestUpToTheBoundTakesItsOwnAnswer();
    void portClosesWithoutTheLibrarysWarning_data();
    void portClosesWithoutTheLibrarysWarning();
};

// The program held up just after Connect (its window busy, a loaded
// machine) writes the opening ping late: the GCU still has its whole bound
// from the moment the ping went out, and answering within it connects.
// Counted from the Connect instead, the bound ran out while the answer was
// on its way, with the timer on time, so the hold-up went unseen: "the GCU
// answered none of the link's pings".
void TstCommService::heldUpAtTheOpeningStillGivesTheGcuItsTime()
{
    LinkFixture f;
    // The product's bound: room for a busy machine's own delays either way.
    constexpr int Bound = CommService::FirmwareIdTimeoutMs;
    f.comm->setFirmwareIdTimeout(Bound);
    // A GCU that answers each ping within half its bound.
    f.sim.setDelay(Command::kPing, Bound / 2);
    // The event loop held up for most of the bound right after the port
    // opened, before it writes anything (what a busy machine does to it;
    // a hold-up, not a wait).
    QTimer::singleShot(0, [] { QThread::msleep(Bound * 9 / 10); });
    f.send(CustomEvent::Connect);
    QVERIFY2(QTest::qWaitFor([&] { return f.comm->linkState() == 2 || !f.messages.isEmpty(); },
                             WaitBound::ms(30000)),
             "the Connect neither opened nor failed");
    const Message said = f.messages.value(0);
    QVERIFY2(f.messages.isEmpty(), qPrintable(QStringLiteral("%1: %2 (%3)").arg(said.title, said.text, said.detail)));
    QCOMPARE(f.comm->linkState(), 2);
    QVERIFY(AppManager::st.gcuConnected);
}

void TstCommService::connectionAccepted()
{
    LinkFixture f;
    QSignalSpy conn(&AppManager::st, &StateTracker::connectionStatusChanged);
    QVERIFY(f.connectLink());
    QVERIFY(AppManager::st.gcuConnected);
    QVERIFY(AppManager::st.liveTuningEnabled);
    QCOMPARE(conn.count(), 1);
    QCOMPARE(AppManager::st.connectedGcuSerial, QStringLiteral("SIM0001"));
    QCOMPARE(f.statusTexts.value(CommService::StatusSerialNumber), QStringLiteral("SIM0001"));
    QCOMPARE(f.statusTexts.value(CommService::StatusFirmware), QStringLiteral("FW: 1.1.4"));
    QCOMPARE(f.comm->connectedPort().path, f.sim.portPath());
    // The link opens in step with the GCU: a ping, then the firmware id.
    QCOMPARE(f.sim.receivedKinds(), QList<int>({Command::kPing, Command::kGetFirmwareId}));
    QCOMPARE(f.sim.transcript().first().ping().seq_no(), f.comm->linkStartPing());
    QVERIFY(f.messages.isEmpty());

    // Disconnecting reports it and frees the port.
    f.send(CustomEvent::Disconnect);
    QCOMPARE(f.comm->linkState(), 0);
    QVERIFY(!AppManager::st.gcuConnected);
    QTRY_COMPARE(f.parent.count(CustomEvent::LinkClosed), 1);
}

void TstCommService::firmwareCheck_data()
{
    QTest::addColumn<uint>("major");
    QTest::addColumn<uint>("minor");
    QTest::addColumn<QString>("name"); // empty: refused
    QTest::addColumn<QString>("refused"); // what the firmware box says of a refused one
    QTest::newRow("1.1.4") << 257u << 1024u << "1.1.4" << "";
    QTest::newRow("1.0.13-1") << 256u << 3329u << "1.0.13-1" << "";
    QTest::newRow("1.0.10 reports 0x1000") << 256u << 4096u << "1.0.10" << "";
    QTest::newRow("minor off by one") << 257u << 1025u << "" << "FW: 1.1.4-1 (refused)";
    QTest::newRow("1.0.10 as 0xA00") << 256u << 2560u << "" << "FW: 1.0.10 (refused)";
}

void TstCommService::firmwareCheck()
{
    QFETCH(uint, major);
    QFETCH(uint, minor);
    QFETCH(QString, name);
    QFETCH(QString, refused);
    LinkFixture f;
    f.sim.setFirmwareVersion(major, minor, 99);
    f.send(CustomEvent::Connect);
    if (!name.isEmpty()) {
        QTRY_COMPARE(f.comm->linkState(), 2);
        QCOMPARE(f.statusTexts.value(CommService::StatusFirmware), QStringLiteral("FW: %1").arg(name));
        return;
    }
    QTRY_COMPARE(f.messages.size(), 1);
    QCOMPARE(f.messages.first().level, CommService::Critical);
    QCOMPARE(f.messages.first().title, QStringLiteral("Wrong firmware"));
    QCOMPARE(f.messages.first().text, QStringLiteral("Wrong firmware version!\n\nPlease download latest suite"));
    // The reason: the firmware that was found.
    QCOMPARE(f.messages.first().detail,
             QStringLiteral("Firmware found on the GCU: %1").arg(refused.mid(4).section(QLatin1Char(' '), 0, 0)));
    QCOMPARE(f.comm->linkState(), 0);
    QVERIFY(!AppManager::st.gcuConnected);
    // The box names the refused firmware, not the one of an earlier GCU.
    QCOMPARE(f.statusTexts.value(CommService::StatusFirmware), refused);
    QTRY_COMPARE(f.parent.count(CustomEvent::LinkClosed), 1);
    // The port is free again: a GCU with good firmware connects at once.
    f.sim.setFirmwareVersion(257, 1024);
    QVERIFY(f.connectLink());
}

void TstCommService::firmwareIdNeverArrives()
{
    LinkFixture f;
    f.sim.setNoAnswer(Command::kGetFirmwareId);
    f.comm->setFirmwareIdTimeout(150);
    f.send(CustomEvent::Connect);
    QCOMPARE(f.comm->linkState(), 1);
    QVERIFY(!AppManager::st.gcuConnected);
    QTRY_COMPARE(f.messages.size(), 1);
    QCOMPARE(f.messages.first().title, QStringLiteral("Connect to GCU"));
    QCOMPARE(f.messages.first().text, QStringLiteral("Failed to connect to GCU, please try again"));
    QCOMPARE(f.messages.first().detail,
             QStringLiteral("%1: the GCU did not answer within 150 ms.").arg(f.sim.portPath()));
    QCOMPARE(f.comm->linkState(), 0);
    // A firmware id that arrives after giving up changes nothing.
    f.sim.sendUnsolicited([] {
        Response r;
        r.mutable_firmwareid()->set_major_version(257);
        r.mutable_firmwareid()->set_minor_version(1024);
        return r;
    }());
    QTest::qWait(100);
    QCOMPARE(f.comm->linkState(), 0);
    QVERIFY(!AppManager::st.gcuConnected);
}

// The suite is held up right after opening the port (it rebuilds its
// windows after a download, on a busy machine) for longer than the firmware
// id may take: the request goes out late, and the GCU's time runs from then.
void TstCommService::firmwareIdAfterHeldUpSuite()
{
    LinkFixture f;
    f.send(CustomEvent::Connect);
    QCOMPARE(f.comm->linkState(), 1);
    QThread::msleep(CommService::FirmwareIdTimeoutMs + 500);
    QTRY_VERIFY_WITH_TIMEOUT(f.comm->linkState() != 1, 30000);
    const Message said = f.messages.value(0);
    QVERIFY2(f.messages.isEmpty(), qPrintable(QStringLiteral("%1: %2 (%3)").arg(said.title, said.text, said.detail)));
    QCOMPARE(f.comm->linkState(), 2);
    QVERIFY(AppManager::st.gcuConnected);
}

void TstCommService::noGcuPort_data()
{
    QTest::addColumn<QString>("ports"); // %1 is the simulator's path
    QTest::newRow("none") << "";
    QTest::newRow("bootloader mode is not offered") << "%1,04d8,eeef,SIM0001";
    QTest::newRow("other vendor") << "%1,04d9,eef0,SIM0001";
    QTest::newRow("malformed") << "%1,04d8";
}

void TstCommService::noGcuPort()
{
    QFETCH(QString, ports);
    LinkFixture f;
    LinkFixture::usePorts(ports.contains(QLatin1String("%1")) ? ports.arg(f.sim.portPath()) : ports);
    f.send(CustomEvent::Connect);
    QCOMPARE(f.messageTexts(), QStringList{QStringLiteral("Failed to connect to GCU, please try again")});
    // Why: no port at all, or none with the GCU's ids.
    QVERIFY2(f.messages.first().detail == QStringLiteral("No serial port was found.")
                 || f.messages.first().detail.endsWith(QStringLiteral(" is a GCU (USB id 04d8:eef0).")),
             qPrintable(f.messages.first().detail));
    QCOMPARE(f.comm->linkState(), 0);
    QVERIFY(f.sim.transcript().isEmpty());
}

void TstCommService::severalGcusOfferedInOrder()
{
    LinkFixture f;
    GcuSimulator second;
    QVERIFY(second.start());
    LinkFixture::usePorts(QStringLiteral("%1,04d8,eef0,A1;%2,04d8,eef0,B2;/dev/null,04d8,eeef,C3")
                              .arg(f.sim.portPath(), second.portPath()));
    QStringList offered;
    int answer = -1;
    f.comm->setPortChooser([&](const QList<ListedGcu> &gcus) {
        offered.clear();
        for (const ListedGcu &gcu : gcus)
            offered << gcuChooserItem(gcu);
        return answer;
    });

    f.send(CustomEvent::Connect); // cancelled
    QCOMPARE(offered, QStringList({QStringLiteral("%1: A1").arg(f.sim.portPath()),
                                   QStringLiteral("%1: B2").arg(second.portPath())}));
    QCOMPARE(f.comm->linkState(), 0);
    QVERIFY(f.messages.isEmpty());

    answer = 1;
    QVERIFY(f.connectLink());
    QCOMPARE(AppManager::st.connectedGcuSerial, QStringLiteral("B2"));
    QCOMPARE(second.receivedKinds(), QList<int>({Command::kPing, Command::kGetFirmwareId}));
    QVERIFY(f.sim.transcript().isEmpty());
}

// A second Connect while the link opens is the same Connect: no failure is
// said, and nothing more is written.
void TstCommService::secondConnectWhileOpeningIsTheSameConnect()
{
    LinkFixture f;
    f.sim.setNoAnswer(Command::kGetFirmwareId);
    f.send(CustomEvent::Connect);
    QCOMPARE(f.comm->linkState(), 1);
    f.send(CustomEvent::Connect);
    QVERIFY2(f.messageTexts().isEmpty(), qPrintable(f.messageTexts().join(QLatin1Char('\n'))));
    QCOMPARE(f.comm->linkState(), 1);
    QVERIFY(f.waitForCommands(2));
    QTest::qWait(50);
    QCOMPARE(f.sim.receivedKinds(), QList<int>({Command::kPing, Command::kGetFirmwareId}));
}

void TstCommService::unplugWhileConnected()
{
    LinkFixture f;
    for (int round = 0; round < 2; ++round) {
        QVERIFY(f.connectLink());
        f.messages.clear();
        QSignalSpy conn(&AppManager::st, &StateTracker::connectionStatusChanged);
        f.sim.unplug();
        QTRY_COMPARE(f.messages.size(), 1);
        QCOMPARE(f.messages.first().level, CommService::Warning);
        QCOMPARE(f.messages.first().title, QStringLiteral("Connection lost"));
        QCOMPARE(f.messages.first().text, QStringLiteral("Lost connection to GCU"));
        QCOMPARE(f.comm->linkState(), 0);
        QVERIFY(!AppManager::st.gcuConnected);
        QCOMPARE(conn.count(), 1);
        QTRY_COMPARE(f.parent.count(CustomEvent::LinkClosed), round + 1);
        // The loss is reported once, not on every failing poll of the port.
        QTest::qWait(200);
        QCOMPARE(f.messages.size(), 1);

        // The device comes back (on a new terminal) and connects again.
        QVERIFY(f.sim.start());
        LinkFixture::usePorts(QStringLiteral("%1,04d8,eef0,SIM0001").arg(f.sim.portPath()));
    }
}

// Requests written out at once (a connection's reads, while the window is
// told of the connection) to a GCU unplugged meanwhile: the link ends from
// the event loop, not in the middle of the caller's steps, where the window
// would be told of the link's end before it was told of its start.
void TstCommService::unplugFoundWhenSendingNow()
{
    LinkFixture f;
    QVERIFY(f.connectLink());
    QSignalSpy conn(&AppManager::st, &StateTracker::connectionStatusChanged);
    f.sim.unplug();
    f.comm->readSegment(1);
    f.comm->sendNow();
    QVERIFY(AppManager::st.gcuConnected);
    QCOMPARE(conn.count(), 0);
    f.comm->readSegment(1);
    f.comm->sendNow();
    QVERIFY(AppManager::st.gcuConnected);
    QTRY_VERIFY(!AppManager::st.gcuConnected);
    QCOMPARE(conn.count(), 1);
    QTRY_COMPARE(f.messages.size(), 1);
    QCOMPARE(f.messages.first().title, QStringLiteral("Connection lost"));
}

// A configuration write larger than the port's buffer to a GCU that reads
// nothing for a while (it erases flash), and a 2 MiB one to a GCU that
// reads: the write waits for the GCU, which gets it whole; the link stays.
void TstCommService::largeWriteToBusyGcu_data()
{
    QTest::addColumn<int>("bytes");
    QTest::addColumn<int>("stallMs");
    QTest::newRow("48 KiB while the GCU reads nothing for 3 s") << 48 * 1024 << 3000;
    QTest::newRow("2 MiB to a GCU that reads") << 2 * 1024 * 1024 << 0;
}

void TstCommService::largeWriteToBusyGcu()
{
    QFETCH(int, bytes);
    QFETCH(int, stallMs);
    LinkFixture f;
    QVERIFY(f.connectLink());
    QByteArray data(bytes, Qt::Uninitialized);
    for (int i = 0; i < bytes; ++i)
        data[i] = char((i * 7 + i / 251) & 0xff);
    if (stallMs > 0)
        f.sim.stallReads(stallMs);
    f.comm->writeSegment(7, data.toStdString());
    f.comm->readSegment(1);
    QTRY_VERIFY_WITH_TIMEOUT(f.sim.transcript().size() >= 4 || !f.messages.isEmpty(), 60000);
    QVERIFY2(f.messages.isEmpty(), qPrintable(f.messageTexts().join(QLatin1Char('\n'))));
    QCOMPARE(f.sim.segment(7).size(), bytes);
    QVERIFY(f.sim.segment(7) == data);
    // The request after it arrived whole too.
    QCOMPARE(f.sim.receivedKinds().last(), int(Command::kReadConfiguration));
    QTRY_VERIFY_WITH_TIMEOUT(f.comm->requestsWrittenOut(), 30000);
    QCOMPARE(f.comm->linkState(), 2);
    QVERIFY(AppManager::st.gcuConnected);
}

void TstCommService::routingToMainWindow()
{
    LinkFixture f;
    QVERIFY(f.connectLink());

    f.send(CustomEvent::FaultCountReq);
    QTRY_COMPARE(f.gui.count(CustomEvent::FaultCountResp), 1);
    FaultGetFaultCountResp count;
    QVERIFY(count.ParseFromString(f.gui.last(CustomEvent::FaultCountResp)->payload));
    QCOMPARE(count.activefaultcount(), 3u);
    QCOMPARE(count.inactivefaultcount(), 1u);

    f.send(CustomEvent::FaultGetFaultsReq);
    QTRY_COMPARE(f.gui.count(CustomEvent::FaultGetFaultsResp), 1);
    FaultGetFaultsResp faults;
    QVERIFY(faults.ParseFromString(f.gui.last(CustomEvent::FaultGetFaultsResp)->payload));
    QCOMPARE(faults.faults_size(), 3);
    QCOMPARE(faults.faults(2).mode(), 3u); // the critical one
    QCOMPARE(faults.faults(0).parameters(1), -2);

    f.send(CustomEvent::FaultCleanFaults);
    f.send(CustomEvent::FaultCountReq);
    QTRY_COMPARE(f.gui.count(CustomEvent::FaultCountResp), 2);
    QVERIFY(count.ParseFromString(f.gui.last(CustomEvent::FaultCountResp)->payload));
    QCOMPARE(count.activefaultcount(), 0u);

    f.send(CustomEvent::CalibrationStartControllers);
    QTRY_COMPARE(f.gui.count(CustomEvent::CalibrationStarted), 1);
    QList<int> statuses;
    for (int i = 0; i < 3; ++i) {
        f.send(CustomEvent::CalibrationStatusReq);
        QTRY_COMPARE(f.gui.count(CustomEvent::CalibrationStatusResp), i + 1);
        DriverCalibrationStatusResp s;
        QVERIFY(s.ParseFromString(f.gui.last(CustomEvent::CalibrationStatusResp)->payload));
        statuses << s.status();
    }
    QCOMPARE(statuses, QList<int>({5, 6, 6}));

    // The adaptation erase: segments 3 and 4, without waiting in between.
    f.send(CustomEvent::EraseAdaptations);
    QVERIFY(f.waitForCommands(12));
    const QList<Command> t = f.sim.transcript();
    QCOMPARE(t.at(t.size() - 2).eraseconfiguration().segment(), 3u);
    QCOMPARE(t.at(t.size() - 1).eraseconfiguration().segment(), 4u);
    QCOMPARE(t.at(6).calibrationstart().calibrationmode(), ControlersOnly);

    // An input parameter written live: the request carries the event's copy.
    IoTunerSetInputParamReq p;
    p.set_inputid(12);
    p.set_paramid(5);
    p.set_value(-300);
    QCoreApplication::postEvent(f.comm, new EventIoTunerSetInputParamReq(p));
    QVERIFY(f.waitForCommands(13));
    QCOMPARE(f.sim.transcript().last().iotunersetinputparamreq().SerializeAsString(), p.SerializeAsString());

    // Without a main window the answers for it are dropped.
    f.comm->setGui(nullptr);
    f.send(CustomEvent::FaultCountReq);
    QVERIFY(f.waitForCommands(14));
    QTest::qWait(100);
    QCOMPARE(f.gui.count(CustomEvent::FaultCountResp), 2);
}

void TstCommService::mapTuning()
{
    LinkFixture f;
    f.sim.setSegment(0, QByteArray::fromStdString(configImage(QStringLiteral("maps"), 6)));
    f.mapData.tunerIdOfMap = {{1, 6}};
    f.comm->setDomainLogic(&f.mapData, &f.logger);
    QVERIFY(f.connectLink());

    // The map tuner start with maps switches live tuning on once more.
    QSignalSpy live(&AppManager::st, &StateTracker::liveTuningStatusChanged);
    f.send(CustomEvent::MapTunerStart);
    QTRY_COMPARE(live.count(), 1);
    QCOMPARE(live.first().first().toBool(), true);

    auto write = [&](uint mapId, uint x, uint y, int value) {
        MapTunerSetMapValueReq q;
        q.set_mapid(mapId);
        q.set_x(x);
        q.set_y(y);
        q.set_value(value);
        QCoreApplication::postEvent(f.comm, new EventMapModifyRequest(q));
    };
    write(6, 2, 1, -77);
    QTRY_COMPARE(f.mapData.count(CustomEvent::MapModifyResponse), 1);
    MapTunerSetMapValueResp ack;
    QVERIFY(ack.ParseFromString(f.mapData.last(CustomEvent::MapModifyResponse)->payload));
    QCOMPARE(ack.mapid(), 6u);
    QCOMPARE(ack.x(), 2u);
    QCOMPARE(ack.y(), 1u);
    QCOMPARE(f.sim.maps().value(6).values.at(5), -77);

    // A refused write reaches the map model with its refusal, so that the
    // user can be told; a map without tuner id is never asked.
    const int sent = f.sim.transcript().size();
    write(6, 9, 9, 1);
    write(0, 0, 0, 1);
    QVERIFY(f.waitForCommands(sent + 1));
    QTest::qWait(100);
    QCOMPARE(f.sim.transcript().size(), sent + 1);
    QTRY_COMPARE(f.mapData.count(CustomEvent::MapModifyResponse), 2);
    MapTunerSetMapValueResp refusal;
    QVERIFY(refusal.ParseFromString(f.mapData.last(CustomEvent::MapModifyResponse)->payload));
    QCOMPARE(refusal.result(), mapTunerWrongValue);
    QCOMPARE(refusal.x(), 9u);
    QCOMPARE(refusal.y(), 9u);

    // Live map polling asks the visible maps with a tuner id, one request each.
    f.mapData.visible = {6, 0, 6};
    QTRY_VERIFY(f.mapData.count(CustomEvent::MapTunerLastGetValueResp) >= 2);
    MapTunerGetLastGetValueResp last;
    QVERIFY(last.ParseFromString(f.mapData.last(CustomEvent::MapTunerLastGetValueResp)->payload));
    QCOMPARE(last.mapid(), 6u);
    QCOMPARE(last.x(), 1000);
    QCOMPARE(last.y(), 90);
    QCOMPARE(last.value(), -5);
    for (const Command &c : f.sim.transcript())
        if (c.has_maptunergetlastgetvalue())
            QCOMPARE(c.maptunergetlastgetvalue().mapid(), 6u);

    // Rebuilt domain objects do not multiply the polling: one request per
    // visible map and tick of 100 ms.
    f.comm->setDomainLogic(&f.mapData, &f.logger);
    f.comm->setDomainLogic(&f.mapData, &f.logger);
    f.mapData.visible = {6};
    QTest::qWait(150);
    auto polls = [&] { return f.sim.receivedKinds().count(Command::kMapTunerGetLastGetValue); };
    const int before = polls();
    QElapsedTimer clock;
    clock.start();
    // The polling goes on; how fast a loaded machine lets it go is not the point.
    QTRY_VERIFY_WITH_TIMEOUT(polls() - before >= 2, 20000);
    QTest::qWait(600);
    const int ticks = int(clock.elapsed() / 100);
    QVERIFY2(polls() - before <= ticks + 1, qPrintable(QStringLiteral("%1 polls in %2 ticks").arg(polls() - before).arg(ticks)));

    // Live tuning off stops the polling.
    AppManager::st.setLiveTuningEnabled(false);
    QTest::qWait(50);
    const int polled = f.sim.transcript().size();
    QTest::qWait(300);
    QCOMPARE(f.sim.transcript().size(), polled);
}

void TstCommService::liveReadOfMaps()
{
    LinkFixture f;
    f.sim.setSegment(0, QByteArray::fromStdString(configImage(QStringLiteral("maps"), 7)));
    f.mapData.tunerIdOfMap = {{3, 7}, {4, -1}};
    f.comm->setDomainLogic(&f.mapData, &f.logger);
    f.comm->setDomainLogic(&f.mapData, &f.logger); // a rebuild must not double the ticks
    QVERIFY(f.connectLink());
    AppManager::st.setLiveTuningEnabled(false);

    f.comm->startLiveReadValues(3);
    f.comm->startLiveReadValues(4); // no tuner id: never asked
    f.comm->startLiveReadValues(3);
    QCOMPARE(f.comm->liveReadMapIds(), QList<int>({3, 4}));
    QTRY_COMPARE_WITH_TIMEOUT(f.mapData.liveReads.size(), 1, 30000);
    const FakeMapData::LiveRead r = f.mapData.liveReads.first();
    QCOMPARE(r.mapId, 3);
    QCOMPARE(r.x, QVector<int>({0, 1000, 2000}));
    QCOMPARE(r.y, QVector<int>({-40, 90}));
    QCOMPARE(r.values, QVector<int>({1, 2, 3, -4, -5, 1000000}));
    int asked = 0;
    for (const Command &c : f.sim.transcript())
        if (c.has_maptunergetmap()) {
            ++asked;
            QCOMPARE(c.maptunergetmap().mapid(), 7u);
        }
    QCOMPARE(asked, 1);

    // A map answer whose values do not fit its axes is dropped.
    Response bad;
    bad.mutable_maptunergetmap()->set_mapid(7);
    bad.mutable_maptunergetmap()->add_x(1);
    bad.mutable_maptunergetmap()->add_values(1);
    bad.mutable_maptunergetmap()->add_values(2);
    f.sim.sendUnsolicited(bad);
    QTest::qWait(100);
    QCOMPARE(f.mapData.liveReads.size(), 1);

    f.comm->stopLiveReadValues(3);
    QCOMPARE(f.comm->liveReadMapIds(), QList<int>{4});
    f.comm->stopLiveReadValues(4);
    QVERIFY(f.comm->liveReadMapIds().isEmpty());
}

void TstCommService::dataLoggerAndCanDump()
{
    LinkFixture f;
    f.sim.canFrameIntervalMs = 10;
    f.comm->setDomainLogic(&f.mapData, &f.logger);
    QVERIFY(f.connectLink());
    AppManager::st.setLiveTuningEnabled(false);

    emit f.logger.requestLoggerStart({5, 6, 7});
    QTRY_VERIFY(f.logger.samples.size() >= 3);
    const Command &start = f.sim.transcript().at(2);
    QVERIFY(start.has_loggerstart());
    QCOMPARE(start.loggerstart().frequency(), 100u);
    QCOMPARE(start.loggerstart().inputs_size(), 3);
    QCOMPARE(start.loggerstart().inputs(2), 7u);
    QCOMPARE(start.loggerstart().mode(), DataloggerStart_DataloggerMode_active);
    const FakeLogger::Sample s = f.logger.samples.at(1);
    QCOMPARE(s.seqNo, 2u);
    QCOMPARE(s.timestamp, 20u);
    QCOMPARE(s.data, QVector<int>({GcuSimulator::loggerValue(0, 5, 2), GcuSimulator::loggerValue(1, 6, 2),
                                   GcuSimulator::loggerValue(2, 7, 2)}));
    QVERIFY(s.data.at(1) < 0);
    QVERIFY(s.data.at(2) >= 1000000);

    emit f.logger.requestLoggerStop();
    QVERIFY(QTest::qWaitFor([&] { return f.sim.receivedKinds().contains(Command::kLoggerStop); }, WaitBound::ms()));
    QTest::qWait(100);
    const int polls = f.sim.receivedKinds().count(Command::kLoggerGetData);
    QTest::qWait(150);
    QCOMPARE(f.sim.receivedKinds().count(Command::kLoggerGetData), polls);

    // Logger data that does not match the channel count is dropped.
    const int samples = f.logger.samples.size();
    Response wrong;
    wrong.mutable_loggerdata()->set_seqno(99);
    wrong.mutable_loggerdata()->add_data(1);
    f.sim.sendUnsolicited(wrong);
    QTest::qWait(100);
    QCOMPARE(f.logger.samples.size(), samples);

    f.send(CustomEvent::CandumpStart);
    QTRY_VERIFY(f.logger.canLog.size() >= 4);
    f.send(CustomEvent::CandumpStop);
    QTRY_COMPARE(f.logger.canLog.last(), QStringLiteral("stop"));
    QCOMPARE(f.logger.canLog.first(), QStringLiteral("start"));
    QCOMPARE(f.logger.canLog.at(1), QStringLiteral("1 0 18ff0000 1 00"));
    QCOMPARE(f.logger.canLog.at(2), QStringLiteral("2 10 101 0 0102"));
}

// A dump of a minute and more carries times past 16 bits; the GCU's clock
// runs through all 32 and wraps. Each frame's time reaches the logger as the
// GCU sent it.
void TstCommService::canFrameTimesWholeThroughTheLink()
{
    LinkFixture f;
    // The simulated GCU's own frames stay away: only those sent here come.
    f.sim.canFrameIntervalMs = 3600 * 1000;
    f.comm->setDomainLogic(&f.mapData, &f.logger);
    QVERIFY(f.connectLink());
    AppManager::st.setLiveTuningEnabled(false);
    f.send(CustomEvent::CandumpStart);
    QTRY_VERIFY(f.logger.canLog.contains(QStringLiteral("start")));
    f.logger.canLog.clear();

    const QList<quint32> times{65535u, 65536u, 65537u, 70000u, 16777216u, 2147483647u, 2147483648u,
                               4294901760u, 4294967294u, 4294967295u, 0u};
    QStringList expected;
    for (quint32 t : times) {
        Response frame;
        frame.mutable_candump()->set_canid(2);
        frame.mutable_candump()->set_timestamp(t);
        frame.mutable_candump()->set_msgid(0x1ABCDEF0u);
        frame.mutable_candump()->set_isextended(true);
        frame.mutable_candump()->set_data("\x5a", 1);
        f.sim.sendUnsolicited(frame);
        expected << QStringLiteral("2 %1 1abcdef0 1 5a").arg(t);
    }
    QTRY_COMPARE(f.logger.canLog.size(), expected.size());
    QCOMPARE(f.logger.canLog, expected);
}

void TstCommService::unaskedAnswersStartNothing()
{
    LinkFixture f;
    f.comm->setDomainLogic(&f.mapData, &f.logger);
    QVERIFY(f.connectLink());
    AppManager::st.setLiveTuningEnabled(false);

    Response candumpStart;
    candumpStart.mutable_candumpstart();
    Response frame;
    frame.mutable_candump()->set_canid(1);
    frame.mutable_candump()->set_msgid(0x123);
    Response calibrationStart;
    calibrationStart.mutable_calibrationstart();
    Response loggerData;
    loggerData.mutable_loggerdata()->set_seqno(1);
    for (int i = 0; i < 200; ++i)
        for (const Response &r : {candumpStart, frame, calibrationStart, loggerData})
            f.sim.sendUnsolicited(r);
    // Something asked for, after all of them, to know they were all read.
    f.send(CustomEvent::FaultCountReq);
    QTRY_COMPARE(f.gui.count(CustomEvent::FaultCountResp), 1);
    QVERIFY(f.logger.canLog.isEmpty());
    QVERIFY(f.logger.samples.isEmpty());
    QCOMPARE(f.gui.count(CustomEvent::CalibrationStarted), 0);

    // Asked for, the same answers act.
    f.send(CustomEvent::CandumpStart);
    QTRY_VERIFY(f.logger.canLog.size() >= 2);
    QCOMPARE(f.logger.canLog.first(), QStringLiteral("start"));
    f.send(CustomEvent::CalibrationStartOutputs);
    QTRY_COMPARE(f.gui.count(CustomEvent::CalibrationStarted), 1);
    // A second start answer for one request starts nothing new.
    f.sim.sendUnsolicited(candumpStart);
    f.sim.sendUnsolicited(calibrationStart);
    f.send(CustomEvent::FaultCountReq);
    QTRY_COMPARE(f.gui.count(CustomEvent::FaultCountResp), 2);
    QCOMPARE(f.logger.canLog.count(QStringLiteral("start")), 1);
    QCOMPARE(f.gui.count(CustomEvent::CalibrationStarted), 1);
}

void TstCommService::singleReadErrorKeepsLink()
{
    LinkFixture f;
    QVERIFY(f.connectLink());
    f.messages.clear();
    auto readError = [&] {
        return QMetaObject::invokeMethod(f.comm, "serialPortError", Qt::DirectConnection,
                                         Q_ARG(QSerialPort::SerialPortError, QSerialPort::ReadError));
    };
    // One error on a device that is still there: the link stays.
    QVERIFY(readError());
    QCOMPARE(f.comm->linkState(), 2);
    QVERIFY(AppManager::st.gcuConnected);
    // Data in between: the next single error is again a hiccup.
    f.send(CustomEvent::FaultCountReq);
    QTRY_COMPARE(f.gui.count(CustomEvent::FaultCountResp), 1);
    QVERIFY(readError());
    QCOMPARE(f.comm->linkState(), 2);
    QVERIFY(f.messages.isEmpty());
    // A repeat with nothing read in between: the device is taken for gone.
    QVERIFY(readError());
    QCOMPARE(f.comm->linkState(), 0);
    QVERIFY(!AppManager::st.gcuConnected);
    QTRY_COMPARE(f.messages.size(), 1);
    QCOMPARE(f.messages.first().title, QStringLiteral("Connection lost"));
}

void TstCommService::otherAnswersGoToResponseReceived()
{
    LinkFixture f;
    QVERIFY(f.connectLink());
    AppManager::st.setLiveTuningEnabled(false);
    QSignalSpy spy(f.comm, &CommService::responseReceived);
    f.comm->writeSegment(6, configImage(QStringLiteral("t")));
    f.comm->clearSegment(6);
    QTRY_COMPARE(spy.count(), 2);
    Response fatal;
    fatal.mutable_fatalerror()->set_message("abc");
    f.sim.sendUnsolicited(fatal);
    Response bare;
    bare.set_result(notSupported);
    f.sim.sendUnsolicited(bare);
    QTRY_COMPARE(spy.count(), 4);
    QList<int> kinds;
    for (const QList<QVariant> &args : spy) {
        Response r;
        QVERIFY(r.ParseFromString(args.first().toByteArray().toStdString()));
        kinds << r.resp_case();
    }
    QCOMPARE(kinds, QList<int>({Response::kWriteConfiguration, Response::kEraseConfiguration,
                                Response::kFatalError, Response::kResult}));
    // A firmware id while connected is not a new connection check.
    f.sim.control(QStringLiteral("unsolicited firmware"));
    QTest::qWait(100);
    QCOMPARE(f.comm->linkState(), 2);

    // The reset request: index 1, no answer expected.
    QVERIFY(f.comm->resetGCU());
    QVERIFY(QTest::qWaitFor([&] { return f.sim.receivedKinds().contains(Command::kReset); }, WaitBound::ms()));
    QCOMPARE(f.sim.transcript().last().reset().index(), 1u);
}

void TstCommService::unknownEventNotHandled()
{
    LinkFixture f;
    QVERIFY(f.connectLink());
    AppManager::st.setLiveTuningEnabled(false);
    for (int type : {1014, 1031, 1040}) {
        QEvent e(QEvent::Type(type + 0));
        QTest::ignoreMessage(QtDebugMsg,
                             QRegularExpression(QStringLiteral("User event not recognized!")));
        QVERIFY(!QCoreApplication::sendEvent(f.comm, &e));
    }
    QTest::qWait(50);
    QCOMPARE(f.sim.transcript().size(), 2);
}

void TstCommService::framesSplitAndCoalesced_data()
{
    QTest::addColumn<int>("chunk");
    QTest::addColumn<bool>("coalesce");
    QTest::newRow("byte by byte") << 1 << false;
    QTest::newRow("pieces of 5") << 5 << false;
    QTest::newRow("coalesced") << 0 << true;
    QTest::newRow("coalesced, pieces of 7") << 7 << true;
}

void TstCommService::framesSplitAndCoalesced()
{
    QFETCH(int, chunk);
    QFETCH(bool, coalesce);
    LinkFixture f;
    f.sim.setSegment(0, QByteArray::fromStdString(configImage(QStringLiteral("maps"), 6)));
    f.sim.setWriteChunking(chunk, 0);
    f.sim.setCoalesceAnswers(coalesce);
    f.mapData.tunerIdOfMap = {{1, 6}};
    f.comm->setDomainLogic(&f.mapData, &f.logger);
    QVERIFY(f.connectLink());
    AppManager::st.setLiveTuningEnabled(false);

    QCoreApplication::postEvent(f.comm, new EventMapTunerLastGetValueReq({6, 6, 6}));
    f.send(CustomEvent::FaultGetFaultsReq);
    f.send(CustomEvent::FaultCountReq);
    QTRY_COMPARE(f.mapData.count(CustomEvent::MapTunerLastGetValueResp), 3);
    QTRY_COMPARE(f.gui.types(), QList<int>({CustomEvent::FaultGetFaultsResp, CustomEvent::FaultCountResp}));
    FaultGetFaultsResp faults;
    QVERIFY(faults.ParseFromString(f.gui.entries.first().payload));
    QCOMPARE(faults.faults_size(), 3);
}

void TstCommService::garbageAndEmptyFrames()
{
    LinkFixture f;
    QVERIFY(f.connectLink());
    AppManager::st.setLiveTuningEnabled(false);
    QSignalSpy spy(f.comm, &CommService::responseReceived);

    // A frame of length 0 is an answer without a kind.
    f.sim.sendZeroLengthFrame();
    QTRY_COMPARE(spy.count(), 1);
    QVERIFY(spy.first().first().toByteArray().isEmpty());

    // A frame whose bytes are no Response is dropped; the link stays up.
    QTest::ignoreMessage(QtDebugMsg, "CommService::dispatchMessage: failed to decode response");
    f.sim.sendRaw(QByteArray::fromHex("03000000ffffff"));
    f.send(CustomEvent::FaultCountReq);
    QTRY_COMPARE(f.gui.count(CustomEvent::FaultCountResp), 1);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(f.comm->linkState(), 2);
    QVERIFY(f.messages.isEmpty());
}

void TstCommService::overLongFrameDropsLink()
{
    LinkFixture f;
    QVERIFY(f.connectLink());
    f.sim.sendOversizedLength();
    QTRY_COMPARE(f.messageTexts(), QStringList{QStringLiteral("Lost connection to GCU")});
    QCOMPARE(f.comm->linkState(), 0);
    QVERIFY(!AppManager::st.gcuConnected);

    // Nothing of the broken stream survives into the next connection.
    f.sim.setWriteChunking(0);
    QVERIFY(f.connectLink());
    f.send(CustomEvent::FaultCountReq);
    QTRY_COMPARE(f.gui.count(CustomEvent::FaultCountResp), 1);
}

void TstCommService::download_data()
{
    QTest::addColumn<QByteArray>("segment"); // stored in segment 0; "none": never written
    QTest::addColumn<int>("errorResult");     // -1: none
    QTest::addColumn<QString>("title");       // empty: success
    QTest::addColumn<QString>("text");
    const QByteArray good = QByteArray::fromStdString(configImage(QStringLiteral("downloaded")));
    const QString errTitle = QStringLiteral("GCU configuration download error");
    const QString errText = QStringLiteral("Couldn't read configuration from GCU");
    QTest::newRow("configuration") << good << -1 << "" << "";
    QTest::newRow("with checksum") << good + QByteArray("\x01\x02\x03\x04", 4) << -1 << "" << "";
    QTest::newRow("never written") << QByteArray("none") << -1 << "GCU Configuration download"
                                   << "Configuration is empty";
    QTest::newRow("zero length") << QByteArray(4, '\0') << -1 << "GCU Configuration download"
                                 << "Configuration is empty";
    QTest::newRow("undecodable") << QByteArray::fromHex("05000000ffffffffff") << -1 << errTitle << errText;
    QTest::newRow("length beyond data") << good.left(good.size() - 3) << -1 << errTitle << errText;
    QTest::newRow("too short") << QByteArray::fromHex("0102") << -1 << errTitle << errText;
    QTest::newRow("read error") << good << int(memoryError) << errTitle << errText;
}

void TstCommService::download()
{
    QFETCH(QByteArray, segment);
    QFETCH(int, errorResult);
    QFETCH(QString, title);
    QFETCH(QString, text);
    LinkFixture f;
    if (segment != "none")
        f.sim.setSegment(0, segment);
    f.sim.setErrorResult(Command::kReadConfiguration, errorResult);
    QVERIFY(f.connectLink());
    AppManager::st.setLiveTuningEnabled(false);

    QVERIFY(f.comm->downloadConfiguration());
    QVERIFY(f.comm->downloadPending());
    QVERIFY(f.waitForCommands(3));
    QCOMPARE(f.sim.transcript().last().readconfiguration().segment(), 0u);
    if (title.isEmpty()) {
        QTRY_COMPARE(f.parent.count(CustomEvent::GcuReadConfigResp), 1);
        ReadConfigurationResp answer;
        QVERIFY(answer.ParseFromString(f.parent.last(CustomEvent::GcuReadConfigResp)->payload));
        QCOMPARE(QByteArray::fromStdString(answer.data()), segment);
        QVERIFY(f.messages.isEmpty());
    } else {
        QTRY_COMPARE(f.messages.size(), 1);
        QCOMPARE(f.messages.first().title, title);
        QCOMPARE(f.messages.first().text, text);
        QTest::qWait(50);
        QCOMPARE(f.parent.count(CustomEvent::GcuReadConfigResp), 0);
    }
    QVERIFY(!f.comm->downloadPending());
}

// The read of the user segment that learns what a GCU holds, and a download
// asked right after it: each gets its own answer, the check's never becomes
// the user's configuration, and a link that ends leaves the check unanswered.
void TstCommService::userSegmentCheckAndDownload()
{
    LinkFixture f;
    const QByteArray held = QByteArray::fromStdString(configImage(QStringLiteral("held")));
    f.sim.setSegment(0, held);
    QVERIFY(f.connectLink());
    QSignalSpy checked(f.comm, &CommService::userSegmentChecked);

    QVERIFY(f.comm->checkUserSegment());
    QVERIFY(f.comm->downloadConfiguration());
    QTRY_COMPARE(checked.size(), 1);
    QCOMPARE(checked.first().at(0).toInt(), 0);
    QCOMPARE(checked.first().at(1).toByteArray(), held);
    QTRY_COMPARE(f.parent.count(CustomEvent::GcuReadConfigResp), 1);
    QVERIFY(!f.comm->downloadPending() && !f.comm->userSegmentCheckPending());

    // Checked alone, it is never loaded.
    QVERIFY(f.comm->checkUserSegment());
    QTRY_COMPARE(checked.size(), 2);
    QTest::qWait(50);
    QCOMPARE(f.parent.count(CustomEvent::GcuReadConfigResp), 1);

    // Unanswered: said once, after the wait; a link that ends says nothing.
    f.comm->setDownloadTimeout(300);
    f.sim.setNoAnswer(Command::kReadConfiguration);
    QVERIFY(f.comm->checkUserSegment());
    QTRY_COMPARE(checked.size(), 3);
    QCOMPARE(checked.last().at(0).toInt(), int(CommService::NoAnswer));
    QVERIFY(f.comm->checkUserSegment());
    f.comm->disconnectFromGcu();
    QVERIFY(!f.comm->userSegmentCheckPending());
    QTest::qWait(600);
    QCOMPARE(checked.size(), 3);
}

void TstCommService::downloadLateAndUnsolicited()
{
    LinkFixture f;
    f.sim.setSegment(0, QByteArray::fromStdString(configImage(QStringLiteral("late"))));
    QVERIFY(f.connectLink());
    AppManager::st.setLiveTuningEnabled(false);

    // Unasked: never becomes the user's configuration.
    f.sim.control(QStringLiteral("unsolicited read0"));
    QTest::qWait(100);
    QCOMPARE(f.parent.count(CustomEvent::GcuReadConfigResp), 0);

    // Too late: the wait ends with a message, the late answer is dropped.
    f.comm->setDownloadTimeout(150);
    f.sim.setDelay(Command::kReadConfiguration, 400);
    QVERIFY(f.comm->downloadConfiguration());
    QTRY_COMPARE(f.messages.size(), 1);
    QCOMPARE(f.messages.first().title, QStringLiteral("GCU configuration download error"));
    QVERIFY(!f.comm->downloadPending());
    QTest::qWait(450);
    QCOMPARE(f.parent.count(CustomEvent::GcuReadConfigResp), 0);
    QCOMPARE(f.messages.size(), 1);

    // A read of another segment while the download waits is not taken for it.
    f.sim.setDelay(Command::kReadConfiguration, 0);
    f.comm->setDownloadTimeout(2000);
    QVERIFY(f.comm->downloadConfiguration());
    Response other;
    other.mutable_readconfiguration()->set_segment(6);
    other.mutable_readconfiguration()->set_data(configImage(QStringLiteral("template")));
    f.sim.sendUnsolicited(other);
    QTRY_COMPARE(f.parent.count(CustomEvent::GcuReadConfigResp), 1);
    ReadConfigurationResp answer;
    QVERIFY(answer.ParseFromString(f.parent.last(CustomEvent::GcuReadConfigResp)->payload));
    QCOMPARE(answer.data(), configImage(QStringLiteral("late")));
}

void TstCommService::readAfterOneGivenUpTakesItsOwnAnswer_data()
{
    QTest::addColumn<QString>("first"); // the read given up, and how
    QTest::addColumn<QString>("second");
    for (const char *first : {"check cancelled", "check timed out", "download timed out"})
        for (const char *second : {"check", "download"})
            QTest::addRow("%s, then %s", first, second) << QString::fromLatin1(first) << QString::fromLatin1(second);
}

// A read of the user segment is given up while the GCU still owes its
// answer; the segment then changes (another laptop sends), and the user
// segment is read again. The answer owed to the first read tells of the
// segment before the change: the second read takes the answer to its own
// request, never the first one of its kind.
void TstCommService::readAfterOneGivenUpTakesItsOwnAnswer()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    LinkFixture f;
    const QByteArray before = QByteArray::fromStdString(configImage(QStringLiteral("before")));
    const QByteArray after = QByteArray::fromStdString(configImage(QStringLiteral("after")));
    f.sim.setSegment(0, before);
    QVERIFY(f.connectLink());
    AppManager::st.setLiveTuningEnabled(false);
    QSignalSpy checked(f.comm, &CommService::userSegmentChecked);

    f.comm->setDownloadTimeout(first.endsWith(QLatin1String("timed out")) ? 150 : 30000);
    f.sim.setDelay(Command::kReadConfiguration, 1500);
    QVERIFY(first.startsWith(QLatin1String("check")) ? f.comm->checkUserSegment() : f.comm->downloadConfiguration());
    QTRY_VERIFY_WITH_TIMEOUT(f.sim.lateAnswersPending() > 0, 30000);
    if (first == QLatin1String("check cancelled"))
        f.comm->cancelUserSegmentCheck();
    else
        QTRY_VERIFY_WITH_TIMEOUT(!f.comm->userSegmentCheckPending() && !f.comm->downloadPending(), 30000);
    f.sim.setSegment(0, after);
    f.sim.setDelay(Command::kReadConfiguration, 0);
    const int checks = checked.size();
    f.comm->setDownloadTimeout(30000);

    if (second == QLatin1String("check")) {
        QVERIFY(f.comm->checkUserSegment());
        QTRY_VERIFY_WITH_TIMEOUT(checked.size() > checks, 30000);
        QCOMPARE(checked.last().at(0).toInt(), 0);
        QCOMPARE(checked.last().at(1).toByteArray(), after);
    } else {
        QVERIFY(f.comm->downloadConfiguration());
        QTRY_VERIFY_WITH_TIMEOUT(!f.comm->downloadPending(), 30000);
        QCoreApplication::sendPostedEvents();
        QCOMPARE(f.parent.count(CustomEvent::GcuReadConfigResp), 1);
        ReadConfigurationResp answer;
        QVERIFY(answer.ParseFromString(f.parent.last(CustomEvent::GcuReadConfigResp)->payload));
        QCOMPARE(QByteArray::fromStdString(answer.data()), after);
    }
    QCOMPARE(checked.size(), checks + (second == QLatin1String("check") ? 1 : 0));
}

void TstCommService::requestDroppedByTheGcuTakesNoLaterAnswer_data()
{
    QTest::addColumn<QString>("between"); // the request answered after the one dropped
    QTest::newRow("a fault count answered") << QStringLiteral("fault count");
    QTest::newRow("a read of another segment answered") << QStringLiteral("segment 6");
}

// The GCU drops a read of the user segment (it never answers it) and then
// answers a request asked after it: the GCU answers in order, so the read
// will never be answered. The user checks the segment again: the answer
// to that check is its own, not taken for the read the GCU dropped.
void TstCommService::requestDroppedByTheGcuTakesNoLaterAnswer()
{
    QFETCH(QString, between);
    LinkFixture f;
    const QByteArray before = QByteArray::fromStdString(configImage(QStringLiteral("before")));
    const QByteArray after = QByteArray::fromStdString(configImage(QStringLiteral("after")));
    f.sim.setSegment(0, before);
    f.sim.setSegment(6, QByteArray::fromStdString(configImage(QStringLiteral("other"))));
    QVERIFY(f.connectLink());
    AppManager::st.setLiveTuningEnabled(false);
    QSignalSpy checked(f.comm, &CommService::userSegmentChecked);
    QSignalSpy answered(f.comm, &CommService::requestAnswered);

    f.comm->setDownloadTimeout(300);
    f.sim.setNoAnswer(Command::kReadConfiguration);
    QVERIFY(f.comm->checkUserSegment());
    QTRY_COMPARE(checked.size(), 1);
    QCOMPARE(checked.last().at(0).toInt(), int(CommService::NoAnswer));
    QCOMPARE(f.sim.receivedKinds().count(Command::kReadConfiguration), 1);
    f.sim.setNoAnswer(Command::kReadConfiguration, false);
    f.sim.setSegment(0, after);

    if (between == QLatin1String("fault count")) {
        f.send(CustomEvent::FaultCountReq);
        QTRY_COMPARE(f.gui.count(CustomEvent::FaultCountResp), 1);
    } else {
        const quint64 read = f.comm->readSegment(6);
        QTRY_VERIFY(std::any_of(answered.cbegin(), answered.cend(),
                                [read](const QList<QVariant> &a) { return a.at(0).toULongLong() == read; }));
    }

    f.comm->setDownloadTimeout(30000);
    QVERIFY(f.comm->checkUserSegment());
    QTRY_COMPARE_WITH_TIMEOUT(checked.size(), 2, 60000);
    QCOMPARE(checked.last().at(0).toInt(), 0);
    QCOMPARE(checked.last().at(1).toByteArray(), after);
}

void TstCommService::eventsDroppedDuringUpload()
{
    LinkFixture f;
    f.comm->setDomainLogic(&f.mapData, &f.logger);
    f.mapData.visible = {6};
    QVERIFY(f.connectLink());
    f.sim.setNoAnswer(Command::kEraseConfiguration);
    auto *procedure = new ProcedureSendConfig(configImage(QStringLiteral("t")), configImage(QStringLiteral("u")),
                                              f.comm, &f.parent);
    QVERIFY(f.comm->procedureActive());

    // Requests by event are dropped; live map polling leaves nothing either.
    for (int type : {CustomEvent::FaultCountReq, CustomEvent::FaultGetFaultsReq, CustomEvent::MapTunerStart,
                     CustomEvent::Disconnect, CustomEvent::CandumpStart})
        f.send(type);
    QVERIFY(!f.comm->resetGCU());
    QVERIFY(!f.comm->downloadConfiguration());
    // Qt's own events still reach the link.
    bool queuedCallRan = false;
    QMetaObject::invokeMethod(f.comm, [&] { queuedCallRan = true; }, Qt::QueuedConnection);
    // The upload asks the firmware id, then erases once it is answered.
    QVERIFY(QTest::qWaitFor([&] { return f.sim.receivedKinds().contains(Command::kEraseConfiguration); }, WaitBound::ms(30000)));
    QTest::qWait(300);
    QVERIFY(queuedCallRan);
    QCOMPARE(f.sim.receivedKinds(), QList<int>({Command::kPing, Command::kGetFirmwareId, Command::kGetFirmwareId,
                                                Command::kEraseConfiguration}));
    QCOMPARE(f.comm->linkState(), 2);

    delete procedure;
    QVERIFY(!f.comm->procedureActive());
    f.send(CustomEvent::FaultCountReq);
    QVERIFY(QTest::qWaitFor([&] { return f.sim.receivedKinds().contains(Command::kFaultGetFaultCount); }, WaitBound::ms()));
}

void TstCommService::answersOfAnEndedLinkReachNothing_data()
{
    QTest::addColumn<bool>("unplug");
    QTest::newRow("Disconnect, then Connect") << false;
    QTest::newRow("unplugged, then plugged back in") << true;
}

// The GCU owes answers to requests of a link that ended: it gives them on
// the next link, before anything that link asked. None of them reaches a
// model or a window; the new link's own answers do.
void TstCommService::answersOfAnEndedLinkReachNothing()
{
    QFETCH(bool, unplug);
    LinkFixture f;
    f.comm->setDomainLogic(&f.mapData, &f.logger);
    QVERIFY(f.connectLink());
    QVERIFY(f.comm->inStepWithGcu());
    QVERIFY(f.messages.isEmpty());
    AppManager::st.setLiveTuningEnabled(false); // no polling of last used points
    // The new link's firmware id waits behind the late answers.
    f.comm->setFirmwareIdTimeout(60000);
    QSignalSpy accepted(f.comm, &CommService::inputParamAccepted);
    QSignalSpy refused(f.comm, &CommService::inputParamRefused);
    for (int kind : {Command::kMapTunerSetMapValue, Command::kIoTunerSetInputParamReq,
                     Command::kFaultGetFaultCount, Command::kMapTunerStart})
        f.sim.setDelay(kind, 1500);
    MapTunerSetMapValueReq write;
    write.set_mapid(6);
    write.set_x(1);
    write.set_y(1);
    write.set_value(222);
    QCoreApplication::postEvent(f.comm, new EventMapModifyRequest(write));
    IoTunerSetInputParamReq param;
    param.set_inputid(12);
    param.set_paramid(5);
    param.set_value(17);
    QCoreApplication::postEvent(f.comm, new EventIoTunerSetInputParamReq(param));
    f.send(CustomEvent::FaultCountReq);
    f.send(CustomEvent::MapTunerStart);
    QVERIFY(QTest::qWaitFor([&] { return f.sim.receivedKinds().contains(Command::kMapTunerStart); }, WaitBound::ms()));
    QVERIFY(f.sim.lateAnswersPending() > 0);

    if (unplug) {
        f.sim.unplug();
        QTRY_COMPARE(f.comm->linkState(), 0);
        QVERIFY(f.sim.start());
        LinkFixture::usePorts(QStringLiteral("%1,04d8,eef0,SIM0001").arg(f.sim.portPath()));
    } else {
        f.send(CustomEvent::Disconnect);
    }
    QCOMPARE(f.comm->linkState(), 0);
    for (int kind : {Command::kMapTunerSetMapValue, Command::kIoTunerSetInputParamReq,
                     Command::kFaultGetFaultCount, Command::kMapTunerStart})
        f.sim.setDelay(kind, 0);
    DebugLines debug;
    QSignalSpy live(&AppManager::st, &StateTracker::liveTuningStatusChanged);
    QVERIFY(f.connectLink());
    QVERIFY(f.comm->inStepWithGcu());
    QCOMPARE(f.sim.lateAnswersPending(), 0);
    QTest::qWait(200);
    QCOMPARE(f.mapData.count(CustomEvent::MapModifyResponse), 0);
    QCOMPARE(f.gui.count(CustomEvent::FaultCountResp), 0);
    QCOMPARE(accepted.count() + refused.count(), 0);
    // Live tuning came on with the connection only, not with the old start answer.
    QCOMPARE(live.count(), 1);
    // Said once, with their count.
    QCOMPARE(debug.count(QStringLiteral("asked on an ended link, dropped")), 1);
    QCOMPARE(debug.count(QStringLiteral("CommService: 4 answers before the link's own pong: asked on an ended link, "
                                        "dropped")),
             1);

    // This link's answers are routed.
    QCoreApplication::postEvent(f.comm, new EventMapModifyRequest(write));
    f.send(CustomEvent::FaultCountReq);
    QTRY_COMPARE(f.mapData.count(CustomEvent::MapModifyResponse), 1);
    QTRY_COMPARE(f.gui.count(CustomEvent::FaultCountResp), 1);
}

void TstCommService::gcuThatAnswersNoPingIsNotConnected_data()
{
    QTest::addColumn<bool>("owed"); // an ended link left its firmware id owed
    // Answers keep coming, unasked, all the while: each one looks like the GCU
    // catching up on answers owed elsewhere, which must not keep the Connect
    // waiting for good.
    QTest::addColumn<bool>("chatty");
    // ... CAN frames, which owe nothing to anyone: no reason to wait longer.
    QTest::addColumn<bool>("reports");
    QTest::newRow("a GCU that answers no ping") << false << false << false;
    QTest::newRow("a GCU that answers no ping and owes an ended link its firmware id") << true << false << false;
    QTest::newRow("a GCU that answers no ping and keeps sending unasked") << false << true << false;
    QTest::newRow("a GCU that answers no ping and keeps sending CAN frames") << false << false << true;
}

// A GCU that answers no ping gives no mark where the link's own answers
// begin: a firmware id it sends may be one owed to an ended link, of this
// program or another, whose firmware may have changed since. The link takes
// none of its answers as its own and says why, rather than connecting.
void TstCommService::gcuThatAnswersNoPingIsNotConnected()
{
    QFETCH(bool, owed);
    QFETCH(bool, chatty);
    QFETCH(bool, reports);
    LinkFixture f;
    f.sim.setNoAnswer(Command::kPing);
    constexpr int Bound = 1000;
    f.comm->setFirmwareIdTimeout(Bound);
    QTimer unasked;
    if (chatty || reports) {
        Response count;
        count.set_version(1);
        if (chatty)
            count.mutable_faultgetfaultcount()->set_activefaultcount(1);
        else
            count.mutable_candump()->set_canid(0x123);
        QObject::connect(&unasked, &QTimer::timeout, &unasked, [&f, count] { f.sim.sendUnsolicited(count); });
        unasked.start(50);
    }
    if (owed) {
        f.sim.setDelay(Command::kGetFirmwareId, 600000);
        f.send(CustomEvent::Connect);
        QVERIFY(QTest::qWaitFor([&] { return f.sim.lateAnswersPending() > 0; }, WaitBound::ms(30000)));
        f.send(CustomEvent::FaultCountReq); // answered behind the late firmware id
        QVERIFY(QTest::qWaitFor([&] { return f.sim.receivedKinds().contains(Command::kFaultGetFaultCount); },
                                WaitBound::ms(30000)));
        f.send(CustomEvent::Disconnect);
        QCOMPARE(f.comm->linkState(), 0);
        f.sim.setDelay(Command::kGetFirmwareId, 0);
        f.sim.releaseLateAnswers();
    }
    const int asked = f.sim.transcript().size();
    QElapsedTimer waited;
    waited.start();
    const LoopLateness late;
    f.send(CustomEvent::Connect);
    QTRY_COMPARE_WITH_TIMEOUT(f.messages.size(), 1, 30000);
    const qint64 waitedMs = waited.elapsed();
    const qint64 lateMs = late.totalMs();
    QCOMPARE(f.messages.first().title, QStringLiteral("Connect to GCU"));
    QCOMPARE(f.messages.first().text, QStringLiteral("Failed to connect to GCU, please try again"));
    const QRegularExpression words(
        QStringLiteral("^%1: the GCU answered none of the link's pings within (\\d+) ms, so none of its answers "
                       "can be told from one owed to an earlier link or another program\\.$")
            .arg(QRegularExpression::escape(f.sim.portPath())));
    const QRegularExpressionMatch said = words.match(f.messages.first().detail);
    QVERIFY2(said.hasMatch(), qPrintable(f.messages.first().detail));
    // The time said is the time waited: the bound, stretched only while the
    // GCU sent answers (owed to someone else) and never past four bounds.
    // (The GCU's answer to the firmware id, before any pong, is one the link
    // cannot tell from an owed one: it stretches the bound by its moment.)
    // A busy machine that holds the program up past its bound gets the GCU
    // its bound once more from then (the pings were neither written nor
    // read meanwhile), and a late timer ends the wait late: what the loop
    // was held up by is added, as this test's own ticks measured it.
    const int saidMs = said.captured(1).toInt();
    const qint64 heldUp = lateMs + (late.longestMs() > LinkOpening::RepingMs ? Bound : 0);
    const QString times = QStringLiteral("waited %1 ms, said %2 ms, the event loop held up %3 ms in all, %4 ms at most")
                              .arg(waitedMs)
                              .arg(saidMs)
                              .arg(lateMs)
                              .arg(late.longestMs());
    QVERIFY2(saidMs >= Bound && saidMs <= (chatty ? 4 * Bound : 2 * Bound) + heldUp,
             qPrintable(f.messages.first().detail + QLatin1Char(' ') + times));
    // (A rhythm, not a wait: a Connect that waited four bounds and more
    // while saying one is what this row is about; three seconds of slack
    // cover the late delivery of its message.)
    QVERIFY2(waitedMs >= saidMs && waitedMs < saidMs + 3000 + lateMs, qPrintable(times));
    QCOMPARE(f.comm->linkState(), 0);
    QVERIFY(!AppManager::st.gcuConnected);
    QVERIFY(!AppManager::st.liveTuningEnabled);
    QCOMPARE(f.gui.count(CustomEvent::FaultCountResp), 0);
    // Nothing was asked beyond the link's opening: its first ping, the
    // firmware id, and its pings again while it waited.
    const QList<int> kinds = f.sim.receivedKinds().mid(asked);
    QCOMPARE(kinds.mid(0, 2), QList<int>({Command::kPing, Command::kGetFirmwareId}));
    QCOMPARE(kinds.mid(2), QVector<int>(kinds.size() - 2, int(Command::kPing)).toList());
}

void TstCommService::lateAnswersOfAFailedConnectJudgeNothing_data()
{
    QTest::addColumn<int>("lateKind"); // the request the GCU answers late, and all after it
    QTest::newRow("the ping answered late") << int(Command::kPing);
    QTest::newRow("the firmware id answered late") << int(Command::kGetFirmwareId);
}

// The GCU answers late, past the connection's check; meanwhile its firmware
// is changed and Connect is pressed again. The late answers were owed to the
// first link, on the same port: the second link judges the firmware the GCU
// reports now, not the one it reported then.
void TstCommService::lateAnswersOfAFailedConnectJudgeNothing()
{
    QFETCH(int, lateKind);
    LinkFixture f;
    f.comm->setFirmwareIdTimeout(300);
    // Late past any check: released once the next link has asked.
    f.sim.setDelay(lateKind, 600000);
    f.send(CustomEvent::Connect);
    QTRY_COMPARE_WITH_TIMEOUT(f.messages.size(), 1, 30000);
    QCOMPARE(f.messages.first().text, QStringLiteral("Failed to connect to GCU, please try again"));
    QCOMPARE(f.comm->linkState(), 0);
    // (The ping late: its pong, the firmware id's answer, and the pongs of
    // the pings the link wrote again while it waited.)
    if (lateKind == Command::kPing)
        QVERIFY(f.sim.lateAnswersPending() >= 2);
    else
        QCOMPARE(f.sim.lateAnswersPending(), 1);

    f.sim.setDelay(lateKind, 0);
    f.sim.setFirmwareVersion(0x100, 0xA00); // an update the suite refuses
    f.comm->setFirmwareIdTimeout(60000);
    f.messages.clear();
    const int asked = f.sim.transcript().size();
    f.send(CustomEvent::Connect);
    // Both of the new link's requests wait behind the late answers, as the GCU answers in order.
    QVERIFY(QTest::qWaitFor([&] { return f.sim.transcript().size() >= asked + 2; }, WaitBound::ms(30000)));
    f.sim.releaseLateAnswers();
    QTRY_COMPARE_WITH_TIMEOUT(f.messages.size(), 1, 30000);
    QCOMPARE(f.messages.first().title, QStringLiteral("Wrong firmware"));
    QCOMPARE(f.messages.first().detail, QStringLiteral("Firmware found on the GCU: 1.0.10"));
    QCOMPARE(f.comm->linkState(), 0);
    QVERIFY(!AppManager::st.gcuConnected);
    QVERIFY(!AppManager::st.liveTuningEnabled);
    QTest::qWait(100);
    // The refused GCU was asked nothing more.
    QCOMPARE(f.sim.receivedKinds().mid(asked), QList<int>({Command::kPing, Command::kGetFirmwareId}));
}

// The same late answer, with a firmware window opening the port next: it
// shows the firmware the GCU reports to its own check.
void TstCommService::lateFirmwareIdOfAFailedConnectIsNoFirmwareWindows()
{
    LinkFixture f;
    f.sim.setDelay(Command::kGetFirmwareId, 600000);
    f.send(CustomEvent::Connect);
    QTRY_COMPARE_WITH_TIMEOUT(f.messages.size(), 1, 30000);
    QCOMPARE(f.comm->linkState(), 0);
    QCOMPARE(f.sim.lateAnswersPending(), 1);

    f.sim.setDelay(Command::kGetFirmwareId, 0);
    f.sim.setFirmwareVersion(0x100, 0xA00, 0);
    LoaderLink window;
    QStringList firmware;
    connect(&window, &LoaderLink::firmwareIdReceived, this, [&](const QString &text) { firmware << text; });
    window.refreshPorts();
    QCOMPARE(window.ports().size(), 1);
    const int asked = f.sim.transcript().size();
    QVERIFY(window.openPort(window.ports().first()));
    window.startPing(50);
    // Its first ping waits behind the late answer; nothing else is asked
    // before its pong.
    QVERIFY(QTest::qWaitFor([&] { return f.sim.transcript().size() >= asked + 1; }, WaitBound::ms(30000)));
    f.sim.releaseLateAnswers();
    QTRY_VERIFY_WITH_TIMEOUT(!firmware.isEmpty(), 30000);
    QCOMPARE(firmware, QStringList{firmwareText(0x100, 0xA00, 0)});
    QVERIFY(!window.outOfStep());
    window.closePort();
}

void TstCommService::firmwareWindowAfterAnEndedMainLink_data()
{
    QTest::addColumn<bool>("connected"); // false: the Connect timed out
    QTest::newRow("the GCU slow on every answer, the Connect timed out") << false;
    QTest::newRow("a download's read answered late, Disconnect") << true;
}

// The main window's link ends with answers owed (its own opening, or a
// download's read), and the Firmware loader opens the port: the late answers
// come first there. The window shows the firmware the GCU reports to its own
// request, and stays in step, so that an update on it can be confirmed.
void TstCommService::firmwareWindowAfterAnEndedMainLink()
{
    QFETCH(bool, connected);
    LinkFixture f;
    if (connected) {
        QVERIFY(f.connectLink());
        AppManager::st.setLiveTuningEnabled(false); // no polling meanwhile
        f.sim.setDelay(Command::kReadConfiguration, 600000);
        QVERIFY(f.comm->downloadConfiguration());
        QVERIFY(QTest::qWaitFor([&] { return f.sim.receivedKinds().contains(Command::kReadConfiguration); },
                                WaitBound::ms(30000)));
        f.send(CustomEvent::Disconnect);
        f.sim.setDelay(Command::kReadConfiguration, 0);
    } else {
        f.comm->setFirmwareIdTimeout(300);
        f.sim.setDelay(Command::kPing, 600000); // and so every answer after it
        f.send(CustomEvent::Connect);
        QTRY_COMPARE_WITH_TIMEOUT(f.messages.size(), 1, 30000);
        QCOMPARE(f.messages.first().text, QStringLiteral("Failed to connect to GCU, please try again"));
        f.sim.setDelay(Command::kPing, 0);
    }
    QCOMPARE(f.comm->linkState(), 0);
    QVERIFY(f.sim.lateAnswersPending() > 0);
    f.sim.setFirmwareVersion(0x100, 0xA00, 0);

    LoaderLink window;
    QStringList firmware;
    connect(&window, &LoaderLink::firmwareIdReceived, this, [&](const QString &text) { firmware << text; });
    QStringList log;
    connect(&window, &LoaderLink::log, this, [&](const QString &line) { log << line; });
    window.refreshPorts();
    QCOMPARE(window.ports().size(), 1);
    const int asked = f.sim.transcript().size();
    QVERIFY(window.openPort(window.ports().first()));
    window.startPing(50);
    // The window's link asks nothing before the GCU answers one of its
    // pings, which waits behind the late answers.
    QVERIFY(QTest::qWaitFor([&] { return f.sim.receivedKinds().mid(asked).contains(Command::kPing); },
                            WaitBound::ms(30000)));
    QVERIFY(!f.sim.receivedKinds().mid(asked).contains(Command::kGetFirmwareId));
    f.sim.releaseLateAnswers();
    QTRY_VERIFY_WITH_TIMEOUT(!firmware.isEmpty(), 30000);
    QCOMPARE(firmware, QStringList{QStringLiteral("1.0.100")});
    QVERIFY2(!window.outOfStep(), qPrintable(log.join(QLatin1Char('\n'))));
    for (const QString &line : qAsConst(log))
        QVERIFY2(!line.contains(QLatin1String("answer to no request")), qPrintable(line));
    window.closePort();
}

void TstCommService::linkStartsAtAFrameBoundary_data()
{
    QTest::addColumn<QByteArray>("tail"); // the rest of a frame the ended link had begun to read
    const QByteArray oversized = QByteArray(64, '\xff');
    // Read as a length: 4096 bytes, more than the link's first answers.
    const QByteArray withinMaximum = QByteArray::fromHex("00100000") + QByteArray(60, '\0');
    QTest::newRow("a length over the maximum") << oversized;
    QTest::newRow("a length within the maximum") << withinMaximum;
    // Empty: the GCU writes a long answer in pieces, and the link closes
    // half way through it.
    QTest::newRow("an answer in pieces, cut by Disconnect") << QByteArray();
}

// A link closes with an answer half read; the GCU sends the rest of it, and
// the next link reads that first. A length read there is no frame's: it
// dropped the link as oversized ("Lost connection to GCU"), or swallowed its
// first answers. The link begins at the next frame boundary instead.
void TstCommService::linkStartsAtAFrameBoundary()
{
    QFETCH(QByteArray, tail);
    LinkFixture f;
    f.comm->setFirmwareIdTimeout(20000);
    QVERIFY(f.connectLink());
    AppManager::st.setLiveTuningEnabled(false);
    if (tail.isEmpty()) {
        // A segment of bytes that read as a length over the maximum wherever it is cut.
        const int size = 30000;
        f.sim.setSegment(0, QByteArray(size, '\xff'));
        f.sim.setWriteChunking(256, 1);
        f.comm->readSegment(0);
        QVERIFY(QTest::qWaitFor([&] { return f.sim.pendingOutput() > 0 && f.sim.pendingOutput() < size - 256; },
                                WaitBound::ms(30000)));
        f.send(CustomEvent::Disconnect);
        QVERIFY(f.sim.pendingOutput() > 256); // the rest still comes
    } else {
        // The head of a long answer, then the link closes; the rest waits in
        // the terminal for whoever opens it next.
        f.sim.sendRaw(QByteArray::fromHex("88130000") + QByteArray(100, '\x01'));
        f.send(CustomEvent::Disconnect);
        f.sim.sendRaw(tail);
    }
    QCOMPARE(f.comm->linkState(), 0);

    DebugLines debug;
    f.send(CustomEvent::Connect);
    QVERIFY(QTest::qWaitFor([&] { return f.comm->linkState() != 1; }, WaitBound::ms(60000)));
    const Message said = f.messages.value(0);
    QVERIFY2(f.messages.isEmpty(), qPrintable(QStringLiteral("%1: %2 (%3)").arg(said.title, said.text, said.detail)));
    QCOMPARE(f.comm->linkState(), 2);
    QVERIFY(f.comm->inStepWithGcu());
    QVERIFY(debug.contains(QStringLiteral("bytes of an ended link's frame dropped")));
    f.send(CustomEvent::FaultCountReq);
    QTRY_COMPARE_WITH_TIMEOUT(f.gui.count(CustomEvent::FaultCountResp), 1, 30000);
    QCOMPARE(f.comm->linkState(), 2);
}

// A last used point is shown only in the maps that asked for it: one asked
// for the maps of a gearbox chosen since reaches none of the new maps.
void TstCommService::lastUsedPointOnlyForTheMapsThatAsked()
{
    LinkFixture f;
    FakeMapData otherMaps;
    f.comm->setDomainLogic(&f.mapData, &f.logger);
    QVERIFY(f.connectLink());
    f.sim.setDelay(Command::kMapTunerGetLastGetValue, 1500);
    f.mapData.visible = {6};
    QVERIFY(QTest::qWaitFor([&] { return f.sim.lateAnswersPending() > 0; }, WaitBound::ms(30000)));
    AppManager::st.setLiveTuningEnabled(false);
    f.comm->setDomainLogic(&otherMaps, &f.logger);
    AppManager::st.setLiveTuningEnabled(true);
    QTRY_COMPARE_WITH_TIMEOUT(f.sim.lateAnswersPending(), 0, 30000);
    f.send(CustomEvent::FaultCountReq); // answered after every late point
    QTRY_VERIFY(f.gui.count(CustomEvent::FaultCountResp) >= 1);
    QTest::qWait(50);
    QCOMPARE(otherMaps.count(CustomEvent::MapTunerLastGetValueResp), 0);

    // The new maps' own requests are answered into them.
    f.sim.setDelay(Command::kMapTunerGetLastGetValue, 0);
    otherMaps.visible = {6};
    QTRY_VERIFY(otherMaps.count(CustomEvent::MapTunerLastGetValueResp) >= 1);
    f.comm->setDomainLogic(nullptr, nullptr);
}

// A GCU that answers none of a long run of requests (stuck in the middle of
// a stream, say) while they keep coming: the link keeps no more of them
// waiting than its bound, says once that it forgets the oldest from then
// on, and the request written last still takes its own answer once the GCU
// answers again.
void TstCommService::waitingRequestsAreBounded()
{
    LinkFixture f;
    QVERIFY(f.connectLink());
    AppManager::st.setLiveTuningEnabled(false);
    QSignalSpy answered(f.comm, &CommService::requestAnswered);
    DebugLines debug;
    const auto reads = [&f] {
        int n = 0;
        for (const Command &c : f.sim.transcript())
            n += c.req_case() == Command::kReadConfiguration ? 1 : 0;
        return n;
    };
    const int readsBefore = reads();
    f.sim.setNoAnswer(Command::kReadConfiguration);
    const int asked = LinkRequests::MaxWaiting + 20;
    QList<quint64> ids;
    for (int i = 0; i < asked; ++i) {
        ids << f.comm->readSegment(7);
        // The port writes from the event loop.
        if (i % 64 == 63)
            QCoreApplication::processEvents();
    }
    QTRY_COMPARE_WITH_TIMEOUT(reads() - readsBefore, asked, 60000);
    QCOMPARE(QSet<quint64>(ids.cbegin(), ids.cend()).size(), asked);
    const QString full = QStringLiteral("%1 requests wait for the GCU's answer").arg(LinkRequests::MaxWaiting);
    QVERIFY2(debug.count(full) == 1, qPrintable(QStringLiteral("said %1 times: %2").arg(debug.count(full)).arg(full)));

    f.sim.setNoAnswer(Command::kReadConfiguration, false);
    f.sim.setSegment(3, QByteArray("the GCU answers again"));
    const quint64 last = f.comm->readSegment(3);
    const auto answeredIds = [&answered] {
        QList<quint64> out;
        for (const QList<QVariant> &a : answered)
            out << a.at(0).value<quint64>();
        return out;
    };
    QTRY_VERIFY2_WITH_TIMEOUT(answeredIds().contains(last),
                              "the request written last never took the answer the GCU gave it", 30000);
    for (quint64 id : qAsConst(ids))
        QVERIFY2(!answeredIds().contains(id), "a request the GCU never answered took an answer");
    QCOMPARE(f.comm->linkState(), 2);
}

// The link keeps up to 4096 requests waiting for the GCU's answer. Exactly
// that many, to a GCU that answers none of them yet: none is forgotten, and
// once the GCU answers them all, in order, each request takes the answer
// the GCU gave it, the first one asked included, and the link never says
// that it forgets any.
void TstCommService::everyRequestUpToTheBoundTakesItsOwnAnswer()
{
    // The link's bound, as the link's documentation gives it.
    constexpr int Bound = 4096;
    LinkFixture f;
    QVERIFY(f.connectLink());
    AppManager::st.setLiveTuningEnabled(false);
    QSignalSpy answered(f.comm, &CommService::requestAnswered);
    const auto answeredIds = [&answered] {
        QList<quint64> out;
        for (const QList<QVariant> &a : qAsConst(answered))
            out << a.at(0).value<quint64>();
        return out;
    };
    // The link's own requests of the connection answered: a request
    // answered leaves none asked before it waiting, so none waits now.
    f.sim.setSegment(3, QByteArray("answered"));
    const quint64 first = f.comm->readSegment(3);
    QTRY_VERIFY2_WITH_TIMEOUT(answeredIds().contains(first), "the GCU's answer never came", 30000);
    answered.clear();
    DebugLines debug;
    // Answered only once let go, then in the order asked.
    f.sim.setDelay(Command::kReadConfiguration, 3600 * 1000);
    f.sim.clearTranscript();
    QList<quint64> ids;
    for (int i = 0; i < Bound; ++i) {
        ids << f.comm->readSegment(7);
        // The port writes from the event loop.
        if (i % 64 == 63)
            QCoreApplication::processEvents();
    }
    QTRY_COMPARE_WITH_TIMEOUT(f.sim.lateAnswersPending(), Bound, 60000);
    // Nothing else was asked meanwhile: the link kept exactly these waiting.
    QCOMPARE(f.sim.receivedKinds(), QList<int>(QVector<int>(Bound, Command::kReadConfiguration).toList()));
    QCOMPARE(answered.count(), 0);

    f.sim.setDelay(Command::kReadConfiguration, 0);
    f.sim.releaseLateAnswers();
    // Every answer read: as many as were asked, each taken by a request.
    QTRY_COMPARE_WITH_TIMEOUT(answered.count(), Bound, 60000);
    const QList<quint64> took = answeredIds();
    QVERIFY2(took.first() == ids.first(), "the first request asked did not take the first answer");
    QVERIFY2(took == ids, "a request took an answer the GCU gave another one");
    QVERIFY2(!debug.contains(QStringLiteral("requests wait for the GCU's answer, the most the link keeps")),
             "the link said it forgets requests");
    QCOMPARE(f.comm->linkState(), 2);
}

void TstCommService::portClosesWithoutTheLibrarysWarning_data()
{
    QTest::addColumn<bool>("unplugged");
    QTest::newRow("Disconnect") << false;
    QTest::newRow("the GCU unplugged") << true;
}

// The serial library locks the port under a name made for that opening,
// which the suite removes once the port is open (no lock of it is left
// behind, even by a program killed meanwhile). As the port closes, the
// library removes that lock itself: it says nothing on the terminal about
// a lock it could not remove, and no lock of that opening is left.
void TstCommService::portClosesWithoutTheLibrarysWarning()
{
    QFETCH(bool, unplugged);
    const QString lockFolder = QFileInfo(PortLock::filePath(QStringLiteral("/dev/ttyS0"))).path();
    QVERIFY(!lockFolder.isEmpty());
    // Only this process's own: the tests beside it open ports of their own
    // under one-time names at the same time. The serial library's lock
    // names its process first.
    const auto openingsLocks = [&lockFolder] {
        const QDir folder(lockFolder);
        const QByteArray ours = QByteArray::number(QCoreApplication::applicationPid());
        QSet<QString> mine;
        for (const QString &name :
             folder.entryList({QStringLiteral("LCK..*daz-port-*")}, QDir::Files | QDir::System)) {
            QFile lock(folder.filePath(name));
            if (!lock.open(QIODevice::ReadOnly))
                continue;
            const QByteArray first = lock.readLine(64).trimmed();
            // An empty one is put back for the close; judged as ours.
            if (first.isEmpty() || first == ours)
                mine.insert(name);
        }
        return mine;
    };
    const QSet<QString> before = openingsLocks();
    LinkFixture f;
    DebugLines debug;
    QVERIFY(f.connectLink());
    // None stands while the port is open: a program killed now leaves none.
    const QSet<QString> whileOpen = openingsLocks() - before;
    QVERIFY2(whileOpen.isEmpty(), qPrintable(QStringList(whileOpen.values()).join(QLatin1Char(' '))));
    if (unplugged)
        f.sim.unplug();
    else
        f.send(CustomEvent::Disconnect);
    QTRY_COMPARE(f.parent.count(CustomEvent::LinkClosed), 1);
    QCOMPARE(f.comm->linkState(), 0);
    QVERIFY2(!debug.contains(QStringLiteral("Could not remove our own lock file")),
             qPrintable(debug.lines.filter(QStringLiteral("lock file")).join(QLatin1Char('\n'))));
    const QSet<QString> left = openingsLocks() - before;
    QVERIFY2(left.isEmpty(), qPrintable(QStringList(left.values()).join(QLatin1Char(' '))));
}

QTEST_GUILESS_MAIN(TstCommService)
#include "tst_commservice.moc"
// The fixture's meta-object code, compiled here rather than in a file of its own.
#include "moc_LinkFixture.cpp"
