// Dashboard device "BMW E9x".
// The message has no field for the adaptation status object; the preset
// dictionary drops that object (and logs it) when the catalogue is built.
#include "dictionaries/canentities/CanEntityFactories.h"
#include "dictionaries/canentities/CanEntityMetaTypes.h"
#include "dictionaries/canentities/CanEntityTable.h"

CanEntityDesc *CanEntityDesc_Get_Dash_BmwE9x()
{
    return CanEntityTable::make(
        "BMW E9x", "bmwe9x", 8, CanEntityMetaTypes::id<CanEntityBmwE9xDashData>(),
        {
            { 180, "outadaptationstatus", CanObjectDesc::TO_DEVICE },
            { 132, "outcurrentgear", CanObjectDesc::TO_DEVICE },
            { 133, "outmode", CanObjectDesc::TO_DEVICE }
        },
        {});
}
