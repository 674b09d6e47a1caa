#pragma once

#include "io/IoTypes.h"

#include "Config.pb.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

namespace google { namespace protobuf {
class Descriptor;
class FieldDescriptor;
class Message;
} }

// One configurable value of an IO type, bound to one protobuf field.
// Field id: the field number for a field of the Input/Output record, the
// configuration message's field number + 1000 for a field of the type's
// configuration message.
class FieldDesc
{
public:
    // Names are matched case-insensitively. A name that resolves to no field
    // leaves `field` null and `fieldId` 0; IoTypeDesc::registerField refuses
    // such a description.
    FieldDesc(int typeId, ConfigurationMessage_e message, QString name, QVariant defaultValue,
              paramType_e paramType, QString secondName = QString());

    bool isConfigMsg() const { return fieldId > 1000; }
    static int generateFieldId(ConfigurationMessage_e message, int fieldNumber);

    QVariant defaultValue;
    paramType_e paramType;
    google::protobuf::FieldDescriptor const *field = nullptr;
    google::protobuf::FieldDescriptor const *secondField = nullptr;
    int fieldId = 0;
};

// One IO type with its field descriptions. Owned by the IoDictionary.
class IoTypeDesc
{
public:
    IoTypeDesc(int typeId, QString name, bool isPinBound);
    IoTypeDesc(Input_Type type, QString name, bool isPinBound);
    IoTypeDesc(Output_Type type, QString name, bool isPinBound);
    ~IoTypeDesc();
    IoTypeDesc(const IoTypeDesc &) = delete;
    IoTypeDesc &operator=(const IoTypeDesc &) = delete;

    // Files the description under its field id and takes ownership. An id
    // already present is merged: the existing description takes the new
    // default, parameter type and second field. Returns the field id, or 0
    // (description dropped) when its name resolved to no field.
    int registerField(FieldDesc *field);
    void registerCompulsoryFields();
    void initialize();

    google::protobuf::Descriptor const *getDescriptor_configMsg() const { return configMsgDescriptor; }
    google::protobuf::Descriptor const *getDescriptor_ioMsg() const;
    IO_direction_e getDirection() const { return getDirection(typeId); }
    int getProtobufType() const { return typeId >= 100 ? typeId - 100 : typeId; }

    // A new, empty instance of the type's configuration message, owned by the
    // caller; null when the type has none.
    google::protobuf::Message *newConfigMessage() const;

    static IO_direction_e getDirection(int typeId)
    {
        return typeId > 99 ? IO_DIRECTION_OUTPUT : IO_DIRECTION_INPUT;
    }
    static int getIoTypeId(Input_Type type) { return int(type); }
    static int getIoTypeId(Output_Type type) { return int(type) + 100; }
    static int getIoTypeId(IO_direction_e direction, int protobufType)
    {
        return direction != IO_DIRECTION_INPUT ? protobufType + 100 : protobufType;
    }
    static QList<int> getIoTypeIdList(QList<Input_Type> types);
    static QList<int> getIoTypeIdList(QList<Output_Type> types);
    static int tagByName(google::protobuf::Descriptor const *descriptor, QString name);

    QJsonObject toJsonObject() const;

    int typeId;
    int idFieldId = 0;
    int aliasFieldId = 0;
    int pinFieldId = 0;
    int dataloggerChannelFieldId = 0;
    int outputIdsFieldId = 0;
    int canObjectIdFieldId = 0;
    QString name;
    int metaTypeId = 0;
    google::protobuf::Descriptor const *configMsgDescriptor = nullptr;
    bool isPinBound;
    QMap<int, FieldDesc *> fields;

private:
    void registerTypeSpecificFields();
};
