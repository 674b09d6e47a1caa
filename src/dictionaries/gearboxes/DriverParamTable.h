#pragma once

// Constructors of the compiled-in driver parameter lists, shared by the family
// list builders.

#include "dictionaries/DriverParamDesc.h"
#include "dictionaries/DriverMetaTypes.h"
#include "dictionaries/EnumValueDictionary.h"

#include <QList>

namespace DriverParamTable {

typedef DriverParamDesc P;

constexpr int INT_LIMIT = 2147483647;

// A choice among the labels of an enumeration (by its Qt metatype id).
inline DriverParamDesc *choice(const char *label, const char *name, P::paramCategory_e category, int enumMetaTypeId)
{
    return new DriverParamDesc(QString::fromUtf8(label), QString::fromUtf8(name), category,
                               EnumValueDictionary::getEnumLabels(enumMetaTypeId));
}

inline DriverParamDesc *integer(const char *label, const char *name, P::paramCategory_e category, int min, int max)
{
    return new DriverParamDesc(QString::fromUtf8(label), QString::fromUtf8(name), category, limits_i{ min, max });
}

// Shown as value, stored as the integer nearest value * multiplier.
inline DriverParamDesc *floating(const char *label, const char *name, P::paramCategory_e category, double min,
                                 double max, int decimals, double multiplier)
{
    auto *desc = new DriverParamDesc();
    desc->label = QString::fromUtf8(label);
    desc->limits = QVariant::fromValue(limits_d{ min, max });
    desc->decimals = decimals;
    desc->editorKind = P::EDITOR_DOUBLE;
    desc->category = category;
    desc->name = QString::fromUtf8(name);
    desc->multiplier = multiplier;
    return desc;
}

// A picker of one configured input (outputs when ioDirection is true).
inline DriverParamDesc *ioPicker(const char *label, const char *name, P::paramCategory_e category, bool ioDirection)
{
    auto *desc = new DriverParamDesc();
    desc->label = QString::fromUtf8(label);
    desc->ioDirection = ioDirection;
    desc->editorKind = P::EDITOR_IO;
    desc->category = category;
    desc->name = QString::fromUtf8(name);
    return desc;
}

// The primary and secondary injection parameters, alike in every family that
// has them (the Vantix message declares its fuel enums with the dual-clutch
// numbers and names, so the dual-clutch labels serve all).
inline void appendInjectionParams(QList<DriverParamDesc *> &list)
{
    list.append(choice("Fuel type", "prifueltype", P::PC_PRIMARY_INJECTION,
                       qMetaTypeId<DualClutchConfigData_FuelType>()));
    list.append(integer("Injector size [cc]", "priinjectorsize", P::PC_PRIMARY_INJECTION, 0, INT_LIMIT));
    list.append(integer("Injector reference pressure [kPa]", "priinjectornominalpressure", P::PC_PRIMARY_INJECTION, 0,
                        INT_LIMIT));
    list.append(choice("Injector deadtime [us]", "prideadtimetype", P::PC_PRIMARY_INJECTION,
                       qMetaTypeId<DualClutchConfigData_DeadtimeType>()));
    list.append(choice("Fuel type", "secfueltype", P::PC_SECONDARY_INJECTION,
                       qMetaTypeId<DualClutchConfigData_FuelType>()));
    list.append(integer("Injector size [cc]", "secinjectorsize", P::PC_SECONDARY_INJECTION, 0, INT_LIMIT));
    list.append(integer("Injector reference pressure [kPa]", "secinjectornominalpressure", P::PC_SECONDARY_INJECTION,
                        0, INT_LIMIT));
    list.append(choice("Injector deadtime [us]", "secdeadtimetype", P::PC_SECONDARY_INJECTION,
                       qMetaTypeId<DualClutchConfigData_DeadtimeType>()));
}

} // namespace DriverParamTable
