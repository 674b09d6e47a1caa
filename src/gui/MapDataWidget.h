#pragma once

#include "maps/MapDataWidgetIF.h"

#include <QVector>
#include <QWidget>

class IoDataItemModelIF;
class IoGuiDictionary;
class MapDataGuiIF;
class QStandardItemModel;

// Placeholder of the map dock area: it takes the map model's calls and offers
// the tree of maps a plain list of the maps; the docks and editors come with
// the map editor's own work.
class MapDataWidget : public QWidget, public MapDataWidgetIF
{
    Q_OBJECT

public:
    explicit MapDataWidget(QWidget *parent = nullptr);
    ~MapDataWidget() override;

    void populate(const IoDataItemModelIF *ioModel, const IoGuiDictionary *ioGuiDictionary,
                  MapDataGuiIF *mapData, int gearsCount);
    void depopulate();
    void setGearsCount(int gearsCount);

    // MapDataWidgetIF
    void beginResetModel(map_id id) override;
    void endResetModel(map_id id) override;
    void cellModified(map_id id, int x, int y) override;
    void axisChanged(map_id id, Qt::Orientation orientation) override;
    void axisIoChanged(map_id id, Qt::Orientation orientation) override;
    void liveTuning_lastUsed(map_id id, const LiveTuningData *data) override;
    QVector<int> getVisibleMapIds() const override;
    void resizeMaps() override;

    // The tree model of the last population; null when depopulated.
    QStandardItemModel *model = nullptr;
    MapDataGuiIF *mapData = nullptr;
    int gearsCount = 0;
};
