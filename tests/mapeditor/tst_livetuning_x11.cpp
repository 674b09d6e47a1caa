// Live tuning in the real main window against the GCU simulator, as a tuner
// works: what a map cell or an input's field shows once the GCU has answered
// is what the GCU holds, however edits and answers interleave; and a model
// that is not the GCU's (another gearbox chosen while connected) writes
// nothing into the GCU until an upload or a download makes it the GCU's
// again. Screenshots go to the build folder's "artifacts" folder.

#include "LiveTuningWindow.h"

#include "app/GcuContent.h"

namespace {

// One edit of a sequence: a map cell or an input's "In A", the value typed,
// and whether the GCU takes it.
struct Edit {
    enum Target { MapCell0, MapCell1, Input0, Input1 };
    Target target;
    int value;
    bool accepted;
};

} // namespace

Q_DECLARE_METATYPE(QList<Edit>)

class TestLiveTuningX11 : public LiveTuningWindow
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void eachAnswerSettlesItsEdit_data();
    void eachAnswerSettlesItsEdit();
    void otherGearboxWritesNothingToTheGcu_data();
    void otherGearboxWritesNothingToTheGcu();
    void notTheGcusModelStaysOffAcrossLinks_data();
    void notTheGcusModelStaysOffAcrossLinks();
    void failedUploadLeavesLiveTuningOff_data();
    void failedUploadLeavesLiveTuningOff();
    void editsDuringAnUploadStayInTheSuite_data();
    void editsDuringAnUploadStayInTheSuite();
    void unansweredEditsAreSaidAtTheLinksEnd_data();
    void unansweredEditsAreSaidAtTheLinksEnd();

private:
    // The rows of eachAnswerSettlesItsEdit share one window, linked live to
    // the GCU it sent its configuration to: each row finds the cells and
    // fields it edits as the first row found them.
    struct SharedLive {
        bool kept = false; // the window and link stay for the next row
        io_id inputs[2] = {0, 0};
        int inputsAtStart[2] = {0, 0};
        int cellsAtStart[2] = {0, 0};
    };
    SharedLive shared;
    // A row under way (its cleanup() not yet run).
    bool rowRunning = false;
};

void TestLiveTuningX11::initTestCase()
{
    QVERIFY(suite.prepare(MainWindowFixture::ProgramLook));
}

void TestLiveTuningX11::init()
{
    // Starting the window, connecting and sending per row cost most of
    // eachAnswerSettlesItsEdit's time on a busy machine; its rows share them.
    // A row that failed, or one that ended without its cleanup, leaves a
    // fresh start.
    const bool reuse = !rowRunning && shared.kept && suite.app()
                       && QByteArray(QTest::currentTestFunction()) == "eachAnswerSettlesItsEdit";
    rowRunning = true;
    if (reuse)
        return;
    shared = SharedLive();
    suite.stop();
    QVERIFY(suite.startSimulator());
    user.reset(new ModalUser());
}

void TestLiveTuningX11::cleanup()
{
    rowRunning = false;
    if (shared.kept && !QTest::currentTestFailed())
        return;
    shared = SharedLive();
    suite.stop();
    user.reset();
}

void TestLiveTuningX11::eachAnswerSettlesItsEdit_data()
{
    QTest::addColumn<bool>("slow");
    QTest::addColumn<QList<Edit>>("edits");

    using E = Edit;
    QTest::newRow("map, same cell: taken, then refused before its answer")
        << true << QList<Edit>{{E::MapCell0, 200, true}, {E::MapCell0, 300, false}};
    QTest::newRow("map, same cell: refused, then taken before its answer")
        << true << QList<Edit>{{E::MapCell0, 200, false}, {E::MapCell0, 300, true}};
    QTest::newRow("map, same cell: taken twice")
        << true << QList<Edit>{{E::MapCell0, 200, true}, {E::MapCell0, 300, true}};
    QTest::newRow("map, two cells: taken, refused, taken")
        << true << QList<Edit>{{E::MapCell0, 200, true}, {E::MapCell1, 250, false}, {E::MapCell0, 300, true}};
    QTest::newRow("input, same field: refused twice")
        << true << QList<Edit>{{E::Input0, 11, false}, {E::Input0, 22, false}};
    QTest::newRow("input, same field: refused, then taken")
        << true << QList<Edit>{{E::Input0, 11, false}, {E::Input0, 22, true}};
    QTest::newRow("input, same field: taken, then refused")
        << true << QList<Edit>{{E::Input0, 11, true}, {E::Input0, 22, false}};
    QTest::newRow("input, two inputs: refused, taken, refused")
        << true << QList<Edit>{{E::Input0, 11, false}, {E::Input1, 33, true}, {E::Input0, 22, false}};
    QTest::newRow("inputs and map cells mixed")
        << true
        << QList<Edit>{{E::Input0, 11, true}, {E::MapCell0, 200, false}, {E::Input0, 22, false},
                       {E::MapCell0, 300, true}, {E::MapCell1, 250, false}};
    QTest::newRow("fast GCU: inputs and map cells mixed")
        << false
        << QList<Edit>{{E::Input0, 11, false}, {E::MapCell0, 200, true}, {E::Input0, 22, true},
                       {E::MapCell0, 300, false}};
}

void TestLiveTuningX11::eachAnswerSettlesItsEdit()
{
    QFETCH(bool, slow);
    QFETCH(QList<Edit>, edits);

    const bool fresh = !shared.kept;
    if (fresh) {
        QVERIFY(suite.start(QStringLiteral("DCT GS7")));
        gui()->showMainArea();
        // Two analog inputs in the configuration the GCU gets.
        shared.inputs[0] = addAnalogInput();
        shared.inputs[1] = addAnalogInput();
        QVERIFY(shared.inputs[0] > 0 && shared.inputs[1] > 0);
        QVERIFY(connectFromDeviceMenu(gui()));
        QVERIFY(sendConfiguration());
    }
    const io_id *inputs = shared.inputs;
    QTRY_VERIFY_WITH_TIMEOUT(AppManager::st.gcuConnected && AppManager::st.liveTuningEnabled, 30000);
    closeToolWindows();

    IoWidget *analog = ioTable(Analog);
    const int inA = columnOf(analog, QStringLiteral("In A"));
    QVERIFY(inA >= 0);
    const int paramId = ParamIdDictionary::lookup(analog->model->guiDesc->groupTitle,
                                                  analog->model->property(inA)->fieldId);
    QVERIFY(paramId > 0);
    uint storedIds[2];
    QModelIndex inputCells[2];
    for (int k = 0; k < 2; ++k) {
        storedIds[k] = uint(app()->ioContainerObject()->ios.value(inputs[k])->getId());
        inputCells[k] = analog->model->index(analog->model->rows.indexOf(inputs[k]), inA);
    }

    const map_id id = tunableMap();
    QVERIFY(id > 0);
    const int tunerId = maps()->getProtoIdFromMapId(id);
    MapConf *map = maps()->mapConf(id);
    MapWidget *editor = openMap(id);
    QVERIFY(editor);
    MapModel *table = editor->mapModel;
    // Table indexes are one past the cell's: the first row and column hold the axes.
    const QPoint mapCells[2] = {QPoint(1, 1), QPoint(2, 1)};
    QModelIndex mapCellIndexes[2];
    for (int k = 0; k < 2; ++k)
        mapCellIndexes[k] = table->index(mapCells[k].y() + 1, mapCells[k].x() + 1);
    const auto gcuCell = [&](int k) {
        return gcuCellsOf(tunerId).at(mapCells[k].y() * map->getXCount() + mapCells[k].x());
    };
    const auto gcuInput = [&](int k) {
        const uint stored = storedIds[k];
        return suite.sim()->call([stored, paramId](GcuSimulator &gcu) { return gcu.inputParam(stored, uint(paramId)); });
    };
    if (fresh) {
        for (int k = 0; k < 2; ++k) {
            shared.inputsAtStart[k] = inputCells[k].data(Qt::EditRole).toInt();
            shared.cellsAtStart[k] = map->getZ(mapCells[k].x(), mapCells[k].y());
        }
        shared.kept = true;
    } else {
        // As the first row found them: what a row before typed is typed
        // back, the GCU taking it, and the last used point moved off the
        // cell this row's GCU reports.
        user->forget();
        gui()->statusBar()->clearMessage();
        suite.sim()->call([](GcuSimulator &gcu) {
            gcu.setMapWritesRefused(false);
            gcu.setInputParamsRefused(false);
        });
        for (int k = 0; k < 2; ++k) {
            if (map->getZ(mapCells[k].x(), mapCells[k].y()) != shared.cellsAtStart[k])
                QVERIFY(typeIntoCell(editor->mapView, mapCellIndexes[k], shared.cellsAtStart[k]));
            QTRY_COMPARE_WITH_TIMEOUT(gcuCell(k), shared.cellsAtStart[k], 30000);
            QTRY_COMPARE_WITH_TIMEOUT(mapCellIndexes[k].data().toInt(), shared.cellsAtStart[k], 30000);
            if (inputCells[k].data(Qt::EditRole).toInt() != shared.inputsAtStart[k])
                typeAndConfirm(analog, inputCells[k].row(), inA, QString::number(shared.inputsAtStart[k]));
            QTRY_VERIFY_WITH_TIMEOUT(gcuInput(k).value_or(shared.inputsAtStart[k]) == shared.inputsAtStart[k], 30000);
            QTRY_COMPARE_WITH_TIMEOUT(inputCells[k].data(Qt::EditRole).toInt(), shared.inputsAtStart[k], 30000);
        }
        suite.sim()->call([=](GcuSimulator &gcu) { gcu.setOperatingPoint(tunerId, map->getX(0), map->getY(0)); });
        QTRY_COMPARE_WITH_TIMEOUT(table->lastUsedIndex(), table->index(1, 1), 30000);
        closeToolWindows();
    }
    int inputsHeld[2];
    int mapHeld[2];
    for (int k = 0; k < 2; ++k) {
        inputsHeld[k] = inputCells[k].data(Qt::EditRole).toInt();
        mapHeld[k] = map->getZ(mapCells[k].x(), mapCells[k].y());
        QCOMPARE(gcuCell(k), mapHeld[k]);
    }

    // A slow GCU answers none of the edits until all are made.
    if (slow)
        holdAnswers({SetMapValue, SetInputParam});
    suite.sim()->clearTranscript();
    StatusMessages told(gui()->statusBar());

    // Each edit is decided on by the GCU as it arrives; with a slow GCU the
    // next edit is made before the answer to the one before.
    int mapWrites = 0, inputWrites = 0;
    for (const Edit &edit : qAsConst(edits)) {
        const bool onMap = edit.target == Edit::MapCell0 || edit.target == Edit::MapCell1;
        const bool refuse = !edit.accepted;
        suite.sim()->call([onMap, refuse](GcuSimulator &gcu) {
            if (onMap)
                gcu.setMapWritesRefused(refuse);
            else
                gcu.setInputParamsRefused(refuse);
        });
        if (onMap) {
            const int k = edit.target == Edit::MapCell0 ? 0 : 1;
            QVERIFY(typeIntoCell(editor->mapView, mapCellIndexes[k], edit.value));
            // The edited cell and the selection both take the value: one
            // edit may write it twice. All of them are in before the next.
            QVERIFY(flushToGcu());
            const int writes = countOf(suite.sim()->transcript(), SetMapValue);
            QVERIFY2(writes > mapWrites, "the map write did not reach the GCU");
            mapWrites = writes;
            if (edit.accepted)
                mapHeld[k] = edit.value;
        } else {
            const int k = edit.target == Edit::Input0 ? 0 : 1;
            typeAndConfirm(analog, inputCells[k].row(), inA, QString::number(edit.value));
            QVERIFY2(simulatorReceived(SetInputParam, ++inputWrites), "the input change did not reach the GCU");
            if (edit.accepted)
                inputsHeld[k] = edit.value;
        }
    }
    QVERIFY(!slow || suite.sim()->call([](GcuSimulator &gcu) { return gcu.lateAnswersPending(); }) > 0);
    if (slow)
        releaseAnswers({SetMapValue, SetInputParam});

    // Every answer is in: the delayed ones are written, and an answer the
    // suite asks for after them (the GCU's last used point, framed in the map)
    // has come back, answers coming in order.
    QTRY_COMPARE_WITH_TIMEOUT(suite.sim()->call([](GcuSimulator &gcu) { return gcu.lateAnswersPending(); }), 0,
                              60000);
    const int lastX = map->getXCount() - 1, lastY = map->getYCount() - 1;
    const int pointX = map->getX(lastX), pointY = map->getY(lastY);
    suite.sim()->call([=](GcuSimulator &gcu) { gcu.setOperatingPoint(tunerId, pointX, pointY); });
    QTRY_COMPARE_WITH_TIMEOUT(table->lastUsedIndex(), table->index(lastY + 1, lastX + 1), 30000);
    closeToolWindows();
    QTest::qWait(100);
    shot(QStringLiteral("livetuning-settled"));

    // Each cell shows what the GCU holds.
    const QVector<int> gcuCells = gcuCellsOf(tunerId);
    for (int k = 0; k < 2; ++k) {
        const int gcuValue = gcuCells.at(mapCells[k].y() * map->getXCount() + mapCells[k].x());
        QCOMPARE(gcuValue, mapHeld[k]);
        QVERIFY2(mapCellIndexes[k].data().toInt() == gcuValue,
                 qPrintable(QStringLiteral("map cell %1 shows %2, the GCU holds %3; status bar: %4")
                                .arg(k).arg(mapCellIndexes[k].data().toString()).arg(gcuValue).arg(told.all())));
        QCOMPARE(map->getZ(mapCells[k].x(), mapCells[k].y()), gcuValue);
    }
    for (int k = 0; k < 2; ++k) {
        const int gcuValue = gcuInput(k).value_or(inputsHeld[k]);
        QCOMPARE(gcuValue, inputsHeld[k]);
        QVERIFY2(inputCells[k].data().toInt() == gcuValue,
                 qPrintable(QStringLiteral("input %1 shows %2, the GCU holds %3; status bar: %4")
                                .arg(k).arg(inputCells[k].data().toString()).arg(gcuValue).arg(told.all())));
    }
    // A refusal is told.
    bool refused = false;
    for (const Edit &edit : qAsConst(edits))
        refused = refused || !edit.accepted;
    QVERIFY2(!refused || told.saw(QStringLiteral("refused")), qPrintable(told.all()));
    // The link stays for the next row; the window goes with the last.
}

void TestLiveTuningX11::otherGearboxWritesNothingToTheGcu_data()
{
    QTest::addColumn<QString>("when");
    QTest::addColumn<bool>("resumeByDownload");

    QTest::newRow("connected, back by upload") << QStringLiteral("connected") << false;
    QTest::newRow("connected, back by download") << QStringLiteral("connected") << true;
    QTest::newRow("during a download's reconnection, back by upload") << QStringLiteral("reconnecting") << false;
}

void TestLiveTuningX11::otherGearboxWritesNothingToTheGcu()
{
    QFETCH(QString, when);
    QFETCH(bool, resumeByDownload);
    const QString first = QStringLiteral("VW DQ250");
    const QString other = QStringLiteral("Aisin aa80e");
    const QString description = QStringLiteral("Workshop DQ250");

    QVERIFY(suite.start(first));
    gui()->showMainArea();
    app()->generalConf()->setDescription(description);
    QVERIFY(connectFromDeviceMenu(gui()));
    QVERIFY(sendConfiguration());
    QTRY_VERIFY_WITH_TIMEOUT(AppManager::st.liveTuningEnabled, 30000);
    QLabel *descBox = gui()->statusBarWidget->statusLabels.value(DWS_Desc);
    QVERIFY(descBox);

    StatusMessages told(gui()->statusBar());
    QSignalSpy liveSwitches(&AppManager::st, &StateTracker::liveTuningStatusChanged);
    if (when == QLatin1String("connected")) {
        // The GCU's configuration, description and all, is the model.
        QVERIFY(downloadConfiguration());
        QTRY_VERIFY_WITH_TIMEOUT(AppManager::st.gcuConnected && AppManager::st.liveTuningEnabled, 30000);
        QCOMPARE(descBox->text(), description);
        chooseGearbox(other);
        QVERIFY(AppManager::st.gcuConnected);
    } else {
        // The download's reconnection waits for the firmware answer; the
        // gearbox is changed in that while.
        app()->link()->setFirmwareIdTimeout(WaitBound::ms());
        holdAnswers({Command::kGetFirmwareId});
        QVERIFY(downloadConfiguration());
        QCOMPARE(descBox->text(), description);
        QVERIFY(!AppManager::st.gcuConnected);
        chooseGearbox(other);
        QVERIFY2(!AppManager::st.gcuConnected, "the firmware answer came before the gearbox was changed");
        releaseAnswers({Command::kGetFirmwareId});
        QTRY_VERIFY_WITH_TIMEOUT(AppManager::st.gcuConnected, 60000);
    }

    // The status bar names the description of the model shown (none), as
    // the general settings do.
    QCOMPARE(app()->generalConf()->description(), QString());
    QCOMPARE(descBox->text(), app()->generalConf()->description());

    // Off, and said so: the status bar's note and message, the open maps.
    // (After a reconnection the note comes with the verdict on the GCU's
    // reads, or once they last.)
    QVERIFY(!AppManager::st.liveTuningEnabled);
    QTRY_VERIFY_WITH_TIMEOUT(gui()->statusBarWidget->liveTuningNote->isVisible(), 30000);
    if (when == QLatin1String("connected"))
        QVERIFY2(told.saw(QStringLiteral("Live tuning switched off")), qPrintable(told.all()));

    // The GCU's map tuner reporting ready again does not switch it on.
    liveSwitches.clear();
    QCoreApplication::postEvent(app()->link(), new QEvent(CustomEvent::type(CustomEvent::MapTunerStart)));
    QTRY_VERIFY_WITH_TIMEOUT(!liveSwitches.isEmpty(), 30000);
    QVERIFY(!AppManager::st.liveTuningEnabled);

    const map_id id = tunableMap();
    QVERIFY(id > 0);
    MapConf *map = maps()->mapConf(id);
    MapWidget *editor = openMap(id);
    QVERIFY(editor);
    QCOMPARE(editor->liveTuningLabel->text(), StateTracker::OffSendOrDownloadText);
    const io_id input = addAnalogInput();
    QVERIFY(input > 0);
    IoWidget *analog = ioTable(Analog);
    const int inA = columnOf(analog, QStringLiteral("In A"));

    // Edits stay in the suite's model: nothing is written to the GCU.
    suite.sim()->clearTranscript();
    QVERIFY(typeIntoCell(editor->mapView, editor->mapModel->index(2, 2), 321));
    QCOMPARE(map->getZ(1, 1), 321);
    typeAndConfirm(analog, analog->model->rows.indexOf(input), inA, QStringLiteral("44"));
    QCOMPARE(analog->model->index(analog->model->rows.indexOf(input), inA).data().toInt(), 44);
    QVERIFY(flushToGcu());
    const QList<Command> transcript = suite.sim()->transcript();
    QCOMPARE(countOf(transcript, SetMapValue), 0);
    QCOMPARE(countOf(transcript, SetInputParam), 0);
    closeToolWindows();
    gui()->showMainArea();
    QTest::qWait(100);
    shot(QStringLiteral("livetuning-other-gearbox"));

    // The GCU is given the model, or the model the GCU's: live tuning again.
    if (resumeByDownload) {
        QVERIFY(downloadConfiguration());
        QCOMPARE(app()->selectedGearbox()->name, first);
    } else {
        QVERIFY(sendConfiguration());
    }
    checkLiveEditReachesTheGcu();
    if (QTest::currentTestFailed())
        return;
    QVERIFY(disconnectFromDeviceMenu(gui()));
}

void TestLiveTuningX11::notTheGcusModelStaysOffAcrossLinks_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("link");

    QTest::newRow("gearbox chosen while connected, Disconnect and Connect")
        << QStringLiteral("gearbox") << QStringLiteral("Disconnect");
    QTest::newRow("gearbox chosen while connected, unplug and replug")
        << QStringLiteral("gearbox") << QStringLiteral("unplug");
    QTest::newRow("file loaded while connected, Disconnect and Connect")
        << QStringLiteral("file") << QStringLiteral("Disconnect");
    QTest::newRow("gearbox chosen while disconnected, Connect")
        << QStringLiteral("gearbox offline") << QStringLiteral("Disconnect");
    QTest::newRow("gearbox chosen while unplugged, replug")
        << QStringLiteral("gearbox offline") << QStringLiteral("unplug");
}

// The GCU was given one gearbox's configuration and the suite now shows
// another's: however the link is made again to that GCU, live tuning stays
// off until a send or a download, and the note says so.
void TestLiveTuningX11::notTheGcusModelStaysOffAcrossLinks()
{
    QFETCH(QString, change);
    QFETCH(QString, link);
    const QString first = QStringLiteral("VW DQ250");
    const QString other = QStringLiteral("Aisin aa80e");

    QVERIFY(suite.start(other));
    const QString file = suite.home(QStringLiteral("aa80e.gcu"));
    app()->saveConfigToFile(file);
    QVERIFY(QFile::exists(file));
    QVERIFY(suite.selectGearbox(first));
    gui()->showMainArea();
    QVERIFY(connectFromDeviceMenu(gui()));
    QVERIFY(sendConfiguration());
    QTRY_VERIFY_WITH_TIMEOUT(AppManager::st.liveTuningEnabled, 30000);
    const QMap<int, GcuSimulator::MapEntry> held =
        suite.sim()->call([](GcuSimulator &gcu) { return gcu.maps(); });

    StatusMessages told(gui()->statusBar());
    if (change == QLatin1String("gearbox offline")) {
        QVERIFY(endLink(link));
        chooseGearbox(other);
    } else {
        if (change == QLatin1String("file"))
            app()->loadConfigFromFilePath(file);
        else
            chooseGearbox(other);
        QCOMPARE(app()->selectedGearbox()->name, other);
        QVERIFY(!AppManager::st.liveTuningEnabled);
        QVERIFY(endLink(link));
    }
    QVERIFY(makeLinkAgain(link));
    closeToolWindows();
    checkOffWithTheNote(told, QStringLiteral("Live tuning stays off"));
    if (QTest::currentTestFailed())
        return;

    // aa80e's cells and inputs are edited: nothing goes into the GCU, which
    // still holds DQ250's maps.
    const map_id id = tunableMap();
    QVERIFY(id > 0);
    const io_id input = addAnalogInput();
    QVERIFY(input > 0);
    checkEditsStayInTheSuite(id, input, 5, QStringLiteral("44"));
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(suite.sim()->call([](GcuSimulator &gcu) { return gcu.maps(); }).keys(), held.keys());
    for (auto it = held.cbegin(); it != held.cend(); ++it)
        QCOMPARE(gcuCellsOf(it.key()), it->values);
    closeToolWindows();
    gui()->showMainArea();
    QTest::qWait(100);
    shot(QStringLiteral("livetuning-stays-off"));

    checkSendBringsLiveTuningBack();
    QVERIFY(disconnectFromDeviceMenu(gui()));
}

void TestLiveTuningX11::failedUploadLeavesLiveTuningOff_data()
{
    QTest::addColumn<QString>("failure");

    QTest::newRow("a write answered after the step's time") << QStringLiteral("late write");
    QTest::newRow("the GCU pulled while written, plugged back") << QStringLiteral("unplug");
}

// An upload that fails once the GCU's segments were erased or written in part
// leaves a GCU that holds neither configuration whole: no live edit may go
// into it until a send or a download succeeds.
void TestLiveTuningX11::failedUploadLeavesLiveTuningOff()
{
    QFETCH(QString, failure);

    QVERIFY(suite.start(QStringLiteral("DCT GS7")));
    gui()->showMainArea();
    const io_id input = addAnalogInput();
    QVERIFY(input > 0);
    QVERIFY(connectFromDeviceMenu(gui()));
    QVERIFY(sendConfiguration());
    QTRY_VERIFY_WITH_TIMEOUT(AppManager::st.liveTuningEnabled, 30000);
    closeToolWindows();

    StatusMessages told(gui()->statusBar());
    user->onBox = [](QMessageBox *box) {
        if (box->windowTitle() == QLatin1String("Configuration upload failed")) {
            QTest::qWait(150); // drawn before the picture
            shot(QStringLiteral("livetuning-upload-failed-box"));
        }
    };
    if (failure == QLatin1String("late write")) {
        // Longer than the segment's step may take: until the upload failed.
        holdAnswers({Command::kWriteConfiguration});
        gui()->sendAction->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(user->sawTitle(QStringLiteral("Configuration upload failed")), 60000);
        releaseAnswers({Command::kWriteConfiguration});
        QTRY_COMPARE_WITH_TIMEOUT(suite.sim()->call([](GcuSimulator &gcu) { return gcu.lateAnswersPending(); }), 0,
                                  60000);
        QVERIFY(AppManager::st.gcuConnected);
    } else {
        holdAnswers({Command::kWriteConfiguration});
        suite.sim()->clearTranscript();
        gui()->sendAction->trigger();
        QVERIFY(simulatorReceived(Command::kWriteConfiguration, 1));
        QVERIFY(endLink(failure));
        QTRY_VERIFY_WITH_TIMEOUT(user->sawTitle(QStringLiteral("Configuration upload failed")), 60000);
        // The unit kept the write's late answer: plugged back in, it gives
        // it first, and the new link's first answers come after it.
        releaseAnswers({Command::kWriteConfiguration});
        app()->link()->setFirmwareIdTimeout(120000);
        QVERIFY(makeLinkAgain(failure));
    }
    user->onBox = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(!app()->runningSendProcedure(), 30000);
    const QString box = user->box(QStringLiteral("Configuration upload failed")).text;
    QVERIFY2(box.contains(QStringLiteral("Live tuning stays off")), qPrintable(box));
    closeToolWindows();
    // Where the link stayed, the box and the note say it; made again, the
    // connection's message too.
    // The GCU may hold no configuration whole: a Send is the way back, no download.
    checkOffWithTheNote(told, failure == QLatin1String("unplug") ? QStringLiteral("Live tuning stays off") : QString(),
                        StateTracker::OffSendText);
    if (QTest::currentTestFailed())
        return;
    const map_id id = tunableMap();
    QVERIFY(id > 0);
    checkEditsStayInTheSuite(id, input, 211, QStringLiteral("31"));
    if (QTest::currentTestFailed())
        return;
    closeToolWindows();
    gui()->showMainArea();
    QTest::qWait(100);
    shot(QStringLiteral("livetuning-after-failed-upload"));

    checkSendBringsLiveTuningBack();
    QVERIFY(disconnectFromDeviceMenu(gui()));
}

void TestLiveTuningX11::editsDuringAnUploadStayInTheSuite_data()
{
    QTest::addColumn<bool>("otherGearbox");

    QTest::newRow("live tuning on") << false;
    QTest::newRow("after another gearbox was chosen") << true;
}

// Edits made while an upload runs reach neither the GCU nor a queue: they
// stay in the model, and since the GCU then does not hold it, live tuning
// stays off after the upload until the next send or a download.
void TestLiveTuningX11::editsDuringAnUploadStayInTheSuite()
{
    QFETCH(bool, otherGearbox);

    QVERIFY(suite.start(QStringLiteral("VW DQ250")));
    gui()->showMainArea();
    io_id input = addAnalogInput();
    QVERIFY(input > 0);
    QVERIFY(connectFromDeviceMenu(gui()));
    QVERIFY(sendConfiguration());
    QTRY_VERIFY_WITH_TIMEOUT(AppManager::st.liveTuningEnabled, 30000);
    if (otherGearbox) {
        chooseGearbox(QStringLiteral("Aisin aa80e"));
        input = addAnalogInput();
        QVERIFY(input > 0);
    }
    closeToolWindows();

    const map_id id = tunableMap();
    QVERIFY(id > 0);
    const int tunerId = maps()->getProtoIdFromMapId(id);
    MapConf *map = maps()->mapConf(id);
    MapWidget *editor = openMap(id);
    QVERIFY(editor);
    const QModelIndex cell = editor->mapModel->index(2, 2);
    IoWidget *analog = ioTable(Analog);
    const int inA = columnOf(analog, QStringLiteral("In A"));
    QVERIFY(inA >= 0);
    const QModelIndex inputCell = analog->model->index(analog->model->rows.indexOf(input), inA);
    const uint storedId = uint(app()->ioContainerObject()->ios.value(input)->getId());
    const int paramId = ParamIdDictionary::lookup(analog->model->guiDesc->groupTitle,
                                                  analog->model->property(inA)->fieldId);

    // The configuration writes are answered once the edits are made (within
    // a segment's step time): the upload runs meanwhile.
    holdAnswers({Command::kWriteConfiguration});
    suite.sim()->clearTranscript();
    StatusMessages told(gui()->statusBar());
    gui()->sendAction->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(app()->runningSendProcedure(), 30000);
    typeAndConfirm(analog, inputCell.row(), inA, QStringLiteral("19"));
    QVERIFY(typeIntoCell(editor->mapView, cell, 265));
    QVERIFY2(app()->runningSendProcedure(), "the upload ended before the edits were made");
    releaseAnswers({Command::kWriteConfiguration});
    QVERIFY(QTest::qWaitFor([&told] { return told.contains(QStringLiteral("Configuration upload successful!")); },
                            WaitBound::ms(60000)));
    closeToolWindows();

    // The model keeps the edits; the GCU got none of them.
    QVERIFY(flushToGcu());
    QCOMPARE(countOf(suite.sim()->transcript(), SetMapValue), 0);
    QCOMPARE(countOf(suite.sim()->transcript(), SetInputParam), 0);
    QCOMPARE(cell.data().toInt(), 265);
    QCOMPARE(inputCell.data().toInt(), 19);
    QVERIFY(gcuCellsOf(tunerId).at(1 * map->getXCount() + 1) != 265);
    QVERIFY(suite.sim()->call([=](GcuSimulator &gcu) { return gcu.inputParam(storedId, uint(paramId)); })
            != std::optional<int>(19));
    checkOffWithTheNote(told, QStringLiteral("changed during the upload"));
    if (QTest::currentTestFailed())
        return;
    // A later edit stays in the suite too, and no queued write comes back.
    suite.sim()->clearTranscript();
    QVERIFY(typeIntoCell(editor->mapView, cell, 277));
    QVERIFY(flushToGcu());
    QCOMPARE(countOf(suite.sim()->transcript(), SetMapValue), 0);
    QCOMPARE(cell.data().toInt(), 277);
    closeToolWindows();
    gui()->showMainArea();
    QTest::qWait(100);
    shot(QStringLiteral("livetuning-edited-during-upload"));

    // Sent, the GCU holds what the suite shows, and live tuning is back.
    QVERIFY(sendConfiguration());
    QTRY_VERIFY_WITH_TIMEOUT(AppManager::st.liveTuningEnabled, 30000);
    QCOMPARE(gcuCellsOf(tunerId).at(1 * map->getXCount() + 1), 277);
    suite.sim()->clearTranscript();
    QVERIFY(typeIntoCell(editor->mapView, cell, 290));
    QTRY_COMPARE_WITH_TIMEOUT(cell.data().toInt(), 290, 30000);
    QCOMPARE(gcuCellsOf(tunerId).at(1 * map->getXCount() + 1), 290);
    QVERIFY(disconnectFromDeviceMenu(gui()));
}

void TestLiveTuningX11::unansweredEditsAreSaidAtTheLinksEnd_data()
{
    QTest::addColumn<QString>("end");
    QTest::addColumn<bool>("onMap");
    QTest::addColumn<bool>("onInput");

    QTest::newRow("map cell and In A, unplugged") << QStringLiteral("unplug") << true << true;
    QTest::newRow("map cell, Disconnect") << QStringLiteral("Disconnect") << true << false;
    QTest::newRow("In A, Disconnect") << QStringLiteral("Disconnect") << false << true;
    QTest::newRow("In A, unplugged") << QStringLiteral("unplug") << false << true;
}

// Edits sent and not answered when the link ends: the user is told which
// cells and fields they were and that the GCU may hold the new values; the
// suite keeps the new values, no answer settles them later, and live tuning
// stays off with that GCU until a send.
void TestLiveTuningX11::unansweredEditsAreSaidAtTheLinksEnd()
{
    QFETCH(QString, end);
    QFETCH(bool, onMap);
    QFETCH(bool, onInput);

    QVERIFY(suite.start(QStringLiteral("DCT GS7")));
    gui()->showMainArea();
    const io_id input = addAnalogInput();
    QVERIFY(input > 0);
    QVERIFY(connectFromDeviceMenu(gui()));
    QVERIFY(sendConfiguration());
    QTRY_VERIFY_WITH_TIMEOUT(AppManager::st.liveTuningEnabled, 30000);
    closeToolWindows();

    const map_id id = tunableMap();
    QVERIFY(id > 0);
    const int tunerId = maps()->getProtoIdFromMapId(id);
    MapConf *map = maps()->mapConf(id);
    const QString mapName = maps()->map(id)->desc()->mapLabel;
    MapWidget *editor = openMap(id);
    QVERIFY(editor);
    const QModelIndex cell = editor->mapModel->index(2, 2);
    IoWidget *analog = ioTable(Analog);
    const int inA = columnOf(analog, QStringLiteral("In A"));
    QVERIFY(inA >= 0);
    const QModelIndex inputCell = analog->model->index(analog->model->rows.indexOf(input), inA);
    const QString inputName = app()->ioContainerObject()->ios.value(input)->getAlias();

    // The GCU takes each edit at once and answers only once the next link
    // has begun, however long the steps up to it take the machine.
    holdAnswers({SetMapValue, SetInputParam});
    suite.sim()->clearTranscript();
    if (onMap) {
        QVERIFY(typeIntoCell(editor->mapView, cell, 222));
        QVERIFY(simulatorReceived(SetMapValue, 1));
    }
    if (onInput) {
        typeAndConfirm(analog, inputCell.row(), inA, QStringLiteral("17"));
        QVERIFY(simulatorReceived(SetInputParam, 1));
    }
    user->onBox = [](QMessageBox *box) {
        if (box->windowTitle() == QLatin1String("Live edits unanswered")) {
            QTest::qWait(150); // drawn before the picture
            shot(QStringLiteral("livetuning-unanswered-box"));
        }
    };
    QVERIFY2(suite.sim()->call([](GcuSimulator &gcu) { return gcu.lateAnswersPending(); }) > 0,
             "the GCU answered before the link ended");
    QVERIFY(endLink(end));
    QTRY_VERIFY_WITH_TIMEOUT(user->sawTitle(QStringLiteral("Live edits unanswered")), 30000);
    user->onBox = nullptr;
    const QString said = user->box(QStringLiteral("Live edits unanswered")).text;
    QVERIFY2(said.contains(QStringLiteral("may hold")), qPrintable(said));
    // The cell as the user finds it in the table: by the points its heads show.
    const QString xHead = editor->mapModel->index(0, cell.column()).data().toString();
    const QString yHead = editor->mapModel->index(cell.row(), 0).data().toString();
    QVERIFY2(!onMap
                 || said.contains(QStringLiteral("map \"%1\" at X %2, Y %3: %4").arg(mapName, xHead, yHead, cell.data().toString())),
             qPrintable(said));
    QVERIFY2(!onInput || said.contains(QStringLiteral("input \"%1\"").arg(inputName)), qPrintable(said));
    QVERIFY2(!onInput || said.contains(QStringLiteral("\"In A\": 17")), qPrintable(said));
    QVERIFY2(!said.contains(QStringLiteral("reconnect"), Qt::CaseInsensitive), qPrintable(said));
    // The suite keeps the new values.
    if (onMap) {
        QCOMPARE(map->getZ(1, 1), 222);
        QCOMPARE(cell.data().toInt(), 222);
    }
    if (onInput)
        QCOMPARE(inputCell.data().toInt(), 17);

    // The late answers are out (to the next link, where the terminal or the
    // unit kept them) before the GCU is told anything more: it answers in
    // order, so the new link's first answers wait behind them. They are let
    // go once the new link has asked its first request.
    app()->link()->setFirmwareIdTimeout(120000);
    StatusMessages told(gui()->statusBar());
    if (end == QLatin1String("unplug"))
        QVERIFY(replugSimulatedGcu(*suite.sim()));
    suite.sim()->clearTranscript();
    QVERIFY(gui()->connectAction->isEnabled());
    gui()->connectAction->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!suite.sim()->transcript().isEmpty(), 30000);
    QVERIFY2(!AppManager::st.gcuConnected, "connected before the late answers came");
    releaseAnswers({SetMapValue, SetInputParam});
    QTRY_VERIFY_WITH_TIMEOUT(AppManager::st.gcuConnected, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(suite.sim()->call([](GcuSimulator &gcu) { return gcu.lateAnswersPending(); }), 0,
                              60000);
    closeToolWindows();
    // The new link reads what the GCU runs. A map edit alone that it took
    // (it runs 222 as the suite shows) is what it runs and has not stored:
    // live tuning comes on and says so. An input edit cannot be read back,
    // and a GCU that does not say what it runs in time leaves it off.
    QTRY_VERIFY_WITH_TIMEOUT(!app()->gcuContent()->reading(), 60000);
    if (onMap && !onInput && AppManager::st.liveTuningEnabled) {
        QCOMPARE(gcuCellsOf(tunerId).at(1 * map->getXCount() + 1), 222);
        QTRY_VERIFY2_WITH_TIMEOUT(told.saw(QStringLiteral("runs 1 live-edited cell it has not stored")),
                                  qPrintable(told.all()), 30000);
    } else {
        // An input edit the GCU may run and cannot be read back: only a
        // send makes what it runs known.
        checkOffWithTheNote(told, QStringLiteral("Live tuning stays off"),
                            onInput ? StateTracker::OffSendText : StateTracker::OffSendOrDownloadText);
    }
    if (QTest::currentTestFailed())
        return;
    if (onMap)
        QCOMPARE(cell.data().toInt(), 222);
    if (onInput)
        QCOMPARE(inputCell.data().toInt(), 17);

    // Sent, the GCU holds what the suite shows. A refused edit then shows
    // what the GCU holds: no answer of the earlier link settles it.
    QVERIFY(sendConfiguration());
    QTRY_VERIFY_WITH_TIMEOUT(AppManager::st.liveTuningEnabled, 30000);
    if (onMap)
        QCOMPARE(gcuCellsOf(tunerId).at(1 * map->getXCount() + 1), 222);
    const int cellHeld = cell.data().toInt();
    const QString inputHeld = inputCell.data().toString();
    suite.sim()->call([](GcuSimulator &gcu) {
        gcu.setMapWritesRefused(true);
        gcu.setInputParamsRefused(true);
    });
    told.clear();
    QVERIFY(typeIntoCell(editor->mapView, cell, 277));
    typeAndConfirm(analog, inputCell.row(), inA, QStringLiteral("27"));
    QTRY_VERIFY2_WITH_TIMEOUT(told.saw(QStringLiteral("GCU refused the value"))
                                  && told.saw(QStringLiteral("GCU refused the change of \"In A\"")),
                              qPrintable(told.all()), 30000);
    closeToolWindows();
    QTest::qWait(100);
    shot(QStringLiteral("livetuning-after-unanswered"));
    QCOMPARE(cell.data().toInt(), cellHeld);
    QCOMPARE(gcuCellsOf(tunerId).at(1 * map->getXCount() + 1), cellHeld);
    QCOMPARE(inputCell.data().toString(), inputHeld);
    // The GCU runs what it ran before the refused edits, all stored: the
    // note (and so the quit question) names nothing unstored, and the record
    // of live edits holds none, as before the edits.
    QVERIFY2(AppManager::st.unstoredLiveEdits().isEmpty(), qPrintable(AppManager::st.unstoredLiveEdits()));
    QVERIFY2(!QFileInfo::exists(suite.home(QStringLiteral("Documents/ROD UDAVIZ data/SIM0001/live-edits.json"))),
             "the refused edit is on record");
    QVERIFY(disconnectFromDeviceMenu(gui()));
}

QTEST_MAIN(TestLiveTuningX11)
#include "tst_livetuning_x11.moc"
