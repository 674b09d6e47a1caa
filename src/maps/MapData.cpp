#include "maps/MapData.h"
#include "base/LogCategories.h"

#include "app/StateTracker.h"
#include "comm/Events.h"
#include "dictionaries/MapDesc.h"
#include "dictionaries/MapDictionary.h"
#include "io/HF.h"
#include "io/IdFactory.h"
#include "maps/MapConf.h"
#include "maps/MapDataWidgetIF.h"

#include "Config.pb.h"
#include "MapConfig.pb.h"

#include <QDebug>

#include <cstdint>

MapData::MapData(const MapDictionary* mapDictionary, const GearboxDescriptor* gearbox, const IoContainer* ioContainer,
                 const AxesDictionary* axes, MapDataWidgetIF* widget, QObject* commService, QObject* parent)
    : MapDataGuiIF(parent)
    , m_axes(axes)
    , m_commService(commService)
    , m_idFactory(new IdFactory(this))
    , m_mapDictionary(mapDictionary)
    , m_gearbox(gearbox)
    , m_ioContainer(ioContainer)
    , m_widget(widget)
{
    if (!mapDictionary)
        return;
    const QList<const MapDesc*> descs = mapDictionary->getMapDescs();
    for (const MapDesc* desc : descs) {
        const map_id id = m_idFactory->nextId++;
        auto* map = new MapConf(id, desc, widget, ioContainer, commService, axes, this);
        m_maps.insert(id, map);
        m_tunerIds.insert(desc->tunerId, id);
    }
}

MapData::~MapData() = default;

QList<map_id> MapData::maps()
{
    return m_maps.keys();
}

MapConfGuiIF* MapData::map(map_id id)
{
    MapConf* map = m_maps.value(id, nullptr);
    if (!map)
        qCDebug(lcMaps) << Q_FUNC_INFO << "No map with id" << id;
    return map;
}

const MapConfGuiIF* MapData::map(map_id id) const
{
    const MapConf* map = m_maps.value(id, nullptr);
    if (!map)
        qCDebug(lcMaps) << Q_FUNC_INFO << "No map with id" << id;
    return map;
}

MapConfGuiIF* MapData::mapByFieldTag(QString tag) const
{
    for (MapConf* map : m_maps) {
        if (map->desc() && map->desc()->getPotoFieldTag() == tag)
            return map;
    }
    return nullptr;
}

map_id MapData::getMapIdFromProtoId(int tunerId) const
{
    // Tuner id 0 marks descriptions the GCU does not know; several maps may
    // share it, so it names none of them.
    if (tunerId <= 0)
        return -1;
    return m_tunerIds.value(unsigned(tunerId), -1);
}

int MapData::smallestTunerIdOf(map_id id) const
{
    for (auto it = m_tunerIds.constBegin(); it != m_tunerIds.constEnd(); ++it) {
        if (it.key() != 0 && it.value() == id)
            return int(it.key());
    }
    return -1;
}

int MapData::getProtoIdFromMapId(map_id id)
{
    return smallestTunerIdOf(id);
}

const AxesDictionary* MapData::getAxesDictionary() const
{
    return m_axes;
}

void MapData::encodeMaps(ConfigData* config, google::protobuf::Message* driverMsg) const
{
    if (!config)
        return;
    for (auto it = m_tunerIds.constBegin(); it != m_tunerIds.constEnd(); ++it) {
        const MapConf* map = m_maps.value(it.value(), nullptr);
        if (!map) {
            qCDebug(lcMaps) << Q_FUNC_INFO << "VERY bad!!";
            continue;
        }
        map->serialize(driverMsg, config->add_maps());
    }
}

QList<int> MapData::tunedMapIds() const
{
    QList<int> ids;
    for (auto it = m_tunerIds.constBegin(); it != m_tunerIds.constEnd(); ++it) {
        if (it.key() != 0 && m_maps.value(it.value(), nullptr))
            ids.append(int(it.key()));
    }
    return ids;
}

QStringList MapData::decodeMaps(const google::protobuf::Message* driverMsg, QList<const Map*> records,
                                const QString& storedIn)
{
    QStringList changed;
    QList<QPair<MapConf*, const Map*>> assigned;

    for (MapConf* map : qAsConst(m_maps)) {
        const MapDesc* desc = map->desc();
        if (!desc)
            continue;
        // Field access is by the exact lower-case name; a tag in mixed case
        // binds in the dictionary and must be found here as well.
        const QVariant stored = driverMsg ? HF::readFromField(driverMsg, desc->fieldTag.toLower()) : QVariant();
        if (!stored.isValid()) {
            qCDebug(lcMaps) << Q_FUNC_INFO << "Couldn't decode map ID from driver cfg message for map" << desc->mapLabel;
            continue;
        }
        const unsigned int tunerId = stored.toUInt();
        if (tunerId == 0)
            continue;
        for (int k = 0; k < records.size(); ++k) {
            const Map* record = records.at(k);
            if (record && record->id() == tunerId) {
                assigned.append({map, record});
                records.removeAt(k);
                break;
            }
        }
    }

    for (const auto& entry : qAsConst(assigned)) {
        MapConf* map = entry.first;
        const Map* record = entry.second;
        if (uint64_t(record->id()) != uint64_t(int64_t(record->maptunerid())))
            qCDebug(lcMaps) << "MapData::loadAxesAndValues: map" << map->desc()->mapLabel << "with id =" << record->id()
                     << "has mapTunerId =" << record->maptunerid();
        Map3D map3d;
        if (!map3d.ParseFromString(record->config())) {
            // A partial parse would overwrite the map with half a grid.
            qCDebug(lcMaps) << "MapData::loadAxesAndValues: map" << map->desc()->mapLabel
                     << "has a damaged grid; the map is left unchanged";
            continue;
        }
        map->loadFromProtobufMsg(driverMsg, map3d, storedIn);
        if (!map->loadNote().isEmpty())
            changed << map->loadNote();
    }

    if (m_widget)
        m_widget->resizeMaps();
    return changed;
}

bool MapData::event(QEvent* event)
{
    if (event->type() == CustomEvent::type(CustomEvent::MapModifyResponse)) {
        const auto* answer = static_cast<const EventMapModifyResponse*>(event);
        const map_id id = getMapIdFromProtoId(int(qMin<uint32_t>(answer->payload.mapid(), INT32_MAX)));
        if (MapConf* map = m_maps.value(id, nullptr)) {
            const uint32_t x = answer->payload.x();
            const uint32_t y = answer->payload.y();
            // Indexes beyond int are no cell of any map.
            if (x <= uint32_t(INT32_MAX) && y <= uint32_t(INT32_MAX)) {
                if (answer->payload.result() == mapTunerOk)
                    map->mapTunerModifyCell(int(x), int(y));
                else
                    map->mapTunerRefusedCell(int(x), int(y), int(answer->payload.result()));
            } else
                qCDebug(lcMaps) << Q_FUNC_INFO << "acknowledgement for cell" << x << y << "out of range";
        }
        return true;
    }
    if (event->type() == CustomEvent::type(CustomEvent::MapTunerLastGetValueResp)) {
        const auto* answer = static_cast<const EventMapTunerLastGetValueResp*>(event);
        // Asked while live tuning was on and answered after it went off: the
        // maps then say that live tuning is off, and the GCU may no longer
        // run what they show.
        if (!StateTracker::instance().liveTuningEnabled) {
            qCDebug(lcMaps) << Q_FUNC_INFO << "last used point of tuner id" << answer->payload.mapid()
                            << "dropped: live tuning is off";
            return true;
        }
        highlightCell(answer->payload.mapid(), answer->payload.x(), answer->payload.y(), answer->payload.value());
        return true;
    }
    return MapDataGuiIF::event(event);
}

QVector<unsigned int> MapData::getVisibleMapProtobufIds() const
{
    QVector<unsigned int> ids;
    if (!m_widget)
        return ids;
    const QVector<int> visible = m_widget->getVisibleMapIds();
    for (int id : visible) {
        const int tunerId = smallestTunerIdOf(id);
        if (tunerId > 0)
            ids.append(unsigned(tunerId));
    }
    return ids;
}

void MapData::highlightCell(unsigned int tunerId, int x, int y, int value)
{
    if (tunerId == 0 || !m_tunerIds.contains(tunerId))
        return;
    MapConf* map = m_maps.value(m_tunerIds.value(tunerId), nullptr);
    if (!map)
        return;
    LiveTuningData data;
    data.x = x;
    data.y = y;
    data.value = value;
    map->valuesToIndexes(x, y, &data.xIdx, &data.yIdx);
    if (m_widget)
        m_widget->liveTuning_lastUsed(map->mapId(), &data);
}

void MapData::newDataForLiveReadMap(const int* x, int nx, const int* y, int ny, const int* values, int nvalues,
                                    int mapId)
{
    MapConf* map = m_maps.value(mapId, nullptr);
    if (!map)
        return;
    // Without live tuning the model may not be the GCU's (another gearbox or
    // a file): its map must not take the values of whatever map the GCU
    // holds under that tuner id. When the GCU was read and only maps it runs
    // differ, the live read is the way to take its values.
    if (!StateTracker::instance().liveReadsMayBeTaken()) {
        qCDebug(lcMaps) << Q_FUNC_INFO << "map" << mapId << "live read answer ignored: live tuning is off";
        return;
    }
    // An empty or short answer must not wipe or zero the user's map, and a
    // grid beyond the bound is no map of ours.
    if (nx < 1 || ny < 1 || nx > MapCodes::MaxAxisPoints || ny > MapCodes::MaxAxisPoints
        || int64_t(nvalues) != int64_t(nx) * ny || !x || !y || !values) {
        qCDebug(lcMaps) << Q_FUNC_INFO << "map" << mapId << "live read answer ignored:" << nx << "X," << ny << "Y,"
                 << nvalues << "values";
        return;
    }
    if (m_widget)
        m_widget->beginResetModel(mapId);
    map->clearData();
    map->loadValues(x, nx, y, ny, values, nvalues);
    if (m_widget)
        m_widget->endResetModel(mapId);
}

int MapData::getMapIdx(const QList<Map>& records, unsigned int tunerId) const
{
    for (int k = 0; k < records.size(); ++k) {
        if (records.at(k).id() == tunerId)
            return k;
    }
    return -1;
}
