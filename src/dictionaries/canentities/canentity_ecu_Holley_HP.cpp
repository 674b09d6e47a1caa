// Engine controller device "Holley HP".
#include "dictionaries/canentities/CanEntityFactories.h"
#include "dictionaries/canentities/CanEntitySharedTables.h"

// Reuses the six-input table of tableOfCanEntityHolleyData as type 55, changing only identity
// values.
CanEntityDesc *CanEntityDesc_Ecu_Holley_HP()
{
    return CanEntitySharedTables::tableOfCanEntityHolleyData("Holley HP", "holleyhp", 55);
}
