#pragma once

// The CAN device catalogue's records: one CanEntityDesc per device of another
// make (shifter, keypad, paddles, dashboard, engine controller), its CAN
// objects and its user parameters, and the preset categories that group them.
// Descriptions are plain data built in code by one factory per device
// (CanEntityFactories.h); the preset dictionary owns them for the life of the
// selected gearbox's dictionaries and everyone else only reads them.

#include "dictionaries/DriverIoDesc.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QVector>

enum PresetCategory_e : int {
    PRESET_SHIFTER = 0,
    PRESET_PADDLES = 1,
    PRESET_DASHBOARD = 2,
    PRESET_ECU = 3
};

// Editor kind of a device parameter; also how its value is kept and written.
enum CanEntityParamDataType_e : int {
    PARAM_BOOL = 0,    // check box; a bool field
    PARAM_INT = 1,     // integer editor
    PARAM_HEX = 2,     // hexadecimal integer editor
    PARAM_PERCENT = 3, // percentage editor; the field holds it scaled so that 100 % is 1024
    PARAM_ENUM = 4     // choice among `options`; the field holds the option's key
};

// One value the device exchanges with the GCU. The CAN object made for it in
// the IO model carries the driver IO function; the device's message stores
// that object's CAN object id in the field named here (lower case).
struct CanObjectDesc {
    enum : int {
        FROM_DEVICE = 0, // the GCU receives it: a CAN preset input
        TO_DEVICE = 1    // the GCU sends it: a CAN preset output
    };

    DiofHack::DriverIoFunction_e function;
    QString name;
    int direction;
};

// One user setting of a device, held in the message field `name` (lower case).
// Labels are unique within a device: editors report changes by label.
struct CanEntityParameterDesc {
    QString label;
    QString name;
    CanEntityParamDataType_e dataType;
    QMap<int, QString> options; // PARAM_ENUM only: key -> label
};

// One device. Owns its CAN objects and parameters.
struct CanEntityDesc {
    CanEntityDesc(const QString &name, const QString &guiParamCode, int entityType, int configMetaTypeId,
                  const QVector<CanObjectDesc *> &canObjects, const QVector<CanEntityParameterDesc *> &params);
    ~CanEntityDesc();
    CanEntityDesc(const CanEntityDesc &) = delete;
    CanEntityDesc &operator=(const CanEntityDesc &) = delete;

    QVector<const CanEntityParameterDesc *> getCanEntityParams() const;
    // Objects of direction FROM_DEVICE, respectively TO_DEVICE, in list order.
    QList<const CanObjectDesc *> getCanObjectInputs() const;
    QList<const CanObjectDesc *> getCanObjectOutputs() const;

    QString name;         // display name; unique within its category
    QString guiParamCode; // short code in the configuration's GUI text; not unique
    int entityType;       // `type` of the device's CAN bus record; unique over the catalogue
    int configMetaTypeId; // Qt metatype id of the device's CAN entity message
    QVector<CanObjectDesc *> canObjects;
    QVector<CanEntityParameterDesc *> params;
};

// One preset category: its devices by display name (case-sensitive order).
// Owns nothing: the preset dictionary deletes the devices and the category.
struct PresetCategoryDesc {
    PresetCategoryDesc(PresetCategory_e category, const QString &name, const QString &key,
                       const QMap<QString, CanEntityDesc *> &entities);

    PresetCategory_e category;
    QString name; // title in the configuration window
    QString key;  // name in the configuration's GUI text
    QMap<QString, CanEntityDesc *> entities;
};
