// Configuration schema: the shape of every schema (names, numbers, types,
// declaration order, enums, files, syntax) against a table of the agreed
// layout, golden wire bytes per group of messages, and the parse rules the
// suite relies on (unknown fields kept, open enums, partial parses).

#include "SchemaTestSupport.h"

#include "AdcConfiguration.pb.h"
#include "AdcSwitchInput.pb.h"
#include "AhrsInputConfig.pb.h"
#include "CanBusInputConfiguration.pb.h"
#include "CanObjectInput.pb.h"
#include "CanObjectOutput.pb.h"
#include "CanbusOutputConfiguration.pb.h"
#include "CompareInput.pb.h"
#include "Config.pb.h"
#include "ConstantValueConfiguration.pb.h"
#include "DacConfiguration.pb.h"
#include "DigitalInputConfiguration.pb.h"
#include "DivideInputConfigData.pb.h"
#include "MapConfig.pb.h"
#include "MapInputConfigData.pb.h"
#include "MapOutputConfigData.pb.h"
#include "PhonicWheelConfiguration.pb.h"
#include "PwmConfiguration.pb.h"
#include "RbcInputConfigData.pb.h"
#include "SplitterOutputConfig.pb.h"
#include "SystemInputConfigurationData.pb.h"
#include "TachoOutputConfigData.pb.h"
#include "TestInputConfiguration.pb.h"
#include "TestOutputConfiguration.pb.h"
#include "WaveformInputConfigData.pb.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/stubs/logging.h>
#include <google/protobuf/unknown_field_set.h>

#include <QFile>
#include <QStringList>
#include <QtTest>

#include <cstdint>
#include <limits>

namespace gp = google::protobuf;

namespace {

// A plain int32 is sign-extended to 64 bits before encoding: nine bytes carry 63 bits and the
// tenth the last one. A sint32 field is zig-zag coded instead, where -1 is the single byte 01, so
// these bytes tell the two types apart.
const char *const kMinus1Int32 = "ff ff ff ff ff ff ff ff ff 01"; // -1 as a 10-byte varint

// The text before must end with the field's tag, as the ten value bytes follow directly. "08"
// gives field 1 holding -1; the second text takes the fields that come after it.
QByteArray hexWithMinus1(const char *before, const char *after = "")
{
    return hex(before) + hex(kMinus1Int32) + hex(after);
}

// Gives access to the message's own set, so adding to it changes the message. The tests use it to
// build what a parse should leave behind when it meets a field number the schema does not have.
gp::UnknownFieldSet *unknown(gp::Message &m)
{
    return m.GetReflection()->MutableUnknownFields(&m);
}

// One entry of the layout table: a message with its file, syntax, fields in
// declaration order ("name number [repeated:]type") and nested enums in order.
struct MessageLayout {
    // Also the name of the data row, by which the layout test looks the message up.
    QString name;
    QString file;
    QString syntax;
    // Position among the messages of the same file, counted from 0 in table order.
    int indexInFile = 0;
    int messagesInFile = 0;
    QStringList fields;
    QStringList enums;
};

// Reads lines of the form "message name file syntax", each followed by the "field" and "enum"
// lines that belong to it. Blank lines, comments and other kinds are skipped, as is a field or
// enum before the first message. A file that cannot be opened gives an empty list, which
// layout_data turns into a failure.
QList<MessageLayout> readLayoutTable()
{
    QList<MessageLayout> layouts;
    QFile f(QStringLiteral(TEST_SOURCE_DIR "/schema_tables.txt"));
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return layouts;
    QHash<QString, int> perFile;
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QString kind = line.section(' ', 0, 0);
        const QString rest = line.section(' ', 1);
        if (kind == QLatin1String("message")) {
            MessageLayout l;
            const QStringList parts = rest.split(' ');
            // Missing parts become empty strings instead of an out-of-range access, and then fail
            // in the comparison.
            l.name = parts.value(0);
            l.file = parts.value(1);
            l.syntax = parts.value(2);
            // A file seen for the first time starts at 0, so three messages of one file get 0, 1
            // and 2 and leave a count of 3. The table must therefore list the messages of a file
            // in their declaration order.
            l.indexInFile = perFile[l.file]++;
            layouts.append(l);
        } else if (kind == QLatin1String("field") && !layouts.isEmpty()) {
            layouts.last().fields.append(rest);
        } else if (kind == QLatin1String("enum") && !layouts.isEmpty()) {
            layouts.last().enums.append(rest);
        }
    }
    // The message count per file is checked too, so no stray message hides.
    for (MessageLayout &l : layouts)
        l.messagesInFile = perFile.value(l.file);
    return layouts;
}

// Gives the text form used in the table: a repeated sint32 field x with number 1 becomes "x 1
// repeated:sint32". Enum and message fields show the short name of their type. Since int32 and
// sint32 are spelled differently, a change of encoding shows up too.
QString describeField(const gp::FieldDescriptor *f)
{
    QString type;
    if (f->type() == gp::FieldDescriptor::TYPE_ENUM)
        type = QString::fromStdString(f->enum_type()->name());
    else if (f->type() == gp::FieldDescriptor::TYPE_MESSAGE)
        type = QString::fromStdString(f->message_type()->name());
    else
        type = QString::fromLatin1(gp::FieldDescriptor::TypeName(f->type()));
    return QStringLiteral("%1 %2 %3%4")
        .arg(QString::fromStdString(f->name()))
        .arg(f->number())
        .arg(f->is_repeated() ? QStringLiteral("repeated:") : QString())
        .arg(type);
}

// Values are listed in declaration order, not sorted by number, so moving one in the schema makes
// the layout test fail even if its number stays. An enum Mode with A as 0 and B as 1 becomes "Mode
// A=0 B=1".
QString describeEnum(const gp::EnumDescriptor *e)
{
    QStringList values;
    for (int i = 0; i < e->value_count(); ++i)
        values << QStringLiteral("%1=%2").arg(QString::fromStdString(e->value(i)->name())).arg(e->value(i)->number());
    return QString::fromStdString(e->name()) + ' ' + values.join(' ');
}

// Collects the runtime's log lines while alive (UTF-8 failures are logged).
class LogCapture {
public:
    // Clearing first drops the lines of an earlier capture, so a row cannot pass on text logged by
    // the row before.
    LogCapture() { s_lines.clear(); m_previous = gp::SetLogHandler(&LogCapture::handler); }
    // Puts the former handler back on each way out of a test, including the early return of a
    // failed check.
    ~LogCapture() { gp::SetLogHandler(m_previous); }
    static QString all() { return s_lines.join('\n'); }

private:
    // The runtime takes a plain function pointer without user data, which is why the lines are
    // kept in a static list. Two captures alive at once would share it. The level is ignored, so a
    // message of whatever severity is collected.
    static void handler(gp::LogLevel, const char *, int, const std::string &message)
    {
        s_lines << QString::fromStdString(message);
    }
    static QStringList s_lines;
    gp::LogHandler *m_previous = nullptr;
};
QStringList LogCapture::s_lines;

} // namespace

// Qt Test calls each slot once per row of the slot with the same name and "_data". Seven groups of
// messages share one check this way and differ only in their rows, so a new message needs rows but
// no new test code.
class TestConfigSchema : public QObject {
    Q_OBJECT

private slots:
    void layout_data();
    void layout();
    void splitterIsProto2Packed();

    void configRoot_data();
    void configRoot() { checkGolden(); }
    void mapContainers_data();
    void mapContainers() { checkGolden(); }
    void physicalInputs_data();
    void physicalInputs() { checkGolden(); }
    void canIo_data();
    void canIo() { checkGolden(); }
    void testIo_data();
    void testIo() { checkGolden(); }
    void derivedInputs_data();
    void derivedInputs() { checkGolden(); }
    void outputs_data();
    void outputs() { checkGolden(); }

    void failedParse_data();
    void failedParse();

private:
    static void goldenColumns();
    // Leaving out the last argument means that the expected output is also the input of the parse.
    static void row(const char *name, const MessagePtr &m, const QByteArray &bytes, const QByteArray &wire = QByteArray());
    void checkGolden();
};

void TestConfigSchema::layout_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("syntax");
    QTest::addColumn<int>("indexInFile");
    QTest::addColumn<int>("messagesInFile");
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QStringList>("enums");

    const QList<MessageLayout> layouts = readLayoutTable();
    // A failed check returns before a row is added, so an unreadable table is an error and not a
    // test without rows. The number has to follow when a message is added to the table or removed.
    QVERIFY2(layouts.size() == 40, "layout table missing or incomplete");
    for (const MessageLayout &l : layouts)
        QTest::newRow(qPrintable(l.name)) << l.file << l.syntax << l.indexInFile << l.messagesInFile << l.fields << l.enums;
}

// Compares the descriptors compiled into the program with one table entry. The checks go from the
// file to the message and then to its fields and enums, so the first failure names the broadest
// difference.
void TestConfigSchema::layout()
{
    QFETCH(QString, file);
    QFETCH(QString, syntax);
    QFETCH(int, indexInFile);
    QFETCH(int, messagesInFile);
    QFETCH(QStringList, fields);
    QFETCH(QStringList, enums);

    // Found by plain name: no package, registered under the bare file name.
    const gp::Descriptor *d =
        gp::DescriptorPool::generated_pool()->FindMessageTypeByName(QTest::currentDataTag());
    // Nothing is found if the message was renamed, moved into a package or not linked in. The
    // check also guards the pointer used from here on.
    QVERIFY2(d, "message not registered");
    QCOMPARE(QString::fromStdString(d->full_name()), QString::fromLatin1(QTest::currentDataTag()));
    QCOMPARE(QString::fromStdString(d->file()->name()), file);
    QVERIFY(d->file()->package().empty());
    // No schema imports another one, so each can be used on its own.
    QCOMPARE(d->file()->dependency_count(), 0);
    QCOMPARE(QString::fromLatin1(gp::FileDescriptor::SyntaxName(d->file()->syntax())), syntax);
    QCOMPARE(d->index(), indexInFile);
    // Together with the index this catches a message added to a schema file but not to the table.
    QCOMPARE(d->file()->message_type_count(), messagesInFile);

    QStringList actualFields;
    for (int i = 0; i < d->field_count(); ++i)
        actualFields << describeField(d->field(i));
    QCOMPARE(actualFields, fields);

    QStringList actualEnums;
    for (int i = 0; i < d->enum_type_count(); ++i)
        actualEnums << describeEnum(d->enum_type(i));
    QCOMPARE(actualEnums, enums);
    // The table has no line for nested messages, so one would go unnoticed without this check.
    QCOMPARE(d->nested_type_count(), 0);

    // Callers look fields up by lower-case name: each must resolve to itself.
    for (int i = 0; i < d->field_count(); ++i)
        QCOMPARE(d->FindFieldByLowercaseName(d->field(i)->lowercase_name()), d->field(i));
}

// The packed form matters here because proto2 writes repeated numbers one by one unless the schema
// asks for packing, while proto3 packs them by default.
void TestConfigSchema::splitterIsProto2Packed()
{
    const gp::FieldDescriptor *f = SplitterOutputConfigData::descriptor()->FindFieldByLowercaseName("outputids");
    QVERIFY(f);
    QVERIFY(f->is_packed());
    // The question whether a field is packed gives the same answer for an explicit option and a
    // default. This line requires the option to be written in the schema.
    QVERIFY(f->options().has_packed());
    QVERIFY(f->options().packed());
}

// Columns: the message built, the bytes it must serialize to, and the bytes
// to parse (default: the same bytes). The parse must give the built message,
// unknown fields included, and write back exactly `bytes`.
void TestConfigSchema::goldenColumns()
{
    QTest::addColumn<MessagePtr>("message");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("wire");
}

void TestConfigSchema::row(const char *name, const MessagePtr &m, const QByteArray &bytes, const QByteArray &wire)
{
    // Tests for null, not for empty: the default argument is null, while QByteArray("") is not and
    // would stand for a message of zero bytes.
    QTest::newRow(name) << m << bytes << (wire.isNull() ? bytes : wire);
}

// Goes three ways for each row: the built message must give the bytes, the wire form must parse to
// an equal message, and that parsed message must give the bytes again. Where the wire form
// differs, the last step shows that it is brought to the usual form when written.
void TestConfigSchema::checkGolden()
{
    QFETCH(MessagePtr, message);
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, wire);

    QCOMPARE(serialized(*message).toHex(' '), bytes.toHex(' '));

    // Creates an empty message of the same concrete type as the row's, so this function needs to
    // know none of the types. The caller owns it.
    std::unique_ptr<gp::Message> parsed(message->New());
    QVERIFY(parsed->ParseFromArray(wire.constData(), wire.size()));
    QString report;
    QVERIFY2(sameMessage(*message, *parsed, &report), qPrintable(report));
    QCOMPARE(serialized(*parsed).toHex(' '), bytes.toHex(' '));
}

void TestConfigSchema::configRoot_data()
{
    goldenColumns();
    row("empty ConfigData", empty<ConfigData>(), QByteArray(""));
    // A tag is the field number times 8 plus the wire type: field 2 as a varint is 0x10. Zig-zag
    // turns -1 into 1.
    row("Output dataloggerChannel -1 is one zig-zag byte",
        build<Output>([](Output &m) { m.set_dataloggerchannel(-1); }), hex("10 01"));
    // Field numbers from 16 up no longer fit a one-byte tag: 20 times 8 is 160, which is written
    // as a0 01.
    row("Input isPreset has a two-byte tag", build<Input>([](Input &m) { m.set_ispreset(true); }), hex("a0 01 01"));
    // A zero in such a field is the same as not set and writes nothing, so only the type is left.
    row("Driver id 0 is absent", build<Driver>([](Driver &m) { m.set_id(0); m.set_type(1); }), hex("10 01"));
    // An empty record is still written, as tag 6a and length 0. Its field number 13 puts it behind
    // field 8.
    row("ConfigData canbusRouter written after canObjectCount",
        build<ConfigData>([](ConfigData &m) {
            m.set_canobjectcount(1);
            m.add_canbusrouter();
        }),
        hex("40 01 6a 00"));
    // The setters run in another order than the numbers in places, but the bytes come as fields 1,
    // 11, 12 and 14.
    row("Canbus in field-number order",
        build<Canbus>([](Canbus &m) {
            m.set_canbusid(1);
            m.set_enabletermination(true);
            m.set_entitiescount(1);
            m.set_fdenable(true);
        }),
        hex("08 01 58 01 60 01 70 01"));
    // A fixed32 takes four bytes, lowest first, under a tag with wire type 5: 0x3fd becomes fd 03
    // 00 00.
    row("CanbusInputFrameDescription fixed32 messageId",
        build<CanbusInputFrameDescription>([](CanbusInputFrameDescription &m) { m.set_messageid(0x3fd); }),
        hex("0d fd 03 00 00"));
    row("CanbusOutputFrameDescription of the 0x3FD frame",
        build<CanbusOutputFrameDescription>([](CanbusOutputFrameDescription &m) {
            m.set_messageid(0x3fd);
            m.set_outputcount(2);
            m.set_framelength(5);
            m.set_period(100);
        }),
        hex("0d fd 03 00 00 10 02 18 05 20 64"));
    row("Input id -1 takes ten bytes", build<Input>([](Input &m) { m.set_id(-1); }), hexWithMinus1("08"));
    row("Map mapTunerId -1 is zig-zag", build<Map>([](Map &m) { m.set_maptunerid(-1); }), hex("18 01"));
    row("Estimations thetaValues packed",
        build<Estimations>([](Estimations &m) { m.add_thetavalues(1.0); }),
        hex("1a 08 00 00 00 00 00 00 f0 3f"));
    // A parser must accept both forms of a repeated number. Here the list arrives as a single
    // element with tag 19 (field 3, 8-byte value) and is written back packed with tag 1a.
    row("Estimations thetaValues read unpacked",
        build<Estimations>([](Estimations &m) { m.add_thetavalues(1.0); }),
        hex("1a 08 00 00 00 00 00 00 f0 3f"), hex("19 00 00 00 00 00 00 f0 3f"));
    // One element, a block of one and another element arrive in turn. They join in the order of
    // arrival into a single block of 24 bytes, three doubles of 8.
    row("Estimations pValues packed and unpacked mixed",
        build<Estimations>([](Estimations &m) {
            m.add_pvalues(1.0);
            m.add_pvalues(2.0);
            m.add_pvalues(-2.0);
        }),
        hex("22 18 000000000000f03f 0000000000000040 00000000000000c0"),
        hex("21 000000000000f03f 22 08 0000000000000040 21 00000000000000c0"));
    // Presence is kept for message fields: units that are set but hold only zeros write an empty
    // record, unlike units never touched.
    row("ConfigData units set but all zero", build<ConfigData>([](ConfigData &m) { m.mutable_units(); }), hex("52 00"));
    row("Input linearization set but empty", build<Input>([](Input &m) { m.mutable_linearization(); }), hex("3a 00"));
    row("Input type 16 (unlisted) kept", build<Input>([](Input &m) { m.set_type(16); }), hex("18 10"));
    // Enums are open here: a number without a name stays in the field and is written back, so a
    // newer configuration does not lose it. The cast is needed because this field, unlike the type
    // of an Input, has an enum type.
    row("Map type 7 (unlisted) kept",
        build<Map>([](Map &m) { m.set_type(static_cast<Map_MapType>(7)); }), hex("30 07"));
    row("Units unlisted temperature unit kept",
        build<Units>([](Units &m) { m.set_temperatureunit(static_cast<Units_Temperature>(5)); }), hex("20 05"));
    // Only zero is left out, and NaN is not zero. The row also depends on the comparison treating
    // NaN as equal to NaN.
    row("Input minValue NaN is written",
        build<Input>([](Input &m) { m.set_minvalue(std::numeric_limits<float>::quiet_NaN()); }),
        hex("45 00 00 c0 7f"));
    // Ids 2 and 1 stay in that order; lists are not sorted by id.
    row("records keep list order",
        build<ConfigData>([](ConfigData &m) {
            m.add_inputs()->set_id(2);
            m.add_inputs()->set_id(1);
            m.add_outputs()->set_id(7);
        }),
        hex("1a 02 08 02 1a 02 08 01 22 02 08 07"));
    // The length counts bytes, not characters: the five letters take 6 bytes because the umlaut is
    // c3 a4.
    row("UTF-8 text",
        build<ConfigData>([](ConfigData &m) { m.set_devicedescription("Gänge"); }),
        hex("62 06 47 c3 a4 6e 67 65"));
    // The unknown field arrives first but is written last, since unknown fields follow the known
    // ones. Its tag is 50 times 8, or 400, written as 90 03.
    row("unknown field 50 kept after canbusRouter",
        build<ConfigData>([](ConfigData &m) {
            m.add_canbusrouter();
            unknown(m)->AddVarint(50, 1);
        }),
        hex("6a 00 90 03 01"), hex("90 03 01 6a 00"));
    // The unknown field stays inside its own record and counts in that record's length: 2 bytes
    // for the id and 3 for field 30 make 5.
    row("unknown field inside an Input record kept",
        build<ConfigData>([](ConfigData &m) {
            Input *in = m.add_inputs();
            in->set_id(1);
            unknown(*in)->AddVarint(30, 1);
        }),
        hex("1a 05 08 01 f0 01 01"));
    // The number matches but the wire type does not: version is a varint and arrives as a
    // length-delimited value. The parse does not fail; the field stays unset and the bytes are
    // kept.
    row("version with the wrong wire type kept as unknown",
        build<ConfigData>([](ConfigData &m) {
            m.set_canobjectcount(2);
            unknown(m)->AddLengthDelimited(1, "\x05");
        }),
        hex("40 02 0a 01 05"), hex("0a 01 05 40 02"));
}

void TestConfigSchema::mapContainers_data()
{
    goldenColumns();
    // Shared by the packed and the unpacked row, so both forms are held against the same message.
    // In zig-zag 100 becomes 200 (c8 01), -50 becomes 99 (63), and 5 and -5 become 0a and 09.
    const auto example = build<Map3D>([](Map3D &m) {
        m.add_x(0);
        m.add_x(100);
        m.add_y(-50);
        m.add_values(5);
        m.add_values(-5);
    });
    row("empty Map3D", empty<Map3D>(), QByteArray(""));
    row("Map3D packed zig-zag lists", example, hex("0a 03 00 c8 01 12 01 63 1a 02 0a 09"));
    row("Map3D read unpacked", example, hex("0a 03 00 c8 01 12 01 63 1a 02 0a 09"),
        hex("08 00 08 c8 01 10 63 18 0a 18 09"));
    // A block with 1 and 2, a single 3 and a block with -1 make one list of four; a later block
    // adds to the list and does not replace it.
    row("Map3D packed and single elements concatenate",
        build<Map3D>([](Map3D &m) {
            m.add_x(1);
            m.add_x(2);
            m.add_x(3);
            m.add_x(-1);
        }),
        hex("0a 04 02 04 06 01"), hex("0a 02 02 04 08 06 0a 01 01"));
    // Zig-zag maps the smallest int32 to 4294967295 and the largest to 4294967294. Both need 32
    // bits, hence five bytes each and a block of 10.
    row("Map3D int32 extremes take five bytes",
        build<Map3D>([](Map3D &m) {
            m.add_values(std::numeric_limits<int32_t>::min());
            m.add_values(std::numeric_limits<int32_t>::max());
        }),
        hex("1a 0a ff ff ff ff 0f fe ff ff ff 0f"));
    // The list in this message is plain int32, not zig-zag as in Map3D, so the same -1 fills a
    // block of ten bytes.
    row("Map3DRow int32 -1 takes ten bytes", build<Map3DRow>([](Map3DRow &m) { m.add_values(-1); }),
        hex("0a 0a") + hex(kMinus1Int32));
    // The second point has no fields set but still writes 0a 00. Without it the list would come
    // back one point shorter.
    row("Map2D points in list order",
        build<Map2D>([](Map2D &m) {
            Map2DPoint *p = m.add_points();
            p->set_x(1);
            p->set_value(2);
            m.add_points();
        }),
        hex("0a 04 08 01 10 02 0a 00"));
    row("Map3DPoint negative int32", build<Map3DPoint>([](Map3DPoint &m) { m.set_y(-1); }), hexWithMinus1("10"));
    row("Map3D unknown field written after values",
        build<Map3D>([](Map3D &m) {
            m.add_values(1);
            unknown(m)->AddVarint(4, 1);
        }),
        hex("1a 01 02 20 01"), hex("20 01 1a 01 02"));
}

void TestConfigSchema::physicalInputs_data()
{
    goldenColumns();
    row("empty AdcConfiguration", empty<AdcConfiguration>(), QByteArray(""));
    row("empty SystemInputConfigurationData", empty<SystemInputConfigurationData>(), QByteArray(""));
    row("AdcConfiguration inMinValue -1", build<AdcConfiguration>([](AdcConfiguration &m) { m.set_inminvalue(-1); }),
        hex("28 01"));
    // Zig-zag turns -100 into 199, which no longer fits in 7 bits and is written as c7 01.
    row("AdcConfiguration inMinValue -100",
        build<AdcConfiguration>([](AdcConfiguration &m) { m.set_inminvalue(-100); }), hex("28 c7 01"));
    row("AdcConfiguration range 7 (unlisted) kept",
        build<AdcConfiguration>([](AdcConfiguration &m) { m.set_range(static_cast<AdcConfiguration_AdcRange>(7)); }),
        hex("08 07"));
    // For a field that is not repeated, a second occurrence replaces the first: -1 and then -2
    // leaves -2.
    row("AdcConfiguration singular field twice keeps the last",
        build<AdcConfiguration>([](AdcConfiguration &m) { m.set_inminvalue(-2); }), hex("28 03"), hex("28 01 28 03"));
    // A bool that is not zero on the wire reads as true. The 5 itself is not kept, so the output
    // is 1.
    row("AdcConfiguration bool read from 5 written as 1",
        build<AdcConfiguration>([](AdcConfiguration &m) { m.set_saturation(true); }), hex("10 01"), hex("10 05"));
    row("AhrsInputConfiguration gyroRange -1",
        build<AhrsInputConfiguration>([](AhrsInputConfiguration &m) { m.set_gyrorange(-1); }), hexWithMinus1("38"));
    row("AhrsInputConfiguration references",
        build<AhrsInputConfiguration>([](AhrsInputConfiguration &m) {
            m.set_accx(1);
            m.set_gyroz(300);
        }),
        hex("08 01 30 ac 02"));
    row("DigitalInConfiguration mode Duty has a two-byte tag",
        build<DigitalInConfiguration>([](DigitalInConfiguration &m) { m.set_mode(DigitalInConfiguration::Duty); }),
        hex("a0 01 01"));
    // The three times are signed and zig-zag coded, so -1, 2 and 100 become 1, 4 and 200.
    row("DigitalInConfiguration filter times zig-zag",
        build<DigitalInConfiguration>([](DigitalInConfiguration &m) {
            m.set_enablefilter(true);
            m.set_delay(-1);
            m.set_hold(2);
            m.set_interspace(100);
            m.set_invert(true);
        }),
        hex("08 01 10 01 18 04 20 c8 01 50 01"));
    // Unknown fields are not sorted in among the known ones: field 5 is written after field 10.
    row("DigitalInConfiguration unknown field 5 after the known ones",
        build<DigitalInConfiguration>([](DigitalInConfiguration &m) {
            m.set_invert(true);
            unknown(m)->AddVarint(5, 1);
        }),
        hex("50 01 28 01"), hex("28 01 50 01"));
    row("AdcSwitchConfiguration pullup before mode",
        build<AdcSwitchConfiguration>([](AdcSwitchConfiguration &m) {
            m.set_pullup(10);
            m.set_mode(AdcSwitchConfiguration::modeVoltage);
        }),
        hex("10 0a 48 01"));
    // The pull-up values are coded without zig-zag: 150 is 96 01 and 2200 is 98 11, together 4
    // bytes.
    row("PhonicWheelConfiguration enablePullups packed",
        build<PhonicWheelConfiguration>([](PhonicWheelConfiguration &m) {
            m.add_enablepullups(150);
            m.add_enablepullups(2200);
        }),
        hex("12 04 96 01 98 11"));
    row("PhonicWheelConfiguration enablePullups read unpacked",
        build<PhonicWheelConfiguration>([](PhonicWheelConfiguration &m) {
            m.add_enablepullups(150);
            m.add_enablepullups(2200);
        }),
        hex("12 04 96 01 98 11"), hex("10 96 01 10 98 11"));
    row("PhonicWheelConfiguration packed then unpacked appends",
        build<PhonicWheelConfiguration>([](PhonicWheelConfiguration &m) {
            m.add_enablepullups(150);
            m.add_enablepullups(2200);
            m.add_enablepullups(5);
        }),
        hex("12 05 96 01 98 11 05"), hex("12 04 96 01 98 11 10 05"));
    // Field 36 with a length gives the tag 290, written as a2 02. Each float in the block takes 4
    // bytes.
    row("PhonicWheelConfiguration referenceBpVoltage float list",
        build<PhonicWheelConfiguration>([](PhonicWheelConfiguration &m) { m.add_referencebpvoltage(1.5f); }),
        hex("a2 02 04 00 00 c0 3f"));
    row("PhonicWheelConfiguration decodeSent",
        build<PhonicWheelConfiguration>([](PhonicWheelConfiguration &m) { m.set_decodesent(true); }),
        hex("c0 02 01"));
    // The missing tooth count is set second but written last, as field 14. The filter length is a
    // plain int32, which makes -1 ten bytes long in the middle of the message.
    row("PhonicWheelConfiguration in field-number order",
        build<PhonicWheelConfiguration>([](PhonicWheelConfiguration &m) {
            m.set_toothcount(60);
            m.set_missingtoothcount(2);
            m.set_pullmode(PhonicWheelConfiguration::Down);
            m.set_medianfilterlength(-1);
            m.set_mode(PhonicWheelConfiguration::Duty);
        }),
        hexWithMinus1("08 3c 20", "30 01 60 01 70 02"));
}

void TestConfigSchema::canIo_data()
{
    goldenColumns();
    // The Standard id type has the number 1 and is written, so a message without bytes cannot mean
    // Standard.
    row("empty CanbusInputConfiguration reads as Extended", empty<CanbusInputConfiguration>(), QByteArray(""));
    row("empty CanbusOutputConfiguration reads as Extended", empty<CanbusOutputConfiguration>(), QByteArray(""));
    row("empty CanObjectInputData", empty<CanObjectInputData>(), QByteArray(""));
    row("empty CanObjectOutputData", empty<CanObjectOutputData>(), QByteArray(""));
    row("messageId 0x123 is fixed32",
        build<CanbusInputConfiguration>([](CanbusInputConfiguration &m) { m.set_messageid(0x123); }),
        hex("15 23 01 00 00"));
    // This is the largest 29-bit CAN id. As a varint it would need five bytes; fixed32 keeps it at
    // four.
    row("messageId extended is still four bytes",
        build<CanbusOutputConfiguration>([](CanbusOutputConfiguration &m) { m.set_messageid(0x1fffffff); }),
        hex("15 ff ff ff 1f"));
    row("faultMaxValue -1 has a two-byte tag",
        build<CanbusInputConfiguration>([](CanbusInputConfiguration &m) { m.set_faultmaxvalue(-1); }),
        hex("80 01 01"));
    row("defaultValue -1 takes ten bytes",
        build<CanbusInputConfiguration>([](CanbusInputConfiguration &m) { m.set_defaultvalue(-1); }),
        hexWithMinus1("50"));
    row("saturate", build<CanbusInputConfiguration>([](CanbusInputConfiguration &m) { m.set_saturate(true); }),
        hex("48 01"));
    // Field 9 comes before field 17, whichever is set first. 17 times 8 is 136, so the second tag
    // takes two bytes, 88 01.
    row("saturate before faultInputId",
        build<CanbusInputConfiguration>([](CanbusInputConfiguration &m) {
            m.set_faultinputid(3);
            m.set_saturate(true);
        }),
        hex("48 01 88 01 03"));
    row("CanbusInputConfiguration in field-number order",
        build<CanbusInputConfiguration>([](CanbusInputConfiguration &m) {
            m.set_messageidtype(CanbusInputConfiguration::Standard);
            m.set_outminvalue(5);
            m.set_outmaxvalue(6);
            m.set_faultminvalue(-2);
            m.set_saturate(true);
            m.set_timeout(100);
            m.set_timeoutmode(CanbusInputConfiguration::UseDefault);
        }),
        hex("18 01 48 01 58 64 60 01 68 05 70 06 78 03"));
    // The type is set last but has field number 4 and so comes first. BitCounterField has the
    // number 7.
    row("CanbusOutputConfiguration in field-number order",
        build<CanbusOutputConfiguration>([](CanbusOutputConfiguration &m) {
            m.set_inminvalue(1);
            m.set_rawminvalue(2);
            m.set_defaultvalue(3);
            m.set_type(CanbusOutputConfiguration::BitCounterField);
        }),
        hex("20 07 38 02 50 03 58 01"));
    row("CanbusInputConfiguration type 9 (unlisted) kept",
        build<CanbusInputConfiguration>(
            [](CanbusInputConfiguration &m) { m.set_type(static_cast<CanbusInputConfiguration_InputType>(9)); }),
        hex("20 09"));
    // The number 5 lies between values in use, since 7 has a name. A missing number inside the
    // range is kept just like one beyond its end.
    row("CanbusOutputConfiguration type 5 (gap) kept",
        build<CanbusOutputConfiguration>(
            [](CanbusOutputConfiguration &m) { m.set_type(static_cast<CanbusOutputConfiguration_OutputType>(5)); }),
        hex("20 05"));
    // Field 1 does not exist in this message, so data that still carries it loads, and the value
    // moves behind the message id when written.
    row("CanbusInputConfiguration field 1 is unknown",
        build<CanbusInputConfiguration>([](CanbusInputConfiguration &m) {
            m.set_messageid(0x123);
            unknown(m)->AddVarint(1, 7);
        }),
        hex("15 23 01 00 00 08 07"), hex("08 07 15 23 01 00 00"));
    // The same number means different things in the two CAN messages: field 9 is saturate for an
    // input and unknown for an output.
    row("CanbusOutputConfiguration field 9 is unknown",
        build<CanbusOutputConfiguration>([](CanbusOutputConfiguration &m) {
            m.set_length(8);
            unknown(m)->AddVarint(9, 1);
        }),
        hex("28 08 48 01"), hex("48 01 28 08"));
    row("CanObjectInputData canObjectId",
        build<CanObjectInputData>([](CanObjectInputData &m) { m.set_canobjectid(1); }), hex("08 01"));
    row("CanObjectInputData filter times zig-zag",
        build<CanObjectInputData>([](CanObjectInputData &m) {
            m.set_enablefilter(true);
            m.set_delay(-1);
            m.set_hold(2);
            m.set_interspace(-3);
        }),
        hex("10 01 18 01 20 04 28 05"));
    row("CanObjectOutputData canObjectId",
        build<CanObjectOutputData>([](CanObjectOutputData &m) { m.set_canobjectid(1); }), hex("08 01"));
}

void TestConfigSchema::testIo_data()
{
    goldenColumns();
    row("empty TestInputConfiguration", empty<TestInputConfiguration>(), QByteArray(""));
    row("empty TestOutputConfiguration", empty<TestOutputConfiguration>(), QByteArray(""));
    row("inputValues zig-zag packed",
        build<TestInputConfiguration>([](TestInputConfiguration &m) {
            m.add_inputvalues(1);
            m.add_inputvalues(-1);
            m.add_inputvalues(2);
        }),
        hex("52 03 02 01 04"));
    row("inputIds -1 takes ten bytes",
        build<TestInputConfiguration>([](TestInputConfiguration &m) { m.add_inputids(-1); }),
        hex("62 0a") + hex(kMinus1Int32));
    // This row and the next two set the int types side by side: -1 takes one byte as sint32 and
    // ten as int32, and the largest uint32 takes five.
    row("sint32Value -1", build<TestInputConfiguration>([](TestInputConfiguration &m) { m.set_sint32value(-1); }),
        hex("28 01"));
    row("int32Value -1", build<TestInputConfiguration>([](TestInputConfiguration &m) { m.set_int32value(-1); }),
        hexWithMinus1("30"));
    row("uint32Value max",
        build<TestInputConfiguration>([](TestInputConfiguration &m) { m.set_uint32value(4294967295u); }),
        hex("38 ff ff ff ff 0f"));
    row("unpacked element then packed block",
        build<TestInputConfiguration>([](TestInputConfiguration &m) {
            m.add_inputvalues(1);
            m.add_inputvalues(2);
        }),
        hex("52 02 02 04"), hex("50 02 52 01 04"));
    row("range 7 (unlisted) kept",
        build<TestInputConfiguration>(
            [](TestInputConfiguration &m) { m.set_range(static_cast<TestInputConfiguration_TestInputRange>(7)); }),
        hex("08 07"));
    // The message id comes last as a fixed32 with its lowest byte first, so 0x12345678 reads
    // backwards as 78 56 34 12.
    row("TestOutputConfiguration every field",
        build<TestOutputConfiguration>([](TestOutputConfiguration &m) {
            m.set_range(TestOutputConfiguration::rangeRaw);
            m.set_saturation(true);
            m.set_enableinterpolation(true);
            m.set_inminvalue(-1);
            m.set_outputid(4);
            m.add_inputvalues(1);
            m.add_outputvalues(-1);
            m.add_outputids(3);
            m.set_messageid(0x12345678);
        }),
        hex("08 03 10 01 20 01 28 01 48 04 52 01 02 5a 01 01 62 01 03 6d 78 56 34 12"));
}

void TestConfigSchema::derivedInputs_data()
{
    goldenColumns();
    // Setting the constant to 0 leaves no trace in the bytes; after a load it cannot be told from
    // a constant never set.
    row("ConstantValue 0", build<ConstantValueInputConfiguration>([](ConstantValueInputConfiguration &m) {
            m.set_value(0);
        }),
        QByteArray(""));
    row("ConstantValue -1",
        build<ConstantValueInputConfiguration>([](ConstantValueInputConfiguration &m) { m.set_value(-1); }),
        hex("08 01"));
    // Zig-zag doubles a positive number, so 300 is written as 600, which is d8 04.
    row("ConstantValue 300",
        build<ConstantValueInputConfiguration>([](ConstantValueInputConfiguration &m) { m.set_value(300); }),
        hex("08 d8 04"));
    row("Compare mode and deviation written last",
        build<CompareConfiguration>([](CompareConfiguration &m) {
            m.set_input(3);
            m.set_value(100);
            m.set_comparemode(CompareConfiguration::WindowCompare);
            m.set_deviation(5);
        }),
        hex("08 03 10 64 48 03 50 05"));
    row("Compare value -1 takes ten bytes",
        build<CompareConfiguration>([](CompareConfiguration &m) { m.set_value(-1); }), hexWithMinus1("10"));
    row("Compare filter times zig-zag",
        build<CompareConfiguration>([](CompareConfiguration &m) {
            m.set_enablefilter(true);
            m.set_delay(1);
            m.set_hold(-1);
            m.set_interspace(2);
        }),
        hex("28 01 30 02 38 01 40 04"));
    // Enum values are coded like int32, without zig-zag, so a negative one takes ten bytes. It
    // survives the round trip like other unlisted numbers.
    row("Compare mode -2 kept",
        build<CompareConfiguration>([](CompareConfiguration &m) {
            m.set_comparemode(static_cast<CompareConfiguration_CompareMode>(-2));
        }),
        hex("48 fe ff ff ff ff ff ff ff ff 01"));
    row("Divide operation 9 kept",
        build<DivideInputConfigData>([](DivideInputConfigData &m) {
            m.set_operation(static_cast<DivideInputConfigData_Operation>(9));
        }),
        hex("48 09"));
    // The same message mixes plain ids with zig-zag numbers: the ids stay 1 and 2, while -3
    // becomes 5 and 1000 becomes 2000 (d0 0f).
    row("Divide every field",
        build<DivideInputConfigData>([](DivideInputConfigData &m) {
            m.set_dividentinputid(1);
            m.set_dividerinputid(2);
            m.set_multiplier(-3);
            m.set_infinityvalue(1000);
            m.set_operation(DivideInputConfigData::Xor);
        }),
        hex("08 01 10 02 18 05 20 d0 0f 48 06"));
    // The output list has field number 3 and the input list 4, so the outputs come first although
    // the inputs are added first. Values double in zig-zag, so 5 and 10 are 0a and 14.
    row("MapInput outputValues before inputValues",
        build<MapInputConfigData>([](MapInputConfigData &m) {
            m.add_inputvalues(0);
            m.add_inputvalues(10);
            m.add_outputvalues(5);
            m.add_outputvalues(1);
        }),
        hex("1a 02 0a 02 22 02 00 14"));
    row("MapInput inputId -1 takes ten bytes",
        build<MapInputConfigData>([](MapInputConfigData &m) { m.set_inputid(-1); }), hexWithMinus1("08"));
    row("MapInput unknown field 2 kept after the known ones",
        build<MapInputConfigData>([](MapInputConfigData &m) {
            m.set_inputid(1);
            unknown(m)->AddVarint(2, 9);
        }),
        hex("08 01 10 09"), hex("10 09 08 01"));
    // Zeros are left out only for single fields. Inside a list each element counts, and dropping
    // the 0 would move the 7 one place forward.
    row("Rbc list keeps a zero entry",
        build<RbcInputConfigData>([](RbcInputConfigData &m) {
            m.add_inputids(4);
            m.add_inputids(0);
            m.add_inputids(7);
        }),
        hex("0a 03 04 00 07"));
    row("Rbc list read unpacked",
        build<RbcInputConfigData>([](RbcInputConfigData &m) {
            m.add_inputids(4);
            m.add_inputids(0);
            m.add_inputids(7);
        }),
        hex("0a 03 04 00 07"), hex("08 04 08 00 08 07"));
    // The two repeat counts are plain int32 and the idle values zig-zag, so -1 takes ten bytes in
    // one field and one byte in the next.
    row("Waveform every field",
        build<WaveformInputConfigData>([](WaveformInputConfigData &m) {
            m.set_inputid(2);
            m.set_waveformfalltriggerrepeat(true);
            m.set_waveformrisetriggerrepeat(true);
            m.set_waveformfalltriggerminimumrepeats(3);
            m.set_waveformrisetriggerminimumrepeats(-1);
            m.set_idlevalueatlowstate(-1);
            m.set_idlevalueathighstate(1);
            m.add_falltriggertimevalues(0);
            m.add_falltriggertimevalues(10);
            m.add_falltriggerinputvalues(-1);
            m.add_falltriggerinputvalues(1);
            m.add_raisetriggertimevalues(5);
            m.add_raisetriggerinputvalues(-100);
        }),
        hexWithMinus1("08 02 10 01 18 01 20 03 28",
                      "30 01 38 02 42 02 00 14 4a 02 01 02 52 01 0a 5a 02 c7 01"));
}

void TestConfigSchema::outputs_data()
{
    goldenColumns();
    row("empty PwmConfiguration", empty<PwmConfiguration>(), QByteArray(""));
    row("empty DacConfiguration", empty<DacConfiguration>(), QByteArray(""));
    row("empty MapOutputConfigData", empty<MapOutputConfigData>(), QByteArray(""));
    row("empty SplitterOutputConfigData", empty<SplitterOutputConfigData>(), QByteArray(""));
    row("empty TachoOutputConfigData", empty<TachoOutputConfigData>(), QByteArray(""));
    // One message for two rows, which differ only in whether the ids arrive packed or one by one.
    const auto splitter = build<SplitterOutputConfigData>([](SplitterOutputConfigData &m) {
        m.add_outputids(3);
        m.add_outputids(7);
    });
    row("Splitter outputIds packed", splitter, hex("0a 02 03 07"));
    row("Splitter outputIds read unpacked", splitter, hex("0a 02 03 07"), hex("08 03 08 07"));
    row("Splitter outputIds -1 takes ten bytes",
        build<SplitterOutputConfigData>([](SplitterOutputConfigData &m) { m.add_outputids(-1); }),
        hex("0a 0a") + hex(kMinus1Int32));
    // This schema is proto2, and its unknown fields are kept and written after the known ones just
    // as in the other messages.
    row("Splitter unknown field kept after the list",
        build<SplitterOutputConfigData>([](SplitterOutputConfigData &m) {
            m.add_outputids(1);
            unknown(m)->AddVarint(2, 5);
        }),
        hex("0a 01 01 10 05"), hex("10 05 0a 01 01"));
    // The same order as in the map input: the outputs, field 3, come before the inputs, field 4.
    // The default -1 is zig-zag coded and takes one byte.
    row("MapOutput outputValues before inputValues",
        build<MapOutputConfigData>([](MapOutputConfigData &m) {
            m.set_outputid(5);
            m.set_defaultvalue(-1);
            m.add_inputvalues(0);
            m.add_inputvalues(100);
            m.add_outputvalues(10);
            m.add_outputvalues(20);
        }),
        hex("08 05 10 01 1a 02 14 28 22 03 00 c8 01"));
    row("Pwm frequency has a two-byte tag",
        build<PwmConfiguration>([](PwmConfiguration &m) { m.set_frequency(1000); }), hex("88 01 e8 07"));
    row("Pwm peakAndHoldPeakValue -3",
        build<PwmConfiguration>([](PwmConfiguration &m) { m.set_peakandholdpeakvalue(-3); }), hex("a8 01 05"));
    // The current limit is coded plainly, so 2000 is d0 0f, while the peak time is zig-zag coded
    // and its 10 becomes 20 (14). Reading one with the other's rule would double or halve it.
    row("Pwm every field",
        build<PwmConfiguration>([](PwmConfiguration &m) {
            m.set_invert(true);
            m.set_mode(PwmConfiguration::modeCurrent);
            m.set_currentlimit(2000);
            m.set_peakandholdenable(true);
            m.set_peakandholdpeaktime(10);
            m.set_peakandholdholdvalue(-1);
            m.set_peakandholdenableproportionalhold(true);
        }),
        hex("08 01 10 01 18 d0 0f a0 01 01 b0 01 14 b8 01 01 c0 01 01"));
    row("Pwm mode 5 (unlisted) kept",
        build<PwmConfiguration>([](PwmConfiguration &m) { m.set_mode(static_cast<PwmConfiguration_Mode>(5)); }),
        hex("10 05"));
    row("Tacho toothCount and idleState",
        build<TachoOutputConfigData>([](TachoOutputConfigData &m) {
            m.set_toothcount(60);
            m.set_idlestate(TachoOutputConfigData::isKeep);
        }),
        hex("08 3c 10 02"));
    // Tag 48 stands for field 9, which this message does not have; it arrives first and is written
    // last.
    row("Tacho unknown field 9 kept after the known ones",
        build<TachoOutputConfigData>([](TachoOutputConfigData &m) {
            m.set_toothcount(1);
            unknown(m)->AddVarint(9, 1);
        }),
        hex("08 01 48 01"), hex("48 01 08 01"));
    row("Dac rangeRaw and inMinValue -100",
        build<DacConfiguration>([](DacConfiguration &m) {
            m.set_range(DacConfiguration::rangeRaw);
            m.set_inminvalue(-100);
        }),
        hex("08 03 18 c7 01"));
}

// Bytes that are not valid wire format (or hold invalid UTF-8 text) fail the
// parse. Columns: the fields that must have been kept from before the fault
// (compared partially), the bytes, a field that must be missing because it
// came after the fault, and text the runtime must log (UTF-8 faults name the
// field, so a bad configuration can be traced).
void TestConfigSchema::failedParse_data()
{
    QTest::addColumn<MessagePtr>("kept");
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<QString>("missing");
    QTest::addColumn<QString>("log");

    // The bad text is already stored when its check fails, so the expected message contains it as
    // well.
    QTest::newRow("gcuNo not UTF-8")
        << build<ConfigData>([](ConfigData &m) {
               m.set_version(5);
               m.set_gcuno("\xff");
           })
        << hex("08 05 5a 01 ff") << QString() << QString("ConfigData.gcuNo");
    // The fault lies in a nested record, yet it ends the whole parse: the bytes 40 02 behind it
    // are not read, and canObjectCount stays unset.
    QTest::newRow("Input alias not UTF-8 stops the parse")
        << build<ConfigData>([](ConfigData &m) {
               m.set_version(5);
               Input *in = m.add_inputs();
               in->set_id(1);
               in->set_alias("\xff");
           })
        << hex("08 05 1a 05 08 01 2a 01 ff 40 02") << QString("canobjectcount") << QString("Input.alias");
    // The record announces 5 bytes and only 2 follow. The id read from those two stays in the
    // message.
    QTest::newRow("record running past the end keeps its start")
        << build<ConfigData>([](ConfigData &m) {
               m.set_version(5);
               m.add_inputs()->set_id(1);
           })
        << hex("08 05 1a 05 08 01") << QString() << QString();
    // Ten bytes with the continuation bit set and an eleventh byte make the number too long. A
    // valid -1 has nine such bytes and then 01.
    QTest::newRow("varint over ten bytes")
        << build<ConfigData>([](ConfigData &m) { m.set_canobjectcount(2); })
        << hex("40 02 08 ff ff ff ff ff ff ff ff ff ff 01") << QString("version") << QString();
    // The low three bits of 0f give wire type 7, which does not exist, so the length of the value
    // cannot be known and the parse has to stop.
    QTest::newRow("invalid wire type")
        << build<ConfigData>([](ConfigData &m) { m.set_canobjectcount(2); }) << hex("40 02 0f 08 05")
        << QString("version") << QString();
    // Only y is expected for certain. The partial comparison ignores fields set in the parsed
    // message alone, so elements of the cut x list do no harm.
    QTest::newRow("Map3D packed list cut short")
        << build<Map3D>([](Map3D &m) { m.add_y(1); }) << hex("12 01 02 0a 05 02 04") << QString() << QString();
    QTest::newRow("CanbusInputConfiguration fixed32 cut short")
        << build<CanbusInputConfiguration>([](CanbusInputConfiguration &m) { m.set_saturate(true); })
        << hex("48 01 15 23 01") << QString() << QString();
    // Field 1 is unknown to this message, but its announced length of 5 is still held against the
    // data.
    QTest::newRow("unknown record cut short")
        << build<CanbusInputConfiguration>([](CanbusInputConfiguration &m) { m.set_saturate(true); })
        << hex("48 01 0a 05 01") << QString() << QString();
    QTest::newRow("PhonicWheel float list cut short")
        << build<PhonicWheelConfiguration>([](PhonicWheelConfiguration &m) { m.set_toothcount(60); })
        << hex("08 3c a2 02 08 00 00 c0 3f") << QString() << QString();
    // 0c closes a group for field 1 that was never opened.
    QTest::newRow("Splitter unmatched end-group tag")
        << build<SplitterOutputConfigData>([](SplitterOutputConfigData &m) { m.add_outputids(3); })
        << hex("0a 01 03 0c") << QString() << QString();
    QTest::newRow("TestInput packed block longer than the data")
        << build<TestInputConfiguration>(
               [](TestInputConfiguration &m) { m.set_range(TestInputConfiguration::rangeGcu5V); })
        << hex("08 01 52 05 02") << QString() << QString();
}

void TestConfigSchema::failedParse()
{
    QFETCH(MessagePtr, kept);
    QFETCH(QByteArray, wire);
    QFETCH(QString, missing);
    QFETCH(QString, log);

    // Takes the type from the expected message, as the golden check does.
    std::unique_ptr<gp::Message> parsed(kept->New());
    // Has to exist before the parse, or the text logged by it would be lost.
    LogCapture capture;
    // The message is examined after this although the parse failed: protobuf leaves in it what was
    // read up to the fault.
    QVERIFY(!parsed->ParseFromArray(wire.constData(), wire.size()));

    QString report;
    QVERIFY2(sameMessage(*kept, *parsed, &report, true), qPrintable(report));
    if (!missing.isEmpty()) {
        // The rows must give the name in lower case for this lookup. The check below it stops a
        // misspelt name from passing as a missing field.
        const gp::FieldDescriptor *f = parsed->GetDescriptor()->FindFieldByLowercaseName(missing.toStdString());
        QVERIFY(f);
        // Asking for presence works for single fields only, so a row may not name a list. For a
        // plain number it means a value other than zero.
        QVERIFY(!parsed->GetReflection()->HasField(*parsed, f));
    }
    if (!log.isEmpty())
        QVERIFY2(LogCapture::all().contains(log), qPrintable(LogCapture::all()));
}

// Needs no display, as the tests work on messages and one text file only.
QTEST_GUILESS_MAIN(TestConfigSchema)
#include "tst_configschema.moc"
