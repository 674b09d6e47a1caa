// Catalogue entry "ZF 6HP19 GUR".

#include "dictionaries/DriverIoDesc.h"
#include "dictionaries/DriverParamDesc.h"
#include "dictionaries/GearboxDescriptor.h"
#include "dictionaries/gearboxes/GearboxFactories.h"

#include "zf-8hp70config.pb.h"

// Sets up the six-gear entry for driver type 16 on the heap and returns it for the caller to own.
// It shares the ZF8HP generators and message type, while its pins, first free ids and gear count
// are its own.
GearboxDescriptor *DriverDesc_6hp_gur()
{
    auto *desc = new GearboxDescriptor();
    desc->name = QStringLiteral("ZF 6HP19 GUR");
    desc->driverType = 16;
    desc->isDualClutch = false;
    desc->isVantix = false;
    desc->driverConfigDescriptor = Zf8HpControlerConfigData::descriptor();

    desc->ioData.physicalInputPins.insert(Input_Type_PhonicWheelInput, {3, 4});
    desc->ioData.physicalInputPins.insert(Input_Type_SystemInput, {1, 2, 3, 4, 5});
    desc->ioData.physicalOutputPins.insert(Output_Type_DacOutput, {1, 2, 3, 4});
    desc->ioData.firstFreeInputId = 6;
    desc->ioData.firstFreeOutputId = 8;
    desc->gearCount = 6;

    ZF8HP_generateDriverIoDescs(desc->driverIoData.ioDescs);
    ZF8HP_generateDriverParamDescs(desc->driverIoData.paramDescs);

    // The single generation has number 7, not 0, so the number cannot be taken as a position in
    // the order of the calls.
    desc->addGeneration(7, QStringLiteral("6HP19 GUR"), QStringLiteral("6HP19GUR"),
                        QStringLiteral("6HP19A-GUR.zyrconft"));
    return desc;
}
