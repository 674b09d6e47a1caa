// Paddle device "Porsche 997 paddles".
#include "dictionaries/canentities/CanEntityFactories.h"
#include "dictionaries/canentities/CanEntityMetaTypes.h"
#include "dictionaries/canentities/CanEntityTable.h"

CanEntityDesc *CanEntityDesc_Get_Paddles_Porsche_997()
{
    return CanEntityTable::make(
        "Porsche 997 paddles", "porshe997", 59, CanEntityMetaTypes::id<CanEntityPorschePaddlesData>(),
        {
            { 26, "inpaddleupshift", CanObjectDesc::FROM_DEVICE },
            { 25, "inpaddledownshift", CanObjectDesc::FROM_DEVICE }
        },
        {
            { "Swap up-shift down-shift", "paramswapupshiftdownshift", PARAM_BOOL }
        });
}
