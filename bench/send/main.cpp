// The send procedure (erase, erase, write and read back the template, write
// and read back the user image) against a minimal client that sends the same
// frames over the same pseudo-terminal and waits for each answer. The images
// are a real gearbox's: the user image of a fresh model, encoded as the suite
// sends it, and its generation's template. One send takes a few milliseconds,
// too little to time alone on a shared machine: each figure is the mean of a
// batch of sends, and the batches of suite and floor run in turns. The
// simulated GCU answers both from this process.

#include "BareClient.h"
#include "BenchReport.h"
#include "MapDescriptions.h"

#include "SimulatedGcu.h"

#include "app/ConfigFile.h"
#include "app/ConfigModel.h"
#include "app/GeneralConfData.h"
#include "app/ui/AppManager.h"
#include "comm/CommService.h"
#include "comm/ConfigSegments.h"
#include "comm/Events.h"
#include "comm/ProcedureSendConfig.h"
#include "dictionaries/ErrorLogFolder.h"
#include "dictionaries/GearboxDescriptor.h"

#include "Config.pb.h"
#include "commands.pb.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>

#include <ctime>
#include <vector>

namespace {

const char *const Gearbox = "VW DQ250";
// Sends in a batch: on a quiet machine a batch lasts a quarter of a second.
constexpr int Batch = 300;
// Batches of suite and floor each, in turns.
constexpr int Rounds = 11;

// Wall and process CPU time of one send, in milliseconds: the wall time
// counts every wait for the machine's other work, the CPU time only what this
// process (suite or bare client, and the simulator) did.
struct SendTime
{
    double wall = 0.0;
    double cpu = 0.0;
};

double cpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Times `Batch` runs of `send` (false when one failed: the time is then 0).
template<typename Send>
SendTime timeBatch(Send send)
{
    const double cpu0 = cpuMs();
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < Batch; ++i)
        if (!send())
            return {};
    return {clock.nsecsElapsed() / 1e6 / Batch, (cpuMs() - cpu0) / Batch};
}

struct Images
{
    std::string templ;
    std::string user;
};

// What the suite sends for a fresh model of the gearbox: its template as
// shipped and the user image framed with its length.
Images gearboxImages(const QString &name)
{
    Images images;
    const QVector<GearboxDescriptor *> catalogue = buildGearboxCatalogue();
    {
        ConfigModel model(catalogue);
        const int index = model.gearboxIndexOf(name);
        if (index < 0)
            return images;
        model.rebuild(index);
        const GearboxDescriptor *gearbox = model.gearbox();
        if (gearbox->generalConfData.generations.isEmpty())
            return images;
        const int generation = gearbox->generalConfData.generations.firstKey();
        model.generalConfData()->setGeneration(generation);
        model.generalConfData()->setDescription(QStringLiteral("Bench car"));
        QByteArray framed;
        if (!ConfigFile::encode(model.encode(), &framed))
            return images;
        const QByteArray templ = gearbox->generalConfData.getGearboxConfigTemplate(generation);
        images.templ.assign(templ.constData(), size_t(templ.size()));
        images.user.assign(framed.constData(), size_t(framed.size()));
    }
    qDeleteAll(catalogue);
    return images;
}

// Sends each request and waits for one whole answer frame before the next,
// `Batch` times; the mean time of one send.
SendTime minimalClient(const QString &path, const std::string &templ, const std::string &user)
{
    QSerialPort port(path);
    if (!bench::openGcuPort(port))
        return {};
    QList<Command> steps;
    auto add = [&](auto fill) {
        Command c;
        c.set_version(1);
        fill(c);
        steps << c;
    };
    add([](Command &c) { c.mutable_eraseconfiguration()->set_segment(SEGMENT_USER); });
    add([](Command &c) { c.mutable_eraseconfiguration()->set_segment(SEGMENT_TEMPLATE); });
    add([&](Command &c) {
        c.mutable_writeconfiguration()->set_segment(SEGMENT_TEMPLATE);
        c.mutable_writeconfiguration()->set_data(templ);
    });
    add([](Command &c) { c.mutable_readconfiguration()->set_segment(SEGMENT_TEMPLATE); });
    add([&](Command &c) {
        c.mutable_writeconfiguration()->set_segment(SEGMENT_USER);
        c.mutable_writeconfiguration()->set_data(user);
    });
    add([](Command &c) { c.mutable_readconfiguration()->set_segment(SEGMENT_USER); });

    // The simulator answers from this thread: its events run while the client waits.
    return timeBatch([&] { return bench::exchange(port, steps, bench::GcuThread::This); });
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_LOGGING_RULES", "*.debug=false");
    QCoreApplication::setAttribute(Qt::AA_Use96Dpi);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The map descriptions beside the program, the dictionaries' error logs
    // out of the way.
    QTemporaryDir logs;
    setErrorLogBaseFolder(logs.path());
    bench::placeMapDescriptions();
    const Images images = gearboxImages(QLatin1String(Gearbox));
    if (images.templ.empty() || images.user.empty()) {
        std::printf("no images of the %s\n", Gearbox);
        return 1;
    }
    std::printf("%s: template %zu bytes, user image %zu bytes, %d sends a figure\n", Gearbox, images.templ.size(),
                images.user.size(), Batch);
    const std::string &templ = images.templ;
    const std::string &user = images.user;
    GcuSimulator sim;
    QString error;
    if (!publishSimulatedGcu(sim, &error)) {
        std::printf("simulator: %s\n", qPrintable(error));
        return 1;
    }

    CommService link;
    auto suite = [&] {
        QEvent connect(CustomEvent::type(CustomEvent::Connect));
        QCoreApplication::sendEvent(&link, &connect);
        if (!QTest::qWaitFor([&] { return link.linkState() == 2; }, 10000))
            return SendTime{};
        AppManager::st.setLiveTuningEnabled(false);
        const SendTime time = timeBatch([&] {
            // An event loop of its own: a polling wait would add its sleeps.
            QEventLoop loop;
            bool succeeded = false;
            ProcedureSendConfig procedure(templ, user, &link, nullptr);
            QObject::connect(&procedure, &ProcedureSendConfig::success, &loop, [&] {
                succeeded = true;
                loop.quit();
            });
            QObject::connect(&procedure, &ProcedureSendConfig::failure, &loop, &QEventLoop::quit);
            QTimer::singleShot(20000, &loop, &QEventLoop::quit);
            loop.exec();
            return succeeded;
        });
        QEvent disconnect(CustomEvent::type(CustomEvent::Disconnect));
        QCoreApplication::sendEvent(&link, &disconnect);
        return time;
    };
    auto floor = [&] { return minimalClient(sim.portPath(), templ, user); };
    suite();
    floor();
    // In turns, so that the machine's other work weighs on both alike.
    std::vector<double> suiteWall, suiteCpu, floorWall, floorCpu;
    for (int round = 0; round < Rounds; ++round) {
        const SendTime s = suite();
        const SendTime f = floor();
        if (s.wall <= 0.0 || f.wall <= 0.0) {
            std::printf("round %d failed: suite %.3f ms, floor %.3f ms\n", round, s.wall, f.wall);
            return 1;
        }
        suiteWall.push_back(s.wall);
        suiteCpu.push_back(s.cpu);
        floorWall.push_back(f.wall);
        floorCpu.push_back(f.cpu);
    }
    bench::report("send procedure, CPU time", bench::median(suiteCpu), bench::median(floorCpu), "ms", 1.3);
    bench::report("send procedure, wall time", bench::median(suiteWall), bench::median(floorWall), "ms");
    withdrawSimulatedGcu();
    return 0;
}
