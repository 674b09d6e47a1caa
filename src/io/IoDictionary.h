#pragma once

#include "io/IoTypes.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QVector>

namespace google { namespace protobuf { class Descriptor; } }

class IoTypeDesc;

// Catalogue of the IO types of the selected gearbox: one IoTypeDesc per type
// id, the configuration message of each type id, and the fixed type lists.
class IoDictionary : public QObject
{
public:
    explicit IoDictionary(QObject *parent = nullptr);
    ~IoDictionary() override;

    // Sets the description's metatype and configuration descriptor and files
    // it under its type id; takes ownership (a second one of the same id
    // replaces and deletes the first).
    void registerIoType(IoTypeDesc *desc);

    // Descriptor of the configuration message of an IO type id; null for
    // type ids without one.
    static google::protobuf::Descriptor const *getDescriptor(int ioTypeId);

    static QList<int> getSelectableInputTypeList();
    static QList<int> getSelectableOutputTypeList();
    static QVector<int> getInputEncodingOrder();
    static QVector<int> getOutputEncodingOrder();

    void saveToFile();

    QMap<ioTypeId_t, IoTypeDesc const *> ioTypes;
    QMap<ioTypeId_t, int> configMetaTypes;
};
