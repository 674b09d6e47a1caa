// Engine controller device "BMW E89 (Siemens MSD 81 ECU)".
#include "dictionaries/canentities/CanEntityFactories.h"
#include "dictionaries/canentities/CanEntitySharedTables.h"

CanEntityDesc *CanEntityDesc_Get_Ecu_BmwE89()
{
    return CanEntitySharedTables::tableOfCanEntityBmwE92M3EcuData("BMW E89 (Siemens MSD 81 ECU)", "bmwe89", 74);
}
