#pragma once

// Devices that speak one configuration message share its objects and
// parameters: one table per message, defined beside the first device that
// uses it, and each device of that message names only itself.

#include "dictionaries/canentities/CanEntityDesc.h"

namespace CanEntitySharedTables {

CanEntityDesc *tableOfCanEntityBmwF10zf8hpDashData(const char *name, const char *guiParamCode, int entityType);
CanEntityDesc *tableOfCanEntityBmwF80ptcanData(const char *name, const char *guiParamCode, int entityType);
CanEntityDesc *tableOfCanEntityBmwE92M3EcuData(const char *name, const char *guiParamCode, int entityType);
CanEntityDesc *tableOfCanEntityBmwF10zf8hpData(const char *name, const char *guiParamCode, int entityType);
CanEntityDesc *tableOfCanbusEntityBmwMxxDmeData(const char *name, const char *guiParamCode, int entityType);
CanEntityDesc *tableOfCanEntityVagMqbConfigData(const char *name, const char *guiParamCode, int entityType);
CanEntityDesc *tableOfCanEntityHolleyData(const char *name, const char *guiParamCode, int entityType);
CanEntityDesc *tableOfCanEntityPorscheEcuData(const char *name, const char *guiParamCode, int entityType);
CanEntityDesc *tableOfCanEntityGenericPaddlesData(const char *name, const char *guiParamCode, int entityType);
CanEntityDesc *tableOfCanEntityPorschePaddlesData(const char *name, const char *guiParamCode, int entityType);
CanEntityDesc *tableOfCanEntityBmwFShifterData(const char *name, const char *guiParamCode, int entityType);
CanEntityDesc *tableOfCanEntityVagShifterData(const char *name, const char *guiParamCode, int entityType);
CanEntityDesc *tableOfCanEntityPorscheShifterData(const char *name, const char *guiParamCode, int entityType);

} // namespace CanEntitySharedTables
