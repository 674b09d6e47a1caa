// Catalogue entry "VW DL800".

#include "dictionaries/DriverIoDesc.h"
#include "dictionaries/DriverParamDesc.h"
#include "dictionaries/GearboxDescriptor.h"
#include "dictionaries/gearboxes/GearboxFactories.h"

#include "DualClutchConfig.pb.h"

// Builds the seven-gear DL800 entry with a single generation, using the dual-clutch message and
// the shared DCT list builders.
GearboxDescriptor *DriverDesc_Dl800()
{
    auto *desc = new GearboxDescriptor();
    desc->name = QStringLiteral("VW DL800");
    // Type 13 selects the longest IO list of the DCT builder, with Park Engage plus the parking
    // sensor, release, hold and clutch B coolant rows. It must be set before that builder is
    // called.
    desc->driverType = 13;
    desc->isDualClutch = true;
    desc->isVantix = false;
    desc->driverConfigDescriptor = DualClutchConfigData::descriptor();

    desc->ioData.physicalInputPins.insert(Input_Type_PhonicWheelInput, {4});
    desc->ioData.physicalInputPins.insert(Input_Type_SystemInput, {1, 2, 3, 4, 5});
    desc->ioData.physicalOutputPins.insert(Output_Type_DacOutput, {1, 2, 3, 4});
    desc->ioData.firstFreeInputId = 13;
    desc->ioData.firstFreeOutputId = 11;
    desc->gearCount = 7;

    DCT_generateDriverIoDescs(desc->driverIoData.ioDescs, desc);
    DCT_generateDriverParamDescs(desc->driverIoData.paramDescs);

    desc->addGeneration(0, QStringLiteral("1st generation"), QStringLiteral("dl800firstGen"),
                        QStringLiteral("DL800.zyrconft"));
    return desc;
}
