#include "base/LogCategories.h"

Q_LOGGING_CATEGORY(lcApp, "suite.app")
Q_LOGGING_CATEGORY(lcComm, "suite.comm")
Q_LOGGING_CATEGORY(lcDictionaries, "suite.dictionaries")
Q_LOGGING_CATEGORY(lcGui, "suite.gui")
Q_LOGGING_CATEGORY(lcIo, "suite.io")
Q_LOGGING_CATEGORY(lcLogger, "suite.logger")
Q_LOGGING_CATEGORY(lcMaps, "suite.maps")
Q_LOGGING_CATEGORY(lcPresets, "suite.presets")

void configureSuiteLogging(bool verbose)
{
    // The suite's own lines all have a category; "default" holds the plain
    // qDebug() lines of Qt and of the libraries underneath.
    QLoggingCategory::setFilterRules(verbose ? QStringLiteral("suite.*.debug=true\ndefault.debug=true")
                                             : QStringLiteral("suite.*.debug=false\ndefault.debug=false"));
}
