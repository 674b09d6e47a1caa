// Engine controller device "Emtron".
#include "dictionaries/canentities/CanEntityFactories.h"
#include "dictionaries/canentities/CanEntityMetaTypes.h"
#include "dictionaries/canentities/CanEntityTable.h"

// Describes an engine controller that is only read from.
CanEntityDesc *CanEntityDesc_Get_Ecu_Emtron()
{
    // All five signals are FROM_DEVICE, so this entry declares nothing to send, such as a cut or
    // blip request, and it has no parameters.
    return CanEntityTable::make(
        "Emtron", "Emtron", 34, CanEntityMetaTypes::id<CanEntityEmtronData>(),
        {
            { 10, "inrpm", CanObjectDesc::FROM_DEVICE },
            { 11, "intps", CanObjectDesc::FROM_DEVICE },
            { 17, "inmap", CanObjectDesc::FROM_DEVICE },
            { 31, "iniat", CanObjectDesc::FROM_DEVICE },
            { 23, "intorque", CanObjectDesc::FROM_DEVICE }
        },
        {});
}
