/*
 * Holds the texts shown for protobuf enum values and hands them out by Qt metatype id. The
 * constructor fills the whole table through add(), one call per enumeration, and getEnumLabels()
 * creates the single instance on first use and then only reads. Building the table also registers
 * the metatypes.
 */
#include "dictionaries/EnumValueDictionary.h"

#include "dictionaries/canentities/CanEntityMetaTypes.h"
#include "dictionaries/DriverMetaTypes.h"

// Stays null until the first getEnumLabels() call.
EnumValueDictionary *EnumValueDictionary::_instance = nullptr;

namespace {
// Enum can't be deduced from the arguments, so each call names it. It must be declared with
// Q_DECLARE_METATYPE, or qMetaTypeId won't compile.
template <typename Enum>
void add(QMap<int, QMap<int, QString>> &target, std::initializer_list<std::pair<int, const char *>> labels)
{
    QMap<int, QString> map;
    for (const auto &entry : labels)
        map.insert(entry.first, QString::fromUtf8(entry.second));
    // The id is assigned at run time and is the same for the whole process, so a caller using
    // qMetaTypeId on the same enum reaches this entry whichever side asked first. A second add()
    // for one enum would replace its labels.
    target.insert(qMetaTypeId<Enum>(), map);
}
}

EnumValueDictionary::EnumValueDictionary()
    : QObject(nullptr)
{
    auto &m = labelsByMetaTypeId;
    add<DualClutchConfigData_TorqueMode>(m, {
        { 0, "Torque tables" },
        { 1, "Torque input" },
        { 2, "AIR model (calc)" },
        { 3, "FUEL model (LEGACY)" },
        { 4, "FUEL model v3.0 (calc)" },
        { 5, "FUEL_ONLY model (calc)" },
        { 6, "AIR_ONLY model (calc)" },
    });
    // A separate table from the dual clutch one because the codes differ in meaning: 3 is the fuel
    // model in both, but codes 4 to 6 exist only above.
    add<Zf8HpControlerConfigData_TorqueMode>(m, {
        { 0, "[8HP]Torque tables" },
        { 1, "[8HP]Torque input" },
        { 2, "[8HP]GCU air model-calculated torque" },
        { 3, "[8HP]GCU fuel model-calculated torque" },
    });
    // Codes 0 to 6 are the same ones that AxesDictionary assigns to its axis type names; change
    // both together.
    add<DualClutchConfigData_AxisType>(m, {
        { 0, "Default" },
        { 1, "Custom input" },
        { 2, "Current gear" },
        { 3, "Temperature" },
        { 4, "Engine torque" },
        { 5, "Calculated VSS" },
        { 6, "Engine acceleration" },
    });
    add<Zf8HpControlerConfigData_AxisType>(m, {
        { 0, "[8HP]Default" },
        { 1, "[8HP]Custom input" },
        { 2, "[8HP]Current gear" },
        { 3, "[8HP]Temperature" },
        { 4, "[8HP]Engine torque" },
        { 5, "[8HP]Calculated VSS" },
        { 6, "[8HP]Engine ACC" },
    });
    add<DualClutchConfigData_ShiftMethod>(m, {
        { 0, "Open Loop" },
        { 1, "Closed Loop" },
    });
    add<DualClutchConfigData_CutBlipMode>(m, {
        { 0, "DBWmod OFF (ECU demand only)" },
        { 1, "DBWmod ON (ECU demand optional)" },
    });
    add<Zf8HpControlerConfigData_CutBlipMode>(m, {
        { 0, "[8HP]DBWmod / ECU demand" },
        { 1, "[8HP]DBWmod + ECU demand" },
    });
    add<DualClutchConfigData_CutBlipOutput>(m, {
        { 0, "DBWmod / ECU demand" },
        { 1, "DBWmod + ECU demand" },
    });
    add<Zf8HpControlerConfigData_CutBlipOutput>(m, {
        { 0, "[8HP]DBWmod / ECU demand" },
        { 1, "[8HP]DBWmod + ECU demand" },
    });
    add<DualClutchConfigData_CutMode>(m, {
        { 0, "Static square" },
        { 1, "Dynamic square" },
        { 2, "Static triangle" },
        { 3, "Dynamic triangle" },
    });
    // The keys are enum values and not list positions: they jump from 5 to 100, so a combo box row
    // can't stand in for the code.
    add<DualClutchConfigData_FuelType>(m, {
        { 0, "Gasoline (14,7)" },
        { 1, "FLEX fuel" },
        { 2, "Ethanol E100 (9,0)" },
        { 3, "Ethanol E85 (9,7)" },
        { 4, "Methanol (6,4)" },
        { 5, "Diesel" },
        { 100, "User defined" },
    });
    add<DualClutchConfigData_DeadtimeType>(m, {
        { 0, "Do not use" },
        { 1, "Input" },
        { 2, "User defined (table)" },
    });
    add<Zf8HpControlerConfigData_DownshiftMethod>(m, {
        { 0, "Adaptive (default)" },
        { 1, "RevMatch only" },
    });
    add<CanEntityVagDashData_Mode>(m, {
        { 0, "SevenGear" },
        { 1, "SixGear" },
    });
}

EnumValueDictionary::~EnumValueDictionary() = default;

// value() returns an empty map for an unregistered id and adds no entry.
QMap<int, QString> EnumValueDictionary::getEnumLabels(int metaTypeId)
{
    if (!_instance)
        _instance = new EnumValueDictionary();
    return _instance->labelsByMetaTypeId.value(metaTypeId);
}
