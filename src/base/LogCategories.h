#pragma once

#include <QLoggingCategory>

// One logging category per subsystem. Debug lines are for developers: the
// program turns them off unless asked (configureSuiteLogging); warnings,
// including the "CRITICAL:" lines, always print. QT_LOGGING_RULES overrides
// both, e.g. QT_LOGGING_RULES="suite.comm.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcApp)
Q_DECLARE_LOGGING_CATEGORY(lcComm)
Q_DECLARE_LOGGING_CATEGORY(lcDictionaries)
Q_DECLARE_LOGGING_CATEGORY(lcGui)
Q_DECLARE_LOGGING_CATEGORY(lcIo)
Q_DECLARE_LOGGING_CATEGORY(lcLogger)
Q_DECLARE_LOGGING_CATEGORY(lcMaps)
Q_DECLARE_LOGGING_CATEGORY(lcPresets)

// The program's choice: debug lines of the suite's categories (and of plain
// qDebug) only when `verbose`. Rules in QT_LOGGING_RULES still win.
void configureSuiteLogging(bool verbose);
