#pragma once

#include "MapTestSupport.h"

#include "dictionaries/MapDesc.h"
#include "dictionaries/MapDictionary.h"
#include "maps/MapConf.h"
#include "maps/MapData.h"

#include "DualClutchConfig.pb.h"

#include <QtTest>

#include <memory>

// The maps of the "model" fixture for a dual-clutch gearbox:
//   map id  label    field (number)             tuner id  axes
//   1       Plain    mapupshiftrisetime (240)   7         AX x AY, Z 0..1024
//   2       Gear     mapclutchquickcharge (243) 9         AXIS_GEAR (fixed 1,2,3) x AY, Z -100..100
//   3       Custom   maptakeuprpmpps (216)      6         AX x AY, switchable axes, Z 0..5000
//   4       Mixed    mapUpshiftFallTime (241)   8         AX x AY, Z 0..1024 (tag in mixed case)
//   5       Extreme  mapupshifttuningmethod(250) 10       AX x AY, Z the whole int range
//   6       Unbound  mapupshiftrisetime again   0         AX x AY
// AX = 0, 10, 20 within -50..50; AY = 100, 200, 300 within 0..1000.
struct MapModel
{
    enum { Plain = 1, Gear, Custom, Mixed, Extreme, Unbound };

    MapModel()
    {
        MapFixtures::place(MapFixtures::fixture("model/configData.json"), "configData");
        MapFixtures::place(MapFixtures::fixture("model/maps.json"), "maps");
        dictionary = std::make_unique<MapDictionary>();
        dictionary->reinitialize(DualClutchConfigData::descriptor(), true, false);
        dictionary->errorLog.flush();
        data = std::make_unique<MapData>(dictionary.get(), nullptr, nullptr, dictionary->axesDictionary, &view,
                                         &link);
    }

    MapConf* map(map_id id) const { return data->mapConf(id); }

    static QList<int> xs(const MapConfGuiIF* map)
    {
        QList<int> out;
        for (int i = 0; i < map->getXCount(); ++i)
            out << map->getX(i);
        return out;
    }
    static QList<int> ys(const MapConfGuiIF* map)
    {
        QList<int> out;
        for (int j = 0; j < map->getYCount(); ++j)
            out << map->getY(j);
        return out;
    }
    // Cells row by row along Y, X varying fastest.
    static QList<int> zs(const MapConfGuiIF* map)
    {
        QList<int> out;
        for (int j = 0; j < map->getYCount(); ++j)
            for (int i = 0; i < map->getXCount(); ++i)
                out << map->getZ(i, j);
        return out;
    }
    static void load(MapConf* map, const QList<int>& x, const QList<int>& y, const QList<int>& values)
    {
        const QVector<int> vx = x.toVector(), vy = y.toVector(), vv = values.toVector();
        map->clearData();
        map->loadValues(vx.constData(), vx.size(), vy.constData(), vy.size(), vv.constData(), vv.size());
    }

    std::unique_ptr<MapDictionary> dictionary;
    RecordingMapView view;
    RecordingLink link;
    std::unique_ptr<MapData> data;
};
