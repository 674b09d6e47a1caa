// What the GCU holds and runs, and the verdict on live tuning drawn from it,
// without a window or a link: the rules over stored configurations and map
// reads, and the reads asked of a stand-in link at a connection, around an
// upload or a download, and by a map's live read.

#include "app/GcuContent.h"
#include "app/StateTracker.h"
#include "comm/Frame.h"

#include "Config.pb.h"
#include "MapConfig.pb.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

const int Dq250 = 11;
const int Aa80e = 22;

struct MapSpec {
    int tunerId;
    GcuContent::Grid grid;
};

// Two tuned maps ("Shift up" 6: 3 x 2, "Pressure" 7: 2 x 2) and one without
// a tuner id, as a send writes them.
GcuContent::Grid shiftUp() { return {{0, 10, 20}, {0, 5}, {1, 2, 3, 4, 5, 6}}; }
GcuContent::Grid pressure() { return {{100, 200}, {1, 2}, {7, 8, 9, 10}}; }

QByteArray image(int driverType, const QList<MapSpec> &maps, const QString &description = QStringLiteral("car"))
{
    ConfigData data;
    Driver *driver = data.add_drivers();
    driver->set_type(uint32_t(driverType));
    data.set_gcuno(description.toStdString());
    int id = 1;
    for (const MapSpec &spec : maps) {
        Map *map = data.add_maps();
        map->set_id(uint32_t(id++));
        map->set_maptunerid(spec.tunerId);
        Map3D grid;
        for (int v : spec.grid.x)
            grid.add_x(v);
        for (int v : spec.grid.y)
            grid.add_y(v);
        for (int v : spec.grid.values)
            grid.add_values(v);
        map->set_config(grid.SerializeAsString());
    }
    return Frame::encode(data);
}

QByteArray shown() { return image(Dq250, {{6, shiftUp()}, {7, pressure()}, {0, {{1}, {1}, {5}}}}); }

GcuContent::Grid withCell(GcuContent::Grid g, int index, int value)
{
    g.values[index] = value;
    return g;
}

GcuContent::ModelView view(const QByteArray *model)
{
    GcuContent::ModelView v;
    v.image = [model] { return *model; };
    v.gearboxOf = [](int type) {
        return type == Dq250 ? QStringLiteral("VW DQ250") : type == Aa80e ? QStringLiteral("Aisin aa80e") : QString();
    };
    v.mapLabel = [](int tunerId) {
        return tunerId == 6 ? QStringLiteral("Shift up") : tunerId == 7 ? QStringLiteral("Pressure") : QString();
    };
    return v;
}

class FakeLink : public GcuReadLinkIF
{
public:
    bool readUserSegment() override
    {
        ++segmentReads;
        return open;
    }
    bool readRunningMap(int tunerId) override
    {
        maps << tunerId;
        return open;
    }
    void cancelUserSegmentRead() override { ++cancels; }
    bool open = true;
    int segmentReads = 0;
    int cancels = 0;
    QList<int> maps;
};

} // namespace

Q_DECLARE_METATYPE(GcuContent::Reads)

class TstGcuContent : public QObject
{
    Q_OBJECT

private slots:
    void judge_data();
    void judge();
    void readsAtEveryConnection();
    void unansweredMapKeepsItOff();
    void busyLeavesTheVerdictAsItWas();
    void modelLeftGcuUntilReadAgain();
    void liveReadTakesTheGcuValues();
    void trackerTakesTheVerdict();
};

void TstGcuContent::judge_data()
{
    QTest::addColumn<GcuContent::Reads>("reads");
    QTest::addColumn<bool>("allowed");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<int>("unstored");
    QTest::addColumn<QString>("unstoredText");

    auto reads = [](const QByteArray &stored, const QMap<int, GcuContent::Grid> &running, int result = 0) {
        GcuContent::Reads r;
        r.storedResult = result;
        r.stored = stored;
        r.running = running;
        return r;
    };
    const QMap<int, GcuContent::Grid> same{{6, shiftUp()}, {7, pressure()}};
    const QByteArray stored7 = image(Dq250, {{6, withCell(shiftUp(), 4, 7)}, {7, pressure()}, {0, {{1}, {1}, {5}}}});

    QTest::newRow("stores and runs what is shown") << reads(shown(), same) << true << QString() << 0 << QString();
    QTest::newRow("runs a live edit the model lacks")
        << reads(shown(), {{6, withCell(shiftUp(), 4, 7)}, {7, pressure()}}) << false
        << QStringLiteral("GCU S1 runs other values in map \"Shift up\"") << 0 << QString();
    QTest::newRow("runs another axis in two maps")
        << reads(shown(), {{6, {{0, 11, 20}, {0, 5}, shiftUp().values}}, {7, withCell(pressure(), 0, 1)}}) << false
        << QStringLiteral("GCU S1 runs other values in maps \"Shift up\", \"Pressure\"") << 0
        << QString();
    // The model took a live edit; the stored segment has the cell before it.
    QTest::newRow("stores other cells than it runs")
        << reads(stored7, same) << true << QString() << 1
        << QStringLiteral("GCU S1 runs 1 live-edited cell it has not stored (map \"Shift up\"): a Send stores it");
    QTest::newRow("stores other values outside the maps")
        << reads(image(Dq250, {{6, shiftUp()}, {7, pressure()}, {0, {{1}, {1}, {5}}}}, QStringLiteral("van")),
                 same)
        << false << QStringLiteral("GCU S1 holds a VW DQ250 configuration with other values") << 0 << QString();
    QTest::newRow("a map without a tuner id differs")
        << reads(image(Dq250, {{6, shiftUp()}, {7, pressure()}, {0, {{1}, {1}, {6}}}}), same) << false
        << QStringLiteral("GCU S1 holds a VW DQ250 configuration with other values") << 0 << QString();
    QTest::newRow("holds another gearbox's configuration")
        << reads(image(Aa80e, {{6, shiftUp()}}), same) << false
        << QStringLiteral("GCU S1 holds a configuration for Aisin aa80e") << 0 << QString();
    QTest::newRow("holds a gearbox the suite does not know")
        << reads(image(99, {{6, shiftUp()}}), same) << false
        << QStringLiteral("GCU S1 holds a configuration for a gearbox the suite does not know") << 0 << QString();
    QTest::newRow("holds no configuration")
        << reads(QByteArray(64, '\0'), same) << false << QStringLiteral("GCU S1 holds no configuration") << 0
        << QString();
    QTest::newRow("holds garbage")
        << reads(QByteArray("\x05\x00\x00\x00\xff\xff\xff\xff\xff", 9), same) << false
        << QStringLiteral("GCU S1 holds a configuration the suite cannot read") << 0 << QString();
    QTest::newRow("does not answer the stored read")
        << reads(QByteArray(), same, GcuContent::Reads::NotAnswered) << false
        << QStringLiteral("GCU S1 did not answer when asked for its configuration") << 0 << QString();
    QTest::newRow("cannot read its configuration")
        << reads(QByteArray(), same, 3) << false << QStringLiteral("GCU S1 could not read its configuration") << 0
        << QString();
    QTest::newRow("does not answer a map read")
        << reads(shown(), {{6, shiftUp()}}) << false
        << QStringLiteral("GCU S1 did not say what it runs in map \"Pressure\"") << 0 << QString();
}

void TstGcuContent::judge()
{
    QFETCH(GcuContent::Reads, reads);
    QFETCH(bool, allowed);
    QFETCH(QString, reason);
    QFETCH(int, unstored);
    QFETCH(QString, unstoredText);

    const QByteArray model = shown();
    const GcuContent::Verdict v = GcuContent::judge(QStringLiteral("GCU S1"), reads, model, view(&model));
    QCOMPARE(v.allowed, allowed);
    QCOMPARE(v.reason, reason);
    QCOMPARE(v.unstoredCells, unstored);
    QCOMPARE(v.unstoredText, unstoredText);
    QCOMPARE(v.onlyRunningMapsDiffer, reason.contains(QStringLiteral(" runs other values")));
    if (!allowed)
        QVERIFY(v.wayBack.contains(QStringLiteral("send"), Qt::CaseInsensitive));
    if (v.onlyRunningMapsDiffer)
        QVERIFY2(v.wayBack.contains(QStringLiteral("live read")), qPrintable(v.wayBack));
}

// Each connection reads the stored configuration and every map live tuning
// writes; live tuning may come on only once every answer is in.
void TstGcuContent::readsAtEveryConnection()
{
    QByteArray model = shown();
    FakeLink link;
    GcuContent content(&link, view(&model));
    QSignalSpy judged(&content, &GcuContent::changed);
    for (int round = 0; round < 2; ++round) {
        link.maps.clear();
        judged.clear();
        content.read(QStringLiteral("S1"));
        QCOMPARE(link.segmentReads, round + 1);
        QCOMPARE(link.maps, (QList<int>{6, 7}));
        QVERIFY(content.reading());
        QVERIFY(!content.liveTuningAllowed());
        QVERIFY(content.offReason().contains(QStringLiteral("GCU S1 is being read")));
        content.runningMapRead(6, shiftUp().x, shiftUp().y, shiftUp().values);
        content.userSegmentRead(0, model);
        QVERIFY(!content.liveTuningAllowed());
        content.runningMapRead(7, pressure().x, pressure().y, pressure().values);
        QVERIFY(content.liveTuningAllowed());
        QCOMPARE(judged.count(), 2);
        QCOMPARE(judged.last().at(0).toBool(), true);
        content.forget();
    }
    // Without a model nothing is read and nothing holds live tuning back.
    model.clear();
    link.maps.clear();
    content.read(QStringLiteral("S1"));
    QCOMPARE(link.segmentReads, 2);
    QVERIFY(link.maps.isEmpty());
    QVERIFY(content.liveTuningAllowed());
}

void TstGcuContent::unansweredMapKeepsItOff()
{
    const QByteArray model = shown();
    FakeLink link;
    GcuContent content(&link, view(&model));
    content.setAnswerTimeout(50);
    QSignalSpy judged(&content, &GcuContent::changed);
    content.read(QStringLiteral("S1"));
    content.userSegmentRead(0, model);
    content.runningMapRead(6, shiftUp().x, shiftUp().y, shiftUp().values);
    QTRY_VERIFY(!content.reading());
    QVERIFY(!content.liveTuningAllowed());
    QCOMPARE(content.offReason(), QStringLiteral("GCU S1 did not say what it runs in map \"Pressure\""));
    QCOMPARE(judged.last().at(0).toBool(), true);
}

// An upload or a download under way holds live tuning off; one that ends
// without changing anything leaves the verdict as it was, reason and all.
void TstGcuContent::busyLeavesTheVerdictAsItWas()
{
    const QByteArray model = shown();
    FakeLink link;
    GcuContent content(&link, view(&model));
    content.read(QStringLiteral("S1"));
    content.userSegmentRead(0, model);
    content.runningMapRead(6, shiftUp().x, shiftUp().y, shiftUp().values);
    content.runningMapRead(7, pressure().x, pressure().y, pressure().values);
    QVERIFY(content.liveTuningAllowed());
    content.setBusy(QStringLiteral("the GCU's configuration is being downloaded"));
    QVERIFY(!content.liveTuningAllowed());
    QCOMPARE(content.offReason(), QStringLiteral("the GCU's configuration is being downloaded"));
    content.setBusy(QString());
    QVERIFY(content.liveTuningAllowed());
    QVERIFY(content.offReason().isEmpty());

    // An upload that takes the link over in the middle of a read: nothing
    // is known until the GCU is read again.
    content.read(QStringLiteral("S1"));
    content.setBusy(QStringLiteral("the configuration is being sent to the GCU"), GcuContent::AbandonReads);
    QCOMPARE(link.cancels, 1);
    content.userSegmentRead(0, model);
    content.setBusy(QString());
    QVERIFY(!content.liveTuningAllowed());
    QCOMPARE(content.offReason(), QStringLiteral("GCU S1 was not read to the end"));
}

void TstGcuContent::modelLeftGcuUntilReadAgain()
{
    const QByteArray model = shown();
    FakeLink link;
    GcuContent content(&link, view(&model));
    // Without a link there is nothing to leave.
    content.modelLeftGcu(QStringLiteral("a file"));
    QVERIFY(content.liveTuningAllowed());
    content.read(QStringLiteral("S1"));
    content.userSegmentRead(0, model);
    content.runningMapRead(6, shiftUp().x, shiftUp().y, shiftUp().values);
    content.runningMapRead(7, pressure().x, pressure().y, pressure().values);
    content.modelLeftGcu(QStringLiteral("the configuration from the file may differ from the GCU's"));
    QVERIFY(!content.liveTuningAllowed());
    QCOMPARE(content.offReason(), QStringLiteral("the configuration from the file may differ from the GCU's"));
    QCOMPARE(content.wayBack(), GcuContent::SendOrDownloadText);
    // A live read says what a map runs, but the model is not known to be
    // the GCU's: still off.
    content.runningMapRead(6, shiftUp().x, shiftUp().y, shiftUp().values);
    QVERIFY(!content.liveTuningAllowed());
    content.read(QStringLiteral("S1"));
    content.userSegmentRead(0, model);
    content.runningMapRead(6, shiftUp().x, shiftUp().y, shiftUp().values);
    content.runningMapRead(7, pressure().x, pressure().y, pressure().values);
    QVERIFY(content.liveTuningAllowed());
}

// Off because the GCU runs other values in a map: the map's live read takes
// them into the model, and live tuning may then come on.
void TstGcuContent::liveReadTakesTheGcuValues()
{
    QByteArray model = shown();
    FakeLink link;
    GcuContent content(&link, view(&model));
    const GcuContent::Grid running = withCell(shiftUp(), 4, 7);
    content.read(QStringLiteral("S1"));
    content.userSegmentRead(0, model);
    content.runningMapRead(6, running.x, running.y, running.values);
    content.runningMapRead(7, pressure().x, pressure().y, pressure().values);
    QVERIFY(!content.liveTuningAllowed());
    QVERIFY(content.runningMapsMayBeTaken());
    QCOMPARE(content.wayBack(), GcuContent::SendOrLiveReadText);
    QSignalSpy changed(&content, &GcuContent::changed);
    model = image(Dq250, {{6, running}, {7, pressure()}, {0, {{1}, {1}, {5}}}});
    content.runningMapRead(6, running.x, running.y, running.values);
    QVERIFY(content.liveTuningAllowed());
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.last().at(0).toBool(), true);
    // What it runs and has not stored is said.
    QCOMPARE(content.verdict().unstoredCells, 1);
}

void TstGcuContent::trackerTakesTheVerdict()
{
    const QByteArray model = shown();
    FakeLink link;
    StateTracker tracker;
    {
        GcuContent content(&link, view(&model));
        tracker.setGcuContent(&content);
        content.read(QStringLiteral("S1"));
        tracker.setGcuConnected(true);
        QVERIFY(!tracker.liveTuningEnabled);
        QVERIFY(tracker.liveTuningOffReason().contains(QStringLiteral("being read")));
        content.userSegmentRead(0, image(Aa80e, {{6, shiftUp()}}));
        content.runningMapRead(6, shiftUp().x, shiftUp().y, shiftUp().values);
        content.runningMapRead(7, pressure().x, pressure().y, pressure().values);
        tracker.setLiveTuningEnabled(true);
        QVERIFY(!tracker.liveTuningEnabled);
        QCOMPARE(tracker.liveTuningOffReason(), QStringLiteral("GCU S1 holds a configuration for Aisin aa80e"));
        QVERIFY(!tracker.liveReadsMayBeTaken());
        content.read(QStringLiteral("S1"));
        content.userSegmentRead(0, model);
        content.runningMapRead(6, shiftUp().x, shiftUp().y, shiftUp().values);
        content.runningMapRead(7, pressure().x, pressure().y, pressure().values);
        tracker.setLiveTuningEnabled(true);
        QVERIFY(tracker.liveTuningEnabled);
        tracker.setGcuConnected(false);
    }
    // The content gone, nothing holds live tuning back.
    tracker.setGcuConnected(true);
    QVERIFY(tracker.liveTuningEnabled);
    QVERIFY(tracker.liveTuningOffReason().isEmpty());
}

QTEST_GUILESS_MAIN(TstGcuContent)
#include "tst_gcucontent.moc"
