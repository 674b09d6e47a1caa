// The map description files, the map dictionary, the axes dictionary and the
// map categories.
#include "MapTestSupport.h"

#include "dictionaries/AxesDictionary.h"
#include "dictionaries/GearsToHide_Dictionary.h"
#include "dictionaries/JsonMapService.h"
#include "dictionaries/MapCategory.h"
#include "dictionaries/MapDesc.h"
#include "dictionaries/MapDictionary.h"

#include "DualClutchConfig.pb.h"

#include <QFile>
#include <QSet>
#include <QtTest>

#include <memory>

using MapFixtures::fixture;

namespace {

// Places one reader case (a folder with "configData.json" and "maps.json";
// a missing file stays missing) beside the program.
void placeCase(const QString& dir)
{
    // An absent file is passed on as an empty name: place() then only removes the copy left by an
    // earlier case and succeeds, whereas copying a missing file would fail the check.
    const QString config = fixture(dir + QStringLiteral("/configData.json"));
    const QString maps = fixture(dir + QStringLiteral("/maps.json"));
    // A failing QVERIFY returns from this helper only; the calling test is marked as failed but
    // runs on.
    QVERIFY(MapFixtures::place(QFile::exists(config) ? config : QString(), QStringLiteral("configData")));
    QVERIFY(MapFixtures::place(QFile::exists(maps) ? maps : QString(), QStringLiteral("maps")));
}

// Reads whatever placeCase() put in place last, so that call has to come first. The flags choose
// the gearbox class; the message descriptor is the dual-clutch one in each case.
std::unique_ptr<MapDictionary> buildDictionary(bool isDualClutch = true, bool isVantix = false)
{
    auto dictionary = std::make_unique<MapDictionary>();
    dictionary->reinitialize(DualClutchConfigData::descriptor(), isDualClutch, isVantix);
    // The tests read the log through a file object of their own while the dictionary is still
    // alive, so buffered lines must be on disk by now.
    dictionary->errorLog.flush();
    return dictionary;
}

// Joins label and tuner id, as in "Rise:6", in the dictionary's order, so that one comparison
// covers which maps were kept, their order and their numbers.
QStringList labelsAndTunerIds(const MapDictionary& dictionary)
{
    QStringList out;
    for (const MapDesc* desc : dictionary.getMapDescs())
        out << QStringLiteral("%1:%2").arg(desc->mapLabel).arg(desc->tunerId);
    return out;
}

// Labels can repeat when a map stayed unbound; the first match is returned, or null if there is
// none.
const MapDesc* descByLabel(const MapDictionary& dictionary, const QString& label)
{
    for (const MapDesc* desc : dictionary.getMapDescs()) {
        if (desc->mapLabel == label)
            return desc;
    }
    return nullptr;
}

} // namespace

// Runs the map description reader and the dictionaries on small fixture folders and compares the
// kept maps, axes and log lines with exact expectations. A test places a case with placeCase(),
// builds a dictionary from it with buildDictionary(), and then looks at the descriptions or at the
// error log on disk. The placed files, the log and the GearsToHide_Dictionary instance are shared
// by the whole program, so a test sets up what it reads and puts changed singleton state back. The
// last tests check fixed tables and need no files.
class TestMapDictionary : public QObject
{
    Q_OBJECT

private slots:
    void readerTolerance_data();
    void readerTolerance();
    void minimalMapTakesDefaults();
    void wrongTypesReadAsAbsent();
    void customAxesFlags();
    void tunerIdsFollowFieldNumbers();
    void gearboxClassFilter_data();
    void gearboxClassFilter();
    void axisDescriptions();
    void readingTwiceListsAxesTwice();
    void errorLogIsRecreated();
    void axisLookupWithoutRegistration();
    void axisTypeNames();
    void categories();
    void gearsToHide();
};

// Each row names a fixture folder, the complete error log in order, and the kept maps as
// "label:tuner id". An empty log beside an empty kept list means the entries were skipped
// silently, not rejected.
void TestMapDictionary::readerTolerance_data()
{
    QTest::addColumn<QString>("caseDir");
    QTest::addColumn<QStringList>("expectedLog");
    QTest::addColumn<QStringList>("expectedKept");

    QTest::newRow("good") << "reader/good" << QStringList() << QStringList{"Rise:6"};
    // Five entries, each failing on a different required key; one such key is enough to drop the
    // entry.
    QTest::newRow("missing or non-string required keys")
        << "reader/missing-keys"
        << QStringList{"map A is bad. field axis_x", "map B is bad. field url", "map C is bad. field label",
                       "map D is bad. field mapVisibility", "map E is bad. field gearboxCategory"}
        << QStringList();
    QTest::newRow("members not in MapIds are not read") << "reader/not-listed" << QStringList()
                                                        << QStringList{"Rise:6"};
    QTest::newRow("optional keys of wrong types") << "reader/wrong-types" << QStringList() << QStringList{"Rise:6"};
    // The two maps name unknown axes, NOPE and AY2, and both are dropped, since a kept map must
    // reach both of its axes.
    QTest::newRow("unknown axes")
        << "reader/unknown-axis"
        << QStringList{"Unknown axis NOPE of map mapupshiftrisetime", "Unknown axis AY2 of map mapclutchquickcharge"}
        << QStringList();
    QTest::newRow("unknown format, category and visibility codes")
        << "reader/unknown-codes" << QStringList() << QStringList{"Rise:6"};
    // The map that fails to bind uses up no tuner id: the remaining one still gets 6, the first
    // number given out.
    QTest::newRow("field the driver message lacks")
        << "reader/unknown-field" << QStringList{"Failed to find map mapnosuchfield (or map label duplicated)"}
        << QStringList{"Charge:6"};
    // The first map to bind takes the label. The second is logged by its field tag and is not
    // kept.
    QTest::newRow("label repeated")
        << "reader/duplicate-label"
        << QStringList{"Failed to find map mapclutchquickcharge (or map label duplicated)"}
        << QStringList{"Same:6"};
    // First binds the field and gets 6. The next map, Second, names the same field, so it is
    // logged and kept unbound with tuner id 0. As it does not claim its label, a later Second with
    // a free field binds and gets 7.
    QTest::newRow("field repeated; the unbound label stays free")
        << "reader/duplicate-field" << QStringList{"Duplicated descriptor for map mapupshiftrisetime"}
        << QStringList{"First:6", "Second:0", "Second:7"};
    QTest::newRow("mixed-case field tag binds") << "reader/mixed-case-tag" << QStringList()
                                                << QStringList{"Rise:6"};
    // The second reading of the same entry finds its own label already taken, so the map appears
    // once.
    QTest::newRow("map id listed twice")
        << "reader/listed-twice"
        << QStringList{"Failed to find map mapupshiftrisetime (or map label duplicated)"} << QStringList{"Rise:6"};
    // Entries of another gearbox class are filtered out without a log line.
    QTest::newRow("other gearbox classes, compared case-sensitively")
        << "reader/other-class" << QStringList() << QStringList();
    // The ids A and B still come from the configuration file, so each is looked up, found empty
    // and rejected at the first key checked, axis_x.
    QTest::newRow("maps file is not JSON")
        << "reader/maps-not-json"
        << QStringList{"map A is bad. field axis_x", "map B is bad. field axis_x"} << QStringList();
    // Without the configuration file there is no list of map ids, so there is nothing to look up
    // or to report.
    QTest::newRow("no configuration file") << "reader/no-config" << QStringList() << QStringList();
}

void TestMapDictionary::readerTolerance()
{
    QFETCH(QString, caseDir);
    QFETCH(QStringList, expectedLog);
    QFETCH(QStringList, expectedKept);

    placeCase(caseDir);
    // Has to exist before the dictionary is built, because the reader reports during the build.
    DebugLines debug;
    auto dictionary = buildDictionary();

    QCOMPARE(MapFixtures::errorLogLines(), expectedLog);
    QCOMPARE(labelsAndTunerIds(*dictionary), expectedKept);
    // A rejected entry is reported on the debug output as well, exactly once.
    for (const QString& line : expectedLog) {
        // Only the reader's rejections start with "map "; the lines about unknown axes, failed
        // lookups and duplicates are not looked for on the debug output.
        if (line.startsWith(QLatin1String("map ")))
            QCOMPARE(debug.count(line), 1);
    }
    // Every kept description can reach both of its axes.
    for (const MapDesc* desc : dictionary->getMapDescs()) {
        // This holds for unbound maps with tuner id 0 too.
        QVERIFY(desc->axisX());
        QVERIFY(desc->axisY());
        QCOMPARE(desc->axesDictionary, dictionary->axesDictionary);
    }
}

// Uses the same folder as the "good" row, whose entry leaves out the optional keys.
void TestMapDictionary::minimalMapTakesDefaults()
{
    placeCase(QStringLiteral("reader/good"));
    auto dictionary = buildDictionary();
    const MapDesc* desc = descByLabel(*dictionary, QStringLiteral("Rise"));
    // Stops here if the map is absent, since the lines below dereference the pointer.
    QVERIFY(desc);
    // Limits that are not given read as 0, which leaves the range 0..0.
    QCOMPARE(desc->pointLimits().min, 0);
    QCOMPARE(desc->pointLimits().max, 0);
    QVERIFY(desc->comboOptions.isEmpty());
    QCOMPARE(desc->gearsToHide, QStringLiteral("none"));
    QVERIFY(!desc->customAxesPresent);
    QVERIFY(!desc->axesCustomizable);
    QCOMPARE(desc->helpUrl, QUrl(QStringLiteral("none")));
    QCOMPARE(desc->visibility(), QStringLiteral("MV_VISIBLE"));
    QCOMPARE(desc->mapCategory, QStringLiteral("MC_GENERAL"));
    QCOMPARE(desc->mapFieldType, QStringLiteral("MFT_INT"));
    QCOMPARE(desc->axisX()->axisLabel, QStringLiteral("X axis"));
    QCOMPARE(desc->axisY()->defaultPoints, (QList<int>{100, 200, 300}));
    QCOMPARE(desc->axisX()->pointLimits().min, -50);
    QVERIFY(desc->axisX()->isEditable());
}

// A value of the wrong JSON type counts as a missing key: the map is kept, nothing is logged, and
// the defaults are the same as in minimalMapTakesDefaults().
void TestMapDictionary::wrongTypesReadAsAbsent()
{
    placeCase(QStringLiteral("reader/wrong-types"));
    auto dictionary = buildDictionary();
    const MapDesc* desc = descByLabel(*dictionary, QStringLiteral("Rise"));
    QVERIFY(desc);
    QCOMPARE(desc->pointLimits().min, 0);
    QCOMPARE(desc->pointLimits().max, 0);
    QVERIFY(desc->comboOptions.isEmpty());
    QCOMPARE(desc->gearsToHide, QStringLiteral("none"));
    // Two of four custom axis names: the missing ones read empty.
    QVERIFY(desc->customAxesPresent);
    QVERIFY(desc->axesCustomizable);  // 0 is not JSON false
    QCOMPARE(desc->customAxisXTypeField, QStringLiteral("paramtakeupaxisxtype"));
    QCOMPARE(desc->customAxisXInputField, QStringLiteral("paramtakeupaxisxinput"));
    // QString equality does not tell null from empty, so either would pass.
    QCOMPARE(desc->customAxisYTypeField, QString());
    QCOMPARE(desc->customAxisYInputField, QString());
}

// Three maps differ in how the customizable key is given: absent, false and 0. Only a JSON false
// switches it off; the other two leave the axes customizable.
void TestMapDictionary::customAxesFlags()
{
    placeCase(QStringLiteral("reader/custom-axes"));
    auto dictionary = buildDictionary();
    QCOMPARE(MapFixtures::errorLogLines(), QStringList());

    const MapDesc* absent = descByLabel(*dictionary, QStringLiteral("Absent"));
    const MapDesc* no = descByLabel(*dictionary, QStringLiteral("False"));
    const MapDesc* zero = descByLabel(*dictionary, QStringLiteral("Zero"));
    QVERIFY(absent && no && zero);
    QVERIFY(absent->axesCustomizable);
    QVERIFY(!no->axesCustomizable);
    QVERIFY(zero->axesCustomizable);
    QCOMPARE(absent->customAxisYInputField, QStringLiteral("paramtakeupaxisyinput"));
    QCOMPARE(absent->comboOptions, (QMap<int, QString>{{0, "off"}, {1, "on"}}));
    QCOMPARE(zero->gearsToHide, QStringLiteral("27"));
    QCOMPARE(absent->visibility(), QStringLiteral("MV_HIDDEN"));
    QCOMPARE(absent->helpUrl.toString(), QStringLiteral("https://example.invalid/help"));
}

// Tuner ids start at 6 and rise with the protobuf field number, while the list keeps the order of
// the file. Rise time has field 240 and gets 6, quick charge 243 gets 7, and the tuning method 250
// gets 8 although it is listed first.
void TestMapDictionary::tunerIdsFollowFieldNumbers()
{
    placeCase(QStringLiteral("tuner-order"));
    auto dictionary = buildDictionary();
    QCOMPARE(labelsAndTunerIds(*dictionary),
             (QStringList{"Tuning method:8", "Rise time:6", "Quick charge:7"}));
    QCOMPARE(MapFixtures::errorLogLines(), QStringList());
}

void TestMapDictionary::gearboxClassFilter_data()
{
    QTest::addColumn<bool>("isDualClutch");
    QTest::addColumn<bool>("isVantix");
    QTest::addColumn<QStringList>("kept");
    QTest::newRow("dual-clutch") << true << false << QStringList{"Dead time B", "Dead time D"};
    QTest::newRow("torque converter") << false << false << QStringList{"Dead time B", "Dead time Z"};
    QTest::newRow("vantix") << false << true << QStringList{"Dead time V"};
    // With both flags set no entry matches, not even those kept for one flag alone.
    QTest::newRow("both flags") << true << true << QStringList();
}

// All rows read the same folder, so only the flags decide what is kept. The kept maps share one
// field: with two of them the second finds it taken and adds one log line (2 - 1 = 1), while one
// or none leaves the log empty.
void TestMapDictionary::gearboxClassFilter()
{
    QFETCH(bool, isDualClutch);
    QFETCH(bool, isVantix);
    QFETCH(QStringList, kept);
    placeCase(QStringLiteral("classes"));
    auto dictionary = buildDictionary(isDualClutch, isVantix);
    QStringList labels;
    for (const MapDesc* desc : dictionary->getMapDescs())
        labels << desc->mapLabel;
    QCOMPARE(labels, kept);
    // Same field, same tag: only the kept ones compete for it.
    QCOMPARE(MapFixtures::errorLogLines().size(), qMax(0, kept.size() - 1));
}

void TestMapDictionary::axisDescriptions()
{
    placeCase(QStringLiteral("axes"));
    auto dictionary = buildDictionary();
    const QMap<QString, const AxisDescriptor*> axes = dictionary->axesDictionary->axes();
    // Six descriptors are read, as readingTwiceListsAxesTwice() counts, but the map holds one per
    // id: two share the empty id and two share AX, which leaves four keys.
    QCOMPARE(axes.keys(), (QStringList{"", "AX", "BIG", "OPT"}));

    const AxisDescriptor* ax = axes.value("AX");
    QCOMPARE(ax->axisLabel, QStringLiteral("second"));  // the later of two with one id
    // Points and limits belong to the later AX entry as well; nothing is merged from the earlier
    // one.
    QCOMPARE(ax->defaultPoints, (QList<int>{3, 4, 5}));
    QCOMPARE(ax->pointLimits().min, -7);
    QCOMPARE(ax->pointLimits().max, 7);
    QVERIFY(ax->isEditable());

    // Of two labels with one value, the one last in name order wins; values
    // reach over all 32 bits (a flag combo's highest bit too).
    QCOMPARE(axes.value("OPT")->comboOptions,
             (QMap<int, QString>{{-2147483647 - 1, "lowest"}, {0, "a"}, {1, "z"}, {65537, "high"}, {2147483647, "top"}}));
    // An axis with combo options offers a fixed choice and is not editable, unlike AX above.
    QVERIFY(!axes.value("OPT")->isEditable());
    // A file cannot make an axis of unbounded length.
    QCOMPARE(axes.value("BIG")->defaultPoints.size(), MapCodes::MaxAxisPoints);
}

// Uses the service directly, because its plain list still shows the duplicates that the axes
// dictionary folds together by id.
void TestMapDictionary::readingTwiceListsAxesTwice()
{
    placeCase(QStringLiteral("axes"));
    JsonMapService service;
    // This case has axes but yields no maps, so the returned list is empty while the axes gather
    // in the member.
    QCOMPARE(service.readData().size(), 0);
    QCOMPARE(service.axisDescriptors.size(), 6);
    const AxisDescriptor* noId = service.axisDescriptors.at(2);
    QCOMPARE(noId->axisId, QString());
    // Non-integers read as 0.
    QCOMPARE(noId->defaultPoints, (QList<int>{0, 0, 3}));
    // An array element that is not an object still yields a descriptor, with empty id and no
    // points, and so keeps its place in the list.
    const AxisDescriptor* notObject = service.axisDescriptors.at(5);
    QCOMPARE(notObject->axisId, QString());
    QVERIFY(notObject->defaultPoints.isEmpty());

    // A second read appends instead of replacing: 6 + 6 = 12.
    service.readData();
    QCOMPARE(service.axisDescriptors.size(), 12);
    // The test owns the descriptors here and deletes all 12 from both reads.
    qDeleteAll(service.axisDescriptors);

    // Without a folder "JSON" nothing is read.
    QVERIFY(QDir(MapFixtures::jsonDir()).removeRecursively());
    JsonMapService empty;
    QVERIFY(empty.readJsonFile(QStringLiteral("configData")).isEmpty());
    QCOMPARE(empty.readData().size(), 0);
    QVERIFY(empty.axisDescriptors.isEmpty());
}

void TestMapDictionary::errorLogIsRecreated()
{
    // The folder may not exist yet when this test runs first or alone.
    QDir(QCoreApplication::applicationDirPath()).mkpath(QStringLiteral("ErrorLog"));
    {
        // The inner scope closes the file, so the stale text is on disk before the dictionary
        // opens the same path.
        QFile stale(MapFixtures::errorLogPath());
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.write("left over from the previous gearbox\n");
    }
    placeCase(QStringLiteral("reader/good"));
    // The returned dictionary is dropped at once; only the log it leaves behind matters.
    buildDictionary();
    QFile log(MapFixtures::errorLogPath());
    QVERIFY(log.open(QIODevice::ReadOnly));
    // An empty log shows that the old content was discarded and not appended to.
    QCOMPARE(log.readAll(), QByteArray());
    // QFile refuses to open while already open, so it must be closed before the second open()
    // below.
    log.close();

    placeCase(QStringLiteral("reader/unknown-field"));
    buildDictionary();
    QVERIFY(log.open(QIODevice::ReadOnly));
    // The exact bytes show that each build starts a new log and ends its line with a single line
    // feed.
    QCOMPARE(log.readAll(), QByteArray("Failed to find map mapnosuchfield (or map label duplicated)\n"));
}

// Builds descriptions by hand, without the reader, to reach a state that dictionary building
// drops: a map whose axes are not registered. The lookup answers null and reports once per call.
void TestMapDictionary::axisLookupWithoutRegistration()
{
    AxesDictionary axes;
    QVERIFY(axes.axes().isEmpty());
    MapDesc desc;
    desc.axisXId = QStringLiteral("AX");
    desc.axisYId = QStringLiteral("AY");
    desc.fieldTag = QStringLiteral("mapUpshiftRiseTime");
    desc.axesDictionary = &axes;
    DebugLines debug;
    QVERIFY(!desc.axisX());
    QVERIFY(!desc.axisY());
    QCOMPARE(debug.count("const AxisDescriptor* MapDesc::axisX() const No such axis"), 1);
    QCOMPARE(debug.count("const AxisDescriptor* MapDesc::axisY() const No such axis"), 1);
    // The tag keeps its mixed case here.
    QCOMPARE(desc.getPotoFieldTag(), QStringLiteral("mapUpshiftRiseTime"));

    // With no axes dictionary set at all, the lookup also answers null.
    MapDesc orphan;
    QVERIFY(!orphan.axisX());
}

// These numbers are what the driver message stores as axis type, so changing one would alter the
// meaning of saved configurations. Names are matched with their case.
void TestMapDictionary::axisTypeNames()
{
    AxesDictionary axes;
    const QMap<QString, int> expected{{"AXIS_DEFAULT", 0}, {"AXIS_CUSTOM", 1},         {"AXIS_GEAR", 2},
                                      {"AXIS_TEMPERATURE", 3}, {"AXIS_TORQUE", 4}, {"AXIS_CALCULATED_VSS", 5},
                                      {"AXIS_ENGINEACC", 6}};
    QCOMPARE(axes.axisTypes, expected);
    QVERIFY(!axes.axisTypes.contains(QStringLiteral("axis_gear")));
}

void TestMapDictionary::categories()
{
    QCOMPARE(MapCategory_descriptions.value("MC_GENERAL"), QStringLiteral("General"));
    // The explicit default of -1 matters: a missing key would otherwise read as 0, which is a real
    // position, that of MC_TAKE_UP.
    QCOMPARE(MapCategory_indexes.value("MC_GENERAL", -1), 11);
    QVERIFY(!MapCategory_descriptions.contains("mc_general"));
    QCOMPARE(MapCategory_descriptions.size(), 15);
    // Descriptions and positions are two separate tables, so a category added to one must be added
    // to the other.
    QCOMPARE(MapCategory_descriptions.keys(), MapCategory_indexes.keys());
    QSet<int> positions;
    for (int position : MapCategory_indexes)
        positions.insert(position);
    // The set drops repeats, so 15 entries with minimum 0 and maximum 14 prove that the positions
    // are 0 to 14 without gap or duplicate.
    QCOMPARE(positions.size(), 15);
    QCOMPARE(*std::min_element(positions.begin(), positions.end()), 0);
    QCOMPARE(*std::max_element(positions.begin(), positions.end()), 14);
    QCOMPARE(MapCategory_descriptions.value("MC_SHIFTING_UP"), QStringLiteral("OL Upshift"));
    QCOMPARE(MapCategory_descriptions.value("MC_PRESELECTION"), QStringLiteral("Preselection"));
    QCOMPARE(MapCategory_indexes.value("MC_TAKE_UP", -1), 0);
    QCOMPARE(MapCategory_indexes.value("MC_DEBUG", -1), 14);
}

// The dictionary is a single instance shared by the whole program, so this test restores each
// field it changes.
void TestMapDictionary::gearsToHide()
{
    GearsToHide_Dictionary* gears = GearsToHide_Dictionary::getInstance();
    QCOMPARE(GearsToHide_Dictionary::getInstance(), gears);
    QCOMPARE(gears->selectedDriverType, 0);
    QCOMPARE(gears->listedDriverTypes, (QList<int>{1, 3, 4, 5, 6, 10, 11}));
    // Type 0 is not among the listed types and its lists are empty.
    QVERIFY(gears->getGears27().isEmpty() && gears->getGears16().isEmpty() && gears->getGears17().isEmpty());

    // Tell the two sets of lists apart to see which one is answered.
    gears->gears27Listed = {27};
    gears->gears16Listed = {16};
    gears->gears17Listed = {17};
    // 10 is one of listedDriverTypes, so the getters answer from the Listed lists filled above.
    gears->selectedDriverType = 10;
    QCOMPARE(gears->getGears27(), QList<int>{27});
    QCOMPARE(gears->getGears16(), QList<int>{16});
    QCOMPARE(gears->getGears17(), QList<int>{17});
    // 2 is missing from listedDriverTypes, so the other set is answered, which is still empty.
    gears->selectedDriverType = 2;
    QVERIFY(gears->getGears27().isEmpty() && gears->getGears16().isEmpty() && gears->getGears17().isEmpty());
    // Puts back the empty lists and the type 0 expected at the top of this test.
    gears->gears27Listed.clear();
    gears->gears16Listed.clear();
    gears->gears17Listed.clear();
    gears->selectedDriverType = 0;
}

// A QCoreApplication is enough here; the JSON folder and the error log are located through
// applicationDirPath().
QTEST_GUILESS_MAIN(TestMapDictionary)
#include "tst_mapdictionary.moc"
// The fixture's meta-object code, compiled here rather than in a file of its own.
#include "moc_MapTestSupport.cpp"
