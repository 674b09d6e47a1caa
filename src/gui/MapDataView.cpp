/*
 * Expands the whole tree again whenever its model is reset, since a reset collapses it.
 */
#include "gui/MapDataView.h"

MapDataView::MapDataView(QWidget *parent)
    : QTreeView(parent)
{
}

void MapDataView::setModel(QAbstractItemModel *model)
{
    QTreeView::setModel(model);
    if (model)
        connect(model, &QAbstractItemModel::modelReset, this, &QTreeView::expandAll);
}
