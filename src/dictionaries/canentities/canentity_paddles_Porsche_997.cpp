// Paddle device "Porsche 997 paddles".
#include "dictionaries/canentities/CanEntityFactories.h"
#include "dictionaries/canentities/CanEntitySharedTables.h"

// Reuses tableOfCanEntityPorschePaddlesData as type 59, with its two inputs and swap setting.
CanEntityDesc *CanEntityDesc_Get_Paddles_Porsche_997()
{
    return CanEntitySharedTables::tableOfCanEntityPorschePaddlesData("Porsche 997 paddles", "porshe997", 59);
}
