// Shifter device "VAG shifter".
#include "dictionaries/canentities/CanEntityFactories.h"
#include "dictionaries/canentities/CanEntitySharedTables.h"

// Offers the shifter table built by tableOfCanEntityVagShifterData as type 3.
CanEntityDesc *CanEntityDesc_Get_Shifter_Vag()
{
    return CanEntitySharedTables::tableOfCanEntityVagShifterData("VAG shifter", "vag", 3);
}
