/*
 * Describes an IO type as a set of fields, each bound by name to a field of the Input or Output
 * record or of the type's configuration message. Constructing a description already registers the
 * fields shared by all types and those special to a few; further ones go through registerField(),
 * which keeps one description per field id. The configuration descriptor is set from outside when
 * the dictionary registers the type, and newConfigMessage() returns null until then.
 */
#include "io/IoTypeDesc.h"
#include "base/LogCategories.h"

#include "io/IoDictionary.h"

#include <QDebug>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;

namespace {

// Lowercasing the wanted name makes the match ignore case, so "canObjectId" is looked up as
// "canobjectid". Underscores still count. A null descriptor, as for a type without a configuration
// message, simply finds nothing.
const FieldDescriptor *findLowercase(const Descriptor *descriptor, const QString &name)
{
    if (!descriptor)
        return nullptr;
    return descriptor->FindFieldByLowercaseName(name.toLower().toUtf8().toStdString());
}

} // namespace

FieldDesc::FieldDesc(int typeId, ConfigurationMessage_e message, QString name, QVariant defaultValue,
                     paramType_e paramType, QString secondName)
    : defaultValue(defaultValue), paramType(paramType)
{
    const Descriptor *descriptor = nullptr;
    // The record depends on the type id: 99 is still an Input, 100 is the first Output.
    if (message == CONFIGURATION_MESSAGE_IO)
        descriptor = typeId > 99 ? Output::descriptor() : Input::descriptor();
    else
        descriptor = IoDictionary::getDescriptor(typeId);

    field = findLowercase(descriptor, name);
    if (!secondName.isEmpty())
        secondField = findLowercase(descriptor, secondName);

    if (!field) {
        qCWarning(lcIo) << Q_FUNC_INFO << "CRITICAL: field" << name << "not found for IO type" << typeId;
        fieldId = 0;
        return;
    }
    // A missing second field is only logged; the description stays usable with secondField null.
    if (!secondName.isEmpty() && !secondField)
        qCWarning(lcIo) << Q_FUNC_INFO << "CRITICAL: second field" << secondName << "not found for IO type" << typeId;
    fieldId = generateFieldId(message, field->number());
}

// The offset keeps both messages apart in one map: field 5 of the record has id 5, field 5 of the
// configuration message has id 1005. Protobuf numbers start at 1, which leaves 0 free to mean "no
// field". Record field numbers must stay below 1001, or isConfigMsg() would take them for
// configuration fields.
int FieldDesc::generateFieldId(ConfigurationMessage_e message, int fieldNumber)
{
    return message == CONFIGURATION_MESSAGE_TYPE_CONFIG ? fieldNumber + 1000 : fieldNumber;
}

IoTypeDesc::IoTypeDesc(int typeId, QString name, bool isPinBound)
    : typeId(typeId), name(name), isPinBound(isPinBound)
{
    registerCompulsoryFields();
    registerTypeSpecificFields();
}

// Both enum constructors map to the shared type id first, so an input type 4 becomes 4 and an
// output type 4 becomes 104.
IoTypeDesc::IoTypeDesc(Input_Type type, QString name, bool isPinBound)
    : IoTypeDesc(getIoTypeId(type), name, isPinBound)
{
}

IoTypeDesc::IoTypeDesc(Output_Type type, QString name, bool isPinBound)
    : IoTypeDesc(getIoTypeId(type), name, isPinBound)
{
}

IoTypeDesc::~IoTypeDesc()
{
    qDeleteAll(fields);
}

// The caller must not use its pointer after this call, since the object may have been deleted; the
// returned id is what remains valid.
int IoTypeDesc::registerField(FieldDesc *field)
{
    if (!field)
        return 0;
    if (!field->field) {
        qCWarning(lcIo) << Q_FUNC_INFO << "CRITICAL: dropping a field description without protobuf field for type"
                 << typeId;
        delete field;
        return 0;
    }
    const int key = field->fieldId;
    auto it = fields.find(key);
    if (it == fields.end()) {
        fields.insert(key, field);
        return key;
    }
    // The first object stays in the map and takes the new values, so pointers to it held elsewhere
    // remain valid.
    FieldDesc *existing = it.value();
    existing->paramType = field->paramType;
    existing->defaultValue = field->defaultValue;
    existing->secondField = field->secondField;
    delete field;
    return key;
}

void IoTypeDesc::registerCompulsoryFields()
{
    idFieldId = registerField(
        new FieldDesc(typeId, CONFIGURATION_MESSAGE_IO, "id", QVariant(int(0)), PARAM_TYPE_VALUE));
    aliasFieldId = registerField(
        new FieldDesc(typeId, CONFIGURATION_MESSAGE_IO, "alias", QVariant(QString()), PARAM_TYPE_VALUE));
    pinFieldId = registerField(
        new FieldDesc(typeId, CONFIGURATION_MESSAGE_IO, "pin", QVariant(int(0)), PARAM_TYPE_VALUE));
    dataloggerChannelFieldId = registerField(new FieldDesc(
        typeId, CONFIGURATION_MESSAGE_IO, "dataloggerChannel", QVariant(int(-1)), PARAM_TYPE_VALUE));
}

void IoTypeDesc::registerTypeSpecificFields()
{
    // 0 marks a type that lacks the field. Only the CAN object types and the splitter get an id
    // here.
    outputIdsFieldId = 0;
    canObjectIdFieldId = 0;
    if (typeId == getIoTypeId(Input::CanobjectInput) || typeId == getIoTypeId(Output::CanobjectOutput)) {
        canObjectIdFieldId = registerField(new FieldDesc(typeId, CONFIGURATION_MESSAGE_TYPE_CONFIG, "canObjectId",
                                                         QVariant(int(0)), PARAM_TYPE_VALUE));
    } else if (typeId == getIoTypeId(Output::SplitterOutput)) {
        outputIdsFieldId = registerField(new FieldDesc(typeId, CONFIGURATION_MESSAGE_TYPE_CONFIG, "outputIds",
                                                       QVariant(QList<QVariant>()), PARAM_TYPE_IO_REF));
    }
}

// Repeats what the constructor did. The fields exist by then, so they are merged under the same
// ids, but their defaults and parameter types return to the values given in these two methods.
void IoTypeDesc::initialize()
{
    registerCompulsoryFields();
    registerTypeSpecificFields();
}

const Descriptor *IoTypeDesc::getDescriptor_ioMsg() const
{
    return typeId <= 99 ? Input::descriptor() : Output::descriptor();
}

google::protobuf::Message *IoTypeDesc::newConfigMessage() const
{
    if (!configMsgDescriptor)
        return nullptr;
    // The prototype belongs to protobuf's factory and must be neither changed nor deleted; New()
    // makes the separate instance that the caller owns.
    const google::protobuf::Message *prototype =
        google::protobuf::MessageFactory::generated_factory()->GetPrototype(configMsgDescriptor);
    return prototype ? prototype->New() : nullptr;
}

// Keeps the order of the given list, and any duplicates in it.
QList<int> IoTypeDesc::getIoTypeIdList(QList<Input_Type> types)
{
    QList<int> ids;
    for (Input_Type t : types)
        ids << getIoTypeId(t);
    return ids;
}

QList<int> IoTypeDesc::getIoTypeIdList(QList<Output_Type> types)
{
    QList<int> ids;
    for (Output_Type t : types)
        ids << getIoTypeId(t);
    return ids;
}

int IoTypeDesc::tagByName(const Descriptor *descriptor, QString name)
{
    const FieldDescriptor *field = findLowercase(descriptor, name);
    // 0 is not a valid protobuf field number, so it can safely stand for "not found".
    return field ? field->number() : 0;
}

QJsonObject IoTypeDesc::toJsonObject() const
{
    QJsonObject object;
    for (auto it = fields.constBegin(); it != fields.constEnd(); ++it) {
        // Walked for completeness; nothing is stored per field.
        Q_UNUSED(it);
    }
    return object;
}
