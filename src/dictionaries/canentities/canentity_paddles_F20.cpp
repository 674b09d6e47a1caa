// Paddle device "BMW F20 paddles".
#include "dictionaries/canentities/CanEntityFactories.h"
#include "dictionaries/canentities/CanEntityMetaTypes.h"
#include "dictionaries/canentities/CanEntitySharedTables.h"
#include "dictionaries/canentities/CanEntityTable.h"

// Describes shift paddles as type 54 and defines the generic paddle table that type 50 also uses.
CanEntityDesc *CanEntityDesc_Get_Paddles_F20()
{
    return CanEntitySharedTables::tableOfCanEntityGenericPaddlesData("BMW F20 paddles", "f20", 54);
}

// Both paddle devices get the same two inputs and the swap setting from here.
CanEntityDesc *CanEntitySharedTables::tableOfCanEntityGenericPaddlesData(const char *name, const char *guiParamCode,
                                                       int entityType)
{
    // Paddle shifts are ids 26 and 25, distinct from the shifter lever's 15 and 14, so the two
    // sources stay separate.
    return CanEntityTable::make(
        name, guiParamCode, entityType, CanEntityMetaTypes::id<CanEntityGenericPaddlesData>(),
        {
            { 26, "inpaddleupshift", CanObjectDesc::FROM_DEVICE },
            { 25, "inpaddledownshift", CanObjectDesc::FROM_DEVICE }
        },
        {
            { "Swap up-shift down-shift", "paramswapupshiftdownshift", PARAM_BOOL }
        });
}
