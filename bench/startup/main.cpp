// Start-up as a user meets it: from starting the program to its main window
// shown, with the gearbox catalogue built, against a bare Qt Widgets program
// that shows one main window. Each is a fresh process (this program run again
// with "--child suite" or "--child floor"), started in turns; the time runs
// from the start of the process to its line "shown", written once the window
// is exposed.

#include "BenchReport.h"
#include "MapDescriptions.h"

#include "app/ui/AppManager.h"
#include "app/ui/SuiteStartup.h"
#include "gui/ui/GUI.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMainWindow>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

[[noreturn]] void reportShown(QWidget *window)
{
    (void)QTest::qWaitForWindowExposed(window);
    QCoreApplication::processEvents();
    std::fputs("shown\n", stdout);
    std::fflush(stdout);
    // Tear-down is not part of start-up.
    std::_Exit(0);
}

int child(int argc, char *argv[], const QString &which)
{
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);
    QApplication app(argc, argv);
    if (which == QLatin1String("floor")) {
        QMainWindow window;
        window.resize(800, 600);
        window.show();
        reportShown(&window);
    }
    std::unique_ptr<AppManager> manager = startSuite(app, QStringList{QCoreApplication::applicationFilePath()});
    reportShown(manager->mainWindow());
}

double timeChild(const QString &which)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), which});
    while (!process.canReadLine()) {
        if (!process.waitForReadyRead(30000)) {
            std::fprintf(stderr, "the %s child did not start\n", qPrintable(which));
            std::exit(1);
        }
    }
    const double ms = clock.nsecsElapsed() / 1e6;
    process.waitForFinished(30000);
    return ms;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 3 && QByteArray(argv[1]) == "--child")
        return child(argc, argv, QString::fromLocal8Bit(argv[2]));

    // The children inherit a display-free platform, a private home (no
    // settings or data of the user's) and an update server that never answers.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "*.debug=false");
    qputenv("SUITE_UPDATE_URL", "http://127.0.0.1:9");
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    QCoreApplication app(argc, argv);

    // The map descriptions stand beside the program, as they do beside the suite.
    if (!bench::placeMapDescriptions())
        return 1;

    auto suite = [] { return timeChild(QStringLiteral("suite")); };
    auto floor = [] { return timeChild(QStringLiteral("floor")); };
    suite();
    floor();
    // Many rounds: one start-up is short beside the pauses of a shared machine.
    bench::interleaved("start-up to the main window (fresh process each)", 41, suite, floor, "ms", 1.5);
    return 0;
}
