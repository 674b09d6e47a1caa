// IO records in the configuration: the save -> load -> save road, references,
// value maps, key repair and damaged records.
#include <QtTest>

#include "IoFixture.h"
#include "MessageLog.h"

#include "AdcConfiguration.pb.h"
#include "CanBusInputConfiguration.pb.h"
#include "CanObjectInput.pb.h"
#include "CompareInput.pb.h"
#include "MapInputConfigData.pb.h"
#include "MapOutputConfigData.pb.h"
#include "PhonicWheelConfiguration.pb.h"
#include "SplitterOutputConfig.pb.h"
#include "DualClutchConfig.pb.h"

// The short name is needed by the macros: the comma in QMap<int, int> would otherwise split the
// argument of QFETCH in two. The map also keeps its keys sorted, on which the expected record
// order rests.
typedef QMap<int, int> IntMap;

namespace {

// Takes the common base class, so the same helper serves every message type compared here.
QByteArray bytesOf(const google::protobuf::Message &m)
{
    const std::string s = m.SerializeAsString();
    return QByteArray(s.data(), int(s.size()));
}

// io_ids of the rich configuration's IOs, by role.
struct Rich {
    // These numbers are keys of the container that created the IOs, not the ids written to the
    // records. They mean nothing in another fixture; referencesSurviveReload() shows how to
    // translate them.
    int adcA, adcB, digital, canIn, anSwitch, constant, divide1, divide2, imu, rbc, mapIn, compare, canObjIn1,
        canObjIn2, waveform, battery;
    int dac2, canOut, pwm, canObjOut, mapOut, tacho;
};

// Sets a field by its schema name. The last parameter chooses the message: true for the type's
// config message, false for the IO record itself, which is where "pin" lives.
void set(IoFixture &f, int ioId, const char *name, QVariant value, bool config = true)
{
    Io *io = f.io(ioId);
    // A failed check leaves only this helper. The failure is still recorded, but the calling test
    // runs on.
    QVERIFY(io);
    const int fieldId = f.field(io->getTypeId(), name, config);
    // Confirms that the type knows the field before it is written, and reports the schema name
    // when it does not.
    QVERIFY2(io->getTypeDesc()->fields.contains(fieldId), name);
    io->setField(fieldId, value);
}

// Fills the fixture with IOs chosen for awkward references: to a type written later, to a higher
// id of the same type, and to an IO that exists without being added. Several tests rely on the
// exact ids and values, so a change here has to be followed through them.
Rich buildRich(IoFixture &f)
{
    // Loading an empty configuration creates the physical IOs, which are looked up below and not
    // added.
    f.loadEmpty();
    Rich r{};
    auto add = [&](int type) { return f.container->addIo(type); };
    // The 17 is the record id that the battery input gets after an empty load: the phonic wheel
    // pins take 15 and 16 first. It happens to equal the type number of system inputs.
    r.battery = f.container->getIoId(IO_DIRECTION_INPUT, 17);
    // Inputs, deliberately not in encoding order.
    r.waveform = add(19);
    r.compare = add(7);
    r.mapIn = add(11);
    r.divide1 = add(8);
    r.divide2 = add(8);
    r.adcA = add(0);
    r.adcB = add(0);
    r.digital = add(2);
    r.canIn = add(4);
    r.anSwitch = add(5);
    r.constant = add(6);
    r.imu = add(12);
    r.rbc = add(13);
    // CAN objects have their own add call because each also needs a CAN object id. The two inputs
    // get 1 and 2, and the output added below gets 3, as the numbering is shared by both
    // directions.
    r.canObjIn1 = f.container->addCanObjectIo(IO_DIRECTION_INPUT);
    r.canObjIn2 = f.container->addCanObjectIo(IO_DIRECTION_INPUT);
    // Outputs.
    r.mapOut = add(104);
    r.tacho = add(108);
    r.canOut = add(102);
    r.pwm = add(100);
    r.canObjOut = f.container->addCanObjectIo(IO_DIRECTION_OUTPUT);
    r.dac2 = f.container->getIoId(IO_DIRECTION_OUTPUT, 12);

    set(f, r.adcA, "pin", 3u, false);
    set(f, r.adcA, "range", 2);
    set(f, r.adcA, "saturation", true);
    set(f, r.adcA, "inminvalue", -100);
    set(f, r.adcA, "outmaxvalue", 5000);
    // The alias holds characters outside ASCII, so that a loss of encoding on the way through the
    // record would show.
    f.io(r.adcA)->setAlias(QString::fromUtf8("Öl temp \xe2\x80\xb0"));
    set(f, r.adcB, "pin", 4u, false);
    set(f, r.digital, "mode", 2);
    set(f, r.digital, "invert", true);
    set(f, r.digital, "delay", -30);
    set(f, r.canIn, "messageid", 0x18FF0011u);
    set(f, r.canIn, "type", 5);
    set(f, r.canIn, "length", 16);
    set(f, r.canIn, "timeoutmode", 1);
    set(f, r.canIn, "rawminvalue", -2000000000);
    set(f, r.anSwitch, "precision", 15);
    set(f, r.constant, "value", -7);
    set(f, r.divide1, "dividentinputid", r.adcA);
    set(f, r.divide1, "dividerinputid", r.divide2); // same type, higher id
    set(f, r.divide1, "operation", 6);
    set(f, r.divide2, "dividentinputid", r.constant);
    set(f, r.imu, "accx", r.adcA);
    set(f, r.imu, "gyroz", r.canObjIn2);
    set(f, r.rbc, "inputids", QVariantList{r.adcB, r.battery, r.digital});
    set(f, r.mapIn, "inputid", r.waveform); // a type written later
    set(f, r.mapIn, "inputvalues", QVariant::fromValue(IntMap{{20, 200}, {10, 100}, {-5, 3}}));
    set(f, r.compare, "input", r.battery); // the system input, written last of all inputs
    set(f, r.compare, "comparemode", 3);
    set(f, r.compare, "deviation", 5);
    set(f, r.waveform, "inputid", r.compare);
    set(f, r.waveform, "raisetriggertimevalues", QVariant::fromValue(IntMap{{0, 1}, {50, 0}}));
    set(f, r.waveform, "falltriggertimevalues", QVariant::fromValue(IntMap{{7, -7}}));
    set(f, r.waveform, "waveformrisetriggerrepeat", true);
    set(f, r.dac2, "range", 1);
    set(f, r.dac2, "outmaxvalue", 1023);
    set(f, r.canOut, "pin", 2u, false);
    set(f, r.canOut, "messageid", 0x7E8u);
    set(f, r.canOut, "type", 7);
    set(f, r.pwm, "pin", 4u, false);
    set(f, r.pwm, "mode", 1);
    set(f, r.pwm, "currentlimit", 1500);
    set(f, r.mapOut, "outputid", r.tacho); // a type written later
    set(f, r.mapOut, "defaultvalue", -1);
    set(f, r.mapOut, "inputvalues", QVariant::fromValue(IntMap{{3, 10}, {1, 20}}));
    set(f, r.tacho, "pin", 5u, false);
    set(f, r.tacho, "idlestate", 2);

    // One input takes two functions here, and further down one function is given to two outputs.
    // Both directions of "many" therefore pass through saving and loading.
    f.inputs->setInputFunction(f.io(r.adcA), DiofHack::inEngineRpm);
    f.inputs->setInputFunction(f.io(r.adcA), DiofHack::inThrottlePositionSensor);
    f.inputs->setInputFunction(f.io(r.digital), DiofHack::inShifterUpShift);
    f.inputs->setInputFunction(f.io(r.canObjIn1), DiofHack::inPedalPositionSensor);
    f.outputs->setOutputFunction(r.pwm, DiofHack::outCurrentGear);
    // The second output for the same function: the driver message has room for one id only, so a
    // splitter has to stand in for the pair.
    f.outputs->setOutputFunction(r.canOut, DiofHack::outCurrentGear);
    f.outputs->setOutputFunction(r.dac2, DiofHack::outGearboxMode);
    return r;
}

template <class Record>
const Record *findById(const google::protobuf::RepeatedPtrField<Record> &records, int id)
{
    for (const Record &r : records)
        if (int(r.id()) == id)
            return &r;
    return nullptr;
}

} // namespace

// The tests take two roads. The first ones build a rich configuration with buildRich(), save it
// and compare records or reloaded IOs; the later ones write records by hand, including ones the
// program would not write itself, and check what loading makes of them. Each fixture has its own
// container, so results are compared between fixtures through record ids or aliases.
class TestIoConfig : public QObject
{
    Q_OBJECT

private slots:
    void saveLoadSaveIsIdentical();
    void recordFormat();
    void referencesSurviveReload();
    void unshownFieldsWrittenAsZero();
    void damagedRecords();
    void shortValueMaps_data();
    void shortValueMaps();
    void duplicateAndTooLowIds();
    void zeroAndNegativeIdsAreNoReference();
    void duplicateCanObjectIds();
    void duplicatePhysicalPin();
};

void TestIoConfig::saveLoadSaveIsIdentical()
{
    IoFixture f(exampleGearbox());
    buildRich(f);
    const ConfigData first = f.save();
    // A guard against an empty success: two empty configurations would be identical as well.
    QVERIFY(first.inputs_size() > 20);
    QVERIFY(first.outputs_size() > 20); // splitters of every output function

    // A second fixture is used so that nothing left in the first one can help the load along.
    IoFixture g(exampleGearbox());
    g.load(first);
    const ConfigData second = g.save();
    // Comparing bytes covers everything at once: the order of records, ids, channels, aliases,
    // references and defaults.
    QCOMPARE(bytesOf(second), bytesOf(first));

    // And once more, from the reloaded model.
    IoFixture h(exampleGearbox());
    h.load(second);
    QCOMPARE(bytesOf(h.save()), bytesOf(first));
}

void TestIoConfig::recordFormat()
{
    IoFixture f(exampleGearbox());
    const Rich r = buildRich(f);
    const ConfigData config = f.save();

    // Records stand type by type in the encoding order, ascending id within a type.
    QList<int> inputTypes;
    // Collapses runs of equal types: records of types 0, 0, 2 give the list 0, 2. A type whose
    // records were split into two groups would appear twice and fail the comparison.
    for (const Input &in : config.inputs())
        if (inputTypes.isEmpty() || inputTypes.last() != in.type())
            inputTypes << in.type();
    // The order is a list of its own, not numeric: 5 follows 12, and the system input 17 stands
    // just before the last type, 19.
    QCOMPARE(inputTypes, (QList<int>{0, 2, 3, 4, 6, 8, 12, 5, 13, 11, 7, 14, 17, 19}));
    QList<int> outputTypes;
    for (const Output &out : config.outputs())
        if (outputTypes.isEmpty() || outputTypes.last() != out.type())
            outputTypes << out.type();
    // Output records store the type number without the 100 that the catalogue adds, so 1 stands
    // for type 101. Splitters (5) come last.
    QCOMPARE(outputTypes, (QList<int>{1, 2, 0, 7, 4, 8, 5}));

    const Input *adcA = findById(config.inputs(), f.io(r.adcA)->getId());
    QVERIFY(adcA);
    QCOMPARE(QString::fromStdString(adcA->alias()), QString::fromUtf8("Öl temp \xe2\x80\xb0"));
    QCOMPARE(adcA->pin(), 3u);
    QCOMPARE(adcA->dataloggerchannel(), f.io(r.adcA)->getLoggableChannel());
    // The config field of a record is itself a serialised message, whose type follows from the
    // record's type number, so it has to be parsed separately.
    AdcConfiguration adc;
    QVERIFY(adc.ParseFromString(adcA->config()));
    QCOMPARE(int(adc.range()), 2);
    QCOMPARE(adc.inminvalue(), -100);
    QVERIFY(adc.saturation());

    // Fields of 32 bits are written whole: an extended CAN id (past 16
    // bits), a raw value far below -32768.
    const Input *canIn = findById(config.inputs(), f.io(r.canIn)->getId());
    QVERIFY(canIn);
    CanbusInputConfiguration can;
    QVERIFY(can.ParseFromString(canIn->config()));
    QCOMPARE(can.messageid(), 0x18FF0011u);
    QCOMPARE(can.rawminvalue(), -2000000000);
    QCOMPARE(can.length(), 16u);

    const Input *mapIn = findById(config.inputs(), f.io(r.mapIn)->getId());
    MapInputConfigData map;
    QVERIFY(map.ParseFromString(mapIn->config()));
    // The map is written as two lists of equal length, paired by position and sorted by key. It
    // was entered as 20, 10, -5 and leaves as -5, 10, 20, with the values 3, 100, 200 moved along.
    QCOMPARE(QList<int>(map.inputvalues().begin(), map.inputvalues().end()), (QList<int>{-5, 10, 20}));
    QCOMPARE(QList<int>(map.outputvalues().begin(), map.outputvalues().end()), (QList<int>{3, 100, 200}));
    // References are stored as record ids; the container key that buildRich() entered is
    // translated on saving.
    QCOMPARE(map.inputid(), f.io(r.waveform)->getId());

    const Input *compare = findById(config.inputs(), f.io(r.compare)->getId());
    CompareConfiguration cmp;
    QVERIFY(cmp.ParseFromString(compare->config()));
    QCOMPARE(int(cmp.input()), 17); // "Battery V"

    // The driver message holds input ids and splitter output ids.
    DualClutchConfigData driver;
    QVERIFY(driver.ParseFromString(config.drivers(0).config()));
    QCOMPARE(driver.inenginerpm(), f.io(r.adcA)->getId());
    QCOMPARE(driver.inthrottlepositionsensor(), f.io(r.adcA)->getId());
    QCOMPARE(driver.inshifterupshift(), f.io(r.digital)->getId());
    // A function without an input is stored as 0.
    QCOMPARE(driver.inbrakeswitch(), 0);
    // Outputs take one step more than inputs: the driver message names a splitter record, and only
    // the splitter's config lists the real outputs.
    const Output *gearSplitter = findById(config.outputs(), driver.outcurrentgear());
    QVERIFY(gearSplitter);
    QCOMPARE(gearSplitter->type(), 5);
    QCOMPARE(QString::fromStdString(gearSplitter->alias()), QString("Out: ")
                 + f.app->driverIoFunctionDictionary->getDriverIoDesc(DiofHack::outCurrentGear)->label);
    SplitterOutputConfigData splitter;
    QVERIFY(splitter.ParseFromString(gearSplitter->config()));
    const QList<int> expected = {f.io(r.canOut)->getId(), f.io(r.pwm)->getId()};
    QList<int> sortedExpected = expected;
    std::sort(sortedExpected.begin(), sortedExpected.end());
    // The splitter lists its outputs by ascending record id. The functions were given out to the
    // PWM output first, so the expected list is sorted to be independent of that order.
    QCOMPARE(QList<int>(splitter.outputids().begin(), splitter.outputids().end()), sortedExpected);
    QVERIFY(gearSplitter->dataloggerchannel() >= 5);
    // Every output function has its splitter.
    int splitters = 0;
    for (const Output &out : config.outputs())
        splitters += out.type() == 5 ? 1 : 0;
    // Functions without an output get a splitter too: buildRich() uses only two output functions,
    // yet the count must match the whole dictionary.
    QCOMPARE(splitters, f.app->driverIoFunctionDictionary->getDriverOutputDescs().size());
}

void TestIoConfig::referencesSurviveReload()
{
    IoFixture f(exampleGearbox());
    const Rich r = buildRich(f);
    const ConfigData config = f.save();
    IoFixture g(exampleGearbox());
    g.load(config);

    // Translates a key of the first container into one of the second: key to IO, IO to direction
    // and record id, then back to a key in the reloaded container. The direction is needed because
    // inputs and outputs are numbered separately.
    auto same = [&](int ioId) { return g.container->getIoId(f.io(ioId)->getDirection(), f.io(ioId)->getId()); };
    // Reads a reference from the reloaded IO. The result is a key of the second container, so it
    // has to be compared with same() and not with the original key.
    auto ref = [&](int ioId, const char *name) {
        Io *io = g.io(same(ioId));
        return io->getField(g.field(io->getTypeId(), name)).toInt();
    };
    QCOMPARE(ref(r.compare, "input"), same(r.battery));
    QCOMPARE(ref(r.divide1, "dividerinputid"), same(r.divide2));
    QCOMPARE(ref(r.divide1, "dividentinputid"), same(r.adcA));
    QCOMPARE(ref(r.mapIn, "inputid"), same(r.waveform));
    QCOMPARE(ref(r.waveform, "inputid"), same(r.compare));
    QCOMPARE(ref(r.mapOut, "outputid"), same(r.tacho));
    QCOMPARE(ref(r.imu, "gyroz"), same(r.canObjIn2));
    Io *rbc = g.io(same(r.rbc));
    // The list keeps the order in which the inputs were entered; it is not sorted like the outputs
    // of a splitter.
    QCOMPARE(rbc->getField(g.field(13, "inputids")).toList(),
             (QVariantList{same(r.adcB), same(r.battery), same(r.digital)}));
    Io *mapIn = g.io(same(r.mapIn));
    QCOMPARE(mapIn->getField(g.field(11, "inputvalues")).value<IntMap>(), (IntMap{{-5, 3}, {10, 100}, {20, 200}}));

    // Driver functions are back on their IOs.
    QCOMPARE(g.io(same(r.adcA))->function_getAll(),
             (QList<int>{DiofHack::inEngineRpm, DiofHack::inThrottlePositionSensor}));
    QCOMPARE(g.io(same(r.canObjIn1))->function_getAll(), (QList<int>{DiofHack::inPedalPositionSensor}));
    QCOMPARE(g.io(same(r.pwm))->function_getAll(), (QList<int>{DiofHack::outCurrentGear}));
    QCOMPARE(g.io(same(r.dac2))->function_getAll(), (QList<int>{DiofHack::outGearboxMode}));
    // Both outputs behind the splitter must be found again under their function.
    QCOMPARE(g.outputs->getOutputsByFunction(DiofHack::outCurrentGear).size(), 2);
    // CAN object ids and aliases are kept.
    Io *canObj = g.io(same(r.canObjOut));
    // The two CAN object inputs hold 1 and 2, which makes 3 the id of the output. The highest id
    // is counted over both directions for the same reason.
    QCOMPARE(canObj->getField(canObj->getTypeDesc()->canObjectIdFieldId).toInt(), 3);
    QCOMPARE(g.container->getHighestCanObjectId(), 3);
    QCOMPARE(g.io(same(r.adcA))->getAlias(), f.io(r.adcA)->getAlias());
}

void TestIoConfig::unshownFieldsWrittenAsZero()
{
    IoFixture f(exampleGearbox());
    ConfigData config;
    Input *in = config.add_inputs();
    in->set_id(30);
    in->set_type(0);
    in->set_pin(2);
    in->set_dataloggerchannel(20);
    in->set_alias("adc");
    // The limit and the unit have no column in the table. They are expected to be gone after one
    // load and save.
    in->set_minvalue(3.5f);
    in->set_unit("bar");
    AdcConfiguration adc;
    // Two fields of the same message with different fates: "faultminvalue" has no column and falls
    // back to 0, while "inmaxvalue" is shown as "In B" and keeps its 77.
    adc.set_faultminvalue(5);
    adc.set_inmaxvalue(77);
    in->set_config(adc.SerializeAsString());
    Input *phonic = config.add_inputs();
    phonic->set_id(15);
    phonic->set_type(3);
    phonic->set_pin(3);
    phonic->set_dataloggerchannel(5);
    PhonicWheelConfiguration pw;
    // The tooth count has a column and must survive; the two fields set after it have none and
    // come back as false and 0.
    pw.set_toothcount(60);
    pw.set_decodesent(true);
    pw.set_pullupvoltage(1200);
    phonic->set_config(pw.SerializeAsString());
    f.load(config);
    const ConfigData saved = f.save();
    const Input *adcOut = findById(saved.inputs(), 30);
    QVERIFY(adcOut);
    QCOMPARE(adcOut->minvalue(), 0.0f);
    QVERIFY(adcOut->unit().empty());
    AdcConfiguration adcBack;
    QVERIFY(adcBack.ParseFromString(adcOut->config()));
    QCOMPARE(adcBack.faultminvalue(), 0);
    QCOMPARE(adcBack.inmaxvalue(), 77);
    PhonicWheelConfiguration pwBack;
    QVERIFY(pwBack.ParseFromString(findById(saved.inputs(), 15)->config()));
    QCOMPARE(pwBack.toothcount(), 60u);
    QVERIFY(!pwBack.decodesent());
    QCOMPARE(pwBack.pullupvoltage(), 0u);
}

void TestIoConfig::damagedRecords()
{
    IoFixture f(exampleGearbox());
    const Rich r = buildRich(f);
    // The damaged records are appended to a good configuration, so the test can also show that the
    // neighbours are unharmed.
    ConfigData config = f.save();
    const int inputsBefore = config.inputs_size();
    const int outputsBefore = config.outputs_size();

    Input *unknownIn = config.add_inputs();
    unknownIn->set_type(9);
    unknownIn->set_id(90);
    Output *unknownOut = config.add_outputs();
    unknownOut->set_type(3);
    unknownOut->set_id(90);
    Input *outputTypeInInput = config.add_inputs();
    outputTypeInInput->set_type(105); // would read as a splitter output
    outputTypeInInput->set_id(93);
    Output *inputTypeInOutput = config.add_outputs();
    inputTypeInOutput->set_type(-100); // would read as an analog input
    inputTypeInOutput->set_id(93);
    Input *garbage = config.add_inputs();
    garbage->set_type(7);
    garbage->set_id(91);
    garbage->set_dataloggerchannel(91);
    garbage->set_alias("garbage");
    // Config bytes meant to fail parsing as a compare input. The record as a whole is still
    // readable, so the IO is created and keeps its alias.
    garbage->set_config(std::string("\xff\xff\xff\xff\x0f\x08", 6));
    Input *negativeChannel = config.add_inputs();
    negativeChannel->set_type(0);
    negativeChannel->set_id(92);
    negativeChannel->set_dataloggerchannel(-3);

    IoFixture g(exampleGearbox());
    MessageLog log;
    g.load(config);
    QVERIFY(log.contains("IO LOADING: type 9 unknown to IoContainer!"));
    // The output record said 3; the message reports the catalogue number, 100 + 3.
    QVERIFY(log.contains("IO LOADING: type 103 unknown to IoContainer!"));
    QVERIFY(log.contains("IO LOADING: type 105 unknown to IoContainer!"));
    QVERIFY(log.contains("IO LOADING: type -100 unknown to IoContainer!"));
    // The two records with id 93 carry types belonging to the other direction. Neither may create
    // an IO on either side.
    QVERIFY(!g.input(93) && !g.output(93));
    // Only two of the six added records become IOs: the one with the unreadable config and the one
    // with the negative channel. Splitters count as IOs of the container as well.
    QCOMPARE(g.container->ios.size(), inputsBefore + outputsBefore + 2);
    Io *bad = g.input(91);
    QVERIFY(bad);
    QCOMPARE(bad->getAlias(), QString("garbage"));
    // An input stored with a negative channel stays without one.
    QCOMPARE(g.input(92)->getLoggableChannel(), -1);
    // The rest of the configuration is intact.
    const int compareId = f.io(r.compare)->getId();
    Io *cmp = g.input(compareId);
    // The reference to the battery input is checked because it depends on ids assigned across the
    // whole load.
    QCOMPARE(cmp->getField(g.field(7, "input")).toInt(), g.container->getIoId(IO_DIRECTION_INPUT, 17));
    // Saving it again drops the unknown records and keeps the good ones.
    const ConfigData saved = g.save();
    QCOMPARE(saved.inputs_size(), inputsBefore + 2);
    QCOMPARE(saved.outputs_size(), outputsBefore);
}

void TestIoConfig::shortValueMaps_data()
{
    QTest::addColumn<QList<int> >("keys");
    QTest::addColumn<QList<int> >("values");
    QTest::addColumn<IntMap>("expected");
    QTest::addColumn<bool>("logged");
    QTest::newRow("complete") << QList<int>{1, 2} << QList<int>{10, 20} << IntMap{{1, 10}, {2, 20}} << false;
    // Key 3 has no partner and is dropped; the complete pairs before it stay.
    QTest::newRow("values missing") << QList<int>{1, 2, 3} << QList<int>{10, 20} << IntMap{{1, 10}, {2, 20}} << true;
    QTest::newRow("keys missing") << QList<int>{1} << QList<int>{10, 20} << IntMap{{1, 10}} << true;
    // A list of values alone is a valid form: the positions serve as keys, so 7 and 8 become 0 to
    // 7 and 1 to 8, without a message.
    QTest::newRow("no keys means 0..n-1") << QList<int>{} << QList<int>{7, 8} << IntMap{{0, 7}, {1, 8}} << false;
    // The reverse is not valid: keys alone form no pair, so the map ends up empty and the loss is
    // logged.
    QTest::newRow("keys without values") << QList<int>{4, 5} << QList<int>{} << IntMap{} << true;
    QTest::newRow("empty") << QList<int>{} << QList<int>{} << IntMap{} << false;
}

void TestIoConfig::shortValueMaps()
{
    QFETCH(QList<int>, keys);
    QFETCH(QList<int>, values);
    QFETCH(IntMap, expected);
    QFETCH(bool, logged);
    // The record is written by hand because saving from the model pairs every key with a value and
    // could not produce lists of different length.
    ConfigData config;
    Input *in = config.add_inputs();
    in->set_type(11);
    in->set_id(40);
    MapInputConfigData map;
    for (int k : keys)
        map.add_inputvalues(k);
    for (int v : values)
        map.add_outputvalues(v);
    in->set_config(map.SerializeAsString());
    IoFixture f(exampleGearbox());
    MessageLog log;
    f.load(config);
    Io *io = f.input(40);
    QVERIFY(io);
    QCOMPARE(io->getField(1004).value<IntMap>(), expected);
    QCOMPARE(log.contains("only complete pairs are kept"), logged);
}

void TestIoConfig::duplicateAndTooLowIds()
{
    ConfigData config;
    // Returns the new record so that the caller can add a config message to it where the case
    // needs one.
    auto addInput = [&](int type, int id, int channel, const std::string &alias) {
        Input *in = config.add_inputs();
        in->set_type(type);
        in->set_id(id);
        in->set_dataloggerchannel(channel);
        in->set_alias(alias);
        return in;
    };
    addInput(0, 20, 30, "A");
    addInput(0, 20, 30, "B");   // id and channel taken
    // Ids given out by the program start at 15 and channels at 5, so 3 and 2 both have to be
    // replaced.
    addInput(0, 3, 2, "C");     // both too low
    Input *cmp = addInput(7, 25, 31, "cmp");
    CompareConfiguration c;
    c.set_input(3); // refers to C by its old, too-low id
    cmp->set_config(c.SerializeAsString());
    Input *cmpB = addInput(7, 26, 32, "cmpB");
    // The message object is reused; setting the input again simply overwrites the 3 from before.
    c.set_input(20); // an id held twice: the first record keeps it
    cmpB->set_config(c.SerializeAsString());

    IoFixture f(exampleGearbox());
    MessageLog log;
    f.load(config);
    QVERIFY(log.contains("This key is too low or already occupied!"));
    // Records are found by alias, since ids are the very thing that loading may change here.
    auto byAlias = [&](const QString &alias) -> Io * {
        for (Io *io : f.container->ios)
            if (io->getAlias() == alias)
                return io;
        return nullptr;
    };
    Io *a = byAlias("A");
    Io *b = byAlias("B");
    Io *cIo = byAlias("C");
    // Record A comes first in the file and therefore keeps both its id and its channel; B, with
    // the same numbers, has to give way.
    QCOMPARE(a->getId(), 20);
    QCOMPARE(a->getLoggableChannel(), 30);
    // Re-keyed with the lowest free keys after the physical IOs took theirs.
    QVERIFY(b->getId() >= 15 && b->getId() != 20);
    QVERIFY(cIo->getId() >= 15 && cIo->getId() != b->getId());
    QVERIFY(b->getLoggableChannel() >= 5 && b->getLoggableChannel() != 30);
    QVERIFY(cIo->getLoggableChannel() >= 5);
    // The lookup by record id must lead to the same IO as the container itself, so the index has
    // followed the new id.
    QCOMPARE(f.container->getIoId(IO_DIRECTION_INPUT, b->getId()), f.container->ios.key(b));
    // The replaced id is gone: looking it up gives 0, which means no IO.
    QCOMPARE(f.container->getIoId(IO_DIRECTION_INPUT, 3), 0);
    // References are resolved by the id as stored in the file: 3 still leads to C, although C now
    // has another id.
    QCOMPARE(byAlias("cmp")->getField(1001).toInt(), f.container->ios.key(cIo));
    QCOMPARE(byAlias("cmpB")->getField(1001).toInt(), f.container->ios.key(a));
    // No registry keeps a parked entry.
    QVERIFY(f.container->inputIdFactory->unassigned.isEmpty());
    QVERIFY(f.container->channelFactory->unassigned.isEmpty());
    QSet<int> ids;
    // Collecting the ids in a set drops repeats. A size equal to the registry's shows that no
    // input shares an id and that no stale entry was left behind.
    for (Io *io : f.container->ios)
        if (io->getDirection() == IO_DIRECTION_INPUT)
            ids.insert(io->getId());
    QCOMPARE(ids.size(), f.container->inputIdFactory->registry.size());
}

void TestIoConfig::zeroAndNegativeIdsAreNoReference()
{
    // Records stored under 0 and -1 get ids of their own; every reference
    // left at 0 stays "no IO" through the load and the next save.
    ConfigData config;
    auto addInput = [&](int type, int id, const std::string &alias) {
        Input *in = config.add_inputs();
        in->set_type(type);
        in->set_id(id);
        in->set_alias(alias);
        return in;
    };
    addInput(0, 0, "zero");
    addInput(0, -1, "negative");
    // No config is written at all, so the reference reads as 0 after parsing. If the record stored
    // under id 0 could be found by that number, this input would wrongly point to it.
    addInput(7, 20, "cmp");    // compare input: no input set
    addInput(8, 21, "divide"); // divide: neither operand set
    Output *zeroOut = config.add_outputs();
    zeroOut->set_type(Output_Type_MapOutput);
    zeroOut->set_id(0);
    zeroOut->set_alias("zeroOut");
    Output *mapOut = config.add_outputs();
    mapOut->set_type(Output_Type_MapOutput); // no output set
    // The compare input above has id 20 too; that is no conflict, because inputs and outputs are
    // numbered separately.
    mapOut->set_id(20);
    mapOut->set_alias("mapOut");

    IoFixture f(exampleGearbox());
    MessageLog log;
    f.load(config);
    auto byAlias = [&](const QString &alias) -> Io * {
        for (Io *io : f.container->ios)
            if (io->getAlias() == alias)
                return io;
        return nullptr;
    };
    for (const char *alias : {"zero", "negative", "zeroOut"}) {
        QVERIFY2(byAlias(alias), alias);
        // The records are kept, not rejected; they only lose their unusable id.
        QVERIFY2(byAlias(alias)->getId() > 0, alias);
    }
    // Zero is also the lookup's answer for "none", so no IO may be reachable under it. The same
    // holds for -1 and for the outputs.
    QCOMPARE(f.container->getIoId(IO_DIRECTION_INPUT, 0), 0);
    QCOMPARE(f.container->getIoId(IO_DIRECTION_INPUT, -1), 0);
    QCOMPARE(f.container->getIoId(IO_DIRECTION_OUTPUT, 0), 0);
    QCOMPARE(byAlias("cmp")->getField(f.field(7, "input")).toInt(), 0);
    QCOMPARE(byAlias("divide")->getField(f.field(8, "dividentinputid")).toInt(), 0);
    QCOMPARE(byAlias("divide")->getField(f.field(8, "dividerinputid")).toInt(), 0);
    QCOMPARE(byAlias("mapOut")->getField(f.field(104, "outputid")).toInt(), 0);

    // Saving is checked as well, since a wrong reference could also arise when keys are turned
    // back into record ids.
    const ConfigData saved = f.save();
    const Input *cmp = findById(saved.inputs(), 20);
    QVERIFY(cmp);
    CompareConfiguration c;
    QVERIFY(c.ParseFromString(cmp->config()));
    QCOMPARE(int(c.input()), 0);
    const Output *savedMapOut = findById(saved.outputs(), 20);
    QVERIFY(savedMapOut);
    MapOutputConfigData m;
    QVERIFY(m.ParseFromString(savedMapOut->config()));
    QCOMPARE(int(m.outputid()), 0);
}

void TestIoConfig::duplicateCanObjectIds()
{
    ConfigData config;
    for (int i = 0; i < 3; ++i) {
        Input *in = config.add_inputs();
        in->set_type(14);
        in->set_id(40 + i);
        in->set_dataloggerchannel(40 + i);
        CanObjectInputData data;
        data.set_canobjectid(i == 2 ? 0 : 2); // 2, 2 and a missing id
        in->set_config(data.SerializeAsString());
    }
    IoFixture f(exampleGearbox());
    MessageLog log;
    f.load(config);
    // One message for the repeated id and one for the missing one; the first record is accepted
    // silently.
    QCOMPARE(log.count("CRITICAL: CAN object id"), 2);
    QList<int> canIds;
    for (int ioId : f.container->getAllCanObjectInputs()) {
        Io *io = f.io(ioId);
        canIds << io->getField(io->getTypeDesc()->canObjectIdFieldId).toInt();
    }
    // The first record keeps 2. The second wants 2 as well and gets the lowest free id, 1. The
    // third has none and gets the next free one, 3.
    QCOMPARE(canIds, (QList<int>{2, 1, 3}));
    QCOMPARE(f.container->getHighestCanObjectId(), 3);
    QVERIFY(f.container->canObjectIdFactory->unassigned.isEmpty());
    // Three objects, three registered ids: the refused requests must leave nothing behind.
    QCOMPARE(f.container->canObjectIdFactory->registry.size(), 3);
}

void TestIoConfig::duplicatePhysicalPin()
{
    ConfigData config;
    for (int i = 0; i < 2; ++i) {
        Input *in = config.add_inputs();
        in->set_type(3);
        in->set_id(15 + i);
        // Both records claim pin 3, with different ids and channels, so the pin is the only thing
        // in conflict.
        in->set_pin(3);
        in->set_dataloggerchannel(5 + i);
    }
    IoFixture f(exampleGearbox());
    MessageLog log;
    f.load(config);
    QCOMPARE(log.count("Pin out of range or duplicate pin!"), 1);
    QList<unsigned> pins;
    for (Io *io : f.container->ios)
        if (io->getTypeId() == 3)
            pins << io->getPin();
    // The second record is reported but not removed or moved: both keep pin 3. Pin 4, which no
    // record covered, is created by the load.
    QCOMPARE(pins, (QList<unsigned>{3, 3, 4}));
    // The missing physical IOs are back with the lowest free ids: the phonic
    // wheel pin first (types ascending), then the system inputs.
    QCOMPARE(f.input(17)->getAlias(), QString("Freq_in pin 4"));
    // The battery input has id 18 here and not 17 as after an empty load: the two records hold 15
    // and 16, and the added pin 4 takes 17.
    QCOMPARE(f.input(18)->getAlias(), QString("Battery V"));
}

QTEST_GUILESS_MAIN(TestIoConfig)
#include "tst_ioconfig.moc"
