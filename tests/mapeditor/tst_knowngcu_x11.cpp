// Live tuning comes on at a connection only with a GCU the suite knows to
// hold the configuration shown: one it sent that configuration to or
// downloaded it from, changed since by nothing but live edits that GCU
// accepted, or one whose user segment, read at the connection, is what a
// send would write. Anything else leaves live tuning off, says why in the
// status bar and the notes, and writes nothing into the GCU; a send or a
// download brings it back. In the real main window against the GCU
// simulator; screenshots go to the build folder's "artifacts" folder.

#include "LiveTuningWindow.h"

#include "app/GcuContent.h"
#include "app/ui/AppManager.h"
#include "comm/CommService.h"
#include "comm/ConfigSegments.h"
#include "comm/Events.h"
#include "dictionaries/GearboxDescriptor.h"
#include "dictionaries/MapDesc.h"
#include "gui/ParamIdDictionary.h"
#include "gui/ui/GUI.h"
#include "gui/ui/GeneralConfWidget.h"
#include "gui/ui/StatusBarWidget.h"
#include "io/Io.h"
#include "io/IoContainerExtender.h"
#include "io/IoTypeGuiDesc.h"
#include "maps/MapConf.h"
#include "maps/MapData.h"
#include "maps/ui/MapDataModel.h"
#include "maps/ui/MapDataView.h"
#include "maps/ui/MapDataWidget.h"
#include "maps/ui/MapDockWidget.h"
#include "maps/ui/MapModel.h"
#include "maps/ui/MapWidget.h"

#include "Config.pb.h"

#include <QApplication>
#include <QDialog>
#include <QHash>
#include <QTimer>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QLineEdit>
#include <QScrollArea>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QStatusBar>
#include <QToolTip>
#include <QtTest>

#include <memory>

namespace {

const QString Shown = QStringLiteral("VW DQ250");
const QString Other = QStringLiteral("Aisin aa80e");
const QString StaysOff = QStringLiteral("Live tuning stays off: ");

} // namespace

class TestKnownGcuX11 : public LiveTuningWindow
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void unknownGcuIsReadAtConnection_data();
    void unknownGcuIsReadAtConnection();
    void gcuMetLiveThenAnotherGearboxChosen();
    void offlineEditsEndWhatTheSuiteKnows_data();
    void offlineEditsEndWhatTheSuiteKnows();
    void secondGcuSwappedIn();
    void editsNotSentLiveEndWhatTheSuiteKnows_data();
    void editsNotSentLiveEndWhatTheSuiteKnows();
    void gcuChangedByAnotherHost();
    void liveEditsThenTheModelReplaced_data();
    void liveEditsThenTheModelReplaced();
    void liveInputEditThenDownload();
    void failedDownloadLeavesLiveTuningOn_data();
    void failedDownloadLeavesLiveTuningOn();
    void sendFailedBeforeAnyChangeReadsTheGcuAgain();
    void liveInputEditOutlivesTheProgram_data();
    void liveInputEditOutlivesTheProgram();
    void sendStoresTheLiveInputWhateverChangedMeanwhile();
    void inputConfirmedUnchangedWritesNothing();
    void unstoredEditsNoteStays();
    void unansweredBoxSaysWhatTheNextConnectDoes_data();
    void unansweredBoxSaysWhatTheNextConnectDoes();
    void noDownloadOfferedForAGcuHoldingNothing_data();
    void noDownloadOfferedForAGcuHoldingNothing();
    void damagedRecordIsNoRecord_data();
    void damagedRecordIsNoRecord();
    void liveEditOfAnotherProgramSeenAtConnect();
    void gcuWithoutSerialKnownAfterRestart();
    void firmwareLoaderSaysTheUnstoredEdits();

private:
    // "In A" of `input` typed as `value` live: the GCU runs it. Gives the
    // stored input id and parameter id written.
    void typeInALive(io_id input, const QString &value, uint *inputId, uint *paramId);
    std::optional<int> gcuRuns(uint inputId, uint paramId) const
    {
        return suite.sim()->call([=](GcuSimulator &gcu) { return gcu.inputParam(inputId, paramId); });
    }
    // The note kept while live tuning is on and the GCU runs edits it has
    // not stored (none in a window without it).
    QLabel *unstoredNote() const
    {
        return gui()->statusBarWidget->findChild<QLabel *>(QStringLiteral("unstoredLiveEditsNote"));
    }
    // The GCU `sim` holds what a send of `gearbox` writes; the suite is then
    // started again, never having met it, and shows that configuration.
    void giveGcuAConfiguration(const QString &gearbox, const QString &file = QString());
    // What the first such send of a gearbox left in the GCU (its segments)
    // and the file saved after it: a later GCU is given the same, the send
    // itself being no row's subject.
    struct Given {
        QMap<uint, QByteArray> segments;
        QString file;
    };
    QHash<QString, Given> given;
    // Live tuning stays off with the note, the status bar says `said` (and
    // how to get it back), and neither a cell nor "In A" edit reaches `gcu`.
    void checkOffAndSaid(const StatusMessages &told, const QString &said, SimulatedGcu *gcu = nullptr);
    // The map's note says `said` too.
    void checkEditStaysInTheSuite(const QString &said, SimulatedGcu *gcu = nullptr);
    // Both of the above.
    void checkOffAndNothingReachesIt(const StatusMessages &told, const QString &said, SimulatedGcu *gcu = nullptr)
    {
        checkOffAndSaid(told, said, gcu);
        if (!QTest::currentTestFailed())
            checkEditStaysInTheSuite(said, gcu);
    }
    void photographTheNotes(const QString &name);
    // The note of unstored live edits, and its tooltip.
    void photographTheUnstoredNote();
    // The shown configuration, with an analog input added when `input` is
    // given (and set to it), sent to the GCU and tuned live.
    void startLive(io_id *input = nullptr);
    // At the connection just made the GCU is found to hold this gearbox with
    // other values: live tuning stays off, nothing reaches the GCU, and a
    // send brings it back.
    // `said`: what the GCU was found to hold; by default this gearbox with
    // other values.
    void checkOtherValuesUntilASend(const StatusMessages &told, const QString &shotName,
                                    QString said = QString());
    // Right click on the map, then "Start Live Read" in its menu.
    void startLiveReadFromTheMenu(MapWidget *editor);
};

// The way back a tooltip gives: a map's live read, a send alone, or else a
// send or a download.
static GcuContent::WayBack wayBackIn(const QString &toolTip)
{
    for (GcuContent::WayBack w : {GcuContent::WayBack::SendOrLiveRead, GcuContent::WayBack::Send,
                                  GcuContent::WayBack::SendNothingToDownload})
        if (toolTip.contains(GcuContent::wordsFor(w).advice.toHtmlEscaped()))
            return w;
    return GcuContent::WayBack::SendOrDownload;
}

// The short live tuning note for the way back a tooltip gives.
static QString offNoteFor(const QString &toolTip)
{
    return GcuContent::wordsFor(wayBackIn(toolTip)).note;
}

void TestKnownGcuX11::initTestCase()
{
    QVERIFY(suite.prepare(MainWindowFixture::ProgramLook));
}

void TestKnownGcuX11::init()
{
    QVERIFY(suite.startSimulator());
    user.reset(new ModalUser());
}

void TestKnownGcuX11::cleanup()
{
    suite.stop();
    user.reset();
}

void TestKnownGcuX11::giveGcuAConfiguration(const QString &gearbox, const QString &file)
{
    const auto earlier = given.constFind(gearbox);
    if (earlier != given.cend()) {
        const QMap<uint, QByteArray> segments = earlier->segments;
        suite.sim()->call([segments](GcuSimulator &gcu) {
            for (auto it = segments.cbegin(); it != segments.cend(); ++it)
                gcu.setSegment(it.key(), it.value());
        });
        if (!file.isEmpty()) {
            QFile::remove(file);
            QVERIFY(QFile::copy(earlier->file, file));
        }
        return;
    }
    QVERIFY(suite.start(gearbox));
    gui()->showMainArea();
    QVERIFY(connectFromDeviceMenu(gui()));
    QVERIFY(sendConfiguration());
    Given sent;
    sent.file = suite.home(QStringLiteral("given-%1.gcu").arg(given.size()));
    app()->saveConfigToFile(sent.file);
    QVERIFY(QFile::exists(sent.file));
    if (!file.isEmpty()) {
        QFile::remove(file);
        QVERIFY(QFile::copy(sent.file, file));
    }
    QVERIFY(disconnectFromDeviceMenu(gui()));
    sent.segments = suite.sim()->call([](GcuSimulator &gcu) {
        QMap<uint, QByteArray> held;
        for (uint segment = 0; segment < 32; ++segment)
            if (gcu.hasSegment(segment))
                held.insert(segment, gcu.segment(segment));
        return held;
    });
    QVERIFY(sent.segments.contains(SEGMENT_USER));
    given.insert(gearbox, sent);
}

void TestKnownGcuX11::checkOffAndSaid(const StatusMessages &told, const QString &said, SimulatedGcu *gcu)
{
    QTRY_VERIFY2_WITH_TIMEOUT(told.saw(said), qPrintable(told.all()), 30000);
    QVERIFY(AppManager::st.gcuConnected);
    QVERIFY(!AppManager::st.liveTuningEnabled);
    // The GCU's map tuner reporting ready does not switch it on (a GCU
    // without maps reports nothing).
    gcu = gcu ? gcu : suite.sim();
    QSignalSpy liveSwitches(&AppManager::st, &StateTracker::liveTuningStatusChanged);
    QVERIFY(flushToGcu(gcu));
    if (!gcu->call([](GcuSimulator &sim) { return sim.maps().isEmpty(); }))
        QTRY_VERIFY_WITH_TIMEOUT(!liveSwitches.isEmpty(), 30000);
    QVERIFY(!AppManager::st.liveTuningEnabled);
    QLabel *note = gui()->statusBarWidget->liveTuningNote;
    QTRY_VERIFY_WITH_TIMEOUT(note->isVisible(), 30000);
    QVERIFY2(note->toolTip().contains(said.toHtmlEscaped()), qPrintable(note->toolTip()));
    // The short note names the way back its tooltip gives.
    QCOMPARE(note->text(), offNoteFor(note->toolTip()));
    // Verdict first, short, and the way back.
    const QString message = told.matching(said).first();
    QVERIFY2(message.startsWith(StaysOff), qPrintable(message));
    QVERIFY2(message.size() < 140, qPrintable(message));
    QVERIFY2(message.endsWith(GcuContent::wordsFor(wayBackIn(note->toolTip())).resume)
                 && message.contains(QStringLiteral("Send"))
                 && !message.contains(QStringLiteral("reconnect"), Qt::CaseInsensitive),
             qPrintable(message));
}

void TestKnownGcuX11::checkEditStaysInTheSuite(const QString &said, SimulatedGcu *gcu)
{
    gcu = gcu ? gcu : suite.sim();
    const map_id id = tunableMap();
    QVERIFY(id > 0);
    const int tunerId = maps()->getProtoIdFromMapId(id);
    MapWidget *editor = openMap(id);
    QVERIFY(editor);
    QVERIFY2(editor->liveTuningLabel->toolTip().contains(said.toHtmlEscaped()), qPrintable(editor->liveTuningLabel->toolTip()));
    QCOMPARE(editor->liveTuningLabel->text(), offNoteFor(editor->liveTuningLabel->toolTip()));
    const QVector<int> held = gcuCellsOf(tunerId, gcu);
    gcu->clearTranscript();
    QVERIFY(typeIntoCell(editor->mapView, editor->mapModel->index(2, 2), 9));
    QCOMPARE(maps()->mapConf(id)->getZ(1, 1), 9);
    QVERIFY(flushToGcu(gcu));
    QCOMPARE(countOf(gcu->transcript(), SetMapValue), 0);
    QCOMPARE(countOf(gcu->transcript(), SetInputParam), 0);
    QCOMPARE(gcuCellsOf(tunerId, gcu), held);
}

void TestKnownGcuX11::photographTheNotes(const QString &name)
{
    closeToolWindows();
    gui()->showMainArea();
    QTest::qWait(100);
    // The fault list the connection asked for may have come up meanwhile.
    closeToolWindows();
    QTest::qWait(50);
    shot(name);
    // The longer word, as the note's tooltip gives it.
    QLabel *note = gui()->statusBarWidget->liveTuningNote;
    QToolTip::showText(note->mapToGlobal(note->rect().center()), note->toolTip(), note);
    QTRY_VERIFY(QToolTip::isVisible());
    QTest::qWait(100);
    shot(name + QStringLiteral("-tooltip"));
    QToolTip::hideText();
}

void TestKnownGcuX11::photographTheUnstoredNote()
{
    closeToolWindows();
    gui()->showMainArea();
    QTest::qWait(100);
    closeToolWindows();
    QTest::qWait(50);
    shot(QStringLiteral("knowngcu-unstored-note"));
    QLabel *note = unstoredNote();
    QToolTip::showText(note->mapToGlobal(note->rect().center()), note->toolTip(), note);
    QTRY_VERIFY(QToolTip::isVisible());
    QTest::qWait(100);
    shot(QStringLiteral("knowngcu-unstored-note-tooltip"));
    QToolTip::hideText();
}

void TestKnownGcuX11::startLive(io_id *input)
{
    QVERIFY(suite.start(Shown));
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

void TestKnownGcuX11::checkOtherValuesUntilASend(const StatusMessages &told, const QString &shotName, QString said)
{
    if (said.isEmpty())
        said = QStringLiteral("GCU SIM0001 holds a VW DQ250 configuration with other values");
    checkOffAndNothingReachesIt(told, said);
    if (QTest::currentTestFailed())
        return;
    photographTheNotes(shotName);
    QVERIFY(sendConfiguration());
    checkLiveEditReachesTheGcu(321);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(disconnectFromDeviceMenu(gui()));
}

void TestKnownGcuX11::unknownGcuIsReadAtConnection_data()
{
    QTest::addColumn<QString>("held");
    QTest::addColumn<bool>("otherValues");
    QTest::addColumn<bool>("answers");
    QTest::addColumn<QString>("said");
    QTest::addColumn<QString>("resume");

    QTest::newRow("holds the configuration shown") << Shown << false << true << QString() << QString();
    QTest::newRow("holds another gearbox's configuration")
        << Other << false << true << QStringLiteral("GCU SIM0001 holds a configuration for Aisin aa80e")
        << QStringLiteral("download");
    QTest::newRow("holds this gearbox with other values")
        << Shown << true << true << QStringLiteral("GCU SIM0001 holds a VW DQ250 configuration with other values")
        << QStringLiteral("send");
    QTest::newRow("holds no configuration")
        << QString() << false << true << QStringLiteral("GCU SIM0001 holds no configuration")
        << QStringLiteral("send");
    QTest::newRow("does not answer the read")
        << Shown << false << false
        << QStringLiteral("GCU SIM0001 did not answer when asked for its configuration") << QStringLiteral("send");
}

// The suite has never met the GCU: it reads what the GCU holds at the
// connection, and tunes live only when that is the configuration shown.
void TestKnownGcuX11::unknownGcuIsReadAtConnection()
{
    QFETCH(QString, held);
    QFETCH(bool, otherValues);
    QFETCH(bool, answers);
    QFETCH(QString, said);
    QFETCH(QString, resume);

    const QString file = suite.home(QStringLiteral("shown.gcu"));
    QFile::remove(file);
    if (!held.isEmpty()) {
        giveGcuAConfiguration(held, held == Shown ? file : QString());
        if (QTest::currentTestFailed())
            return;
    }
    // Started again, the suite knows nothing of the GCU; it opens the file
    // of what was sent, or shows the gearbox's configuration as chosen.
    QVERIFY(suite.start(Shown));
    gui()->showMainArea();
    if (QFile::exists(file))
        app()->loadConfigFromFilePath(file);
    QCOMPARE(app()->selectedGearbox()->name, Shown);
    const map_id id = tunableMap();
    QVERIFY(id > 0);
    MapWidget *editor = openMap(id);
    QVERIFY(editor);
    // Outside the maps live tuning writes (a cell there is what the GCU runs
    // and is said so: liveEditsThenTheModelReplaced).
    if (otherValues)
        app()->generalConf()->setDescription(QStringLiteral("Other car"));
    if (!answers) {
        app()->link()->setDownloadTimeout(1500);
        suite.sim()->call([](GcuSimulator &gcu) { gcu.setNoAnswer(Command::kReadConfiguration); });
    }

    StatusMessages told(gui()->statusBar());
    QVERIFY(connectFromDeviceMenu(gui()));
    closeToolWindows();
    if (said.isEmpty()) {
        checkLiveEditReachesTheGcu(123);
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(!told.saw(StaysOff), qPrintable(told.all()));
        QVERIFY(disconnectFromDeviceMenu(gui()));
        return;
    }
    checkOffAndNothingReachesIt(told, said);
    if (QTest::currentTestFailed())
        return;
    photographTheNotes(QStringLiteral("knowngcu-read"));

    // A send, or a download, brings live tuning back.
    suite.sim()->call([](GcuSimulator &gcu) { gcu.setNoAnswer(Command::kReadConfiguration, false); });
    if (resume == QLatin1String("download")) {
        QVERIFY(downloadConfiguration());
        QCOMPARE(app()->selectedGearbox()->name, held);
    } else {
        QVERIFY(sendConfiguration());
    }
    checkLiveEditReachesTheGcu(124);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(disconnectFromDeviceMenu(gui()));
}

// A GCU that got live tuning at a connection is known from then on: met
// again it is not read, and once another gearbox is chosen while it is away
// it is not tuned with that gearbox's maps.
void TestKnownGcuX11::gcuMetLiveThenAnotherGearboxChosen()
{
    const QString file = suite.home(QStringLiteral("dq250.gcu"));
    giveGcuAConfiguration(Shown, file);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(suite.start(Shown));
    gui()->showMainArea();
    app()->loadConfigFromFilePath(file);
    QVERIFY(connectFromDeviceMenu(gui()));
    closeToolWindows();
    checkLiveEditReachesTheGcu(7);
    if (QTest::currentTestFailed())
        return;

    // Met again, it is read again: it runs the edit it accepted, which the
    // model has too, and has not stored it; live tuning comes on and says so.
    QVERIFY(disconnectFromDeviceMenu(gui()));
    suite.sim()->clearTranscript();
    StatusMessages again(gui()->statusBar());
    QVERIFY(connectFromDeviceMenu(gui()));
    QTRY_VERIFY_WITH_TIMEOUT(AppManager::st.liveTuningEnabled, 30000);
    QVERIFY(flushToGcu());
    QCOMPARE(countOf(suite.sim()->transcript(), Command::kReadConfiguration), 1);
    QVERIFY(countOf(suite.sim()->transcript(), Command::kMapTunerGetMap) >= 1);
    const QString label = maps()->map(tunableMap())->desc()->mapLabel;
    QTRY_VERIFY2_WITH_TIMEOUT(
        again.saw(QStringLiteral("GCU SIM0001 runs 1 live-edited cell it has not stored (map \"%1\"): a Send "
                                 "stores it").arg(label)),
        qPrintable(again.all()), 30000);
    closeToolWindows();
    checkLiveEditReachesTheGcu(8);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(disconnectFromDeviceMenu(gui()));

    const QMap<int, GcuSimulator::MapEntry> held = suite.sim()->call([](GcuSimulator &gcu) { return gcu.maps(); });
    chooseGearbox(Other);
    StatusMessages told(gui()->statusBar());
    QVERIFY(connectFromDeviceMenu(gui()));
    closeToolWindows();
    const QString said = QStringLiteral("GCU SIM0001 holds a configuration for VW DQ250");
    checkOffAndNothingReachesIt(told, said);
    if (QTest::currentTestFailed())
        return;
    // Every map of the GCU is as it was.
    const QMap<int, GcuSimulator::MapEntry> after = suite.sim()->call([](GcuSimulator &gcu) { return gcu.maps(); });
    QCOMPARE(after.keys(), held.keys());
    for (auto it = held.cbegin(); it != held.cend(); ++it)
        QCOMPARE(after.value(it.key()).values, it->values);
    photographTheNotes(QStringLiteral("knowngcu-other-gearbox"));
    QVERIFY(disconnectFromDeviceMenu(gui()));
}

void TestKnownGcuX11::offlineEditsEndWhatTheSuiteKnows_data()
{
    QTest::addColumn<QString>("edit");

    QTest::newRow("map cell typed while disconnected") << QStringLiteral("cell");
    QTest::newRow("X point added while disconnected") << QStringLiteral("axis");
    QTest::newRow("In A typed while disconnected") << QStringLiteral("input");
    QTest::newRow("map cell typed during a download's reconnection") << QStringLiteral("download");
}

// The configuration was sent to the GCU, then changed while the GCU was not
// live: the GCU no longer holds what is shown.
void TestKnownGcuX11::offlineEditsEndWhatTheSuiteKnows()
{
    QFETCH(QString, edit);

    io_id input = 0;
    startLive(&input);
    if (QTest::currentTestFailed())
        return;

    const map_id id = tunableMap();
    QVERIFY(id > 0);
    MapConf *map = maps()->mapConf(id);
    MapWidget *editor = openMap(id);
    QVERIFY(editor);
    const int columns = map->getXCount();

    StatusMessages told(gui()->statusBar());
    if (edit == QLatin1String("download")) {
        // The download's reconnection waits for the firmware answer; the
        // cell is typed in that while.
        app()->link()->setFirmwareIdTimeout(WaitBound::ms());
        holdAnswers({Command::kGetFirmwareId});
        QVERIFY(downloadConfiguration());
        QVERIFY(!AppManager::st.gcuConnected);
        editor = openMap(id);
        QVERIFY(editor);
        map = maps()->mapConf(id);
        QVERIFY(typeIntoCell(editor->mapView, editor->mapModel->index(2, 2), 555));
        QVERIFY2(!AppManager::st.gcuConnected, "the firmware answer came before the edit");
        releaseAnswers({Command::kGetFirmwareId});
        QTRY_VERIFY_WITH_TIMEOUT(AppManager::st.gcuConnected, 60000);
    } else {
        QVERIFY(disconnectFromDeviceMenu(gui()));
        if (edit == QLatin1String("cell")) {
            QVERIFY(typeIntoCell(editor->mapView, editor->mapModel->index(2, 2), 77));
        } else if (edit == QLatin1String("axis")) {
            const AxisDescriptor *axis = map->getAxisX();
            QVERIFY(axis && axis->isEditable() && axis->fieldType != MapCodes::MFT_COMBO);
            const int between = (map->getX(0) + map->getX(1)) / 2;
            QVERIFY(between != map->getX(0));
            // The new point's value is asked for; the tuner gives one between
            // the first two.
            user.reset();
            QTimer answer;
            QObject::connect(&answer, &QTimer::timeout, [between] {
                auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
                if (auto *box = dialog ? dialog->findChild<QSpinBox *>() : nullptr) {
                    box->setValue(between);
                    dialog->accept();
                }
            });
            answer.start(10);
            editor->mapView->setFocus();
            editor->mapView->selectionModel()->setCurrentIndex(editor->mapModel->index(2, 2),
                                                               QItemSelectionModel::ClearAndSelect);
            QTest::keyClick(editor->mapView, Qt::Key_E, Qt::ControlModifier);
            QTRY_COMPARE(map->getXCount(), columns + 1);
            answer.stop();
            user.reset(new ModalUser());
        } else {
            IoWidget *analog = ioTable(Analog);
            const int inA = columnOf(analog, QStringLiteral("In A"));
            QVERIFY(inA >= 0);
            typeAndConfirm(analog, analog->model->rows.indexOf(input), inA, QStringLiteral("88"));
        }
        QVERIFY(connectFromDeviceMenu(gui()));
    }
    closeToolWindows();
    // A cell typed offline: the GCU runs another value in that map; the
    // rest changes what it stores.
    const QString said = edit == QLatin1String("cell") || edit == QLatin1String("download")
                             ? QStringLiteral("GCU SIM0001 runs other values in map \"%1\"")
                                   .arg(maps()->map(id)->desc()->mapLabel)
                             : QString();
    checkOtherValuesUntilASend(told, QStringLiteral("knowngcu-offline-edit"), said);
}

// Two GCUs in turn: an edit one accepts leaves the other holding what was
// shown before it, and a GCU never given anything is told apart.
void TestKnownGcuX11::secondGcuSwappedIn()
{
    SimulatedGcu *first = suite.sim();
    SimulatedGcu second;
    QVERIFY(suite.start(Shown));
    gui()->showMainArea();
    QVERIFY(connectFromDeviceMenu(gui()));
    QVERIFY(sendConfiguration());
    QTRY_VERIFY_WITH_TIMEOUT(AppManager::st.liveTuningEnabled, 30000);
    QVERIFY(disconnectFromDeviceMenu(gui()));
    const map_id id = tunableMap();
    QVERIFY(id > 0);
    const int tunerId = maps()->getProtoIdFromMapId(id);
    MapConf *map = maps()->mapConf(id);
    const int cell = 1 * map->getXCount() + 1;
    const int firstHolds = gcuCellsOf(tunerId, first).at(cell);

    // The second GCU, on a port of its own, holds nothing.
    QString error;
    QVERIFY2(publishSimulatedGcu(second, &error, QStringLiteral("SIM0002")), qPrintable(error));
    StatusMessages told(gui()->statusBar());
    QVERIFY(connectFromDeviceMenu(gui()));
    closeToolWindows();
    const QString none = QStringLiteral("GCU SIM0002 holds no configuration");
    checkOffAndNothingReachesIt(told, none, &second);
    if (QTest::currentTestFailed())
        return;
    // Sent to it, it is tuned live; it takes a 7.
    QVERIFY(sendConfiguration());
    checkLiveEditReachesTheGcu(7, &second);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(disconnectFromDeviceMenu(gui()));

    // Back to the first GCU, which never got the 7.
    QVERIFY2(publishSimulatedGcu(*first, &error), qPrintable(error));
    told.clear();
    QVERIFY(connectFromDeviceMenu(gui()));
    closeToolWindows();
    // It stores what was shown before the 7, and runs it: only the map
    // differs, which the map's live read may take back.
    checkOffAndSaid(told,
                    QStringLiteral("GCU SIM0001 runs other values in map \"%1\"").arg(maps()->map(id)->desc()->mapLabel),
                    first);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(map->getZ(1, 1), 7);
    QCOMPARE(gcuCellsOf(tunerId, first).at(cell), firstHolds);
    photographTheNotes(QStringLiteral("knowngcu-second-gcu"));

    // Downloaded from it, the suite shows what it holds and tunes it live.
    QVERIFY(downloadConfiguration());
    QTRY_VERIFY_WITH_TIMEOUT(AppManager::st.liveTuningEnabled, 30000);
    QCOMPARE(maps()->mapConf(tunableMap())->getZ(1, 1), firstHolds);
    checkLiveEditReachesTheGcu(5, first);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(disconnectFromDeviceMenu(gui()));
    // The second GCU goes before the window that may still hold its port.
    suite.stop();
}

void TestKnownGcuX11::editsNotSentLiveEndWhatTheSuiteKnows_data()
{
    QTest::addColumn<QString>("edit");
    QTest::addColumn<bool>("sentLive");

    QTest::newRow("driver parameter typed while live") << QStringLiteral("parameter") << false;
    QTest::newRow("description typed while live") << QStringLiteral("description") << false;
    QTest::newRow("LPF of an input ticked while live") << QStringLiteral("lpf") << false;
    // Guards that the edits live tuning does send keep the GCU known.
    QTest::newRow("In A typed while live") << QStringLiteral("inA") << true;
}

// While tuning live, a field that live tuning does not send is changed in the
// suite only; an edit the GCU accepts afterwards must not make the suite take
// the whole model as the GCU's.
void TestKnownGcuX11::editsNotSentLiveEndWhatTheSuiteKnows()
{
    QFETCH(QString, edit);
    QFETCH(bool, sentLive);

    io_id input = 0;
    startLive(&input);
    if (QTest::currentTestFailed())
        return;

    suite.sim()->clearTranscript();
    if (edit == QLatin1String("parameter") || edit == QLatin1String("description")) {
        gui()->generalSettingsAction->trigger();
        GeneralConfWidget *general = gui()->generalConfWidget;
        QVERIFY(general);
        QTRY_VERIFY_WITH_TIMEOUT(general->isVisible(), 30000);
        QWidget *field = nullptr;
        QString text;
        if (edit == QLatin1String("description")) {
            field = general->deviceDescEdit;
            text = QStringLiteral("Track car");
        } else {
            for (const GeneralConfWidget::ParamDesc &row : general->paramWidgets) {
                auto *spin = qobject_cast<QSpinBox *>(row.widget);
                if (spin && spin->isEnabled() && spin->value() < spin->maximum()) {
                    field = spin;
                    text = QString::number(spin->value() + 1);
                    break;
                }
            }
        }
        QVERIFY(field);
        const std::string before = app()->encodeConfigData().SerializeAsString();
        // A spin box takes the click in its line edit.
        QWidget *clicked = qobject_cast<QLineEdit *>(field) ? field : field->findChild<QLineEdit *>();
        QVERIFY(clicked);
        QTest::mouseClick(clicked, Qt::LeftButton);
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(app()->encodeConfigData().SerializeAsString() != before, 30000);
        gui()->showMainArea();
    } else {
        IoWidget *analog = ioTable(Analog);
        const int row = analog->model->rows.indexOf(input);
        if (edit == QLatin1String("inA")) {
            const int inA = columnOf(analog, QStringLiteral("In A"));
            QVERIFY(inA >= 0);
            typeAndConfirm(analog, row, inA, QStringLiteral("27"));
        } else {
            const int lpf = columnOf(analog, QStringLiteral("LPF"));
            QVERIFY(lpf >= 0);
            const QModelIndex cell = analog->model->index(row, lpf);
            const int ticked = cell.data(Qt::CheckStateRole).toInt();
            if (!analog->view->isVisible())
                gui()->showIoConfAction->trigger();
            QTRY_VERIFY_WITH_TIMEOUT(analog->view->isVisible(), 30000);
            // A click on the cell's check box.
            analog->view->scrollTo(cell);
            QStyleOptionViewItem option;
            option.initFrom(analog->view->viewport());
            option.rect = analog->view->visualRect(cell);
            option.features |= QStyleOptionViewItem::HasCheckIndicator;
            const QRect box =
                analog->view->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, analog->view);
            QTest::mouseClick(analog->view->viewport(), Qt::LeftButton, Qt::NoModifier, box.center());
            QTRY_VERIFY_WITH_TIMEOUT(cell.data(Qt::CheckStateRole).toInt() != ticked, 30000);
        }
    }
    QVERIFY(flushToGcu());
    QCOMPARE(countOf(suite.sim()->transcript(), SetInputParam), sentLive ? 1 : 0);
    // A cell the GCU accepts afterwards.
    checkLiveEditReachesTheGcu(320);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(disconnectFromDeviceMenu(gui()));

    StatusMessages told(gui()->statusBar());
    suite.sim()->clearTranscript();
    QVERIFY(connectFromDeviceMenu(gui()));
    closeToolWindows();
    // Read again: an input parameter the GCU took live is one it runs and
    // has not stored, and what it runs cannot be read: it may have restarted
    // with the stored one since. Said as the user's own edit; a Send stores it.
    const QString said =
        sentLive ? QStringLiteral("GCU SIM0001 may run 1 live-edited input parameter it has not stored (In A of "
                                  "\"%1\")")
                       .arg(app()->ioContainerObject()->ios.value(input)->getAlias())
                 : QString();
    checkOtherValuesUntilASend(told, QStringLiteral("knowngcu-not-sent-live"), said);
}

void TestKnownGcuX11::startLiveReadFromTheMenu(MapWidget *editor)
{
    QTimer pick;
    QObject::connect(&pick, &QTimer::timeout, [] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction *action : menu->actions())
            if (action->text() == QLatin1String("Start Live Read")) {
                menu->setActiveAction(action);
                QTest::keyClick(menu, Qt::Key_Return);
                return;
            }
        menu->close();
    });
    pick.start(20);
    MapView *view = editor->mapView;
    // Asked again while the menu does not offer it yet (a busy machine may
    // still be laying the map out or judging the GCU when the first opens).
    const bool started = WaitBound::until([&] {
        if (view->isLiveReadActive())
            return true;
        view->scrollTo(editor->mapModel->index(1, 1));
        const QRect cell = view->visualRect(editor->mapModel->index(1, 1));
        QTest::mouseClick(view->viewport(), Qt::RightButton, Qt::NoModifier, cell.center());
        return view->isLiveReadActive();
    });
    QVERIFY(started);
}

// Fault: a GCU the suite sent its configuration to was trusted without a
// read at the next connection, though another laptop had sent it another.
void TestKnownGcuX11::gcuChangedByAnotherHost()
{
    // What the other laptop sends: an Aisin aa80e configuration.
    giveGcuAConfiguration(Other);
    if (QTest::currentTestFailed())
        return;
    const QByteArray other = suite.sim()->call([](GcuSimulator &gcu) { return gcu.segment(0); });
    QVERIFY(!other.isEmpty());

    startLive();
    if (QTest::currentTestFailed())
        return;
    QVERIFY(disconnectFromDeviceMenu(gui()));
    // The other laptop's send: stored and run.
    const QString command = QStringLiteral("user-segment %1").arg(QString::fromLatin1(other.toHex()));
    QCOMPARE(suite.sim()->call([command](GcuSimulator &gcu) { return gcu.control(command); }), QStringLiteral("ok"));

    StatusMessages told(gui()->statusBar());
    suite.sim()->clearTranscript();
    QVERIFY(connectFromDeviceMenu(gui()));
    closeToolWindows();
    checkOffAndNothingReachesIt(told, QStringLiteral("GCU SIM0001 holds a configuration for Aisin aa80e"));
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(suite.sim()->call([](GcuSimulator &gcu) { return gcu.segment(0); }), other);
    photographTheNotes(QStringLiteral("knowngcu-another-host"));
    QVERIFY(disconnectFromDeviceMenu(gui()));
}

void TestKnownGcuX11::liveEditsThenTheModelReplaced_data()
{
    QTest::addColumn<QString>("door");
    QTest::addColumn<QString>("wayBack");

    QTest::newRow("Device > Download") << QStringLiteral("download") << QStringLiteral("send");
    QTest::newRow("file saved after the Send loaded") << QStringLiteral("file") << QStringLiteral("live read");
    QTest::newRow("gearbox chosen again") << QStringLiteral("gearbox") << QStringLiteral("live read");
}

// Fault: after live edits the GCU runs cells its stored configuration does
// not hold; a model taken from that stored configuration (a download, the
// file of the Send, the gearbox chosen again) differs from what it runs, and
// live tuning came on with no note, so the next edit went into a map other
// than the one shown.
void TestKnownGcuX11::liveEditsThenTheModelReplaced()
{
    QFETCH(QString, door);
    QFETCH(QString, wayBack);

    const QString file = suite.home(QStringLiteral("sent.gcu"));
    QVERIFY(suite.start(Shown));
    gui()->showMainArea();
    QVERIFY(connectFromDeviceMenu(gui()));
    QVERIFY(sendConfiguration());
    app()->saveConfigToFile(file);
    closeToolWindows();
    const map_id id = tunableMap();
    QVERIFY(id > 0);
    const int tunerId = maps()->getProtoIdFromMapId(id);
    const int columns = maps()->mapConf(id)->getXCount();
    const int before = maps()->mapConf(id)->getZ(1, 1);
    QVERIFY(before != 7);
    checkLiveEditReachesTheGcu(7);
    if (QTest::currentTestFailed())
        return;

    StatusMessages told(gui()->statusBar());
    if (door == QLatin1String("download")) {
        QVERIFY(downloadConfiguration());
        QTRY_VERIFY_WITH_TIMEOUT(AppManager::st.gcuConnected, 30000);
    } else {
        if (door == QLatin1String("file"))
            app()->loadConfigFromFilePath(file);
        else
            chooseGearbox(Shown);
        QVERIFY(disconnectFromDeviceMenu(gui()));
        QVERIFY(connectFromDeviceMenu(gui()));
    }
    closeToolWindows();
    const QString label = maps()->map(id)->desc()->mapLabel;
    const QString said = QStringLiteral("GCU SIM0001 runs other values in map \"%1\"").arg(label);
    QTRY_VERIFY2_WITH_TIMEOUT(told.saw(said), qPrintable(told.all()), 30000);
    QVERIFY(!AppManager::st.liveTuningEnabled);
    // The map tuner reporting ready does not switch it on.
    QVERIFY(flushToGcu());
    QVERIFY(!AppManager::st.liveTuningEnabled);
    QLabel *note = gui()->statusBarWidget->liveTuningNote;
    QTRY_VERIFY_WITH_TIMEOUT(note->isVisible(), 30000);
    // The tooltips are rich text: the map's name stands in escaped quotes.
    QVERIFY2(note->toolTip().contains(said.toHtmlEscaped()), qPrintable(note->toolTip()));
    QVERIFY2(note->toolTip().contains(QStringLiteral("live read")), qPrintable(note->toolTip()));
    // The short note names that way back too, not a download that would
    // bring the stored cells and lose the 7 the GCU runs.
    QCOMPARE(note->text(), StateTracker::OffSendOrLiveReadText);
    // The cell shows what the model holds, the GCU runs 7, and no edit of
    // another cell reaches it.
    QCOMPARE(maps()->mapConf(id)->getZ(1, 1), before);
    QCOMPARE(gcuCellsOf(tunerId).at(1 * columns + 1), 7);
    MapWidget *editor = openMap(id);
    QVERIFY(editor);
    QVERIFY2(editor->liveTuningLabel->toolTip().contains(said.toHtmlEscaped()),
             qPrintable(editor->liveTuningLabel->toolTip()));
    QCOMPARE(editor->liveTuningLabel->text(), StateTracker::OffSendOrLiveReadText);
    suite.sim()->clearTranscript();
    QVERIFY(typeIntoCell(editor->mapView, editor->mapModel->index(3, 3), 11));
    QVERIFY(flushToGcu());
    QCOMPARE(countOf(suite.sim()->transcript(), SetMapValue), 0);
    photographTheNotes(QStringLiteral("knowngcu-runs-other-values"));

    if (wayBack == QLatin1String("send")) {
        // The Send stores the model, and the GCU runs it.
        checkSendBringsLiveTuningBack();
        if (QTest::currentTestFailed())
            return;
        QVERIFY(disconnectFromDeviceMenu(gui()));
        return;
    }
    // The map's live read takes what the GCU runs, the 7 and the 11 typed
    // offline alike; the GCU then runs the model's maps, and says it runs a
    // cell it has not stored.
    told.clear();
    editor = openMap(id);
    QVERIFY(editor);
    startLiveReadFromTheMenu(editor);
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY_WITH_TIMEOUT(AppManager::st.liveTuningEnabled, 30000);
    QCOMPARE(maps()->mapConf(id)->getZ(1, 1), 7);
    QVERIFY(!note->isVisible());
    QTRY_VERIFY2_WITH_TIMEOUT(
        told.saw(QStringLiteral("GCU SIM0001 runs 1 live-edited cell it has not stored (map \"%1\"): a Send "
                                "stores it")
                     .arg(label)),
        qPrintable(told.all()), 30000);
    editor->mapView->requestStopLiveReadValues();
    checkLiveEditReachesTheGcu(9);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(disconnectFromDeviceMenu(gui()));
}

// Fault: an input parameter typed live runs in the GCU, which has not
// stored it; a download then showed the stored value and live tuning came
// on with no note, across reconnections too. What the GCU runs of an input
// cannot be read: live tuning stays off, says it is the user's own live
// edit, and only a Send (which stores it) brings it back.
void TestKnownGcuX11::liveInputEditThenDownload()
{
    io_id input = 0;
    startLive(&input);
    if (QTest::currentTestFailed())
        return;
    const QString alias = app()->ioContainerObject()->ios.value(input)->getAlias();
    uint inputId = 0;
    uint paramId = 0;
    typeInALive(input, QStringLiteral("33"), &inputId, &paramId);
    if (QTest::currentTestFailed())
        return;
    auto runs = [&] { return gcuRuns(inputId, paramId); };

    StatusMessages told(gui()->statusBar());
    QVERIFY(downloadConfiguration());
    QTRY_VERIFY_WITH_TIMEOUT(AppManager::st.gcuConnected, 30000);
    closeToolWindows();
    const QString said =
        QStringLiteral("GCU SIM0001 may run 1 live-edited input parameter it has not stored (In A of \"%1\")")
            .arg(alias);
    checkOffAndNothingReachesIt(told, said);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(gui()->statusBarWidget->liveTuningNote->text(), StateTracker::OffSendText);
    QCOMPARE(runs(), std::optional<int>(33));
    photographTheNotes(QStringLiteral("knowngcu-live-input"));

    // So it stays across a reconnection (said again: the bar shows it anew).
    QVERIFY(disconnectFromDeviceMenu(gui()));
    gui()->statusBar()->clearMessage();
    told.clear();
    QVERIFY(connectFromDeviceMenu(gui()));
    closeToolWindows();
    checkOffAndSaid(told, said);
    if (QTest::currentTestFailed())
        return;

    // A Send stores the model, and the GCU runs what is shown.
    QVERIFY(sendConfiguration());
    checkLiveEditReachesTheGcu(321);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(disconnectFromDeviceMenu(gui()));
}

void TestKnownGcuX11::failedDownloadLeavesLiveTuningOn_data()
{
    QTest::addColumn<bool>("typedMeanwhile");
    QTest::newRow("nothing typed meanwhile") << false;
    QTest::newRow("cell typed while it was awaited") << true;
}

// Fault: a download the GCU did not answer turned live tuning off with a
// note saying the GCU did not hold the configuration shown. And the other
// way: a cell typed while the download was awaited (nothing written) is not
// the GCU's, and live tuning came back on with no note.
void TestKnownGcuX11::failedDownloadLeavesLiveTuningOn()
{
    QFETCH(bool, typedMeanwhile);

    startLive();
    if (QTest::currentTestFailed())
        return;
    const map_id id = tunableMap();
    QVERIFY(id > 0);
    const int tunerId = maps()->getProtoIdFromMapId(id);
    const int cell = 1 * maps()->mapConf(id)->getXCount() + 1;
    const int runs = gcuCellsOf(tunerId).at(cell);
    QVERIFY(runs != 21);
    // With a cell to type, the download gives up only once it is typed.
    app()->link()->setDownloadTimeout(typedMeanwhile ? WaitBound::ms() : 1500);
    suite.sim()->call([](GcuSimulator &gcu) { gcu.setNoAnswer(Command::kReadConfiguration); });
    user->seen.clear();
    StatusMessages told(gui()->statusBar());
    gui()->downloadAction->trigger();
    if (typedMeanwhile) {
        QVERIFY(!AppManager::st.liveTuningEnabled);
        MapWidget *editor = openMap(id);
        QVERIFY(editor);
        suite.sim()->clearTranscript();
        QVERIFY(typeIntoCell(editor->mapView, editor->mapModel->index(2, 2), 21));
        QVERIFY2(app()->link()->downloadPending(), "the download ended before the edit");
        QCOMPARE(maps()->mapConf(id)->getZ(1, 1), 21);
        // Its time is up now (the running wait starts again with it).
        app()->link()->setDownloadTimeout(1);
    }
    QTRY_VERIFY2_WITH_TIMEOUT(user->saw(QStringLiteral("No answer from GCU to the configuration download")),
                              qPrintable(user->seen.join(QLatin1Char('\n'))), 60000);
    suite.sim()->call([](GcuSimulator &gcu) { gcu.setNoAnswer(Command::kReadConfiguration, false); });
    app()->link()->setDownloadTimeout(CommService::DownloadTimeoutMs);
    if (!typedMeanwhile) {
        QTRY_VERIFY_WITH_TIMEOUT(AppManager::st.liveTuningEnabled, 30000);
        QVERIFY(!gui()->statusBarWidget->liveTuningNote->isVisible());
        checkLiveEditReachesTheGcu(44);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(disconnectFromDeviceMenu(gui()));
        return;
    }
    // The cell shows 21, the GCU runs what it ran: off, said, and no edit
    // reaches it until a send.
    closeToolWindows();
    checkOffAndNothingReachesIt(
        told, QStringLiteral("the configuration shown was changed during the download, so the GCU does not hold it"));
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(gcuCellsOf(tunerId).at(cell), runs);
    photographTheNotes(QStringLiteral("knowngcu-edit-during-download"));
    QVERIFY(sendConfiguration());
    checkLiveEditReachesTheGcu(44);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(disconnectFromDeviceMenu(gui()));
}

// Fault: an upload that failed before it asked anything that changes the
// GCU (the GCU did not answer the firmware id it was asked first) turned live
// tuning off, saying the GCU might hold neither configuration whole.
void TestKnownGcuX11::sendFailedBeforeAnyChangeReadsTheGcuAgain()
{
    startLive();
    if (QTest::currentTestFailed())
        return;
    const QByteArray stored = suite.sim()->call([](GcuSimulator &gcu) { return gcu.segment(0); });
    suite.sim()->call([](GcuSimulator &gcu) { gcu.setNoAnswer(Command::kGetFirmwareId); });
    StatusMessages told(gui()->statusBar());
    QSignalSpy live(&AppManager::st, &StateTracker::liveTuningStatusChanged);
    gui()->sendAction->trigger();
    QTRY_VERIFY2_WITH_TIMEOUT(told.saw(QStringLiteral("nothing on the GCU was changed")), qPrintable(told.all()),
                              60000);
    QCOMPARE(suite.sim()->call([](GcuSimulator &gcu) { return gcu.segment(0); }), stored);
    suite.sim()->call([](GcuSimulator &gcu) { gcu.setNoAnswer(Command::kGetFirmwareId, false); });
    // Read again, the GCU still holds and runs what is shown.
    QTRY_VERIFY_WITH_TIMEOUT(AppManager::st.liveTuningEnabled, 30000);
    // Fault: live tuning came on as the upload ended, and went off again as
    // the read began: it comes on once, when the read is judged.
    QStringList switches;
    for (const QList<QVariant> &s : qAsConst(live))
        switches << (s.at(0).toBool() ? QStringLiteral("on") : QStringLiteral("off"));
    const int firstOn = switches.indexOf(QStringLiteral("on"));
    QVERIFY2(firstOn > 0 && !switches.mid(firstOn).contains(QStringLiteral("off")),
             qPrintable(switches.join(QLatin1Char(' '))));
    QVERIFY2(!told.saw(QStringLiteral("neither configuration whole")), qPrintable(told.all()));
    QVERIFY(!gui()->statusBarWidget->liveTuningNote->isVisible());
    checkLiveEditReachesTheGcu(45);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(disconnectFromDeviceMenu(gui()));
}

void TestKnownGcuX11::typeInALive(io_id input, const QString &value, uint *inputId, uint *paramId)
{
    IoWidget *analog = ioTable(Analog);
    const int inA = columnOf(analog, QStringLiteral("In A"));
    QVERIFY(inA >= 0);
    suite.sim()->clearTranscript();
    typeAndConfirm(analog, analog->model->rows.indexOf(input), inA, value);
    QVERIFY(flushToGcu());
    for (const Command &c : suite.sim()->transcript())
        if (c.has_iotunersetinputparamreq()) {
            *inputId = c.iotunersetinputparamreq().inputid();
            *paramId = c.iotunersetinputparamreq().paramid();
        }
    QVERIFY(*paramId > 0);
    QCOMPARE(gcuRuns(*inputId, *paramId), std::optional<int>(value.toInt()));
}

void TestKnownGcuX11::liveInputEditOutlivesTheProgram_data()
{
    QTest::addColumn<bool>("savedAfterTheEdit");
    QTest::newRow("file saved before the edit") << false;
    QTest::newRow("file saved after the edit") << true;
}

// Fault: the input parameters a GCU runs live and has not stored were known
// only until the suite ended. Started again, with the file saved before the
// edit, live tuning came on showing 0 while the GCU ran 33; with the file
// saved after it, a Download did the same. What the GCU runs outlives the
// suite: so does what the suite knows of it, and the quit question says it.
void TestKnownGcuX11::liveInputEditOutlivesTheProgram()
{
    QFETCH(bool, savedAfterTheEdit);

    io_id input = 0;
    startLive(&input);
    if (QTest::currentTestFailed())
        return;
    const QString alias = app()->ioContainerObject()->ios.value(input)->getAlias();
    const QString file = suite.home(QStringLiteral("live-input.gcu"));
    QFile::remove(file);
    if (!savedAfterTheEdit)
        app()->saveConfigToFile(file);
    uint inputId = 0;
    uint paramId = 0;
    typeInALive(input, QStringLiteral("33"), &inputId, &paramId);
    if (QTest::currentTestFailed())
        return;
    if (savedAfterTheEdit)
        app()->saveConfigToFile(file);
    QVERIFY(QFile::exists(file));
    const QString runs =
        QStringLiteral("GCU SIM0001 runs 1 live-edited input parameter it has not stored (In A of \"%1\")").arg(alias);

    // The window closed as a user closes it: the question says what the GCU runs.
    user->forget();
    gui()->close();
    QTRY_VERIFY_WITH_TIMEOUT(!gui()->isVisible(), 30000);
    QCOMPARE(user->boxes.size(), 1);
    const QString question = user->boxes.first().text;

    // Started again over the same data folder, the file loaded.
    QVERIFY(suite.start(Shown));
    gui()->showMainArea();
    app()->loadConfigFromFilePath(file);
    IoWidget *analog = ioTable(Analog);
    const int inA = columnOf(analog, QStringLiteral("In A"));
    QVERIFY(inA >= 0);
    const int row = analog->model->rows.indexOf(app()->ioContainerObject()->getIoId(IO_DIRECTION_INPUT, int(inputId)));
    QVERIFY(row >= 0);
    QCOMPARE(analog->model->index(row, inA).data().toInt(), savedAfterTheEdit ? 33 : 0);
    StatusMessages told(gui()->statusBar());
    QVERIFY(connectFromDeviceMenu(gui()));
    closeToolWindows();
    const QString said =
        QStringLiteral("GCU SIM0001 may run 1 live-edited input parameter it has not stored (In A of \"%1\")")
            .arg(alias);
    checkOffAndNothingReachesIt(told, said);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(gui()->statusBarWidget->liveTuningNote->text(), StateTracker::OffSendText);
    QCOMPARE(gcuRuns(inputId, paramId), std::optional<int>(33));
    // The question on quitting said it.
    QVERIFY2(question.contains(runs) && question.contains(QStringLiteral("Are you sure you want to quit?")),
             qPrintable(question));

    // A download shows what the GCU stores, not what it runs: still off.
    told.clear();
    QVERIFY(downloadConfiguration());
    QTRY_VERIFY_WITH_TIMEOUT(AppManager::st.gcuConnected, 30000);
    closeToolWindows();
    checkOffAndSaid(told, said);
    if (QTest::currentTestFailed())
        return;
    photographTheNotes(QStringLiteral("knowngcu-live-input-after-restart"));

    // A Send stores it; started again with the file of that Send, the GCU
    // is tuned live at once.
    QVERIFY(sendConfiguration());
    QTRY_VERIFY_WITH_TIMEOUT(AppManager::st.liveTuningEnabled, 30000);
    app()->saveConfigToFile(file);
    QVERIFY(disconnectFromDeviceMenu(gui()));
    user->forget();
    gui()->close();
    QTRY_VERIFY_WITH_TIMEOUT(!gui()->isVisible(), 30000);
    QCOMPARE(user->boxes.size(), 1);
    QCOMPARE(user->boxes.first().text, QStringLiteral("Are you sure you want to quit?"));
    QVERIFY(suite.start(Shown));
    gui()->showMainArea();
    app()->loadConfigFromFilePath(file);
    StatusMessages again(gui()->statusBar());
    QVERIFY(connectFromDeviceMenu(gui()));
    closeToolWindows();
    checkLiveEditReachesTheGcu(322);
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(!again.saw(StaysOff), qPrintable(again.all()));
    if (QTest::currentTestFailed())
        return;
    QVERIFY(disconnectFromDeviceMenu(gui()));
}

// Fault: a Send answered late, with a cell typed during it, stored the In A
// the GCU ran live, yet the suite went on saying the GCU might run it
// unstored, after a Download and a reconnection too.
void TestKnownGcuX11::sendStoresTheLiveInputWhateverChangedMeanwhile()
{
    io_id input = 0;
    startLive(&input);
    if (QTest::currentTestFailed())
        return;
    uint inputId = 0;
    uint paramId = 0;
    typeInALive(input, QStringLiteral("33"), &inputId, &paramId);
    if (QTest::currentTestFailed())
        return;
    const map_id id = tunableMap();
    QVERIFY(id > 0);
    MapWidget *editor = openMap(id);
    QVERIFY(editor);

    holdAnswers({Command::kWriteConfiguration});
    StatusMessages told(gui()->statusBar());
    gui()->sendAction->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(app()->runningSendProcedure(), 30000);
    QVERIFY(typeIntoCell(editor->mapView, editor->mapModel->index(2, 2), 265));
    QVERIFY2(app()->runningSendProcedure(), "the upload ended before the cell was typed");
    releaseAnswers({Command::kWriteConfiguration});
    QVERIFY(QTest::qWaitFor([&told] { return told.contains(QStringLiteral("Configuration upload successful!")); },
                            WaitBound::ms(60000)));
    QTRY_VERIFY2_WITH_TIMEOUT(told.saw(QStringLiteral("changed during the upload")), qPrintable(told.all()), 30000);
    QCOMPARE(gcuRuns(inputId, paramId), std::optional<int>(33));

    // The Download takes what the GCU stores and runs, In A 33 with it.
    told.clear();
    QVERIFY(downloadConfiguration());
    QTRY_VERIFY_WITH_TIMEOUT(AppManager::st.gcuConnected, 30000);
    closeToolWindows();
    checkLiveEditReachesTheGcu(321);
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(!told.saw(QStringLiteral("input parameter")), qPrintable(told.all()));
    IoWidget *analog = ioTable(Analog);
    const int inA = columnOf(analog, QStringLiteral("In A"));
    const int row = analog->model->rows.indexOf(app()->ioContainerObject()->getIoId(IO_DIRECTION_INPUT, int(inputId)));
    QVERIFY(row >= 0);
    QCOMPARE(analog->model->index(row, inA).data().toInt(), 33);

    // So after a reconnection.
    QVERIFY(disconnectFromDeviceMenu(gui()));
    QVERIFY(connectFromDeviceMenu(gui()));
    closeToolWindows();
    checkLiveEditReachesTheGcu(322);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(disconnectFromDeviceMenu(gui()));
}

// Fault: an input parameter opened and confirmed with Return as it was was
// written live, and the next connection stayed off for it. Every field of
// the analog input the GCU tunes live, confirmed unchanged, writes nothing,
// as a map cell does.
void TestKnownGcuX11::inputConfirmedUnchangedWritesNothing()
{
    io_id input = 0;
    startLive(&input);
    if (QTest::currentTestFailed())
        return;
    IoWidget *analog = ioTable(Analog);
    const int row = analog->model->rows.indexOf(input);
    QVERIFY(row >= 0);
    suite.sim()->clearTranscript();
    QStringList confirmed;
    for (int column = 0; column < analog->model->columnCount(); ++column) {
        const IoPropertyDesc *prop = analog->model->property(column);
        if (!prop || ParamIdDictionary::lookup(analog->model->guiDesc->groupTitle, prop->fieldId) == 0)
            continue;
        const QModelIndex cell = analog->model->index(row, column);
        const QVariant before = cell.data();
        analog->view->scrollTo(cell);
        analog->view->setCurrentIndex(cell);
        analog->view->edit(cell);
        QWidget *editor = analog->view->indexWidget(cell);
        // A tick box has no editor: a click always changes it.
        if (!qobject_cast<QSpinBox *>(editor) && !qobject_cast<QLineEdit *>(editor)) {
            if (editor)
                QTest::keyClick(editor, Qt::Key_Escape);
            continue;
        }
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_VERIFY(!analog->view->indexWidget(cell));
        QCOMPARE(cell.data(), before);
        confirmed << prop->headerLabel;
    }
    QVERIFY2(confirmed.contains(QStringLiteral("In A")), qPrintable(confirmed.join(QLatin1Char(','))));
    QVERIFY(flushToGcu());
    QCOMPARE(countOf(suite.sim()->transcript(), SetInputParam), 0);

    // Nothing the GCU runs is unknown: the next connection tunes live.
    QVERIFY(disconnectFromDeviceMenu(gui()));
    StatusMessages told(gui()->statusBar());
    QVERIFY(connectFromDeviceMenu(gui()));
    closeToolWindows();
    checkLiveEditReachesTheGcu(123);
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(!told.saw(StaysOff), qPrintable(told.all()));
    QVERIFY(disconnectFromDeviceMenu(gui()));
}

// Fault: that the GCU runs live-edited cells it has not stored was said for
// 15 s in the status bar after a reconnection, and never while tuning live.
// The note says it for as long as it is true, and so does the quit question.
void TestKnownGcuX11::unstoredEditsNoteStays()
{
    startLive();
    if (QTest::currentTestFailed())
        return;
    QLabel *note = unstoredNote();
    QVERIFY2(note, "the window has no note of unstored live edits");
    QVERIFY(!note->isVisible());
    checkLiveEditReachesTheGcu(7);
    if (QTest::currentTestFailed())
        return;
    const QString label = maps()->map(tunableMap())->desc()->mapLabel;
    const QString runs =
        QStringLiteral("GCU SIM0001 runs 1 live-edited cell it has not stored (map \"%1\"): a Send stores it")
            .arg(label);
    // Tuning live on this connection.
    QTRY_VERIFY_WITH_TIMEOUT(note->isVisible(), 30000);
    QVERIFY2(note->toolTip().contains(runs.toHtmlEscaped()), qPrintable(note->toolTip()));

    // Reconnected: the bar's timed message goes, the note stays.
    QVERIFY(disconnectFromDeviceMenu(gui()));
    QVERIFY(!note->isVisible());
    StatusMessages told(gui()->statusBar());
    QVERIFY(connectFromDeviceMenu(gui()));
    QTRY_VERIFY_WITH_TIMEOUT(AppManager::st.liveTuningEnabled, 30000);
    QTRY_VERIFY2_WITH_TIMEOUT(told.saw(runs), qPrintable(told.all()), 30000);
    closeToolWindows();
    gui()->statusBar()->clearMessage();
    QVERIFY(gui()->statusBar()->currentMessage().isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(note->isVisible(), 30000);
    QCOMPARE(note->text(), StateTracker::UnstoredText);
    QVERIFY2(note->toolTip().contains(runs.toHtmlEscaped()), qPrintable(note->toolTip()));
    QVERIFY(note->toolTip().contains(QStringLiteral("send"), Qt::CaseInsensitive));
    photographTheUnstoredNote();

    // Asked to quit, the user is told, and stays.
    user->forget();
    user->answerWith(QMessageBox::No);
    user->onBox = [](QMessageBox *) {
        QTest::qWait(150); // drawn before the picture
        shot(QStringLiteral("knowngcu-quit-may-run"));
    };
    gui()->close();
    QTRY_VERIFY_WITH_TIMEOUT(user->boxes.size() == 1, 30000);
    QVERIFY2(user->boxes.first().text.contains(runs), qPrintable(user->boxes.first().text));
    QVERIFY(gui()->isVisible());
    user->answerWith(QMessageBox::Yes);

    // A Send stores what the GCU runs: the note goes.
    QVERIFY(sendConfiguration());
    QTRY_VERIFY_WITH_TIMEOUT(AppManager::st.liveTuningEnabled, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!note->isVisible(), 30000);
    QVERIFY(disconnectFromDeviceMenu(gui()));
}

void TestKnownGcuX11::unansweredBoxSaysWhatTheNextConnectDoes_data()
{
    QTest::addColumn<QString>("edit");
    QTest::addColumn<bool>("liveAgain");
    QTest::newRow("a map cell unanswered") << QStringLiteral("cell") << true;
    QTest::newRow("In A unanswered") << QStringLiteral("input") << false;
}

// Fault: the "Live edits unanswered" box said live tuning stayed off until
// a send or a download, and the next Connect turned it on (or, for an input,
// offered no download). Its words are what the next Connect does.
void TestKnownGcuX11::unansweredBoxSaysWhatTheNextConnectDoes()
{
    QFETCH(QString, edit);
    QFETCH(bool, liveAgain);

    io_id input = 0;
    startLive(&input);
    if (QTest::currentTestFailed())
        return;
    holdAnswers({SetMapValue, SetInputParam});
    suite.sim()->clearTranscript();
    if (edit == QLatin1String("cell")) {
        MapWidget *editor = openMap(tunableMap());
        QVERIFY(editor);
        QVERIFY(typeIntoCell(editor->mapView, editor->mapModel->index(2, 2), 222));
        QVERIFY(simulatorReceived(SetMapValue, 1));
    } else {
        IoWidget *analog = ioTable(Analog);
        typeAndConfirm(analog, analog->model->rows.indexOf(input), columnOf(analog, QStringLiteral("In A")),
                       QStringLiteral("17"));
        QVERIFY(simulatorReceived(SetInputParam, 1));
    }
    QVERIFY(disconnectFromDeviceMenu(gui()));
    QTRY_VERIFY_WITH_TIMEOUT(user->sawTitle(QStringLiteral("Live edits unanswered")), 30000);
    const QString box = user->box(QStringLiteral("Live edits unanswered")).text;
    releaseAnswers({SetMapValue, SetInputParam});

    StatusMessages told(gui()->statusBar());
    QVERIFY(connectFromDeviceMenu(gui()));
    closeToolWindows();
    QTRY_VERIFY2_WITH_TIMEOUT(told.saw(StaysOff) || told.saw(QStringLiteral("Live tuning on:")),
                              qPrintable(told.all()), 30000);
    QCOMPARE(AppManager::st.liveTuningEnabled, liveAgain);
    if (liveAgain) {
        QVERIFY2(!box.contains(QStringLiteral("stays off")) && box.contains(QStringLiteral("comes back on")),
                 qPrintable(box));
        QVERIFY(!gui()->statusBarWidget->liveTuningNote->isVisible());
    } else {
        QLabel *note = gui()->statusBarWidget->liveTuningNote;
        QTRY_VERIFY_WITH_TIMEOUT(note->isVisible(), 30000);
        QVERIFY2(box.contains(QStringLiteral("stays off")) && box.contains(QStringLiteral("send")),
                 qPrintable(box));
        // The way back the box gives is the note's: a download only where
        // the note offers one too.
        const QString download = QStringLiteral("Download configuration from DAZ");
        QCOMPARE(box.contains(download), note->toolTip().contains(download));
    }
    QVERIFY(sendConfiguration());
    checkLiveEditReachesTheGcu(321);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(disconnectFromDeviceMenu(gui()));
}

void TestKnownGcuX11::noDownloadOfferedForAGcuHoldingNothing_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("found holding nothing at the connection") << QStringLiteral("connection");
    QTest::newRow("an upload failed after the erase") << QStringLiteral("upload");
}

// Fault: a GCU left with no configuration was offered "Send or download"
// in the note, the message and the box; a download then found the
// configuration empty. Only a Send is offered.
void TestKnownGcuX11::noDownloadOfferedForAGcuHoldingNothing()
{
    QFETCH(QString, how);

    StatusMessages *told = nullptr;
    std::unique_ptr<StatusMessages> keep;
    if (how == QLatin1String("connection")) {
        QVERIFY(suite.start(Shown));
        gui()->showMainArea();
        keep.reset(new StatusMessages(gui()->statusBar()));
        told = keep.get();
        QVERIFY(connectFromDeviceMenu(gui()));
        closeToolWindows();
        QTRY_VERIFY2_WITH_TIMEOUT(told->saw(QStringLiteral("GCU SIM0001 holds no configuration")),
                                  qPrintable(told->all()), 30000);
    } else {
        startLive();
        if (QTest::currentTestFailed())
            return;
        keep.reset(new StatusMessages(gui()->statusBar()));
        told = keep.get();
        holdAnswers({Command::kWriteConfiguration});
        gui()->sendAction->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(user->sawTitle(QStringLiteral("Configuration upload failed")), 60000);
        const QString box = user->box(QStringLiteral("Configuration upload failed")).text;
        QVERIFY2(!box.contains(QStringLiteral("download"), Qt::CaseInsensitive), qPrintable(box));
        QVERIFY2(box.contains(QStringLiteral("Live tuning stays off"))
                     && box.contains(QStringLiteral("send this configuration")),
                 qPrintable(box));
        releaseAnswers({Command::kWriteConfiguration});
        QTRY_COMPARE_WITH_TIMEOUT(suite.sim()->call([](GcuSimulator &gcu) { return gcu.lateAnswersPending(); }), 0,
                                  60000);
        QTRY_VERIFY_WITH_TIMEOUT(!app()->runningSendProcedure(), 30000);
        closeToolWindows();
    }
    QVERIFY(AppManager::st.gcuConnected);
    QVERIFY(!AppManager::st.liveTuningEnabled);
    QLabel *note = gui()->statusBarWidget->liveTuningNote;
    QTRY_VERIFY_WITH_TIMEOUT(note->isVisible(), 30000);
    QCOMPARE(note->text(), StateTracker::OffSendText);
    for (const QString &text : told->matching(StaysOff) + QStringList{note->text(), note->toolTip()}) {
        QVERIFY2(text.contains(QStringLiteral("send"), Qt::CaseInsensitive), qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("download"), Qt::CaseInsensitive), qPrintable(text));
    }
    photographTheNotes(QStringLiteral("knowngcu-holds-nothing"));
    QVERIFY(sendConfiguration());
    checkLiveEditReachesTheGcu(321);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(disconnectFromDeviceMenu(gui()));
}

void TestKnownGcuX11::damagedRecordIsNoRecord_data()
{
    QTest::addColumn<QByteArray>("record");
    QTest::newRow("not JSON") << QByteArray("{\"inputParameters\": [ {\"input\": 19,");
    QTest::newRow("an entry without a value")
        << QByteArray("{\"inputParameters\": [{\"input\": 19, \"parameter\": 1}]}");
    QTest::newRow("a value that is no whole number")
        << QByteArray("{\"inputParameters\": [{\"input\": 19, \"parameter\": 1, \"value\": 0.5}]}");
}

// The record of a GCU's unstored live input edits, damaged, is no record: said
// once, and the GCU is judged by what it answers.
void TestKnownGcuX11::damagedRecordIsNoRecord()
{
    QFETCH(QByteArray, record);

    startLive();
    if (QTest::currentTestFailed())
        return;
    QVERIFY(disconnectFromDeviceMenu(gui()));
    const QString path = suite.home(QStringLiteral("Documents/ROD UDAVIZ data/SIM0001/live-edits.json"));
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(record), qint64(record.size()));
    file.close();

    // Started again, it reads the record at the first connection.
    QVERIFY(suite.start(Shown));
    gui()->showMainArea();
    user->forget();
    const QString title = QStringLiteral("Record of live edits");
    QVERIFY(connectFromDeviceMenu(gui()));
    QTRY_VERIFY_WITH_TIMEOUT(user->sawTitle(title), 30000);
    const QString box = user->box(title).text;
    QVERIFY2(box.contains(QStringLiteral("GCU SIM0001")) && box.contains(QStringLiteral("cannot be read"))
                 && box.contains(QStringLiteral("taken as none")),
             qPrintable(box));
    closeToolWindows();
    checkLiveEditReachesTheGcu(123);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(disconnectFromDeviceMenu(gui()));
    QVERIFY(connectFromDeviceMenu(gui()));
    closeToolWindows();
    checkLiveEditReachesTheGcu(124);
    if (QTest::currentTestFailed())
        return;
    int said = 0;
    for (const ModalUser::Box &b : qAsConst(user->boxes))
        said += b.title == title ? 1 : 0;
    QCOMPARE(said, 1);
    QVERIFY(disconnectFromDeviceMenu(gui()));
}

namespace {

// What another program of the user asks of its link: a program without a
// configuration shown reads nothing at a connection.
class NoReads : public GcuReadLinkIF
{
public:
    bool readUserSegment() override { return false; }
    bool readRunningMap(int) override { return false; }
    void cancelUserSegmentRead() override {}
    void sendNow() override {}
};

} // namespace

// Fault: a program read the record of a GCU's live input edits once per
// run. Another program of the user typing In A live on that GCU meanwhile
// went unseen: the next Connect tuned live, showing what the GCU does not
// run. Read at every Connect, the record keeps live tuning off, said alike
// by the status bar and the question on quitting.
void TestKnownGcuX11::liveEditOfAnotherProgramSeenAtConnect()
{
    io_id input = 0;
    startLive(&input);
    if (QTest::currentTestFailed())
        return;
    const QString alias = app()->ioContainerObject()->ios.value(input)->getAlias();
    uint inputId = 0;
    uint paramId = 0;
    // Which input and parameter In A is for the GCU, and stored there.
    typeInALive(input, QStringLiteral("22"), &inputId, &paramId);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(sendConfiguration());
    QTRY_VERIFY_WITH_TIMEOUT(AppManager::st.liveTuningEnabled, 30000);
    QVERIFY(disconnectFromDeviceMenu(gui()));

    // The other program connects, types In A 33 live and ends.
    {
        NoReads link;
        GcuContent other(&link, GcuContent::ModelView());
        other.read(QStringLiteral("SIM0001"));
        QVERIFY(other.liveTuningAllowed());
        suite.sim()->call([=](GcuSimulator &gcu) { gcu.setInputParam(inputId, paramId, 33); });
        other.inputParamWritten(int(inputId), int(paramId), 33);
        other.forget();
    }

    StatusMessages told(gui()->statusBar());
    QVERIFY(connectFromDeviceMenu(gui()));
    closeToolWindows();
    const QString said =
        QStringLiteral("GCU SIM0001 may run 1 live-edited input parameter it has not stored (In A of \"%1\")")
            .arg(alias);
    checkOffAndNothingReachesIt(told, said);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(gcuRuns(inputId, paramId), std::optional<int>(33));
    user->forget();
    user->answerWith(QMessageBox::No);
    user->onBox = [](QMessageBox *) {
        QTest::qWait(150); // drawn before the picture
        shot(QStringLiteral("knowngcu-quit-may-run"));
    };
    gui()->close();
    QTRY_COMPARE_WITH_TIMEOUT(user->boxes.size(), 1, 30000);
    user->onBox = nullptr;
    QVERIFY2(user->boxes.first().text.startsWith(said), qPrintable(user->boxes.first().text));
    QVERIFY(gui()->isVisible());

    // A Send stores it: tuned live again, also at the next Connect.
    QVERIFY(sendConfiguration());
    QTRY_VERIFY_WITH_TIMEOUT(AppManager::st.liveTuningEnabled, 30000);
    QVERIFY(disconnectFromDeviceMenu(gui()));
    QVERIFY(connectFromDeviceMenu(gui()));
    closeToolWindows();
    checkLiveEditReachesTheGcu(321);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(disconnectFromDeviceMenu(gui()));
}

// Fault: a GCU that says no serial number had its live input edits known
// only until the program ended. Started again, they keep live tuning off
// until a Send.
void TestKnownGcuX11::gcuWithoutSerialKnownAfterRestart()
{
    QVERIFY(suite.startSimulator(QString()));
    io_id input = 0;
    startLive(&input);
    if (QTest::currentTestFailed())
        return;
    const QString alias = app()->ioContainerObject()->ios.value(input)->getAlias();
    const QString file = suite.home(QStringLiteral("no-serial.gcu"));
    QFile::remove(file);
    app()->saveConfigToFile(file);
    uint inputId = 0;
    uint paramId = 0;
    typeInALive(input, QStringLiteral("33"), &inputId, &paramId);
    if (QTest::currentTestFailed())
        return;
    user->forget();
    gui()->close();
    QTRY_VERIFY_WITH_TIMEOUT(!gui()->isVisible(), 30000);

    QVERIFY(suite.start(Shown));
    gui()->showMainArea();
    app()->loadConfigFromFilePath(file);
    StatusMessages told(gui()->statusBar());
    QVERIFY(connectFromDeviceMenu(gui()));
    closeToolWindows();
    checkOffAndNothingReachesIt(
        told, QStringLiteral("the GCU may run 1 live-edited input parameter it has not stored (In A of \"%1\")")
                  .arg(alias));
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(gcuRuns(inputId, paramId), std::optional<int>(33));
    QVERIFY(sendConfiguration());
    checkLiveEditReachesTheGcu(321);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(disconnectFromDeviceMenu(gui()));
}

// Fault: the Firmware loader takes the GCU's port from the main window, and
// the note that the GCU runs live edits it has not stored went with the
// link, without a word.
void TestKnownGcuX11::firmwareLoaderSaysTheUnstoredEdits()
{
    io_id input = 0;
    startLive(&input);
    if (QTest::currentTestFailed())
        return;
    const QString alias = app()->ioContainerObject()->ios.value(input)->getAlias();
    uint inputId = 0;
    uint paramId = 0;
    typeInALive(input, QStringLiteral("33"), &inputId, &paramId);
    if (QTest::currentTestFailed())
        return;
    user->forget();
    user->onBox = [](QMessageBox *box) {
        if (box->windowTitle() == QLatin1String("Firmware loader")) {
            QTest::qWait(150); // drawn before the picture
            shot(QStringLiteral("knowngcu-loader-unstored-box"));
        }
    };
    gui()->loaderAction->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(user->sawTitle(QStringLiteral("Firmware loader")), 30000);
    const QString box = user->box(QStringLiteral("Firmware loader")).text;
    QVERIFY2(box.contains(QStringLiteral("GCU SIM0001 runs 1 live-edited input parameter it has not stored (In A "
                                         "of \"%1\")")
                              .arg(alias))
                 && box.contains(QStringLiteral("disconnected")),
             qPrintable(box));
    QVERIFY(!AppManager::st.gcuConnected);
}

QTEST_MAIN(TestKnownGcuX11)
#include "tst_knowngcu_x11.moc"
