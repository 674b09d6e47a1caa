// One map and the maps of a configuration: building, editing, limits, axis
// types, and the road map -> ConfigData -> bytes -> ConfigData -> map.
#include "MapModelFixture.h"

#include "app/ui/AppManager.h"
#include "dictionaries/AxesDictionary.h"

#include "Config.pb.h"
#include "MapConfig.pb.h"

#include <climits>

// Exercises maps with no GCU connected, so an edit can be read back at once: inserting, moving and
// deleting points, clamping, loading stored grids, switching axes, and carrying all maps through
// encodeMaps() and decodeMaps(). A test changes a map, reads it back with the xs(), ys() and zs()
// helpers and compares the calls recorded by model->view, where a change of the grid shows as a
// begin and end pair. Cells are listed row by row with X varying fastest, in the stored grids as
// in the expected lists. Log lines are counted too, because bad input is often reported there and
// nowhere else.
Q_DECLARE_METATYPE(QList<int>)

namespace {

// The lists are copied as given, with no check that there are x times y values, so that a test can
// store short, surplus or empty grids.
Map3D grid(const QList<int>& x, const QList<int>& y, const QList<int>& values)
{
    Map3D map;
    for (int v : x)
        map.add_x(v);
    for (int v : y)
        map.add_y(v);
    for (int v : values)
        map.add_values(v);
    return map;
}

QList<int> zeros(int n)
{
    return QVector<int>(n, 0).toList();
}

} // namespace

class TestMapModel : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void mapsAndIds();
    void newMapStartsFromItsAxes();
    void insertionIndex_data();
    void insertionIndex();
    void nearestIndex_data();
    void nearestIndex();
    void newPointCells_data();
    void newPointCells();
    void newYPointInterpolatesAlongY();
    void editingBounds_data();
    void editingBounds();
    void saturation();
    void deletingPoints();
    void loadingStoredGrids_data();
    void loadingStoredGrids();
    void nonEditableAxisIsRefitted();
    void loadNoteJudgesTheStoredPoints_data();
    void loadNoteJudgesTheStoredPoints();
    void axisTypes();
    void roundTrip();
    void decodeChoosesRecordsByDriverField();
    void decodeKeepsMapOnBadRecord();
    void marksAndEditFlag();

private:
    std::unique_ptr<MapModel> model;
};

// Qt Test calls this before each test function and before each row of its data, so no row sees a
// map that another row has changed.
void TestMapModel::init()
{
    model = std::make_unique<MapModel>();
    // The whole list is compared: the duplicate has to be reported and no other error may appear,
    // so a change to the fixture's dictionary that logs anything more fails the tests here at the
    // start.
    QCOMPARE(MapFixtures::errorLogLines(), QStringList{"Duplicated descriptor for map mapupshiftrisetime"});
}

void TestMapModel::mapsAndIds()
{
    MapData& data = *model->data;
    QCOMPARE(data.maps(), (QList<map_id>{1, 2, 3, 4, 5, 6}));
    QCOMPARE(data.getMapIdFromProtoId(6), int(MapModel::Custom));
    QCOMPARE(data.getMapIdFromProtoId(7), int(MapModel::Plain));
    QCOMPARE(data.getProtoIdFromMapId(MapModel::Gear), 9);
    // Map ids and tuner ids overlap, which makes mixing them up easy to miss. 5 is a map id but no
    // map's tuner id, and 7 is a tuner id but no map id, so both lookups must give -1.
    QCOMPARE(data.getMapIdFromProtoId(5), -1);
    QCOMPARE(data.getProtoIdFromMapId(7), -1);
    // The unbound map has no tuner id: it names no map and has none.
    QCOMPARE(data.getMapIdFromProtoId(0), -1);
    QCOMPARE(data.getProtoIdFromMapId(MapModel::Unbound), -1);
    QCOMPARE(data.getAxesDictionary(), model->dictionary->axesDictionary);

    DebugLines debug;
    QVERIFY(!data.map(7));
    // The cast selects the const overload of map(), which logs a line of its own; the two counts
    // below tell the overloads apart by their signatures.
    QVERIFY(!static_cast<const MapData&>(data).map(0));
    QCOMPARE(debug.count("virtual MapConfGuiIF* MapData::map(map_id) No map with id 7"), 1);
    QCOMPARE(debug.count("virtual const MapConfGuiIF* MapData::map(map_id) const No map with id 0"), 1);
    QCOMPARE(data.map(MapModel::Gear)->desc()->mapLabel, QStringLiteral("Gear"));

    // Found by the tag as written, case-sensitively.
    QCOMPARE(data.mapByFieldTag("mapUpshiftFallTime"), model->map(MapModel::Mixed));
    // Only this lookup is strict about case. encodeMaps() and decodeMaps() still find the driver
    // field mapupshiftfalltime for the same tag, as roundTrip() and
    // decodeChoosesRecordsByDriverField() check.
    QVERIFY(!data.mapByFieldTag("mapupshiftfalltime"));
    QCOMPARE(data.mapByFieldTag("mapupshiftrisetime"), model->map(MapModel::Plain));
}

void TestMapModel::newMapStartsFromItsAxes()
{
    const MapConf* plain = model->map(MapModel::Plain);
    QCOMPARE(MapModel::xs(plain), (QList<int>{0, 10, 20}));
    QCOMPARE(MapModel::ys(plain), (QList<int>{100, 200, 300}));
    // New cells hold 0, not the Z minimum: the gear map, whose minimum is -100, also starts with
    // zeros.
    QCOMPARE(MapModel::zs(plain), zeros(9));
    QCOMPARE(plain->getAxisX(), plain->desc()->axisX());
    QCOMPARE(plain->getAxisY(), plain->desc()->axisY());
    QCOMPARE(plain->getAxisIo(Qt::Horizontal), 0);
    QCOMPARE(plain->getAxisIo(Qt::Vertical), 0);
    QVERIFY(!plain->getBeingEdited());
    // Filling a new map from its axes is not an edit, so the view must not hear of it.
    QVERIFY(model->view.calls.isEmpty());
}

// The index is the number of points that are not above the value, given an ascending list. For 10
// in 0, 10, 20 two points qualify, so a repeated point goes in at index 2, after its twin. An
// index equal to the count means the new point goes at the end.
void TestMapModel::insertionIndex_data()
{
    QTest::addColumn<QList<int>>("points");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("index");
    QTest::newRow("equal goes after") << QList<int>{0, 10, 20} << 10 << 2;
    QTest::newRow("below first") << QList<int>{0, 10, 20} << -1 << 0;
    QTest::newRow("equal to last") << QList<int>{0, 10, 20} << 20 << 3;
    QTest::newRow("between") << QList<int>{0, 10, 20} << 15 << 2;
    QTest::newRow("empty") << QList<int>{} << 7 << 0;
}

void TestMapModel::insertionIndex()
{
    QFETCH(QList<int>, points);
    QFETCH(int, value);
    QFETCH(int, index);
    QCOMPARE(model->map(MapModel::Plain)->getNewIdx(points, value), index);
}

// The point with the smallest distance wins, and of two equally near the lower one. In 0, 10, 20
// the value 5 is 5 away from both neighbours and gives index 0, while 6 is only 4 away from 10 and
// gives index 1. An empty list gives 0, so a caller can't take 0 as proof that a point exists.
void TestMapModel::nearestIndex_data()
{
    QTest::addColumn<QList<int>>("points");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("index");
    QTest::newRow("tie to the lower") << QList<int>{0, 10, 20} << 5 << 0;
    QTest::newRow("nearer the upper") << QList<int>{0, 10, 20} << 6 << 1;
    QTest::newRow("below first") << QList<int>{0, 10, 20} << -3 << 0;
    QTest::newRow("beyond last") << QList<int>{0, 10, 20} << 25 << 2;
    QTest::newRow("exact last") << QList<int>{0, 10, 20} << 20 << 2;
    QTest::newRow("empty") << QList<int>{} << 25 << 0;
    // The distance from 1 down to INT_MIN is 2147483649, which an int cannot hold, against
    // 2147483646 up to INT_MAX. The distances have to be taken in a wider type for the upper point
    // to win.
    QTest::newRow("extreme gap") << QList<int>{INT_MIN, INT_MAX} << 1 << 1;
}

void TestMapModel::nearestIndex()
{
    QFETCH(QList<int>, points);
    QFETCH(int, value);
    QFETCH(int, index);
    // This map takes points over the whole int range, which the last row needs.
    MapConf* map = model->map(MapModel::Extreme);
    QCOMPARE(map->getNearestValueIdx(points, value), index);
    // valuesToIndexes applies the same rule to both axes of the map.
    MapModel::load(map, points.isEmpty() ? QList<int>{} : points, points, {});
    // Started at -1 so that an output left unwritten cannot pass for index 0.
    int i = -1, j = -1;
    map->valuesToIndexes(value, value, &i, &j);
    QCOMPARE(i, index);
    QCOMPARE(j, index);
}

// Where the new point lands decides its cells. With fewer than two points it gets the Z minimum;
// otherwise the Z minimum before the first point, the Z maximum after the last, and in between a
// straight line through both neighbours. The place comes from the rule insertionIndex() checks, so
// a value equal to the last point counts as after it.
void TestMapModel::newPointCells_data()
{
    QTest::addColumn<int>("mapId");
    QTest::addColumn<QList<int>>("x");
    QTest::addColumn<QList<int>>("cells");  // one Y point
    QTest::addColumn<int>("value");
    QTest::addColumn<QList<int>>("expectedX");
    QTest::addColumn<QList<int>>("expectedCells");

    // Halfway from 10 to 21 is 15.5, and the fraction is cut off to give 15. The next row does the
    // same with -15.5, which gives -15 and not -16.
    QTest::newRow("interpolated, truncated")
        << int(MapModel::Extreme) << QList<int>{1000, 2000} << QList<int>{10, 21} << 1500
        << QList<int>{1000, 1500, 2000} << QList<int>{10, 15, 21};
    QTest::newRow("interpolated, negative, truncated toward zero")
        << int(MapModel::Extreme) << QList<int>{1000, 2000} << QList<int>{-10, -21} << 1500
        << QList<int>{1000, 1500, 2000} << QList<int>{-10, -15, -21};
    // The cells are 4000000000 apart, more than an int holds, so the interpolation has to work in
    // a wider type: -2000000000 plus half of that difference is 0.
    QTest::newRow("differences beyond int")
        << int(MapModel::Extreme) << QList<int>{0, 2} << QList<int>{-2000000000, 2000000000} << 1
        << QList<int>{0, 1, 2} << QList<int>{-2000000000, 0, 2000000000};
    // Here the points themselves are 4294967295 apart. The value 0 lies a hair beyond the middle,
    // so the exact result is just above 50 and is cut to 50.
    QTest::newRow("points beyond int apart")
        << int(MapModel::Extreme) << QList<int>{INT_MIN, INT_MAX} << QList<int>{0, 100} << 0
        << QList<int>{INT_MIN, 0, INT_MAX} << QList<int>{0, 50, 100};
    QTest::newRow("below the first point: Z minimum")
        << int(MapModel::Plain) << QList<int>{0, 10} << QList<int>{500, 600} << -5 << QList<int>{-5, 0, 10}
        << QList<int>{0, 500, 600};
    // 10 goes in at index 2, behind its twin and past the end, so its cell is the map's maximum,
    // 1024, and not a copy of 600.
    QTest::newRow("at the last point: Z maximum")
        << int(MapModel::Plain) << QList<int>{0, 10} << QList<int>{500, 600} << 10 << QList<int>{0, 10, 10}
        << QList<int>{500, 600, 1024};
    // The new point lands at the end here too, but the test for fewer than two points comes first,
    // so the cell is -100 and not the maximum, 100.
    QTest::newRow("fewer than two points: Z minimum")
        << int(MapModel::Gear) << QList<int>{5} << QList<int>{50} << 9 << QList<int>{5, 9}
        << QList<int>{50, -100};
    // At index 2 the new point lies between 10 and 20 and at no distance from the 10, so
    // interpolating yields exactly that point's cell, 2.
    QTest::newRow("equal to an inner point copies it")
        << int(MapModel::Plain) << QList<int>{0, 10, 20} << QList<int>{1, 2, 3} << 10
        << QList<int>{0, 10, 10, 20} << QList<int>{1, 2, 2, 3};
}

void TestMapModel::newPointCells()
{
    QFETCH(int, mapId);
    QFETCH(QList<int>, x);
    QFETCH(QList<int>, cells);
    QFETCH(int, value);
    QFETCH(QList<int>, expectedX);
    QFETCH(QList<int>, expectedCells);

    MapConf* map = model->map(mapId);
    // With a single Y point there is one cell for each X point, so the two expected lists can be
    // read side by side.
    MapModel::load(map, x, {7}, cells);
    // Loading tells the view as well, so its calls are dropped to leave those of requestNewX()
    // alone.
    model->view.calls.clear();
    map->requestNewX(value);
    QCOMPARE(MapModel::xs(map), expectedX);
    QCOMPARE(MapModel::zs(map), expectedCells);
    QCOMPARE(model->view.names(), (QStringList{"begin", "end"}));
    QCOMPARE(model->view.calls.first().id, mapId);
    QCOMPARE(map->getReady(x.size(), 0), 0);
}

void TestMapModel::newYPointInterpolatesAlongY()
{
    MapConf* map = model->map(MapModel::Extreme);
    MapModel::load(map, {0, 1}, {100, 200}, {10, 20, 30, 40});  // (0,0)=10 (1,0)=20 (0,1)=30 (1,1)=40
    map->requestNewY(150);
    QCOMPARE(MapModel::ys(map), (QList<int>{100, 150, 200}));
    // Each column is interpolated by itself along Y: halfway from 10 to 30 is 20 for the first,
    // and halfway from 20 to 40 is 30 for the second. The new row goes in whole, between the two
    // old ones.
    QCOMPARE(MapModel::zs(map), (QList<int>{10, 20, 20, 30, 30, 40}));
}

// A point may move as far as its neighbours, and where it has none as far as the axis limits, -50
// to 50 for this map's X. For 0, 10, 20 the first may therefore go from -50 to 10 and the last
// from 10 to 50. With a single point, or with an index beyond the points, the whole axis range is
// returned.
void TestMapModel::editingBounds_data()
{
    QTest::addColumn<QList<int>>("x");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("min");
    QTest::addColumn<int>("max");
    QTest::newRow("first") << QList<int>{0, 10, 20} << 0 << -50 << 10;
    QTest::newRow("inner") << QList<int>{0, 10, 20} << 1 << 0 << 20;
    QTest::newRow("last") << QList<int>{0, 10, 20} << 2 << 10 << 50;
    QTest::newRow("one point") << QList<int>{7} << 0 << -50 << 50;
    QTest::newRow("one point, other index") << QList<int>{7} << 3 << -50 << 50;
    QTest::newRow("beyond the points") << QList<int>{0, 10, 20} << 5 << -50 << 50;
}

void TestMapModel::editingBounds()
{
    QFETCH(QList<int>, x);
    QFETCH(int, index);
    QFETCH(int, min);
    QFETCH(int, max);
    MapConf* map = model->map(MapModel::Plain);
    MapModel::load(map, x, x, {});
    QCOMPARE(map->getXLimits(index).min, min);
    QCOMPARE(map->getXLimits(index).max, max);
    // Y is bounded by the description's own Y axis (0..1000).
    const limits_i y = map->getYLimits(0);
    QCOMPARE(y.min, 0);
    // The same list serves as Y points, so the first of them is bounded above by the second, 10,
    // or by the axis end, 1000, when it stands alone.
    QCOMPARE(y.max, x.size() < 2 ? 1000 : x.at(1));
}

void TestMapModel::saturation()
{
    MapConf* map = model->map(MapModel::Plain);
    DebugLines debug;
    map->setZ(1, 2, 5000);
    QCOMPARE(map->getZ(1, 2), 1024);
    QCOMPARE(debug.count("MapData: Z saturation!"), 1);
    map->setZ(0, 0, -5);
    QCOMPARE(map->getZ(0, 0), 0);
    map->setZ(2, 2, 77);
    QCOMPARE(map->getZ(2, 2), 77);
    // 77 lies within 0 to 1024 and adds no line, so the second line belongs to the -5.
    QCOMPARE(debug.count("MapData: Z saturation!"), 2);
    // A clamped write reaches the view like any other, one call for each setZ().
    QCOMPARE(model->view.count("cell"), 3);

    map->setY(0, 4000);
    QCOMPARE(map->getY(0), 1000);
    QCOMPARE(debug.count("MapData: Y saturation!"), 1);
    map->setX(1, -60);
    QCOMPARE(map->getX(1), -50);
    QCOMPARE(debug.count("MapData: X saturation!"), 1);
    // Points do not look at their neighbours: the editor bounds them.
    map->setX(0, 40);
    QCOMPARE(MapModel::xs(map), (QList<int>{40, -50, 20}));

    // Indexes outside the map change nothing.
    map->setZ(3, 0, 1);
    map->setX(3, 1);
    QCOMPARE(map->getXCount(), 3);

    // loadZ clamps the same way but tells no view.
    model->view.calls.clear();
    map->loadZ(1, 1, 2000);
    QCOMPARE(map->getZ(1, 1), 1024);
    QVERIFY(model->view.calls.isEmpty());
}

void TestMapModel::deletingPoints()
{
    MapConf* map = model->map(MapModel::Plain);
    MapModel::load(map, {0, 10, 20}, {100, 200}, {1, 2, 3, 4, 5, 6});
    model->view.calls.clear();

    // 3 is one past the last index, and the request is dropped before the view hears of it. The -1
    // below removes nothing either but still gives the pair, so begin and end do not prove that
    // the number of points changed.
    map->requestDeleteX(3);
    QVERIFY(model->view.calls.isEmpty());
    map->requestDeleteX(-1);
    QCOMPARE(model->view.names(), (QStringList{"begin", "end"}));
    QCOMPARE(map->getXCount(), 3);

    // X index 1 owns the second cell of each row, here 2 and 5. Taking out just one of them would
    // shift the cells of all later rows.
    map->requestDeleteX(1);
    QCOMPARE(MapModel::xs(map), (QList<int>{0, 20}));
    QCOMPARE(MapModel::zs(map), (QList<int>{1, 3, 4, 6}));
    map->requestDeleteY(0);
    QCOMPARE(MapModel::ys(map), QList<int>{200});
    QCOMPARE(MapModel::zs(map), (QList<int>{4, 6}));
    // Deleting the last Y point leaves the X points standing with no cells at all. clearData() has
    // to cope with such a half-empty map without logging anything.
    map->requestDeleteY(0);
    QCOMPARE(map->getYCount(), 0);
    QCOMPARE(map->getXCount(), 2);
    DebugLines debug;
    map->clearData();
    QVERIFY(debug.lines.isEmpty());
}

void TestMapModel::loadingStoredGrids_data()
{
    QTest::addColumn<QList<int>>("x");
    QTest::addColumn<QList<int>>("y");
    QTest::addColumn<QList<int>>("values");
    QTest::addColumn<QList<int>>("expectedCells");
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("lineCount");

    QTest::newRow("X varies fastest") << QList<int>{0, 10} << QList<int>{100, 200, 300}
                                      << QList<int>{1, 2, 3, 4, 5, 6} << QList<int>{1, 2, 3, 4, 5, 6} << QString()
                                      << 0;
    // The grid needs 2 x 3 = 6 values and five are stored: those present are kept in place and the
    // last cell stays 0. The load is not refused, only logged.
    QTest::newRow("too few values") << QList<int>{0, 10} << QList<int>{100, 200, 300} << QList<int>{1, 2, 3, 4, 5}
                                    << QList<int>{1, 2, 3, 4, 5, 0}
                                    << "MapConf::loadFromProtobufMsg: not enough 'values'" << 1;
    QTest::newRow("surplus values ignored") << QList<int>{0} << QList<int>{100} << QList<int>{9, 8, 7}
                                            << QList<int>{9} << QString() << 0;
    QTest::newRow("values clamped") << QList<int>{0, 10} << QList<int>{100} << QList<int>{-1, 9999}
                                    << QList<int>{0, 1024} << "MapData: Z saturation!" << 2;
    QTest::newRow("columns out of order kept") << QList<int>{10, 0} << QList<int>{100} << QList<int>{1, 2}
                                               << QList<int>{1, 2}
                                               << "MapConf::loadFromProtobufMsg: columns not in order!" << 1;
    QTest::newRow("rows out of order kept") << QList<int>{0} << QList<int>{300, 100, 200} << QList<int>{1, 2, 3}
                                            << QList<int>{1, 2, 3}
                                            << "MapConf::loadFromProtobufMsg: rows not in order!" << 1;
    // Without X points the map ends up wholly empty: the stored Y point is not taken over either.
    QTest::newRow("no X points") << QList<int>{} << QList<int>{100} << QList<int>{1}
                                 << QList<int>{} << "MapConf::loadFromProtobufMsg: map is null!" << 1;
}

void TestMapModel::loadingStoredGrids()
{
    QFETCH(QList<int>, x);
    QFETCH(QList<int>, y);
    QFETCH(QList<int>, values);
    QFETCH(QList<int>, expectedCells);
    QFETCH(QString, line);
    QFETCH(int, lineCount);

    MapConf* map = model->map(MapModel::Plain);
    DebugLines debug;
    map->loadFromProtobufMsg(nullptr, grid(x, y, values));
    QCOMPARE(MapModel::xs(map), x.isEmpty() ? QList<int>{} : x);
    QCOMPARE(MapModel::ys(map), x.isEmpty() ? QList<int>{} : y);
    QCOMPARE(MapModel::zs(map), expectedCells);
    // A row without a line makes no claim about the log; it does not assert that nothing was
    // logged.
    if (!line.isEmpty())
        QCOMPARE(debug.count(line), lineCount);
    // Expected on each row, the empty grid included, because that load replaces the old content
    // too.
    QCOMPARE(model->view.names(), (QStringList{"begin", "end"}));

    // Saving gives the same three lists back.
    if (!x.isEmpty() && values.size() == x.size() * y.size()) {
        Map record;
        map->serialize(nullptr, &record);
        Map3D saved;
        QVERIFY(saved.ParseFromString(record.config()));
        QCOMPARE(QList<int>(saved.x().begin(), saved.x().end()), x);
        QCOMPARE(QList<int>(saved.y().begin(), saved.y().end()), y);
        // Compared with the cells and not with the stored values: the clamped row saves 0 and
        // 1024, not the -1 and 9999 it was loaded with.
        QCOMPARE(QList<int>(saved.values().begin(), saved.values().end()), expectedCells);
    }
}

void TestMapModel::nonEditableAxisIsRefitted()
{
    // The gear axis is fixed at 1, 2, 3: stored points 0, 5, 5, 30 all go,
    // then 1 and 2 come with the Z minimum (fewer than two points) and 3 with
    // the Z maximum (it lands at the end).
    MapConf* map = model->map(MapModel::Gear);
    map->loadFromProtobufMsg(nullptr, grid({0, 5, 5, 30}, {100}, {10, 20, 30, 40}));
    QCOMPARE(MapModel::xs(map), (QList<int>{1, 2, 3}));
    QCOMPARE(MapModel::zs(map), (QList<int>{-100, -100, 100}));

    // Points that fit are kept with their cells; a repeated one keeps its last.
    map->loadFromProtobufMsg(nullptr, grid({1, 2, 2, 3}, {100}, {10, 20, 21, 30}));
    QCOMPARE(MapModel::xs(map), (QList<int>{1, 2, 3}));
    QCOMPARE(MapModel::zs(map), (QList<int>{10, 21, 30}));
}

void TestMapModel::loadNoteJudgesTheStoredPoints_data()
{
    QTest::addColumn<int>("mapId");
    QTest::addColumn<QList<int>>("x");
    QTest::addColumn<QList<int>>("y");
    QTest::addColumn<QList<int>>("values");
    QTest::addColumn<QList<int>>("cells"); // after the load
    QTest::addColumn<QStringList>("said"); // in the note; none: the note is empty
    // Pieces of text that must be missing, which catches a note that names the wrong copy. With
    // 2000 and 7 both stored at 10, the words "7 at" would mean that the untouched second copy was
    // reported.
    QTest::addColumn<QStringList>("unsaid");
    // An editable axis keeps a repeated point as stored: nothing to say.
    QTest::newRow("repeated X point, editable") << int(MapModel::Plain) << QList<int>{0, 10, 10, 20}
                                                << QList<int>{100} << QList<int>{1, 2, 3, 4}
                                                << QList<int>{1, 2, 3, 4} << QStringList() << QStringList();
    QTest::newRow("repeated Y point, editable") << int(MapModel::Plain) << QList<int>{0} << QList<int>{100, 100, 200}
                                                << QList<int>{5, 6, 7} << QList<int>{5, 6, 7} << QStringList()
                                                << QStringList();
    // The value beyond the limits is the first copy's, said of it alone.
    QTest::newRow("repeated point, one copy beyond the limits")
        << int(MapModel::Plain) << QList<int>{0, 10, 10} << QList<int>{100} << QList<int>{5, 2000, 7}
        << QList<int>{5, 1024, 7} << QStringList{QStringLiteral("set to the nearest: 2000 at 10 is now 1024.")}
        << QStringList{QStringLiteral("dropped"), QStringLiteral("7 at")};
    // The gear axis is refitted: of a repeated gear the last copy is kept,
    // the first is dropped, and the kept one is as stored.
    QTest::newRow("repeated gear, refitted")
        << int(MapModel::Gear) << QList<int>{1, 2, 2, 3} << QList<int>{100} << QList<int>{10, 20, 21, 30}
        << QList<int>{10, 21, 30} << QStringList{QStringLiteral("dropped with their points: 20 at 2.")}
        << QStringList{QStringLiteral("set to the nearest")};
}

// What a load says it changed is judged by the stored points as they lie,
// position by position: a point stored twice on an editable axis is kept
// and not said; where the refit drops a copy, that copy is named.
void TestMapModel::loadNoteJudgesTheStoredPoints()
{
    QFETCH(int, mapId);
    QFETCH(QList<int>, x);
    QFETCH(QList<int>, y);
    QFETCH(QList<int>, values);
    QFETCH(QList<int>, cells);
    QFETCH(QStringList, said);
    QFETCH(QStringList, unsaid);
    MapConf* map = model->map(mapId);
    map->loadFromProtobufMsg(nullptr, grid(x, y, values));
    QCOMPARE(MapModel::zs(map), cells);
    // An empty list asks for an empty note; without this case the loop below would check nothing.
    if (said.isEmpty())
        QCOMPARE(map->loadNote(), QString());
    for (const QString& words : said)
        QVERIFY2(map->loadNote().contains(words), qPrintable(map->loadNote()));
    for (const QString& words : unsaid)
        QVERIFY2(!map->loadNote().contains(words), qPrintable(map->loadNote()));
}

void TestMapModel::axisTypes()
{
    MapConf* map = model->map(MapModel::Custom);
    // Kept to check that AXIS_DEFAULT leads back to the very descriptor the map began with, not to
    // an equal one.
    const AxisDescriptor* own = map->getAxisX();
    const AxisDescriptor* temperature = model->dictionary->axesDictionary->axes().value("AXIS_TEMPERATURE");
    QVERIFY(temperature);

    map->setAxisType(Qt::Horizontal, QStringLiteral("AXIS_TEMPERATURE"));
    QCOMPARE(map->getAxisX(), temperature);
    map->setAxisType(Qt::Horizontal, QStringLiteral("AXIS_DEFAULT"));
    QCOMPARE(map->getAxisX(), own);
    QCOMPARE(model->view.count("axis"), 2);
    QCOMPARE(MapModel::xs(map), (QList<int>{0, 10, 20}));  // points untouched

    // An unknown id, or the default name in another case, keeps the axis in force.
    map->setAxisType(Qt::Vertical, QStringLiteral("AXIS_GEAR"));
    const AxisDescriptor* gear = map->getAxisY();
    DebugLines debug;
    map->setAxisType(Qt::Vertical, QStringLiteral("AXIS_NOPE"));
    map->setAxisType(Qt::Vertical, QStringLiteral("axis_default"));
    QCOMPARE(map->getAxisY(), gear);
    // Ids are matched by case, so axis_default is not taken for the default name but looked up
    // like any other id, and fails with the same line as AXIS_NOPE.
    QCOMPARE(debug.count("No axis"), 2);

    model->view.calls.clear();
    map->loadAxisY(QStringLiteral("AXIS_DEFAULT"));
    QCOMPARE(map->getAxisY(), map->desc()->axisY());
    // This one loadAxisY() gives two axis calls, whereas two setAxisType() calls together gave two
    // above.
    QCOMPARE(model->view.count("axis"), 2);

    // Back to the description's points; a different count resizes the grid.
    MapModel::load(map, {1, 2}, {100, 200, 300}, {1, 2, 3, 4, 5, 6});
    model->view.calls.clear();
    map->setAxisAtDefault(Qt::Horizontal);
    QCOMPARE(MapModel::xs(map), (QList<int>{0, 10, 20}));
    // Cells keep their indexes and are not interpolated for the new points: 1 and 2 stay in the
    // first two columns although these now stand for X 0 and 10, and the added third column is
    // filled with 0.
    QCOMPARE(MapModel::zs(map), (QList<int>{1, 2, 0, 3, 4, 0, 5, 6, 0}));
    QCOMPARE(model->view.names(), (QStringList{"begin", "end", "axis"}));

    // Axis inputs are kept as given.
    map->setAxisIo(Qt::Horizontal, 4);
    map->setAxisIo(Qt::Vertical, 5);
    QCOMPARE(map->getAxisIo(Qt::Horizontal), 4);
    QCOMPARE(map->getAxisIo(Qt::Vertical), 5);
}

void TestMapModel::roundTrip()
{
    // Give every map content of its own and switch the custom map's axes.
    MapData& data = *model->data;
    for (map_id id : data.maps()) {
        MapConf* map = model->map(id);
        // In a 3 by 3 map the values run from 10 * id - 10 to 10 * id - 2, each used once, so
        // swapped cells, swapped axes and swapped maps would all show. In map 1 the cell (2, 1)
        // gets 5.
        for (int i = 0; i < map->getXCount(); ++i)
            for (int j = 0; j < map->getYCount(); ++j)
                map->setZ(i, j, int(id) * 10 + i + 3 * j - 10);
    }
    MapConf* custom = model->map(MapModel::Custom);
    custom->requestNewX(15);
    custom->setY(2, 290);
    custom->setAxisType(Qt::Horizontal, QStringLiteral("AXIS_TEMPERATURE"));
    custom->setAxisType(Qt::Vertical, QStringLiteral("AXIS_CUSTOM"));

    ConfigData config;
    // A record put in beforehand shows that encodeMaps() appends and leaves what it finds in
    // place.
    config.add_maps()->set_alias("already there");
    DualClutchConfigData driver;
    data.encodeMaps(&config, &driver);

    // Records after the ones already there, in ascending tuner id.
    QCOMPARE(config.maps_size(), 7);
    QCOMPARE(config.maps(0).alias(), std::string("already there"));
    QList<unsigned> ids;
    for (int k = 1; k < config.maps_size(); ++k)
        ids << config.maps(k).id();
    // The unbound map is saved as well, under id 0, and so comes first among the six.
    QCOMPARE(ids, (QList<unsigned>{0, 6, 7, 8, 9, 10}));
    // Index 3 follows from that order: the earlier record, then id 0, then 6, then 7.
    const Map& plainRecord = config.maps(3);
    QCOMPARE(plainRecord.alias(), std::string("Plain"));
    QCOMPARE(plainRecord.maptunerid(), 7);
    QCOMPARE(plainRecord.type(), Map::Interpolated3dMap);
    QCOMPARE(plainRecord.xaxischannel(), 0);
    Map3D plainGrid;
    QVERIFY(plainGrid.ParseFromString(plainRecord.config()));
    // X varies fastest: (0,0) (1,0) (2,0) (0,1) ...
    QCOMPARE(plainGrid.values(0), 0);
    QCOMPARE(plainGrid.values(1), 1);
    QCOMPARE(plainGrid.values(3), 3);

    // The driver message carries each bound map's tuner id under its field,
    // also for the tag written in mixed case, and the custom axis types.
    QCOMPARE(driver.maptakeuprpmpps(), 6);
    QCOMPARE(driver.mapupshiftrisetime(), 7);
    QCOMPARE(driver.mapupshiftfalltime(), 8);
    QCOMPARE(driver.mapclutchquickcharge(), 9);
    QCOMPARE(driver.mapupshifttuningmethod(), 10);
    QCOMPARE(int(driver.paramtakeupaxisxtype()), 3);
    QCOMPARE(int(driver.paramtakeupaxisytype()), 1);

    // Through bytes, into the maps of a freshly selected gearbox.
    ConfigData parsedConfig;
    QVERIFY(parsedConfig.ParseFromString(config.SerializeAsString()));
    DualClutchConfigData parsedDriver;
    QVERIFY(parsedDriver.ParseFromString(driver.SerializeAsString()));
    // Decoding goes into a second model, since the first already holds the expected content and
    // would pass even if nothing were decoded.
    MapModel fresh;
    // These point into parsedConfig, which must stay alive and unchanged until decodeMaps()
    // returns. The foreign record goes along too, with an id that reads as 0.
    QList<const Map*> records;
    for (const Map& record : parsedConfig.maps())
        records << &record;
    DebugLines debug;
    fresh.data->decodeMaps(&parsedDriver, records);
    QCOMPARE(debug.count("Couldn't decode map ID"), 0);

    for (map_id id : data.maps()) {
        if (id == MapModel::Unbound)
            continue;  // it has no tuner id and is never decoded
        const MapConf* before = model->map(id);
        const MapConf* after = fresh.map(id);
        QCOMPARE(MapModel::xs(after), MapModel::xs(before));
        QCOMPARE(MapModel::ys(after), MapModel::ys(before));
        QCOMPARE(MapModel::zs(after), MapModel::zs(before));
    }
    QCOMPARE(MapModel::xs(fresh.map(MapModel::Custom)), (QList<int>{0, 10, 15, 20}));
    QCOMPARE(fresh.map(MapModel::Custom)->getAxisX()->axisId, QStringLiteral("AXIS_TEMPERATURE"));
    QCOMPARE(fresh.map(MapModel::Custom)->getAxisY()->axisId, QStringLiteral("AXIS_CUSTOM"));
    // Just the custom map changes size, from three X points to four; the others are loaded into
    // grids of the same shape.
    QCOMPARE(fresh.view.count("resize"), 1);
    QCOMPARE(MapModel::zs(fresh.map(MapModel::Unbound)), zeros(9));
}

void TestMapModel::decodeChoosesRecordsByDriverField()
{
    // Plain and Custom both name tuner id 7; the two records of that id go
    // to them in map id order. Gear names 0 and stays as it is, even though
    // a record with id 0 exists.
    DualClutchConfigData driver;
    driver.set_mapupshiftrisetime(7);
    driver.set_maptakeuprpmpps(7);
    driver.set_mapclutchquickcharge(0);
    driver.set_mapupshiftfalltime(8);

    // Sized once and never grown, so the addresses handed to decodeMaps() stay valid.
    std::vector<Map> stored(4);
    stored[0].set_id(7);
    stored[0].set_maptunerid(7);
    stored[0].set_config(grid({1}, {2}, {3}).SerializeAsString());
    stored[1].set_id(7);
    // Differs from the record's id on purpose: the record is chosen by its id, and a tuner id that
    // disagrees is logged while the grid is loaded all the same, hence the 6 expected below.
    stored[1].set_maptunerid(70);
    stored[1].set_config(grid({4}, {5}, {6}).SerializeAsString());
    stored[2].set_id(0);
    stored[2].set_config(grid({9}, {9}, {9}).SerializeAsString());
    stored[3].set_id(8);
    stored[3].set_maptunerid(8);
    stored[3].set_config(grid({11, 12}, {13}, {14, 15}).SerializeAsString());

    DebugLines debug;
    model->data->decodeMaps(&driver, {&stored[0], &stored[1], &stored[2], &stored[3]});
    QCOMPARE(MapModel::zs(model->map(MapModel::Plain)), QList<int>{3});
    QCOMPARE(MapModel::zs(model->map(MapModel::Custom)), QList<int>{6});
    QCOMPARE(debug.count("MapData::loadAxesAndValues: map \"Custom\" with id = 7 has mapTunerId = 70"), 1);
    QCOMPARE(MapModel::xs(model->map(MapModel::Gear)), (QList<int>{1, 2, 3}));
    QCOMPARE(MapModel::zs(model->map(MapModel::Gear)), zeros(9));
    // The tag in mixed case is found all the same.
    QCOMPARE(MapModel::xs(model->map(MapModel::Mixed)), (QList<int>{11, 12}));

    // With one record for two maps, the second keeps what it has.
    MapModel other;
    // Plain has the lower map id and takes the only record. Custom must not be given the same one
    // a second time.
    other.data->decodeMaps(&driver, {&stored[0]});
    QCOMPARE(MapModel::zs(other.map(MapModel::Plain)), QList<int>{3});
    QCOMPARE(MapModel::zs(other.map(MapModel::Custom)), zeros(9));
}

void TestMapModel::decodeKeepsMapOnBadRecord()
{
    MapConf* plain = model->map(MapModel::Plain);
    // A mark to recognise the old content by: a load that emptied the map before it had checked
    // the record would leave something other than 42 here.
    plain->setZ(0, 0, 42);

    DualClutchConfigData driver;
    driver.set_mapupshiftrisetime(7);
    Map damaged;
    damaged.set_id(7);
    damaged.set_maptunerid(7);
    damaged.set_config(std::string("\x0a\x05\x02", 3));  // packed x cut short
    DebugLines debug;
    model->data->decodeMaps(&driver, {&damaged});
    QCOMPARE(plain->getZ(0, 0), 42);
    QCOMPARE(MapModel::xs(plain), (QList<int>{0, 10, 20}));
    QCOMPARE(debug.count("damaged grid"), 1);

    // A grid beyond the bound is refused before the map is emptied.
    Map3D huge;
    // Counting up to and including the bound gives one point more than is allowed.
    for (int i = 0; i <= MapCodes::MaxAxisPoints; ++i)
        huge.add_x(i);
    huge.add_y(0);
    Map big;
    big.set_id(7);
    big.set_maptunerid(7);
    big.set_config(huge.SerializeAsString());
    model->data->decodeMaps(&driver, {&big});
    QCOMPARE(plain->getZ(0, 0), 42);
    QCOMPARE(plain->getXCount(), 3);

    // A driver message of another family lacks the field: the map stays.
    Map3D small = grid({1}, {1}, {1});
    Map fine;
    fine.set_id(7);
    fine.set_config(small.SerializeAsString());
    // Stands in for a driver message that has no field named after a map's tag, so the tuner id
    // cannot be looked up and the record with id 7 is not used.
    ConfigData notADriver;
    model->data->decodeMaps(&notADriver, {&fine});
    QCOMPARE(debug.count("Couldn't decode map ID from driver cfg message for map \"Plain\""), 1);
    QCOMPARE(plain->getZ(0, 0), 42);
}

void TestMapModel::marksAndEditFlag()
{
    MapConf* map = model->map(MapModel::Plain);
    map->setReady(1, 1, 3);
    QCOMPARE(map->getReady(1, 1), 3);
    QCOMPARE(map->getReady(0, 0), 0);
    QVERIFY(model->view.calls.isEmpty());
    // Marks are not saved.
    Map record;
    map->serialize(nullptr, &record);
    Map3D saved;
    QVERIFY(saved.ParseFromString(record.config()));
    // Value 4 is the cell marked above, 1 + 1 * 3 in a map three points wide. It still reads 0, so
    // the mark 3 did not slip into the saved grid.
    QCOMPARE(saved.values(4), 0);
    map->setBeingEdited(true);
    QVERIFY(map->getBeingEdited());
}

// Runs on a QCoreApplication without a GUI, which is enough because the view here only records its
// calls.
QTEST_GUILESS_MAIN(TestMapModel)
#include "tst_mapmodel.moc"
// The fixture's meta-object code, compiled here rather than in a file of its own.
#include "moc_MapTestSupport.cpp"
