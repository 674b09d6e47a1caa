#include "io/Io.h"
#include "base/LogCategories.h"

#include "io/HF.h"
#include "io/IoContainer.h"
#include "io/IoTypeDesc.h"
#include "dictionaries/DriverIoDesc.h"
#include "dictionaries/DriverIoFunctionDictionary.h"
#include "dictionaries/MetaTypes.h"

#include <QDebug>
#include <QMetaType>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include <memory>

using google::protobuf::FieldDescriptor;
using google::protobuf::Message;
using google::protobuf::Reflection;

namespace {

typedef QMap<int, int> IntMap;

// A value map may reach us as the registered QMap<int,int> or, from generic
// editors, as a QVariantMap with numeric keys.
IntMap toIntMap(const QVariant &value)
{
    if (value.userType() == qMetaTypeId<IntMap>())
        return value.value<IntMap>();
    IntMap map;
    if (value.canConvert<QVariantMap>()) {
        const QVariantMap vm = value.toMap();
        for (auto it = vm.constBegin(); it != vm.constEnd(); ++it)
            map.insert(it.key().toInt(), it.value().toInt());
    }
    return map;
}

const char *const systemAliases[][2] = {
    {"SYS_in pin 1", "Battery V"},
    {"SYS_in pin 2", "GCU 5V Out"},
    {"SYS_in pin 3", "IGN status"},
    {"SYS_in pin 4", "OC alert"},
    {"SYS_in pin 5", "OC sense"},
};

} // namespace

Io::Io(IoTypeDesc const *typeDesc, IoContainer const *ioContainer,
       DriverIoFunctionDictionary const *functionDictionary, unsigned int pin, QObject *parent)
    : QObject(parent), VirtualLoggable(0, QString(), IoUnit_e(0)), typeDesc(typeDesc), ioContainer(ioContainer),
      functionDictionary(functionDictionary)
{
    if (!typeDesc) {
        qCWarning(lcIo) << Q_FUNC_INFO << "CRITICAL: IO created without a type description";
        return;
    }
    for (auto it = typeDesc->fields.constBegin(); it != typeDesc->fields.constEnd(); ++it)
        fields.insert(it.key(), it.value()->defaultValue);
    if (pin != 0)
        setField(typeDesc->pinFieldId, QVariant(pin));
}

Io::~Io() = default;

// --- fields ---------------------------------------------------------------

QVariant Io::getField(int fieldId) const
{
    return fields.value(fieldId, QVariant());
}

bool Io::setField(int fieldId, QVariant value)
{
    if (!fields.contains(fieldId))
        qCDebug(lcIo) << Q_FUNC_INFO << fields << ", id" << fieldId;
    fields.insert(fieldId, value);
    return true;
}

int Io::getId() const
{
    return typeDesc ? getField(typeDesc->idFieldId).toInt() : 0;
}

QString Io::getAlias() const
{
    return typeDesc ? getField(typeDesc->aliasFieldId).toString() : QString();
}

unsigned int Io::getPin() const
{
    return typeDesc ? getField(typeDesc->pinFieldId).toUInt() : 0u;
}

int Io::getTypeId() const
{
    return typeDesc ? typeDesc->typeId : -1;
}

IO_direction_e Io::getDirection() const
{
    return IoTypeDesc::getDirection(getTypeId());
}

void Io::setAlias(QString alias)
{
    if (typeDesc)
        setField(typeDesc->aliasFieldId, QVariant(alias));
}

void Io::assignId(int id)
{
    if (typeDesc)
        setField(typeDesc->idFieldId, QVariant(int(id)));
}

void Io::assignChannel(int channel)
{
    if (typeDesc)
        setField(typeDesc->dataloggerChannelFieldId, QVariant(int(channel)));
}

void Io::assignCanObjectId(int canObjectId)
{
    if (!typeDesc || typeDesc->canObjectIdFieldId == 0) {
        qCWarning(lcIo) << Q_FUNC_INFO << "CRITICAL: IO type" << getTypeId() << "holds no CAN object id";
        return;
    }
    setField(typeDesc->canObjectIdFieldId, QVariant(int(canObjectId)));
}

void Io::setAliasAtDefault()
{
    if (!typeDesc)
        return;
    if (typeDesc->isPinBound) {
        setField(typeDesc->aliasFieldId, QVariant(QStringLiteral("%1 pin %2").arg(typeDesc->name).arg(getPin())));
        const QString alias = getAlias();
        for (const auto &entry : systemAliases) {
            if (alias == QLatin1String(entry[0])) {
                setField(typeDesc->aliasFieldId, QVariant(QString::fromLatin1(entry[1])));
                break;
            }
        }
    } else {
        setField(typeDesc->aliasFieldId, QVariant(QStringLiteral("%1#%2").arg(typeDesc->name).arg(getId())));
    }
}

void Io::setSplitterIds(QList<QVariant> ioIds)
{
    if (!typeDesc || typeDesc->outputIdsFieldId == 0) {
        qCWarning(lcIo) << Q_FUNC_INFO << "CRITICAL: IO type" << getTypeId() << "is no splitter";
        return;
    }
    setField(typeDesc->outputIdsFieldId, QVariant(ioIds));
}

QVariant Io::getSplitterIds() const
{
    if (!typeDesc || typeDesc->outputIdsFieldId == 0)
        return QVariant();
    return getField(typeDesc->outputIdsFieldId);
}

void Io::addFieldIfMissing(int fieldId, int metaTypeId)
{
    if (fields.contains(fieldId))
        return;
    fields.insert(fieldId, QVariant(metaTypeId, nullptr));
}

// --- driver functions -----------------------------------------------------

namespace {
quint64 g_functionsRevision = 0;
}

quint64 Io::functionsRevision()
{
    return g_functionsRevision;
}

QList<int> Io::function_getAll() const
{
    return functions;
}

bool Io::function_add(int function)
{
    ++g_functionsRevision;
    functions.append(function);
    emit functionsChanged();
    return true;
}

bool Io::function_remove(int function)
{
    ++g_functionsRevision;
    const bool removed = functions.removeOne(function);
    if (removed)
        emit functionsChanged();
    return removed;
}

void Io::function_clearAll()
{
    ++g_functionsRevision;
    const bool held = !functions.isEmpty();
    functions.clear();
    if (held)
        emit functionsChanged();
}

bool Io::function_setExclusive(int function)
{
    ++g_functionsRevision;
    const bool same = functions == QList<int>{function};
    functions = QList<int>{function};
    if (!same)
        emit functionsChanged();
    return true;
}

// --- loggable ---------------------------------------------------------------

int Io::getLoggableChannel() const
{
    return typeDesc ? getField(typeDesc->dataloggerChannelFieldId).toInt() : -1;
}

QString Io::getLoggableAlias() const
{
    return getAlias();
}

QList<int> Io::getLoggableFunctions() const
{
    return function_getAll();
}

IoUnit_e Io::getLoggableUnit() const
{
    if (functions.isEmpty())
        return IoUnit_e(0);
    DriverIoDesc const *desc = functionDictionary ? functionDictionary->getDriverIoDesc(functions.first()) : nullptr;
    if (!desc) {
        qCWarning(lcIo) << Q_FUNC_INFO << "CRITICAL: driver IO function" << functions.first() << "unknown to the dictionary";
        return IoUnit_e(0);
    }
    return desc->unit;
}

// --- references -------------------------------------------------------------

int Io::convertToInputOutputId(QVariant ioId) const
{
    const int id = ioId.toInt();
    if (id == 0) {
        qCDebug(lcIo) << Q_FUNC_INFO << "Conversion fail";
        return 0;
    }
    if (!ioContainer)
        return 0;
    Io *io = ioContainer->ios.value(id, nullptr);
    if (!io)
        return 0;
    const int stored = io->getId();
    qCDebug(lcIo).noquote() << QStringLiteral("Conversion result: %1").arg(stored);
    return stored;
}

int Io::convertToIoId(QVariant storedId) const
{
    if (!ioContainer)
        return 0;
    return ioContainer->getIoId(getDirection(), storedId.toInt());
}

// --- record writing -----------------------------------------------------------

void Io::write(Message *message, const Reflection *reflection, const FieldDescriptor *field, QVariant value)
{
    switch (field->type()) {
    case FieldDescriptor::TYPE_INT32:
    case FieldDescriptor::TYPE_SINT32:
        reflection->SetInt32(message, field, value.toInt());
        break;
    case FieldDescriptor::TYPE_BOOL:
        reflection->SetBool(message, field, value.toBool());
        break;
    case FieldDescriptor::TYPE_ENUM:
        reflection->SetEnumValue(message, field, value.toInt());
        break;
    case FieldDescriptor::TYPE_UINT32:
    case FieldDescriptor::TYPE_FIXED32:
        reflection->SetUInt32(message, field, value.toUInt());
        break;
    default:
        break;
    }
}

void Io::write_addRepeated(Message *message, const Reflection *reflection, const FieldDescriptor *field,
                           QVariant value)
{
    switch (field->type()) {
    case FieldDescriptor::TYPE_INT32:
    case FieldDescriptor::TYPE_SINT32:
        reflection->AddInt32(message, field, value.toInt());
        break;
    case FieldDescriptor::TYPE_BOOL:
        reflection->AddBool(message, field, value.toBool());
        break;
    case FieldDescriptor::TYPE_UINT32:
    case FieldDescriptor::TYPE_FIXED32:
        reflection->AddUInt32(message, field, value.toUInt());
        break;
    default:
        break;
    }
}

QVariant Io::read(const Message *message, const Reflection *reflection, const FieldDescriptor *field)
{
    switch (field->type()) {
    case FieldDescriptor::TYPE_INT32:
    case FieldDescriptor::TYPE_SINT32:
        return QVariant(int(reflection->GetInt32(*message, field)));
    case FieldDescriptor::TYPE_BOOL:
        return QVariant(bool(reflection->GetBool(*message, field)));
    case FieldDescriptor::TYPE_ENUM:
        return QVariant(int(reflection->GetEnumValue(*message, field)));
    case FieldDescriptor::TYPE_UINT32:
    case FieldDescriptor::TYPE_FIXED32:
        return QVariant(uint(reflection->GetUInt32(*message, field)));
    default:
        return QVariant();
    }
}

QVariant Io::read_getRepeated(const Message *message, const Reflection *reflection, const FieldDescriptor *field,
                              int index)
{
    switch (field->type()) {
    case FieldDescriptor::TYPE_INT32:
    case FieldDescriptor::TYPE_SINT32:
        return QVariant(int(reflection->GetRepeatedInt32(*message, field, index)));
    case FieldDescriptor::TYPE_BOOL:
        return QVariant(bool(reflection->GetRepeatedBool(*message, field, index)));
    case FieldDescriptor::TYPE_ENUM:
        return QVariant(int(reflection->GetRepeatedEnumValue(*message, field, index)));
    case FieldDescriptor::TYPE_UINT32:
    case FieldDescriptor::TYPE_FIXED32:
        return QVariant(uint(reflection->GetRepeatedUInt32(*message, field, index)));
    default:
        return QVariant();
    }
}

void Io::encodeProtoValue(Message *message, const FieldDesc *desc, QVariant value) const
{
    const FieldDescriptor *field = desc->field;
    const Reflection *reflection = message->GetReflection();
    if (field->is_repeated()) {
        if (desc->paramType == PARAM_TYPE_VALUE_MAP) {
            if (!desc->secondField) {
                qCWarning(lcIo) << Q_FUNC_INFO << "CRITICAL: value map without value field" << desc->fieldId;
                return;
            }
            const IntMap map = toIntMap(value);
            for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
                write_addRepeated(message, reflection, field, QVariant(int(it.key())));
                write_addRepeated(message, reflection, desc->secondField, QVariant(int(it.value())));
            }
            return;
        }
        qCDebug(lcIo).noquote() << QStringLiteral("%1 ?= %2").arg(int(desc->paramType)).arg(int(PARAM_TYPE_IO_REF));
        const QList<QVariant> list = value.toList();
        for (QVariant element : list) {
            if (desc->paramType == PARAM_TYPE_IO_REF)
                element = QVariant(int(convertToInputOutputId(element)));
            qCDebug(lcIo) << "----> RPTD/conv:" << element;
            write_addRepeated(message, reflection, field, element);
        }
        return;
    }
    if (desc->paramType == PARAM_TYPE_IO_REF)
        value = QVariant(int(convertToInputOutputId(value)));
    write(message, reflection, field, value);
}

void Io::encodeAllDataInto(Message *record) const
{
    if (!record || !typeDesc) {
        qCWarning(lcIo) << Q_FUNC_INFO << "CRITICAL: nothing to encode into, or IO without type";
        return;
    }
    std::unique_ptr<Message> config(typeDesc->newConfigMessage());
    if (!config) {
        qCWarning(lcIo) << Q_FUNC_INFO << "CRITICAL: no configuration message for IO type" << typeDesc->typeId;
        return;
    }
    qCDebug(lcIo).noquote() << QStringLiteral("I am %2: %1").arg(getAlias()).arg(typeDesc->typeId);

    const Reflection *recordReflection = record->GetReflection();
    for (auto it = fields.constBegin(); it != fields.constEnd(); ++it) {
        const FieldDesc *desc = typeDesc->fields.value(it.key(), nullptr);
        if (!desc || !desc->field)
            continue; // a value no description covers is not part of the record
        const QVariant &value = it.value();
        qCDebug(lcIo).noquote() << QStringLiteral("--> Field %1:").arg(it.key());
        qCDebug(lcIo) << value;

        if (desc->field->is_repeated()) {
            if (value.userType() == QMetaType::QVariantList || value.userType() == qMetaTypeId<IntMap>())
                encodeProtoValue(config.get(), desc, value);
            continue;
        }
        if (value.userType() == QMetaType::QString) {
            if (desc->field->type() == FieldDescriptor::TYPE_STRING && !desc->isConfigMsg()
                && desc->field->containing_type() == record->GetDescriptor())
                recordReflection->SetString(record, desc->field, value.toString().toUtf8().toStdString());
            continue;
        }
        if (desc->isConfigMsg())
            encodeProtoValue(config.get(), desc, value);
        else if (desc->field->containing_type() == record->GetDescriptor())
            encodeProtoValue(record, desc, value);
        else
            qCWarning(lcIo) << Q_FUNC_INFO << "CRITICAL: record of the wrong direction for field" << it.key();
    }

    const std::string bytes = config->SerializeAsString();
    if (const FieldDescriptor *configField = record->GetDescriptor()->FindFieldByName("config"))
        recordReflection->SetString(record, configField, bytes);
    HF::writeToField(record, "type", QVariant(int(typeDesc->getProtobufType())));
}

// --- record reading -----------------------------------------------------------

void Io::decodeFieldDataFrom(const Message *record)
{
    if (!record || !typeDesc) {
        qCWarning(lcIo) << Q_FUNC_INFO << "CRITICAL: nothing to decode from, or IO without type";
        return;
    }
    std::unique_ptr<Message> config(typeDesc->newConfigMessage());
    if (!config) {
        qCWarning(lcIo) << Q_FUNC_INFO << "CRITICAL: no configuration message for IO type" << typeDesc->typeId;
        return;
    }
    const QByteArray bytes = HF::readFromField(record, "config").toByteArray();
    // What parses is used; a damaged tail reads as defaults.
    config->ParsePartialFromArray(bytes.constData(), bytes.size());

    const Reflection *configReflection = config->GetReflection();
    const Reflection *recordReflection = record->GetReflection();
    const IO_direction_e direction = getDirection();

    const QList<int> ids = fields.keys();
    for (int fieldId : ids) {
        if (fieldId == typeDesc->dataloggerChannelFieldId || fieldId == typeDesc->idFieldId
            || (typeDesc->canObjectIdFieldId != 0 && fieldId == typeDesc->canObjectIdFieldId))
            continue;
        const FieldDesc *desc = typeDesc->fields.value(fieldId, nullptr);
        if (!desc || !desc->field)
            continue;
        const FieldDescriptor *field = desc->field;
        const bool inConfig = desc->isConfigMsg();
        const Message *source = inConfig ? config.get() : record;
        const Reflection *reflection = inConfig ? configReflection : recordReflection;
        if (field->containing_type() != source->GetDescriptor()) {
            qCWarning(lcIo) << Q_FUNC_INFO << "CRITICAL: record of the wrong direction for field" << fieldId;
            continue;
        }

        if (field->is_repeated() && desc->secondField) {
            qCDebug(lcIo) << fields.value(fieldId).userType();
            qCDebug(lcIo) << typeDesc->outputIdsFieldId;
            const int keyCount = reflection->FieldSize(*source, field);
            const int valueCount = reflection->FieldSize(*source, desc->secondField);
            int pairs = keyCount != 0 ? keyCount : valueCount;
            if (keyCount != 0 && keyCount != valueCount) {
                qCWarning(lcIo) << Q_FUNC_INFO << "CRITICAL: value map of IO" << getAlias() << "field" << fieldId << "has"
                         << keyCount << "keys and" << valueCount << "values; only complete pairs are kept";
                pairs = qMin(keyCount, valueCount);
            }
            IntMap map;
            for (int i = 0; i < pairs; ++i) {
                const int key = keyCount != 0 ? read_getRepeated(source, reflection, field, i).toInt() : i;
                map.insert(key, read_getRepeated(source, reflection, desc->secondField, i).toInt());
            }
            fields.insert(fieldId, QVariant::fromValue(map));
        } else if (field->is_repeated()) {
            QList<QVariant> list;
            const int count = reflection->FieldSize(*source, field);
            for (int i = 0; i < count; ++i) {
                QVariant element = read_getRepeated(source, reflection, field, i);
                if (desc->paramType == PARAM_TYPE_IO_REF && ioContainer)
                    element = QVariant(int(ioContainer->getIoId(direction, element.toInt())));
                list << element;
            }
            fields.insert(fieldId, QVariant(list));
        } else if (field->type() == FieldDescriptor::TYPE_STRING) {
            const std::string text = reflection->GetString(*source, field);
            fields.insert(fieldId, QVariant(QString::fromUtf8(text.c_str())));
        } else {
            QVariant value = read(source, reflection, field);
            if (desc->paramType == PARAM_TYPE_IO_REF && ioContainer)
                value = QVariant(int(ioContainer->getIoId(direction, value.toInt())));
            fields.insert(fieldId, value);
        }
    }
}
