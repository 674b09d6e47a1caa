#include "loader/UpdateServer.h"

#include <QSettings>

namespace {

// Placeholder host of the maker's update server: a reserved name that never
// resolves. Installations set "updateServer/baseUrl" (or SUITE_UPDATE_URL).
const char *const DefaultUpdateServer = "https://update.daz-suite.example";

} // namespace

QString updateServerBaseUrl()
{
    QString base = qEnvironmentVariable("SUITE_UPDATE_URL");
    if (base.isEmpty())
        base = QSettings().value(QStringLiteral("updateServer/baseUrl"), QLatin1String(DefaultUpdateServer)).toString();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base;
}
