#pragma once

#include "maps/MapDataWidgetIF.h"

#include <QMap>
#include <QVector>

#include <qtadvanceddocking/DockManager.h>

class IoDataItemModelIF;
class IoGuiDictionary;
class MapDataGuiIF;
class MapDataModel;
class MapDockWidget;

// The map dock area: one dock per map, each holding the map's editor, opened
// and closed from the tree of maps or by the docks' own buttons. It is also
// the one receiver through which the map model reaches the open editors, and
// it hides the gear columns or rows the gearbox does not have.
class MapDataWidget : public ads::CDockManager, public MapDataWidgetIF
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
    void cellWriteRefused(map_id id, int x, int y, std::optional<int> value, int result) override;
    void liveTuning_lastUsed(map_id id, const LiveTuningData *data) override;
    QVector<int> getVisibleMapIds() const override;
    void resizeMaps() override;

    QSize sizeHint() const override;

    MapDataGuiIF *mapData = nullptr;
    // The tree model of the current population; null when depopulated.
    MapDataModel *model = nullptr;
    QMap<map_id, MapDockWidget *> mapDocks;

signals:
    // A line for the main window's status bar.
    void statusMessage(const QString &text);

public slots:
    void newWidget(MapDockWidget *newWidget);
    void widgetAboutToBeDeleted(map_id id);

private:
    MapDockWidget *dockOf(map_id id, const char *signature) const;
    // Places the maps opened since the last call, together, once docks
    // have opened or closed.
    void placeOpenedMaps();
    // A map just opened alone in its dock area whose area would not fit
    // beside the open ones joins a larger area as a tab, before anything
    // is laid out.
    void keepOpenMapsWithinRoom(map_id openedId);
    // A map just opened that leaves an open map too little height joins
    // the tallest other dock area as a tab.
    void keepOpenMapsReadable(map_id openedId);

    // Each area's tabs as wide as their names.
    void keepTabNamesWhole();

    // Maps opened and not yet placed, in the order they opened.
    QList<map_id> m_opened;
    // placeOpenedMaps() is due.
    bool m_placing = false;
};
