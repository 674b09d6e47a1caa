// Engine controller device "Siemens DME MSV70".
#include "dictionaries/canentities/CanEntityFactories.h"
#include "dictionaries/canentities/CanEntitySharedTables.h"

CanEntityDesc *CanEntityDesc_Get_Ecu_SiemensDME_MSV70()
{
    return CanEntitySharedTables::tableOfCanbusEntityBmwMxxDmeData("Siemens DME MSV70", "siemensdme", 72);
}
