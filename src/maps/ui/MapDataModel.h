#pragma once

#include "maps/MapTypes.h"

#include <QAbstractItemModel>
#include <QList>
#include <QMap>
#include <QString>

class IoDataItemModelIF;
class IoGuiDictionary;
class MapDataGuiIF;
class MapDockWidget;
class TreeViewItem;

// The tree of maps: one checkable row per map category, under it one row per
// map, which is the map's dock. Checking a map opens its dock; a category's
// box opens or closes all its maps. The model creates and deletes the docks;
// the dock area learns of them through its signals.
class MapDataModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    MapDataModel(const IoDataItemModelIF* ioModel, const IoGuiDictionary* ioGuiDictionary, MapDataGuiIF* mapData,
                 QObject* parent = nullptr);
    ~MapDataModel() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    void createWidgets();
    void deleteAllWidgets();
    void setMapsCheckState(QString code, Qt::CheckState state);
    QModelIndex getCategoryIndex(QString code) const;
    Qt::CheckState getCategoryCheckState(QString code) const;

    // The docks of a category, in tree order.
    QList<MapDockWidget*> docksOf(const QString& code) const { return mapWidgets.value(code); }

signals:
    void widgetCreated(MapDockWidget* widget);
    void aboutToBeCleared();
    void widgetAboutToBeDeleted(map_id id);

public slots:
    void selectAllCategories(bool selected);

private:
    QString codeOf(const TreeViewItem* node) const;

    MapDataGuiIF* mapData;
    const IoDataItemModelIF* ioModel;
    const IoGuiDictionary* ioGuiDictionary;
    QMap<QString, QList<MapDockWidget*>> mapWidgets;
    QMap<QString, TreeViewItem*> categoryItems;
    TreeViewItem* rootItem;
};
