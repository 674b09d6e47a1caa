// Start-up: from nothing to the main window shown with the gearbox catalogue
// built, against a bare Qt Widgets program that shows one main window. Both
// run in this process, in turns, after one warm-up of each.

#include "BenchReport.h"

#include "app/AppManager.h"
#include "dictionaries/GearboxDescriptor.h"
#include "gui/GUI.h"
#include "resources/SuiteResources.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QtTest/QTest>

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "*.debug=false");
    qputenv("SUITE_UPDATE_URL", "http://127.0.0.1:9");
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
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

    auto suite = [] {
        QElapsedTimer clock;
        clock.start();
        auto *manager = new AppManager(buildGearboxCatalogue(), QString(), nullptr);
        GUI *window = manager->mainWindow();
        window->show();
        (void)QTest::qWaitForWindowExposed(window);
        QCoreApplication::processEvents();
        const double ms = clock.nsecsElapsed() / 1e6;
        delete manager;
        return ms;
    };
    auto floor = [] {
        QElapsedTimer clock;
        clock.start();
        auto *window = new QMainWindow;
        window->resize(800, 600);
        window->show();
        (void)QTest::qWaitForWindowExposed(window);
        QCoreApplication::processEvents();
        const double ms = clock.nsecsElapsed() / 1e6;
        delete window;
        return ms;
    };
    suite();
    floor();
    // Where the time goes: the catalogue alone, in the same turns.
    auto catalogue = [] {
        QElapsedTimer clock;
        clock.start();
        QVector<GearboxDescriptor *> all = buildGearboxCatalogue();
        const double ms = clock.nsecsElapsed() / 1e6;
        qDeleteAll(all);
        return ms;
    };
    bench::interleaved("gearbox catalogue alone (part of the start-up)", 5, catalogue, floor, "ms");
    bench::interleaved("start-up to the main window", 7, suite, floor, "ms", 1.5);
    return 0;
}
