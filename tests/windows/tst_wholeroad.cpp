// One working session as a user has it, on a real X server: start the
// program, connect to the (simulated) GCU, choose a gearbox and generation,
// send the configuration, read the faults, download the configuration back
// and disconnect. Screenshots of the screen are kept in the build folder's
// "artifacts" folder.

#include "WindowsTestSupport.h"

#include "SimulatedGcu.h"

#include "app/ui/AppManager.h"
#include "comm/CommService.h"
#include "comm/PortEnumerator.h"
#include "gui/ui/ComboNumericWidget.h"
#include "gui/ui/FaultStatusWidget.h"
#include "gui/ui/FaultWindow.h"
#include "gui/ui/GUI.h"
#include "gui/ui/GeneralConfWidget.h"
#include "gui/ui/StatusBarWidget.h"

#include <QAction>
#include <QGuiApplication>
#include <QImage>
#include <QInputDialog>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QTableWidget>
#include <QTemporaryDir>

#include "Config.pb.h"

namespace {

// Plays the user at every modal question: a message box gets Yes (or OK),
// the gearbox chooser gets `choice`.
class User : public QObject
{
public:
    QStringList seen;
    QString choice;

    User()
    {
        timer.setInterval(10);
        connect(&timer, &QTimer::timeout, this, [this] {
            QWidget *w = QApplication::activeModalWidget();
            if (auto *box = qobject_cast<QMessageBox *>(w)) {
                seen << box->windowTitle() + QStringLiteral("|") + box->text();
                QAbstractButton *b = box->button(QMessageBox::Yes);
                if (!b)
                    b = box->button(QMessageBox::Ok);
                if (b)
                    b->click();
                else
                    box->reject();
            } else if (auto *input = qobject_cast<QInputDialog *>(w)) {
                seen << QStringLiteral("chooser|") + input->windowTitle();
                input->setTextValue(choice);
                input->accept();
            }
        });
        timer.start();
    }

private:
    QTimer timer;
};

QString artifactPath(const QString &name)
{
    const QDir dir(QStringLiteral(TEST_BINARY_DIR));
    dir.mkpath(QStringLiteral("artifacts"));
    return dir.filePath(QStringLiteral("artifacts/") + name);
}

// Whole screen as the X server shows it; false when nothing was drawn.
bool screenshot(const QString &name)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return false;
    const QImage image = screen->grabWindow(0).toImage();
    if (image.isNull() || !image.save(artifactPath(name)))
        return false;
    // A picture of anything is more than one colour.
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); y += 7)
        for (int x = 0; x < image.width(); x += 7)
            if (image.pixel(x, y) != first)
                return true;
    return false;
}

} // namespace

class TestWholeRoad : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void session();
};

void TestWholeRoad::initTestCase()
{
    if (qEnvironmentVariableIsSet("SUITE_REQUIRE_X11"))
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
}

void TestWholeRoad::session()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    qputenv("HOME", home.path().toUtf8());
    QDir(home.path()).mkpath(QStringLiteral("Documents/ROD UDAVIZ data"));
    qputenv("SUITE_UPDATE_URL", "http://127.0.0.1:9");
    placeMapDescriptions();

    GcuSimulator sim;
    QString error;
    QVERIFY2(publishSimulatedGcu(sim, &error), qPrintable(error));

    User user;
    // The program starts as main() starts it.
    QCoreApplication::setOrganizationName(QStringLiteral("DAZ"));
    QCoreApplication::setApplicationName(QStringLiteral("DAZ_SUITE"));
    AppManager app(buildGearboxCatalogue(), QString(), nullptr);
    GUI *gui = app.mainWindow();
    QVERIFY(QTest::qWaitForWindowExposed(gui));
    QVERIFY(gui->startupScreen->isVisible());

    // Connect.
    QVERIFY(connectFromDeviceMenu(gui));
    QCOMPARE(gui->connectAction->text(), QStringLiteral("Disconnect from GCU"));

    // Choose the gearbox, then its generation in the general settings.
    user.choice = QStringLiteral("DCT GS7");
    gui->deviceModeAction->trigger();
    QTRY_VERIFY(app.hasModel());
    QCOMPARE(app.selectedGearbox()->name, QStringLiteral("DCT GS7"));
    QVERIFY(gui->mainArea->isVisible());
    QCOMPARE(gui->statusBarWidget->connectionLabel->text(), QStringLiteral("ON"));
    QCOMPARE(gui->statusBarWidget->statusLabels.value(DWS_Gearbox)->text(), QStringLiteral("Gearbox: DCT GS7"));
    gui->generalSettingsAction->trigger();
    QTRY_VERIFY(gui->generalConfWidgetScroll->isVisible());
    ComboNumericWidget *generation = gui->generalConfWidget->gearboxVersionWidget->combo;
    QVERIFY(generation->count() >= 1);
    generation->setCurrentIndex(generation->count() - 1);
    const int chosenGeneration = app.selectedGeneration();
    QVERIFY(chosenGeneration >= 0);
    gui->generalConfWidget->deviceDescEdit->selectAll();
    gui->generalConfWidget->deviceDescEdit->insert(QStringLiteral("whole road <b>car</b>"));
    gui->generalConfWidgetScroll->close();

    // Send the configuration.
    QVERIFY(gui->sendAction->isEnabled());
    gui->sendAction->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(gui->statusBar()->currentMessage(), QStringLiteral("Configuration upload successful!"),
                              30000);
    ConfigData written;
    const QByteArray segment0 = sim.segment(0);
    QVERIFY(segment0.size() > 4);
    QVERIFY(written.ParseFromArray(segment0.constData() + 4, segment0.size() - 4));
    QCOMPARE(QString::fromStdString(written.devicedescription()), QStringLiteral("whole road <b>car</b>"));

    // Read the faults: the count in the status bar, the list in its window.
    FaultStatusWidget *faults = gui->statusBarWidget->faultStatusWidget;
    QTRY_COMPARE_WITH_TIMEOUT(faults->text(), QStringLiteral("Faults: 3"), 3000);
    QTest::mouseClick(faults, Qt::LeftButton);
    FaultWindow *faultWindow = faults->getFaultWindow();
    QTRY_VERIFY(faultWindow->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(faultWindow->faultTable()->rowCount(), 3, 3000);
    QCOMPARE(faultWindow->faultTable()->item(2, 1)->text(), QStringLiteral("Critical fault"));
    QTest::qWait(300);
    QVERIFY(screenshot(QStringLiteral("wholeroad-faults.png")));
    faultWindow->close();

    // Download the configuration back (the question is answered Yes).
    app.reinitializeAllData(app.gearboxIndexOf(QStringLiteral("ZF 8HP")));
    QCOMPARE(app.selectedGearbox()->name, QStringLiteral("ZF 8HP"));
    gui->downloadAction->trigger();
    QVERIFY(user.seen.join(QLatin1Char('\n')).contains(QStringLiteral("Download configuration|")));
    QTRY_COMPARE_WITH_TIMEOUT(gui->statusBar()->currentMessage(),
                              QStringLiteral("Configuration download successful!"), 10000);
    QCOMPARE(app.selectedGearbox()->name, QStringLiteral("DCT GS7"));
    QCOMPARE(app.selectedGeneration(), chosenGeneration);
    QCOMPARE(gui->statusBarWidget->statusLabels.value(DWS_Desc)->text(), QStringLiteral("whole road <b>car</b>"));
    QCOMPARE(gui->statusBarWidget->statusLabels.value(DWS_Desc)->textFormat(), Qt::PlainText);
    QTRY_VERIFY_WITH_TIMEOUT(AppManager::st.gcuConnected, 5000);

    // Disconnect.
    QTest::qWait(200);
    QVERIFY(disconnectFromDeviceMenu(gui));
    QTRY_COMPARE(gui->statusBarWidget->connectionLabel->text(), QStringLiteral("OFF"));
    QCOMPARE(gui->connectAction->text(), QStringLiteral("Connect to GCU"));
    QTest::qWait(300);
    QVERIFY(screenshot(QStringLiteral("wholeroad-end.png")));
    qInfo() << "screenshots in" << QFileInfo(artifactPath(QStringLiteral("x"))).absolutePath();

    withdrawSimulatedGcu();
}

QTEST_MAIN(TestWholeRoad)
#include "tst_wholeroad.moc"
