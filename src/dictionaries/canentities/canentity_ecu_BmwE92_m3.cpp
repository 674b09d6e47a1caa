// Engine controller device "BMW E92 M3".
#include "dictionaries/canentities/CanEntityFactories.h"
#include "dictionaries/canentities/CanEntitySharedTables.h"

CanEntityDesc *CanEntityDesc_Get_Ecu_BmwE92_m3()
{
    return CanEntitySharedTables::tableOfCanEntityBmwE92M3EcuData("BMW E92 M3", "bmwe92m3", 35);
}
