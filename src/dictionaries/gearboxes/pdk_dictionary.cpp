// Catalogue entry "ZF 7DT Porsche PDK".

#include "dictionaries/DriverIoDesc.h"
#include "dictionaries/DriverParamDesc.h"
#include "dictionaries/GearboxDescriptor.h"
#include "dictionaries/gearboxes/GearboxFactories.h"

#include "DualClutchConfig.pb.h"

// Creates the dual-clutch entry for driver type 6 and gives it to the caller to own. It pairs the
// DualClutchConfigData message with the DCT generators, and the two belong together with the
// isDualClutch flag: changing one calls for a look at the others.
GearboxDescriptor *DriverDescPdk()
{
    auto *desc = new GearboxDescriptor();
    desc->name = QStringLiteral("ZF 7DT Porsche PDK");
    desc->driverType = 6;
    desc->isDualClutch = true;
    desc->isVantix = false;
    desc->driverConfigDescriptor = DualClutchConfigData::descriptor();

    desc->ioData.physicalInputPins.insert(Input_Type_PhonicWheelInput, {3});
    desc->ioData.physicalInputPins.insert(Input_Type_SystemInput, {1, 2, 3, 4, 5});
    desc->ioData.physicalOutputPins.insert(Output_Type_DacOutput, {1, 2, 3, 4});
    desc->ioData.firstFreeInputId = 15;
    desc->ioData.firstFreeOutputId = 9;
    desc->gearCount = 7;

    // The generator also receives the descriptor itself, so whatever it may read there, such as
    // the gear count of 7, has to be set before this call.
    DCT_generateDriverIoDescs(desc->driverIoData.ioDescs, desc);
    DCT_generateDriverParamDescs(desc->driverIoData.paramDescs);

    // The five generations are numbered 0 to 4 without a gap, and each number is tied to its own
    // configuration file name.
    desc->addGeneration(0, QStringLiteral("7DT45 (PDK) Cayman 981/982/718"), QStringLiteral("pdk"),
                        QStringLiteral("7dt45-pdk-981.zyrconft"));
    desc->addGeneration(1, QStringLiteral("7DT45 (PDK) 982 GTS"), QStringLiteral("pdk982gts"),
                        QStringLiteral("7dt45-pdk-982-gts.zyrconft"));
    desc->addGeneration(2, QStringLiteral("7DT45 (PDK) 911"), QStringLiteral("pdk 911"),
                        QStringLiteral("7dt45-pdk-911-2017.zyrconft"));
    desc->addGeneration(3, QStringLiteral("7DT45 (PDK) 911 carrera"), QStringLiteral("pdk 911 carrera"),
                        QStringLiteral("7dt45-pdk-911-carrera-2010.zyrconft"));
    desc->addGeneration(4, QStringLiteral("7DT45 (PDK) 718 CLUBSPORT"), QStringLiteral("pdk 718 clubsport"),
                        QStringLiteral("7dt45-pdk-718-CLUBSPORT.zyrconft"));
    return desc;
}
