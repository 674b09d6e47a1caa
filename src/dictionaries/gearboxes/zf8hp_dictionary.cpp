// Catalogue entry "ZF 8HP".

#include "dictionaries/DriverIoDesc.h"
#include "dictionaries/DriverParamDesc.h"
#include "dictionaries/GearboxDescriptor.h"
#include "dictionaries/gearboxes/GearboxFactories.h"

#include "zf-8hp70config.pb.h"

// Creates the entry for driver type 2 and returns it for the caller to own. After the fixed values
// and the ZF8HP generator calls it registers ten generations, each with a number, two texts and
// the name of a configuration file.
GearboxDescriptor *DriverDesc_Zf8hp()
{
    auto *desc = new GearboxDescriptor();
    desc->name = QStringLiteral("ZF 8HP");
    desc->driverType = 2;
    desc->isDualClutch = false;
    desc->isVantix = false;
    // This is a pointer to protobuf's own static descriptor, which is not part of what the caller
    // has to free.
    desc->driverConfigDescriptor = Zf8HpControlerConfigData::descriptor();

    desc->ioData.physicalInputPins.insert(Input_Type_PhonicWheelInput, {3, 4});
    desc->ioData.physicalInputPins.insert(Input_Type_SystemInput, {1, 2, 3, 4, 5});
    desc->ioData.physicalOutputPins.insert(Output_Type_DacOutput, {1, 2, 3, 4});
    desc->ioData.firstFreeInputId = 7;
    desc->ioData.firstFreeOutputId = 10;
    desc->gearCount = 8;

    ZF8HP_generateDriverIoDescs(desc->driverIoData.ioDescs);
    ZF8HP_generateDriverParamDescs(desc->driverIoData.paramDescs);

    // The numbers rise but leave gaps: 0, 4, 6, 7, 8, 10, 14, 18, 22, 26. A number is therefore
    // not a position: 8HP70 is added sixth and carries number 10.
    desc->addGeneration(0, QStringLiteral("8HP45 Gears 1-8"), QStringLiteral("8HP45 Gears 1-8"),
                        QStringLiteral("8HP45-no-labels-1-8.zyrconft"));
    desc->addGeneration(4, QStringLiteral("8HP50 Gears 1-8"), QStringLiteral("8HP50 Gears 1-8"),
                        QStringLiteral("8HP50-no-labels-1-8.zyrconft"));
    desc->addGeneration(6, QStringLiteral("8HP51 Toyota Supra MK5"), QStringLiteral("8HP51 Toyota Supra MK5"),
                        QStringLiteral("8HP51-supra-MK5.zyrconft"));
    // Two generations exist for the 8HP55A: number 7 names the file without labels, number 8 the
    // plain one.
    desc->addGeneration(7, QStringLiteral("8HP55A"), QStringLiteral("8HP55A"),
                        QStringLiteral("8HP55A-no-labels.zyrconft"));
    desc->addGeneration(8, QStringLiteral("8HP55A New"), QStringLiteral("8HP55A New"),
                        QStringLiteral("8HP55A.zyrconft"));
    desc->addGeneration(10, QStringLiteral("8HP70 Gears 1-8"), QStringLiteral("8HP70 Gears 1-8"),
                        QStringLiteral("8HP70-no-labels-1-8.zyrconft"));
    desc->addGeneration(14, QStringLiteral("8HP90 Gears 1-8"), QStringLiteral("8HP90 Gears 1-8"),
                        QStringLiteral("8HP90-no-labels-1-8.zyrconft"));
    // Three models share this number and one file, which is named after the 8HP95. The Supra's
    // 8HP51 has its own entry under number 6.
    desc->addGeneration(18, QStringLiteral("8HP51/75/95 Gears 1-8"), QStringLiteral("8HP51/75/95 Gears 1-8"),
                        QStringLiteral("8HP95-no-labels-1-8.zyrconft"));
    desc->addGeneration(22, QStringLiteral("8HP95A Gears 1-8"), QStringLiteral("8HP95A Gears 1-8"),
                        QStringLiteral("8HP95A-no-labels-1-8.zyrconft"));
    desc->addGeneration(26, QStringLiteral("8HP90A Gears 1-8"), QStringLiteral("8HP90A Gears 1-8"),
                        QStringLiteral("8HP90A-no-labels-1-8.zyrconft"));
    return desc;
}
