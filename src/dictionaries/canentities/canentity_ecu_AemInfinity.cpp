// Engine controller device "AEM Infinity".
#include "dictionaries/canentities/CanEntityFactories.h"
#include "dictionaries/canentities/CanEntityMetaTypes.h"
#include "dictionaries/canentities/CanEntityTable.h"

// A device that is only read from: all its objects are FROM_DEVICE, and it has no parameters.
// Entity type 32 must map to the same message in kEntityTypes as the class given here.
CanEntityDesc *CanEntityDesc_Get_Ecu_AemInfinity()
{
    // The rows are not sorted by function number, and make() keeps them in the order written.
    return CanEntityTable::make(
        "AEM Infinity", "AemInfinity", 32, CanEntityMetaTypes::id<CanEntityAemInfinityEcuData>(),
        {
            { 10, "inrpm", CanObjectDesc::FROM_DEVICE },
            { 11, "intps", CanObjectDesc::FROM_DEVICE },
            { 34, "inpps", CanObjectDesc::FROM_DEVICE },
            { 17, "inmap", CanObjectDesc::FROM_DEVICE },
            { 31, "iniat", CanObjectDesc::FROM_DEVICE },
            { 30, "inbaro", CanObjectDesc::FROM_DEVICE },
            { 35, "inignang", CanObjectDesc::FROM_DEVICE },
            { 32, "inlambda", CanObjectDesc::FROM_DEVICE },
            { 39, "ininjpw", CanObjectDesc::FROM_DEVICE },
            { 12, "invspd", CanObjectDesc::FROM_DEVICE },
            { 40, "inclt", CanObjectDesc::FROM_DEVICE },
            { 37, "infuelp", CanObjectDesc::FROM_DEVICE },
            { 23, "intorque", CanObjectDesc::FROM_DEVICE }
        },
        {});
}
