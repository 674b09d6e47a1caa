// Dashboard device "BMW F10".
#include "dictionaries/canentities/CanEntityFactories.h"
#include "dictionaries/canentities/CanEntityMetaTypes.h"
#include "dictionaries/canentities/CanEntitySharedTables.h"
#include "dictionaries/canentities/CanEntityTable.h"

// Supplies just the identity of this device; 31 has to be an entity type that kEntityTypes maps to
// CanEntityBmwF10zf8hpDashData.
CanEntityDesc *CanEntityDesc_Get_Dash_BmwF10()
{
    return CanEntitySharedTables::tableOfCanEntityBmwF10zf8hpDashData("BMW F10", "bmwf10", 31);
}

// Also used by the Toyota Supra MK5 device with entity type 53, so a changed row here affects
// both. Each call builds a new description.
CanEntityDesc *CanEntitySharedTables::tableOfCanEntityBmwF10zf8hpDashData(const char *name, const char *guiParamCode,
                                                       int entityType)
{
    // The metatype id is fixed here while the entity type comes from the caller, and nothing
    // compares the two. Output rpm uses function 140 here, whereas the PT_CAN table uses 141.
    return CanEntityTable::make(
        name, guiParamCode, entityType, CanEntityMetaTypes::id<CanEntityBmwF10zf8hpDashData>(),
        {
            { 132, "outcurrentgear", CanObjectDesc::TO_DEVICE },
            { 136, "outnextgear", CanObjectDesc::TO_DEVICE },
            { 133, "outgearboxmode", CanObjectDesc::TO_DEVICE },
            { 140, "outoutputrpm", CanObjectDesc::TO_DEVICE },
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
