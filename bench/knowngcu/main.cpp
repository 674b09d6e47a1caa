// From "Connect" to live tuning on in the whole suite (its window drawn
// offscreen) against the GCU simulator, which is read at every connection:
// its stored configuration and every map live tuning writes (the map tuner's
// whole-map read). The floor is a bare client on the same pseudo-terminal
// that makes the same reads at the least cost: pings to be in step (as the
// suite's link opens), asks the firmware id, then reads the user segment and
// every tuned map in one go. Each round is the program as a user starts it,
// in a fresh process (its own start, its look, the configuration file
// opened): once its window is at rest (built, laid out and drawn, as it is by
// the time a user reaches the Device menu) it connects for the first time,
// then, disconnected, connects again. The bare client is measured alike, in
// turns with it: a fresh process of its own, its first connection and a
// second, each the floor of the suite's same connection. (Run from the
// process that also runs the simulator, the same client takes about a fifth
// longer: that is not the least cost.) A box the suite raises is closed and
// fails the run, and so does a round that does not reach live tuning or a
// window that does not come to rest, so that the run always ends.

#include "BareClient.h"
#include "BenchReport.h"
#include "MapDescriptions.h"

#include "SimulatedGcu.h"

#include "app/GcuContent.h"
#include "app/ui/AppManager.h"
#include "app/ui/SuiteStartup.h"
#include "dictionaries/GearboxDescriptor.h"
#include "comm/CommService.h"
#include "comm/ConfigSegments.h"
#include "comm/Events.h"

#include "commands.pb.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QElapsedTimer>
#include <QProcess>
#include <QEventLoop>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>

#include <cstdio>
#include <memory>

namespace {

// Opens the port, asks the firmware id, then reads the user segment and each
// tuned map; the time from opening to the last answer's last byte.
double bareRead(const QString &path, const QList<int> &tunerIds)
{
    // Each round is a process of its own: its pings must not match an earlier one's.
    static quint32 ping = 0x5eed0000u ^ (quint32(QCoreApplication::applicationPid()) << 12);
    QSerialPort port(path);
    QElapsedTimer clock;
    clock.start();
    if (!bench::openGcuPort(port) || !bench::inStep(port, ++ping, bench::GcuThread::Own))
        return 0.0;
    Command id;
    id.set_version(1);
    id.mutable_getfirmwareid();
    QList<Command> reads;
    Command read;
    read.set_version(1);
    read.mutable_readconfiguration()->set_segment(SEGMENT_USER);
    reads << read;
    for (int tunerId : tunerIds) {
        Command map;
        map.set_version(1);
        map.mutable_maptunergetmap()->set_mapid(uint32_t(tunerId));
        reads << map;
    }
    if (!bench::exchange(port, {id}, bench::GcuThread::Own)
        || !bench::pipeline(port, reads, bench::GcuThread::Own))
        return 0.0;
    return clock.nsecsElapsed() / 1e6;
}

// Connect, as the Device menu does it; the time until live tuning is on.
double connectUntilLive(AppManager &app)
{
    QElapsedTimer clock;
    clock.start();
    QEvent connect(CustomEvent::type(CustomEvent::Connect));
    QCoreApplication::sendEvent(app.link(), &connect);
    QEventLoop loop;
    QMetaObject::Connection on = QObject::connect(&AppManager::st, &StateTracker::liveTuningStatusChanged, &loop,
                                                  [&loop](bool live) {
                                                      if (live)
                                                          loop.quit();
                                                  });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    if (!AppManager::st.liveTuningEnabled)
        loop.exec();
    QObject::disconnect(on);
    const double ms = clock.nsecsElapsed() / 1e6;
    return AppManager::st.liveTuningEnabled ? ms : 0.0;
}

// A box the suite shows would wait for a click for ever: it is noted and
// closed, and the run fails on it.
class BoxWatch : public QObject
{
public:
    QStringList seen;

    BoxWatch()
    {
        auto *timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                seen << box->windowTitle() + QStringLiteral(": ") + box->text();
                box->reject();
            }
        });
        timer->start(100);
    }
};

// Runs the event loop until it has nothing left to do: what the window still
// has to finish (layouts, polish, its first paint, deletes it deferred) is
// not the connection's.
bool settle()
{
    QAbstractEventDispatcher *events = QCoreApplication::eventDispatcher();
    QElapsedTimer clock;
    clock.start();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    } while (events->hasPendingEvents() && clock.elapsed() < 10000);
    return !events->hasPendingEvents();
}

bool disconnectLink(AppManager &app)
{
    QEvent disconnect(CustomEvent::type(CustomEvent::Disconnect));
    QCoreApplication::sendEvent(app.link(), &disconnect);
    return QTest::qWaitFor([] { return !AppManager::st.gcuConnected; }, 10000);
}

// One round in a process of its own: the program started on `file` as a
// user starts it, its first connection and a second one. Prints
// "first <ms> again <ms>", or why the round failed.
int child(int argc, char *argv[], const QString &file)
{
    QApplication application(argc, argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    BoxWatch boxes;
    std::unique_ptr<AppManager> app = startSuite(application, {QCoreApplication::applicationFilePath(), file});
    if (!app->hasModel()) {
        std::printf("the configuration file did not open\n");
        return 1;
    }
    // The window as it is maximized on a laptop's screen: maximized on
    // the offscreen screen (800×600, narrower than its least width) it
    // would stand at its least width, where any wider status text
    // resizes the whole window.
    QWidget *window = app->mainWindow<QWidget>();
    window->setWindowState(Qt::WindowNoState);
    window->resize(1366, 768);
    // A user's first Connect comes once the window has been up a
    // moment: what the suite takes ahead meanwhile (the port list, the
    // message popup) is the start's, not the connection's.
    QTest::qWait(CommService::ListAheadMs + 100);
    const bool restedFirst = settle();
    const double unmet = connectUntilLive(*app);
    const bool closedFirst = disconnectLink(*app);
    const bool restedAgain = settle();
    const double met = connectUntilLive(*app);
    if (!closedFirst || !disconnectLink(*app)) {
        std::printf("the link did not close\n");
        return 1;
    }
    if (!restedFirst || !restedAgain) {
        std::printf("the window did not come to rest\n");
        return 1;
    }
    if (unmet <= 0.0 || met <= 0.0 || !boxes.seen.isEmpty()) {
        std::printf("first %.1f, again %.1f ms\n", unmet, met);
        for (const QString &box : qAsConst(boxes.seen))
            std::printf("  box shown: %s\n", qPrintable(box));
        return 1;
    }
    std::printf("first %.6f again %.6f\n", unmet, met);
    std::fflush(stdout);
    // Tear-down is not part of the round.
    std::_Exit(0);
}

// Runs one round in a fresh process of this program with `arguments`;
// false with the round's words when it failed.
bool runRound(const QStringList &arguments, double *first, double *again, QString *failure)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QCoreApplication::applicationFilePath(), arguments);
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished(5000);
        *failure = QStringLiteral("the round did not end within a minute");
        return false;
    }
    const QString out = QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
    const QStringList words = out.split(QLatin1Char(' '));
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0 || words.size() != 4
        || words.at(0) != QLatin1String("first") || words.at(2) != QLatin1String("again")) {
        *failure = out.isEmpty() ? QStringLiteral("the round ended with no word") : out;
        return false;
    }
    *first = words.at(1).toDouble();
    *again = words.at(3).toDouble();
    if (*first <= 0.0 || *again <= 0.0) {
        *failure = QStringLiteral("the round's times are not times: ") + out;
        return false;
    }
    return true;
}

// The bare client's round in a process of its own: its first connection and
// a second one to the port `argv[2]`, reading the tuned maps `argv[3]`
// (comma-separated ids). Prints "first <ms> again <ms>".
int bareChild(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QList<int> tunerIds;
    for (const QString &id : QString::fromLocal8Bit(argv[3]).split(QLatin1Char(',')))
        tunerIds << id.toInt();
    const QString path = QString::fromLocal8Bit(argv[2]);
    const double first = bareRead(path, tunerIds);
    const double again = bareRead(path, tunerIds);
    if (first <= 0.0 || again <= 0.0) {
        std::printf("the bare client's reads failed\n");
        return 1;
    }
    std::printf("first %.6f again %.6f\n", first, again);
    std::fflush(stdout);
    std::_Exit(0);
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_LOGGING_RULES", "*.debug=false");
    QCoreApplication::setAttribute(Qt::AA_Use96Dpi);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc == 4 && QByteArray(argv[1]) == "--bare")
        return bareChild(argc, argv);
    if (argc == 3 && QByteArray(argv[1]) == "--child")
        return child(argc, argv, QString::fromLocal8Bit(argv[2]));

    QApplication application(argc, argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    // A home of its own (backups are written there) and the shipped map
    // descriptions beside the program; the rounds inherit both, the
    // simulator's port (the suite's test setting) and an update server that
    // never answers.
    QTemporaryDir home;
    if (!home.isValid() || !QDir(home.path()).mkpath(QStringLiteral("Documents/ROD UDAVIZ data"))) {
        std::printf("no home folder\n");
        return 1;
    }
    qputenv("HOME", home.path().toUtf8());
    if (!bench::placeMapDescriptions())
        return 1;
    qputenv("SUITE_UPDATE_URL", "http://127.0.0.1:9");
    SimulatedGcu gcu;
    QString error;
    if (!publishSimulatedGcu(gcu, &error)) {
        std::printf("simulator: %s\n", qPrintable(error));
        return 1;
    }
    BoxWatch boxes;
    const QString gearbox = QStringLiteral("VW DQ250");
    const QString file = home.filePath(QStringLiteral("dq250.gcu"));

    // The GCU is given the configuration once, and it is saved; each round
    // opens it from the file, never having met the GCU.
    {
        auto app = std::make_unique<AppManager>(buildGearboxCatalogue(), QString(), nullptr);
        app->reinitializeAllData(app->gearboxIndexOf(gearbox));
        QEvent connect(CustomEvent::type(CustomEvent::Connect));
        QCoreApplication::sendEvent(app->link(), &connect);
        if (!QTest::qWaitFor([] { return AppManager::st.gcuConnected; }, 10000)) {
            std::printf("no connection to the simulator\n");
            return 1;
        }
        app->sendConfigToGCU();
        if (!QTest::qWaitFor([&] { return AppManager::st.liveTuningEnabled && !app->runningSendProcedure(); },
                             30000)) {
            std::printf("the configuration was not sent\n");
            return 1;
        }
        app->saveConfigToFile(file);
        if (!disconnectLink(*app)) {
            std::printf("the link did not close\n");
            return 1;
        }
    }
    if (!boxes.seen.isEmpty()) {
        std::printf("box shown: %s\n", qPrintable(boxes.seen.first()));
        return 1;
    }

    QFile sent(file);
    QMap<int, GcuContent::Grid> tuned;
    if (!sent.open(QIODevice::ReadOnly) || !GcuContent::tunedMaps(sent.readAll(), &tuned) || tuned.isEmpty()) {
        std::printf("the configuration sent has no tuned maps\n");
        return 1;
    }
    QStringList tunerIds;
    for (int id : tuned.keys())
        tunerIds << QString::number(id);
    std::vector<double> first, again, firstFloor, againFloor;
    const int rounds = 9;
    for (int r = 0; r <= rounds; ++r) {
        double unmet = 0.0, met = 0.0, bareFirst = 0.0, bareAgain = 0.0;
        QString failure;
        if (!runRound({QStringLiteral("--child"), file}, &unmet, &met, &failure)) {
            std::printf("round %d failed: %s\n", r, qPrintable(failure));
            return 1;
        }
        if (!runRound({QStringLiteral("--bare"), gcu.portPath(), tunerIds.join(QLatin1Char(','))}, &bareFirst,
                      &bareAgain, &failure)) {
            std::printf("round %d failed: the bare client: %s\n", r, qPrintable(failure));
            return 1;
        }
        if (r == 0)
            continue; // warming up
        first.push_back(unmet);
        again.push_back(met);
        firstFloor.push_back(bareFirst);
        againFloor.push_back(bareAgain);
    }
    std::printf("reads at each connection: the user segment and %d tuned maps\n", int(tuned.size()));
    bench::reportPaired("Connect to live tuning, GCU read (stored and running maps), first connection", first,
                        firstFloor, "ms", 3.0);
    bench::reportPaired("Connect to live tuning, GCU read (stored and running maps), connected again", again,
                        againFloor, "ms", 2.0);
    withdrawSimulatedGcu();
    return 0;
}
