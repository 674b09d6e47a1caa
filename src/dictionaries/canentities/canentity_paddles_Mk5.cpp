// Paddle device "Toyota Supra MK5 paddles".
#include "dictionaries/canentities/CanEntityFactories.h"
#include "dictionaries/canentities/CanEntityMetaTypes.h"
#include "dictionaries/canentities/CanEntityTable.h"

CanEntityDesc *CanEntityDesc_Get_Paddles_Mk5()
{
    return CanEntityTable::make(
        "Toyota Supra MK5 paddles", "mk5", 50, CanEntityMetaTypes::id<CanEntityGenericPaddlesData>(),
        {
            { 26, "inpaddleupshift", CanObjectDesc::FROM_DEVICE },
            { 25, "inpaddledownshift", CanObjectDesc::FROM_DEVICE }
        },
        {
            { "Swap up-shift down-shift", "paramswapupshiftdownshift", PARAM_BOOL }
        });
}
