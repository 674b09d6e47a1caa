// Live tuning: queued writes and their acknowledgements, live reads of a
// whole map and the point the GCU used last.
#include "MapModelFixture.h"

#include "app/ui/AppManager.h"

#include <climits>

namespace {

QList<int> zeros(int n)
{
    return QVector<int>(n, 0).toList();
}

} // namespace

class TestMapLiveTuning : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void writeWaitsForAcknowledgement();
    void eachAnswerSettlesItsOwnWrite();
    void valueAskedAgainWhileUnansweredIsSentOnce();
    void acknowledgementAppliesOnlyItsCell();
    void acknowledgementsOutOfOrder();
    void refusedWriteIsNeverApplied();
    void refusalIsReportedAndDropsItsWrite();
    void liveTuningOffAppliesAtOnce();
    void largestIntIsAValue();
    void mapWithoutTunerIdStaysLocal();
    void strayAcknowledgements();
    void liveRead_data();
    void liveRead();
    void lastUsedPoint();
    void liveReadRequests();

private:
    // Posts a map-value answer (accepted unless told) to the map model and runs it.
    void acknowledge(unsigned tunerId, unsigned x, unsigned y, MapTunerCommandResult result = mapTunerOk);
    int queued(map_id id) const { return model->map(id)->tunerQueue().queue.size(); }

    std::unique_ptr<MapModel> model;
};

void TestMapLiveTuning::init()
{
    // Built while live tuning is on: every map follows the link from the start.
    AppManager::st.setGcuConnected(true);
    QVERIFY(AppManager::st.liveTuningEnabled);
    model = std::make_unique<MapModel>();
    for (map_id id : model->data->maps())
        QVERIFY(model->map(id)->liveTuningEnabled());
}

void TestMapLiveTuning::cleanup()
{
    model.reset();
    AppManager::st.setGcuConnected(false);
}

void TestMapLiveTuning::acknowledge(unsigned tunerId, unsigned x, unsigned y, MapTunerCommandResult result)
{
    MapTunerSetMapValueResp answer;
    answer.set_mapid(tunerId);
    answer.set_x(x);
    answer.set_y(y);
    answer.set_result(result);
    QCoreApplication::postEvent(model->data.get(), new EventMapModifyResponse(answer));
    QCoreApplication::sendPostedEvents(model->data.get());
}

void TestMapLiveTuning::writeWaitsForAcknowledgement()
{
    MapConf* plain = model->map(MapModel::Plain);
    plain->setZ(1, 2, 2000);
    QCOMPARE(plain->getZ(1, 2), 0);
    QCOMPARE(model->view.count("cell"), 0);

    model->link.deliver();
    QCOMPARE(model->link.writes.size(), 1);
    const MapTunerSetMapValueReq& write = model->link.writes.first();
    QCOMPARE(write.mapid(), 7u);
    QCOMPARE(write.x(), 1u);
    QCOMPARE(write.y(), 2u);
    QCOMPARE(write.value(), 1024);  // clamped before it leaves
    QCOMPARE(queued(MapModel::Plain), 1);

    acknowledge(7, 1, 2);
    QCOMPARE(plain->getZ(1, 2), 1024);
    QCOMPARE(model->view.count("cell"), 1);
    QCOMPARE(model->view.calls.last().id, int(MapModel::Plain));
    QCOMPARE(queued(MapModel::Plain), 0);
}

void TestMapLiveTuning::eachAnswerSettlesItsOwnWrite()
{
    // Answers come in the order of the writes: each one applies the write it
    // answers, never a newer one that may yet be refused.
    MapConf* plain = model->map(MapModel::Plain);
    plain->setZ(0, 0, 10);
    plain->setZ(0, 0, 20);
    model->link.deliver();
    QCOMPARE(model->link.writes.size(), 2);

    acknowledge(7, 0, 0);
    QCOMPARE(plain->getZ(0, 0), 10);
    acknowledge(7, 0, 0);
    QCOMPARE(plain->getZ(0, 0), 20);
    DebugLines debug;
    acknowledge(7, 0, 0);  // a duplicate
    QCOMPARE(debug.count("MapConf::mapTunerModifyCell: cell not found in queue!!"), 1);
    QCOMPARE(plain->getZ(0, 0), 20);

    // Taken, then refused: the cell keeps the value taken.
    plain->setZ(0, 0, 200);
    plain->setZ(0, 0, 300);
    acknowledge(7, 0, 0);
    acknowledge(7, 0, 0, mapTunerWrongValue);
    QCOMPARE(plain->getZ(0, 0), 200);
    QCOMPARE(model->view.refusedValues.last(), QStringLiteral("300"));
    QCOMPARE(queued(MapModel::Plain), 0);
}

void TestMapLiveTuning::valueAskedAgainWhileUnansweredIsSentOnce()
{
    // An editor may hand over its value twice (a picker when its list closes
    // and when it goes): while the GCU has not answered the write, the same
    // value again asks nothing; another value, or one asked back after it,
    // is a write of its own.
    MapConf* plain = model->map(MapModel::Plain);
    plain->setZ(0, 0, 10);
    plain->setZ(0, 0, 10);
    model->link.deliver();
    QCOMPARE(model->link.writes.size(), 1);
    QCOMPARE(queued(MapModel::Plain), 1);
    plain->setZ(0, 0, 20);
    plain->setZ(0, 0, 10);
    plain->setZ(1, 0, 10);  // another cell
    model->link.deliver();
    QCOMPARE(model->link.writes.size(), 4);
    QCOMPARE(model->link.writes.at(3).x(), 1u);
    acknowledge(7, 0, 0);
    acknowledge(7, 0, 0);
    acknowledge(7, 0, 0);
    acknowledge(7, 1, 0);
    QCOMPARE(plain->getZ(0, 0), 10);
    QCOMPARE(queued(MapModel::Plain), 0);
    // Answered, the value asked again is a write again: what the GCU holds
    // since is not for the suite to guess.
    plain->setZ(0, 0, 10);
    model->link.deliver();
    QCOMPARE(model->link.writes.size(), 5);
}

void TestMapLiveTuning::acknowledgementAppliesOnlyItsCell()
{
    MapConf* plain = model->map(MapModel::Plain);
    plain->setZ(0, 0, 5);
    plain->setZ(1, 0, 6);
    acknowledge(7, 1, 0);
    QCOMPARE(plain->getZ(1, 0), 6);
    QCOMPARE(plain->getZ(0, 0), 0);
    QCOMPARE(queued(MapModel::Plain), 1);
    // Another map's tuner id does not reach this map.
    acknowledge(6, 0, 0);
    QCOMPARE(plain->getZ(0, 0), 0);
}

void TestMapLiveTuning::acknowledgementsOutOfOrder()
{
    MapConf* plain = model->map(MapModel::Plain);
    MapConf* gear = model->map(MapModel::Gear);
    plain->setZ(0, 0, 5);
    gear->setZ(2, 1, -7);
    plain->setZ(2, 2, 9);
    acknowledge(7, 2, 2);
    acknowledge(9, 2, 1);
    acknowledge(7, 0, 0);
    QCOMPARE(plain->getZ(0, 0), 5);
    QCOMPARE(plain->getZ(2, 2), 9);
    QCOMPARE(gear->getZ(2, 1), -7);
    QCOMPARE(queued(MapModel::Plain), 0);
    QCOMPARE(queued(MapModel::Gear), 0);
}

void TestMapLiveTuning::refusedWriteIsNeverApplied()
{
    // A write the GCU never answers stays queued until live tuning goes
    // off, which drops it: the cell keeps the user's value (the GCU may hold
    // it), the write is named as unanswered, and no late answer settles
    // anything any more.
    MapConf* plain = model->map(MapModel::Plain);
    plain->setZ(1, 1, 300);
    plain->setZ(1, 1, 310);
    QCOMPARE(queued(MapModel::Plain), 2);
    QCOMPARE(plain->getZ(1, 1), 0);
    AppManager::st.unansweredLiveWrites.clear();
    AppManager::st.setLiveTuningEnabled(false);
    QVERIFY(!plain->liveTuningEnabled());
    QCOMPARE(queued(MapModel::Plain), 0);
    QCOMPARE(plain->getZ(1, 1), 310);
    QCOMPARE(AppManager::st.unansweredLiveWrites.size(), 1);
    QVERIFY2(AppManager::st.unansweredLiveWrites.first().endsWith(QStringLiteral("\"Plain\" at X 10, Y 200: 310")),
             qPrintable(AppManager::st.unansweredLiveWrites.first()));
    AppManager::st.unansweredLiveWrites.clear();

    DebugLines debug;
    acknowledge(7, 1, 1);
    QCOMPARE(debug.count("MapConf::mapTunerModifyCell: live tuning disabled!"), 1);
    AppManager::st.setLiveTuningEnabled(true);
    acknowledge(7, 1, 1);
    QCOMPARE(debug.count("MapConf::mapTunerModifyCell: cell not found in queue!!"), 1);
    QCOMPARE(plain->getZ(1, 1), 310);
}

void TestMapLiveTuning::refusalIsReportedAndDropsItsWrite()
{
    // Two writes of one cell in flight, then one of another cell.
    MapConf* plain = model->map(MapModel::Plain);
    plain->setZ(1, 1, 300);
    plain->setZ(1, 1, 400);
    plain->setZ(2, 0, 500);
    model->view.calls.clear();

    // The GCU refuses the first: the cell keeps its value, the user's view
    // hears which cell and which value, and only that write leaves the queue.
    acknowledge(7, 1, 1, mapTunerWrongValue);
    QCOMPARE(plain->getZ(1, 1), 0);
    QCOMPARE(model->view.names(), QStringList{QStringLiteral("refused")});
    QCOMPARE(model->view.calls.first().id, int(MapModel::Plain));
    QCOMPARE(model->view.calls.first().a, 1);
    QCOMPARE(model->view.calls.first().b, 1);
    QCOMPARE(model->view.refusedValues, QStringList{QStringLiteral("300")});
    QCOMPARE(model->view.refusedResults, QList<int>{int(mapTunerWrongValue)});
    QCOMPARE(queued(MapModel::Plain), 2);

    // The second write of that cell is still taken when the GCU accepts it.
    acknowledge(7, 1, 1);
    QCOMPARE(plain->getZ(1, 1), 400);
    // A refusal of a map unknown to the GCU is told likewise.
    acknowledge(7, 2, 0, mapTunerMapNotFound);
    QCOMPARE(plain->getZ(2, 0), 0);
    QCOMPARE(model->view.refusedValues.last(), QStringLiteral("500"));
    QCOMPARE(model->view.refusedResults.last(), int(mapTunerMapNotFound));
    QCOMPARE(queued(MapModel::Plain), 0);
}

void TestMapLiveTuning::liveTuningOffAppliesAtOnce()
{
    AppManager::st.setLiveTuningEnabled(false);
    MapConf* plain = model->map(MapModel::Plain);
    plain->setZ(2, 0, 33);
    QCOMPARE(plain->getZ(2, 0), 33);
    QCOMPARE(model->view.count("cell"), 1);
    model->link.deliver();
    QVERIFY(model->link.writes.isEmpty());
    QCOMPARE(queued(MapModel::Plain), 0);
}

void TestMapLiveTuning::largestIntIsAValue()
{
    MapConf* extreme = model->map(MapModel::Extreme);
    extreme->setZ(0, 0, INT_MAX);
    acknowledge(10, 0, 0);
    QCOMPARE(extreme->getZ(0, 0), INT_MAX);
}

void TestMapLiveTuning::mapWithoutTunerIdStaysLocal()
{
    // Never sent as map id 0 (or -1 as 4294967295): the edit applies here.
    MapConf* unbound = model->map(MapModel::Unbound);
    unbound->setZ(0, 1, 44);
    QCOMPARE(unbound->getZ(0, 1), 44);
    model->link.deliver();
    QVERIFY(model->link.writes.isEmpty());

    unbound->requestStartLiveReadValues();
    QVERIFY(model->link.started.isEmpty());

    model->view.visible = {MapModel::Unbound, MapModel::Plain, MapModel::Custom};
    QCOMPARE(model->data->getVisibleMapProtobufIds(), (QVector<unsigned>{7, 6}));
    model->view.calls.clear();
    model->data->highlightCell(0, 0, 0, 0);
    QVERIFY(model->view.calls.isEmpty());
}

void TestMapLiveTuning::strayAcknowledgements()
{
    MapConf* plain = model->map(MapModel::Plain);
    plain->setZ(2, 2, 50);

    // Unknown tuner ids and cells no map has are taken and dropped.
    MapTunerSetMapValueResp answer;
    answer.set_mapid(99);
    EventMapModifyResponse unknown(answer);
    QVERIFY(QCoreApplication::sendEvent(model->data.get(), &unknown));
    answer.set_mapid(7);
    answer.set_x(4000000000u);
    EventMapModifyResponse huge(answer);
    QVERIFY(QCoreApplication::sendEvent(model->data.get(), &huge));
    QCOMPARE(queued(MapModel::Plain), 1);

    // The grid shrank since the write was sent: the answer finds no cell.
    const int x[] = {0}, y[] = {100}, values[] = {1};
    model->data->newDataForLiveReadMap(x, 1, y, 1, values, 1, MapModel::Plain);
    DebugLines debug;
    acknowledge(7, 2, 2);
    QCOMPARE(debug.count("no longer in the map"), 1);
    QCOMPARE(MapModel::zs(plain), QList<int>{1});
}

void TestMapLiveTuning::liveRead_data()
{
    QTest::addColumn<QList<int>>("x");
    QTest::addColumn<QList<int>>("y");
    QTest::addColumn<QList<int>>("values");
    QTest::addColumn<bool>("applied");

    QTest::newRow("3 x 2 replaces 4 x 4") << QList<int>{0, 5, 10} << QList<int>{100, 200}
                                          << QList<int>{1, 2, 3, 4, 5, 6} << true;
    QTest::newRow("no X points") << QList<int>{} << QList<int>{100, 200} << QList<int>{} << false;
    QTest::newRow("no Y points") << QList<int>{0, 5} << QList<int>{} << QList<int>{} << false;
    QTest::newRow("too few values") << QList<int>{0, 5, 10} << QList<int>{100, 200} << QList<int>{1, 2, 3, 4, 5}
                                    << false;
    QTest::newRow("too many values") << QList<int>{0} << QList<int>{100} << QList<int>{1, 2} << false;
    QList<int> wide;
    for (int i = 0; i <= MapCodes::MaxAxisPoints; ++i)
        wide << i;
    QTest::newRow("beyond the bound") << wide << QList<int>{1} << zeros(wide.size()) << false;
}

void TestMapLiveTuning::liveRead()
{
    QFETCH(QList<int>, x);
    QFETCH(QList<int>, y);
    QFETCH(QList<int>, values);
    QFETCH(bool, applied);

    MapConf* plain = model->map(MapModel::Plain);
    const QList<int> four{0, 1, 2, 3};
    MapModel::load(plain, four, four, QVector<int>(16, 9).toList());
    model->view.calls.clear();

    const QVector<int> vx = x.toVector(), vy = y.toVector(), vv = values.toVector();
    DebugLines debug;
    model->data->newDataForLiveReadMap(vx.constData(), vx.size(), vy.constData(), vy.size(), vv.constData(),
                                       vv.size(), MapModel::Plain);
    if (applied) {
        QCOMPARE(MapModel::xs(plain), x);
        QCOMPARE(MapModel::ys(plain), y);
        QCOMPARE(MapModel::zs(plain), values);
        QCOMPARE(model->view.names(), (QStringList{"begin", "end"}));
    } else {
        QCOMPARE(MapModel::xs(plain), four);
        QCOMPARE(MapModel::ys(plain), four);
        QCOMPARE(MapModel::zs(plain), QVector<int>(16, 9).toList());
        QVERIFY(model->view.calls.isEmpty());
        QCOMPARE(debug.count("live read answer ignored"), 1);
    }

    // A map id nobody has changes nothing.
    model->data->newDataForLiveReadMap(vx.constData(), vx.size(), vy.constData(), vy.size(), vv.constData(),
                                       vv.size(), -1);
}

void TestMapLiveTuning::lastUsedPoint()
{
    MapConf* plain = model->map(MapModel::Plain);  // X 0, 10, 20; Y 100, 200, 300
    MapTunerGetLastGetValueResp answer;
    answer.set_mapid(7);
    answer.set_x(15);  // exactly between X 1 and X 2
    answer.set_y(260);
    answer.set_value(512);
    QCoreApplication::postEvent(model->data.get(), new EventMapTunerLastGetValueResp(answer));
    QCoreApplication::sendPostedEvents(model->data.get());
    QCOMPARE(model->view.names(), QStringList{"lastUsed"});
    QCOMPARE(model->view.calls.first().id, int(MapModel::Plain));
    QCOMPARE(model->view.lastUsed.x, 15);
    QCOMPARE(model->view.lastUsed.y, 260);
    QCOMPARE(model->view.lastUsed.value, 512);
    QCOMPARE(model->view.lastUsed.xIdx, 1);
    QCOMPARE(model->view.lastUsed.yIdx, 2);

    // Being edited is the view's business: it still gets the data.
    plain->setBeingEdited(true);
    model->data->highlightCell(7, -5, 1000, 1);
    QCOMPARE(model->view.lastUsed.xIdx, 0);
    QCOMPARE(model->view.lastUsed.yIdx, 2);

    model->view.calls.clear();
    model->data->highlightCell(55, 0, 0, 0);
    QVERIFY(model->view.calls.isEmpty());
}

void TestMapLiveTuning::liveReadRequests()
{
    model->map(MapModel::Gear)->requestStartLiveReadValues();
    model->map(MapModel::Gear)->requestStopLiveReadValues();
    QCOMPARE(model->link.started, QList<int>{MapModel::Gear});
    QCOMPARE(model->link.stopped, QList<int>{MapModel::Gear});
    // The link asks the model for the tuner id of a listed map.
    QCOMPARE(model->data->getProtoIdFromMapId(model->link.started.first()), 9);
    QCOMPARE(model->data->getMapIdFromProtoId(9), int(MapModel::Gear));
}

QTEST_GUILESS_MAIN(TestMapLiveTuning)
#include "tst_maplivetuning.moc"
// The fixture's meta-object code, compiled here rather than in a file of its own.
#include "moc_MapTestSupport.cpp"
