#pragma once

#include <QLoggingCategory>
#include <QStringList>
#include <QtGlobal>

// Collects every Qt debug/warning line while it lives, so a test can check
// which failures the code under test reported. Not thread-safe; tests run on
// one thread.
class MessageLog
{
public:
    MessageLog()
    {
        // The lines checked are debug lines of the suite's categories.
        QLoggingCategory::setFilterRules(QStringLiteral("suite.*.debug=true"));
        s_current = this;
        m_previous = qInstallMessageHandler(&MessageLog::handler);
    }
    ~MessageLog() { qInstallMessageHandler(m_previous); s_current = nullptr; }

    QStringList lines;

    bool contains(const QString &fragment) const
    {
        for (const QString &line : lines)
            if (line.contains(fragment))
                return true;
        return false;
    }
    int count(const QString &fragment) const
    {
        int n = 0;
        for (const QString &line : lines)
            if (line.contains(fragment))
                ++n;
        return n;
    }
    void clear() { lines.clear(); }

private:
    static void handler(QtMsgType, const QMessageLogContext &, const QString &msg)
    {
        if (s_current)
            s_current->lines << msg;
    }
    QtMessageHandler m_previous = nullptr;
    static inline MessageLog *s_current = nullptr;
};
