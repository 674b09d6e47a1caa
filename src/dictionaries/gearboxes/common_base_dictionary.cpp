// Driver IO functions and driver parameters shared by the dual-clutch and the
// torque-converter gearbox families.

#include "dictionaries/DriverIoDesc.h"
#include "dictionaries/DriverMetaTypes.h"
#include "dictionaries/DriverParamDesc.h"
#include "dictionaries/EnumValueDictionary.h"
#include "dictionaries/gearboxes/DriverIoTable.h"
#include "dictionaries/gearboxes/DriverParamTable.h"
#include "io/IoDictionary.h"

using namespace DriverIoTable;
using namespace DriverParamTable;

// Turns static rows into heap-allocated descriptors and fills the IO and parameter lists that the
// gearbox families start from. Table rows pass through append() to make(), which adds the
// selectable IO types for the row's direction, while parameters are built one by one with the
// DriverParamTable helpers. Both public builders only append, so a family builder calls them first
// and then adds its own entries, and a second call on the same list would duplicate everything.
// Row order in the tables is the order of the resulting list.
DriverIoDesc *DriverIoTable::make(const Row &row)
{
    // Shared by every row (the catalogue has well over a thousand).
    static const QList<int> inputTypes = IoDictionary::getSelectableInputTypeList();
    // Like the input list, this is fetched once, on the first call, so a later change in what
    // IoDictionary returns would not reach descriptors made afterwards.
    static const QList<int> outputTypes = IoDictionary::getSelectableOutputTypeList();
    // Binds a reference to one of the two static lists instead of copying it for each row. A
    // direction other than IN gets the output types.
    const QList<int> &types = row.direction == IN ? inputTypes : outputTypes;
    // The cast takes the row's number as it is, with no range check, so a mistyped id in a table
    // compiles and yields a descriptor for another function. fromUtf8 copies the text, which means
    // the row's char pointers need to stay valid only until this call returns.
    return new DriverIoDesc(QString::fromUtf8(row.label), types, row.category, row.direction,
                            static_cast<DiofHack::DriverIoFunction_e>(row.function), row.unit,
                            QString::fromUtf8(row.name));
}

namespace {

// Columns are label, name, function id, direction, category and unit. The ids are not in ascending
// order (23, 10, 17, ...), because position sets the place in the list and the id alone selects
// the function. Move a row to reorder the list, but leave its id with it.
const Row commonHead[] = {
    { "Engine torque", "inenginetorque", 23, IN, DIOC_TORQUE, IO_UNIT_NM },
    { "Engine speed", "inenginerpm", 10, IN, DIOC_MANDATORY_INPUTS, IO_UNIT_RPM },
    { "Engine MAP", "inenginemap", 17, IN, DIOC_MANDATORY_INPUTS, IO_UNIT_KPA_250 },
    { "Throttle position sensor", "inthrottlepositionsensor", 11, IN, DIOC_MANDATORY_INPUTS, IO_UNIT_PERCENT },
    { "Pedal position sensor", "inpedalpositionsensor", 34, IN, DIOC_MANDATORY_INPUTS, IO_UNIT_PERCENT },
    { "Vechicle speed sensor (VSS)", "invechiclespeedsensor", 12, IN, DIOC_VEHICLE, IO_UNIT_KPH },
    { "Clutch-by-wire", "inclutchbywire", 16, IN, DIOC_USER, IO_UNIT_PERCENT },
    { "DOWNshift (shifter)", "inshifterdownshift", 14, IN, DIOC_SHIFTER, IO_UNIT_ON_OFF },
    { "UPshift (shifter)", "inshifterupshift", 15, IN, DIOC_SHIFTER, IO_UNIT_ON_OFF },
    { "Drive", "inshifterdrive", 18, IN, DIOC_SHIFTER, IO_UNIT_ON_OFF },
    { "Reverse", "inshifterreverse", 19, IN, DIOC_SHIFTER, IO_UNIT_ON_OFF },
    { "Neutral", "inshifterneutral", 20, IN, DIOC_SHIFTER, IO_UNIT_ON_OFF },
    { "Park", "inshifterpark", 21, IN, DIOC_SHIFTER, IO_UNIT_ON_OFF },
    { "Manual", "inshiftermanual", 22, IN, DIOC_SHIFTER, IO_UNIT_ON_OFF },
    { "Unlock", "inshifterunlock", 24, IN, DIOC_SHIFTER, IO_UNIT_ON_OFF },
    { "DOWNshift paddle", "inpaddledownshift", 25, IN, DIOC_PADDLES, IO_UNIT_ON_OFF },
    { "UPshift paddle", "inpaddleupshift", 26, IN, DIOC_PADDLES, IO_UNIT_ON_OFF },
    { "Launch control activation", "intransbrakeenable", 29, IN, DIOC_USER, IO_UNIT_ON_OFF },
    { "Brake switch", "inbrakeswitch", 33, IN, DIOC_MANDATORY_INPUTS, IO_UNIT_ON_OFF },
    { "Barometer atmospheric pressure (BAP)", "inbaro", 30, IN, DIOC_ENGINE_ADDITIONAL, IO_UNIT_KPA_BARO },
    { "Intake air temperature (IAT)", "inintakeairtemperature", 31, IN, DIOC_ENGINE_ADDITIONAL, IO_UNIT_CELCIUS },
    { "Lambda", "inlambda", 32, IN, DIOC_ENGINE_ADDITIONAL, IO_UNIT_LAMBDA },
    { "Engine Iginition angle", "inignitionangle", 35, IN, DIOC_ENGINE_ADDITIONAL, IO_UNIT_DEG_BTDC },
    { "Engine Cut level", "incutlevel", 36, IN, DIOC_ENGINE_ADDITIONAL, IO_UNIT_PERCENT },
    { "Coolant temperature", "incoolanttemperature", 40, IN, DIOC_ENGINE_ADDITIONAL, IO_UNIT_CELCIUS },
    { "Oil temperature", "inoiltemperature", 41, IN, DIOC_ENGINE_ADDITIONAL, IO_UNIT_CELCIUS },
    { "Imu inclination", "inimuinclination", 44, IN, DIOC_VEHICLE, IO_UNIT_DEG_BTDC },
    { "Torque - BLIP level", "outblipoutput", 130, OUT, DIOC_ENGINE, IO_UNIT_PERCENT },
    { "Torque - CUT level", "outcutoutput", 131, OUT, DIOC_ENGINE, IO_UNIT_PERCENT },
    { "Gear - current", "outcurrentgear", 132, OUT, DIOC_STATUS, IO_UNIT_GEAR },
    { "Gear - current/w Park", "outcurrentgearpark", 159, OUT, DIOC_STATUS, IO_UNIT_GEAR },
    { "Gear - target", "outtargetgear", 137, OUT, DIOC_STATUS, IO_UNIT_GEAR },
    { "Mode", "outgearboxmode", 133, OUT, DIOC_STATUS, IO_UNIT_MODE },
    { "Reverse light status", "outreverselight", 134, OUT, DIOC_STATUS, IO_UNIT_ON_OFF },
    { "Transmission temperature", "outtransmissiontemperature", 135, OUT, DIOC_STATUS, IO_UNIT_CELCIUS },
    { "Gear - next", "outnextgear", 136, OUT, DIOC_ENGINE, IO_UNIT_GEAR },
    { "Torque (DAZ)", "outenginetorque", 140, OUT, DIOC_STATUS, IO_UNIT_NM },
    { "Output shaft speed", "outoutputshaftspeed", 141, OUT, DIOC_SHIFT_ANALYSIS, IO_UNIT_RPM },
    { "Input shaft speed", "outinputshaftspeed", 158, OUT, DIOC_SHIFT_ANALYSIS, IO_UNIT_RPM },
    { "Vechicle speed", "outvechiclespeed", 142, OUT, DIOC_STATUS, IO_UNIT_KPH },
    { "Launch control status", "outtransbrakestatus", 143, OUT, DIOC_STATUS, IO_UNIT_ON_OFF },
    { "Take-up status", "outtakeupstatus", 157, OUT, DIOC_STATUS, IO_UNIT_STATUS },
    { "Gear ratio", "outgearratio", 145, OUT, DIOC_SHIFT_ANALYSIS, IO_UNIT_RATIO },
    { "Over-rev protection active", "outoverrevprotectionactive", 146, OUT, DIOC_FLAGS, IO_UNIT_ON_OFF },
    { "Over-rev protection: shift locked", "outoverrevprotectionlock", 147, OUT, DIOC_FLAGS, IO_UNIT_ON_OFF },
    { "DBW mod PPS_a input", "cbminputpedalposa", 461, IN, DIOC_DBW_MOD, IO_UNIT_PERCENT },
    { "DBW mod PPS_b input", "cbminputpedalposb", 462, IN, DIOC_DBW_MOD, IO_UNIT_PERCENT },
    { "DBW mod PPS_a output", "cbmoutputpedalposa", 463, OUT, DIOC_DBW_MOD, IO_UNIT_PERCENT },
    { "DBW mod PPS_b output", "cbmoutputpedalposb", 464, OUT, DIOC_DBW_MOD, IO_UNIT_PERCENT },
    { "Calculated RPM after UPshift", "outupshiftrpm", 148, OUT, DIOC_SHIFT_ANALYSIS, IO_UNIT_RPM },
    { "Calculated RPM after DOWNshift", "outdownshiftrpm", 149, OUT, DIOC_SHIFT_ANALYSIS, IO_UNIT_RPM },
    { "Calculated next gear RPM", "outnextgearrpm", 150, OUT, DIOC_SHIFT_ANALYSIS, IO_UNIT_RPM },
    { "Auto UPshift schedule", "outupshiftrpmlimit", 151, OUT, DIOC_AUTO_MODE, IO_UNIT_RPM },
    { "Auto DOWNshift schedule", "outdownshiftrpmlimit", 152, OUT, DIOC_AUTO_MODE, IO_UNIT_RPM },
};

// Debug 1 .. Debug 20 (ids 901 .. 920) stand between the head and the tail.

const Row commonTail[] = {
    { "AUTOMODE Z custom input", "paramautoshiftzinput", 515, IN, DIOC_AUTO_MODE, IO_UNIT_RAW },
    { "AUTOMODE blending input", "paramshiftblendinginputinput", 520, IN, DIOC_AUTO_MODE, IO_UNIT_RAW },
    { "Adaptation: status", "outadaptationstatus", 180, OUT, DIOC_ADAPTATION, IO_UNIT_RAW },
    { "Adaptation: gear", "outadaptationgear", 181, OUT, DIOC_ADAPTATION, IO_UNIT_GEAR },
    { "Input shaft speed target", "outcltargetinputshaftspeed", 191, OUT, DIOC_SHIFT_ANALYSIS, IO_UNIT_RPM },
    { "CL Shift mode", "outclshiftmode", 190, OUT, DIOC_SHIFT_ANALYSIS, IO_UNIT_MODE },
    { "PRIMARY injection time", "ininjectiontime", 39, IN, DIOC_PRIMARY_INJECTION, IO_UNIT_US },
    { "PRIMARY injection dead time", "inprideadtime", 731, IN, DIOC_PRIMARY_INJECTION, IO_UNIT_US },
    { "PRIMARY FLEX fuel blend", "inprifuelflex", 744, IN, DIOC_PRIMARY_INJECTION, IO_UNIT_PERCENT },
    { "PRIMARY fuel pressure", "inprifuelpressure", 37, IN, DIOC_PRIMARY_INJECTION, IO_UNIT_KPA_550 },
    { "PRIMARY fuel temperature", "inprifueltemperature", 38, IN, DIOC_PRIMARY_INJECTION, IO_UNIT_CELCIUS },
    { "SECONDARY injector time", "insecinjectorpw", 773, IN, DIOC_SECONDARY_INJECTION, IO_UNIT_US },
    { "SECONDARY injector dead time", "insecdeadtime", 771, IN, DIOC_SECONDARY_INJECTION, IO_UNIT_US },
    { "SECONDARY FLEX fuel blend", "insecfuelflex", 784, IN, DIOC_SECONDARY_INJECTION, IO_UNIT_PERCENT },
    { "SECONDARY fuel pressure", "insecfuelpressure", 782, IN, DIOC_SECONDARY_INJECTION, IO_UNIT_KPA_550 },
    { "SECONDARY fuel temperature", "insecfueltemperature", 783, IN, DIOC_SECONDARY_INJECTION, IO_UNIT_CELCIUS },
};


} // namespace

// Appends the head table, twenty generated debug outputs and the tail table, in that order. Each
// call allocates new descriptors, so two gearboxes never share one and changing a descriptor of
// one leaves the other alone.
void GenerateDriverIoDescs_Common(QList<DriverIoDesc *> &list)
{
    // The array length is deduced by the template, so adding or removing a table row needs no
    // count to be updated.
    append(list, commonHead);
    for (int n = 1; n <= 20; ++n) {
        // Row holds plain char pointers, so the generated text needs named variables that outlive
        // the make() call below. Pointers taken from temporaries in an earlier statement would
        // dangle.
        const QByteArray label = "Debug " + QByteArray::number(n);
        const QByteArray name = "debug" + QByteArray::number(n);
        // The id follows from the counter: n = 1 gives "Debug 1", "debug1" and 901, and n = 20
        // gives "Debug 20", "debug20" and 920. Raising the loop limit therefore takes up ids from
        // 921 on, which must then be free in every family table.
        list.append(make(Row{ label.constData(), name.constData(), 900 + n, OUT, DIOC_DEBUG, IO_UNIT_RAW }));
    }
    // Kept as a separate table only so that the debug outputs can stand before it; the rows are
    // handled just like those of the head.
    append(list, commonTail);
}

// Appends the parameters both families share, in display-list order rather than grouped by
// category: PC_DBW_MOD and PC_QUEUES_AND_GEARS entries, for example, occur in several places. The
// category argument, not the position, says which group an entry belongs to.
void GenerateDriverParam_Common(QList<DriverParamDesc *> &list)
{
    list.append(choice("Torque estimation strategy", "torquemode", P::PC_TRANSMISSION,
                       qMetaTypeId<DualClutchConfigData_TorqueMode>()));
    // The lower limit has to stay 0 here and in the next entry, since 0 is the value that stands
    // for an unlimited queue.
    list.append(integer("UPshift queue (0 = no limit)", "paramqueuesizeup", P::PC_QUEUES_AND_GEARS, 0, 7));
    list.append(integer("DOWNshift queue (0 = no limit)", "paramqueuesizedown", P::PC_QUEUES_AND_GEARS, 0, 7));
    list.append(choice("AUTOMODE Z axis type", "paramautoshiftztype", P::PC_AUTOMODE,
                       qMetaTypeId<DualClutchConfigData_AxisType>()));
    // Uses the same enumeration as the Z axis type above, so a label changed for AxisType changes
    // in both choices.
    list.append(choice("AUTOMODE blending type", "paramshiftblendinginputtype", P::PC_AUTOMODE,
                       qMetaTypeId<DualClutchConfigData_AxisType>()));
    // Stored in steps of 1/1024, slightly finer than the three decimals shown. A ratio of 3.154
    // becomes 3229.696 and is stored as 3230, which reads back as 3.154. The upper limit of 1000
    // gives 1024000, well inside a 32-bit integer.
    list.append(floating("Differential ratio [x:1]", "paramdifferentialratio", P::PC_VEHICLE_SPEED, 0.0, 1000.0, 3,
                         1024.0));
    // INT_LIMIT is the largest signed 32-bit value, so entries with this range only exclude
    // negative numbers and set no physical bound.
    list.append(integer("Wheel diameter [mm]", "paramwheeldiamater", P::PC_VEHICLE_SPEED, 0, INT_LIMIT));
    list.append(integer("VSS safety level 1 [km/h]", "paramvsssafetylevel1", P::PC_VEHICLE_SPEED, 0, INT_LIMIT));
    list.append(integer("VSS safety level 2 [km/h]", "paramvsssafetylevel2", P::PC_VEHICLE_SPEED, 0, INT_LIMIT));
    list.append(integer("Cut idle value [raw]", "paramcutidlevalue", P::PC_DBW_MOD, 0, INT_LIMIT));
    list.append(integer("Blip idle value [raw]", "paramblipidlevalue", P::PC_DBW_MOD, 0, INT_LIMIT));
    list.append(integer("Engine displacement [ccm]", "paramenginedisplacement", P::PC_ENGINE_PARAMETERS, 0, INT_LIMIT));
    list.append(integer("Cylinder count", "paramcylindercount", P::PC_ENGINE_PARAMETERS, 0, INT_LIMIT));
    list.append(integer("Rev limiter START [RPM]", "paramrevlimiter", P::PC_ENGINE_PARAMETERS, 0, INT_LIMIT));
    // One decimal and a multiplier of 10 belong together: 10.5 is stored as 105, and each digit
    // shown has an exact stored step. Changing one without the other would lose digits or show
    // ones that cannot be stored.
    list.append(floating("Compression ratio [x/1]", "paramcompressionratio", P::PC_ENGINE_PARAMETERS, 0.0, 1000.0, 1,
                         10.0));
    list.append(integer("Throttle body diameter [mm]", "paramthrottlebodydiameter", P::PC_ENGINE_PARAMETERS, 0,
                        INT_LIMIT));
    list.append(integer("Maximum MAP value [kPa]", "parammaximummapvalue", P::PC_ENGINE_PARAMETERS, 0, INT_LIMIT));
    // Adds eight entries, four primary and four secondary. Their labels repeat, "Fuel type" for
    // instance, so only the category and the name (prifueltype, secfueltype) tell the two sets
    // apart.
    appendInjectionParams(list);
    list.append(choice("Enable DBW mod?", "cbmmode", P::PC_DBW_MOD, qMetaTypeId<DualClutchConfigData_CutBlipMode>()));
    list.append(choice("CUT demand type", "cbmcutoutput", P::PC_DBW_MOD,
                       qMetaTypeId<DualClutchConfigData_CutBlipOutput>()));
    // CUT and BLIP demand types draw on one enumeration and so offer identical choices; the name
    // is what separates them.
    list.append(choice("BLIP demand type", "cbmblipoutput", P::PC_DBW_MOD,
                       qMetaTypeId<DualClutchConfigData_CutBlipOutput>()));
    list.append(choice("CUT mode", "cutmode", P::PC_DBW_MOD, qMetaTypeId<DualClutchConfigData_CutMode>()));
    list.append(integer("CUT ramp in time", "cutrampin", P::PC_DBW_MOD, 0, INT_LIMIT));
    list.append(integer("START gear", "paramstartgear", P::PC_QUEUES_AND_GEARS, 1, 2));
    list.append(integer("MINIMUM gear", "parammingear", P::PC_QUEUES_AND_GEARS, 1, 2));
    // This function is not given a gearbox, so the upper limit is a fixed 15 for all and not the
    // gearCount of the entry, which is 6 for the DQ250, for example.
    list.append(integer("MAXIMUM gear", "parammaxgear", P::PC_QUEUES_AND_GEARS, 1, 15));
    // The one choice in this function whose labels come from a Zf8HpControlerConfigData
    // enumeration. The dual-clutch list receives it too, so an edit to that enumeration's labels
    // also shows there.
    list.append(choice("Downshift method", "downshiftmethod", P::PC_DBW_MOD,
                       qMetaTypeId<Zf8HpControlerConfigData_DownshiftMethod>()));
}
