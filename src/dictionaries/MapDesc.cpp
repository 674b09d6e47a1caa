/*
 * Converts map values between stored integers and the numbers users see, and finds the axes of a
 * map. Showing, step size, editor decimals and storing all depend on the same format codes, so a
 * new scaled format has to be added to each of them consistently.
 */
#include "dictionaries/MapDesc.h"
#include "base/LogCategories.h"

#include "dictionaries/AxesDictionary.h"
#include "dictionaries/StoredSteps.h"

#include <QDebug>

QString MapCodes::shownValue(int raw, const QString& format, const QMap<int, QString>& options, int decimalsOf1024)
{
    // A raw 512 shows as "50.0" here, and as "0.500" in the 1/1024 format with three decimals.
    if (format == MFT_PERCENT)
        // In double: a file may hold any int, beyond what raw * 100 holds.
        return QString::number(double(raw) * 100 * (1.0 / 1024), 'f', 1);
    if (format == MFT_DIVIDED_BY_1024)
        return QString::number(raw / 1024.0, 'f', decimalsOf1024);
    if (format == MFT_INT)
        return QString::number(raw);
    // A combo value without an option shows as its plain number, so an unexpected value stays
    // visible.
    return options.value(raw, QString::number(raw));
}

double MapCodes::stepsPerUnit(const QString& format)
{
    if (format == MFT_PERCENT)
        return 1024 / 100.0;
    if (format == MFT_DIVIDED_BY_1024)
        return 1024;
    return 1;
}

int MapCodes::editDecimals(const QString& format)
{
    if (format == MFT_PERCENT || format == MFT_DIVIDED_BY_1024)
        return StoredSteps::decimalsNaming(stepsPerUnit(format));
    return 0;
}

int MapCodes::storedValue(double typed, const QString& format)
{
    // Typing 50 in the percent format asks for 50 * 10.24 = 512 steps.
    return StoredSteps::nearest(typed, stepsPerUnit(format));
}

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

// Gives null both when no dictionary is set and when the id is unknown; axisX() and axisY() log
// that and pass it on, so their callers must check for null.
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
