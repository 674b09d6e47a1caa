// Catalogue entry "Honda NSX".

#include "dictionaries/DriverIoDesc.h"
#include "dictionaries/DriverParamDesc.h"
#include "dictionaries/GearboxDescriptor.h"
#include "dictionaries/gearboxes/GearboxFactories.h"

#include "zf-8hp70config.pb.h"

// Builds the catalogue entry on the heap and hands the bare pointer to the caller, as nothing here
// keeps or deletes it. The entry borrows the ZF8HP generators and the Zf8HpControlerConfigData
// message, so its own share is the driver type, the pins, the first free ids, the gear count and
// one generation.
GearboxDescriptor *DriverDesc_nsx()
{
    auto *desc = new GearboxDescriptor();
    desc->name = QStringLiteral("Honda NSX");
    desc->driverType = 14;
    desc->isDualClutch = false;
    desc->isVantix = false;
    desc->driverConfigDescriptor = Zf8HpControlerConfigData::descriptor();

    // The key is present with an empty pin list: a lookup finds the input type but no pin under
    // it.
    desc->ioData.physicalInputPins.insert(Input_Type_PhonicWheelInput, {});
    desc->ioData.physicalInputPins.insert(Input_Type_SystemInput, {1, 2, 3, 4, 5});
    desc->ioData.physicalOutputPins.insert(Output_Type_DacOutput, {1, 2, 3, 4});
    desc->ioData.firstFreeInputId = 5;
    desc->ioData.firstFreeOutputId = 6;
    desc->gearCount = 4;

    ZF8HP_generateDriverIoDescs(desc->driverIoData.ioDescs);
    ZF8HP_generateDriverParamDescs(desc->driverIoData.paramDescs);

    desc->addGeneration(0, QStringLiteral("1 generation"), QStringLiteral("honda nsx first feneration"),
                        QStringLiteral("honda-nsx.zyrconft"));
    return desc;
}
