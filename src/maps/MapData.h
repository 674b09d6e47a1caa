#pragma once

#include "comm/LinkInterfaces.h"
#include "maps/MapDataGuiIF.h"

#include <QMap>
#include <QStringList>
#include <QVector>

namespace google { namespace protobuf { class Message; } }

class ConfigData;
class GearboxDescriptor;
class IdFactory;
class IoContainer;
class Map;
class MapConf;
class MapDataWidgetIF;
class MapDictionary;

// The maps of the loaded configuration: one MapConf per description the map
// dictionary kept for the selected gearbox, numbered 1, 2, 3, ... Translates
// between these map ids and the tuner ids the configuration and the GCU use,
// encodes and decodes all maps, and receives the map-tuning answers.
class MapData : public MapDataGuiIF, public MapDataShiftLoggerIF, public MapDataLinkIF
{
    Q_OBJECT

public:
    MapData(const MapDictionary* mapDictionary, const GearboxDescriptor* gearbox, const IoContainer* ioContainer,
            const AxesDictionary* axes, MapDataWidgetIF* widget, QObject* commService, QObject* parent = nullptr);
    ~MapData() override;

    // MapDataGuiIF
    QList<map_id> maps() override;
    MapConfGuiIF* map(map_id id) override;
    const MapConfGuiIF* map(map_id id) const override;
    MapConfGuiIF* mapByFieldTag(QString tag) const override;
    map_id getMapIdFromProtoId(int tunerId) const override;
    int getProtoIdFromMapId(map_id id) override;
    const AxesDictionary* getAxesDictionary() const override;

    void encodeMaps(ConfigData* config, google::protobuf::Message* driverMsg) const;
    // The tuner ids encodeMaps() gives the maps live tuning writes (all but
    // tuner id 0), in its order, without encoding them.
    QList<int> tunedMapIds() const;
    // Returns what the load changed of the stored maps, one text per map
    // changed (MapConf::loadNote), in the maps' order; `storedIn` names
    // where the maps were stored ("the file", "the GCU's configuration").
    QStringList decodeMaps(const google::protobuf::Message* driverMsg, QList<const Map*> records,
                           const QString& storedIn = QStringLiteral("the file"));

    bool event(QEvent* event) override;

    // MapDataLinkIF: what the GCU link asks of the maps.
    QObject* linkEventTarget() override { return this; }
    QVector<unsigned int> getVisibleMapProtobufIds() const override;
    void newDataForLiveReadMap(const int* x, int nx, const int* y, int ny, const int* values, int nvalues,
                               int mapId) override;

    void highlightCell(unsigned int tunerId, int x, int y, int value);
    int getMapIdx(const QList<Map>& records, unsigned int tunerId) const;

    MapConf* mapConf(map_id id) const { return m_maps.value(id, nullptr); }

private:
    int smallestTunerIdOf(map_id id) const;

    QMap<map_id, MapConf*> m_maps;
    QMap<unsigned int, map_id> m_tunerIds;
    const AxesDictionary* m_axes;
    QObject* m_commService;
    IdFactory* m_idFactory;
    const MapDictionary* m_mapDictionary;
    const GearboxDescriptor* m_gearbox;
    const IoContainer* m_ioContainer;
    MapDataWidgetIF* m_widget;
};
