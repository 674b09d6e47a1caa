#pragma once

// Compiled-in IO type tables: one factory per IO type, each returning a plain
// record of the type's texts and its property rows (field + table column).
// JsonIoDictionary turns the records into the IO type and GUI catalogues.

#include "io/IoTypes.h"

#include "Config.pb.h"

#include <QKeySequence>
#include <QMap>
#include <QString>
#include <QVariant>
#include <QVector>

namespace IoDictionaryHack {

// One property row: a field of the IO and the table column that edits it.
struct PropertyDesc_t {
    field_type_e widgetKind;
    QString headerLabel;
    bool editable;
    int columnWidth;
    QString fieldName;       // lower case
    QString secondFieldName; // value column of a value map, else empty
    ConfigurationMessage_e configurationMessage;
    paramType_e paramType;
    QVariant defaultValue;
    QVariant options; // "MetaType_StringMap" of a choice column, else invalid
};
typedef PropertyDesc_t HeaderGui_t;

struct IoTypeDesc {
    IoTypeDesc(Input_Type type, QString groupTitle, QString typeTag, QString typeName, IO_type_e ioType,
               QVector<PropertyDesc_t> properties, QKeySequence shortcut = QKeySequence());
    IoTypeDesc(Output_Type type, QString groupTitle, QString typeTag, QString typeName, IO_type_e ioType,
               QVector<PropertyDesc_t> properties, QKeySequence shortcut = QKeySequence());

    int typeId;
    QString groupTitle;
    QString typeTag;
    QString typeName;
    IO_type_e ioType;
    QKeySequence shortcut;
    QVector<PropertyDesc_t> properties;
};

// Row builders used by the tables.
PropertyDesc_t ioField(field_type_e kind, QString header, bool editable, int width, QString field,
                       QVariant defaultValue, QVariant options = QVariant());
PropertyDesc_t configField(field_type_e kind, QString header, bool editable, int width, QString field,
                           QVariant defaultValue, QVariant options = QVariant());
PropertyDesc_t configReference(field_type_e kind, QString header, int width, QString field,
                               QVariant defaultValue);
PropertyDesc_t configValueMap(QString header, int width, QString keyField, QString valueField);
QVariant stringMap(const QMap<int, QString> &table);

} // namespace IoDictionaryHack

// Value tables shared by several types; each call builds a new table.
namespace Combos {
QMap<int, QString> range();
QMap<int, QString> pin();
QMap<int, QString> pwmOut();
QMap<int, QString> endiannessInput();
QMap<int, QString> endiannessOutput();
QMap<int, QString> freqIn();
QMap<int, QString> pinOut();
} // namespace Combos

// The 21 factories, in the order the catalogue builder calls them.
IoDictionaryHack::IoTypeDesc ConfDesc_AdcConfiguration();
IoDictionaryHack::IoTypeDesc ConfDesc_TachoOutConfiguration();
IoDictionaryHack::IoTypeDesc ConfDesc_DigitalInConfiguration();
IoDictionaryHack::IoTypeDesc ConfDesc_PhonicWheelConfiguration();
IoDictionaryHack::IoTypeDesc ConfDesc_AdcSwitchConfiguration();
IoDictionaryHack::IoTypeDesc ConfDesc_DivideInputConfigData();
IoDictionaryHack::IoTypeDesc ConfDesc_CanbusInputConfiguration();
IoDictionaryHack::IoTypeDesc ConfDesc_CompareConfiguration();
IoDictionaryHack::IoTypeDesc ConfDesc_AhrsInputConfigData();
IoDictionaryHack::IoTypeDesc ConfDesc_RbcInputConfigData();
IoDictionaryHack::IoTypeDesc ConfDesc_CanObjectInputData();
IoDictionaryHack::IoTypeDesc ConfDesc_MapInputConfigData();
IoDictionaryHack::IoTypeDesc ConfDesc_SystemInConfiguration();
IoDictionaryHack::IoTypeDesc ConfDesc_TimedInputConfigData();
IoDictionaryHack::IoTypeDesc ConfDesc_CanbusOutputConfiguration();
IoDictionaryHack::IoTypeDesc ConfDesc_DacConfiguration();
IoDictionaryHack::IoTypeDesc ConfDesc_PwmConfiguration();
IoDictionaryHack::IoTypeDesc ConfDesc_MapOutputConfigData();
IoDictionaryHack::IoTypeDesc ConfDesc_SplitterOutputConfigData();
IoDictionaryHack::IoTypeDesc ConfDesc_ConstantValueInputConfiguration();
IoDictionaryHack::IoTypeDesc ConfDesc_CanObjectOutputData();
