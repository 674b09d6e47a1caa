// Whole roads of the application core against the GCU simulator: choose a
// gearbox and generation in the window, send the configuration, find it in
// the simulated GCU, download it into a fresh session.
#include "AppFixture.h"

#include "SimulatedGcu.h"
#include "StatusMessages.h"

#include "comm/CommService.h"
#include "comm/ConfigSegments.h"
#include "comm/Events.h"
#include "comm/PortEnumerator.h"
#include "comm/ProcedureSendConfig.h"
#include "gui/ui/ElidingLabel.h"
#include "gui/ui/MessageLabel.h"
#include "gui/ui/PopupWindow.h"
#include "io/IoContainerExtender.h"

#include "Config.pb.h"

#include "commands.pb.h"

#include <QAction>
#include <QSignalSpy>
#include <QTimer>
#include <QTableView>

namespace {

// A serial number that must not be used as a path as it is.
const QString SimSerial = QStringLiteral("../SIM 01");
const QString SafeSerial = QStringLiteral("..%002FSIM%002001");

bool connectLink(AppManager *app)
{
    QEvent e(CustomEvent::type(CustomEvent::Connect));
    QCoreApplication::sendEvent(app->link(), &e);
    return QTest::qWaitFor([app] { return app->link()->linkState() == 2 && AppManager::st.gcuConnected; }, WaitBound::ms(30000));
}

QList<Command::ReqCase> kinds(SimulatedGcu &sim)
{
    QList<Command::ReqCase> out;
    for (const Command &c : sim.transcript())
        out << c.req_case();
    return out;
}

} // namespace

class TstAppRoad : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void chooserSelectsByName_data();
    void chooserSelectsByName();
    void reselectStartsFromEmptyModel();
    void sendThenDownloadIntoFreshSession();
    void uploadWithoutGenerationTellsWhy();
    void secondUploadReplacesFirst();
    void failedBackupDoesNotStopTheUpload();
    void downloadWithoutModelWritesNoBackup();
    void failedBackupBeforeDownloadStaysReadable();
    void downloadThatEndsWithoutConfiguration_data();
    void downloadThatEndsWithoutConfiguration();
    void uploadFailureAfterEraseIsAcknowledged();
    void hugeTextsFromAFileKeepTheWindowSize();

private:
    QTemporaryDir home;
    QString root;
    ModalWatcher *watcher = nullptr;
    SimulatedGcu *sim = nullptr;
};

void TstAppRoad::initTestCase()
{
    QVERIFY(prepareEnvironment(home));
    root = DataFolder::root();
    watcher = new ModalWatcher;
}

void TstAppRoad::init()
{
    watcher->seen.clear();
    AppManager::st.gcuConnected = false;
    AppManager::st.liveTuningEnabled = false;
    AppManager::st.connectedGcuSerial.clear();
    sim = new SimulatedGcu;
    QString error;
    QVERIFY2(publishSimulatedGcu(*sim, &error, SimSerial), qPrintable(error));
}

void TstAppRoad::cleanup()
{
    delete sim;
    sim = nullptr;
    withdrawSimulatedGcu();
}

void TstAppRoad::chooserSelectsByName_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("first") << "Aisin a960e";
    QTest::newRow("sorted elsewhere") << "DAZ VANTIX";
    QTest::newRow("last") << "ZF 8HP";
}

void TstAppRoad::chooserSelectsByName()
{
    QFETCH(QString, name);
    Session s;
    QVERIFY(!s.app->hasModel());
    QVERIFY(s.gui()->startupScreen->isVisibleTo(s.gui()));
    watcher->choice = name;
    s.app->selectGearbox();
    QVERIFY(s.app->hasModel());
    QCOMPARE(s.app->selectedGearbox()->name, name);
    QVERIFY(s.gui()->mainArea->isVisibleTo(s.gui()));

    // Cancelling the chooser changes nothing.
    GeneralConfWidget *general = s.gui()->generalConfWidget;
    watcher->cancelChooser = true;
    s.app->selectGearbox();
    watcher->cancelChooser = false;
    QCOMPARE(s.app->selectedGearbox()->name, name);
    QCOMPARE(s.gui()->generalConfWidget, general);
}

void TstAppRoad::reselectStartsFromEmptyModel()
{
    Session s;
    s.select(QStringLiteral("VW DQ250"));
    const QByteArray fresh = s.image();
    s.setDescription(QStringLiteral("changed"));
    s.app->ioContainerObject()->addIo(100 + 2); // a CAN output
    QVERIFY(s.image() != fresh);
    s.select(QStringLiteral("VW DQ250"));
    QCOMPARE(s.image(), fresh);
    // The plain choice holds the gearbox's physical IOs with ids from its first free ids.
    const ConfigData config = s.app->encodeConfigData();
    const GearboxDescriptor *g = s.app->selectedGearbox();
    QVERIFY(config.inputs_size() > 0);
    for (const Input &i : config.inputs())
        QVERIFY(i.id() >= g->ioData.firstFreeInputId);
    for (const Output &o : config.outputs())
        QVERIFY(o.id() >= uint32_t(g->ioData.firstFreeOutputId));

    // The summary window lists the IOs of the current model.
    s.app->gcuIoSummary();
    QVERIFY(s.app->ioSummary()->isVisible());
    QCOMPARE(s.app->ioSummary()->windowTitle(), QStringLiteral("GCU IO Summary"));
    auto *view = s.app->ioSummary()->findChild<QTableView *>();
    QVERIFY(view && view->model());
    QCOMPARE(view->model()->rowCount(), config.inputs_size() + config.outputs_size());
}

void TstAppRoad::sendThenDownloadIntoFreshSession()
{
    QByteArray sent;
    QByteArray templateImage;
    QString uploadBackup;
    {
        Session a;
        watcher->choice = QStringLiteral("ZF 8HP");
        a.app->selectGearbox();
        QCOMPARE(a.app->selectedGearbox()->name, QStringLiteral("ZF 8HP"));
        QCOMPARE(watcher->seen.size(), 1);
        watcher->seen.clear();
        const int generation = a.firstGeneration();
        QVERIFY(generation >= 0);
        a.app->setSelectedGeneration(generation);
        a.setDescription(QStringLiteral("road test"));
        QVERIFY(pickOption(a.gui()->generalConfWidget->canbus1SpeedWidget->combo, 1000000));
        QVERIFY(pickOption(a.gui()->generalConfWidget->canbus2SpeedWidget->combo, 125000));
        templateImage = a.app->selectedGearbox()->generalConfData.getGearboxConfigTemplate(generation);
        QVERIFY(!templateImage.isEmpty());

        QVERIFY(connectLink(a.app));
        QCOMPARE(AppManager::st.connectedGcuSerial, SimSerial);
        sent = a.image();
        QVERIFY(a.gui()->sendAction->isEnabled());
        StatusMessages told(a.gui()->statusBar());
        a.gui()->sendAction->trigger();
        QVERIFY(a.app->runningSendProcedure());
        // While it runs the device actions are off.
        QVERIFY(!a.gui()->sendAction->isEnabled());
        QVERIFY(!a.gui()->downloadAction->isEnabled());
        QVERIFY(QTest::qWaitFor([&] { return !a.gui()->sendProcedureRunning(); }, WaitBound::ms(60000)));
        QVERIFY2(told.contains(QStringLiteral("Configuration upload successful!")), qPrintable(told.shown.join('|')));
        QTRY_VERIFY(a.app->runningSendProcedure() == nullptr);

        // The simulator holds exactly the template and the user image.
        QCOMPARE(sim->segment(SEGMENT_TEMPLATE), templateImage);
        QCOMPARE(sim->segment(SEGMENT_USER), sent);
        ConfigData onGcu;
        QVERIFY(onGcu.ParseFromArray(sent.constData() + 4, sent.size() - 4));
        QCOMPARE(QString::fromStdString(onGcu.gcuno()), SimSerial);

        // The backup holds what was sent, under the safe name of the serial.
        uploadBackup = a.app->lastBackupPath();
        QCOMPARE(QFileInfo(uploadBackup).absolutePath(), root + QLatin1Char('/') + SafeSerial + QStringLiteral("/Backups"));
        QVERIFY(QFileInfo(uploadBackup).fileName().startsWith(SafeSerial + QStringLiteral("-backup-")));
        QCOMPARE(readAll(uploadBackup), sent);
        QVERIFY2(watcher->seen.isEmpty(), qPrintable(watcher->seen.join(QLatin1Char('\n'))));
    }
    // A fresh session is a fresh program: nothing of the link state stays.
    AppManager::st.gcuConnected = false;
    AppManager::st.liveTuningEnabled = false;
    AppManager::st.connectedGcuSerial.clear();

    // A fresh session with another gearbox downloads it back.
    Session b;
    b.select(QStringLiteral("VW DQ250"));
    b.setDescription(QStringLiteral("before the download"));
    QVERIFY(connectLink(b.app));
    const QByteArray before = b.image(); // with the connected GCU's serial number
    sim->clearTranscript();
    StatusMessages told(b.gui()->statusBar());
    b.gui()->downloadAction->trigger();
    QVERIFY(QTest::qWaitFor([&] { return b.app->selectedGearbox()->name == QLatin1String("ZF 8HP"); }, WaitBound::ms(30000)));
    QTRY_VERIFY_WITH_TIMEOUT(told.contains(QStringLiteral("Configuration download successful!")), 30000);
    // Disconnected, connected again and asked for the faults.
    QVERIFY(QTest::qWaitFor([&] { return b.app->link()->linkState() == 2; }, WaitBound::ms(30000)));
    QVERIFY(QTest::qWaitFor([&] { return kinds(*sim).contains(Command::kFaultGetFaults); }, WaitBound::ms(30000)));
    const QList<Command::ReqCase> k = kinds(*sim);
    const int read = k.indexOf(Command::kReadConfiguration);
    QVERIFY(read >= 0);
    const int firmware = k.indexOf(Command::kGetFirmwareId, read);
    QVERIFY(firmware > read);
    QVERIFY(k.indexOf(Command::kFaultGetFaults, firmware) > firmware);

    QCOMPARE(b.description(), QStringLiteral("road test"));
    QCOMPARE(b.gui()->generalConfWidget->canbus1SpeedWidget->combo->numericValue, 1000000);
    QCOMPARE(b.gui()->generalConfWidget->canbus2SpeedWidget->combo->numericValue, 125000);
    QCOMPARE(b.image(), sent);

    // The download backed up the model it replaced, next to the upload's backup.
    const QString downloadBackup = b.app->lastBackupPath();
    QVERIFY(downloadBackup != uploadBackup);
    QCOMPARE(QFileInfo(downloadBackup).absolutePath(), QFileInfo(uploadBackup).absolutePath());
    QCOMPARE(readAll(downloadBackup), before);
    QCOMPARE(readAll(uploadBackup), sent);
    // Only the window's question before the download came up.
    QCOMPARE(watcher->seen, QStringList{QStringLiteral("Download configuration | Warning! All unsaved data will be lost. Continue?")});
}

void TstAppRoad::uploadWithoutGenerationTellsWhy()
{
    Session s;
    s.select(QStringLiteral("DAZ VANTIX"));
    QVERIFY(s.app->selectedGearbox()->generalConfData.generations.isEmpty());
    QVERIFY(connectLink(s.app));
    sim->clearTranscript();
    s.gui()->sendAction->trigger();
    QVERIFY(!s.app->runningSendProcedure());
    QVERIFY(!s.gui()->sendProcedureRunning());
    QVERIFY(s.gui()->sendAction->isEnabled());
    QVERIFY2(s.gui()->statusBar()->currentMessage().startsWith(QStringLiteral("Upload failed: ")),
             qPrintable(s.gui()->statusBar()->currentMessage()));
    QTest::qWait(200);
    const QList<Command::ReqCase> sent = kinds(*sim);
    QVERIFY(!sent.contains(Command::kEraseConfiguration));
    QVERIFY(!sent.contains(Command::kWriteConfiguration));
}

void TstAppRoad::secondUploadReplacesFirst()
{
    Session s;
    s.select(QStringLiteral("ZF 6HP"));
    s.app->setSelectedGeneration(s.firstGeneration());
    QVERIFY(connectLink(s.app));
    // The GCU answers late, so the first erase's answer arrives while the
    // second upload runs (well inside the erase step's 600 ms, even on a
    // loaded machine).
    sim->call([](GcuSimulator &gcu) { gcu.setDelay(Command::kEraseConfiguration, 100); });
    s.app->sendConfigToGCU();
    QPointer<ProcedureSendConfig> first = s.app->runningSendProcedure();
    QVERIFY(first);
    const QString firstBackup = s.app->lastBackupPath();
    s.app->sendConfigToGCU();
    QVERIFY(first.isNull());
    QVERIFY(s.app->runningSendProcedure());
    // Two backups in the same second never overwrite each other.
    QVERIFY(s.app->lastBackupPath() != firstBackup);
    QVERIFY(QFile::exists(firstBackup));
    QVERIFY(QTest::qWaitFor([&] { return s.app->runningSendProcedure() == nullptr; }, WaitBound::ms(60000)));
    QCOMPARE(sim->segment(SEGMENT_USER), s.image());
}

void TstAppRoad::failedBackupDoesNotStopTheUpload()
{
    Session s;
    s.select(QStringLiteral("VW DQ500"));
    s.app->setSelectedGeneration(s.firstGeneration());
    QVERIFY(connectLink(s.app));
    // A file where the serial number's folder would be: no backup can be made.
    const QString blocker = root + QLatin1Char('/') + SafeSerial;
    QDir(blocker).removeRecursively();
    QVERIFY(writeAll(blocker, "in the way"));
    StatusMessages told(s.gui()->statusBar());
    s.gui()->sendAction->trigger();
    const QString message = s.gui()->statusBar()->currentMessage();
    QFile::remove(blocker);
    QVERIFY2(message.startsWith(QStringLiteral("Backup not written: ")), qPrintable(message));
    QVERIFY(s.app->runningSendProcedure());
    QVERIFY(QTest::qWaitFor([&] { return !s.gui()->sendProcedureRunning(); }, WaitBound::ms(60000)));
    QVERIFY2(told.contains(QStringLiteral("Configuration upload successful!")), qPrintable(told.shown.join('|')));
    QCOMPARE(sim->segment(SEGMENT_USER), s.image());
    // The success replaced the note: the user had to be shown a box, as before a download.
    QTRY_VERIFY2(watcher->sawText(QStringLiteral("Backup not written | The configuration being uploaded was not "
                                                 "backed up: ")),
                 qPrintable(watcher->seen.join(QLatin1Char('\n'))));
}

void TstAppRoad::downloadWithoutModelWritesNoBackup()
{
    QByteArray image;
    {
        Session source;
        source.select(QStringLiteral("ZF 4HP22"));
        source.setDescription(QStringLiteral("stored in the GCU"));
        image = source.image();
    }
    sim->call([&image](GcuSimulator &gcu) { gcu.setSegment(SEGMENT_USER, image); });
    const QStringList backupsBefore = filesBelow(root).filter(QStringLiteral("-backup-"));

    Session s;
    QVERIFY(!s.app->hasModel());
    QVERIFY(connectLink(s.app));
    s.gui()->downloadAction->trigger();
    QVERIFY(QTest::qWaitFor([&] { return s.app->hasModel(); }, WaitBound::ms(30000)));
    QCOMPARE(s.app->selectedGearbox()->name, QStringLiteral("ZF 4HP22"));
    QCOMPARE(s.description(), QStringLiteral("stored in the GCU"));
    QVERIFY(s.gui()->mainArea->isVisibleTo(s.gui()));
    QVERIFY(s.app->lastBackupPath().isEmpty());
    QCOMPARE(filesBelow(root).filter(QStringLiteral("-backup-")), backupsBefore);
}

void TstAppRoad::failedBackupBeforeDownloadStaysReadable()
{
    Session s;
    s.select(QStringLiteral("VW DQ500"));
    const QByteArray image = s.image();
    sim->call([&image](GcuSimulator &gcu) { gcu.setSegment(SEGMENT_USER, image); });
    QVERIFY(connectLink(s.app));
    const QString blocker = root + QLatin1Char('/') + SafeSerial;
    QDir(blocker).removeRecursively();
    QVERIFY(writeAll(blocker, "in the way"));
    s.gui()->downloadAction->trigger();
    QVERIFY(QTest::qWaitFor([&] { return !s.gui()->downloadPending(); }, WaitBound::ms(30000)));
    QFile::remove(blocker);
    // The user had to read it: a box, not a note that the progress text replaces.
    QVERIFY2(watcher->sawText(QStringLiteral("Backup not written | ")), qPrintable(watcher->seen.join(QLatin1Char('\n'))));
}

void TstAppRoad::downloadThatEndsWithoutConfiguration_data()
{
    QTest::addColumn<QString>("ending");
    QTest::addColumn<QString>("message");
    QTest::newRow("user disconnects") << "disconnect" << "closed before the configuration arrived";
    QTest::newRow("device lost") << "unplug" << "closed before the configuration arrived";
    QTest::newRow("data does not decode") << "undecodable" << "Unknown gearbox";
}

void TstAppRoad::downloadThatEndsWithoutConfiguration()
{
    QFETCH(QString, ending);
    QFETCH(QString, message);
    Session s;
    s.select(QStringLiteral("VW DQ500"));
    s.setDescription(QStringLiteral("kept"));
    if (ending == QLatin1String("undecodable")) {
        // Reads as a configuration, but of a gearbox nobody knows.
        ConfigData config;
        config.add_drivers()->set_type(9999);
        config.set_devicedescription("foreign");
        std::string bytes = config.SerializeAsString();
        CommService::prependLength(&bytes);
        const QByteArray image = QByteArray::fromStdString(bytes);
        sim->call([&image](GcuSimulator &gcu) { gcu.setSegment(SEGMENT_USER, image); });
    } else {
        sim->call([](GcuSimulator &gcu) { gcu.setNoAnswer(Command::kReadConfiguration); });
    }
    QVERIFY(connectLink(s.app));
    s.gui()->show();
    s.gui()->downloadAction->trigger();
    if (ending == QLatin1String("disconnect")) {
        QVERIFY(QTest::qWaitFor([&] { return kinds(*sim).contains(Command::kReadConfiguration); }, WaitBound::ms(30000)));
        QVERIFY(s.gui()->downloadPending());
        s.gui()->connectAction->trigger();
    } else if (ending == QLatin1String("unplug")) {
        QVERIFY(QTest::qWaitFor([&] { return kinds(*sim).contains(Command::kReadConfiguration); }, WaitBound::ms(30000)));
        sim->unplug();
    }
    QVERIFY2(QTest::qWaitFor([&] { return watcher->sawText(message); }, WaitBound::ms(30000)),
             qPrintable(watcher->seen.join(QLatin1Char('\n'))));
    QVERIFY(QTest::qWaitFor([&] { return !s.gui()->downloadPending(); }, WaitBound::ms(30000)));
    QVERIFY(!s.app->link()->downloadPending());
    QCOMPARE(s.gui()->statusBar()->currentMessage(), QString());
    // The progress note is gone (the popup may still tell of the link).
    QVERIFY(!s.gui()->popupWindow->isVisible()
            || s.gui()->popupWindow->label->text() != QStringLiteral("Downloading configuration..."));
    QCOMPARE(s.description(), QStringLiteral("kept"));
}

void TstAppRoad::uploadFailureAfterEraseIsAcknowledged()
{
    Session s;
    s.select(QStringLiteral("VW DQ500"));
    s.app->setSelectedGeneration(s.firstGeneration());
    QVERIFY(connectLink(s.app));
    s.gui()->show();
    // Every read-back of the template differs: the upload fails after the user segment was erased.
    sim->call([](GcuSimulator &gcu) { gcu.setCorruptReads(10, 6); });
    s.gui()->sendAction->trigger();
    QVERIFY(QTest::qWaitFor([&] { return !s.gui()->sendProcedureRunning(); }, WaitBound::ms(20000)));
    QVERIFY(QTest::qWaitFor([&] { return watcher->sawText(QStringLiteral("Configuration upload failed | ")); }, WaitBound::ms(30000)));
    QVERIFY(watcher->sawText(QStringLiteral("user configuration")));

    // The short note carries a long reason: readable in full in the popup and the status bar.
    const QString full = QStringLiteral("Upload failed: template segment write retry limit breached%1")
                             .arg(ProcedureSendConfig::UserSegmentErasedNote);
    QLabel *popup = s.gui()->popupWindow->label;
    QCOMPARE(popup->text(), full);
    QVERIFY2(popup->width() >= popup->sizeHint().width(),
             qPrintable(QStringLiteral("%1 < %2").arg(popup->width()).arg(popup->sizeHint().width())));
    StatusBarWidget *bar = s.gui()->statusBarWidget;
    QCOMPARE(bar->currentMessage(), full);
    // The verdict leads; each line shown fits the message's room; the whole is the tooltip.
    QCOMPARE(bar->messageTip(), full);
    const QStringList lines = bar->shownMessage().split(QLatin1Char('\n'));
    QVERIFY2(lines.first().startsWith(QStringLiteral("Upload failed: ")), qPrintable(lines.first()));
    for (const QString &line : lines)
        QVERIFY2(bar->messageLabel->fontMetrics().horizontalAdvance(line) <= bar->messageLabel->width(), qPrintable(line));
}

void TstAppRoad::hugeTextsFromAFileKeepTheWindowSize()
{
    QTemporaryDir dir;
    const QString plain = dir.filePath(QStringLiteral("plain.gcu"));
    const QString file = dir.filePath(QStringLiteral("huge.gcu"));
    const QString huge(500000, QLatin1Char('W'));
    {
        Session source;
        source.select(QStringLiteral("VW DQ500"));
        ConfigData config = source.app->encodeConfigData();
        for (const QString &text : {QStringLiteral("short"), huge}) {
            config.set_devicedescription(text.toStdString());
            config.set_gcuno(text.toStdString());
            std::string bytes = config.SerializeAsString();
            CommService::prependLength(&bytes);
            QVERIFY(writeAll(text == huge ? file : plain, QByteArray::fromStdString(bytes)));
        }
    }
    Session s;
    s.gui()->show();
    QVERIFY(QTest::qWaitForWindowExposed(s.gui(), WaitBound::ms()));
    // The status bar fills its boxes with the configuration's values at its
    // next refresh, and the window takes the width they need then: the size
    // is measured once two refreshes have gone by, however long a loaded
    // machine takes for them.
    const auto refreshed = [&s] {
        QSignalSpy refreshes(s.gui()->statusBarWidget->refreshTimer, &QTimer::timeout);
        return QTest::qWaitFor([&refreshes] { return refreshes.count() >= 2; }, WaitBound::ms(30000));
    };
    // The same configuration with short texts first: the size it settles at.
    s.app->loadConfigFromFilePath(plain);
    QVERIFY(refreshed());
    const QSize before = s.gui()->size();
    const int minimumBefore = s.gui()->minimumSizeHint().width();
    s.app->loadConfigFromFilePath(file);
    QCOMPARE(s.status(DWS_Desc), huge);
    QCOMPARE(s.status(DWS_SerialNo), huge);
    QVERIFY(refreshed());
    QCOMPARE(s.gui()->size(), before);
    QCOMPARE(s.gui()->minimumSizeHint().width(), minimumBefore);
    for (DriverWidgetStatus_e box : {DWS_Desc, DWS_SerialNo}) {
        auto *label = qobject_cast<ElidingLabel *>(s.gui()->statusBarWidget->statusLabels.value(box));
        QVERIFY(label);
        QVERIFY(label->width() <= 400);
        QVERIFY(label->isElided());
        QVERIFY(label->shownText().endsWith(QStringLiteral("…")));
        QVERIFY(label->fullTextTip().startsWith(huge.left(1000)));
    }
}

QTEST_MAIN(TstAppRoad)
#include "tst_approad.moc"
// The fixture's meta-object code, compiled here rather than in a file of its own.
#include "moc_AppFixture.cpp"
