// Engine controller device "Bosch Med 7.1.1".
#include "dictionaries/canentities/CanEntityFactories.h"
#include "dictionaries/canentities/CanEntityMetaTypes.h"
#include "dictionaries/canentities/CanEntitySharedTables.h"
#include "dictionaries/canentities/CanEntityTable.h"

// Describes an engine controller as type 75 and defines the signal table shared with types 73 and
// 30. The factory only passes identity values on to the builder below it.
CanEntityDesc *CanEntityDesc_Get_Ecu_Bosch_MED711()
{
    return CanEntitySharedTables::tableOfCanEntityVagMqbConfigData("Bosch Med 7.1.1", "boschmed711", 75);
}

// Adding, renaming or removing a signal here changes types 75, 73 and 30 together, since none of
// their factories adds entries of its own.
CanEntityDesc *CanEntitySharedTables::tableOfCanEntityVagMqbConfigData(const char *name, const char *guiParamCode,
                                                       int entityType)
{
    // Five signals are read and ten are sent. Compared with the CanbusEntityBmwMxxDmeData table
    // this adds ids 34, 150, 157, 145 and 135, and it likewise declares no parameters.
    return CanEntityTable::make(
        name, guiParamCode, entityType, CanEntityMetaTypes::id<CanEntityVagMqbConfigData>(),
        {
            { 10, "inrpm", CanObjectDesc::FROM_DEVICE },
            { 11, "intps", CanObjectDesc::FROM_DEVICE },
            { 34, "inpps", CanObjectDesc::FROM_DEVICE },
            { 17, "inmap", CanObjectDesc::FROM_DEVICE },
            { 23, "intorque", CanObjectDesc::FROM_DEVICE },
            { 132, "outcurrentgear", CanObjectDesc::TO_DEVICE },
            { 136, "outnextgear", CanObjectDesc::TO_DEVICE },
            { 133, "outgearboxmode", CanObjectDesc::TO_DEVICE },
            { 141, "outoutputrpm", CanObjectDesc::TO_DEVICE },
            { 131, "outcut", CanObjectDesc::TO_DEVICE },
            { 130, "outblip", CanObjectDesc::TO_DEVICE },
            { 150, "outnextgearrpm", CanObjectDesc::TO_DEVICE },
            { 157, "outtakeupstatus", CanObjectDesc::TO_DEVICE },
            { 145, "outgearratio", CanObjectDesc::TO_DEVICE },
            { 135, "outtransmissiontemperature", CanObjectDesc::TO_DEVICE }
        },
        {});
}
