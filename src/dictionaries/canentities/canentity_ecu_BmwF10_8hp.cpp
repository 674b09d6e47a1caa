// Engine controller device "BMW F10 PT_CAN2".
#include "dictionaries/canentities/CanEntityFactories.h"
#include "dictionaries/canentities/CanEntityMetaTypes.h"
#include "dictionaries/canentities/CanEntitySharedTables.h"
#include "dictionaries/canentities/CanEntityTable.h"

// Passes this device's own name, code and entity type; 25 is one of two types, with 52, that
// kEntityTypes maps to CanEntityBmwF10zf8hpData.
CanEntityDesc *CanEntityDesc_Get_Ecu_BmwF10_8hp()
{
    return CanEntitySharedTables::tableOfCanEntityBmwF10zf8hpData("BMW F10 PT_CAN2", "bmwf10", 25);
}

// Unlike the dashboard tables, this one carries traffic both ways: engine values come in from the
// device and gearbox values go out to it. A change to a row reaches every device built through
// this function.
CanEntityDesc *CanEntitySharedTables::tableOfCanEntityBmwF10zf8hpData(const char *name, const char *guiParamCode,
                                                       int entityType)
{
    // Five incoming rows come first, then fourteen outgoing ones. Output rpm is function 141, as
    // in the PT_CAN dashboard table, and 190 to 192 appear in neither that table nor the BMW F10
    // one.
    return CanEntityTable::make(
        name, guiParamCode, entityType, CanEntityMetaTypes::id<CanEntityBmwF10zf8hpData>(),
        {
            { 10, "inrpm", CanObjectDesc::FROM_DEVICE },
            { 11, "intps", CanObjectDesc::FROM_DEVICE },
            { 34, "inpps", CanObjectDesc::FROM_DEVICE },
            { 17, "inmap", CanObjectDesc::FROM_DEVICE },
            { 23, "intorque", CanObjectDesc::FROM_DEVICE },
            { 132, "outcurrentgear", CanObjectDesc::TO_DEVICE },
            { 136, "outnextgear", CanObjectDesc::TO_DEVICE },
            { 133, "outgearboxmode", CanObjectDesc::TO_DEVICE },
            { 141, "outoutputrpm", CanObjectDesc::TO_DEVICE },
            { 131, "outcut", CanObjectDesc::TO_DEVICE },
            { 130, "outblip", CanObjectDesc::TO_DEVICE },
            { 150, "outnextgearrpm", CanObjectDesc::TO_DEVICE },
            { 157, "outtakeupstatus", CanObjectDesc::TO_DEVICE },
            { 145, "outgearratio", CanObjectDesc::TO_DEVICE },
            { 158, "outinputshaftspeed", CanObjectDesc::TO_DEVICE },
            { 135, "outtransmissiontemperature", CanObjectDesc::TO_DEVICE },
            { 190, "outclshiftmode", CanObjectDesc::TO_DEVICE },
            { 191, "outcltargetinputshaftspeed", CanObjectDesc::TO_DEVICE },
            { 192, "outclclutchtorquecapacity", CanObjectDesc::TO_DEVICE }
        },
        {});
}
