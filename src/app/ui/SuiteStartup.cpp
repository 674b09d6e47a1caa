#include "app/ui/SuiteStartup.h"

#include "app/EndSignals.h"
#include "base/LogCategories.h"
#include "app/MainWindowIF.h"
#include "app/ui/AppManager.h"
#include "dictionaries/GearboxDescriptor.h"
#include "gui/ui/InputGuards.h"
#include "resources/ui/SuiteResources.h"

#include <QApplication>
#include <QDebug>
#include <QFile>
#include <QKeySequence>
#include <QPointer>
#include <QWidget>
#include <QStyle>

std::unique_ptr<AppManager> startSuite(QApplication &app, QStringList arguments)
{
    // Quiet unless asked: "--verbose" (or QT_LOGGING_RULES) brings the debug lines back.
    const bool verbose = arguments.removeAll(QStringLiteral("--verbose")) > 0;
    configureSuiteLogging(verbose);
    // Before anything is written or shown: output nobody reads ends nothing,
    // and a signal while the window is made ends the program all the same.
    EndSignals::install({});

    // Before any window is made: the wheel changes only a field being
    // edited, a pop-up takes no click of the run that opened it.
    InputGuards::install();

    // Style sheet, images and configuration templates live in static
    // libraries: register them before anything looks for them.
    initSuiteResources();
    initGearboxTemplateResources();

    // "plastique" is no longer shipped with Qt 5; asking for it is harmless
    // and keeps the platform style when it is missing.
    QApplication::setStyle(QStringLiteral("plastique"));

    auto *styleFile = new QFile(QStringLiteral(":/stylesheet.txt"), &app);
    if (styleFile->open(QIODevice::ReadOnly)) {
        qCDebug(lcApp) << "Style sheet applied!";
        QByteArray sheet = styleFile->readAll();
        const int zero = sheet.indexOf('\0');
        if (zero >= 0)
            sheet.truncate(zero);
        app.setStyleSheet(QString::fromUtf8(sheet));
    }

    QApplication::setOrganizationName(QStringLiteral("DAZ"));
    QApplication::setApplicationName(QStringLiteral("DAZ_SUITE"));

    qCDebug(lcApp) << "Key bindings:" << QKeySequence::keyBindings(QKeySequence::Copy);

    QVector<GearboxDescriptor *> catalogue = buildGearboxCatalogue();

    const QString startupFile = arguments.size() > 1 ? arguments.at(1) : QString();

    auto manager = std::make_unique<AppManager>(catalogue, startupFile, nullptr);
    EndSignals::install([window = QPointer<QWidget>(manager->mainWindow<QWidget>())] {
        return !window || window->close();
    });
    return manager;
}
