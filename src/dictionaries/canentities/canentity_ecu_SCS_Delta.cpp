// Engine controller device "SCS Delta".
#include "dictionaries/canentities/CanEntityFactories.h"
#include "dictionaries/canentities/CanEntityMetaTypes.h"
#include "dictionaries/canentities/CanEntityTable.h"

// Describes an engine controller with six readings and six signals sent to it, using a table of
// its own.
CanEntityDesc *CanEntityDesc_Get_Ecu_SCS_Delta()
{
    // The inputs are the same six ids as in the CanEntityHolleyData table, but this device also
    // takes outputs. Besides blip, cut, gear, torque and next gear speed it receives a launch
    // signal, id 143. No parameters are declared.
    return CanEntityTable::make(
        "SCS Delta", "scsdelta", 71, CanEntityMetaTypes::id<CanEntityScsDeltaData>(),
        {
            { 10, "inrpm", CanObjectDesc::FROM_DEVICE },
            { 11, "intps", CanObjectDesc::FROM_DEVICE },
            { 34, "inpps", CanObjectDesc::FROM_DEVICE },
            { 17, "inmap", CanObjectDesc::FROM_DEVICE },
            { 31, "iniat", CanObjectDesc::FROM_DEVICE },
            { 39, "ininjpw", CanObjectDesc::FROM_DEVICE },
            { 130, "outblip", CanObjectDesc::TO_DEVICE },
            { 131, "outcut", CanObjectDesc::TO_DEVICE },
            { 132, "outcurrentgear", CanObjectDesc::TO_DEVICE },
            { 140, "outgcucalculatedtrq", CanObjectDesc::TO_DEVICE },
            { 150, "outnextgearrpm", CanObjectDesc::TO_DEVICE },
            { 143, "outlaunch", CanObjectDesc::TO_DEVICE }
        },
        {});
}
