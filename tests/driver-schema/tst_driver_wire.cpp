// Wire form of the three driver messages: golden bytes, parsing of odd input
// and the bytes of one family read with the message of another.

#include "DriverTestUtil.h"
#include "app/ConfigFile.h"
#include "dictionaries/DriverMessage.h"

#include "Config.pb.h"

#include <QTemporaryDir>

#include <google/protobuf/unknown_field_set.h>

#include <algorithm>

using namespace drivertest;

namespace {

// Builds a message from "name=value name=value", setting the fields in the
// order given and finding each by its lower-case name, as the suite does.
std::unique_ptr<gp::Message> build(QChar letter, const QString &fields)
{
    // The fields are applied left to right, so a row can set a high field number before a low one
    // and show that the set order doesn't reach the wire.
    const gp::Descriptor *d = descriptorOfLetter(letter);
    std::unique_ptr<gp::Message> m = newMessage(d);
    // Empty parts are skipped, so an empty list gives an untouched message, which the "empty" rows
    // rely on.
    for (const QString &pair : fields.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QStringList nv = pair.split(QLatin1Char('='));
        const gp::FieldDescriptor *f = d->FindFieldByLowercaseName(nv.value(0).toLower().toStdString());
        // An unknown name or a pair without exactly one '=' yields null, which encode() turns into
        // a failed row. A value that is not a number is not caught here: toLongLong() gives 0 for
        // it.
        if (!f || nv.size() != 2)
            return nullptr;
        setValue(m.get(), f, nv[1].toLongLong());
    }
    return m;
}

// Every field nonzero: its number as value (true for the bool).
std::unique_ptr<gp::Message> buildFull(const gp::Descriptor *d)
{
    std::unique_ptr<gp::Message> m = newMessage(d);
    // Field numbers start at 1, so no field gets zero, which would be left off the wire. Apart
    // from the bools, each field also holds a different value, so a value read into the wrong
    // field shows up.
    for (int i = 0; i < d->field_count(); ++i)
        setValue(m.get(), d->field(i), d->field(i)->number());
    return m;
}

} // namespace

// Qt Test pairs each slot with the slot of the same name ending in _data: the data slot fills the
// table first, then the test slot runs once per row and fetches the columns by name.
class TestDriverWire : public QObject {
    Q_OBJECT

private slots:
    void encode_data();
    void encode();
    void parse_data();
    void parse();
    void everyFieldInNumberOrder_data();
    void everyFieldInNumberOrder();
    void otherFamilyBytes_data();
    void otherFamilyBytes();
    void carriedInDriverRecord_data();
    void carriedInDriverRecord();
};

// The hex is tag, then value. A tag is number * 8 + wire type, written as a varint of 7 bits per
// byte, low bits first. In "c03901" the tag bytes c0 39 give 0x40 + 0x39 * 128 = 7360, and 7360 /
// 8 = 920 with wire type 0, followed by the value 1.
void TestDriverWire::encode_data()
{
    QTest::addColumn<QChar>("letter");
    QTest::addColumn<QString>("fields");
    QTest::addColumn<QByteArray>("hex");
    const QChar D('D'), Z('Z'), V('V');

    QTest::newRow("D empty") << D << "" << QByteArray();
    QTest::newRow("Z empty") << Z << "" << QByteArray();
    QTest::newRow("V empty") << V << "" << QByteArray();
    QTest::newRow("zero values are not written") << D << "inEngineRpm=0 torqueMode=0 paramStartFromFirstAfterStop=0"
                                                 << QByteArray();
    QTest::newRow("D version") << D << "version=1" << QByteArray("0801");
    QTest::newRow("D last field") << D << "debug20=1" << QByteArray("c03901");
    // A negative int32 is sign-extended to 64 bits before it is written, so -1 takes ten value
    // bytes: nine ff and a final 01.
    QTest::newRow("D negative parameter") << D << "paramAdaptationTempLo=-1" << QByteArray("901effffffffffffffffff01");
    QTest::newRow("D bool") << D << "paramStartFromFirstAfterStop=1" << QByteArray("c81901");
    // Enum fields take numbers that have no enumerator, and the number is written unchanged. This
    // row and the other out-of-list rows pin that, since a value lost here would be lost in a
    // saved file.
    QTest::newRow("D torqueMode outside enum") << D << "torqueMode=9" << QByteArray("801909");
    QTest::newRow("D shift method outside enum") << D << "paramShiftMethod=2" << QByteArray("902102");
    QTest::newRow("D AxisType 7") << D << "paramTakeUpAxisXtype=7" << QByteArray("c81f07");
    QTest::newRow("Z AxisType 8") << Z << "paramLinePressureAxisXtype=8" << QByteArray("a81f08");
    // 32 bits in groups of 7 need five bytes: four ff bytes carry 28 bits and 0f the last four.
    // Being unsigned, the value is not stretched to ten bytes as a negative int32 is.
    QTest::newRow("Z uint32 max is five bytes") << Z << "priInjectorSize=4294967295" << QByteArray("902dffffffff0f");
    // The tags 08, d002 and 8009 are fields 1, 42 and 144. The version is set last yet comes out
    // first.
    QTest::newRow("Z fields in number order") << Z << "outTccSlip=1 inTccDisable=1 version=1"
                                              << QByteArray("0801d00201800901");
    QTest::newRow("V toutEngineRpm") << V << "toutEngineRpm=5" << QByteArray("b01305");
    // Tag 50 is field 10 and tag b013 is field 310. This row and the next set the two in opposite
    // orders and must give the same bytes.
    QTest::newRow("V set out of order") << V << "toutEngineRpm=5 inEngineRpm=3" << QByteArray("5003b01305");
    QTest::newRow("V set in order") << V << "inEngineRpm=3 toutEngineRpm=5" << QByteArray("5003b01305");
    QTest::newRow("V torqueMode fuel v2") << V << "torqueMode=4" << QByteArray("801904");
    QTest::newRow("V negative input") << V << "inEngineTorque=-1" << QByteArray("b801ffffffffffffffffff01");
    QTest::newRow("V fuel type outside enum") << V << "priFuelType=6" << QByteArray("882d06");
    QTest::newRow("V last field") << V << "mapSecFuelEfficiency=1" << QByteArray("b83101");
}

void TestDriverWire::encode()
{
    QFETCH(QChar, letter);
    QFETCH(QString, fields);
    QFETCH(QByteArray, hex);
    const std::unique_ptr<gp::Message> m = build(letter, fields);
    QVERIFY(m);
    const QByteArray wire = bytes(m->SerializeAsString());
    // toHex() writes lower-case digits without separators, so the expected strings in the table
    // must be written the same way.
    QCOMPARE(wire.toHex(), hex);

    // And back: the same values, nothing unknown.
    std::unique_ptr<gp::Message> back = newMessage(m->GetDescriptor());
    QVERIFY(back->ParseFromString(str(wire)));
    QCOMPARE(back->GetReflection()->GetUnknownFields(*back).field_count(), 0);
    // The loop covers the whole descriptor, not just the fields named in the row, so a value that
    // leaks into a field left at its default is caught too.
    for (int i = 0; i < m->GetDescriptor()->field_count(); ++i) {
        const gp::FieldDescriptor *f = m->GetDescriptor()->field(i);
        QCOMPARE(value(*back, f), value(*m, f));
    }
}

// Each row names one field to check after parsing and the bytes expected when the message is
// written again. The two differ from the input where the parser normalises a value or the order.
void TestDriverWire::parse_data()
{
    QTest::addColumn<QChar>("letter");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("field");
    QTest::addColumn<qint64>("expected");
    QTest::addColumn<QByteArray>("reencoded");
    const QChar D('D'), Z('Z'), V('V');

    QTest::newRow("D empty") << D << QByteArray() << true << "debug20" << qint64(0) << QByteArray();
    QTest::newRow("V empty") << V << QByteArray() << true << "torqueMode" << qint64(0) << QByteArray();
    // Any nonzero varint reads as true, and true is written as 1, so 02 comes back as 01.
    QTest::newRow("D bool from varint 2") << D << QByteArray("c81902") << true
                                          << "paramStartFromFirstAfterStop" << qint64(1) << QByteArray("c81901");
    QTest::newRow("Z bool from varint 255") << Z << QByteArray("c819ff01") << true
                                            << "paramStartFromFirstAfterStop" << qint64(1) << QByteArray("c81901");
    // The bytes 85 80 80 80 10 are 5 + 16 * 2^28 = 2^32 + 5. A uint32 field keeps the low 32 bits,
    // leaving 5, which then needs a single byte.
    QTest::newRow("Z uint32 keeps low 32 bits") << Z << QByteArray("902d8580808010") << true
                                                << "priInjectorSize" << qint64(5) << QByteArray("902d05");
    // Ten bytes carry 64 one bits. Cutting them to 32 gives 4294967295, which is written back in
    // five bytes.
    QTest::newRow("Z uint32 from ten bytes") << Z << QByteArray("902dffffffffffffffffff01") << true
                                             << "priInjectorSize" << qint64(4294967295) << QByteArray("902dffffffff0f");
    QTest::newRow("D torqueMode 9") << D << QByteArray("801909") << true << "torqueMode" << qint64(9)
                                    << QByteArray("801909");
    QTest::newRow("D AxisType 7") << D << QByteArray("b81f07") << true << "paramLinePressureAxisYtype" << qint64(7)
                                  << QByteArray("b81f07");
    QTest::newRow("D AxisType 8") << D << QByteArray("d81f08") << true << "paramTakeUpAxisYtype" << qint64(8)
                                  << QByteArray("d81f08");
    QTest::newRow("Z AxisType 7 line X") << Z << QByteArray("a81f07") << true << "paramLinePressureAxisXtype"
                                         << qint64(7) << QByteArray("a81f07");
    QTest::newRow("Z AxisType 8 line Y") << Z << QByteArray("b81f08") << true << "paramLinePressureAxisYtype"
                                         << qint64(8) << QByteArray("b81f08");
    QTest::newRow("Z AxisType 8 auto Z") << Z << QByteArray("e81f08") << true << "paramAutoShiftZtype" << qint64(8)
                                         << QByteArray("e81f08");
    QTest::newRow("Z AxisType 7 blending") << Z << QByteArray("b82007") << true << "paramShiftBlendingInputType"
                                           << qint64(7) << QByteArray("b82007");
    QTest::newRow("V torqueMode 7") << V << QByteArray("801907") << true << "torqueMode" << qint64(7)
                                    << QByteArray("801907");
    QTest::newRow("V negative") << V << QByteArray("b801ffffffffffffffffff01") << true << "inEngineTorque"
                                << qint64(-1) << QByteArray("b801ffffffffffffffffff01");
    // The input holds field 310 before field 10. Parsing accepts either order, while writing goes
    // back to ascending numbers.
    QTest::newRow("V reversed wire order") << V << QByteArray("b013055003") << true << "toutEngineRpm" << qint64(5)
                                           << QByteArray("5003b01305");
    // Field 10 appears twice, with 1 and then 7. For a single-valued field the later one replaces
    // the earlier, and only one is written again.
    QTest::newRow("D unpacked repeat keeps last") << D << QByteArray("50015007") << true << "inEngineRpm" << qint64(7)
                                                  << QByteArray("5007");
    // A known number with another wire type is kept aside, not read.
    QTest::newRow("D known number length-delimited") << D << QByteArray("520100") << true << "inEngineRpm"
                                                     << qint64(0) << QByteArray("520100");
    // Tag 55 is field 10 with wire type 5, so four bytes follow. The version before it is read
    // normally and the fixed32 value is carried along unread.
    QTest::newRow("D known number fixed32") << D << QByteArray("08015505000000") << true << "inEngineRpm"
                                            << qint64(0) << QByteArray("08015505000000");
    // Tag d002 is field 42, which this message does not declare, so the version stays 0 and the
    // three bytes are written back as they came.
    QTest::newRow("V unknown number") << V << QByteArray("d00201") << true << "version" << qint64(0)
                                      << QByteArray("d00201");
    // Malformed input: what came before the fault stays decoded.
    QTest::newRow("D truncated varint") << D << QByteArray("08015080") << false << "version" << qint64(1)
                                        << QByteArray();
    // The length byte 0a announces ten bytes and only one is left.
    QTest::newRow("D truncated length") << D << QByteArray("0801520a00") << false << "version" << qint64(1)
                                        << QByteArray();
    // The byte 00 is a tag with field number 0, which the wire format does not allow.
    QTest::newRow("D field number zero") << D << QByteArray("08010001") << false << "version" << qint64(1)
                                         << QByteArray();
}

void TestDriverWire::parse()
{
    QFETCH(QChar, letter);
    QFETCH(QByteArray, input);
    QFETCH(bool, ok);
    QFETCH(QString, field);
    QFETCH(qint64, expected);
    QFETCH(QByteArray, reencoded);
    const gp::Descriptor *d = descriptorOfLetter(letter);
    std::unique_ptr<gp::Message> m = newMessage(d);
    // ParseFromString() returns false on malformed input without clearing what it has already
    // decoded, which is why the field check below runs for failing rows as well.
    QCOMPARE(m->ParseFromString(str(QByteArray::fromHex(input))), ok);
    const gp::FieldDescriptor *f = d->FindFieldByLowercaseName(field.toLower().toStdString());
    QVERIFY(f);
    QCOMPARE(value(*m, f), expected);
    // A partly decoded message has no agreed byte form in the table, so only successful parses are
    // written again.
    if (ok)
        QCOMPARE(bytes(m->SerializeAsString()).toHex(), reencoded);
}

void TestDriverWire::everyFieldInNumberOrder_data()
{
    QTest::addColumn<QChar>("letter");
    QTest::newRow("dual-clutch") << QChar('D');
    QTest::newRow("torque-converter") << QChar('Z');
    QTest::newRow("Vantix") << QChar('V');
}

// With every field set, the wire holds each field once, as a varint, in
// ascending number order whatever the declaration order.
void TestDriverWire::everyFieldInNumberOrder()
{
    QFETCH(QChar, letter);
    const gp::Descriptor *d = descriptorOfLetter(letter);
    const std::string wire = buildFull(d)->SerializeAsString();

    // field(i) follows the declaration order in the schema, so the numbers are sorted to get the
    // order expected on the wire.
    std::vector<int> numbers;
    for (int i = 0; i < d->field_count(); ++i)
        numbers.push_back(d->field(i)->number());
    std::sort(numbers.begin(), numbers.end());

    // An UnknownFieldSet parses bytes without a schema and keeps each record in the order it was
    // met. That exposes the raw order and wire types, which the typed message would hide.
    gp::UnknownFieldSet raw;
    QVERIFY(raw.ParseFromString(wire));
    // Equal counts rule out a field written twice or left out, and also keep the index into
    // numbers within range below.
    QCOMPARE(raw.field_count(), int(numbers.size()));
    for (int i = 0; i < raw.field_count(); ++i) {
        const gp::UnknownField &u = raw.field(i);
        QCOMPARE(u.number(), numbers[size_t(i)]);
        QCOMPARE(u.type(), gp::UnknownField::TYPE_VARINT);
        const gp::FieldDescriptor *f = d->FindFieldByNumber(u.number());
        // buildFull() put the field number in each field, but a bool holds only true, which is 1
        // on the wire.
        const uint64_t expected = f->type() == gp::FieldDescriptor::TYPE_BOOL ? 1u : uint64_t(f->number());
        QCOMPARE(quint64(u.varint()), quint64(expected));
    }
}

// Shared and unknown counts must add up to the number of fields in the source family: 184 + 63 and
// 34 + 213 both give 247 for dual-clutch, 184 + 17 and 34 + 167 give 201 for torque-converter, and
// 34 + 6 gives 40 for Vantix. A field added to one schema changes several rows.
void TestDriverWire::otherFamilyBytes_data()
{
    QTest::addColumn<QChar>("from");
    QTest::addColumn<QChar>("to");
    QTest::addColumn<int>("shared");
    QTest::addColumn<QString>("unknownNumbers"); // empty: not listed, only counted
    QTest::addColumn<int>("unknownCount");
    const QChar D('D'), Z('Z'), V('V');
    QTest::newRow("torque-converter as dual-clutch")
        << Z << D << 184 << "42 43 144 155 156 199 200 201 202 208 209 210 211 701 702 703 704" << 17;
    QTest::newRow("dual-clutch as torque-converter") << D << Z << 184 << "" << 63;
    QTest::newRow("dual-clutch as Vantix") << D << V << 34 << "" << 213;
    QTest::newRow("torque-converter as Vantix") << Z << V << 34 << "" << 167;
    QTest::newRow("Vantix as dual-clutch") << V << D << 34 << "310 311 312 317 323 334" << 6;
    QTest::newRow("Vantix as torque-converter") << V << Z << 34 << "310 311 312 317 323 334" << 6;
}

// The bytes of one family read with another family's message: shared numbers
// read as the same fields, every other number lands in the unknown fields and
// is written again after the declared fields by the same object.
void TestDriverWire::otherFamilyBytes()
{
    QFETCH(QChar, from);
    QFETCH(QChar, to);
    QFETCH(int, shared);
    QFETCH(QString, unknownNumbers);
    QFETCH(int, unknownCount);
    const gp::Descriptor *src = descriptorOfLetter(from);
    const gp::Descriptor *dst = descriptorOfLetter(to);
    const std::unique_ptr<gp::Message> full = buildFull(src);

    std::unique_ptr<gp::Message> read = newMessage(dst);
    QVERIFY(read->ParseFromString(full->SerializeAsString()));

    // Expected: the shared fields as the target's own, the rest as the source
    // would write them on its own.
    std::unique_ptr<gp::Message> known = newMessage(dst);
    std::unique_ptr<gp::Message> rest = newMessage(src);
    int sharedSeen = 0;
    for (int i = 0; i < src->field_count(); ++i) {
        const gp::FieldDescriptor *f = src->field(i);
        if (const gp::FieldDescriptor *g = dst->FindFieldByNumber(f->number())) {
            ++sharedSeen;
            // Matching is by number, as on the wire. The names must agree too, or a value would
            // silently take on another meaning in the other family.
            QCOMPARE(QString::fromStdString(g->name()), QString::fromStdString(f->name()));
            QCOMPARE(value(*read, g), value(*full, f));
            setValue(known.get(), g, value(*full, f));
        } else {
            setValue(rest.get(), f, value(*full, f));
        }
    }
    QCOMPARE(sharedSeen, shared);
    for (int i = 0; i < dst->field_count(); ++i) {
        const gp::FieldDescriptor *g = dst->field(i);
        // Fields that only the target declares got nothing from the input and must still read as
        // zero.
        if (!src->FindFieldByNumber(g->number()))
            QCOMPARE(value(*read, g), qint64(0));
    }

    const gp::UnknownFieldSet &unknown = read->GetReflection()->GetUnknownFields(*read);
    QCOMPARE(unknown.field_count(), unknownCount);
    if (!unknownNumbers.isEmpty()) {
        QStringList got;
        // The numbers are joined in the order they are stored, so this checks their sequence as
        // well as which ones they are.
        for (int i = 0; i < unknown.field_count(); ++i)
            got << QString::number(unknown.field(i).number());
        QCOMPARE(got.join(QLatin1Char(' ')), unknownNumbers);
    }
    // The result is two ascending runs, not one. Torque-converter bytes read as dual-clutch put
    // unknown field 42 after shared field 409, so merging both parts in number order would not
    // match.
    QCOMPARE(bytes(read->SerializeAsString()).toHex(),
             (bytes(known->SerializeAsString()) + bytes(rest->SerializeAsString())).toHex());

    // A fresh message of the target family, as every save builds, drops them.
    std::unique_ptr<gp::Message> fresh = newMessage(dst);
    // Only declared fields are copied, so the unknown ones stay behind in the old object. Shared
    // values survive and the bytes equal those of the shared fields alone.
    for (int i = 0; i < dst->field_count(); ++i)
        setValue(fresh.get(), dst->field(i), value(*read, dst->field(i)));
    QCOMPARE(bytes(fresh->SerializeAsString()).toHex(), bytes(known->SerializeAsString()).toHex());
}

void TestDriverWire::carriedInDriverRecord_data()
{
    QTest::addColumn<uint>("driverType");
    QTest::addColumn<QString>("fields");
    // One field of each role the family has, negative and out-of-list values included.
    const QString dz = QStringLiteral("inVechicleSpeedSensor=3 paramAutoShiftZInput=4 outCurrentGear=4000000000 "
                                      "debug20=9 mapShifttBlendingMap=512 paramLinePressureAxisXtype=1 "
                                      "paramLinePressureAxisXInput=6 paramWheelDiamater=-650 torqueMode=2 "
                                      "priInjectorSize=4294967295 cbmCutOutput=1");
    QTest::newRow("dual-clutch 13") << 13u << dz + QStringLiteral(" paramShiftMethod=1 outForkD=11");
    QTest::newRow("torque-converter 18") << 18u << dz + QStringLiteral(" inTccDisable=2 paramAutoShiftZtype=8");
    QTest::newRow("Vantix 19") << 19u << QStringLiteral("inEngineRpm=3 toutPedalPositionSensor=17 "
                                                        "mapSecFuelEfficiency=780 priFuelType=100 torqueMode=7");
    // No message exists for this type, and the empty field list is what tells
    // carriedInDriverRecord() to expect none.
    QTest::newRow("no family") << 20u << QString();
}

// A driver message travels serialized in the driver record of a configuration
// file and comes back, chosen again by the record's driver type.
void TestDriverWire::carriedInDriverRecord()
{
    QFETCH(uint, driverType);
    QFETCH(QString, fields);

    ConfigData config;
    // The record belongs to config, so the pointer is valid only as long as config is and must not
    // be deleted.
    Driver *driver = config.add_drivers();
    driver->set_type(driverType);
    // For a type without a family the factory returns null and the block is skipped, leaving the
    // record's config bytes empty.
    if (std::unique_ptr<gp::Message> m = DriverMessage::newMessageFor(driverType)) {
        for (const QString &pair : fields.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const QStringList nv = pair.split(QLatin1Char('='));
            const gp::FieldDescriptor *f = m->GetDescriptor()->FindFieldByLowercaseName(nv[0].toLower().toStdString());
            QVERIFY2(f, qPrintable(nv[0]));
            setValue(m.get(), f, nv[1].toLongLong());
        }
        // The record stores plain bytes and knows nothing of their schema. Only the driver type
        // set above tells a reader which message to parse them with.
        driver->set_config(m->SerializeAsString());
        QVERIFY(!driver->config().empty());
    }

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("driver.gcu"));
    QString error;
    QVERIFY2(ConfigFile::write(path, config, &error), qPrintable(error));
    ConfigData loaded;
    QVERIFY2(ConfigFile::read(path, &loaded, &error), qPrintable(error));
    QCOMPARE(loaded.drivers_size(), 1);
    QCOMPARE(uint(loaded.drivers(0).type()), driverType);

    // The message is chosen from the loaded type, not from the test's own variable, so the file
    // alone has to be enough to decode the record.
    std::unique_ptr<gp::Message> read = DriverMessage::newMessageFor(loaded.drivers(0).type());
    if (fields.isEmpty()) {
        QVERIFY(!read);
        QVERIFY(loaded.drivers(0).config().empty());
        return;
    }
    QVERIFY(read);
    QVERIFY(read->ParseFromString(loaded.drivers(0).config()));
    // Reading with the wrong family would leave undeclared numbers here, so zero unknown fields
    // confirms that the right message was chosen.
    QCOMPARE(read->GetReflection()->GetUnknownFields(*read).field_count(), 0);
    for (const QString &pair : fields.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QStringList nv = pair.split(QLatin1Char('='));
        // The lookup needs no null check: the type was compared above and the same names were
        // already found when the message was built.
        const gp::FieldDescriptor *f = read->GetDescriptor()->FindFieldByLowercaseName(nv[0].toLower().toStdString());
        qint64 expected = nv[1].toLongLong();
        // For example 4000000000 becomes 4000000000 - 2^32 = -294967296, while -650 comes through
        // unchanged. The uint32 value 4294967295 skips this step and is compared as it stands.
        if (f->cpp_type() == gp::FieldDescriptor::CPPTYPE_INT32)
            expected = qint32(quint32(expected)); // an Output id lands in an int32 field as its bit pattern
        QCOMPARE(value(*read, f), expected);
    }
}

// The guiless variant starts a core application only, so the test runs without a display.
QTEST_GUILESS_MAIN(TestDriverWire)
#include "tst_driver_wire.moc"
