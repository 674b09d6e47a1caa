// Catalogue entry "Tremec TR9080".

#include "dictionaries/DriverIoDesc.h"
#include "dictionaries/DriverParamDesc.h"
#include "dictionaries/GearboxDescriptor.h"
#include "dictionaries/gearboxes/GearboxFactories.h"

#include "DualClutchConfig.pb.h"

// Assembles the dual-clutch entry for driver type 17 and returns it for the caller to own. The
// descriptor is passed to the DCT IO generator as well, so its plain fields are set before that
// call.
GearboxDescriptor *DriverDesc_Tr9080()
{
    auto *desc = new GearboxDescriptor();
    desc->name = QStringLiteral("Tremec TR9080");
    desc->driverType = 17;
    desc->isDualClutch = true;
    desc->isVantix = false;
    desc->driverConfigDescriptor = DualClutchConfigData::descriptor();

    // No phonic wheel key is inserted, so code that looks up that input type must cope with a
    // missing key.
    desc->ioData.physicalInputPins.insert(Input_Type_SystemInput, {1, 2, 3, 4, 5});
    desc->ioData.physicalOutputPins.insert(Output_Type_DacOutput, {1, 2, 3, 4});
    desc->ioData.firstFreeInputId = 13;
    desc->ioData.firstFreeOutputId = 11;
    desc->gearCount = 8;

    DCT_generateDriverIoDescs(desc->driverIoData.ioDescs, desc);
    DCT_generateDriverParamDescs(desc->driverIoData.paramDescs);

    desc->addGeneration(0, QStringLiteral("Tremec 9080"), QStringLiteral("tr9080"),
                        QStringLiteral("TR9080.zyrconft"));
    return desc;
}
