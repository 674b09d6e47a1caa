// Engine controller device "Haltech v2".
#include "dictionaries/canentities/CanEntityFactories.h"
#include "dictionaries/canentities/CanEntityMetaTypes.h"
#include "dictionaries/canentities/CanEntityTable.h"

// Describes an engine controller that gives eight readings and takes five signals, with one switch
// for an IO box.
CanEntityDesc *CanEntityDesc_Get_Ecu_Haltechv2()
{
    // Ids 39 and 773 hold the same primary and secondary pulse widths as in the
    // CanEntityFueltechData table, but under other names: "ininjpwprimary" here against
    // "inpriinjpw" there. A name taken from one table will not be found in the other.
    return CanEntityTable::make(
        "Haltech v2", "haltechv2", 5, CanEntityMetaTypes::id<CanEntityHaltechv2Data>(),
        {
            { 10, "inrpm", CanObjectDesc::FROM_DEVICE },
            { 11, "intps", CanObjectDesc::FROM_DEVICE },
            { 34, "inpps", CanObjectDesc::FROM_DEVICE },
            { 31, "iniat", CanObjectDesc::FROM_DEVICE },
            { 17, "inmap", CanObjectDesc::FROM_DEVICE },
            { 39, "ininjpwprimary", CanObjectDesc::FROM_DEVICE },
            { 773, "ininjpwsecondary", CanObjectDesc::FROM_DEVICE },
            { 744, "inflexfuel", CanObjectDesc::FROM_DEVICE },
            { 132, "outcurrentgear", CanObjectDesc::TO_DEVICE },
            { 135, "outtemperature", CanObjectDesc::TO_DEVICE },
            { 131, "outcut", CanObjectDesc::TO_DEVICE },
            { 130, "outblip", CanObjectDesc::TO_DEVICE },
            { 150, "outnextgearrpm", CanObjectDesc::TO_DEVICE }
        },
        {
            { "Enable IO box", "paramenableiobox", PARAM_BOOL }
        });
}
