// Shifter device "Porsche shifter".
#include "dictionaries/canentities/CanEntityFactories.h"
#include "dictionaries/canentities/CanEntityMetaTypes.h"
#include "dictionaries/canentities/CanEntitySharedTables.h"
#include "dictionaries/canentities/CanEntityTable.h"

// Describes a gear shifter as type 15 and defines the table that type 57 also uses. Lever inputs
// are read, and mode and gear are sent back.
CanEntityDesc *CanEntityDesc_Get_Shifter_Porsche()
{
    return CanEntitySharedTables::tableOfCanEntityPorscheShifterData("Porsche shifter", "porshe", 15);
}

// Both callers share the signals and the swap setting, so they can differ only in name, code and
// type.
CanEntityDesc *CanEntitySharedTables::tableOfCanEntityPorscheShifterData(const char *name, const char *guiParamCode,
                                                       int entityType)
{
    // The nine signals match those of the CanEntityBmwFShifterData table, but the data type
    // differs and there are no backlight settings.
    return CanEntityTable::make(
        name, guiParamCode, entityType, CanEntityMetaTypes::id<CanEntityPorscheShifterData>(),
        {
            { 133, "outmode", CanObjectDesc::TO_DEVICE },
            { 132, "outgear", CanObjectDesc::TO_DEVICE },
            { 21, "inpark", CanObjectDesc::FROM_DEVICE },
            { 19, "inreverse", CanObjectDesc::FROM_DEVICE },
            { 20, "inneutral", CanObjectDesc::FROM_DEVICE },
            { 18, "indrive", CanObjectDesc::FROM_DEVICE },
            { 22, "inmanual", CanObjectDesc::FROM_DEVICE },
            { 15, "inupshift", CanObjectDesc::FROM_DEVICE },
            { 14, "indownshift", CanObjectDesc::FROM_DEVICE }
        },
        {
            { "Swap up-shift down-shift", "paramswapupshiftdownshift", PARAM_BOOL }
        });
}
