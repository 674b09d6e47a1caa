// Bytes a GCU sends on the serial link, arriving in arbitrary pieces: cut
// into frames and routed by the link, with the link in one of the states a
// user puts it in, into the model of a gearbox (maps, logger) as the
// program has it.
//
// Input: one byte choosing the state (see LinkState), then the bytes in
// pieces (see FuzzSupport::splitParts). Whatever the bytes, every map read
// the link gives out is one the bytes hold whole, and every map of the
// model is as it was or as one such read made it (see judgeRawMapReads).
//
// With bit 6 of the first byte set, the GCU is in step and the harness builds
// the answers itself instead (see buildAnswers): values the input chooses,
// framed by its own account of the framing (a 4-byte little-endian length,
// then the message), cut where the input says. Every answer must come out of
// the link exactly once, whole, in the order sent, to the place it belongs
// (the window's answers, a map read, a parameter accepted or refused, the
// data logger, the CAN dump); a map read nobody asked for reloads the
// model's map of that tuner id whole (its points and cells as sent, each
// cell within its map's limits) and no other map, and one short of a value
// is read nowhere; what the user did not ask
// for is not done (a CAN dump or an adaptation start nobody asked for
// starts none; logger data without a logger running go nowhere), and the
// link writes no CAN dump, logger or adaptation start the user did not ask
// for.

#include "FuzzSupport.h"
#include "FuzzTargets.h"

#include "PtyPort.h"

#include "app/ConfigModel.h"
#include "comm/CommService.h"
#include "comm/Events.h"
#include "comm/Frame.h"
#include "comm/ProcedureSendConfig.h"
#include "comm/VersionDictionary.h"

#include "commands.pb.h"

#include "logger/Logger.h"
#include "app/StateTracker.h"
#include "maps/MapConf.h"
#include "maps/MapData.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSet>

#include <google/protobuf/descriptor.h>

#include <memory>

namespace {

enum LinkState {
    AwaitingFirmwareId, // just opened: only the firmware id is expected
    Idle,
    DownloadPending,
    Logging,
    CandumpStarting,
    UploadRunning,
    AdaptationStarting,
    LinkStateCount
};

QByteArray frameOf(const Response &response)
{
    return Frame::encode(QByteArray::fromStdString(response.SerializeAsString()));
}

QByteArray acceptedFirmwareId()
{
    const FwVersion version = FirmwareVersionDictionary::versionMap.first();
    Response r;
    r.set_version(1);
    r.mutable_firmwareid()->set_major_version(quint32(version.majorVersion));
    r.mutable_firmwareid()->set_minor_version(quint32(version.minorVersion));
    return frameOf(r);
}

// Answers longer than this are told by their size (see Link).
constexpr int LargeAnswer = 65536;

// The data logger as the link sees it, keeping what reached it.
class LoggerRecord : public QObject, public LoggerLinkIF
{
public:
    QStringList *out = nullptr;
    void logReceived(uint timestamp, uint seqNo, RepeatedInt_t data) override
    {
        QStringList values;
        for (int v : data)
            values << QString::number(v);
        *out << QStringLiteral("logger %1 %2: %3").arg(timestamp).arg(seqNo).arg(values.join(QLatin1Char(' ')));
    }
    void candumpStart() override { *out << QStringLiteral("CAN dump start"); }
    void candumpStop() override { *out << QStringLiteral("CAN dump stop"); }
    void candump(int canId, int timestamp, int msgId, bool isExtended, const std::string &data) override
    {
        // The GCU's bus, time and id are unsigned: shown as it sent them.
        *out << QStringLiteral("CAN frame %1 %2 %3 %4 %5")
                    .arg(quint32(canId))
                    .arg(quint32(timestamp))
                    .arg(quint32(msgId))
                    .arg(isExtended)
                    .arg(QString::fromLatin1(QByteArray::fromStdString(data).toHex()));
    }
};

QString mapRead(int mapId, const QVector<int> &x, const QVector<int> &y, const QVector<int> &values)
{
    auto join = [](const QVector<int> &list) {
        QStringList parts;
        for (int v : list)
            parts << QString::number(v);
        return parts.join(QLatin1Char(' '));
    };
    return QStringLiteral("map %1 x %2 y %3 values %4").arg(mapId).arg(join(x), join(y), join(values));
}

// Stands in for the main window as the target of answer events, counting
// the adaptation starts it is told of.
class WindowEvents : public QObject
{
public:
    int adaptationsStarted = 0;
    bool event(QEvent *e) override
    {
        if (e->type() == CustomEvent::type(CustomEvent::CalibrationStarted))
            ++adaptationsStarted;
        return QObject::event(e);
    }
};

// A map of the model as the user sees it: its points and cells.
struct MapShown {
    QVector<int> x, y, z;
    bool operator==(const MapShown &o) const { return x == o.x && y == o.y && z == o.z; }
};

MapShown mapShown(const MapConfGuiIF *map)
{
    const int nx = map->getXCount();
    const int ny = map->getYCount();
    MapShown m;
    m.x.reserve(nx);
    m.y.reserve(ny);
    m.z.reserve(nx * ny);
    for (int i = 0; i < nx; ++i)
        m.x << map->getX(i);
    for (int j = 0; j < ny; ++j)
        m.y << map->getY(j);
    for (int i = 0; i < nx; ++i)
        for (int j = 0; j < ny; ++j)
            m.z << map->getZ(i, j);
    return m;
}

// Whether the map shows exactly these points and cells: read in place, point
// by point, up to the first that differs (every map of the model is judged
// on every input, and copying each out cost a fifth of the entry's time).
bool showsAs(const MapConfGuiIF *map, const MapShown &m)
{
    const int nx = map->getXCount();
    const int ny = map->getYCount();
    if (nx != m.x.size() || ny != m.y.size() || qint64(nx) * ny != m.z.size())
        return false;
    for (int i = 0; i < nx; ++i)
        if (map->getX(i) != m.x.at(i))
            return false;
    for (int j = 0; j < ny; ++j)
        if (map->getY(j) != m.y.at(j))
            return false;
    const int *z = m.z.constData();
    for (int i = 0; i < nx; ++i)
        for (int j = 0; j < ny; ++j)
            if (map->getZ(i, j) != *z++)
                return false;
    return true;
}

QMap<map_id, MapShown> mapsShown(MapData *maps)
{
    QMap<map_id, MapShown> out;
    for (map_id id : maps->maps())
        out.insert(id, mapShown(maps->map(id)));
    return out;
}

struct Link {
    PtyPort gcu;
    WindowEvents windowEvents;
    CommService link;
    ConfigModel model{FuzzSupport::catalogue(), &link};
    QByteArray firmwareId = acceptedFirmwareId();
    // What came out of the link, and what the suite wrote to the GCU.
    QStringList out;
    LoggerRecord logger;
    QByteArray written;
    // The model's maps as the catalogue gives them: every input begins with
    // them, each map a read changed being put back as the input ends.
    QMap<map_id, MapShown> mapsAtRest;
    // Tuner ids of the maps the link read in this input.
    QSet<int> mapsRead;

    Link()
    {
        gcu.open();
        link.setGui(&windowEvents);
        // The model hands the link its maps and logger.
        model.rebuild(0);
        mapsAtRest = mapsShown(model.mapData());
        logger.out = &out;
        // What the suite writes is read off the terminal so it never fills.
        QObject::connect(&gcu, &PtyPort::received, &gcu, [this](const QByteArray &bytes) { written += bytes; });
        QObject::connect(&link, &CommService::responseReceived, &link, [this](const QByteArray &message) {
            Response r;
            const bool parsed = r.ParseFromArray(message.constData(), message.size());
            // A frame near the largest the link takes, told by its size and
            // its pong's number: its text would cost seconds.
            if (parsed && message.size() > LargeAnswer)
                out << QStringLiteral("answer of %1 bytes, pong %2").arg(message.size()).arg(r.pong().seq_no());
            else
                out << (parsed ? QStringLiteral("answer %1").arg(QString::fromStdString(r.ShortDebugString()))
                               : QStringLiteral("answer that does not parse"));
        });
        QObject::connect(&link, &CommService::inputParamAccepted, &link, [this](int input, int param) {
            // The GCU's ids are unsigned: shown as it sent them.
            out << QStringLiteral("parameter %1 of input %2 accepted").arg(quint32(param)).arg(quint32(input));
        });
        QObject::connect(&link, &CommService::inputParamRefused, &link, [this](int input, int param, int status) {
            out << QStringLiteral("parameter %1 of input %2 refused: %3")
                       .arg(quint32(param))
                       .arg(quint32(input))
                       .arg(status);
        });
        QObject::connect(&link, &CommService::runningMapRead, &link,
                         [this](int mapId, const QVector<int> &x, const QVector<int> &y, const QVector<int> &values) {
                             out << mapRead(mapId, x, y, values);
                             mapsRead << mapId;
                         });
    }

    // The maps this input's reads reached are put back as they were, loaded
    // the way the link loads a map it read (whether or not the link is still
    // open to take reads): no state of one input reaches the next, nor the
    // allocations it holds.
    void restoreMaps()
    {
        MapData *maps = model.mapData();
        for (int tunerId : qAsConst(mapsRead)) {
            const map_id id = maps->getMapIdFromProtoId(tunerId);
            MapConf *map = maps->mapConf(id);
            if (!map || !mapsAtRest.contains(id))
                continue;
            const MapShown &rest = mapsAtRest[id];
            if (showsAs(map, rest))
                continue;
            // Rows of values, as the GCU sends them.
            const int nx = rest.x.size();
            const int ny = rest.y.size();
            QVector<int> values(nx * ny);
            for (int i = 0; i < nx; ++i)
                for (int j = 0; j < ny; ++j)
                    values[j * nx + i] = rest.z.at(i * ny + j);
            map->clearData();
            map->loadValues(rest.x.constData(), nx, rest.y.constData(), ny, values.constData(), values.size());
            if (!showsAs(map, rest))
                FuzzSupport::fault("the harness could not put a map back as it was");
        }
        mapsRead.clear();
    }

    void open()
    {
        PortEntry entry;
        entry.path = gcu.slavePath();
        entry.serialNumber = QStringLiteral("FUZZ0001");
        link.connectTo(entry);
    }
};

Link &theLink()
{
    static Link *link = new Link;
    return *link;
}

} // namespace

namespace {

// The framing as the GCU writes it.
QByteArray framed(const std::string &payload)
{
    QByteArray out;
    const quint32 n = quint32(payload.size());
    for (int i = 0; i < 4; ++i)
        out.append(char((n >> (8 * i)) & 0xff));
    return out + QByteArray::fromStdString(payload);
}

struct Bytes {
    const QByteArray &bytes;
    int at = 0;
    bool atEnd() const { return at >= bytes.size(); }
    quint8 byte() { return at < bytes.size() ? quint8(bytes.at(at++)) : 0; }
    // A value over all 32 bits, most significant byte first.
    int value()
    {
        quint32 v = 0;
        for (int i = 0; i < 4; ++i)
            v = v << 8 | byte();
        return qint32(v);
    }
};

// The most points a map's axis holds, stated here apart from the model.
constexpr int MostAxisPoints = 256;

enum AnswerKind {
    ParamAnswer,
    MapAnswer,
    LoggerAnswer,
    DumpStart,
    DumpFrame,
    DumpStop,
    PongAnswer,
    ResultAnswer,
    AdaptationStart,
    KindCount
};

// The answers the input describes, each as framed bytes cut in two where the
// input says, and what each must become past the link.
struct Built {
    QList<QByteArray> pieces;
    QStringList expected;
    // The model's maps once every answer is in.
    QMap<map_id, MapShown> maps;
    int adaptationsStarted = 0;
};

Built buildAnswers(Bytes in, int state, MapData *model, const QMap<map_id, MapShown> &mapsBefore)
{
    Built b;
    b.maps = mapsBefore;
    // Tuner ids of the model's maps, for map reads that reach one, and the
    // map each names: the harness's own table, from each map's description
    // (tuner id 0 names no map).
    QList<int> tunerIds;
    QMap<quint32, map_id> mapOfTunerId;
    for (map_id id : model->maps())
        if (const MapDesc *desc = model->map(id)->desc()) {
            tunerIds << int(desc->tunerId);
            if (desc->tunerId != 0)
                mapOfTunerId.insert(desc->tunerId, id);
        }
    // Tuner ids of no map of the model, at its ids' edges and a step either
    // side, and at the edges of 31 and 32 bits.
    const quint32 lowest = mapOfTunerId.isEmpty() ? 1 : mapOfTunerId.firstKey();
    const quint32 highest = mapOfTunerId.isEmpty() ? 1 : mapOfTunerId.lastKey();
    const quint32 edgeIds[] = {0u,          lowest - 1,  lowest,      lowest + 1,  highest - 1, highest,
                               highest + 1, highest + 2, 0x7fffffffu, 0x80000000u, 0xfffffffeu, 0xffffffffu};
    const bool readsTaken = StateTracker::instance().liveReadsMayBeTaken();
    int adaptationsAsked = state == AdaptationStarting ? 1 : 0;
    QByteArray carry;
    int dumpStartsAsked = state == CandumpStarting ? 1 : 0;
    bool dumpOn = false;
    while (!in.atEnd()) {
        const int kind = in.byte() % KindCount;
        const quint8 cut = in.byte();
        Response r;
        r.set_version(1);
        switch (kind) {
        case ParamAnswer: {
            auto *p = r.mutable_iotunersetinputparamresp();
            p->set_inputid(quint32(in.value()));
            p->set_paramid(quint32(in.value()));
            // Mostly a status the schema names, now and then any number.
            const quint8 status = in.byte();
            p->set_status(static_cast<IoTunerSetInputParamResp_InputSetStatus>(status < 0xf0 ? status % 5
                                                                                              : in.value()));
            // Ids past the largest int name no IO: told as the largest.
            const quint32 param = qMin<quint32>(p->paramid(), 2147483647u);
            const quint32 input = qMin<quint32>(p->inputid(), 2147483647u);
            b.expected << (p->status() == 0 ? QStringLiteral("parameter %1 of input %2 accepted").arg(param).arg(input)
                                            : QStringLiteral("parameter %1 of input %2 refused: %3")
                                                  .arg(param)
                                                  .arg(input)
                                                  .arg(int(p->status())));
            break;
        }
        case MapAnswer: {
            auto *m = r.mutable_maptunergetmap();
            // Mostly a map of the model's; now and then a tuner id at the
            // edges of the model's, or of none; from 0xf0 on, 65,536 plus a
            // map's own (the same id in its low 16 bits: no map of the model).
            const quint8 which = in.byte();
            m->set_mapid(which < 0xc0 && !tunerIds.isEmpty() ? quint32(tunerIds.at(which % tunerIds.size()))
                         : which < 0xe0                      ? edgeIds[which % (sizeof edgeIds / sizeof edgeIds[0])]
                         : which >= 0xf0 && !tunerIds.isEmpty()
                             ? 0x10000u + quint32(tunerIds.at(which % tunerIds.size()))
                             : which);
            // With the high bit of its X count, a map short of its last
            // value: no whole map, read nowhere. From 0x7d on (its low
            // seven bits) an axis holds one point under the most an axis
            // holds, the most, or one over (no map of the model then): its
            // points run from a first value by a step, its cells come from
            // a generator both seed. (Tens of thousands of cells, copied
            // and judged on their way: one map read in twenty, so that they
            // do not take most of the entry's time.)
            const quint8 nxByte = in.byte();
            const quint8 nyByte = in.byte();
            auto countOf = [](quint8 b) {
                return (b & 0x7f) >= 0x7d ? MostAxisPoints - 1 + ((b & 0x7f) - 0x7d) : 1 + b % 5;
            };
            const int nx = countOf(nxByte);
            const int ny = countOf(nyByte);
            const bool partial = nxByte & 0x80;
            const bool large = nx > 5 || ny > 5;
            QVector<int> x, y, values;
            auto axis = [&in, large](QVector<int> &points, int n) {
                if (!large) {
                    for (int i = 0; i < n; ++i)
                        points << in.value();
                    return;
                }
                const quint32 first = quint32(in.value());
                const quint32 step = 1 + in.byte();
                for (int i = 0; i < n; ++i)
                    points << int(first + quint32(i) * step);
            };
            axis(x, nx);
            axis(y, ny);
            if (!large) {
                for (int k = 0; k < nx * ny; ++k)
                    values << in.value();
            } else {
                quint32 state = quint32(in.value());
                values.reserve(nx * ny);
                for (int k = 0; k < nx * ny; ++k) {
                    state = state * 1103515245u + 12345u;
                    values << int(state ^ (state >> 15) * 2654435761u);
                }
            }
            for (int v : qAsConst(x))
                m->add_x(v);
            for (int v : qAsConst(y))
                m->add_y(v);
            for (int v : qAsConst(values))
                m->add_values(v);
            if (partial) {
                m->mutable_values()->RemoveLast();
                break;
            }
            // Tuner ids past the largest int name no map: told as the largest.
            b.expected << mapRead(int(qMin<quint32>(m->mapid(), 2147483647u)), x, y, values);
            // Unasked, it is the model's map of that tuner id: reloaded
            // whole, each cell at its point pair, within the map's limits.
            const map_id id = mapOfTunerId.value(m->mapid(), -1);
            if (readsTaken && b.maps.contains(id) && nx <= MostAxisPoints && ny <= MostAxisPoints) {
                const limits_i limits = model->map(id)->desc()->pointLimits();
                MapShown shown;
                shown.x = x;
                shown.y = y;
                for (int i = 0; i < nx; ++i)
                    for (int j = 0; j < ny; ++j)
                        shown.z << qBound(limits.min, values.at(j * nx + i), limits.max);
                b.maps[id] = shown;
            }
            break;
        }
        case LoggerAnswer: {
            auto *d = r.mutable_loggerdata();
            d->set_timestamp(in.value());
            d->set_seqno(quint32(in.value()));
            // The logger was asked for four channels.
            const int n = in.byte() % 6;
            QStringList values;
            for (int i = 0; i < n; ++i) {
                d->add_data(in.value());
                values << QString::number(d->data(i));
            }
            if (state == Logging && n == 4)
                b.expected << QStringLiteral("logger %1 %2: %3")
                                  .arg(d->timestamp())
                                  .arg(d->seqno())
                                  .arg(values.join(QLatin1Char(' ')));
            break;
        }
        case DumpStart:
            r.mutable_candumpstart();
            if (dumpStartsAsked > 0) {
                --dumpStartsAsked;
                dumpOn = true;
                b.expected << QStringLiteral("CAN dump start");
            }
            break;
        case DumpFrame: {
            auto *f = r.mutable_candump();
            f->set_canid(quint32(in.value()));
            f->set_timestamp(quint32(in.value()));
            f->set_msgid(quint32(in.value()));
            f->set_isextended(in.byte() & 1);
            f->set_data(in.bytes.mid(in.at, in.byte() % 9).toStdString());
            in.at += int(f->data().size());
            if (dumpOn)
                b.expected << QStringLiteral("CAN frame %1 %2 %3 %4 %5")
                                  .arg(f->canid())
                                  .arg(f->timestamp())
                                  .arg(f->msgid())
                                  .arg(f->isextended())
                                  .arg(QString::fromLatin1(QByteArray::fromStdString(f->data()).toHex()));
            break;
        }
        case DumpStop:
            r.mutable_candumpstop();
            dumpOn = false;
            b.expected << QStringLiteral("CAN dump stop");
            break;
        case AdaptationStart:
            r.mutable_calibrationstart();
            if (adaptationsAsked > 0) {
                --adaptationsAsked;
                ++b.adaptationsStarted;
            }
            break;
        case PongAnswer:
            r.mutable_pong()->set_seq_no(quint32(in.value()));
            b.expected << QStringLiteral("answer %1").arg(QString::fromStdString(r.ShortDebugString()));
            break;
        default:
            // Mostly a result the schema names, now and then any number.
            const quint8 code = in.byte();
            r.set_result(static_cast<CommandResult>(code < 0xf0 ? code % 8 : in.value()));
            b.expected << QStringLiteral("answer %1").arg(QString::fromStdString(r.ShortDebugString()));
            break;
        }
        const QByteArray frame = framed(r.SerializeAsString());
        const int at = cut % (frame.size() + 1);
        b.pieces << carry + frame.left(at);
        carry = frame.mid(at);
    }
    b.pieces << carry;
    return b;
}

// Every whole map read a stream of any bytes can hold: a frame beginning at
// any of its bytes (the link may find its frames anywhere after damaged
// bytes), each as the line the link gives it out as and as the map it
// makes of a model's map (cells bounded by that map's limits, applied when
// judged).
struct RawMapRead {
    quint32 mapId;
    QVector<int> x, y, values;
};

QList<RawMapRead> mapReadsIn(const QByteArray &stream)
{
    QList<RawMapRead> reads;
    for (int at = 0; stream.size() - at >= 4; ++at) {
        const auto *p = reinterpret_cast<const uchar *>(stream.constData() + at);
        const quint32 n = quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
        if (n > quint32(stream.size() - at - 4))
            continue;
        Response r;
        if (!r.ParseFromArray(stream.constData() + at + 4, int(n)) || !r.has_maptunergetmap())
            continue;
        const MapTunerGetMapResp &m = r.maptunergetmap();
        if (qint64(m.x_size()) * m.y_size() != m.values_size())
            continue;
        reads << RawMapRead{m.mapid(), QVector<int>(m.x().begin(), m.x().end()),
                            QVector<int>(m.y().begin(), m.y().end()),
                            QVector<int>(m.values().begin(), m.values().end())};
    }
    return reads;
}

// Of any bytes, the link gives out no map read the bytes do not hold whole,
// and the model's maps are each as they were or as one whole read of the
// bytes under its tuner id made it: the read's points, its cells within the
// map's limits, of no more than the most points an axis holds.
void judgeRawMapReads(const QByteArray &stream, const QStringList &out, MapData *model,
                      const QMap<map_id, MapShown> &atRest)
{
    const QList<RawMapRead> reads = mapReadsIn(stream);
    QSet<QString> lines;
    for (const RawMapRead &r : reads)
        lines.insert(mapRead(int(qMin<quint32>(r.mapId, 2147483647u)), r.x, r.y, r.values));
    for (const QString &line : out)
        if (line.startsWith(QLatin1String("map ")) && !lines.contains(line)) {
            std::fprintf(stderr, "given out: %s\n", qPrintable(line.left(2000)));
            FuzzSupport::fault("the link gave out a map read the GCU's bytes do not hold");
        }
    // Bytes that hold no map read: the lines above say that none was taken.
    // (Every map of the model, thousands of cells, read on each input would
    // take a third of the entry's time.)
    if (reads.isEmpty())
        return;
    for (map_id id : model->maps()) {
        const auto rest = atRest.constFind(id);
        if (rest != atRest.constEnd() && showsAs(model->map(id), *rest))
            continue;
        const MapShown now = mapShown(model->map(id));
        const MapDesc *desc = model->map(id)->desc();
        bool made = false;
        for (const RawMapRead &r : reads) {
            if (!desc || r.mapId != desc->tunerId || r.x.size() > MostAxisPoints || r.y.size() > MostAxisPoints
                || r.x.isEmpty() || r.y.isEmpty())
                continue;
            const limits_i limits = desc->pointLimits();
            MapShown shown;
            shown.x = r.x;
            shown.y = r.y;
            for (int i = 0; i < r.x.size(); ++i)
                for (int j = 0; j < r.y.size(); ++j)
                    shown.z << qBound(limits.min, r.values.at(j * r.x.size() + i), limits.max);
            if (shown == now) {
                made = true;
                break;
            }
        }
        if (!made) {
            std::fprintf(stderr, "map %d changed: %d x %d points\n", int(id), now.x.size(), now.y.size());
            FuzzSupport::fault("a model's map holds what no whole map read of the GCU's bytes said");
        }
    }
}

// The requests the suite wrote, by kind.
QMap<int, int> requestsWritten(const QByteArray &bytes)
{
    QMap<int, int> kinds;
    int at = 0;
    while (bytes.size() - at >= 4) {
        const auto *p = reinterpret_cast<const uchar *>(bytes.constData() + at);
        const quint32 n = quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
        if (n > quint32(bytes.size() - at - 4))
            break;
        Command c;
        if (c.ParseFromArray(bytes.constData() + at + 4, int(n)))
            ++kinds[int(c.req_case())];
        at += 4 + int(n);
    }
    return kinds;
}

} // namespace

namespace {

// The largest frame the link takes, stated here apart from the framing's
// own constant.
constexpr quint32 LargestFrame = 4u * 1024u * 1024u;
// Behind a tag a mutation breaks, so that the fuzzer does not keep sending
// megabytes; replayed from the test fixtures (crashes/serial/frame-limit-*).
const QByteArray FrameLimitTag = QByteArrayLiteral("\xfd" "a GCU frame at the link's limit");

// A pong whose frame is `size` bytes long, the rest of it a field nobody
// knows.
std::string pongOfSize(quint32 size, quint32 seq)
{
    Response r;
    r.set_version(1);
    r.mutable_pong()->set_seq_no(seq);
    std::string padding;
    for (int pass = 0; pass < 3; ++pass) {
        Response padded = r;
        padded.GetReflection()->MutableUnknownFields(&padded)->AddLengthDelimited(1000, padding);
        const size_t now = padded.ByteSizeLong();
        if (now == size)
            return padded.SerializeAsString();
        padding.resize(padding.size() + size - now, 'p');
    }
    Response padded = r;
    padded.GetReflection()->MutableUnknownFields(&padded)->AddLengthDelimited(1000, padding);
    return padded.SerializeAsString();
}

} // namespace

void fuzzSerialLink(const QByteArray &input)
{
    if (input.isEmpty())
        return;
    Link &l = theLink();
    CommService &link = l.link;
    // The input FrameLimitTag and one byte: a GCU frame a byte under the largest the
    // link takes, of that size, or a byte over it, in pieces, then a small
    // pong: up to the largest, both come out of the link as sent; over it,
    // the link gives up on the stream (its lengths cannot be trusted any
    // more) and nothing of it or after it comes out.
    const int large = input.size() == FrameLimitTag.size() + 1 && input.startsWith(FrameLimitTag)
                          ? 1 + uchar(input.at(input.size() - 1)) % 3
                          : 0;
    const bool built = !large && uchar(input.at(0)) & 0x40;
    int state = large ? int(Idle) : (uchar(input.at(0)) & 0x3f) % LinkStateCount;
    if (built && (state == AwaitingFirmwareId || state == UploadRunning))
        state = Idle;
    l.out.clear();
    l.written.clear();
    l.windowEvents.adaptationsStarted = 0;
    if (built)
        link.setDomainLogic(l.model.mapData(), &l.logger);
    l.open();
    // The GCU in step with the link: its answer to the ping the link opened
    // with (with the first byte's high bit set, not yet: what comes is then
    // what a GCU owed an ended link).
    if (built || large || uchar(input.at(0)) < 0x80) {
        Response pong;
        pong.set_version(1);
        pong.mutable_pong()->set_seq_no(link.linkStartPing());
        link.receiveBytes(frameOf(pong));
    }
    if (state != AwaitingFirmwareId)
        link.receiveBytes(l.firmwareId);

    std::unique_ptr<ProcedureSendConfig> upload;
    switch (state) {
    case DownloadPending:
        link.downloadConfiguration();
        break;
    case Logging:
        link.startLogger({1, 2, 3, 4});
        break;
    case CandumpStarting:
        link.sendCandumpStart();
        break;
    case AdaptationStarting: {
        QEvent start(CustomEvent::type(CustomEvent::CalibrationStartOutputs));
        QCoreApplication::sendEvent(&link, &start);
        break;
    }
    case UploadRunning:
        upload = std::make_unique<ProcedureSendConfig>(std::string("\x04\0\0\0tmpl", 8),
                                                       std::string("\x04\0\0\0user", 8), &link);
        break;
    default:
        break;
    }

    if (large) {
        const quint32 size = LargestFrame - 2 + quint32(large);
        const std::string payload = pongOfSize(size, 0x5a5a5a5au);
        if (payload.size() != size)
            FuzzSupport::fault("the harness could not make a frame of the size it meant");
        const QByteArray frame = framed(payload);
        for (int at = 0; at < frame.size(); at += 65536)
            link.receiveBytes(frame.mid(at, 65536));
        Response small;
        small.set_version(1);
        small.mutable_pong()->set_seq_no(7);
        // (Once the link gave up, the port is closed: nothing more arrives.)
        FuzzSupport::drainEvents();
        if (size <= LargestFrame)
            link.receiveBytes(frameOf(small));
        FuzzSupport::drainEvents();
        QStringList expected;
        if (size <= LargestFrame)
            expected << QStringLiteral("answer of %1 bytes, pong %2").arg(size).arg(0x5a5a5a5au)
                     << QStringLiteral("answer %1").arg(QString::fromStdString(small.ShortDebugString()));
        if (l.out != expected) {
            std::fprintf(stderr, "a frame of %u bytes: %d answers expected, %d came out\n", size,
                         int(expected.size()), int(l.out.size()));
            FuzzSupport::fault(size <= LargestFrame ? "a GCU frame no larger than the link takes did not come out whole"
                                                    : "a GCU frame larger than the link takes was read");
        }
    } else if (built) {
        const Built answers = buildAnswers(Bytes{input, 1}, state, l.model.mapData(), l.mapsAtRest);
        for (const QByteArray &piece : answers.pieces)
            link.receiveBytes(piece);
        FuzzSupport::drainEvents();
        for (int i = 0; i < qMax(answers.expected.size(), l.out.size()); ++i) {
            if (answers.expected.value(i) != l.out.value(i)) {
                std::fprintf(stderr, "sent:     %s\nreceived: %s\n", qPrintable(answers.expected.value(i)),
                             qPrintable(l.out.value(i)));
                FuzzSupport::fault("an answer of the GCU came out of the link other than it was sent");
            }
        }
        MapData *model = l.model.mapData();
        for (auto it = answers.maps.constBegin(); it != answers.maps.constEnd(); ++it) {
            const MapConfGuiIF *map = model->map(it.key());
            if (map && showsAs(map, it.value()))
                continue;
            auto join = [](const QVector<int> &list) {
                QStringList parts;
                for (int v : list)
                    parts << QString::number(v);
                return parts.join(QLatin1Char(' '));
            };
            const MapShown &was = it.value();
            const MapShown is = map ? mapShown(map) : MapShown();
            std::fprintf(stderr, "map %d expected: x %s y %s cells %s\nholds: x %s y %s cells %s\n", int(it.key()),
                         qPrintable(join(was.x)), qPrintable(join(was.y)), qPrintable(join(was.z)),
                         qPrintable(join(is.x)), qPrintable(join(is.y)), qPrintable(join(is.z)));
            FuzzSupport::fault("a map read of the GCU left the model's maps other than it sent");
        }
        if (l.windowEvents.adaptationsStarted != answers.adaptationsStarted) {
            std::fprintf(stderr, "adaptation starts asked and answered: %d, told: %d\n", answers.adaptationsStarted,
                         l.windowEvents.adaptationsStarted);
            FuzzSupport::fault("an adaptation start answered other than the user asked for");
        }
    } else {
        QByteArray stream;
        for (const QByteArray &piece : FuzzSupport::splitParts(input.mid(1))) {
            link.receiveBytes(piece);
            stream += piece;
        }
        FuzzSupport::drainEvents();
        judgeRawMapReads(stream, l.out, l.model.mapData(), l.mapsAtRest);
    }

    upload.reset();
    link.stopLogger();
    // Everything written so far reaches the GCU's end before the link closes:
    // the port holds none of it, and the terminal none the GCU has not read.
    FuzzSupport::drainEvents();
    QElapsedTimer clock;
    clock.start();
    while (link.bytesWaiting() > 0 || l.gcu.waitForHostBytes(0)) {
        if (clock.elapsed() > 5000)
            FuzzSupport::fault("what the link wrote never reached the GCU");
        l.gcu.waitForHostBytes(1);
        FuzzSupport::drainEvents();
    }
    // Answers of any bytes may end the link before what was asked is
    // written; answers in step leave it open.
    const QMap<int, int> requests = requestsWritten(l.written);
    auto wrongCount = [built](int written, int asked) { return built ? written != asked : written > asked; };
    if (wrongCount(requests.value(Command::kCandumpStart), state == CandumpStarting ? 1 : 0))
        FuzzSupport::fault("the link wrote a CAN dump start other than the user asked for");
    if (wrongCount(requests.value(Command::kLoggerStart), state == Logging ? 1 : 0))
        FuzzSupport::fault("the link wrote a logger start other than the user asked for");
    if (wrongCount(requests.value(Command::kCalibrationStart), state == AdaptationStarting ? 1 : 0))
        FuzzSupport::fault("the link wrote an adaptation start other than the user asked for");
    link.disconnectFromGcu();
    FuzzSupport::drainEvents();
    if (built)
        link.setDomainLogic(l.model.mapData(), l.model.logger());
    // The process as the input found it: the model's maps as they were,
    // nothing kept of what the input saw (what the GCU owes is dropped by
    // the next link's opening).
    l.restoreMaps();
    l.out.clear();
    l.written.clear();
    FuzzSupport::drainEvents();
    // Logs and CAN dumps the answers started, in the scratch home folder.
    QDir home(FuzzSupport::scratchHome());
    if (!home.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        home.removeRecursively();
        QDir().mkpath(home.path());
    }
}

QList<QByteArray> serialLinkSeeds()
{
    // Every kind of answer once, empty, in every state; and one stream of all
    // of them cut at odd places.
    QList<QByteArray> frames;
    const google::protobuf::OneofDescriptor *kinds = Response::descriptor()->FindOneofByName("resp");
    for (int i = 0; kinds && i < kinds->field_count(); ++i) {
        Response r;
        r.set_version(1);
        const google::protobuf::FieldDescriptor *kind = kinds->field(i);
        if (kind->cpp_type() == google::protobuf::FieldDescriptor::CPPTYPE_MESSAGE)
            r.GetReflection()->MutableMessage(&r, kind);
        else if (kind->cpp_type() == google::protobuf::FieldDescriptor::CPPTYPE_ENUM)
            r.GetReflection()->SetEnumValue(&r, kind, 0);
        else
            continue;
        frames << frameOf(r);
    }
    QList<QByteArray> seeds;
    for (int state = 0; state < LinkStateCount; ++state)
        seeds << (QByteArray(1, char(state)) + FuzzSupport::joinParts(frames));
    const QByteArray stream = frames.join();
    QList<QByteArray> pieces;
    for (int at = 0; at < stream.size(); at += 7)
        pieces << stream.mid(at, 7);
    seeds << (QByteArray(1, char(Idle)) + FuzzSupport::joinParts(pieces));
    // Map reads of any bytes under each map's tuner id plus 65,536, between
    // reads of the map's own id: only those of its own id reach a map.
    {
        QByteArray reads;
        MapData *maps = theLink().model.mapData();
        for (map_id id : maps->maps()) {
            const MapDesc *desc = maps->map(id)->desc();
            if (!desc || desc->tunerId == 0 || reads.size() > 600)
                continue;
            for (quint32 tunerId : {0x10000u + desc->tunerId, desc->tunerId, 0x10000u + desc->tunerId}) {
                Response r;
                r.set_version(1);
                auto *m = r.mutable_maptunergetmap();
                m->set_mapid(tunerId);
                m->add_x(int(tunerId % 97)), m->add_x(int(tunerId % 97) + 3), m->add_y(-5);
                m->add_values(int(tunerId)), m->add_values(-int(tunerId));
                reads += frameOf(r);
            }
        }
        seeds << (QByteArray(1, char(Idle)) + FuzzSupport::joinParts({reads.left(300), reads.mid(300)}));
    }
    // (Frames at the largest the link takes, a byte under and a byte over,
    // are no seeds: megabytes on every run of the entry. They are replayed
    // on every test run from tests/fuzz/crashes/serial/.)
    // Answers the harness builds (0x40 | state; kind, cut, values), cut
    // inside their lengths and bodies: every kind with values that differ
    // from their neighbours', and a CAN dump start in every state (asked for
    // only in one).
    QByteArray program;
    auto put = [&program](std::initializer_list<int> bytes) {
        for (int b : bytes)
            program.append(char(b));
    };
    // A value of 32 bits as the harness reads it, most significant byte first.
    auto v = [&program](quint32 value) {
        for (int i = 3; i >= 0; --i)
            program.append(char((value >> (8 * i)) & 0xff));
    };
    put({ParamAnswer, 2});
    v(7), v(3), put({0});
    put({ParamAnswer, 9});
    v(0xfffffffeu), v(0x80000000u), put({0xf3}), v(0x7fffffffu);
    put({MapAnswer, 5, 9, 1, 2});
    v(10), v(20), v(257), v(258), v(259), v(1), v(2), v(3), v(4), v(0xfffffffbu), v(6);
    put({LoggerAnswer, 1});
    v(0xffffff2cu), v(0x80000007u), put({4}), v(11), v(12), v(0xfffffff3u), v(14);
    put({LoggerAnswer, 6});
    v(65536 + 45), v(8), put({3}), v(21), v(22), v(23);
    // CAN frames of any bus, a time past 16 bits and at the 32-bit edges,
    // ids of 29 bits and past them.
    put({DumpStart, 3, DumpFrame, 4});
    v(0x12), v(65536), v(0x1fffffffu), put({1, 3, 0xaa, 0xbb, 0xcc});
    put({DumpFrame, 0});
    v(0x80000001u), v(0xffffffffu), v(0x80000000u), put({1, 1, 0});
    put({PongAnswer, 2});
    v(0xfffffff9u);
    put({ResultAnswer, 1, 3, DumpStop, 0, DumpFrame, 3});
    v(0x14), v(0x7fffffffu), v(2), put({1, 1, 0xdd});
    put({DumpStart, 1, DumpFrame, 2});
    v(0x15), v(0x80000000u), v(0xffffffffu), put({0, 0});
    put({ResultAnswer, 4, 0xf1});
    v(0x80000000u);
    // Two reads of one of the model's maps, the second of another grid,
    // with a cell past its limits; one of a tuner id no map has.
    put({MapAnswer, 3, 2, 2, 1});
    v(5), v(6), v(7), v(1), v(2), v(3), v(4), v(5), v(6), v(7), v(8);
    put({MapAnswer, 8, 2, 0, 1});
    v(8), v(9), v(10), v(0x70fffffeu), v(0x80000000u);
    put({MapAnswer, 1, 0xd0, 0, 0});
    v(1), v(1), v(1);
    // Reads under tuner ids past the model's own: one past its highest,
    // the largest of 31 bits, the largest of 32.
    put({MapAnswer, 2, 0xc6, 1, 0});
    v(3), v(4), v(5), v(6), v(7);
    put({MapAnswer, 0, 0xc8, 0, 0});
    v(8), v(9), v(10);
    put({MapAnswer, 3, 0xcb, 0, 1});
    v(11), v(12), v(13), v(14), v(15);
    // Reads under 65,536 plus a map's own tuner id: no map of the model.
    put({MapAnswer, 1, 0xf2, 1, 1});
    v(21), v(22), v(23), v(24), v(0x7ffffff0u), v(0x80000010u), v(25), v(26);
    put({MapAnswer, 6, 0xf7, 2, 0});
    v(31), v(32), v(33), v(34), v(35), v(36), v(37);
    put({MapAnswer, 4, 2, 0x83, 0});
    v(2), v(3), v(4), v(7), v(8);
    // Reads of the most points an axis holds: 256 by 3 and 3 by 255 of the
    // model's maps, and 257 by 1, one more than any map holds. (Both axes
    // that long, tens of thousands of cells, are the fuzzer's to draw now
    // and then: a seed of them would slow every run of the entry.)
    put({MapAnswer, 11, 2, 0x7e, 2});
    v(0xfffffff0u), put({3}), v(100), put({7}), v(12345);
    put({MapAnswer, 5, 3, 2, 0x7d});
    v(0), put({1}), v(0x7fffff00u), put({1}), v(777);
    put({MapAnswer, 2, 2, 0x7f, 0});
    v(5), put({2}), v(9), put({1}), v(4242);
    put({AdaptationStart, 2, AdaptationStart, 1});
    for (int state : {Idle, DownloadPending, Logging, CandumpStarting, AdaptationStarting})
        seeds << (QByteArray(1, char(0x40 | state)) + program);
    return seeds;
}
