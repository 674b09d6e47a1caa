#pragma once

#include "maps/MapTypes.h"

#include <QVector>
#include <Qt>

#include <optional>

// What the map model tells the map dock area, by direct calls. The dock area
// implements it; the model never sees a widget.
class MapDataWidgetIF
{
public:
    virtual ~MapDataWidgetIF() = default;

    // Around every change of a map's point counts.
    virtual void beginResetModel(map_id id) = 0;
    virtual void endResetModel(map_id id) = 0;
    // One cell value changed outside loading.
    virtual void cellModified(map_id id, int x, int y) = 0;
    // The current axis of that orientation changed.
    virtual void axisChanged(map_id id, Qt::Orientation orientation) = 0;
    // The input bound to that axis was loaded.
    virtual void axisIoChanged(map_id id, Qt::Orientation orientation) = 0;
    // The GCU refused a live write of cell (x, y): the cell kept its value.
    // `value` is the value that was refused, when the map still had it queued.
    virtual void cellWriteRefused(map_id id, int x, int y, std::optional<int> value, int result)
    {
        Q_UNUSED(id) Q_UNUSED(x) Q_UNUSED(y) Q_UNUSED(value) Q_UNUSED(result)
    }
    // Frame the cell the GCU used last (unless the map is being edited).
    virtual void liveTuning_lastUsed(map_id id, const LiveTuningData* data) = 0;
    // Map ids of the docks shown, in the dock area's order.
    virtual QVector<int> getVisibleMapIds() const = 0;
    virtual void resizeMaps() = 0;
};
