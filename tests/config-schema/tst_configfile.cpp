// ".gcu" files with a whole configuration: a rich ConfigData written, read
// back and written again gives the same bytes; damaged files are refused
// with a reason and never half-loaded.

#include "SchemaTestSupport.h"

#include "app/ConfigFile.h"

#include "AdcConfiguration.pb.h"
#include "CanBusInputConfiguration.pb.h"
#include "CanObjectInput.pb.h"
#include "CanObjectOutput.pb.h"
#include "CanbusOutputConfiguration.pb.h"
#include "Config.pb.h"
#include "MapConfig.pb.h"
#include "MapInputConfigData.pb.h"
#include "PwmConfiguration.pb.h"
#include "SplitterOutputConfig.pb.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The seed shifts the x points and the values, so maps built from different seeds can be told
// apart after a load. Seed 40 gives x 30, 40 and 290 and values from -2960 to 2040 in steps of
// 1000; the y points stay -1 and 4.
Map3D grid(int seed)
{
    // 3 columns x 2 rows, row after row, with negative points and values.
    Map3D m;
    for (int x : {-10, 0, 250})
        m.add_x(x + seed);
    for (int y : {-1, 4})
        m.add_y(y);
    // Six is 3 columns times 2 rows. It is written out by hand, so a longer x or y list above
    // needs a new count here.
    for (int i = 0; i < 6; ++i)
        m.add_values((i - 3) * 1000 + seed);
    return m;
}

// Gives the same content on each call, so a test can build it again for a comparison instead of
// keeping a copy. The damaged-file rows also depend on which record comes last in its serialized
// form.
ConfigData richConfig()
{
    ConfigData c;
    c.set_version(3);
    c.set_password("secret");
    c.set_canobjectcount(3);
    c.set_gcuno("GCU-0042");
    c.set_devicedescription("Prüfstand 2");

    // The pointer belongs to the ConfigData and stays valid while more inputs are added, so
    // nothing here is deleted.
    Input *adc = c.add_inputs();
    adc->set_id(10);
    adc->set_dataloggerchannel(5);
    adc->set_type(Input::AdcInput);
    adc->set_pin(3);
    adc->set_alias("Oil temperature");
    AdcConfiguration adcCfg;
    adcCfg.set_range(AdcConfiguration::range12V);
    adcCfg.set_saturation(true);
    adcCfg.set_inminvalue(-100);
    adcCfg.set_outmaxvalue(1500);
    // The specific settings travel as serialized bytes inside the generic record. The bytes are
    // taken at this moment: a change to adcCfg after this line would not reach the input.
    adc->set_config(adcCfg.SerializeAsString());

    Input *can = c.add_inputs();
    can->set_id(11);
    can->set_dataloggerchannel(-1);
    can->set_type(Input::CanbusInput);
    can->set_pin(1);
    can->set_alias("Engine speed");
    CanbusInputConfiguration canCfg;
    canCfg.set_messageid(0x3fd);
    canCfg.set_messageidtype(CanbusInputConfiguration::Standard);
    canCfg.set_length(16);
    canCfg.set_rawminvalue(-1);
    canCfg.set_faultmaxvalue(-1);
    can->set_config(canCfg.SerializeAsString());

    Input *mapped = c.add_inputs();
    mapped->set_id(12);
    mapped->set_type(Input::MapInput);
    mapped->set_alias("Mapped");
    MapInputConfigData mapCfg;
    mapCfg.set_inputid(10);
    // Both lists grow together, giving the pairs 0/0, 10/-10 and 20/-20. The map reads from input
    // 10, the ADC input above.
    for (int k : {0, 10, 20}) {
        mapCfg.add_inputvalues(k);
        mapCfg.add_outputvalues(-k);
    }
    mapped->set_config(mapCfg.SerializeAsString());

    Input *object = c.add_inputs();
    object->set_id(13);
    object->set_type(Input::CanobjectInput);
    CanObjectInputData objCfg;
    objCfg.set_canobjectid(1);
    object->set_config(objCfg.SerializeAsString());

    Input *system = c.add_inputs();
    system->set_id(14);
    system->set_type(Input::SystemInput);
    system->set_pin(2);

    // What templates carry: an unlisted type, limits, unit and a linearization.
    Input *legacy = c.add_inputs();
    legacy->set_id(15);
    // The type field is a plain integer, so a number without an enum name can be set without a
    // cast. The round trip checks that this sixth input still has type 16.
    legacy->set_type(16);
    legacy->set_maxvalue(1024.0f);
    legacy->set_minvalue(1.0f);
    legacy->set_unit("RPM");
    legacy->set_ispreset(true);
    legacy->mutable_linearization()->set_id(9);

    Output *pwm = c.add_outputs();
    pwm->set_id(20);
    pwm->set_dataloggerchannel(6);
    pwm->set_type(Output::PwmOutput);
    pwm->set_pin(7);
    pwm->set_alias("Line pressure");
    PwmConfiguration pwmCfg;
    pwmCfg.set_mode(PwmConfiguration::modeCurrent);
    pwmCfg.set_currentlimit(1200);
    pwmCfg.set_frequency(1000);
    pwm->set_config(pwmCfg.SerializeAsString());

    Output *splitter = c.add_outputs();
    splitter->set_id(21);
    splitter->set_dataloggerchannel(-1);
    splitter->set_type(Output::SplitterOutput);
    SplitterOutputConfigData splitCfg;
    // These are the ids of the PWM output above and of the CAN output added next.
    splitCfg.add_outputids(20);
    splitCfg.add_outputids(22);
    splitter->set_config(splitCfg.SerializeAsString());

    Output *canOut = c.add_outputs();
    canOut->set_id(22);
    canOut->set_type(Output::CanbusOutput);
    canOut->set_pin(2);
    CanbusOutputConfiguration canOutCfg;
    canOutCfg.set_messageid(0x18fef100);
    canOutCfg.set_type(CanbusOutputConfiguration::CounterField);
    canOutCfg.set_defaultvalue(-5);
    canOut->set_config(canOutCfg.SerializeAsString());

    Output *objectOut = c.add_outputs();
    objectOut->set_id(23);
    objectOut->set_type(Output::CanobjectOutput);
    objectOut->set_minvalue(-1.0f);
    CanObjectOutputData objOutCfg;
    objOutCfg.set_canobjectid(2);
    objectOut->set_config(objOutCfg.SerializeAsString());

    for (int id : {3, 40}) {
        Map *map = c.add_maps();
        map->set_id(uint32_t(id));
        map->set_maptunerid(id);
        map->set_alias(QStringLiteral("Map %1").arg(id).toStdString());
        map->set_type(Map::Interpolated3dMap);
        map->set_config(grid(id).SerializeAsString());
    }

    Driver *driver = c.add_drivers();
    driver->set_type(7);
    // The length is given because the data ends in a zero byte; built from the bare literal, the
    // string would stop before it and hold 6 bytes.
    driver->set_config(std::string("\x08\x01\x10\x96\x01\x1a\x00", 7));
    driver->set_guiconfig("gen2&dash&&1.0.0");

    for (int bus : {1, 2}) {
        Canbus *cb = c.add_canbus();
        cb->set_canbusid(bus);
        cb->set_baudrate(bus == 1 ? 500000 : 1000000);
        if (bus == 1) {
            // The counts are ordinary fields set by hand beside the lists they describe. Adding a
            // frame to a list does not change them.
            cb->set_standardinputframecount(1);
            CanbusInputFrameDescription *in = cb->add_standardinputframes();
            in->set_messageid(0x3fd);
            in->set_inputcount(1);
            cb->set_standardoutputframecount(1);
            CanbusOutputFrameDescription *out = cb->add_standardoutputframes();
            out->set_messageid(0x3fd);
            out->set_outputcount(1);
            out->set_framelength(5);
            out->set_period(100);
            cb->set_entitiescount(1);
            CanbusEntityHandler *h = cb->add_entityhandler();
            h->set_entityid(1);
            h->set_type(12);
            h->set_config(std::string("\x08\x01\x10\x02", 4));
        } else {
            cb->set_extendedoutputframecount(1);
            CanbusOutputFrameDescription *out = cb->add_extendedoutputframes();
            out->set_messageid(0x18fef100);
            out->set_outputcount(1);
            out->set_framelength(8);
            out->set_period(50);
        }
    }

    // Protobuf writes fields by number, not in the order they are set. The route has the highest
    // number used here, so it ends the payload although the estimations and units are filled in
    // later.
    CanbusRouter *route = c.add_canbusrouter();
    route->set_sourcecanbusid(1);
    route->set_destinationcanbusid(2);
    Estimations *est = c.add_estimationdata();
    est->set_id(1);
    est->add_thetavalues(0.5);
    est->add_pvalues(-2.25);
    est->set_initialized(true);
    c.mutable_units()->set_pressureunit(Units::Bar);
    c.mutable_units()->set_temperatureunit(Units::farenheit);
    return c;
}

// A file that cannot be opened gives an empty array, the same as an empty file. The callers
// compare with non-empty bytes, so a missing file still fails the test.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces what the file held before. An empty array counts as success, since 0 bytes written
// equals its size; the empty-file row needs this.
bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Lowest byte first, whatever the byte order of the machine: 300 (0x12c) becomes 2c 01 00 00.
QByteArray lengthPrefix(quint32 n)
{
    QByteArray p(4, '\0');
    for (int i = 0; i < 4; ++i)
        p[i] = char((n >> (8 * i)) & 0xff);
    return p;
}

} // namespace

class TestConfigFile : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and each data row, so without a usable
    // temporary folder the tests fail here and not with misleading file errors.
    void init() { QVERIFY(m_dir.isValid()); }
    void roundTripKeepsEveryByte();
    void fourTrailingBytesLoad();
    void damagedFileRefused_data();
    void damagedFileRefused();
    void writeFailureReported();

private:
    QString path(const char *name) const { return m_dir.filePath(QString::fromLatin1(name)); }
    // One folder serves the whole run and is removed with the object. Tests share it, so each uses
    // its own file names.
    QTemporaryDir m_dir;
};

void TestConfigFile::roundTripKeepsEveryByte()
{
    const ConfigData original = richConfig();
    const QString first = path("first.gcu");
    QString error;
    QVERIFY2(ConfigFile::write(first, original, &error), qPrintable(error));

    const QByteArray payload = serialized(original);
    const QByteArray fileBytes = readAll(first);
    // Pins the format itself, not just that write and read agree: four length bytes, then the
    // serialized message and nothing more. Comparing hex text keeps a failure readable.
    QCOMPARE(fileBytes.toHex(), (lengthPrefix(quint32(payload.size())) + payload).toHex());

    ConfigData loaded;
    QVERIFY2(ConfigFile::read(first, &loaded, &error), qPrintable(error));
    QString report;
    QVERIFY2(sameMessage(original, loaded, &report), qPrintable(report));

    // Record order and the nested messages come back as they went in.
    QCOMPARE(loaded.inputs_size(), 6);
    QCOMPARE(loaded.inputs(5).type(), 16);
    QCOMPARE(loaded.canbus_size(), 2);
    QCOMPARE(loaded.canbus(0).canbusid(), 1);
    QCOMPARE(loaded.canbus(1).canbusid(), 2);
    Map3D map;
    // The outer comparison sees nested settings as bytes only. Parsing them shows that they are
    // still a usable map, here the second one, with id 40.
    QVERIFY(map.ParseFromString(loaded.maps(1).config()));
    QVERIFY2(sameMessage(grid(40), map, &report), qPrintable(report));
    CanbusInputConfiguration can;
    QVERIFY(can.ParseFromString(loaded.inputs(1).config()));
    QCOMPARE(can.messageid(), 0x3fdu);
    QCOMPARE(can.messageidtype(), CanbusInputConfiguration::Standard);

    const QString second = path("second.gcu");
    QVERIFY2(ConfigFile::write(second, loaded, &error), qPrintable(error));
    // Writing what was loaded must give the first file again, so loading and saving does not alter
    // a configuration.
    QCOMPARE(readAll(second).toHex(), fileBytes.toHex());
}

void TestConfigFile::fourTrailingBytesLoad()
{
    const ConfigData original = richConfig();
    const QString file = path("template.gcu");
    // The length counts the message alone, so for n payload bytes the file has n + 8. The reader
    // must stop after n bytes; the four extra ones would spoil the parse if they were passed on.
    QVERIFY(writeAll(file, lengthPrefix(quint32(original.ByteSizeLong())) + serialized(original) + hex("de ad be ef")));

    ConfigData loaded;
    QString error;
    QVERIFY2(ConfigFile::read(file, &loaded, &error), qPrintable(error));
    QString report;
    QVERIFY2(sameMessage(original, loaded, &report), qPrintable(report));
}

void TestConfigFile::damagedFileRefused_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("reason");

    const QByteArray payload = serialized(richConfig());
    const QByteArray whole = lengthPrefix(quint32(payload.size())) + payload;
    // A length that fits the data but cuts the last record (the CAN route)
    // in half: the framing is fine, the parse is not.
    QVERIFY(payload.endsWith(hex("6a 04 08 01 10 02")));
    // Dropping 10 02 leaves 6a 04 08 01: the record announces 4 bytes and has 2.
    const QByteArray cutRecord = payload.left(payload.size() - 2);

    QTest::newRow("empty file") << QByteArray("") << QString("empty");
    QTest::newRow("cut inside the length") << whole.left(2) << QString("truncated");
    // The length is intact here but promises more bytes than remain, unlike the row before, where
    // the length itself is cut.
    QTest::newRow("cut inside the configuration") << whole.left(whole.size() / 2) << QString("truncated");
    // One byte too many is the smallest mismatch, which an off-by-one in the size check would let
    // through.
    QTest::newRow("length larger than the data")
        << lengthPrefix(quint32(payload.size() + 1)) + payload << QString("truncated");
    QTest::newRow("length fits, record cut") << lengthPrefix(quint32(cutRecord.size())) + cutRecord
                                             << QString("not a valid ConfigData");
    QTest::newRow("garbage after a sane length")
        << lengthPrefix(6) + hex("ff ff ff ff ff ff") << QString("not a valid ConfigData");
    // The first four characters, "This", read as a length of 1936287828. The expected reason shows
    // that the limit has to be tested before the length is compared with the data at hand.
    QTest::newRow("text file") << QByteArray("This is not a configuration file at all.\n")
                               << QString("exceeds the maximum");
}

void TestConfigFile::damagedFileRefused()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);

    const QString file = path("damaged.gcu");
    QVERIFY(writeAll(file, content));

    // Whatever the caller held before must not survive a refused load.
    ConfigData loaded = richConfig();
    QString error;
    QVERIFY(!ConfigFile::read(file, &loaded, &error));
    // Only a part of the text is compared, so the message may carry further details around the
    // reason.
    QVERIFY2(error.contains(reason), qPrintable(error));
    // A size of zero means no field is set: the rich configuration put in beforehand must be
    // cleared, not merely left alone.
    QCOMPARE(loaded.ByteSizeLong(), size_t(0));
}

void TestConfigFile::writeFailureReported()
{
    QString error;
    // The parent folder does not exist, so the file cannot be created. The write is expected to
    // fail with a text and not to create the folder.
    QVERIFY(!ConfigFile::write(path("no-such-folder/config.gcu"), richConfig(), &error));
    QVERIFY(!error.isEmpty());
}

// Runs with a core application, so no display is needed. The class is declared in this source
// file, which is why its moc output is included below.
QTEST_GUILESS_MAIN(TestConfigFile)
#include "tst_configfile.moc"
