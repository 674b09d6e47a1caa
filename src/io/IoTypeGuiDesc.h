#pragma once

#include "io/IoTypes.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

class IoTypeDesc;

// One column of an IO type's table.
struct IoPropertyDesc {
    int fieldId;
    field_type_e widgetKind;
    QString headerLabel;
    bool editable;
    int columnWidth;
    QVariant options; // value table of a choice column, else invalid
};

// The table description of one IO type: the fixed Pin (pin-bound types) and
// Alias columns, then one column per property of the type's table.
class IoTypeGuiDesc : public QObject
{
public:
    IoTypeGuiDesc(IoTypeDesc const *ioTypeDesc, QString groupTitle, QString typeTag, IO_type_e ioType,
                  QObject *parent = nullptr);
    ~IoTypeGuiDesc() override;

    // Appends the column (taking ownership); a column whose field the type
    // lacks is dropped with a debug line.
    void registerProperty(IoPropertyDesc const *property);
    void mergePropertiesWithFields();

    QList<IoPropertyDesc const *> getIoPropertyDescs() const { return propertyDescs; }
    IoPropertyDesc const *getProperty(int fieldId) const;
    IO_direction_e getDirection() const;

    int typeId;
    QString groupTitle;
    QString typeTag;
    IO_type_e ioType;
    IoTypeDesc const *ioTypeDesc;

private:
    QList<IoPropertyDesc const *> propertyDescs;
};

// The table descriptions of all IO types, in registration order.
class IoGuiDictionary : public QObject
{
public:
    IoGuiDictionary(QMap<int, IoTypeDesc const *> ioTypes, QObject *parent = nullptr);

    void registerType(IoTypeGuiDesc *desc);
    IoTypeGuiDesc *typeDesc(int typeId) const;
    QList<IoTypeGuiDesc *> typeDescs() const { return typeGuiDescs; }

private:
    QList<IoTypeGuiDesc *> typeGuiDescs;
};
