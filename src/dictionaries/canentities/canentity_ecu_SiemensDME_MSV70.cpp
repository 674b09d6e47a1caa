// Engine controller device "Siemens DME MSV70".
#include "dictionaries/canentities/CanEntityFactories.h"
#include "dictionaries/canentities/CanEntityMetaTypes.h"
#include "dictionaries/canentities/CanEntityTable.h"

CanEntityDesc *CanEntityDesc_Get_Ecu_SiemensDME_MSV70()
{
    return CanEntityTable::make(
        "Siemens DME MSV70", "siemensdme", 72, CanEntityMetaTypes::id<CanbusEntityBmwMxxDmeData>(),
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
