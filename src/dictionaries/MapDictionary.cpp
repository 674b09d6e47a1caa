/*
 * Turns the map descriptions delivered by the JSON service into the list that getMapDescs hands
 * out. reinitialize drives the work: it reads, filters by gearbox category, registers the axes,
 * drops maps whose axes are unknown and last binds the rest to message fields. mapDescs and the
 * axes dictionary's axesById hold the surviving objects, so a rejected one is deleted at the step
 * that rejects it. A map lost for want of an axis or a field leaves a line in errorLog, which is
 * opened in the constructor and closed in the destructor.
 */
#include "dictionaries/MapDictionary.h"

#include "dictionaries/AxesDictionary.h"
#include "dictionaries/ErrorLogFolder.h"
#include "dictionaries/JsonMapService.h"
#include "dictionaries/MapDesc.h"

#include <QMap>
#include <QSet>

#include <google/protobuf/descriptor.h>

MapDictionary::MapDictionary(QObject* parent)
    : QObject(parent)
{
    jsonService = new JsonMapService;
    axesDictionary = new AxesDictionary(this);
    // Bad map entries are the user's to fix: put them where the other
    // failures of this gearbox's descriptions are.
    jsonService->reportBadMap = [this](const QString& line) { debugLogAppend(line); };

    const QString path = errorLogDir().filePath(QStringLiteral("mapErrors.log"));
    if (QFile::exists(path))
        QFile::remove(path);
    errorLog.setFileName(path);
    errorLog.open(QIODevice::WriteOnly);
}

MapDictionary::~MapDictionary()
{
    delete jsonService;
    jsonService = nullptr;
    delete axesDictionary;
    axesDictionary = nullptr;
    qDeleteAll(mapDescs);
    mapDescs.clear();
    // Closed last, so the callback held by the service has its log for as long as the service
    // exists.
    errorLog.close();
}

void MapDictionary::reinitialize(const google::protobuf::Descriptor* driverDescriptor, bool isDualClutch,
                                 bool isVantix)
{
    const QList<MapDesc*> read = jsonService->readData();
    // Assigned on each call, so words left from an earlier selection vanish once the files can be
    // read.
    m_missingDescriptions = jsonService->unreadableFiles.isEmpty()
                                ? QString()
                                : QStringLiteral("the map descriptions beside the program cannot be read: %1")
                                      .arg(jsonService->unreadableFiles.join(QStringLiteral("; ")));

    // With both flags set no branch matches: the set stays empty and each newly read description
    // is deleted below.
    QSet<QString> kept;
    if (isDualClutch && !isVantix)
        kept = {MapCodes::GC_BOTH, MapCodes::GC_DUALCLUTCH};
    else if (!isDualClutch && !isVantix)
        kept = {MapCodes::GC_BOTH, MapCodes::GC_ZF8HP};
    else if (!isDualClutch && isVantix)
        kept = {MapCodes::GC_VANTIX};

    // Looked up in a set: a list search made a large description file quadratic.
    QSet<const MapDesc*> seen(mapDescs.cbegin(), mapDescs.cend());
    for (MapDesc* desc : read) {
        if (seen.contains(desc))
            continue;
        // Marked before the filter decides, so a pointer listed twice is neither appended twice
        // nor deleted twice.
        seen.insert(desc);
        if (kept.contains(desc->gearboxCategory))
            mapDescs.append(desc);
        else
            delete desc;
    }

    for (MapDesc* desc : qAsConst(mapDescs))
        desc->axesDictionary = axesDictionary;

    // The axes are registered before binding so that a map naming an axis
    // nobody describes is dropped before it takes a tuner id: a map without
    // its own axes has no points to start from and nothing to bound them by.
    registerAxes();
    dropMapsWithoutAxes();
    setProtobufIds(mapDescs, driverDescriptor);
}

void MapDictionary::registerAxes()
{
    QMap<QString, const AxisDescriptor*> byId;
    for (AxisDescriptor* axis : qAsConst(jsonService->axisDescriptors)) {
        const AxisDescriptor* earlier = byId.value(axis->axisId, nullptr);
        if (earlier == axis)
            continue;
        // Of two axes with one id the later in the list wins; the earlier is freed here because
        // the map is about to lose its only entry for it.
        if (earlier)
            delete earlier;
        byId.insert(axis->axisId, axis);
    }
    // The service keeps listing what it built; only the registered ones live on.
    jsonService->axisDescriptors.clear();

    QSet<const AxisDescriptor*> registered;
    for (const AxisDescriptor* axis : qAsConst(byId))
        registered.insert(axis);
    // Compared by pointer, not by id: an object registered again must survive, while one replaced
    // under the same id has to go.
    for (const AxisDescriptor* old : qAsConst(axesDictionary->axesById)) {
        if (!registered.contains(old))
            delete old;
    }
    axesDictionary->axesById = byId;
}

void MapDictionary::dropMapsWithoutAxes()
{
    for (auto it = mapDescs.begin(); it != mapDescs.end();) {
        MapDesc* desc = *it;
        QString missing;
        // The Y axis is looked up only when X is known, so a map lacking both is logged with its X
        // axis alone.
        if (!axesDictionary->axesById.contains(desc->axisXId))
            missing = desc->axisXId;
        else if (!axesDictionary->axesById.contains(desc->axisYId))
            missing = desc->axisYId;
        if (missing.isNull()) {
            ++it;
            continue;
        }
        debugLogAppend(QStringLiteral("Unknown axis %1 of map %2").arg(missing, desc->fieldTag.toLower()));
        delete desc;
        it = mapDescs.erase(it);
    }
}

void MapDictionary::setProtobufIds(QList<MapDesc*>& descs, const google::protobuf::Descriptor* driverDescriptor)
{
    QSet<QString> boundLabels;
    // Keyed by field number because QMap iterates in ascending key order, which the numbering at
    // the end relies on.
    QMap<int, MapDesc*> byNumber;

    for (auto it = descs.begin(); it != descs.end();) {
        MapDesc* desc = *it;
        const QString tag = desc->fieldTag.toLower();
        const google::protobuf::FieldDescriptor* field =
            driverDescriptor ? driverDescriptor->FindFieldByLowercaseName(tag.toUtf8().toStdString()) : nullptr;

        if (field && !boundLabels.contains(desc->mapLabel)) {
            // Two maps with different labels can name one field. The first in list order is bound;
            // the later stays in the list with tuner id 0 and leaves its label free for another
            // map.
            if (byNumber.contains(field->number())) {
                debugLogAppend(QStringLiteral("Duplicated descriptor for map %1").arg(tag));
                desc->tunerId = 0;
            } else {
                byNumber.insert(field->number(), desc);
                boundLabels.insert(desc->mapLabel);
            }
            ++it;
            continue;
        }

        // Also reached by each map when driverDescriptor is null, since no field can then be
        // found.
        debugLogAppend(QStringLiteral("Failed to find map %1 (or map label duplicated)").arg(tag));
        delete desc;
        it = descs.erase(it);
    }

    // Fields 12, 3 and 40 get ids 7, 6 and 8, whatever order their maps were read in.
    unsigned int tunerId = FirstTunerId;
    for (MapDesc* desc : qAsConst(byNumber))
        desc->tunerId = tunerId++;
}

// The pointers stay owned by this class, and a later reinitialize may delete what they point to.
QList<const MapDesc*> MapDictionary::getMapDescs() const
{
    QList<const MapDesc*> result;
    result.reserve(mapDescs.size());
    for (MapDesc* desc : mapDescs)
        result.append(desc);
    return result;
}

void MapDictionary::debugLogAppend(QString text)
{
    text.append(QLatin1Char('\n'));
    errorLog.write(text.toUtf8());
}
