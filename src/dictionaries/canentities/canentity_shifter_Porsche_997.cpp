// Shifter device "Porsche shifter 997".
#include "dictionaries/canentities/CanEntityFactories.h"
#include "dictionaries/canentities/CanEntitySharedTables.h"

// Reuses tableOfCanEntityPorscheShifterData as type 57, with its nine signals and swap setting.
CanEntityDesc *CanEntityDesc_Get_Shifter_Porsche_997()
{
    return CanEntitySharedTables::tableOfCanEntityPorscheShifterData("Porsche shifter 997", "porsche997", 57);
}
