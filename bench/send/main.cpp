// The send procedure (erase, erase, write and read back the template, write
// and read back the user image) against a minimal client that sends the same
// frames over the same pseudo-terminal and waits for each answer. The images
// are a real gearbox's: the user image of a fresh model, encoded as the suite
// sends it, and its generation's template. One send takes a few milliseconds,
// too little to time alone on a shared machine: suite and floor each time a
// short batch of sends, back to back, in many pairs (which of them goes first
// taking turns), and the ratio is the median of the pairs' ratios, so that
// the machine's other work, which changes from one moment to the next, weighs
// on both sides of a pair alike. Each side connects and makes a few sends
// untimed before its batch, and both wait for the GCU in an event loop of
// their own per send. The simulated GCU answers both from this process.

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
// Sends in a batch, and untimed ones before it on a fresh connection.
constexpr int Batch = 25;
constexpr int WarmUp = 3;
// Pairs of batches, suite and floor.
constexpr int Pairs = 61;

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

// Makes `WarmUp` runs of `send`, then times `Batch` runs (false when one
// failed: the time is then 0).
template<typename Send>
SendTime timeBatch(Send send)
{
    for (int i = 0; i < WarmUp; ++i)
        if (!send())
            return {};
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

// The requests of one send, framed once: the bare client only writes them.
QList<QByteArray> sendFrames(const std::string &templ, const std::string &user)
{
    QList<QByteArray> frames;
    auto add = [&](auto fill) {
        Command c;
        c.set_version(1);
        fill(c);
        frames << bench::frame(c);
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
    return frames;
}

// One send as the bare client makes it: each request written when the whole
// answer to the one before has come, in one event loop, as the suite waits
// (the simulator answers from this thread: its events run meanwhile).
bool bareSend(QSerialPort &port, const QList<QByteArray> &frames)
{
    QEventLoop loop;
    QByteArray buffer;
    int step = 0;
    bool succeeded = false;
    const QMetaObject::Connection on = QObject::connect(&port, &QSerialPort::readyRead, &loop, [&] {
        buffer += port.readAll();
        while (const int n = bench::wholeFrame(buffer)) {
            buffer.remove(0, n);
            if (++step == frames.size()) {
                succeeded = true;
                loop.quit();
                return;
            }
            port.write(frames.at(step));
        }
    });
    port.write(frames.at(0));
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    QObject::disconnect(on);
    return succeeded;
}

// A batch of the bare client's sends, on a port opened for it.
SendTime minimalClient(const QString &path, const QList<QByteArray> &frames)
{
    static quint32 ping = 0;
    QSerialPort port(path);
    if (!bench::openGcuPort(port) || !bench::inStep(port, ++ping, bench::GcuThread::This))
        return {};
    return timeBatch([&] { return bareSend(port, frames); });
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
    if (!bench::placeMapDescriptions())
        return 1;
    const Images images = gearboxImages(QLatin1String(Gearbox));
    if (images.templ.empty() || images.user.empty()) {
        std::printf("no images of the %s\n", Gearbox);
        return 1;
    }
    std::printf("%s: template %zu bytes, user image %zu bytes, %d pairs of %d sends\n", Gearbox, images.templ.size(),
                images.user.size(), Pairs, Batch);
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
        // The simulator keeps every command it was sent, the images with
        // them: each batch starts with none, so that later batches do not
        // pay for an ever larger heap.
        sim.clearTranscript();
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
    const QList<QByteArray> frames = sendFrames(templ, user);
    auto floor = [&] {
        sim.clearTranscript();
        return minimalClient(sim.portPath(), frames);
    };
    std::vector<double> suiteWall, suiteCpu, floorWall, floorCpu;
    for (int pair = 0; pair < Pairs; ++pair) {
        SendTime s, f;
        if (pair % 2 == 0) {
            s = suite();
            f = floor();
        } else {
            f = floor();
            s = suite();
        }
        if (s.wall <= 0.0 || f.wall <= 0.0) {
            std::printf("pair %d failed: suite %.3f ms, floor %.3f ms\n", pair, s.wall, f.wall);
            return 1;
        }
        suiteWall.push_back(s.wall);
        suiteCpu.push_back(s.cpu);
        floorWall.push_back(f.wall);
        floorCpu.push_back(f.cpu);
    }
    bench::reportPaired("send procedure, CPU time", suiteCpu, floorCpu, "ms", 1.3);
    bench::reportPaired("send procedure, wall time", suiteWall, floorWall, "ms");
    withdrawSimulatedGcu();
    return 0;
}
