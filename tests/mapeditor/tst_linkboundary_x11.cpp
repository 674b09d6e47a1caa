// Where one link to the GCU ends and the next begins, and where an upload
// runs, in the real main window against the GCU simulator: what the GCU
// answers to an ended link settles nothing on the next; a late answer of
// the map tuner's start or of a last used point switches nothing on and
// frames nothing while live tuning is off or in another gearbox's maps; and
// what the window offers and says around an upload. Screenshots go to the
// build folder's "artifacts" folder.

#include "LiveTuningWindow.h"
#include "ShortcutKeys.h"

#include "comm/ConfigSegments.h"
#include "comm/PortDrains.h"

#include <QMenuBar>

#include <algorithm>

class TestLinkBoundaryX11 : public LiveTuningWindow
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void lateAnswerOfAnEndedLinkSettlesNothing_data();
    void lateAnswerOfAnEndedLinkSettlesNothing();
    void lateStartAnswerDuringAnUploadSwitchesNothingOn();
    void lastUsedPointOnlyWhileLiveAndInItsMaps_data();
    void lastUsedPointOnlyWhileLiveAndInItsMaps();
    void disconnectWaitsForTheUpload();
    void uploadFailedBoxSaysOneThing_data();
    void uploadFailedBoxSaysOneThing();
    void sendWhileTheGcuOwesAnswers_data();
    void sendWhileTheGcuOwesAnswers();
    void disconnectDuringABurstToAStalledGcu();

private:
    // The map a test tunes live, open in its editor.
    struct TunedMap
    {
        int tunerId = 0;
        MapConf *map = nullptr;
        MapWidget *editor = nullptr;
    };

    // Connected to the GCU with a configuration sent: live tuning is on.
    void startLive(const QString &gearbox, io_id *input = nullptr);
    // Live as above, with the gearbox's tunable map open.
    void startLiveInMap(const QString &gearbox, TunedMap *tuned, io_id *input = nullptr);
    int lateAnswersPending() { return suite.sim()->call([](GcuSimulator &gcu) { return gcu.lateAnswersPending(); }); }
    // Waits until the GCU's answers to everything asked so far are in.
    void waitForAnswersSoFar();
};

void TestLinkBoundaryX11::initTestCase()
{
    QVERIFY(suite.prepare(MainWindowFixture::ProgramLook));
}

void TestLinkBoundaryX11::init()
{
    QVERIFY(suite.startSimulator());
    user.reset(new ModalUser());
}

void TestLinkBoundaryX11::cleanup()
{
    suite.stop();
    user.reset();
}

void TestLinkBoundaryX11::startLive(const QString &gearbox, io_id *input)
{
    QVERIFY(suite.start(gearbox));
    gui()->showMainArea();
    if (input) {
        *input = addAnalogInput();
        QVERIFY(*input > 0);
    }
    QVERIFY(connectFromDeviceMenu(gui()));
    QVERIFY(sendConfiguration());
    QTRY_VERIFY_WITH_TIMEOUT(AppManager::st.liveTuningEnabled, 30000);
    closeToolWindows();
}

void TestLinkBoundaryX11::startLiveInMap(const QString &gearbox, TunedMap *tuned, io_id *input)
{
    startLive(gearbox, input);
    if (QTest::currentTestFailed())
        return;
    const map_id id = tunableMap();
    QVERIFY(id > 0);
    tuned->tunerId = maps()->getProtoIdFromMapId(id);
    tuned->map = maps()->mapConf(id);
    tuned->editor = openMap(id);
    QVERIFY(tuned->editor);
}

void TestLinkBoundaryX11::waitForAnswersSoFar()
{
    // A ping: its answer changes nothing in the suite, and comes after the
    // answers to everything asked before it.
    static quint32 number = 4000;
    const quint32 asked = ++number;
    QSignalSpy answers(app()->link(), &CommService::responseReceived);
    Command ping;
    ping.set_version(1);
    ping.mutable_ping()->set_seq_no(asked);
    app()->link()->commandSend(ping);
    QTRY_VERIFY_WITH_TIMEOUT(std::any_of(answers.cbegin(), answers.cend(),
                                         [asked](const QList<QVariant> &args) {
                                             Response r;
                                             const QByteArray bytes = args.at(0).toByteArray();
                                             return r.ParseFromArray(bytes.constData(), bytes.size())
                                                    && r.has_pong() && r.pong().seq_no() == asked;
                                         }),
                             120000);
    // What the answers before it posted to the models is delivered.
    QCoreApplication::sendPostedEvents();
}

void TestLinkBoundaryX11::lateAnswerOfAnEndedLinkSettlesNothing_data()
{
    QTest::addColumn<QString>("end");

    QTest::newRow("Disconnect and Connect") << QStringLiteral("Disconnect");
    QTest::newRow("unplug and replug") << QStringLiteral("unplug");
}

// The GCU answers live writes long after it took them: it holds the answers
// until the link has ended. A map cell and "In A" written just before the
// link ends are taken; their answers come on the next link. There,
// after a Send, the GCU refuses new values: the cell and the field show what
// the GCU holds, the old link's answers having settled nothing.
void TestLinkBoundaryX11::lateAnswerOfAnEndedLinkSettlesNothing()
{
    QFETCH(QString, end);

    io_id input = 0;
    TunedMap tuned;
    startLiveInMap(QStringLiteral("DCT GS7"), &tuned, &input);
    if (QTest::currentTestFailed())
        return;
    const QModelIndex cell = tuned.editor->mapModel->index(2, 2);
    const int cellAt = 1 * tuned.map->getXCount() + 1;
    IoWidget *analog = ioTable(Analog);
    const int inA = columnOf(analog, QStringLiteral("In A"));
    QVERIFY(inA >= 0);
    const QModelIndex inputCell = analog->model->index(analog->model->rows.indexOf(input), inA);
    const uint storedId = uint(app()->ioContainerObject()->ios.value(input)->getId());
    const int paramId = ParamIdDictionary::lookup(analog->model->guiDesc->groupTitle,
                                                  analog->model->property(inA)->fieldId);
    QVERIFY(paramId > 0);
    const auto gcuInA = [this, storedId, paramId] {
        return suite.sim()->call([=](GcuSimulator &gcu) { return gcu.inputParam(storedId, uint(paramId)); });
    };

    // Held until the link has ended: however long that takes the machine.
    holdAnswers({SetMapValue, SetInputParam});
    suite.sim()->clearTranscript();
    QVERIFY(typeIntoCell(tuned.editor->mapView, cell, 222));
    typeAndConfirm(analog, inputCell.row(), inA, QStringLiteral("17"));
    QVERIFY(simulatorReceived(SetMapValue, 1));
    QVERIFY(simulatorReceived(SetInputParam, 1));
    QVERIFY(endLink(end));
    QTRY_VERIFY_WITH_TIMEOUT(user->sawTitle(QStringLiteral("Live edits unanswered")), 30000);
    QVERIFY2(lateAnswersPending() > 0, "the GCU answered before the link ended");

    // The GCU answers in order: the new link's first answers come after
    // the late ones, which it gives once plugged in again (or which wait in
    // the port for the suite to open it).
    releaseAnswers({SetMapValue, SetInputParam});
    QVERIFY(makeLinkAgain(end));
    closeToolWindows();
    QVERIFY(sendConfiguration());
    QTRY_VERIFY_WITH_TIMEOUT(AppManager::st.liveTuningEnabled, 30000);
    closeToolWindows();
    QCOMPARE(gcuCellsOf(tuned.tunerId).at(cellAt), 222);
    QCOMPARE(gcuInA(), std::optional<int>(17));

    // Refused, and answered late again: once both were taken.
    StatusMessages told(gui()->statusBar());
    holdAnswers({SetMapValue, SetInputParam});
    suite.sim()->call([](GcuSimulator &gcu) {
        gcu.setMapWritesRefused(true);
        gcu.setInputParamsRefused(true);
    });
    suite.sim()->clearTranscript();
    QVERIFY(typeIntoCell(tuned.editor->mapView, cell, 444));
    typeAndConfirm(analog, inputCell.row(), inA, QStringLiteral("27"));
    QVERIFY(simulatorReceived(SetMapValue, 1));
    QVERIFY(simulatorReceived(SetInputParam, 1));
    QVERIFY(lateAnswersPending() > 0);
    releaseAnswers({SetMapValue, SetInputParam});
    QTRY_COMPARE_WITH_TIMEOUT(lateAnswersPending(), 0, 120000);
    QTRY_VERIFY2_WITH_TIMEOUT(told.saw(QStringLiteral("GCU refused the value"))
                                  && told.saw(QStringLiteral("GCU refused the change of \"In A\"")),
                              qPrintable(told.all()), 30000);
    waitForAnswersSoFar();
    closeToolWindows();
    QTest::qWait(100);
    shot(QStringLiteral("linkboundary-after-late-answers"));
    QCOMPARE(gcuCellsOf(tuned.tunerId).at(cellAt), 222);
    QCOMPARE(cell.data().toInt(), 222);
    QCOMPARE(tuned.map->getZ(1, 1), 222);
    QCOMPARE(gcuInA(), std::optional<int>(17));
    QCOMPARE(inputCell.data().toInt(), 17);

    // The link goes on: the next edits are the GCU's.
    suite.sim()->call([](GcuSimulator &gcu) {
        gcu.setMapWritesRefused(false);
        gcu.setInputParamsRefused(false);
    });
    QVERIFY(typeIntoCell(tuned.editor->mapView, cell, 333));
    typeAndConfirm(analog, inputCell.row(), inA, QStringLiteral("37"));
    QTRY_COMPARE_WITH_TIMEOUT(cell.data().toInt(), 333, 30000);
    QCOMPARE(gcuCellsOf(tuned.tunerId).at(cellAt), 333);
    QTRY_COMPARE_WITH_TIMEOUT(gcuInA(), std::optional<int>(37), 30000);
    QCOMPARE(inputCell.data().toInt(), 37);
    QVERIFY(disconnectFromDeviceMenu(gui()));
}

// The GCU answers the map tuner's start late, while an upload runs: live
// tuning stays off until the upload ends, and an edit made meanwhile stays
// in the suite, never queued for a write the link does not send.
void TestLinkBoundaryX11::lateStartAnswerDuringAnUploadSwitchesNothingOn()
{
    TunedMap tuned;
    startLiveInMap(QStringLiteral("VW DQ250"), &tuned);
    if (QTest::currentTestFailed())
        return;
    const QModelIndex cell = tuned.editor->mapModel->index(2, 2);

    // The start is answered after the upload has begun; the GCU answers in
    // order, so the upload's erase waits behind it (within its step's time),
    // and each segment write takes seconds.
    suite.sim()->call([](GcuSimulator &gcu) {
        gcu.setDelay(Command::kMapTunerStart, 250);
        gcu.setDelay(Command::kWriteConfiguration, 3000);
    });
    suite.sim()->clearTranscript();
    StatusMessages told(gui()->statusBar());
    QSignalSpy liveSwitches(&AppManager::st, &StateTracker::liveTuningStatusChanged);
    QCoreApplication::postEvent(app()->link(), new QEvent(CustomEvent::type(CustomEvent::MapTunerStart)));
    QCoreApplication::sendPostedEvents(app()->link());
    gui()->sendAction->trigger();
    QVERIFY(app()->runningSendProcedure());
    // The first segment write is all the GCU still owes once the start is
    // answered; what it answered before is in.
    QTRY_VERIFY_WITH_TIMEOUT(countOf(suite.sim()->transcript(), Command::kWriteConfiguration) >= 1
                                 && lateAnswersPending() == 1,
                             30000);
    waitForAnswersSoFar();
    QVERIFY(app()->runningSendProcedure());
    QVERIFY(!AppManager::st.liveTuningEnabled);
    for (const QList<QVariant> &args : qAsConst(liveSwitches))
        QVERIFY2(!args.at(0).toBool(), "live tuning came on during the upload");
    QVERIFY(typeIntoCell(tuned.editor->mapView, cell, 265));
    QVERIFY2(app()->runningSendProcedure(), "the upload ended before the edit was made");
    QCOMPARE(cell.data().toInt(), 265);
    QVERIFY(QTest::qWaitFor([&told] { return told.contains(QStringLiteral("Configuration upload successful!")); },
                            WaitBound::ms(60000)));
    suite.sim()->call([](GcuSimulator &gcu) {
        gcu.setDelay(Command::kMapTunerStart, 0);
        gcu.setDelay(Command::kWriteConfiguration, 0);
    });
    closeToolWindows();
    QVERIFY(flushToGcu());
    QCOMPARE(countOf(suite.sim()->transcript(), SetMapValue), 0);
    QCOMPARE(cell.data().toInt(), 265);
    checkOffWithTheNote(told, QStringLiteral("changed during the upload"));
    if (QTest::currentTestFailed())
        return;

    // Sent again, the GCU holds 265; the next accepted edit shows its own
    // value, not one of a write that never left.
    QVERIFY(sendConfiguration());
    QTRY_VERIFY_WITH_TIMEOUT(AppManager::st.liveTuningEnabled, 30000);
    QCOMPARE(gcuCellsOf(tuned.tunerId).at(1 * tuned.map->getXCount() + 1), 265);
    QVERIFY(typeIntoCell(tuned.editor->mapView, cell, 277));
    QTRY_COMPARE_WITH_TIMEOUT(gcuCellsOf(tuned.tunerId).at(1 * tuned.map->getXCount() + 1), 277, 30000);
    waitForAnswersSoFar();
    QCOMPARE(cell.data().toInt(), 277);
    QCOMPARE(tuned.map->getZ(1, 1), 277);
    QVERIFY(disconnectFromDeviceMenu(gui()));
}

void TestLinkBoundaryX11::lastUsedPointOnlyWhileLiveAndInItsMaps_data()
{
    QTest::addColumn<QString>("off");

    QTest::newRow("an upload") << QStringLiteral("upload");
    QTest::newRow("another gearbox chosen") << QStringLiteral("gearbox");
}

// The GCU answers "last used point" requests late. Once live tuning is off
// (an upload runs, or another gearbox was chosen), an answer that comes
// neither overwrites the maps' note that live tuning is off nor frames a
// cell, least of all in another gearbox's map.
void TestLinkBoundaryX11::lastUsedPointOnlyWhileLiveAndInItsMaps()
{
    QFETCH(QString, off);
    const bool upload = off == QLatin1String("upload");

    TunedMap tuned;
    startLiveInMap(QStringLiteral("VW DQ250"), &tuned);
    if (QTest::currentTestFailed())
        return;
    const int lastX = tuned.map->getXCount() - 1, lastY = tuned.map->getYCount() - 1;
    const int pointX = tuned.map->getX(lastX), pointY = tuned.map->getY(lastY);
    suite.sim()->call([=](GcuSimulator &gcu) { gcu.setOperatingPoint(tuned.tunerId, pointX, pointY); });
    QTRY_COMPARE_WITH_TIMEOUT(tuned.editor->mapModel->lastUsedIndex(),
                              tuned.editor->mapModel->index(lastY + 1, lastX + 1), 30000);

    // Under the erase's step time when an upload follows (the GCU answers
    // in order); held until the other gearbox's map is open otherwise.
    if (upload) {
        suite.sim()->call([](GcuSimulator &gcu) {
            gcu.setDelay(Command::kMapTunerGetLastGetValue, 300);
            gcu.setDelay(Command::kWriteConfiguration, 1000); // the upload outlasts the late answers
        });
    } else {
        holdAnswers({Command::kMapTunerGetLastGetValue});
    }
    QTRY_VERIFY_WITH_TIMEOUT(lateAnswersPending() > 0, 30000);

    MapWidget *shown = tuned.editor;
    QStringList notes;
    QTimer watch;
    if (upload) {
        // What the map's note says from the upload's start until live tuning
        // is back at its end.
        StatusMessages told(gui()->statusBar());
        connect(&watch, &QTimer::timeout, [&] {
            if (!AppManager::st.liveTuningEnabled)
                notes << shown->liveTuningLabel->text();
        });
        gui()->sendAction->trigger();
        QVERIFY(app()->runningSendProcedure());
        QCOMPARE(tuned.editor->liveTuningLabel->text(), StateTracker::OffSendOrDownloadText);
        watch.start(5);
        QVERIFY(QTest::qWaitFor([&told] { return told.contains(QStringLiteral("Configuration upload successful!")); },
                                WaitBound::ms(60000)));
        watch.stop();
        QVERIFY(!notes.isEmpty());
        for (const QString &note : qAsConst(notes))
            QCOMPARE(note, StateTracker::OffSendOrDownloadText);
        QTest::qWait(100);
        shot(QStringLiteral("linkboundary-note-after-upload"));
    } else {
        chooseGearbox(QStringLiteral("Aisin aa80e"));
        QVERIFY(!AppManager::st.liveTuningEnabled);
        const map_id other = maps()->getMapIdFromProtoId(tuned.tunerId);
        QVERIFY2(other > 0, "the other gearbox has no map of that tuner id");
        shown = openMap(other);
        QVERIFY(shown);
        QVERIFY2(lateAnswersPending() > 0, "the late answers came before the other gearbox's map was open");
        releaseAnswers({Command::kMapTunerGetLastGetValue});
        QTRY_COMPARE_WITH_TIMEOUT(lateAnswersPending(), 0, 60000);
        waitForAnswersSoFar();
        closeToolWindows();
        QTest::qWait(100);
        shot(QStringLiteral("linkboundary-note-other-gearbox"));
        QCOMPARE(shown->liveTuningLabel->text(), StateTracker::OffSendOrDownloadText);
        QVERIFY2(!shown->mapModel->lastUsedIndex().isValid(),
                 qPrintable(QStringLiteral("a cell of the other gearbox's map is framed: %1")
                                .arg(shown->liveTuningLabel->text())));
    }
    suite.sim()->call([](GcuSimulator &gcu) {
        gcu.setDelay(Command::kMapTunerGetLastGetValue, 0);
        gcu.setDelay(Command::kWriteConfiguration, 0);
    });
    QVERIFY(disconnectFromDeviceMenu(gui()));
}

// Device > Disconnect cannot be chosen while an upload runs (the link takes
// no request then): the item is greyed out, its shortcut does nothing, and
// once the upload ends it disconnects.
void TestLinkBoundaryX11::disconnectWaitsForTheUpload()
{
    startLive(QStringLiteral("DCT GS7"));
    if (QTest::currentTestFailed())
        return;
    // The first segment write is answered once the menu was tried.
    holdAnswers({Command::kWriteConfiguration});
    StatusMessages told(gui()->statusBar());
    gui()->sendAction->trigger();
    QVERIFY(app()->runningSendProcedure());

    // The Device menu, opened with the mouse.
    QMenuBar *bar = gui()->menuBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(gui()->deviceMenu->menuAction()).center());
    QTRY_VERIFY_WITH_TIMEOUT(gui()->deviceMenu->isVisible(), 30000);
    QAction *item = gui()->connectAction;
    QCOMPARE(item->text(), QStringLiteral("Disconnect from GCU"));
    QVERIFY2(!item->isEnabled(), "Disconnect is offered while the upload runs");
    QTest::qWait(100);
    shot(QStringLiteral("linkboundary-device-menu-during-upload"));
    QTest::mouseClick(gui()->deviceMenu, Qt::LeftButton, {}, gui()->deviceMenu->actionGeometry(item).center());
    QTest::keyClick(gui()->deviceMenu, Qt::Key_Escape);
    QTRY_VERIFY(!gui()->deviceMenu->isVisible());
    // Its shortcut, on the main window while it is the active one.
    QString why;
    QVERIFY2(pressOnActive(gui(), Qt::Key_C, Qt::ShiftModifier, &why), qPrintable(why));
    QVERIFY(app()->runningSendProcedure());
    QVERIFY(AppManager::st.gcuConnected);
    releaseAnswers({Command::kWriteConfiguration});

    QVERIFY(QTest::qWaitFor([&told] { return told.contains(QStringLiteral("Configuration upload successful!")); },
                            WaitBound::ms(60000)));
    QVERIFY(AppManager::st.gcuConnected);
    QTRY_VERIFY(item->isEnabled());
    QVERIFY(disconnectFromDeviceMenu(gui()));
}

void TestLinkBoundaryX11::uploadFailedBoxSaysOneThing_data()
{
    QTest::addColumn<bool>("eraseAnswered");

    QTest::newRow("erase answered, a segment write late") << true;
    QTest::newRow("erase unanswered") << false;
}

// An upload that fails once the user segment's erase was sent: the box says
// what is known, that the GCU has no user configuration (the erase was
// answered) or that it may have been erased (it was not), never both.
void TestLinkBoundaryX11::uploadFailedBoxSaysOneThing()
{
    QFETCH(bool, eraseAnswered);

    startLive(QStringLiteral("DCT GS7"));
    if (QTest::currentTestFailed())
        return;
    user->onBox = [](QMessageBox *box) {
        if (box->windowTitle() == QLatin1String("Configuration upload failed")) {
            QTest::qWait(150); // drawn before the picture
            shot(QStringLiteral("linkboundary-upload-failed-box"));
        }
    };
    // A segment write answered only after its step's time is up.
    if (eraseAnswered)
        holdAnswers({Command::kWriteConfiguration});
    else
        suite.sim()->call([](GcuSimulator &gcu) { gcu.setNoAnswer(Command::kEraseConfiguration); });
    gui()->sendAction->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(user->sawTitle(QStringLiteral("Configuration upload failed")), 60000);
    user->onBox = nullptr;
    const QString text = user->box(QStringLiteral("Configuration upload failed")).text;
    const QString sure = QStringLiteral("has no user configuration");
    const QString unsure = QStringLiteral("may have");
    if (eraseAnswered) {
        QVERIFY2(text.startsWith(QStringLiteral("The GCU has no user configuration")), qPrintable(text));
        QVERIFY2(!text.contains(unsure), qPrintable(text));
    } else {
        QVERIFY2(text.startsWith(QStringLiteral("The GCU's user configuration may have been erased")),
                 qPrintable(text));
        QVERIFY2(!text.contains(sure), qPrintable(text));
    }
    QCOMPARE(text.count(QStringLiteral("user configuration")), 1);
    QVERIFY2(text.contains(QStringLiteral("Live tuning stays off")), qPrintable(text));
    suite.sim()->call([](GcuSimulator &gcu) { gcu.setNoAnswer(Command::kEraseConfiguration, false); });
    releaseAnswers({Command::kWriteConfiguration});
    QTRY_COMPARE_WITH_TIMEOUT(lateAnswersPending(), 0, 60000);
    QVERIFY(sendConfiguration());
    QVERIFY(disconnectFromDeviceMenu(gui()));
}

void TestLinkBoundaryX11::sendWhileTheGcuOwesAnswers_data()
{
    QTest::addColumn<int>("owed"); // the request kind the GCU answers once Send is pressed

    QTest::newRow("the read at connection") << int(Command::kReadConfiguration);
    QTest::newRow("the map tuner's start") << int(Command::kMapTunerStart);
    QTest::newRow("last used points") << int(Command::kMapTunerGetLastGetValue);
}

// Send is pressed while the GCU still owes answers to what the suite asked
// before (it answers in order, so the erase's answer comes behind them):
// the upload succeeds, and the GCU is left with the configuration.
void TestLinkBoundaryX11::sendWhileTheGcuOwesAnswers()
{
    QFETCH(int, owed);
    const QString gearbox = QStringLiteral("VW DQ250");
    if (owed == Command::kReadConfiguration) {
        // A GCU the suite has never met: read at the connection, 3 s late.
        QVERIFY(suite.start(gearbox));
        gui()->showMainArea();
        holdAnswers({Command::kReadConfiguration});
        QVERIFY(connectFromDeviceMenu(gui()));
    } else {
        TunedMap tuned;
        startLiveInMap(gearbox, &tuned); // its last used point is asked ten times a second
        if (QTest::currentTestFailed())
            return;
        suite.sim()->call([owed](GcuSimulator &gcu) { gcu.setDelay(owed, HeldAnswerMs); });
        if (owed == Command::kMapTunerStart)
            QCoreApplication::postEvent(app()->link(), new QEvent(CustomEvent::type(CustomEvent::MapTunerStart)));
    }
    QTRY_VERIFY_WITH_TIMEOUT(lateAnswersPending() > 0, 30000);
    StatusMessages told(gui()->statusBar());
    gui()->sendAction->trigger();
    QVERIFY(app()->runningSendProcedure());
    // Owed until the upload has begun, then answered.
    suite.sim()->call([owed](GcuSimulator &gcu) {
        gcu.setDelay(owed, 0);
        gcu.releaseLateAnswers();
    });
    QVERIFY(QTest::qWaitFor(
        [&] {
            return told.contains(QStringLiteral("Configuration upload successful!"))
                   || user->sawTitle(QStringLiteral("Configuration upload failed"));
        },
        WaitBound::ms(60000)));
    QVERIFY2(!user->sawTitle(QStringLiteral("Configuration upload failed")),
             qPrintable(user->box(QStringLiteral("Configuration upload failed")).text));
    QVERIFY(told.contains(QStringLiteral("Configuration upload successful!")));
    QVERIFY(!suite.sim()->segment(SEGMENT_USER).isEmpty());
    QVERIFY(suite.sim()->call([](GcuSimulator &gcu) { return !gcu.maps().isEmpty(); }));
    QTRY_VERIFY_WITH_TIMEOUT(AppManager::st.liveTuningEnabled, 30000);
    QVERIFY(disconnectFromDeviceMenu(gui()));
}

// VW DQ250 sent, live tuning on, "Engine torque by throttle position and
// RPM" open. The GCU reads nothing for 8 s (as while it is busy); the tuner
// selects every cell and presses +1 and -1 in turn eight times (a live
// write per cell each), then chooses Device > Disconnect while the writes
// still go out. Once the GCU reads again it has parsed only writes the keys
// gave, holds no cut frame, and the next Connect connects at the first
// press, its ping the first request the GCU reads.
void TestLinkBoundaryX11::disconnectDuringABurstToAStalledGcu()
{
    startLive(QStringLiteral("VW DQ250"));
    if (QTest::currentTestFailed())
        return;
    map_id id = -1;
    for (map_id m : maps()->maps())
        if (maps()->map(m)->desc()->mapLabel == QLatin1String("Engine torque by throttle position and RPM"))
            id = m;
    QVERIFY(id > 0);
    MapWidget *editor = openMap(id);
    QVERIFY(editor);
    const int tunerId = maps()->getProtoIdFromMapId(id);
    const int xCount = maps()->mapConf(id)->getXCount();
    const QVector<int> before = gcuCellsOf(tunerId);
    QCOMPARE(before.size(), 72);
    const QString path = app()->link()->connectedPort().path;

    suite.sim()->call([](GcuSimulator &gcu) {
        gcu.clearTranscript();
        gcu.stallReads(8000);
    });
    MapView *view = editor->mapView;
    view->setFocus();
    view->setCurrentIndex(editor->mapModel->index(1, 1));
    QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
    for (int i = 0; i < 8; ++i)
        QTest::keyClick(view, i % 2 == 0 ? Qt::Key_P : Qt::Key_L, Qt::ControlModifier);
    // Every write is on its way, none answered. The tuner chooses
    // Disconnect a second later, by when the port has handed the system
    // what it takes.
    QTRY_COMPARE_WITH_TIMEOUT(maps()->mapConf(id)->tunerQueue().queue.size(), 576, 30000);
    (void)QTest::qWaitFor([this] { return app()->link()->requestsWrittenOut(); }, 1000);
    QVERIFY(disconnectFromDeviceMenu(gui()));

    // The GCU reads again and has what the link handed it.
    QTRY_VERIFY_WITH_TIMEOUT(!suite.sim()->call([](GcuSimulator &gcu) { return gcu.readsStalled(); }), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(!PortDrains::instance().isDraining(path), 60000);
    QTRY_COMPARE_WITH_TIMEOUT(suite.sim()->call([](GcuSimulator &gcu) { return gcu.heldBytes(); }), 0, 30000);
    int writes = 0;
    for (const Command &c : suite.sim()->transcript()) {
        if (!c.has_maptunersetmapvalue())
            continue;
        ++writes;
        const auto &w = c.maptunersetmapvalue();
        const QString what = GcuSimulator::describe(c);
        QVERIFY2(int(w.mapid()) == tunerId && int(w.x()) < xCount && int(w.y()) < 72 / xCount, qPrintable(what));
        const int was = before.at(int(w.y()) * xCount + int(w.x()));
        QVERIFY2(qAbs(w.value() - was) <= 1, qPrintable(what + QStringLiteral(", the cell held %1").arg(was)));
    }
    QVERIFY(writes <= 576);
    const QVector<int> after = gcuCellsOf(tunerId);
    for (int i = 0; i < after.size(); ++i)
        QVERIFY2(qAbs(after.at(i) - before.at(i)) <= 1, qPrintable(QString::number(i)));

    const int asked = suite.sim()->transcript().size();
    user->forget();
    QVERIFY(connectFromDeviceMenu(gui()));
    QVERIFY2(!user->sawTitle(QStringLiteral("Connect to GCU")), qPrintable(user->seen.join(QLatin1Char('\n'))));
    const QList<Command> transcript = suite.sim()->transcript();
    QVERIFY(transcript.size() > asked);
    QVERIFY2(transcript.at(asked).has_ping() && transcript.at(asked).ping().seq_no() == app()->link()->linkStartPing(),
             qPrintable(GcuSimulator::describe(transcript.at(asked))));
    QVERIFY(disconnectFromDeviceMenu(gui()));
}

QTEST_MAIN(TestLinkBoundaryX11)
#include "tst_linkboundary_x11.moc"
