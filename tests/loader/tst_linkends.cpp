// Every way a link to the GCU ends, walked in one table: the main window's
// link, a firmware window's relay session and the offline uploader's upload,
// each ended while the GCU, which reads nothing for a while (as while it is
// busy), has taken only part of a large frame. Whatever ends the link, the
// GCU gets the frame it began whole once it reads again, never a frame that
// had not begun, and holds no cut frame that would swallow the next link's
// bytes; the next link works at the first try. The program's end (by its
// window or by a signal) is played by the test program started again as a
// program of its own, and the two programs themselves end by a signal as by
// their window.

#include "GcuModeLinks.h"
#include "GcuSimulator.h"
#include "ProgramEnvironment.h"
#include "ScenarioProcess.h"
#include "UpdateServerSimulator.h"

#include "app/ui/AppManager.h"
#include "app/ui/SuiteStartup.h"
#include "app/ui/UploaderStartup.h"
#include "comm/CommService.h"
#include "comm/PortDrains.h"
#include "dictionaries/GearboxDescriptor.h"
#include "gui/ui/GUI.h"
#include "loader/ComPort.h"
#include "loader/LoaderLink.h"
#include "loader/RelaySession.h"
#include "loader/ui/NewLoaderGUI.h"
#include "loader/ui/UploaderApp.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <functional>
#include <iostream>

#include <unistd.h>

using Sim = UpdateServerSimulator;

namespace {

// How long the GCU reads nothing once the frame is begun: long enough for
// the link to end meanwhile, well within the bound on finishing a frame.
constexpr int StallMs = 5000;
// What the main link writes: more than a pseudo-terminal takes at once.
constexpr int Segment = 7;
// A request the main link queues behind the segment: a whole frame the GCU
// never began when the link ends.
constexpr quint32 NotBegunPing = 0x5eed5eed;

QByteArray segmentData()
{
    QByteArray data(48 * 1024, Qt::Uninitialized);
    for (int i = 0; i < data.size(); ++i)
        data[i] = char((i * 13 + i / 253) & 0xff);
    return data;
}

FirmwareFile bigFirmware()
{
    return Sim::makeFirmware(QList<int>{64 * 1024, 64 * 1024}, 23);
}

enum class Link { Main, Firmware, Uploader };

// One way a link ends. `scenario` names the program the test starts when
// the way ends the program; empty when it is played here.
struct Way {
    QString name;
    Link link;
    QString how;
    QString scenario;
};

// Every way a link to the GCU ends. A way added to the program is added
// here, and the test walks it like the others.
QList<Way> everyWayALinkEnds()
{
    return {
        {QStringLiteral("main window: Device > Disconnect"), Link::Main, QStringLiteral("disconnect"), QString()},
        {QStringLiteral("main window: the GCU's bytes are no frame (link lost)"), Link::Main,
         QStringLiteral("broken stream"), QString()},
        {QStringLiteral("main window: the GCU unplugged"), Link::Main, QStringLiteral("unplug"), QString()},
        {QStringLiteral("main window: the program quit from its window"), Link::Main, QStringLiteral("window"),
         QStringLiteral("segment")},
        {QStringLiteral("main window: SIGTERM to the suite"), Link::Main, QStringLiteral("SIGTERM"),
         QStringLiteral("segment")},
        {QStringLiteral("main window: SIGINT to the suite"), Link::Main, QStringLiteral("SIGINT"),
         QStringLiteral("segment")},
        {QStringLiteral("main window: SIGHUP to the suite"), Link::Main, QStringLiteral("SIGHUP"),
         QStringLiteral("segment")},
        {QStringLiteral("firmware window: Disconnect"), Link::Firmware, QStringLiteral("disconnect"), QString()},
        {QStringLiteral("firmware window: closed"), Link::Firmware, QStringLiteral("close"), QString()},
        {QStringLiteral("firmware window: opened again from the Device menu"), Link::Firmware,
         QStringLiteral("reopen"), QString()},
        {QStringLiteral("firmware window: the program quit from the main window"), Link::Firmware,
         QStringLiteral("window"), QStringLiteral("relay")},
        {QStringLiteral("firmware window: SIGTERM to the suite"), Link::Firmware, QStringLiteral("SIGTERM"),
         QStringLiteral("relay")},
        {QStringLiteral("firmware window: SIGINT to the suite"), Link::Firmware, QStringLiteral("SIGINT"),
         QStringLiteral("relay")},
        {QStringLiteral("offline uploader: Disconnect"), Link::Uploader, QStringLiteral("disconnect"), QString()},
        {QStringLiteral("offline uploader: closed"), Link::Uploader, QStringLiteral("window"),
         QStringLiteral("upload")},
        {QStringLiteral("offline uploader: SIGTERM"), Link::Uploader, QStringLiteral("SIGTERM"),
         QStringLiteral("upload")},
        {QStringLiteral("offline uploader: SIGINT"), Link::Uploader, QStringLiteral("SIGINT"),
         QStringLiteral("upload")},
    };
}

int signalNamed(const QString &name)
{
    if (name == QLatin1String("SIGTERM"))
        return SIGTERM;
    if (name == QLatin1String("SIGINT"))
        return SIGINT;
    if (name == QLatin1String("SIGHUP"))
        return SIGHUP;
    return 0;
}

bool waitFor(const std::function<bool()> &condition, const char *what)
{
    if (QTest::qWaitFor(condition, WaitBound::ms(120000)))
        return true;
    std::cout << "gave up waiting for " << what << std::endl;
    return false;
}

// Answers every box: the question "Are you sure you want to quit?" with
// Yes, the others with their default; what they said is kept.
QTimer *answerBoxes(QObject *owner, QStringList *said = nullptr)
{
    auto *timer = new QTimer(owner);
    QObject::connect(timer, &QTimer::timeout, [said] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        if (said)
            *said << box->windowTitle() + QLatin1Char('|') + box->text() + QLatin1Char('|')
                         + box->informativeText();
        if (QAbstractButton *yes = box->button(QMessageBox::Yes))
            yes->click();
        else
            box->accept();
    });
    timer->start(20);
    return timer;
}

// The main link erases the segment, then (the GCU reading nothing from
// the erase on) writes it and queues a ping behind it: the segment's
// frame is begun, the ping's is not.
bool mainFrameBegun(CommService *link)
{
    if (!waitFor([link] { return AppManager::st.gcuConnected && !link->userSegmentCheckPending(); }, "the link"))
        return false;
    int answers = 0;
    const QMetaObject::Connection c =
        QObject::connect(link, &CommService::responseReceived, [&answers] { ++answers; });
    link->clearSegment(Segment);
    const bool erased = waitFor([&] { return answers > 0; }, "the erase answered");
    QObject::disconnect(c);
    if (!erased)
        return false;
    link->writeSegment(Segment, segmentData().toStdString());
    Command ping;
    ping.set_version(1);
    ping.mutable_ping()->set_seq_no(NotBegunPing);
    link->commandSend(ping);
    // Both wait whole until the port writes from the event loop.
    const qint64 queued = link->bytesWaiting();
    return waitFor([link, queued] { return link->bytesWaiting() > 0 && link->bytesWaiting() < queued; },
                   "the segment half taken");
}

// A firmware command is written to the port, which holds bytes the GCU has not taken.
bool firmwareCommandBegun(ComPort &port)
{
    bool commandWritten = false;
    const QMetaObject::Connection c =
        QObject::connect(&port, &ComPort::requestWritten, [&](quint64, const std::string &payload) {
            Command command;
            if (command.ParseFromString(payload) && command.req_case() == Command::kCommand)
                commandWritten = true;
        });
    const bool ok = waitFor([&] { return commandWritten && port.bytesWaiting() > 0; }, "a firmware command half taken");
    QObject::disconnect(c);
    return ok;
}

// The program ends the way `how` says: from its window, or by a signal.
// Whichever, it ends by the road closing its window takes: the window is
// closed by the time the program ends.
int endProgram(QApplication &application, QWidget *window, const QString &how)
{
    std::cout << "scenario: the frame is half taken, ending" << std::endl;
    QObject::connect(&application, &QCoreApplication::aboutToQuit, [window = QPointer<QWidget>(window)] {
        std::cout << (window && !window->isVisible() ? "scenario: ending with the window closed"
                                                     : "scenario: ending with the window open")
                  << std::endl;
    });
    if (const int number = signalNamed(how))
        QTimer::singleShot(0, [number] { ::kill(::getpid(), number); });
    else
        QTimer::singleShot(0, window, &QWidget::close);
    return application.exec();
}

// ---------------------------------------------------------------- scenarios

// The suite's main link writes the segment.
int segmentScenario(QApplication &application, const QString &how)
{
    const std::unique_ptr<AppManager> app = startSuite(application, {QCoreApplication::applicationFilePath()});
    GUI *gui = app->mainWindow();
    gui->show();
    answerBoxes(gui);
    gui->connectAction->trigger();
    if (!mainFrameBegun(app->link()))
        return 2;
    return endProgram(application, gui, how);
}

// The suite's firmware window relays the server's 64 KiB command.
int relayScenario(QApplication &application, const QString &how)
{
    const std::unique_ptr<AppManager> app = startSuite(application, {QCoreApplication::applicationFilePath()});
    GUI *gui = app->mainWindow();
    gui->show();
    answerBoxes(gui);
    gui->loaderAction->trigger();
    QPointer<NewLoaderGUI> loader = gui->loaderWindow;
    if (!loader || !waitFor([&] { return loader->link()->ports().size() == 1; }, "the GCU listed"))
        return 2;
    QTest::mouseClick(loader->connectButton, Qt::LeftButton);
    if (!firmwareCommandBegun(loader->link()->comPort()))
        return 3;
    return endProgram(application, gui, how);
}

// The offline uploader writes a file of 64 KiB commands, started as its
// program starts it.
int uploadScenario(QApplication &application, const QString &how, const QString &file)
{
    const std::unique_ptr<UploaderApp> uploader = startUploader();
    UploaderApp &window = *uploader;
    if (!waitFor([&] { return window.gcuSerialNumber->currentText() == QLatin1String("SIM0001"); }, "the GCU listed"))
        return 2;
    QTest::mouseClick(window.pushButton_2, Qt::LeftButton);
    window.uploadFile(file);
    if (!firmwareCommandBegun(window.link()->comPort()))
        return 3;
    return endProgram(application, &window, how);
}

int playScenario(QApplication &application, const QStringList &args)
{
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, args.value(1));
    qRegisterMetaType<std::string>("std::string");
    const QString name = args.value(0);
    const QString how = args.value(2);
    if (name == QLatin1String("segment"))
        return segmentScenario(application, how);
    if (name == QLatin1String("relay"))
        return relayScenario(application, how);
    if (name == QLatin1String("upload"))
        return uploadScenario(application, how, args.value(3));
    std::cout << "scenario: no scenario " << name.toStdString() << std::endl;
    return 1;
}

} // namespace

class TestLinkEnds : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void frameBegunIsFinished_data();
    void frameBegunIsFinished();
    void programsEndOnSignals_data();
    void programsEndOnSignals();
    void requestNeverBegunIsNeverSent();

private:
    // The link of `way` begun on `gcu` and ended in this program.
    void endHere(const Way &way, GcuSimulator &gcu, GcuModeLinks &links, const QString &file);
    // The program ends as `way` says: started as a program of its own.
    void endProgram(const Way &way, const QString &file);

    QTemporaryDir home;
    QTemporaryDir settings;
};

void TestLinkEnds::initTestCase()
{
    qRegisterMetaType<std::string>("std::string");
    QVERIFY(settings.isValid());
    QVERIFY(makeHome(home));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    setProgramNames();
}

void TestLinkEnds::frameBegunIsFinished_data()
{
    QTest::addColumn<int>("index");
    const QList<Way> ways = everyWayALinkEnds();
    for (int i = 0; i < ways.size(); ++i)
        QTest::newRow(qPrintable(ways.at(i).name)) << i;
}

void TestLinkEnds::frameBegunIsFinished()
{
    QFETCH(int, index);
    const Way way = everyWayALinkEnds().at(index);
    GcuSimulator gcu;
    GcuModeLinks links(gcu);
    QString error;
    QVERIFY2(links.start(&error, way.link == Link::Main ? GcuSimulator::Application : GcuSimulator::Bootloader),
             qPrintable(error));
    // The GCU stops reading just before the big frame comes.
    int stallAt = Command::kEraseConfiguration;
    if (way.link == Link::Firmware)
        stallAt = Command::kGetDeviceId;
    else if (way.link == Link::Uploader)
        stallAt = Command::kAesKey;
    bool stalled = false;
    connect(&gcu, &GcuSimulator::commandReceived, this, [&](int kind) {
        if (!stalled && kind == stallAt) {
            stalled = true;
            gcu.stallReads(StallMs);
        }
    });
    Sim server;
    const FirmwareFile firmware = bigFirmware();
    QTemporaryDir dir;
    QString file;
    if (way.link == Link::Firmware) {
        Command deviceId = Sim::command();
        deviceId.mutable_getdeviceid();
        Command packet = Sim::command();
        packet.mutable_command()->set_data(firmware.commands(0).data());
        // The command once the device id is answered (the GCU reads nothing from then on).
        server.setScript({Sim::sendPacket(deviceId),
                          Sim::expectKind(QStringLiteral("device id answered"),
                                          SoftwareServerResponse::kReceivePacketFromGcu),
                          Sim::sendPacket(packet), Sim::wait(600000), Sim::close()});
        QVERIFY(server.listen());
        QSettings().setValue(QStringLiteral("firmwareRelay/port"), server.serverPort());
    } else if (way.link == Link::Uploader) {
        QSettings uploaderSettings(QStringLiteral("Rod-Udaviz"), QStringLiteral("Uploader"));
        uploaderSettings.setValue(QStringLiteral("ui/offlineLoader"), true);
        uploaderSettings.sync();
        file = dir.filePath(QStringLiteral("big.enc"));
        QFile f(file);
        const QByteArray bytes = QByteArray::fromStdString(firmware.SerializeAsString());
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
    }

    if (way.scenario.isEmpty())
        endHere(way, gcu, links, file);
    else
        endProgram(way, file);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(stalled);

    // Once it reads again, the GCU has the frame it began whole, and no
    // frame that had not begun.
    if (way.how == QLatin1String("unplug"))
        return;
    if (way.link == Link::Main) {
        QTRY_VERIFY_WITH_TIMEOUT(gcu.segment(Segment) == segmentData(), StallMs + 60000);
        for (const Command &c : gcu.transcript())
            QVERIFY2(!(c.has_ping() && c.ping().seq_no() == NotBegunPing), "a request never begun was sent");
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(!gcu.flashWrites().isEmpty(), StallMs + 60000);
        QCOMPARE(gcu.flashWrites().first(), QByteArray::fromStdString(firmware.commands(0).data()));
        QCOMPARE(gcu.flashWrites().size(), 1);
    }
    QCOMPARE(gcu.heldBytes(), 0);
}

void TestLinkEnds::endHere(const Way &way, GcuSimulator &gcu, GcuModeLinks &links, const QString &file)
{
    QStringList said;
    QString path;
    if (way.link == Link::Main) {
        AppManager app(buildGearboxCatalogue(), QString(), nullptr);
        GUI *gui = app.mainWindow();
        gui->show();
        answerBoxes(gui, &said);
        gui->connectAction->trigger();
        QVERIFY(mainFrameBegun(app.link()));
        path = app.link()->connectedPort().path;
        if (way.how == QLatin1String("disconnect"))
            gui->connectAction->trigger();
        else if (way.how == QLatin1String("broken stream"))
            gcu.sendOversizedLength();
        else
            gcu.unplug();
        QTRY_VERIFY_WITH_TIMEOUT(!AppManager::st.gcuConnected, 30000);
        if (way.how == QLatin1String("unplug")) {
            QString error;
            QVERIFY2(links.start(&error), qPrintable(error));
        }
        // The next Connect, once the GCU has what it began, connects at the
        // first press, and its first request is the first the GCU reads.
        QTRY_VERIFY_WITH_TIMEOUT(!PortDrains::instance().isDraining(path) && !gcu.readsStalled(), StallMs + 60000);
        if (way.how != QLatin1String("unplug"))
            QTRY_VERIFY_WITH_TIMEOUT(gcu.heldBytes() == 0 && gcu.segment(Segment) == segmentData(), 60000);
        const int before = gcu.transcript().size();
        said.clear();
        QVERIFY(gui->connectAction->isEnabled());
        gui->connectAction->trigger();
        QTRY_VERIFY2_WITH_TIMEOUT(AppManager::st.gcuConnected, qPrintable(said.join(QLatin1Char('\n'))), 30000);
        QVERIFY(gcu.transcript().size() > before);
        const Command first = gcu.transcript().at(before);
        QVERIFY2(first.has_ping() && first.ping().seq_no() == app.link()->linkStartPing(),
                 qPrintable(GcuSimulator::describe(first)));
        QVERIFY2(said.filter(QStringLiteral("cut request")).isEmpty(), qPrintable(said.join(QLatin1Char('\n'))));
        gui->connectAction->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!AppManager::st.gcuConnected, 30000);
        return;
    }
    if (way.link == Link::Firmware) {
        AppManager app(buildGearboxCatalogue(), QString(), nullptr);
        GUI *gui = app.mainWindow();
        gui->show();
        answerBoxes(gui, &said);
        gui->loaderAction->trigger();
        QPointer<NewLoaderGUI> loader = gui->loaderWindow;
        QVERIFY(loader);
        QTRY_COMPARE_WITH_TIMEOUT(loader->link()->ports().size(), 1, 30000);
        path = loader->link()->ports().first().path;
        QTest::mouseClick(loader->connectButton, Qt::LeftButton);
        QVERIFY(firmwareCommandBegun(loader->link()->comPort()));
        if (way.how == QLatin1String("disconnect")) {
            QTest::mouseClick(loader->connectButton, Qt::LeftButton);
            QVERIFY(!loader->link()->isPortOpen());
        } else if (way.how == QLatin1String("close")) {
            loader->close();
        } else {
            gui->loaderAction->trigger();
            QTRY_VERIFY(!loader);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!PortDrains::instance().isDraining(path), StallMs + 60000);
        QString log = gui->loaderWindow ? gui->loaderWindow->logView->toPlainText() : QString();
        QVERIFY2(!log.contains(QStringLiteral("cut request")), qPrintable(log));
        return;
    }
    UploaderApp window;
    window.show();
    QTRY_COMPARE_WITH_TIMEOUT(window.gcuSerialNumber->currentText(), QStringLiteral("SIM0001"), 30000);
    QTest::mouseClick(window.pushButton_2, Qt::LeftButton);
    path = window.link()->comPort().getOpenedPort().path;
    window.uploadFile(file);
    QVERIFY(firmwareCommandBegun(window.link()->comPort()));
    QVERIFY(window.pushButton_2->isEnabled());
    QTest::mouseClick(window.pushButton_2, Qt::LeftButton);
    QVERIFY(!window.link()->isPortOpen());
    QTRY_VERIFY_WITH_TIMEOUT(!PortDrains::instance().isDraining(path), StallMs + 60000);
    const QString log = window.plainTextEdit_2->toPlainText();
    QVERIFY2(!log.contains(QStringLiteral("cut request")), qPrintable(log));
}

void TestLinkEnds::endProgram(const Way &way, const QString &file)
{
    ScenarioProcess program;
    QStringList args{settings.path(), way.how};
    if (!file.isEmpty())
        args << file;
    QVERIFY(program.start(way.scenario, args));
    // Each of the scenario's steps (at most four) waits up to its own bound
    // and says what it gave up on: the program is given all of them, so a
    // step that failed is told by name, not as a program that never ended.
    QVERIFY2(program.waitForEnd(PortDrains::LimitMs + 4 * 120000 + 60000), qPrintable(program.summary()));
    // It ended by itself, as from its window, once the frame was out.
    QVERIFY2(program.endedNormally(), qPrintable(program.summary()));
    const QString output = program.output();
    QVERIFY2(output.contains(QStringLiteral("scenario: the frame is half taken, ending")), qPrintable(program.summary()));
    QVERIFY2(output.contains(QStringLiteral("Finishing the last ")), qPrintable(program.summary()));
    QVERIFY2(output.contains(QStringLiteral("scenario: ending with the window closed")), qPrintable(program.summary()));
    QVERIFY2(!program.errors().contains(QLatin1String("CRITICAL:")), qPrintable(program.summary()));
}

// Each program, idle with its window up, ends by SIGTERM, SIGINT and SIGHUP
// as by its window: by itself, with code 0.
void TestLinkEnds::programsEndOnSignals_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<int>("number");
    for (const char *program : {DAZ_SUITE, DAZ_UPLOADER})
        for (const int number : {SIGTERM, SIGINT, SIGHUP})
            QTest::addRow("%s %s", qPrintable(QFileInfo(QString::fromLocal8Bit(program)).fileName()),
                          number == SIGTERM ? "SIGTERM" : number == SIGINT ? "SIGINT" : "SIGHUP")
                << QString::fromLocal8Bit(program) << number;
}

void TestLinkEnds::programsEndOnSignals()
{
    QFETCH(QString, program);
    QFETCH(int, number);
    QTemporaryDir programHome;
    QVERIFY(programHome.isValid());
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), programHome.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), programHome.path());
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(program, QStringList());
    QVERIFY2(process.waitForStarted(WaitBound::ms(30000)), qPrintable(process.errorString()));
    // Up once its window is on the screen.
    QProcess search;
    search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--sync"),
                                             QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                             QString::number(process.processId())});
    const bool found = search.waitForFinished(WaitBound::ms(180000)) && search.exitCode() == 0;
    if (!found)
        search.kill();
    QVERIFY2(found, "the program's window did not come up");
    QCOMPARE(process.state(), QProcess::Running);
    QCOMPARE(::kill(pid_t(process.processId()), number), 0);
    QVERIFY(process.waitForFinished(WaitBound::ms(120000)));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
}

// The link ends between two frames: the GCU took every frame before
// whole, and the next request waits in the port, not begun. Nothing of it
// goes out after the link: the GCU, reading as usual, never gets it, and
// the next Connect's first request is the first the GCU reads.
void TestLinkEnds::requestNeverBegunIsNeverSent()
{
    GcuSimulator gcu;
    GcuModeLinks links(gcu);
    QString error;
    QVERIFY2(links.start(&error), qPrintable(error));
    QStringList said;
    AppManager app(buildGearboxCatalogue(), QString(), nullptr);
    GUI *gui = app.mainWindow();
    gui->show();
    answerBoxes(gui, &said);
    gui->connectAction->trigger();
    CommService *link = app.link();
    QVERIFY(waitFor([link] { return AppManager::st.gcuConnected && !link->userSegmentCheckPending(); }, "the link"));
    const QString path = link->connectedPort().path;
    QVERIFY(waitFor([link] { return link->requestsWrittenOut() && link->bytesWaiting() == 0; },
                    "every request taken by the system"));

    // The request is queued and the user's Disconnect comes before the port
    // writes again (it writes from the event loop).
    Command ping;
    ping.set_version(1);
    ping.mutable_ping()->set_seq_no(NotBegunPing);
    link->commandSend(ping);
    QVERIFY(link->bytesWaiting() > 0);
    gui->connectAction->trigger();
    QVERIFY(!AppManager::st.gcuConnected);
    QVERIFY(!PortDrains::instance().isDraining(path));

    const int before = gcu.transcript().size();
    said.clear();
    gui->connectAction->trigger();
    QTRY_VERIFY2_WITH_TIMEOUT(AppManager::st.gcuConnected, qPrintable(said.join(QLatin1Char('\n'))), 30000);
    QVERIFY(gcu.transcript().size() > before);
    const Command first = gcu.transcript().at(before);
    QVERIFY2(first.has_ping() && first.ping().seq_no() == link->linkStartPing(),
             qPrintable(GcuSimulator::describe(first)));
    for (const Command &c : gcu.transcript())
        QVERIFY2(!(c.has_ping() && c.ping().seq_no() == NotBegunPing), "a request never begun was sent");
    QCOMPARE(gcu.heldBytes(), 0);
    gui->connectAction->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!AppManager::st.gcuConnected, 30000);
}

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    application.setAttribute(Qt::AA_Use96Dpi, true);
    const QStringList scenario = ScenarioProcess::requested(argc, argv);
    if (!scenario.isEmpty())
        return playScenario(application, scenario);
    TestLinkEnds test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_linkends.moc"
