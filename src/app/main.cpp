#include "app/EndSignals.h"
#include "app/ui/AppManager.h"
#include "app/ui/SuiteStartup.h"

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
    const std::unique_ptr<AppManager> appManager = startSuite(app, QCoreApplication::arguments());
    return app.exec();
}
