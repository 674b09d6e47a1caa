#pragma once

#include <QObject>
#include <QVector>

#include <google/protobuf/repeated_field.h>

#include <cstdint>
#include <string>

// What the GCU link needs of the models it feeds. The map model and the data
// logger implement these; the link never sees their classes, so it stays free
// of the model code and of widgets.

using RepeatedInt_t = google::protobuf::RepeatedField<int32_t>;

// The map model as the link uses it: it asks for the maps to poll, delivers
// whole maps read live, and posts cell acknowledgements and last used points
// as events to linkEventTarget().
class MapDataLinkIF
{
public:
    virtual ~MapDataLinkIF() = default;
    // Receives EventMapModifyResponse (1006) and EventMapTunerLastGetValueResp (1010).
    virtual QObject *linkEventTarget() = 0;
    // Map id of a tuner id; -1 when no map has it.
    virtual int getMapIdFromProtoId(int tunerId) const = 0;
    // Tuner id of a map id; -1 when the map has none.
    virtual int getProtoIdFromMapId(int mapId) = 0;
    // Tuner ids of the maps whose editors are visible, in the dock area's order.
    virtual QVector<uint> getVisibleMapProtobufIds() const = 0;
    virtual void newDataForLiveReadMap(const int *x, int xCount, const int *y, int yCount,
                                       const int *values, int valuesCount, int mapId) = 0;
};

// The data logger as the link uses it. The logger object should also offer the
// signals requestLoggerStart(QList<int>) and requestLoggerStop(), which the
// link connects to its startLogger and stopLogger slots.
class LoggerLinkIF
{
public:
    virtual ~LoggerLinkIF() = default;
    virtual void logReceived(uint timestamp, uint seqNo, RepeatedInt_t loggerData) = 0;
    virtual void candumpStart() = 0;
    virtual void candumpStop() = 0;
    virtual void candump(int canId, int timestamp, int msgId, bool isExtended,
                         const std::string &data) = 0;
};
