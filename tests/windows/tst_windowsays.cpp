// What the main window tells its user when the GCU goes away, when it refuses
// a request, and when connecting fails: in the real main window run by the
// application core, against the GCU simulator, on a real X server. Every box
// the user is shown and the window before and after the GCU goes are kept as
// screenshots in the build folder's "artifacts" folder, named after the
// screen size.

#include "FileSizeLimit.h"
#include "MainWindowFixture.h"
#include "OtherProgram.h"
#include "SharedRows.h"
#include "StatusMessages.h"

#include "app/GeneralConfData.h"
#include "app/ui/AppManager.h"
#include "comm/CommService.h"
#include "comm/Events.h"
#include "comm/PortEnumerator.h"
#include "gui/ParamIdDictionary.h"
#include "gui/ui/AdaptationMenuWidget.h"
#include "gui/ui/AdaptationWidget.h"
#include "gui/ui/CandumpWidget.h"
#include "gui/ui/MessageLabel.h"
#include "gui/ui/FaultStatusWidget.h"
#include "gui/ui/FaultWindow.h"
#include "comm/ProcedureSendConfig.h"
#include "gui/ui/GUI.h"
#include "gui/ui/LiveDataWidget.h"
#include "gui/ui/StatusBarWidget.h"
#include "io/Io.h"
#include "io/IoContainerExtender.h"
#include "logger/LogContainer.h"
#include "logger/Logger.h"
#include "maps/ui/MapDataWidget.h"
#include "maps/ui/MapDockWidget.h"
#include "maps/ui/MapWidget.h"

#include <QAction>
#include <QHelpEvent>
#include <QPushButton>
#include <QToolTip>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QRegularExpression>
#include <QScreen>
#include <QSerialPort>
#include <QStatusBar>
#include <QTableView>
#include <QScopeGuard>
#include <QTableWidget>
#include <QTemporaryDir>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "commands.pb.h"

#include <qcustomplot.h>

namespace {

// Whether a recording's file holds values already: a log's two header lines
// (its channel names, as many as the gearbox has) and then five lines; a
// CAN dump's five frames.
bool holdsValues(const QString &path, bool candump)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return file.readAll().count('\n') >= (candump ? 0 : 2) + 5;
}

// The whole screen as the X server shows it, named after the screen size.
void shot(const QString &name)
{
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        ::screenshot(QStringLiteral("windowsays-%1-%2.png").arg(screenName(), name));
}

// Marks a folder unchangeable (nothing can be made in it, not even by root,
// who passes over permission bits), or changeable again.
bool setUnchangeable(const QString &folder, bool on)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}

} // namespace

class TestWindowSays : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void liveValuesGoWithTheGcu_data();
    void liveValuesGoWithTheGcu();
    void refusalsSayWhy_data();
    void refusalsSayWhy();
    void connectFailuresGiveTheReason_data();
    void connectFailuresGiveTheReason();
    void uploadWithoutBackupSaysSo();
    void pulledMidUploadEndsTheUpload();
    void fileLoadSaysLiveTuningIsOff();
    void undescribedMapsAreRefused();
    void messagesLeaveTheLiveValuesInSight();
    void fullDiskIsSaidAtOnce_data();
    void fullDiskIsSaidAtOnce();
    void removedRecordingIsKept_data();
    void removedRecordingIsKept();
    void changedRecordingIsKept_data();
    void changedRecordingIsKept();
    void otherProgramsChangesAreNamed_data();
    void otherProgramsChangesAreNamed();
    void noFileIsSaidSo_data();
    void noFileIsSaidSo();
    void adaptationWithoutTheGcu();

private:
    GUI *gui() const { return suite.gui(); }
    Logger *logger() const { return suite.app()->findChild<Logger *>(); }
    // A log run from the Device menu, or a CAN dump from its window's button.
    void startRecording(bool candump);
    void stopRecording(bool candump);
    // How far the window has shown the recording: samples plotted, or the
    // GCU time of the newest frame listed.
    double recordingShown(bool candump) const;
    QString recordingPath(bool candump) const
    {
        return candump ? logger()->candumpFilePath() : logger()->logFilePath();
    }
    // The recording's file is open: a CAN dump's opens once the GCU has
    // confirmed the start, and until then the window may still name the
    // file of its last dump (gone: rows start with an empty data folder).
    bool recordingOpen(bool candump) const
    {
        const QString path = recordingPath(candump);
        return !path.isEmpty() && QFileInfo::exists(path);
    }
    // A stand-in user who photographs the boxes it answers.
    void newUser();
    // The running window as a fresh start leaves it for a row: no GCU
    // connected, a fresh one to connect to, nothing recorded, no tool window
    // open, the data folder empty.
    void asStarted();

    MainWindowFixture suite;
    std::unique_ptr<ModalUser> user;
    // The next box the user meets is photographed under this name.
    QString shotName;
    // A disk that fills up; room again once the user has been told (the
    // screenshots need it).
    std::unique_ptr<FileSizeLimit> fullDisk;
    SharedRows rows;
};

void TestWindowSays::startRecording(bool candump)
{
    if (candump) {
        gui()->candumpAction->trigger();
        CandumpWidget *dumpWindow = gui()->candumpWidget;
        QVERIFY(dumpWindow && dumpWindow->isVisible());
        QTest::mouseClick(dumpWindow->startDumpButton(), Qt::LeftButton);
    } else {
        gui()->startLoggerAction->trigger();
        QVERIFY(gui()->startLoggerAction->isChecked());
    }
}

void TestWindowSays::stopRecording(bool candump)
{
    if (candump)
        QTest::mouseClick(gui()->candumpWidget->stopDumpButton(), Qt::LeftButton);
    else
        gui()->startLoggerAction->trigger();
}

double TestWindowSays::recordingShown(bool candump) const
{
    if (!candump)
        return logger()->getLoggable(0)->samples->size();
    double newest = 0;
    const QAbstractItemModel *frames = gui()->candumpWidget->frameModel();
    for (int row = 0; row < frames->rowCount(); ++row)
        newest = qMax(newest, frames->index(row, CandumpModel::TimestampColumn).data().toString().toDouble());
    return newest;
}

void TestWindowSays::initTestCase()
{
    QVERIFY(suite.prepare());
}

void TestWindowSays::init()
{
    // The rows of a function share one window where each connects, records
    // or asks, and checks only what its own doing said and left: starting
    // the program per row cost most of the test's time on a busy machine.
    if (rows.carryOn(suite.app() != nullptr)) {
        asStarted();
        return;
    }
    suite.stop();
    const QByteArray function = QTest::currentTestFunction();
    rows.freshStart(function == "liveValuesGoWithTheGcu" || function == "refusalsSayWhy"
                    || function == "fullDiskIsSaidAtOnce" || function == "removedRecordingIsKept"
                    || function == "changedRecordingIsKept" || function == "otherProgramsChangesAreNamed"
                    || function == "noFileIsSaidSo");
    QVERIFY(suite.startSimulator());
    newUser();
    QVERIFY(suite.start(QStringLiteral("DCT GS7")));
    QVERIFY(logger());
}

void TestWindowSays::newUser()
{
    // Plays the user at every message box: notes what it says, photographs
    // it and presses OK.
    user.reset(new ModalUser(20));
    user->answers = {QMessageBox::Ok, QMessageBox::Yes};
    user->onBox = [this](QMessageBox *box) {
        if (fullDisk)
            fullDisk->lift();
        if (!shotName.isEmpty()) {
            // Without a window manager a window that pops up later (the
            // fault list on connecting) would stand over the box.
            box->raise();
            QTest::qWait(150); // drawn before the picture
            shot(shotName);
            shotName.clear();
        }
    };
}

void TestWindowSays::asStarted()
{
    if (logger()->isStarted())
        gui()->startLoggerAction->trigger();
    if (gui()->candumpWidget && gui()->candumpWidget->isDumping())
        stopRecording(true);
    if (AppManager::st.gcuConnected)
        QVERIFY(disconnectFromDeviceMenu(gui()));
    QTRY_VERIFY(!logger()->isStarted());
    for (QWidget *window : QApplication::topLevelWidgets())
        if (window != gui() && window->isVisible())
            window->close();
    // The last row's recordings go: a recording started within the same
    // second finds its file name free, as after a fresh start.
    const QString dataFolder = suite.home(QStringLiteral("Documents/ROD UDAVIZ data"));
    QVERIFY(QDir(dataFolder).removeRecursively());
    QVERIFY(QDir().mkpath(dataFolder));
    QVERIFY(suite.startSimulator());
    newUser();
}

void TestWindowSays::cleanup()
{
    fullDisk.reset();
    if (!rows.keep()) {
        suite.stop();
        user.reset();
    }
    shotName.clear();
}

void TestWindowSays::liveValuesGoWithTheGcu_data()
{
    QTest::addColumn<bool>("unplugged");
    QTest::newRow("disconnected") << false;
    QTest::newRow("device lost") << true;
}

// After a disconnect or a lost device nothing in the status bar may go on
// describing the car from the last samples, and the fault list says when it
// was read; new samples bring the values back.
void TestWindowSays::liveValuesGoWithTheGcu()
{
    QFETCH(bool, unplugged);
    const QString row = unplugged ? QStringLiteral("lost") : QStringLiteral("disconnected");

    // Logged channels carry the gear, torque, speed and adaptation gear, so
    // that the simulator's stream shows in their boxes.
    IoContainerExtender *ios = suite.app()->ioContainerObject();
    const QList<int> logged = ios->getLoggables();
    const QList<int> functions = {StatusBarWidget::FnCurrentGear, StatusBarWidget::FnEngineTorque,
                                  StatusBarWidget::FnVehicleSpeed, StatusBarWidget::FnAdaptationGear};
    QVERIFY(logged.size() >= functions.size());
    for (int id : logged)
        for (int f : functions)
            ios->ios.value(id)->function_remove(f);
    for (int i = 0; i < functions.size(); ++i) {
        Io *io = ios->ios.value(logged.at(i));
        io->function_clearAll();
        io->function_add(functions.at(i));
    }

    StatusBarWidget *bar = gui()->statusBarWidget;
    const auto valueOf = [bar](int function) { return bar->liveValueLabels.value(function)->text(); };
    const auto allLive = [&] {
        for (int f : {StatusBarWidget::FnCurrentGear, StatusBarWidget::FnEngineTorque, StatusBarWidget::FnVehicleSpeed})
            if (valueOf(f) == QLatin1String("N/A") || valueOf(f) == QLatin1String("-"))
                return false;
        return bar->adaptationLabel->text() != QLatin1String("-");
    };
    const auto allGone = [&] {
        for (QLabel *l : bar->liveValueLabels)
            if (l->text() != QLatin1String("-"))
                return false;
        return bar->adaptationLabel->text() == QLatin1String("-") && bar->takeUpLabel->text() == QLatin1String("-")
               && bar->clShiftLabel->text() == QLatin1String("-");
    };

    // The live data window, open beside the status bar, follows it.
    gui()->liveDataAction->trigger();
    LiveDataWidget *liveData = gui()->liveDataWidget;
    QVERIFY(liveData && liveData->isVisible());
    const auto liveDataValues = [liveData] {
        QStringList values;
        for (int r = 0; r + 1 < liveData->model->rowCount(); ++r)
            values << liveData->model->index(r, 1).data().toString();
        return values;
    };
    const auto liveDataShowsSamples = [&] {
        const QStringList values = liveDataValues();
        for (const QString &v : values)
            if (!v.isEmpty() && v != QLatin1String("-") && v != QLatin1String("N/A"))
                return true;
        return false;
    };
    const auto liveDataShowsNone = [&] {
        const QStringList values = liveDataValues();
        return !values.isEmpty() && values.count(QStringLiteral("-")) == values.size();
    };

    QVERIFY_CONNECTED(gui());
    gui()->startLoggerAction->trigger();
    QVERIFY(gui()->startLoggerAction->isChecked());
    QTRY_VERIFY_WITH_TIMEOUT(allLive(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(liveDataShowsSamples(), 30000);
    FaultStatusWidget *faults = bar->faultStatusWidget;
    QTRY_COMPARE_WITH_TIMEOUT(faults->text(), QStringLiteral("Faults: 3"), 30000);
    QTest::mouseClick(faults, Qt::LeftButton);
    FaultWindow *faultWindow = faults->getFaultWindow();
    QTRY_VERIFY(faultWindow->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(faultWindow->faultTable()->rowCount(), 3, 30000);
    const auto note = [faultWindow] { return faultWindow->findChild<QLabel *>(QStringLiteral("lastReadNote")); };
    QVERIFY(!note() || !note()->isVisible());
    QTest::qWait(200);
    shot(row + QStringLiteral("-connected"));

    if (unplugged) {
        suite.sim()->unplug();
        QTRY_VERIFY(user->sawTitle(QStringLiteral("Connection lost")));
    } else {
        QVERIFY(disconnectFromDeviceMenu(gui()));
    }
    QTRY_COMPARE(bar->connectionLabel->text(), QStringLiteral("OFF"));
    QVERIFY(allGone());
    QVERIFY2(liveDataShowsNone(), qPrintable(liveDataValues().join(QLatin1Char(' '))));
    // And so it stays, refresh after refresh.
    QTest::qWait(400);
    QVERIFY2(allGone(), qPrintable(valueOf(StatusBarWidget::FnCurrentGear)));
    QVERIFY2(liveDataShowsNone(), qPrintable(liveDataValues().join(QLatin1Char(' '))));
    QCOMPARE(faults->text(), QStringLiteral("Faults: -"));
    QVERIFY(note() && note()->isVisible());
    const QRegularExpression lastRead(QStringLiteral("last read at \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d"));
    QVERIFY2(lastRead.match(note()->text()).hasMatch(), qPrintable(note()->text()));
    QCOMPARE(faultWindow->faultTable()->rowCount(), 3);
    shot(row + QStringLiteral("-gone"));
    faultWindow->hide();
    QTest::qWait(150);
    shot(row + QStringLiteral("-livedata-gone"));
    faultWindow->show();

    // Connected again: still nothing until samples come, then the values.
    if (unplugged) {
        QVERIFY(suite.startSimulator());
        user->forget();
    }
    QVERIFY_CONNECTED(gui());
    QTRY_COMPARE_WITH_TIMEOUT(faultWindow->faultTable()->rowCount(), 3, 30000);
    QTRY_VERIFY(!note()->isVisible());
    QTest::qWait(300);
    QVERIFY(allGone());
    QVERIFY(!gui()->startLoggerAction->isChecked());
    QVERIFY(liveDataShowsNone());
    gui()->startLoggerAction->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(allLive(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(liveDataShowsSamples(), 30000);
    faultWindow->close();
    liveData->close();
}

void TestWindowSays::refusalsSayWhy_data()
{
    QTest::addColumn<QString>("request");
    QTest::newRow("data logger without a GCU") << "logger";
    QTest::newRow("data folder without a file manager") << "folder";
}

// A request the window cannot carry out says why, instead of doing nothing.
void TestWindowSays::refusalsSayWhy()
{
    QFETCH(QString, request);
    QVERIFY(!AppManager::st.gcuConnected);
    if (request == QLatin1String("logger")) {
        shotName = QStringLiteral("logger-without-gcu");
        gui()->startLoggerAction->trigger();
        QTRY_VERIFY(user->sawTitle(QStringLiteral("Start data logger")));
        const QString said = user->box(QStringLiteral("Start data logger")).text;
        QVERIFY2(said.contains(QStringLiteral("Connect to the GCU first")), qPrintable(said));
        QVERIFY(!gui()->startLoggerAction->isChecked());
        QVERIFY(!logger()->isStarted());

        // With a GCU the run starts without a word.
        QVERIFY_CONNECTED(gui());
        const int boxes = user->seen.size();
        gui()->startLoggerAction->trigger();
        QVERIFY(gui()->startLoggerAction->isChecked());
        QVERIFY(logger()->isStarted());
        QTest::qWait(100);
        QCOMPARE(user->seen.size(), boxes);
        gui()->startLoggerAction->trigger();
        QVERIFY(!logger()->isStarted());
        return;
    }

    // No file manager to be found: the path is shown instead.
    QTemporaryDir emptyBin;
    const QByteArray path = qgetenv("PATH");
    const QByteArray browser = qgetenv("BROWSER");
    qputenv("PATH", emptyBin.path().toUtf8());
    qunsetenv("BROWSER");
    shotName = QStringLiteral("folder-without-file-manager");
    gui()->openDataFolderAction->trigger();
    qputenv("PATH", path);
    if (!browser.isEmpty())
        qputenv("BROWSER", browser);
    QTRY_VERIFY(user->sawTitle(QStringLiteral("Open DAZ data folder")));
    const QString folder = QDir::toNativeSeparators(suite.home(QStringLiteral("Documents/ROD UDAVIZ data")));
    const QString said = user->box(QStringLiteral("Open DAZ data folder")).text;
    QVERIFY2(said.contains(folder), qPrintable(said));
}

void TestWindowSays::connectFailuresGiveTheReason_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    const QString connectText = QStringLiteral("Failed to connect to GCU, please try again");
    QTest::newRow("no gcu") << "nogcu" << "Connect to GCU" << connectText;
    QTest::newRow("port does not open") << "noport" << "Connect to GCU" << connectText;
    QTest::newRow("no answer") << "silent" << "Connect to GCU" << connectText;
    QTest::newRow("wrong firmware") << "firmware" << "Wrong firmware"
                                    << "Wrong firmware version!\n\nPlease download latest suite";
}

// The box keeps its text and names the reason in its informative text.
void TestWindowSays::connectFailuresGiveTheReason()
{
    QFETCH(QString, failure);
    QFETCH(QString, title);
    QFETCH(QString, text);

    QString reason;
    if (failure == QLatin1String("nogcu")) {
        // Only a port of another device.
        qputenv(SystemPortEnumerator::TestPortsVariable,
                QStringLiteral("%1,04d9,eef0,OTHER").arg(suite.sim()->portPath()).toUtf8());
        reason = QStringLiteral("is a GCU (USB id 04d8:eef0)");
    } else if (failure == QLatin1String("noport")) {
        const QString missing = suite.home(QStringLiteral("no-such-port"));
        qputenv(SystemPortEnumerator::TestPortsVariable, QStringLiteral("%1,04d8,eef0,GONE").arg(missing).toUtf8());
        QSerialPort port(missing);
        QVERIFY(!port.open(QIODevice::ReadWrite));
        reason = QStringLiteral("%1: %2").arg(missing, port.errorString());
    } else if (failure == QLatin1String("silent")) {
        suite.sim()->call([](GcuSimulator &gcu) { gcu.setNoAnswer(Command::kGetFirmwareId); });
        // The same wait bounds the link's opening: long enough that a busy
        // machine's late pong still opens the link, so that the reason said
        // is the firmware id never answered.
        qobject_cast<CommService *>(suite.app()->link())->setFirmwareIdTimeout(5000);
        reason = QStringLiteral("%1: the GCU did not answer within 5000 ms.").arg(suite.sim()->portPath());
    } else {
        suite.sim()->call([](GcuSimulator &gcu) { gcu.setFirmwareVersion(0x100, 0xA00); });
        reason = QStringLiteral("Firmware found on the GCU: 1.0.10");
    }

    shotName = QStringLiteral("connect-") + failure;
    gui()->connectAction->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(user->sawTitle(title), 30000);
    const ModalUser::Box box = user->box(title);
    QCOMPARE(box.text, text);
    QVERIFY2(box.informative.contains(reason), qPrintable(box.informative + QStringLiteral(" / ") + reason));
    QVERIFY(!AppManager::st.gcuConnected);
    QCOMPARE(gui()->statusBarWidget->connectionLabel->text(), QStringLiteral("OFF"));
}

// No backup can be made (a file stands where the GCU's data folder would
// be): the upload goes on, and a box says that no copy was kept, where the
// upload's own result would soon have replaced a note in the status bar.
void TestWindowSays::uploadWithoutBackupSaysSo()
{
    const QString blocker = suite.home(QStringLiteral("Documents/ROD UDAVIZ data/SIM0001"));
    QVERIFY(QDir(blocker).removeRecursively());
    {
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("in the way");
    }
    QVERIFY_CONNECTED(gui());
    const GearboxDescriptor *gearbox = suite.app()->selectedGearbox();
    suite.app()->setSelectedGeneration(gearbox->generalConfData.generations.firstKey());
    StatusMessages messages(gui()->statusBar());

    shotName = QStringLiteral("upload-without-backup");
    gui()->sendAction->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(user->sawTitle(QStringLiteral("Backup not written")), 30000);
    const QString said = user->box(QStringLiteral("Backup not written")).text;
    QVERIFY2(said.startsWith(QStringLiteral("The configuration being uploaded was not backed up: ")), qPrintable(said));
    QVERIFY2(said.contains(QStringLiteral("The upload goes on")), qPrintable(said));
    QTRY_VERIFY_WITH_TIMEOUT(messages.saw(QStringLiteral("Configuration upload successful!")), 30000);
    QFile::remove(blocker);
}

// The GCU is pulled while the template is written: the upload ends with the
// link, naming it, and nothing goes on saying that it uploads.
void TestWindowSays::pulledMidUploadEndsTheUpload()
{
    QVERIFY_CONNECTED(gui());
    const GearboxDescriptor *gearbox = suite.app()->selectedGearbox();
    suite.app()->setSelectedGeneration(gearbox->generalConfData.generations.firstKey());
    suite.sim()->call([](GcuSimulator &gcu) { gcu.setNoAnswer(Command::kWriteConfiguration); });
    StatusMessages messages(gui()->statusBar());

    gui()->sendAction->trigger();
    QVERIFY(messages.saw(QStringLiteral("Uploading configuration...")));
    QTRY_VERIFY_WITH_TIMEOUT(suite.app()->runningSendProcedure()
                                 && suite.app()->runningSendProcedure()->currentState() == 2,
                             10000);
    QPointer<ProcedureSendConfig> procedure = suite.app()->runningSendProcedure();
    shotName = QStringLiteral("pulled-mid-upload");
    suite.sim()->unplug();
    QTRY_VERIFY_WITH_TIMEOUT(user->sawTitle(QStringLiteral("Connection lost")), 30000);
    // By the time the user reads that the link is lost, the upload is over.
    QVERIFY(!gui()->sendProcedureRunning());
    QTRY_VERIFY(procedure.isNull());
    QVERIFY(!suite.app()->runningSendProcedure());
    QVERIFY(gui()->statusBar()->currentMessage() != QLatin1String("Uploading configuration..."));
    const QStringList failed = messages.matching(QStringLiteral("Upload failed: "));
    QCOMPARE(failed.size(), 1);
    QVERIFY2(failed.first().startsWith(QStringLiteral("Upload failed: lost connection to the GCU")),
             qPrintable(failed.first()));
    QVERIFY2(!messages.saw(QStringLiteral("timeout")), qPrintable(messages.all()));
    // The GCU may be left without its configuration: that is said in a box.
    QVERIFY(user->sawTitle(QStringLiteral("Configuration upload failed")));
    shot(QStringLiteral("pulled-mid-upload-after"));
}

// A configuration loaded from a file while connected stops live tuning: the
// status bar and the maps say so and how to resume, also once reconnected to
// that GCU, until the configuration is sent.
void TestWindowSays::fileLoadSaysLiveTuningIsOff()
{
    gui()->showMainArea();
    // A file of this gearbox that the GCU will not hold (another description).
    const QString file = suite.home(QStringLiteral("tuned.gcu"));
    suite.app()->generalConf()->setDescription(QStringLiteral("Tuned at the track"));
    suite.app()->saveConfigToFile(file);
    QVERIFY(QFile::exists(file));
    suite.app()->generalConf()->setDescription(QString());
    QVERIFY_CONNECTED(gui());
    // A GCU that holds no configuration is tuned live once it is sent one.
    gui()->sendAction->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(AppManager::st.liveTuningEnabled, 60000);
    StatusBarWidget *bar = gui()->statusBarWidget;
    QLabel *note = bar->findChild<QLabel *>(QStringLiteral("liveTuningNote"));
    QVERIFY(note);
    QVERIFY(!note->isVisible());
    const auto openFirstMap = [this] {
        MapDockWidget *dock = gui()->mapDataWidget->mapDocks.first();
        dock->toggleView(true);
        return dock->mapWidget;
    };
    MapWidget *map = openFirstMap();
    QTRY_VERIFY(map->liveTuningLabel->isVisible());
    QVERIFY(map->liveTuningLabel->text().startsWith(QStringLiteral("[x:")));

    StatusMessages messages(gui()->statusBar());
    suite.app()->loadConfigFromFilePath(file);

    QVERIFY(AppManager::st.gcuConnected);
    QVERIFY(!AppManager::st.liveTuningEnabled);
    QCOMPARE(bar->connectionLabel->text(), QStringLiteral("ON"));
    QTRY_VERIFY(note->isVisible());
    QCOMPARE(note->text(), QStringLiteral("Live tuning OFF - send or download"));
    const QStringList said = messages.matching(QStringLiteral("Live tuning switched off"));
    QCOMPARE(said.size(), 1);
    QVERIFY2(said.first().contains(QStringLiteral("Send or download"))
                 && !said.first().contains(QStringLiteral("reconnect")),
             qPrintable(said.first()));
    map = openFirstMap();
    QTRY_VERIFY(map->liveTuningLabel->isVisible());
    QCOMPARE(map->liveTuningLabel->text(), QStringLiteral("Live tuning OFF - send or download"));
    QTest::qWait(200);
    shot(QStringLiteral("live-tuning-off-after-file"));

    // Reconnected, the GCU still does not hold the file's configuration:
    // the notes stay. Sent, the maps are tuned live again and the notes go.
    QVERIFY(disconnectFromDeviceMenu(gui()));
    QVERIFY(!note->isVisible());
    QVERIFY(!map->liveTuningLabel->isVisible());
    QVERIFY_CONNECTED(gui());
    QVERIFY(!AppManager::st.liveTuningEnabled);
    QTRY_VERIFY_WITH_TIMEOUT(note->isVisible(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(map->liveTuningLabel->isVisible(), 30000);
    QCOMPARE(map->liveTuningLabel->text(), QStringLiteral("Live tuning OFF - send or download"));
    gui()->sendAction->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(messages.contains(QStringLiteral("Configuration upload successful!")), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(AppManager::st.liveTuningEnabled, 30000);
    QVERIFY(!note->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(map->liveTuningLabel->text().startsWith(QStringLiteral("[x:")), 30000);
}

// The map descriptions beside the program are gone: a configuration with
// maps is refused with a box naming the missing file, and the model without
// its maps is not saved.
void TestWindowSays::undescribedMapsAreRefused()
{
    const QString file = suite.home(QStringLiteral("with-maps.gcu"));
    suite.app()->saveConfigToFile(file);
    QVERIFY(QFile::exists(file));
    const QString maps = QCoreApplication::applicationDirPath() + QStringLiteral("/JSON/maps.json");
    QVERIFY(QFile::remove(maps));
    const auto restore = qScopeGuard([] { placeMapDescriptions(); });
    // A program started without them.
    QVERIFY(suite.start(QStringLiteral("ZF 8HP")));
    gui()->showMainArea();

    shotName = QStringLiteral("maps-undescribed-open");
    suite.app()->loadConfigFromFilePath(file);
    QTRY_VERIFY(user->sawTitle(QStringLiteral("Map descriptions missing")));
    const QString said = user->box(QStringLiteral("Map descriptions missing")).text;
    QVERIFY2(said.contains(QDir::toNativeSeparators(maps) + QStringLiteral("\" is missing")), qPrintable(said));
    QCOMPARE(suite.app()->selectedGearbox()->name, QStringLiteral("ZF 8HP"));

    shotName = QStringLiteral("maps-undescribed-save");
    const QString without = suite.home(QStringLiteral("without-maps.gcu"));
    suite.app()->saveConfigToFile(without);
    QTRY_VERIFY(user->sawTitle(QStringLiteral("Save configuration")));
    QVERIFY(!QFile::exists(without));
    const QString saveSaid = user->box(QStringLiteral("Save configuration")).text;
    QVERIFY2(saveSaid.contains(QStringLiteral("its maps cannot be described")), qPrintable(saveSaid));
}

// A message in the status bar (a refusal of the GCU, where a log went)
// stands beside the live values, never in their place; cut to the room
// left, it gives its whole text as the tooltip.
void TestWindowSays::messagesLeaveTheLiveValuesInSight()
{
    StatusBarWidget *bar = gui()->statusBarWidget;
    const auto liveValuesShown = [bar] {
        for (QLabel *value : bar->liveValueLabels)
            if (!value->isVisible())
                return false;
        return bar->clutchBox->isVisible();
    };
    // What the bar showed the moment each message came, whenever the test looks.
    struct Seen {
        QString message;
        bool liveValuesShown;
        QString shown;
        QString tip;
    };
    QList<Seen> seen;
    connect(bar, &QStatusBar::messageChanged, this, [&](const QString &message) {
        if (!message.isEmpty())
            seen << Seen{message, liveValuesShown(), bar->shownMessage(), bar->messageTip()};
    });
    const auto seenStarting = [&seen](const QString &head) {
        for (const Seen &s : seen)
            if (s.message.startsWith(head))
                return s;
        return Seen{};
    };

    QVERIFY_CONNECTED(gui());
    // A GCU that holds no configuration is tuned live once it is sent one.
    gui()->sendAction->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(AppManager::st.liveTuningEnabled, 60000);
    gui()->startLoggerAction->trigger();
    QVERIFY(gui()->startLoggerAction->isChecked());
    QTRY_VERIFY(liveValuesShown());

    // The GCU refuses a live input change.
    suite.sim()->call([](GcuSimulator &gcu) { gcu.setInputParamsRefused(true); });
    IoTunerSetInputParamReq change;
    change.set_inputid(1);
    change.set_paramid(uint32_t(ParamIdDictionary::lookup(QStringLiteral("Analog Inputs"), 1005)));
    change.set_value(7);
    QCoreApplication::postEvent(suite.app()->link(), new EventIoTunerSetInputParamReq(change));
    QTRY_VERIFY_WITH_TIMEOUT(!seenStarting(QStringLiteral("GCU refused")).message.isEmpty(), 30000);
    const Seen refusal = seenStarting(QStringLiteral("GCU refused"));
    QVERIFY2(refusal.liveValuesShown, qPrintable(refusal.message));
    QVERIFY(!refusal.shown.isEmpty());
    if (bar->currentMessage() == refusal.message) {
        QVERIFY(liveValuesShown());
        QVERIFY(bar->messageLabel->isVisible());
        QVERIFY(bar->messageLabel->width() >= StatusBarWidget::MessageMinimumWidth);
        QVERIFY(bar->messageLabel->geometry().left() > bar->clutchBox->geometry().right());
        shot(QStringLiteral("refusal-beside-live-values"));
    }

    // The log file closes: where it went, whole in the tooltip.
    gui()->startLoggerAction->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!seenStarting(QStringLiteral("Log saved: ")).message.isEmpty(), 30000);
    const Seen saved = seenStarting(QStringLiteral("Log saved: "));
    QVERIFY(saved.liveValuesShown);
    QVERIFY2(saved.shown.startsWith(QStringLiteral("Log saved: ")), qPrintable(saved.shown));
    QCOMPARE(saved.tip, saved.message);
    if (bar->currentMessage() == saved.message) {
        QVERIFY(liveValuesShown());
        {
            MessageLabel *label = bar->messageLabel;
            QHelpEvent help(QEvent::ToolTip, label->rect().center(), label->mapToGlobal(label->rect().center()));
            QApplication::sendEvent(label, &help);
            QTRY_COMPARE(QToolTip::text(), saved.message);
        }
        shot(QStringLiteral("log-saved-beside-live-values"));
        QToolTip::hideText();
    }
}

void TestWindowSays::fullDiskIsSaidAtOnce_data()
{
    QTest::addColumn<bool>("candump");
    QTest::addColumn<bool>("fullFromTheStart");
    QTest::newRow("log") << false << false;
    QTest::newRow("log, disk full at the start") << false << true;
    QTest::newRow("CAN dump") << true << false;
}

// The disk fills up while a log or a CAN dump is written: the user is told at
// once which file, why and where it ends, the run goes on on screen, the file
// ends with a whole line, and it is never called saved.
void TestWindowSays::fullDiskIsSaidAtOnce()
{
    QFETCH(bool, candump);
    QFETCH(bool, fullFromTheStart);
    const QString kind = candump ? QStringLiteral("CAN dump") : QStringLiteral("Log");
    const QString boxTitle = kind + QStringLiteral(" file error");
    StatusMessages told(gui()->statusBar());
    QVERIFY_CONNECTED(gui());

    const auto shownSoFar = [&] { return recordingShown(candump); };
    const auto filePath = [&] { return recordingPath(candump); };

    if (fullFromTheStart)
        fullDisk.reset(new FileSizeLimit(0));
    const QString shots = QStringLiteral("full-disk-%1%2").arg(candump ? QStringLiteral("candump") : QStringLiteral("log"),
                                                               fullFromTheStart ? QStringLiteral("-at-start") : QString());
    shotName = shots;
    startRecording(candump);
    if (QTest::currentTestFailed())
        return;
    // The dump's file opens when the GCU confirms the start.
    QTRY_VERIFY_WITH_TIMEOUT(recordingOpen(candump), 30000);
    const QString path = filePath();
    if (!fullFromTheStart) {
        // Some of it reaches the disk; then the disk has room for part of a line.
        QTRY_VERIFY_WITH_TIMEOUT(holdsValues(path, candump), 30000);
        fullDisk.reset(new FileSizeLimit(QFileInfo(path).size() + 20));
    }
    QVERIFY(fullDisk->set());

    // Told at once, while the run goes on.
    QTRY_VERIFY_WITH_TIMEOUT(user->sawTitle(boxTitle), 30000);
    QVERIFY(candump ? gui()->candumpWidget->isDumping() : logger()->isStarted());
    const QString said = user->box(boxTitle).text;
    const QString shownPath = QDir::toNativeSeparators(path);
    QVERIFY2(said.startsWith(QStringLiteral("The %1 file %2 could not be written: the file would be larger than "
                                            "this disk or system allows.")
                                 .arg(candump ? QStringLiteral("CAN dump") : QStringLiteral("log"), shownPath)),
             qPrintable(said));
    // 20 answers, or a second of frames, later.
    const double shownAtTheBox = shownSoFar();
    QTRY_VERIFY_WITH_TIMEOUT(shownSoFar() > shownAtTheBox + (candump ? 1.0 : 20.0), 30000);
    QVERIFY(!told.saw(QStringLiteral("%1 saved: ").arg(kind)));

    // Stopped: never "saved"; the file ends where the user was told, on a whole line.
    stopRecording(candump);
    QTRY_VERIFY_WITH_TIMEOUT(told.saw(QStringLiteral("%1 not saved whole: %2 (").arg(kind, shownPath)), 30000);
    QVERIFY2(!told.saw(QStringLiteral("%1 saved: ").arg(kind)), qPrintable(told.all()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    if (fullFromTheStart) {
        QVERIFY(content.isEmpty());
        QVERIFY2(said.contains(QStringLiteral("\n\nThe file is empty.\n\n")), qPrintable(said));
    } else {
        QVERIFY(content.endsWith('\n'));
        const QList<QByteArray> lines = content.left(content.size() - 1).split('\n');
        const QByteArray last = lines.last();
        const double at = candump ? last.mid(1, last.indexOf(')') - 1).toDouble() : last.split(';').value(1).toDouble() / 1000;
        const QString where = candump ? QStringLiteral("It ends with the frame at %1 s GCU time (%2 lines, %3 bytes), "
                                                       "its last line whole.")
                                      : QStringLiteral("It ends with the values at %1 s of the run (%2 lines, %3 "
                                                       "bytes), its last line whole.");
        QVERIFY2(said.contains(where.arg(QString::number(at, 'f', 3)).arg(lines.size()).arg(content.size())),
                 qPrintable(said + QStringLiteral("\nlast line: ") + QString::fromLatin1(last)));
    }
    QVERIFY(said.endsWith(QStringLiteral("but nothing more of it is saved.")));
    shot(shots + QStringLiteral("-stopped"));
}

void TestWindowSays::removedRecordingIsKept_data()
{
    QTest::addColumn<bool>("candump");
    QTest::addColumn<QString>("removal");
    QTest::newRow("log, data folder removed") << false << "folder";
    QTest::newRow("CAN dump, data folder removed") << true << "folder";
    QTest::newRow("log, another file in its place") << false << "replaced";
    QTest::newRow("CAN dump, another file in its place") << true << "replaced";
    QTest::newRow("log, data folder removed, a file in its way") << false << "blocked";
    QTest::newRow("CAN dump, data folder removed, a file in its way") << true << "blocked";
    QTest::newRow("log, a link that leads nowhere in its place") << false << "link";
    QTest::newRow("CAN dump, a link that leads nowhere in its place") << true << "link";
    QTest::newRow("log, data folder replaced by a link that leads nowhere") << false << "folder link";
    QTest::newRow("CAN dump, data folder replaced by a link that leads nowhere") << true << "folder link";
    QTest::newRow("log, data folder removed, the disk fills while it is written again") << false << "fills";
    QTest::newRow("CAN dump, data folder removed, the disk fills while it is written again") << true << "fills";
}

// A cleaning tool or a synced folder takes the data folder (or the file)
// away while a log run or a CAN dump is recorded. The user is told at once;
// all that was recorded is written again at its path (beside the other file
// or the link that took it, in a folder beside a link that took the data
// folder's place), the recording goes on there, and the stop says where it
// was saved. Where it cannot be written again, the user is told that too, and
// it is never called saved; where only part of it fits, that part is kept,
// to its last whole line, and the user is told where it ends.
void TestWindowSays::removedRecordingIsKept()
{
    QFETCH(bool, candump);
    QFETCH(QString, removal);
    const QString kind = candump ? QStringLiteral("CAN dump") : QStringLiteral("Log");
    const QString what = candump ? QStringLiteral("CAN dump file") : QStringLiteral("log file");
    const QString recording = candump ? QStringLiteral("dump") : QStringLiteral("run");
    StatusMessages told(gui()->statusBar());
    QVERIFY_CONNECTED(gui());
    startRecording(candump);
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY_WITH_TIMEOUT(recordingOpen(candump), 30000);
    const QString path = recordingPath(candump);
    QTRY_VERIFY_WITH_TIMEOUT(holdsValues(path, candump), 30000);
    const auto contentOf = [](const QString &name) {
        QFile file(name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray before = contentOf(path);
    QVERIFY(before.endsWith('\n'));

    const QString dataFolder = suite.home(QStringLiteral("Documents/ROD UDAVIZ data"));
    const QByteArray othersFile = "someone else's file\n";
    const auto writeFile = [](const QString &name, const QByteArray &content) {
        QFile file(name);
        return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
    };
    const QString nowhere = suite.home(QStringLiteral("gone/x"));
    const QString besideLink = dataFolder + QStringLiteral("-1");
    // The next test finds the data folder as it was.
    const auto restore = qScopeGuard([dataFolder, besideLink] {
        if (QFileInfo(dataFolder).isFile() || QFileInfo(dataFolder).isSymLink())
            QFile::remove(dataFolder);
        QDir(besideLink).removeRecursively();
        QDir().mkpath(dataFolder);
    });
    if (removal == QLatin1String("replaced")) {
        QVERIFY(QFile::remove(path));
        QVERIFY(writeFile(path, othersFile));
    } else if (removal == QLatin1String("link")) {
        QVERIFY(QFile::remove(path));
        QCOMPARE(::symlink(QFile::encodeName(nowhere).constData(), QFile::encodeName(path).constData()), 0);
    } else if (removal == QLatin1String("folder link")) {
        QVERIFY(QDir(dataFolder).removeRecursively());
        QCOMPARE(::symlink(QFile::encodeName(nowhere).constData(), QFile::encodeName(dataFolder).constData()), 0);
    } else if (removal == QLatin1String("fills")) {
        // Room for a log's channel names and half its lines, once its folder
        // is gone: both at one stroke, before the recording writes again.
        const qint64 header = candump ? 0 : before.indexOf('\n', before.indexOf('\n') + 1) + 1;
        fullDisk.reset(new FileSizeLimit(header + (before.size() - header) / 2));
        QVERIFY(fullDisk->set());
        QVERIFY(QDir(dataFolder).removeRecursively());
    } else {
        QVERIFY(QDir(dataFolder).removeRecursively());
        QVERIFY(!QFileInfo::exists(path));
        if (removal == QLatin1String("blocked"))
            QVERIFY(writeFile(dataFolder, othersFile));
    }
    const QString shots = QStringLiteral("removed-%1-%2").arg(candump ? QStringLiteral("candump") : QStringLiteral("log"),
                                                              QString(removal).replace(QLatin1Char(' '), QLatin1Char('-')));
    shotName = shots;

    // Told at once, while the recording goes on.
    const bool fails = removal == QLatin1String("blocked") || removal == QLatin1String("fills");
    // Another file or a link at its path is named as such; a folder made a link is a removal.
    const bool replaced = removal == QLatin1String("replaced") || removal == QLatin1String("link");
    const QString title = kind + (fails       ? QStringLiteral(" file error")
                                  : replaced ? QStringLiteral(" file replaced")
                                             : QStringLiteral(" file removed"));
    QTRY_VERIFY_WITH_TIMEOUT(user->sawTitle(title), 30000);
    QVERIFY(candump ? gui()->candumpWidget->isDumping() : logger()->isStarted());
    const QString said = user->box(title).text;
    const QString shownPath = QDir::toNativeSeparators(path);
    const double shownAtTheBox = recordingShown(candump);
    QTRY_VERIFY_WITH_TIMEOUT(recordingShown(candump) > shownAtTheBox + (candump ? 1.0 : 20.0), 30000);
    stopRecording(candump);

    if (removal == QLatin1String("blocked")) {
        QVERIFY2(said.startsWith(QStringLiteral("The %1 %2 could not be written: it was removed while it was being "
                                                "written, and it could not be written again: the folder ")
                                     .arg(what, shownPath)),
                 qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("%1 is a file, not a folder.\n\nNothing of it is on the disk.")
                                   .arg(QDir::toNativeSeparators(dataFolder))),
                 qPrintable(said));
        QTRY_VERIFY_WITH_TIMEOUT(told.saw(QStringLiteral("%1 not saved whole: %2 (").arg(kind, shownPath)), 30000);
        QVERIFY2(!told.saw(QStringLiteral("%1 saved: ").arg(kind)), qPrintable(told.all()));
        QCOMPARE(contentOf(dataFolder), othersFile);
        return;
    }
    if (removal == QLatin1String("fills")) {
        // What fitted is kept, to its last whole line, and the box says where it ends.
        const QByteArray content = contentOf(path);
        QVERIFY(content.endsWith('\n'));
        QVERIFY2(content.size() > 0 && content.size() < before.size(), qPrintable(QString::number(content.size())));
        QVERIFY(before.startsWith(content));
        const QList<QByteArray> lines = content.left(content.size() - 1).split('\n');
        const QByteArray last = lines.last();
        const double at = candump ? last.mid(1, last.indexOf(')') - 1).toDouble() : last.split(';').value(1).toDouble() / 1000;
        const QString where = candump ? QStringLiteral("It ends with the frame at %1 s GCU time (%2 lines, %3 bytes), "
                                                       "its last line whole.")
                                      : QStringLiteral("It ends with the values at %1 s of the run (%2 lines, %3 "
                                                       "bytes), its last line whole.");
        const QString expected
            = QStringLiteral("The %1 %2 could not be written: it was removed while it was being written, and only part "
                             "of it could be written again: the file would be larger than this disk or system allows."
                             "\n\n%3\n\n%4")
                  .arg(what, shownPath, where.arg(QString::number(at, 'f', 3)).arg(lines.size()).arg(content.size()),
                       candump ? QStringLiteral("The dump goes on in its window, but nothing more of it is saved.")
                               : QStringLiteral("The run goes on on screen, but nothing more of it is saved."));
        QVERIFY2(said == expected, qPrintable(said + QStringLiteral("\n--- expected:\n") + expected));
        QTRY_VERIFY_WITH_TIMEOUT(told.saw(QStringLiteral("%1 not saved whole: %2 (").arg(kind, shownPath)), 30000);
        QVERIFY2(!told.saw(QStringLiteral("%1 saved: ").arg(kind)), qPrintable(told.all()));
        QCOMPARE(contentOf(path), content);
        shot(shots + QStringLiteral("-stopped"));
        return;
    }

    // Another file or a link in its place is left as it is; the recording
    // goes beside it, or in a folder beside a link in the data folder's place.
    const QString beside = QFileInfo(path).absolutePath() + QLatin1Char('/') + QFileInfo(path).completeBaseName()
                           + QStringLiteral("-1.") + QFileInfo(path).suffix();
    QString kept = path;
    QString expected = QStringLiteral("The %1 %2 was removed while the %3 was being recorded. Its folder was gone as "
                                      "well and was made again.\n\nAll the %3 had recorded was written back to it, and "
                                      "the %3 goes on being saved there.")
                           .arg(what, shownPath, recording);
    if (removal == QLatin1String("replaced") || removal == QLatin1String("link")) {
        kept = beside;
        const bool link = removal == QLatin1String("link");
        expected = QStringLiteral("The %1 %2 was replaced by %3 while the %4 was being recorded. That %5 was left as it "
                                  "is.\n\nAll the %4 had recorded was written to %6, and the %4 goes on being saved "
                                  "there.")
                       .arg(what, shownPath,
                            link ? QStringLiteral("a link to %1, which leads nowhere").arg(QDir::toNativeSeparators(nowhere))
                                 : QStringLiteral("another file"),
                            recording, link ? QStringLiteral("link") : QStringLiteral("file"),
                            QDir::toNativeSeparators(kept));
    } else if (removal == QLatin1String("folder link")) {
        kept = besideLink + path.mid(dataFolder.size());
        expected = QStringLiteral("The %1 %2 was removed while the %3 was being recorded, and its folder %4 was replaced "
                                  "by a link to %5, which leads to no folder. That link was left as it is.\n\nAll the %3 "
                                  "had recorded was written to %6, in a folder made beside the link, and the %3 goes on "
                                  "being saved there.")
                       .arg(what, shownPath, recording, QDir::toNativeSeparators(dataFolder),
                            QDir::toNativeSeparators(nowhere), QDir::toNativeSeparators(kept));
    }
    QCOMPARE(said, expected);
    QTRY_VERIFY_WITH_TIMEOUT(told.saw(QStringLiteral("%1 saved: %2").arg(kind, QDir::toNativeSeparators(kept))),
                             30000);
    QVERIFY2(!told.saw(QStringLiteral("not saved")), qPrintable(told.all()));
    if (removal == QLatin1String("replaced"))
        QCOMPARE(contentOf(path), othersFile);
    // A link is left as it is, and nothing is made where it leads.
    if (removal == QLatin1String("link") || removal == QLatin1String("folder link")) {
        const QString link = removal == QLatin1String("link") ? path : dataFolder;
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(QFile::symLinkTarget(link), nowhere);
        QVERIFY(!QFileInfo::exists(nowhere));
        QVERIFY(!QFileInfo::exists(QFileInfo(nowhere).absolutePath()));
    }
    // All of it: what it held before, and the rest of the recording after.
    const QByteArray content = contentOf(kept);
    QVERIFY(content.startsWith(before));
    QVERIFY(content.endsWith('\n'));
    QVERIFY(content.size() > before.size());
    if (!candump)
        QCOMPARE(content.count('\n'), logger()->getLoggable(0)->samples->size() + 2);
    shot(shots + QStringLiteral("-stopped"));
}

void TestWindowSays::changedRecordingIsKept_data()
{
    QTest::addColumn<bool>("candump");
    QTest::addColumn<QString>("change");
    QTest::newRow("log, overwritten by a copy") << false << "overwritten";
    QTest::newRow("CAN dump, overwritten by a copy") << true << "overwritten";
    QTest::newRow("log, emptied by a log-rotation tool") << false << "emptied";
    QTest::newRow("CAN dump, emptied by a log-rotation tool") << true << "emptied";
    QTest::newRow("log, its start overwritten, its size kept") << false << "start";
    QTest::newRow("CAN dump, its start overwritten, its size kept") << true << "start";
}

// Another program overwrites or empties a log or CAN dump file in place
// while it is recorded (a copy over it, a log-rotation tool, a write over its
// start). The user is told at once which file and what happened; that file
// is left as the other program made it, nothing more is written into it; the
// recording goes on beside it, whole from there on (a log's channel names
// first, so that the log viewer reads it), and the lines that went with the
// file are said to be lost. It is never called saved.
void TestWindowSays::changedRecordingIsKept()
{
    QFETCH(bool, candump);
    QFETCH(QString, change);
    const QString kind = candump ? QStringLiteral("CAN dump") : QStringLiteral("Log");
    const QString what = candump ? QStringLiteral("CAN dump file") : QStringLiteral("log file");
    const QString recording = candump ? QStringLiteral("dump") : QStringLiteral("run");
    StatusMessages told(gui()->statusBar());
    QVERIFY_CONNECTED(gui());
    startRecording(candump);
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY_WITH_TIMEOUT(recordingOpen(candump), 30000);
    const QString path = recordingPath(candump);
    QTRY_VERIFY_WITH_TIMEOUT(holdsValues(path, candump), 30000);
    const auto contentOf = [](const QString &name) {
        QFile file(name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    // What it held when the other program came.
    const QByteArray before = contentOf(path);
    QVERIFY(before.endsWith('\n'));
    const QByteArray othersFile = "a file copied over it, line one\nline two\n";
    const QByteArray othersStart = "XXXX";
    {
        QFile other(path);
        if (change == QLatin1String("start")) {
            QVERIFY(other.open(QIODevice::ReadWrite)); // as dd conv=notrunc does
            QCOMPARE(other.write(othersStart), qint64(othersStart.size()));
        } else {
            QVERIFY(other.open(QIODevice::WriteOnly)); // as cp and ": >" do: emptied first
            if (change == QLatin1String("overwritten"))
                QCOMPARE(other.write(othersFile), qint64(othersFile.size()));
        }
    }
    // The next test finds the data folder as it was: empty.
    const QString dataFolder = suite.home(QStringLiteral("Documents/ROD UDAVIZ data"));
    const auto restore = qScopeGuard([dataFolder] {
        QDir(dataFolder).removeRecursively();
        QDir().mkpath(dataFolder);
    });
    shotName = QStringLiteral("changed-%1-%2").arg(candump ? QStringLiteral("candump") : QStringLiteral("log"), change);

    const QString title = kind + QStringLiteral(" file changed");
    QTRY_VERIFY_WITH_TIMEOUT(user->sawTitle(title), 30000);
    QVERIFY(candump ? gui()->candumpWidget->isDumping() : logger()->isStarted());
    const QString said = user->box(title).text;
    const double shownAtTheBox = recordingShown(candump);
    QTRY_VERIFY_WITH_TIMEOUT(recordingShown(candump) > shownAtTheBox + (candump ? 1.0 : 20.0), 30000);
    stopRecording(candump);
    const QString kept = QFileInfo(path).absolutePath() + QLatin1Char('/') + QFileInfo(path).completeBaseName()
                         + QStringLiteral("-1.") + QFileInfo(path).suffix();
    const QString shownKept = QDir::toNativeSeparators(kept);
    QTRY_VERIFY_WITH_TIMEOUT(told.saw(QStringLiteral("%1 not saved whole: %2 (").arg(kind, shownKept)), 30000);
    QVERIFY2(!told.saw(QStringLiteral("%1 saved: ").arg(kind)), qPrintable(told.all()));

    // The other program's file as it made it: not a byte more. Over its
    // start only, the lines written until it was noticed stay in it.
    const QByteArray found = contentOf(path);
    if (change == QLatin1String("start")) {
        QVERIFY(found.startsWith(othersStart + before.mid(othersStart.size())));
        QVERIFY(found.endsWith('\n'));
        QVERIFY(!found.contains('\0'));
    } else {
        QCOMPARE(found, change == QLatin1String("overwritten") ? othersFile : QByteArray());
    }
    // Which lines went with it: every data line it held.
    const QByteArray heldBytes = change == QLatin1String("start") ? found : before;
    const QList<QByteArray> held = heldBytes.left(heldBytes.size() - 1).split('\n');
    const QList<QByteArray> header = before.split('\n').mid(0, candump ? 0 : 2);
    const int headerLines = header.size();
    const auto markOf = [candump](const QByteArray &line) {
        return candump ? line.mid(1, line.indexOf(')') - 1).toDouble() : line.split(';').value(1).toDouble() / 1000;
    };
    const int lost = held.size() - headerLines;
    QVERIFY(lost > 0);
    const QString from = QString::number(markOf(held.at(headerLines)), 'f', 3);
    const QString to = QString::number(markOf(held.last()), 'f', 3);
    QString how = QStringLiteral("was emptied by another program while the %1 was being recorded.").arg(recording);
    QString gone = QStringLiteral("are lost: they were in that file, and no copy of them is left.");
    QString stopSaid = QStringLiteral("%1 lines it had recorded were lost when another program emptied %2")
                           .arg(lost)
                           .arg(QDir::toNativeSeparators(path));
    if (change == QLatin1String("overwritten")) {
        how = QStringLiteral("was overwritten by another program while the %1 was being recorded: it holds %2 bytes "
                             "that are not the %1's.")
                  .arg(recording)
                  .arg(othersFile.size());
        stopSaid.replace(QStringLiteral("emptied"), QStringLiteral("overwrote"));
    } else if (change == QLatin1String("start")) {
        how = QStringLiteral("had its start overwritten by another program while the %1 was being recorded.").arg(recording);
        gone = QStringLiteral("are left in that file as the other program left it; no other copy of them is kept.");
        stopSaid = QStringLiteral("%1 lines it had recorded were left in %2 when another program overwrote its start")
                       .arg(lost)
                       .arg(QDir::toNativeSeparators(path));
    }
    const QString goesOn
        = candump ? QStringLiteral("Every frame the dump records from now on is written to %1, and the dump goes on being saved "
                                   "there.\n\nThe %2 frames it had recorded, from %3 s to %4 s GCU time, %5")
                        .arg(shownKept)
                        .arg(lost)
                        .arg(from, to, gone)
                  : QStringLiteral("The run's channel names and all it records from now on are written to %1, and the "
                                   "run goes on being saved there.\n\nThe %2 lines of values it had recorded, from %3 s to "
                                   "%4 s of the run, %5")
                        .arg(shownKept)
                        .arg(lost)
                        .arg(from, to, gone);
    QCOMPARE(said, QStringLiteral("The %1 %2 %3 That file was left as it is.\n\n%4")
                       .arg(what, QDir::toNativeSeparators(path), how, goesOn));
    QVERIFY2(told.saw(stopSaid), qPrintable(told.all()));

    // Beside it, whole from there on: what came after the lost lines.
    const QByteArray content = contentOf(kept);
    QVERIFY(content.endsWith('\n'));
    QVERIFY(!content.contains('\0'));
    const QList<QByteArray> lines = content.left(content.size() - 1).split('\n');
    QVERIFY(lines.size() > headerLines);
    QVERIFY2(markOf(lines.at(headerLines)) > markOf(held.last()), lines.at(headerLines).constData());
    if (!candump) {
        QCOMPARE(lines.mid(0, headerLines), header);
        // Every answer is in one file or the other, or said to be lost.
        QCOMPARE(lines.size() - headerLines + lost, logger()->getLoggable(0)->samples->size());
        // The log viewer reads it whole.
        LogContainer viewer;
        QVERIFY(viewer.readFile(kept));
        QVERIFY2(viewer.problemText().isEmpty(), qPrintable(viewer.problemText()));
        QCOMPARE(viewer.times.size(), lines.size() - headerLines);
    }
    shot(QStringLiteral("changed-%1-%2-stopped").arg(candump ? QStringLiteral("candump") : QStringLiteral("log"), change));
}

void TestWindowSays::otherProgramsChangesAreNamed_data()
{
    OtherProgram::addRecordingRows();
}

// Another program, run as a process of its own, changes a log or CAN dump
// file while it is recorded: echo appends a line, truncate makes it larger
// or cuts it in half, dd writes six bytes into it past its first 4 KiB (its
// size kept). The box says what was done and what became of the lines, and
// the stop calls saved only a file that holds all the recording as written.
void TestWindowSays::otherProgramsChangesAreNamed()
{
    QFETCH(bool, candump);
    QFETCH(QString, change);
    const OtherProgram::RecordingWords words{candump};
    const QString kind = words.kind();
    const QString what = words.what();
    const QString recording = words.recording();
    const QString time = words.time();
    const int headerLines = candump ? 0 : 2;
    StatusMessages told(gui()->statusBar());
    // The changes need a file of some size: the CAN frames come four times
    // as often as the unit's default, so that a dump has it as soon as a log.
    if (candump)
        suite.sim()->call([](GcuSimulator &gcu) { gcu.canFrameIntervalMs = 5; });
    QVERIFY_CONNECTED(gui());
    startRecording(candump);
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY_WITH_TIMEOUT(recordingOpen(candump), 30000);
    const QString path = recordingPath(candump);
    const QString shownPath = QDir::toNativeSeparators(path);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(path).size() > 12000, 60000);
    const auto contentOf = [](const QString &name) {
        QFile file(name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const auto markOf = [candump](const QByteArray &line) {
        return candump ? line.mid(1, line.indexOf(')') - 1).toDouble() : line.split(';').value(1).toDouble() / 1000;
    };
    const QString dataFolder = suite.home(QStringLiteral("Documents/ROD UDAVIZ data"));
    const auto restore = qScopeGuard([dataFolder] {
        QDir(dataFolder).removeRecursively();
        QDir().mkpath(dataFolder);
    });
    const QByteArray before = contentOf(path);
    const QByteArray edited = OtherProgram::edited();
    const qint64 editAt = before.indexOf('\n', 6000) + 12;
    const bool cut = change == QLatin1String("cut in half");
    const QString shots = QStringLiteral("other-program-%1-%2")
                              .arg(candump ? QStringLiteral("candump") : QStringLiteral("log"),
                                   QString(change).replace(QLatin1Char(' '), QLatin1Char('-')));
    shotName = shots;
    QVERIFY(OtherProgram::change(change, path, cut ? before.size() / 2 : editAt));
    const QByteArray found = contentOf(path);
    const QString title = kind + QStringLiteral(" file changed");
    const QString kept = QFileInfo(path).absolutePath() + QLatin1Char('/') + QFileInfo(path).completeBaseName()
                         + QStringLiteral("-1.") + QFileInfo(path).suffix();
    const QString shownKept = QDir::toNativeSeparators(kept);
    const double shownAtTheChange = recordingShown(candump);
    QTRY_VERIFY_WITH_TIMEOUT(recordingShown(candump) > shownAtTheChange + (candump ? 1.0 : 20.0), 30000);

    if (change == QLatin1String("overwritten past its start")) {
        // Its size and start as written: found only when it is read back
        // whole at the stop. Never called saved; the part changed is named.
        QVERIFY(!user->sawTitle(title));
        stopRecording(candump);
        QTRY_VERIFY_WITH_TIMEOUT(user->sawTitle(title), 30000);
        const QString said = user->box(title).text;
        const QRegularExpressionMatch match
            = QRegularExpression(QStringLiteral("^The %1 %2 was overwritten in part by another program while the %3 was "
                                                "being recorded: some of its lines from ([0-9.]+) s to ([0-9.]+) s %4 are "
                                                "no longer as they were written. That file was left as it is.\n\nThis "
                                                "was found when the %3 ended. The rest of the file is as the %3 recorded "
                                                "it; no other copy of those lines is kept.$")
                                     .arg(what, QRegularExpression::escape(shownPath), recording, time))
                  .match(said);
        QVERIFY2(match.hasMatch(), qPrintable(said));
        const QByteArray line = before.mid(before.lastIndexOf('\n', editAt) + 1);
        const double editedMark = markOf(line.left(line.indexOf('\n')));
        QVERIFY2(match.captured(1).toDouble() <= editedMark && editedMark <= match.captured(2).toDouble(),
                 qPrintable(said));
        QTRY_VERIFY_WITH_TIMEOUT(told.saw(QStringLiteral("%1 not saved whole: %2 (another program overwrote part of it "
                                                         "while it was being written: some of its lines from %3 s to "
                                                         "%4 s are no longer as they were written). ")
                                              .arg(kind, shownPath, match.captured(1), match.captured(2))),
                                 30000);
        QVERIFY2(!told.saw(QStringLiteral("%1 saved: ").arg(kind)), qPrintable(told.all()));
        QCOMPARE(contentOf(path).mid(editAt, edited.size()), edited);
        QVERIFY(!QFileInfo::exists(kept));
        shot(shots + QStringLiteral("-stopped"));
        return;
    }

    QTRY_VERIFY_WITH_TIMEOUT(user->sawTitle(title), 30000);
    QVERIFY(candump ? gui()->candumpWidget->isDumping() : logger()->isStarted());
    const QString said = user->box(title).text;
    stopRecording(candump);
    // That file is left as the other program made it.
    QCOMPARE(contentOf(path), found);
    const QByteArray besides = contentOf(kept);
    QVERIFY(besides.endsWith('\n'));
    const QList<QByteArray> besideLines = besides.left(besides.size() - 1).split('\n');

    if (!cut) {
        // All it was written is still in it: all of it goes on beside it,
        // nothing is lost, and that file is saved whole.
        const bool appended = change == QLatin1String("appended to");
        const QByteArray added = appended ? QByteArray("x\n") : QByteArray(OtherProgram::GrownBy, '\0');
        QVERIFY(found.endsWith(added));
        QVERIFY(besides.startsWith(found.left(found.size() - added.size())));
        QCOMPARE(said, QStringLiteral("The %1 %2 %3 by another program while the %4 was being recorded: it holds all "
                                      "the %4 had written to it, and %5 after that. That file was left as it is.\n\nAll "
                                      "the %4 had recorded was written to %6, and the %4 goes on being saved there.")
                           .arg(what, shownPath,
                                appended ? QStringLiteral("was appended to") : QStringLiteral("was made larger"),
                                recording,
                                appended ? QStringLiteral("2 bytes more") : QStringLiteral("100000 bytes of zeros"),
                                shownKept));
        QTRY_VERIFY_WITH_TIMEOUT(told.saw(QStringLiteral("%1 saved: %2").arg(kind, shownKept)), 30000);
        QVERIFY2(!told.saw(QStringLiteral("not saved")), qPrintable(told.all()));
        if (!candump)
            QCOMPARE(besideLines.size() - headerLines, logger()->getLoggable(0)->samples->size());
        shot(shots + QStringLiteral("-stopped"));
        return;
    }

    // Cut in half: the whole lines before the cut stay in that file as
    // written, the one it went through is left there, not as written; only
    // those after it are lost.
    QCOMPARE(found.size(), before.size() / 2);
    const QList<QByteArray> held = found.left(found.lastIndexOf('\n')).split('\n');
    const int wholeThere = held.size() - headerLines;
    const QRegularExpressionMatch match
        = QRegularExpression(words.cutShortPattern(what, shownPath, shownKept)).match(said);
    QVERIFY2(match.hasMatch(), qPrintable(said));
    const int keptThere = match.captured(1).toInt();
    const int written = match.captured(2).toInt();
    QVERIFY2(keptThere <= wholeThere && keptThere >= wholeThere - (candump ? 40 : 0), qPrintable(said));
    QCOMPARE(match.captured(3).toInt(), keptThere);
    QCOMPARE(match.captured(4), QString::number(markOf(held.at(headerLines)), 'f', 3));
    const int lost = match.captured(7).toInt();
    QCOMPARE(lost, written - wholeThere - (found.endsWith('\n') ? 0 : 1));
    QVERIFY(lost > 0);
    // Beside it: the header, then what came after the lost lines, whole.
    QCOMPARE(besideLines.mid(0, headerLines), before.split('\n').mid(0, headerLines));
    QVERIFY(markOf(besideLines.at(headerLines)) > match.captured(8).toDouble());
    if (!candump)
        QCOMPARE(besideLines.size() - headerLines + written, logger()->getLoggable(0)->samples->size());
    const int leftThere = written - keptThere - lost;
    const QString lostAtStop = leftThere > 0
                                   ? QStringLiteral("%1 lines it had recorded are no longer in it since another program "
                                                    "cut %2 short: %3 lost, %4 left there but not as written (the %5 "
                                                    "before them are left there as written)")
                                         .arg(written - keptThere)
                                         .arg(shownPath)
                                         .arg(lost)
                                         .arg(leftThere)
                                         .arg(keptThere)
                                   : QStringLiteral("%1 lines it had recorded were lost when another program cut %2 short "
                                                    "(the %3 before them are left there as written)")
                                         .arg(written - keptThere)
                                         .arg(shownPath)
                                         .arg(keptThere);
    QTRY_VERIFY_WITH_TIMEOUT(told.saw(QStringLiteral("%1 not saved whole: %2 (%3). ").arg(kind, shownKept, lostAtStop)),
                             30000);
    QVERIFY2(!told.saw(QStringLiteral("%1 saved: ").arg(kind)), qPrintable(told.all()));
    shot(shots + QStringLiteral("-stopped"));
}

void TestWindowSays::noFileIsSaidSo_data()
{
    QTest::addColumn<bool>("candump");
    QTest::addColumn<QString>("obstacle");
    QTest::newRow("log, no permission in its folder") << false << "permission";
    QTest::newRow("CAN dump, no permission in its folder") << true << "permission";
    QTest::newRow("log, a file in the way of the data folder") << false << "file";
}

// No file can be made for a log run or a CAN dump: the user is told that no
// file was made and why (not that some file is empty), the recording goes on
// on screen, and the stop says it was not saved.
void TestWindowSays::noFileIsSaidSo()
{
    QFETCH(bool, candump);
    QFETCH(QString, obstacle);
    const QString kind = candump ? QStringLiteral("CAN dump") : QStringLiteral("Log");
    const QString what = candump ? QStringLiteral("CAN dump file") : QStringLiteral("log file");
    const QString unsaved = candump ? QStringLiteral("The dump goes on in its window, but none of it is saved.")
                                    : QStringLiteral("The run goes on on screen, but none of it is saved.");
    const QString dataFolder = suite.home(QStringLiteral("Documents/ROD UDAVIZ data"));
    const QString folder = dataFolder + QStringLiteral("/SIM0001/") + (candump ? QStringLiteral("Candumps")
                                                                               : QStringLiteral("Logs"));
    QVERIFY(QDir().mkpath(folder));
    const auto restore = qScopeGuard([=] {
        setUnchangeable(folder, false);
        if (QFileInfo(dataFolder).isFile())
            QFile::remove(dataFolder);
        QDir().mkpath(dataFolder);
    });
    if (obstacle == QLatin1String("permission")) {
        QVERIFY2(setUnchangeable(folder, true), "the folder cannot be made unchangeable here");
    } else {
        QVERIFY(QDir(dataFolder).removeRecursively());
        QFile blocker(dataFolder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }
    StatusMessages told(gui()->statusBar());
    QVERIFY_CONNECTED(gui());
    shotName = QStringLiteral("no-file-%1-%2").arg(candump ? QStringLiteral("candump") : QStringLiteral("log"), obstacle);
    startRecording(candump);
    if (QTest::currentTestFailed())
        return;

    const QString title = kind + QStringLiteral(" file error");
    QTRY_VERIFY_WITH_TIMEOUT(user->sawTitle(title), 30000);
    const QString said = user->box(title).text;
    QString expected;
    if (obstacle == QLatin1String("permission")) {
        const QString path = recordingPath(candump);
        QVERIFY(!QFileInfo::exists(path));
        expected = QStringLiteral("The %1 %2 could not be made: there is no permission to write in the folder %3.\n\n%4")
                       .arg(what, QDir::toNativeSeparators(path), QDir::toNativeSeparators(folder), unsaved);
    } else {
        expected = QStringLiteral("No %1 could be made: the folder %2 cannot be made: a file of that name is in the "
                                  "way.\n\n%3")
                       .arg(what, QDir::toNativeSeparators(dataFolder), unsaved);
    }
    QCOMPARE(said, expected);
    // On screen it goes on.
    const double shownAtTheBox = recordingShown(candump);
    QTRY_VERIFY_WITH_TIMEOUT(recordingShown(candump) > shownAtTheBox + (candump ? 1.0 : 20.0), 30000);
    stopRecording(candump);
    QTRY_VERIFY_WITH_TIMEOUT(told.saw(QStringLiteral("%1 not saved: no file could be made (").arg(kind)), 30000);
    QVERIFY2(!told.saw(QStringLiteral("%1 saved: ").arg(kind)), qPrintable(told.all()));
    QVERIFY(QDir(folder).isEmpty());
    shot(QStringLiteral("no-file-%1-%2-stopped").arg(candump ? QStringLiteral("candump") : QStringLiteral("log"), obstacle));
}

// With the adaptation window open the GCU goes: the run in progress says so
// instead of waiting for ever, and every action that needs the GCU says that
// none is connected instead of going on as if it had been done.
void TestWindowSays::adaptationWithoutTheGcu()
{
    QVERIFY_CONNECTED(gui());
    gui()->adaptationAction->trigger();
    AdaptationMenuWidget *menu = gui()->adaptationMenuWidget;
    QVERIFY(menu);
    QVERIFY(QTest::qWaitForWindowExposed(menu, WaitBound::ms()));
    const auto button = [](QWidget *w, const QString &text) -> QPushButton * {
        for (QPushButton *b : w->findChildren<QPushButton *>())
            if (b->text() == text)
                return b;
        return nullptr;
    };
    QLabel *note = menu->connectionNote;
    QVERIFY(note->isHidden());

    // A run starts; the GCU goes while it waits for the ignition.
    AdaptationWidget *run = menu->adaptationWidget;
    button(menu, QStringLiteral("Output Adaptation"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(run->statusText() == QStringLiteral("Turn on ignition"), 30000);
    suite.sim()->unplug();
    QTRY_VERIFY_WITH_TIMEOUT(user->sawTitle(QStringLiteral("Connection lost")), 30000);
    QTRY_COMPARE(gui()->statusBarWidget->connectionLabel->text(), QStringLiteral("OFF"));
    QTRY_COMPARE(run->statusText(), AdaptationWidget::gcuLostText());
    QVERIFY(!run->isPolling());
    QVERIFY(run->isVisible());
    QVERIFY(note->isVisible());
    QTest::qWait(150);
    shot(QStringLiteral("adaptation-gcu-lost"));
    user->forget();
    button(run, QStringLiteral("Close"))->click();
    QTRY_VERIFY(!run->isVisible());
    QTest::qWait(100);
    QVERIFY2(!user->sawTitle(QStringLiteral("Reboot GCU")), qPrintable(user->seen.join(QLatin1Char('\n'))));

    // Each action that needs the GCU says that there is none, and stops there.
    const QString noGcu = AdaptationWidget::noGcuText();
    struct Action {
        QString button;
        QString title;
    };
    for (const Action &a : {Action{QStringLiteral("Erase all DYNAMIC adaptations"), QStringLiteral("Erase adaptation memory")},
                            Action{QStringLiteral("Output Adaptation"), QStringLiteral("Output Adaptation")},
                            Action{QStringLiteral("Static trans Adaptation"), QStringLiteral("Controller Adaptation")}}) {
        user->forget();
        shotName = QStringLiteral("adaptation-no-gcu");
        button(menu, a.button)->click();
        QTRY_VERIFY_WITH_TIMEOUT(user->sawTitle(a.title), 30000);
        QCOMPARE(user->box(a.title).text, noGcu);
        QTest::qWait(100);
        QVERIFY2(!user->sawTitle(QStringLiteral("Reboot GCU")), qPrintable(user->seen.join(QLatin1Char('\n'))));
        QVERIFY(!run->isVisible());
    }
    user->forget();
    QVERIFY(QMetaObject::invokeMethod(gui(), "triggerGcuReset"));
    QVERIFY(user->sawTitle(QStringLiteral("Reboot GCU")));
    QCOMPARE(user->box(QStringLiteral("Reboot GCU")).text, noGcu);
    menu->close();
}

QTEST_MAIN(TestWindowSays)
#include "tst_windowsays.moc"
