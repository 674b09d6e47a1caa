#include "dictionaries/MapDesc.h"
#include "app/LogCategories.h"

#include "dictionaries/AxesDictionary.h"

#include <QDebug>

AxisDescriptor::AxisDescriptor(const QString& id, const QString& label, const QList<int>& points,
                               const QString& fieldType, const QMap<int, QString>& comboOptions,
                               bool editable, limits_i limits)
    : axisId(id)
    , axisLabel(label)
    , defaultPoints(points)
    , fieldType(fieldType)
    , comboOptions(comboOptions)
    , pointsEditable(editable)
    , valueLimits(limits)
{
}

static const AxisDescriptor* findAxis(const AxesDictionary* dictionary, const QString& id)
{
    if (!dictionary)
        return nullptr;
    return dictionary->axesById.value(id, nullptr);
}

const AxisDescriptor* MapDesc::axisX() const
{
    const AxisDescriptor* axis = findAxis(axesDictionary, axisXId);
    if (!axis)
        qCDebug(lcDictionaries) << Q_FUNC_INFO << "No such axis";
    return axis;
}

const AxisDescriptor* MapDesc::axisY() const
{
    const AxisDescriptor* axis = findAxis(axesDictionary, axisYId);
    if (!axis)
        qCDebug(lcDictionaries) << Q_FUNC_INFO << "No such axis";
    return axis;
}
