// Engine controller device "Toyota Supra MK5 PT_CAN2".
#include "dictionaries/canentities/CanEntityFactories.h"
#include "dictionaries/canentities/CanEntitySharedTables.h"

CanEntityDesc *CanEntityDesc_Get_Ecu_Mk5_8hp()
{
    return CanEntitySharedTables::tableOfCanEntityBmwF10zf8hpData("Toyota Supra MK5 PT_CAN2", "mk5", 52);
}
