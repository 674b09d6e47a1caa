/*
 * Takes over Qt's message handler for the object's lifetime; the handler is a plain function, so
 * it reaches the object through a static pointer.
 */
#pragma once

// Collects the debug lines written while it lives.

#include <QString>
#include <QStringList>
#include <QtGlobal>

class DebugLines
{
public:
    DebugLines() { s_current = this; m_previous = qInstallMessageHandler(&DebugLines::handler); }
    ~DebugLines() { qInstallMessageHandler(m_previous); s_current = nullptr; }

    QStringList lines;

    // Counts matching lines, not occurrences: the line "a a" adds 1 for "a".
    int count(const QString &fragment) const
    {
        int n = 0;
        for (const QString &line : lines)
            n += line.contains(fragment) ? 1 : 0;
        return n;
    }
    bool contains(const QString &fragment) const { return count(fragment) > 0; }

private:
    // The message type is ignored, so warnings are collected too, and nothing is passed on to the
    // previous handler.
    static void handler(QtMsgType, const QMessageLogContext &, const QString &msg)
    {
        if (s_current)
            s_current->lines << msg;
    }
    QtMessageHandler m_previous = nullptr;
    static inline DebugLines *s_current = nullptr;
};
