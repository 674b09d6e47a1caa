/*
 * Turns the rows of a device factory into a heap-allocated description. Objects and parameters are
 * built first, then handed with the names and ids to the CanEntityDesc constructor.
 */
#include "dictionaries/canentities/CanEntityTable.h"

CanEntityDesc *CanEntityTable::make(const char *name, const char *guiParamCode, int entityType,
                                    int configMetaTypeId, std::initializer_list<Object> objects,
                                    std::initializer_list<Param> params, const QMap<int, QString> &options)
{
    QVector<CanObjectDesc *> canObjects;
    // The row's plain int becomes the driver enum by an unchecked cast, so a mistyped function
    // number goes through unnoticed.
    for (const Object &o : objects)
        canObjects << new CanObjectDesc{static_cast<DiofHack::DriverIoFunction_e>(o.function),
                                        QString::fromUtf8(o.name), o.direction};
    QVector<CanEntityParameterDesc *> descs;
    // Parameters of other types get an empty map, even when options are passed.
    for (const Param &p : params)
        descs << new CanEntityParameterDesc{QString::fromUtf8(p.label), QString::fromUtf8(p.name), p.dataType,
                                            p.dataType == PARAM_ENUM ? options : QMap<int, QString>()};
    return new CanEntityDesc(QString::fromUtf8(name), QString::fromUtf8(guiParamCode), entityType,
                             configMetaTypeId, canObjects, descs);
}
