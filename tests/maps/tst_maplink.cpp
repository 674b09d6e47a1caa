// The map model on the real GCU link: a cell write leaves as a request, the
// GCU's answers come back through the link's routing and reach the map.
#include "MapModelFixture.h"

#include "app/ui/AppManager.h"
#include "comm/CommService.h"
#include "comm/Events.h"

#include "commands.pb.h"

namespace {

// Drives a MapData through a real CommService with no GCU attached: a test builds a Response,
// turns it into bytes here and hands them to dispatchMessage() as if they had come in. Writes
// leave as events posted to comm, and the answers to a write or a last-value request wait as
// events for data, so a test flushes the queue of the receiving object before it looks at the
// result. The live read answer shows in the map without such a flush.
QByteArray bytesOf(const Response& response)
{
    const std::string bytes = response.SerializeAsString();
    return QByteArray(bytes.data(), int(bytes.size()));
}

} // namespace

class TestMapLink : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void writeAcknowledgedThroughTheLink();
    void refusedWriteKeepsTheCell();
    void liveReadThroughTheLink();
    void lastUsedPointThroughTheLink();

private:
    // Declared by dependence, as data is given pointers into model and to comm: members are
    // destroyed in reverse order, so data goes first, which is the order cleanup() keeps too.
    std::unique_ptr<MapModel> model;
    std::unique_ptr<CommService> comm;
    std::unique_ptr<MapData> data;
};

void TestMapLink::init()
{
    // Set before the maps are built, so that they follow the link from the start and setZ() waits
    // for an answer.
    AppManager::st.setGcuConnected(true);
    model = std::make_unique<MapModel>();
    comm = std::make_unique<CommService>();
    data = std::make_unique<MapData>(model->dictionary.get(), nullptr, nullptr, model->dictionary->axesDictionary,
                                     &model->view, comm.get());
    comm->setDomainLogic(data.get(), nullptr);
}

void TestMapLink::cleanup()
{
    // comm was given a bare pointer to data in init(), so it is cleared before data is destroyed.
    comm->setDomainLogic(nullptr, nullptr);
    data.reset();
    comm.reset();
    model.reset();
    AppManager::st.setGcuConnected(false);
}

void TestMapLink::writeAcknowledgedThroughTheLink()
{
    MapConf* plain = data->mapConf(MapModel::Plain);
    DebugLines debug;
    plain->setZ(1, 1, 500);
    QCoreApplication::sendPostedEvents(comm.get());
    QCOMPARE(debug.count("CommService: EventMapModified( 7 1 1 500 )"), 1);
    QCOMPARE(plain->getZ(1, 1), 0);

    Response answer;
    // The answer names the cell but no value: the 500 that lands in the map comes from the write
    // waiting in the queue.
    auto* ack = answer.mutable_maptunersetmapvalue();
    ack->set_mapid(7);
    ack->set_x(1);
    ack->set_y(1);
    ack->set_result(mapTunerOk);
    comm->dispatchMessage(bytesOf(answer));
    QCoreApplication::sendPostedEvents(data.get());
    QCOMPARE(plain->getZ(1, 1), 500);
}

void TestMapLink::refusedWriteKeepsTheCell()
{
    MapConf* plain = data->mapConf(MapModel::Plain);
    plain->setZ(0, 0, 9);
    QCoreApplication::sendPostedEvents(comm.get());

    Response answer;
    // x and y are left unset and read as 0, which names the cell (0, 0) written above.
    auto* refusal = answer.mutable_maptunersetmapvalue();
    refusal->set_mapid(7);
    refusal->set_result(mapTunerWrongValue);
    comm->dispatchMessage(bytesOf(answer));
    QCoreApplication::sendPostedEvents(data.get());
    QCOMPARE(plain->getZ(0, 0), 0);
    // The refused write leaves the queue, and the map's view hears of it.
    QCOMPARE(plain->tunerQueue().queue.size(), 0);
    QCOMPARE(model->view.count("refused"), 1);
}

void TestMapLink::liveReadThroughTheLink()
{
    MapConf* gear = data->mapConf(MapModel::Gear);
    gear->requestStartLiveReadValues();
    QCOMPARE(comm->liveReadMapIds(), QList<int>{MapModel::Gear});

    Response answer;
    auto* read = answer.mutable_maptunergetmap();
    // Answers carry the tuner id, 9, while comm lists the map by its map id.
    read->set_mapid(9);
    read->add_x(4);
    read->add_x(6);
    read->add_y(1);
    read->add_values(-3);
    read->add_values(3);
    comm->dispatchMessage(bytesOf(answer));
    QCOMPARE(MapModel::xs(gear), (QList<int>{4, 6}));
    QCOMPARE(MapModel::ys(gear), QList<int>{1});
    QCOMPARE(MapModel::zs(gear), (QList<int>{-3, 3}));

    // An empty answer does not wipe the map.
    Response empty;
    empty.mutable_maptunergetmap()->set_mapid(9);
    comm->dispatchMessage(bytesOf(empty));
    QCOMPARE(MapModel::zs(gear), (QList<int>{-3, 3}));

    gear->requestStopLiveReadValues();
    QVERIFY(comm->liveReadMapIds().isEmpty());
}

void TestMapLink::lastUsedPointThroughTheLink()
{
    // Asked for the maps shown, as the live map polling does.
    QCoreApplication::postEvent(comm.get(), new EventMapTunerLastGetValueReq({6}));
    QCoreApplication::sendPostedEvents(comm.get());
    Response answer;
    auto* last = answer.mutable_maptunergetlastgetvalue();
    last->set_mapid(6);  // the custom map
    last->set_x(11);
    last->set_y(190);
    last->set_value(77);
    comm->dispatchMessage(bytesOf(answer));
    QCoreApplication::sendPostedEvents(data.get());
    QCOMPARE(model->view.names(), QStringList{"lastUsed"});
    QCOMPARE(model->view.calls.first().id, int(MapModel::Custom));
    // The answer gives axis values, not indexes: 11 lies nearest to the X point 10, which has
    // index 1.
    QCOMPARE(model->view.lastUsed.xIdx, 1);
    QCOMPARE(model->view.lastUsed.yIdx, 1);
    QCOMPARE(model->view.lastUsed.value, 77);
}

QTEST_GUILESS_MAIN(TestMapLink)
#include "tst_maplink.moc"
// The fixture's meta-object code, compiled here rather than in a file of its own.
#include "moc_MapTestSupport.cpp"
