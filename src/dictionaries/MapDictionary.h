#pragma once

#include <QFile>
#include <QList>
#include <QObject>
#include <QString>

namespace google { namespace protobuf { class Descriptor; } }

class AxesDictionary;
class JsonMapService;
class MapDesc;

// The map descriptions of the selected gearbox: read from the description
// files, filtered by gearbox class, bound to the fields of the gearbox's
// driver message and numbered with tuner ids (6, 7, 8, ... by field number).
// Rebuilt with the other dictionaries on every gearbox selection; whatever
// could not be bound is written to "ErrorLog/mapErrors.log" beside the program.
class MapDictionary : public QObject
{
public:
    explicit MapDictionary(QObject* parent = nullptr);
    ~MapDictionary() override;

    void reinitialize(const google::protobuf::Descriptor* driverDescriptor, bool isDualClutch, bool isVantix);
    void setProtobufIds(QList<MapDesc*>& descs, const google::protobuf::Descriptor* driverDescriptor);
    QList<const MapDesc*> getMapDescs() const;
    void debugLogAppend(QString text);
    // Why the maps of a configuration cannot be described, in words naming
    // the description files that could not be read; empty when they were.
    // A configuration read or written then would lose its maps.
    QString missingDescriptions() const { return m_missingDescriptions; }

    QFile errorLog;
    JsonMapService* jsonService = nullptr;
    QList<MapDesc*> mapDescs;
    AxesDictionary* axesDictionary = nullptr;

    // First tuner id handed out; the ids below are the GCU's own.
    static constexpr unsigned int FirstTunerId = 6;

private:
    QString m_missingDescriptions;
    void registerAxes();
    void dropMapsWithoutAxes();

    Q_DISABLE_COPY(MapDictionary)
};
