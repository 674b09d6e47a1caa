// Paddle device "BMW F20 paddles".
#include "dictionaries/canentities/CanEntityFactories.h"
#include "dictionaries/canentities/CanEntityMetaTypes.h"
#include "dictionaries/canentities/CanEntityTable.h"

CanEntityDesc *CanEntityDesc_Get_Paddles_F20()
{
    return CanEntityTable::make(
        "BMW F20 paddles", "f20", 54, CanEntityMetaTypes::id<CanEntityGenericPaddlesData>(),
        {
            { 26, "inpaddleupshift", CanObjectDesc::FROM_DEVICE },
            { 25, "inpaddledownshift", CanObjectDesc::FROM_DEVICE }
        },
        {
            { "Swap up-shift down-shift", "paramswapupshiftdownshift", PARAM_BOOL }
        });
}
