#pragma once

#include "io/IoTypes.h"
#include "io/VirtualLoggable.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QVariant>

namespace google { namespace protobuf {
class FieldDescriptor;
class Message;
class Reflection;
} }

class DriverIoFunctionDictionary;
class FieldDesc;
class IoContainer;
class IoTypeDesc;

// How the application core writes an IO into, and reads it from, its Input
// or Output record.
class IoProtobufIF
{
public:
    virtual void encodeAllDataInto(google::protobuf::Message *record) const = 0;
    virtual void decodeFieldDataFrom(google::protobuf::Message const *record) = 0;

protected:
    ~IoProtobufIF() = default;
};

// How the editors, the driver assignment and the presets reach an IO.
class IoGuiIF
{
public:
    virtual QVariant getField(int fieldId) const = 0;
    virtual bool setField(int fieldId, QVariant value) = 0;
    virtual QList<int> function_getAll() const = 0;
    virtual bool function_add(int function) = 0;
    virtual bool function_remove(int function) = 0;
    virtual void function_clearAll() = 0;
    virtual int getId() const = 0;
    virtual QString getAlias() const = 0;
    virtual unsigned int getPin() const = 0;
    virtual int getTypeId() const = 0;

protected:
    ~IoGuiIF() = default;
};

// One configured input or output: every value of its IO type by field id,
// the driver IO functions assigned to it, and its loggable channel. Created,
// registered and deleted only by its IoContainer.
class Io : public QObject, public IoProtobufIF, public IoGuiIF, public VirtualLoggable
{
    Q_OBJECT
public:
    Io(IoTypeDesc const *typeDesc, IoContainer const *ioContainer,
       DriverIoFunctionDictionary const *functionDictionary, unsigned int pin, QObject *parent = nullptr);
    ~Io() override;

    // IoProtobufIF
    void encodeAllDataInto(google::protobuf::Message *record) const override;
    void decodeFieldDataFrom(google::protobuf::Message const *record) override;

    // IoGuiIF
    QVariant getField(int fieldId) const override;
    bool setField(int fieldId, QVariant value) override;
    int getId() const override;
    QString getAlias() const override;
    unsigned int getPin() const override;
    int getTypeId() const override;
    QList<int> function_getAll() const override;
    bool function_add(int function) override;
    bool function_remove(int function) override;
    void function_clearAll() override;

    // VirtualLoggable
    int getLoggableChannel() const override;
    QString getLoggableAlias() const override;
    QList<int> getLoggableFunctions() const override;
    IoUnit_e getLoggableUnit() const override;

    bool function_setExclusive(int function);
    // Counts every change of any IO's driver functions: lookups by function
    // keep an index and rebuild it when this moves.
    static quint64 functionsRevision();

signals:
    // The IO's driver functions changed (any of the function_ calls).
    void functionsChanged();

public:

    void setAlias(QString alias);
    void assignId(int id);
    void assignChannel(int channel);
    void assignCanObjectId(int canObjectId);
    void setAliasAtDefault();
    void setSplitterIds(QList<QVariant> ioIds);
    QVariant getSplitterIds() const;
    void addFieldIfMissing(int fieldId, int metaTypeId);

    IoTypeDesc const *getTypeDesc() const { return typeDesc; }
    IO_direction_e getDirection() const;

    // Reference conversions between io_ids (memory) and stored ids (records).
    int convertToInputOutputId(QVariant ioId) const;
    int convertToIoId(QVariant storedId) const;

    static void write(google::protobuf::Message *message, google::protobuf::Reflection const *reflection,
                      google::protobuf::FieldDescriptor const *field, QVariant value);
    static void write_addRepeated(google::protobuf::Message *message, google::protobuf::Reflection const *reflection,
                                  google::protobuf::FieldDescriptor const *field, QVariant value);
    static QVariant read(google::protobuf::Message const *message, google::protobuf::Reflection const *reflection,
                         google::protobuf::FieldDescriptor const *field);
    static QVariant read_getRepeated(google::protobuf::Message const *message,
                                     google::protobuf::Reflection const *reflection,
                                     google::protobuf::FieldDescriptor const *field, int index);

private:
    void encodeProtoValue(google::protobuf::Message *message, FieldDesc const *desc, QVariant value) const;

    IoTypeDesc const *typeDesc;
    IoContainer const *ioContainer;
    DriverIoFunctionDictionary const *functionDictionary;
    QList<int> functions;
    QMap<int, QVariant> fields;
};
