// Driver IO functions and parameters of the Vantix device
// (Zf8HpOemControlerConfigData): a short list of its own, not the common one.

#include "dictionaries/DriverMetaTypes.h"
#include "dictionaries/gearboxes/DriverIoTable.h"
#include "dictionaries/gearboxes/DriverParamTable.h"

using namespace DriverIoTable;
using namespace DriverParamTable;

namespace {

// Supplies the driver functions and parameters of the Vantix device as descriptor lists that the
// caller passes in by reference. The functions come from this constant table, the parameters from
// helper calls. The rows at the end mirror six of the inputs, and each mirrored id is the input's
// id plus 300: engine torque is 23 in and 323 out, pedal position 34 and 334. Some display names
// occur in both directions, so the second column or the id has to tell the rows apart.
const Row oemFunctions[] = {
    { "Engine torque", "inenginetorque", 23, IN, DIOC_TORQUE, IO_UNIT_NM },
    { "Engine speed", "inenginerpm", 10, IN, DIOC_MANDATORY_INPUTS, IO_UNIT_RPM },
    { "Engine MAP", "inenginemap", 17, IN, DIOC_MANDATORY_INPUTS, IO_UNIT_KPA_250 },
    { "Throttle position sensor", "inthrottlepositionsensor", 11, IN, DIOC_MANDATORY_INPUTS, IO_UNIT_PERCENT },
    { "Pedal position sensor", "inpedalpositionsensor", 34, IN, DIOC_MANDATORY_INPUTS, IO_UNIT_PERCENT },
    { "Vechicle speed sensor (VSS)", "invechiclespeedsensor", 12, IN, DIOC_VEHICLE, IO_UNIT_KPH },
    { "PRIMARY injection time", "ininjectiontime", 39, IN, DIOC_PRIMARY_INJECTION, IO_UNIT_US },
    { "PRIMARY injection dead time", "inprideadtime", 731, IN, DIOC_PRIMARY_INJECTION, IO_UNIT_US },
    { "PRIMARY FLEX fuel blend", "inprifuelflex", 744, IN, DIOC_PRIMARY_INJECTION, IO_UNIT_PERCENT },
    { "PRIMARY fuel pressure", "inprifuelpressure", 37, IN, DIOC_PRIMARY_INJECTION, IO_UNIT_KPA_550 },
    { "PRIMARY fuel temperature", "inprifueltemperature", 38, IN, DIOC_PRIMARY_INJECTION, IO_UNIT_CELCIUS },
    { "SECONDARY injector time", "insecinjectorpw", 773, IN, DIOC_SECONDARY_INJECTION, IO_UNIT_US },
    { "SECONDARY injector dead time", "insecdeadtime", 771, IN, DIOC_SECONDARY_INJECTION, IO_UNIT_US },
    { "SECONDARY FLEX fuel blend", "insecfuelflex", 784, IN, DIOC_SECONDARY_INJECTION, IO_UNIT_PERCENT },
    { "SECONDARY fuel pressure", "insecfuelpressure", 782, IN, DIOC_SECONDARY_INJECTION, IO_UNIT_KPA_550 },
    { "SECONDARY fuel temperature", "insecfueltemperature", 783, IN, DIOC_SECONDARY_INJECTION, IO_UNIT_CELCIUS },
    // The device drives these engine values out again.
    { "Engine torque", "toutenginetorque", 323, OUT, DIOC_HIDDEN, IO_UNIT_RAW },
    { "Engine RPM", "toutenginerpm", 310, OUT, DIOC_HIDDEN, IO_UNIT_RAW },
    { "Engine map", "toutenginemap", 317, OUT, DIOC_HIDDEN, IO_UNIT_KPA_1000 },
    { "Throttle position sensor", "toutthrottlepositionsensor", 311, OUT, DIOC_HIDDEN, IO_UNIT_PERCENT },
    { "Pedal position sensor", "toutpedalpositionsensor", 334, OUT, DIOC_HIDDEN, IO_UNIT_PERCENT },
    { "Vechicle speed sensor", "toutvechiclespeedsensor", 312, OUT, DIOC_HIDDEN, IO_UNIT_RAW },
};

} // namespace

// The descriptor argument is unnamed because nothing is read from it: the rows are the same
// whichever gearbox is passed, and the pointer is not dereferenced here.
void Oem_generateDriverIoDescs(QList<DriverIoDesc *> &list, GearboxDescriptor *)
{
    append(list, oemFunctions);
}

// Puts the torque strategy choice into the list before the injection parameters are added. The
// choice is handed the meta type id of the enum instead of a list of labels, so its options depend
// on that enum type.
void Oem_generateDriverParamDescs(QList<DriverParamDesc *> &list)
{
    // The device's message declares TorqueMode, FuelType and DeadtimeType with
    // the dual-clutch numbers and names, so the dual-clutch labels apply.
    list.append(choice("Torque estimation strategy", "torquemode", P::PC_TRANSMISSION,
                       qMetaTypeId<DualClutchConfigData_TorqueMode>()));
    appendInjectionParams(list);
}
