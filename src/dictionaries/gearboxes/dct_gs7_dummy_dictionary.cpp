// Catalogue entry "DCT GS7 [dummy]".

#include "dictionaries/DriverIoDesc.h"
#include "dictionaries/DriverParamDesc.h"
#include "dictionaries/GearboxDescriptor.h"
#include "dictionaries/gearboxes/GearboxFactories.h"

#include "DualClutchConfig.pb.h"

// Builds a variant of the GS7 entry with the same pins, first free ids and gear count, but its own
// driver type and only the two basic generations.
GearboxDescriptor *DriverDesc_Dct_gs7_dummy()
{
    auto *desc = new GearboxDescriptor();
    desc->name = QStringLiteral("DCT GS7 [dummy]");
    // Type 5 has no rows of its own in the DCT builder, so the IO list lacks the Park Engage
    // output that type 1 receives.
    desc->driverType = 5;
    desc->isDualClutch = true;
    desc->isVantix = false;
    desc->driverConfigDescriptor = DualClutchConfigData::descriptor();

    desc->ioData.physicalInputPins.insert(Input_Type_PhonicWheelInput, {4});
    desc->ioData.physicalInputPins.insert(Input_Type_SystemInput, {1, 2, 3, 4, 5});
    desc->ioData.physicalOutputPins.insert(Output_Type_DacOutput, {1, 2, 3, 4});
    desc->ioData.firstFreeInputId = 15;
    desc->ioData.firstFreeOutputId = 11;
    desc->gearCount = 7;

    DCT_generateDriverIoDescs(desc->driverIoData.ioDescs, desc);
    DCT_generateDriverParamDescs(desc->driverIoData.paramDescs);

    // Both generations repeat the keys and template file names of the GS7 entry, so renaming a
    // template means changing both places.
    desc->addGeneration(0, QStringLiteral("Long ratio"), QStringLiteral("dct"),
                        QStringLiteral("gs7d36sg-r6-no-labels.zyrconft"));
    desc->addGeneration(1, QStringLiteral("Short ratio"), QStringLiteral("dctShort"),
                        QStringLiteral("gs7d36sg-v8-no-labels.zyrconft"));
    return desc;
}
