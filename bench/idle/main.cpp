// Share of one core the suite takes while connected: idle, and logging 100
// channels with the status bar and the live data window shown; then with the
// firmware window open (and after it is closed) and the GCU attached; the
// floor is a bare main window left idle as long. The simulated GCU answers from this
// process, so its own work counts against the suite.

#include "BenchReport.h"
#include "MapDescriptions.h"

#include "SimulatedGcu.h"

#include "app/ui/AppManager.h"
#include "dictionaries/GearboxDescriptor.h"
#include "gui/ui/GUI.h"
#include "gui/ui/LiveDataWidget.h"
#include "io/IoContainerExtender.h"
#include "loader/LoaderLink.h"
#include "loader/RelaySession.h"
#include "loader/ui/NewLoaderGUI.h"
#include "logger/Logger.h"
#include "resources/ui/SuiteResources.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMainWindow>
#include <QPointer>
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
    if (!bench::placeMapDescriptions())
        return 1;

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

    // The firmware window open beside the main window, the GCU attached and
    // listed in it, and closed again, in turns; the floor is the main window
    // alone, before the firmware window was ever opened. Goal: no more than
    // 2 % of a core above the floor. The main link is let go first, as the
    // firmware window does it, and taken up again afterwards.
    disconnectFromDeviceMenu(gui);
    std::vector<double> mainAlone, firmwareOpen, firmwareClosed;
    for (int round = 0; round < 3; ++round)
        mainAlone.push_back(measure());
    gui->loaderAction->trigger();
    QPointer<NewLoaderGUI> loader = gui->loaderWindow;
    if (!loader || !QTest::qWaitFor([&loader] { return loader->link()->ports().size() == 1; }, 30000)) {
        std::printf("the firmware window does not list the simulator\n");
        return 1;
    }
    for (int round = 0; round < 3; ++round) {
        firmwareOpen.push_back(measure());
        loader->close();
        firmwareClosed.push_back(measure());
        loader->show();
    }
    loader->close();
    const double floorShare = bench::median(mainAlone);
    for (const auto &[name, figures] :
         {std::make_pair(std::string("firmware window open"), firmwareOpen),
          std::make_pair(std::string("firmware window closed"), firmwareClosed)}) {
        bench::report(name + ", GCU attached, share of a core", bench::median(figures), floorShare, "%");
        bench::reportAbsolute(name + ", share of a core above the main window alone",
                              bench::median(figures) - floorShare, "%", 2.0);
    }
    if (!connectFromDeviceMenu(gui)) {
        std::printf("no connection to the simulator after the firmware window\n");
        return 1;
    }

    // 100 logged channels, the status bar and the live data window shown:
    // the logger's own and the gearbox's, whatever their number, and new
    // IOs up to 100.
    IoContainerExtender *ios = manager.ioContainerObject();
    Logger *logger = gui->logger;
    while (logger->getLoggables().size() < 100)
        ios->addIo(0);
    gui->liveDataAction->trigger();
    gui->startLoggerAction->trigger();
    const int channels = logger->getLoggables().size();
    if (!logger->isStarted() || channels != 100) {
        std::printf("the logger does not log 100 channels but %d\n", channels);
        return 1;
    }
    // The floor stays the idle one: a bare window measured now would share
    // the process with the running logger.
    std::vector<double> logging;
    for (int round = 0; round < 3; ++round)
        logging.push_back(measure());
    gui->startLoggerAction->trigger();
    bench::report("logging 100 channels, share of a core", bench::median(logging), bench::median(idleFloor), "%");
    bench::reportAbsolute("logging 100 channels, share of a core", bench::median(logging), "%", 5.0);
    std::printf("channels logged: %d\n", channels);
    disconnectFromDeviceMenu(gui);

    withdrawSimulatedGcu();
    return 0;
}
