// Shifter device "BMW G shifter".
#include "dictionaries/canentities/CanEntityFactories.h"
#include "dictionaries/canentities/CanEntityMetaTypes.h"
#include "dictionaries/canentities/CanEntitySharedTables.h"
#include "dictionaries/canentities/CanEntityTable.h"

// Describes a gear shifter as type 62 and defines the table shared with types 1 and 51. The table
// covers both the lever inputs and the mode and gear sent back to the shifter.
CanEntityDesc *CanEntityDesc_Get_Shifter_BMW_G()
{
    return CanEntitySharedTables::tableOfCanEntityBmwFShifterData("BMW G shifter", "bmwg", 62);
}

// The backlight settings are part of the shared table, so all three shifters offer them.
CanEntityDesc *CanEntitySharedTables::tableOfCanEntityBmwFShifterData(const char *name, const char *guiParamCode,
                                                       int entityType)
{
    // Two outputs and seven inputs: five lever positions, then up and down shift. Id 132 is
    // "outgear" here but "outcurrentgear" in the engine controller tables.
    return CanEntityTable::make(
        name, guiParamCode, entityType, CanEntityMetaTypes::id<CanEntityBmwFShifterData>(),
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
            { "Swap up-shift down-shift", "paramswapupshiftdownshift", PARAM_BOOL },
            { "Enable backlight frame", "paramenablebacklightframe", PARAM_BOOL },
            { "Backlight frame intensity", "parambacklightintensity", PARAM_PERCENT }
        });
}
