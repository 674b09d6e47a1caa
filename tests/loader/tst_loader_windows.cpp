// The firmware windows as a user meets them: the firmware update window,
// opened from the main window's "Firmware loader", relaying a whole update
// between the simulated update server and the simulated GCU; the server's
// messages and versions; the offline uploader writing a firmware file to the
// GCU's bootloader and refusing a damaged one. Pictures of the windows go to
// the build folder's "artifacts".

#include "DebugLines.h"
#include "FreezeWatch.h"
#include "GcuModeLinks.h"
#include "GcuSimulator.h"
#include "KeyScan.h"
#include "ModalHelper.h"
#include "ProgramEnvironment.h"
#include "ScenarioProcess.h"
#include "UpdateServerSimulator.h"

#include "app/ui/AppManager.h"
#include "comm/CommService.h"
#include "comm/PortDrains.h"
#include "comm/PortEnumerator.h"
#include "comm/ui/GcuChooser.h"
#include "dictionaries/GearboxDescriptor.h"
#include "gui/ui/GUI.h"
#include "loader/ClientConnection.h"
#include "loader/ComPort.h"
#include "loader/FirmwareUploadProcedure.h"
#include "loader/LoaderLink.h"
#include "loader/RelaySession.h"
#include "loader/ui/LogFollow.h"
#include "loader/ui/NewLoaderGUI.h"
#include "loader/ui/UploaderApp.h"

#include <QAction>
#include <QComboBox>
#include <QInputDialog>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QGuiApplication>
#include <QScreen>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QScrollBar>
#include <QPointer>
#include <QSerialPort>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QtTest>

#include <memory>

#include <functional>
#include <iostream>

using Sim = UpdateServerSimulator;

namespace {

// The firmware window or the offline uploader, and the parts of it that the
// session tests press and read.
struct LoaderWindow {
    std::unique_ptr<QWidget> window;
    UploaderApp *offline = nullptr; // set for the offline uploader
    QPushButton *connectButton = nullptr; // opens the GCU's port
    QPlainTextEdit *log = nullptr;
    QProgressBar *bar = nullptr;
    QLabel *result = nullptr;
    LoaderLink *link = nullptr;
};

LoaderWindow makeLoaderWindow(bool uploader)
{
    LoaderWindow l;
    if (uploader) {
        auto *w = new UploaderApp;
        l.window.reset(w);
        l.offline = w;
        l.connectButton = w->pushButton_2;
        l.log = w->plainTextEdit_2;
        l.bar = w->progressBar;
        l.result = w->resultLabel;
        l.link = w->link();
    } else {
        auto *w = new NewLoaderGUI(nullptr);
        l.window.reset(w);
        l.connectButton = w->connectButton;
        l.log = w->logView;
        l.bar = w->progressBar;
        l.result = w->resultLabel;
        l.link = w->link();
    }
    return l;
}

QMessageBox *visibleBox(QWidget *owner)
{
    for (QMessageBox *box : owner->findChildren<QMessageBox *>())
        if (box->isVisible())
            return box;
    return nullptr;
}

QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return QString();
    return path;
}

// A picture of the window, named after the screen's size (the test runs on
// several).
void shot(const QString &name, QWidget *window)
{
    const QSize size = QGuiApplication::primaryScreen()->size();
    screenshot(QStringLiteral("%1-%2x%3.png").arg(name).arg(size.width()).arg(size.height()), window);
}

int count(const GcuSimulator &gcu, int kind)
{
    return gcu.receivedKinds().count(kind);
}

// The uploader starts in offline mode (its settings are read, never written, by it).
void chooseOfflineMode()
{
    QSettings uploaderSettings(QStringLiteral("Rod-Udaviz"), QStringLiteral("Uploader"));
    uploaderSettings.setValue(QStringLiteral("ui/offlineLoader"), true);
    uploaderSettings.sync();
}

// The uploader relays for the server at `port` as soon as it connects.
void chooseRelayMode(quint16 port)
{
    QSettings uploaderSettings(QStringLiteral("Rod-Udaviz"), QStringLiteral("Uploader"));
    uploaderSettings.setValue(QStringLiteral("ui/offlineLoader"), false);
    uploaderSettings.setValue(QStringLiteral("network/host"), QStringLiteral("127.0.0.1"));
    uploaderSettings.setValue(QStringLiteral("network/port"), port);
    uploaderSettings.sync();
}

int occurrences(const QString &text, const QString &part)
{
    return text.count(part);
}

// Every firmware command reached the flash in order: once each, but for the
// uploader's retries after a step answered late (a busy machine), which go
// back to a checkpoint already sent and go on from there.
bool flashedInOrder(const QList<QByteArray> &writes, const FirmwareFile &firmware, QString *why)
{
    const int n = firmware.commands_size();
    const auto data = [&firmware](int i) { return QByteArray::fromStdString(firmware.commands(i).data()); };
    int next = 0;
    for (int w = 0; w < writes.size(); ++w) {
        if (next < n && writes.at(w) == data(next)) {
            ++next;
            continue;
        }
        int replay = -1;
        for (int j = qMin(next, n - 1); j >= 0 && replay < 0; --j)
            if (firmware.commands(j).checkpoint() && writes.at(w) == data(j))
                replay = j;
        if (replay < 0) {
            *why = QStringLiteral("write %1 is neither command %2 nor a retry from a checkpoint").arg(w).arg(next);
            return false;
        }
        next = replay + 1;
    }
    *why = QStringLiteral("%1 of %2 commands written").arg(next).arg(n);
    return next == n;
}

// "Upload" with `path` chosen in the file dialog, and nothing else shown modally.
bool chooseFirmwareFile(UploaderApp &window, const QString &path)
{
    ModalHelper::ModalScript chooseFile;
    chooseFile.selectFile(path);
    QTest::mouseClick(window.pushButton_5, Qt::LeftButton);
    return ModalHelper::finish(chooseFile, 10000) && chooseFile.failures.isEmpty();
}

// The GCU reads nothing for `ms` from the moment the link opens (its
// opening answered): whatever the window writes after it waits, as for a
// GCU busy erasing its flash. A GCU that read nothing before would never
// answer the opening, and the window would refuse it.
void stallOnceOpen(GcuSimulator &gcu, ComPort &port, int ms)
{
    auto once = std::make_shared<QMetaObject::Connection>();
    *once = QObject::connect(&port, &ComPort::linkOpened, &gcu, [&gcu, ms, once] {
        QObject::disconnect(*once);
        gcu.stallReads(ms);
    });
}

} // namespace

class TestLoaderWindows : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void relayUpdateFromMainWindow();
    void serverMessageAndVersions();
    void offlineUploader();
    void buttonlessMessageAndDisconnect();
    void failedUploadLeavesDisconnectInReach();
    void resetWhileAnswerWritten_data();
    void resetWhileAnswerWritten();
    void streamingServerLeavesWindowAnswering();
    void longServerMessage();
    void serverTextsShownWholeAndVisibly_data();
    void serverTextsShownWholeAndVisibly();
    void offlineUploadResult_data();
    void offlineUploadResult();
    void offlineUploadBesidePoll_data();
    void offlineUploadBesidePoll();
    void portWatchWhileIdle();
    void connectAfterUnplug();
    void busyGcuGetsWholePackets_data();
    void busyGcuGetsWholePackets();
    void connectPressDuringReconnectWait_data();
    void connectPressDuringReconnectWait();
    void relayTallyCountsTheServersPackets();
    void sessionEndFinishesTheFrame_data();
    void sessionEndFinishesTheFrame();
    void frameFinishedWhateverClosesTheWindow_data();
    void frameFinishedWhateverClosesTheWindow();
    void answerToNoRequest_data();
    void answerToNoRequest();
    void gcuThatReadsNothingHoldsTheServerBack();
    void sessionEndClosesItsMessage_data();
    void sessionEndClosesItsMessage();
    void refusedServerSaidAtOnce_data();
    void refusedServerSaidAtOnce();
    void keyFileErrorTitled();
    void logFollowsNewLines();
    void uploaderProgram();
    void quitWhileFrameHalfTaken_data();
    void quitWhileFrameHalfTaken();
    void verdictStaysAfterLaterConnection_data();
    void verdictStaysAfterLaterConnection();
    void portHeldByAnotherWindow_data();
    void portHeldByAnotherWindow();
    void mainLinkToldOfCutFrame();
    void loaderUpdatesTheMainWindowsGcu_data();
    void loaderUpdatesTheMainWindowsGcu();
    void loaderAsksWhichGcu();
    void uploaderBoxShowsTheGcuWorkedOn();
    void loaderUpdatesTheConnectedOfTwoAlike_data();
    void loaderUpdatesTheConnectedOfTwoAlike();
    void restartIntoBootloaderBesideItsNamesake_data();
    void restartIntoBootloaderBesideItsNamesake();
    void uploaderTellsAlikeGcusApart_data();
    void uploaderTellsAlikeGcusApart();
    void uploaderBoxStaysOnItsGcu();
    void uploaderOpensGcuWithoutSerial();
    void percentInSerialNumber_data();
    void percentInSerialNumber();
    void longSerialNumberFitsTheScreen();
    void uploaderSaysWhatHappenedToItsLink_data();
    void uploaderSaysWhatHappenedToItsLink();
    void loaderStepsWhileTheLinkOpens_data();
    void loaderStepsWhileTheLinkOpens();
    void namesakeWhileTheGcuRestarts_data();
    void namesakeWhileTheGcuRestarts();
    void gcuGoneWhileANamesakeComes_data();
    void gcuGoneWhileANamesakeComes();
    void namesakeTakesTheGonePath_data();
    void namesakeTakesTheGonePath();
    void gcuOfNoKnownPlaceIsNotFollowed_data();
    void gcuOfNoKnownPlaceIsNotFollowed();
    void chosenGcuThatLeftIsNotTakenByItsPath_data();
    void chosenGcuThatLeftIsNotTakenByItsPath();
    void namesakeElsewhereIsNotTheGcu_data();
    void namesakeElsewhereIsNotTheGcu();
    void gcuBackAtItsPlaceBesideANamesake_data();
    void gcuBackAtItsPlaceBesideANamesake();
    void placeSaysWhyTheChosenIsNotOpened_data();
    void placeSaysWhyTheChosenIsNotOpened();
    void serialNumberShownAsItIs_data();
    void serialNumberShownAsItIs();
    void choiceDoubtsASerialAttachedTwiceSince_data();
    void choiceDoubtsASerialAttachedTwiceSince();
    void longNamesShortenedApart();
    void stalledUpdateCountsWhatReachedTheGcu_data();
    void stalledUpdateCountsWhatReachedTheGcu();
    void serverBurstBeforeTheHoldIsTheWindowsBacklog();

private:
    QTemporaryDir home;
    QTemporaryDir settings;
};

void TestLoaderWindows::initTestCase()
{
    qRegisterMetaType<std::string>("std::string");
    QVERIFY(settings.isValid());
    QVERIFY(makeHome(home));
    // The update server (and with it the relay's host) is this machine.
    qputenv("SUITE_UPDATE_URL", "http://127.0.0.1:9");
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    setProgramNames();
}

void TestLoaderWindows::relayUpdateFromMainWindow()
{
    // Everything printed meanwhile is scanned for the firmware's keys.
    CoutCapture trace;
    GcuSimulator gcu;
    GcuModeLinks links(gcu);
    QString error;
    QVERIFY2(links.start(&error), qPrintable(error));
    const FirmwareFile firmware = Sim::makeFirmware(12);
    Sim server;
    server.setScript(Sim::updateScript(firmware));
    QVERIFY(server.listen());
    QSettings().setValue(QStringLiteral("firmwareRelay/port"), server.serverPort());
    QCOMPARE(NewLoaderGUI::relayHost(), QStringLiteral("127.0.0.1"));

    AppManager app(buildGearboxCatalogue(), QString(), nullptr);
    GUI *gui = app.mainWindow();
    gui->show();
    gui->loaderAction->trigger();
    QPointer<NewLoaderGUI> loader = gui->loaderWindow;
    QVERIFY(loader);
    QVERIFY(QTest::qWaitForWindowExposed(loader, WaitBound::ms()));
    QCOMPARE(loader->connectButton->text(), QStringLiteral("Connect to server"));
    QTRY_COMPARE_WITH_TIMEOUT(loader->link()->ports().size(), 1, 30000);

    QTest::mouseClick(loader->connectButton, Qt::LeftButton);
    QCOMPARE(loader->connectButton->text(), QStringLiteral("Disconnect"));
    // The server's closing message, once the firmware is in.
    QMessageBox *box = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((box = visibleBox(loader)) != nullptr, 60000);
    QCOMPARE(box->text(), QStringLiteral("The firmware was updated. The GCU restarts with it."));
    QCOMPARE(loader->progressBar->value(), loader->progressBar->maximum());
    QCOMPARE(loader->progressBar->maximum(), 15);
    QTest::qWait(200);
    shot(QStringLiteral("firmware-update-message"), loader);
    box->button(QMessageBox::Ok)->click();

    QTRY_VERIFY_WITH_TIMEOUT(server.finished(), 30000);
    QVERIFY2(server.succeeded(), qPrintable(server.failure()));
    // Every firmware command reached the flash exactly once, in order.
    QCOMPARE(gcu.flashLog(), Sim::flashImage(firmware));
    QCOMPARE(count(gcu, Command::kCommand), 12);
    // One clear result, and the session is over.
    QTRY_VERIFY_WITH_TIMEOUT(loader->resultLabel->isVisible(), 30000);
    QCOMPARE(loader->resultLabel->text(),
             QStringLiteral("Update finished: 12 firmware packets were written and the GCU SIM0001 runs its "
                            "application again."));
    QCOMPARE(gcu.mode(), GcuSimulator::Application);
    QCOMPARE(loader->connectButton->text(), QStringLiteral("Connect to server"));
    QVERIFY(!loader->link()->isPortOpen());
    QVERIFY(!loader->link()->session());
    const QString log = loader->logView->toPlainText();
    QVERIFY(log.contains(QStringLiteral("Type SendPacketToGcu")));
    QVERIFY(log.contains(QStringLiteral("Type Reconnect")));
    QTest::qWait(100);
    shot(QStringLiteral("firmware-update-done"), loader);
    QStringList listed;
    for (const Command &c : gcu.transcript())
        listed << GcuSimulator::describe(c);
    const QByteArray printed = log.toUtf8() + trace.captured() + server.events().join(QLatin1Char('\n')).toUtf8()
                               + listed.join(QLatin1Char('\n')).toUtf8();
    for (const std::string &key : {firmware.aeskey(), firmware.firmwarepublickey()}) {
        const QString where = showsKey(printed, QByteArray::fromStdString(key));
        QVERIFY2(where.isEmpty(), qPrintable(where));
    }
}

void TestLoaderWindows::serverMessageAndVersions()
{
    GcuSimulator gcu;
    GcuModeLinks links(gcu);
    QString error;
    QVERIFY2(links.start(&error), qPrintable(error));
    ShowMessageReq message;
    message.set_messagetitle("Update <i>server</i>");
    std::string longText = "Read this before you go on: <b>not bold</b>.";
    for (int i = 0; i < 40; ++i)
        longText += " The update writes the firmware part " + std::to_string(i) + " of 40.";
    message.set_messagetext(longText);
    message.set_messageinformativetext("<a href=\"http://example.invalid\">no link</a>");
    message.set_messageicon(ShowMessageReq::Warning);
    message.add_messagebuttons(ShowMessageReq::bYes);
    message.add_messagebuttons(ShowMessageReq::bNo);
    message.set_defaultbutton(ShowMessageReq::bNo);
    message.set_escapebutton(ShowMessageReq::bNo);
    Sim::Script script = Sim::versionsScript({QStringLiteral("2.0.1 <b>beta</b>"), QStringLiteral("1.9.9")});
    script.removeLast(); // the chosen version comes after the message
    script << Sim::messageScript(message);
    script << Sim::expect(QStringLiteral("the chosen version"), [](const SoftwareServerResponse &a) -> QString {
        if (a.resp_case() != SoftwareServerResponse::kGetFirmwareVersion)
            return QLatin1String(Sim::Skip);
        return a.getfirmwareversion().version() == "1.9.9" ? QString() : QStringLiteral("wrong version");
    });
    Sim server;
    server.setScript(script);
    QVERIFY(server.listen());
    QSettings().setValue(QStringLiteral("firmwareRelay/port"), server.serverPort());

    auto *loader = new NewLoaderGUI(nullptr);
    loader->show();
    QTRY_COMPARE_WITH_TIMEOUT(loader->link()->ports().size(), 1, 30000);
    // Nothing to upload before the server offered versions; the window says why.
    QTest::mouseClick(loader->uploadButton, Qt::LeftButton);
    QVERIFY2(loader->logView->toPlainText().contains(QStringLiteral("Upload Firmware needs a session with the "
                                                                    "update server")),
             qPrintable(loader->logView->toPlainText()));
    QTest::mouseClick(loader->connectButton, Qt::LeftButton);

    QMessageBox *box = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((box = visibleBox(loader)) != nullptr, 30000);
    QCOMPARE(box->windowTitle(), QStringLiteral("Update <i>server</i>"));
    QCOMPARE(box->text(), QString::fromStdString(longText)); // whole, never cut
    QCOMPARE(box->textFormat(), Qt::PlainText);
    auto *informative = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"));
    QVERIFY(informative);
    QCOMPARE(informative->textFormat(), Qt::PlainText);
    QCOMPARE(box->icon(), QMessageBox::Warning);
    QCOMPARE(box->standardButtons(), QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(box->defaultButton(), box->button(QMessageBox::No));
    QVERIFY(loader->logView->toPlainText().contains(QString::fromStdString(longText)));
    QCOMPARE(loader->versionCombo->count(), 2);
    QCOMPARE(loader->versionCombo->itemText(0), QStringLiteral("2.0.1 <b>beta</b>"));
    QTest::qWait(200); // painted as a user sees it
    shot(QStringLiteral("firmware-server-message"), loader);
    box->button(QMessageBox::Yes)->click();
    QTRY_COMPARE_WITH_TIMEOUT(server.answers().size() > 0
                                  && server.answers().last().resp_case() == SoftwareServerResponse::kShowMessage,
                              true, 10000);
    QCOMPARE(int(server.answers().last().showmessage().clickedbutton()), int(ShowMessageResp::bYes));

    loader->versionCombo->setCurrentIndex(1);
    QTest::mouseClick(loader->uploadButton, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(server.finished(), 30000);
    QVERIFY2(server.succeeded(), qPrintable(server.failure()));
    int versionAnswers = 0;
    for (const SoftwareServerResponse &a : server.answers())
        versionAnswers += a.resp_case() == SoftwareServerResponse::kGetFirmwareVersion ? 1 : 0;
    QCOMPARE(versionAnswers, 1);

    // Closing the window ends the session: port and connection closed.
    loader->close();
    QTRY_VERIFY_WITH_TIMEOUT(!server.clientConnected(), 30000);
    QVERIFY(!loader->link()->isPortOpen());
    QVERIFY(!loader->link()->session());
    delete loader;
}

void TestLoaderWindows::offlineUploader()
{
    GcuSimulator gcu;
    GcuModeLinks links(gcu);
    QString error;
    QVERIFY2(links.start(&error), qPrintable(error));
    chooseOfflineMode();

    QTemporaryDir dir;
    const FirmwareFile firmware = Sim::makeFirmware(12, 7);
    const QByteArray bytes = QByteArray::fromStdString(firmware.SerializeAsString());
    const QString good = writeFile(dir, QStringLiteral("update.enc"), bytes);
    const QString damaged = writeFile(dir, QStringLiteral("damaged.enc"), bytes.left(bytes.size() / 2));
    QVERIFY(!good.isEmpty() && !damaged.isEmpty());

    UploaderApp window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, WaitBound::ms()));
    QVERIFY(window.fileLoader->isVisible());
    QVERIFY(!window.pushButton->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(window.gcuSerialNumber->currentText(), QStringLiteral("SIM0001 GCU"), 30000);
    QTest::mouseClick(window.pushButton_2, Qt::LeftButton);
    QCOMPARE(window.pushButton_2->text(), QStringLiteral("Disconnect"));
    QTRY_COMPARE_WITH_TIMEOUT(window.currentFIrmwareVersion->text(), QStringLiteral("1.1.40-7"), 30000);

    // A file while the GCU runs its application is refused: it needs the bootloader.
    QVERIFY(chooseFirmwareFile(window, good));
    QMessageBox *refusal = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((refusal = visibleBox(&window)) != nullptr, 30000);
    QVERIFY2(refusal->text().contains(QStringLiteral("not connected in bootloader mode")), qPrintable(refusal->text()));
    refusal->button(QMessageBox::Ok)->click();
    QTRY_VERIFY_WITH_TIMEOUT(!visibleBox(&window), 30000);
    QCOMPARE(count(gcu, Command::kFirmwarePublicKey), 0);

    // Into the bootloader; the window follows the GCU to its new port.
    QTest::mouseClick(window.pushButton_3, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(window.link()->isPortOpen() && window.link()->comPort().openedInBootloader(), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(window.gcuSerialNumber->currentText(), QStringLiteral("SIM0001"), 30000);
    QCOMPARE(window.pushButton_2->text(), QStringLiteral("Disconnect"));

    // The key file holds the GCU's answer and nothing else.
    const QString keyPath = dir.filePath(QStringLiteral("device.vevad"));
    {
        ModalHelper::ModalScript saveKey;
        saveKey.selectFile(keyPath);
        QTest::mouseClick(window.readPublicKey, Qt::LeftButton);
        QVERIFY(ModalHelper::finish(saveKey, 10000));
        QVERIFY(saveKey.failures.isEmpty());
    }
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(keyPath), 30000);
    QFile keyFile(keyPath);
    QVERIFY(keyFile.open(QIODevice::ReadOnly));
    ModulePublicKeyResponse key;
    QVERIFY(key.ParseFromString(keyFile.readAll().toStdString()));
    QCOMPARE(key.serialnumber(), std::string("SIM0001"));

    // A damaged file is refused before anything is written.
    {
        ModalHelper::ModalScript refuseDamaged;
        refuseDamaged.selectFile(damaged).press(QStringLiteral("OK"));
        QTest::mouseClick(window.pushButton_5, Qt::LeftButton);
        QVERIFY(ModalHelper::finish(refuseDamaged, 10000));
        QVERIFY(refuseDamaged.failures.isEmpty());
        QVERIFY(refuseDamaged.seen.last().text.contains(QStringLiteral("damaged.enc is damaged")));
    }
    QCOMPARE(count(gcu, Command::kFirmwarePublicKey), 0);

    // The good file goes in whole, once, and the GCU returns to its application.
    {
        ModalHelper::ModalScript upload;
        upload.selectFile(good);
        QTest::mouseClick(window.pushButton_5, Qt::LeftButton);
        QVERIFY(ModalHelper::finish(upload, 10000));
        QVERIFY(upload.failures.isEmpty());
    }
    QCOMPARE(window.lineEdit->text(), good);
    QTRY_VERIFY_WITH_TIMEOUT(window.procedure() && window.procedure()->isFinished(), 60000);
    // Updated once the GCU is back in its application.
    QTRY_VERIFY_WITH_TIMEOUT(window.resultLabel->isVisible(), 30000);
    QCOMPARE(window.resultLabel->text(),
             QStringLiteral("Firmware updated: 12 firmware commands written; the GCU SIM0001 runs its application "
                            "again."));
    QCOMPARE(gcu.flashLog(), Sim::flashImage(firmware));
    QCOMPARE(count(gcu, Command::kCommand), 12);
    QCOMPARE(window.progressBar->value(), 15);
    QTRY_COMPARE_WITH_TIMEOUT(gcu.mode(), GcuSimulator::Application, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(window.gcuSerialNumber->currentText(), QStringLiteral("SIM0001 GCU"), 30000);
    QTest::qWait(200);
    shot(QStringLiteral("offline-uploader"), &window);
}

void TestLoaderWindows::buttonlessMessageAndDisconnect()
{
    GcuSimulator gcu;
    GcuModeLinks links(gcu);
    QString error;
    QVERIFY2(links.start(&error), qPrintable(error));
    SoftwareServerRequest locked;
    locked.mutable_showmessage()->set_messagetitle("Update server");
    locked.mutable_showmessage()->set_messagetext("Please wait.");
    auto noButton = [](const SoftwareServerResponse &a) -> QString {
        if (a.resp_case() != SoftwareServerResponse::kShowMessage)
            return QLatin1String(Sim::Skip);
        return a.showmessage().clickedbutton() == ShowMessageResp::bNoButton ? QString()
                                                                             : QStringLiteral("a button was clicked");
    };
    Sim server;
    server.setScript({Sim::send(locked), Sim::expect(QStringLiteral("closed by Escape"), noButton), Sim::send(locked),
                      Sim::expect(QStringLiteral("closed by its close button"), noButton), Sim::send(locked),
                      Sim::wait(60000)});
    QVERIFY(server.listen());
    QSettings().setValue(QStringLiteral("firmwareRelay/port"), server.serverPort());

    auto *loader = new NewLoaderGUI(nullptr);
    loader->show();
    QVERIFY(QTest::qWaitForWindowExposed(loader, WaitBound::ms()));
    QTRY_COMPARE_WITH_TIMEOUT(loader->link()->ports().size(), 1, 30000);
    QTest::mouseClick(loader->connectButton, Qt::LeftButton);

    QMessageBox *box = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((box = visibleBox(loader)) != nullptr, 30000);
    QVERIFY(box->buttons().isEmpty());
    QTest::keyClick(box, Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(server.answers().size() == 1, 30000);
    QTRY_VERIFY_WITH_TIMEOUT((box = visibleBox(loader)) != nullptr, 30000); // the second one
    box->close();                                                         // as its close button does
    QTRY_VERIFY_WITH_TIMEOUT(server.answers().size() == 2, 30000);
    for (const SoftwareServerResponse &a : server.answers())
        QCOMPARE(int(a.showmessage().clickedbutton()), int(ShowMessageResp::bNoButton));

    // The third stays open; the window's own Disconnect is still in reach,
    // clicked as the window system delivers it.
    QTRY_VERIFY_WITH_TIMEOUT((box = visibleBox(loader)) != nullptr, 30000);
    QTest::qWait(200);
    shot(QStringLiteral("firmware-buttonless-message"), loader);
    QTest::mouseClick(loader->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      loader->connectButton->mapTo(loader, loader->connectButton->rect().center()));
    QTRY_VERIFY_WITH_TIMEOUT(!server.clientConnected(), 30000);
    QVERIFY(!loader->link()->isPortOpen());
    QVERIFY(!loader->link()->session());
    QTRY_VERIFY_WITH_TIMEOUT(!visibleBox(loader), 30000);
    QCOMPARE(loader->connectButton->text(), QStringLiteral("Connect to server"));
    delete loader;
}

// A failed offline upload says so in a box; while it is open the window's
// Disconnect still works, clicked as the window system delivers it.
void TestLoaderWindows::failedUploadLeavesDisconnectInReach()
{
    GcuSimulator gcu;
    GcuModeLinks links(gcu);
    QString error;
    QVERIFY2(links.start(&error), qPrintable(error));
    chooseOfflineMode();

    QTemporaryDir dir;
    const FirmwareFile firmware = Sim::makeFirmware(4, 7);
    const QString good = writeFile(dir, QStringLiteral("update.enc"),
                                   QByteArray::fromStdString(firmware.SerializeAsString()));
    QVERIFY(!good.isEmpty());

    UploaderApp window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, WaitBound::ms()));
    QTRY_COMPARE_WITH_TIMEOUT(window.gcuSerialNumber->currentText(), QStringLiteral("SIM0001 GCU"), 30000);
    QTest::mouseClick(window.pushButton_2, Qt::LeftButton);
    QCOMPARE(window.pushButton_2->text(), QStringLiteral("Disconnect"));

    // The GCU runs its application: the upload fails and says so.
    QVERIFY(chooseFirmwareFile(window, good));
    QMessageBox *box = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((box = visibleBox(&window)) != nullptr, 30000);
    QVERIFY2(box->text().contains(QStringLiteral("Firmware update failed")), qPrintable(box->text()));
    QVERIFY(window.link()->isPortOpen());

    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      window.pushButton_2->mapTo(&window, window.pushButton_2->rect().center()));
    QTRY_VERIFY_WITH_TIMEOUT(!window.link()->isPortOpen(), 30000);
    QCOMPARE(window.pushButton_2->text(), QStringLiteral("Connect"));
    box->close();
}

// The server resets the connection while the window writes to it: the
// failing write reports the end of the connection on the spot, and the
// window still answers.
void TestLoaderWindows::resetWhileAnswerWritten_data()
{
    QTest::addColumn<bool>("identity");
    QTest::newRow("identity answer") << true;
    QTest::newRow("GCU answer relayed") << false;
}

void TestLoaderWindows::resetWhileAnswerWritten()
{
    QFETCH(bool, identity);
    FreezeWatch watch("firmware update window, connection reset");
    GcuSimulator gcu;
    GcuModeLinks links(gcu);
    QString error;
    QVERIFY2(links.start(&error), qPrintable(error));
    Sim server;
    Command device = Sim::command();
    device.mutable_getdeviceid();
    if (identity) {
        server.setScript(Sim::resetAfterPacketScript(true));
    } else {
        // The reset goes out as the GCU takes the packet: its answer and the
        // reset reach the window together, and the answer is read first.
        server.setScript({Sim::sendPacket(device), Sim::wait(120000)});
        connect(&gcu, &GcuSimulator::commandReceived, &server, [&server](int kind) {
            if (kind == Command::kGetDeviceId)
                server.resetConnection();
        });
    }
    QVERIFY(server.listen());
    QSettings().setValue(QStringLiteral("firmwareRelay/port"), server.serverPort());

    NewLoaderGUI loader(nullptr);
    loader.show();
    QVERIFY(QTest::qWaitForWindowExposed(&loader, WaitBound::ms()));
    QTRY_COMPARE_WITH_TIMEOUT(loader.link()->ports().size(), 1, 30000);
    QTest::mouseClick(loader.connectButton, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(loader.resultLabel->isVisible(), 30000);
    QVERIFY2(loader.resultLabel->text().startsWith(
                 QStringLiteral("Session ended (the update server closed the connection)")),
             qPrintable(loader.resultLabel->text()));
    QCOMPARE(loader.connectButton->text(), QStringLiteral("Connect to server"));

    // The window answers: Connect starts the next session (which the
    // server resets as well).
    QTest::mouseClick(loader.connectButton, Qt::LeftButton);
    QCOMPARE(loader.connectButton->text(), QStringLiteral("Disconnect"));
    QVERIFY(loader.link()->session());
    QTRY_COMPARE_WITH_TIMEOUT(server.clientCount(), 2, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!loader.link()->session() && !loader.link()->isPortOpen(), 30000);
    QCOMPARE(loader.connectButton->text(), QStringLiteral("Connect to server"));
}

// A server that sends requests without pause, in a process of its own (as
// fast as a real one): the relay takes them one at a time between the
// user's events, ends the session at its queue's bound while the server
// still streams, and says why; the window's log stays bounded.
void TestLoaderWindows::streamingServerLeavesWindowAnswering()
{
    FreezeWatch watch("firmware update window, streaming server");
    GcuSimulator gcu;
    GcuModeLinks links(gcu);
    QString error;
    QVERIFY2(links.start(&error), qPrintable(error));
    QProcess server;
    server.setProcessChannelMode(QProcess::SeparateChannels);
    server.start(QStringLiteral(UPDATE_SIM), {QStringLiteral("--script"), QStringLiteral("stream"),
                                             QStringLiteral("--stream-ms"), QStringLiteral("20000")});
    QVERIFY2(server.waitForStarted(WaitBound::ms(10000)), qPrintable(server.errorString()));
    QString said;
    auto read = [&server, &said] {
        said += QString::fromLocal8Bit(server.readAllStandardOutput());
        return said;
    };
    QTRY_VERIFY_WITH_TIMEOUT(read().contains(QLatin1Char('\n')), 30000);
    bool ok = false;
    const uint port = said.section(QLatin1Char('\n'), 0, 0).toUInt(&ok);
    QVERIFY2(ok && port > 0, qPrintable(said));
    QSettings().setValue(QStringLiteral("firmwareRelay/port"), port);

    NewLoaderGUI loader(nullptr);
    loader.show();
    QVERIFY(QTest::qWaitForWindowExposed(&loader, WaitBound::ms()));
    QTRY_COMPARE_WITH_TIMEOUT(loader.link()->ports().size(), 1, 30000);
    QTest::mouseClick(loader.connectButton, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(loader.resultLabel->isVisible(), 60000);
    QVERIFY2(loader.resultLabel->text().startsWith(
                 QStringLiteral("Session ended (the update server sent more than 256 requests or 16 MiB without "
                                "waiting for their answers)")),
             qPrintable(loader.resultLabel->text()));
    QTRY_VERIFY_WITH_TIMEOUT(read().contains(QStringLiteral(" requests")), 60000);
    QVERIFY2(said.contains(QStringLiteral("client left while streaming")), qPrintable(said));
    QVERIFY(!loader.link()->isPortOpen());
    QVERIFY(loader.logView->blockCount() <= MaxLogLines);
    QCOMPARE(loader.connectButton->text(), QStringLiteral("Connect to server"));
    QTest::qWait(200);
    shot(QStringLiteral("firmware-streaming-server"), &loader);
    server.kill();
    server.waitForFinished(WaitBound::ms(10000));
}

// A megabyte of text from the server: the box and the log show a bounded
// part and say how much was left out.
void TestLoaderWindows::longServerMessage()
{
    GcuSimulator gcu;
    GcuModeLinks links(gcu);
    QString error;
    QVERIFY2(links.start(&error), qPrintable(error));
    const int size = 1000 * 1000;
    ShowMessageReq message;
    message.set_messagetitle(std::string(size, 'T'));
    message.set_messagetext(QStringLiteral("word ").repeated(size / 5).toStdString());
    message.set_messageinformativetext(QStringLiteral("line\n").repeated(size / 5).toStdString());
    message.add_messagebuttons(ShowMessageReq::bOk);
    Sim server;
    server.setScript(Sim::messageScript(message));
    QVERIFY(server.listen());
    QSettings().setValue(QStringLiteral("firmwareRelay/port"), server.serverPort());

    NewLoaderGUI loader(nullptr);
    loader.show();
    QVERIFY(QTest::qWaitForWindowExposed(&loader, WaitBound::ms()));
    QTRY_COMPARE_WITH_TIMEOUT(loader.link()->ports().size(), 1, 30000);
    QTest::mouseClick(loader.connectButton, Qt::LeftButton);
    // Held so: the box closes with the session, whatever ends it meanwhile.
    QPointer<QMessageBox> box;
    QTRY_VERIFY_WITH_TIMEOUT((box = visibleBox(&loader)) != nullptr, 60000);
    const QString cut = QStringLiteral(" \u2026 (%1 more characters not shown)");
    QCOMPARE(box->text(), QStringLiteral("word ").repeated(400) + cut.arg(size - 2000));
    QCOMPARE(box->informativeText(), QStringLiteral("line\n").repeated(9) + QStringLiteral("line")
                                         + cut.arg(size - 9 * 5 - 4));
    // The box fits the screen, its button within reach.
    QVERIFY(box->frameGeometry().height() <= box->screen()->availableGeometry().height());
    QCOMPARE(box->windowTitle(), QString(200, 'T') + cut.arg(size - 200));
    const QStringList logged =
        loader.logView->toPlainText().split(QLatin1Char('\n')).filter(QStringLiteral("Message from the server"));
    QCOMPARE(logged.size(), 1);
    QVERIFY2(logged.first().size() < 5000, qPrintable(logged.first().left(300)));
    QVERIFY(logged.first().contains(cut.arg(size - 4000)));
    QTest::qWait(200);
    shot(QStringLiteral("firmware-long-message"), &loader);
    QVERIFY2(box, qPrintable(QStringLiteral("the server's message closed before it was answered: ")
                             + loader.logView->toPlainText().right(2000)));
    box->button(QMessageBox::Ok)->click();
    QTRY_VERIFY_WITH_TIMEOUT(server.finished(), 30000);
    QVERIFY2(server.succeeded(), qPrintable(server.failure()));
    QList<int> clicked;
    for (const SoftwareServerResponse &a : server.answers())
        if (a.resp_case() == SoftwareServerResponse::kShowMessage)
            clicked << int(a.showmessage().clickedbutton());
    QCOMPARE(clicked, QList<int>{int(ShowMessageResp::bOk)});
}

// The offline uploader writes a file to the GCU's bootloader and resets
// it; "updated" only once the GCU is seen back in its application.
void TestLoaderWindows::offlineUploadResult_data()
{
    QTest::addColumn<int>("reset");
    QTest::addColumn<QString>("result");
    QTest::addColumn<bool>("failed"); // a box says so
    QTest::newRow("GCU restarts into its application")
        << int(GcuSimulator::ResetRestarts)
        << QStringLiteral("Firmware updated: 4 firmware commands written; the GCU SIM0001 runs its application again.")
        << false;
    QTest::newRow("GCU refuses the reset")
        << int(GcuSimulator::ResetRefused)
        << QStringLiteral("Update not confirmed: the GCU SIM0001 accepted all 4 firmware commands but is still in "
                          "its bootloader 5 s after its reset. Upload the file again.")
        << true;
    QTest::newRow("GCU vanishes at the reset")
        << int(GcuSimulator::ResetVanishes)
        << QStringLiteral("Update not confirmed: the GCU SIM0001 accepted all 4 firmware commands but has not come "
                          "back 5 s after its reset. Check its cable; if it comes back in its bootloader, upload the "
                          "file again.")
        << true;
}

void TestLoaderWindows::offlineUploadResult()
{
    QFETCH(int, reset);
    QFETCH(QString, result);
    QFETCH(bool, failed);
    GcuSimulator gcu;
    gcu.setResetBehaviour(static_cast<GcuSimulator::ResetBehaviour>(reset));
    GcuModeLinks links(gcu);
    QString error;
    QVERIFY2(links.start(&error, GcuSimulator::Bootloader), qPrintable(error));
    chooseOfflineMode();
    QTemporaryDir dir;
    const FirmwareFile firmware = Sim::makeFirmware(4, 3);
    const QString path = writeFile(dir, QStringLiteral("update.enc"),
                                   QByteArray::fromStdString(firmware.SerializeAsString()));
    QVERIFY(!path.isEmpty());

    UploaderApp window;
    window.link()->setReconnectTimeLimit(5000);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, WaitBound::ms()));
    QTRY_COMPARE_WITH_TIMEOUT(window.gcuSerialNumber->currentText(), QStringLiteral("SIM0001"), 30000);
    QTest::mouseClick(window.pushButton_2, Qt::LeftButton);
    QVERIFY(window.link()->comPort().openedInBootloader());
    QVERIFY(chooseFirmwareFile(window, path));
    QTRY_VERIFY_WITH_TIMEOUT(window.resultLabel->isVisible(), 60000);
    QCOMPARE(window.resultLabel->text(), result);
    QString order;
    QVERIFY2(flashedInOrder(gcu.flashWrites(), firmware, &order), qPrintable(order));
    const QString log = window.plainTextEdit_2->toPlainText();
    QVERIFY(log.contains(QStringLiteral("All 4 firmware commands were written and the GCU was told to restart")));
    QCOMPARE(occurrences(log, result), 1);
    QMessageBox *box = visibleBox(&window);
    QCOMPARE(box != nullptr, failed);
    if (box) {
        QCOMPARE(box->text(), result);
        QCOMPARE(box->windowTitle(), QStringLiteral("Firmware upload"));
        QTest::qWait(200);
        shot(QStringLiteral("offline-upload-not-confirmed"), &window);
        box->close();
    } else {
        QVERIFY(!log.contains(QStringLiteral("not confirmed")));
    }
}

// A bootloader that answers the window's firmware id request with
// notSupported and is busy 300 ms with every flash step: each answer goes
// to the request it answers, so the ping's request, sent before the upload
// or due while it runs, never ends the upload. The bootloader answers in
// the order it was asked, however late: a late answer to the ping's request
// is not taken for the upload's.
void TestLoaderWindows::offlineUploadBesidePoll_data()
{
    QTest::addColumn<int>("firmwareIdDelay"); // ms; the upload starts while that answer is awaited
    QTest::addColumn<int>("stallMs");         // the GCU reads nothing for this long from the Connect press
    QTest::addColumn<int>("pingMs");          // each ping keeps the GCU busy this long
    QTest::newRow("upload at once, the ping comes during it") << 0 << 0 << 0;
    QTest::newRow("upload while the firmware id answer is awaited") << 1500 << 0 << 0;
    QTest::newRow("upload while the firmware id answer comes 3.5 s late") << 3500 << 0 << 0;
    QTest::newRow("upload while the GCU reads nothing for 6 s") << 0 << 6000 << 0;
    // The opening's further pings are answered ahead of the first key: the
    // upload waits for them while their pongs keep coming.
    QTest::newRow("upload while the link opens, each ping taking 1.5 s") << 0 << 0 << 1500;
}

void TestLoaderWindows::offlineUploadBesidePoll()
{
    QFETCH(int, firmwareIdDelay);
    QFETCH(int, stallMs);
    QFETCH(int, pingMs);
    GcuSimulator gcu;
    QCOMPARE(gcu.control(QStringLiteral("error 51 101")), QStringLiteral("ok"));
    QCOMPARE(gcu.control(QStringLiteral("ping-time %1").arg(pingMs)), QStringLiteral("ok"));
    QCOMPARE(gcu.control(QStringLiteral("flash-time 300")), QStringLiteral("ok"));
    if (firmwareIdDelay > 0)
        QCOMPARE(gcu.control(QStringLiteral("delay 51 %1").arg(firmwareIdDelay)), QStringLiteral("ok"));
    GcuModeLinks links(gcu);
    QString error;
    QVERIFY2(links.start(&error, GcuSimulator::Bootloader), qPrintable(error));
    chooseOfflineMode();
    QTemporaryDir dir;
    const FirmwareFile firmware = Sim::makeFirmware(8, 3);
    const QString path = writeFile(dir, QStringLiteral("update.enc"),
                                   QByteArray::fromStdString(firmware.SerializeAsString()));
    QVERIFY(!path.isEmpty());

    UploaderApp window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, WaitBound::ms()));
    QTRY_COMPARE_WITH_TIMEOUT(window.gcuSerialNumber->currentText(), QStringLiteral("SIM0001"), 30000);
    if (stallMs > 0)
        stallOnceOpen(gcu, window.link()->comPort(), stallMs);
    QTest::mouseClick(window.pushButton_2, Qt::LeftButton);
    QVERIFY(window.link()->comPort().openedInBootloader());
    // (The link's opening answered first: the poll's own request is due.)
    if (firmwareIdDelay > 0 || stallMs > 0)
        QTRY_VERIFY_WITH_TIMEOUT(window.link()->comPort().linkIsOpen() && window.link()->pollAnswerDue(), 30000);
    if (pingMs > 0)
        QVERIFY(!window.link()->comPort().linkIsOpen());
    window.uploadFile(path);
    QTRY_VERIFY_WITH_TIMEOUT(window.resultLabel->isVisible(), 90000);
    const QString log = window.plainTextEdit_2->toPlainText();
    QVERIFY2(window.resultLabel->text()
                 == QStringLiteral("Firmware updated: 8 firmware commands written; the GCU SIM0001 runs its "
                                   "application again."),
             qPrintable(window.resultLabel->text() + QLatin1Char('\n') + log));
    QVERIFY(!visibleBox(&window));
    QString order;
    QVERIFY2(flashedInOrder(gcu.flashWrites(), firmware, &order), qPrintable(order));
    if (firmwareIdDelay > 0 || stallMs > 0)
        QVERIFY2(log.contains(QStringLiteral("The GCU does not report its firmware id: it answered notSupported "
                                             "(101)")),
                 qPrintable(log));
    QVERIFY2(!log.contains(QStringLiteral("refused")), qPrintable(log));
}

// The firmware window with a GCU attached, idle while its server waits:
// the port list is read again only when a serial device (or a test port's
// link or terminal) comes or goes, and not at all while the window is closed.
void TestLoaderWindows::portWatchWhileIdle()
{
    GcuSimulator gcu;
    QString error;
    QVERIFY2(gcu.start(&error), qPrintable(error));
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("gcu"));
    QVERIFY(QFile::link(gcu.portPath(), link));
    // The entry that is no port makes every reading of the port list say so
    // in a debug line: the lines count the readings.
    qputenv(SystemPortEnumerator::TestPortsVariable,
            QStringLiteral("%1,04d8,eef0,SIM0001;not-a-port").arg(link).toUtf8());
    const QString reading = QStringLiteral("not-a-port");
    QLoggingCategory::setFilterRules(QStringLiteral("suite.comm.debug=true"));
    DebugLines lines;
    SoftwareServerRequest identity;
    identity.mutable_getserialnumber();
    Sim server;
    server.setScript({Sim::send(identity),
                      Sim::expectKind(QStringLiteral("identity"), SoftwareServerResponse::kGetSerialNumber),
                      Sim::wait(600000)});
    QVERIFY(server.listen());
    QSettings().setValue(QStringLiteral("firmwareRelay/port"), server.serverPort());

    AppManager app(buildGearboxCatalogue(), QString(), nullptr);
    GUI *gui = app.mainWindow();
    gui->show();
    gui->loaderAction->trigger();
    QPointer<NewLoaderGUI> loader = gui->loaderWindow;
    QVERIFY(loader);
    QVERIFY(QTest::qWaitForWindowExposed(loader, WaitBound::ms()));
    QTRY_COMPARE_WITH_TIMEOUT(loader->link()->ports().size(), 1, 30000);

    // The terminal behind the link closes, the link stays: the GCU is gone.
    gcu.unplug();
    QTRY_VERIFY_WITH_TIMEOUT(loader->link()->ports().isEmpty(), 30000);
    // It comes back on another terminal, the link pointed there.
    QVERIFY2(gcu.start(&error), qPrintable(error));
    QVERIFY(QFile::remove(link) && QFile::link(gcu.portPath(), link));
    QTRY_COMPARE_WITH_TIMEOUT(loader->link()->ports().size(), 1, 30000);

    QTest::mouseClick(loader->connectButton, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(server.clientConnected(), 30000);
    const int before = lines.count(reading);
    QVERIFY(before > 0);
    // Idle until the window's own ping (every 3 s) has gone out twice.
    QTRY_VERIFY_WITH_TIMEOUT(loader->logView->toPlainText().count(QStringLiteral("sending ping ")) >= 2, 30000);
    const int idleReadings = lines.count(reading) - before;
    QVERIFY2(idleReadings <= 2, qPrintable(QStringLiteral("%1 readings of the port list while idle").arg(idleReadings)));
    QVERIFY(loader->link()->isPortOpen());

    // Closed, the window watches nothing; shown again, it sees what
    // happened meanwhile and watches again.
    loader->close();
    QTRY_VERIFY_WITH_TIMEOUT(!loader->link()->isPortOpen(), 30000);
    QVERIFY(!loader->link()->isWatchingPorts());
    // Unplugged as a device is, its link going with it: a terminal number
    // freed here is soon taken by another program's terminal (tests run side
    // by side), and a link still pointing there would find a terminal again.
    gcu.unplug();
    QVERIFY(QFile::remove(link));
    loader->show();
    QVERIFY(QTest::qWaitForWindowExposed(loader, WaitBound::ms()));
    QTRY_VERIFY_WITH_TIMEOUT(loader->link()->ports().isEmpty(), 30000);
    QVERIFY2(gcu.start(&error), qPrintable(error));
    QVERIFY(QFile::link(gcu.portPath(), link));
    QTRY_COMPARE_WITH_TIMEOUT(loader->link()->ports().size(), 1, 30000);
    loader->close();
    QLoggingCategory::setFilterRules(QString());
    qunsetenv(SystemPortEnumerator::TestPortsVariable);
}

// The GCU is unplugged during a session and plugged in again; Connect
// starts a new session, whose port stays open while the old one ends.
void TestLoaderWindows::connectAfterUnplug()
{
    GcuSimulator gcu;
    GcuModeLinks links(gcu);
    QString error;
    QVERIFY2(links.start(&error), qPrintable(error));
    Command device = Sim::command();
    device.mutable_getdeviceid();
    SoftwareServerRequest identity;
    identity.mutable_getserialnumber();
    Sim server;
    server.setScript({Sim::send(identity),
                      Sim::expectKind(QStringLiteral("identity"), SoftwareServerResponse::kGetSerialNumber),
                      Sim::sendPacket(device),
                      Sim::expect(QStringLiteral("the GCU's device id, relayed"),
                                  [](const SoftwareServerResponse &a) -> QString {
                                      Response r;
                                      if (a.resp_case() != SoftwareServerResponse::kReceivePacketFromGcu
                                          || !r.ParseFromString(a.receivepacketfromgcu().data())
                                          || r.resp_case() != Response::kDeviceId)
                                          return QLatin1String(Sim::Skip);
                                      return QString();
                                  })});
    QVERIFY(server.listen());
    QSettings().setValue(QStringLiteral("firmwareRelay/port"), server.serverPort());

    NewLoaderGUI loader(nullptr);
    loader.show();
    QVERIFY(QTest::qWaitForWindowExposed(&loader, WaitBound::ms()));
    QTRY_COMPARE_WITH_TIMEOUT(loader.link()->ports().size(), 1, 30000);
    QTest::mouseClick(loader.connectButton, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(server.finished(), 30000);
    QVERIFY2(server.succeeded(), qPrintable(server.failure()));

    gcu.unplug();
    QTRY_COMPARE_WITH_TIMEOUT(loader.connectButton->text(), QStringLiteral("Connect to server"), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(loader.link()->ports().isEmpty(), 30000);
    QVERIFY(loader.link()->session()); // the server is still there
    QVERIFY2(links.start(&error), qPrintable(error));
    QTRY_COMPARE_WITH_TIMEOUT(loader.link()->ports().size(), 1, 30000);

    const int logged = loader.logView->blockCount();
    QTest::mouseClick(loader.connectButton, Qt::LeftButton);
    QCOMPARE(loader.connectButton->text(), QStringLiteral("Disconnect"));
    QTRY_COMPARE_WITH_TIMEOUT(server.clientCount(), 2, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(server.finished(), 30000);
    QVERIFY2(server.succeeded(), qPrintable(server.failure()));
    QVERIFY(loader.link()->isPortOpen());
    QVERIFY(loader.link()->session() && !loader.link()->session()->isEnded());
    QCOMPARE(loader.connectButton->text(), QStringLiteral("Disconnect"));
    QStringList since = loader.logView->toPlainText().split(QLatin1Char('\n'));
    since = since.mid(logged - 1);
    QVERIFY2(since.filter(QStringLiteral("port is closed")).isEmpty(), qPrintable(since.join(QLatin1Char('\n'))));
    QVERIFY(!loader.resultLabel->isVisible());
    QTest::mouseClick(loader.connectButton, Qt::LeftButton);
    QVERIFY(!loader.link()->isPortOpen());
}

// A GCU that reads nothing for a while (it erases flash) while the server
// sends it a packet larger than the port's buffer, and a 2 MiB packet to a
// GCU that reads: each is written whole as the port drains, answered, and
// the update finishes; the port is never taken for lost.
void TestLoaderWindows::busyGcuGetsWholePackets_data()
{
    QTest::addColumn<QList<int>>("packetBytes");
    QTest::addColumn<int>("stallMs");
    QTest::newRow("48 KiB while the GCU reads nothing for 4 s") << QList<int>{48 * 1024, 100, 100} << 4000;
    QTest::newRow("24 KiB and 64 KiB while the GCU reads nothing for 3 s")
        << QList<int>{24 * 1024, 64 * 1024} << 3000;
    QTest::newRow("2 MiB to a GCU that reads") << QList<int>{2 * 1024 * 1024} << 0;
}

void TestLoaderWindows::busyGcuGetsWholePackets()
{
    QFETCH(QList<int>, packetBytes);
    QFETCH(int, stallMs);
    GcuSimulator gcu;
    GcuModeLinks links(gcu);
    QString error;
    QVERIFY2(links.start(&error), qPrintable(error));
    // Busy from the AES key on: the firmware packets arrive while it reads nothing.
    if (stallMs > 0)
        connect(&gcu, &GcuSimulator::commandReceived, &gcu, [&gcu, stallMs](int kind) {
            if (kind == Command::kAesKey)
                gcu.stallReads(stallMs);
        });
    const FirmwareFile firmware = Sim::makeFirmware(packetBytes);
    Sim server;
    server.setScript(Sim::updateScript(firmware));
    QVERIFY(server.listen());
    QSettings().setValue(QStringLiteral("firmwareRelay/port"), server.serverPort());

    NewLoaderGUI loader(nullptr);
    loader.show();
    QVERIFY(QTest::qWaitForWindowExposed(&loader, WaitBound::ms()));
    QTRY_COMPARE_WITH_TIMEOUT(loader.link()->ports().size(), 1, 30000);
    QTest::mouseClick(loader.connectButton, Qt::LeftButton);
    QMessageBox *box = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((box = visibleBox(&loader)) != nullptr || server.finished(), 120000);
    QVERIFY2(box, qPrintable(server.failure()));
    box->button(QMessageBox::Ok)->click();
    QTRY_VERIFY_WITH_TIMEOUT(server.finished(), 30000);
    QVERIFY2(server.succeeded(), qPrintable(server.failure()));
    QCOMPARE(gcu.flashWrites().size(), packetBytes.size());
    for (int i = 0; i < packetBytes.size(); ++i)
        QVERIFY2(gcu.flashWrites().at(i) == QByteArray::fromStdString(firmware.commands(i).data()),
                 qPrintable(QStringLiteral("packet %1: %2 bytes flashed of %3")
                                .arg(i)
                                .arg(gcu.flashWrites().at(i).size())
                                .arg(packetBytes.at(i))));
    QTRY_VERIFY_WITH_TIMEOUT(loader.resultLabel->isVisible(), 30000);
    QCOMPARE(loader.resultLabel->text(),
             QStringLiteral("Update finished: %1 firmware packets were written and the GCU SIM0001 runs its "
                            "application again.")
                 .arg(packetBytes.size()));
}

// "Connect to server" pressed while the session waits for the GCU to come
// back in its bootloader (it takes 8 s; the press fails, there is no port
// yet): the wait goes on, and the session ends with its result: the
// reconnect answered once the GCU is back, or "Reconnect failed" at the limit.
void TestLoaderWindows::connectPressDuringReconnectWait_data()
{
    QTest::addColumn<int>("reconnectLimitMs");
    QTest::addColumn<bool>("comesBack");
    QTest::newRow("the GCU comes back after 8 s") << 60000 << true;
    QTest::newRow("the GCU is not back at the 4 s limit") << 4000 << false;
}

void TestLoaderWindows::connectPressDuringReconnectWait()
{
    QFETCH(int, reconnectLimitMs);
    QFETCH(bool, comesBack);
    GcuSimulator gcu;
    gcu.reappearDelayMs = 8000;
    GcuModeLinks links(gcu);
    QString error;
    QVERIFY2(links.start(&error), qPrintable(error));
    SoftwareServerRequest identity;
    identity.mutable_getserialnumber();
    Command toBoot = Sim::command();
    toBoot.mutable_resettobootloader();
    SoftwareServerRequest reconnect;
    reconnect.mutable_reconnect();
    // The server is told the GCU is back only once the window has its
    // bootloader's port open: it writes to the GCU at once.
    LoaderLink *link = nullptr;
    const auto reconnected = [&link](const SoftwareServerResponse &a) -> QString {
        if (a.resp_case() != SoftwareServerResponse::kReconnect)
            return QLatin1String(Sim::Skip);
        if (!link || !link->isPortOpen() || link->comPort().getPid() != int(GcuUsb::ProductIdBootloader))
            return QStringLiteral("the server was told the GCU is back before its bootloader's port was opened");
        return QString();
    };
    Sim server;
    server.setScript({Sim::send(identity),
                      Sim::expectKind(QStringLiteral("identity"), SoftwareServerResponse::kGetSerialNumber),
                      Sim::sendPacket(toBoot), Sim::send(reconnect),
                      Sim::expect(QStringLiteral("reconnected"), reconnected, 60000),
                      Sim::send(identity),
                      Sim::expectKind(QStringLiteral("identity in bootloader mode"),
                                      SoftwareServerResponse::kGetSerialNumber)});
    QVERIFY(server.listen());
    QSettings().setValue(QStringLiteral("firmwareRelay/port"), server.serverPort());

    NewLoaderGUI loader(nullptr);
    link = loader.link();
    loader.link()->setReconnectTimeLimit(reconnectLimitMs);
    loader.show();
    QVERIFY(QTest::qWaitForWindowExposed(&loader, WaitBound::ms()));
    QTRY_COMPARE_WITH_TIMEOUT(loader.link()->ports().size(), 1, 30000);
    QTest::mouseClick(loader.connectButton, Qt::LeftButton);
    // The GCU has left for its bootloader; the session waits for it.
    QTRY_VERIFY_WITH_TIMEOUT(loader.link()->comPort().isReconnecting(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(loader.link()->ports().isEmpty(), 30000);
    QCOMPARE(loader.connectButton->text(), QStringLiteral("Connect to server"));

    QTest::mouseClick(loader.connectButton, Qt::LeftButton);
    QTest::qWait(100);
    shot(QStringLiteral("firmware-connect-during-wait"), &loader);

    if (comesBack) {
        QTRY_VERIFY_WITH_TIMEOUT(server.finished(), 60000);
        QVERIFY2(server.succeeded(), qPrintable(server.failure()));
        QVERIFY(loader.link()->isPortOpen());
        QCOMPARE(loader.link()->comPort().getPid(), int(GcuUsb::ProductIdBootloader));
        QCOMPARE(loader.connectButton->text(), QStringLiteral("Disconnect"));
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(loader.resultLabel->isVisible(), 60000);
        QVERIFY2(loader.logView->toPlainText().contains(QStringLiteral("Reconnect failed")),
                 qPrintable(loader.logView->toPlainText()));
        QVERIFY2(loader.resultLabel->text().contains(QStringLiteral("did not appear in bootloader mode within 4 s")),
                 qPrintable(loader.resultLabel->text()));
        QVERIFY(!loader.link()->session());
    }
    // One answer to the reconnect request where the GCU came back, none where
    // it did not.
    int reconnectAnswers = 0;
    for (const SoftwareServerResponse &a : server.answers())
        reconnectAnswers += a.resp_case() == SoftwareServerResponse::kReconnect ? 1 : 0;
    QCOMPARE(reconnectAnswers, comesBack ? 1 : 0);
    // The press said why it did nothing.
    QVERIFY2(loader.logView->toPlainText().contains(QStringLiteral("opens its port itself: nothing to connect now")),
             qPrintable(loader.logView->toPlainText()));
}

namespace {

// A relayed GCU frame that is a bare result, whatever its code: the server
// sends its next packet at the first answer that comes.
Sim::Step anyGcuResult(const QString &what)
{
    return Sim::expect(what, [](const SoftwareServerResponse &a) -> QString {
        if (a.resp_case() != SoftwareServerResponse::kReceivePacketFromGcu)
            return QLatin1String(Sim::Skip);
        Response r;
        if (!r.ParseFromString(a.receivepacketfromgcu().data()) || r.resp_case() != Response::kResult)
            return QLatin1String(Sim::Skip);
        return QString();
    });
}

// The server's packet for the GCU holding firmware command `index` of `firmware`.
Command commandPacket(const FirmwareFile &firmware, int index = 0)
{
    Command c = Sim::command();
    c.mutable_command()->set_data(firmware.commands(index).data());
    return c;
}

// The server listens where the firmware window (the suite's settings) finds it.
bool serveFirmwareWindow(Sim &server)
{
    if (!server.listen())
        return false;
    QSettings().setValue(QStringLiteral("firmwareRelay/port"), server.serverPort());
    return true;
}

// The update server's side of a whole update of `firmware`: its key, its AES
// key and each command, each sent once the GCU has answered the one before,
// then the reset; the caller ends the session.
Sim::Script firmwareScript(const FirmwareFile &firmware)
{
    const int total = firmware.commands_size() + 3;
    Sim::Script script;
    Command key = Sim::command();
    key.mutable_firmwarepublickey()->set_data(firmware.firmwarepublickey());
    script << Sim::sendPacket(key, 0, total) << anyGcuResult(QStringLiteral("firmware public key"));
    Command aes = Sim::command();
    aes.mutable_aeskey()->set_data(firmware.aeskey());
    script << Sim::sendPacket(aes, 1, total) << anyGcuResult(QStringLiteral("AES key"));
    for (int i = 0; i < firmware.commands_size(); ++i) {
        Command c = Sim::command();
        c.mutable_command()->set_data(firmware.commands(i).data());
        script << Sim::sendPacket(c, i + 2, total) << anyGcuResult(QStringLiteral("firmware command %1").arg(i));
    }
    Command reset = Sim::command();
    reset.mutable_reset();
    script << Sim::sendPacket(reset, total, total);
    return script;
}

bool relayedResult(const QList<SoftwareServerResponse> &answers, int code)
{
    for (const SoftwareServerResponse &a : answers) {
        Response r;
        if (a.resp_case() == SoftwareServerResponse::kReceivePacketFromGcu
            && r.ParseFromString(a.receivepacketfromgcu().data()) && r.resp_case() == Response::kResult
            && int(r.result()) == code)
            return true;
    }
    return false;
}

} // namespace

// A bootloader that answers the window's firmware id request with
// notSupported and takes 700 ms for each flash step, and a server that sends
// its next packet at the first answer it gets: the window's own request
// takes its own answer (which still goes up to the server, as every GCU
// frame does), and the result counts only the answers to the server's
// packets.
void TestLoaderWindows::relayTallyCountsTheServersPackets()
{
    GcuSimulator gcu;
    QCOMPARE(gcu.control(QStringLiteral("error 51 101")), QStringLiteral("ok"));
    QCOMPARE(gcu.control(QStringLiteral("flash-time 700")), QStringLiteral("ok"));
    GcuModeLinks links(gcu);
    QString error;
    QVERIFY2(links.start(&error, GcuSimulator::Bootloader), qPrintable(error));
    const FirmwareFile firmware = Sim::makeFirmware(12, 5);
    Sim::Script script = firmwareScript(firmware);
    script << Sim::close();
    Sim server;
    server.setScript(script);
    QVERIFY(server.listen());
    QSettings().setValue(QStringLiteral("firmwareRelay/port"), server.serverPort());

    NewLoaderGUI loader(nullptr);
    loader.show();
    QVERIFY(QTest::qWaitForWindowExposed(&loader, WaitBound::ms()));
    QTRY_COMPARE_WITH_TIMEOUT(loader.link()->ports().size(), 1, 30000);
    QTest::mouseClick(loader.connectButton, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(server.finished(), 120000);
    QVERIFY2(server.succeeded(), qPrintable(server.failure()));
    QTRY_VERIFY_WITH_TIMEOUT(loader.resultLabel->isVisible(), 60000);
    const QString log = loader.logView->toPlainText();
    QCOMPARE(gcu.flashLog(), Sim::flashImage(firmware));
    QVERIFY2(loader.resultLabel->text()
                 == QStringLiteral("Update finished: 12 firmware packets were written and the GCU SIM0001 runs its "
                                   "application again."),
             qPrintable(log));
    // The window asked, and was told no; the server saw that answer too.
    QVERIFY2(log.contains(QStringLiteral("The GCU does not report its firmware id: it answered notSupported (101)")),
             qPrintable(log));
    QVERIFY(relayedResult(server.answers(), 101));
    QTest::qWait(100);
    shot(QStringLiteral("firmware-relay-own-answer"), &loader);
}

// A bootloader that reads nothing (as while it erases) when the server's
// 64 KiB command comes, and the session ends 1.5 s later: by the server or by
// Disconnect. The command reaches the GCU whole once it reads again, and the
// next session is answered; a GCU that reads nothing for longer than the
// window waits is said to hold a cut request that it must be restarted for.
void TestLoaderWindows::sessionEndFinishesTheFrame_data()
{
    QTest::addColumn<bool>("serverCloses"); // else the user presses Disconnect
    QTest::addColumn<int>("stallMs");
    QTest::newRow("server closes, GCU reads again after 5 s") << true << 5000;
    QTest::newRow("Disconnect, GCU reads again after 5 s") << false << 5000;
    QTest::newRow("server closes, GCU reads nothing for longer than the window waits")
        << true << ComPort::DrainLimitMs + 15000;
}

void TestLoaderWindows::sessionEndFinishesTheFrame()
{
    QFETCH(bool, serverCloses);
    QFETCH(int, stallMs);
    GcuSimulator gcu;
    GcuModeLinks links(gcu);
    QString error;
    QVERIFY2(links.start(&error, GcuSimulator::Bootloader), qPrintable(error));
    const FirmwareFile firmware = Sim::makeFirmware(QList<int>{64 * 1024}, 9);
    Sim server;
    server.setScript({Sim::sendPacket(commandPacket(firmware)), Sim::wait(serverCloses ? 1500 : 600000), Sim::close()});
    QVERIFY(serveFirmwareWindow(server));

    NewLoaderGUI loader(nullptr);
    loader.show();
    QVERIFY(QTest::qWaitForWindowExposed(&loader, WaitBound::ms()));
    QTRY_COMPARE_WITH_TIMEOUT(loader.link()->ports().size(), 1, 30000);
    // Whoever is told of a cut request can open the port at once, to restart
    // the GCU through it or to connect again once it was restarted.
    int told = 0;
    bool openableWhenTold = false;
    connect(loader.link(), &LoaderLink::gcuNotice, this, [&] {
        ++told;
        QSerialPort probe;
        probe.setPortName(links.bootloaderLink());
        openableWhenTold = probe.open(QIODevice::ReadWrite);
        probe.close();
    });
    stallOnceOpen(gcu, loader.link()->comPort(), stallMs);
    QTest::mouseClick(loader.connectButton, Qt::LeftButton);
    // The command is written as far as the GCU takes it.
    QTRY_VERIFY_WITH_TIMEOUT(loader.link()->comPort().bytesWaiting() > 0, 30000);
    if (!serverCloses)
        QTest::mouseClick(loader.connectButton, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(loader.resultLabel->isVisible() && !loader.link()->isPortOpen(), 60000);

    if (stallMs > ComPort::DrainLimitMs) {
        QTRY_VERIFY_WITH_TIMEOUT(loader.resultLabel->text().contains(QStringLiteral("holds a cut request")),
                                 ComPort::DrainLimitMs + 30000);
        const QString text = loader.resultLabel->text();
        QVERIFY2(text.contains(QStringLiteral("Restart the GCU (unplug it, or switch it off and on) before the next "
                                              "update.")),
                 qPrintable(text));
        QVERIFY(loader.logView->toPlainText().contains(QStringLiteral("holds a cut request")));
        QCOMPARE(told, 1);
        QVERIFY(openableWhenTold);
        QTest::qWait(100);
        shot(QStringLiteral("firmware-cut-request"), &loader);
        return;
    }
    // The next session, once the GCU has taken the last one's command, is answered.
    QTRY_VERIFY_WITH_TIMEOUT(gcu.flashWrites().size() == 1, 60000);
    QCOMPARE(gcu.flashWrites().first(), QByteArray::fromStdString(firmware.commands(0).data()));
    QTRY_VERIFY_WITH_TIMEOUT(!loader.link()->comPort().isDraining(), 60000);
    Command deviceId = Sim::command();
    deviceId.mutable_getdeviceid();
    server.clearRecord();
    server.setScript({Sim::sendPacket(deviceId), anyGcuResult(QStringLiteral("device id answered"))});
    const int clients = server.clientCount();
    QTest::mouseClick(loader.connectButton, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(server.clientCount() > clients && server.finished(), 60000);
    QVERIFY2(server.succeeded(), qPrintable(server.failure()));
    QVERIFY(!loader.logView->toPlainText().contains(QStringLiteral("cut request")));
}

// A bootloader that reads nothing for 6 s (as while it erases) when the
// server's 64 KiB command comes, and the Firmware loader window is closed and
// opened again from the Device menu meanwhile, or opened again while it is
// open: the command still reaches the GCU whole, after the window that began
// it is gone, and the new window's Connect is refused until then; its session
// is answered afterwards.
void TestLoaderWindows::frameFinishedWhateverClosesTheWindow_data()
{
    QTest::addColumn<bool>("closeFirst"); // else the Device menu replaces the open window
    QTest::newRow("window closed, opened again from the Device menu") << true;
    QTest::newRow("window opened again from the Device menu while open") << false;
}

void TestLoaderWindows::frameFinishedWhateverClosesTheWindow()
{
    QFETCH(bool, closeFirst);
    GcuSimulator gcu;
    GcuModeLinks links(gcu);
    QString error;
    QVERIFY2(links.start(&error, GcuSimulator::Bootloader), qPrintable(error));
    const FirmwareFile firmware = Sim::makeFirmware(QList<int>{64 * 1024}, 11);
    Sim server;
    server.setScript({Sim::sendPacket(commandPacket(firmware)), Sim::wait(600000), Sim::close()});
    QVERIFY(serveFirmwareWindow(server));

    AppManager app(buildGearboxCatalogue(), QString(), nullptr);
    GUI *gui = app.mainWindow();
    gui->show();
    gui->loaderAction->trigger();
    QPointer<NewLoaderGUI> first = gui->loaderWindow;
    QVERIFY(first);
    QVERIFY(QTest::qWaitForWindowExposed(first, WaitBound::ms()));
    QTRY_COMPARE_WITH_TIMEOUT(first->link()->ports().size(), 1, 30000);
    const QString path = first->link()->ports().first().path;
    stallOnceOpen(gcu, first->link()->comPort(), 6000);
    QTest::mouseClick(first->connectButton, Qt::LeftButton);
    // The command is written as far as the GCU takes it.
    QTRY_VERIFY_WITH_TIMEOUT(first->link()->comPort().bytesWaiting() > 0, 30000);
    if (closeFirst)
        first->close();
    gui->loaderAction->trigger();
    QTRY_VERIFY(!first); // the Device menu's new window replaces the old one
    QPointer<NewLoaderGUI> second = gui->loaderWindow;
    QVERIFY(second);
    QVERIFY(QTest::qWaitForWindowExposed(second, WaitBound::ms()));
    QTRY_COMPARE_WITH_TIMEOUT(second->link()->ports().size(), 1, 30000);

    // Its bytes would land in the middle of the command the GCU still takes.
    const int clients = server.clientCount();
    QTest::mouseClick(second->connectButton, Qt::LeftButton);
    QVERIFY2(second->logView->toPlainText().contains(
                 QStringLiteral("Failed to connect: the GCU is still taking the last request of the previous "
                                "connection (up to 15 s); try again in a moment")),
             qPrintable(second->logView->toPlainText()));
    QCOMPARE(second->connectButton->text(), QStringLiteral("Connect to server"));
    QVERIFY(!second->link()->isPortOpen());
    QVERIFY(PortDrains::instance().isDraining(path));
    QTest::qWait(100);
    shot(QStringLiteral("firmware-connect-while-finishing"), second);

    // The GCU gets the command whole once it reads again, and the next session is answered.
    QTRY_VERIFY_WITH_TIMEOUT(gcu.flashWrites().size() == 1, 60000);
    QCOMPARE(gcu.flashWrites().first(), QByteArray::fromStdString(firmware.commands(0).data()));
    QTRY_VERIFY_WITH_TIMEOUT(!PortDrains::instance().isDraining(path), 60000);
    Command deviceId = Sim::command();
    deviceId.mutable_getdeviceid();
    server.clearRecord();
    server.setScript({Sim::sendPacket(deviceId), anyGcuResult(QStringLiteral("device id answered"))});
    QTest::mouseClick(second->connectButton, Qt::LeftButton);
    QVERIFY(second->link()->isPortOpen());
    QTRY_VERIFY_WITH_TIMEOUT(server.clientCount() > clients && server.finished(), 60000);
    QVERIFY2(server.succeeded(), qPrintable(server.failure()));
    QVERIFY(!second->logView->toPlainText().contains(QStringLiteral("cut request")));
    QCOMPARE(gcu.flashWrites().size(), 1);
}

// A bootloader that takes 300 ms for each flash step, and after the third
// firmware command sends one bare ok more than it was asked for, then answers
// the fourth with verifyError: every later answer would be taken for the
// request after the one it answers. Nothing after that answer to no request
// is counted as accepted, the upload or session is not called updated or
// finished, and the user is told why. A fatalError frame, which answers no
// request, is said and taken by none: the upload goes on to its end.
void TestLoaderWindows::answerToNoRequest_data()
{
    QTest::addColumn<bool>("offline"); // the offline uploader's upload, else a relay session
    QTest::addColumn<QStringList>("controls");
    QTest::addColumn<QString>("result");  // how the result line begins
    QTest::addColumn<QString>("logged");
    QTest::newRow("offline uploader, an extra ok and a refused command")
        << true << QStringList{QStringLiteral("stray 6 3"), QStringLiteral("error-at 6 4 3")}
        << QStringLiteral("Update not confirmed: the GCU SIM0001 sent an answer to no request")
        // Which answer is found to be one too many depends on how far the
        // writes were ahead of the GCU when the extra ok came.
        << QStringLiteral("The GCU sent an answer to no request (");
    QTest::newRow("offline uploader, a fatal error frame")
        << true << QStringList{QStringLiteral("fatal 6 3 flash bank 2 failed")}
        << QStringLiteral("Firmware updated: 8 firmware commands written; the GCU SIM0001 runs its application "
                          "again.")
        << QStringLiteral("The GCU SIM0001 reported a fatal error: \"flash bank 2 failed\". Restart it");
    // The server sends its next packet at the first answer it gets.
    QTest::newRow("relay session, an extra ok")
        << false << QStringList{QStringLiteral("stray 6 3")} << QStringLiteral("Update not confirmed (")
        << QStringLiteral("The GCU sent an answer to no request (");
}

void TestLoaderWindows::answerToNoRequest()
{
    QFETCH(bool, offline);
    QFETCH(QStringList, controls);
    QFETCH(QString, result);
    QFETCH(QString, logged);
    GcuSimulator gcu;
    QCOMPARE(gcu.control(QStringLiteral("flash-time 300")), QStringLiteral("ok"));
    for (const QString &c : controls)
        QCOMPARE(gcu.control(c), QStringLiteral("ok"));
    GcuModeLinks links(gcu);
    QString error;
    QVERIFY2(links.start(&error, GcuSimulator::Bootloader), qPrintable(error));
    const FirmwareFile firmware = Sim::makeFirmware(8, 5); // checkpoints at 0 and 4
    QTemporaryDir dir;
    Sim server;
    if (offline) {
        chooseOfflineMode();
    } else {
        Sim::Script script = firmwareScript(firmware);
        script << Sim::wait(1000) << Sim::close();
        server.setScript(script);
        QVERIFY(server.listen());
        chooseRelayMode(server.serverPort());
    }

    UploaderApp window;
    window.link()->setReconnectTimeLimit(10000);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, WaitBound::ms()));
    QTRY_COMPARE_WITH_TIMEOUT(window.gcuSerialNumber->currentText(), QStringLiteral("SIM0001"), 30000);
    QTest::mouseClick(window.pushButton_2, Qt::LeftButton);
    QVERIFY(window.link()->comPort().openedInBootloader());
    if (offline) {
        const QString path = writeFile(dir, QStringLiteral("update.enc"),
                                       QByteArray::fromStdString(firmware.SerializeAsString()));
        QVERIFY(!path.isEmpty());
        window.uploadFile(path);
    }
    QTRY_VERIFY_WITH_TIMEOUT(window.resultLabel->isVisible() && window.resultLabel->text().startsWith(result.left(20)),
                             90000);
    // The GCU restarts into its application, and nothing changes the result since:
    // read once the window has listed it there and waits for no restart.
    QTRY_VERIFY_WITH_TIMEOUT(gcu.mode() == GcuSimulator::Application && gcu.isPlugged(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(window.plainTextEdit_2->toPlainText().contains(QStringLiteral("GCU attached: SIM0001 GCU"))
                                 && !window.link()->awaitingRestart(),
                             30000);
    const QString log = window.plainTextEdit_2->toPlainText();
    const QString text = window.resultLabel->text();
    QVERIFY2(text.startsWith(result), qPrintable(text));
    QVERIFY2(log.contains(logged), qPrintable(log));
    if (logged.contains(QLatin1String("no request"))) {
        QVERIFY2(text.contains(QLatin1String("sent an answer to no request")), qPrintable(text));
        QVERIFY2(!text.contains(QLatin1String("updated")) && !text.contains(QLatin1String("Update finished")),
                 qPrintable(text));
        QVERIFY2(!log.contains(QLatin1String("Firmware updated")) && !log.contains(QLatin1String("Update finished")),
                 qPrintable(log));
        if (offline) {
            QMessageBox *box = visibleBox(&window);
            QVERIFY(box);
            QCOMPARE(box->text(), text);
        }
    } else {
        // Every command reached the flash, the fatal error frame taken by none,
        // and it is said beside the result.
        QVERIFY2(text.contains(logged), qPrintable(text));
        QString order;
        QVERIFY2(flashedInOrder(gcu.flashWrites(), firmware, &order), qPrintable(order));
        QVERIFY2(!log.contains(QLatin1String("answer to no request")), qPrintable(log));
    }
    QTest::qWait(100);
    shot(logged.contains(QLatin1String("fatal")) ? QStringLiteral("offline-fatal-error")
         : offline                                 ? QStringLiteral("offline-answer-to-no-request")
                                                   : QStringLiteral("relay-answer-to-no-request"),
         &window);
    if (QMessageBox *box = visibleBox(&window))
        box->close();
}

// A server that sends 3 MiB packets without waiting to a GCU that reads
// nothing: the window stops taking the server's packets while the GCU lags,
// and what it holds stays bounded; once the GCU reads again every packet
// reaches it whole.
void TestLoaderWindows::gcuThatReadsNothingHoldsTheServerBack()
{
    GcuSimulator gcu;
    GcuModeLinks links(gcu);
    QString error;
    QVERIFY2(links.start(&error, GcuSimulator::Bootloader), qPrintable(error));
    const int packets = 12;
    const FirmwareFile firmware = Sim::makeFirmware(QVector<int>(packets, 3 * 1024 * 1024).toList(), 11);
    Sim::Script script;
    for (int i = 0; i < packets; ++i) {
        Command c = Sim::command();
        c.mutable_command()->set_data(firmware.commands(i).data());
        script << Sim::sendPacket(c, i, packets);
    }
    for (int i = 0; i < packets; ++i)
        script << Sim::expectGcuResult(QStringLiteral("firmware command %1").arg(i));
    Sim server;
    server.setScript(script);
    QVERIFY(server.listen());
    QSettings().setValue(QStringLiteral("firmwareRelay/port"), server.serverPort());

    NewLoaderGUI loader(nullptr);
    loader.show();
    QVERIFY(QTest::qWaitForWindowExposed(&loader, WaitBound::ms()));
    QTRY_COMPARE_WITH_TIMEOUT(loader.link()->ports().size(), 1, 30000);
    stallOnceOpen(gcu, loader.link()->comPort(), 3600000);
    qint64 mostHeld = 0;
    QTimer sample;
    connect(&sample, &QTimer::timeout, &loader, [&] {
        if (RelaySession *session = loader.link()->session())
            mostHeld = qMax(mostHeld, session->bytesHeld());
    });
    sample.start(10);
    QTest::mouseClick(loader.connectButton, Qt::LeftButton);
    // Far below the 36 MiB the server sends: the packets that wait for the GCU, one
    // taken from the server, and what the connection has read of the next.
    const qint64 bound = 16 * 1024 * 1024;
    QTRY_VERIFY_WITH_TIMEOUT(mostHeld > bound
                                 || (loader.link()->session() && loader.link()->session()->connection()
                                     && loader.link()->session()->connection()->isPaused()),
                             60000);
    QVERIFY2(mostHeld <= bound, qPrintable(QStringLiteral("the window held %1 bytes").arg(mostHeld)));
    gcu.stallReads(0);
    QTRY_VERIFY_WITH_TIMEOUT(server.finished(), 120000);
    QVERIFY2(server.succeeded(), qPrintable(server.failure()));
    sample.stop();
    QVERIFY2(mostHeld <= bound, qPrintable(QStringLiteral("the window held %1 bytes").arg(mostHeld)));
    QCOMPARE(gcu.flashWrites().size(), packets);
    QVERIFY(gcu.flashLog() == Sim::flashImage(firmware));
}

// What remains of a session that the server ended: its message closes, its
// result is shown and logged once, the progress bar rests; the next
// session's message is answered by its own box only.
void TestLoaderWindows::sessionEndClosesItsMessage_data()
{
    QTest::addColumn<bool>("uploader");
    QTest::newRow("firmware update window") << false;
    QTest::newRow("offline uploader") << true;
}

void TestLoaderWindows::sessionEndClosesItsMessage()
{
    QFETCH(bool, uploader);
    GcuSimulator gcu;
    GcuModeLinks links(gcu);
    QString error;
    QVERIFY2(links.start(&error), qPrintable(error));
    ShowMessageReq yesNo;
    yesNo.set_messagetitle("First server");
    yesNo.set_messagetext("Go on?");
    yesNo.add_messagebuttons(ShowMessageReq::bYes);
    yesNo.add_messagebuttons(ShowMessageReq::bNo);
    SoftwareServerRequest first;
    *first.mutable_showmessage() = yesNo;
    Command id = Sim::command();
    id.mutable_getfirmwareid();
    Sim server1;
    server1.setScript({Sim::sendPacket(id, 0, 0), Sim::send(first), Sim::wait(120000)});
    QVERIFY(server1.listen());
    ShowMessageReq okCancel;
    okCancel.set_messagetitle("Second server");
    okCancel.set_messagetext("Write the firmware?");
    okCancel.add_messagebuttons(ShowMessageReq::bOk);
    okCancel.add_messagebuttons(ShowMessageReq::bCancel);
    Sim server2;
    server2.setScript(Sim::messageScript(okCancel));
    QVERIFY(server2.listen());

    std::unique_ptr<QWidget> window;
    QPushButton *connectButton = nullptr;
    QPlainTextEdit *log = nullptr;
    QProgressBar *bar = nullptr;
    QLabel *result = nullptr;
    LoaderLink *link = nullptr;
    auto useServer = [&](quint16 port) {
        QSettings().setValue(QStringLiteral("firmwareRelay/port"), port);
        chooseRelayMode(port);
    };
    useServer(server1.serverPort());
    LoaderWindow parts = makeLoaderWindow(uploader);
    window = std::move(parts.window);
    connectButton = parts.connectButton;
    log = parts.log;
    bar = parts.bar;
    result = parts.result;
    link = parts.link;
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get(), WaitBound::ms()));
    QTRY_COMPARE_WITH_TIMEOUT(link->ports().size(), 1, 30000);
    QTest::mouseClick(connectButton, Qt::LeftButton);
    QMessageBox *box = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((box = visibleBox(window.get())) != nullptr, 30000);
    QPointer<QMessageBox> firstBox = box;
    QCOMPARE(box->windowTitle(), QStringLiteral("First server"));
    QCOMPARE(bar->maximum(), 0); // 0 of 0: busy while the session runs

    server1.closeConnection();
    QTRY_VERIFY_WITH_TIMEOUT(result->isVisible(), 30000);
    const QString ended = result->text();
    QVERIFY2(ended.startsWith(QStringLiteral("Session ended (the update server closed the connection)")),
             qPrintable(ended));
    QCOMPARE(occurrences(log->toPlainText(), ended), 1);
    QVERIFY(bar->maximum() > bar->minimum());
    QCOMPARE(bar->value(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!firstBox || !firstBox->isVisible(), 30000);

    useServer(server2.serverPort());
    if (link->isPortOpen())
        QTest::mouseClick(connectButton, Qt::LeftButton); // the uploader keeps its port after a session
    QTest::mouseClick(connectButton, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT((box = visibleBox(window.get())) != nullptr, 30000);
    QCOMPARE(box->windowTitle(), QStringLiteral("Second server"));
    QCOMPARE(box->standardButtons(), QMessageBox::Ok | QMessageBox::Cancel);
    box->button(QMessageBox::Ok)->click();
    QTRY_VERIFY_WITH_TIMEOUT(server2.finished(), 30000);
    QVERIFY2(server2.succeeded(), qPrintable(server2.failure()));
    int answers = 0;
    for (const SoftwareServerResponse &a : server2.answers()) {
        if (a.resp_case() != SoftwareServerResponse::kShowMessage)
            continue;
        ++answers;
        QCOMPARE(int(a.showmessage().clickedbutton()), int(ShowMessageResp::bOk));
    }
    QCOMPARE(answers, 1);
    for (const SoftwareServerResponse &a : server1.answers())
        QVERIFY(a.resp_case() != SoftwareServerResponse::kShowMessage);
    window->close();
}

// An update server that refuses the connection (nothing listens on its
// port) with a GCU attached: the window says so as soon as the system
// refuses, and what it says of the GCU is true.
void TestLoaderWindows::refusedServerSaidAtOnce_data()
{
    QTest::addColumn<bool>("uploader");
    QTest::addColumn<bool>("openPortFirst"); // the uploader's Connect before "Connect to server"
    QTest::addColumn<QString>("gcu");        // the end of the result line, after "no firmware was written."
    QTest::newRow("offline uploader, GCU attached, port not opened")
        << true << false << QStringLiteral(" No GCU port was open during the session.");
    QTest::newRow("offline uploader, GCU port opened")
        << true << true << QStringLiteral(" The GCU SIM0001 runs its application.");
    QTest::newRow("firmware update window")
        << false << true << QStringLiteral(" The GCU SIM0001 runs its application.");
}

void TestLoaderWindows::refusedServerSaidAtOnce()
{
    QFETCH(bool, uploader);
    QFETCH(bool, openPortFirst);
    QFETCH(QString, gcu);
    GcuSimulator simulator;
    GcuModeLinks links(simulator);
    QString error;
    QVERIFY2(links.start(&error), qPrintable(error));
    // A port of this machine that nothing listens on.
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        closedPort = probe.serverPort();
    }
    QSettings uploaderSettings(QStringLiteral("Rod-Udaviz"), QStringLiteral("Uploader"));
    uploaderSettings.setValue(QStringLiteral("ui/offlineLoader"), true);
    uploaderSettings.setValue(QStringLiteral("network/host"), QStringLiteral("127.0.0.1"));
    uploaderSettings.setValue(QStringLiteral("network/port"), closedPort);
    uploaderSettings.sync();
    QSettings().setValue(QStringLiteral("firmwareRelay/port"), closedPort);

    LoaderWindow parts = makeLoaderWindow(uploader);
    std::unique_ptr<QWidget> window = std::move(parts.window);
    UploaderApp *offline = parts.offline;
    // The firmware window reaches the server with its one Connect button.
    QPushButton *serverButton = offline ? offline->softwareServerConnect : parts.connectButton;
    QPlainTextEdit *log = parts.log;
    QLabel *result = parts.result;
    LoaderLink *link = parts.link;
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get(), WaitBound::ms()));
    QTRY_COMPARE_WITH_TIMEOUT(link->ports().size(), 1, 30000);
    if (offline) {
        QTRY_COMPARE_WITH_TIMEOUT(offline->gcuSerialNumber->currentText(), QStringLiteral("SIM0001 GCU"), 30000);
        if (openPortFirst) {
            QTest::mouseClick(offline->pushButton_2, Qt::LeftButton);
            QCOMPARE(offline->pushButton_2->text(), QStringLiteral("Disconnect"));
        }
    }

    // Whether the result is out by the time the session has ended: nothing
    // may stand between the refusal and what the window says of it.
    QSignalSpy results(link, &LoaderLink::sessionEnded);
    int resultsWhenEnded = -1;
    connect(link, &LoaderLink::log, window.get(), [&](const QString &line) {
        RelaySession *session = link->session();
        if (!line.startsWith(QStringLiteral("Connecting to: ")) || !session)
            return;
        // Connected after the link's own handler, so it runs after it.
        connect(session, &RelaySession::ended, window.get(), [&] { resultsWhenEnded = results.count(); });
    });
    QTest::mouseClick(serverButton, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(result->isVisible(), 60000);
    const QString expected = QStringLiteral("Session ended (the update server 127.0.0.1:%1 cannot be reached: "
                                            "Connection refused); no firmware was written.%2")
                                 .arg(closedPort)
                                 .arg(gcu);
    QVERIFY2(resultsWhenEnded >= 0, "the session's end was not seen");
    QVERIFY2(resultsWhenEnded == 1, "the result waited for something after the refusal");
    QCOMPARE(result->text(), expected);
    QCOMPARE(occurrences(log->toPlainText(), expected), 1);
    QVERIFY(!link->session());
    // The GCU's port is as the user left it: the uploader keeps it; the
    // firmware window, whose session it served, closes it.
    QCOMPARE(link->isPortOpen(), uploader && openPortFirst);
    window->repaint(); // painted as a user sees it
    shot(QStringLiteral("server-refused-%1%2")
             .arg(uploader ? QStringLiteral("uploader") : QStringLiteral("firmware-window"))
             .arg(uploader && !openPortFirst ? QStringLiteral("-port-not-opened") : QString()),
         window.get());
    window->close();
}

// A key file that cannot be written says so in a box of its own name.
void TestLoaderWindows::keyFileErrorTitled()
{
    GcuSimulator gcu;
    GcuModeLinks links(gcu);
    QString error;
    QVERIFY2(links.start(&error, GcuSimulator::Bootloader), qPrintable(error));
    chooseOfflineMode();
    QTemporaryDir dir;
    const QString notAFolder = writeFile(dir, QStringLiteral("plain-file"), QByteArray("x"));
    QVERIFY(!notAFolder.isEmpty());

    UploaderApp window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, WaitBound::ms()));
    QTRY_COMPARE_WITH_TIMEOUT(window.gcuSerialNumber->currentText(), QStringLiteral("SIM0001"), 30000);
    QTest::mouseClick(window.pushButton_2, Qt::LeftButton);
    ModalHelper::ModalScript save;
    save.selectFile(notAFolder + QStringLiteral("/device.vevad")).press(QStringLiteral("OK"));
    QTest::mouseClick(window.readPublicKey, Qt::LeftButton);
    QVERIFY(ModalHelper::finish(save, 10000));
    QVERIFY2(save.failures.isEmpty(), qPrintable(save.failures.join(QLatin1Char('\n'))));
    QCOMPARE(save.seen.size(), 2);
    QCOMPARE(save.seen.last().title, QStringLiteral("Save device keychain"));
    QVERIFY2(save.seen.last().text.startsWith(QStringLiteral("The key file %1/device.vevad cannot be written")
                                                  .arg(notAFolder)),
             qPrintable(save.seen.last().text));
}

void TestLoaderWindows::logFollowsNewLines()
{
    NewLoaderGUI loader(nullptr);
    QPlainTextEdit *view = loader.logView;
    QScrollBar *bar = view->verticalScrollBar();
    auto lastVisible = [view] {
        return view->cursorForPosition(QPoint(5, view->viewport()->height() - 5)).blockNumber();
    };
    auto firstVisible = [view] { return view->cursorForPosition(QPoint(5, 5)).blockNumber(); };
    const QString longLine = QStringLiteral("a long line of the log that wraps in the view ").repeated(6);
    // Lines logged before the window is shown, then while it is.
    for (int i = 0; i < 100; ++i)
        emit loader.addLog(i % 3 ? QStringLiteral("line %1").arg(i) : longLine);
    loader.show();
    QVERIFY(QTest::qWaitForWindowExposed(&loader, WaitBound::ms()));
    QCoreApplication::processEvents();
    QCOMPARE(lastVisible(), view->blockCount() - 1);
    for (int i = 0; i < 100; ++i) {
        emit loader.addLog(i % 3 ? QStringLiteral("line %1").arg(i) : longLine);
        QCoreApplication::processEvents();
    }
    QCOMPARE(lastVisible(), view->blockCount() - 1);
    // The session's result appears under the log and takes room from it.
    emit loader.link()->sessionEnded(longLine + longLine);
    QCoreApplication::processEvents();
    QVERIFY(loader.resultLabel->isVisible());
    QCOMPARE(lastVisible(), view->blockCount() - 1);
    loader.resize(loader.width(), loader.height() - 100);
    QCoreApplication::processEvents();
    QCOMPARE(lastVisible(), view->blockCount() - 1);
    // Scrolled up by the user: new lines leave the view where it is.
    bar->setValue(bar->maximum() / 2);
    QCoreApplication::processEvents();
    const int kept = firstVisible();
    for (int i = 0; i < 50; ++i) {
        emit loader.addLog(longLine);
        QCoreApplication::processEvents();
    }
    QCOMPARE(firstVisible(), kept);
    // Back at the end: it follows again.
    bar->setValue(bar->maximum());
    for (int i = 0; i < 50; ++i) {
        emit loader.addLog(longLine);
        QCoreApplication::processEvents();
    }
    QCOMPARE(lastVisible(), view->blockCount() - 1);
    // The log keeps its newest lines only.
    for (int i = 0; i < MaxLogLines + 10; ++i)
        emit loader.addLog(QStringLiteral("line %1").arg(i));
    QCOMPARE(view->blockCount(), MaxLogLines);
    QCOMPARE(view->document()->lastBlock().text(), QStringLiteral("line %1").arg(MaxLogLines + 9));
    QCOMPARE(view->document()->firstBlock().text(), QStringLiteral("line 10"));
    QCoreApplication::processEvents();
    QCOMPARE(lastVisible(), view->blockCount() - 1);
}

void TestLoaderWindows::uploaderProgram()
{
    // The offline uploader is a program of its own; it starts and stays up
    // with its window until it is ended.
    QSettings uploaderSettings(QStringLiteral("Rod-Udaviz"), QStringLiteral("Uploader"));
    uploaderSettings.setValue(QStringLiteral("ui/offlineLoader"), false);
    uploaderSettings.sync();
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), settings.path());
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(QStringLiteral(DAZ_UPLOADER), QStringList());
    QVERIFY2(program.waitForStarted(WaitBound::ms(10000)), qPrintable(program.errorString()));
    QTest::qWait(3000);
    QCOMPARE(program.state(), QProcess::Running);
    program.terminate();
    QVERIFY(program.waitForFinished(WaitBound::ms(10000)));
}

namespace {

// What the main link's scenario writes: more than a pseudo-terminal takes at once.
constexpr int ScenarioSegment = 7;
QByteArray scenarioSegmentData()
{
    QByteArray data(48 * 1024, Qt::Uninitialized);
    for (int i = 0; i < data.size(); ++i)
        data[i] = char((i * 7 + i / 251) & 0xff);
    return data;
}

} // namespace

// The program ends (the main window quit, the uploader closed) while the GCU
// has taken only part of a 64 KiB frame and reads nothing for a while, as
// while it erases flash: a firmware command relayed by the firmware window,
// one of the offline uploader's, or a configuration segment the main link writes.
// The program ends by itself, normally, and the GCU gets the frame whole
// once it reads again; one that reads nothing past the bound is said to
// hold a cut request. Played by the test program as a program of its own
// (the scenarios below), the simulators here.
void TestLoaderWindows::quitWhileFrameHalfTaken_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<int>("stallMs");
    QTest::newRow("firmware window, main window quit, the GCU reads again after 8 s")
        << QStringLiteral("relay-quit") << 8000;
    QTest::newRow("offline uploader closed, the GCU reads again after 8 s") << QStringLiteral("uploader-close") << 8000;
    QTest::newRow("offline uploader closed, the GCU reads nothing past the bound")
        << QStringLiteral("uploader-close") << PortDrains::LimitMs + 15000;
    QTest::newRow("main link writing a configuration segment, main window quit, the GCU reads again after 8 s")
        << QStringLiteral("segment-quit") << 8000;
}

void TestLoaderWindows::quitWhileFrameHalfTaken()
{
    QFETCH(QString, scenario);
    QFETCH(int, stallMs);
    const bool mainLink = scenario == QLatin1String("segment-quit");
    GcuSimulator gcu;
    GcuModeLinks links(gcu);
    QString error;
    QVERIFY2(links.start(&error, mainLink ? GcuSimulator::Application : GcuSimulator::Bootloader),
             qPrintable(error));
    const FirmwareFile firmware = Sim::makeFirmware(QList<int>{64 * 1024, 64 * 1024}, 13);
    QTemporaryDir dir;
    QStringList args{settings.path()};
    Sim server;
    // The GCU stops reading just before the big frame comes: at the request before it.
    int stallAt = Command::kAesKey;
    if (scenario == QLatin1String("relay-quit")) {
        Command deviceId = Sim::command();
        deviceId.mutable_getdeviceid();
        server.setScript({Sim::sendPacket(deviceId), anyGcuResult(QStringLiteral("device id answered")),
                          Sim::sendPacket(commandPacket(firmware)), Sim::wait(600000), Sim::close()});
        QVERIFY(serveFirmwareWindow(server));
        stallAt = Command::kGetDeviceId;
    } else if (scenario == QLatin1String("uploader-close")) {
        chooseOfflineMode();
        const QString path = writeFile(dir, QStringLiteral("big.enc"),
                                       QByteArray::fromStdString(firmware.SerializeAsString()));
        QVERIFY(!path.isEmpty());
        args << path;
    } else {
        // The segment's erase: it is written next.
        stallAt = Command::kEraseConfiguration;
    }
    bool stalled = false;
    connect(&gcu, &GcuSimulator::commandReceived, this, [&](int kind) {
        if (!stalled && kind == stallAt) {
            stalled = true;
            gcu.stallReads(stallMs);
        }
    });

    ScenarioProcess program;
    QVERIFY(program.start(scenario, args));
    // Each of the scenario's steps (at most four) waits up to its own bound
    // and says what it gave up on: the program is given all of them, so a
    // step that failed is told by name, not as a program that never ended.
    QVERIFY2(program.waitForEnd(PortDrains::LimitMs + 4 * 120000 + 60000), qPrintable(program.summary()));
    QVERIFY2(program.endedNormally(), qPrintable(program.summary()));
    const QString output = program.output();
    // It ended while the frame was half taken.
    QVERIFY2(output.contains(QStringLiteral("scenario: the frame is half taken, ending")), qPrintable(program.summary()));
    QVERIFY(stalled);
    if (stallMs > PortDrains::LimitMs) {
        const QString errors = program.errors();
        QVERIFY2(errors.contains(QStringLiteral("CRITICAL: the GCU on %1 holds a cut request: its port was closed "
                                                "before it took the last ")
                                     .arg(links.bootloaderLink())),
                 qPrintable(program.summary()));
        QVERIFY2(errors.contains(QStringLiteral("Restart the GCU (unplug it, or switch it off and on) before the next "
                                                "update.")),
                 qPrintable(program.summary()));
        QVERIFY(gcu.flashWrites().isEmpty());
        return;
    }
    QVERIFY2(!program.errors().contains(QLatin1String("CRITICAL:")), qPrintable(program.summary()));
    if (mainLink) {
        QTRY_COMPARE_WITH_TIMEOUT(gcu.segment(ScenarioSegment).size(), scenarioSegmentData().size(), 30000);
        QVERIFY(gcu.segment(ScenarioSegment) == scenarioSegmentData());
        return;
    }
    QVERIFY2(output.contains(QStringLiteral("Closing underlying port %1 after its last frame").arg(links.bootloaderLink())),
             qPrintable(program.summary()));
    QTRY_VERIFY_WITH_TIMEOUT(!gcu.flashWrites().isEmpty(), 30000);
    QCOMPARE(gcu.flashWrites().first(), QByteArray::fromStdString(firmware.commands(0).data()));
}

// A whole good upload of the offline uploader, then Connect again: the GCU,
// back in its application, sends an answer nobody asked for. That belongs to
// the new connection; the upload's verdict, given before, stays.
void TestLoaderWindows::verdictStaysAfterLaterConnection_data()
{
    QTest::addColumn<bool>("pong"); // else a bare ok
    QTest::newRow("a pong nobody asked for") << true;
    QTest::newRow("a bare ok") << false;
}

void TestLoaderWindows::verdictStaysAfterLaterConnection()
{
    QFETCH(bool, pong);
    GcuSimulator gcu;
    GcuModeLinks links(gcu);
    QString error;
    QVERIFY2(links.start(&error, GcuSimulator::Bootloader), qPrintable(error));
    chooseOfflineMode();
    const FirmwareFile firmware = Sim::makeFirmware(8, 7);
    QTemporaryDir dir;
    const QString path = writeFile(dir, QStringLiteral("update.enc"), QByteArray::fromStdString(firmware.SerializeAsString()));
    QVERIFY(!path.isEmpty());

    UploaderApp window;
    window.link()->setReconnectTimeLimit(10000);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, WaitBound::ms()));
    QTRY_COMPARE_WITH_TIMEOUT(window.gcuSerialNumber->currentText(), QStringLiteral("SIM0001"), 30000);
    QTest::mouseClick(window.pushButton_2, Qt::LeftButton);
    QVERIFY(window.link()->comPort().openedInBootloader());
    window.uploadFile(path);
    const QString updated =
        QStringLiteral("Firmware updated: 8 firmware commands written; the GCU SIM0001 runs its application again.");
    QTRY_COMPARE_WITH_TIMEOUT(window.resultLabel->text(), updated, 90000);

    // Connect again to the GCU in its application, once it answers what it runs.
    QTRY_COMPARE_WITH_TIMEOUT(window.gcuSerialNumber->currentText(), QStringLiteral("SIM0001 GCU"), 30000);
    if (window.link()->isPortOpen())
        QTest::mouseClick(window.pushButton_2, Qt::LeftButton);
    QTest::mouseClick(window.pushButton_2, Qt::LeftButton);
    QVERIFY(window.link()->isPortOpen());
    QVERIFY(!window.link()->comPort().openedInBootloader());
    QTRY_VERIFY_WITH_TIMEOUT(window.link()->firmwareIdKnown(), 30000);
    Response stray;
    if (pong)
        stray.mutable_pong()->set_seq_no(0x7777u);
    else
        stray.set_result(ok);
    gcu.sendUnsolicited(stray);
    QTRY_VERIFY_WITH_TIMEOUT(window.plainTextEdit_2->toPlainText().contains(
                                 QStringLiteral("The GCU sent an answer to no request")),
                             30000);
    QVERIFY(window.link()->outOfStep());
    // Whatever the window still does with it has been done by the next ping's answer.
    int pings = 0;
    connect(window.link(), &LoaderLink::log, this, [&pings](const QString &line) {
        pings += line.startsWith(QStringLiteral("sending ping ")) ? 1 : 0;
    });
    QTRY_VERIFY_WITH_TIMEOUT(pings >= 2, 30000);
    QCOMPARE(window.resultLabel->text(), updated);
    QVERIFY(!visibleBox(&window));
    QVERIFY(!window.plainTextEdit_2->toPlainText().contains(QStringLiteral("Update not confirmed")));
    QString order;
    QVERIFY2(flashedInOrder(gcu.flashWrites(), firmware, &order), qPrintable(order));
}

void TestLoaderWindows::portHeldByAnotherWindow_data()
{
    QTest::addColumn<QString>("holder");
    QTest::addColumn<QString>("opener");
    const QStringList windows{QStringLiteral("main window"), QStringLiteral("firmware loader"),
                              QStringLiteral("uploader")};
    for (const QString &holder : windows)
        for (const QString &opener : windows)
            // Opening the firmware loader ends the main window's connection.
            if (holder != opener && !(holder == windows.first() && opener == windows.at(1)))
                QTest::addRow("%s holds, %s connects", qPrintable(holder), qPrintable(opener)) << holder << opener;
}

// One window of the suite holds the GCU's port and another is asked to
// connect to it: every one says who holds it, in the same words, not the
// serial library's, and none asks to try again as it stands. Once the holder
// lets the port go, the other connects.
void TestLoaderWindows::portHeldByAnotherWindow()
{
    QFETCH(QString, holder);
    QFETCH(QString, opener);
    GcuSimulator gcu;
    GcuModeLinks links(gcu);
    QString error;
    QVERIFY2(links.start(&error), qPrintable(error));
    Sim server;
    server.setScript({Sim::wait(600000), Sim::close()});
    QVERIFY(serveFirmwareWindow(server));
    chooseOfflineMode();

    AppManager app(buildGearboxCatalogue(), QString(), nullptr);
    GUI *gui = app.mainWindow();
    gui->show();
    QVERIFY(QTest::qWaitForWindowExposed(gui, WaitBound::ms()));
    QStringList boxes;
    QTimer closer;
    QPointer<QMessageBox> shown; // pictured once it is on the screen, then answered
    connect(&closer, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || box != shown || !box->windowHandle() || !box->windowHandle()->isExposed()) {
            shown = box;
            return;
        }
        boxes << box->windowTitle() + QLatin1Char('|') + box->text();
        shot(QStringLiteral("main-window-port-held"), box);
        box->accept();
    });
    closer.start(20);
    gui->loaderAction->trigger();
    QPointer<NewLoaderGUI> loader = gui->loaderWindow;
    QVERIFY(loader);
    UploaderApp uploader;
    uploader.show();
    QVERIFY(QTest::qWaitForWindowExposed(&uploader, WaitBound::ms()));
    QTRY_COMPARE_WITH_TIMEOUT(loader->link()->ports().size(), 1, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(uploader.link()->ports().size(), 1, 30000);

    const auto isOpen = [&](const QString &who) {
        if (who == QLatin1String("main window"))
            return app.link()->linkState() != 0;
        return (who == QLatin1String("uploader") ? uploader.link() : loader->link())->isPortOpen();
    };
    const auto press = [&](const QString &who) {
        if (who == QLatin1String("main window"))
            gui->connectAction->trigger();
        else if (who == QLatin1String("uploader"))
            QTest::mouseClick(uploader.pushButton_2, Qt::LeftButton);
        else
            QTest::mouseClick(loader->connectButton, Qt::LeftButton);
    };
    press(holder);
    QTRY_VERIFY_WITH_TIMEOUT(isOpen(holder), 30000);
    if (holder == QLatin1String("main window"))
        QTRY_VERIFY_WITH_TIMEOUT(AppManager::st.gcuConnected, 30000);

    press(opener);
    const QString words = QStringLiteral("Failed to connect: another window of the suite holds this GCU's port (the "
                                         "main window's connection, the firmware loader or the uploader): disconnect "
                                         "it there, then connect again");
    QString said;
    if (opener == QLatin1String("main window")) {
        QTRY_VERIFY_WITH_TIMEOUT(!boxes.isEmpty(), 30000);
        said = boxes.join(QLatin1Char('\n'));
        QCOMPARE(boxes, QStringList{QStringLiteral("Connect to GCU|") + words});
    } else {
        said = (opener == QLatin1String("uploader") ? uploader.plainTextEdit_2 : loader->logView)->toPlainText();
        QVERIFY2(said.contains(words), qPrintable(said));
        shot(QStringLiteral("%1-port-held").arg(opener == QLatin1String("uploader") ? QStringLiteral("uploader")
                                                                                   : QStringLiteral("loader")),
             opener == QLatin1String("uploader") ? static_cast<QWidget *>(&uploader) : loader.data());
    }
    QVERIFY2(!said.contains(QStringLiteral("Permission error")) && !said.contains(QStringLiteral("try again")),
             qPrintable(said));
    QVERIFY(!isOpen(opener));
    QVERIFY(isOpen(holder));

    // Once the holder lets it go, the other connects.
    press(holder);
    QTRY_VERIFY_WITH_TIMEOUT(!isOpen(holder) && !PortDrains::instance().isDraining(links.applicationLink()), 30000);
    press(opener);
    QTRY_VERIFY_WITH_TIMEOUT(isOpen(opener), 30000);
    if (opener == QLatin1String("main window"))
        QTRY_VERIFY_WITH_TIMEOUT(AppManager::st.gcuConnected, 30000);
    QCOMPARE(boxes.size(), opener == QLatin1String("main window") ? 1 : 0);
}

// The firmware window begins a 64 KiB command on the GCU's port and is
// replaced (from the Device menu) while the GCU reads nothing, longer than
// the frame is waited for: no window is left to say that the GCU holds a cut
// request. The main window's link, connecting to that GCU next, says it.
void TestLoaderWindows::mainLinkToldOfCutFrame()
{
    GcuSimulator gcu;
    GcuModeLinks links(gcu);
    QString error;
    QVERIFY2(links.start(&error), qPrintable(error));
    const FirmwareFile firmware = Sim::makeFirmware(QList<int>{64 * 1024}, 17);
    Sim server;
    server.setScript({Sim::sendPacket(commandPacket(firmware)), Sim::wait(600000), Sim::close()});
    QVERIFY(serveFirmwareWindow(server));

    AppManager app(buildGearboxCatalogue(), QString(), nullptr);
    GUI *gui = app.mainWindow();
    gui->show();
    QStringList boxes;
    QTimer closer;
    connect(&closer, &QTimer::timeout, [&boxes] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            boxes << box->windowTitle() + QLatin1Char('|') + box->text();
            box->accept();
        }
    });
    closer.start(20);
    gui->loaderAction->trigger();
    QPointer<NewLoaderGUI> loader = gui->loaderWindow;
    QVERIFY(loader);
    QTRY_COMPARE_WITH_TIMEOUT(loader->link()->ports().size(), 1, 30000);
    const QString path = loader->link()->ports().first().path;
    stallOnceOpen(gcu, loader->link()->comPort(), PortDrains::LimitMs + 5000);
    QTest::mouseClick(loader->connectButton, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(loader->link()->comPort().bytesWaiting() > 0, 30000);
    loader->close();
    gui->loaderAction->trigger();
    QTRY_VERIFY(!loader);
    gui->loaderWindow->close();
    QTRY_VERIFY_WITH_TIMEOUT(!PortDrains::instance().isDraining(path), PortDrains::LimitMs + 30000);

    QVERIFY(gui->connectAction->isEnabled());
    gui->connectAction->trigger();
    const QString said = QStringLiteral("Connect to GCU|The GCU on %1 holds a cut request: its port was closed before "
                                        "it took the last ")
                             .arg(path);
    QTRY_VERIFY_WITH_TIMEOUT(boxes.filter(said).size() == 1, 30000);
    QVERIFY2(boxes.filter(said).first().endsWith(QStringLiteral("Restart the GCU (unplug it, or switch it off and "
                                                                 "on), then connect again.")),
             qPrintable(boxes.join(QLatin1Char('\n'))));
}

namespace {

// What a window shows of itself in labels, one per line (the GCU it works
// on, the session's result).
QString labelsShown(QWidget *window)
{
    QStringList texts;
    for (QLabel *label : window->findChildren<QLabel *>())
        if (label->isVisible())
            texts << label->text();
    return texts.join(QLatin1Char('\n'));
}

// Picks the item of `serial` in the "Select GCU" question by the keyboard
// and confirms with Enter, as a user does; notes the items offered and
// whether each showed whole in the box.
struct GcuPick {
    QStringList items;
    QStringList cut; // items the box was too narrow for
    bool picked = false;

    ModalHelper::ModalScript::Handler by(const QString &serial)
    {
        return [this, serial](QWidget *modal) {
            auto *combo = modal->findChild<QComboBox *>();
            if (!combo) {
                static_cast<QDialog *>(qobject_cast<QInputDialog *>(modal))->reject();
                return;
            }
            // Where the box's text goes, and what of it the screen shows.
            QStyleOptionComboBox option;
            option.initFrom(combo);
            const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                               QStyle::SC_ComboBoxEditField, combo);
            const QRect onScreen = QRect(combo->mapToGlobal(field.topLeft()), field.size())
                                       .intersected(QGuiApplication::primaryScreen()->geometry());
            for (int i = 0; i < combo->count(); ++i) {
                items << combo->itemText(i);
                if (onScreen.left() != combo->mapToGlobal(field.topLeft()).x()
                    || combo->fontMetrics().horizontalAdvance(combo->itemText(i)) > onScreen.width())
                    cut << combo->itemText(i);
            }
            combo->setFocus();
            QTest::keyClick(combo, Qt::Key_Home);
            for (int i = 0; i < combo->count() && !combo->currentText().endsWith(QStringLiteral(": ") + serial); ++i)
                QTest::keyClick(combo, Qt::Key_Down);
            picked = combo->currentText().endsWith(QStringLiteral(": ") + serial);
            QTest::keyClick(combo, Qt::Key_Return);
        };
    }
};

// Two GCUs in application mode, SIM0001 listed first, SIM0002 last (or
// with the serial numbers given); each restarts into its bootloader and back
// under the serial number it has. With `longNames`, their ports are named by
// paths longer than two thirds of the screen is wide.
struct TwoGcus {
    explicit TwoGcus(bool longNames = false, const QString &firstSerial = QStringLiteral("SIM0001"),
                     const QString &lastSerial = QStringLiteral("SIM0002"))
        : firstLinks(first, firstSerial, longNames ? longTemplate() : QString())
        , lastLinks(last, lastSerial, longNames ? longTemplate() : QString())
    {
    }
    static QString longTemplate()
    {
        return QDir::tempPath() + QStringLiteral("/gcu-on-the-bench-of-a-workshop-whose-device-manager-gives-"
                                                 "its-serial-ports-very-long-names-by-the-usb-path-of-the-hub-"
                                                 "they-hang-on-and-by-the-vendor-and-model-of-the-unit-behind-"
                                                 "them-XXXXXX");
    }

    GcuSimulator first;
    GcuSimulator last;
    GcuModeLinks firstLinks;
    GcuModeLinks lastLinks;

    bool start(QString *error, GcuSimulator::Mode lastMode = GcuSimulator::Application)
    {
        if (!firstLinks.start(error) || !lastLinks.start(error, lastMode))
            return false;
        GcuModeLinks::listTogether({&firstLinks, &lastLinks});
        return true;
    }
    GcuSimulator &unit(const QString &serial) { return serial == QLatin1String("SIM0001") ? first : last; }
    GcuSimulator &other(const QString &serial) { return serial == QLatin1String("SIM0001") ? last : first; }
};

// Nothing of a firmware update reached this GCU: no firmware command, no
// reset into its bootloader, nothing flashed; it runs its application.
QString untouched(GcuSimulator &gcu)
{
    QStringList what;
    for (int kind : {int(Command::kCommand), int(Command::kResetToBootloader), int(Command::kFirmwarePublicKey)})
        if (count(gcu, kind) > 0)
            what << QStringLiteral("%1 requests of kind %2").arg(count(gcu, kind)).arg(kind);
    if (!gcu.flashLog().isEmpty())
        what << QStringLiteral("%1 bytes flashed").arg(gcu.flashLog().size());
    if (gcu.mode() != GcuSimulator::Application)
        what << QStringLiteral("left in its bootloader");
    return what.join(QStringLiteral(", "));
}

// The update server's whole update (12 firmware commands), served to the
// Firmware loader of a main window, with two GCUs attached.
struct TwoGcuUpdate {
    explicit TwoGcuUpdate(bool longNames = false, const QString &firstSerial = QStringLiteral("SIM0001"),
                          const QString &lastSerial = QStringLiteral("SIM0002"))
        : gcus(longNames, firstSerial, lastSerial)
    {
    }

    bool start(QString *error, GcuSimulator::Mode lastMode = GcuSimulator::Application)
    {
        if (!gcus.start(error, lastMode))
            return false;
        server.setScript(Sim::updateScript(firmware));
        if (serveFirmwareWindow(server)) {
            app.reset(new AppManager(buildGearboxCatalogue(), QString(), nullptr));
            app->mainWindow()->show();
            return QTest::qWaitForWindowExposed(app->mainWindow(), WaitBound::ms());
        }
        *error = QStringLiteral("the update server does not listen");
        return false;
    }
    GUI *gui() const { return app->mainWindow(); }

    // Its end, with the server's closing message confirmed: the GCU
    // `serial` updated and named, the other untouched.
    void checkOnlyUpdated(NewLoaderGUI *loader, const QString &serial)
    {
        checkOnlyUpdated(loader, gcus.unit(serial), gcus.other(serial), serial);
    }
    // The same, for the GCU `unit` named `name` in the words, `other` the other one.
    void checkOnlyUpdated(NewLoaderGUI *loader, GcuSimulator &unit, GcuSimulator &otherUnit, const QString &name)
    {
        QMessageBox *box = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((box = visibleBox(loader)) != nullptr, 60000);
        // Through the restart into the bootloader, the same GCU is shown.
        QVERIFY2(labelsShown(loader).contains(QStringLiteral("GCU: %1").arg(name)), qPrintable(labelsShown(loader)));
        box->button(QMessageBox::Ok)->click();
        QTRY_VERIFY_WITH_TIMEOUT(server.finished(), 30000);
        QVERIFY2(server.succeeded(), qPrintable(server.failure()));
        QTRY_VERIFY_WITH_TIMEOUT(loader->resultLabel->isVisible(), 30000);
        QCOMPARE(loader->resultLabel->text(),
                 QStringLiteral("Update finished: 12 firmware packets were written and the GCU %1 runs its "
                                "application again.")
                     .arg(name));
        QCOMPARE(unit.flashLog(), Sim::flashImage(firmware));
        QCOMPARE(count(unit, Command::kCommand), 12);
        const QString other = untouched(otherUnit);
        QVERIFY2(other.isEmpty(), qPrintable(other));
        QVERIFY2(labelsShown(loader).contains(QStringLiteral("GCU: %1").arg(name)), qPrintable(labelsShown(loader)));
    }

    TwoGcus gcus;
    const FirmwareFile firmware = Sim::makeFirmware(12);
    Sim server;
    std::unique_ptr<AppManager> app;
};

} // namespace

// Device > Connect to one of two GCUs ("Select GCU", by keyboard), then
// Device > Firmware loader, "Connect to server": the whole update, through
// the GCU's restart into its bootloader and back, goes to the GCU connected
// to, whichever place it has in the port list; the other gets nothing. The
// loader says that it closed the main window's link, and shows the GCU.
void TestLoaderWindows::loaderUpdatesTheMainWindowsGcu_data()
{
    QTest::addColumn<QString>("serial");
    QTest::newRow("the first GCU listed") << QStringLiteral("SIM0001");
    QTest::newRow("the last GCU listed") << QStringLiteral("SIM0002");
}

void TestLoaderWindows::loaderUpdatesTheMainWindowsGcu()
{
    QFETCH(QString, serial);
    TwoGcuUpdate update(true);
    QString error;
    QVERIFY2(update.start(&error), qPrintable(error));
    GUI *gui = update.gui();
    CommService *link = update.app->link();
    GcuPick pick;
    ModalHelper::ModalScript select;
    select.then(pick.by(serial));
    gui->connectAction->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(AppManager::st.gcuConnected, 30000);
    QVERIFY(ModalHelper::finish(select, 10000));
    QVERIFY2(select.failures.isEmpty(), qPrintable(select.failures.join(QLatin1Char('\n'))));
    QCOMPARE(select.seen.size(), 1);
    QCOMPARE(select.seen.first().title, QStringLiteral("Select GCU"));
    QVERIFY(pick.picked);
    // Each GCU is offered with its whole serial number, and shown whole.
    QCOMPARE(pick.items.size(), 2);
    QVERIFY2(pick.items.at(0).endsWith(QStringLiteral(": SIM0001")) && pick.items.at(1).endsWith(QStringLiteral(": SIM0002")),
             qPrintable(pick.items.join(QLatin1Char('\n'))));
    QVERIFY2(pick.cut.isEmpty(), qPrintable(pick.cut.join(QLatin1Char('\n'))));
    QTRY_VERIFY_WITH_TIMEOUT(link->inStepWithGcu(), 30000);
    QCOMPARE(link->connectedPort().serialNumber, serial);

    ModalHelper::ModalScript nothingAsked; // the loader asks nothing: it was handed its GCU
    gui->loaderAction->trigger();
    QPointer<NewLoaderGUI> loader = gui->loaderWindow;
    QVERIFY(loader);
    QVERIFY(QTest::qWaitForWindowExposed(loader, WaitBound::ms()));
    QTRY_COMPARE_WITH_TIMEOUT(loader->link()->ports().size(), 2, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!AppManager::st.gcuConnected, 30000);
    QVERIFY2(loader->logView->toPlainText().contains(
                 QStringLiteral("The main window's link to the GCU %1 is closed: this window uses the GCU's port.")
                     .arg(serial)),
             qPrintable(loader->logView->toPlainText()));
    QVERIFY2(labelsShown(loader).contains(QStringLiteral("GCU: %1").arg(serial)), qPrintable(labelsShown(loader)));

    QTest::mouseClick(loader->connectButton, Qt::LeftButton);
    QCOMPARE(loader->connectButton->text(), QStringLiteral("Disconnect"));
    QVERIFY2(loader->logView->toPlainText().contains(QStringLiteral("Opened the GCU %1 (application mode)").arg(serial)),
             qPrintable(loader->logView->toPlainText()));
    update.checkOnlyUpdated(loader, serial);
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(nothingAsked.seen.isEmpty(), qPrintable(nothingAsked.seen.value(0).title));
    shot(QStringLiteral("firmware-update-chosen-gcu"), loader);
}

// No GCU connected in the main window, two attached: "Connect to server"
// asks which before any port opens; the GCU chosen (the first listed) is
// updated, through its restart into the bootloader, and is the one shown
// from the choice to the end; the other gets nothing.
void TestLoaderWindows::loaderAsksWhichGcu()
{
    TwoGcuUpdate update;
    QString error;
    QVERIFY2(update.start(&error), qPrintable(error));
    GUI *gui = update.gui();
    gui->loaderAction->trigger();
    QPointer<NewLoaderGUI> loader = gui->loaderWindow;
    QVERIFY(loader);
    QVERIFY(QTest::qWaitForWindowExposed(loader, WaitBound::ms()));
    QTRY_COMPARE_WITH_TIMEOUT(loader->link()->ports().size(), 2, 30000);
    QVERIFY(!labelsShown(loader).contains(QStringLiteral("SIM000")));

    // What the window shows of the GCU, from the choice on.
    QStringList shown;
    QTimer watch;
    connect(&watch, &QTimer::timeout, [&] {
        if (loader && loader->link()->isPortOpen())
            shown << labelsShown(loader);
    });
    watch.start(5);
    GcuPick pick;
    ModalHelper::ModalScript ask;
    ask.then([&, loader](QWidget *modal) {
        // Asked before any port is opened.
        if (loader && loader->link()->isPortOpen())
            ask.failures << QStringLiteral("a port was open while the question was asked");
        pick.by(QStringLiteral("SIM0001"))(modal);
    });
    QTest::mouseClick(loader->connectButton, Qt::LeftButton);
    QVERIFY(ModalHelper::finish(ask, 10000));
    QVERIFY2(ask.failures.isEmpty(), qPrintable(ask.failures.join(QLatin1Char('\n'))));
    QCOMPARE(ask.seen.size(), 1);
    QCOMPARE(ask.seen.first().title, QStringLiteral("Select GCU"));
    QVERIFY(pick.picked);
    QCOMPARE(pick.items.size(), 2);
    QVERIFY2(pick.cut.isEmpty(), qPrintable(pick.cut.join(QLatin1Char('\n'))));
    QTRY_COMPARE_WITH_TIMEOUT(loader->connectButton->text(), QStringLiteral("Disconnect"), 30000);

    update.checkOnlyUpdated(loader, QStringLiteral("SIM0001"));
    if (QTest::currentTestFailed())
        return;
    watch.stop();
    const QString log = loader->logView->toPlainText();
    QVERIFY2(log.contains(QStringLiteral("Opened the GCU SIM0001 (application mode)"))
                 && log.contains(QStringLiteral("Opened the GCU SIM0001 again in bootloader mode"))
                 && !log.contains(QStringLiteral("Opened the GCU SIM0002")),
             qPrintable(log));
    QVERIFY(!shown.isEmpty());
    for (const QString &s : qAsConst(shown))
        QVERIFY2(s.contains(QStringLiteral("GCU: SIM0001")) && !s.contains(QStringLiteral("SIM0002")), qPrintable(s));
    QVERIFY2(labelsShown(loader).contains(QStringLiteral("GCU: SIM0001")), qPrintable(labelsShown(loader)));

    // The next Connect keeps to the choice: nothing is asked, SIM0001 is
    // opened again, whatever the list's order after its restarts.
    ModalHelper::ModalScript nothingAsked;
    QTest::mouseClick(loader->connectButton, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(loader->connectButton->text(), QStringLiteral("Disconnect"), 30000);
    QCOMPARE(loader->link()->comPort().getOpenedPort().serialNumber, QStringLiteral("SIM0001"));
    QTest::mouseClick(loader->connectButton, Qt::LeftButton);
    QVERIFY2(nothingAsked.seen.isEmpty(), qPrintable(nothingAsked.seen.value(0).title));
    QCOMPARE(loader->connectButton->text(), QStringLiteral("Connect to server"));
}

// The offline uploader with two GCUs attached, SIM0001 chosen in its box (by
// keyboard): Bootloader, then a firmware file. Through the GCU's restarts
// the box shows SIM0001, the GCU the connection and the upload work on, and
// takes no other choice meanwhile; the other GCU gets nothing.
void TestLoaderWindows::uploaderBoxShowsTheGcuWorkedOn()
{
    TwoGcus gcus;
    QString error;
    QVERIFY2(gcus.start(&error), qPrintable(error));
    chooseOfflineMode();
    QTemporaryDir dir;
    const FirmwareFile firmware = Sim::makeFirmware(12, 7);
    const QString file = writeFile(dir, QStringLiteral("update.enc"), QByteArray::fromStdString(firmware.SerializeAsString()));
    QVERIFY(!file.isEmpty());

    UploaderApp window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, WaitBound::ms()));
    QTRY_COMPARE_WITH_TIMEOUT(window.gcuSerialNumber->count(), 2, 30000);
    window.gcuSerialNumber->setFocus();
    QTest::keyClick(window.gcuSerialNumber, Qt::Key_Home);
    QCOMPARE(window.gcuSerialNumber->currentText(), QStringLiteral("SIM0001 GCU"));
    QTest::mouseClick(window.pushButton_2, Qt::LeftButton);
    QCOMPARE(window.pushButton_2->text(), QStringLiteral("Disconnect"));

    // Every GCU the box names from here on (while its list is filled again
    // it is empty for a moment, unpainted).
    QStringList shown{window.gcuSerialNumber->currentText()};
    connect(window.gcuSerialNumber, &QComboBox::currentTextChanged, [&shown](const QString &text) {
        if (!text.isEmpty())
            shown << text;
    });
    QTest::mouseClick(window.pushButton_3, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(window.link()->isPortOpen() && window.link()->comPort().openedInBootloader(), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(window.gcuSerialNumber->currentText(), QStringLiteral("SIM0001"), 30000);
    QCOMPARE(window.link()->comPort().getOpenedPort().serialNumber, QStringLiteral("SIM0001"));
    // No other GCU can be picked while this one is worked on.
    QTest::keyClick(window.gcuSerialNumber, Qt::Key_Down);
    QTest::keyClick(window.gcuSerialNumber, Qt::Key_End);
    QCOMPARE(window.gcuSerialNumber->currentText(), QStringLiteral("SIM0001"));

    QVERIFY(chooseFirmwareFile(window, file));
    QTRY_VERIFY_WITH_TIMEOUT(window.resultLabel->isVisible(), 60000);
    QCOMPARE(window.resultLabel->text(),
             QStringLiteral("Firmware updated: 12 firmware commands written; the GCU SIM0001 runs its application "
                            "again."));
    QTRY_COMPARE_WITH_TIMEOUT(window.gcuSerialNumber->currentText(), QStringLiteral("SIM0001 GCU"), 30000);
    QCOMPARE(gcus.first.flashLog(), Sim::flashImage(firmware));
    const QString other = untouched(gcus.last);
    QVERIFY2(other.isEmpty(), qPrintable(other));
    for (const QString &text : qAsConst(shown))
        QVERIFY2(text.startsWith(QStringLiteral("SIM0001")), qPrintable(shown.join(QLatin1Char('\n'))));
    shot(QStringLiteral("offline-uploader-two-gcus"), &window);
}

namespace {

// A GCU named by its port, as the windows say it: the serial number told
// nothing apart (the same twice, or none).
QString nameByPort(const QString &serial, const QString &path)
{
    return (serial.isEmpty() ? QStringLiteral("(no serial number)") : serial) + QStringLiteral(" on ") + path;
}

// Answers "Select GCU" with the item at `row` (by keyboard, confirmed with
// Enter), noting the items offered.
ModalHelper::ModalScript::Handler pickRow(int row, QStringList *offered)
{
    return [row, offered](QWidget *modal) {
        auto *combo = modal->findChild<QComboBox *>();
        if (!combo) {
            static_cast<QDialog *>(qobject_cast<QInputDialog *>(modal))->reject();
            return;
        }
        for (int i = 0; i < combo->count(); ++i)
            *offered << combo->itemText(i);
        combo->setFocus();
        QTest::keyClick(combo, Qt::Key_Home);
        for (int i = 0; i < row; ++i)
            QTest::keyClick(combo, Qt::Key_Down);
        QTest::keyClick(combo, Qt::Key_Return);
    };
}

// What of a firmware update reached this GCU: keys, firmware commands, flash.
QString updateReached(GcuSimulator &gcu)
{
    QStringList what;
    for (int kind : {int(Command::kCommand), int(Command::kFirmwarePublicKey), int(Command::kAesKey)})
        if (count(gcu, kind) > 0)
            what << QStringLiteral("%1 requests of kind %2").arg(count(gcu, kind)).arg(kind);
    if (!gcu.flashLog().isEmpty())
        what << QStringLiteral("%1 bytes flashed").arg(gcu.flashLog().size());
    return what.join(QStringLiteral(", "));
}

} // namespace

// Two GCUs whose serial numbers tell nothing apart (the same twice, or
// none): the second item of "Select GCU", asked by Device > Connect or by the
// Firmware loader's "Connect to server"; the loader's whole update goes to
// that GCU, through its restart into the bootloader and back, and the words
// name it by its port; the first gets nothing.
void TestLoaderWindows::loaderUpdatesTheConnectedOfTwoAlike_data()
{
    QTest::addColumn<QString>("serial");
    QTest::addColumn<bool>("askedByMainWindow");
    QTest::newRow("the same serial number twice") << QStringLiteral("SIM0001") << true;
    QTest::newRow("no serial number") << QString() << true;
    QTest::newRow("no serial number, asked by the loader") << QString() << false;
}

void TestLoaderWindows::loaderUpdatesTheConnectedOfTwoAlike()
{
    QFETCH(QString, serial);
    QFETCH(bool, askedByMainWindow);
    TwoGcuUpdate update(false, serial, serial);
    QString error;
    QVERIFY2(update.start(&error), qPrintable(error));
    GUI *gui = update.gui();
    CommService *link = update.app->link();
    const QString chosenPath = update.gcus.lastLinks.applicationLink();
    const QString name = nameByPort(serial, chosenPath);

    QStringList offered;
    ModalHelper::ModalScript select;
    select.then(pickRow(1, &offered));
    if (askedByMainWindow) {
        gui->connectAction->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(AppManager::st.gcuConnected, 30000);
        QVERIFY(ModalHelper::finish(select, 10000));
        QTRY_VERIFY_WITH_TIMEOUT(link->inStepWithGcu(), 30000);
        QCOMPARE(link->connectedPort().path, chosenPath);
    }

    // Handed its GCU, the loader asks nothing.
    std::unique_ptr<ModalHelper::ModalScript> nothingAsked;
    if (askedByMainWindow)
        nothingAsked.reset(new ModalHelper::ModalScript);
    gui->loaderAction->trigger();
    QPointer<NewLoaderGUI> loader = gui->loaderWindow;
    QVERIFY(loader);
    QVERIFY(QTest::qWaitForWindowExposed(loader, WaitBound::ms()));
    QTRY_COMPARE_WITH_TIMEOUT(loader->link()->ports().size(), 2, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!AppManager::st.gcuConnected, 30000);
    QTest::mouseClick(loader->connectButton, Qt::LeftButton);
    if (!askedByMainWindow)
        QVERIFY(ModalHelper::finish(select, 10000));
    QCOMPARE(select.seen.size(), 1);
    QCOMPARE(select.seen.first().title, QStringLiteral("Select GCU"));
    QCOMPARE(offered.size(), 2);
    QVERIFY2(offered.at(1).startsWith(chosenPath + QStringLiteral(": ")), qPrintable(offered.join(QLatin1Char('\n'))));
    QVERIFY2(loader->connectButton->text() == QStringLiteral("Disconnect"), qPrintable(loader->logView->toPlainText()));
    QCOMPARE(loader->link()->comPort().getOpenedPort().path, chosenPath);
    QVERIFY2(labelsShown(loader).contains(QStringLiteral("GCU: %1").arg(name)), qPrintable(labelsShown(loader)));
    if (askedByMainWindow)
        QVERIFY2(loader->logView->toPlainText().contains(
                     QStringLiteral("The main window's link to the GCU %1 is closed").arg(name)),
                 qPrintable(loader->logView->toPlainText()));

    update.checkOnlyUpdated(loader, update.gcus.last, update.gcus.first, name);
    if (QTest::currentTestFailed())
        return;
    if (nothingAsked)
        QVERIFY2(nothingAsked->seen.isEmpty(), qPrintable(nothingAsked->seen.value(0).title));
}

// The main window's GCU SIM0001 while a second SIM0001 already waits in its
// bootloader: the update restarts the first into its bootloader. Where the
// second's place is not known, the port the first comes back at cannot be
// told from the second's: the session stops there, says why, and writes
// nothing more to either. Where both places are known, the first, back where
// it is plugged in, is updated, and the second gets nothing.
void TestLoaderWindows::restartIntoBootloaderBesideItsNamesake_data()
{
    QTest::addColumn<bool>("placeKnown");
    QTest::newRow("the second's place not known") << false;
    QTest::newRow("both places known") << true;
}

void TestLoaderWindows::restartIntoBootloaderBesideItsNamesake()
{
    QFETCH(bool, placeKnown);
    TwoGcuUpdate update(false, QStringLiteral("SIM0001"), QStringLiteral("SIM0001"));
    if (!placeKnown)
        update.gcus.last.setLocation(QString());
    QString error;
    QVERIFY2(update.start(&error, GcuSimulator::Bootloader), qPrintable(error));
    // The second never ran its application here: it is listed in its bootloader only.
    // Each where it is plugged in, as the system names it.
    qputenv(SystemPortEnumerator::TestPortsVariable,
            QStringLiteral("%1,04d8,eef0,SIM0001,%4;%2,04d8,eeef,SIM0001,%4;%3,04d8,eeef,SIM0001,%5")
                .arg(update.gcus.firstLinks.applicationLink(), update.gcus.firstLinks.bootloaderLink(),
                     update.gcus.lastLinks.bootloaderLink(), update.gcus.first.location(),
                     update.gcus.last.location())
                .toUtf8());
    GUI *gui = update.gui();
    // The only GCU running its application: connected without a question.
    gui->connectAction->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(AppManager::st.gcuConnected, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(update.app->link()->inStepWithGcu(), 30000);
    const QString name = nameByPort(QStringLiteral("SIM0001"), update.gcus.firstLinks.applicationLink());
    // It still stands at its application's port when the session gives up on
    // it: where it is is told once it has gone where it was sent.
    update.gcus.first.leaveDelayMs = 1500;

    gui->loaderAction->trigger();
    QPointer<NewLoaderGUI> loader = gui->loaderWindow;
    QVERIFY(loader);
    QVERIFY(QTest::qWaitForWindowExposed(loader, WaitBound::ms()));
    QTRY_COMPARE_WITH_TIMEOUT(loader->link()->ports().size(), 2, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!AppManager::st.gcuConnected, 30000);
    QTest::mouseClick(loader->connectButton, Qt::LeftButton);
    QCOMPARE(loader->connectButton->text(), QStringLiteral("Disconnect"));

    if (placeKnown) {
        QVERIFY(!update.gcus.last.location().isEmpty());
        QVERIFY(update.gcus.first.location() != update.gcus.last.location());
        QMessageBox *box = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((box = visibleBox(loader)) != nullptr, 60000);
        box->button(QMessageBox::Ok)->click();
        QTRY_VERIFY_WITH_TIMEOUT(loader->resultLabel->isVisible(), 60000);
        QCOMPARE(loader->resultLabel->text(),
                 QStringLiteral("Update finished: 12 firmware packets were written and the GCU %1 runs its "
                                "application again.")
                     .arg(name));
        QCOMPARE(update.gcus.first.flashLog(), Sim::flashImage(update.firmware));
        QVERIFY(update.gcus.last.transcript().isEmpty());
        QCOMPARE(update.gcus.last.mode(), GcuSimulator::Bootloader);
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(loader->resultLabel->isVisible(), 60000);
    const QString why = QStringLiteral("the GCU %1 cannot be told apart in bootloader mode: another GCU SIM0001 was "
                                       "already listed in bootloader mode at %2 before it restarted; nothing more "
                                       "is written to it: detach the other GCU, then connect again")
                            .arg(name, update.gcus.lastLinks.bootloaderLink());
    // Compared whole: the words that differ stand at the end.
    const QString ended =
        QStringLiteral("Session ended (%1); no firmware was written. The GCU %2 is in its bootloader.").arg(why, name);
    QVERIFY2(loader->resultLabel->text() == ended, qPrintable(loader->resultLabel->text()));
    QVERIFY2(loader->logView->toPlainText().contains(
                 QStringLiteral("Waiting up to 60 s for the GCU %1 to restart into its bootloader").arg(name)),
             qPrintable(loader->logView->toPlainText()));
    QVERIFY2(loader->logView->toPlainText().contains(QStringLiteral("Reconnect failed: %1").arg(why)),
             qPrintable(loader->logView->toPlainText()));
    QVERIFY(!loader->link()->isPortOpen());
    // Nothing of the update reached either GCU; the second was never opened.
    const QString first = updateReached(update.gcus.first);
    QVERIFY2(first.isEmpty(), qPrintable(first));
    QVERIFY(update.gcus.last.transcript().isEmpty());
    QCOMPARE(update.gcus.last.mode(), GcuSimulator::Bootloader);
}

// The offline uploader with two GCUs whose serial numbers tell nothing
// apart: its box names each by its port; the second picked is the one
// connected to, restarted into its bootloader and written; the first gets
// nothing.
void TestLoaderWindows::uploaderTellsAlikeGcusApart_data()
{
    QTest::addColumn<QString>("serial");
    QTest::newRow("the same serial number twice") << QStringLiteral("SIM0001");
    QTest::newRow("no serial number") << QString();
}

void TestLoaderWindows::uploaderTellsAlikeGcusApart()
{
    QFETCH(QString, serial);
    TwoGcus gcus(false, serial, serial);
    QString error;
    QVERIFY2(gcus.start(&error), qPrintable(error));
    chooseOfflineMode();
    QTemporaryDir dir;
    const FirmwareFile firmware = Sim::makeFirmware(12, 5);
    const QString file = writeFile(dir, QStringLiteral("update.enc"), QByteArray::fromStdString(firmware.SerializeAsString()));
    QVERIFY(!file.isEmpty());
    const QString chosenPath = gcus.lastLinks.applicationLink();
    const QString name = nameByPort(serial, chosenPath);

    UploaderApp window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, WaitBound::ms()));
    QTRY_COMPARE_WITH_TIMEOUT(window.gcuSerialNumber->count(), 2, 30000);
    window.gcuSerialNumber->setFocus();
    QTest::keyClick(window.gcuSerialNumber, Qt::Key_Home);
    QTest::keyClick(window.gcuSerialNumber, Qt::Key_Down);
    QTest::mouseClick(window.pushButton_2, Qt::LeftButton);
    QVERIFY2(window.pushButton_2->text() == QStringLiteral("Disconnect"), qPrintable(window.plainTextEdit_2->toPlainText()));
    QCOMPARE(window.link()->comPort().getOpenedPort().path, chosenPath);
    QCOMPARE(window.gcuSerialNumber->currentText(), QStringLiteral("%1 GCU on %2")
                                                        .arg(serial.isEmpty() ? QStringLiteral("(no serial number)")
                                                                              : serial,
                                                             chosenPath));

    QTest::mouseClick(window.pushButton_3, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(window.link()->isPortOpen() && window.link()->comPort().openedInBootloader(), 20000);
    QCOMPARE(window.link()->comPort().getOpenedPort().path, gcus.lastLinks.bootloaderLink());
    QVERIFY(chooseFirmwareFile(window, file));
    QTRY_VERIFY_WITH_TIMEOUT(window.resultLabel->isVisible(), 60000);
    QCOMPARE(window.resultLabel->text(),
             QStringLiteral("Firmware updated: 12 firmware commands written; the GCU %1 runs its application again.")
                 .arg(name));
    QCOMPARE(gcus.last.flashLog(), Sim::flashImage(firmware));
    const QString other = untouched(gcus.first);
    QVERIFY2(other.isEmpty(), qPrintable(other));
}

// One GCU in its bootloader, without a serial number: the offline uploader
// lists it, connects to it and writes a firmware file to it.
void TestLoaderWindows::uploaderOpensGcuWithoutSerial()
{
    GcuSimulator gcu;
    GcuModeLinks links(gcu, QString());
    QString error;
    QVERIFY2(links.start(&error, GcuSimulator::Bootloader), qPrintable(error));
    chooseOfflineMode();
    QTemporaryDir dir;
    const FirmwareFile firmware = Sim::makeFirmware(12, 9);
    const QString file = writeFile(dir, QStringLiteral("update.enc"), QByteArray::fromStdString(firmware.SerializeAsString()));
    QVERIFY(!file.isEmpty());
    const QString name = nameByPort(QString(), links.bootloaderLink());

    UploaderApp window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, WaitBound::ms()));
    QTRY_COMPARE_WITH_TIMEOUT(window.gcuSerialNumber->count(), 1, 30000);
    QTest::mouseClick(window.pushButton_2, Qt::LeftButton);
    QVERIFY2(window.pushButton_2->text() == QStringLiteral("Disconnect"), qPrintable(window.plainTextEdit_2->toPlainText()));
    QCOMPARE(window.gcuSerialNumber->currentText(), name);
    QVERIFY(chooseFirmwareFile(window, file));
    QTRY_VERIFY_WITH_TIMEOUT(window.resultLabel->isVisible(), 60000);
    QCOMPARE(window.resultLabel->text(),
             QStringLiteral("Firmware updated: 12 firmware commands written; the GCU %1 runs its application again.")
                 .arg(name));
    QCOMPARE(gcu.flashLog(), Sim::flashImage(firmware));
}

// The offline uploader's box, left on the only GCU attached, stays on it
// when another GCU is attached and listed before it.
void TestLoaderWindows::uploaderBoxStaysOnItsGcu()
{
    TwoGcus gcus;
    QString error;
    QVERIFY2(gcus.start(&error), qPrintable(error));
    GcuModeLinks::listTogether({&gcus.lastLinks});
    chooseOfflineMode();
    UploaderApp window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, WaitBound::ms()));
    QTRY_COMPARE_WITH_TIMEOUT(window.gcuSerialNumber->count(), 1, 30000);
    QCOMPARE(window.gcuSerialNumber->currentText(), QStringLiteral("SIM0002 GCU"));
    GcuModeLinks::listTogether({&gcus.firstLinks, &gcus.lastLinks});
    QTRY_COMPARE_WITH_TIMEOUT(window.gcuSerialNumber->count(), 2, 30000);
    QCOMPARE(window.gcuSerialNumber->itemText(0), QStringLiteral("SIM0001 GCU"));
    QCOMPARE(window.gcuSerialNumber->currentText(), QStringLiteral("SIM0002 GCU"));
    QTest::mouseClick(window.pushButton_2, Qt::LeftButton);
    QCOMPARE(window.pushButton_2->text(), QStringLiteral("Disconnect"));
    QCOMPARE(window.link()->comPort().getOpenedPort().serialNumber, QStringLiteral("SIM0002"));
}

// A "%" in a serial number is text: the words around it stay whole. The
// offline uploader resets a GCU whose bootloader is never listed.
void TestLoaderWindows::percentInSerialNumber_data()
{
    QTest::addColumn<QString>("serial");
    QTest::newRow("%2") << QStringLiteral("SIM60%2");
    QTest::newRow("%1 and %2") << QStringLiteral("%1SIM%2");
}

void TestLoaderWindows::percentInSerialNumber()
{
    QFETCH(QString, serial);
    GcuSimulator gcu;
    GcuModeLinks links(gcu, serial);
    QString error;
    QVERIFY2(links.start(&error), qPrintable(error));
    // Its application only: the bootloader it restarts into is not listed.
    qputenv(SystemPortEnumerator::TestPortsVariable,
            QStringLiteral("%1,04d8,eef0,%2").arg(links.applicationLink(), serial).toUtf8());
    chooseOfflineMode();
    UploaderApp window;
    window.link()->setReconnectTimeLimit(1000);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, WaitBound::ms()));
    QTRY_COMPARE_WITH_TIMEOUT(window.gcuSerialNumber->count(), 1, 30000);
    QCOMPARE(window.gcuSerialNumber->currentText(), serial + QStringLiteral(" GCU"));
    QTest::mouseClick(window.pushButton_2, Qt::LeftButton);
    QCOMPARE(window.pushButton_2->text(), QStringLiteral("Disconnect"));
    QVERIFY2(window.plainTextEdit_2->toPlainText().contains(
                 QStringLiteral("Opened the GCU ") + serial + QStringLiteral(" (application mode)")),
             qPrintable(window.plainTextEdit_2->toPlainText()));
    QTest::mouseClick(window.pushButton_3, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(window.plainTextEdit_2->toPlainText().contains(QStringLiteral("Bootloader: ")), 30000);
    const QString expected = QStringLiteral("Bootloader: the GCU ") + serial
                             + QStringLiteral(" did not appear in bootloader mode within 1 s");
    QVERIFY2(window.plainTextEdit_2->toPlainText().contains(expected), qPrintable(window.plainTextEdit_2->toPlainText()));
}

// A 200-character serial number: "Select GCU" stays on the screen with OK
// and Cancel, each item within its box (the long one shortened in the
// middle, whole in its tooltip); the Firmware loader's "GCU: <serial>" fits
// its window, whole in its tooltip.
void TestLoaderWindows::longSerialNumberFitsTheScreen()
{
    const QString serial = QStringLiteral("SIM") + QString(187, QLatin1Char('7')) + QStringLiteral("END-OF-IT1");
    QCOMPARE(serial.size(), 200);
    TwoGcuUpdate update(false, serial, QStringLiteral("SIM0002"));
    QString error;
    QVERIFY2(update.start(&error), qPrintable(error));
    GUI *gui = update.gui();
    QStringList problems;
    QString tip;
    ModalHelper::ModalScript select;
    select.then([&](QWidget *modal) {
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        const QRect at(modal->mapToGlobal(QPoint(0, 0)), modal->size());
        if (!screen.contains(at))
            problems << QStringLiteral("the question (%1 px wide at %2) is not within the screen")
                            .arg(at.width())
                            .arg(at.x());
        for (QAbstractButton *button : modal->findChildren<QAbstractButton *>()) {
            if (!button->isVisible())
                continue;
            const QRect b(button->mapToGlobal(QPoint(0, 0)), button->size());
            if (!screen.contains(b))
                problems << QStringLiteral("\"%1\" is off the screen").arg(button->text());
        }
        auto *combo = modal->findChild<QComboBox *>();
        if (!combo) {
            problems << QStringLiteral("no box");
            static_cast<QDialog *>(qobject_cast<QInputDialog *>(modal))->reject();
            return;
        }
        QStyleOptionComboBox option;
        option.initFrom(combo);
        const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                           QStyle::SC_ComboBoxEditField, combo);
        for (int i = 0; i < combo->count(); ++i)
            if (combo->fontMetrics().horizontalAdvance(combo->itemText(i)) > field.width())
                problems << QStringLiteral("item %1 is wider than its box").arg(i);
        tip = combo->itemData(0, Qt::ToolTipRole).toString();
        combo->setFocus();
        QTest::keyClick(combo, Qt::Key_Home);
        QTest::keyClick(combo, Qt::Key_Return);
    });
    gui->connectAction->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(AppManager::st.gcuConnected, 30000);
    QVERIFY(ModalHelper::finish(select, 10000));
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    QCOMPARE(tip, update.gcus.firstLinks.applicationLink() + QStringLiteral(": ") + serial);

    gui->loaderAction->trigger();
    QPointer<NewLoaderGUI> loader = gui->loaderWindow;
    QVERIFY(loader);
    QVERIFY(QTest::qWaitForWindowExposed(loader, WaitBound::ms()));
    QTRY_VERIFY_WITH_TIMEOUT(loader->gcuLabel->isVisible(), 30000);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QVERIFY2(loader->width() <= screen.width(), qPrintable(QString::number(loader->width())));
    QLabel *label = loader->gcuLabel;
    QVERIFY2(label->geometry().right() < loader->width(), qPrintable(QString::number(label->geometry().right())));
    QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <= label->contentsRect().width(),
             qPrintable(QStringLiteral("%1 px of text in %2 px")
                            .arg(label->fontMetrics().horizontalAdvance(label->text()))
                            .arg(label->contentsRect().width())));
    QVERIFY2(label->text().startsWith(QStringLiteral("GCU: SIM777")) && label->text().endsWith(QStringLiteral("END-OF-IT1")),
             qPrintable(label->text()));
    QCOMPARE(label->toolTip(), QStringLiteral("GCU: ") + serial);
    shot(QStringLiteral("firmware-loader-long-serial"), loader);
}

namespace {

// ---------------------------------------------------------------- scenarios
// Each plays the user up to the moment the frame is half taken, says so, and
// ends the program as the user does; main() then returns what the event
// loop's end gave, and everything the program holds goes as at its end.

bool waitFor(const std::function<bool()> &condition, const char *what)
{
    if (QTest::qWaitFor(condition, WaitBound::ms(120000)))
        return true;
    std::cout << "scenario: gave up waiting for " << what << std::endl;
    return false;
}

// Answers the question "Are you sure you want to quit?" with Yes.
void answerQuitWithYes(QObject *owner)
{
    auto *timer = new QTimer(owner);
    QObject::connect(timer, &QTimer::timeout, [] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
            if (QAbstractButton *yes = box->button(QMessageBox::Yes))
                yes->click();
    });
    timer->start(20);
}

// A firmware command is written to the port, which holds bytes the GCU has not taken.
bool firmwareCommandHalfTaken(ComPort &port)
{
    bool commandWritten = false;
    const QMetaObject::Connection c = QObject::connect(&port, &ComPort::requestWritten,
                                                       [&](quint64, const std::string &payload) {
        Command command;
        if (command.ParseFromString(payload) && command.req_case() == Command::kCommand)
            commandWritten = true;
    });
    const bool ok = waitFor([&] { return commandWritten && port.bytesWaiting() > 0; }, "a firmware command half taken");
    QObject::disconnect(c);
    return ok;
}

void sayEnding()
{
    std::cout << "scenario: the frame is half taken, ending" << std::endl;
}

// The main window's firmware loader relays the server's 64 KiB command; the
// main window is quit.
int relayQuit(QApplication &application)
{
    AppManager app(buildGearboxCatalogue(), QString(), nullptr);
    GUI *gui = app.mainWindow();
    gui->show();
    gui->loaderAction->trigger();
    QPointer<NewLoaderGUI> loader = gui->loaderWindow;
    if (!loader || !waitFor([&] { return loader->link()->ports().size() == 1; }, "the GCU listed"))
        return 2;
    QTest::mouseClick(loader->connectButton, Qt::LeftButton);
    if (!firmwareCommandHalfTaken(loader->link()->comPort()))
        return 3;
    sayEnding();
    answerQuitWithYes(gui);
    QTimer::singleShot(0, gui, &QWidget::close);
    return application.exec();
}

// The offline uploader writes a file of 64 KiB commands; its window is closed.
int uploaderClose(QApplication &application, const QString &file)
{
    UploaderApp window;
    window.show();
    if (!waitFor([&] { return window.gcuSerialNumber->currentText() == QLatin1String("SIM0001"); }, "the GCU listed"))
        return 2;
    QTest::mouseClick(window.pushButton_2, Qt::LeftButton);
    window.uploadFile(file);
    if (!firmwareCommandHalfTaken(window.link()->comPort()))
        return 3;
    sayEnding();
    QTimer::singleShot(0, &window, &QWidget::close);
    return application.exec();
}

// The main link writes a configuration segment larger than the port takes
// at once, as an upload does after erasing it (a whole configuration image
// is smaller than a pseudo-terminal's buffer: on one it never waits); the
// main window is quit.
int segmentQuit(QApplication &application)
{
    AppManager app(buildGearboxCatalogue(), QString(), nullptr);
    GUI *gui = app.mainWindow();
    gui->show();
    answerQuitWithYes(gui);
    gui->connectAction->trigger();
    CommService *link = app.link();
    if (!waitFor([&] { return AppManager::st.gcuConnected && !link->userSegmentCheckPending(); }, "the link"))
        return 2;
    int answers = 0;
    QObject::connect(link, &CommService::responseReceived, [&answers] { ++answers; });
    link->clearSegment(ScenarioSegment);
    if (!waitFor([&] { return answers > 0; }, "the erase answered"))
        return 3;
    link->writeSegment(ScenarioSegment, scenarioSegmentData().toStdString());
    if (!waitFor([&] { return !link->requestsWrittenOut(); }, "the segment half taken"))
        return 4;
    sayEnding();
    QTimer::singleShot(0, gui, &QWidget::close);
    return application.exec();
}

int playScenario(QApplication &application, const QStringList &args)
{
    setProgramNames();
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, args.value(1));
    qRegisterMetaType<std::string>("std::string");
    const QString name = args.value(0);
    if (name == QLatin1String("relay-quit"))
        return relayQuit(application);
    if (name == QLatin1String("uploader-close"))
        return uploaderClose(application, args.value(2));
    if (name == QLatin1String("segment-quit"))
        return segmentQuit(application);
    std::cout << "scenario: no scenario " << name.toStdString() << std::endl;
    return 1;
}

} // namespace

void TestLoaderWindows::uploaderSaysWhatHappenedToItsLink_data()
{
    QTest::addColumn<QString>("event");
    QTest::addColumn<QString>("said");    // once in the log
    QTest::addColumn<QString>("notSaid"); // nowhere in the log
    QTest::newRow("a frame length over the maximum after the pong")
        << QStringLiteral("oversize") << QStringLiteral("The link to the GCU ended: ")
        << QStringLiteral("Failed to connect to GCU");
    QTest::newRow("five reports before the pong")
        << QStringLiteral("reports") << QStringLiteral("The GCU sent 5 frames before it answered any of this link's pings")
        << QStringLiteral("sent fatalError before");
}

// Words about the uploader's link say what happened to it: a link that had
// opened ended (it did not fail to connect), and what came before the pong
// is counted and said once, not a line per frame.
void TestLoaderWindows::uploaderSaysWhatHappenedToItsLink()
{
    QFETCH(QString, event);
    QFETCH(QString, said);
    QFETCH(QString, notSaid);
    GcuSimulator gcu;
    GcuModeLinks links(gcu);
    QString error;
    QVERIFY2(links.start(&error, GcuSimulator::Bootloader), qPrintable(error));
    chooseOfflineMode();
    UploaderApp window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, WaitBound::ms()));
    QTRY_COMPARE_WITH_TIMEOUT(window.gcuSerialNumber->currentText(), QStringLiteral("SIM0001"), 30000);
    const auto log = [&window] { return window.plainTextEdit_2->toPlainText(); };
    if (event == QLatin1String("reports")) {
        // The pong waits until the reports are read.
        window.link()->comPort().requests().linkOpening().setLimit(WaitBound::ms(60000));
        gcu.ignorePingsFor(WaitBound::ms(60000));
    }
    QTest::mouseClick(window.pushButton_2, Qt::LeftButton);
    QVERIFY(window.link()->isPortOpen());
    if (event == QLatin1String("oversize")) {
        QTRY_VERIFY2_WITH_TIMEOUT(window.link()->comPort().linkIsOpen(), qPrintable(log()), 30000);
        gcu.sendOversizedLength();
        QTRY_VERIFY2_WITH_TIMEOUT(!window.link()->isPortOpen(), qPrintable(log()), 30000);
    } else {
        Response report;
        report.set_version(1);
        report.mutable_fatalerror()->set_message("owed to an earlier link");
        for (int i = 0; i < 5; ++i)
            gcu.sendUnsolicited(report);
        QTRY_VERIFY_WITH_TIMEOUT(gcu.pendingOutput() == 0 && window.link()->comPort().bytesWaiting() == 0, 30000);
        gcu.ignorePingsFor(0);
        QTRY_VERIFY2_WITH_TIMEOUT(window.link()->comPort().linkIsOpen(), qPrintable(log()), 30000);
    }
    QTRY_VERIFY2_WITH_TIMEOUT(log().contains(said), qPrintable(log()), 30000);
    QCOMPARE(log().count(said), 1);
    QVERIFY2(!log().contains(notSaid), qPrintable(log()));
    if (window.link()->isPortOpen())
        QTest::mouseClick(window.pushButton_2, Qt::LeftButton);
}

void TestLoaderWindows::loaderStepsWhileTheLinkOpens_data()
{
    QTest::addColumn<QStringList>("buttons");
    QTest::newRow("Upload Firmware, then Disconnect")
        << QStringList{QStringLiteral("Upload Firmware"), QStringLiteral("Disconnect")};
    QTest::newRow("Upload Firmware, Disconnect, then Connect to server")
        << QStringList{QStringLiteral("Upload Firmware"), QStringLiteral("Disconnect"),
                       QStringLiteral("Connect to server")};
    QTest::newRow("Disconnect, Connect to server, then Upload Firmware")
        << QStringList{QStringLiteral("Disconnect"), QStringLiteral("Connect to server"),
                       QStringLiteral("Upload Firmware")};
}

// Steps pressed in the Firmware loader while its link waits for the GCU's
// pong: Upload Firmware (whose packets the server then sends for the GCU),
// Disconnect (which ends the link) and Connect to server (which opens
// another). The server's packets wait for the pong of the link they came
// on: ended with it, they are never written, on it or on the next link, and
// the window says they ended unwritten; the next link's session gets only
// what it asks for itself, after its own pong. Judged by what the GCU read
// and the words the window said for each step.
void TestLoaderWindows::loaderStepsWhileTheLinkOpens()
{
    QFETCH(QStringList, buttons);
    GcuSimulator gcu;
    GcuModeLinks links(gcu);
    QString error;
    QVERIFY2(links.start(&error, GcuSimulator::Bootloader), qPrintable(error));
    // Every session: the versions, then, once a version is chosen, a
    // packet for the GCU.
    Command deviceId = Sim::command();
    deviceId.mutable_getdeviceid();
    Sim::Script script = Sim::versionsScript({QStringLiteral("2.0.1")});
    script << Sim::sendPacket(deviceId) << Sim::wait(600000);
    Sim server;
    server.setScript(script);
    QVERIFY(server.listen());
    QSettings().setValue(QStringLiteral("firmwareRelay/port"), server.serverPort());
    // Nothing but the links' own pings and firmware id polls.
    const auto asked = [&gcu] {
        QStringList other;
        for (const Command &c : gcu.transcript())
            if (!c.has_ping() && !c.has_getfirmwareid())
                other << GcuSimulator::describe(c);
        return other.join(QLatin1Char('\n'));
    };
    gcu.setNoAnswer(Command::kPing);

    NewLoaderGUI loader(nullptr);
    loader.show();
    QVERIFY(QTest::qWaitForWindowExposed(&loader, WaitBound::ms()));
    const auto log = [&loader] { return loader.logView->toPlainText(); };
    QTRY_COMPARE_WITH_TIMEOUT(loader.link()->ports().size(), 1, 30000);
    QTest::mouseClick(loader.connectButton, Qt::LeftButton);
    QVERIFY(loader.link()->isPortOpen());
    loader.link()->comPort().requests().linkOpening().setLimit(WaitBound::ms(120000));
    QTRY_COMPARE_WITH_TIMEOUT(loader.versionCombo->count(), 1, 30000);
    const int firstLink = int(loader.link()->comPort().life().number());
    bool packetsCame = false;
    for (const QString &button : buttons) {
        if (button == QLatin1String("Upload Firmware")) {
            const int sessions = server.clientCount();
            QTest::mouseClick(loader.uploadButton, Qt::LeftButton);
            if (int(loader.link()->comPort().life().number()) == firstLink && sessions == 1) {
                // Its packets come, and wait for the pong.
                const QString waits =
                    QStringLiteral("The server's packets for the GCU wait until the GCU answers the link's ping");
                QTRY_VERIFY2_WITH_TIMEOUT(log().contains(waits) || !asked().isEmpty(), qPrintable(log()), 30000);
                QVERIFY2(asked().isEmpty(), qPrintable(QStringLiteral("the server's packet was written before the "
                                                                      "link's pong:\n")
                                                       + asked()));
                QVERIFY2(log().contains(waits), qPrintable(QStringLiteral("never said \"%1\"; the log ends:\n%2")
                                                               .arg(waits, log().right(600))));
                packetsCame = true;
            }
        } else if (button == QLatin1String("Disconnect")) {
            QCOMPARE(loader.connectButton->text(), QStringLiteral("Disconnect"));
            QTest::mouseClick(loader.connectButton, Qt::LeftButton);
            QVERIFY(!loader.link()->isPortOpen());
            // The next link's GCU answers its pings.
            gcu.setNoAnswer(Command::kPing, false);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(loader.connectButton->text(), QStringLiteral("Connect to server"), 30000);
            QTest::mouseClick(loader.connectButton, Qt::LeftButton);
            QVERIFY(loader.link()->isPortOpen());
            QTRY_COMPARE_WITH_TIMEOUT(server.clientCount(), 2, 30000);
            QTRY_COMPARE_WITH_TIMEOUT(loader.versionCombo->count(), 1, 30000);
        }
        QVERIFY2(asked().isEmpty(), qPrintable(QStringLiteral("written before a pong:\n") + asked()));
    }
    const QString packetsEnded = QStringLiteral("The server's packet for the GCU ended unwritten: the session ended "
                                                "before the GCU answered the link's ping (closed by the user)");
    if (packetsCame)
        QTRY_VERIFY2_WITH_TIMEOUT(log().contains(packetsEnded),
                                  qPrintable(QStringLiteral("the packets that waited for the ended link's pong were "
                                                            "never said to end unwritten; the log ends:\n%1")
                                                 .arg(log().right(700))),
                                  30000);
    const QString sessionEnded = QStringLiteral("Session ended (closed by the user); no firmware was written.");
    QTRY_VERIFY2_WITH_TIMEOUT(log().contains(sessionEnded),
                              qPrintable(QStringLiteral("no \"%1\"; the log ends:\n%2").arg(sessionEnded, log().right(700))),
                              30000);
    if (buttons.last() == QLatin1String("Disconnect")) {
        QVERIFY(!loader.link()->isPortOpen());
        QVERIFY2(asked().isEmpty(), qPrintable(QStringLiteral("written on an ended link:\n") + asked()));
        return;
    }
    // The next link opens; its session's packets (asked only when Upload
    // Firmware was pressed in it) go out after its own pong, nothing of the
    // first session's.
    QTRY_VERIFY2_WITH_TIMEOUT(loader.link()->comPort().linkIsOpen(), qPrintable(log()), 30000);
    if (buttons.last() == QLatin1String("Upload Firmware")) {
        QTRY_VERIFY2_WITH_TIMEOUT(!asked().isEmpty(), qPrintable(log()), 30000);
        QVERIFY2(asked() == QStringLiteral("%1 getDeviceId").arg(int(Command::kGetDeviceId)), qPrintable(asked()));
    } else {
        // The ping goes on past the pong, and nothing else is written.
        const int pings = int(gcu.receivedKinds().count(Command::kPing));
        QTRY_VERIFY2_WITH_TIMEOUT(int(gcu.receivedKinds().count(Command::kPing)) > pings, qPrintable(log()), 30000);
        QVERIFY2(asked().isEmpty(), qPrintable(QStringLiteral("written on the next link:\n") + asked()));
    }
    QTest::mouseClick(loader.connectButton, Qt::LeftButton);
    QVERIFY(!loader.link()->isPortOpen());
}

namespace {

// When, in a GCU's restarts, a namesake (another GCU of the same serial
// number, or none) is attached.
enum class Moment {
    BeforeItsBootloader, // its application port gone, its bootloader port not come yet
    WithItsBootloader,   // at the moment its bootloader port comes
    AfterItsBootloader,  // a moment after its bootloader port came
    DuringTheWrite,      // after it took three firmware commands
    BeforeItsReturn,     // after the final reset, before it is back in its application
};

// The firmware window (with the update server) or the offline uploader (with
// a firmware file), driven as a user does, on the GCU `chosen` (the first
// GCU listed): Connect, and the update through its restarts.
struct RestartRun {
    // `folderTemplate`: where the chosen GCU's links go (GcuModeLinks).
    explicit RestartRun(bool uploader, const QString &serial, const QString &folderTemplate = QString())
        : uploader(uploader)
        , serial(serial)
        , chosenLinks(chosen, serial, folderTemplate)
        , namesakeLinks(namesake, serial)
    {
    }

    bool uploader;
    QString serial;
    GcuSimulator chosen;
    GcuSimulator namesake;
    GcuModeLinks chosenLinks;
    GcuModeLinks namesakeLinks;
    const FirmwareFile firmware = Sim::makeFirmware(12);
    Sim server;
    QTemporaryDir dir;
    std::unique_ptr<NewLoaderGUI> loader;
    std::unique_ptr<UploaderApp> window;

    // The chosen GCU attached; the namesake listed but not attached yet.
    bool start(QString *error)
    {
        if (!chosenLinks.start(error))
            return false;
        GcuModeLinks::listTogether({&chosenLinks, &namesakeLinks});
        if (uploader) {
            chooseOfflineMode();
            window.reset(new UploaderApp);
            window->show();
            return QTest::qWaitForWindowExposed(window.get(), WaitBound::ms());
        }
        server.setScript(Sim::updateScript(firmware));
        if (!serveFirmwareWindow(server)) {
            *error = QStringLiteral("the update server does not listen");
            return false;
        }
        loader.reset(new NewLoaderGUI(nullptr));
        loader->show();
        return QTest::qWaitForWindowExposed(loader.get(), WaitBound::ms());
    }
    LoaderLink *link() const { return uploader ? window->link() : loader->link(); }
    QString log() const
    {
        return uploader ? window->plainTextEdit_2->toPlainText() : loader->logView->toPlainText();
    }
    QLabel *result() const { return uploader ? window->resultLabel : loader->resultLabel; }
    // The firmware as the file the uploader's Upload file takes; empty
    // where it could not be written.
    QString firmwareFile() const
    {
        return writeFile(dir, QStringLiteral("update.enc"), QByteArray::fromStdString(firmware.SerializeAsString()));
    }
    // The namesake attached now, in `mode`.
    void attachNamesake(GcuSimulator::Mode mode)
    {
        QString error;
        if (!namesakeLinks.start(&error, mode))
            qWarning("the namesake did not start: %s", qPrintable(error));
    }
    // The offline uploader on the chosen GCU, the first of the `listed` in
    // its box: Connect, Bootloader, Upload file; `verdict` gets its result.
    void uploadToTheChosen(int listed, QString *verdict)
    {
        UploaderApp &w = *window;
        const QString file = firmwareFile();
        QVERIFY(!file.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(w.gcuSerialNumber->count(), listed, 30000);
        w.gcuSerialNumber->setFocus();
        QTest::keyClick(w.gcuSerialNumber, Qt::Key_Home);
        QTest::mouseClick(w.pushButton_2, Qt::LeftButton);
        QVERIFY2(w.pushButton_2->text() == QStringLiteral("Disconnect"), qPrintable(log()));
        QCOMPARE(w.link()->comPort().getOpenedPort().path, chosenLinks.applicationLink());
        QTRY_VERIFY_WITH_TIMEOUT(w.link()->comPort().linkIsOpen(), 30000);
        w.link()->setReconnectTimeLimit(8000);
        QTest::mouseClick(w.pushButton_3, Qt::LeftButton);
        QTRY_VERIFY2_WITH_TIMEOUT(w.link()->isPortOpen() && w.link()->comPort().openedInBootloader(),
                                  qPrintable(log()), 30000);
        QVERIFY(chooseFirmwareFile(w, file));
        QTRY_VERIFY_WITH_TIMEOUT(w.resultLabel->isVisible(), 60000);
        *verdict = w.resultLabel->text();
    }
    // The Firmware loader on the only GCU listed: Connect to server, and
    // the session to its end, no message of the server's to confirm on the
    // way; `verdict` gets its result.
    void connectTheLoader(QString *verdict)
    {
        NewLoaderGUI &l = *loader;
        QTRY_COMPARE_WITH_TIMEOUT(l.link()->ports().size(), 1, 30000);
        l.link()->setReconnectTimeLimit(8000);
        QTest::mouseClick(l.connectButton, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(l.resultLabel->isVisible(), 60000);
        *verdict = l.resultLabel->text();
    }
    // The Firmware loader on the only GCU listed: Connect to server, the
    // server's update, its closing message confirmed; `verdict` gets the result.
    void updateTheOnlyGcu(QString *verdict)
    {
        NewLoaderGUI &l = *loader;
        QTRY_COMPARE_WITH_TIMEOUT(l.link()->ports().size(), 1, 30000);
        l.link()->setReconnectTimeLimit(8000);
        QTest::mouseClick(l.connectButton, Qt::LeftButton);
        QMessageBox *box = nullptr;
        // Where the session ended before the server's closing message, its verdict says why.
        QTRY_VERIFY2_WITH_TIMEOUT((box = visibleBox(&l)) != nullptr, qPrintable(l.resultLabel->text()), 60000);
        box->button(QMessageBox::Ok)->click();
        QTRY_VERIFY_WITH_TIMEOUT(l.resultLabel->isVisible(), 60000);
        *verdict = l.resultLabel->text();
    }
};

// Nothing at all was written to this GCU.
QString nothingReached(GcuSimulator &gcu)
{
    QStringList kinds;
    for (const Command &c : gcu.transcript())
        kinds << GcuSimulator::describe(c);
    return kinds.isEmpty() ? QString() : QStringLiteral("it got: ") + kinds.join(QStringLiteral(", "));
}

// Readies the chosen GCU of `run` for a namesake attached at `when`, and
// calls `attach` at that moment (perhaps more than once: it attaches once).
void namesakeAt(RestartRun &run, Moment when, QObject *guard, const std::function<void()> &attach)
{
    GcuSimulator &chosen = run.chosen;
    // Its ports come a while after it leaves: room for a namesake before them.
    chosen.reappearDelayMs = when == Moment::BeforeItsBootloader || when == Moment::BeforeItsReturn ? 800 : 100;
    // Each flash step takes a while, as on the unit: the write lasts longer
    // than a look at the ports.
    if (when == Moment::DuringTheWrite)
        chosen.setFlashStepTime(150);
    QObject::connect(&chosen, &GcuSimulator::unplugged, guard, [&chosen, when, attach] {
        // Leaving its application (before its bootloader), or its bootloader.
        if ((when == Moment::BeforeItsBootloader && chosen.mode() == GcuSimulator::Application)
            || (when == Moment::BeforeItsReturn && chosen.mode() == GcuSimulator::Bootloader))
            attach();
    });
    QObject::connect(&chosen, &GcuSimulator::portChanged, guard,
                     [when, guard, attach](const QString &, GcuSimulator::Mode mode) {
                         if (mode != GcuSimulator::Bootloader)
                             return;
                         if (when == Moment::WithItsBootloader)
                             attach();
                         else if (when == Moment::AfterItsBootloader)
                             QTimer::singleShot(600, guard, attach);
                     });
    QObject::connect(&chosen, &GcuSimulator::commandReceived, guard, [&chosen, when, attach](int kind) {
        if (when == Moment::DuringTheWrite && kind == Command::kCommand && count(chosen, Command::kCommand) == 3)
            attach();
    });
}

} // namespace

// A namesake whose place is not known (the system names no USB location for
// it) attached at several moments of the chosen GCU's restart into its
// bootloader and of its reset back into its application, in the Firmware
// loader and in the offline uploader: nothing tells the two apart, so while
// two ports may be the GCU's own nothing more is written to either, and the
// words name both; the namesake gets nothing at all, and the update is never
// called finished.
void TestLoaderWindows::namesakeWhileTheGcuRestarts_data()
{
    QTest::addColumn<bool>("uploader");
    QTest::addColumn<QString>("serial");
    QTest::addColumn<int>("moment");
    const struct {
        const char *name;
        Moment moment;
    } moments[] = {
        {"before its bootloader port", Moment::BeforeItsBootloader},
        {"at once with its bootloader port", Moment::WithItsBootloader},
        {"after its bootloader port", Moment::AfterItsBootloader},
        {"during the write", Moment::DuringTheWrite},
        {"before it is back in its application", Moment::BeforeItsReturn},
    };
    for (const auto &m : moments) {
        QTest::addRow("firmware loader, no serial number, %s", m.name) << false << QString() << int(m.moment);
        QTest::addRow("uploader, SIM0001, %s", m.name) << true << QStringLiteral("SIM0001") << int(m.moment);
    }
    QTest::addRow("firmware loader, SIM0001, before its bootloader port")
        << false << QStringLiteral("SIM0001") << int(Moment::BeforeItsBootloader);
    QTest::addRow("uploader, no serial number, during the write")
        << true << QString() << int(Moment::DuringTheWrite);
}

void TestLoaderWindows::namesakeWhileTheGcuRestarts()
{
    QFETCH(bool, uploader);
    QFETCH(QString, serial);
    QFETCH(int, moment);
    const auto when = Moment(moment);
    RestartRun run(uploader, serial);
    // Nothing tells the two apart: where the namesake is plugged in is not
    // known (the chosen GCU's place is).
    run.namesake.setLocation(QString());
    run.namesakeLinks.takePathsOf(run.namesakeLinks);
    GcuSimulator &chosen = run.chosen;
    const GcuSimulator::Mode namesakeMode
        = when == Moment::BeforeItsReturn ? GcuSimulator::Application : GcuSimulator::Bootloader;
    bool attached = false;
    auto attach = [&] {
        if (attached)
            return;
        attached = true;
        run.attachNamesake(namesakeMode);
    };
    QObject guard;
    namesakeAt(run, when, &guard, attach);
    QString error;
    QVERIFY2(run.start(&error), qPrintable(error));
    QVERIFY(!chosen.location().isEmpty());

    const QString chosenPath = run.chosenLinks.applicationLink();
    const QString name = serial.isEmpty() ? nameByPort(serial, chosenPath) : serial;
    // The two ports the words must name, in either order.
    const bool inApplication = when == Moment::BeforeItsReturn;
    const QString own = inApplication ? run.chosenLinks.applicationLink() : run.chosenLinks.bootloaderLink();
    const QString other = inApplication ? run.namesakeLinks.applicationLink() : run.namesakeLinks.bootloaderLink();
    const QString mode = inApplication ? QStringLiteral("application") : QStringLiteral("bootloader");
    const QString doubt = QStringLiteral("the GCU %1 cannot be told apart in %2 mode: 2 ports of GCUs %3 came since")
                              .arg(name, mode, serial.isEmpty() ? QStringLiteral("without a serial number") : serial);
    auto namesBoth = [&](const QString &text) {
        return text.contains(doubt) && text.contains(own) && text.contains(other);
    };

    if (uploader) {
        UploaderApp &window = *run.window;
        const QString file = run.firmwareFile();
        QVERIFY(!file.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(window.gcuSerialNumber->count(), 1, 30000);
        QTest::mouseClick(window.pushButton_2, Qt::LeftButton);
        QVERIFY2(window.pushButton_2->text() == QStringLiteral("Disconnect"), qPrintable(run.log()));
        QTRY_VERIFY_WITH_TIMEOUT(window.link()->comPort().linkIsOpen(), 30000);
        window.link()->setReconnectTimeLimit(20000);
        QTest::mouseClick(window.pushButton_3, Qt::LeftButton);
        if (when <= Moment::AfterItsBootloader) {
            // Not reopened: the log says why, naming both; Upload writes nothing.
            QTRY_VERIFY2_WITH_TIMEOUT(run.log().contains(QStringLiteral("Bootloader: ")), qPrintable(run.log()), 30000);
            QVERIFY2(namesBoth(run.log()), qPrintable(run.log()));
            QVERIFY(!window.link()->isPortOpen());
            QVERIFY(chooseFirmwareFile(window, file));
            QTRY_VERIFY_WITH_TIMEOUT(window.resultLabel->isVisible(), 30000);
            QVERIFY2(window.resultLabel->text().startsWith(QStringLiteral("Firmware update failed: ")),
                     qPrintable(window.resultLabel->text()));
            // Why Bootloader opened nothing, not merely that nothing is open.
            QVERIFY2(namesBoth(window.resultLabel->text()), qPrintable(window.resultLabel->text()));
        } else {
            QTRY_VERIFY2_WITH_TIMEOUT(window.link()->isPortOpen() && window.link()->comPort().openedInBootloader(),
                                      qPrintable(run.log()), 30000);
            QVERIFY(chooseFirmwareFile(window, file));
            QTRY_VERIFY_WITH_TIMEOUT(window.resultLabel->isVisible(), 60000);
            const QString verdict = window.resultLabel->text();
            if (when == Moment::DuringTheWrite)
                QVERIFY2(verdict.startsWith(QStringLiteral("Firmware update failed: ")) && namesBoth(verdict)
                             && verdict.contains(QStringLiteral("nothing more is written to either")),
                         qPrintable(verdict));
            else
                QVERIFY2(verdict.startsWith(QStringLiteral("Update not confirmed: the GCU %1 accepted all 12 firmware "
                                                           "commands, but after its reset ")
                                                .arg(name))
                             && namesBoth(verdict),
                         qPrintable(verdict));
        }
    } else {
        NewLoaderGUI &loader = *run.loader;
        QTRY_COMPARE_WITH_TIMEOUT(loader.link()->ports().size(), 1, 30000);
        loader.link()->setReconnectTimeLimit(20000);
        QTest::mouseClick(loader.connectButton, Qt::LeftButton);
        QVERIFY2(loader.connectButton->text() == QStringLiteral("Disconnect"), qPrintable(run.log()));
        if (when == Moment::BeforeItsReturn) {
            // The server's closing message, once the firmware is in.
            QMessageBox *box = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((box = visibleBox(&loader)) != nullptr || loader.resultLabel->isVisible(), 60000);
            if (box)
                box->button(QMessageBox::Ok)->click();
        }
        QTRY_VERIFY_WITH_TIMEOUT(loader.resultLabel->isVisible(), 60000);
        const QString verdict = loader.resultLabel->text();
        QVERIFY2(namesBoth(verdict), qPrintable(verdict));
        if (when <= Moment::AfterItsBootloader)
            QVERIFY2(verdict.startsWith(QStringLiteral("Session ended (")) && verdict.contains(QStringLiteral(
                         "no firmware was written. The GCU %1 is in its bootloader, at a port that cannot be told "
                         "from another GCU's").arg(name)),
                     qPrintable(verdict));
        else if (when == Moment::DuringTheWrite)
            QVERIFY2(verdict.startsWith(QStringLiteral("Update not finished (")), qPrintable(verdict));
        else
            QVERIFY2(verdict.startsWith(QStringLiteral("Update not confirmed (")), qPrintable(verdict));
    }
    const QString verdict = run.result()->text();
    QVERIFY2(!verdict.contains(QStringLiteral("Update finished")) && !verdict.contains(QStringLiteral("Firmware updated")),
             qPrintable(verdict));
    // The namesake got nothing at all.
    QVERIFY(attached);
    const QString reached = nothingReached(run.namesake);
    QVERIFY2(reached.isEmpty(), qPrintable(reached));
    // The chosen GCU got what was written before the doubt, and nothing after.
    if (when <= Moment::AfterItsBootloader) {
        const QString got = updateReached(chosen);
        QVERIFY2(got.isEmpty(), qPrintable(got));
    } else if (when == Moment::DuringTheWrite) {
        QVERIFY2(count(chosen, Command::kCommand) < 12 && count(chosen, Command::kReset) == 0,
                 qPrintable(QStringLiteral("%1 firmware commands, %2 resets")
                                .arg(count(chosen, Command::kCommand))
                                .arg(count(chosen, Command::kReset))));
    } else {
        QCOMPARE(chosen.flashLog(), Sim::flashImage(run.firmware));
    }
}

// The chosen GCU takes the firmware, is reset and never comes back; a
// namesake appears in its application meanwhile, at another port. Nothing
// tells that it is the GCU updated: the update is not confirmed, never
// finished, and the namesake gets nothing.
void TestLoaderWindows::gcuGoneWhileANamesakeComes_data()
{
    QTest::addColumn<bool>("uploader");
    QTest::addColumn<QString>("serial");
    QTest::addColumn<bool>("thirdAlike");
    QTest::newRow("firmware loader, no serial number") << false << QString() << false;
    QTest::newRow("uploader, no serial number") << true << QString() << false;
    QTest::newRow("uploader, three SIM0001") << true << QStringLiteral("SIM0001") << true;
}

void TestLoaderWindows::gcuGoneWhileANamesakeComes()
{
    QFETCH(bool, uploader);
    QFETCH(QString, serial);
    QFETCH(bool, thirdAlike);
    RestartRun run(uploader, serial);
    // A second GCU of the name runs its application all along (listed last).
    GcuSimulator bystander;
    GcuModeLinks bystanderLinks(bystander, serial);
    QString error;
    QVERIFY2(run.start(&error), qPrintable(error));
    if (thirdAlike) {
        QVERIFY2(bystanderLinks.start(&error), qPrintable(error));
        GcuModeLinks::listTogether({&run.chosenLinks, &run.namesakeLinks, &bystanderLinks});
    }
    run.chosen.setResetBehaviour(GcuSimulator::ResetVanishes);
    QObject guard;
    bool attached = false;
    QObject::connect(&run.chosen, &GcuSimulator::unplugged, &guard, [&] {
        if (run.chosen.mode() == GcuSimulator::Bootloader && !attached) {
            attached = true;
            run.attachNamesake(GcuSimulator::Application);
        }
    });
    const QString chosenPath = run.chosenLinks.applicationLink();
    const QString name = nameByPort(serial, chosenPath);
    const QString unsure = QStringLiteral("a GCU %1 came in application mode at %2, not at %3 where the GCU %4 was: it "
                                          "cannot be told to be that GCU")
                               .arg(serial.isEmpty() ? QStringLiteral("without a serial number") : serial,
                                    run.namesakeLinks.applicationLink(), chosenPath, name);
    QString verdict;
    if (uploader) {
        run.uploadToTheChosen(thirdAlike ? 2 : 1, &verdict);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(verdict,
                 QStringLiteral("Update not confirmed: the GCU %1 accepted all 12 firmware commands, but after its "
                                "reset %2. Detach the other GCUs of its name, then connect again to check or repeat "
                                "the update.")
                     .arg(name, unsure));
    } else {
        run.updateTheOnlyGcu(&verdict);
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(verdict.startsWith(QStringLiteral("Update not confirmed (")) && verdict.contains(unsure)
                     && verdict.contains(QStringLiteral("the GCU %1 accepted all 12 firmware packets, but after its "
                                                        "reset it is not seen back")
                                             .arg(name)),
                 qPrintable(verdict));
        // Reopened at its bootloader port, and so named.
        QVERIFY2(run.log().contains(QStringLiteral("Opened the GCU %1 again in bootloader mode")
                                        .arg(nameByPort(serial, run.chosenLinks.bootloaderLink()))),
                 qPrintable(run.log()));
    }
    QVERIFY(attached);
    QCOMPARE(run.chosen.flashLog(), Sim::flashImage(run.firmware));
    const QString reached = nothingReached(run.namesake);
    QVERIFY2(reached.isEmpty(), qPrintable(reached));
    if (thirdAlike) {
        const QString other = untouched(bystander);
        QVERIFY2(other.isEmpty(), qPrintable(other));
    }
}

namespace {

// What comes back at the GCU's application path after its final reset.
enum class Arrival {
    NamesakeElsewhere,   // the GCU is gone; a namesake plugged in at another USB location
    NamesakeNowhereKnown, // the GCU is gone; a namesake listed without a location
    TheGcuItself,        // the GCU, back where it is plugged in
};

} // namespace

// The chosen GCU (no serial number, or SIM0001 beside another SIM0001) takes
// the whole firmware and is reset; then either it comes back, or it never
// does and a namesake comes at the very path it ran its application on, as
// the system hands that path to the next device plugged in. Only the GCU
// back where it is plugged in is called updated; a namesake plugged in
// elsewhere, or where that is not known, leaves the update not confirmed,
// gets nothing, and is not taken for the GCU picked at the next Connect.
void TestLoaderWindows::namesakeTakesTheGonePath_data()
{
    QTest::addColumn<bool>("uploader");
    QTest::addColumn<QString>("serial");
    QTest::addColumn<int>("arrival");
    const QString sim = QStringLiteral("SIM0001");
    QTest::newRow("firmware loader, no serial number, namesake elsewhere")
        << false << QString() << int(Arrival::NamesakeElsewhere);
    QTest::newRow("firmware loader, no serial number, namesake nowhere known")
        << false << QString() << int(Arrival::NamesakeNowhereKnown);
    QTest::newRow("firmware loader, no serial number, the GCU back") << false << QString() << int(Arrival::TheGcuItself);
    QTest::newRow("uploader, no serial number, namesake elsewhere") << true << QString() << int(Arrival::NamesakeElsewhere);
    QTest::newRow("uploader, two SIM0001, namesake elsewhere") << true << sim << int(Arrival::NamesakeElsewhere);
    QTest::newRow("uploader, two SIM0001, namesake nowhere known") << true << sim << int(Arrival::NamesakeNowhereKnown);
    QTest::newRow("uploader, two SIM0001, the GCU back") << true << sim << int(Arrival::TheGcuItself);
}

void TestLoaderWindows::namesakeTakesTheGonePath()
{
    QFETCH(bool, uploader);
    QFETCH(QString, serial);
    QFETCH(int, arrival);
    const auto comes = Arrival(arrival);
    RestartRun run(uploader, serial);
    // A serial number twice: another GCU of it runs its application all along.
    GcuSimulator bystander;
    GcuModeLinks bystanderLinks(bystander, serial);
    QString error;
    QVERIFY2(run.start(&error), qPrintable(error));
    const bool twice = !serial.isEmpty();
    if (twice) {
        QVERIFY2(bystanderLinks.start(&error), qPrintable(error));
        GcuModeLinks::listTogether({&run.chosenLinks, &bystanderLinks});
    }
    const QString chosenPath = run.chosenLinks.applicationLink();
    const QString name = nameByPort(serial, chosenPath);
    const QString gcuWords = serial.isEmpty() ? QStringLiteral("without a serial number") : serial;
    QObject guard;
    bool attached = false;
    if (comes != Arrival::TheGcuItself) {
        run.chosen.setResetBehaviour(GcuSimulator::ResetVanishes);
        if (comes == Arrival::NamesakeNowhereKnown)
            run.namesake.setLocation(QString());
        QObject::connect(&run.chosen, &GcuSimulator::unplugged, &guard, [&] {
            if (run.chosen.mode() != GcuSimulator::Bootloader || attached)
                return;
            attached = true;
            run.namesakeLinks.takePathsOf(run.chosenLinks);
            if (twice)
                GcuModeLinks::listTogether({&run.namesakeLinks, &bystanderLinks});
            else
                GcuModeLinks::listTogether({&run.namesakeLinks});
            run.attachNamesake(GcuSimulator::Application);
        });
    }
    const QString where =
        comes == Arrival::NamesakeElsewhere
            ? QStringLiteral("it is plugged in at USB location %1, not at %2 where the GCU %3 was")
                  .arg(run.namesake.location(), run.chosen.location(), name)
            : QStringLiteral("where it is plugged in is not known, and the GCU %1 was plugged in at USB location %2")
                  .arg(name, run.chosen.location());
    const QString unsure =
        QStringLiteral("a GCU %1 came in application mode at %2, but %3: it cannot be told to be that GCU")
            .arg(gcuWords, chosenPath, where);

    QString verdict;
    if (uploader) {
        UploaderApp &window = *run.window;
        run.uploadToTheChosen(twice ? 2 : 1, &verdict);
        if (QTest::currentTestFailed())
            return;
        if (comes == Arrival::TheGcuItself)
            QCOMPARE(verdict, QStringLiteral("Firmware updated: 12 firmware commands written; the GCU %1 runs its "
                                             "application again.")
                                  .arg(name));
        else
            QCOMPARE(verdict, QStringLiteral("Update not confirmed: the GCU %1 accepted all 12 firmware commands, but "
                                             "after its reset %2. Detach the other GCUs of its name, then connect "
                                             "again to check or repeat the update.")
                                  .arg(name, unsure));
        if (comes == Arrival::NamesakeElsewhere) {
            // Still the GCU picked: the namesake at its path is not it.
            QTRY_VERIFY_WITH_TIMEOUT(!window.link()->isPortOpen(), 30000);
            QTest::mouseClick(window.pushButton_2, Qt::LeftButton);
            QVERIFY2(run.log().contains(QStringLiteral("The GCU %1 is not attached").arg(name)), qPrintable(run.log()));
            QVERIFY2(!window.link()->isPortOpen(), qPrintable(run.log()));
        }
    } else {
        run.updateTheOnlyGcu(&verdict);
        if (QTest::currentTestFailed())
            return;
        if (comes == Arrival::TheGcuItself)
            QCOMPARE(verdict, QStringLiteral("Update finished: 12 firmware packets were written and the GCU %1 runs "
                                             "its application again.")
                                  .arg(name));
        else
            QVERIFY2(verdict.startsWith(QStringLiteral("Update not confirmed (")) && verdict.contains(unsure)
                         && verdict.contains(QStringLiteral("the GCU %1 accepted all 12 firmware packets, but after "
                                                            "its reset it is not seen back")
                                                 .arg(name)),
                     qPrintable(verdict));
    }
    QCOMPARE(run.chosen.flashLog(), Sim::flashImage(run.firmware));
    if (comes != Arrival::TheGcuItself) {
        QVERIFY(attached);
        QVERIFY2(!verdict.contains(QStringLiteral("Update finished")) && !verdict.contains(QStringLiteral("Firmware updated")),
                 qPrintable(verdict));
        const QString reached = nothingReached(run.namesake);
        QVERIFY2(reached.isEmpty(), qPrintable(reached));
    }
    if (twice) {
        const QString other = untouched(bystander);
        QVERIFY2(other.isEmpty(), qPrintable(other));
    }
}

// A GCU on a port whose USB location the system does not name. Where its
// serial number tells nothing apart (none, or the same twice), nothing tells
// that a port of its name that comes after it left is its own: its restart
// into the bootloader is not followed, the words say why, and no firmware
// reaches it. A serial number of its own needs no location: that GCU is
// updated as before.
void TestLoaderWindows::gcuOfNoKnownPlaceIsNotFollowed_data()
{
    QTest::addColumn<bool>("uploader");
    QTest::addColumn<QString>("serial");
    QTest::addColumn<bool>("twice");
    // Characters of the links' folder name that show nothing, and how the
    // words show them (none: the system's temporary folder).
    QTest::addColumn<QString>("hidden");
    QTest::addColumn<QString>("escaped");
    const QString sim = QStringLiteral("SIM0001");
    QTest::newRow("firmware loader, no serial number") << false << QString() << false << QString() << QString();
    QTest::newRow("uploader, no serial number") << true << QString() << false << QString() << QString();
    QTest::newRow("uploader, two SIM0001") << true << sim << true << QString() << QString();
    QTest::newRow("firmware loader, a serial number of its own") << false << sim << false << QString() << QString();
    QTest::newRow("uploader, a serial number of its own") << true << sim << false << QString() << QString();
    QTest::newRow("uploader, a port path with an override and a joiner")
        << true << QString() << false << QStringLiteral("gcu\u202E\u034F-") << QStringLiteral("gcu\\u202E\\u034F-");
    QTest::newRow("firmware loader, a port path with a zero-width space and a line separator")
        << false << QString() << false << QStringLiteral("gcu\u200B\u2028-") << QStringLiteral("gcu\\u200B\\u2028-");
}

void TestLoaderWindows::gcuOfNoKnownPlaceIsNotFollowed()
{
    QFETCH(bool, uploader);
    QFETCH(QString, serial);
    QFETCH(bool, twice);
    QFETCH(QString, hidden);
    QFETCH(QString, escaped);
    RestartRun run(uploader, serial,
                   hidden.isEmpty() ? QString() : QDir::tempPath() + QLatin1Char('/') + hidden + QStringLiteral("XXXXXX"));
    // A port path as the words show it.
    const auto shown = [&](QString path) { return hidden.isEmpty() ? path : path.replace(hidden, escaped); };
    // Listed anew, where nothing names its place.
    run.chosen.setLocation(QString());
    run.chosenLinks.takePathsOf(run.chosenLinks);
    GcuSimulator bystander;
    GcuModeLinks bystanderLinks(bystander, serial);
    QString error;
    QVERIFY2(run.start(&error), qPrintable(error));
    if (twice) {
        QVERIFY2(bystanderLinks.start(&error), qPrintable(error));
        GcuModeLinks::listTogether({&run.chosenLinks, &bystanderLinks});
    }
    const bool toldApart = !serial.isEmpty() && !twice;
    QVERIFY(run.chosenLinks.applicationLink().contains(hidden));
    const QString name = toldApart ? serial : nameByPort(serial, shown(run.chosenLinks.applicationLink()));
    const QString unsure = QStringLiteral("a GCU %1 came in bootloader mode at %2, but where it is plugged in is not "
                                          "known, nor where the GCU %3 was: it cannot be told to be that GCU")
                               .arg(serial.isEmpty() ? QStringLiteral("without a serial number") : serial,
                                    shown(run.chosenLinks.bootloaderLink()), name);
    const QString notBack =
        QStringLiteral("the GCU %1 did not appear in bootloader mode within 8 s (%2)").arg(name, unsure);
    QString verdict;
    if (uploader && toldApart) {
        run.uploadToTheChosen(1, &verdict);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(verdict, QStringLiteral("Firmware updated: 12 firmware commands written; the GCU %1 runs its "
                                         "application again.")
                              .arg(name));
    } else if (uploader) {
        UploaderApp &w = *run.window;
        QTRY_COMPARE_WITH_TIMEOUT(w.gcuSerialNumber->count(), twice ? 2 : 1, 30000);
        w.gcuSerialNumber->setFocus();
        QTest::keyClick(w.gcuSerialNumber, Qt::Key_Home);
        QTest::mouseClick(w.pushButton_2, Qt::LeftButton);
        QCOMPARE(w.link()->comPort().getOpenedPort().path, run.chosenLinks.applicationLink());
        QTRY_VERIFY_WITH_TIMEOUT(w.link()->comPort().linkIsOpen(), 30000);
        w.link()->setReconnectTimeLimit(8000);
        QTest::mouseClick(w.pushButton_3, Qt::LeftButton);
        QTRY_VERIFY2_WITH_TIMEOUT(run.log().contains(QStringLiteral("Bootloader: %1").arg(notBack)),
                                  qPrintable(run.log()), 60000);
        QVERIFY2(!w.link()->isPortOpen(), qPrintable(run.log()));
    } else if (toldApart) {
        run.updateTheOnlyGcu(&verdict);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(verdict, QStringLiteral("Update finished: 12 firmware packets were written and the GCU %1 runs its "
                                         "application again.")
                              .arg(name));
    } else {
        run.connectTheLoader(&verdict);
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(run.log().contains(QStringLiteral("Reconnect failed: %1").arg(notBack)), qPrintable(run.log()));
        QVERIFY2(verdict.contains(unsure) && !verdict.contains(QStringLiteral("Update finished")), qPrintable(verdict));
    }
    if (toldApart) {
        QCOMPARE(run.chosen.flashLog(), Sim::flashImage(run.firmware));
    } else {
        // Restarted into its bootloader, and given nothing there.
        QCOMPARE(run.chosen.mode(), GcuSimulator::Bootloader);
        const QString reached = updateReached(run.chosen);
        QVERIFY2(reached.isEmpty(), qPrintable(reached));
    }
    if (twice) {
        const QString other = untouched(bystander);
        QVERIFY2(other.isEmpty(), qPrintable(other));
    }
}

// A serial number with characters that turn the text round or hide part of
// it, beside a GCU whose serial number it would read as: the chooser's items
// and tooltips, the "GCU:" line or the uploader's box, the log and the
// verdict show those characters as escapes, never as the other's name.
void TestLoaderWindows::serialNumberShownAsItIs_data()
{
    QTest::addColumn<bool>("uploader");
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("shown");
    // Long enough for the chooser to shorten it (its tooltip then shows it whole).
    const QString tail = QString(180, QLatin1Char('7'));
    QTest::newRow("firmware loader, right-to-left override")
        << false << QStringLiteral("SIM\u202E1000") << QStringLiteral("SIM\\u202E1000");
    QTest::newRow("firmware loader, long, isolates and a zero-width space")
        << false << QStringLiteral("SIM\u2067\u200B0001\u2069\u200F") + tail
        << QStringLiteral("SIM\\u2067\\u200B0001\\u2069\\u200F") + tail;
    QTest::newRow("uploader, right-to-left override")
        << true << QStringLiteral("SIM\u202E1000") << QStringLiteral("SIM\\u202E1000");
    // Characters that show nothing though no format characters, and letters
    // that look like others'.
    QTest::newRow("uploader, combining grapheme joiner")
        << true << QStringLiteral("SIM\u034F0001") << QStringLiteral("SIM\\u034F0001");
    QTest::newRow("firmware loader, variation selectors, Mongolian")
        << false << QStringLiteral("SIM0\uFE0F0\U000E01010\u180B1")
        << QStringLiteral("SIM0\\uFE0F0\\U000E01010\\u180B1");
    QTest::newRow("uploader, Hangul fillers")
        << true << QStringLiteral("SIM\u115F00\u316401") << QStringLiteral("SIM\\u115F00\\u316401");
    QTest::newRow("firmware loader, line and paragraph separators")
        << false << QStringLiteral("SIM\u202800\u202901") << QStringLiteral("SIM\\u202800\\u202901");
    QTest::newRow("uploader, escape, carriage return, line feed")
        << true << QStringLiteral("SIM\u001B0\r0\n01") << QStringLiteral("SIM\\u001B0\\u000D0\\u000A01");
    QTest::newRow("firmware loader, Cyrillic and fullwidth look-alikes")
        << false << QStringLiteral("\u0405\u0406\u041C\uFF10\uFF10\uFF10\uFF11")
        << QStringLiteral("\\u0405\\u0406\\u041C\\uFF10\\uFF10\\uFF10\\uFF11");
}

void TestLoaderWindows::serialNumberShownAsItIs()
{
    QFETCH(bool, uploader);
    QFETCH(QString, serial);
    QFETCH(QString, shown);
    // Long port names: the chooser shortens its items and gives each its tooltip.
    TwoGcus gcus(!uploader, serial, QStringLiteral("SIM0001"));
    QString error;
    QVERIFY2(gcus.start(&error), qPrintable(error));
    const FirmwareFile firmware = Sim::makeFirmware(12);
    QStringList seen; // every text the windows showed
    QString verdict;
    if (uploader) {
        chooseOfflineMode();
        QTemporaryDir dir;
        // A "%" in the file's name is text too.
        const QString file = writeFile(dir, QStringLiteral("fw%2.enc"), QByteArray::fromStdString(firmware.SerializeAsString()));
        UploaderApp window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window, WaitBound::ms()));
        QTRY_COMPARE_WITH_TIMEOUT(window.gcuSerialNumber->count(), 2, 30000);
        QStringList items;
        for (int i = 0; i < window.gcuSerialNumber->count(); ++i)
            items << window.gcuSerialNumber->itemText(i);
        QCOMPARE(items, QStringList({shown + QStringLiteral(" GCU"), QStringLiteral("SIM0001 GCU")}));
        window.gcuSerialNumber->setFocus();
        QTest::keyClick(window.gcuSerialNumber, Qt::Key_Home);
        QTest::mouseClick(window.pushButton_2, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(window.link()->comPort().linkIsOpen(), 30000);
        QTest::mouseClick(window.pushButton_3, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(window.link()->isPortOpen() && window.link()->comPort().openedInBootloader(), 30000);
        seen << window.gcuSerialNumber->currentText();
        QCOMPARE(window.gcuSerialNumber->currentText(), shown);
        QVERIFY(chooseFirmwareFile(window, file));
        QTRY_VERIFY_WITH_TIMEOUT(window.resultLabel->isVisible(), 60000);
        verdict = window.resultLabel->text();
        QCOMPARE(verdict, QStringLiteral("Firmware updated: 12 firmware commands written; the GCU %1 runs its "
                                         "application again.")
                              .arg(shown));
        seen << items << verdict << window.plainTextEdit_2->toPlainText();
        QVERIFY2(window.plainTextEdit_2->toPlainText().contains(QStringLiteral("GCU attached: %1 GCU").arg(shown)),
                 qPrintable(window.plainTextEdit_2->toPlainText()));
        QVERIFY2(window.plainTextEdit_2->toPlainText().contains(QStringLiteral("Uploading ") + file
                                                                + QStringLiteral(" (12 firmware commands)")),
                 qPrintable(window.plainTextEdit_2->toPlainText()));
    } else {
        Sim server;
        server.setScript(Sim::updateScript(firmware));
        QVERIFY(serveFirmwareWindow(server));
        NewLoaderGUI loader(nullptr);
        loader.show();
        QVERIFY(QTest::qWaitForWindowExposed(&loader, WaitBound::ms()));
        QTRY_COMPARE_WITH_TIMEOUT(loader.link()->ports().size(), 2, 30000);
        QStringList items;
        QStringList tips;
        ModalHelper::ModalScript select;
        select.then([&](QWidget *modal) {
            auto *combo = modal->findChild<QComboBox *>();
            if (!combo) {
                static_cast<QDialog *>(qobject_cast<QInputDialog *>(modal))->reject();
                return;
            }
            for (int i = 0; i < combo->count(); ++i) {
                items << combo->itemText(i);
                tips << combo->itemData(i, Qt::ToolTipRole).toString();
            }
            combo->setFocus();
            QTest::keyClick(combo, Qt::Key_Home);
            QTest::keyClick(combo, Qt::Key_Return);
        });
        QTest::mouseClick(loader.connectButton, Qt::LeftButton);
        QVERIFY(ModalHelper::finish(select, 10000));
        QCOMPARE(items.size(), 2);
        const QString whole = gcus.firstLinks.applicationLink() + QStringLiteral(": ") + shown;
        // Whole, or shortened with the whole as its tooltip.
        QVERIFY2(items.first() == whole || tips.first() == whole,
                 qPrintable(items.first() + QLatin1Char('\n') + tips.first()));
        QVERIFY2(items.first().contains(shown.left(12)), qPrintable(items.first()));
        QVERIFY2(items.last().endsWith(QStringLiteral(": SIM0001")), qPrintable(items.join(QLatin1Char('\n'))));
        QTRY_VERIFY_WITH_TIMEOUT(loader.gcuLabel->isVisible(), 30000);
        QVERIFY2(loader.gcuLabel->text() == QStringLiteral("GCU: ") + shown
                     || loader.gcuLabel->toolTip() == QStringLiteral("GCU: ") + shown,
                 qPrintable(loader.gcuLabel->text() + QLatin1Char('\n') + loader.gcuLabel->toolTip()));
        QVERIFY2(loader.gcuLabel->text().startsWith(QStringLiteral("GCU: ") + shown.left(12)),
                 qPrintable(loader.gcuLabel->text()));
        QMessageBox *box = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((box = visibleBox(&loader)) != nullptr, 60000);
        box->button(QMessageBox::Ok)->click();
        QTRY_VERIFY_WITH_TIMEOUT(loader.resultLabel->isVisible(), 60000);
        verdict = loader.resultLabel->text();
        QCOMPARE(verdict, QStringLiteral("Update finished: 12 firmware packets were written and the GCU %1 runs its "
                                         "application again.")
                              .arg(shown));
        seen << items << tips << loader.gcuLabel->text() << loader.gcuLabel->toolTip() << verdict
             << loader.logView->toPlainText();
        QVERIFY2(loader.logView->toPlainText().contains(QStringLiteral("Opened the GCU %1 again in bootloader mode").arg(shown)),
                 qPrintable(loader.logView->toPlainText()));
    }
    // Not one of the characters is shown as it is.
    for (const QString &text : qAsConst(seen))
        for (const QChar c : text)
            QVERIFY2(c.category() != QChar::Other_Format,
                     qPrintable(QStringLiteral("U+%1 shown in: %2").arg(c.unicode(), 4, 16, QLatin1Char('0')).arg(text)));
    // Nor any character of the serial number beyond printable ASCII (the
    // log's own lines end in line feeds).
    for (const QString &text : qAsConst(seen))
        for (const QChar c : serial)
            if ((c.unicode() < 0x20 && c != QLatin1Char('\n')) || c.unicode() > 0x7E)
                QVERIFY2(!text.contains(c), qPrintable(QStringLiteral("U+%1 shown in: %2")
                                                           .arg(c.unicode(), 4, 16, QLatin1Char('0'))
                                                           .arg(text)));
    QCOMPARE(gcus.first.flashLog(), Sim::flashImage(firmware));
    const QString other = untouched(gcus.last);
    QVERIFY2(other.isEmpty(), qPrintable(other));
}

// The server's texts, with a zero character or characters that show
// nothing inside: its versions are listed apart, its message is shown and
// logged whole, each such character as an escape (letters of any script and
// line breaks as they are), and the version chosen goes back as the server
// named it.
void TestLoaderWindows::serverTextsShownWholeAndVisibly_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("versions");
    QTest::addColumn<QString>("shownText");
    QTest::addColumn<QStringList>("shownVersions");
    QTest::newRow("zero inside")
        << QStringLiteral("Firmware installed.\0 WARNING: do not power off")
        << QStringList{QStringLiteral("1.2.3\0-a"), QStringLiteral("1.2.3\0-b")}
        << QStringLiteral("Firmware installed.\\u0000 WARNING: do not power off")
        << QStringList{QStringLiteral("1.2.3\\u0000-a"), QStringLiteral("1.2.3\\u0000-b")};
    QTest::newRow("marks, selectors and fillers that show nothing")
        << QStringLiteral("Mise \u00E0 jour\u034F \u041E\u041A\uFE0F:\U000E0101 \u180B\u115F\u3164\u00A0\u2800\uE000!")
        << QStringList{QStringLiteral("1.2.3"), QStringLiteral("1.2.3\u034F"), QStringLiteral("1.2.3\uFE0F")}
        << QStringLiteral("Mise \u00E0 jour\\u034F \u041E\u041A\\uFE0F:\\U000E0101 "
                          "\\u180B\\u115F\\u3164\\u00A0\\u2800\\uE000!")
        << QStringList{QStringLiteral("1.2.3"), QStringLiteral("1.2.3\\u034F"), QStringLiteral("1.2.3\\uFE0F")};
    QTest::newRow("line and paragraph separators, line feed kept")
        << QStringLiteral("First\u2028second\u2029third\nfourth\r")
        << QStringList{QStringLiteral("1.2.3\u2028"), QStringLiteral("1.2.3\u2029")}
        << QStringLiteral("First\\u2028second\\u2029third\nfourth\\u000D")
        << QStringList{QStringLiteral("1.2.3\\u2028"), QStringLiteral("1.2.3\\u2029")};
}

void TestLoaderWindows::serverTextsShownWholeAndVisibly()
{
    QFETCH(QString, text);
    QFETCH(QStringList, versions);
    QFETCH(QString, shownText);
    QFETCH(QStringList, shownVersions);
    GcuSimulator gcu;
    GcuModeLinks links(gcu);
    QString error;
    QVERIFY2(links.start(&error), qPrintable(error));
    ShowMessageReq message;
    message.set_messagetitle("Update");
    message.set_messagetext(text.toStdString());
    message.add_messagebuttons(ShowMessageReq::bOk);
    Sim::Script script = Sim::versionsScript(versions);
    script.removeLast(); // the chosen version comes after the message
    script << Sim::messageScript(message);
    const std::string chosen = versions.last().toStdString();
    script << Sim::expect(QStringLiteral("the chosen version"), [chosen](const SoftwareServerResponse &a) -> QString {
        if (a.resp_case() != SoftwareServerResponse::kGetFirmwareVersion)
            return QLatin1String(Sim::Skip);
        return a.getfirmwareversion().version() == chosen
                   ? QString()
                   : QStringLiteral("version %1 sent back").arg(QString::fromStdString(a.getfirmwareversion().version()));
    });
    Sim server;
    server.setScript(script);
    QVERIFY(serveFirmwareWindow(server));

    NewLoaderGUI loader(nullptr);
    loader.show();
    QVERIFY(QTest::qWaitForWindowExposed(&loader, WaitBound::ms()));
    QTRY_COMPARE_WITH_TIMEOUT(loader.link()->ports().size(), 1, 30000);
    QTest::mouseClick(loader.connectButton, Qt::LeftButton);
    QMessageBox *box = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((box = visibleBox(&loader)) != nullptr, 60000);
    QCOMPARE(box->text(), shownText);
    QVERIFY2(loader.logView->toPlainText().contains(QStringLiteral("Message from the server: Update: ") + shownText),
             qPrintable(loader.logView->toPlainText()));
    QStringList listed;
    for (int i = 0; i < loader.versionCombo->count(); ++i)
        listed << loader.versionCombo->itemText(i);
    QCOMPARE(listed, shownVersions);
    box->button(QMessageBox::Ok)->click();
    QTRY_VERIFY_WITH_TIMEOUT(!server.answers().isEmpty()
                                 && server.answers().last().resp_case() == SoftwareServerResponse::kShowMessage,
                             30000);
    loader.versionCombo->setCurrentIndex(versions.size() - 1);
    QTest::mouseClick(loader.uploadButton, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(server.finished(), 60000);
    QVERIFY2(server.succeeded(), qPrintable(server.failure()));
}

// SIM0001 chosen in "Select GCU" beside SIM0002; once a second SIM0001 is
// attached (listed first), the choice's serial number no longer tells it
// apart. Where the second's place is not known, nothing does: the next
// Connect opens neither and says so. Where both places are known, the one
// plugged in where the chosen one was is it: Connect updates it, and the
// second gets nothing.
void TestLoaderWindows::choiceDoubtsASerialAttachedTwiceSince_data()
{
    QTest::addColumn<bool>("placeKnown");
    QTest::newRow("the second's place not known") << false;
    QTest::newRow("both places known") << true;
}

void TestLoaderWindows::choiceDoubtsASerialAttachedTwiceSince()
{
    QFETCH(bool, placeKnown);
    TwoGcus gcus(false, QStringLiteral("SIM0001"), QStringLiteral("SIM0002"));
    GcuSimulator namesake;
    if (!placeKnown)
        namesake.setLocation(QString());
    GcuModeLinks namesakeLinks(namesake, QStringLiteral("SIM0001"));
    QString error;
    QVERIFY2(gcus.start(&error), qPrintable(error));
    GcuModeLinks::listTogether({&namesakeLinks, &gcus.firstLinks, &gcus.lastLinks});
    // No update server: each session ends at once, the GCU's port with it.
    {
        QTcpServer none;
        QVERIFY(none.listen(QHostAddress::LocalHost));
        QSettings().setValue(QStringLiteral("firmwareRelay/port"), none.serverPort());
    }
    NewLoaderGUI loader(nullptr);
    loader.show();
    QVERIFY(QTest::qWaitForWindowExposed(&loader, WaitBound::ms()));
    QTRY_COMPARE_WITH_TIMEOUT(loader.link()->ports().size(), 2, 30000);
    GcuPick pick;
    ModalHelper::ModalScript select;
    select.then(pick.by(QStringLiteral("SIM0001")));
    QTest::mouseClick(loader.connectButton, Qt::LeftButton);
    QVERIFY(ModalHelper::finish(select, 10000));
    QVERIFY(pick.picked);
    QTRY_VERIFY_WITH_TIMEOUT(loader.resultLabel->isVisible() && !loader.link()->isPortOpen(), 30000);
    QCOMPARE(loader.gcuLabel->text(), QStringLiteral("GCU: SIM0001"));

    QVERIFY2(namesakeLinks.start(&error), qPrintable(error));
    QTRY_COMPARE_WITH_TIMEOUT(loader.link()->ports().size(), 3, 30000);
    const int firstHeard = gcus.first.transcript().size();
    ModalHelper::ModalScript nothingAsked;
    if (placeKnown) {
        QVERIFY(!namesake.location().isEmpty() && namesake.location() != gcus.first.location());
        // The update server this time.
        Sim server;
        const FirmwareFile firmware = Sim::makeFirmware(12);
        server.setScript(Sim::updateScript(firmware));
        QVERIFY(serveFirmwareWindow(server));
        QTest::mouseClick(loader.connectButton, Qt::LeftButton);
        QMessageBox *box = nullptr;
        QTRY_VERIFY2_WITH_TIMEOUT((box = visibleBox(&loader)) != nullptr, qPrintable(loader.logView->toPlainText()),
                                  60000);
        box->button(QMessageBox::Ok)->click();
        QTRY_COMPARE_WITH_TIMEOUT(loader.resultLabel->text(),
                                  QStringLiteral("Update finished: 12 firmware packets were written and the GCU "
                                                 "SIM0001 runs its application again."),
                                  60000);
        QCOMPARE(gcus.first.flashLog(), Sim::flashImage(firmware));
        QVERIFY2(nothingAsked.seen.isEmpty(), qPrintable(nothingAsked.seen.value(0).title));
        const QString reached = nothingReached(namesake);
        QVERIFY2(reached.isEmpty(), qPrintable(reached));
        QVERIFY(gcus.last.transcript().isEmpty());
        return;
    }
    QTest::mouseClick(loader.connectButton, Qt::LeftButton);
    const QString log = loader.logView->toPlainText();
    QVERIFY2(log.contains(QStringLiteral("The GCU SIM0001 is no longer the only GCU with its serial number: 2 GCUs "
                                         "attached have it (%1, %2), and this window cannot tell which is the one "
                                         "chosen. Nothing was opened")
                              .arg(namesakeLinks.applicationLink(), gcus.firstLinks.applicationLink())),
             qPrintable(log));
    QVERIFY(!loader.link()->isPortOpen());
    QCOMPARE(loader.connectButton->text(), QStringLiteral("Connect to server"));
    QVERIFY2(nothingAsked.seen.isEmpty(), qPrintable(nothingAsked.seen.value(0).title));
    const QString reached = nothingReached(namesake);
    QVERIFY2(reached.isEmpty(), qPrintable(reached));
    QCOMPARE(gcus.first.transcript().size(), firstHeard);
    QVERIFY(gcus.last.transcript().isEmpty());
}

namespace {

// The Firmware loader or the offline uploader, with no update server behind
// it: each session ends at once, the GCU's port with it. Declared after the
// GCUs, so that the window lets go of their ports before they go.
struct FirstChosenAndClosed {
    explicit FirstChosenAndClosed(bool uploader)
        : uploader(uploader)
    {
    }

    bool uploader;
    std::unique_ptr<NewLoaderGUI> loader;
    std::unique_ptr<UploaderApp> window;

    LoaderLink *link() const { return uploader ? window->link() : loader->link(); }
    QPushButton *connectButton() const { return uploader ? window->pushButton_2 : loader->connectButton; }
    QString log() const
    {
        return uploader ? window->plainTextEdit_2->toPlainText() : loader->logView->toPlainText();
    }

    // Two GCUs listed, the first at `path` and named `name` in the Firmware
    // loader's "GCU:" line: the first chosen, opened, and closed again. A
    // failed check fails the test; the caller returns on it.
    void openAndCloseTheFirst(const QString &path, const QString &name)
    {
        {
            QTcpServer none;
            QVERIFY(none.listen(QHostAddress::LocalHost));
            QSettings().setValue(QStringLiteral("firmwareRelay/port"), none.serverPort());
        }
        chooseOfflineMode();
        QWidget *shown = nullptr;
        if (uploader) {
            window.reset(new UploaderApp);
            shown = window.get();
        } else {
            loader.reset(new NewLoaderGUI(nullptr));
            shown = loader.get();
        }
        shown->show();
        QVERIFY(QTest::qWaitForWindowExposed(shown, WaitBound::ms()));
        QTRY_COMPARE_WITH_TIMEOUT(link()->ports().size(), 2, 30000);
        QCOMPARE(link()->ports().first().path, path);
        if (uploader) {
            window->gcuSerialNumber->setFocus();
            QTest::keyClick(window->gcuSerialNumber, Qt::Key_Home);
            QTest::mouseClick(connectButton(), Qt::LeftButton);
            QCOMPARE(link()->comPort().getOpenedPort().path, path);
            QTRY_VERIFY_WITH_TIMEOUT(link()->comPort().linkIsOpen(), 30000);
            QTest::mouseClick(connectButton(), Qt::LeftButton);
        } else {
            QStringList offered;
            ModalHelper::ModalScript select;
            select.then(pickRow(0, &offered));
            QTest::mouseClick(connectButton(), Qt::LeftButton);
            QVERIFY(ModalHelper::finish(select, 10000));
            QCOMPARE(link()->comPort().getOpenedPort().path, path);
            QCOMPARE(loader->gcuLabel->text(), QStringLiteral("GCU: %1").arg(name));
        }
        QTRY_VERIFY2_WITH_TIMEOUT(!link()->isPortOpen(), qPrintable(log()), 30000);
    }
};

} // namespace

// Two GCUs without a serial number, on ports whose USB location the system
// does not name; the first is chosen and its port closed again. While it
// stays plugged in, Connect opens it again. Once it has left the listing, a
// device without a serial number at its path may be any GCU: Connect says
// so and opens nothing; only a new choice of the user opens that device.
void TestLoaderWindows::chosenGcuThatLeftIsNotTakenByItsPath_data()
{
    QTest::addColumn<bool>("uploader");
    QTest::addColumn<bool>("left");
    QTest::newRow("firmware loader, it left, another at its path") << false << true;
    QTest::newRow("firmware loader, it never left") << false << false;
    QTest::newRow("uploader, it left, another at its path") << true << true;
    QTest::newRow("uploader, it never left") << true << false;
}

void TestLoaderWindows::chosenGcuThatLeftIsNotTakenByItsPath()
{
    QFETCH(bool, uploader);
    QFETCH(bool, left);
    TwoGcus gcus(false, QString(), QString());
    GcuSimulator other;
    GcuModeLinks otherLinks(other, QString());
    // Listed anew, where nothing names their place.
    for (GcuSimulator *sim : {&gcus.first, &gcus.last, &other})
        sim->setLocation(QString());
    gcus.firstLinks.takePathsOf(gcus.firstLinks);
    gcus.lastLinks.takePathsOf(gcus.lastLinks);
    QString error;
    QVERIFY2(gcus.start(&error), qPrintable(error));
    const QString path = gcus.firstLinks.applicationLink();
    const QString name = nameByPort(QString(), path);
    FirstChosenAndClosed run(uploader);
    run.openAndCloseTheFirst(path, name);
    if (QTest::currentTestFailed())
        return;
    const int firstHeard = gcus.first.transcript().size();

    if (left) {
        // Seen gone; then another GCU without a serial number gets its path.
        gcus.first.unplug();
        QTRY_COMPARE_WITH_TIMEOUT(run.link()->ports().size(), 1, 30000);
        otherLinks.takePathsOf(gcus.firstLinks);
        GcuModeLinks::listTogether({&otherLinks, &gcus.lastLinks});
        QVERIFY2(otherLinks.start(&error), qPrintable(error));
        QTRY_COMPARE_WITH_TIMEOUT(run.link()->ports().size(), 2, 30000);
    }
    ModalHelper::ModalScript nothingAsked;
    QTest::mouseClick(run.connectButton(), Qt::LeftButton);
    // The Firmware loader is opened again for a new choice; the uploader's box is picked again.
    const QString doubt = QStringLiteral("The GCU %1 has left its port since it was chosen, and a GCU (no serial "
                                         "number) is at %2 again with no USB location to tell whether it is the one "
                                         "chosen. Nothing was opened: %3.")
                              .arg(name, path,
                                   uploader ? QStringLiteral("to open it, pick it again in the box")
                                            : QStringLiteral("close this window and choose again"));
    QVERIFY2(nothingAsked.seen.isEmpty(), qPrintable(nothingAsked.seen.value(0).title));
    if (!left) {
        // Followed as before.
        QTRY_VERIFY2_WITH_TIMEOUT(gcus.first.transcript().size() > firstHeard, qPrintable(run.log()), 30000);
        QVERIFY2(!run.log().contains(QStringLiteral("has left its port")), qPrintable(run.log()));
        QVERIFY(gcus.last.transcript().isEmpty());
        return;
    }
    QVERIFY2(run.log().contains(doubt), qPrintable(run.log()));
    QVERIFY(!run.link()->isPortOpen());
    const QString reached = nothingReached(other);
    QVERIFY2(reached.isEmpty(), qPrintable(reached));
    QVERIFY(gcus.last.transcript().isEmpty());
    if (uploader) {
        // Chosen again by the user: its own item in the box.
        const int item =
            run.window->gcuSerialNumber->findText(QStringLiteral("(no serial number) GCU on %1").arg(path));
        QVERIFY(item >= 0);
        run.window->gcuSerialNumber->setCurrentIndex(item);
        QTest::mouseClick(run.connectButton(), Qt::LeftButton);
        QCOMPARE(run.link()->comPort().getOpenedPort().path, path);
        QTRY_VERIFY2_WITH_TIMEOUT(!other.transcript().isEmpty(), qPrintable(run.log()), 30000);
    }
}

namespace {

// How the chosen GCU, a SIM0001 of its own when chosen, gives way to another
// SIM0001 plugged in at another USB location.
enum class Swap {
    AtItsRestart,         // unplugged as it leaves its application; the other comes in its bootloader 0.3 s later
    AtItsRestartThenBack, // the same, and the GCU comes back in its bootloader at its own place 4 s after it left
    AfterTheFirmware,     // it takes the firmware, is reset and never comes back; the other comes in its application
};

} // namespace

// A serial number that told the GCU apart when it was chosen says nothing of
// a namesake plugged in since at another USB location: in the Firmware
// loader and the offline uploader the namesake gets nothing at all, and
// where the GCU does not come back the update is never called finished and
// the words say where the namesake is plugged in; where the GCU comes back
// where it is plugged in, that tells it apart, and it is updated.
void TestLoaderWindows::namesakeElsewhereIsNotTheGcu_data()
{
    QTest::addColumn<bool>("uploader");
    QTest::addColumn<int>("swap");
    for (const bool uploader : {false, true}) {
        const char *window = uploader ? "uploader" : "firmware loader";
        QTest::addRow("%s, swapped as it restarts", window) << uploader << int(Swap::AtItsRestart);
        QTest::addRow("%s, swapped as it restarts, back later", window) << uploader << int(Swap::AtItsRestartThenBack);
        QTest::addRow("%s, gone after the firmware", window) << uploader << int(Swap::AfterTheFirmware);
    }
}

void TestLoaderWindows::namesakeElsewhereIsNotTheGcu()
{
    QFETCH(bool, uploader);
    QFETCH(int, swap);
    const auto how = Swap(swap);
    const QString serial = QStringLiteral("SIM0001");
    RestartRun run(uploader, serial);
    QString error;
    QVERIFY2(run.start(&error), qPrintable(error));
    GcuSimulator &chosen = run.chosen;
    // Each where it is plugged in, as USB GCUs are, and not at one place.
    QVERIFY(!chosen.location().isEmpty() && !run.namesake.location().isEmpty());
    QVERIFY(chosen.location() != run.namesake.location());
    QObject guard;
    bool left = false;
    bool attached = false;
    if (how == Swap::AfterTheFirmware) {
        chosen.setResetBehaviour(GcuSimulator::ResetVanishes);
        QObject::connect(&chosen, &GcuSimulator::unplugged, &guard, [&] {
            if (chosen.mode() != GcuSimulator::Bootloader || left)
                return;
            left = attached = true;
            run.attachNamesake(GcuSimulator::Application);
        });
    } else {
        QObject::connect(&chosen, &GcuSimulator::unplugged, &guard, [&] {
            if (chosen.mode() != GcuSimulator::Application || left)
                return;
            left = true;
            // Back in its bootloader well after the other came, or not within the test.
            chosen.reappearDelayMs = how == Swap::AtItsRestartThenBack ? 4000 : 600000;
            QTimer::singleShot(300, &guard, [&] {
                attached = true;
                run.attachNamesake(GcuSimulator::Bootloader);
            });
        });
    }
    const bool inBootloader = how != Swap::AfterTheFirmware;
    const QString otherPath = inBootloader ? run.namesakeLinks.bootloaderLink() : run.namesakeLinks.applicationLink();
    const QString unsure = QStringLiteral("a GCU SIM0001 came in %1 mode at %2, but it is plugged in at USB location "
                                          "%3, not at %4 where the GCU SIM0001 was: it cannot be told to be that GCU")
                               .arg(inBootloader ? QStringLiteral("bootloader") : QStringLiteral("application"),
                                    otherPath, run.namesake.location(), chosen.location());
    // What the windows say: where the other is plugged in.
    const QString why = unsure;
    const QString notBack = QStringLiteral("the GCU SIM0001 did not appear in bootloader mode within 8 s (%1)").arg(unsure);

    QString verdict;
    if (how == Swap::AtItsRestartThenBack) {
        // Back where it is plugged in: that tells it from the other, which
        // came elsewhere while it was away.
        if (uploader)
            run.uploadToTheChosen(1, &verdict);
        else
            run.updateTheOnlyGcu(&verdict);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(verdict, uploader ? QStringLiteral("Firmware updated: 12 firmware commands written; the GCU SIM0001 "
                                                    "runs its application again.")
                                   : QStringLiteral("Update finished: 12 firmware packets were written and the GCU "
                                                    "SIM0001 runs its application again."));
        QCOMPARE(chosen.flashLog(), Sim::flashImage(run.firmware));
        QVERIFY(attached);
        const QString reached = nothingReached(run.namesake);
        QVERIFY2(reached.isEmpty(), qPrintable(reached));
        return;
    }
    if (how == Swap::AfterTheFirmware) {
        if (uploader)
            run.uploadToTheChosen(1, &verdict);
        else
            run.updateTheOnlyGcu(&verdict);
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(verdict.startsWith(uploader ? QStringLiteral("Update not confirmed: the GCU SIM0001 accepted all 12 "
                                                              "firmware commands, but after its reset ")
                                             : QStringLiteral("Update not confirmed ("))
                     && verdict.contains(unsure),
                 qPrintable(verdict));
        QCOMPARE(chosen.flashLog(), Sim::flashImage(run.firmware));
    } else if (uploader) {
        UploaderApp &w = *run.window;
        const QString file = run.firmwareFile();
        QVERIFY(!file.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(w.gcuSerialNumber->count(), 1, 30000);
        QTest::mouseClick(w.pushButton_2, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(w.link()->comPort().linkIsOpen(), 30000);
        w.link()->setReconnectTimeLimit(8000);
        QTest::mouseClick(w.pushButton_3, Qt::LeftButton);
        const QString said = notBack;
        QTRY_VERIFY2_WITH_TIMEOUT(run.log().contains(QStringLiteral("Bootloader: %1").arg(said)), qPrintable(run.log()),
                                  60000);
        QVERIFY2(!w.link()->isPortOpen(), qPrintable(run.log()));
        QVERIFY(chooseFirmwareFile(w, file));
        QTRY_VERIFY_WITH_TIMEOUT(w.resultLabel->isVisible(), 30000);
        verdict = w.resultLabel->text();
        QVERIFY2(verdict.startsWith(QStringLiteral("Firmware update failed: ")) && verdict.contains(why),
                 qPrintable(verdict));
    } else {
        run.connectTheLoader(&verdict);
        if (QTest::currentTestFailed())
            return;
        const QString said = notBack;
        QVERIFY2(run.log().contains(QStringLiteral("Reconnect failed: %1").arg(said)), qPrintable(run.log()));
        QVERIFY2(verdict.startsWith(QStringLiteral("Session ended (")) && verdict.contains(why), qPrintable(verdict));
    }
    QVERIFY2(!verdict.contains(QStringLiteral("Update finished")) && !verdict.contains(QStringLiteral("Firmware updated")),
             qPrintable(verdict));
    QVERIFY2(!run.log().contains(QStringLiteral("Opened the GCU SIM0001 again in bootloader mode"))
                 || how == Swap::AfterTheFirmware,
             qPrintable(run.log()));
    // The other got nothing at all: no key, no firmware command, not even a ping.
    QVERIFY(attached);
    const QString reached = nothingReached(run.namesake);
    QVERIFY2(reached.isEmpty(), qPrintable(reached));
    if (inBootloader) {
        const QString got = updateReached(chosen);
        QVERIFY2(got.isEmpty(), qPrintable(got));
    }
}

// Two GCUs of one name, each where it is plugged in: the chosen one is
// updated, and while it stands in its bootloader the other is plugged in at
// another USB location, in its application; or the other comes in its
// bootloader while the chosen one is away from every port as it restarts
// into its bootloader, or while it is written to, or in its application
// after the final reset. The chosen GCU, back where it is plugged in (at its
// own port, or at a path the system gives it anew there), is told apart by
// that place: the update is finished, and the other gets nothing.
void TestLoaderWindows::gcuBackAtItsPlaceBesideANamesake_data()
{
    QTest::addColumn<bool>("uploader");
    QTest::addColumn<QString>("serial");
    QTest::addColumn<bool>("newPath");
    QTest::addColumn<int>("moment");
    QTest::addColumn<bool>("namesakeInBootloader");
    const int write = int(Moment::DuringTheWrite);
    QTest::newRow("firmware loader, SIM0001") << false << QStringLiteral("SIM0001") << false << write << false;
    QTest::newRow("uploader, SIM0001") << true << QStringLiteral("SIM0001") << false << write << false;
    QTest::newRow("firmware loader, no serial number") << false << QString() << false << write << false;
    QTest::newRow("uploader, no serial number") << true << QString() << false << write << false;
    QTest::newRow("firmware loader, no serial number, back at another path") << false << QString() << true << write << false;
    QTest::newRow("uploader, no serial number, back at another path") << true << QString() << true << write << false;
    const struct {
        const char *name;
        Moment moment;
    } moments[] = {
        {"before its bootloader port", Moment::BeforeItsBootloader},
        {"at once with its bootloader port", Moment::WithItsBootloader},
        {"after its bootloader port", Moment::AfterItsBootloader},
        {"during the write", Moment::DuringTheWrite},
        {"before it is back in its application", Moment::BeforeItsReturn},
    };
    for (const auto &m : moments) {
        const bool inBootloader = m.moment != Moment::BeforeItsReturn;
        QTest::addRow("firmware loader, no serial number, the other %s, %s",
                      inBootloader ? "in its bootloader" : "in its application", m.name)
            << false << QString() << false << int(m.moment) << inBootloader;
        QTest::addRow("uploader, SIM0001, the other %s, %s", inBootloader ? "in its bootloader" : "in its application",
                      m.name)
            << true << QStringLiteral("SIM0001") << false << int(m.moment) << inBootloader;
    }
}

void TestLoaderWindows::gcuBackAtItsPlaceBesideANamesake()
{
    QFETCH(bool, uploader);
    QFETCH(QString, serial);
    QFETCH(bool, newPath);
    QFETCH(int, moment);
    QFETCH(bool, namesakeInBootloader);
    const auto when = Moment(moment);
    RestartRun run(uploader, serial);
    // Where the system's next paths are (never attached itself).
    GcuSimulator unused;
    GcuModeLinks nextPaths(unused, serial);
    QObject guard;
    bool attached = false;
    bool openWhenAttached = false;
    namesakeAt(run, when, &guard, [&] {
        if (attached)
            return;
        attached = true;
        openWhenAttached = run.link()->isPortOpen() && run.link()->comPort().openedInBootloader();
        run.attachNamesake(namesakeInBootloader ? GcuSimulator::Bootloader : GcuSimulator::Application);
    });
    QString error;
    QVERIFY2(run.start(&error), qPrintable(error));
    QVERIFY(!run.chosen.location().isEmpty() && !run.namesake.location().isEmpty());
    QVERIFY(run.chosen.location() != run.namesake.location());
    const QString name = serial.isEmpty() ? nameByPort(serial, run.chosenLinks.applicationLink()) : serial;
    bool moved = false;
    if (newPath) {
        // Back from its bootloader at paths it never had, where it is plugged in.
        QObject::connect(&run.chosen, &GcuSimulator::unplugged, &guard, [&] {
            if (moved || run.chosen.mode() != GcuSimulator::Bootloader || !attached)
                return;
            moved = true;
            run.chosenLinks.takePathsOf(nextPaths);
            GcuModeLinks::listTogether({&run.chosenLinks, &run.namesakeLinks});
        });
    }
    QString verdict;
    if (uploader) {
        run.uploadToTheChosen(1, &verdict);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(verdict, QStringLiteral("Firmware updated: 12 firmware commands written; the GCU %1 runs its "
                                         "application again.")
                              .arg(name));
    } else {
        run.updateTheOnlyGcu(&verdict);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(verdict, QStringLiteral("Update finished: 12 firmware packets were written and the GCU %1 runs its "
                                         "application again.")
                              .arg(name));
    }
    QVERIFY(attached);
    // Written to at its open port, or away from every port as it restarts
    // into its bootloader.
    if (when == Moment::DuringTheWrite)
        QVERIFY(openWhenAttached);
    else if (when != Moment::BeforeItsReturn)
        QVERIFY(!openWhenAttached);
    QCOMPARE(moved, newPath);
    if (uploader && newPath) {
        // The box stays on the GCU worked on, at the path it has now.
        QTRY_COMPARE_WITH_TIMEOUT(run.window->gcuSerialNumber->currentText(),
                                  QStringLiteral("(no serial number) GCU on %1").arg(nextPaths.applicationLink()), 30000);
    }
    QCOMPARE(run.chosen.mode(), GcuSimulator::Application);
    QCOMPARE(run.chosen.flashLog(), Sim::flashImage(run.firmware));
    const QString reached = nothingReached(run.namesake);
    QVERIFY2(reached.isEmpty(), qPrintable(reached));
    QVERIFY2(!run.log().contains(QStringLiteral("Detach the other GCUs")), qPrintable(run.log()));
}

// The GCU chosen (SIM0001 beside another SIM0001, named by its port; or a
// SIM0001 of its own beside a SIM0002) is chosen, opened and closed again,
// then unplugged, and another SIM0001 is plugged in at another USB location
// (at the chosen one's very path where its port named it). The port list
// says where each GCU is plugged in; Connect opens nothing and says why, by
// where the two are plugged in; the Firmware loader is opened again for
// another GCU, the uploader's box is picked again, and that opens it.
void TestLoaderWindows::placeSaysWhyTheChosenIsNotOpened_data()
{
    QTest::addColumn<bool>("uploader");
    QTest::addColumn<bool>("twice");
    QTest::newRow("firmware loader, two SIM0001, another at its path") << false << true;
    QTest::newRow("uploader, two SIM0001, another at its path") << true << true;
    QTest::newRow("firmware loader, a SIM0001 of its own, another elsewhere") << false << false;
    QTest::newRow("uploader, a SIM0001 of its own, another elsewhere") << true << false;
}

void TestLoaderWindows::placeSaysWhyTheChosenIsNotOpened()
{
    QFETCH(bool, uploader);
    QFETCH(bool, twice);
    const QString sim = QStringLiteral("SIM0001");
    TwoGcus gcus(false, sim, twice ? sim : QStringLiteral("SIM0002"));
    GcuSimulator other;
    GcuModeLinks otherLinks(other, sim);
    QString error;
    QVERIFY2(gcus.start(&error), qPrintable(error));
    const QString path = gcus.firstLinks.applicationLink();
    const QString name = twice ? nameByPort(sim, path) : sim;
    FirstChosenAndClosed run(uploader);
    run.openAndCloseTheFirst(path, name);
    if (QTest::currentTestFailed())
        return;
    const int firstHeard = gcus.first.transcript().size();
    const int lastHeard = gcus.last.transcript().size();

    // Seen gone; then another SIM0001, plugged in elsewhere, at its path or at its own.
    gcus.first.unplug();
    QTRY_COMPARE_WITH_TIMEOUT(run.link()->ports().size(), 1, 30000);
    if (twice)
        otherLinks.takePathsOf(gcus.firstLinks);
    GcuModeLinks::listTogether({&otherLinks, &gcus.lastLinks});
    QVERIFY2(otherLinks.start(&error), qPrintable(error));
    QTRY_COMPARE_WITH_TIMEOUT(run.link()->ports().size(), 2, 30000);
    const QString otherPath = otherLinks.applicationLink();
    QCOMPARE(otherPath == path, twice);
    QVERIFY(other.location() != gcus.first.location());
    // The port list's line for it says where it is plugged in.
    QTRY_VERIFY2_WITH_TIMEOUT(run.log().contains(QStringLiteral("GCU attached: %1 GCU, plugged in at USB location %2")
                                                 .arg(twice ? nameByPort(sim, otherPath) : sim, other.location())),
                              qPrintable(run.log()), 30000);

    ModalHelper::ModalScript nothingAsked;
    QTest::mouseClick(run.connectButton(), Qt::LeftButton);
    const QString absence =
        QStringLiteral("The GCU %1 is not attached: it was plugged in at USB location %2, and a GCU SIM0001 is "
                       "attached at %3 (USB location %4), another place, so it is not taken for the GCU chosen (it is "
                       "another GCU, or the same one moved to another USB port). Attach the GCU chosen at USB "
                       "location %2 and wait for it to be listed. %5")
            .arg(name, gcus.first.location(), otherPath, other.location(),
                 uploader ? QStringLiteral("To open the GCU at %1 instead, pick it in the box.").arg(otherPath)
                          : QStringLiteral("This window works on no other GCU; for another, close it and open the "
                                           "Firmware loader again."));
    QVERIFY2(run.log().contains(absence), qPrintable(run.log()));
    QVERIFY2(nothingAsked.seen.isEmpty(), qPrintable(nothingAsked.seen.value(0).title));
    QVERIFY(!run.link()->isPortOpen());
    const QString reached = nothingReached(other);
    QVERIFY2(reached.isEmpty(), qPrintable(reached));
    QCOMPARE(gcus.first.transcript().size(), firstHeard);
    QCOMPARE(gcus.last.transcript().size(), lastHeard);
    if (uploader) {
        // Picked in the box: a new choice, which opens it.
        const int item = run.window->gcuSerialNumber->findText(
            twice ? QStringLiteral("SIM0001 GCU on %1").arg(otherPath) : QStringLiteral("SIM0001 GCU"));
        QVERIFY(item >= 0);
        run.window->gcuSerialNumber->setCurrentIndex(item);
        QTest::mouseClick(run.connectButton(), Qt::LeftButton);
        QCOMPARE(run.link()->comPort().getOpenedPort().path, otherPath);
        QTRY_VERIFY2_WITH_TIMEOUT(!other.transcript().isEmpty(), qPrintable(run.log()), 30000);
    }
}

// Two 200-character serial numbers that differ only in the middle, on ports
// whose paths differ only in the middle: "Select GCU" shortens them to two
// different items, and the "GCU:" line of the one chosen differs from what
// the other's would read.
void TestLoaderWindows::longNamesShortenedApart()
{
    const QString start = QStringLiteral("SIM") + QString(95, QLatin1Char('7'));
    const QString end = QString(92, QLatin1Char('7')) + QStringLiteral("END-OF-IT1");
    const QString firstSerial = start + QStringLiteral("A") + end;
    const QString lastSerial = start + QStringLiteral("B") + end;
    QCOMPARE(firstSerial.size(), 201);
    TwoGcus gcus(true, firstSerial, lastSerial);
    QString error;
    QVERIFY2(gcus.start(&error), qPrintable(error));
    NewLoaderGUI loader(nullptr);
    loader.resize(600, 600);
    loader.show();
    QVERIFY(QTest::qWaitForWindowExposed(&loader, WaitBound::ms()));
    QTRY_COMPARE_WITH_TIMEOUT(loader.link()->ports().size(), 2, 30000);
    QStringList offered;
    ModalHelper::ModalScript select;
    select.then(pickRow(1, &offered));
    {
        QTcpServer none;
        QVERIFY(none.listen(QHostAddress::LocalHost));
        QSettings().setValue(QStringLiteral("firmwareRelay/port"), none.serverPort());
    }
    QTest::mouseClick(loader.connectButton, Qt::LeftButton);
    QVERIFY(ModalHelper::finish(select, 10000));
    QCOMPARE(offered.size(), 2);
    QVERIFY2(offered.first() != offered.last(), qPrintable(offered.join(QLatin1Char('\n'))));
    for (const QString &item : qAsConst(offered)) // shortened, both
        QVERIFY2(!item.contains(firstSerial) && !item.contains(lastSerial), qPrintable(item));
    QTRY_VERIFY_WITH_TIMEOUT(loader.gcuLabel->isVisible(), 30000);
    const QString label = loader.gcuLabel->text();
    QCOMPARE(loader.gcuLabel->toolTip(), QStringLiteral("GCU: ") + lastSerial);
    QVERIFY2(label.size() < lastSerial.size() && label.startsWith(QStringLiteral("GCU: SIM777"))
                 && label.endsWith(QStringLiteral("END-OF-IT1")),
             qPrintable(label));
    // What the other GCU's line would read, in the same label.
    const QString otherLine = shortenedApart(QStringLiteral("GCU: ") + firstSerial, loader.gcuLabel->fontMetrics(),
                                             loader.gcuLabel->contentsRect().width());
    QVERIFY2(otherLine != label, qPrintable(label));
}

namespace {

// `script` served to the Firmware loader `loader`, shown with its one GCU
// listed. A failed check fails the test; the caller returns on it.
void serveToTheShownLoader(Sim &server, const Sim::Script &script, NewLoaderGUI &loader)
{
    server.setScript(script);
    QVERIFY(serveFirmwareWindow(server));

    loader.show();
    QVERIFY(QTest::qWaitForWindowExposed(&loader, WaitBound::ms()));
    QTRY_COMPARE_WITH_TIMEOUT(loader.link()->ports().size(), 1, 30000);
}

} // namespace

// A whole update through the Firmware loader to a GCU that, in its
// bootloader, stops reading once it has 150 of the server's 4 KB firmware commands
// (as while it erases its flash). The window goes on writing until more
// than a megabyte waits for the GCU, then holds the server back; the
// session ends while the GCU still reads nothing: by Disconnect, or by the
// server. Written are only the packets that left the port for the GCU (the
// one it had begun is finished as the port closes); those still in the
// window's own buffer never reach the GCU, and are said to be held back.
// The count said as written is what the GCU received once it reads again.
void TestLoaderWindows::stalledUpdateCountsWhatReachedTheGcu_data()
{
    QTest::addColumn<bool>("serverCloses"); // else the user presses Disconnect
    QTest::newRow("Disconnect during the stall") << false;
    QTest::newRow("the server closes during the stall") << true;
}

void TestLoaderWindows::stalledUpdateCountsWhatReachedTheGcu()
{
    QFETCH(bool, serverCloses);
    GcuSimulator gcu;
    GcuModeLinks links(gcu);
    QString error;
    // Found in its application: the server restarts it into its bootloader.
    QVERIFY2(links.start(&error, GcuSimulator::Application), qPrintable(error));
    const int commands = 700;
    const int stallAfter = 150;
    int commandsRead = 0;
    connect(&gcu, &GcuSimulator::commandReceived, &gcu, [&](int kind) {
        if (kind == Command::kCommand && ++commandsRead == stallAfter)
            gcu.stallReads(WaitBound::ms(600000)); // until the session has ended
    });
    const FirmwareFile firmware = Sim::makeFirmware(QVector<int>(commands, 4000).toList(), 13);
    NewLoaderGUI loader(nullptr);
    // The server's packets the window has taken up (written to the port, or
    // dropped there).
    int taken = 0;
    connect(loader.link(), &LoaderLink::log, &loader, [&taken](const QString &line) {
        taken += line == QLatin1String("Type SendPacketToGcu") ? 1 : 0;
    });
    // Batches of 50, each once the GCU has the ones before, or the window
    // has taken them up, or holds the server back: the window, not the
    // test's pace, decides what it holds, however slowly a busy machine
    // lets it run.
    Sim::Script script = Sim::pacedUpdateScript(firmware, 50, 100, WaitBound::ms(600000));
    int batches = 0;
    for (Sim::Step &step : script) {
        if (step.kind != Sim::Step::Wait)
            continue;
        const int before = 50 * ++batches;
        step.ready = [&gcu, &taken, &loader, before] {
            RelaySession *session = loader.link()->session();
            return gcu.receivedKinds().count(Command::kCommand) >= before || taken >= before
                   || (session && session->connection() && session->connection()->isPaused());
        };
    }
    Sim server;
    serveToTheShownLoader(server, script, loader);
    if (QTest::currentTestFailed())
        return;
    const QString path = loader.link()->ports().first().path;
    const auto log = [&loader] { return loader.logView->toPlainText(); };
    QTest::mouseClick(loader.connectButton, Qt::LeftButton);
    // The GCU reads nothing, and the window holds the server back: more
    // than a megabyte waits in the window for the GCU.
    const auto holding = [&loader] {
        RelaySession *session = loader.link()->session();
        return session && session->connection() && session->connection()->isPaused()
               && loader.link()->comPort().bytesWaiting() > 1024 * 1024;
    };
    QTRY_VERIFY2_WITH_TIMEOUT((gcu.readsStalled() && holding()) || loader.resultLabel->isVisible(),
                              qPrintable(log()), 300000);
    QVERIFY2(!loader.resultLabel->isVisible(), qPrintable(loader.resultLabel->text()));
    if (serverCloses)
        server.closeConnection();
    else
        QTest::mouseClick(loader.connectButton, Qt::LeftButton);
    QTRY_VERIFY2_WITH_TIMEOUT(loader.resultLabel->isVisible() && !loader.link()->isPortOpen(), qPrintable(log()),
                              60000);
    const QString result = loader.resultLabel->text();

    // The GCU reads again: whatever left the window reaches it now.
    gcu.stallReads(0);
    QTRY_VERIFY_WITH_TIMEOUT(!PortDrains::instance().isDraining(path) && !gcu.hostBytesUnread(), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(gcu.heldBytes() == 0, 30000);
    const int received = count(gcu, Command::kCommand);
    QVERIFY2(received >= stallAfter && received < commands, qPrintable(QString::number(received)));
    const QRegularExpressionMatch written =
        QRegularExpression(QStringLiteral("\\((\\d+) firmware packets were written")).match(result);
    QVERIFY2(written.hasMatch(), qPrintable(result));
    QVERIFY2(written.captured(1).toInt() == received,
             qPrintable(QStringLiteral("the GCU received %1 firmware packets: %2").arg(received).arg(result)));
    const QRegularExpression counts(QStringLiteral("\\((\\d+) firmware packets were written, the GCU accepted (\\d+), "
                                                   "left (\\d+) unanswered; (\\d+) were held back unsent\\)"));
    const QRegularExpressionMatch m = counts.match(result);
    QVERIFY2(m.hasMatch(), qPrintable(result));
    const int accepted = m.captured(2).toInt();
    const int held = m.captured(4).toInt();
    QVERIFY2(accepted <= received, qPrintable(result));
    // What waited in the window: the megabyte that began the hold, about 260 packets.
    QVERIFY2(held > 200 && received + held <= commands, qPrintable(result));
    const QString reason = serverCloses ? QStringLiteral("the update server closed the connection")
                                        : QStringLiteral("closed by the user");
    QCOMPARE(result,
             QStringLiteral("Update not finished (%1): the GCU SIM0001 is left in its bootloader without a complete "
                            "firmware (%2 firmware packets were written, the GCU accepted %3, left %4 unanswered; %5 "
                            "were held back unsent). Connect again to repeat the update.")
                 .arg(reason)
                 .arg(received)
                 .arg(accepted)
                 .arg(received - accepted)
                 .arg(held));
    // Each command reached the GCU whole, in the file's order, and nothing after the end.
    QCOMPARE(gcu.flashWrites().size(), received);
    for (int i = 0; i < received; ++i)
        QVERIFY2(gcu.flashWrites().at(i) == QByteArray::fromStdString(firmware.commands(i).data()),
                 qPrintable(QStringLiteral("command %1").arg(i)));
    QVERIFY2(!loader.resultLabel->text().contains(QStringLiteral("cut request")), qPrintable(loader.resultLabel->text()));
}

// The server's 2 MiB firmware command reaches a GCU that reads nothing (as
// while it erases): more than a megabyte then waits in the window for the
// GCU, a reason to hold the server back, before the window has held anything.
// The server then sends 300 firmware commands at once, in one piece: those
// past the window's queue are the window's own backlog, held with the rest,
// never the server's flood, and every command reaches the GCU once it reads.
void TestLoaderWindows::serverBurstBeforeTheHoldIsTheWindowsBacklog()
{
    GcuSimulator gcu;
    GcuModeLinks links(gcu);
    QString error;
    QVERIFY2(links.start(&error, GcuSimulator::Bootloader), qPrintable(error));
    const int burst = 300;
    QList<int> sizes{2 * 1024 * 1024};
    for (int i = 0; i < burst; ++i)
        sizes << 8;
    const FirmwareFile firmware = Sim::makeFirmware(sizes, 17);

    NewLoaderGUI loader(nullptr);
    const auto log = [&loader] { return loader.logView->toPlainText(); };
    QByteArray frames;
    for (int i = 1; i <= burst; ++i) {
        SoftwareServerRequest request;
        *request.mutable_sendpackettogcu()->mutable_data() = commandPacket(firmware, i).SerializeAsString();
        frames += Sim::frame(request);
    }
    Sim::Script script{Sim::sendPacket(commandPacket(firmware, 0)), Sim::wait(0)};
    // Once the window has written the large command to the GCU.
    script.last().ready = [&log] { return log().contains(QStringLiteral("Type SendPacketToGcu")); };
    script << Sim::sendRaw(frames);
    for (int i = 0; i <= burst; ++i)
        script << Sim::expectGcuResult(QStringLiteral("firmware command %1").arg(i));
    Sim server;
    serveToTheShownLoader(server, script, loader);
    if (QTest::currentTestFailed())
        return;
    stallOnceOpen(gcu, loader.link()->comPort(), WaitBound::ms(600000));
    QTest::mouseClick(loader.connectButton, Qt::LeftButton);
    // The burst is in: the window holds the server back, or the session ended.
    QTRY_VERIFY2_WITH_TIMEOUT(server.events().filter(QStringLiteral("send raw")).size() > 0
                                  && ((loader.link()->session() && loader.link()->session()->connection()
                                       && loader.link()->session()->connection()->isPaused())
                                      || loader.resultLabel->isVisible()),
                              qPrintable(log() + QLatin1Char('\n') + server.events().join(QLatin1Char('\n'))), 120000);
    const QString flood = QStringLiteral("without waiting for their answers");
    QVERIFY2(!log().contains(flood), qPrintable(log().right(2000)));
    QVERIFY2(!loader.resultLabel->isVisible(), qPrintable(loader.resultLabel->text()));
    QVERIFY(gcu.readsStalled());

    gcu.stallReads(0);
    QTRY_VERIFY2_WITH_TIMEOUT(server.finished(), qPrintable(log().right(2000) + QLatin1Char('\n') + server.failure()),
                              120000);
    QVERIFY2(server.succeeded(), qPrintable(server.failure()));
    QVERIFY2(!log().contains(flood), qPrintable(log().right(2000)));
    QCOMPARE(gcu.flashWrites().size(), burst + 1);
    for (int i = 0; i <= burst; ++i)
        QVERIFY2(gcu.flashWrites().at(i) == QByteArray::fromStdString(firmware.commands(i).data()),
                 qPrintable(QStringLiteral("command %1").arg(i)));
    QTest::mouseClick(loader.connectButton, Qt::LeftButton);
}

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    application.setAttribute(Qt::AA_Use96Dpi, true);
    const QStringList scenario = ScenarioProcess::requested(argc, argv);
    if (!scenario.isEmpty())
        return playScenario(application, scenario);
    TestLoaderWindows test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_loader_windows.moc"
