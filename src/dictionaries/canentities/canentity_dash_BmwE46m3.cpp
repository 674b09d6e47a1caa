// Dashboard device "BMW E46 M3 (beta)".
#include "dictionaries/canentities/CanEntityFactories.h"
#include "dictionaries/canentities/CanEntityMetaTypes.h"
#include "dictionaries/canentities/CanEntityTable.h"

// Has the same two objects as the plain E46 device, but its own message class, which must agree
// with the kEntityTypes row for 11.
CanEntityDesc *CanEntityDesc_Get_Dash_BmwE46m3()
{
    return CanEntityTable::make(
        "BMW E46 M3 (beta)", "bmwe46m3", 11, CanEntityMetaTypes::id<CanEntityBmwE46M3DashData>(),
        {
            { 132, "outcurrentgear", CanObjectDesc::TO_DEVICE },
            { 133, "outmode", CanObjectDesc::TO_DEVICE }
        },
        {});
}
