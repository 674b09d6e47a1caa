// Dashboard device "BMW E46 (beta)".
#include "dictionaries/canentities/CanEntityFactories.h"
#include "dictionaries/canentities/CanEntityMetaTypes.h"
#include "dictionaries/canentities/CanEntityTable.h"

// Entity type 10 and the message class must agree with the row for 10 in kEntityTypes. The empty
// last list means the device has no parameters.
CanEntityDesc *CanEntityDesc_Get_Dash_BmwE46()
{
    return CanEntityTable::make(
        "BMW E46 (beta)", "bmwe46", 10, CanEntityMetaTypes::id<CanEntityBmwE46DashData>(),
        {
            { 132, "outcurrentgear", CanObjectDesc::TO_DEVICE },
            { 133, "outmode", CanObjectDesc::TO_DEVICE }
        },
        {});
}
