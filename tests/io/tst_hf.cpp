// Field access by name: every scalar type the schemas use, the refusals and
// the one debug line each failure leaves.
#include <QtTest>

#include "io/HF.h"
#include "MessageLog.h"

#include "Config.pb.h"
#include "CanBusInputConfiguration.pb.h"
#include "DigitalInputConfiguration.pb.h"
#include "PwmConfiguration.pb.h"
#include "RbcInputConfigData.pb.h"
#include "SplitterOutputConfig.pb.h"
#include "TachoOutputConfigData.pb.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/dynamic_message.h>
#include <google/protobuf/message.h>

#include <memory>

namespace {

// Builds a message from its type name and wire bytes, so a data row can name its schema as text.
// The lookup wants the full protobuf name; names such as "Input" work bare because those types sit
// in no package. The caller owns the result.
std::unique_ptr<google::protobuf::Message> make(const QString &typeName, const QByteArray &bytes)
{
    const auto *desc = google::protobuf::DescriptorPool::generated_pool()->FindMessageTypeByName(
        typeName.toStdString());
    // An unknown type name gives a null pointer, which the callers turn into a failed QVERIFY, so
    // a misspelt row stops there instead of crashing.
    if (!desc)
        return nullptr;
    // The factory keeps the prototype for itself; New() makes a separate empty object of the same
    // type, and that one is handed out.
    std::unique_ptr<google::protobuf::Message> msg(
        google::protobuf::MessageFactory::generated_factory()->GetPrototype(desc)->New());
    msg->ParseFromArray(bytes.constData(), bytes.size());
    return msg;
}

template <class M>
QByteArray bytesOf(const M &m)
{
    // The length is passed on explicitly because serialised messages may contain zero bytes, at
    // which a plain C string would end.
    const std::string s = m.SerializeAsString();
    return QByteArray(s.data(), int(s.size()));
}

} // namespace

// Each table-driven test pairs a _data slot with a body: the data slot lists schema, field and
// expected outcome, and the body builds the message through make(), calls HF once and checks both
// the result and the log. A success must leave no line; a refusal must leave exactly one. The
// remaining slots check the type table, the name lookup and the null message directly.
class TestHF : public QObject
{
    Q_OBJECT

private slots:
    void read_data();
    void read();
    void write_data();
    void write();
    void typeMapLists();
    void tagByName();
    void nullMessage();
};

void TestHF::read_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("name");
    // An invalid QVariant marks a row that must be refused; read() branches on that, and only then
    // looks at the "logged" text.
    QTest::addColumn<QVariant>("expected");
    QTest::addColumn<QString>("logged");

    Input in;
    in.set_id(-12);
    in.set_dataloggerchannel(-3);
    in.set_type(3);
    // Chosen above 2147483647: read through a signed int it would come back as -294967296, so the
    // uint32 row shows that the unsigned range survives.
    in.set_pin(4000000000u);
    in.set_alias("Engine speed");
    // The explicit length is needed because the data begins with a zero byte; without it the
    // string would be empty.
    in.set_config(std::string("\x00\x01\x00\xff", 4));
    in.set_minvalue(1.5f);
    in.set_ispreset(true);
    const QByteArray input = bytesOf(in);

    QTest::newRow("int32") << "Input" << input << "id" << QVariant(-12) << "";
    QTest::newRow("int32 type number") << "Input" << input << "type" << QVariant(3) << "";
    QTest::newRow("sint32") << "Input" << input << "dataloggerchannel" << QVariant(-3) << "";
    QTest::newRow("uint32 keeps full range") << "Input" << input << "pin" << QVariant(4000000000u) << "";
    QTest::newRow("bool") << "Input" << input << "ispreset" << QVariant(true) << "";
    QTest::newRow("bytes with zero bytes") << "Input" << input << "config"
                                          << QVariant(QByteArray("\x00\x01\x00\xff", 4)) << "";
    // No bytes means no field is set. An absent field is not a failure: it reads as the protobuf
    // default, with a valid variant of the right type and no log line.
    QTest::newRow("absent int32 reads 0") << "Input" << QByteArray() << "id" << QVariant(0) << "";
    QTest::newRow("absent bool reads false") << "Input" << QByteArray() << "ispreset" << QVariant(false) << "";
    QTest::newRow("absent bytes read empty") << "Input" << QByteArray() << "config" << QVariant(QByteArray()) << "";
    QTest::newRow("string not handled") << "Input" << input << "alias" << QVariant() << "Type not handled";
    QTest::newRow("float unknown") << "Input" << input << "minvalue" << QVariant() << "Type unknown";
    QTest::newRow("message unknown") << "Input" << input << "linearization" << QVariant() << "Type unknown";
    // The lookup used for reading matches the lowercase name only; tagByName(), tested further
    // down, does accept capitals.
    QTest::newRow("mixed case finds nothing") << "Input" << input << "dataloggerChannel" << QVariant()
                                             << "not found";
    QTest::newRow("missing field") << "Input" << input << "nosuchfield" << QVariant() << "not found";

    CanbusInputConfiguration can;
    can.set_messageid(0xABCDEFu);
    can.set_messageidtype(CanbusInputConfiguration::Standard);
    can.set_type(CanbusInputConfiguration::FloatBigEndian);
    const QByteArray canBytes = bytesOf(can);
    QTest::newRow("fixed32 unknown") << "CanbusInputConfiguration" << canBytes << "messageid" << QVariant()
                                     << "Type unknown";
    // An enum is read as its plain int number, here 6 for FloatBigEndian, not as a name.
    QTest::newRow("enum") << "CanbusInputConfiguration" << canBytes << "type" << QVariant(6) << "";

    DigitalInConfiguration dig;
    // The number 77 has no enumerator, hence the cast. An open enum carries it through serialising
    // and parsing, and the read must return it as it is.
    dig.set_mode(static_cast<DigitalInConfiguration_Mode>(77));
    dig.set_delay(-250);
    QTest::newRow("open enum unlisted value") << "DigitalInConfiguration" << bytesOf(dig) << "mode"
                                              << QVariant(77) << "";
    QTest::newRow("sint32 negative") << "DigitalInConfiguration" << bytesOf(dig) << "delay" << QVariant(-250)
                                     << "";

    // One element is really stored, so the refusal comes from the field being repeated and not
    // from it being empty. The proto2 packed field below has to end the same way.
    RbcInputConfigData rbc;
    rbc.add_inputids(5);
    QTest::newRow("repeated uint32") << "RbcInputConfigData" << bytesOf(rbc) << "inputids" << QVariant()
                                     << "Repeated fields not handled";
    SplitterOutputConfigData spl;
    spl.add_outputids(9);
    QTest::newRow("repeated packed int32") << "SplitterOutputConfigData" << bytesOf(spl) << "outputids"
                                           << QVariant() << "Repeated fields not handled";
}

void TestHF::read()
{
    QFETCH(QString, type);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, name);
    QFETCH(QVariant, expected);
    QFETCH(QString, logged);

    auto msg = make(type, bytes);
    QVERIFY(msg);
    // Created after make() and right before the call, so the line counts below belong to
    // readFromField().
    MessageLog log;
    const QVariant value = HF::readFromField(msg.get(), name);
    // Validity is compared first, because QCOMPARE leaves the test on a mismatch and the branches
    // below can then rely on both sides agreeing.
    QCOMPARE(value.isValid(), expected.isValid());
    if (expected.isValid()) {
        // Comparing two variants converts between number types, so 7 and 7u count as equal. The
        // separate type check is what catches an unsigned field returned as a signed int.
        QCOMPARE(value.type(), expected.type());
        QCOMPARE(value, expected);
        QVERIFY2(log.lines.isEmpty(), qPrintable(log.lines.join('|')));
    } else {
        // Exactly one line: a refusal that logs twice fails as surely as a silent one.
        QCOMPARE(log.lines.size(), 1);
        QVERIFY2(log.contains(logged), qPrintable(log.lines.join('|')));
        QVERIFY(log.lines.first().startsWith(
            "static QVariant HF::readFromField(const google::protobuf::Message*, QString)"));
    }
}

void TestHF::write_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QByteArray>("expected"); // empty = message must stay unchanged
    QTest::addColumn<QString>("logged");

    // Produces the bytes of an Input holding just the field under test; write() adds the seed
    // fields later. A success row needs a value that serialises to at least one byte, since
    // write() takes empty expected bytes as a refusal.
    auto input = [](auto fill) { Input m; fill(m); return bytesOf(m); };

    QTest::newRow("int into int32") << "Input" << "id" << QVariant(-7)
                                    << input([](Input &m) { m.set_id(-7); }) << "";
    QTest::newRow("uint into int32") << "Input" << "id" << QVariant(7u)
                                     << input([](Input &m) { m.set_id(7); }) << "";
    QTest::newRow("int into uint32") << "Input" << "pin" << QVariant(7)
                                     << input([](Input &m) { m.set_pin(7); }) << "";
    // The value is converted, not range checked: -1 becomes 0xFFFFFFFF, which is 4294967295.
    QTest::newRow("negative int into uint32 keeps bits") << "Input" << "pin" << QVariant(-1)
                                                         << input([](Input &m) { m.set_pin(0xFFFFFFFFu); }) << "";
    QTest::newRow("int into sint32") << "Input" << "dataloggerchannel" << QVariant(-5)
                                     << input([](Input &m) { m.set_dataloggerchannel(-5); }) << "";
    QTest::newRow("bool into bool") << "Input" << "ispreset" << QVariant(true)
                                    << input([](Input &m) { m.set_ispreset(true); }) << "";
    QTest::newRow("nonzero int into bool") << "Input" << "ispreset" << QVariant(3)
                                           << input([](Input &m) { m.set_ispreset(true); }) << "";
    // The numbers in the message are Qt meta type ids: the int32 field takes 2 (int) and 3 (uint),
    // and the value offered is 1 (bool).
    QTest::newRow("bool into int32 refused") << "Input" << "id" << QVariant(true) << QByteArray()
                                             << "Type mismatch: (2, 3) does not contain 1";
    QTest::newRow("double into int32 refused") << "Input" << "id" << QVariant(2.0) << QByteArray()
                                               << "does not contain 6";
    // The type decides, not the value: 2 would fit an int32, yet a qlonglong (type 4) is refused.
    QTest::newRow("longlong into int32 refused") << "Input" << "id" << QVariant(qlonglong(2)) << QByteArray()
                                                 << "does not contain 4";
    QTest::newRow("string into int32 refused") << "Input" << "id" << QVariant(QString("2")) << QByteArray()
                                               << "Type mismatch:";
    // QString is the type listed for string fields, so the value passes the type check and the
    // refusal comes from the missing write support. That is why "Type not handled" is expected
    // here and not a mismatch. The bytes row works the same way.
    QTest::newRow("string field not written") << "Input" << "alias" << QVariant(QString("x")) << QByteArray()
                                              << "Type not handled";
    QTest::newRow("bytes field not written") << "Input" << "config" << QVariant(QByteArray("x")) << QByteArray()
                                             << "Type not handled";
    // Float has no entry in HF::typeMap, as typeMapLists() confirms, so the field is refused
    // whatever value is offered. The fixed32 row below rests on the same rule.
    QTest::newRow("float field unknown") << "Input" << "minvalue" << QVariant(1) << QByteArray() << "Type unknown";
    QTest::newRow("missing field") << "Input" << "nothing" << QVariant(1) << QByteArray() << "not found";
    QTest::newRow("capitals find nothing") << "Input" << "dataloggerChannel" << QVariant(1) << QByteArray()
                                           << "not found";

    TachoOutputConfigData tacho;
    tacho.set_idlestate(TachoOutputConfigData::isKeep);
    QTest::newRow("int into enum") << "TachoOutputConfigData" << "idlestate" << QVariant(2) << bytesOf(tacho) << "";
    DigitalInConfiguration dig;
    dig.set_mode(static_cast<DigitalInConfiguration_Mode>(42));
    // Both int and uint are accepted for enums, and a number without an enumerator is stored
    // unchanged.
    QTest::newRow("unlisted number into open enum") << "DigitalInConfiguration" << "mode" << QVariant(42u)
                                                    << bytesOf(dig) << "";
    PwmConfiguration pwm;
    pwm.set_currentlimit(1500);
    QTest::newRow("uint into uint32") << "PwmConfiguration" << "currentlimit" << QVariant(1500u) << bytesOf(pwm)
                                      << "";
    QTest::newRow("fixed32 unknown") << "CanbusInputConfiguration" << "messageid" << QVariant(1u) << QByteArray()
                                     << "Type unknown";
    QTest::newRow("repeated refused") << "RbcInputConfigData" << "inputids" << QVariant(1) << QByteArray()
                                      << "Repeated fields not handled";
    QTest::newRow("proto2 repeated refused") << "SplitterOutputConfigData" << "outputids" << QVariant(1)
                                             << QByteArray() << "Repeated fields not handled";
}

void TestHF::write()
{
    QFETCH(QString, type);
    QFETCH(QString, name);
    QFETCH(QVariant, value);
    QFETCH(QByteArray, expected);
    QFETCH(QString, logged);

    // Start from a message with content so a partial write would show.
    auto msg = make(type, QByteArray());
    QVERIFY(msg);
    // Only Input rows get a seed; messages of other types start empty.
    if (type == "Input") {
        Input seed;
        seed.set_alias("keep");
        seed.set_type(5);
        msg->ParseFromString(seed.SerializeAsString());
        // The seed is added to the expected message too. For "int into int32" the row supplies id
        // -7, and the comparison then wants id -7, alias "keep" and type 5 together.
        if (!expected.isEmpty()) {
            Input exp;
            exp.ParseFromArray(expected.constData(), expected.size());
            exp.set_alias("keep");
            exp.set_type(5);
            expected = bytesOf(exp);
        }
    }
    const std::string before = msg->SerializeAsString();

    MessageLog log;
    HF::writeToField(msg.get(), name, value);
    const std::string after = msg->SerializeAsString();
    // Refusal: the message must be byte for byte what it was before the call.
    if (expected.isEmpty()) {
        QVERIFY(after == before);
        QCOMPARE(log.lines.size(), 1);
        QVERIFY2(log.contains(logged), qPrintable(log.lines.join('|')));
        QVERIFY(log.lines.first().startsWith(
            "static void HF::writeToField(google::protobuf::Message*, QString, QVariant)"));
    } else {
        QVERIFY2(log.lines.isEmpty(), qPrintable(log.lines.join('|')));
        // Comparing the whole serialised message also catches a write that sets the right field
        // but disturbs another one.
        QCOMPARE(QByteArray(after.data(), int(after.size())), expected);
    }
}

void TestHF::typeMapLists()
{
    using FD = google::protobuf::FieldDescriptor;
    // A new entry in the table changes this count, so adding a supported type means editing this
    // test as well.
    QCOMPARE(HF::typeMap.size(), 7);
    QCOMPARE(HF::typeMap.value(FD::TYPE_INT32), (QList<int>{2, 3}));
    // Listing int (2) next to bool (1) is what lets the "nonzero int into bool" row store 3 as
    // true.
    QCOMPARE(HF::typeMap.value(FD::TYPE_BOOL), (QList<int>{1, 2}));
    // String and bytes are listed although writeToField() refuses them; the table says which types
    // match, not which can be written.
    QCOMPARE(HF::typeMap.value(FD::TYPE_STRING), (QList<int>{10}));
    QCOMPARE(HF::typeMap.value(FD::TYPE_BYTES), (QList<int>{12}));
    QVERIFY(!HF::typeMap.contains(FD::TYPE_FIXED32));
    QVERIFY(!HF::typeMap.contains(FD::TYPE_FLOAT));
}

void TestHF::tagByName()
{
    // Capitals are ignored here, unlike in readFromField() and writeToField().
    QCOMPARE(HF::tagByName(Input::descriptor(), "dataloggerChannel"), 2);
    QCOMPARE(HF::tagByName(CanbusInputConfiguration::descriptor(), "TIMEOUTMODE"), 12);
    // Zero can stand for "not found" because protobuf field numbers start at 1. A null descriptor
    // gives the same answer.
    QCOMPARE(HF::tagByName(Input::descriptor(), "nothing"), 0);
    QCOMPARE(HF::tagByName(nullptr, "id"), 0);
}

void TestHF::nullMessage()
{
    MessageLog log;
    QVERIFY(!HF::readFromField(nullptr, "id").isValid());
    HF::writeToField(nullptr, "id", QVariant(1));
    // One critical line from the read and one from the write; neither call may touch the null
    // pointer.
    QCOMPARE(log.count("CRITICAL:"), 2);
}

// Runs the slots without creating an application object. The moc include that follows is needed
// because a Q_OBJECT class is declared in this source file.
QTEST_APPLESS_MAIN(TestHF)
#include "tst_hf.moc"
