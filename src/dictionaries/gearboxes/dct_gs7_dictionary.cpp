// Catalogue entry "DCT GS7".

#include "dictionaries/DriverIoDesc.h"
#include "dictionaries/DriverParamDesc.h"
#include "dictionaries/GearboxDescriptor.h"
#include "dictionaries/gearboxes/GearboxFactories.h"

#include "DualClutchConfig.pb.h"

// Builds the seven-gear GS7 entry on the dual-clutch message and the shared DCT list builders,
// then registers ten generations, each tying a number and a display name to a key and a template
// file. The basic fields are filled in first because the IO list builder reads one of them back
// from the descriptor.
GearboxDescriptor *DriverDesc_Dct_gs7()
{
    auto *desc = new GearboxDescriptor();
    desc->name = QStringLiteral("DCT GS7");
    // Type 1 is what makes the DCT builder add the Park Engage output, so this has to be assigned
    // before DCT_generateDriverIoDescs runs.
    desc->driverType = 1;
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

    // Long ratio entries use the r6 templates and short ratio entries the v8 ones, in all the
    // pairs below too.
    desc->addGeneration(0, QStringLiteral("Long ratio"), QStringLiteral("dct"),
                        QStringLiteral("gs7d36sg-r6-no-labels.zyrconft"));
    desc->addGeneration(1, QStringLiteral("Short ratio"), QStringLiteral("dctShort"),
                        QStringLiteral("gs7d36sg-v8-no-labels.zyrconft"));
    // Number 2 is skipped, so from here on the number no longer equals the position: the third
    // entry carries 3. From 3 to 10, odd numbers are short ratio and even ones long, the reverse
    // of 0 and 1.
    desc->addGeneration(3, QStringLiteral("Short ratio + NCPCB v1 (180 Om)"), QStringLiteral("dctShortNCPCB"),
                        QStringLiteral("gs7d36sg-v8-external-pullup.zyrconft"));
    desc->addGeneration(4, QStringLiteral("Long ratio + NCPCB v1 (180 Om)"), QStringLiteral("dctNCPCB"),
                        QStringLiteral("gs7d36sg-r6-external-pullup.zyrconft"));
    desc->addGeneration(5, QStringLiteral("Short ratio + NCPCB v2 (270 Ohm"), QStringLiteral("dctShortNCPCBv2"),
                        QStringLiteral("gs7d36sg-v8-external-pullup-v2.zyrconft"));
    desc->addGeneration(6, QStringLiteral("Long ratio + NCPCB v2 (270 Om)"), QStringLiteral("dctNCPCBv2"),
                        QStringLiteral("gs7d36sg-r6-external-pullup-v2.zyrconft"));
    desc->addGeneration(7, QStringLiteral("Short ratio + NCPCB v3"), QStringLiteral("dctShortNCPCBv3"),
                        QStringLiteral("gs7d36sg-v8-external-pullup-v3.zyrconft"));
    desc->addGeneration(8, QStringLiteral("Long ratio + NCPCB v3"), QStringLiteral("dctNCPCBv3"),
                        QStringLiteral("gs7d36sg-r6-external-pullup-v3.zyrconft"));
    desc->addGeneration(9, QStringLiteral("Short ratio + NCPCB v4"), QStringLiteral("dctShortNCPCBv4"),
                        QStringLiteral("gs7d36sg-v8-external-pullup-v4.zyrconft"));
    desc->addGeneration(10, QStringLiteral("Long ratio + NCPCB v4"), QStringLiteral("dctNCPCBv4"),
                        QStringLiteral("gs7d36sg-r6-external-pullup-v4.zyrconft"));
    return desc;
}
