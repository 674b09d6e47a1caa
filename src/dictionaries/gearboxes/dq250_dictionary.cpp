// Catalogue entry "VW DQ250".

#include "dictionaries/DriverIoDesc.h"
#include "dictionaries/DriverParamDesc.h"
#include "dictionaries/GearboxDescriptor.h"
#include "dictionaries/gearboxes/GearboxFactories.h"

#include "DualClutchConfig.pb.h"

// Builds the six-gear DQ250 entry with a single generation, using the dual-clutch message and the
// shared DCT list builders.
GearboxDescriptor *DriverDesc_Dq250()
{
    auto *desc = new GearboxDescriptor();
    desc->name = QStringLiteral("VW DQ250");
    desc->driverType = 4;
    desc->isDualClutch = true;
    desc->isVantix = false;
    desc->driverConfigDescriptor = DualClutchConfigData::descriptor();

    // Registers the phonic wheel type with an empty pin list, so the key exists but offers no
    // pins, where the other dual-clutch entries here list pin 4.
    desc->ioData.physicalInputPins.insert(Input_Type_PhonicWheelInput, {});
    desc->ioData.physicalInputPins.insert(Input_Type_SystemInput, {1, 2, 3, 4, 5});
    desc->ioData.physicalOutputPins.insert(Output_Type_DacOutput, {1, 2, 3, 4});
    desc->ioData.firstFreeInputId = 14;
    desc->ioData.firstFreeOutputId = 12;
    desc->gearCount = 6;

    DCT_generateDriverIoDescs(desc->driverIoData.ioDescs, desc);
    DCT_generateDriverParamDescs(desc->driverIoData.paramDescs);

    desc->addGeneration(0, QStringLiteral("1st generation"), QStringLiteral("dq250firstGen"),
                        QStringLiteral("dq250-no-labels.zyrconft"));
    return desc;
}
