// Engine controller device "MaxxECU".
#include "dictionaries/canentities/CanEntityFactories.h"
#include "dictionaries/canentities/CanEntityMetaTypes.h"
#include "dictionaries/canentities/CanEntityTable.h"

// Describes an engine controller with eleven readings and thirteen signals sent to it, many of
// them about the gearbox clutches. The table is used by this factory alone and declares no
// parameters.
CanEntityDesc *CanEntityDesc_Get_Maxx_Ecu()
{
    // Clutch values come in pairs that must stay matched: pressure is 160 for A and 161 for B,
    // slip is 153 for A and 154 for B. Id 192 is named "outclutchtorquecapacity" here, while the
    // CanEntityMoTeCM1ProDragData table calls it "outactiveclutchtorquecapacity". The next gear is
    // sent as id 136; this table has no entry for the target gear, id 137.
    return CanEntityTable::make(
        "MaxxECU", "maxxEcu", 13, CanEntityMetaTypes::id<CanEntityMaxxEcuData>(),
        {
            { 10, "inrpm", CanObjectDesc::FROM_DEVICE },
            { 11, "intps", CanObjectDesc::FROM_DEVICE },
            { 31, "iniat", CanObjectDesc::FROM_DEVICE },
            { 17, "inmap", CanObjectDesc::FROM_DEVICE },
            { 39, "ininjpw", CanObjectDesc::FROM_DEVICE },
            { 12, "invspd", CanObjectDesc::FROM_DEVICE },
            { 30, "inbaro", CanObjectDesc::FROM_DEVICE },
            { 40, "inclt", CanObjectDesc::FROM_DEVICE },
            { 35, "inignang", CanObjectDesc::FROM_DEVICE },
            { 32, "inlambda", CanObjectDesc::FROM_DEVICE },
            { 744, "inflexfuel", CanObjectDesc::FROM_DEVICE },
            { 131, "outcut", CanObjectDesc::TO_DEVICE },
            { 130, "outblip", CanObjectDesc::TO_DEVICE },
            { 132, "outcurrentgear", CanObjectDesc::TO_DEVICE },
            { 135, "outtemperature", CanObjectDesc::TO_DEVICE },
            { 136, "outnextgear", CanObjectDesc::TO_DEVICE },
            { 160, "outclutchapressure", CanObjectDesc::TO_DEVICE },
            { 161, "outclutchbpressure", CanObjectDesc::TO_DEVICE },
            { 140, "outgcucalculatedtorque", CanObjectDesc::TO_DEVICE },
            { 142, "outvss", CanObjectDesc::TO_DEVICE },
            { 153, "outclutchaslip", CanObjectDesc::TO_DEVICE },
            { 154, "outclutchbslip", CanObjectDesc::TO_DEVICE },
            { 190, "outclshiftmode", CanObjectDesc::TO_DEVICE },
            { 192, "outclutchtorquecapacity", CanObjectDesc::TO_DEVICE }
        },
        {});
}
