/*
 * Declares an abstract contract through which views read and edit one map by index, X before Y; it
 * holds no map data itself. MapConf implements it, and MapDataGuiIF hands it out by map id or
 * field tag, with null when nothing matches.
 */
#pragma once

#include "dictionaries/MapDesc.h"

#include <QObject>
#include <QString>
#include <Qt>

// How a map view reads and edits one map.
class MapConfGuiIF : public QObject
{
    Q_OBJECT

public:
    explicit MapConfGuiIF(QObject* parent = nullptr) : QObject(parent) {}

    // MapConf answers 0 for a cell outside the grid, and 0 can also be a real value, so check the
    // indexes against the counts first.
    virtual int getZ(int i, int j) const = 0;
    virtual int getReady(int i, int j) const = 0;
    virtual int getX(int i) const = 0;
    virtual int getY(int j) const = 0;
    virtual void setReady(int i, int j, int mark) = 0;
    virtual void setZ(int i, int j, int value) = 0;
    virtual void setX(int i, int value) = 0;
    virtual void setY(int j, int value) = 0;
    virtual void requestStartLiveReadValues() const = 0;
    virtual void requestStopLiveReadValues() const = 0;
    virtual int getXCount() const = 0;
    virtual int getYCount() const = 0;
    virtual limits_i getXLimits(int i) const = 0;
    virtual limits_i getYLimits(int j) const = 0;
    // Takes a raw axis value, whereas the delete requests take a point's index.
    virtual void requestNewX(int value) = 0;
    virtual void requestNewY(int value) = 0;
    virtual void requestDeleteX(int i) = 0;
    virtual void requestDeleteY(int j) = 0;
    virtual const AxisDescriptor* getAxisX() const = 0;
    virtual const AxisDescriptor* getAxisY() const = 0;
    virtual void setAxisType(Qt::Orientation orientation, QString axisId) = 0;
    virtual int getAxisIo(Qt::Orientation orientation) const = 0;
    virtual void setAxisIo(Qt::Orientation orientation, int ioId) = 0;
    virtual const MapDesc* desc() const = 0;
    virtual void setBeingEdited(bool editing) = 0;
    virtual bool getBeingEdited() const = 0;
};
