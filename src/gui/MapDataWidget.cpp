/*
 * Keeps a flat list of map labels in a model that this widget owns. populate() clears the previous
 * list, builds a new one and stores the gear count, while the map model's notifications are
 * accepted without effect.
 */
#include "gui/MapDataWidget.h"

#include "dictionaries/MapDesc.h"
#include "maps/MapConfGuiIF.h"
#include "maps/MapDataGuiIF.h"

#include <QStandardItemModel>

MapDataWidget::MapDataWidget(QWidget *parent)
    : QWidget(parent)
{
}

MapDataWidget::~MapDataWidget()
{
    // The item model is created without a parent, so nothing else deletes it.
    delete model;
}

void MapDataWidget::populate(const IoDataItemModelIF *, const IoGuiDictionary *, MapDataGuiIF *maps,
                             int gears)
{
    depopulate();
    mapData = maps;
    model = new QStandardItemModel();
    if (maps) {
        for (map_id id : maps->maps()) {
            const MapConfGuiIF *conf = maps->map(id);
            // Maps lacking a configuration or description get no row, so a row number need not
            // match the position in maps().
            if (conf && conf->desc()) {
                auto *item = new QStandardItem(conf->desc()->mapLabel);
                item->setEditable(false);
                model->appendRow(item);
            }
        }
    }
    setGearsCount(gears);
}

void MapDataWidget::depopulate()
{
    delete model;
    // Cleared so that a second depopulate() or the destructor deletes null, which does nothing.
    model = nullptr;
    mapData = nullptr;
}

void MapDataWidget::setGearsCount(int gears)
{
    gearsCount = gears;
}

void MapDataWidget::beginResetModel(map_id) {}
void MapDataWidget::endResetModel(map_id) {}
void MapDataWidget::cellModified(map_id, int, int) {}
void MapDataWidget::axisChanged(map_id, Qt::Orientation) {}
void MapDataWidget::axisIoChanged(map_id, Qt::Orientation) {}
void MapDataWidget::liveTuning_lastUsed(map_id, const LiveTuningData *) {}

QVector<int> MapDataWidget::getVisibleMapIds() const
{
    return {};
}

void MapDataWidget::resizeMaps() {}
