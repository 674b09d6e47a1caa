// Engine controller device "Holley Sniper".
#include "dictionaries/canentities/CanEntityFactories.h"
#include "dictionaries/canentities/CanEntitySharedTables.h"

// Reuses the six-input table of tableOfCanEntityHolleyData as type 43, changing only identity
// values.
CanEntityDesc *CanEntityDesc_Ecu_Holley_Sniper()
{
    return CanEntitySharedTables::tableOfCanEntityHolleyData("Holley Sniper", "holleysniper", 43);
}
