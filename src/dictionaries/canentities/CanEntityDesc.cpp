/*
 * Builds and frees the device records and offers read-only views of them. A device keeps the
 * pointers it is given and deletes them with itself, while the getters return fresh lists that
 * point to the same objects.
 */
#include "dictionaries/canentities/CanEntityDesc.h"

CanEntityDesc::CanEntityDesc(const QString &name, const QString &guiParamCode, int entityType,
                             int configMetaTypeId, const QVector<CanObjectDesc *> &canObjects,
                             const QVector<CanEntityParameterDesc *> &params)
    : name(name), guiParamCode(guiParamCode), entityType(entityType), configMetaTypeId(configMetaTypeId),
      canObjects(canObjects), params(params)
{
}

CanEntityDesc::~CanEntityDesc()
{
    // Frees what is still listed, so code that deletes an object earlier must also take it out of
    // canObjects, as registerPresetCategory does.
    qDeleteAll(canObjects);
    qDeleteAll(params);
}

QVector<const CanEntityParameterDesc *> CanEntityDesc::getCanEntityParams() const
{
    QVector<const CanEntityParameterDesc *> result;
    result.reserve(params.size());
    for (const CanEntityParameterDesc *p : params)
        result << p;
    return result;
}

QList<const CanObjectDesc *> CanEntityDesc::getCanObjectInputs() const
{
    QList<const CanObjectDesc *> result;
    for (const CanObjectDesc *o : canObjects)
        if (o->direction == CanObjectDesc::FROM_DEVICE)
            result << o;
    return result;
}

QList<const CanObjectDesc *> CanEntityDesc::getCanObjectOutputs() const
{
    QList<const CanObjectDesc *> result;
    for (const CanObjectDesc *o : canObjects)
        if (o->direction == CanObjectDesc::TO_DEVICE)
            result << o;
    return result;
}

// Copies the map but not the devices, so destroying the category leaves them alive.
PresetCategoryDesc::PresetCategoryDesc(PresetCategory_e category, const QString &name, const QString &key,
                                       const QMap<QString, CanEntityDesc *> &entities)
    : category(category), name(name), key(key), entities(entities)
{
}
