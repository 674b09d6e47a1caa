// Paddle device "Porsche paddles".
#include "dictionaries/canentities/CanEntityFactories.h"
#include "dictionaries/canentities/CanEntityMetaTypes.h"
#include "dictionaries/canentities/CanEntitySharedTables.h"
#include "dictionaries/canentities/CanEntityTable.h"

// Describes shift paddles as type 16 and defines the table that type 59 also uses.
CanEntityDesc *CanEntityDesc_Get_Paddles_Porsche()
{
    return CanEntitySharedTables::tableOfCanEntityPorschePaddlesData("Porsche paddles", "porshe", 16);
}

// Signals and setting equal those of the generic paddle table; the difference is the data type,
// CanEntityPorschePaddlesData, so the two builders are not interchangeable.
CanEntityDesc *CanEntitySharedTables::tableOfCanEntityPorschePaddlesData(const char *name, const char *guiParamCode,
                                                       int entityType)
{
    return CanEntityTable::make(
        name, guiParamCode, entityType, CanEntityMetaTypes::id<CanEntityPorschePaddlesData>(),
        {
            { 26, "inpaddleupshift", CanObjectDesc::FROM_DEVICE },
            { 25, "inpaddledownshift", CanObjectDesc::FROM_DEVICE }
        },
        {
            { "Swap up-shift down-shift", "paramswapupshiftdownshift", PARAM_BOOL }
        });
}
