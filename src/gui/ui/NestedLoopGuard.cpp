#include "gui/ui/NestedLoopGuard.h"

#include <QDialog>
#include <QMenu>

namespace {
const char *const Retired = "retiredWhileInNestedLoop";

bool isWithin(const QWidget *widget, const QWidget *ancestor)
{
    for (const QWidget *w = widget; w; w = w->parentWidget())
        if (w == ancestor)
            return true;
    return false;
}
} // namespace

QList<NestedLoopGuard *> NestedLoopGuard::s_active;

NestedLoopGuard::NestedLoopGuard(QWidget *owner) : m_owner(owner)
{
    s_active.append(this);
}

NestedLoopGuard::~NestedLoopGuard()
{
    s_active.removeOne(this);
    QWidget *retired = m_owner ? retiredAncestor(m_owner) : nullptr;
    // The last loop in a retired widget has returned: it may go now. The
    // deletion waits for the handler that ran the loop to return as well.
    if (retired && !runsLoop(retired))
        retired->deleteLater();
}

bool NestedLoopGuard::abandoned() const
{
    return !m_owner || retiredAncestor(m_owner);
}

QWidget *NestedLoopGuard::retiredAncestor(QWidget *widget)
{
    for (QWidget *w = widget; w; w = w->parentWidget())
        if (w->property(Retired).toBool())
            return w;
    return nullptr;
}

bool NestedLoopGuard::runsLoop(const QWidget *widget)
{
    for (const NestedLoopGuard *guard : qAsConst(s_active))
        if (guard->m_owner && isWithin(guard->m_owner, widget))
            return true;
    return false;
}

void NestedLoopGuard::deleteWhenIdle(QWidget *widget)
{
    if (!widget)
        return;
    if (!runsLoop(widget)) {
        delete widget;
        return;
    }
    widget->setProperty(Retired, true);
    widget->hide();
    // The questions and menus it opened are about what is gone.
    for (QDialog *dialog : widget->findChildren<QDialog *>())
        if (dialog->isVisible())
            dialog->reject();
    for (QMenu *menu : widget->findChildren<QMenu *>())
        if (menu->isVisible())
            menu->close();
}
