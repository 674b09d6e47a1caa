#pragma once

// What the program finds around it when a user starts it, set up for a test
// program: a home folder of the test's own, the map descriptions beside the
// program, the program's look; and where the screenshots of a test go (the
// build folder's "artifacts" folder, kept by CI).

#include "resources/ui/SuiteResources.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QString>
#include <QTemporaryDir>
#include <QWidget>

// A test registered with X11 runs on an X server of its own with SUITE_REQUIRE_X11 set:
// there it must have the X server, not fall back to drawing offscreen.
inline bool onTheRequiredDisplay()
{
    if (qEnvironmentVariableIsSet("SUITE_REQUIRE_X11") && QGuiApplication::platformName() != QLatin1String("xcb")) {
        qWarning() << "an X server is required, the platform is" << QGuiApplication::platformName();
        return false;
    }
    return true;
}

// HOME becomes `home`, with the folder `documents` below it.
inline bool makeHome(const QTemporaryDir &home, const QString &documents = QStringLiteral("Documents"))
{
    if (!home.isValid()) {
        qWarning() << "no temporary home folder";
        return false;
    }
    qputenv("HOME", home.path().toUtf8());
    return QDir(home.path()).mkpath(documents);
}

// The shipped map descriptions, in "JSON" beside the test program, where the
// program reads them from.
inline bool placeMapDescriptions(const QString &from = QStringLiteral(SUITE_JSON_DIR))
{
    const QDir target(QCoreApplication::applicationDirPath());
    target.mkpath(QStringLiteral("JSON"));
    for (const char *name : {"maps.json", "configData.json"}) {
        const QString to = target.filePath(QStringLiteral("JSON/") + QLatin1String(name));
        QFile::remove(to);
        if (!QFile::copy(from + QLatin1Char('/') + QLatin1String(name), to)) {
            qWarning() << "cannot copy" << name << "from" << from;
            return false;
        }
    }
    return true;
}

// The names the program runs under, and its look (resources and style sheet),
// so that screenshots show what a user sees.
inline void setProgramNames()
{
    QCoreApplication::setOrganizationName(QStringLiteral("DAZ"));
    QCoreApplication::setApplicationName(QStringLiteral("DAZ_SUITE"));
}

inline bool applyProgramStyle()
{
    initSuiteResources();
    QFile sheet(QStringLiteral(":/stylesheet.txt"));
    if (!sheet.open(QIODevice::ReadOnly)) {
        qWarning() << "no style sheet";
        return false;
    }
    // Read as the program reads it: up to a NUL, if the file has one.
    QByteArray text = sheet.readAll();
    const int zero = text.indexOf('\0');
    if (zero >= 0)
        text.truncate(zero);
    qApp->setStyleSheet(QString::fromUtf8(text));
    return true;
}

// "1920x1080": the size of the screen the test runs on.
inline QString screenName()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? QStringLiteral("%1x%2").arg(screen->size().width()).arg(screen->size().height())
                  : QStringLiteral("noscreen");
}

inline QString artifactPath(const QString &name)
{
    const QDir dir(QStringLiteral(TEST_BINARY_DIR));
    dir.mkpath(QStringLiteral("artifacts"));
    return dir.filePath(QStringLiteral("artifacts/") + name);
}

// The whole screen as the X server shows it. Offscreen there is no screen to
// photograph: then the picture of `window`, when one is given.
inline QImage grabScreen(QWidget *window = nullptr)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    if (window && QGuiApplication::platformName() != QLatin1String("xcb"))
        return window->grab().toImage();
    return screen ? screen->grabWindow(0).toImage() : QImage();
}

// The screen where `window` stands (its frame), open lists included.
inline QImage grabWindowArea(const QWidget *window)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    const QRect g = window->frameGeometry();
    return screen ? screen->grabWindow(0, g.x(), g.y(), g.width(), g.height()).toImage() : QImage();
}

inline bool saveArtifact(const QImage &image, const QString &name)
{
    return !image.isNull() && image.save(artifactPath(name));
}

inline bool screenshot(const QString &name, QWidget *window = nullptr)
{
    return saveArtifact(grabScreen(window), name);
}

// A picture of anything is more than one colour.
inline bool showsSomething(const QImage &image)
{
    if (image.isNull())
        return false;
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); y += 7)
        for (int x = 0; x < image.width(); x += 7)
            if (image.pixel(x, y) != first)
                return true;
    return false;
}
