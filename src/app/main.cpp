#include "app/ui/AppManager.h"
#include "app/ui/SuiteStartup.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // Qt reads this attribute only while it creates the application object.
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);

    QApplication app(argc, argv);
    const std::unique_ptr<AppManager> appManager = startSuite(app, QCoreApplication::arguments());
    return app.exec();
}
