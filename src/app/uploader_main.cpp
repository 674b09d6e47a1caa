// The offline uploader as a program of its own: the uploader window, which
// reads its settings from the organisation "Rod-Udaviz", application
// "Uploader" ("ui/offlineLoader", "network/host", "network/port").
#include "app/EndSignals.h"
#include "loader/ui/UploaderApp.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // Qt reads this attribute only while it creates the application object.
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);

    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Rod-Udaviz"));
    QCoreApplication::setApplicationName(QStringLiteral("Uploader"));
    UploaderApp window;
    EndSignals::install([&window] { return window.close(); });
    window.show();
    return app.exec();
}
