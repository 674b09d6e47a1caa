// Live tuning with eight map docks open, each map 32 x 32, polled every
// 100 ms for the GCU's last used point, and one map read live every 1000 ms,
// against the GCU simulator (its own process, on a pseudo-terminal). Figures:
// how late the GUI event loop runs (p99 and worst of a 10 ms timer) and the
// share of one core this process uses beyond an idle connected suite (live
// tuning on, no dock open).

#include "BenchReport.h"

#include "app/ui/AppManager.h"
#include "comm/CommService.h"
#include "comm/Frame.h"
#include "comm/PortEnumerator.h"
#include "dictionaries/AppDictionary.h"
#include "dictionaries/GearboxDescriptor.h"
#include "dictionaries/MapDictionary.h"
#include "maps/MapConf.h"
#include "maps/MapData.h"
#include "maps/ui/MapDataWidget.h"
#include "maps/ui/MapDockWidget.h"
#include "maps/ui/MapView.h"
#include "maps/ui/MapWidget.h"

#include "commands.pb.h"
#include "Config.pb.h"
#include "DualClutchConfig.pb.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>
#include <vector>

namespace {

// User plus system time this process has used so far, summed over its threads. It is a running
// total, so measure() takes the difference of two readings. The simulator is a child process and
// stays out of the figure.
double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec
           + usage.ru_stime.tv_usec / 1e6;
}

// The result of one measure() run; both lateness figures stay 0 when the timer never fired.
struct Window
{
    double cpuShare = 0;  // of one core
    double p99LateMs = 0;
    double worstLateMs = 0;
};

// Runs the event loop for `ms`, with a 10 ms timer whose lateness is taken.
Window measure(int ms)
{
    std::vector<double> late;
    QElapsedTimer clock;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(10);
    qint64 last = 0;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        // Lateness is the gap since the previous tick less the 10 ms asked for: a tick 37 ms after
        // the last one is 27 ms late. An early tick, catching up after a late one, counts as 0
        // rather than negative.
        late.push_back(std::max(0.0, (now - last) / 1e6 - 10.0));
        last = now;
    });
    const double cpu0 = cpuSeconds();
    clock.start();
    tick.start();
    // The application's own loop, sleeping between events.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    tick.stop();
    Window w;
    // Divided by the time really elapsed, not by `ms`, as a busy loop can quit late: 0.8 s of
    // processor time over 10 s gives 0.08. Several busy threads together can pass 1.
    w.cpuShare = (cpuSeconds() - cpu0) / (clock.nsecsElapsed() / 1e9);
    std::sort(late.begin(), late.end());
    if (!late.empty()) {
        // Index into the sorted gaps: 200 ticks give index 198. Up to 100 ticks the index is the
        // last one, so p99 and the worst are then the same.
        w.p99LateMs = late.at(size_t(late.size() * 0.99) < late.size() ? size_t(late.size() * 0.99) : late.size() - 1);
        w.worstLateMs = late.back();
    }
    return w;
}

} // namespace

int main(int argc, char **argv)
{
    // Qt picks its platform when the application object is built, so this comes first. A platform
    // already set in the environment is kept, which lets the bench run on a real screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});

    // The shipped map descriptions of a dual-clutch gearbox.
    const QDir json(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("JSON")));
    QDir().mkpath(json.path());
    for (const char *name : {"maps.json", "configData.json"}) {
        // QFile::copy() refuses to overwrite, so a copy left by an earlier run has to go first or
        // it would stay in use.
        QFile::remove(json.filePath(QLatin1String(name)));
        QFile::copy(QStringLiteral(SUITE_JSON_DIR "/") + QLatin1String(name), json.filePath(QLatin1String(name)));
    }
    MapDictionary dictionary;
    dictionary.reinitialize(DualClutchConfigData::descriptor(), true, false);

    CommService link;
    MapDataWidget docks;
    docks.resize(1500, 900);
    MapData maps(&dictionary, nullptr, nullptr, dictionary.axesDictionary, &docks, &link);
    // The two need each other: the maps take the link when built, and the link is told of the maps
    // afterwards.
    link.setDomainLogic(&maps, nullptr);
    docks.populate(nullptr, nullptr, &maps, 8);

    // Eight maps the GCU knows, each made 32 x 32.
    QList<map_id> chosen;
    for (map_id id : maps.maps()) {
        // openDocks() uses the dock of each chosen map without checking it, so a map that has no
        // dock must not get into the list.
        if (maps.getProtoIdFromMapId(id) > 0 && docks.mapDocks.contains(id))
            chosen << id;
        if (chosen.size() == 8)
            break;
    }
    // One rising row of points, 0, 10 up to 310, serves both axes. The 1024 values run 0 to 99
    // over and over, ending at 23.
    QVector<int> points, values;
    for (int k = 0; k < 32; ++k)
        points << k * 10;
    for (int k = 0; k < 32 * 32; ++k)
        values << k % 100;
    for (map_id id : chosen) {
        MapConf *conf = maps.mapConf(id);
        // The grid changes size between these two calls, which bracket it as a Qt model reset
        // does. The old data is cleared before the new is loaded.
        docks.beginResetModel(id);
        conf->clearData();
        conf->loadValues(points.constData(), 32, points.constData(), 32, values.constData(), values.size());
        docks.endResetModel(id);
    }
    ConfigData config;
    DualClutchConfigData driver;
    // Encoded only now, after the resizing, so that the simulator is given the same 32 x 32 grids
    // the docks show.
    maps.encodeMaps(&config, &driver);

    QProcess sim;
    sim.start(QStringLiteral(BENCH_BINARY_DIR "/tools/gcu-sim/gcu-sim"), {QStringLiteral("--quiet")});
    // Having started is not enough: the simulator's first line of output names its port, and that
    // is read next.
    if (!sim.waitForStarted(10000) || !sim.waitForReadyRead(10000)) {
        std::fprintf(stderr, "the GCU simulator did not start\n");
        return 1;
    }
    const QString port = QString::fromUtf8(sim.readLine()).trimmed();
    // The port's path is known only once the simulator runs, and the link has to find it, so the
    // variable is set between the two.
    qputenv(SystemPortEnumerator::TestPortsVariable, QStringLiteral("%1,04d8,eef0,SIM0001").arg(port).toUtf8());
    link.connectToGcu();
    QElapsedTimer wait;
    wait.start();
    // Events are handled while waiting, since the link's progress is seen only through this
    // thread's event loop; after 10 s the bench gives up.
    while (!AppManager::st.liveTuningEnabled && wait.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (!AppManager::st.liveTuningEnabled) {
        std::fprintf(stderr, "no connection to the simulator\n");
        return 1;
    }
    // The maps the GCU tunes are those of its user configuration.
    bool written = false;
    // Connected before the write is sent so that its answer cannot be missed. Other responses
    // arrive here too and are passed over.
    QObject::connect(&link, &CommService::responseReceived, [&written](const QByteArray &bytes) {
        Response answer;
        if (answer.ParseFromArray(bytes.constData(), bytes.size()) && answer.has_writeconfiguration())
            written = true;
    });
    const QByteArray image = Frame::encode(config);
    link.writeSegment(0, image.toStdString());
    wait.restart();
    while (!written && wait.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (!written) {
        std::fprintf(stderr, "the simulator did not take the configuration\n");
        return 1;
    }
    docks.show();

    // Opens or closes every chosen dock, but starts or stops the live read on the first one alone.
    // The half second run at the end has its result thrown away: it keeps the work of opening and
    // closing out of the next figures.
    auto openDocks = [&](bool open) {
        for (map_id id : chosen)
            docks.mapDocks.value(id)->toggleView(open);
        MapView *first = docks.mapDocks.value(chosen.first())->mapWidget->mapView;
        if (open)
            first->requestStartLiveReadValues();
        else
            first->requestStopLiveReadValues();
        measure(500);  // settle
    };

    std::vector<double> suiteLate, suiteWorst, suiteCpu, floorCpu;
    const int rounds = 3;
    for (int r = 0; r < rounds; ++r) {
        openDocks(true);
        const int visible = docks.getVisibleMapIds().size();
        if (visible != chosen.size())
            std::fprintf(stderr, "only %d of %d docks visible\n", visible, int(chosen.size()));
        // Open and closed docks are measured in turns over one connection, so a slow drift of the
        // machine touches both alike.
        const Window s = measure(10000);
        openDocks(false);
        const Window f = measure(10000);
        suiteLate.push_back(s.p99LateMs);
        suiteWorst.push_back(s.worstLateMs);
        suiteCpu.push_back(s.cpuShare * 100);
        floorCpu.push_back(f.cpuShare * 100);
    }
    bench::report("map live tuning, 8 docks 32x32: CPU (% of one core)", bench::median(suiteCpu),
                  bench::median(floorCpu), "%");
    // The difference of the two medians, not the median of the rounds' differences: 6 % with docks
    // and 2 % without give 4 %.
    bench::reportAbsolute("map live tuning: CPU beyond an idle connected suite",
                          bench::median(suiteCpu) - bench::median(floorCpu), "% of one core", 5.0);
    bench::reportAbsolute("map live tuning: GUI event loop late, p99", bench::median(suiteLate), "ms", 50.0);
    bench::reportAbsolute("map live tuning: GUI event loop late, worst", bench::median(suiteWorst), "ms", 50.0);
    // The link is closed while the simulator still runs, so that it does not see its port vanish.
    link.disconnectFromGcu();
    docks.depopulate();
    sim.kill();
    sim.waitForFinished(5000);
    return 0;
}
