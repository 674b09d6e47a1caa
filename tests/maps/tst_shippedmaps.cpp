// The map description files shipped beside the program load cleanly for each
// of the three driver messages, and every map survives a save and a load.
#include "MapTestSupport.h"

#include "dictionaries/AxesDictionary.h"
#include "dictionaries/MapDesc.h"
#include "dictionaries/MapDictionary.h"
#include "maps/MapConf.h"
#include "maps/MapData.h"

#include "Config.pb.h"
#include "DualClutchConfig.pb.h"
#include "Zf8hpOemControlerConfigData.pb.h"
#include "zf-8hp70config.pb.h"

#include <QSet>
#include <QtTest>

#include <memory>

// Each data row builds a MapDictionary from one protobuf descriptor, checks its map descriptions
// and axes, and then puts a MapData model on top of it. That model is edited, encoded into
// messages and decoded into a second model, and the two are compared. Both models share one
// dictionary, so a map id taken from the first finds its counterpart in the second. Qt Test runs
// initTestCase before the rows, so the JSON files are in place by then.
Q_DECLARE_METATYPE(const google::protobuf::Descriptor*)

class TestShippedMaps : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void loadsCleanly_data();
    void loadsCleanly();
};

void TestShippedMaps::initTestCase()
{
    // A failure here makes Qt Test skip the rows. SHIPPED_JSON_DIR must be a string literal macro,
    // because it is joined to the file name at compile time.
    QVERIFY(MapFixtures::place(QStringLiteral(SHIPPED_JSON_DIR "/configData.json"), QStringLiteral("configData")));
    QVERIFY(MapFixtures::place(QStringLiteral(SHIPPED_JSON_DIR "/maps.json"), QStringLiteral("maps")));
}

void TestShippedMaps::loadsCleanly_data()
{
    // Names and types must match the QFETCH lines in loadsCleanly; a mismatch shows up only at run
    // time.
    QTest::addColumn<const google::protobuf::Descriptor*>("descriptor");
    QTest::addColumn<bool>("isDualClutch");
    QTest::addColumn<bool>("isVantix");
    QTest::addColumn<int>("expectedMaps");
    QTest::addColumn<bool>("hasGearboxMode");

    // Map fields per message: D 77 (47 shared + 30 own), Z 54 (47 + 7), V 8.
    QTest::newRow("dual-clutch") << DualClutchConfigData::descriptor() << true << false << 77 << true;
    QTest::newRow("torque converter") << Zf8HpControlerConfigData::descriptor() << false << false << 54 << true;
    QTest::newRow("vantix") << Zf8HpOemControlerConfigData::descriptor() << false << true << 8 << false;
}

void TestShippedMaps::loadsCleanly()
{
    QFETCH(const google::protobuf::Descriptor*, descriptor);
    QFETCH(bool, isDualClutch);
    QFETCH(bool, isVantix);
    QFETCH(int, expectedMaps);
    QFETCH(bool, hasGearboxMode);

    DebugLines debug;
    auto dictionary = std::make_unique<MapDictionary>();
    dictionary->reinitialize(descriptor, isDualClutch, isVantix);
    // Buffered text has to be written out before the log is read back, or the empty comparison
    // could pass too early.
    dictionary->errorLog.flush();
    QCOMPARE(MapFixtures::errorLogLines(), QStringList());
    QCOMPARE(debug.count(" is bad. field "), 0);

    const QList<const MapDesc*> descs = dictionary->getMapDescs();
    QCOMPARE(descs.size(), expectedMaps);
    const QMap<QString, const AxisDescriptor*> axes = dictionary->axesDictionary->axes();
    QSet<QString> labels;
    QSet<unsigned> tunerIds;
    for (const MapDesc* desc : descs) {
        QVERIFY2(axes.contains(desc->axisXId) && axes.contains(desc->axisYId), qPrintable(desc->mapLabel));
        QVERIFY2(!labels.contains(desc->mapLabel), qPrintable(desc->mapLabel));
        labels.insert(desc->mapLabel);
        QVERIFY(desc->tunerId >= MapDictionary::FirstTunerId);
        // The set swallows duplicates, so a repeated id shows up later as a set smaller than the
        // list.
        tunerIds.insert(desc->tunerId);
        QCOMPARE(desc->fieldTag, desc->fieldTag.toLower());
        QCOMPARE(desc->helpUrl, QUrl(QStringLiteral("none")));
        if (desc->customAxesPresent) {
            // The lookup returns null for an unknown name and expects lower case, so a capital
            // letter in one of these four names fails too.
            for (const QString& field : {desc->customAxisXTypeField, desc->customAxisXInputField,
                                         desc->customAxisYTypeField, desc->customAxisYInputField})
                QVERIFY2(descriptor->FindFieldByLowercaseName(field.toStdString()), qPrintable(field));
        }
    }
    QCOMPARE(tunerIds.size(), descs.size());
    // The highest id follows the count: 77 maps give 82, and 8 give 13. The set cannot be empty
    // here, since the size checks above have already returned on a mismatch.
    QCOMPARE(int(*std::max_element(tunerIds.begin(), tunerIds.end())), 5 + expectedMaps);

    // One axis under each switchable type name; the gear axis has ten points at least.
    for (const char* type : {"AXIS_CUSTOM", "AXIS_GEAR", "AXIS_TEMPERATURE", "AXIS_TORQUE", "AXIS_CALCULATED_VSS",
                             "AXIS_ENGINEACC"})
        QVERIFY2(axes.contains(QLatin1String(type)), type);
    QVERIFY(axes.value("AXIS_GEAR")->defaultPoints.size() >= 10);

    // A map model over the whole set: every map is saved and loaded back.
    RecordingMapView view;
    MapData data(dictionary.get(), nullptr, nullptr, dictionary->axesDictionary, &view, nullptr);
    const MapConfGuiIF* mode = data.mapByFieldTag(QStringLiteral("mapgearboxmode"));
    QCOMPARE(mode != nullptr, hasGearboxMode);
    if (mode) {
        QCOMPARE(mode->desc()->mapFieldType, QStringLiteral("MFT_COMBO"));
        QVERIFY(mode->desc()->comboOptions.size() >= 2);
    }

    for (map_id id : data.maps()) {
        MapConf* map = data.mapConf(id);
        // A zero count would turn the index below into -1.
        QVERIFY(map->getXCount() > 0 && map->getYCount() > 0);
        // Marks the far corner, cell (15, 7) in a 16 by 8 map, which is the cell compared after
        // loading.
        map->setZ(map->getXCount() - 1, map->getYCount() - 1, map->desc()->pointLimits().max);
    }
    ConfigData config;
    // The message type is known only at run time. The factory keeps the prototype, while New()
    // returns a copy the caller must delete.
    std::unique_ptr<google::protobuf::Message> driver(
        google::protobuf::MessageFactory::generated_factory()->GetPrototype(descriptor)->New());
    data.encodeMaps(&config, driver.get());
    QCOMPARE(config.maps_size(), expectedMaps);

    MapData loaded(dictionary.get(), nullptr, nullptr, dictionary->axesDictionary, &view, nullptr);
    // These pointers refer into config, which must stay alive and unchanged until decoding is
    // done.
    QList<const Map*> records;
    for (const Map& record : config.maps())
        records << &record;
    loaded.decodeMaps(driver.get(), records);
    for (map_id id : data.maps()) {
        const MapConf* before = data.mapConf(id);
        const MapConf* after = loaded.mapConf(id);
        QCOMPARE(after->getXCount(), before->getXCount());
        QCOMPARE(after->getYCount(), before->getYCount());
        const int i = before->getXCount() - 1, j = before->getYCount() - 1;
        QCOMPARE(after->getZ(i, j), before->getZ(i, j));
    }
    // The loop compares sizes and one cell per map, so decoding complaints are checked separately.
    QCOMPARE(debug.count("Couldn't decode map ID"), 0);
    QCOMPARE(debug.count("MapConf::loadFromProtobufMsg"), 0);
}

// Runs on a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestShippedMaps)
#include "tst_shippedmaps.moc"
// The fixture's meta-object code, compiled here rather than in a file of its own.
#include "moc_MapTestSupport.cpp"
