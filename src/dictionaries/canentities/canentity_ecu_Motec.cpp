// Engine controller device "MoTeC".
#include "dictionaries/canentities/CanEntityFactories.h"
#include "dictionaries/canentities/CanEntityMetaTypes.h"
#include "dictionaries/canentities/CanEntityTable.h"

// Describes an engine controller that is only read from.
CanEntityDesc *CanEntityDesc_Get_Ecu_Motec()
{
    // The six inputs are those of the CanEntityEmtronData table plus id 34, "inpps". With no
    // TO_DEVICE entry and an empty last list, nothing is sent or configured.
    return CanEntityTable::make(
        "MoTeC", "Motec", 33, CanEntityMetaTypes::id<CanEntityMotecData>(),
        {
            { 10, "inrpm", CanObjectDesc::FROM_DEVICE },
            { 11, "intps", CanObjectDesc::FROM_DEVICE },
            { 34, "inpps", CanObjectDesc::FROM_DEVICE },
            { 17, "inmap", CanObjectDesc::FROM_DEVICE },
            { 31, "iniat", CanObjectDesc::FROM_DEVICE },
            { 23, "intorque", CanObjectDesc::FROM_DEVICE }
        },
        {});
}
