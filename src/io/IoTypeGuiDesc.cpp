/*
 * Builds the column list for each IO type's table and keeps the finished table descriptions in a
 * dictionary. Columns whose field the IO type lacks are removed after every addition, so the
 * type's fields have to be registered before its columns. The IO type description is only borrowed
 * and has to stay alive as long as columns are being added.
 */
#include "io/IoTypeGuiDesc.h"
#include "base/LogCategories.h"

#include "io/IoTypeDesc.h"

#include <QDebug>

IoTypeGuiDesc::IoTypeGuiDesc(const IoTypeDesc *ioTypeDesc, QString groupTitle, QString typeTag, IO_type_e ioType,
                             QObject *parent)
    : QObject(parent), typeId(ioTypeDesc ? ioTypeDesc->typeId : -1), groupTitle(groupTitle), typeTag(typeTag),
      ioType(ioType), ioTypeDesc(ioTypeDesc)
{
    // Leaves a description with type id -1 and no columns. Any column registered later is deleted
    // at once, because there are no fields to match it.
    if (!ioTypeDesc) {
        qCWarning(lcIo) << Q_FUNC_INFO << "CRITICAL: table description" << groupTitle << "without IO type";
        return;
    }
    if (ioType == IO_TYPE_PIN_BOUND) {
        // The group title itself selects the pin heading here and the alias width below, so
        // renaming a group changes both choices.
        const QString title = groupTitle == QLatin1String("Analog Outputs") ? QStringLiteral("AN_out")
                                                                            : QStringLiteral("Pin");
        propertyDescs.append(new IoPropertyDesc{ioTypeDesc->pinFieldId, FIELD_TYPE_INT, title, false, 42, QVariant()});
    }
    const int aliasWidth = groupTitle == QLatin1String("Splitter Outputs") ? 350 : 250;
    propertyDescs.append(
        new IoPropertyDesc{ioTypeDesc->aliasFieldId, FIELD_TYPE_TEXT, QStringLiteral("Alias"), true, aliasWidth, QVariant()});
    mergePropertiesWithFields();
}

IoTypeGuiDesc::~IoTypeGuiDesc()
{
    qDeleteAll(propertyDescs);
}

// The column may be deleted before this returns, so callers should look it up with getProperty()
// and not keep their pointer.
void IoTypeGuiDesc::registerProperty(const IoPropertyDesc *property)
{
    if (!property)
        return;
    propertyDescs.append(property);
    mergePropertiesWithFields();
}

void IoTypeGuiDesc::mergePropertiesWithFields()
{
    const QList<int> fieldIds = ioTypeDesc ? ioTypeDesc->fields.keys() : QList<int>();
    // erase() returns the position after the removed column, so the iterator is advanced by hand
    // only when a column is kept.
    for (auto it = propertyDescs.begin(); it != propertyDescs.end();) {
        if (fieldIds.contains((*it)->fieldId)) {
            ++it;
            continue;
        }
        qCDebug(lcIo) << groupTitle << ": FieldId" << (*it)->fieldId << (*it)->headerLabel << "not found in AppDictionary";
        delete *it;
        it = propertyDescs.erase(it);
    }
}

// Columns with the same field id are not merged; the first one added is found, so the fixed Pin
// and Alias columns take precedence.
const IoPropertyDesc *IoTypeGuiDesc::getProperty(int fieldId) const
{
    for (IoPropertyDesc const *property : propertyDescs)
        if (property->fieldId == fieldId)
            return property;
    return nullptr;
}

IO_direction_e IoTypeGuiDesc::getDirection() const
{
    return IoTypeDesc::getDirection(typeId);
}

IoGuiDictionary::IoGuiDictionary(QMap<int, const IoTypeDesc *> ioTypes, QObject *parent) : QObject(parent)
{
    Q_UNUSED(ioTypes); // the builder fills the dictionary; the map is not kept
}

void IoGuiDictionary::registerType(IoTypeGuiDesc *desc)
{
    if (!desc)
        return;
    // Parenting hands ownership to the dictionary, which deletes the description along with
    // itself.
    desc->setParent(this);
    typeGuiDescs.append(desc);
}

// A second description with the same type id stays in the list, but this finds the one registered
// first.
IoTypeGuiDesc *IoGuiDictionary::typeDesc(int typeId) const
{
    for (IoTypeGuiDesc *desc : typeGuiDescs)
        if (desc->typeId == typeId)
            return desc;
    return nullptr;
}
