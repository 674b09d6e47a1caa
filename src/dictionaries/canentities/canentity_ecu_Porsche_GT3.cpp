// Engine controller device "Porsche 991 GT3".
#include "dictionaries/canentities/CanEntityFactories.h"
#include "dictionaries/canentities/CanEntitySharedTables.h"

// Reuses tableOfCanEntityPorscheEcuData as type 49, including its three idle speed settings.
CanEntityDesc *CanEntityDesc_Get_Ecu_Porsche_GT3()
{
    return CanEntitySharedTables::tableOfCanEntityPorscheEcuData("Porsche 991 GT3", "porsche_gt3", 49);
}
