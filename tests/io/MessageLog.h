#pragma once

#include "DebugLines.h"

#include <QLoggingCategory>

// Collects every Qt debug/warning line while it lives, so a test can check
// which failures the code under test reported, with the suite's debug lines
// switched on. Not thread-safe; tests run on one thread.
class MessageLog : public DebugLines
{
public:
    // The lines checked are debug lines of the suite's categories.
    MessageLog() { QLoggingCategory::setFilterRules(QStringLiteral("suite.*.debug=true")); }

    void clear() { lines.clear(); }
};
