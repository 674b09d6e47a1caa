// What the main window tells its user when the GCU goes away, when it refuses
// a request, and when connecting fails: in the real main window run by the
// application core, against the GCU simulator, on a real X server. Every box
// the user is shown and the window before and after the GCU goes are kept as
// screenshots in the build folder's "artifacts" folder, named after the
// screen size.

#include "MainWindowFixture.h"

#include "app/ui/AppManager.h"
#include "comm/CommService.h"
#include "comm/PortEnumerator.h"
#include "gui/ui/FaultStatusWidget.h"
#include "gui/ui/FaultWindow.h"
#include "gui/ui/GUI.h"
#include "gui/ui/StatusBarWidget.h"
#include "io/Io.h"
#include "io/IoContainerExtender.h"
#include "logger/Logger.h"

#include <QAction>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QRegularExpression>
#include <QScreen>
#include <QSerialPort>
#include <QTableWidget>
#include <QTemporaryDir>

#include "commands.pb.h"

namespace {

// The whole screen as the X server shows it, named after the screen size.
void shot(const QString &name)
{
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        ::screenshot(QStringLiteral("windowsays-%1-%2.png").arg(screenName(), name));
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

private:
    GUI *gui() const { return suite.gui(); }
    Logger *logger() const { return suite.app()->findChild<Logger *>(); }

    MainWindowFixture suite;
    std::unique_ptr<ModalUser> user;
    // The next box the user meets is photographed under this name.
    QString shotName;
};

void TestWindowSays::initTestCase()
{
    QVERIFY(suite.prepare());
}

void TestWindowSays::init()
{
    QVERIFY(suite.startSimulator());
    // Plays the user at every message box: notes what it says, photographs
    // it and presses OK.
    user.reset(new ModalUser(20));
    user->answers = {QMessageBox::Ok, QMessageBox::Yes};
    user->onBox = [this](QMessageBox *) {
        if (!shotName.isEmpty()) {
            QTest::qWait(150); // drawn before the picture
            shot(shotName);
            shotName.clear();
        }
    };
    QVERIFY(suite.start(QStringLiteral("DCT GS7")));
    QVERIFY(logger());
}

void TestWindowSays::cleanup()
{
    suite.stop();
    user.reset();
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

    QVERIFY(connectFromDeviceMenu(gui()));
    gui()->startLoggerAction->trigger();
    QVERIFY(gui()->startLoggerAction->isChecked());
    QTRY_VERIFY_WITH_TIMEOUT(allLive(), 30000);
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
    // And so it stays, refresh after refresh.
    QTest::qWait(400);
    QVERIFY2(allGone(), qPrintable(valueOf(StatusBarWidget::FnCurrentGear)));
    QCOMPARE(faults->text(), QStringLiteral("Faults: -"));
    QVERIFY(note() && note()->isVisible());
    const QRegularExpression lastRead(QStringLiteral("last read at \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d"));
    QVERIFY2(lastRead.match(note()->text()).hasMatch(), qPrintable(note()->text()));
    QCOMPARE(faultWindow->faultTable()->rowCount(), 3);
    shot(row + QStringLiteral("-gone"));

    // Connected again: still nothing until samples come, then the values.
    if (unplugged) {
        QVERIFY(suite.startSimulator());
        user->forget();
    }
    QVERIFY(connectFromDeviceMenu(gui()));
    QTRY_COMPARE_WITH_TIMEOUT(faultWindow->faultTable()->rowCount(), 3, 30000);
    QTRY_VERIFY(!note()->isVisible());
    QTest::qWait(300);
    QVERIFY(allGone());
    QVERIFY(!gui()->startLoggerAction->isChecked());
    gui()->startLoggerAction->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(allLive(), 30000);
    faultWindow->close();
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
        QVERIFY(connectFromDeviceMenu(gui()));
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
        suite.sim()->setNoAnswer(Command::kGetFirmwareId);
        qobject_cast<CommService *>(suite.app()->link())->setFirmwareIdTimeout(300);
        reason = QStringLiteral("%1: the GCU did not answer within 300 ms.").arg(suite.sim()->portPath());
    } else {
        suite.sim()->setFirmwareVersion(0x100, 0xA00);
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

QTEST_MAIN(TestWindowSays)
#include "tst_windowsays.moc"
