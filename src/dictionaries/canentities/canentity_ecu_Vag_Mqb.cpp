// Engine controller device "Bosch EDC 17 (VW MQB)".
#include "dictionaries/canentities/CanEntityFactories.h"
#include "dictionaries/canentities/CanEntitySharedTables.h"

CanEntityDesc *CanEntityDesc_Get_Ecu_Vag_Mqb()
{
    return CanEntitySharedTables::tableOfCanEntityVagMqbConfigData("Bosch EDC 17 (VW MQB)", "vagMqb", 30);
}
