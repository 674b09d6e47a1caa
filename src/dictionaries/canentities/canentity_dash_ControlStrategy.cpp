// Dashboard device "ControlStategy Display".
#include "dictionaries/canentities/CanEntityFactories.h"
#include "dictionaries/canentities/CanEntityMetaTypes.h"
#include "dictionaries/canentities/CanEntityTable.h"

// Function 135 is called "outtemperature" here but "outtransmissiontemperature" in the BMW F10
// table, so names cannot be copied between devices by function number. Entity type 9 must keep
// matching its kEntityTypes row.
CanEntityDesc *CanEntityDesc_Get_Dash_ControlStrategy()
{
    return CanEntityTable::make(
        "ControlStategy Display", "Display", 9, CanEntityMetaTypes::id<CanEntityControlStrategyGcuDisplayData>(),
        {
            { 132, "outcurrentgear", CanObjectDesc::TO_DEVICE },
            { 133, "outmode", CanObjectDesc::TO_DEVICE },
            { 135, "outtemperature", CanObjectDesc::TO_DEVICE },
            { 142, "outvss", CanObjectDesc::TO_DEVICE }
        },
        {});
}
