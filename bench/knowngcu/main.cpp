// From "Connect" to live tuning on in the whole suite (its window drawn
// offscreen) against the GCU simulator: for a GCU the suite knows to hold
// the configuration shown (it is not read again), and for one it has not
// met (its user segment is read and compared). The floor is a bare client on
// the same pseudo-terminal that does what such a connection needs at the
// least: pings to be in step (as the suite's link opens), asks the firmware
// id, then reads the user segment, each answer awaited. Measured in turns in
// one run; a box the suite shows fails the run instead of blocking it.

#include "BareClient.h"
#include "BenchReport.h"

#include "SimulatedGcu.h"

#include "app/ui/AppManager.h"
#include "app/ui/SuiteStartup.h"
#include "dictionaries/GearboxDescriptor.h"
#include "comm/CommService.h"
#include "comm/ConfigSegments.h"
#include "comm/Events.h"

#include "commands.pb.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>

#include <cstdio>
#include <memory>

namespace {

// Opens the port, asks the firmware id and reads the user segment, each
// answer awaited; the time from opening to the segment's last byte. It
// opens in step with the GCU, as the suite's link does.
double bareRead(const QString &path)
{
    static quint32 ping = 0x5eed0000;
    QSerialPort port(path);
    QElapsedTimer clock;
    clock.start();
    if (!bench::openGcuPort(port) || !bench::inStep(port, ++ping, bench::GcuThread::Own))
        return 0.0;
    Command id;
    id.set_version(1);
    id.mutable_getfirmwareid();
    Command read;
    read.set_version(1);
    read.mutable_readconfiguration()->set_segment(SEGMENT_USER);
    if (!bench::exchange(port, {id, read}, bench::GcuThread::Own))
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

// A box the suite shows (the program has no main window here) would wait
// for a click for ever: it is noted and closed, and the run fails on it.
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

void disconnectLink(AppManager &app)
{
    QEvent disconnect(CustomEvent::type(CustomEvent::Disconnect));
    QCoreApplication::sendEvent(app.link(), &disconnect);
    QTest::qWait(50);
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_LOGGING_RULES", "*.debug=false");
    QCoreApplication::setAttribute(Qt::AA_Use96Dpi);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    // A home of its own (backups are written there) and the shipped map
    // descriptions beside the program.
    QTemporaryDir home;
    if (!home.isValid() || !QDir(home.path()).mkpath(QStringLiteral("Documents/ROD UDAVIZ data"))) {
        std::printf("no home folder\n");
        return 1;
    }
    qputenv("HOME", home.path().toUtf8());
    const QDir json(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("JSON")));
    QDir().mkpath(json.path());
    for (const char *name : {"maps.json", "configData.json"}) {
        QFile::remove(json.filePath(QLatin1String(name)));
        QFile::copy(QStringLiteral(SUITE_JSON_DIR "/") + QLatin1String(name), json.filePath(QLatin1String(name)));
    }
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

    // The GCU is given the configuration once; each suite after opens it
    // from a file, never having met the GCU.
    auto newSuite = [&] {
        auto app = std::make_unique<AppManager>(buildGearboxCatalogue(), QString(), nullptr);
        app->reinitializeAllData(app->gearboxIndexOf(gearbox));
        return app;
    };
    {
        auto app = newSuite();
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
        disconnectLink(*app);
    }

    std::vector<double> read, known, floor;
    const int rounds = 9;
    for (int r = 0; r <= rounds; ++r) {
        auto app = newSuite();
        app->loadConfigFromFilePath(file);
        const double first = connectUntilLive(*app);
        disconnectLink(*app);
        const double again = connectUntilLive(*app);
        disconnectLink(*app);
        app.reset();
        const double bare = bareRead(gcu.portPath());
        if (first <= 0.0 || again <= 0.0 || bare <= 0.0 || !boxes.seen.isEmpty()) {
            std::printf("round %d failed: read %.1f, known %.1f, bare %.1f ms\n", r, first, again, bare);
            for (const QString &box : qAsConst(boxes.seen))
                std::printf("  box shown: %s\n", qPrintable(box));
            return 1;
        }
        if (r == 0)
            continue; // warming up
        read.push_back(first);
        known.push_back(again);
        floor.push_back(bare);
    }
    bench::report("Connect to live tuning, GCU read at the connection", bench::median(read), bench::median(floor),
                  "ms");
    bench::report("Connect to live tuning, GCU known (not read)", bench::median(known), bench::median(floor), "ms");
    withdrawSimulatedGcu();
    return 0;
}
