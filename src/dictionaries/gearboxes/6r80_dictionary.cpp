// Catalogue entry "ZF 6HP".

#include "dictionaries/DriverIoDesc.h"
#include "dictionaries/DriverParamDesc.h"
#include "dictionaries/GearboxDescriptor.h"
#include "dictionaries/gearboxes/GearboxFactories.h"

#include "zf-8hp70config.pb.h"

// Builds the catalogue descriptor for a six-speed gearbox family on top of the 8HP driver's
// configuration. Each call allocates a new descriptor and returns it as a raw pointer, without
// keeping a reference.
GearboxDescriptor *DriverDesc_6hp()
{
    auto *desc = new GearboxDescriptor();
    desc->name = QStringLiteral("ZF 6HP");
    desc->driverType = 7;
    desc->isDualClutch = false;
    desc->isVantix = false;
    // The protobuf descriptor belongs to the generated message class, so it must not be deleted
    // with this object.
    desc->driverConfigDescriptor = Zf8HpControlerConfigData::descriptor();

    desc->ioData.physicalInputPins.insert(Input_Type_PhonicWheelInput, {3, 4});
    desc->ioData.physicalInputPins.insert(Input_Type_SystemInput, {1, 2, 3, 4, 5});
    desc->ioData.physicalOutputPins.insert(Output_Type_DacOutput, {1, 2, 3, 4});
    // System inputs take ids 1 to 5, so 6 is the next free one.
    desc->ioData.firstFreeInputId = 6;
    desc->ioData.firstFreeOutputId = 8;
    desc->gearCount = 6;

    // The 8HP helpers fill both lists, so changing them also affects this gearbox.
    ZF8HP_generateDriverIoDescs(desc->driverIoData.ioDescs);
    ZF8HP_generateDriverParamDescs(desc->driverIoData.paramDescs);

    // Generations are numbered 0 to 6, each with a label, a code and a template file.
    desc->addGeneration(0, QStringLiteral("Ford 6R80"), QStringLiteral("6r80"),
                        QStringLiteral("6r80-no-labels.zyrconft"));
    desc->addGeneration(1, QStringLiteral("6HP19A m-shift"), QStringLiteral("zf6hp19amshift"),
                        QStringLiteral("6HP19A-m-shift.zyrconft"));
    desc->addGeneration(2, QStringLiteral("6HP19 e-shift"), QStringLiteral("zf6hpeshift"),
                        QStringLiteral("6hp19-e-shift.zyrconft"));
    desc->addGeneration(3, QStringLiteral("6HP19 m-shift"), QStringLiteral("zf6hpmshift"),
                        QStringLiteral("6hp19-m-shift.zyrconft"));
    desc->addGeneration(4, QStringLiteral("6HP21"), QStringLiteral("zf6hp21"),
                        QStringLiteral("6HP21.zyrconft"));
    desc->addGeneration(5, QStringLiteral("6HP26"), QStringLiteral("zf6hp26"),
                        QStringLiteral("6HP26.zyrconft"));
    desc->addGeneration(6, QStringLiteral("6HP28"), QStringLiteral("zf6hp28"),
                        QStringLiteral("6HP28-m-shift.zyrconft"));
    return desc;
}
