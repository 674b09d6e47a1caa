// Engine controller device "Holley Dominator".
#include "dictionaries/canentities/CanEntityFactories.h"
#include "dictionaries/canentities/CanEntitySharedTables.h"

// Reuses the six-input table of tableOfCanEntityHolleyData as type 42, adding no signals or
// parameters.
CanEntityDesc *CanEntityDesc_Ecu_Holley_Dominator()
{
    return CanEntitySharedTables::tableOfCanEntityHolleyData("Holley Dominator", "holleydomin", 42);
}
