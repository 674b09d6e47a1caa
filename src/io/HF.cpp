#include "io/HF.h"
#include "base/LogCategories.h"

#include <QDebug>

#include <google/protobuf/message.h>

using google::protobuf::FieldDescriptor;
using google::protobuf::Message;
using google::protobuf::Reflection;

namespace {

QMap<FieldDescriptor::Type, QList<int> > buildTypeMap()
{
    QMap<FieldDescriptor::Type, QList<int> > map;
    map.insert(FieldDescriptor::TYPE_INT32, {QVariant::Int, QVariant::UInt});
    map.insert(FieldDescriptor::TYPE_UINT32, {QVariant::Int, QVariant::UInt});
    map.insert(FieldDescriptor::TYPE_SINT32, {QVariant::Int, QVariant::UInt});
    map.insert(FieldDescriptor::TYPE_STRING, {QVariant::String});
    map.insert(FieldDescriptor::TYPE_BOOL, {QVariant::Bool, QVariant::Int});
    map.insert(FieldDescriptor::TYPE_ENUM, {QVariant::Int, QVariant::UInt});
    map.insert(FieldDescriptor::TYPE_BYTES, {QVariant::ByteArray});
    return map;
}

QString acceptedList(const QList<int> &types)
{
    QStringList parts;
    for (int t : types)
        parts << QString::number(t);
    return QStringLiteral("(%1)").arg(parts.join(QStringLiteral(", ")));
}

} // namespace

const QMap<FieldDescriptor::Type, QList<int> > HF::typeMap = buildTypeMap();

QVariant HF::readFromField(const Message *message, QString name)
{
    if (!message) {
        qCWarning(lcIo) << Q_FUNC_INFO << "CRITICAL: no message to read" << name << "from";
        return QVariant();
    }
    const FieldDescriptor *field =
        message->GetDescriptor()->FindFieldByLowercaseName(name.toUtf8().toStdString());
    if (!field) {
        qCDebug(lcIo) << Q_FUNC_INFO << "Field" << name << "not found";
        return QVariant();
    }
    if (field->is_repeated()) {
        qCDebug(lcIo) << Q_FUNC_INFO << "Repeated fields not handled";
        return QVariant();
    }
    if (!typeMap.contains(field->type())) {
        qCDebug(lcIo) << Q_FUNC_INFO << "Type unknown";
        return QVariant();
    }

    const Reflection *reflection = message->GetReflection();
    switch (field->type()) {
    case FieldDescriptor::TYPE_INT32:
    case FieldDescriptor::TYPE_SINT32:
        return QVariant(int(reflection->GetInt32(*message, field)));
    case FieldDescriptor::TYPE_BOOL:
        return QVariant(bool(reflection->GetBool(*message, field)));
    case FieldDescriptor::TYPE_BYTES: {
        const std::string bytes = reflection->GetString(*message, field);
        return QVariant(QByteArray(bytes.data(), int(bytes.size())));
    }
    case FieldDescriptor::TYPE_UINT32:
        return QVariant(uint(reflection->GetUInt32(*message, field)));
    case FieldDescriptor::TYPE_ENUM:
        // Open enums keep numbers they do not name; the number is the value.
        return QVariant(int(reflection->GetEnumValue(*message, field)));
    default:
        qCDebug(lcIo) << Q_FUNC_INFO << "Type not handled";
        return QVariant();
    }
}

void HF::writeToField(Message *message, QString name, QVariant value)
{
    if (!message) {
        qCWarning(lcIo) << Q_FUNC_INFO << "CRITICAL: no message to write" << name << "into";
        return;
    }
    const FieldDescriptor *field =
        message->GetDescriptor()->FindFieldByLowercaseName(name.toUtf8().toStdString());
    if (!field) {
        qCDebug(lcIo) << Q_FUNC_INFO << "Field" << name << "not found";
        return;
    }
    if (field->is_repeated()) {
        qCDebug(lcIo) << Q_FUNC_INFO << "Repeated fields not handled";
        return;
    }
    const auto accepted = typeMap.constFind(field->type());
    if (accepted == typeMap.constEnd()) {
        qCDebug(lcIo) << Q_FUNC_INFO << "Type unknown";
        return;
    }
    if (!accepted->contains(int(value.type()))) {
        qCDebug(lcIo).noquote() << Q_FUNC_INFO << "Type mismatch:" << acceptedList(*accepted)
                           << "does not contain" << int(value.type());
        return;
    }

    const Reflection *reflection = message->GetReflection();
    switch (field->type()) {
    case FieldDescriptor::TYPE_INT32:
    case FieldDescriptor::TYPE_SINT32:
        reflection->SetInt32(message, field, value.toInt());
        break;
    case FieldDescriptor::TYPE_BOOL:
        reflection->SetBool(message, field, value.toBool());
        break;
    case FieldDescriptor::TYPE_UINT32:
        // The bits of the int are kept: -1 becomes 0xFFFFFFFF; a value held
        // beyond the int (3000000000) is kept as it is.
        reflection->SetUInt32(message, field, static_cast<quint32>(value.toLongLong()));
        break;
    case FieldDescriptor::TYPE_ENUM:
        reflection->SetEnumValue(message, field, value.toInt());
        break;
    default:
        qCDebug(lcIo) << Q_FUNC_INFO << "Type not handled";
        break;
    }
}

int HF::tagByName(const google::protobuf::Descriptor *descriptor, QString name)
{
    if (!descriptor)
        return 0;
    const FieldDescriptor *field =
        descriptor->FindFieldByLowercaseName(name.toLower().toUtf8().toStdString());
    return field ? field->number() : 0;
}
