#pragma once

// The driver message enumerations that choice parameters are built from,
// declared as Qt metatypes under "<message>_<enum>". Qt registers each on the
// first request of its id (qMetaTypeId), so ids are run-time values only.
#include "DualClutchConfig.pb.h"
#include "zf-8hp70config.pb.h"

#include <QMetaType>

Q_DECLARE_METATYPE(DualClutchConfigData_TorqueMode)
Q_DECLARE_METATYPE(DualClutchConfigData_AxisType)
Q_DECLARE_METATYPE(DualClutchConfigData_ShiftMethod)
Q_DECLARE_METATYPE(DualClutchConfigData_CutBlipMode)
Q_DECLARE_METATYPE(DualClutchConfigData_CutBlipOutput)
Q_DECLARE_METATYPE(DualClutchConfigData_CutMode)
Q_DECLARE_METATYPE(DualClutchConfigData_FuelType)
Q_DECLARE_METATYPE(DualClutchConfigData_DeadtimeType)
Q_DECLARE_METATYPE(Zf8HpControlerConfigData_TorqueMode)
Q_DECLARE_METATYPE(Zf8HpControlerConfigData_AxisType)
Q_DECLARE_METATYPE(Zf8HpControlerConfigData_CutBlipMode)
Q_DECLARE_METATYPE(Zf8HpControlerConfigData_CutBlipOutput)
Q_DECLARE_METATYPE(Zf8HpControlerConfigData_DownshiftMethod)
