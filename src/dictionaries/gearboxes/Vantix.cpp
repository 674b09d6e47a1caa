// Catalogue entry "DAZ VANTIX": an IO and CAN device, not a gearbox. It has
// its own short driver lists and no generation, hence no template.

#include "dictionaries/DriverIoDesc.h"
#include "dictionaries/DriverParamDesc.h"
#include "dictionaries/GearboxDescriptor.h"
#include "dictionaries/gearboxes/GearboxFactories.h"

#include "Zf8hpOemControlerConfigData.pb.h"

GearboxDescriptor *DriverDesc_Vantix()
{
    auto *desc = new GearboxDescriptor();
    desc->driverType = 19;
    desc->name = QStringLiteral("DAZ VANTIX");
    desc->isDualClutch = false;
    desc->isVantix = true;
    desc->driverConfigDescriptor = Zf8HpOemControlerConfigData::descriptor();

    desc->ioData.physicalInputPins.insert(Input_Type_AdcInput, {10, 11, 12});
    desc->ioData.physicalInputPins.insert(Input_Type_DigitalInput, {1, 2, 3, 4});
    desc->ioData.physicalOutputPins.insert(Output_Type_DacOutput, {1, 2, 3, 4});
    desc->ioData.firstFreeInputId = 13;
    desc->ioData.firstFreeOutputId = 11;
    desc->gearCount = 7;

    Oem_generateDriverIoDescs(desc->driverIoData.ioDescs, desc);
    Oem_generateDriverParamDescs(desc->driverIoData.paramDescs);
    return desc;
}
