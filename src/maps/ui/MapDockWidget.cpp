#include "maps/ui/MapDockWidget.h"

#include "dictionaries/MapDesc.h"
#include "maps/MapConfGuiIF.h"
#include "maps/MapDataGuiIF.h"
#include "maps/ui/MapWidget.h"

#include <qtadvanceddocking/DockWidgetTab.h>

namespace {

QString labelOf(MapDataGuiIF* mapData, int mapId)
{
    const MapConfGuiIF* map = mapData ? mapData->map(mapId) : nullptr;
    return map && map->desc() ? map->desc()->mapLabel : QString();
}

} // namespace

MapDockWidget::MapDockWidget(int mapId, MapDataGuiIF* mapData, const IoDataItemModelIF* ioModel,
                             TreeViewItem* parentItem, const IoGuiDictionary* ioGuiDictionary, QWidget* parent)
    : ads::CDockWidget(labelOf(mapData, mapId), parent)
    , TreeViewItem(labelOf(mapData, mapId), parentItem)
    , mapWidget(new MapWidget(mapId, ioModel, mapData, ioGuiDictionary))
{
    // The editor goes into the dock once the dock is in its dock area
    // (MapDataWidget::newWidget): each move of a built editor to another
    // parent styles all of it again under the application's style sheet.
    // A tab names its map whole; tabs that do not fit scroll, and the dock
    // area's tab menu lists them all.
    tabWidget()->setElideMode(Qt::ElideNone);
    viewOpen = false;
    connect(this, &ads::CDockWidget::viewToggled, this, &MapDockWidget::mapViewToggled);
}

QString MapDockWidget::getLabel() const
{
    return label;
}

int MapDockWidget::getCheckState() const
{
    return viewOpen ? 2 : 0;
}

void MapDockWidget::setCheckState(int state)
{
    toggleView(state == 2);
}

void MapDockWidget::mapViewToggled(bool isVisible)
{
    viewOpen = isVisible;
}
