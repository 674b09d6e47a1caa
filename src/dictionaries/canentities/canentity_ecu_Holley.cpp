// Engine controller device "Holley Terminator X Max".
#include "dictionaries/canentities/CanEntityFactories.h"
#include "dictionaries/canentities/CanEntityMetaTypes.h"
#include "dictionaries/canentities/CanEntitySharedTables.h"
#include "dictionaries/canentities/CanEntityTable.h"

// Describes an engine controller as type 38 and defines the read-only signal table reused by types
// 42, 43 and 55.
CanEntityDesc *CanEntityDesc_Ecu_Holley()
{
    return CanEntitySharedTables::tableOfCanEntityHolleyData("Holley Terminator X Max", "holleyterm", 38);
}

// The four callers differ only in name, code and type, so a signal added here appears on all of
// them.
CanEntityDesc *CanEntitySharedTables::tableOfCanEntityHolleyData(const char *name, const char *guiParamCode,
                                                       int entityType)
{
    // Six inputs, no outputs and no parameters: these devices are declared as sources only.
    return CanEntityTable::make(
        name, guiParamCode, entityType, CanEntityMetaTypes::id<CanEntityHolleyData>(),
        {
            { 10, "inrpm", CanObjectDesc::FROM_DEVICE },
            { 11, "intps", CanObjectDesc::FROM_DEVICE },
            { 31, "iniat", CanObjectDesc::FROM_DEVICE },
            { 17, "inmap", CanObjectDesc::FROM_DEVICE },
            { 39, "ininjpw", CanObjectDesc::FROM_DEVICE },
            { 34, "inpps", CanObjectDesc::FROM_DEVICE }
        },
        {});
}
