/*
 * Builds the choice and integer kinds of driver parameter and holds the titles of the parameter
 * groups.
 */
#include "dictionaries/DriverParamDesc.h"

// Sets the combo editor; limits stays an invalid QVariant, since a choice is bounded by its
// labels.
DriverParamDesc::DriverParamDesc(const QString &label, const QString &name, paramCategory_e category,
                                 const QMap<int, QString> &enumLabels)
    : label(label), enumLabels(enumLabels), editorKind(EDITOR_COMBO), category(category), name(name)
{
}

// The limits are stored as a limits_i inside the QVariant, so they have to be read back as that
// same type. The remaining editor kinds have no constructor: default-construct, then set
// editorKind, which otherwise stays EDITOR_COMBO.
DriverParamDesc::DriverParamDesc(const QString &label, const QString &name, paramCategory_e category,
                                 limits_i limits)
    : label(label), limits(QVariant::fromValue(limits)), editorKind(EDITOR_INT), category(category), name(name)
{
}

// Groups 8 and 9 have rows with a null title, so iterating over the table still visits them.
const QMap<DriverParamDesc::paramCategory_e, QString> paramCategories = {
    { DriverParamDesc::PC_TRANSMISSION, QStringLiteral("Transmission") },
    { DriverParamDesc::PC_CAN_BUS, QStringLiteral("CAN bus") },
    { DriverParamDesc::PC_ENGINE_PARAMETERS, QStringLiteral("Engine parameters") },
    { DriverParamDesc::PC_VEHICLE_SPEED, QStringLiteral("Vehicle speed") },
    { DriverParamDesc::PC_AUTOMODE, QStringLiteral("AUTOmode") },
    { DriverParamDesc::PC_DBW_MOD, QStringLiteral("DBW mod / Cuts & Blips") },
    { DriverParamDesc::PC_PRIMARY_INJECTION, QStringLiteral("Primary injection") },
    { DriverParamDesc::PC_SECONDARY_INJECTION, QStringLiteral("Secendary injection") },
    { DriverParamDesc::PC_SELECTOR_AND_FILTERS, QString() },
    { DriverParamDesc::PC_QUEUES_AND_GEARS, QString() },
};
