// Engine controller device "Bosch EDC 16 C1/31/35".
#include "dictionaries/canentities/CanEntityFactories.h"
#include "dictionaries/canentities/CanEntityMetaTypes.h"
#include "dictionaries/canentities/CanEntitySharedTables.h"
#include "dictionaries/canentities/CanEntityTable.h"

// Describes an engine controller as type 7 and also defines the signal table that types 22 and 72
// reuse. The factory supplies only the three identifying values, and the shared builder adds the
// rest.
CanEntityDesc *CanEntityDesc_Get_Ecu_BmwMxx()
{
    return CanEntitySharedTables::tableOfCanbusEntityBmwMxxDmeData("Bosch EDC 16 C1/31/35", "bmwMxx", 7);
}

// Only the name, code and type vary by caller; the data type and signals are fixed here, so an
// edit reaches each device built through it.
CanEntityDesc *CanEntitySharedTables::tableOfCanbusEntityBmwMxxDmeData(const char *name, const char *guiParamCode,
                                                       int entityType)
{
    // Four signals come from the device and six go to it; the empty last list declares no
    // parameters.
    return CanEntityTable::make(
        name, guiParamCode, entityType, CanEntityMetaTypes::id<CanbusEntityBmwMxxDmeData>(),
        {
            { 10, "inrpm", CanObjectDesc::FROM_DEVICE },
            { 11, "intps", CanObjectDesc::FROM_DEVICE },
            { 17, "inmap", CanObjectDesc::FROM_DEVICE },
            { 23, "intorque", CanObjectDesc::FROM_DEVICE },
            { 132, "outcurrentgear", CanObjectDesc::TO_DEVICE },
            { 136, "outnextgear", CanObjectDesc::TO_DEVICE },
            { 133, "outgearboxmode", CanObjectDesc::TO_DEVICE },
            { 141, "outoutputrpm", CanObjectDesc::TO_DEVICE },
            { 131, "outcut", CanObjectDesc::TO_DEVICE },
            { 130, "outblip", CanObjectDesc::TO_DEVICE }
        },
        {});
}
