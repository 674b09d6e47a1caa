// Engine controller device "Ecumaster EMU Black".
#include "dictionaries/canentities/CanEntityFactories.h"
#include "dictionaries/canentities/CanEntityMetaTypes.h"
#include "dictionaries/canentities/CanEntityTable.h"

// Describes an engine controller with its own table, built directly because no shared builder is
// involved. It reads thirteen signals, sends eight, and adds two settings that belong to this
// device type.
CanEntityDesc *CanEntityDesc_Get_Ecu_EcuMasterBlack()
{
    // Ids carry the meaning across tables while names may differ: 135 is "outtemperature" here but
    // "outtransmissiontemperature" in others. The target gear uses id 137, which is separate from
    // the next gear at 136, so the two must not be swapped. The base id is declared as PARAM_HEX,
    // and the 0x640h in the second label is display text only.
    return CanEntityTable::make(
        "Ecumaster EMU Black", "emuBlack", 2, CanEntityMetaTypes::id<CanEntityEmuBlackData>(),
        {
            { 10, "inrpm", CanObjectDesc::FROM_DEVICE },
            { 11, "intps", CanObjectDesc::FROM_DEVICE },
            { 31, "iniat", CanObjectDesc::FROM_DEVICE },
            { 17, "inmap", CanObjectDesc::FROM_DEVICE },
            { 39, "ininjpw", CanObjectDesc::FROM_DEVICE },
            { 12, "invspd", CanObjectDesc::FROM_DEVICE },
            { 30, "inbaro", CanObjectDesc::FROM_DEVICE },
            { 41, "inoilt", CanObjectDesc::FROM_DEVICE },
            { 37, "infuelp", CanObjectDesc::FROM_DEVICE },
            { 40, "inclt", CanObjectDesc::FROM_DEVICE },
            { 35, "inignang", CanObjectDesc::FROM_DEVICE },
            { 32, "inlambda", CanObjectDesc::FROM_DEVICE },
            { 744, "inflexfuel", CanObjectDesc::FROM_DEVICE },
            { 132, "outcurrentgear", CanObjectDesc::TO_DEVICE },
            { 135, "outtemperature", CanObjectDesc::TO_DEVICE },
            { 137, "outtargetgear", CanObjectDesc::TO_DEVICE },
            { 142, "outvss", CanObjectDesc::TO_DEVICE },
            { 133, "outmode", CanObjectDesc::TO_DEVICE },
            { 140, "outgcucalculatedtorque", CanObjectDesc::TO_DEVICE },
            { 131, "outcut", CanObjectDesc::TO_DEVICE },
            { 130, "outblip", CanObjectDesc::TO_DEVICE }
        },
        {
            { "Base Id", "baseid", PARAM_HEX },
            { "Enable CAN SWB v3 (0x640h)", "paramenablecanswboard", PARAM_BOOL }
        });
}
