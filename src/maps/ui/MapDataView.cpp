/*
 * Turns menu choices and double clicks into check-state changes on the model, which does the
 * opening and closing. Expanding and collapsing stay within the view.
 */
#include "maps/ui/MapDataView.h"

#include "maps/ui/MapDataModel.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QCursor>
#include <QMenu>

MapDataView::MapDataView(QWidget *parent)
    : QTreeView(parent)
    , contextMenu(new QMenu(this))
{
    selectAllAction = contextMenu->addAction(QStringLiteral("Select all"));
    unselectAllAction = contextMenu->addAction(QStringLiteral("Unselect all"));
    expandAllAction = contextMenu->addAction(QStringLiteral("Expand all"));
    collapseAllAction = contextMenu->addAction(QStringLiteral("Collapse all"));
    // Only these two act through their signals; the select actions are handled by runMenuChoice()
    // once the menu has closed.
    connect(expandAllAction, &QAction::triggered, this, &QTreeView::expandAll);
    connect(collapseAllAction, &QAction::triggered, this, &QTreeView::collapseAll);
    connect(this, &QAbstractItemView::doubleClicked, this, &MapDataView::onDoubleClicked);
}

void MapDataView::setModel(QAbstractItemModel *model)
{
    QTreeView::setModel(model);
    // A reset collapses the tree, so it is expanded again each time the model has rebuilt its
    // docks.
    if (model)
        connect(model, &QAbstractItemModel::modelReset, this, &QTreeView::expandAll);
}

void MapDataView::contextMenuEvent(QContextMenuEvent *)
{
    runMenuChoice(contextMenu->exec(QCursor::pos()));
}

// A menu closed without a choice passes null, which matches neither action. The model is fetched
// only now, after the menu's own event loop has ended.
void MapDataView::runMenuChoice(QAction *chosen)
{
    auto *maps = qobject_cast<MapDataModel *>(model());
    if (!maps)
        return;
    if (chosen == selectAllAction)
        maps->selectAllCategories(true);
    else if (chosen == unselectAllAction)
        maps->selectAllCategories(false);
}

void MapDataView::onDoubleClicked(const QModelIndex &index)
{
    if (!model() || !index.isValid())
        return;
    // A partly checked category matches neither branch, so a double click leaves its maps alone.
    const int state = model()->data(index, Qt::CheckStateRole).toInt();
    if (state == Qt::Checked)
        model()->setData(index, Qt::Unchecked, Qt::CheckStateRole);
    else if (state == Qt::Unchecked)
        model()->setData(index, Qt::Checked, Qt::CheckStateRole);
}
