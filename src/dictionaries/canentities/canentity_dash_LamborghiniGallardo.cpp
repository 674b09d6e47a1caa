// Dashboard device "Lamborghini Gallato".
// Of these object names only "outcurrentgear" is a field of the message; the
// preset dictionary drops the others (and logs them) when the catalogue is built.
#include "dictionaries/canentities/CanEntityFactories.h"
#include "dictionaries/canentities/CanEntityMetaTypes.h"
#include "dictionaries/canentities/CanEntityTable.h"

CanEntityDesc *CanEntityDesc_Get_Dash_LamborghiniGallardo()
{
    return CanEntityTable::make(
        "Lamborghini Gallato", "lamborghini", 45, CanEntityMetaTypes::id<CanEntityLamborghiniGallardo2004DashData>(),
        {
            { 132, "outcurrentgear", CanObjectDesc::TO_DEVICE },
            { 136, "outnextgear", CanObjectDesc::TO_DEVICE },
            { 140, "outoutputrpm", CanObjectDesc::TO_DEVICE },
            { 131, "outcut", CanObjectDesc::TO_DEVICE },
            { 130, "outblip", CanObjectDesc::TO_DEVICE },
            { 150, "outnextgearrpm", CanObjectDesc::TO_DEVICE },
            { 157, "outtakeupstatus", CanObjectDesc::TO_DEVICE },
            { 145, "outgearratio", CanObjectDesc::TO_DEVICE },
            { 135, "outtransmissiontemperature", CanObjectDesc::TO_DEVICE },
            { 133, "outmode", CanObjectDesc::TO_DEVICE }
        },
        {});
}
