#include "app/ui/UploaderStartup.h"

#include "app/EndSignals.h"
#include "gui/ui/InputGuards.h"
#include "loader/ui/UploaderApp.h"

#include <QCoreApplication>

std::unique_ptr<UploaderApp> startUploader()
{
    // Before anything is written or shown: output nobody reads ends nothing,
    // and a signal while the window is made ends the program all the same.
    EndSignals::install({});
    // The window reads its settings under these names as it is made.
    QCoreApplication::setOrganizationName(QStringLiteral("Rod-Udaviz"));
    QCoreApplication::setApplicationName(QStringLiteral("Uploader"));
    // A program of its own: the wheel and the clicks that open a pop-up are
    // guarded here as in the suite.
    InputGuards::install();
    auto window = std::make_unique<UploaderApp>();
    // A logout, kill or Ctrl+C ends it by the road closing its window takes.
    EndSignals::install([w = window.get()] { return w->close(); });
    window->show();
    return window;
}
