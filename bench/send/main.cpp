// The send procedure (erase, erase, write and read back the template, write
// and read back the user image) against a minimal client that sends the same
// frames over the same pseudo-terminal and waits for each answer. The
// simulated GCU answers both from this process.

#include "BareClient.h"
#include "BenchReport.h"

#include "SimulatedGcu.h"

#include "app/ui/AppManager.h"
#include "comm/CommService.h"
#include "comm/ConfigSegments.h"
#include "comm/Events.h"
#include "comm/ProcedureSendConfig.h"

#include "commands.pb.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSerialPort>
#include <QEventLoop>
#include <QTimer>
#include <QtTest/QTest>

namespace {

std::string image(int size, char seed)
{
    std::string bytes;
    for (int i = 0; i < size; ++i)
        bytes.push_back(char(seed + i * 31));
    CommService::prependLength(&bytes);
    return bytes;
}

// Sends each request and waits for one whole answer frame before the next.
double minimalClient(const QString &path, const std::string &templ, const std::string &user)
{
    QSerialPort port(path);
    if (!bench::openGcuPort(port))
        return 0.0;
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

    QElapsedTimer clock;
    clock.start();
    // The simulator answers from this thread: its events run while the client waits.
    if (!bench::exchange(port, steps, bench::GcuThread::This))
        return 0.0;
    return clock.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_LOGGING_RULES", "*.debug=false");
    QCoreApplication::setAttribute(Qt::AA_Use96Dpi);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    GcuSimulator sim;
    QString error;
    if (!publishSimulatedGcu(sim, &error)) {
        std::printf("simulator: %s\n", qPrintable(error));
        return 1;
    }
    const std::string templ = image(4000, 'T');
    const std::string user = image(20000, 'U');

    CommService link;
    auto suite = [&] {
        QEvent connect(CustomEvent::type(CustomEvent::Connect));
        QCoreApplication::sendEvent(&link, &connect);
        if (!QTest::qWaitFor([&] { return link.linkState() == 2; }, 10000))
            return 0.0;
        AppManager::st.setLiveTuningEnabled(false);
        QElapsedTimer clock;
        clock.start();
        double ms = 0.0;
        {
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
            ms = succeeded ? clock.nsecsElapsed() / 1e6 : 0.0;
        }
        QEvent disconnect(CustomEvent::type(CustomEvent::Disconnect));
        QCoreApplication::sendEvent(&link, &disconnect);
        return ms;
    };
    auto floor = [&] { return minimalClient(sim.portPath(), templ, user); };
    suite();
    floor();
    bench::interleaved("send procedure", 7, suite, floor, "ms", 1.3);
    withdrawSimulatedGcu();
    return 0;
}
