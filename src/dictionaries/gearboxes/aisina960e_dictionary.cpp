// Catalogue entry "Aisin a960e".

#include "dictionaries/DriverIoDesc.h"
#include "dictionaries/DriverParamDesc.h"
#include "dictionaries/GearboxDescriptor.h"
#include "dictionaries/gearboxes/GearboxFactories.h"

#include "zf-8hp70config.pb.h"

// Builds the six-gear entry on the ZF 8HP message descriptor and the ZF8HP list builders, so its
// IO functions and parameters are whatever those shared builders append.
GearboxDescriptor *DriverDesc_aisina960e()
{
    auto *desc = new GearboxDescriptor();
    desc->name = QStringLiteral("Aisin a960e");
    desc->driverType = 8;
    desc->isDualClutch = false;
    desc->isVantix = false;
    desc->driverConfigDescriptor = Zf8HpControlerConfigData::descriptor();

    desc->ioData.physicalInputPins.insert(Input_Type_PhonicWheelInput, {3, 4});
    desc->ioData.physicalInputPins.insert(Input_Type_SystemInput, {1, 2, 3, 4, 5});
    desc->ioData.physicalOutputPins.insert(Output_Type_DacOutput, {1, 2, 3, 4});
    desc->ioData.firstFreeInputId = 7;
    desc->ioData.firstFreeOutputId = 10;
    desc->gearCount = 6;

    // Unlike the dual-clutch builder, this one is given no gearbox, so nothing set on desc above,
    // driverType included, can change the list it fills.
    ZF8HP_generateDriverIoDescs(desc->driverIoData.ioDescs);
    ZF8HP_generateDriverParamDescs(desc->driverIoData.paramDescs);

    desc->addGeneration(0, QStringLiteral("1st generation"), QStringLiteral("aisina960e"),
                        QStringLiteral("aisina960e-no-labels.zyrconft"));
    return desc;
}
