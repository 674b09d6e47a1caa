// Paddle device "Vag paddles".
#include "dictionaries/canentities/CanEntityFactories.h"
#include "dictionaries/canentities/CanEntityMetaTypes.h"
#include "dictionaries/canentities/CanEntityTable.h"

// Describes shift paddles with a table used by this factory alone.
CanEntityDesc *CanEntityDesc_Get_Paddles_Vag()
{
    // The inputs and swap setting repeat those of the other paddle tables, so a change meant for
    // all paddles must be made here as well.
    return CanEntityTable::make(
        "Vag paddles", "vagpaddles", 48, CanEntityMetaTypes::id<CanEntityVagPaddlesData>(),
        {
            { 26, "inpaddleupshift", CanObjectDesc::FROM_DEVICE },
            { 25, "inpaddledownshift", CanObjectDesc::FROM_DEVICE }
        },
        {
            { "Swap up-shift down-shift", "paramswapupshiftdownshift", PARAM_BOOL }
        });
}
