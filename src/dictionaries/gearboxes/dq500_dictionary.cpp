// Catalogue entry "VW DQ500".

#include "dictionaries/DriverIoDesc.h"
#include "dictionaries/DriverParamDesc.h"
#include "dictionaries/GearboxDescriptor.h"
#include "dictionaries/gearboxes/GearboxFactories.h"

#include "DualClutchConfig.pb.h"

// Builds the seven-gear DQ500 entry, whose four generations share one driver type, pin set and
// pair of lists and differ only in number, name, key and template.
GearboxDescriptor *DriverDesc_Dq500()
{
    auto *desc = new GearboxDescriptor();
    desc->name = QStringLiteral("VW DQ500");
    desc->driverType = 3;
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

    desc->addGeneration(0, QStringLiteral("1st generation (Continental)"), QStringLiteral("dq500firstGen"),
                        QStringLiteral("dq500-1st-gen-no-labels.zyrconft"));
    desc->addGeneration(1, QStringLiteral("2nd generation (Bosch)"), QStringLiteral("dq500secondGen"),
                        QStringLiteral("dq500-2nd-gen-no-labels.zyrconft"));
    // The numbering goes from 1 to 3, so a generation's number is not its position in the list.
    desc->addGeneration(3, QStringLiteral("2nd generation (Bosch Alternative)"), QStringLiteral("dq500secondGenAlt"),
                        QStringLiteral("dq500-Bosch-alt-gen-no-labels.zyrconft"));
    // The DQ381 is offered as a generation of this entry and not as a gearbox of its own, so any
    // change to the pins or gear count above applies to it too.
    desc->addGeneration(4, QStringLiteral("DQ381"), QStringLiteral("dq381"),
                        QStringLiteral("dq381-60toothinput.zyrconft"));
    return desc;
}
