// Engine controller device "Bmw Ms43".
#include "dictionaries/canentities/CanEntityFactories.h"
#include "dictionaries/canentities/CanEntitySharedTables.h"

// Wraps tableOfCanbusEntityBmwMxxDmeData as type 22, so it has four inputs and six outputs.
CanEntityDesc *CanEntityDesc_Get_Ecu_Ms43()
{
    return CanEntitySharedTables::tableOfCanbusEntityBmwMxxDmeData("Bmw Ms43", "ms43", 22);
}
