/*
 * Drives a CommService against a simulated GCU and records what it sends out. LinkFixture starts
 * the simulator, publishes its port in the environment and only then creates the link, with event
 * recorders as its parent and GUI. A test puts events in through connectLink() and send(), waits
 * with the event loop running, and then reads the recorders, the stored messages or the
 * simulator's transcript. The fake map model and logger keep copies of what they are given; the
 * constructor does not attach them to the link. Connection state in AppManager is shared by the
 * whole process, so the fixture resets it at both ends.
 */
#pragma once

// Shared pieces of the link tests: the simulator on a pseudo-terminal, the
// link pointed at it through SUITE_TEST_PORTS, and recording stand-ins for
// the objects that receive the link's answers.

#include "WaitBound.h"
#include "GcuSimulator.h"

#include "app/ui/AppManager.h"
#include "comm/CommService.h"
#include "comm/Events.h"
#include "comm/LinkInterfaces.h"

#include "Config.pb.h"
#include "MapConfig.pb.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

// Records the suite's own events delivered to it, with a copy of what they carry.
class EventRecorder : public QObject
{
    Q_OBJECT
public:
    // The event object belongs to its sender or the event queue and is gone after delivery, so the
    // entry keeps serialized bytes instead of a pointer.
    struct Entry {
        int type;
        std::string payload; // serialized payload of the event classes
        QVector<uint> ids;
    };
    QList<Entry> entries;

    // Oldest first, in order of delivery, so a test can compare a whole sequence of events.
    QList<int> types() const
    {
        QList<int> t;
        for (const Entry &e : entries)
            t << e.type;
        return t;
    }
    int count(int type) const { return types().count(type); }
    // Searches from the newest entry back and returns null if the type never arrived. The pointer
    // leads into entries, so do not keep it while more events may be recorded.
    const Entry *last(int type) const
    {
        for (int i = entries.size() - 1; i >= 0; --i)
            if (entries.at(i).type == type)
                return &entries.at(i);
        return nullptr;
    }

    bool event(QEvent *e) override
    {
        const int t = int(e->type());
        // Queued slot calls, timers and deferred deletion reach a QObject as events too; they must
        // go on to the base class or they would stop working.
        if (t < CustomEvent::First)
            return QObject::event(e);
        Entry entry{t, {}, {}};
        // The type number is all that tells which class the event has. Each cast relies on the
        // sender pairing number and class in the same way.
        switch (t) {
        case CustomEvent::MapModifyResponse:
            entry.payload = static_cast<EventMapModifyResponse *>(e)->payload.SerializeAsString();
            break;
        case CustomEvent::MapTunerLastGetValueResp:
            entry.payload = static_cast<EventMapTunerLastGetValueResp *>(e)->payload.SerializeAsString();
            break;
        case CustomEvent::GcuReadConfigResp:
            entry.payload = static_cast<EventGcuReadConfigResp *>(e)->payload.SerializeAsString();
            break;
        case CustomEvent::FaultCountResp:
            entry.payload = static_cast<EventFaultCountResp *>(e)->payload.SerializeAsString();
            break;
        case CustomEvent::FaultGetFaultsResp:
            entry.payload = static_cast<EventFaultGetFaultsResp *>(e)->payload.SerializeAsString();
            break;
        case CustomEvent::CalibrationStatusResp:
            entry.payload = static_cast<EventCalibrationStatusResp *>(e)->payload.SerializeAsString();
            break;
        // Other suite events are recorded by type alone, with an empty payload.
        default:
            break;
        }
        entries << entry;
        return true;
    }
};

// The map model as the link sees it.
class FakeMapData : public EventRecorder, public MapDataLinkIF
{
    Q_OBJECT
public:
    QVector<uint> visible;
    QMap<int, int> tunerIdOfMap; // map id -> tuner id
    struct LiveRead {
        QVector<int> x, y, values;
        int mapId;
    };
    QList<LiveRead> liveReads;

    // Events for the map model come back to this object and land in the inherited entries list.
    QObject *linkEventTarget() override { return this; }
    // Searches by value in ascending map id, so if maps 3 and 5 both have tuner id 6, the answer
    // is 3. Gives -1 if no map matches.
    int getMapIdFromProtoId(int tunerId) const override
    {
        for (auto it = tunerIdOfMap.cbegin(); it != tunerIdOfMap.cend(); ++it)
            if (it.value() == tunerId)
                return it.key();
        return -1;
    }
    // The explicit -1 matters: without it value() would return 0 for an unknown map, which could
    // pass for an id.
    int getProtoIdFromMapId(int mapId) override { return tunerIdOfMap.value(mapId, -1); }
    QVector<uint> getVisibleMapProtobufIds() const override { return visible; }
    void newDataForLiveReadMap(const int *x, int xCount, const int *y, int yCount, const int *values,
                               int valuesCount, int mapId) override
    {
        // The arrays belong to the caller, so the elements are copied out; a count of 0 leaves an
        // empty list.
        LiveRead r;
        for (int i = 0; i < xCount; ++i)
            r.x << x[i];
        for (int i = 0; i < yCount; ++i)
            r.y << y[i];
        for (int i = 0; i < valuesCount; ++i)
            r.values << values[i];
        r.mapId = mapId;
        liveReads << r;
    }
};

class FakeLogger : public QObject, public LoggerLinkIF
{
    Q_OBJECT
public:
    struct Sample {
        uint timestamp, seqNo;
        QVector<int> data;
    };
    QList<Sample> samples;
    // Start, stop and frames share one list, so their relative order can be checked. Bus 1, time
    // -1, message 0x7e8, not extended, bytes 01 AB reads "1 4294967295 7e8 0 01ab".
    QStringList canLog;

    void logReceived(uint timestamp, uint seqNo, RepeatedInt_t loggerData) override
    {
        Sample s{timestamp, seqNo, {}};
        for (int v : loggerData)
            s.data << v;
        samples << s;
    }
    void candumpStart() override { canLog << QStringLiteral("start"); }
    void candumpStop() override { canLog << QStringLiteral("stop"); }
    void candump(int canId, int timestamp, int msgId, bool isExtended, const std::string &data) override
    {
        // The GCU's time is unsigned: shown as it sent it.
        canLog << QStringLiteral("%1 %2 %3 %4 %5")
                      .arg(canId)
                      .arg(quint32(timestamp))
                      .arg(msgId, 0, 16)
                      .arg(isExtended)
                      .arg(QString::fromLatin1(QByteArray::fromStdString(data).toHex()));
    }

signals:
    void requestLoggerStart(QList<int> channels);
    void requestLoggerStop();
};

// Configuration images as the application core builds them.
inline std::string configImage(const QString &description, int mapTunerId = 6, bool trailingChecksum = false)
{
    ConfigData config;
    config.set_devicedescription(description.toStdString());
    Driver *driver = config.add_drivers();
    driver->set_type(4);
    driver->set_guiconfig("&guiv=1.1.4");
    Map3D m;
    for (int v : {0, 1000, 2000})
        m.add_x(v);
    for (int v : {-40, 90})
        m.add_y(v);
    // Three x points by two y points need six values. Negative and large numbers are included so
    // that more than small positive ones pass through the encoding.
    for (int v : {1, 2, 3, -4, -5, 1000000})
        m.add_values(v);
    Map *map = config.add_maps();
    map->set_id(uint32_t(mapTunerId));
    map->set_maptunerid(mapTunerId);
    // The map's config field holds a message serialized on its own, so m must be complete by this
    // point.
    map->set_config(m.SerializeAsString());
    std::string bytes = config.SerializeAsString();
    // The length can only be put in front once the message is serialized. The four bytes below are
    // appended afterwards and so are not counted in it; they are fixed, not computed from the
    // image.
    CommService::prependLength(&bytes);
    if (trailingChecksum)
        bytes += std::string("\xDE\xAD\xBE\xEF", 4);
    return bytes;
}

struct Message {
    CommService::MessageLevel level;
    QString title;
    QString text;
    QString detail;
};

// The link with its parent (the application core's place), a main window
// stand-in, fake models, and one simulator.
class LinkFixture
{
public:
    EventRecorder parent;
    EventRecorder gui;
    FakeMapData mapData;
    FakeLogger logger;
    GcuSimulator sim;
    CommService *comm = nullptr;
    // Messages are kept in full and in order, whereas statusTexts holds only the latest text for
    // each box.
    QList<Message> messages;
    QMap<int, QString> statusTexts;

    LinkFixture()
    {
        AppManager::st.gcuConnected = false;
        AppManager::st.liveTuningEnabled = false;
        AppManager::st.connectedGcuSerial.clear();
        QString error;
        // A constructor cannot report a failed test by returning, so the program is aborted
        // instead.
        if (!sim.start(&error))
            qFatal("cannot start the simulator: %s", qPrintable(error));
        usePorts(QStringLiteral("%1,04d8,eef0,SIM0001").arg(sim.portPath()));
        comm = new CommService(&parent);
        comm->setGui(&gui);
        // With comm as the context object, the connections end when it is deleted, so the lambdas
        // cannot run on a fixture that is already gone.
        QObject::connect(comm, &CommService::userMessage, comm,
                         [this](CommService::MessageLevel level, const QString &title, const QString &text,
                                const QString &detail) { messages << Message{level, title, text, detail}; });
        QObject::connect(comm, &CommService::statusTextChanged, comm,
                         [this](int box, const QString &text) { statusTexts[box] = text; });
    }
    ~LinkFixture()
    {
        // Deleted here, while the recorders and the simulator still exist. Deleting a child also
        // removes it from its parent, so the destructor of parent does not delete it again.
        delete comm;
        qunsetenv(SystemPortEnumerator::TestPortsVariable);
        AppManager::st.gcuConnected = false;
        AppManager::st.liveTuningEnabled = false;
    }

    // Replaces the list for the whole process; the destructor removes the variable again.
    static void usePorts(const QString &spec) { qputenv(SystemPortEnumerator::TestPortsVariable, spec.toUtf8()); }

    // Connect as the main window does and wait for the firmware check.
    bool connectLink()
    {
        QEvent e(CustomEvent::type(CustomEvent::Connect));
        QCoreApplication::sendEvent(comm, &e);
        // sendEvent() returns once the event is handled, but the link may still be connecting, so
        // this runs the event loop until state 2 is reached. Returns false on timeout, which the
        // caller has to check.
        return QTest::qWaitFor([this] { return comm->linkState() == 2; }, WaitBound::ms(30000));
    }

    // Sends a bare QEvent that carries nothing but its type. Do not use it for types whose handler
    // casts to an event class with a payload.
    void send(int type)
    {
        QEvent e(CustomEvent::type(CustomEvent::Type(type)));
        QCoreApplication::sendEvent(comm, &e);
    }

    // Waits until the simulator has received `n` commands in all.
    bool waitForCommands(int n, int timeoutMs = 3000)
    {
        // Counts from the simulator's start, not from the previous call: with 5 commands already
        // received, waiting for one more means passing 6.
        return QTest::qWaitFor([&] { return sim.transcript().size() >= n; }, WaitBound::ms(timeoutMs));
    }

    QStringList messageTexts() const
    {
        QStringList t;
        for (const Message &m : messages)
            t << m.text;
        return t;
    }
};
