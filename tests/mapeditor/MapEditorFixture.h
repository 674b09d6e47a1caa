/*
 * Sets up a complete map editor for one test and finds its parts by map label. The constructor
 * puts the description files in place before initializing the dictionary, then creates the dock
 * and the model, and populates the dock last. Lookups go from label to map id, then to the model's
 * configuration or the dock's editor with its view and table.
 */
#pragma once

// A map model over the editor fixture's descriptions, shown in the real map
// dock area, with a stand-in GCU link that keeps the live writes posted to it.

#include "MapTestSupport.h"

#include "app/ui/AppManager.h"
#include "comm/Events.h"
#include "dictionaries/MapDesc.h"
#include "dictionaries/MapDictionary.h"
#include "maps/MapConf.h"
#include "maps/MapData.h"
#include "maps/ui/MapDataModel.h"
#include "maps/ui/MapDataWidget.h"
#include "maps/ui/MapDockWidget.h"
#include "maps/ui/MapModel.h"
#include "maps/ui/MapView.h"
#include "maps/ui/MapWidget.h"

#include "DualClutchConfig.pb.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QtTest>

#include <memory>

struct MapEditorFixture
{
    // `set`: a folder of fixtures/ holding other descriptions of both kinds.
    explicit MapEditorFixture(int gears = 6, const QString &set = QString())
    {
        // With set "alt" the source is "alt/maps.json", yet it is still placed under the plain
        // name "maps".
        const QString folder = set.isEmpty() ? QString() : set + QLatin1Char('/');
        for (const QString name : {QStringLiteral("maps"), QStringLiteral("configData")})
            MapFixtures::place(MapFixtures::fixture(folder + name + QStringLiteral(".json")), name);
        dictionary = std::make_unique<MapDictionary>();
        dictionary->reinitialize(DualClutchConfigData::descriptor(), true, false);
        dock = std::make_unique<MapDataWidget>();
        data = std::make_unique<MapData>(dictionary.get(), nullptr, nullptr, dictionary->axesDictionary, dock.get(),
                                         &link);
        dock->populate(nullptr, nullptr, data.get(), gears);
    }
    ~MapEditorFixture()
    {
        // The dock is emptied while the model it was populated from still exists; the model then
        // goes before the dock it was given.
        dock->depopulate();
        data.reset();
        dock.reset();
        // This state is static, so a connection left on would carry over into the next fixture.
        if (AppManager::st.gcuConnected)
            AppManager::st.setGcuConnected(false);
    }

    // The first exact label match wins; an unknown label ends the whole test program through
    // qFatal.
    map_id idOf(const QString &label) const
    {
        for (map_id id : data->maps())
            if (data->map(id)->desc()->mapLabel == label)
                return id;
        qFatal("no map %s", qPrintable(label));
        return -1;
    }
    MapConf *conf(const QString &label) const { return data->mapConf(idOf(label)); }
    // Null when the map has no dock; view() and table() dereference the result, so they need one.
    MapWidget *editor(const QString &label) const
    {
        MapDockWidget *d = dock->mapDocks.value(idOf(label), nullptr);
        return d ? d->mapWidget : nullptr;
    }
    MapView *view(const QString &label) const { return editor(label)->mapView; }
    MapModel *table(const QString &label) const { return editor(label)->mapModel; }

    // Selects table cells (row, column) and makes the first one current.
    static void select(MapView *view, const QList<QPoint> &cells)
    {
        view->selectionModel()->clearSelection();
        for (const QPoint &c : cells)
            view->selectionModel()->select(view->model()->index(c.x(), c.y()), QItemSelectionModel::Select);
        // NoUpdate moves the current cell without disturbing the selection just made. In each
        // point x is the row, so QPoint(2, 3) means row 2, column 3.
        if (!cells.isEmpty())
            view->selectionModel()->setCurrentIndex(view->model()->index(cells.first().x(), cells.first().y()),
                                                    QItemSelectionModel::NoUpdate);
    }

    std::unique_ptr<MapDictionary> dictionary;
    RecordingLink link;
    std::unique_ptr<MapDataWidget> dock;
    std::unique_ptr<MapData> data;
};
