// Engine controller device "Porsche 911 991.2".
#include "dictionaries/canentities/CanEntityFactories.h"
#include "dictionaries/canentities/CanEntityMetaTypes.h"
#include "dictionaries/canentities/CanEntitySharedTables.h"
#include "dictionaries/canentities/CanEntityTable.h"

// Describes an engine controller as type 17 and defines the signal table and idle settings shared
// with types 49 and 58. The factory passes identity values to the builder, which fixes everything
// else.
CanEntityDesc *CanEntityDesc_Get_Ecu_Porsche()
{
    return CanEntitySharedTables::tableOfCanEntityPorscheEcuData("Porsche 911 991.2", "porsche", 17);
}

// The idle settings belong to the shared table too, so a change to them reaches all three device
// types.
CanEntityDesc *CanEntitySharedTables::tableOfCanEntityPorscheEcuData(const char *name, const char *guiParamCode,
                                                       int entityType)
{
    // Contains each signal of the CanEntityVagMqbConfigData table and adds five: brake switch 33,
    // brake pressure 45, and the outputs 190, 191 and 192. Labels and codes of the idle settings
    // use different words: "Normal Idle" is stored under the neutral code, "Creep Idle" under the
    // drive code, and "Stopped R/D/M Idle" under the drive-with-brake code.
    return CanEntityTable::make(
        name, guiParamCode, entityType, CanEntityMetaTypes::id<CanEntityPorscheEcuData>(),
        {
            { 10, "inrpm", CanObjectDesc::FROM_DEVICE },
            { 11, "intps", CanObjectDesc::FROM_DEVICE },
            { 34, "inpps", CanObjectDesc::FROM_DEVICE },
            { 17, "inmap", CanObjectDesc::FROM_DEVICE },
            { 23, "intorque", CanObjectDesc::FROM_DEVICE },
            { 33, "inbrakeswitch", CanObjectDesc::FROM_DEVICE },
            { 45, "inbrakepressure", CanObjectDesc::FROM_DEVICE },
            { 132, "outcurrentgear", CanObjectDesc::TO_DEVICE },
            { 136, "outnextgear", CanObjectDesc::TO_DEVICE },
            { 133, "outgearboxmode", CanObjectDesc::TO_DEVICE },
            { 141, "outoutputrpm", CanObjectDesc::TO_DEVICE },
            { 131, "outcut", CanObjectDesc::TO_DEVICE },
            { 130, "outblip", CanObjectDesc::TO_DEVICE },
            { 150, "outnextgearrpm", CanObjectDesc::TO_DEVICE },
            { 157, "outtakeupstatus", CanObjectDesc::TO_DEVICE },
            { 145, "outgearratio", CanObjectDesc::TO_DEVICE },
            { 135, "outtransmissiontemperature", CanObjectDesc::TO_DEVICE },
            { 190, "outclshiftmode", CanObjectDesc::TO_DEVICE },
            { 191, "outcltargetinputshaftspeed", CanObjectDesc::TO_DEVICE },
            { 192, "outclclutchtorquecapacity", CanObjectDesc::TO_DEVICE }
        },
        {
            { "Normal Idle", "paramidlespeedneutral", PARAM_INT },
            { "Creep Idle", "paramidlespeeddrive", PARAM_INT },
            { "Stopped R/D/M Idle", "paramidlespeeddrivebreak", PARAM_INT }
        });
}
