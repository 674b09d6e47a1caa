#pragma once

#include "maps/MapTypes.h"
#include "maps/ui/TreeViewItem.h"

#include <qtadvanceddocking/DockWidget.h>

class IoDataItemModelIF;
class IoGuiDictionary;
class MapDataGuiIF;
class MapWidget;

// One map's dock in the map dock area, holding its editor; also the map's row
// in the tree of maps, checked while the dock is open.
class MapDockWidget : public ads::CDockWidget, public TreeViewItem
{
    Q_OBJECT

public:
    MapDockWidget(int mapId, MapDataGuiIF* mapData, const IoDataItemModelIF* ioModel, TreeViewItem* parentItem,
                  const IoGuiDictionary* ioGuiDictionary, QWidget* parent = nullptr);

    QString getLabel() const override;
    int getCheckState() const override;
    // 2 opens the dock, anything else closes it.
    void setCheckState(int state) override;

    MapWidget* mapWidget;
    bool viewOpen = false;

public slots:
    void mapViewToggled(bool isVisible);
};
