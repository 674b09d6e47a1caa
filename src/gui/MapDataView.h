#pragma once

#include <QTreeView>

// Placeholder of the tree of maps.
class MapDataView : public QTreeView
{
    Q_OBJECT

public:
    explicit MapDataView(QWidget *parent = nullptr);

    void setModel(QAbstractItemModel *model) override;
};
