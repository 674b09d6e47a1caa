// Engine controller device "Corvette".
#include "dictionaries/canentities/CanEntityFactories.h"
#include "dictionaries/canentities/CanEntitySharedTables.h"

// Wraps tableOfCanEntityBmwF80ptcanData as type 66, so its signals come from that shared table.
CanEntityDesc *CanEntityDesc_Get_Ecu_Corvette()
{
    return CanEntitySharedTables::tableOfCanEntityBmwF80ptcanData("Corvette", "corvette", 66);
}
