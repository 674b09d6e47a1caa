// Dashboard device "BMW F20 DCT PT_CAN".
#include "dictionaries/canentities/CanEntityFactories.h"
#include "dictionaries/canentities/CanEntityMetaTypes.h"
#include "dictionaries/canentities/CanEntitySharedTables.h"
#include "dictionaries/canentities/CanEntityTable.h"

// Passes only what is particular to this device; kEntityTypes maps 65 to CanEntityBmwF80ptcanData,
// the message the shared table is built for.
CanEntityDesc *CanEntityDesc_Get_Dash_BmwF20DCT_PT_CAN()
{
    return CanEntitySharedTables::tableOfCanEntityBmwF80ptcanData("BMW F20 DCT PT_CAN", "bmwf20dctptcan", 65);
}

// Serves devices whose entity type maps to this message, which in kEntityTypes are 60, 61, 65 and
// 66. Another type would get a description whose metatype id disagrees with idForEntityType().
CanEntityDesc *CanEntitySharedTables::tableOfCanEntityBmwF80ptcanData(const char *name, const char *guiParamCode,
                                                       int entityType)
{
    // The rows match those of the BMW F10 dashboard table except for output rpm, which is function
    // 141 here and 140 there.
    return CanEntityTable::make(
        name, guiParamCode, entityType, CanEntityMetaTypes::id<CanEntityBmwF80ptcanData>(),
        {
            { 132, "outcurrentgear", CanObjectDesc::TO_DEVICE },
            { 136, "outnextgear", CanObjectDesc::TO_DEVICE },
            { 133, "outgearboxmode", CanObjectDesc::TO_DEVICE },
            { 141, "outoutputrpm", CanObjectDesc::TO_DEVICE },
            { 131, "outcut", CanObjectDesc::TO_DEVICE },
            { 130, "outblip", CanObjectDesc::TO_DEVICE },
            { 150, "outnextgearrpm", CanObjectDesc::TO_DEVICE },
            { 157, "outtakeupstatus", CanObjectDesc::TO_DEVICE },
            { 145, "outgearratio", CanObjectDesc::TO_DEVICE },
            { 135, "outtransmissiontemperature", CanObjectDesc::TO_DEVICE },
            { 158, "outinputshaftspeed", CanObjectDesc::TO_DEVICE }
        },
        {});
}
