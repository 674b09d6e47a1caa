// The configuration decode as the program runs it on a ".gcu" file, without
// a window: refusals leave the model as it was and say why in the words the
// user reads; a stored configuration reads back into the model and encodes
// to the same bytes; the dictionaries of a gearbox are built once.
#include "app/ConfigModel.h"
#include "app/GeneralConfData.h"
#include "app/ui/AppManager.h"
#include "comm/VersionDictionary.h"
#include "dictionaries/AppDictionary.h"
#include "dictionaries/DriverIoDesc.h"
#include "dictionaries/DriverIoFunctionDictionary.h"
#include "dictionaries/DriverMessage.h"
#include "dictionaries/ErrorLogFolder.h"
#include "dictionaries/GearboxDescriptor.h"
#include "dictionaries/MapDesc.h"
#include "dictionaries/PresetDictionary.h"
#include "io/DriverOutputContainer.h"
#include "io/Io.h"
#include "io/IoContainerExtender.h"
#include "io/SecondaryKeyFactory.h"
#include "maps/MapConf.h"
#include "maps/MapData.h"
#include "presets/PresetCategoryConf.h"
#include "presets/PresetData.h"

#include "Config.pb.h"
#include "SplitterOutputConfig.pb.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// These three constants repeat what the fixture file holds, so they change only together with it.
// The description contains a middle dot as its two UTF-8 bytes and has to be read with fromUtf8;
// the other two are plain ASCII and go through fromLatin1.
const char *const FixtureGearbox = "VW DQ250";
const char *const FixtureDescription = "Bench car \xc2\xb7 left seat";
const char *const FixtureSerial = "DZ0042";

// Puts a 4-byte length, lowest byte first, before the payload: 40 becomes 28 00 00 00. The length
// is an argument of its own, not taken from the payload, so that a row can announce more bytes
// than really follow.
QByteArray frame(const QByteArray &payload, quint32 length)
{
    QByteArray out(4, 0);
    for (int i = 0; i < 4; ++i)
        out[i] = char((length >> (8 * i)) & 0xff);
    return out + payload;
}

// The well-formed case: the announced length is the payload's real size. A configuration with no
// field set serializes to nothing and gives four zero bytes.
QByteArray frame(const ConfigData &config)
{
    const QByteArray payload = QByteArray::fromStdString(config.SerializeAsString());
    return frame(payload, quint32(payload.size()));
}

std::string bytesOf(const QByteArray &bytes)
{
    // The size is passed along because the length header normally contains zero bytes. Built from
    // the pointer alone, the string would end at the first of them.
    return std::string(bytes.constData(), size_t(bytes.size()));
}

// A file that cannot be opened and an empty one both come back as an empty array, so a caller has
// to notice a missing fixture through its own checks.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString fixturePath()
{
    // TEST_SOURCE_DIR is a string literal supplied by the build and is joined to the rest at
    // compile time, so the fixture is read from the source tree whatever the working directory is.
    return QStringLiteral(TEST_SOURCE_DIR "/fixtures/dq250.gcu");
}

} // namespace

// Each test builds its own ConfigModel over the one shared catalogue, feeds it framed bytes
// through decode() and compares what the model, its encode() and the global AppManager::st then
// hold. The catalogue and the log folder live for the whole run, while the connection state is
// reset before every test and every data row. Expected values come from the fixture's bytes, read
// here with the protobuf classes, or from a snapshot taken before the step under test.
class TstConfigModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void refusalKeepsModel_data();
    void refusalKeepsModel();
    void fixtureDecodesAndEncodesBack();
    void fixtureOpensWithItsOutputsFunctionsAndSplitters();
    void devicesOutputsTakeTheirPlaceInTheSplitterLists_data();
    void devicesOutputsTakeTheirPlaceInTheSplitterLists();
    void serialIgnoredWhileConnected();
    void rebuildIsAnnounced();
    void dictionariesBuiltOncePerGearbox();
    void everyGearboxReadsBack();

private:
    // Takes the error logs for the run and is deleted with this object; cleanupTestCase() points
    // the log folder elsewhere before that.
    QTemporaryDir logs;
    // Owned here and freed in cleanupTestCase(). The models in the tests are locals, so they are
    // gone by then. A position in this vector is the gearbox index that rebuild() takes.
    QVector<GearboxDescriptor *> catalogue;
};

// Runs once before all tests. When a check fails here, Qt Test runs none of the test functions, so
// they may rely on the log folder, the JSON files and the catalogue being there.
void TstConfigModel::initTestCase()
{
    QVERIFY(logs.isValid());
    setErrorLogBaseFolder(logs.path());
    // The map descriptions live beside the program.
    QDir exe(QCoreApplication::applicationDirPath());
    exe.mkpath(QStringLiteral("JSON"));
    for (const char *name : {"configData.json", "maps.json"}) {
        const QString target = exe.filePath(QStringLiteral("JSON/%1").arg(QLatin1String(name)));
        // QFile::copy() refuses to overwrite. Without this removal the second run from the same
        // build folder would fail, and a file changed in the source tree would not reach the
        // program.
        QFile::remove(target);
        QVERIFY(QFile::copy(QStringLiteral(SHIPPED_JSON_DIR "/%1").arg(QLatin1String(name)), target));
    }
    catalogue = buildGearboxCatalogue();
}

// Qt Test calls this before each test function and each data row. The state is global and a
// successful decode writes the file's serial into it, so without the reset the check for an empty
// serial in refusalKeepsModel() would depend on which tests ran before.
void TstConfigModel::init()
{
    AppManager::st.gcuConnected = false;
    AppManager::st.connectedGcuSerial.clear();
}

void TstConfigModel::cleanupTestCase()
{
    qDeleteAll(catalogue);
    setErrorLogBaseFolder(QString());
}

// Each row gives the complete bytes handed to decode(), header included, and the exact words
// expected back. An empty source stands for a configuration read from the GCU; any other source is
// quoted in the message as it is.
void TstConfigModel::refusalKeepsModel_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("severity");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");

    // The starting point for the rows below, which cut it short, announce a wrong length for it or
    // spoil one field. Its description differs from the one the test puts in the model, so a
    // partly applied decode would show.
    ConfigData good;
    good.add_drivers()->set_type(2);
    good.set_devicedescription("replacement");
    const QByteArray goodPayload = QByteArray::fromStdString(good.SerializeAsString());
    const QString file = QStringLiteral("file \"bad.gcu\"");
    const int critical = int(ConfigDecodeResult::Severity::Critical);
    const int warning = int(ConfigDecodeResult::Severity::Warning);
    const QString fileTitle = QStringLiteral("Configuration file error");
    const QString fileText = QStringLiteral("Couldn't read configuration from file \"bad.gcu\"");

    // A file's message says what is wrong with it.
    const QString notConfig = fileText + QStringLiteral(": it is not a DAZ Suite configuration file, or it is damaged");
    const QString damaged = notConfig + QStringLiteral(" (its content does not read as a configuration)");
    // Builds the expected text from the two numbers the user reads: the length in the header and
    // the count of bytes after it. For a 20-byte payload cut in half they are 20 and 10.
    const auto cutOff = [&](quint32 announced, int follow) {
        return notConfig + QStringLiteral(" (its header announces %1 bytes of configuration, only %2 follow: "
                                          "not a configuration, or cut off)")
                               .arg(announced)
                               .arg(follow);
    };
    // The announced length is right here, so the length check passes and the refusal has to come
    // from parsing: a run of 0xff bytes is a number that never ends within the ten bytes protobuf
    // allows.
    QTest::newRow("damaged") << frame(QByteArray(40, '\xff'), 40) << file << critical << fileTitle << damaged;
    // The same bytes without a source: the title and text change to those of a download, and the
    // detail about the file is not given.
    QTest::newRow("damaged, from the GCU")
        << frame(QByteArray(40, '\xff'), 40) << QString() << critical
        << QStringLiteral("GCU configuration download error") << QStringLiteral("Couldn't read configuration from GCU");
    // The header still announces the whole payload. left() keeps its 4 bytes and the first half of
    // what follows.
    QTest::newRow("cut off") << frame(goodPayload, quint32(goodPayload.size())).left(4 + goodPayload.size() / 2)
                             << file << critical << fileTitle
                             << cutOff(quint32(goodPayload.size()), goodPayload.size() / 2);
    // The smallest possible mismatch, one byte more than is there, which catches a comparison that
    // is off by one.
    QTest::newRow("length beyond the data")
        << frame(goodPayload, quint32(goodPayload.size()) + 1) << file << critical << fileTitle
        << cutOff(quint32(goodPayload.size()) + 1, goodPayload.size());
    // The largest length the header can carry. Held in a signed 32-bit number it would be -1, and
    // with the 4 header bytes added in 32 bits it would wrap round to 3; either could slip past a
    // length check. The message has to show it as 4294967295.
    QTest::newRow("huge length") << frame(goodPayload, 0xffffffffu) << file << critical << fileTitle
                                 << cutOff(0xffffffffu, goodPayload.size());
    // The size is given explicitly because the second byte is zero. Two bytes cannot hold the
    // 4-byte length, so this is a damaged file and not an empty one.
    QTest::newRow("shorter than a header") << QByteArray("\x05\x00", 2) << file << critical << fileTitle
                                           << notConfig + QStringLiteral(" (it holds only 2 bytes)");
    // From a file, said as a file: its name, and that it came from the disk.
    const QString noConfiguration = fileText + QStringLiteral(" opened from disk: it holds no configuration (the "
                                                              "file is empty or filled with zeros). Nothing was loaded.");
    QTest::newRow("empty configuration") << frame(QByteArray(), 0) << file << warning << fileTitle << noConfiguration;
    // The first four zeros read as a length of 0 and 508 more bytes follow. The expected answer is
    // the one for an empty configuration, a warning, and not the one for a damaged file.
    QTest::newRow("zero-filled file") << QByteArray(512, '\0') << file << warning << fileTitle << noConfiguration;
    QTest::newRow("empty configuration, from the GCU") << frame(QByteArray(), 0) << QString() << warning
                                                       << QStringLiteral("GCU Configuration download")
                                                       << QStringLiteral("Configuration is empty");
    // No bytes at all counts as empty when it comes from the GCU, although two bytes from a file
    // are refused as damaged: only a partial header is an error.
    QTest::newRow("nothing at all") << QByteArray() << QString() << warning
                                    << QStringLiteral("GCU Configuration download")
                                    << QStringLiteral("Configuration is empty");
    // This parses without trouble and has a description, but its list of drivers is empty, so
    // there is nothing to choose a gearbox by.
    ConfigData noDriver;
    noDriver.set_devicedescription("no driver");
    QTest::newRow("no driver") << frame(noDriver) << file << warning << QStringLiteral("Driver not found")
                               << QStringLiteral("No driver object found in downloaded configuration");
    ConfigData unknown = good;
    unknown.mutable_drivers(0)->set_type(77);
    QTest::newRow("unknown gearbox") << frame(unknown) << file << warning << QStringLiteral("Unknown gearbox")
                                     << QStringLiteral("The configuration names a gearbox this suite does not "
                                                       "know (driver type 77). It was not loaded.");
    // The driver's settings are a message serialized into a bytes field. The outer configuration
    // therefore still parses, and the damage shows only when the gearbox's own message is read.
    // The refusal must come before the model is rebuilt, which the test checks.
    ConfigData badDriver = good;
    badDriver.mutable_drivers(0)->set_config(std::string("\xff\xff\xff", 3));
    QTest::newRow("driver message does not parse")
        << frame(badDriver) << file << critical << fileTitle
        << fileText + QStringLiteral(": its gearbox driver settings are damaged and cannot be read");
}

// Starts from a model of another gearbox with an edit in it, takes a snapshot, lets decode()
// refuse the row's content, and then checks both the words returned and that nothing moved.
void TstConfigModel::refusalKeepsModel()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, source);
    QFETCH(int, severity);
    QFETCH(QString, title);
    QFETCH(QString, text);

    ConfigModel model(catalogue);
    model.rebuild(model.gearboxIndexOf(QStringLiteral("ZF 8HP")));
    QVERIFY(model.hasModel());
    // An edit that a fresh model would not have, so a model reset to its defaults would differ
    // from the snapshot.
    model.generalConfData()->setDescription(QStringLiteral("keep me"));
    const std::string before = model.encode().SerializeAsString();
    // The pointer is kept beside the encoded bytes, since a model rebuilt with equal content would
    // encode the same but have a new container.
    IoContainerExtender *containerBefore = model.ioContainer();
    // Attached only after the rebuild above, so that one is not counted and the expected number is
    // 0.
    QSignalSpy rebuilds(&model, &ConfigModel::aboutToRebuild);

    const ConfigDecodeResult result = model.decode(bytesOf(content), source);

    QVERIFY(!result.loaded);
    QCOMPARE(int(result.severity), severity);
    QCOMPARE(result.title, title);
    QCOMPARE(result.text, text);
    QVERIFY(!result.serial && !result.configText);
    // Not rebuilt, let alone changed.
    QCOMPARE(rebuilds.count(), 0);
    QCOMPARE(model.ioContainer(), containerBefore);
    QCOMPARE(model.gearbox()->name, QStringLiteral("ZF 8HP"));
    QCOMPARE(model.encode().SerializeAsString(), before);
    QVERIFY(AppManager::st.connectedGcuSerial.isEmpty());
}

void TstConfigModel::fixtureDecodesAndEncodesBack()
{
    const QByteArray stored = readFile(fixturePath());
    // More than a bare header must be there. A missing fixture is reported here by its path
    // instead of as a puzzling decode failure.
    QVERIFY2(stored.size() > 4, qPrintable(fixturePath()));

    ConfigModel model(catalogue);
    const ConfigDecodeResult result = model.decode(bytesOf(stored), QStringLiteral("file \"dq250.gcu\""));

    QVERIFY2(result.loaded, qPrintable(result.title + QStringLiteral(" | ") + result.text));
    QCOMPARE(int(result.severity), int(ConfigDecodeResult::Severity::None));
    QCOMPARE(result.description, QString::fromUtf8(FixtureDescription));
    // No GCU is connected in this test, so the serial stored in the file is taken over, both in
    // the result and in the global state. The encoding further down writes that same serial back.
    QCOMPARE(result.serial, std::optional<QString>(QString::fromLatin1(FixtureSerial)));
    QCOMPARE(AppManager::st.connectedGcuSerial, QString::fromLatin1(FixtureSerial));
    QVERIFY(result.configText);
    QVERIFY(result.configText->startsWith(QStringLiteral("Config: ")));
    QCOMPARE(model.gearbox()->name, QString::fromLatin1(FixtureGearbox));
    QCOMPARE(model.generalConfData()->description(), QString::fromUtf8(FixtureDescription));

    // What the file holds beside the defaults: an edited map cell and a
    // chosen ECU device.
    bool editedCell = false;
    // The edited map is not named here, so every map is searched for a first cell of 3. The counts
    // are checked first because a map without cells has no cell (0, 0).
    for (map_id id : model.mapData()->maps()) {
        MapConf *map = model.mapData()->mapConf(id);
        if (map->getXCount() > 0 && map->getYCount() > 0 && map->getZ(0, 0) == 3)
            editedCell = true;
    }
    QVERIFY(editedCell);
    const PresetCategoryConf *ecu = model.presetData()->categories.value(PRESET_ECU, nullptr);
    QVERIFY(ecu && ecu->chosenDevice());

    // Encoded as it was stored (the serial goes in only while a GCU is
    // connected, as when the file was written).
    AppManager::st.gcuConnected = true;
    const QByteArray encoded = frame(model.encode());
    AppManager::st.gcuConnected = false;
    // Compared as hex so that a mismatch is printed in readable form.
    QCOMPARE(encoded.toHex(), stored.toHex());
}

// Reads the fixture twice, once with the protobuf classes and once through decode(), and compares
// the two. The model numbers its outputs by ids of its own, the keys of ios->ios, while getId()
// gives the id stored in the file; every comparison here is made on stored ids.
void TstConfigModel::fixtureOpensWithItsOutputsFunctionsAndSplitters()
{
    // A file saved before splitter lists followed the outputs' functions:
    // each output function's splitter, its list and the outputs given the
    // function are those its records name, read with the schema classes.
    const QByteArray stored = readFile(fixturePath());
    ConfigData file;
    // The first 4 bytes are the length header and no part of the message.
    QVERIFY(file.ParseFromArray(stored.constData() + 4, stored.size() - 4));
    std::unique_ptr<google::protobuf::Message> driver = DriverMessage::newMessageFor(file.drivers(0).type());
    QVERIFY(driver && driver->ParseFromString(file.drivers(0).config()));
    // The pointers lead into file, which must neither change nor go away while this map is in use.
    QMap<int, const Output *> outputById;
    for (const Output &o : file.outputs())
        outputById.insert(int(o.id()), &o);

    ConfigModel model(catalogue);
    QVERIFY(model.decode(bytesOf(stored), QStringLiteral("file \"dq250.gcu\"")).loaded);
    IoContainer *ios = model.ioContainer();
    // Every output of the file, and none more, with its type.
    QMap<int, int> typeById;
    for (int ioId : ios->outputIdFactory->registry)
        typeById.insert(ios->ios.value(ioId)->getId(), ios->ios.value(ioId)->getTypeId());
    QMap<int, int> fileTypeById;
    // The model's type id is the stored type plus 100, so the file's types are shifted before the
    // two maps are compared.
    for (auto it = outputById.constBegin(); it != outputById.constEnd(); ++it)
        fileTypeById.insert(it.key(), 100 + int(it.value()->type()));
    QCOMPARE(typeById, fileTypeById);

    // Counts the outputs found in all lists. With none, the comparisons below would hold without
    // having shown anything.
    int listed = 0;
    QMap<int, int> functionByOutput; // stored ids, as the file gives them
    const auto functions = ios->driverIoFunctionDictionary->getDriverOutputDescs();
    for (auto it = functions.constBegin(); it != functions.constEnd(); ++it) {
        // The driver message has an int32 field for each output function, found by the function's
        // name, and its value is the stored id of that function's splitter. The fields differ from
        // gearbox to gearbox, so they are reached by reflection and not by generated accessors.
        const google::protobuf::FieldDescriptor *field =
            driver->GetDescriptor()->FindFieldByLowercaseName(it.value()->name.toStdString());
        QVERIFY2(field, qPrintable(it.value()->name));
        const int splitterId = driver->GetReflection()->GetInt32(*driver, field);
        const Output *record = outputById.value(splitterId, nullptr);
        QVERIFY2(record && record->type() == Output::SplitterOutput, qPrintable(it.value()->name));
        SplitterOutputConfigData list;
        QVERIFY(list.ParseFromString(record->config()));
        QList<int> fileList;
        for (int id : list.outputids()) {
            fileList << id;
            // Turns the lists round, from output to function. One function for each output is all
            // this map can hold, which fits the check at the end that expects one or none.
            functionByOutput.insert(id, it.key());
        }
        listed += fileList.size();

        const Io *splitter = ios->ios.value(model.driverOutputContainer()->splitters.value(it.key()), nullptr);
        QVERIFY(splitter);
        QCOMPARE(splitter->getId(), splitterId);
        QList<int> shown;
        for (const QVariant &ioId : splitter->getSplitterIds().toList())
            shown << ios->ios.value(ioId.toInt())->getId();
        // Lists are compared, not sets, so the order of the outputs counts as well.
        QCOMPARE(shown, fileList);
    }
    QVERIFY2(listed > 0, "the fixture gives no output a function");
    for (int ioId : ios->outputIdFactory->registry) {
        const Io *io = ios->ios.value(ioId);
        // Splitters hold the lists themselves and are left out. Every other output must have
        // exactly the function whose list names it, or none if no list does.
        if (io->getTypeId() == 100 + Output::SplitterOutput)
            continue;
        const QList<int> expected = functionByOutput.contains(io->getId())
                                        ? QList<int>{functionByOutput.value(io->getId())}
                                        : QList<int>();
        QCOMPARE(io->function_getAll(), expected);
    }
}

// The test compares this text with "moved"; the other row only takes the outputs out.
void TstConfigModel::devicesOutputsTakeTheirPlaceInTheSplitterLists_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("the devices' outputs left out of their lists") << QStringLiteral("left out");
    QTest::newRow("the devices' outputs listed under another function") << QStringLiteral("moved");
}

// A file whose splitter lists differ from what its outputs' functions give
// (edited by hand, or written by another program): the CAN devices chosen
// in it give their outputs their functions as it opens, and each list then
// names the outputs that hold its function, in the table and in what a save
// writes: the lists of the same file as the program saved it, where they
// agree.
void TstConfigModel::devicesOutputsTakeTheirPlaceInTheSplitterLists()
{
    // Spoils the lists in a parsed copy of the fixture, opens that copy, and expects the lists as
    // they were before the spoiling, first in the model and then in what encode() writes.
    QFETCH(QString, change);
    const QByteArray stored = readFile(fixturePath());
    ConfigData file;
    QVERIFY(file.ParseFromArray(stored.constData() + 4, stored.size() - 4));
    std::unique_ptr<google::protobuf::Message> driver = DriverMessage::newMessageFor(file.drivers(0).type());
    QVERIFY(driver && driver->ParseFromString(file.drivers(0).config()));
    // The gearbox's output functions, as the file opened unchanged has them.
    ConfigModel probe(catalogue);
    QVERIFY(probe.decode(bytesOf(stored), QStringLiteral("file \"dq250.gcu\"")).loaded);
    // Serves to name the functions and their driver fields throughout the test. The values are
    // pointers got from the probe's dictionary, and the probe stays in scope for as long as they
    // are used.
    const auto functions = probe.ioContainer()->driverIoFunctionDictionary->getDriverOutputDescs();

    // The lists as saved (stored output ids by function), each function's
    // splitter record, and the devices' outputs.
    QMap<int, QList<int>> saved;
    QMap<int, int> splitterRecord; // function -> index in the file's outputs
    QSet<int> deviceOutputs;
    for (int i = 0; i < file.outputs_size(); ++i)
        if (file.outputs(i).type() == Output::CanobjectOutput)
            deviceOutputs.insert(int(file.outputs(i).id()));
    for (auto it = functions.constBegin(); it != functions.constEnd(); ++it) {
        const google::protobuf::FieldDescriptor *field =
            driver->GetDescriptor()->FindFieldByLowercaseName(it.value()->name.toStdString());
        QVERIFY2(field, qPrintable(it.value()->name));
        const int splitterId = driver->GetReflection()->GetInt32(*driver, field);
        for (int i = 0; i < file.outputs_size(); ++i) {
            if (int(file.outputs(i).id()) != splitterId || file.outputs(i).type() != Output::SplitterOutput)
                continue;
            SplitterOutputConfigData list;
            QVERIFY(list.ParseFromString(file.outputs(i).config()));
            // The position is kept so that this very record can be given a new list later.
            splitterRecord.insert(it.key(), i);
            for (int id : list.outputids())
                saved[it.key()] << int(id);
        }
    }
    QMap<int, QList<int>> changed = saved;
    QList<int> moved;
    for (auto it = changed.begin(); it != changed.end(); ++it) {
        // Goes through a copy of the list, because removeAll() changes the original during the
        // loop.
        for (int id : QList<int>(it.value()))
            if (deviceOutputs.contains(id)) {
                it.value().removeAll(id);
                moved << id;
            }
    }
    // Without an output to take out, the file would stay as it was and the test would prove
    // nothing.
    QVERIFY2(!moved.isEmpty(), "no device of the fixture gives an output a function");
    if (change == QLatin1String("moved")) {
        // Each under the list of a function it does not hold.
        for (int id : qAsConst(moved)) {
            // Puts the output into the first list that did not name it in the saved state, and
            // only there. With lists A = [5, 6] and B = [7] and 6 a device's output, A becomes [5]
            // and B becomes [7, 6]. The saved lists are asked because the changed ones no longer
            // name any device's output.
            for (auto it = changed.begin(); it != changed.end(); ++it) {
                if (!saved.value(it.key()).contains(id)) {
                    it.value() << id;
                    break;
                }
            }
        }
    }
    QVERIFY(changed != saved);
    for (auto it = changed.constBegin(); it != changed.constEnd(); ++it) {
        SplitterOutputConfigData list;
        for (int id : it.value())
            list.add_outputids(uint32_t(id));
        // Each key has a position in splitterRecord, since both maps are filled from the same
        // record. Without one, value() would give 0 and overwrite the first output.
        file.mutable_outputs(splitterRecord.value(it.key()))->set_config(list.SerializeAsString());
    }

    const auto idsText = [](const QList<int> &ids) {
        QStringList text;
        for (int id : ids)
            text << QString::number(id);
        return text.join(QLatin1Char(','));
    };
    ConfigModel model(catalogue);
    // The whole file is framed anew, because the changed lists can change its length.
    QVERIFY(model.decode(bytesOf(frame(file)), QStringLiteral("file \"changed.gcu\"")).loaded);
    IoContainer *ios = model.ioContainer();
    // The expectation is the saved lists and not the changed ones: the devices must have brought
    // their outputs back to their places, in the same order.
    for (auto it = saved.constBegin(); it != saved.constEnd(); ++it) {
        const Io *splitter = ios->ios.value(model.driverOutputContainer()->splitters.value(it.key()), nullptr);
        QVERIFY(splitter);
        QList<int> shown;
        for (const QVariant &ioId : splitter->getSplitterIds().toList())
            shown << ios->ios.value(ioId.toInt())->getId();
        QVERIFY2(shown == it.value(), qPrintable(QStringLiteral("%1: the list shows [%2], the outputs' functions give [%3]")
                                                     .arg(functions.value(it.key())->name, idsText(shown),
                                                          idsText(it.value()))));
    }

    // Saved again.
    const ConfigData again = model.encode();
    // The splitters' ids are looked up again in the newly written driver message and not carried
    // over from the fixture, so the check also covers that the message points to the right
    // records.
    std::unique_ptr<google::protobuf::Message> againDriver = DriverMessage::newMessageFor(again.drivers(0).type());
    QVERIFY(againDriver && againDriver->ParseFromString(again.drivers(0).config()));
    for (auto it = saved.constBegin(); it != saved.constEnd(); ++it) {
        const google::protobuf::FieldDescriptor *field =
            againDriver->GetDescriptor()->FindFieldByLowercaseName(functions.value(it.key())->name.toStdString());
        const int splitterId = againDriver->GetReflection()->GetInt32(*againDriver, field);
        QList<int> written;
        // If no splitter with that id was written, the list stays empty and the comparison fails,
        // since every saved list has at least one entry.
        for (const Output &o : again.outputs()) {
            if (int(o.id()) != splitterId || o.type() != Output::SplitterOutput)
                continue;
            SplitterOutputConfigData list;
            QVERIFY(list.ParseFromString(o.config()));
            for (int id : list.outputids())
                written << int(id);
        }
        QCOMPARE(written, it.value());
    }
}

// The serial of a connected GCU comes from the link and must win over the one in the stored
// configuration. The two differ here, so taking the wrong one shows.
void TstConfigModel::serialIgnoredWhileConnected()
{
    const QByteArray stored = readFile(fixturePath());
    AppManager::st.gcuConnected = true;
    AppManager::st.connectedGcuSerial = QStringLiteral("USB-SERIAL");
    ConfigModel model(catalogue);
    const ConfigDecodeResult result = model.decode(bytesOf(stored));
    // Reset before the checks, because a failing QVERIFY leaves the function at once.
    AppManager::st.gcuConnected = false;
    QVERIFY(result.loaded);
    QVERIFY(!result.serial);
    QCOMPARE(AppManager::st.connectedGcuSerial, QStringLiteral("USB-SERIAL"));
}

void TstConfigModel::rebuildIsAnnounced()
{
    ConfigModel model(catalogue);
    model.rebuild(model.gearboxIndexOf(QStringLiteral("ZF 8HP")));
    IoContainerExtender *old = model.ioContainer();
    QVector<IoContainerExtender *> seenBefore, seenAfter;
    // Both handlers run directly inside the signal, so they note which container the model has at
    // that very moment: the old one before the rebuild, the new one after it.
    connect(&model, &ConfigModel::aboutToRebuild, this, [&] { seenBefore << model.ioContainer(); });
    connect(&model, &ConfigModel::rebuilt, this, [&] { seenAfter << model.ioContainer(); });

    QVERIFY(model.decode(bytesOf(readFile(fixturePath()))).loaded);

    // The window lets go of the old model while it is whole and takes the
    // new one before anything is decoded into it.
    QCOMPARE(seenBefore, QVector<IoContainerExtender *>{old});
    QCOMPARE(seenAfter.size(), 1);
    QVERIFY(seenAfter.first() && seenAfter.first() == model.ioContainer());
    QCOMPARE(model.gearbox()->name, QString::fromLatin1(FixtureGearbox));

    // Out of the catalogue: nothing happens.
    model.rebuild(catalogue.size());
    QCOMPARE(seenBefore.size(), 1);
    QCOMPARE(model.gearbox()->name, QString::fromLatin1(FixtureGearbox));
}

// Selects DQ250, DQ250 again, ZF 8HP and DQ250 once more; the count of builds must go 1, 1, 2, 2.
// The address of the dictionary shows that the kept one is used again, and the encoded bytes show
// that using it leaves no trace of the gearbox chosen in between.
void TstConfigModel::dictionariesBuiltOncePerGearbox()
{
    const QByteArray stored = readFile(fixturePath());
    // The preset catalogue's error log differs between the two gearboxes.
    const QString presetLog = errorLogDir().filePath(PresetDictionary::errorLogFileName());
    ConfigModel model(catalogue);

    QVERIFY(model.decode(bytesOf(stored)).loaded);
    const AppDictionary *first = model.appDictionary();
    const QByteArray firstLog = readFile(presetLog);
    const QByteArray firstImage = frame(model.encode());
    QVERIFY(model.decode(bytesOf(stored)).loaded);
    QCOMPARE(model.dictionaryBuilds(), 1);
    QCOMPARE(model.appDictionary(), first);
    // The kept dictionaries give the same model.
    QCOMPARE(frame(model.encode()).toHex(), firstImage.toHex());

    // Another gearbox builds its own, and its error logs are the ones on disk.
    model.rebuild(model.gearboxIndexOf(QStringLiteral("ZF 8HP")));
    QCOMPARE(model.dictionaryBuilds(), 2);
    const QByteArray otherLog = readFile(presetLog);
    QVERIFY2(otherLog != firstLog, "the gearboxes' preset error logs should differ for this check to mean anything");

    // Back again: nothing is built, and the log is the selected gearbox's again.
    QVERIFY(model.decode(bytesOf(stored)).loaded);
    QCOMPARE(model.dictionaryBuilds(), 2);
    QCOMPARE(model.appDictionary(), first);
    QCOMPARE(readFile(presetLog), firstLog);
    QCOMPARE(frame(model.encode()).toHex(), firstImage.toHex());
}

void TstConfigModel::everyGearboxReadsBack()
{
    // Each gearbox's fresh model, stored and read back after another gearbox
    // was chosen, through the dictionaries kept from its first build.
    // Encoding leaves the model as it was: it is also how the model is
    // compared with what a GCU holds, at every connection, and must not add
    // outputs or log channels to what the user sees and logs.
    ConfigModel model(catalogue);
    for (int i = 0; i < catalogue.size(); ++i) {
        const QString name = catalogue.at(i)->name;
        // A stored configuration names only the driver type. If gearboxes 4 and 6 shared one type
        // and the lookup gave 4, then 6 could never be read back as itself and is passed over.
        if (model.gearboxIndexOfDriverType(catalogue.at(i)->driverType) != i)
            continue; // a second gearbox of one driver type reads back as the first
        model.rebuild(i);
        const GearboxDescriptor *g = model.gearbox();
        // firstKey() must not be called on an empty map, so a gearbox without generations keeps
        // what rebuild() gave it.
        if (!g->generalConfData.generations.isEmpty())
            model.generalConfData()->setGeneration(g->generalConfData.generations.firstKey());
        model.generalConfData()->setDescription(name);
        // Both lists are taken before encode() and compared after it, so an output or log channel
        // added by encoding shows up as a difference.
        const QList<int> ios = model.ioContainer()->ios.keys();
        const QList<int> channels = model.ioContainer()->getLoggables();
        const QByteArray image = frame(model.encode());
        QCOMPARE(model.ioContainer()->ios.keys(), ios);
        QCOMPARE(model.ioContainer()->getLoggables(), channels);
        // Chooses a different gearbox, so that decode() has to switch back and cannot succeed
        // merely by leaving the model alone. This needs at least two gearboxes in the catalogue.
        model.rebuild(i == 0 ? 1 : 0);
        // Read after the switch, which may itself build dictionaries the first time. The decode
        // that follows must add none, since those of gearbox i were built by the rebuild above.
        const int builds = model.dictionaryBuilds();

        const ConfigDecodeResult result = model.decode(bytesOf(image));

        QVERIFY2(result.loaded, qPrintable(name));
        QCOMPARE(model.dictionaryBuilds(), builds);
        QCOMPARE(model.gearbox()->name, name);
        QCOMPARE(result.description, name);
        // The check carries the gearbox's name, because one loop covers them all and differing
        // bytes alone would not tell which one failed.
        QVERIFY2(frame(model.encode()) == image, qPrintable(name));
    }
}

// Runs the tests under a QCoreApplication, without a display. The application object also has to
// exist for applicationDirPath() in initTestCase().
QTEST_GUILESS_MAIN(TstConfigModel)
#include "tst_configmodel.moc"
