// Driver IO functions and parameters of the torque-converter gearbox driver
// (Zf8HpControlerConfigData).

#include "dictionaries/DriverMetaTypes.h"
#include "dictionaries/gearboxes/DriverIoTable.h"
#include "dictionaries/gearboxes/DriverParamTable.h"

using namespace DriverIoTable;
using namespace DriverParamTable;

namespace {

const Row zf8hpAdditions[] = {
    { "TCC disable (override)", "intccdisable", 42, IN, DIOC_USER, IO_UNIT_ON_OFF },
    { "Take-up full engagement (override)", "intakeupforcefullengage", 43, IN, DIOC_USER, IO_UNIT_ON_OFF },
    { "TCC Slip", "outtccslip", 144, OUT, DIOC_SHIFT_ANALYSIS, IO_UNIT_PERCENT },
    { "Clutch A pressure", "outshiftclutcha", 155, OUT, DIOC_SHIFT_ANALYSIS, IO_UNIT_PERCENT },
    { "Clutch B pressure", "outshiftclutchb", 156, OUT, DIOC_SHIFT_ANALYSIS, IO_UNIT_PERCENT },
};

} // namespace

void ZF8HP_generateDriverIoDescs(QList<DriverIoDesc *> &list)
{
    GenerateDriverIoDescs_Common(list);
    append(list, zf8hpAdditions);
}

void ZF8HP_generateDriverParamDescs(QList<DriverParamDesc *> &list)
{
    GenerateDriverParam_Common(list);
    // No driver message has fields for these two yet: the editors show, but
    // the values are neither stored nor read back.
    list.append(choice("TCC disengage Z axis type", "paramtccdisengagelimittype", P::PC_AUTOMODE,
                       qMetaTypeId<Zf8HpControlerConfigData_AxisType>()));
    list.append(ioPicker("TCC disengage Z custom input", "paramtccdisengagelimitinput", P::PC_AUTOMODE, false));
}
