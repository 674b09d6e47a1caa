#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>

#include "dictionaries/Limits.h"

class AxesDictionary;

// Exact, case-sensitive codes of the map description files.
namespace MapCodes {
// QLatin1String's const char* constructor counts with strlen, which only gcc
// folds into a constant; the length from the array type works everywhere.
template <int N>
constexpr QLatin1String code(const char (&text)[N])
{
    return QLatin1String(text, N - 1);
}

// Value formats of map cells and axis points.
constexpr QLatin1String MFT_INT = code("MFT_INT");
constexpr QLatin1String MFT_PERCENT = code("MFT_PERCENT");
constexpr QLatin1String MFT_DIVIDED_BY_1024 = code("MFT_DIVIDED_BY_1024");
constexpr QLatin1String MFT_COMBO = code("MFT_COMBO");
constexpr QLatin1String MFT_COMBO_FLAG_SELECT = code("MFT_COMBO_FLAG_SELECT");

// Visibility of a map in the tree of maps; any other text shows it.
constexpr QLatin1String MV_HIDDEN = code("MV_HIDDEN");

// Gearbox classes a map description belongs to.
constexpr QLatin1String GC_BOTH = code("GC_BOTH");
constexpr QLatin1String GC_DUALCLUTCH = code("GC_DUALCLUTCH");
constexpr QLatin1String GC_ZF8HP = code("GC_ZF8HP");
constexpr QLatin1String GC_VANTIX = code("GC_VANTIX");

// Axis type names; their codes are the driver messages' AxisType values.
constexpr QLatin1String AXIS_DEFAULT = code("AXIS_DEFAULT");
constexpr QLatin1String AXIS_CUSTOM = code("AXIS_CUSTOM");
constexpr QLatin1String AXIS_GEAR = code("AXIS_GEAR");
constexpr QLatin1String AXIS_TEMPERATURE = code("AXIS_TEMPERATURE");
constexpr QLatin1String AXIS_TORQUE = code("AXIS_TORQUE");
constexpr QLatin1String AXIS_CALCULATED_VSS = code("AXIS_CALCULATED_VSS");
constexpr QLatin1String AXIS_ENGINEACC = code("AXIS_ENGINEACC");

// Grid sizes come from files and GCU answers: no axis may hold more points.
constexpr int MaxAxisPoints = 256;

// Decimals a table shows a 1/1024 fraction with: cells three, axis points one.
constexpr int CellDecimalsOf1024 = 3;
constexpr int AxisDecimalsOf1024 = 1;

// A stored value as a map table shows it: a percentage or a 1/1024 fraction
// with its decimals, a combo value by its option, a number as it is.
QString shownValue(int raw, const QString& format, const QMap<int, QString>& options, int decimalsOf1024);

// Stored steps in one shown unit: 10.24 in a percent, 1024 in a 1/1024
// value, 1 in any other format.
double stepsPerUnit(const QString& format);

// Decimals an editor of a value shows: enough that every step has a text of
// its own (two for a percent in 1024ths, four for a 1/1024 value), none in
// other formats. A table may show fewer.
int editDecimals(const QString& format);

// The stored value a number in a percent or 1/1024 format names: the nearest
// step. Editors that showed a value keep it when it is typed again
// (StoredSteps::fromTyped).
int storedValue(double typed, const QString& format);
}

// One axis as described by the map description files.
class AxisDescriptor
{
public:
    AxisDescriptor() = default;
    AxisDescriptor(const QString& id, const QString& label, const QList<int>& points,
                   const QString& fieldType, const QMap<int, QString>& comboOptions,
                   bool editable, limits_i limits);

    bool isEditable() const { return pointsEditable; }
    limits_i pointLimits() const { return valueLimits; }

    QString axisId;
    QString axisLabel;
    QList<int> defaultPoints;
    QString fieldType;
    QMap<int, QString> comboOptions;
    bool pointsEditable = false;
    limits_i valueLimits;
};

// What the map views show of a description.
class MapDescGuiIF
{
public:
    virtual limits_i pointLimits() const = 0;
    virtual QString visibility() const = 0;
    virtual QString getPotoFieldTag() const = 0;

    QString mapLabel;
    QUrl helpUrl;
    QString mapCategory;
    QString mapFieldType;
    QMap<int, QString> comboOptions;
    bool axesCustomizable = false;
    bool customAxesPresent = false;
    QString gearsToHide = QStringLiteral("none");

protected:
    MapDescGuiIF() = default;
    // Owners delete a description as a MapDesc, never through this base.
    ~MapDescGuiIF() = default;
    MapDescGuiIF(const MapDescGuiIF&) = default;
    MapDescGuiIF& operator=(const MapDescGuiIF&) = default;
};

// One calibration map as described by the map description files.
class MapDesc final : public MapDescGuiIF
{
public:
    MapDesc() = default;
    ~MapDesc() = default;
    MapDesc(const MapDesc&) = default;
    MapDesc& operator=(const MapDesc&) = default;

    limits_i pointLimits() const override { return valueLimits; }
    QString visibility() const override { return mapVisibility; }
    // The tag as written in the file, not lowered.
    QString getPotoFieldTag() const override { return fieldTag; }

    const AxisDescriptor* axisX() const;
    const AxisDescriptor* axisY() const;

    QString fieldTag;
    QString axisXId;
    QString axisYId;
    QString customAxisXTypeField;
    QString customAxisXInputField;
    QString customAxisYTypeField;
    QString customAxisYInputField;
    QString gearboxCategory;
    unsigned int tunerId = 0;
    QString mapVisibility;
    limits_i valueLimits;
    const AxesDictionary* axesDictionary = nullptr;
};
