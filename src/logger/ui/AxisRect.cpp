/*
 * Adds a checkable action to an axis rect that ties the right value axis to the left one.
 * Triggering the action runs setYAxisSync, which links or unlinks the axes and chooses which of
 * them dragging and zooming move.
 */
#include "logger/ui/AxisRect.h"

AxisRect::AxisRect(QCustomPlot *plot, bool setupDefaultAxes)
    : QCPAxisRect(plot, setupDefaultAxes), syncAction(new QAction(QStringLiteral("Sync Y axes")))
{
    syncAction->setCheckable(true);
    syncAction->setChecked(false);
    // triggered is not emitted by setChecked(), so changing the check mark from code leaves the
    // axes as they are.
    connect(syncAction, &QAction::triggered, this, &AxisRect::setYAxisSync);
}

AxisRect::~AxisRect()
{
    // The action was created without a parent, so it is deleted here.
    delete syncAction;
}

void AxisRect::setYAxisSync(bool sync)
{
    QCPAxis *bottom = axes(QCPAxis::atBottom).value(0);
    QCPAxis *left = axes(QCPAxis::atLeft).value(0);
    QCPAxis *right = axes(QCPAxis::atRight).value(0);
    if (!left || !right)
        return;
    // Dropping the old link first keeps repeated syncing from connecting the axes twice.
    disconnect(syncConnection);
    const QList<QCPAxis *> horizontal{bottom};
    if (sync) {
        // The right axis takes every new range of the left one; dragging and
        // zooming act on the left one only.
        syncConnection = connect(left, qOverload<const QCPRange &>(&QCPAxis::rangeChanged), right,
                                 qOverload<const QCPRange &>(&QCPAxis::setRange));
        setRangeDragAxes(horizontal, {left});
        setRangeZoomAxes(horizontal, {left});
    } else {
        setRangeDragAxes(horizontal, {left, right});
        setRangeZoomAxes(horizontal, {left, right});
    }
}
