#pragma once

#include <QMap>
#include <QObject>
#include <QString>

// Display labels of the protobuf enumerations that users choose by name
// (driver parameters, the VAG dashboard mode), keyed by the enumeration's Qt
// metatype id. One process-wide instance, created on first lookup.
class EnumValueDictionary : public QObject
{
    Q_OBJECT
public:
    ~EnumValueDictionary() override;

    // Copy of the labels registered under a metatype id; empty when none are.
    static QMap<int, QString> getEnumLabels(int metaTypeId);

private:
    EnumValueDictionary();

    QMap<int, QMap<int, QString>> labelsByMetaTypeId;
    static EnumValueDictionary *_instance;
};
