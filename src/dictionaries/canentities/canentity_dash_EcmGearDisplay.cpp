// Dashboard device "EcuMaster Gear Indicator".
#include "dictionaries/canentities/CanEntityFactories.h"
#include "dictionaries/canentities/CanEntityMetaTypes.h"
#include "dictionaries/canentities/CanEntityTable.h"

// Sends two values and has no parameters. Entity type 44 and the message class must stay in step
// with kEntityTypes; the space in "ECM Gear" is part of the code string.
CanEntityDesc *CanEntityDesc_Get_Dash_EcmGearDisplay()
{
    return CanEntityTable::make(
        "EcuMaster Gear Indicator", "ECM Gear", 44, CanEntityMetaTypes::id<CanEntityEcuMasterGearDisplayData>(),
        {
            { 132, "outcurrentgear", CanObjectDesc::TO_DEVICE },
            { 135, "outtemperature", CanObjectDesc::TO_DEVICE }
        },
        {});
}
