// Driver IO functions and parameters of the dual-clutch gearbox driver
// (DualClutchConfigData).

#include "dictionaries/DriverMetaTypes.h"
#include "base/LogCategories.h"
#include "dictionaries/GearboxDescriptor.h"
#include "dictionaries/gearboxes/DriverIoTable.h"
#include "dictionaries/gearboxes/DriverParamTable.h"

#include <QDebug>

using namespace DriverIoTable;
using namespace DriverParamTable;

namespace {

// Extends the common lists with what the dual-clutch driver adds. The IO builder picks tables by
// the gearbox's driver type, so the type must be set on the descriptor before the call, while the
// parameter builder takes no gearbox and gives every dual-clutch entry the same list. Rows in this
// first table go to all driver types, directly after the common ones.
const Row dctAlways[] = {
    { "Force preselection UP", "inforcepreselectup", 27, IN, DIOC_USER, IO_UNIT_ON_OFF },
    { "Force preselection DOWN", "inforcepreselectdown", 28, IN, DIOC_USER, IO_UNIT_ON_OFF },
    { "Preselection - current", "outcurrentpreselection", 138, OUT, DIOC_SHIFT_ANALYSIS, IO_UNIT_GEAR },
    { "Preselection - next", "outnextpreselection", 139, OUT, DIOC_SHIFT_ANALYSIS, IO_UNIT_STATUS },
    { "Clutch slip A", "outclutchslipa", 153, OUT, DIOC_SHIFT_ANALYSIS, IO_UNIT_SLIP },
    { "Clutch slip B", "outclutchslipb", 154, OUT, DIOC_SHIFT_ANALYSIS, IO_UNIT_SLIP },
};

// Gearboxes with a park lock driven by the GCU (driver types 1 and 13).
const Row dctParkEngage[] = {
    { "Park Engage", "outparkengage", 122, OUT, DIOC_STATUS, IO_UNIT_ON_OFF },
};

// Driver type 13 only (VW DL800).
const Row dctDl800[] = {
    { "Aux temperature", "inauxtemperature", 90, IN, DIOC_DUAL_GCU_CONTROL, IO_UNIT_CELCIUS },
    { "Parking Sensor A", "inparkingsensora", 91, IN, DIOC_DUAL_GCU_CONTROL, IO_UNIT_RAW },
    { "Parking Sensor B", "inparkingsensorb", 92, IN, DIOC_DUAL_GCU_CONTROL, IO_UNIT_RAW },
    { "Park Release", "outparkrelease", 120, OUT, DIOC_STATUS, IO_UNIT_ON_OFF },
    { "Park Hold", "outparkhold", 121, OUT, DIOC_STATUS, IO_UNIT_ON_OFF },
    { "Coolant Clutch B", "outcoolantclutchb", 123, OUT, DIOC_STATUS, IO_UNIT_RAW },
};

// Also added for every driver type, but held apart from dctAlways so that the type-specific rows
// fall between the two.
const Row dctTail[] = {
    { "Torque - capacity", "outclclutchtorquecapacity", 192, OUT, DIOC_SHIFT_ANALYSIS, IO_UNIT_NM },
    { "Clutch A pressure", "outclutchpressurea", 160, OUT, DIOC_SHIFT_ANALYSIS, IO_UNIT_KPA_2150 },
    { "Clutch B pressure", "outclutchpressureb", 161, OUT, DIOC_SHIFT_ANALYSIS, IO_UNIT_KPA_2150 },
    { "Shaft A speed", "outshaftspeeda", 162, OUT, DIOC_SHIFT_ANALYSIS, IO_UNIT_RPM },
    { "Shaft B speed", "outshaftspeedb", 163, OUT, DIOC_SHIFT_ANALYSIS, IO_UNIT_RPM },
    { "Selector A pos:", "outforka", 164, OUT, DIOC_SHIFT_ANALYSIS, IO_UNIT_RAW },
    { "Selector B pos:", "outforkb", 165, OUT, DIOC_SHIFT_ANALYSIS, IO_UNIT_RAW },
    { "Selector C pos:", "outforkc", 166, OUT, DIOC_SHIFT_ANALYSIS, IO_UNIT_RAW },
    { "Selector D pos:", "outforkd", 167, OUT, DIOC_SHIFT_ANALYSIS, IO_UNIT_RAW },
};

} // namespace

// Only driverType is read from the gearbox. On top of the common rows, type 4 gets 15 (6 + 9),
// type 1 gets 16 with Park Engage, and type 13 gets 22 with the six DL800 rows as well.
void DCT_generateDriverIoDescs(QList<DriverIoDesc *> &list, GearboxDescriptor *gearbox)
{
    // A null gearbox is logged but does not stop the build, so the caller still gets a usable list
    // without the type-specific rows.
    if (!gearbox)
        qCWarning(lcDictionaries) << Q_FUNC_INFO << "CRITICAL: no gearbox, no driver-type specific functions";
    // 0 matches neither test below, so a missing gearbox is handled like a type that has no rows
    // of its own.
    const int driverType = gearbox ? gearbox->driverType : 0;
    GenerateDriverIoDescs_Common(list);
    append(list, dctAlways);
    if (driverType == 1 || driverType == 13)
        append(list, dctParkEngage);
    // A separate test and not an else branch, because type 13 needs the Park Engage row as well as
    // these.
    if (driverType == 13)
        append(list, dctDl800);
    append(list, dctTail);
}

// Common parameters come first, then the seven dual-clutch ones, all appended to whatever the list
// already holds.
void DCT_generateDriverParamDescs(QList<DriverParamDesc *> &list)
{
    GenerateDriverParam_Common(list);
    list.append(choice("Closed Loop TAKEUP method:", "paramshiftmethod", P::PC_TRANSMISSION,
                       qMetaTypeId<DualClutchConfigData_ShiftMethod>()));
    // Strength runs on a scale of 0 to 10, whereas the three filter settings after it run from 0
    // to 100.
    list.append(integer("Selector movement strength", "paramforkmovementstrength", P::PC_SELECTOR_AND_FILTERS, 0, 10));
    list.append(integer("Input shaft speed filtering", "paraminputshaftfiltering", P::PC_SELECTOR_AND_FILTERS, 0, 100));
    list.append(integer("Shaft A speed filtering", "paramshaftafiltering", P::PC_SELECTOR_AND_FILTERS, 0, 100));
    list.append(integer("Shaft B speed filtering", "paramshaftbfiltering", P::PC_SELECTOR_AND_FILTERS, 0, 100));
    // Both adaptation temperatures start at 0, so a threshold below freezing cannot be entered.
    list.append(integer("Disable adaptation BELOW [C]", "paramadaptationtemplo", P::PC_TRANSMISSION, 0, INT_LIMIT));
    list.append(integer("Disable adaptation ABOVE [C]", "paramadaptationtemphi", P::PC_TRANSMISSION, 0, INT_LIMIT));
}
