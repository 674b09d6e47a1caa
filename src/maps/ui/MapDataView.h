#pragma once

#include <QTreeView>

class QAction;
class QMenu;

// The tree of maps beside the dock area: categories with their maps, a
// context menu to open, close, expand and collapse them all, and a double
// click that opens or closes a map or a whole category.
class MapDataView : public QTreeView
{
    Q_OBJECT

public:
    explicit MapDataView(QWidget *parent = nullptr);

    void setModel(QAbstractItemModel *model) override;

    QMenu *contextMenu;
    QAction *selectAllAction;
    QAction *unselectAllAction;
    QAction *collapseAllAction;
    QAction *expandAllAction;

    // What a context menu choice does; the menu runs it.
    void runMenuChoice(QAction *chosen);

public slots:
    void onDoubleClicked(const QModelIndex &index);

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
};
