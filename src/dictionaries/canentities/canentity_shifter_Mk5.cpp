// Shifter device "Toyota Supra MK5".
#include "dictionaries/canentities/CanEntityFactories.h"
#include "dictionaries/canentities/CanEntityMetaTypes.h"
#include "dictionaries/canentities/CanEntityTable.h"

CanEntityDesc *CanEntityDesc_Get_Shifter_Mk5()
{
    return CanEntityTable::make(
        "Toyota Supra MK5", "mk5", 51, CanEntityMetaTypes::id<CanEntityBmwFShifterData>(),
        {
            { 133, "outmode", CanObjectDesc::TO_DEVICE },
            { 132, "outgear", CanObjectDesc::TO_DEVICE },
            { 21, "inpark", CanObjectDesc::FROM_DEVICE },
            { 19, "inreverse", CanObjectDesc::FROM_DEVICE },
            { 20, "inneutral", CanObjectDesc::FROM_DEVICE },
            { 18, "indrive", CanObjectDesc::FROM_DEVICE },
            { 22, "inmanual", CanObjectDesc::FROM_DEVICE },
            { 15, "inupshift", CanObjectDesc::FROM_DEVICE },
            { 14, "indownshift", CanObjectDesc::FROM_DEVICE }
        },
        {
            { "Swap up-shift down-shift", "paramswapupshiftdownshift", PARAM_BOOL },
            { "Enable backlight frame", "paramenablebacklightframe", PARAM_BOOL },
            { "Backlight frame intensity", "parambacklightintensity", PARAM_PERCENT }
        });
}
