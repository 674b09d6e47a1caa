// Engine controller device "Fueltech 450/550/600".
#include "dictionaries/canentities/CanEntityFactories.h"
#include "dictionaries/canentities/CanEntityMetaTypes.h"
#include "dictionaries/canentities/CanEntityTable.h"

// Describes an engine controller as a source of thirteen engine readings, with no signals sent
// back and no parameters.
CanEntityDesc *CanEntityDesc_Get_Ecu_Fueltech()
{
    // Injector pulse width is split in two: id 39 is the primary value and 773 the secondary. Id
    // 39 is plain "ininjpw" in tables without that split, so match on the id when comparing
    // devices, not on the name.
    return CanEntityTable::make(
        "Fueltech 450/550/600", "fueltech", 21, CanEntityMetaTypes::id<CanEntityFueltechData>(),
        {
            { 10, "inrpm", CanObjectDesc::FROM_DEVICE },
            { 11, "intps", CanObjectDesc::FROM_DEVICE },
            { 31, "iniat", CanObjectDesc::FROM_DEVICE },
            { 17, "inmap", CanObjectDesc::FROM_DEVICE },
            { 39, "inpriinjpw", CanObjectDesc::FROM_DEVICE },
            { 773, "insecinjpw", CanObjectDesc::FROM_DEVICE },
            { 12, "invspd", CanObjectDesc::FROM_DEVICE },
            { 30, "inbaro", CanObjectDesc::FROM_DEVICE },
            { 41, "inoilt", CanObjectDesc::FROM_DEVICE },
            { 37, "infuelp", CanObjectDesc::FROM_DEVICE },
            { 40, "inclt", CanObjectDesc::FROM_DEVICE },
            { 35, "inignang", CanObjectDesc::FROM_DEVICE },
            { 32, "inlambda", CanObjectDesc::FROM_DEVICE }
        },
        {});
}
