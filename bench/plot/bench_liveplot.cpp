// The live plot of 100 channels at the logger's poll (27 answers/s) for 60 s
// against the GCU simulator, in the real main window: how late the GUI event
// loop runs (p99), and the plot's own share of one core (the time its handler
// of each answer takes, replot included).

#include "BenchReport.h"

#include "SimulatedGcu.h"

#include "app/AppManager.h"
#include "gui/AxisRect.h"
#include "gui/GUI.h"
#include "gui/GraphContainer.h"
#include "gui/LoggerView.h"
#include "dictionaries/GearboxDescriptor.h"
#include "io/IoContainerExtender.h"
#include "io/VirtualLoggable.h"
#include "logger/Logger.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

constexpr int Channels = 100;
constexpr int Seconds = 60;

void placeMapDescriptions()
{
    const QDir target(QCoreApplication::applicationDirPath());
    target.mkpath(QStringLiteral("JSON"));
    for (const char *name : {"maps.json", "configData.json"}) {
        const QString to = target.filePath(QStringLiteral("JSON/") + QLatin1String(name));
        QFile::remove(to);
        QFile::copy(QStringLiteral(SUITE_JSON_DIR "/") + QLatin1String(name), to);
    }
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    QDir(home.path()).mkpath(QStringLiteral("Documents"));
    qputenv("SUITE_UPDATE_URL", "http://127.0.0.1:9");
    placeMapDescriptions();
    qSetMessagePattern(QString());
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &msg) {
        if (type >= QtWarningMsg)
            std::fprintf(stderr, "%s\n", qPrintable(msg));
    });

    GcuSimulator sim;
    QString error;
    if (!publishSimulatedGcu(sim, &error))
        qFatal("simulator: %s", qPrintable(error));
    AppManager manager(buildGearboxCatalogue(), QString(), nullptr);
    manager.reinitializeAllData(manager.gearboxIndexOf(QStringLiteral("DCT GS7")));
    Logger *logger = manager.findChild<Logger *>();
    IoContainerExtender *ios = manager.ioContainerObject();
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
        for (int i = 0; i < sizes.size(); ++i)
            sizes[i] = splitter->widget(i) == view ? 800 : 100;
        splitter->setSizes(sizes);
    }
    // Every channel plotted: 50 plots, one channel per side.
    const QList<int> channels = logger->getLoggables().keys().mid(0, Channels);
    while (view->axisRects.size() < Channels / 2)
        QMetaObject::invokeMethod(view, "addAxisRect");
    for (int i = 0; i < channels.size(); ++i) {
        AxisRect *rect = view->axisRects.values().at(i / 2);
        QCPGraph *graph = view->addGraph(rect->axis(QCPAxis::atBottom),
                                         rect->axis(i % 2 ? QCPAxis::atRight : QCPAxis::atLeft));
        graph->setAntialiased(false);
        view->graphContainer->registerAndSetup(channels.at(i), graph);
    }
    view->replot();

    // The plot's handler of each answer, timed between two handlers of our own.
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

    if (!connectFromDeviceMenu(gui))
        qFatal("cannot connect to the simulator");
    std::vector<double> lateness;
    QElapsedTimer probeClock;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(10);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const double ms = probeClock.nsecsElapsed() / 1e6;
        probeClock.start();
        lateness.push_back(qMax(0.0, ms - 10.0));
    });

    gui->startLoggerAction->trigger();
    QElapsedTimer wall;
    wall.start();
    probeClock.start();
    probe.start();
    QEventLoop loop;
    QTimer::singleShot(Seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    probe.stop();
    const double seconds = wall.nsecsElapsed() / 1e9;
    gui->startLoggerAction->trigger();

    std::sort(lateness.begin(), lateness.end());
    const double p99 = lateness.empty() ? 0 : lateness.at(size_t(lateness.size() * 0.99));
    std::printf("%d channels plotted on %d plots; %d answers in %.1f s (%.1f/s); %zu samples per channel\n",
                channels.size(), view->axisRects.size(), answers, seconds, answers / seconds,
                size_t(logger->getLoggable(0)->samples->size()));
    bench::reportAbsolute("GUI event loop lateness p99 while plotting", p99, "ms", 50.0);
    bench::reportAbsolute("live plot's share of one core", 100.0 * plotNs / 1e9 / seconds, "%", 5.0);
    return 0;
}
