// Engine controller device "MoTeC M1 ProDrag".
#include "dictionaries/canentities/CanEntityFactories.h"
#include "dictionaries/canentities/CanEntityMetaTypes.h"
#include "dictionaries/canentities/CanEntityTable.h"

// Describes an engine controller with a wide exchange in both directions: ten readings come in and
// twenty-two gearbox signals go out. Beyond gear and mode, the outputs cover shaft speed,
// preselection, clutches and selectors. Two base ids are left as settings, one for each side of
// the link.
CanEntityDesc *CanEntityDesc_Get_Ecu_Motec_M1_ProDrag()
{
    // Several outputs look alike but have their own ids: current gear is 132, next gear 136,
    // target gear 137, and current and next preselection are 138 and 139. Selectors A to D take
    // the consecutive ids 164 to 167. Id 140 is "outgcucalculatedtrq" here, yet
    // "outgcucalculatedtorque" in the CanEntityEmuBlackData and CanEntityMaxxEcuData tables. Both
    // base ids are PARAM_INT, unlike the PARAM_HEX base id of CanEntityEmuBlackData.
    return CanEntityTable::make(
        "MoTeC M1 ProDrag", "Motecm1", 69, CanEntityMetaTypes::id<CanEntityMoTeCM1ProDragData>(),
        {
            { 10, "inrpm", CanObjectDesc::FROM_DEVICE },
            { 11, "intps", CanObjectDesc::FROM_DEVICE },
            { 34, "inpps", CanObjectDesc::FROM_DEVICE },
            { 17, "inmap", CanObjectDesc::FROM_DEVICE },
            { 31, "iniat", CanObjectDesc::FROM_DEVICE },
            { 23, "intorque", CanObjectDesc::FROM_DEVICE },
            { 773, "insecinjpw", CanObjectDesc::FROM_DEVICE },
            { 784, "insecflexfuel", CanObjectDesc::FROM_DEVICE },
            { 782, "insecfuelpressure", CanObjectDesc::FROM_DEVICE },
            { 783, "insecfueltemperature", CanObjectDesc::FROM_DEVICE },
            { 130, "outblip", CanObjectDesc::TO_DEVICE },
            { 131, "outcut", CanObjectDesc::TO_DEVICE },
            { 158, "outinputshaftspeed", CanObjectDesc::TO_DEVICE },
            { 150, "outnextgearrpm", CanObjectDesc::TO_DEVICE },
            { 133, "outmode", CanObjectDesc::TO_DEVICE },
            { 132, "outcurrentgear", CanObjectDesc::TO_DEVICE },
            { 137, "outtargetgear", CanObjectDesc::TO_DEVICE },
            { 136, "outnextgear", CanObjectDesc::TO_DEVICE },
            { 138, "outcurrentpreselection", CanObjectDesc::TO_DEVICE },
            { 139, "outnextpreselection", CanObjectDesc::TO_DEVICE },
            { 135, "outtransmissiontemperature", CanObjectDesc::TO_DEVICE },
            { 157, "outtakeupstatus", CanObjectDesc::TO_DEVICE },
            { 140, "outgcucalculatedtrq", CanObjectDesc::TO_DEVICE },
            { 192, "outactiveclutchtorquecapacity", CanObjectDesc::TO_DEVICE },
            { 160, "outclutchapressure", CanObjectDesc::TO_DEVICE },
            { 161, "outclutchbpressure", CanObjectDesc::TO_DEVICE },
            { 164, "outselectora", CanObjectDesc::TO_DEVICE },
            { 165, "outselectorb", CanObjectDesc::TO_DEVICE },
            { 166, "outselectorc", CanObjectDesc::TO_DEVICE },
            { 167, "outselectord", CanObjectDesc::TO_DEVICE },
            { 153, "outclutchaslip", CanObjectDesc::TO_DEVICE },
            { 154, "outclutchbslip", CanObjectDesc::TO_DEVICE }
        },
        {
            { "MoTeC Base ID", "parammotecbaseid", PARAM_INT },
            { "GCU Base ID", "paramgcubaseid", PARAM_INT }
        });
}
