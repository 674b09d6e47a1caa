// Engine controller device "BMW E92 M3 DCT".
#include "dictionaries/canentities/CanEntityFactories.h"
#include "dictionaries/canentities/CanEntitySharedTables.h"

CanEntityDesc *CanEntityDesc_Get_Ecu_BmwE92_dct()
{
    return CanEntitySharedTables::tableOfCanEntityBmwE92M3EcuData("BMW E92 M3 DCT", "bmwe92m3dct", 56);
}
