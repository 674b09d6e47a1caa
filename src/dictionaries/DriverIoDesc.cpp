/*
 * Supplies the lookup table that turns a driver IO category into the title of its box in the
 * assignment panel.
 */
#include "dictionaries/DriverIoDesc.h"

// Each of the 19 categories has a row; a new enumerator without one would get an empty title from
// value(). QMap sorts by key and not by the order written here, so iteration yields Hidden (17)
// before secondary injection (18).
const QMap<DriverIoCategories_e, QString> DriverIoCategory_descriptions = {
    { DIOC_MANDATORY_INPUTS, QStringLiteral("MANDATORY INPUTS") },
    { DIOC_ENGINE_ADDITIONAL, QStringLiteral("Engine additional") },
    { DIOC_VEHICLE, QStringLiteral("Vehicle") },
    { DIOC_SHIFTER, QStringLiteral("Shifter") },
    { DIOC_PADDLES, QStringLiteral("Paddles") },
    { DIOC_USER, QStringLiteral("User") },
    { DIOC_ENGINE, QStringLiteral("Engine") },
    { DIOC_STATUS, QStringLiteral("Status") },
    { DIOC_ADAPTATION, QStringLiteral("Adaptation") },
    { DIOC_SHIFT_ANALYSIS, QStringLiteral("Shift analysis") },
    { DIOC_FLAGS, QStringLiteral("Flags") },
    { DIOC_DBW_MOD, QStringLiteral("DBW mod") },
    { DIOC_AUTO_MODE, QStringLiteral("Auto mode") },
    { DIOC_DUAL_GCU_CONTROL, QStringLiteral("Dual GCU control") },
    { DIOC_DEBUG, QStringLiteral("Debug") },
    { DIOC_TORQUE, QStringLiteral("Torque") },
    { DIOC_PRIMARY_INJECTION, QStringLiteral("Primary Injection") },
    { DIOC_HIDDEN, QStringLiteral("Hidden") },
    { DIOC_SECONDARY_INJECTION, QStringLiteral("Secendary Injection") },
};
