// Dashboard device "Toyota Supra MK5".
#include "dictionaries/canentities/CanEntityFactories.h"
#include "dictionaries/canentities/CanEntitySharedTables.h"

// Differs from the BMW F10 device only in name and entity type; both pass "bmwf10".
CanEntityDesc *CanEntityDesc_Get_Dash_Mk5()
{
    return CanEntitySharedTables::tableOfCanEntityBmwF10zf8hpDashData("Toyota Supra MK5", "bmwf10", 53);
}
