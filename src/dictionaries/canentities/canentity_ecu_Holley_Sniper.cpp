// Engine controller device "Holley Sniper".
#include "dictionaries/canentities/CanEntityFactories.h"
#include "dictionaries/canentities/CanEntityMetaTypes.h"
#include "dictionaries/canentities/CanEntityTable.h"

CanEntityDesc *CanEntityDesc_Ecu_Holley_Sniper()
{
    return CanEntityTable::make(
        "Holley Sniper", "holleysniper", 43, CanEntityMetaTypes::id<CanEntityHolleyData>(),
        {
            { 10, "inrpm", CanObjectDesc::FROM_DEVICE },
            { 11, "intps", CanObjectDesc::FROM_DEVICE },
            { 31, "iniat", CanObjectDesc::FROM_DEVICE },
            { 17, "inmap", CanObjectDesc::FROM_DEVICE },
            { 39, "ininjpw", CanObjectDesc::FROM_DEVICE },
            { 34, "inpps", CanObjectDesc::FROM_DEVICE }
        },
        {});
}
