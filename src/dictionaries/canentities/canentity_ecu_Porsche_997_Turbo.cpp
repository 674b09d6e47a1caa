// Engine controller device "Porsche 997 turbo".
#include "dictionaries/canentities/CanEntityFactories.h"
#include "dictionaries/canentities/CanEntitySharedTables.h"

// Reuses tableOfCanEntityPorscheEcuData as type 58, including its three idle speed settings.
CanEntityDesc *CanEntityDesc_Get_Ecu_Porsche_997_Turbo()
{
    return CanEntitySharedTables::tableOfCanEntityPorscheEcuData("Porsche 997 turbo", "porsche997", 58);
}
