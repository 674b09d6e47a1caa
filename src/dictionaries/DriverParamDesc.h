#pragma once

#include "dictionaries/Limits.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

// One driver parameter of a gearbox: a field of the family's driver message,
// shown with one editor in the general configuration window. Built by the
// parameter list builders at start-up, never changed or freed afterwards.
class DriverParamDesc
{
public:
    enum paramCategory_e : int {
        PC_TRANSMISSION = 0,
        PC_CAN_BUS = 1,
        PC_ENGINE_PARAMETERS = 2,
        PC_VEHICLE_SPEED = 3,
        PC_AUTOMODE = 4,
        PC_DBW_MOD = 5,
        PC_PRIMARY_INJECTION = 6,
        PC_SECONDARY_INJECTION = 7,
        PC_SELECTOR_AND_FILTERS = 8,
        PC_QUEUES_AND_GEARS = 9
    };

    enum editorKind_e {
        EDITOR_DOUBLE = 0,   // limits_d, decimals, multiplier
        EDITOR_INT = 1,      // limits_i
        EDITOR_COMBO = 2,    // enumLabels
        EDITOR_IO = 3,       // ioDirection: false inputs, true outputs
        EDITOR_CHECKBOX = 4
    };

    DriverParamDesc() = default;
    // Choice among enum labels.
    DriverParamDesc(const QString &label, const QString &name, paramCategory_e category,
                    const QMap<int, QString> &enumLabels);
    // Integer within limits.
    DriverParamDesc(const QString &label, const QString &name, paramCategory_e category, limits_i limits);

    bool ioDirection = false;
    QString label;
    QVariant limits;
    QMap<int, QString> enumLabels;
    int decimals = 0;
    int editorKind = EDITOR_COMBO;
    paramCategory_e category = PC_TRANSMISSION;
    QString name;              // lower-case field name in the driver message
    double multiplier = 0.0;
};

// Titles of the parameter groups (empty for groups 8 and 9), shared by every
// view that groups driver parameters.
extern const QMap<DriverParamDesc::paramCategory_e, QString> paramCategories;

// Parameter list builders: each appends to the list it is given.
void GenerateDriverParam_Common(QList<DriverParamDesc *> &list);
void DCT_generateDriverParamDescs(QList<DriverParamDesc *> &list);
void ZF8HP_generateDriverParamDescs(QList<DriverParamDesc *> &list);
void Oem_generateDriverParamDescs(QList<DriverParamDesc *> &list);
