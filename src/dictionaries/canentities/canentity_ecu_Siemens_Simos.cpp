// Engine controller device "Siemens Simos 18.1".
#include "dictionaries/canentities/CanEntityFactories.h"
#include "dictionaries/canentities/CanEntitySharedTables.h"

// Wraps tableOfCanEntityVagMqbConfigData as type 73, so it has five inputs and ten outputs.
CanEntityDesc *CanEntityDesc_Get_Ecu_Siemens_Simos()
{
    return CanEntitySharedTables::tableOfCanEntityVagMqbConfigData("Siemens Simos 18.1", "SiemensSimos", 73);
}
