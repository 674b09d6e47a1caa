#pragma once

// Every message a status bar shows, in order, whenever the test looks: a
// message that has already expired (they last seconds) still counts, so a
// check does not depend on when the test gets to look.

#include <QObject>
#include <QStatusBar>
#include <QString>
#include <QStringList>

class StatusMessages : public QObject
{
public:
    explicit StatusMessages(QStatusBar *bar)
    {
        connect(bar, &QStatusBar::messageChanged, this, [this](const QString &m) {
            if (!m.isEmpty())
                said << m;
        });
    }
    bool saw(const QString &fragment) const { return !matching(fragment).isEmpty(); }
    QStringList matching(const QString &fragment) const { return said.filter(fragment); }
    QString all() const { return said.join(QStringLiteral(" / ")); }

    QStringList said;
};
