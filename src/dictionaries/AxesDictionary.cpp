#include "dictionaries/AxesDictionary.h"

#include "dictionaries/MapDesc.h"

#include <QSet>

AxesDictionary::AxesDictionary(QObject* parent)
    : QObject(parent)
{
    axisTypes.insert(MapCodes::AXIS_DEFAULT, 0);
    axisTypes.insert(MapCodes::AXIS_CUSTOM, 1);
    axisTypes.insert(MapCodes::AXIS_GEAR, 2);
    axisTypes.insert(MapCodes::AXIS_TEMPERATURE, 3);
    axisTypes.insert(MapCodes::AXIS_TORQUE, 4);
    axisTypes.insert(MapCodes::AXIS_CALCULATED_VSS, 5);
    axisTypes.insert(MapCodes::AXIS_ENGINEACC, 6);
}

AxesDictionary::~AxesDictionary()
{
    // One description may be registered under one id only, but guard anyway
    // so that no description is ever deleted twice.
    QSet<const AxisDescriptor*> deleted;
    for (const AxisDescriptor* axis : qAsConst(axesById)) {
        if (axis && !deleted.contains(axis)) {
            deleted.insert(axis);
            delete axis;
        }
    }
}
