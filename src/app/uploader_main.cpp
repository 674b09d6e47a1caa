// The offline uploader as a program of its own: the uploader window, which
// reads its settings from the organisation "Rod-Udaviz", application
// "Uploader" ("ui/offlineLoader", "network/host", "network/port").
#include "app/EndSignals.h"
#include "app/ui/UploaderStartup.h"
#include "loader/ui/UploaderApp.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // Before anything can be written: Qt writes its warnings (no
    // XDG_RUNTIME_DIR, debug lines asked for) as it makes the application
    // object, and output nobody reads must not end the program there.
    EndSignals::install({});
    // Qt reads this attribute only while it creates the application object.
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);

    QApplication app(argc, argv);
    const std::unique_ptr<UploaderApp> window = startUploader();
    return app.exec();
}
