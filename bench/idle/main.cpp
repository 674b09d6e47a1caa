// Share of one core the suite takes while connected: idle, and logging 100
// channels with the status bar and the live data window shown; the floor is
// a bare main window left idle as long. The simulated GCU answers from this
// process, so its own work counts against the suite.

#include "BenchReport.h"

#include "SimulatedGcu.h"

#include "app/ui/AppManager.h"
#include "dictionaries/GearboxDescriptor.h"
#include "gui/ui/GUI.h"
#include "gui/ui/LiveDataWidget.h"
#include "io/IoContainerExtender.h"
#include "resources/ui/SuiteResources.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <ctime>

namespace {

constexpr int WindowMs = 3000;

double cpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

// Percent of one core over the next WindowMs of event loop.
double measure()
{
    const double cpu0 = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QTest::qWait(WindowMs);
    return 100.0 * (cpuSeconds() - cpu0) / (wall.nsecsElapsed() / 1e9);
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "*.debug=false");
    qputenv("SUITE_UPDATE_URL", "http://127.0.0.1:9");
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    QDir(home.path()).mkpath(QStringLiteral("Documents"));
    QApplication app(argc, argv);
    initSuiteResources();
    initGearboxTemplateResources();
    const QDir exe(QCoreApplication::applicationDirPath());
    exe.mkpath(QStringLiteral("JSON"));
    for (const char *name : {"maps.json", "configData.json"}) {
        QFile::remove(exe.filePath(QStringLiteral("JSON/") + QLatin1String(name)));
        QFile::copy(QStringLiteral(SUITE_JSON_DIR "/") + QLatin1String(name),
                    exe.filePath(QStringLiteral("JSON/") + QLatin1String(name)));
    }

    GcuSimulator sim;
    QString error;
    if (!publishSimulatedGcu(sim, &error)) {
        std::printf("simulator: %s\n", qPrintable(error));
        return 1;
    }
    AppManager manager(buildGearboxCatalogue(), QString(), nullptr);
    manager.reinitializeAllData(manager.gearboxIndexOf(QStringLiteral("DCT GS7")));
    GUI *gui = manager.mainWindow();
    gui->show();
    (void)QTest::qWaitForWindowExposed(gui);
    if (!connectFromDeviceMenu(gui)) {
        std::printf("no connection to the simulator\n");
        return 1;
    }
    QMainWindow bare;
    bare.resize(800, 600);

    auto floor = [&] {
        gui->hide();
        bare.show();
        const double v = measure();
        bare.hide();
        gui->show();
        return v;
    };
    std::vector<double> idle, idleFloor;
    for (int round = 0; round < 3; ++round) {
        idle.push_back(measure());
        idleFloor.push_back(floor());
    }
    bench::report("connected and idle, share of a core", bench::median(idle), bench::median(idleFloor), "%");
    bench::reportAbsolute("connected and idle, share of a core", bench::median(idle), "%", 2.0);

    // 100 logged channels, the status bar and the live data window shown.
    IoContainerExtender *ios = manager.ioContainerObject();
    for (int i = 0; i < 100; ++i)
        ios->addIo(0);
    gui->liveDataAction->trigger();
    gui->startLoggerAction->trigger();
    // The floor stays the idle one: a bare window measured now would share
    // the process with the running logger.
    std::vector<double> logging;
    for (int round = 0; round < 3; ++round)
        logging.push_back(measure());
    gui->startLoggerAction->trigger();
    bench::report("logging 100 channels, share of a core", bench::median(logging), bench::median(idleFloor), "%");
    bench::reportAbsolute("logging 100 channels, share of a core", bench::median(logging), "%", 5.0);
    std::printf("channels logged: %d\n", ios->getLoggables().size());
    disconnectFromDeviceMenu(gui);
    withdrawSimulatedGcu();
    return 0;
}
