// Shifter device "Toyota Supra MK5".
#include "dictionaries/canentities/CanEntityFactories.h"
#include "dictionaries/canentities/CanEntitySharedTables.h"

// Reuses tableOfCanEntityBmwFShifterData as type 51; the code "mk5" also serves types 50 and 52.
CanEntityDesc *CanEntityDesc_Get_Shifter_Mk5()
{
    return CanEntitySharedTables::tableOfCanEntityBmwFShifterData("Toyota Supra MK5", "mk5", 51);
}
