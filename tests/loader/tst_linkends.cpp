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

#include "BytesRead.h"
#include "EndedProcess.h"
#include "FreezeWatch.h"
#include "GcuModeLinks.h"
#include "GcuSimulator.h"
#include "LockRemaker.h"
#include "ModalHelper.h"
#include "PipeFile.h"
#include "ProgramEnvironment.h"
#include "ScenarioProcess.h"
#include "SwapAfterLook.h"
#include "ThreadWork.h"
#include "UpdateServerSimulator.h"
#include "WindowAnswers.h"

#include "app/EndSignals.h"
#include "app/ui/AppManager.h"
#include "app/ui/SuiteStartup.h"
#include "app/ui/UploaderStartup.h"
#include "comm/CommService.h"
#include "comm/PortDrains.h"
#include "comm/PortLock.h"
#include "comm/PortOpenFailure.h"
#include "comm/PortUse.h"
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
#include <QDateTime>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QPushButton>
#include <QScopeGuard>
#include <QSerialPort>
#include <QSettings>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <functional>
#include <memory>
#include <sstream>
#include <iostream>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using Sim = UpdateServerSimulator;

// Another program at work on a lock file just as this program locks it
// (flock): armed with that file's path, it acts before each exclusive lock
// this program takes of a file of that path. Everything else locks as ever.
namespace {
QByteArray watchedLock;
std::function<void()> atWatchedLock;
} // namespace

extern "C" int flock(int fd, int operation)
{
    using Real = int (*)(int, int);
    static const Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "flock"));
    if (atWatchedLock && (operation & LOCK_EX)) {
        char name[4096] = {};
        const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
        // A file replaced at its path reads as that path and " (deleted)".
        const ssize_t n = ::readlink(link.constData(), name, sizeof name - 1);
        if (n > 0 && QByteArray(name, int(n)).startsWith(watchedLock)) {
            const std::function<void()> act = atWatchedLock;
            act();
        }
    }
    return real(fd, operation);
}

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

// The update server sends the device id request, then, once it is answered,
// the first command of `firmware`, and waits.
bool serveFirstCommand(Sim &server, const FirmwareFile &firmware)
{
    Command deviceId = Sim::command();
    deviceId.mutable_getdeviceid();
    Command packet = Sim::command();
    packet.mutable_command()->set_data(firmware.commands(0).data());
    server.setScript({Sim::sendPacket(deviceId),
                      Sim::expectKind(QStringLiteral("device id answered"), SoftwareServerResponse::kReceivePacketFromGcu),
                      Sim::sendPacket(packet), Sim::wait(600000), Sim::close()});
    if (!server.listen())
        return false;
    QSettings().setValue(QStringLiteral("firmwareRelay/port"), server.serverPort());
    return true;
}

// The offline uploader set to offline mode, and `firmware` written as its file in `dir`; empty on failure.
QString uploaderFile(const QTemporaryDir &dir, const FirmwareFile &firmware)
{
    QSettings uploaderSettings(QStringLiteral("Rod-Udaviz"), QStringLiteral("Uploader"));
    uploaderSettings.setValue(QStringLiteral("ui/offlineLoader"), true);
    uploaderSettings.sync();
    const QString file = dir.filePath(QStringLiteral("big.enc"));
    QFile f(file);
    const QByteArray bytes = QByteArray::fromStdString(firmware.SerializeAsString());
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return QString();
    return file;
}

enum class Link { Main, Firmware, Uploader };

// Shows the offline uploader and, once it lists the GCU as `listed`,
// presses Connect: its port opens.
void connectInTheUploader(UploaderApp &uploader, const QString &listed)
{
    uploader.show();
    QTRY_COMPARE_WITH_TIMEOUT(uploader.gcuSerialNumber->currentText(), listed, 30000);
    QTest::mouseClick(uploader.pushButton_2, Qt::LeftButton);
    QVERIFY(uploader.link()->isPortOpen());
}

// Presses `button` in the uploader: "Upload file" (with `file` chosen),
// "Bootloader" or "Read key".
void pressInTheUploader(UploaderApp &uploader, const QString &button, const QString &file)
{
    if (button == QLatin1String("Upload file"))
        uploader.uploadFile(file); // what "Upload file" does once the file is chosen
    else if (button == QLatin1String("Bootloader"))
        QTest::mouseClick(uploader.pushButton_3, Qt::LeftButton);
    else
        QTest::mouseClick(uploader.readPublicKey, Qt::LeftButton);
}

// What the GCU read, with the mode it was in when each request came.
struct ReadInModes {
    QList<QPair<int, GcuSimulator::Mode>> read;
    explicit ReadInModes(GcuSimulator &gcu)
    {
        QObject::connect(&gcu, &GcuSimulator::commandReceived, &gcu,
                         [this, &gcu](int kind) { read << qMakePair(kind, gcu.mode()); });
    }
    int of(int kind, GcuSimulator::Mode mode) const
    {
        return int(std::count(read.cbegin(), read.cend(), qMakePair(kind, mode)));
    }
    // Where the first request of `kind` came among them (-1: none came).
    int firstOf(int kind) const
    {
        for (int i = 0; i < read.size(); ++i)
            if (read.at(i).first == kind)
                return i;
        return -1;
    }
    // Each request but the link's pings and the firmware id poll, from the
    // `from`th on, with its mode.
    QString asked(int from = 0) const
    {
        QStringList other;
        for (int i = from; i < read.size(); ++i) {
            const auto &r = read.at(i);
            if (r.first != Command::kPing && r.first != Command::kGetFirmwareId)
                other << QStringLiteral("%1 in %2").arg(r.first).arg(r.second == GcuSimulator::Bootloader
                                                                         ? QStringLiteral("the bootloader")
                                                                         : QStringLiteral("the application"));
        }
        return other.join(QLatin1Char('\n'));
    }
};

// Connects the uploader (connectInTheUploader) and gives its link's opening
// the tests' bound: a GCU that waits to answer its pings is not refused.
void connectWithoutOpeningBound(UploaderApp &uploader, const QString &listed)
{
    connectInTheUploader(uploader, listed);
    if (!QTest::currentTestFailed())
        uploader.link()->comPort().requests().linkOpening().setLimit(WaitBound::ms(120000));
}

// The save dialog of Read key, answered by `save`, saved the simulated GCU's
// key (its serial number and keychain, nothing else) at `keyPath`, and the
// uploader's log `log` says so.
void simulatedKeySaved(ModalHelper::ModalScript &save, const QString &keyPath, const std::function<QString()> &log)
{
    QTRY_VERIFY2_WITH_TIMEOUT(log().contains(QStringLiteral("Key saved to %1").arg(keyPath)), qPrintable(log()),
                              30000);
    QVERIFY(ModalHelper::finish(save, 30000));
    QVERIFY2(save.failures.isEmpty(), qPrintable(save.failures.join(QLatin1Char('\n'))));
    ModulePublicKeyResponse key;
    key.set_serialnumber("SIM0001");
    key.set_keychain(std::string("SIM-KEYCHAIN-") + std::string(16, '\x11'));
    QFile file(keyPath);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray::fromStdString(key.SerializeAsString()));
}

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
        // Ctrl+C in a terminal where the output goes through `| tee log`:
        // the reader of the pipe ends first.
        {QStringLiteral("main window: SIGINT, the output piped to a reader that ended"), Link::Main,
         QStringLiteral("SIGINT|pipe"), QStringLiteral("segment")},
        {QStringLiteral("firmware window: SIGINT, the output piped to a reader that ended"), Link::Firmware,
         QStringLiteral("SIGINT|pipe"), QStringLiteral("relay")},
        {QStringLiteral("offline uploader: SIGINT, the output piped to a reader that ended"), Link::Uploader,
         QStringLiteral("SIGINT|pipe"), QStringLiteral("upload")},
    };
}

// The output goes to a pipe whose reader has ended.
bool outputPipeBroken(const QString &how)
{
    return how.endsWith(QLatin1String("|pipe"));
}

int signalNamed(const QString &how)
{
    const QString name = how.section(QLatin1Char('|'), 0, 0);
    if (name == QLatin1String("SIGTERM"))
        return SIGTERM;
    if (name == QLatin1String("SIGINT"))
        return SIGINT;
    if (name == QLatin1String("SIGHUP"))
        return SIGHUP;
    return 0;
}

// A program started as a user starts it from a terminal (SIGPIPE ends it
// unless it says otherwise), its output forwarded to the test's or, with
// `endedPipe`, going to a pipe whose reader has already ended.
class OutputProcess : public QProcess
{
public:
    explicit OutputProcess(bool endedPipe)
    {
        int ends[2];
        if (!endedPipe)
            return;
        m_ready = ::pipe2(ends, O_CLOEXEC) == 0;
        if (!m_ready)
            return;
        ::close(ends[0]);
        m_writeEnd = ends[1];
    }
    ~OutputProcess() override
    {
        if (state() != QProcess::NotRunning) {
            kill();
            waitForFinished(WaitBound::ms(10000));
        }
        if (m_writeEnd >= 0)
            ::close(m_writeEnd);
    }
    bool ready() const { return m_ready; }

protected:
    void setupChildProcess() override
    {
        ::signal(SIGPIPE, SIG_DFL);
        if (m_writeEnd >= 0) {
            ::dup2(m_writeEnd, STDOUT_FILENO);
            ::dup2(m_writeEnd, STDERR_FILENO);
        }
    }

private:
    int m_writeEnd = -1;
    bool m_ready = true;
};

// xdotool run with `arguments` up to the tests' bound (a search with
// --sync looks until it finds); true when it did what it was asked, with
// what it printed in `output`.
bool xdotool(const QStringList &arguments, QByteArray *output = nullptr)
{
    QProcess x;
    x.start(QStringLiteral("xdotool"), arguments);
    const bool done = x.waitForStarted(WaitBound::ms(30000))
                      && QTest::qWaitFor([&] { return x.state() == QProcess::NotRunning; }, WaitBound::ms());
    if (!done) {
        x.kill();
        x.waitForFinished(WaitBound::ms(10000));
        return false;
    }
    if (output)
        *output = x.readAllStandardOutput();
    return x.exitStatus() == QProcess::NormalExit && x.exitCode() == 0;
}

// The window of `program` once it is on the screen; 0 when none came up
// (or the program ended first, which the search is not waited for).
quint32 programWindow(const QProcess &program)
{
    QProcess search;
    search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--sync"),
                                             QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                             QString::number(program.processId())});
    const bool found = QTest::qWaitFor([&] { return search.state() == QProcess::NotRunning
                                                    || program.state() == QProcess::NotRunning; },
                                       WaitBound::ms(180000))
                       && search.state() == QProcess::NotRunning && search.exitCode() == 0;
    if (search.state() != QProcess::NotRunning) {
        search.kill();
        search.waitForFinished(WaitBound::ms(10000));
    }
    return found ? search.readAllStandardOutput().split('\n').first().trimmed().toUInt() : 0;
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

// The Firmware loader opened from the main window's Device menu, once it
// lists the GCU; null when it does not.
NewLoaderGUI *openLoader(GUI *gui)
{
    gui->loaderAction->trigger();
    QPointer<NewLoaderGUI> loader = gui->loaderWindow;
    if (!loader || !waitFor([&] { return loader && loader->link()->ports().size() == 1; }, "the GCU listed"))
        return nullptr;
    return loader;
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
    if (outputPipeBroken(how)) {
        int ends[2];
        if (::pipe(ends) != 0)
            return 4;
        ::close(ends[0]);
        ::dup2(ends[1], STDOUT_FILENO);
        ::dup2(ends[1], STDERR_FILENO);
        ::close(ends[1]);
    }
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

// The offline uploader beside the test, a program of its own: it connects
// each time the test says "connect" on its standard input, says whether the
// port opened (and lets it go again) or what its window said instead, and
// ends at "quit".
int openerScenario()
{
    UploaderApp window;
    EndSignals::install([&window] { return window.close(); });
    window.show();
    if (!waitFor([&] { return window.gcuSerialNumber->currentText() == QLatin1String("SIM0001"); }, "the GCU listed"))
        return 2;
    QByteArray heard;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char bytes[256];
        const ssize_t n = ::read(STDIN_FILENO, bytes, sizeof bytes);
        if (n <= 0)
            input.setEnabled(false);
        else
            heard.append(bytes, int(n));
    });
    std::cout << "scenario: ready" << std::endl;
    for (;;) {
        if (!waitFor([&] { return heard.contains('\n'); }, "the test's word"))
            return 3;
        const int end = heard.indexOf('\n');
        const QByteArray word = heard.left(end);
        heard.remove(0, end + 1);
        if (word == "quit")
            break;
        window.plainTextEdit_2->clear();
        QTest::mouseClick(window.pushButton_2, Qt::LeftButton);
        const auto said = [&] { return window.plainTextEdit_2->toPlainText(); };
        if (!waitFor([&] { return window.link()->isPortOpen() || said().contains(QLatin1String("Failed to connect")); },
                     "the port opened or refused"))
            return 4;
        if (window.link()->isPortOpen()) {
            std::cout << "scenario: opened" << std::endl;
            QTest::mouseClick(window.pushButton_2, Qt::LeftButton);
            if (!waitFor([&] { return !window.link()->isPortOpen(); }, "the port closed"))
                return 5;
        } else {
            std::cout << "scenario: refused: " << said().simplified().toStdString() << std::endl;
        }
    }
    window.close();
    return 0;
}

// The offline uploader beside the test, a program of its own: it connects,
// and once its firmware id request has gone out to the GCU (which answers it
// late), disconnects and ends.
int askerScenario()
{
    UploaderApp window;
    window.show();
    // In application mode.
    if (!waitFor([&] { return window.gcuSerialNumber->currentText() == QLatin1String("SIM0001 GCU"); },
                 "the GCU listed"))
        return 2;
    bool asked = false;
    QObject::connect(&window.link()->comPort(), &ComPort::requestWritten, [&asked](quint64, const std::string &payload) {
        Command c;
        if (c.ParseFromString(payload) && c.req_case() == Command::kGetFirmwareId)
            asked = true;
    });
    QTest::mouseClick(window.pushButton_2, Qt::LeftButton);
    if (!waitFor([&] { return asked && window.link()->comPort().bytesWaiting() == 0; }, "the firmware id asked"))
        return 3;
    std::cout << "scenario: asked" << std::endl;
    QTest::mouseClick(window.pushButton_2, Qt::LeftButton);
    if (!waitFor([&] { return !window.link()->isPortOpen(); }, "the port closed"))
        return 4;
    window.close();
    return 0;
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
    if (name == QLatin1String("opener") || name == QLatin1String("asker")) {
        QCoreApplication::setOrganizationName(QStringLiteral("Rod-Udaviz"));
        QCoreApplication::setApplicationName(QStringLiteral("Uploader"));
        return name == QLatin1String("opener") ? openerScenario() : askerScenario();
    }
    std::cout << "scenario: no scenario " << name.toStdString() << std::endl;
    return 1;
}

} // namespace

class TestLinkEnds : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void frameBegunIsFinished_data();
    void frameBegunIsFinished();
    void programsEndOnSignals_data();
    void programsEndOnSignals();
    void finishingNamesItsPortAsShown();
    void otherProgramRefusedWhileAFrameIsFinished_data();
    void otherProgramRefusedWhileAFrameIsFinished();
    void portHeldByAProgramNotOfTheSuite_data();
    void portHeldByAProgramNotOfTheSuite();
    void lockOfAnEndedProgram_data();
    void lockOfAnEndedProgram();
    void lockNobodyHoldsIsTakenOver_data();
    void lockNobodyHoldsIsTakenOver();
    void closeLeavesALockMadeInItsPlace_data();
    void closeLeavesALockMadeInItsPlace();
    void lockPathNoProgramCanHold_data();
    void lockPathNoProgramCanHold();
    void lockSwappedForAPipeAfterTheLook_data();
    void lockSwappedForAPipeAfterTheLook();
    void programAnswersWithItsLockSwappedForAPipe_data();
    void programAnswersWithItsLockSwappedForAPipe();
    void lockWithoutEndOfAnEndedProgram_data();
    void lockWithoutEndOfAnEndedProgram();
    void firmwareIdOwedToAnotherProgramJudgesNothing();
    void requestNeverBegunIsNeverSent();
    void everyLinkOpensTheSameWay_data();
    void everyLinkOpensTheSameWay();
    void stepAskedWhileTheLinkOpensEndsWithIt_data();
    void stepAskedWhileTheLinkOpensEndsWithIt();
    void portLockHeldLockedUnderAnotherNumber_data();
    void portLockHeldLockedUnderAnotherNumber();
    void portLockRemadeWithoutEndIsGivenUpOn();
    void stepsBehindOneThatEndsTheLink_data();
    void stepsBehindOneThatEndsTheLink();
    void serialLibraryLockGoneOnceOpen();
    void unpluggedWhileTheLinkOpensSaysWhy_data();
    void unpluggedWhileTheLinkOpensSaysWhy();
    void uploaderClosedWhileStepsWaitSaysSo();
    void keyReadBeforeBootloaderIsSavedOrSaidLost_data();
    void keyReadBeforeBootloaderIsSavedOrSaidLost();
    void stepAskedAtOnceAfterAReconnectWaitsForItsPong_data();
    void stepAskedAtOnceAfterAReconnectWaitsForItsPong();
    void bootloaderEndsWhenThePortIsOpenedByHand();
    void bootloaderCountsTheRequestsAskedBeforeIt_data();
    void bootloaderCountsTheRequestsAskedBeforeIt();

private:
    FreezeWatchEachTest freezeWatch;
    // The link of `way` begun on `gcu` and ended in this program.
    void endHere(const Way &way, GcuSimulator &gcu, GcuModeLinks &links, const QString &file);
    // The program ends as `way` says: started as a program of its own.
    void endProgram(const Way &way, const QString &file);

    QTemporaryDir home;
    QTemporaryDir settings;
};

// Every window here meets port locks and files others can put anything at:
// one that blocks on such a file fails in words within the tests' bound.
void TestLinkEnds::init()
{
    freezeWatch.start();
}

void TestLinkEnds::cleanup()
{
    freezeWatch.stop();
}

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
        // The command once the device id is answered (the GCU reads nothing from then on).
        QVERIFY(serveFirstCommand(server, firmware));
    } else if (way.link == Link::Uploader) {
        file = uploaderFile(dir, firmware);
        QVERIFY(!file.isEmpty());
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
        QPointer<NewLoaderGUI> loader = openLoader(gui);
        QVERIFY(loader);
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
    // (Output nobody reads is nobody's to check: the GCU's frame shows it.)
    if (!outputPipeBroken(way.how)) {
        QVERIFY2(output.contains(QStringLiteral("Finishing the last ")), qPrintable(program.summary()));
        QVERIFY2(output.contains(QStringLiteral("scenario: ending with the window closed")), qPrintable(program.summary()));
    }
    QVERIFY2(!program.errors().contains(QLatin1String("CRITICAL:")), qPrintable(program.summary()));
}

// The program quits from its window while the GCU, its frame half taken,
// reads nothing for a while: what the program prints as it finishes that
// frame names the GCU's port as every window names a port, a right-to-left
// override in its path (here in the folder of the GCU's links) escaped, so
// that the lines read as they were written.
void TestLinkEnds::finishingNamesItsPortAsShown()
{
    GcuSimulator gcu;
    GcuModeLinks links(gcu, QStringLiteral("SIM0001"), QDir::tempPath() + QStringLiteral("/finish\u202Eing-XXXXXX"));
    QString error;
    QVERIFY2(links.start(&error), qPrintable(error));
    const QString path = links.applicationLink();
    QVERIFY2(path.count(QChar(0x202E)) == 1, qPrintable(path));
    QString shown = path;
    shown.replace(QChar(0x202E), QStringLiteral("\\u202E"));
    bool stalled = false;
    connect(&gcu, &GcuSimulator::commandReceived, this, [&](int kind) {
        if (!stalled && kind == Command::kEraseConfiguration) {
            stalled = true;
            gcu.stallReads(StallMs);
        }
    });
    ScenarioProcess program;
    QVERIFY(program.start(QStringLiteral("segment"), {settings.path(), QStringLiteral("window")}));
    QVERIFY2(program.waitForEnd(PortDrains::LimitMs + 4 * 120000 + 60000), qPrintable(program.summary()));
    QVERIFY2(program.endedNormally(), qPrintable(program.summary()));
    QVERIFY(stalled);
    const QString output = program.output();
    const QRegularExpression finishing(QStringLiteral("Finishing the last \\d+ bytes of the request begun on ")
                                       + QRegularExpression::escape(shown) + QLatin1Char('\n'));
    QVERIFY2(finishing.match(output).hasMatch(), qPrintable(program.summary()));
    QVERIFY2(output.contains(QStringLiteral("Closing underlying port %1 after its last frame\n").arg(shown)),
             qPrintable(program.summary()));
    QVERIFY2(!output.contains(QChar(0x202E)), qPrintable(program.summary()));
}

// Each program, idle with its window up, ends by SIGTERM, SIGINT and SIGHUP
// as by its window: by itself, with code 0. Started with its output going
// to a pipe whose reader has already ended (a `| head` that is done, a
// terminal gone) and Qt writing as it makes the application object (no
// XDG_RUNTIME_DIR, as under sudo or su; every debug line asked for), it
// lives all the same.
void TestLinkEnds::programsEndOnSignals_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("start");
    for (const char *program : {DAZ_SUITE, DAZ_UPLOADER}) {
        const QString path = QString::fromLocal8Bit(program);
        const QString name = QFileInfo(path).fileName();
        for (const int number : {SIGTERM, SIGINT, SIGHUP})
            QTest::addRow("%s %s", qPrintable(name),
                          number == SIGTERM ? "SIGTERM" : number == SIGINT ? "SIGINT" : "SIGHUP")
                << path << number << QString();
        QTest::addRow("%s SIGTERM, its output to an ended pipe, no XDG_RUNTIME_DIR", qPrintable(name))
            << path << int(SIGTERM) << QStringLiteral("no runtime folder");
        QTest::addRow("%s SIGTERM, its output to an ended pipe, every debug line asked for", qPrintable(name))
            << path << int(SIGTERM) << QStringLiteral("debug lines");
    }
}

void TestLinkEnds::programsEndOnSignals()
{
    QFETCH(QString, program);
    QFETCH(int, number);
    QFETCH(QString, start);
    QTemporaryDir programHome;
    QVERIFY(programHome.isValid());
    OutputProcess process(!start.isEmpty());
    QVERIFY(process.ready());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), programHome.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), programHome.path());
    if (start == QLatin1String("no runtime folder"))
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    else if (start == QLatin1String("debug lines"))
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("*.debug=true"));
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(program, QStringList());
    QVERIFY2(process.waitForStarted(WaitBound::ms(30000)), qPrintable(process.errorString()));
    // Up once its window is on the screen.
    const bool found = programWindow(process) != 0;
    QVERIFY2(process.state() == QProcess::Running,
             qPrintable(QStringLiteral("the program ended before its window came up (exit status %1, code %2)")
                            .arg(int(process.exitStatus()))
                            .arg(process.exitCode())));
    QVERIFY2(found, "the program's window did not come up");
    QCOMPARE(::kill(pid_t(process.processId()), number), 0);
    QVERIFY(process.waitForFinished(WaitBound::ms(120000)));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
}

void TestLinkEnds::otherProgramRefusedWhileAFrameIsFinished_data()
{
    QTest::addColumn<bool>("suiteFinishes"); // false: the uploader's program finishes, the suite opens
    QTest::newRow("the firmware loader closed, the uploader's program connects") << true;
    QTest::newRow("the uploader's program closed, the firmware loader connects") << false;
}

// A frame is being finished on the GCU's port (the GCU reads nothing for a
// while) after the window that began it was closed; meanwhile the other
// program of the suite connects to the same GCU. It is refused, in the words
// the finishing program itself would say, until the frame is out; then it
// connects at the first press. The GCU gets the frame whole and nothing else in its middle.
void TestLinkEnds::otherProgramRefusedWhileAFrameIsFinished()
{
    QFETCH(bool, suiteFinishes);
    GcuSimulator gcu;
    GcuModeLinks links(gcu);
    QString error;
    QVERIFY2(links.start(&error, GcuSimulator::Bootloader), qPrintable(error));
    const QString path = links.bootloaderLink();
    // Reads nothing from the frame on, until the test is done: within the bound on finishing it.
    const int stallAt = suiteFinishes ? Command::kGetDeviceId : Command::kAesKey;
    bool stalled = false;
    connect(&gcu, &GcuSimulator::commandReceived, this, [&](int kind) {
        if (!stalled && kind == stallAt) {
            stalled = true;
            gcu.stallReads(10 * PortDrains::LimitMs);
        }
    });
    const FirmwareFile firmware = bigFirmware();
    Sim server;
    QVERIFY(serveFirstCommand(server, firmware));
    QTemporaryDir dir;
    const QString file = uploaderFile(dir, firmware);
    QVERIFY(!file.isEmpty());

    AppManager app(buildGearboxCatalogue(), QString(), nullptr);
    GUI *gui = app.mainWindow();
    gui->show();
    answerBoxes(gui);
    gui->loaderAction->trigger();
    QPointer<NewLoaderGUI> loader = gui->loaderWindow;
    QVERIFY(loader);
    QTRY_COMPARE_WITH_TIMEOUT(loader->link()->ports().size(), 1, 30000);
    // The program that finishes the frame has no link left on the port to
    // disconnect: the opener is told what this program itself says then.
    const QString held = QStringLiteral("the GCU is still taking the last request of the previous connection (up to "
                                        "15 s); try again in a moment");
    const QString otherWindow = QStringLiteral("another window of the suite holds this GCU's port");

    ScenarioProcess program;
    if (suiteFinishes) {
        QVERIFY(program.start(QStringLiteral("opener"), {settings.path()}));
        QVERIFY2(QTest::qWaitFor([&] { return program.output().contains(QLatin1String("scenario: ready")); },
                                 WaitBound::ms(120000)),
                 qPrintable(program.summary()));
        QTest::mouseClick(loader->connectButton, Qt::LeftButton);
        QVERIFY2(firmwareCommandBegun(loader->link()->comPort()), qPrintable(loader->logView->toPlainText()));
        loader->close();
        QTRY_VERIFY_WITH_TIMEOUT(PortDrains::instance().isDraining(path), 30000);
        program.say("connect");
        QVERIFY2(QTest::qWaitFor([&] { return program.output().contains(QLatin1String("scenario: refused"))
                                                || program.output().contains(QLatin1String("scenario: opened")); },
                                 WaitBound::ms(120000)),
                 qPrintable(program.summary()));
        QVERIFY2(!program.output().contains(QLatin1String("scenario: opened")), qPrintable(program.summary()));
        QVERIFY2(program.output().contains(QLatin1String("scenario: refused: ")), qPrintable(program.summary()));
        QVERIFY2(program.output().section(QLatin1String("scenario: refused: "), 1).contains(held),
                 qPrintable(program.summary()));
        QVERIFY2(!program.output().contains(otherWindow), qPrintable(program.summary()));
        QVERIFY(PortDrains::instance().isDraining(path));
        gcu.stallReads(0);
        QTRY_VERIFY_WITH_TIMEOUT(!PortDrains::instance().isDraining(path), 60000);
        program.say("connect");
        QVERIFY2(QTest::qWaitFor([&] { return program.output().contains(QLatin1String("scenario: opened")); },
                                 WaitBound::ms(120000)),
                 qPrintable(program.summary()));
        program.say("quit");
    } else {
        QVERIFY(program.start(QStringLiteral("upload"), {settings.path(), QStringLiteral("window"), file}));
        // The uploader's window is closed and its program finishes the frame.
        QVERIFY2(QTest::qWaitFor([&] { return program.output().contains(QLatin1String("Finishing the last ")); },
                                 WaitBound::ms(4 * 120000)),
                 qPrintable(program.summary()));
        QTest::mouseClick(loader->connectButton, Qt::LeftButton);
        const auto said = [&] { return loader->logView->toPlainText(); };
        QTRY_VERIFY_WITH_TIMEOUT(loader->link()->isPortOpen() || said().contains(QLatin1String("Failed to connect")),
                                 30000);
        QVERIFY2(!loader->link()->isPortOpen(), qPrintable(said()));
        QVERIFY2(said().contains(held), qPrintable(said()));
        QVERIFY2(!said().contains(otherWindow), qPrintable(said()));
        QCOMPARE(program.output().contains(QLatin1String("scenario: the frame is half taken")), true);
        gcu.stallReads(0);
    }
    QVERIFY2(program.waitForEnd(PortDrains::LimitMs + 120000), qPrintable(program.summary()));
    QVERIFY2(program.endedNormally(), qPrintable(program.summary()));
    QVERIFY(stalled);
    QTRY_VERIFY_WITH_TIMEOUT(!gcu.flashWrites().isEmpty(), 60000);
    QCOMPARE(gcu.flashWrites().first(), QByteArray::fromStdString(firmware.commands(0).data()));
    QCOMPARE(gcu.heldBytes(), 0);
    if (!suiteFinishes) {
        // The frame is out: the loader connects at the first press.
        QVERIFY(!loader->link()->isPortOpen());
        QTest::mouseClick(loader->connectButton, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(loader->link()->isPortOpen(), 30000);
        QTest::mouseClick(loader->connectButton, Qt::LeftButton);
    }
}

namespace {

// A lock file as each kind of serial program writes it for process `pid`
// of `program`.
QByteArray lockWritten(const QString &kind, qint64 pid, const QString &program)
{
    if (kind == QLatin1String("serial library"))
        return QByteArray::number(pid) + '\n' + program.toUtf8() + '\n' + QSysInfo::machineHostName().toUtf8() + '\n';
    if (kind == QLatin1String("serial terminal"))
        return QByteArray::number(pid).rightJustified(10, ' ') + '\n';
    if (kind == QLatin1String("terminal naming itself"))
        return QByteArray::number(pid).rightJustified(10, ' ') + " minicom someone\n";
    if (kind == QLatin1String("binary"))
        return QByteArray(reinterpret_cast<const char *>(&pid), 4); // little-endian int, as those tools ran
    return QByteArrayLiteral("Locked by hand, see Bob\n");
}

QStringList lockKinds()
{
    return {QStringLiteral("serial library"), QStringLiteral("serial terminal"),
            QStringLiteral("terminal naming itself"), QStringLiteral("binary")};
}

// The GCU up in its application at its links, and its port's lock path.
struct GcuWithItsLockPath {
    GcuSimulator gcu;
    GcuModeLinks links{gcu};
    QString path;
    QString lockFile;
    // What could not be had; empty once the GCU is up and its lock path known.
    QString unready;

    GcuWithItsLockPath()
    {
        if (!links.start(&unready))
            return;
        path = links.applicationLink();
        lockFile = PortLock::filePath(path);
        if (lockFile.isEmpty())
            unready = QStringLiteral("no lock path for the GCU's port %1").arg(path);
    }
};

// Shows the main window of `app`, its boxes answered (their words in
// `boxes`), and asks it to connect.
GUI *connectInTheMainWindow(AppManager &app, QStringList *boxes)
{
    GUI *gui = app.mainWindow();
    gui->show();
    answerBoxes(gui, boxes);
    gui->connectAction->trigger();
    return gui;
}

// The main window, asked to connect, connects over a lock it took for
// stale: the suite's own lock stands in its place, and is gone again once
// the window disconnects.
void connectedInItsPlace(AppManager &app, GUI *gui, const QStringList &boxes, const QString &lockFile)
{
    QTRY_VERIFY2_WITH_TIMEOUT(AppManager::st.gcuConnected && !app.link()->userSegmentCheckPending(),
                              qPrintable(boxes.join(QLatin1Char('\n'))), 30000);
    QFile lock(lockFile);
    QVERIFY(lock.open(QIODevice::ReadOnly));
    QCOMPARE(lock.readLine(), QByteArray::number(QCoreApplication::applicationPid()) + '\n');
    lock.close();
    gui->connectAction->trigger();
    QVERIFY(!AppManager::st.gcuConnected);
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(lockFile), 30000);
}

// Connect in each of the suite's three windows (the main window, the
// firmware loader's "Connect to server", the offline uploader) while the
// port's lock keeps the suite off: each keeps answering, says `words` in
// the same sentence, names no window of the suite and opens no port.
void connectRefusedInEveryWindow(const QString &words)
{
    AppManager app(buildGearboxCatalogue(), QString(), nullptr);
    QStringList boxes;
    GUI *gui = connectInTheMainWindow(app, &boxes);
    QTRY_VERIFY_WITH_TIMEOUT(!boxes.isEmpty(), 30000);
    QCOMPARE(app.link()->linkState(), 0);
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes.first().startsWith(QStringLiteral("Connect to GCU|Failed to connect to GCU, please try again|")),
             qPrintable(boxes.first()));
    QVERIFY2(boxes.first().contains(words), qPrintable(boxes.first()));

    gui->loaderAction->trigger();
    QPointer<NewLoaderGUI> loader = gui->loaderWindow;
    QVERIFY(loader);
    UploaderApp uploader;
    uploader.show();
    QTRY_COMPARE_WITH_TIMEOUT(loader->link()->ports().size(), 1, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(uploader.link()->ports().size(), 1, 30000);
    QTest::mouseClick(loader->connectButton, Qt::LeftButton);
    QTest::mouseClick(uploader.pushButton_2, Qt::LeftButton);
    const QString sentence = QStringLiteral("Failed to connect: ") + words;
    for (QPlainTextEdit *log : {loader->logView, uploader.plainTextEdit_2}) {
        QTRY_VERIFY2_WITH_TIMEOUT(log->toPlainText().contains(sentence), qPrintable(log->toPlainText()), 30000);
        QVERIFY2(!log->toPlainText().contains(QStringLiteral("window of the suite")), qPrintable(log->toPlainText()));
        QVERIFY2(!log->toPlainText().contains(QStringLiteral("Permission error")), qPrintable(log->toPlainText()));
    }
    QVERIFY(!loader->link()->isPortOpen());
    QVERIFY(!uploader.link()->isPortOpen());
    QVERIFY(!boxes.join(QLatin1Char('\n')).contains(QStringLiteral("Permission error")));
}

// The held-port words of the suite, for another program that holds the lock.
QString heldByProgram(qint64 pid)
{
    return QStringLiteral("another program (sleep, process %1) holds this GCU's port: close it there").arg(pid);
}

} // namespace

void TestLinkEnds::portHeldByAProgramNotOfTheSuite_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("replaced");
    for (const QString &kind : lockKinds())
        QTest::addRow("%s lock", qPrintable(kind)) << kind << false;
    for (const QString &kind : {QStringLiteral("serial library"), QStringLiteral("serial terminal")})
        QTest::addRow("%s lock, the program's file replaced while it runs", qPrintable(kind)) << kind << true;
    QTest::addRow("a lock file that is no lock") << QStringLiteral("no lock") << false;
}

// Another program (no window of the suite) holds the GCU's port lock,
// written as that kind of program writes it. Each of the suite's three
// windows says so in the same words, naming it, none sends the user to a
// window of the suite, and the lock is left as it was written. A lock file
// that names no process is named, with what to do.
void TestLinkEnds::portHeldByAProgramNotOfTheSuite()
{
    QFETCH(QString, kind);
    QFETCH(bool, replaced);
    GcuSimulator gcu;
    GcuModeLinks links(gcu);
    QString error;
    QVERIFY2(links.start(&error), qPrintable(error));
    const QString path = links.applicationLink();
    QProcess other;
    QString sleeper = QStandardPaths::findExecutable(QStringLiteral("sleep"));
    QVERIFY(!sleeper.isEmpty());
    QTemporaryDir programs;
    QVERIFY(programs.isValid());
    const QString lockFile = PortLock::filePath(path);
    QVERIFY(!lockFile.isEmpty());
    if (replaced) {
        // Its own copy, which a new build replaces while it runs. It holds
        // the lock file as the serial library does, locked (flock) so that
        // the library cannot clear it, as a program of the suite would.
        const QString copy = programs.filePath(QStringLiteral("sleep"));
        QVERIFY(QFile::copy(sleeper, copy));
        QVERIFY(QFile::setPermissions(copy, QFile::permissions(copy) | QFileDevice::ExeOwner));
        sleeper = copy;
        other.start(QStringLiteral("sh"), {QStringLiteral("-c"),
                                           QStringLiteral("exec 9<>\"$0\" && flock -x 9 && exec \"$1\" 600"),
                                           lockFile, sleeper});
        QVERIFY(other.waitForStarted(WaitBound::ms(30000)));
        const QString exe = QStringLiteral("/proc/%1/exe").arg(other.processId());
        QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(exe).symLinkTarget(), QFileInfo(sleeper).canonicalFilePath(), 30000);
        const QString newer = programs.filePath(QStringLiteral("sleep.new"));
        QVERIFY(QFile::copy(QStandardPaths::findExecutable(QStringLiteral("sleep")), newer));
        QVERIFY(::rename(QFile::encodeName(newer).constData(), QFile::encodeName(sleeper).constData()) == 0);
    } else {
        other.start(sleeper, {QStringLiteral("600")});
        QVERIFY(other.waitForStarted(WaitBound::ms(30000)));
    }
    // The serial library names the program as the system shows it, the
    // mark of a replaced file included.
    const QByteArray written = lockWritten(kind, other.processId(),
                                           QFileInfo(QFileInfo(sleeper).canonicalFilePath()).fileName()
                                               + (replaced ? QStringLiteral(" (deleted)") : QString()));
    QFile lock(lockFile);
    QVERIFY(lock.open(QIODevice::WriteOnly | (replaced ? QIODevice::Truncate : QIODevice::NewOnly)));
    lock.write(written);
    lock.close();
    const auto cleanUp = qScopeGuard([&] {
        QFile::remove(lockFile);
        other.kill();
        other.waitForFinished(WaitBound::ms(10000));
    });
    const QString words = kind == QLatin1String("no lock")
                              ? QStringLiteral("this GCU's port is locked by the file %1, which names no running "
                                               "program the suite can find: if no other program uses the GCU, delete "
                                               "that file, then connect again")
                                    .arg(lockFile)
                              : heldByProgram(other.processId());

    connectRefusedInEveryWindow(words);
    if (QTest::currentTestFailed())
        return;
    // The other program's lock is its own: the suite wrote nothing in it.
    QVERIFY(lock.open(QIODevice::ReadOnly));
    QCOMPARE(lock.readAll(), written);
}

void TestLinkEnds::lockOfAnEndedProgram_data()
{
    QTest::addColumn<QString>("kind");
    // False: the main window connects, the stale lock cleared as it always was.
    QTest::addColumn<bool>("refused");
    QTest::newRow("serial library lock") << QStringLiteral("serial library") << false;
    QTest::newRow("serial terminal lock") << QStringLiteral("serial terminal") << false;
    // Formats the serial library cannot read: it keeps them a while, and the
    // suite deletes no other program's file.
    QTest::newRow("terminal naming itself lock") << QStringLiteral("terminal naming itself") << true;
    QTest::newRow("binary lock") << QStringLiteral("binary") << true;
}

// The program that wrote the lock has ended. A lock the serial library
// reads is cleared as stale and the main window connects; one it cannot
// read is named, with what to do, and left as it was.
void TestLinkEnds::lockOfAnEndedProgram()
{
    QFETCH(QString, kind);
    QFETCH(bool, refused);
    GcuWithItsLockPath gcu;
    QVERIFY2(gcu.unready.isEmpty(), qPrintable(gcu.unready));
    const QString &lockFile = gcu.lockFile;
    const qint64 gone = endedProcessId();
    QVERIFY(gone > 0);
    const QByteArray written = lockWritten(kind, gone, QStringLiteral("sleep"));
    QFile lock(lockFile);
    QVERIFY(lock.open(QIODevice::WriteOnly | QIODevice::NewOnly));
    lock.write(written);
    lock.close();
    const auto cleanUp = qScopeGuard([&] {
        if (refused)
            QFile::remove(lockFile);
    });

    AppManager app(buildGearboxCatalogue(), QString(), nullptr);
    QStringList boxes;
    GUI *gui = connectInTheMainWindow(app, &boxes);
    if (!refused) {
        connectedInItsPlace(app, gui, boxes, lockFile);
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(!boxes.isEmpty(), 30000);
    QCOMPARE(app.link()->linkState(), 0);
    QVERIFY2(boxes.first().contains(QStringLiteral("this GCU's port is locked by the file %1, which names no running "
                                                   "program the suite can find: if no other program uses the GCU, "
                                                   "delete that file, then connect again")
                                        .arg(lockFile)),
             qPrintable(boxes.first()));
    QVERIFY(lock.open(QIODevice::ReadOnly));
    QCOMPARE(lock.readAll(), written);
}

void TestLinkEnds::lockNobodyHoldsIsTakenOver_data()
{
    // How the lock was left: "empty", or written in that format naming this
    // very process.
    QTest::addColumn<QString>("kind");
    // Made, and never written, by a program that lost the lock in a race or
    // ended meanwhile: past the moment a maker writes its lock in, well
    // within the time the serial library keeps a lock it cannot read.
    QTest::newRow("left empty 10 s ago") << QStringLiteral("empty");
    // Left by an earlier program whose process number this one has now.
    QTest::newRow("serial library lock naming this very process") << QStringLiteral("serial library");
    QTest::newRow("serial terminal lock naming this very process") << QStringLiteral("serial terminal");
}

// A lock at the GCU's port that no program holds: no program holds it
// locked, and it names no other running process. The main window connects
// over it (the lock cleared, the suite's own made in its place), and the
// suite's lock is gone again once it disconnects.
void TestLinkEnds::lockNobodyHoldsIsTakenOver()
{
    QFETCH(QString, kind);
    GcuWithItsLockPath gcu;
    QVERIFY2(gcu.unready.isEmpty(), qPrintable(gcu.unready));
    const QString &lockFile = gcu.lockFile;
    const QByteArray self = QByteArray::number(QCoreApplication::applicationPid());
    const QByteArray written = kind == QLatin1String("empty")
                                   ? QByteArray()
                                   : lockWritten(kind, QCoreApplication::applicationPid(),
                                                 QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    QFile lock(lockFile);
    QVERIFY(lock.open(QIODevice::WriteOnly | QIODevice::NewOnly));
    QCOMPARE(lock.write(written), qint64(written.size()));
    QVERIFY(lock.flush());
    if (written.isEmpty())
        QVERIFY(lock.setFileTime(QDateTime::currentDateTime().addSecs(-10), QFileDevice::FileModificationTime));
    lock.close();
    const auto cleanUp = qScopeGuard([&] { QFile::remove(lockFile); });

    AppManager app(buildGearboxCatalogue(), QString(), nullptr);
    QStringList boxes;
    GUI *gui = connectInTheMainWindow(app, &boxes);
    QTRY_VERIFY_WITH_TIMEOUT(AppManager::st.gcuConnected || !boxes.isEmpty(), 30000);
    QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join(QLatin1Char('\n'))));
    QTRY_VERIFY_WITH_TIMEOUT(!app.link()->userSegmentCheckPending(), 30000);
    // The suite's own lock stands in its place.
    QVERIFY(lock.open(QIODevice::ReadOnly));
    const QByteArray now = lock.readAll();
    lock.close();
    QVERIFY2(now.startsWith(self + '\n') && now != written, now.constData());
    gui->connectAction->trigger();
    QVERIFY(!AppManager::st.gcuConnected);
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(lockFile), 30000);
}

void TestLinkEnds::closeLeavesALockMadeInItsPlace_data()
{
    QTest::addColumn<QString>("window");
    QTest::newRow("main window") << QStringLiteral("main window");
    QTest::newRow("offline uploader") << QStringLiteral("offline uploader");
}

// While a window holds the GCU's port, the suite's lock is removed (by hand,
// or by a program that cleans the lock folder) and another program makes its
// own at that name. Disconnect lets the suite's lock go without touching the
// other program's: that one stands as it was made, and the port is left to
// its holder.
void TestLinkEnds::closeLeavesALockMadeInItsPlace()
{
    QFETCH(QString, window);
    GcuWithItsLockPath gcu;
    QVERIFY2(gcu.unready.isEmpty(), qPrintable(gcu.unready));
    const QString &lockFile = gcu.lockFile;
    QProcess other;
    int ours = -1;
    const auto cleanUp = qScopeGuard([&] {
        if (ours >= 0)
            ::close(ours);
        other.kill();
        other.waitForFinished(WaitBound::ms(30000));
        QFile::remove(lockFile);
    });
    AppManager app(buildGearboxCatalogue(), QString(), nullptr);
    QStringList boxes;
    GUI *gui = nullptr;
    std::unique_ptr<UploaderApp> uploader;
    if (window == QLatin1String("main window")) {
        gui = connectInTheMainWindow(app, &boxes);
        QTRY_VERIFY_WITH_TIMEOUT(AppManager::st.gcuConnected || !boxes.isEmpty(), 30000);
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join(QLatin1Char('\n'))));
        QTRY_VERIFY_WITH_TIMEOUT(!app.link()->userSegmentCheckPending(), 30000);
    } else {
        uploader = std::make_unique<UploaderApp>();
        uploader->show();
        QTRY_COMPARE_WITH_TIMEOUT(uploader->link()->ports().size(), 1, 30000);
        QTest::mouseClick(uploader->pushButton_2, Qt::LeftButton);
        QTRY_VERIFY2_WITH_TIMEOUT(uploader->link()->isPortOpen(), qPrintable(uploader->plainTextEdit_2->toPlainText()),
                                  30000);
    }
    // The suite's lock, kept open here to see when the suite lets it go.
    ours = ::open(QFile::encodeName(lockFile).constData(), O_RDONLY | O_CLOEXEC);
    QVERIFY(ours >= 0);
    QFile lock(lockFile);
    QVERIFY(lock.open(QIODevice::ReadOnly));
    QVERIFY(lock.readLine() == QByteArray::number(QCoreApplication::applicationPid()) + '\n');
    lock.close();
    QVERIFY(::flock(ours, LOCK_EX | LOCK_NB) != 0);
    QVERIFY(::unlink(QFile::encodeName(lockFile).constData()) == 0);
    other.start(QStandardPaths::findExecutable(QStringLiteral("sleep")), {QStringLiteral("600")});
    QVERIFY(other.waitForStarted(WaitBound::ms(30000)));
    const QByteArray written = lockWritten(QStringLiteral("serial terminal"), other.processId(), QString());
    QVERIFY(lock.open(QIODevice::WriteOnly | QIODevice::NewOnly));
    QCOMPARE(lock.write(written), qint64(written.size()));
    lock.close();
    struct stat made {};
    QVERIFY(::stat(QFile::encodeName(lockFile).constData(), &made) == 0);

    if (gui) {
        gui->connectAction->trigger();
        QVERIFY(!AppManager::st.gcuConnected);
    } else {
        QTest::mouseClick(uploader->pushButton_2, Qt::LeftButton);
        QVERIFY(!uploader->link()->isPortOpen());
    }
    QVERIFY2(WaitBound::until([ours] { return ::flock(ours, LOCK_EX | LOCK_NB) == 0; }, 30000),
             "the suite never let its lock go");
    struct stat after {};
    QVERIFY2(::stat(QFile::encodeName(lockFile).constData(), &after) == 0 && after.st_ino == made.st_ino,
             "the lock another program made in the place of the suite's was removed as the port closed");
    QVERIFY(lock.open(QIODevice::ReadOnly));
    QCOMPARE(lock.readAll(), written);
    lock.close();
    QCOMPARE(PortOpenFailure::heldByLock(gcu.path), heldByProgram(other.processId()));
}

void TestLinkEnds::lockPathNoProgramCanHold_data()
{
    QTest::addColumn<QString>("shape");
    // What the suite calls it.
    QTest::addColumn<QString>("what");
    // False: the lock file itself; true: the second file the serial library
    // takes before it clears a stale lock, beside a stale lock.
    QTest::addColumn<bool>("clearing");
    QTest::newRow("named pipe") << QStringLiteral("pipe") << QStringLiteral("a named pipe (FIFO)") << false;
    QTest::newRow("link to a named pipe") << QStringLiteral("link to pipe") << QStringLiteral("a symbolic link") << false;
    QTest::newRow("dangling link") << QStringLiteral("dangling link") << QStringLiteral("a symbolic link to nothing")
                                   << false;
    QTest::newRow("named pipe beside a stale lock") << QStringLiteral("pipe") << QStringLiteral("a named pipe (FIFO)")
                                                    << true;
}

// Every user can write the lock folder. Where the GCU port's lock file goes
// stands something no program can hold as a lock: a named pipe (opening it
// to read blocks until some program writes to it), a link to one, a link to
// nothing. None of the three windows opens it (the pipe's watch tells) or
// the port past it: each keeps answering and says what stands there, and
// it is left as it is.
void TestLinkEnds::lockPathNoProgramCanHold()
{
    QFETCH(QString, shape);
    QFETCH(QString, what);
    QFETCH(bool, clearing);
    GcuWithItsLockPath gcu;
    QVERIFY2(gcu.unready.isEmpty(), qPrintable(gcu.unready));
    const QString &lockFile = gcu.lockFile;
    QTemporaryDir elsewhere;
    QVERIFY(elsewhere.isValid());
    const QString strange = clearing ? lockFile + QStringLiteral(".rmlock") : lockFile;
    std::unique_ptr<PipeFile> pipe;
    QByteArray stale;
    if (clearing) {
        // A serial library's lock of a program that has ended.
        const qint64 gone = endedProcessId();
        QVERIFY(gone > 0);
        stale = lockWritten(QStringLiteral("serial library"), gone, QStringLiteral("sleep"));
        QFile lock(lockFile);
        QVERIFY(lock.open(QIODevice::WriteOnly | QIODevice::NewOnly));
        lock.write(stale);
    }
    if (shape == QLatin1String("pipe")) {
        pipe = std::make_unique<PipeFile>(strange);
    } else if (shape == QLatin1String("link to pipe")) {
        pipe = std::make_unique<PipeFile>(elsewhere.filePath(QStringLiteral("pipe")));
        QVERIFY(QFile::link(elsewhere.filePath(QStringLiteral("pipe")), strange));
    } else {
        QVERIFY(QFile::link(elsewhere.filePath(QStringLiteral("nothing")), strange));
    }
    QVERIFY(!pipe || pipe->made());
    const auto cleanUp = qScopeGuard([&] {
        ::unlink(QFile::encodeName(strange).constData());
        if (clearing)
            QFile::remove(lockFile);
    });
    const QString words = QStringLiteral("this GCU's port cannot be locked: its lock file %1 is %2, which no program "
                                         "can hold as a lock and the suite does not open: if no other program uses "
                                         "the GCU, delete it, then connect again")
                              .arg(strange, what);

    connectRefusedInEveryWindow(words);
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(!pipe || !pipe->opened(), "a window opened the named pipe");
    // Left as it stands, and so is the stale lock beside it.
    QVERIFY(QFileInfo(strange).isSymLink() == (shape != QLatin1String("pipe")));
    if (clearing) {
        QFile lock(lockFile);
        QVERIFY(lock.open(QIODevice::ReadOnly));
        QCOMPARE(lock.readAll(), stale);
    }
}

namespace {

// The peak of memory this process has held so far, in kilobytes.
qint64 memoryPeakKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// The peak counted afresh from here on: the system keeps one for the whole
// process, which an earlier test may have raised.
bool resetMemoryPeak()
{
    QFile counts(QStringLiteral("/proc/self/clear_refs"));
    return counts.open(QIODevice::WriteOnly) && counts.write("5") == 1;
}

// The GCU's links up, its port's lock path, and the number of a program
// that has ended; false when one of them cannot be had.
bool readyWithAnEndedProgram(GcuModeLinks &links, QString *lockFile, qint64 *gone)
{
    QString error;
    if (!links.start(&error)) {
        qWarning("%s", qPrintable(error));
        return false;
    }
    *lockFile = PortLock::filePath(links.applicationLink());
    *gone = endedProcessId();
    return !lockFile->isEmpty() && *gone > 0;
}

// What the window's Connect itself cost, from the press to its return (the
// port opened or refused; the GCU's answer comes later, from the event loop).
struct ConnectCost {
    std::unique_ptr<ThreadWork> work;
    // Read from files and the like meanwhile, by whatever library.
    qint64 bytesRead = -1;

    void start()
    {
        m_readBefore = bytesReadSoFar();
        work = std::make_unique<ThreadWork>();
    }
    void done()
    {
        work->done();
        const qint64 after = bytesReadSoFar();
        bytesRead = m_readBefore >= 0 && after >= 0 ? after - m_readBefore : -1;
    }

private:
    qint64 m_readBefore = -1;
};

// The GCU's links up, and the serial library's lock of a program that has
// ended at its port's lock path, removed again at the end.
struct StaleLockAtThePort {
    GcuSimulator gcu;
    GcuModeLinks links{gcu};
    QString lockFile;
    qint64 gone = 0;

    bool ready()
    {
        if (!readyWithAnEndedProgram(links, &lockFile, &gone))
            return false;
        QFile lock(lockFile);
        const QByteArray written = lockWritten(QStringLiteral("serial library"), gone, QStringLiteral("sleep"));
        return lock.open(QIODevice::WriteOnly | QIODevice::NewOnly) && lock.write(written) == written.size();
    }
    ~StaleLockAtThePort()
    {
        if (!lockFile.isEmpty())
            ::unlink(QFile::encodeName(lockFile).constData());
    }
};

// Connect in the main window or in the offline uploader; true once the
// window has answered: connected, or said why not (in `said`).
bool connectIn(const QString &window, QString *said, ConnectCost *cost = nullptr)
{
    if (window == QLatin1String("main window")) {
        AppManager app(buildGearboxCatalogue(), QString(), nullptr);
        GUI *gui = app.mainWindow();
        gui->show();
        QStringList boxes;
        answerBoxes(gui, &boxes);
        if (cost)
            cost->start();
        gui->connectAction->trigger();
        if (cost)
            cost->done();
        const bool answered = QTest::qWaitFor([&] { return AppManager::st.gcuConnected || !boxes.isEmpty(); },
                                              WaitBound::ms(30000));
        *said = boxes.join(QLatin1Char('\n'));
        // Disconnected again, for the next test.
        if (AppManager::st.gcuConnected) {
            gui->connectAction->trigger();
            if (!QTest::qWaitFor([] { return !AppManager::st.gcuConnected; }, WaitBound::ms(30000)))
                *said += QStringLiteral("\nthe main window did not disconnect");
        }
        return answered;
    }
    UploaderApp uploader;
    uploader.show();
    if (!QTest::qWaitFor([&] { return uploader.link()->ports().size() == 1; }, WaitBound::ms(30000)))
        return false;
    if (cost)
        cost->start();
    QTest::mouseClick(uploader.pushButton_2, Qt::LeftButton);
    if (cost)
        cost->done();
    const bool answered = QTest::qWaitFor([&] {
        return uploader.link()->isPortOpen()
               || uploader.plainTextEdit_2->toPlainText().contains(QStringLiteral("Failed to connect"));
    }, WaitBound::ms(30000));
    *said = uploader.plainTextEdit_2->toPlainText();
    return answered;
}

} // namespace

void TestLinkEnds::lockSwappedForAPipeAfterTheLook_data()
{
    QTest::addColumn<QString>("window");
    QTest::newRow("main window") << QStringLiteral("main window");
    QTest::newRow("uploader") << QStringLiteral("uploader");
}

// A lock of a program that has ended stands at the port's lock path, which
// every local user can write; another program watches it and, the moment
// the suite closes it after reading it, renames a named pipe over it.
// Nothing opens the pipe (a blocking open of it would hold the window's
// thread, and the signals that end the program, for good): the window
// answers, connected or saying why not.
void TestLinkEnds::lockSwappedForAPipeAfterTheLook()
{
    QFETCH(QString, window);
    StaleLockAtThePort port;
    QVERIFY(port.ready());
    const QString &lockFile = port.lockFile;
    SwapAfterLook other(lockFile);
    QVERIFY(other.ready());

    QString said;
    const bool answered = connectIn(window, &said);
    QVERIFY2(!other.opened(), "a window opened the named pipe put at the port's lock path");
    QVERIFY2(answered, qPrintable(said));
    // What the window said, when it did not connect, is what stands there.
    if (!said.contains(QStringLiteral("Failed to connect")))
        return;
    QVERIFY2(said.contains(QStringLiteral("its lock file %1 is a named pipe (FIFO)").arg(lockFile)), qPrintable(said));
}

void TestLinkEnds::programAnswersWithItsLockSwappedForAPipe_data()
{
    QTest::addColumn<QString>("program");
    // The keys a user asks Connect with, the window having the focus.
    QTest::addColumn<QStringList>("connect");
    QTest::newRow("daz-suite") << QStringLiteral(DAZ_SUITE) << QStringList{QStringLiteral("shift+c")};
    // The GCU box has the focus first (the window shows no Refresh), the
    // Connect button comes next.
    QTest::newRow("daz-uploader") << QStringLiteral(DAZ_UPLOADER)
                                  << QStringList{QStringLiteral("Tab"), QStringLiteral("space")};
}

// The same road, walked by the programs as a user starts them, each a process
// of its own: a lock of a program that has ended at the port's lock path,
// a named pipe renamed over it by another program the moment the program
// closes it after reading it, and nobody ever writing to that pipe. Asked to
// Connect from the keyboard, the program's window goes on answering the
// desktop's ping, SIGTERM ends the program by itself, and the pipe was never
// opened. (A window thread held on the pipe answers nothing and ends on no
// signal: each is said in words once the tests' bound has passed.)
void TestLinkEnds::programAnswersWithItsLockSwappedForAPipe()
{
    QFETCH(QString, program);
    QFETCH(QStringList, connect);
    const QString name = QFileInfo(program).fileName();
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty(),
             "xdotool is not installed (apt-get install xdotool): the test asks through the X server");
    WindowAnswers desktop;
    QVERIFY2(desktop.ready(), "the X server cannot carry a ping to a window");
    StaleLockAtThePort port;
    QVERIFY(port.ready());
    const QString &lockFile = port.lockFile;
    SwapAfterLook other(lockFile, SwapAfterLook::Reader::Held);
    QVERIFY(other.ready());

    QTemporaryDir programHome;
    QVERIFY(programHome.isValid());
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), programHome.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), programHome.path());
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, QStringList());
    QVERIFY2(process.waitForStarted(WaitBound::ms(30000)), qPrintable(process.errorString()));
    const auto ended = qScopeGuard([&] {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(WaitBound::ms(30000));
        }
    });
    QByteArray output;
    const auto said = [&] {
        output += process.readAll();
        return QString::fromLocal8Bit(output.right(3000));
    };
    const quint32 window = programWindow(process);
    QVERIFY2(window != 0, qPrintable(name + QStringLiteral("'s window did not come up\n") + said()));
    QVERIFY2(xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(window)}),
             "the program's window could not be given the focus");

    // Connect, as often as it takes the program to have its GCU listed and
    // look at the lock (a press before does nothing): each look is followed
    // by the swap. The presses come at a user's pace, the wait is the bound.
    QElapsedTimer sincePress;
    const bool looked = WaitBound::until([&] {
        if (other.swapped() || process.state() != QProcess::Running)
            return other.swapped();
        if (!sincePress.isValid() || sincePress.elapsed() > 5000) {
            xdotool(QStringList{QStringLiteral("key"), QStringLiteral("--clearmodifiers")} + connect);
            sincePress.start();
        }
        return false;
    });
    QVERIFY2(looked, qPrintable(name + QStringLiteral(" never looked at the port's lock\n") + said()));

    const bool answered = desktop.answers(window);
    QCOMPARE(::kill(pid_t(process.processId()), SIGTERM), 0);
    const bool endedBySignal = QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; },
                                               WaitBound::ms());
    // Each thing that went wrong, said together.
    QStringList faults;
    if (!answered)
        faults << name + QStringLiteral("'s window did not answer after Connect, within the tests' bound: its thread is "
                                        "held");
    if (!endedBySignal)
        faults << QStringLiteral("SIGTERM did not end %1 within the tests' bound").arg(name);
    else if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        faults << QStringLiteral("%1 ended by SIGTERM with status %2, code %3")
                      .arg(name)
                      .arg(int(process.exitStatus()))
                      .arg(process.exitCode());
    if (other.opened())
        faults << name + QStringLiteral(" opened the named pipe put at the port's lock path");
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; ")) + QLatin1Char('\n') + said()));
}

void TestLinkEnds::lockWithoutEndOfAnEndedProgram_data()
{
    lockSwappedForAPipeAfterTheLook_data();
}

// A lock of a program that has ended whose second line never ends: a
// sparse file of 2 GB. It is judged on its first kilobytes and cleared, the
// port opens, and nothing reads it whole: neither the bytes read, the
// memory, nor the work and the waiting of the window's Connect grow with it.
void TestLinkEnds::lockWithoutEndOfAnEndedProgram()
{
    QFETCH(QString, window);
    GcuSimulator gcu;
    GcuModeLinks links(gcu);
    QString lockFile;
    qint64 gone = 0;
    QVERIFY(readyWithAnEndedProgram(links, &lockFile, &gone));
    constexpr qint64 Size = qint64(2) * 1024 * 1024 * 1024;
    {
        QFile lock(lockFile);
        QVERIFY(lock.open(QIODevice::WriteOnly | QIODevice::NewOnly));
        lock.write(QByteArray::number(gone) + "\nsleep");
        QVERIFY(lock.resize(Size));
    }
    const auto cleanUp = qScopeGuard([&] { ::unlink(QFile::encodeName(lockFile).constData()); });
    QVERIFY(resetMemoryPeak());
    const qint64 peakBefore = memoryPeakKb();
    QVERIFY(peakBefore > 0);
    QVERIFY(bytesReadSoFar() >= 0);
    ConnectCost cost;
    QString said;
    QVERIFY2(connectIn(window, &said, &cost), qPrintable(said));
    QVERIFY2(!said.contains(QStringLiteral("Failed to connect")), qPrintable(said));
    // Far below the gigabytes of the file, far above what a window takes.
    constexpr qint64 HeldAtMostKb = 512 * 1024;
    QVERIFY2(memoryPeakKb() - peakBefore < HeldAtMostKb,
             qPrintable(QStringLiteral("the Connect held %1 MB more").arg((memoryPeakKb() - peakBefore) / 1024)));
    // A lock's lines are a few dozen bytes: the Connect reads kilobytes of
    // it (and of the system's own files), never the file's gigabytes.
    constexpr qint64 ReadAtMost = 1024 * 1024;
    QVERIFY2(cost.bytesRead >= 0 && cost.bytesRead < ReadAtMost,
             qPrintable(QStringLiteral("the Connect read %1 bytes").arg(cost.bytesRead)));
    // Within a second of work, and no second of waiting: whatever a busy
    // machine makes the thread stand ready for counts in neither.
    QVERIFY2(cost.work->known(), qPrintable(cost.work->said()));
    QVERIFY2(cost.work->cpuMs() <= 1000 && cost.work->waitedMs() < 1000,
             qPrintable(QStringLiteral("the Connect took ") + cost.work->said()));
    // Cleared: no file of that size is left.
    QVERIFY(QFileInfo(lockFile).size() < Size);
}

// The offline uploader, a program of its own, asks an application-mode GCU
// for its firmware id and ends before the late answer comes; the GCU's
// firmware is changed meanwhile. The main window's Connect gets that answer
// first, owed to a program no record of this one knows of: it judges the
// firmware the GCU reports to its own request, each time it is pressed.
void TestLinkEnds::firmwareIdOwedToAnotherProgramJudgesNothing()
{
    GcuSimulator gcu;
    GcuModeLinks links(gcu);
    QString error;
    QVERIFY2(links.start(&error), qPrintable(error));
    // Late past the other program's end: released once the suite has asked.
    gcu.setDelay(Command::kGetFirmwareId, 600000);
    QSettings uploaderSettings(QStringLiteral("Rod-Udaviz"), QStringLiteral("Uploader"));
    uploaderSettings.setValue(QStringLiteral("ui/offlineLoader"), true);
    uploaderSettings.sync();
    ScenarioProcess program;
    QVERIFY(program.start(QStringLiteral("asker"), {settings.path()}));
    QVERIFY2(program.waitForEnd(120000), qPrintable(program.summary()));
    QVERIFY2(program.endedNormally(), qPrintable(program.summary()));
    QVERIFY(gcu.receivedKinds().contains(Command::kGetFirmwareId));
    QCOMPARE(gcu.lateAnswersPending(), 1);
    gcu.setDelay(Command::kGetFirmwareId, 0);
    gcu.setFirmwareVersion(0x100, 0xA00); // an update the suite refuses

    AppManager app(buildGearboxCatalogue(), QString(), nullptr);
    GUI *gui = app.mainWindow();
    gui->show();
    QStringList said;
    answerBoxes(gui, &said);
    app.link()->setFirmwareIdTimeout(60000);
    const QString refused = QStringLiteral("Wrong firmware|Wrong firmware version!\n\nPlease download latest suite|"
                                           "Firmware found on the GCU: 1.0.10");
    for (int press = 0; press < 2; ++press) {
        said.clear();
        const int asked = gcu.transcript().size();
        gui->connectAction->trigger();
        QVERIFY(QTest::qWaitFor([&] { return gcu.transcript().size() >= asked + 2; }, WaitBound::ms(30000)));
        gcu.releaseLateAnswers();
        QTRY_VERIFY_WITH_TIMEOUT(!said.isEmpty(), 30000);
        QCOMPARE(said, QStringList{refused});
        QCOMPARE(app.link()->linkState(), 0);
        QVERIFY(!AppManager::st.gcuConnected);
        QTest::qWait(100);
        // Nothing a connection starts reached the refused GCU.
        QStringList sent;
        for (const Command &c : gcu.transcript().mid(asked))
            sent << GcuSimulator::describe(c);
        QCOMPARE(gcu.receivedKinds().mid(asked, 2), QList<int>({Command::kPing, Command::kGetFirmwareId}));
        for (int started : {Command::kMapTunerStart, Command::kReadConfiguration})
            QVERIFY2(!gcu.receivedKinds().mid(asked).contains(started), qPrintable(sent.join(QLatin1Char('\n'))));
    }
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

void TestLinkEnds::everyLinkOpensTheSameWay_data()
{
    QTest::addColumn<int>("link");
    QTest::addColumn<QString>("fault");
    const QList<QPair<Link, QString>> windows = {{Link::Main, QStringLiteral("main window Connect")},
                                                 {Link::Firmware, QStringLiteral("Firmware loader")},
                                                 {Link::Uploader, QStringLiteral("offline uploader")}};
    // What the GCU does as the link opens.
    const QStringList faults = {QStringLiteral("the rest of an ended link's answer still arrives in pieces"),
                                QStringLiteral("the rest of an ended link's answer reads as a frame into the pong"),
                                QStringLiteral("the first pong misnumbered"),
                                QStringLiteral("pings ignored for 300 ms"),
                                QStringLiteral("no ping answered")};
    for (const auto &window : windows)
        for (const QString &fault : faults)
            QTest::newRow(qPrintable(window.second + QStringLiteral(": ") + fault)) << int(window.first) << fault;
}

// Every link opens by one procedure, whatever window opens it: its own
// answers are those after a pong to one of its pings, found in a stream
// that may begin inside an answer owed to an ended link, a lost first pong
// made good by the next ping. A GCU that answers no ping within the bound
// is refused with the same words in every window, and nothing the update
// server or an upload has for it is written to it.
void TestLinkEnds::everyLinkOpensTheSameWay()
{
    QFETCH(int, link);
    QFETCH(QString, fault);
    const Link window = Link(link);
    const bool rest = fault.startsWith(QLatin1String("the rest"));
    const bool refused = fault == QLatin1String("no ping answered");
    GcuSimulator gcu;
    GcuModeLinks links(gcu);
    QString error;
    // The firmware windows meet the GCU in its bootloader, as for an update.
    const GcuSimulator::Mode mode = window == Link::Main ? GcuSimulator::Application : GcuSimulator::Bootloader;
    QVERIFY2(links.start(&error, mode), qPrintable(error));
    const QString path = mode == GcuSimulator::Application ? links.applicationLink() : links.bootloaderLink();
    // "1.2.34" in the firmware windows' words (the main window's GCU keeps
    // a firmware it accepts).
    if (window != Link::Main)
        gcu.setFirmwareVersion(0x102, 0x304, 0);
    // The words for a GCU that answers no ping, the same in every window:
    // the bound of the main link, stretched (four bounds at most) only by
    // answers the GCU sent before (the main link's firmware id, asked
    // behind its first ping).
    const QRegularExpression words(
        QStringLiteral("%1: the GCU answered none of the link's pings within (\\d+) ms, so none of its answers can "
                       "be told from one owed to an earlier link or another program.")
            .arg(QRegularExpression::escape(path)));
    const auto wordsIn = [&words](const QString &text) -> bool {
        const QRegularExpressionMatch m = words.match(text);
        if (!m.hasMatch())
            return false;
        const int ms = m.captured(1).toInt();
        return ms >= CommService::FirmwareIdTimeoutMs && ms <= 4 * CommService::FirmwareIdTimeoutMs;
    };

    // The rest of a 3000-byte answer that an ended link had asked: the GCU
    // sends it first, 16 bytes at a time, and only then answers the link.
    // Cut where its bytes read as a length over the maximum.
    Response longAnswer;
    longAnswer.set_version(1);
    longAnswer.mutable_readconfiguration()->set_segment(5);
    longAnswer.mutable_readconfiguration()->set_data(std::string(3000, '\xd6'));
    const QByteArray restOfAnswer = Frame::encode(longAnswer).mid(1000);
    // Or the rest of an answer whose first bytes read as a frame's length,
    // within the maximum, and the bytes after them as a whole answer (an
    // unknown field) once the pong's first bytes are there too: a boundary
    // that is none, which must not take the pong's head. The GCU answers
    // one ping only, so that a pong taken apart is not made good by the next.
    const bool falseBoundary = fault == QLatin1String("the rest of an ended link's answer reads as a frame into the "
                                                      "pong");
    const int intoPong = 2;
    QByteArray falseFrame;
    {
        const int length = 40;
        // Field 1999, length-delimited: two bytes of tag, one of length.
        const QByteArray field = QByteArray::fromHex("fa7c") + char(length - 3);
        falseFrame = QByteArray(1, char(length)) + QByteArray(3, '\0') + field
                     + QByteArray(length - field.size() - intoPong, '\x01');
    }
    // The GCU reads nothing until the port is open: the link's first ping
    // then waits for it, whenever the window writes it.
    gcu.stallReads(WaitBound::ms(120000));
    const auto faultAtOpening = [&] {
        const QScopeGuard readAgain([&gcu] { gcu.stallReads(0); });
        if (falseBoundary) {
            // Sent whole, and so is the pong after it.
            gcu.sendRaw(falseFrame);
            gcu.setAnswerLimit(Command::kPing, 1);
        } else if (rest) {
            gcu.setWriteChunking(16, 3);
            gcu.sendRaw(restOfAnswer);
        } else if (fault == QLatin1String("the first pong misnumbered")) {
            gcu.setMisnumberedPongs(1);
        } else if (fault == QLatin1String("pings ignored for 300 ms")) {
            gcu.ignorePingsFor(300);
        } else {
            gcu.setNoAnswer(Command::kPing);
        }
    };
    // Everything the window wrote on the port has reached the GCU: the port
    // is closed, its last frame finished, and the GCU has read every byte.
    const auto allRead = [&gcu, &path] {
        return !PortDrains::instance().isDraining(path) && !gcu.hostBytesUnread() && gcu.heldBytes() == 0;
    };
    // Nothing but pings may reach a GCU whose link never opened.
    const auto onlyPings = [&gcu]() -> QString {
        QStringList other;
        for (const Command &c : gcu.transcript())
            if (!c.has_ping())
                other << GcuSimulator::describe(c);
        return other.join(QLatin1Char('\n'));
    };

    QStringList said;
    if (window == Link::Main) {
        AppManager app(buildGearboxCatalogue(), QString(), nullptr);
        GUI *gui = app.mainWindow();
        gui->show();
        answerBoxes(gui, &said);
        // Shown, as the user sees it before choosing Connect: on a busy
        // machine the window's first drawing would otherwise hold up the
        // thread the link and this GCU share, right in the opening's bound.
        QVERIFY(QTest::qWaitForWindowExposed(gui, WaitBound::ms()));
        gui->connectAction->trigger();
        // The port is open: what the GCU sends from now on reaches the link.
        QTRY_VERIFY_WITH_TIMEOUT(app.link()->linkState() != 0, 30000);
        faultAtOpening();
        if (refused) {
            QTRY_VERIFY_WITH_TIMEOUT(!said.isEmpty(), 30000);
            QCOMPARE(said.size(), 1);
            QVERIFY2(said.first().startsWith(QStringLiteral("Connect to GCU|Failed to connect to GCU, please try "
                                                            "again|")),
                     qPrintable(said.first()));
            QVERIFY2(wordsIn(said.first()), qPrintable(said.first()));
            QVERIFY(!AppManager::st.gcuConnected);
            return;
        }
        QTRY_VERIFY2_WITH_TIMEOUT(AppManager::st.gcuConnected, qPrintable(said.join(QLatin1Char('\n'))), 30000);
        QVERIFY2(said.isEmpty(), qPrintable(said.join(QLatin1Char('\n'))));
        gui->connectAction->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!AppManager::st.gcuConnected, 30000);
        return;
    }

    if (window == Link::Firmware) {
        const FirmwareFile firmware = Sim::makeFirmware(3);
        Sim server;
        Command firmwareId = Sim::command();
        firmwareId.mutable_getfirmwareid();
        if (refused) {
            // Keys and firmware commands at once: none may reach the GCU.
            Command key = Sim::command();
            key.mutable_firmwarepublickey()->set_data(firmware.firmwarepublickey());
            Command aes = Sim::command();
            aes.mutable_aeskey()->set_data(firmware.aeskey());
            Sim::Script script{Sim::sendPacket(key), Sim::sendPacket(aes)};
            for (int i = 0; i < firmware.commands_size(); ++i) {
                Command c = Sim::command();
                c.mutable_command()->set_data(firmware.commands(i).data());
                script << Sim::sendPacket(c);
            }
            script << Sim::wait(600000);
            server.setScript(script);
        } else {
            // The server asks the GCU's firmware id and waits for it.
            server.setScript({Sim::sendPacket(firmwareId),
                              Sim::expectGcuFrame(QStringLiteral("the GCU's firmware id, relayed"),
                                                  Response::kFirmwareId),
                              Sim::close()});
        }
        QVERIFY(server.listen());
        QSettings().setValue(QStringLiteral("firmwareRelay/host"), QStringLiteral("127.0.0.1"));
        QSettings().setValue(QStringLiteral("firmwareRelay/port"), server.serverPort());
        AppManager app(buildGearboxCatalogue(), QString(), nullptr);
        GUI *gui = app.mainWindow();
        gui->show();
        answerBoxes(gui, &said);
        QPointer<NewLoaderGUI> loader = openLoader(gui);
        QVERIFY(loader);
        QTest::mouseClick(loader->connectButton, Qt::LeftButton);
        QVERIFY(loader->link()->isPortOpen());
        faultAtOpening();
        const auto log = [&loader] { return loader ? loader->logView->toPlainText() : QString(); };
        if (refused) {
            QTRY_VERIFY2_WITH_TIMEOUT(loader->resultLabel->isVisible(), qPrintable(log()), 30000);
            const QString result = loader->resultLabel->text();
            QVERIFY2(result.startsWith(QStringLiteral("Session ended (")) && wordsIn(result)
                         && result.contains(QStringLiteral("); no firmware was written.")),
                     qPrintable(result));
            QVERIFY2(log().contains(QStringLiteral("Failed to connect to GCU: ")) && wordsIn(log()), qPrintable(log()));
            QVERIFY(!loader->link()->isPortOpen());
            QTRY_VERIFY_WITH_TIMEOUT(allRead(), 30000);
            QVERIFY2(onlyPings().isEmpty(), qPrintable(onlyPings()));
            return;
        }
        QTRY_VERIFY2_WITH_TIMEOUT(server.finished(), qPrintable(log()), 30000);
        QVERIFY2(server.succeeded(), qPrintable(server.failure() + QLatin1Char('\n') + log()));
        QTRY_COMPARE_WITH_TIMEOUT(loader->currentFirmwareLabel->text(), QStringLiteral("1.2.34"), 30000);
        return;
    }

    // The offline uploader, with a firmware file to upload at once.
    QTemporaryDir dir;
    const QString file = uploaderFile(dir, Sim::makeFirmware(3));
    QVERIFY(!file.isEmpty());
    UploaderApp uploader;
    uploader.show();
    QTRY_COMPARE_WITH_TIMEOUT(uploader.gcuSerialNumber->currentText(), QStringLiteral("SIM0001"), 30000);
    QTest::mouseClick(uploader.pushButton_2, Qt::LeftButton);
    QVERIFY(uploader.link()->isPortOpen());
    faultAtOpening();
    const auto log = [&uploader] { return uploader.plainTextEdit_2->toPlainText(); };
    if (refused) {
        uploader.uploadFile(file);
        QTRY_VERIFY2_WITH_TIMEOUT(uploader.resultLabel->isVisible(), qPrintable(log()), 30000);
        const QString result = uploader.resultLabel->text();
        QVERIFY2(wordsIn(result) && result.contains(QStringLiteral(" Nothing was written.")), qPrintable(result));
        QVERIFY2(log().contains(QStringLiteral("Failed to connect to GCU: ")) && wordsIn(log()), qPrintable(log()));
        QVERIFY(!uploader.link()->isPortOpen());
        QTRY_VERIFY_WITH_TIMEOUT(allRead(), 30000);
        QVERIFY2(onlyPings().isEmpty(), qPrintable(onlyPings()));
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(uploader.currentFIrmwareVersion->text(), QStringLiteral("1.2.34"), 30000);
    QTest::mouseClick(uploader.pushButton_2, Qt::LeftButton);
    QVERIFY(!uploader.link()->isPortOpen());
}

void TestLinkEnds::stepAskedWhileTheLinkOpensEndsWithIt_data()
{
    QTest::addColumn<QString>("end");
    QTest::addColumn<QString>("button");
    // How the link's end is said, in the words of whatever waited on it.
    QTest::addColumn<QString>("how");
    const QList<QPair<QString, QString>> ends = {
        {QStringLiteral("Disconnect"), QStringLiteral("(it was disconnected)")},
        {QStringLiteral("the GCU unplugged"), QStringLiteral("(the GCU's port closed: ")},
        {QStringLiteral("no ping answered"), QStringLiteral("the GCU answered none of the link's pings within ")},
        {QStringLiteral("the window closed"), QStringLiteral("(its window was closed)")},
    };
    const QStringList buttons = {QStringLiteral("Upload file"), QStringLiteral("Bootloader"),
                                 QStringLiteral("Read key")};
    for (const auto &end : ends)
        for (const QString &button : buttons)
            QTest::addRow("%s pressed while the link opens, then %s", qPrintable(button), qPrintable(end.first))
                << end.first << button << end.second;
}

// An upload, a reset to the bootloader or a key read pressed in the
// uploader while its link waits for the GCU's pong belongs to that link:
// nothing but pings is written before the pong, and when the link ends
// first, however it ends, the window says the step ended unwritten. A later
// Connect starts with nothing owed to it: the GCU gets nothing of the step.
void TestLinkEnds::stepAskedWhileTheLinkOpensEndsWithIt()
{
    QFETCH(QString, end);
    QFETCH(QString, button);
    QFETCH(QString, how);
    GcuSimulator gcu;
    GcuModeLinks links(gcu);
    QString error;
    QVERIFY2(links.start(&error, GcuSimulator::Bootloader), qPrintable(error));
    const QString path = links.bootloaderLink();
    QTemporaryDir dir;
    const QString file = uploaderFile(dir, Sim::makeFirmware(3));
    QVERIFY(!file.isEmpty());
    // The first link never hears its pong: it ends while it opens.
    gcu.setNoAnswer(Command::kPing);
    // What the GCU read that is neither a ping nor the window's own poll of
    // its firmware id.
    const auto asked = [&gcu]() -> QString {
        QStringList other;
        for (const Command &c : gcu.transcript())
            if (!c.has_ping() && !c.has_getfirmwareid())
                other << GcuSimulator::describe(c);
        return other.join(QLatin1Char('\n'));
    };
    const auto pings = [&gcu] {
        int n = 0;
        for (const Command &c : gcu.transcript())
            n += c.has_ping() ? 1 : 0;
        return n;
    };

    auto uploader = std::make_unique<UploaderApp>();
    // Everything the window wrote has reached the GCU.
    const auto allRead = [&] {
        return uploader->link()->comPort().bytesWaiting() == 0 && !PortDrains::instance().isDraining(path)
               && !gcu.hostBytesUnread() && gcu.heldBytes() == 0;
    };
    const auto log = [&uploader] { return uploader->plainTextEdit_2->toPlainText(); };
    connectInTheUploader(*uploader, QStringLiteral("SIM0001"));
    if (QTest::currentTestFailed())
        return;
    QVERIFY(!uploader->link()->comPort().linkIsOpen());
    // Only the refusal waits for the bound: the other ends come first,
    // however busy the machine.
    if (end != QLatin1String("no ping answered"))
        uploader->link()->comPort().requests().linkOpening().setLimit(WaitBound::ms(120000));

    pressInTheUploader(*uploader, button, file);
    QTRY_VERIFY_WITH_TIMEOUT(allRead(), 30000);
    QVERIFY2(asked().isEmpty(), qPrintable(QStringLiteral("written before the pong:\n") + asked()));

    if (end == QLatin1String("Disconnect")) {
        QCOMPARE(uploader->pushButton_2->text(), QStringLiteral("Disconnect"));
        QTest::mouseClick(uploader->pushButton_2, Qt::LeftButton);
    } else if (end == QLatin1String("the GCU unplugged")) {
        gcu.unplug();
    } else if (end == QLatin1String("the window closed")) {
        uploader->close();
    }
    QTRY_VERIFY2_WITH_TIMEOUT(!uploader->link()->isPortOpen(), qPrintable(log()), 30000);
    // Said when the link ended, in its words.
    if (button == QLatin1String("Upload file")) {
        QTRY_VERIFY2_WITH_TIMEOUT(uploader->resultLabel->text().contains(QStringLiteral("upload ended unwritten"))
                                      && uploader->resultLabel->text().contains(how),
                                  qPrintable(uploader->resultLabel->text() + QLatin1Char('\n') + log()), 30000);
        QVERIFY2(uploader->resultLabel->text().contains(QStringLiteral("othing was written")),
                 qPrintable(uploader->resultLabel->text()));
    } else {
        QTRY_VERIFY2_WITH_TIMEOUT(log().contains(QStringLiteral("%1 ended unwritten: ").arg(button))
                                      && log().contains(how),
                                  qPrintable(log()), 30000);
    }
    QVERIFY2(asked().isEmpty(), qPrintable(QStringLiteral("written on the ended link:\n") + asked()));

    // A later Connect, to a GCU that answers: nothing is owed to it.
    gcu.setNoAnswer(Command::kPing, false);
    if (end == QLatin1String("the GCU unplugged"))
        QVERIFY2(links.start(&error, GcuSimulator::Bootloader), qPrintable(error));
    if (end == QLatin1String("the window closed")) {
        uploader = std::make_unique<UploaderApp>();
        uploader->show();
    }
    // (The box goes on naming an unplugged GCU: the window's list tells.)
    QTRY_COMPARE_WITH_TIMEOUT(uploader->link()->ports().size(), 1, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(uploader->gcuSerialNumber->currentText(), QStringLiteral("SIM0001"), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(allRead(), 30000);
    gcu.clearTranscript();
    const int said = uploader->plainTextEdit_2->blockCount();
    QCOMPARE(uploader->pushButton_2->text(), QStringLiteral("Connect"));
    QTest::mouseClick(uploader->pushButton_2, Qt::LeftButton);
    QVERIFY(uploader->link()->isPortOpen());
    QTRY_VERIFY2_WITH_TIMEOUT(uploader->link()->comPort().linkIsOpen(), qPrintable(log()), 30000);
    // What was owed would go out at the pong: a keep-alive ping written
    // after it has been read, and all before it.
    const int pingsAtPong = pings();
    QTRY_VERIFY2_WITH_TIMEOUT(pings() > pingsAtPong && allRead(), qPrintable(log()), 30000);
    QVERIFY2(asked().isEmpty(), qPrintable(QStringLiteral("written on the later link:\n") + asked()));
    QVERIFY(uploader->link()->isPortOpen());
    const QString later = uploader->plainTextEdit_2->toPlainText().split(QLatin1Char('\n')).mid(said - 1).join(
        QLatin1Char('\n'));
    QVERIFY2(!later.contains(QStringLiteral("Firmware updated")) && !later.contains(QStringLiteral("firmware commands were written")),
             qPrintable(later));
    QTest::mouseClick(uploader->pushButton_2, Qt::LeftButton);
    QVERIFY(!uploader->link()->isPortOpen());
}

void TestLinkEnds::portLockHeldLockedUnderAnotherNumber_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("serial library lock") << QStringLiteral("serial library");
    QTest::newRow("serial terminal lock") << QStringLiteral("serial terminal");
}

// A running program holds the GCU port's lock file locked (flock), though
// the number written in it is that of a process that has ended: the program
// runs in another process namespace, or forked after it wrote its lock. The
// lock is that program's: each of the suite's three windows is refused in
// the same words, opens no port, and the lock file is neither removed nor
// changed; once that program ends, the lock is cleared and the port opens.
void TestLinkEnds::portLockHeldLockedUnderAnotherNumber()
{
    QFETCH(QString, kind);
    GcuWithItsLockPath gcu;
    QVERIFY2(gcu.unready.isEmpty(), qPrintable(gcu.unready));
    const QString &lockFile = gcu.lockFile;
    const QString sleeper = QStandardPaths::findExecutable(QStringLiteral("sleep"));
    QVERIFY(!sleeper.isEmpty());
    // The holder's shell opens the lock file, a "flock" (ended since) locks
    // it, and the program the shell becomes keeps it open and locked.
    QProcess other;
    other.start(QStringLiteral("sh"), {QStringLiteral("-c"),
                                       QStringLiteral("exec 9<>\"$0\" && flock -x 9 && exec \"$1\" 600"), lockFile,
                                       sleeper});
    QVERIFY(other.waitForStarted(WaitBound::ms(30000)));
    const auto cleanUp = qScopeGuard([&] {
        other.kill();
        other.waitForFinished(WaitBound::ms(10000));
        QFile::remove(lockFile);
    });
    const auto locked = [&lockFile] {
        const int fd = ::open(QFile::encodeName(lockFile).constData(), O_RDONLY | O_CLOEXEC);
        const bool taken = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0;
        if (fd >= 0)
            ::close(fd);
        return taken;
    };
    QVERIFY2(WaitBound::until(locked, 30000), "the other program never locked its lock file");
    const qint64 gone = endedProcessId();
    QVERIFY(gone > 0);
    const QByteArray written = lockWritten(kind, gone, QStringLiteral("sleep"));
    QFile lock(lockFile);
    QVERIFY(lock.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(lock.write(written), qint64(written.size()));
    lock.close();
    struct stat st {};
    QVERIFY(::stat(QFile::encodeName(lockFile).constData(), &st) == 0);
    const ino_t inode = st.st_ino;

    const QString words = QStringLiteral("another program holds this GCU's port: its lock file %1 is held locked by a "
                                         "running program, though the process it names (%2) has ended: close that "
                                         "program, then connect again")
                              .arg(lockFile)
                              .arg(gone);
    // What every window looks at before it opens the port.
    QCOMPARE(PortOpenFailure::heldByLock(gcu.path), words);
    connectRefusedInEveryWindow(words);
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(::stat(QFile::encodeName(lockFile).constData(), &st) == 0 && st.st_ino == inode,
             "the lock another program holds was removed");
    QVERIFY(lock.open(QIODevice::ReadOnly));
    QCOMPARE(lock.readAll(), written);
    lock.close();
    QVERIFY(locked());

    // The program ends: nobody holds the lock any more, and it is cleared.
    other.kill();
    QVERIFY(other.waitForFinished(WaitBound::ms(30000)));
    AppManager app(buildGearboxCatalogue(), QString(), nullptr);
    QStringList boxes;
    GUI *gui = connectInTheMainWindow(app, &boxes);
    QTRY_VERIFY2_WITH_TIMEOUT(AppManager::st.gcuConnected && !app.link()->userSegmentCheckPending(),
                              qPrintable(boxes.join(QLatin1Char('\n'))), 30000);
    gui->connectAction->trigger();
    QVERIFY(!AppManager::st.gcuConnected);
}

// Another program keeps making the GCU port's lock anew while the suite
// takes it: each time the suite is about to lock the file it found there
// (or made), a lock of a process that has ended, written an hour ago, is
// moved over the name. Connect in the main window gives up after three
// tries and says so in words, not hanging on a lock it can never have
// (a thread that no longer turns its event loop ends the test, saying so);
// once that program stops, the next Connect takes the port.
void TestLinkEnds::portLockRemadeWithoutEndIsGivenUpOn()
{
    GcuWithItsLockPath gcu;
    QVERIFY2(gcu.unready.isEmpty(), qPrintable(gcu.unready));
    const QString &lockFile = gcu.lockFile;
    QVERIFY(!QFileInfo::exists(lockFile));
    const qint64 gone = endedProcessId();
    QVERIFY(gone > 0);
    // The other program: for each line it reads, a serial terminal's lock
    // of the ended process, made beside the name and moved over it; it
    // answers with the number of locks it has made so far.
    LockRemaker other(lockFile, QStringLiteral("'%10d\\n' \"$1\""), {QString::number(gone)});
    QVERIFY(other.started());
    // The hook goes before the program it calls stops.
    const auto unhook = qScopeGuard([] { atWatchedLock = nullptr; });
    other.remake();
    QVERIFY(other.answered && other.remade == 1);
    // As the system names an open file: its folder may be reached by a link.
    watchedLock = QFile::encodeName(QFileInfo(QFileInfo(lockFile).absolutePath()).canonicalFilePath() + QLatin1Char('/')
                                    + QFileInfo(lockFile).fileName());
    atWatchedLock = [&other] { other.remake(); };

    AppManager app(buildGearboxCatalogue(), QString(), nullptr);
    QStringList boxes;
    GUI *gui = connectInTheMainWindow(app, &boxes);
    QTRY_VERIFY_WITH_TIMEOUT(!boxes.isEmpty(), 30000);
    atWatchedLock = nullptr;
    QVERIFY(other.answered);
    QVERIFY(!AppManager::st.gcuConnected);
    QCOMPARE(app.link()->linkState(), 0);
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes.first().startsWith(QStringLiteral("Connect to GCU|Failed to connect to GCU, please try again|")),
             qPrintable(boxes.first()));
    const QString words = QStringLiteral("%1: this GCU's port cannot be locked: its lock file %2 was made, removed or "
                                         "replaced by another program 3 times while the suite took it: try again in a "
                                         "moment")
                              .arg(gcu.path, lockFile);
    QVERIFY2(boxes.first().contains(words), qPrintable(boxes.first()));

    // That program has stopped: the lock it left names an ended process,
    // and is cleared as the port is taken.
    boxes.clear();
    gui->connectAction->trigger();
    connectedInItsPlace(app, gui, boxes, lockFile);
}

void TestLinkEnds::stepsBehindOneThatEndsTheLink_data()
{
    QTest::addColumn<QStringList>("buttons");
    QTest::addRow("Bootloader, then Read key") << QStringList{QStringLiteral("Bootloader"), QStringLiteral("Read key")};
    QTest::addRow("Bootloader, then Upload file")
        << QStringList{QStringLiteral("Bootloader"), QStringLiteral("Upload file")};
    QTest::addRow("Bootloader, Read key, then Upload file")
        << QStringList{QStringLiteral("Bootloader"), QStringLiteral("Read key"), QStringLiteral("Upload file")};
    QTest::addRow("Bootloader, Upload file, then Read key")
        << QStringList{QStringLiteral("Bootloader"), QStringLiteral("Upload file"), QStringLiteral("Read key")};
    QTest::addRow("Bootloader twice, then Upload file")
        << QStringList{QStringLiteral("Bootloader"), QStringLiteral("Bootloader"), QStringLiteral("Upload file")};
}

// Two and three steps pressed in the uploader while its link waits for the
// GCU's pong, the first of them Bootloader, which ends the link at its turn
// (the GCU restarts into its bootloader) and opens another. The steps behind
// it never run on the link it ended, nor on the bootloader's link before
// that link's pong: Read key, asked of the application's link, ends
// unwritten with that end's words; Upload file, asked after Bootloader, is
// meant for the bootloader and runs on its link, once it answers its ping.
// Judged by what the GCU read, in which mode, and the words said for each.
void TestLinkEnds::stepsBehindOneThatEndsTheLink()
{
    QFETCH(QStringList, buttons);
    GcuSimulator gcu;
    GcuModeLinks links(gcu);
    QString error;
    QVERIFY2(links.start(&error, GcuSimulator::Application), qPrintable(error));
    QTemporaryDir dir;
    const FirmwareFile firmware = Sim::makeFirmware(3);
    const QString file = uploaderFile(dir, firmware);
    QVERIFY(!file.isEmpty());
    // The GCU's mode when each request came.
    const ReadInModes read(gcu);
    const auto readOf = [&read](int kind, GcuSimulator::Mode mode) { return read.of(kind, mode); };
    const auto asked = [&read] { return read.asked(); };
    // The first link's pings go unanswered until every step is pressed.
    gcu.setNoAnswer(Command::kPing);

    auto uploader = std::make_unique<UploaderApp>();
    const auto log = [&uploader] { return uploader->plainTextEdit_2->toPlainText(); };
    connectWithoutOpeningBound(*uploader, QStringLiteral("SIM0001 GCU"));
    if (QTest::currentTestFailed())
        return;
    QVERIFY(!uploader->link()->comPort().linkIsOpen());
    for (const QString &button : buttons)
        pressInTheUploader(*uploader, button, file);
    QVERIFY2(asked().isEmpty(), qPrintable(QStringLiteral("written before the pong:\n") + asked()));
    gcu.setNoAnswer(Command::kPing, false);

    // Bootloader runs at the pong, once; the GCU comes back in its
    // bootloader and the window opens its port there.
    QTRY_VERIFY2_WITH_TIMEOUT(log().contains(QStringLiteral("Opened the GCU SIM0001 again in bootloader mode")),
                              qPrintable(log()), 60000);
    QCOMPARE(readOf(Command::kResetToBootloader, GcuSimulator::Application), 1);
    // Pressed again, Bootloader is the same step: it ends nothing of the first.
    if (buttons.count(QStringLiteral("Bootloader")) > 1)
        QVERIFY2(log().contains(QStringLiteral("Bootloader is under way already: the GCU is reset into its bootloader "
                                               "once")),
                 qPrintable(log()));
    const bool uploads = buttons.contains(QStringLiteral("Upload file"));
    const QString readKeyEnded = QStringLiteral("Read key ended unwritten: the link to the GCU ended before its turn "
                                                "came (Bootloader reset the GCU into its bootloader)");
    if (buttons.contains(QStringLiteral("Read key")))
        QTRY_VERIFY2_WITH_TIMEOUT(log().contains(readKeyEnded),
                                  qPrintable(QStringLiteral("Read key, behind Bootloader, never said \"%1\":\n%2")
                                                 .arg(readKeyEnded, log())),
                                  30000);
    if (uploads) {
        const QString uploadWaits = QStringLiteral("Upload file waits for the GCU to come back in its bootloader");
        QVERIFY2(log().contains(uploadWaits),
                 qPrintable(QStringLiteral("Upload file, asked after Bootloader, never said \"%1\":\n%2")
                                .arg(uploadWaits, log())));
        const QString updated = QStringLiteral("Firmware updated: 3 firmware commands written");
        QTRY_VERIFY2_WITH_TIMEOUT(uploader->resultLabel->text().startsWith(updated),
                                  qPrintable(QStringLiteral("the upload asked after Bootloader did not end \"%1\": "
                                                            "%2\n%3")
                                                 .arg(updated, uploader->resultLabel->text(), log())),
                                  60000);
        QCOMPARE(gcu.flashWrites().size(), firmware.commands_size());
        for (int i = 0; i < firmware.commands_size(); ++i)
            QVERIFY(gcu.flashWrites().at(i) == QByteArray::fromStdString(firmware.commands(i).data()));
        // Nothing of it in the application, nor on the bootloader's link
        // before its pong (the upload waits on that link's opening).
        QCOMPARE(readOf(Command::kFirmwarePublicKey, GcuSimulator::Bootloader), 1);
        QCOMPARE(readOf(Command::kFirmwarePublicKey, GcuSimulator::Application), 0);
        QCOMPARE(readOf(Command::kCommand, GcuSimulator::Application), 0);
    } else {
        // The bootloader's link opens, and goes on with its pings only.
        QTRY_VERIFY2_WITH_TIMEOUT(uploader->link()->comPort().linkIsOpen(), qPrintable(log()), 30000);
        const int pings = readOf(Command::kPing, GcuSimulator::Bootloader);
        QTRY_VERIFY2_WITH_TIMEOUT(readOf(Command::kPing, GcuSimulator::Bootloader) > pings, qPrintable(log()), 30000);
    }
    // Read key ran on no link: the key was asked of neither mode.
    QCOMPARE(readOf(Command::kGetModuleKey, GcuSimulator::Application)
                 + readOf(Command::kGetModuleKey, GcuSimulator::Bootloader),
             0);
    QVERIFY2(!log().contains(QStringLiteral("Bootloader ended unwritten")), qPrintable(log()));
    QVERIFY2(!log().contains(QStringLiteral("Upload file ended unwritten")), qPrintable(log()));
    if (uploader->link()->isPortOpen())
        QTest::mouseClick(uploader->pushButton_2, Qt::LeftButton);
}

// The suite hands the GCU's device to the serial library under a name made
// afresh for each opening, and takes the port's own lock itself: the lock the
// library makes under that one-time name guards nothing anyone looks at, and
// is gone once the port is open (a program killed while it holds the port
// leaves none behind). Looked at while the port is open, by the firmware
// windows' transport and by the opening every link shares.
void TestLinkEnds::serialLibraryLockGoneOnceOpen()
{
    GcuSimulator gcu;
    GcuModeLinks links(gcu);
    QString error;
    QVERIFY2(links.start(&error, GcuSimulator::Bootloader), qPrintable(error));
    const QString lockFolder = QFileInfo(PortLock::filePath(links.bootloaderLink())).absolutePath();
    QVERIFY(!lockFolder.isEmpty());
    // Lock files of this program under a name that is not a device's own:
    // the one-time names' ("daz-port-"), found by the process number the
    // library writes first.
    const auto oneTimeLocks = [&lockFolder] {
        QStringList found;
        const QStringList names = QDir(lockFolder).entryList({QStringLiteral("LCK..*daz-port-*")}, QDir::Files);
        for (const QString &name : names) {
            QFile f(QDir(lockFolder).filePath(name));
            if (f.open(QIODevice::ReadOnly)
                && f.readLine().trimmed() == QByteArray::number(QCoreApplication::applicationPid()))
                found << f.fileName();
        }
        return found.join(QLatin1Char('\n'));
    };
    QVERIFY2(oneTimeLocks().isEmpty(), qPrintable(oneTimeLocks()));

    LoaderLink link;
    link.refreshPorts();
    QCOMPARE(link.ports().size(), 1);
    QVERIFY(link.openPort(link.ports().first()));
    QVERIFY2(oneTimeLocks().isEmpty(),
             qPrintable(QStringLiteral("the serial library's lock under the one-time name is left in place while "
                                       "the firmware link's port is open:\n")
                        + oneTimeLocks()));
    link.closePort();

    QSerialPort port;
    PortUse use;
    PortOpenFailure failure;
    QVERIFY2(use.open(port, links.bootloaderLink(), &failure), qPrintable(failure.reason));
    QVERIFY2(oneTimeLocks().isEmpty(),
             qPrintable(QStringLiteral("the serial library's lock under the one-time name is left in place while "
                                       "the port is open:\n")
                        + oneTimeLocks()));
    use.opened(links.bootloaderLink());
    use.end(&port);
    QVERIFY2(oneTimeLocks().isEmpty(), qPrintable(oneTimeLocks()));
}

void TestLinkEnds::unpluggedWhileTheLinkOpensSaysWhy_data()
{
    QTest::addColumn<int>("link");
    QTest::newRow("Firmware loader") << int(Link::Firmware);
    QTest::newRow("offline uploader") << int(Link::Uploader);
}

// A GCU unplugged while a firmware window's link waits for its pong: the
// window says what is true then, that its device is gone, never the words
// of whatever failed last in the program (the serial library words a read
// that found nothing by the system's last error: "File exists", "No such
// file or directory").
void TestLinkEnds::unpluggedWhileTheLinkOpensSaysWhy()
{
    QFETCH(int, link);
    GcuSimulator gcu;
    GcuModeLinks links(gcu);
    QString error;
    QVERIFY2(links.start(&error, GcuSimulator::Bootloader), qPrintable(error));
    gcu.setNoAnswer(Command::kPing);
    Sim server;
    server.setScript({Sim::wait(600000)});
    QVERIFY(server.listen());
    QSettings().setValue(QStringLiteral("firmwareRelay/port"), server.serverPort());
    QTemporaryDir dir;
    QVERIFY(!uploaderFile(dir, Sim::makeFirmware(1)).isEmpty()); // offline mode

    std::unique_ptr<NewLoaderGUI> loader;
    std::unique_ptr<UploaderApp> uploader;
    LoaderLink *l = nullptr;
    std::function<QString()> log;
    if (Link(link) == Link::Firmware) {
        loader = std::make_unique<NewLoaderGUI>(nullptr);
        loader->show();
        l = loader->link();
        log = [&loader] { return loader->logView->toPlainText(); };
        QTRY_COMPARE_WITH_TIMEOUT(l->ports().size(), 1, 30000);
        QTest::mouseClick(loader->connectButton, Qt::LeftButton);
    } else {
        uploader = std::make_unique<UploaderApp>();
        l = uploader->link();
        log = [&uploader] { return uploader->plainTextEdit_2->toPlainText(); };
        connectInTheUploader(*uploader, QStringLiteral("SIM0001"));
    }
    if (QTest::currentTestFailed())
        return;
    QVERIFY(l->isPortOpen());
    QVERIFY(!l->comPort().linkIsOpen());
    l->comPort().requests().linkOpening().setLimit(WaitBound::ms(120000));
    // Something failed last in this thread, as a lock file found there.
    errno = EEXIST;
    gcu.unplug();
    const QString said = QStringLiteral("The GCU's port closed (the GCU restarts or was unplugged): its device %1 is "
                                        "gone")
                             .arg(links.bootloaderLink());
    QTRY_VERIFY2_WITH_TIMEOUT(!l->isPortOpen(), qPrintable(log()), 30000);
    QTRY_VERIFY2_WITH_TIMEOUT(log().contains(said),
                              qPrintable(QStringLiteral("not said \"%1\"; the log ends:\n%2")
                                             .arg(said, log().right(600))),
                              30000);
}

// The uploader closed while an upload and a key read wait for the link's
// pong: each ends unwritten, and says so where it can still be read once
// the window is gone, on standard error beside the program's other last
// words (the window's log closes with it). Nothing but pings reached the GCU.
void TestLinkEnds::uploaderClosedWhileStepsWaitSaysSo()
{
    GcuSimulator gcu;
    GcuModeLinks links(gcu);
    QString error;
    QVERIFY2(links.start(&error, GcuSimulator::Bootloader), qPrintable(error));
    gcu.setNoAnswer(Command::kPing);
    QTemporaryDir dir;
    const QString file = uploaderFile(dir, Sim::makeFirmware(2));
    QVERIFY(!file.isEmpty());
    auto uploader = std::make_unique<UploaderApp>();
    connectInTheUploader(*uploader, QStringLiteral("SIM0001"));
    if (QTest::currentTestFailed())
        return;
    uploader->link()->comPort().requests().linkOpening().setLimit(WaitBound::ms(120000));
    uploader->uploadFile(file);
    QTest::mouseClick(uploader->readPublicKey, Qt::LeftButton);

    std::ostringstream said;
    std::streambuf *const previous = std::cerr.rdbuf(said.rdbuf());
    const auto restore = qScopeGuard([previous] { std::cerr.rdbuf(previous); });
    uploader->close();
    std::cerr.rdbuf(previous);
    const QString words = QString::fromStdString(said.str());
    const QStringList expected = {
        QStringLiteral("the link to the GCU ended before the upload began (its window was closed), so the upload "
                       "ended unwritten"),
        QStringLiteral("Read key ended unwritten: the link to the GCU ended before the GCU answered its ping (its "
                       "window was closed)")};
    for (const QString &line : expected)
        QVERIFY2(words.contains(line),
                 qPrintable(QStringLiteral("not on standard error when the window closed: \"%1\"; it had:\n%2")
                                .arg(line, words)));
    for (const Command &c : gcu.transcript())
        QVERIFY2(c.has_ping(), qPrintable(GcuSimulator::describe(c)));
}

void TestLinkEnds::keyReadBeforeBootloaderIsSavedOrSaidLost_data()
{
    // How the GCU, in its application, meets the key request.
    QTest::addColumn<QString>("key");
    // What the uploader says of the key.
    QTest::addColumn<QString>("said");
    const QString saved = QStringLiteral("Key saved to ");
    QTest::newRow("the key answered") << QStringLiteral("answered") << saved;
    QTest::newRow("the key answered once Bootloader waits for it") << QStringLiteral("late") << saved;
    QTest::newRow("the key request refused")
        << QStringLiteral("refused")
        << QStringLiteral("Read key: the GCU answered the key request with notSupported (101), not its key. No key "
                          "was saved; press Read key to ask again.");
    QTest::newRow("the key request never answered")
        << QStringLiteral("never")
        << QStringLiteral("Read key: the GCU left the key request unanswered (it answered requests written after "
                          "it). No key was saved; press Read key to ask again.");
    QTest::newRow("Disconnect while Bootloader waits for the key")
        << QStringLiteral("disconnect")
        << QStringLiteral("Read key: the link to the GCU ended before the GCU sent its key (it was disconnected). No "
                          "key was saved; press Read key to ask again.");
}

// Read key, then Bootloader, pressed in the uploader while its link waits
// for a GCU slow to answer its first ping. At the pong the key is asked
// first; Bootloader, which ends the link, waits until the key's answer has
// come or is known lost, so the answer is never left to a closed port: the
// key is saved, or the window says why none was. Judged by what the GCU read
// (the key asked, then the reset, in its application), the file saved and
// the words.
void TestLinkEnds::keyReadBeforeBootloaderIsSavedOrSaidLost()
{
    QFETCH(QString, key);
    QFETCH(QString, said);
    GcuSimulator gcu;
    GcuModeLinks links(gcu);
    QString error;
    QVERIFY2(links.start(&error, GcuSimulator::Application), qPrintable(error));
    const ReadInModes read(gcu);
    const bool late = key == QLatin1String("late") || key == QLatin1String("disconnect");
    gcu.keyInApplication = key != QLatin1String("refused");
    if (late)
        gcu.setDelay(Command::kGetModuleKey, WaitBound::ms(600000)); // until released
    if (key == QLatin1String("never"))
        gcu.setNoAnswer(Command::kGetModuleKey);
    gcu.setNoAnswer(Command::kPing);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString keyPath = dir.filePath(QStringLiteral("device.vevad"));
    const bool saves = said.startsWith(QLatin1String("Key saved to "));

    auto uploader = std::make_unique<UploaderApp>();
    const auto log = [&uploader] { return uploader->plainTextEdit_2->toPlainText(); };
    connectWithoutOpeningBound(*uploader, QStringLiteral("SIM0001 GCU"));
    if (QTest::currentTestFailed())
        return;
    ModalHelper::ModalScript save;
    if (saves)
        save.selectFile(keyPath);
    QTest::mouseClick(uploader->readPublicKey, Qt::LeftButton);
    QTest::mouseClick(uploader->pushButton_3, Qt::LeftButton);
    QVERIFY2(read.asked().isEmpty(), qPrintable(QStringLiteral("written before the pong:\n") + read.asked()));
    gcu.setNoAnswer(Command::kPing, false);

    if (late) {
        // The key is asked; Bootloader says it waits, and writes nothing.
        QTRY_VERIFY2_WITH_TIMEOUT(read.of(Command::kGetModuleKey, GcuSimulator::Application) == 1
                                      && log().contains(QStringLiteral("Bootloader waits for the GCU's answers to the ")),
                                  qPrintable(log()), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(gcu.lateAnswersPending() > 0, 30000);
        QCOMPARE(read.of(Command::kResetToBootloader, GcuSimulator::Application), 0);
        if (key == QLatin1String("disconnect")) {
            QTest::mouseClick(uploader->pushButton_2, Qt::LeftButton);
            QVERIFY(!uploader->link()->isPortOpen());
        } else {
            gcu.releaseLateAnswers();
        }
    }
    QTRY_VERIFY2_WITH_TIMEOUT(log().contains(said), qPrintable(log()), 30000);
    if (key == QLatin1String("disconnect")) {
        QVERIFY2(log().contains(QStringLiteral("Bootloader ended unwritten: the link to the GCU ended before its turn "
                                               "came (it was disconnected)")),
                 qPrintable(log()));
        QTRY_VERIFY_WITH_TIMEOUT(!PortDrains::instance().isDraining(links.applicationLink())
                                     && !gcu.hostBytesUnread(),
                                 30000);
        QCOMPARE(read.of(Command::kResetToBootloader, GcuSimulator::Application), 0);
    } else {
        // The reset comes once the key's fate is known, and the GCU is
        // opened again in its bootloader.
        QTRY_VERIFY2_WITH_TIMEOUT(log().contains(QStringLiteral("Opened the GCU SIM0001 again in bootloader mode")),
                                  qPrintable(log()), 60000);
        QCOMPARE(read.of(Command::kResetToBootloader, GcuSimulator::Application), 1);
        QVERIFY2(read.firstOf(Command::kGetModuleKey) < read.firstOf(Command::kResetToBootloader),
                 qPrintable(read.asked()));
    }
    QCOMPARE(read.of(Command::kGetModuleKey, GcuSimulator::Application), 1);
    QCOMPARE(read.of(Command::kGetModuleKey, GcuSimulator::Bootloader), 0);
    if (saves) {
        simulatedKeySaved(save, keyPath, log);
        if (QTest::currentTestFailed())
            return;
    } else {
        QVERIFY2(save.seen.isEmpty(), qPrintable(save.seen.value(0).title));
        QVERIFY(!QFileInfo::exists(keyPath));
    }
    QVERIFY2(!log().contains(QStringLiteral("Read key ended unwritten")), qPrintable(log()));
    if (uploader->link()->isPortOpen())
        QTest::mouseClick(uploader->pushButton_2, Qt::LeftButton);
}

void TestLinkEnds::stepAskedAtOnceAfterAReconnectWaitsForItsPong_data()
{
    QTest::addColumn<QString>("reconnect");
    QTest::addColumn<QString>("button");
    QTest::newRow("Disconnect and Connect, then Read key") << QStringLiteral("Connect again")
                                                          << QStringLiteral("Read key");
    QTest::newRow("Bootloader's reopening, then Read key") << QStringLiteral("Bootloader")
                                                          << QStringLiteral("Read key");
    QTest::newRow("Bootloader's reopening, then Upload file") << QStringLiteral("Bootloader")
                                                             << QStringLiteral("Upload file");
}

// A link that had opened is opened again: by Disconnect and Connect, or by
// Bootloader, which reopens the GCU's port in its bootloader. A step pressed
// at once on the new link waits for that link's own pong: while the GCU
// answers none of its pings, it reads nothing but pings; once it answers,
// the step runs there, whole.
void TestLinkEnds::stepAskedAtOnceAfterAReconnectWaitsForItsPong()
{
    QFETCH(QString, reconnect);
    QFETCH(QString, button);
    GcuSimulator gcu;
    GcuModeLinks links(gcu);
    QString error;
    QVERIFY2(links.start(&error, GcuSimulator::Application), qPrintable(error));
    gcu.keyInApplication = true;
    const ReadInModes read(gcu);
    QTemporaryDir dir;
    const FirmwareFile firmware = Sim::makeFirmware(3);
    const QString file = uploaderFile(dir, firmware);
    QVERIFY(!file.isEmpty());
    const QString keyPath = dir.filePath(QStringLiteral("device.vevad"));

    auto uploader = std::make_unique<UploaderApp>();
    const auto log = [&uploader] { return uploader->plainTextEdit_2->toPlainText(); };
    connectWithoutOpeningBound(*uploader, QStringLiteral("SIM0001 GCU"));
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY2_WITH_TIMEOUT(uploader->link()->comPort().linkIsOpen(), qPrintable(log()), 30000);
    // From here on the GCU answers no ping: the next link cannot open.
    if (reconnect == QLatin1String("Connect again")) {
        QTest::mouseClick(uploader->pushButton_2, Qt::LeftButton);
        QVERIFY(!uploader->link()->isPortOpen());
        gcu.setNoAnswer(Command::kPing);
        QTest::mouseClick(uploader->pushButton_2, Qt::LeftButton);
        QVERIFY(uploader->link()->isPortOpen());
    } else {
        // (Once the reset is read: the link it ends may still owe a pong.)
        connect(&gcu, &GcuSimulator::commandReceived, this, [&gcu](int kind) {
            if (kind == Command::kResetToBootloader)
                gcu.setNoAnswer(Command::kPing);
        });
        QTest::mouseClick(uploader->pushButton_3, Qt::LeftButton);
        QTRY_VERIFY2_WITH_TIMEOUT(log().contains(QStringLiteral("Opened the GCU SIM0001 again in bootloader mode")),
                                  qPrintable(log()), 60000);
    }
    const int since = read.read.size();
    ModalHelper::ModalScript save;
    if (button == QLatin1String("Read key"))
        save.selectFile(keyPath);
    pressInTheUploader(*uploader, button, file);
    // Everything the window wrote has reached the GCU.
    const QString path = uploader->link()->comPort().getOpenedPort().path;
    QTRY_VERIFY_WITH_TIMEOUT(uploader->link()->comPort().bytesWaiting() == 0
                                 && !PortDrains::instance().isDraining(path) && !gcu.hostBytesUnread(),
                             30000);
    QVERIFY2(read.asked(since).isEmpty(),
             qPrintable(QStringLiteral("written before the new link's pong:\n") + read.asked(since)));
    QVERIFY(!uploader->link()->comPort().linkIsOpen());

    // The GCU answers: the step runs on this link.
    gcu.setNoAnswer(Command::kPing, false);
    if (button == QLatin1String("Read key")) {
        simulatedKeySaved(save, keyPath, log);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(read.of(Command::kGetModuleKey, gcu.mode()), 1);
    } else {
        const QString updated = QStringLiteral("Firmware updated: 3 firmware commands written");
        QTRY_VERIFY2_WITH_TIMEOUT(uploader->resultLabel->text().startsWith(updated),
                                  qPrintable(uploader->resultLabel->text() + QLatin1Char('\n') + log()), 60000);
        QCOMPARE(gcu.flashWrites().size(), firmware.commands_size());
    }
    if (uploader->link()->isPortOpen())
        QTest::mouseClick(uploader->pushButton_2, Qt::LeftButton);
}

// Bootloader in the uploader resets a GCU that stays in its application
// (it takes the restart and ignores it), and the window waits for it to
// come back in its bootloader. Meanwhile the user opens the GCU's port by
// hand: that ends the wait, so a later Bootloader is a step of its own and
// resets the GCU again, instead of being taken for the one already under
// way. Judged by the resets the GCU read and the words said.
void TestLinkEnds::bootloaderEndsWhenThePortIsOpenedByHand()
{
    GcuSimulator gcu;
    gcu.setBootloaderRestartIgnored(true);
    GcuModeLinks links(gcu);
    QString error;
    QVERIFY2(links.start(&error, GcuSimulator::Application), qPrintable(error));
    const ReadInModes read(gcu);
    const auto resets = [&read] { return read.of(Command::kResetToBootloader, GcuSimulator::Application); };

    auto uploader = std::make_unique<UploaderApp>();
    const auto log = [&uploader] { return uploader->plainTextEdit_2->toPlainText(); };
    // Far past the test: the wait lasts until the port is opened by hand.
    uploader->link()->setReconnectTimeLimit(WaitBound::ms(3600000));
    connectWithoutOpeningBound(*uploader, QStringLiteral("SIM0001 GCU"));
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY2_WITH_TIMEOUT(uploader->link()->comPort().linkIsOpen(), qPrintable(log()), 30000);
    QTest::mouseClick(uploader->pushButton_3, Qt::LeftButton);
    QTRY_VERIFY2_WITH_TIMEOUT(resets() == 1 && !uploader->link()->isPortOpen(), qPrintable(log()), 30000);
    QVERIFY(uploader->link()->bootloaderUnderway());

    // Opened by hand: the GCU is where it was, in its application.
    QTRY_COMPARE_WITH_TIMEOUT(uploader->gcuSerialNumber->currentText(), QStringLiteral("SIM0001 GCU"), 30000);
    QTest::mouseClick(uploader->pushButton_2, Qt::LeftButton);
    QVERIFY2(uploader->link()->isPortOpen(), qPrintable(log()));
    QTRY_VERIFY2_WITH_TIMEOUT(uploader->link()->comPort().linkIsOpen(), qPrintable(log()), 30000);

    // Bootloader again: the GCU is reset again, on the link opened by hand.
    const int said = log().count(QStringLiteral("Bootloader is under way already"));
    QTest::mouseClick(uploader->pushButton_3, Qt::LeftButton);
    QTRY_VERIFY2_WITH_TIMEOUT(resets() == 2 || log().count(QStringLiteral("Bootloader is under way already")) > said,
                              qPrintable(log()), 30000);
    QVERIFY2(log().count(QStringLiteral("Bootloader is under way already")) == said, qPrintable(log()));
    QCOMPARE(resets(), 2);
    QVERIFY(uploader->link()->bootloaderUnderway());
    if (uploader->link()->isPortOpen())
        QTest::mouseClick(uploader->pushButton_2, Qt::LeftButton);
}

void TestLinkEnds::bootloaderCountsTheRequestsAskedBeforeIt_data()
{
    QTest::addColumn<int>("keyReads"); // Read key pressed this many times
    QTest::addColumn<QString>("said");
    QTest::newRow("Read key once") << 1
                                   << QStringLiteral("Bootloader waits for the GCU's answers to the request asked "
                                                     "before it: it runs once they have come or are known lost");
    QTest::newRow("Read key twice") << 2
                                    << QStringLiteral("Bootloader waits for the GCU's answers to the 2 requests "
                                                      "asked before it: it runs once they have come or are known "
                                                      "lost");
}

// Read key pressed in the uploader, and Bootloader behind it, while the GCU
// answers the key late (holding back its answers after it: the link's pings
// pile up unanswered). Bootloader waits for what is owed before it, and
// says how many of the requests it waits for were asked: those of Read key
// alone, not the link's own pings. Once the GCU answers, the reset goes out.
void TestLinkEnds::bootloaderCountsTheRequestsAskedBeforeIt()
{
    QFETCH(int, keyReads);
    QFETCH(QString, said);
    GcuSimulator gcu;
    GcuModeLinks links(gcu);
    QString error;
    QVERIFY2(links.start(&error, GcuSimulator::Application), qPrintable(error));
    const ReadInModes read(gcu);
    // The application answers the key request as one it does not support:
    // no key to save, no dialog.
    gcu.keyInApplication = false;
    gcu.setDelay(Command::kGetModuleKey, WaitBound::ms(600000)); // until released

    auto uploader = std::make_unique<UploaderApp>();
    const auto log = [&uploader] { return uploader->plainTextEdit_2->toPlainText(); };
    connectWithoutOpeningBound(*uploader, QStringLiteral("SIM0001 GCU"));
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY2_WITH_TIMEOUT(uploader->link()->comPort().linkIsOpen(), qPrintable(log()), 30000);
    for (int i = 0; i < keyReads; ++i)
        QTest::mouseClick(uploader->readPublicKey, Qt::LeftButton);
    QTRY_VERIFY2_WITH_TIMEOUT(read.of(Command::kGetModuleKey, GcuSimulator::Application) == keyReads,
                              qPrintable(log()), 30000);
    // Pings of the link's own wait behind the key's answer too.
    const int pingsBefore = read.of(Command::kPing, GcuSimulator::Application);
    QTRY_VERIFY2_WITH_TIMEOUT(read.of(Command::kPing, GcuSimulator::Application) >= pingsBefore + 2,
                              qPrintable(log()), 30000);
    QTest::mouseClick(uploader->pushButton_3, Qt::LeftButton);
    QTRY_VERIFY2_WITH_TIMEOUT(log().contains(QStringLiteral("Bootloader waits for the GCU's answers to the ")),
                              qPrintable(log()), 30000);
    const QStringList lines = log().split(QLatin1Char('\n')).filter(QStringLiteral("Bootloader waits for"));
    QCOMPARE(lines, QStringList{said});
    QCOMPARE(read.of(Command::kResetToBootloader, GcuSimulator::Application), 0);

    gcu.releaseLateAnswers();
    QTRY_VERIFY2_WITH_TIMEOUT(read.of(Command::kResetToBootloader, GcuSimulator::Application) == 1,
                              qPrintable(log()), 60000);
    if (uploader->link()->isPortOpen())
        QTest::mouseClick(uploader->pushButton_2, Qt::LeftButton);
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
