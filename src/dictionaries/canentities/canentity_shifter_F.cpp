// Shifter device "BMW F shifter".
#include "dictionaries/canentities/CanEntityFactories.h"
#include "dictionaries/canentities/CanEntitySharedTables.h"

// Wraps tableOfCanEntityBmwFShifterData as type 1, with its swap and backlight settings.
CanEntityDesc *CanEntityDesc_Get_Shifter_F()
{
    return CanEntitySharedTables::tableOfCanEntityBmwFShifterData("BMW F shifter", "bmwf", 1);
}
