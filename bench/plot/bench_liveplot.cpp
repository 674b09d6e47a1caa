// The live plot of 100 channels at the logger's poll (27 answers/s) for 60 s
// against the GCU simulator, in the real main window: how late the GUI event
// loop runs (p99), and the plot's own share of one core (the time its handler
// of each answer takes, replot included).

#include "BenchReport.h"
#include "MapDescriptions.h"

#include "SimulatedGcu.h"

#include "app/ui/AppManager.h"
#include "dictionaries/GearboxDescriptor.h"
#include "gui/ui/GUI.h"
#include "io/IoContainerExtender.h"
#include "io/VirtualLoggable.h"
#include "logger/Logger.h"
#include "logger/ui/AxisRect.h"
#include "logger/ui/GraphContainer.h"
#include "logger/ui/LoggerView.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <ctime>

namespace {

// Kept even: each plot takes two channels, so 100 of them fill 50 plots.
constexpr int Channels = 100;
// SUITE_BENCH_SECONDS shortens the run while profiling.
const int Seconds = qEnvironmentVariableIntValue("SUITE_BENCH_SECONDS") > 0 ? qEnvironmentVariableIntValue("SUITE_BENCH_SECONDS") : 60;

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir home;
    // Set before the manager is built, so that what the suite looks up under HOME falls in the
    // temporary folder, which is removed at the end.
    qputenv("HOME", home.path().toUtf8());
    QDir(home.path()).mkpath(QStringLiteral("Documents"));
    qputenv("SUITE_UPDATE_URL", "http://127.0.0.1:9");
    if (!bench::placeMapDescriptions())
        return 1;
    qSetMessagePattern(QString());
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &msg) {
        // Only debug messages are dropped: Qt numbers QtInfoMsg after QtFatalMsg, so information
        // passes along with warnings.
        if (type >= QtWarningMsg)
            std::fprintf(stderr, "%s\n", qPrintable(msg));
    });

    // Declared before the manager, so it is destroyed after it and outlives the suite's use of it.
    GcuSimulator sim;
    QString error;
    if (!publishSimulatedGcu(sim, &error))
        qFatal("simulator: %s", qPrintable(error));
    AppManager manager(buildGearboxCatalogue(), QString(), nullptr);
    manager.reinitializeAllData(manager.gearboxIndexOf(QStringLiteral("DCT GS7")));
    Logger *logger = manager.findChild<Logger *>();
    IoContainerExtender *ios = manager.ioContainerObject();
    // Inputs are added until there are at least 100 channels. A refused one ends the run, as the
    // count would otherwise never be reached.
    while (logger->getLoggables().size() < Channels)
        if (!ios->addCanObjectIo(IO_DIRECTION_INPUT))
            qFatal("cannot add a logged IO");

    GUI *gui = manager.mainWindow();
    gui->resize(1600, 1000);
    gui->show();
    gui->showLoggerAction->trigger();
    LoggerView *view = gui->loggerView;
    if (auto *splitter = qobject_cast<QSplitter *>(view->parentWidget())) {
        QList<int> sizes = splitter->sizes();
        // QSplitter shares out its real size in proportion to these numbers, so the logger view
        // gets eight times the room of each neighbour.
        for (int i = 0; i < sizes.size(); ++i)
            sizes[i] = splitter->widget(i) == view ? 800 : 100;
        splitter->setSizes(sizes);
    }
    // Every channel plotted: 50 plots, one channel per side.
    const QList<int> channels = logger->getLoggables().keys().mid(0, Channels);
    // Called by name through Qt's meta-object, so the compiler does not notice if the slot is
    // renamed; the loop ends only if each call adds a plot.
    while (view->axisRects.size() < Channels / 2)
        QMetaObject::invokeMethod(view, "addAxisRect");
    for (int i = 0; i < channels.size(); ++i) {
        // Channels 4 and 5 both go to plot 2, the even one on the left axis and the odd one on the
        // right.
        AxisRect *rect = view->axisRects.values().at(i / 2);
        QCPGraph *graph = view->addGraph(rect->axis(QCPAxis::atBottom),
                                         rect->axis(i % 2 ? QCPAxis::atRight : QCPAxis::atLeft));
        graph->setAntialiased(false);
        view->graphContainer->registerAndSetup(channels.at(i), graph);
    }
    view->replot();

    // The plot's own work: its handler of each answer (timed between two
    // handlers of our own) and its replots.
    QObject::disconnect(logger, &Logger::newLogAvailable, view, nullptr);
    QElapsedTimer handler;
    qint64 plotNs = 0;
    int answers = 0;
    QObject::connect(logger, &Logger::newLogAvailable, [&] { handler.start(); });
    QObject::connect(logger, SIGNAL(newLogAvailable(double)), view, SLOT(newLogAvailable(double)));
    QObject::connect(logger, &Logger::newLogAvailable, [&] {
        plotNs += handler.nsecsElapsed();
        ++answers;
    });
    QElapsedTimer replotClock;
    // Replots that run later from the event loop fall outside the handler's timing; this pair
    // catches them and adds to the same sum.
    QObject::connect(view, &QCustomPlot::beforeReplot, [&] { replotClock.start(); });
    QObject::connect(view, &QCustomPlot::afterReplot, [&] { plotNs += replotClock.nsecsElapsed(); });

    if (!connectFromDeviceMenu(gui))
        qFatal("cannot connect to the simulator");
    std::vector<double> lateness;
    QElapsedTimer probeClock;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(10);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const double ms = probeClock.nsecsElapsed() / 1e6;
        // Restarted at each tick, so one long stall counts once and is not carried into the ticks
        // after it: a gap of 28 ms is 18 ms late.
        probeClock.start();
        lateness.push_back(qMax(0.0, ms - 10.0));
    });
    // Processor time of the calling thread alone, so it must be called from the GUI thread; work
    // done on other threads is left out.
    const auto threadCpu = [] {
        timespec ts;
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return ts.tv_sec + ts.tv_nsec / 1e9;
    };
    const auto run = [&](int seconds) {
        QEventLoop loop;
        QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
        loop.exec();
    };

    // With the plot, then the same run with the plot hidden and unbound: the
    // difference in the GUI thread's processor time is the plot's whole cost
    // (painting included).
    gui->startLoggerAction->trigger();
    QElapsedTimer wall;
    wall.start();
    double cpu = threadCpu();
    probeClock.start();
    probe.start();
    run(Seconds);
    probe.stop();
    const double seconds = wall.nsecsElapsed() / 1e9;
    const double withPlot = threadCpu() - cpu;
    // Copied now because the handlers stay connected and go on counting through the second run.
    const int answersWithPlot = answers;
    const qint64 plotOwnNs = plotNs;

    // The logger keeps running, so the cost of receiving and storing answers is in both runs and
    // cancels out in the difference.
    QObject::disconnect(logger, SIGNAL(newLogAvailable(double)), view, SLOT(newLogAvailable(double)));
    gui->showLoggerAction->trigger();
    wall.restart();
    cpu = threadCpu();
    run(Seconds);
    // Scaled to the first run's length, as the two never last exactly alike: 6.05 s used in 60.5 s
    // becomes 6.00 s for a first run of 60 s.
    const double withoutPlot = (threadCpu() - cpu) * seconds / (wall.nsecsElapsed() / 1e9);
    gui->startLoggerAction->trigger();

    std::sort(lateness.begin(), lateness.end());
    // For any non-empty list the index stays below the size: 6000 ticks give 5940.
    const double p99 = lateness.empty() ? 0 : lateness.at(size_t(lateness.size() * 0.99));
    std::printf("%d channels plotted on %d plots; %d answers in %.1f s (%.1f/s)\n", channels.size(),
                view->axisRects.size(), answersWithPlot, seconds, answersWithPlot / seconds);
    std::printf("GUI thread: %.2f s of processor time with the plot, %.2f s without (same run length)\n", withPlot,
                withoutPlot);
    bench::reportAbsolute("GUI event loop lateness p99 while plotting", p99, "ms", 50.0);
    // Nanoseconds to seconds, then to a share of the run: 1.8e9 ns in 60 s is 3 %.
    bench::reportAbsolute("live plot's handler and replots, share of one core", 100.0 * plotOwnNs / 1e9 / seconds, "%",
                          5.0);
    // Unlike the figure above, this takes in work the GUI thread does for the plot outside the
    // timed handlers, such as putting the window on screen.
    bench::reportAbsolute("live plot's whole cost (GUI thread with minus without), share of one core",
                          100.0 * (withPlot - withoutPlot) / seconds, "%", 5.0);
    return 0;
}
