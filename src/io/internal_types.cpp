/*
 * Supplies the building blocks from which IO type tables are written: constructors for type
 * records, helpers for property rows and lists of combo choices. Each row helper fixes the message
 * and the way the value is held, so a table gives only what varies. The rows are filled by
 * position, so the helpers depend on the member order of PropertyDesc_t.
 */
#include "io/ConfDesc.h"

#include "dictionaries/Limits.h"

namespace IoDictionaryHack {

IoTypeDesc::IoTypeDesc(Input_Type type, QString groupTitle, QString typeTag, QString typeName, IO_type_e ioType,
                       QVector<PropertyDesc_t> properties, QKeySequence shortcut)
    : typeId(int(type)), groupTitle(groupTitle), typeTag(typeTag), typeName(typeName), ioType(ioType),
      shortcut(shortcut), properties(properties)
{
}

// Adding 100 keeps output ids clear of the input ids 0 to 99: Output_Type 2 becomes type id 102.
IoTypeDesc::IoTypeDesc(Output_Type type, QString groupTitle, QString typeTag, QString typeName, IO_type_e ioType,
                       QVector<PropertyDesc_t> properties, QKeySequence shortcut)
    : typeId(int(type) + 100), groupTitle(groupTitle), typeTag(typeTag), typeName(typeName), ioType(ioType),
      shortcut(shortcut), properties(properties)
{
}

PropertyDesc_t ioField(field_type_e kind, QString header, bool editable, int width, QString field,
                       QVariant defaultValue, QVariant options)
{
    return {kind, header, editable, width, field, QString(), CONFIGURATION_MESSAGE_IO, PARAM_TYPE_VALUE,
            defaultValue, options};
}

PropertyDesc_t configField(field_type_e kind, QString header, bool editable, int width, QString field,
                           QVariant defaultValue, QVariant options)
{
    return {kind, header, editable, width, field, QString(), CONFIGURATION_MESSAGE_TYPE_CONFIG, PARAM_TYPE_VALUE,
            defaultValue, options};
}

PropertyDesc_t configReference(field_type_e kind, QString header, int width, QString field, QVariant defaultValue)
{
    return {kind, header, true, width, field, QString(), CONFIGURATION_MESSAGE_TYPE_CONFIG, PARAM_TYPE_IO_REF,
            defaultValue, QVariant()};
}

// keyField fills the ordinary field name and valueField the second one, which the other helpers
// leave empty. The default is an empty map, wrapped so that it fits a QVariant.
PropertyDesc_t configValueMap(QString header, int width, QString keyField, QString valueField)
{
    return {FIELD_TYPE_INT_MAP, header, true, width, keyField, valueField, CONFIGURATION_MESSAGE_TYPE_CONFIG,
            PARAM_TYPE_VALUE_MAP, QVariant::fromValue(MetaType_IntMap()), QVariant()};
}

QVariant stringMap(const QMap<int, QString> &table)
{
    return QVariant::fromValue(MetaType_StringMap(table));
}

} // namespace IoDictionaryHack

namespace Combos {

QMap<int, QString> range()
{
    return {{0, "5V"}, {1, "GCU 5V"}, {2, "12V"}};
}

QMap<int, QString> pin()
{
    QMap<int, QString> table;
    for (int i = 1; i <= 12; ++i)
        table.insert(i, QStringLiteral("AN_in %1").arg(i));
    return table;
}

QMap<int, QString> pwmOut()
{
    QMap<int, QString> table;
    for (int i = 1; i <= 12; ++i)
        table.insert(i, QStringLiteral("PWR_out %1").arg(i));
    return table;
}

QMap<int, QString> endiannessInput()
{
    return {{0, "Unsigned BE"}, {1, "Unsigned LE"}, {2, "Signed BE"}, {3, "Signed LE"},
            {4, "Bit field"},   {5, "Float LE"},    {6, "Float BE"}};
}

// Not interchangeable with the input table: code 5 is absent, and 6 is Counter field here but
// Float BE there.
QMap<int, QString> endiannessOutput()
{
    return {{0, "Unsigned BE"}, {1, "Unsigned LE"},   {2, "Signed BE"},        {3, "Signed LE"},
            {4, "Bit field"},   {6, "Counter field"}, {7, "Bit counter field"}};
}

QMap<int, QString> freqIn()
{
    return {{1, "FREQ_in 1"}, {2, "FREQ_in 2"}, {3, "FREQ_in 3"}, {4, "FREQ_in 4"}};
}

// The labels do not follow the keys: 2 is AN_out 3 and 3 is AN_out 2, so they cannot be generated
// in a loop as in pin().
QMap<int, QString> pinOut()
{
    return {{1, "AN_out 1"}, {2, "AN_out 3"}, {3, "AN_out 2"}, {4, "AN_out 4"}};
}

} // namespace Combos
