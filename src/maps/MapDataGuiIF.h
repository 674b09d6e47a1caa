#pragma once

#include "maps/MapTypes.h"

#include <QList>
#include <QObject>
#include <QString>

class AxesDictionary;
class MapConfGuiIF;

// How the application core, the main window and the map views reach the maps.
class MapDataGuiIF : public QObject
{
    Q_OBJECT

public:
    explicit MapDataGuiIF(QObject* parent = nullptr) : QObject(parent) {}

    virtual QList<map_id> maps() = 0;
    virtual MapConfGuiIF* map(map_id id) = 0;
    virtual const MapConfGuiIF* map(map_id id) const = 0;
    virtual MapConfGuiIF* mapByFieldTag(QString tag) const = 0;
    virtual map_id getMapIdFromProtoId(int tunerId) const = 0;
    virtual int getProtoIdFromMapId(map_id id) = 0;
    virtual const AxesDictionary* getAxesDictionary() const = 0;
};

// Kept for the shift logger, which reaches the maps through it.
class MapDataShiftLoggerIF
{
};
