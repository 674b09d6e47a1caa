// Catalogue entry "MB 722.6".

#include "dictionaries/DriverIoDesc.h"
#include "dictionaries/DriverParamDesc.h"
#include "dictionaries/GearboxDescriptor.h"
#include "dictionaries/gearboxes/GearboxFactories.h"

#include "zf-8hp70config.pb.h"

// Fills a new descriptor for driver type 15 and returns it, leaving ownership to the caller. The
// plain values are set first, then the shared ZF8HP generators fill the function and parameter
// lists inside the descriptor, and one generation names the configuration file.
GearboxDescriptor *DriverDesc_722_6()
{
    auto *desc = new GearboxDescriptor();
    desc->name = QStringLiteral("MB 722.6");
    desc->driverType = 15;
    desc->isDualClutch = false;
    desc->isVantix = false;
    // Protobuf owns this static message descriptor; the entry just points at it and must not
    // delete it.
    desc->driverConfigDescriptor = Zf8HpControlerConfigData::descriptor();

    desc->ioData.physicalInputPins.insert(Input_Type_PhonicWheelInput, {4});
    desc->ioData.physicalInputPins.insert(Input_Type_SystemInput, {1, 2, 3, 4, 5});
    desc->ioData.physicalOutputPins.insert(Output_Type_DacOutput, {1, 2, 3, 4});
    desc->ioData.firstFreeInputId = 5;
    desc->ioData.firstFreeOutputId = 7;
    desc->gearCount = 8;

    ZF8HP_generateDriverIoDescs(desc->driverIoData.ioDescs);
    ZF8HP_generateDriverParamDescs(desc->driverIoData.paramDescs);

    desc->addGeneration(0, QStringLiteral("1 generation"), QStringLiteral("MB 722.6"),
                        QStringLiteral("722.6.zyrconft"));
    return desc;
}
