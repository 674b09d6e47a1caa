#pragma once

// Every message a status bar shows while this lives, in the order shown.
// The program's messages go away after a few seconds; on a busy machine a
// test may look only after that, so it checks the record instead of what the
// bar holds at the moment it looks.

#include <QObject>
#include <QStatusBar>
#include <QString>
#include <QStringList>

class StatusMessages : public QObject
{
public:
    explicit StatusMessages(QStatusBar *bar)
    {
        connect(bar, &QStatusBar::messageChanged, this, [this](const QString &text) {
            if (!text.isEmpty())
                shown << text;
        });
    }

    QStringList shown;

    bool contains(const QString &text) const { return shown.contains(text); }
    // Shown messages that hold `fragment`.
    QStringList matching(const QString &fragment) const { return shown.filter(fragment); }
    bool saw(const QString &fragment) const { return !matching(fragment).isEmpty(); }
    // The first message shown that starts with `start`; empty when none was.
    QString startingWith(const QString &start) const
    {
        for (const QString &text : shown)
            if (text.startsWith(start))
                return text;
        return QString();
    }
    QString last() const { return shown.isEmpty() ? QString() : shown.last(); }
    // Everything shown, for a failure's message.
    QString all() const { return shown.join(QStringLiteral(" / ")); }
    void clear() { shown.clear(); }
};
