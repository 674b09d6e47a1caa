// Paddle device "Toyota Supra MK5 paddles".
#include "dictionaries/canentities/CanEntityFactories.h"
#include "dictionaries/canentities/CanEntitySharedTables.h"

CanEntityDesc *CanEntityDesc_Get_Paddles_Mk5()
{
    return CanEntitySharedTables::tableOfCanEntityGenericPaddlesData("Toyota Supra MK5 paddles", "mk5", 50);
}
