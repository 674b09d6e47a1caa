/*
 * Remembers whether the scroll bar last stood at its end, and moves it along when that end shifts.
 */
#include "loader/ui/LogFollow.h"

#include <QPlainTextEdit>
#include <QScrollBar>

#include <memory>

void followLogView(QPlainTextEdit *view)
{
    view->setMaximumBlockCount(MaxLogLines);
    QScrollBar *bar = view->verticalScrollBar();
    // Shared by both handlers, so it outlives this call.
    auto follow = std::make_shared<bool>(true);
    QObject::connect(bar, &QScrollBar::valueChanged, view,
                     [bar, follow](int value) { *follow = value >= bar->maximum(); });
    QObject::connect(bar, &QScrollBar::rangeChanged, view, [bar, follow](int, int maximum) {
        if (*follow)
            bar->setValue(maximum);
    });
}
