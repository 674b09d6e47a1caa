// One working session as a user has it, on a real X server: start the
// program, connect to the (simulated) GCU, choose a gearbox and generation,
// send the configuration, read the faults, download the configuration back
// and disconnect. Screenshots of the screen are kept in the build folder's
// "artifacts" folder.

#include "MainWindowFixture.h"
#include "StatusMessages.h"

#include "app/ui/AppManager.h"
#include "comm/CommService.h"
#include "comm/PortEnumerator.h"
#include "gui/ui/ComboNumericWidget.h"
#include "gui/ui/FaultStatusWidget.h"
#include "gui/ui/FaultWindow.h"
#include "gui/ui/GeneralConfWidget.h"
#include "gui/ui/GUI.h"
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

class TestWholeRoad : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void session();

private:
    MainWindowFixture suite;
};

namespace {

// Whole screen as the X server shows it; false when nothing was drawn.
bool shot(const QString &name)
{
    const QImage image = grabScreen();
    return saveArtifact(image, name) && showsSomething(image);
}

} // namespace

void TestWholeRoad::initTestCase()
{
    QVERIFY(suite.prepare());
}

void TestWholeRoad::session()
{
    QVERIFY(suite.startSimulator());
    ModalUser user;
    QVERIFY(suite.start());
    AppManager &app = *suite.app();
    SimulatedGcu &sim = *suite.sim();
    GUI *gui = app.mainWindow();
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

    // Send the configuration. What the status bar tells is recorded from
    // here on (the bar of the start screen gave way to the gearbox's).
    StatusMessages told(gui->statusBar());
    QVERIFY(gui->sendAction->isEnabled());
    gui->sendAction->trigger();
    QTRY_VERIFY2_WITH_TIMEOUT(told.contains(QStringLiteral("Configuration upload successful!")),
                              qPrintable(told.shown.join(QLatin1Char('|'))), 30000);
    ConfigData written;
    const QByteArray segment0 = sim.segment(0);
    QVERIFY(segment0.size() > 4);
    QVERIFY(written.ParseFromArray(segment0.constData() + 4, segment0.size() - 4));
    QCOMPARE(QString::fromStdString(written.devicedescription()), QStringLiteral("whole road <b>car</b>"));

    // Read the faults: the count in the status bar, the list in its window.
    FaultStatusWidget *faults = gui->statusBarWidget->faultStatusWidget;
    QTRY_COMPARE_WITH_TIMEOUT(faults->text(), QStringLiteral("Faults: 3"), 30000);
    QTest::mouseClick(faults, Qt::LeftButton);
    FaultWindow *faultWindow = faults->getFaultWindow();
    QTRY_VERIFY_WITH_TIMEOUT(faultWindow->isVisible(), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(faultWindow->faultTable()->rowCount(), 3, 30000);
    QCOMPARE(faultWindow->faultTable()->item(2, 1)->text(), QStringLiteral("Critical fault"));
    QTest::qWait(300);
    QVERIFY(shot(QStringLiteral("wholeroad-faults.png")));
    faultWindow->close();

    // Download the configuration back (the question is answered Yes).
    app.reinitializeAllData(app.gearboxIndexOf(QStringLiteral("ZF 8HP")));
    QCOMPARE(app.selectedGearbox()->name, QStringLiteral("ZF 8HP"));
    gui->downloadAction->trigger();
    QVERIFY(user.seen.join(QLatin1Char('\n')).contains(QStringLiteral("Download configuration|")));
    QTRY_VERIFY2_WITH_TIMEOUT(told.contains(QStringLiteral("Configuration download successful!")),
                              qPrintable(told.shown.join(QLatin1Char('|'))), 30000);
    QCOMPARE(app.selectedGearbox()->name, QStringLiteral("DCT GS7"));
    QCOMPARE(app.selectedGeneration(), chosenGeneration);
    QCOMPARE(gui->statusBarWidget->statusLabels.value(DWS_Desc)->text(), QStringLiteral("whole road <b>car</b>"));
    QCOMPARE(gui->statusBarWidget->statusLabels.value(DWS_Desc)->textFormat(), Qt::PlainText);
    QTRY_VERIFY_WITH_TIMEOUT(AppManager::st.gcuConnected, 30000);

    // Disconnect.
    QTest::qWait(200);
    QVERIFY(disconnectFromDeviceMenu(gui));
    QTRY_COMPARE_WITH_TIMEOUT(gui->statusBarWidget->connectionLabel->text(), QStringLiteral("OFF"), 30000);
    QCOMPARE(gui->connectAction->text(), QStringLiteral("Connect to GCU"));
    QTest::qWait(300);
    QVERIFY(shot(QStringLiteral("wholeroad-end.png")));
    qInfo() << "screenshots in" << QFileInfo(artifactPath(QStringLiteral("x"))).absolutePath();
    suite.stop();
}

QTEST_MAIN(TestWholeRoad)
#include "tst_wholeroad.moc"
