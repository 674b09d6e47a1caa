// The 43 CAN entity schemas: their shape as the generated pool sees it, and
// the bytes they give and accept. These bytes live in configuration files and
// in the GCU's memory, so every number and type is a stored contract.

#include <QtTest>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/dynamic_message.h>
#include <google/protobuf/message.h>
#include <google/protobuf/unknown_field_set.h>

#include <memory>
#include <set>
#include <string>

namespace gp = google::protobuf;

namespace {

// fromHex() skips characters that are not hex digits, so the blanks are there for the reader only:
// "08 02" becomes two bytes.
QByteArray hex(const char *spaced)
{
    return QByteArray::fromHex(QByteArray(spaced));
}

QByteArray toBytes(const std::string &s)
{
    // The length is passed along because serialized data may hold zero bytes, at which a
    // conversion from a plain C string would stop.
    return QByteArray(s.data(), int(s.size()));
}

// Default instance of a message of the generated pool, by its message name.
std::unique_ptr<gp::Message> newMessage(const QString &name)
{
    // The pool wants the full name; the schemas have no package, so the bare message name is
    // enough. Null comes back when no schema of that name is linked into the test, and callers
    // check for it.
    const gp::Descriptor *d = gp::DescriptorPool::generated_pool()->FindMessageTypeByName(name.toStdString());
    if (!d)
        return nullptr;
    // The prototype belongs to the factory and must not be changed or deleted. New() makes an
    // empty instance of the same class, which the unique_ptr then owns.
    const gp::Message *prototype = gp::MessageFactory::generated_factory()->GetPrototype(d);
    return std::unique_ptr<gp::Message>(prototype ? prototype->New() : nullptr);
}

const gp::FieldDescriptor *field(const gp::Message &m, const QString &name)
{
    // Looks up the name as declared, capitals included: "inRpm" is found here and "inrpm" is not.
    // The lower-case index is a separate road, tested in lowerCaseNames().
    return m.GetDescriptor()->FindFieldByName(name.toStdString());
}

// Sets a field through reflection, so one helper serves the 43 messages without naming their
// classes. The value is a qint64 so that it can hold both -2147483648 and 4294967295, the extremes
// used in the rows.
bool setField(gp::Message *m, const QString &name, qint64 value)
{
    const gp::FieldDescriptor *f = field(*m, name);
    if (!f)
        return false;
    const gp::Reflection *r = m->GetReflection();
    // Reflection ends the program when the setter does not fit the field, hence the switch on the
    // C++ type. sint32 and int32 take the same branch; a mix-up between them shows in the
    // serialized bytes, not here.
    switch (f->cpp_type()) {
    case gp::FieldDescriptor::CPPTYPE_INT32: r->SetInt32(m, f, qint32(value)); return true;
    case gp::FieldDescriptor::CPPTYPE_UINT32: r->SetUInt32(m, f, quint32(value)); return true;
    case gp::FieldDescriptor::CPPTYPE_BOOL: r->SetBool(m, f, value != 0); return true;
    case gp::FieldDescriptor::CPPTYPE_ENUM: r->SetEnumValue(m, f, int(value)); return true;
    // Strings, 64-bit numbers, floats and nested messages are refused; the caller's QVERIFY2 turns
    // the false into a failure that names the field.
    default: return false;
    }
}

// The counterpart of setField: bools become 0 or 1 and enums their number, so verifyFields() can
// compare every kind as one qint64.
qint64 getField(const gp::Message &m, const gp::FieldDescriptor *f)
{
    const gp::Reflection *r = m.GetReflection();
    switch (f->cpp_type()) {
    case gp::FieldDescriptor::CPPTYPE_INT32: return r->GetInt32(m, f);
    case gp::FieldDescriptor::CPPTYPE_UINT32: return r->GetUInt32(m, f);
    case gp::FieldDescriptor::CPPTYPE_BOOL: return r->GetBool(m, f) ? 1 : 0;
    case gp::FieldDescriptor::CPPTYPE_ENUM: return r->GetEnumValue(m, f);
    // A value that no row expects, so a field of a type not handled here fails its comparison
    // instead of passing as zero.
    default: return -999999;
    }
}

// "inRpm=1 inPps=-2" -> pairs; an empty text is no assignment.
QList<QPair<QString, qint64>> assignments(const QString &text)
{
    QList<QPair<QString, qint64>> out;
    // Without SkipEmptyParts an empty text would give one empty part, and so an assignment to a
    // field with no name. With it, an empty text gives an empty list, which verifyFields() reads
    // as "all fields zero".
    for (const QString &part : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QStringList kv = part.split(QLatin1Char('='));
        out.append({ kv.value(0), kv.value(1).toLongLong() });
    }
    return out;
}

// Every field of `m` must read as the assignments say, and every other field as zero.
void verifyFields(const gp::Message &m, const QString &expected)
{
    const auto values = assignments(expected);
    const gp::Descriptor *d = m.GetDescriptor();
    // Walks the fields of the message and not just the expected pairs, so a value that landed in
    // the wrong field is found as well: that field wants 0 and reads something else.
    for (int i = 0; i < d->field_count(); ++i) {
        const gp::FieldDescriptor *f = d->field(i);
        qint64 want = 0;
        for (const auto &kv : values) {
            if (kv.first == QString::fromStdString(f->name()))
                want = kv.second;
        }
        // A failing QVERIFY2 returns from this helper only. The failure is recorded against the
        // running test row, but the caller carries on with its next line.
        QVERIFY2(getField(m, f) == want,
                 qPrintable(QStringLiteral("%1.%2 is %3, expected %4")
                                .arg(QString::fromStdString(d->name()), QString::fromStdString(f->name()))
                                .arg(getField(m, f)).arg(want)));
    }
    // The loop above goes by the fields that exist, so a misspelled name in a row would be passed
    // over there in silence. This second pass makes such a name a failure.
    for (const auto &kv : values)
        QVERIFY2(field(m, kv.first), qPrintable(QStringLiteral("no field %1").arg(kv.first)));
}

// The strings point at literals, which live as long as the program, so a message name can also
// serve directly as a row name or a failure text.
struct IndexRow {
    const char *file;
    const char *message;
    int fields;
};

// The index of the CAN entity schemas: file, message, number of fields.
const IndexRow kIndex[] = {
    { "CanbusEntityBmwMxxDmeData.proto", "CanbusEntityBmwMxxDmeData", 10 },
    { "CanbusEntityFordFalconData.proto", "CanbusEntityFordFalconData", 17 },
    { "CanbusEntityLsE38PCMData.proto", "CanbusEntityLsE38PCMData", 17 },
    { "CanEntityAemInfinity.proto", "CanEntityAemInfinityEcuData", 14 },
    { "CanEntityBlinkmarineKeypadSimple.proto", "CanEntityBlinkmarineKeypadSimpleData", 34 },
    { "CanEntityBmwE46Dash.proto", "CanEntityBmwE46DashData", 2 },
    { "CanEntityBmwE46M3Dash.proto", "CanEntityBmwE46M3DashData", 2 },
    { "CanEntityBmwE92M3EcuData.proto", "CanEntityBmwE92M3EcuData", 20 },
    { "CanEntityBmwE9xDash.proto", "CanEntityBmwE9xDashData", 2 },
    { "CanEntityBmwEShifterData.proto", "CanEntityBmwEShifterData", 10 },
    { "CanEntityBmwEShifterMData.proto", "CanEntityBmwEShifterMData", 10 },
    { "CanEntityBmwF10zf8hpDashData.proto", "CanEntityBmwF10zf8hpDashData", 11 },
    { "CanEntityBmwF10zf8hpData.proto", "CanEntityBmwF10zf8hpData", 20 },
    { "CanEntityBmwF80DashData.proto", "CanEntityBmwF80DashData", 12 },
    { "CanEntityBmwF80getragDctData.proto", "CanEntityBmwF80getragDctData", 18 },
    { "CanEntityBmwF80ptcanData.proto", "CanEntityBmwF80ptcanData", 12 },
    { "CanEntityBmwFShifterData.proto", "CanEntityBmwFShifterData", 12 },
    { "CanEntityBmwFShifterMData.proto", "CanEntityBmwFShifterMData", 12 },
    { "CanEntityControlStrategyGcuDisplay.proto", "CanEntityControlStrategyGcuDisplayData", 4 },
    { "CanEntityEcuMasterGearDisplay.proto", "CanEntityEcuMasterGearDisplayData", 2 },
    { "CanEntityEmtron.proto", "CanEntityEmtronData", 5 },
    { "CanEntityEmuBlack.proto", "CanEntityEmuBlackData", 36 },
    { "CanEntityFueltechData.proto", "CanEntityFueltechData", 26 },
    { "CanEntityGenericPaddlesData.proto", "CanEntityGenericPaddlesData", 3 },
    { "CanEntityHaltechv2Data.proto", "CanEntityHaltechv2Data", 38 },
    { "CanEntityHolleyData.proto", "CanEntityHolleyData", 6 },
    { "CanEntityLamborghiniGallardo2004Dash.proto", "CanEntityLamborghiniGallardo2004DashData", 3 },
    { "CanEntityLamborghiniGallardo2004Ecu.proto", "CanEntityLamborghiniGallardo2004EcuData", 15 },
    { "CanEntityMaxxEcuData.proto", "CanEntityMaxxEcuData", 24 },
    { "CanEntityMercedesBenzW210Data.proto", "CanEntityMercedesBenzW210Data", 16 },
    { "CanEntityMotec.proto", "CanEntityMotecData", 6 },
    { "CanEntityMoTeCM1ProDragData.proto", "CanEntityMoTeCM1ProDragData", 38 },
    { "CanEntityNissan350zData.proto", "CanEntityNissan350zData", 16 },
    { "CanEntityNissan370zData.proto", "CanEntityNissan370zData", 16 },
    { "CanEntityPorscheEcuData.proto", "CanEntityPorscheEcuData", 23 },
    { "CanEntityPorschePaddlesData.proto", "CanEntityPorschePaddlesData", 3 },
    { "CanEntityPorscheShifterData.proto", "CanEntityPorscheShifterData", 10 },
    { "CanEntityScsDeltaData.proto", "CanEntityScsDeltaData", 12 },
    { "CanEntityVagDashData.proto", "CanEntityVagDashData", 3 },
    { "CanEntityVagMed9Data.proto", "CanEntityVagMed9Data", 16 },
    { "CanEntityVagMqbConfigData.proto", "CanEntityVagMqbConfigData", 17 },
    { "CanEntityVagPaddlesData.proto", "CanEntityVagPaddlesData", 3 },
    { "CanEntityVagShifterData.proto", "CanEntityVagShifterData", 11 },
};

// The schemas whose declaration order is not the order of their numbers.
const std::set<std::string> kOutOfOrder = {
    "CanEntityAemInfinityEcuData", "CanEntityBmwE92M3EcuData", "CanEntityBmwF10zf8hpData",
    "CanEntityBmwF80getragDctData", "CanEntityEmuBlackData", "CanEntityFueltechData",
    "CanEntityHolleyData", "CanEntityLamborghiniGallardo2004EcuData", "CanEntityMercedesBenzW210Data",
    "CanEntityNissan350zData", "CanEntityNissan370zData", "CanEntityPorscheEcuData",
    "CanEntityVagMed9Data", "CanEntityVagMqbConfigData", "CanbusEntityFordFalconData",
    "CanbusEntityLsE38PCMData",
};

} // namespace

// The slots hold no state of their own. index() and tallies() pin the shape of the schemas,
// serialize() and parse() the bytes, and the others the names, numbers and enums; a schema change
// usually means editing kIndex and the rows of several slots together.
class TestCanEntitySchema : public QObject
{
    Q_OBJECT

private slots:
    // QtTest pairs a slot with the one of the same name ending in _data: that one fills the table,
    // and the slot then runs once for each row.
    void index_data();
    void index();
    void declarationOrder_data();
    void declarationOrder();
    void tallies();
    void enums();
    void serialize_data();
    void serialize();
    void parse_data();
    void parse();
    void lowerCaseNames_data();
    void lowerCaseNames();
};

void TestCanEntitySchema::index_data()
{
    // QFETCH in index() asks for these columns by name and type, so both places must change
    // together.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("fields");
    for (const IndexRow &row : kIndex)
        QTest::newRow(row.message) << QString::fromLatin1(row.file) << QString::fromLatin1(row.message) << row.fields;
}

// Each schema is registered under its own file name and holds one bare proto3
// message of singular scalar fields, without package, imports or options.
void TestCanEntitySchema::index()
{
    QFETCH(QString, file);
    QFETCH(QString, message);
    QFETCH(int, fields);

    // The file is looked up under the name it was compiled with, which need not be the message
    // name plus ".proto": CanEntityEmuBlack.proto holds CanEntityEmuBlackData.
    const gp::FileDescriptor *fd = gp::DescriptorPool::generated_pool()->FindFileByName(file.toStdString());
    QVERIFY2(fd, qPrintable(file));
    // The byte examples rest on proto3 rules: a scalar at zero is not written, and an enum field
    // keeps a number that its enum does not list.
    QCOMPARE(fd->syntax(), gp::FileDescriptor::SYNTAX_PROTO3);
    QCOMPARE(QString::fromStdString(fd->package()), QString());
    // No imports and exactly one message, so message_type(0) below is valid and is the whole
    // content. The enum count is that of the file's top level; enums nested in a message are
    // checked in enums().
    QCOMPARE(fd->dependency_count(), 0);
    QCOMPARE(fd->message_type_count(), 1);
    QCOMPARE(fd->enum_type_count(), 0);
    QCOMPARE(fd->service_count(), 0);
    QCOMPARE(fd->extension_count(), 0);
    // A descriptor returns default options when none were declared, which would hide the
    // difference. The copied proto form records whether options are present, so has_options() is
    // asked there.
    gp::FileDescriptorProto fileProto;
    fd->CopyTo(&fileProto);
    QVERIFY(!fileProto.has_options());

    const gp::Descriptor *d = fd->message_type(0);
    QCOMPARE(QString::fromStdString(d->name()), message);
    QCOMPARE(QString::fromStdString(d->full_name()), message);
    QCOMPARE(d->field_count(), fields);
    // Counts nested messages, which a map field would add too; nested enums are not counted here.
    QCOMPARE(d->nested_type_count(), 0);
    // proto3 stores a field marked optional as a oneof with one member, so a count of 0 rules out
    // optional fields as well as written oneofs.
    QCOMPARE(d->oneof_decl_count(), 0);
    QCOMPARE(d->reserved_range_count(), 0);
    QCOMPARE(d->reserved_name_count(), 0);
    QVERIFY(!fileProto.message_type(0).has_options());

    // Two fields whose names differ only in their capitals would share one key in the lower-case
    // index, and a lookup could reach just one of them. The set catches that: insert().second is
    // false for a repeated name.
    std::set<std::string> lowerNames;
    bool ascending = true;
    for (int i = 0; i < d->field_count(); ++i) {
        const gp::FieldDescriptor *f = d->field(i);
        QVERIFY2(!f->is_repeated(), f->name().c_str());
        // Index i means the same field in the proto and in the descriptor, since both keep
        // declaration order.
        QVERIFY(!fileProto.message_type(0).field(i).has_options());
        QVERIFY2(lowerNames.insert(f->lowercase_name()).second, f->name().c_str());
        // One step down between neighbours is enough. Holley declares 11 12 20 13 14 15, and 13
        // after 20 clears the flag.
        if (i > 0 && f->number() < d->field(i - 1)->number())
            ascending = false;
    }
    // Compares in both directions: a schema that is out of order but not in kOutOfOrder fails, and
    // so does one that is listed but in order.
    QCOMPARE(!ascending, kOutOfOrder.count(message.toStdString()) == 1);
}

void TestCanEntitySchema::declarationOrder_data()
{
    // These rows cover the same 16 messages as kOutOfOrder, so a schema that joins or leaves that
    // set needs a change in both places.
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("numbers");

    // Field numbers in declaration order ("5-12" is a run), for the schemas
    // that do not declare their fields in number order.
    QTest::newRow("AEM") << "CanEntityAemInfinityEcuData" << "11 12 21 13-20 22-24";
    // Number 20 is declared third and 16 ahead of 8. Spread out, the text gives 20 numbers, the
    // field count that kIndex has for this message; the same sum checks the other rows.
    QTest::newRow("E92") << "CanEntityBmwE92M3EcuData" << "1 2 20 3-7 16 8-15 18 19 22";
    QTest::newRow("F10") << "CanEntityBmwF10zf8hpData" << "1 2 20 21 3-12 14-16 18 19 22";
    QTest::newRow("F80 DCT") << "CanEntityBmwF80getragDctData" << "1 2 20 21 3-12 14-16 200";
    // Two breaks in one schema: 105 is declared right after 101, ahead of 102 to 104, while the
    // run 11-36 before them is in order.
    QTest::newRow("EMU") << "CanEntityEmuBlackData" << "1 11-36 101 105 102-104 106-108 200";
    QTest::newRow("Fueltech") << "CanEntityFueltechData" << "11-15 36 16-35";
    QTest::newRow("Holley") << "CanEntityHolleyData" << "11 12 20 13-15";
    QTest::newRow("Gallardo") << "CanEntityLamborghiniGallardo2004EcuData" << "1 2 20 3-12 14 15";
    QTest::newRow("W210") << "CanEntityMercedesBenzW210Data" << "1 2 20 3-15";
    QTest::newRow("350z") << "CanEntityNissan350zData" << "1 2 20 3-15";
    QTest::newRow("370z") << "CanEntityNissan370zData" << "1 2 20 3-15";
    // Numbers 13, 16 and 17 are not used here, and 20, 22 and 23 are declared early.
    // 3+2+2+8+2+2+1+3 gives the 23 fields of kIndex.
    QTest::newRow("Porsche") << "CanEntityPorscheEcuData" << "1 2 20 3 4 22 23 5-12 14 15 18 19 21 101-103";
    QTest::newRow("Med9") << "CanEntityVagMed9Data" << "1 2 20 3-12 14 15 100";
    QTest::newRow("Mqb") << "CanEntityVagMqbConfigData" << "1 2 20 3-16";
    QTest::newRow("Falcon") << "CanbusEntityFordFalconData" << "1 2 20 3-16";
    QTest::newRow("LS E38") << "CanbusEntityLsE38PCMData" << "1 2 20 3-16";
}

// Declaration order is the descriptor's field order, on which code walking
// the fields relies; the bytes still follow the numbers.
void TestCanEntitySchema::declarationOrder()
{
    QFETCH(QString, message);
    QFETCH(QString, numbers);

    QStringList expected;
    for (const QString &part : numbers.split(QLatin1Char(' '))) {
        // A part without a dash splits into a list of one, so first() and last() are the same and
        // the loop runs once: "20" gives 20, while "13-15" gives 13, 14 and 15.
        const QStringList range = part.split(QLatin1Char('-'));
        for (int n = range.first().toInt(); n <= range.last().toInt(); ++n)
            expected << QString::number(n);
    }
    const gp::Descriptor *d = gp::DescriptorPool::generated_pool()->FindMessageTypeByName(message.toStdString());
    QVERIFY(d);
    QStringList declared;
    for (int i = 0; i < d->field_count(); ++i)
        declared << QString::number(d->field(i)->number());
    // Compared as joined text, so a failure prints both sequences in full instead of the first
    // differing entry.
    QCOMPARE(declared.join(QLatin1Char(' ')), expected.join(QLatin1Char(' ')));
}

// The type split of all 587 fields and of each naming role; a slip in a type
// while copying a schema shows up here even where no byte example reaches it.
void TestCanEntitySchema::tallies()
{
    QMap<QString, int> byType;
    // Holds two kinds of key: the role alone, such as "in", and the role with the type, such as
    // "in sint32". The blank between the two parts keeps them from clashing.
    QMap<QString, int> byRole;
    int total = 0;
    for (const IndexRow &row : kIndex) {
        const gp::Descriptor *d = gp::DescriptorPool::generated_pool()->FindMessageTypeByName(row.message);
        QVERIFY2(d, row.message);
        for (int i = 0; i < d->field_count(); ++i) {
            const gp::FieldDescriptor *f = d->field(i);
            // type_name() gives the type as written in the schema. cpp_type() would not do, as it
            // merges sint32 and int32, whose bytes differ for the same value.
            const QString type = QString::fromLatin1(f->type_name());
            const QString name = QString::fromStdString(f->name());
            QString role = QStringLiteral("other");
            // The capital after the prefix separates a role from a word that merely begins with
            // the same letters. The size is tested first, so at(2) and at(3) stay inside the name.
            if (name.size() > 2 && name.startsWith(QLatin1String("in")) && name.at(2).isUpper())
                role = QStringLiteral("in");
            else if (name.size() > 3 && name.startsWith(QLatin1String("out")) && name.at(3).isUpper())
                role = QStringLiteral("out");
            else if (name.startsWith(QLatin1String("param")))
                role = QStringLiteral("param");
            // operator[] creates a missing entry with 0, so a type or role seen for the first time
            // starts its count at 1.
            ++byType[type];
            ++byRole[role + QLatin1Char(' ') + type];
            ++byRole[role];
            ++total;
        }
    }
    // The sum of the fields column of kIndex. The five types below add up to it as well,
    // 455+98+24+9+1, so no field has a type outside these five.
    QCOMPARE(total, 587);
    QCOMPARE(byType.value("sint32"), 455);
    QCOMPARE(byType.value("int32"), 98);
    QCOMPARE(byType.value("bool"), 24);
    QCOMPARE(byType.value("enum"), 9);
    // This one is baseId of CanEntityEmuBlackData, whose byte example reaches 4294967295, more
    // than a signed 32-bit field can hold.
    QCOMPARE(byType.value("uint32"), 1);

    // The four roles add up to 587 again: 268+268+23+28. Taking the three named roles from the
    // totals by type leaves "other" with 10 int32, 8 bool, 9 enum and 1 uint32, and no sint32.
    QCOMPARE(byRole.value("in"), 268);
    QCOMPARE(byRole.value("in sint32"), 211);
    QCOMPARE(byRole.value("in int32"), 57);
    QCOMPARE(byRole.value("out"), 268);
    QCOMPARE(byRole.value("out sint32"), 242);
    QCOMPARE(byRole.value("out int32"), 26);
    QCOMPARE(byRole.value("param"), 23);
    QCOMPARE(byRole.value("param bool"), 16);
    QCOMPARE(byRole.value("param int32"), 5);
    QCOMPARE(byRole.value("param sint32"), 2);
    QCOMPARE(byRole.value("other"), 28);
}

// Four messages nest one enum each; the numbers are part of the stored format.
void TestCanEntitySchema::enums()
{
    // values is the text built below from the descriptor: the name of the enum, a colon, then
    // name=number pairs in declaration order, so a renamed, renumbered or moved entry changes it.
    struct EnumRow { const char *message; const char *values; };
    const EnumRow rows[] = {
        { "CanEntityBlinkmarineKeypadSimpleData", "Colour:None=0,Red=1,Green=2,Blue=4" },
        { "CanEntityLamborghiniGallardo2004DashData", "Mode:SevenGear=0,SixGear=1" },
        { "CanEntityVagDashData", "Mode:SevenGear=0,SixGear=1" },
        { "CanEntityVagMed9Data", "Mode:SevenGear=0,SixGear=1" },
    };
    int messagesWithEnums = 0;
    for (const IndexRow &row : kIndex) {
        const gp::Descriptor *d = gp::DescriptorPool::generated_pool()->FindMessageTypeByName(row.message);
        QVERIFY(d);
        // The field is an enum count, not a mistake of the index: most messages carry no enum and
        // are passed over, and those that do are counted for the check at the end.
        if (d->enum_type_count() == 0)
            continue;
        ++messagesWithEnums;
        QCOMPARE(d->enum_type_count(), 1);
        const gp::EnumDescriptor *e = d->enum_type(0);
        QString text = QString::fromStdString(e->name()) + QLatin1Char(':');
        for (int i = 0; i < e->value_count(); ++i) {
            // The first argument is the separator, empty for the first entry and a comma
            // afterwards. For the Vag dash the text grows from "Mode:" to "Mode:SevenGear=0" and
            // then to "Mode:SevenGear=0,SixGear=1".
            text += QStringLiteral("%1%2=%3").arg(i ? QStringLiteral(",") : QString(),
                                                  QString::fromStdString(e->value(i)->name()))
                        .arg(e->value(i)->number());
        }
        bool listed = false;
        for (const EnumRow &er : rows) {
            if (QLatin1String(er.message) == QLatin1String(row.message)) {
                QCOMPARE(text, QString::fromLatin1(er.values));
                listed = true;
            }
        }
        // A message that gains an enum without a row in the table fails here. The opposite case, a
        // listed message that loses its enum, is caught by the count of 4 after the loop.
        QVERIFY2(listed, row.message);
        // Every enum field of the message uses its own nested enum.
        for (int i = 0; i < d->field_count(); ++i) {
            // Comparing pointers is enough, as a pool holds one descriptor for each enum. Names
            // would not tell: three messages nest a Mode with the same entries.
            if (d->field(i)->type() == gp::FieldDescriptor::TYPE_ENUM)
                QCOMPARE(d->field(i)->enum_type(), e);
        }
    }
    QCOMPARE(messagesWithEnums, 4);
}

void TestCanEntitySchema::serialize_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("values");
    // The rows pass their bytes through hex(), because QtTest would take a plain literal as a
    // QString, which does not fit this column.
    QTest::addColumn<QByteArray>("bytes");

    // All-zero messages write nothing at all.
    for (const IndexRow &row : kIndex)
        QTest::addRow("%s zero", row.message) << QString::fromLatin1(row.message) << QString() << QByteArray();

    // Common rules: number order, zigzag, sign extension, two-byte tags.
    QTest::newRow("W210 inRpm before inPps") << "CanEntityMercedesBenzW210Data" << "inRpm=1 inPps=2" << hex("08 02 A0 01 04");
    // Zigzag maps 0, -1, 1, -2 to 0, 1, 2, 3, so small negative numbers stay short. The tag is the
    // field number times 8 plus the wire type: field 1 as a varint is 08.
    QTest::newRow("sint32 field 1 -1") << "CanbusEntityBmwMxxDmeData" << "inRpm=-1" << hex("08 01");
    // 300 zigzags to 600. A varint writes seven bits at a time, lowest first, with the top bit set
    // while more follow: 600 is 4 times 128 plus 88, so 58 becomes D8 and 04 follows.
    QTest::newRow("sint32 field 5 300") << "CanbusEntityBmwMxxDmeData" << "outCurrentGear=300" << hex("28 D8 04");
    // From field 16 on the tag needs two bytes: 16 times 8 is 128, written as 80 01.
    QTest::newRow("sint32 field 16 3") << "CanEntityVagMqbConfigData" << "outInputShaftSpeed=3" << hex("80 01 06");
    // The smallest sint32 zigzags to 4294967295, the largest 32-bit number, and takes five bytes.
    QTest::newRow("sint32 min") << "CanbusEntityBmwMxxDmeData" << "inRpm=-2147483648" << hex("08 FF FF FF FF 0F");
    // int32 has no zigzag: a negative value is extended to 64 bits and takes the full ten bytes,
    // against one byte for the same -1 in a sint32 field.
    QTest::newRow("int32 field 2 -1") << "CanEntityBmwFShifterData" << "outGear=-1" << hex("10 FF FF FF FF FF FF FF FF FF 01");

    // Shifters and keypad.
    QTest::newRow("F shifter swap") << "CanEntityBmwFShifterData" << "paramSwapUpshiftDownshift=1" << hex("A8 06 01");
    // Sets the 12 fields of the message at once. The numbers appear unchanged, 1 as 01 and 512 as
    // 80 04, which shows that they are int32 and not sint32.
    QTest::newRow("F shifter M all") << "CanEntityBmwFShifterMData"
                                     << "outMode=1 outGear=2 inPark=3 inReverse=4 inNeutral=5 inDrive=6 inManual=7 inUpshift=8 "
                                        "inDownshift=9 paramSwapUpshiftDownshift=1 paramEnableBacklightFrame=1 paramBacklightIntensity=512"
                                     << hex("08 01 10 02 58 03 60 04 68 05 70 06 78 07 80 01 08 88 01 09 A8 06 01 B0 06 01 B8 06 80 04");
    QTest::newRow("Vag shifter sport") << "CanEntityVagShifterData" << "outGear=5 inSport=7" << hex("10 05 90 01 07");
    QTest::newRow("keypad backlight blue") << "CanEntityBlinkmarineKeypadSimpleData" << "backlightColour=4" << hex("F0 07 04");
    // The bytes follow the field numbers, not the order of the text: buttonLongPark is field 111
    // and so comes after buttonIdSport, field 108, although it is set before it.
    QTest::newRow("keypad settings") << "CanEntityBlinkmarineKeypadSimpleData"
                                     << "nodeId=1 buttonCount=2 buttonIdPark=3 buttonLongPark=1 buttonIdSport=4 buttonLongSport=1 buttonParkColour=1"
                                     << hex("98 06 01 A0 06 02 A8 06 03 E0 06 04 F8 06 01 B0 07 01 C8 07 01");
    QTest::newRow("E shifter") << "CanEntityBmwEShifterData" << "inDownshift=1 paramSwapUpshiftDownshift=1" << hex("88 01 01 A8 06 01");
    QTest::newRow("Porsche shifter") << "CanEntityPorscheShifterData" << "inPark=2" << hex("58 02");

    // Paddles.
    for (const char *m : { "CanEntityVagPaddlesData", "CanEntityGenericPaddlesData", "CanEntityPorschePaddlesData" }) {
        // The three paddle messages share numbers and types, so one expectation serves them all; a
        // difference creeping into one of them fails under its own row name.
        QTest::addRow("%s all", m) << m << "inPaddleUpshift=3 inPaddleDownshift=4 paramSwapUpshiftDownshift=1"
                                   << hex("90 01 03 98 01 04 A8 06 01");
        QTest::addRow("%s negative id", m) << m << "inPaddleDownshift=-1" << hex("98 01 FF FF FF FF FF FF FF FF FF 01");
    }

    // Dashboards.
    for (const char *m : { "CanEntityBmwE46DashData", "CanEntityBmwE46M3DashData", "CanEntityBmwE9xDashData" })
        QTest::addRow("%s gear mode", m) << m << "outCurrentGear=3 outMode=4" << hex("58 06 60 08");
    // 64 zigzags to 128, the first positive value that needs a second byte; 63 gives 126 and still
    // fits in one.
    QTest::newRow("F10 dash gear 64") << "CanEntityBmwF10zf8hpDashData" << "outCurrentGear=64" << hex("28 80 01");
    // Every value is 1 and every byte after a tag is 02, so the 11 fields are all sint32. The tags
    // go from 60, field 12, to 70, field 14: number 13 is not used.
    QTest::newRow("F10 dash all") << "CanEntityBmwF10zf8hpDashData"
                                  << "outCurrentGear=1 outNextGear=1 outGearboxMode=1 outOutputRpm=1 outCut=1 outBlip=1 outNextGearRpm=1 "
                                     "outTakeupStatus=1 outGearRatio=1 outTransmissionTemperature=1 outInputShaftSpeed=1"
                                  << hex("28 02 30 02 38 02 40 02 48 02 50 02 58 02 60 02 70 02 78 02 80 01 02");
    for (const char *m : { "CanEntityBmwF80DashData", "CanEntityBmwF80ptcanData" }) {
        QTest::addRow("%s input shaft", m) << m << "outInputShaftSpeed=1" << hex("80 01 02");
        QTest::addRow("%s always N", m) << m << "paramAlwaysN=1" << hex("C0 0C 01");
        // paramAlwaysN is set first but is field 200, so its bytes come after those of field 16.
        QTest::addRow("%s both", m) << m << "paramAlwaysN=1 outInputShaftSpeed=1" << hex("80 01 02 C0 0C 01");
    }
    QTest::newRow("ControlStrategy") << "CanEntityControlStrategyGcuDisplayData" << "outCurrentGear=1 outMode=2 outTemperature=3 outVss=4"
                                     << hex("58 02 60 04 68 06 70 08");
    QTest::newRow("EcuMaster gear") << "CanEntityEcuMasterGearDisplayData" << "outCurrentGear=1" << hex("A8 06 02");
    QTest::newRow("EcuMaster temperature") << "CanEntityEcuMasterGearDisplayData" << "outTemperature=1" << hex("B0 06 02");
    // SevenGear is 0, the default, so choosing it leaves no trace in the bytes: a stored record
    // cannot tell it from a mode that was never set.
    QTest::newRow("Vag dash seven gear") << "CanEntityVagDashData" << "dashMode=0" << QByteArray();
    QTest::newRow("Vag dash six gear") << "CanEntityVagDashData" << "dashMode=1" << hex("A0 06 01");
    QTest::newRow("Vag dash gear mode") << "CanEntityVagDashData" << "outCurrentGear=1 outMode=1" << hex("58 02 60 02");
    QTest::newRow("Gallardo dash six gear") << "CanEntityLamborghiniGallardo2004DashData" << "dashMode=1" << hex("A0 06 01");
    QTest::newRow("Gallardo dash slots") << "CanEntityLamborghiniGallardo2004DashData" << "outCurrentGear=1 outGearboxMode=2"
                                         << hex("28 02 38 04");

    // BMW engine controllers.
    for (const char *m : { "CanEntityBmwE92M3EcuData", "CanEntityBmwF10zf8hpData", "CanEntityBmwF80getragDctData", "CanbusEntityBmwMxxDmeData" }) {
        QTest::addRow("%s inRpm -1", m) << m << "inRpm=-1" << hex("08 01");
        // 3000 zigzags to 6000, which is 46 times 128 plus 112: F0, then 2E.
        QTest::addRow("%s inRpm 3000", m) << m << "inRpm=3000" << hex("08 F0 2E");
    }
    // Together with the row of value 1 below this fixes the type as int32: -1 takes ten bytes, and
    // 1 is written as 01 where sint32 would give 02.
    QTest::newRow("E92 outClShiftMode -1") << "CanEntityBmwE92M3EcuData" << "outClShiftMode=-1" << hex("90 01 FF FF FF FF FF FF FF FF FF 01");
    QTest::newRow("E92 outClShiftMode 1") << "CanEntityBmwE92M3EcuData" << "outClShiftMode=1" << hex("90 01 01");
    QTest::newRow("E92 inPps 7") << "CanEntityBmwE92M3EcuData" << "inPps=7" << hex("A0 01 0E");
    // inPps is declared ahead of inMap but has number 20 against 3, so inMap is written first.
    QTest::newRow("E92 inMap before inPps") << "CanEntityBmwE92M3EcuData" << "inPps=1 inMap=1" << hex("18 02 A0 01 02");
    // Two types in one message: fields 13 and 16 are sint32 and write 1 as 02, while 19 and 22 are
    // int32 and write it as 01.
    QTest::newRow("E92 numbers 13 16 19 22") << "CanEntityBmwE92M3EcuData" << "outMode=1 outInputRpm=1 outClTargetInputShaftSpeed=1 outClClutchTorqueCapacity=1"
                                             << hex("68 02 80 01 02 98 01 01 B0 01 01");
    QTest::newRow("F10 brake switch and Cl") << "CanEntityBmwF10zf8hpData" << "inBrakeSwitch=1 outClClutchTorqueCapacity=-1 outInputShaftSpeed=2"
                                             << hex("80 01 04 A8 01 02 B0 01 FF FF FF FF FF FF FF FF FF 01");
    QTest::newRow("F80 DCT always N") << "CanEntityBmwF80getragDctData" << "paramAlwaysN=1" << hex("C0 0C 01");
    QTest::newRow("F80 DCT brake switch") << "CanEntityBmwF80getragDctData" << "inBrakeSwitch=1" << hex("A8 01 02");
    QTest::newRow("Mxx blip and rpm") << "CanbusEntityBmwMxxDmeData" << "outBlip=1 inRpm=2" << hex("08 04 50 02");

    // VW group.
    QTest::newRow("Mqb inPps 5") << "CanEntityVagMqbConfigData" << "inPps=5" << hex("A0 01 0A");
    QTest::newRow("Mqb input shaft 2") << "CanEntityVagMqbConfigData" << "outInputShaftSpeed=2" << hex("80 01 04");
    // 141 zigzags to 282, that is 2 times 128 plus 26, which gives 9A 02.
    QTest::newRow("Mqb inRpm 141") << "CanEntityVagMqbConfigData" << "inRpm=141" << hex("08 9A 02");
    QTest::newRow("Mqb outMode") << "CanEntityVagMqbConfigData" << "outMode=7" << hex("68 0E");
    QTest::newRow("Med9 six gear") << "CanEntityVagMed9Data" << "dashMode=1" << hex("A0 06 01");
    QTest::newRow("Med9 seven gear") << "CanEntityVagMed9Data" << "dashMode=0" << QByteArray();
    // An int32 parameter: 800 goes out as it is, 6 times 128 plus 32, giving A0 06. With zigzag it
    // would have been 1600 and other bytes.
    QTest::newRow("Porsche idle 800") << "CanEntityPorscheEcuData" << "paramIdleSpeedNeutral=800" << hex("A8 06 A0 06");
    QTest::newRow("Porsche idle -1") << "CanEntityPorscheEcuData" << "paramIdleSpeedNeutral=-1" << hex("A8 06 FF FF FF FF FF FF FF FF FF 01");
    QTest::newRow("Porsche Cl shift mode 3") << "CanEntityPorscheEcuData" << "outClShiftMode=3" << hex("90 01 03");
    // Number 22 is a sint32 brake switch here, but in CanEntityBmwF10zf8hpData it is the int32
    // outClClutchTorqueCapacity. A field number means something only within its own message.
    QTest::newRow("Porsche brake switch 2") << "CanEntityPorscheEcuData" << "inBrakeSwitch=2" << hex("B0 01 04");
    // Every field is 1, so the byte after a tag tells the type: 02 for the 17 sint32 fields, 01
    // for the six int32 fields 18, 19, 21 and 101 to 103.
    QTest::newRow("Porsche every field")
        << "CanEntityPorscheEcuData"
        << "inRpm=1 inTps=1 inPps=1 inMap=1 inTorque=1 inBrakeSwitch=1 inBrakePressure=1 outCurrentGear=1 outNextGear=1 "
           "outGearboxMode=1 outOutputRpm=1 outCut=1 outBlip=1 outNextGearRpm=1 outTakeupStatus=1 outGearRatio=1 "
           "outTransmissionTemperature=1 outClShiftMode=1 outClTargetInputShaftSpeed=1 outClClutchTorqueCapacity=1 "
           "paramIdleSpeedNeutral=1 paramIdleSpeedDrive=1 paramIdleSpeedDriveBreak=1"
        << hex("08 02 10 02 18 02 20 02 28 02 30 02 38 02 40 02 48 02 50 02 58 02 60 02 70 02 78 02 "
               "90 01 01 98 01 01 A0 01 02 A8 01 01 B0 01 02 B8 01 02 A8 06 01 B0 06 01 B8 06 01");
    QTest::newRow("Gallardo ecu pps and mode") << "CanEntityLamborghiniGallardo2004EcuData" << "inPps=1 outGearboxMode=1 outTransmissionTemperature=1"
                                               << hex("38 02 78 02 A0 01 02");

    // Other OEM.
    QTest::newRow("370z inputs") << "CanEntityNissan370zData" << "inRpm=1 inTps=2 inMap=3 inTorque=4 inPps=5"
                                 << hex("08 02 10 04 18 06 20 08 A0 01 0A");
    QTest::newRow("Falcon input shaft") << "CanbusEntityFordFalconData" << "inRpm=1 outInputShaftSpeed=17" << hex("08 02 80 01 22");
    QTest::newRow("LsE38 input shaft") << "CanbusEntityLsE38PCMData" << "outInputShaftSpeed=1 outMode=1" << hex("68 02 80 01 02");
    QTest::newRow("W210 mode twice") << "CanEntityMercedesBenzW210Data" << "outGearboxMode=4 outMode=4" << hex("38 08 68 08");
    QTest::newRow("350z slots") << "CanEntityNissan350zData" << "outTakeupStatus=1 outGearRatio=1 outTransmissionTemperature=1"
                                << hex("60 02 70 02 78 02");

    // Aftermarket.
    QTest::newRow("AEM rpm and pps") << "CanEntityAemInfinityEcuData" << "inRpm=1 inPps=2" << hex("58 02 A8 01 04");
    QTest::newRow("AEM 22 to 24") << "CanEntityAemInfinityEcuData" << "inOilp=1 inFuelp=1 inTorque=1 inLambda=1"
                                  << hex("A0 01 02 B0 01 02 B8 01 02 C0 01 02");
    QTest::newRow("EMU base id and board") << "CanEntityEmuBlackData" << "baseId=1536 paramEnableCanSwBoard=1" << hex("08 80 0C C0 0C 01");
    // The same five value bytes in a sint32 field stand for -2147483648, as in the "sint32 min"
    // row; the type in the schema decides how they are read.
    QTest::newRow("EMU base id max") << "CanEntityEmuBlackData" << "baseId=4294967295" << hex("08 FF FF FF FF 0F");
    // outTemperature is field 105 and is declared second of this group, yet it is written last of
    // the three, after 101 and 102.
    QTest::newRow("EMU gears and temperature") << "CanEntityEmuBlackData" << "outCurrentGear=3 outTargetGear=4 outTemperature=5"
                                               << hex("A8 06 06 B0 06 0A C8 06 08");
    QTest::newRow("EMU 36 and 108") << "CanEntityEmuBlackData" << "inFlexFuel=1 outGcuCalculatedTorque=1 inAn6=1"
                                    << hex("98 02 02 A0 02 02 E0 06 02");
    QTest::newRow("Emtron rpm torque") << "CanEntityEmtronData" << "inRpm=5 inTorque=7" << hex("58 0A 80 01 0E");
    // The two are declared next to each other but numbered 15 and 36, hence a one-byte tag for the
    // first and a two-byte tag for the second.
    QTest::newRow("Fueltech pri sec") << "CanEntityFueltechData" << "inPriInjPw=1 inSecInjPw=1" << hex("78 02 A0 02 02");
    QTest::newRow("Fueltech 35") << "CanEntityFueltechData" << "inAn6=1 inDwell=1" << hex("B8 01 02 98 02 02");
    // Neighbouring numbers, 105 and 106, with different types: the same -1 takes one byte in the
    // sint32 field and ten in the int32 field.
    QTest::newRow("Haltech sint32 and int32 -1") << "CanEntityHaltechv2Data" << "outNextGearRpm=-1 outClShiftMode=-1"
                                                 << hex("C8 06 01 D0 06 FF FF FF FF FF FF FF FF FF 01");
    QTest::newRow("Haltech rpm and IO box") << "CanEntityHaltechv2Data" << "inRpm=300 paramEnableIObox=1" << hex("58 D8 04 C0 0C 01");
    QTest::newRow("Haltech 23 25 40") << "CanEntityHaltechv2Data" << "inIgnAng=1 inWheelSlip=1 inFlexFuel=1 outClClutchTorqueCapacity=1"
                                      << hex("B8 01 02 C8 01 02 C0 02 02 E0 06 01");

    // Holley and MoTeC.
    QTest::newRow("Holley rpm 5") << "CanEntityHolleyData" << "inRpm=5" << hex("58 0A");
    QTest::newRow("Holley pps 1") << "CanEntityHolleyData" << "inPps=1" << hex("A0 01 02");
    QTest::newRow("Holley iat injpw") << "CanEntityHolleyData" << "inIat=1 inInjPw=1" << hex("68 02 78 02");
    QTest::newRow("Motec torque 2") << "CanEntityMotecData" << "inTorque=2" << hex("80 01 04");
    QTest::newRow("Motec pps iat") << "CanEntityMotecData" << "inPps=1 inIat=1" << hex("68 02 78 02");
    QTest::newRow("M1 sec flex fuel") << "CanEntityMoTeCM1ProDragData" << "inSecFlexFuel=1" << hex("80 02 02");
    QTest::newRow("M1 selector A") << "CanEntityMoTeCM1ProDragData" << "outSelectorA=9" << hex("98 08 12");
    // This base id is a sint32, unlike the uint32 baseId of the EMU: 1280 doubles to 2560, which
    // is 20 times 128, so 80 14. The -3 in the next row becomes 5.
    QTest::newRow("M1 GCU base id") << "CanEntityMoTeCM1ProDragData" << "paramGcuBaseId=1280" << hex("D0 0C 80 14");
    QTest::newRow("M1 MoTeC base id -3") << "CanEntityMoTeCM1ProDragData" << "paramMotecBaseId=-3" << hex("C8 0C 05");
    QTest::newRow("M1 blocks") << "CanEntityMoTeCM1ProDragData" << "inPriFuelTemperature=1 outBlip=1 outMode=1 outTakeupStatus=1 outGcuCalculatedTrq=1 outClutchBslip=1"
                               << hex("C0 01 02 A8 06 02 F8 06 02 B0 07 02 C8 07 02 C0 08 02");

    // MaxxECU and SCS Delta.
    QTest::newRow("Maxx rpm") << "CanEntityMaxxEcuData" << "inRpm=1" << hex("58 02");
    QTest::newRow("Maxx flex fuel") << "CanEntityMaxxEcuData" << "inFlexFuel=1" << hex("A0 02 02");
    // outClShiftMode is a sint32 in this schema, so 3 is written as 06; in the E92 and Porsche
    // messages a field of the same name is an int32. Its type must not be copied from one schema
    // to another.
    QTest::newRow("Maxx Cl shift mode") << "CanEntityMaxxEcuData" << "outClShiftMode=3" << hex("88 07 06");
    QTest::newRow("Maxx cut and slips") << "CanEntityMaxxEcuData" << "outCut=1 outClutchASlip=1 outClutchBSlip=1 inInjPw=1 inLambda=1"
                                        << hex("78 02 A0 01 02 A8 06 02 F8 06 02 80 07 02");
    QTest::newRow("Scs rpm") << "CanEntityScsDeltaData" << "inRpm=1" << hex("58 02");
    QTest::newRow("Scs launch") << "CanEntityScsDeltaData" << "outLaunch=7" << hex("D0 06 0E");
    QTest::newRow("Scs torque") << "CanEntityScsDeltaData" << "outGcuCalculatedTrq=1" << hex("A8 06 02");
    // inInjPw is field 16 here but field 15 in CanEntityHolleyData, so the number cannot be worked
    // out from the name.
    QTest::newRow("Scs inInjPw gear") << "CanEntityScsDeltaData" << "inInjPw=1 outCurrentGear=1" << hex("80 01 02 C8 06 02");
}

// Filling a fresh instance gives exactly the stored bytes, and parsing those
// bytes gives back exactly the values (every other field zero).
void TestCanEntitySchema::serialize()
{
    QFETCH(QString, message);
    QFETCH(QString, values);
    QFETCH(QByteArray, bytes);

    std::unique_ptr<gp::Message> m = newMessage(message);
    QVERIFY2(m, qPrintable(message));
    // A misspelled name or a field type that setField() does not handle stops the row here, before
    // the bytes are compared.
    for (const auto &kv : assignments(values))
        QVERIFY2(setField(m.get(), kv.first, kv.second), qPrintable(kv.first));
    std::string out;
    QVERIFY(m->SerializeToString(&out));
    QCOMPARE(toBytes(out).toHex(' '), bytes.toHex(' '));
    // Protobuf works out the size apart from writing the bytes, so the two are compared
    // separately.
    QCOMPARE(int(m->ByteSizeLong()), bytes.size());

    // Parses the expected bytes and not the ones just written, into a new instance, so this half
    // stands by itself as a check of reading.
    std::unique_ptr<gp::Message> back = newMessage(message);
    QVERIFY(back->ParseFromString(bytes.toStdString()));
    verifyFields(*back, values);
    // A number missing from the schema would be kept as an unknown field and not fail the parse,
    // so its absence has to be checked.
    QCOMPARE(back->GetReflection()->GetUnknownFields(*back).field_count(), 0);
}

void TestCanEntitySchema::parse_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("values");
    // unknown is the number of fields the parse keeps without knowing them, and reserialized is
    // what writing the message again gives. Neither is looked at when ok is false.
    QTest::addColumn<int>("unknown");
    QTest::addColumn<QByteArray>("reserialized");

    // Empty input is a valid message whose fields all read zero.
    QTest::newRow("nothing") << "CanEntityHolleyData" << QByteArray() << true << QString() << 0 << QByteArray();
    // Field 1 occurs twice, as 1 and then as 2. The later value replaces the earlier, and writing
    // again leaves a single entry.
    QTest::newRow("last of two wins") << "CanEntityMercedesBenzW210Data" << hex("08 02 08 04") << true << "inRpm=2" << 0 << hex("08 04");
    // 0A is field 1 with wire type 2, a run of bytes, where the schema has a varint. The entry is
    // kept as unknown and inRpm stays 0; on writing, unknown entries come after the known fields.
    QTest::newRow("known number, wrong wire type") << "CanEntityMercedesBenzW210Data" << hex("0A 01 05 10 02") << true << "inTps=1" << 1
                                                   << hex("10 02 0A 01 05");
    // 1D and 21 are fields 3 and 4 with fixed lengths of four and eight bytes. The parser must
    // step over the right length to find the tag 58 of inRpm behind them.
    QTest::newRow("unknown 32-bit and 64-bit") << "CanEntityEmtronData" << hex("1D 01 02 03 04 21 01 02 03 04 05 06 07 08 58 02") << true
                                               << "inRpm=1" << 2 << hex("58 02 1D 01 02 03 04 21 01 02 03 04 05 06 07 08");
    // 1B opens a group for field 3 and 1C closes it. The whole group, with the entry inside,
    // counts as one unknown field.
    QTest::newRow("unknown group skipped") << "CanEntityScsDeltaData" << hex("1B 08 01 1C 58 02") << true << "inRpm=1" << 1
                                           << hex("58 02 1B 08 01 1C");
    QTest::newRow("Emtron field 13 unknown") << "CanEntityEmtronData" << hex("68 04 58 02") << true << "inRpm=1" << 1 << hex("58 02 68 04");
    QTest::newRow("F10 keeps field 13 last") << "CanEntityBmwF10zf8hpData" << hex("68 02 08 02") << true << "inRpm=1" << 1 << hex("08 02 68 02");
    // The bytes that the "Falcon input shaft" row writes. W210 has no field 16, so the shaft speed
    // is carried along as unknown instead of being lost.
    QTest::newRow("Falcon bytes as W210") << "CanEntityMercedesBenzW210Data" << hex("08 02 80 01 22") << true << "inRpm=1" << 1
                                          << hex("08 02 80 01 22");
    QTest::newRow("Falcon outMode") << "CanbusEntityFordFalconData" << hex("68 0E") << true << "outMode=7" << 0 << hex("68 0E");
    QTest::newRow("Mqb outMode") << "CanEntityVagMqbConfigData" << hex("68 0E") << true << "outMode=7" << 0 << hex("68 0E");
    QTest::newRow("E shifter bytes as E shifter M") << "CanEntityBmwEShifterMData" << hex("08 01 10 02 58 03 88 01 09 A8 06 01") << true
                                                    << "outMode=1 outGear=2 inPark=3 inDownshift=9 paramSwapUpshiftDownshift=1" << 0
                                                    << hex("08 01 10 02 58 03 88 01 09 A8 06 01");
    QTest::newRow("F shifter bytes as F shifter M") << "CanEntityBmwFShifterMData" << hex("B0 06 01 B8 06 80 08") << true
                                                    << "paramEnableBacklightFrame=1 paramBacklightIntensity=1024" << 0 << hex("B0 06 01 B8 06 80 08");
    QTest::newRow("keypad sport key kept") << "CanEntityBlinkmarineKeypadSimpleData" << hex("E0 06 05") << true << "buttonIdSport=5" << 0
                                           << hex("E0 06 05");
    // Colour lists 0, 1, 2 and 4. A proto3 enum field keeps an unlisted number as its value, so 3
    // can be read and written back unchanged and does not count as unknown.
    QTest::newRow("colour 3 kept") << "CanEntityBlinkmarineKeypadSimpleData" << hex("F0 07 03") << true << "backlightColour=3" << 0
                                   << hex("F0 07 03");
    QTest::newRow("Vag dash mode 5") << "CanEntityVagDashData" << hex("A0 06 05") << true << "dashMode=5" << 0 << hex("A0 06 05");
    QTest::newRow("Gallardo dash mode 5") << "CanEntityLamborghiniGallardo2004DashData" << hex("A0 06 05") << true << "dashMode=5" << 0
                                          << hex("A0 06 05");
    QTest::newRow("Med9 mode 5") << "CanEntityVagMed9Data" << hex("A0 06 05") << true << "dashMode=5" << 0 << hex("A0 06 05");
    // Any number but zero reads as true, and true is written as 01, so these bytes do not come
    // back the same.
    QTest::newRow("bool from 2") << "CanEntityVagPaddlesData" << hex("A8 06 02") << true << "paramSwapUpshiftDownshift=1" << 0 << hex("A8 06 01");
    // The value is 2^32, whose low 32 bits are zero. It must still read as true, so the test for
    // zero has to see the full 64 bits.
    QTest::newRow("bool from 2^32") << "CanEntityPorschePaddlesData" << hex("A8 06 80 80 80 80 10") << true << "paramSwapUpshiftDownshift=1" << 0
                                    << hex("A8 06 01");
    // The varint is 2^32 plus 1; an int32 field keeps the low 32 bits, which leaves 1.
    QTest::newRow("int32 keeps low 32 bits") << "CanEntityGenericPaddlesData" << hex("90 01 81 80 80 80 10") << true << "inPaddleUpshift=1" << 0
                                             << hex("90 01 01");
    // The varint is 2^32 plus 3. It is cut to 32 bits first and unzigzagged afterwards: 3 gives
    // -2.
    QTest::newRow("sint32 keeps low 32 bits") << "CanEntityHolleyData" << hex("58 83 80 80 80 10") << true << "inRpm=-2" << 0 << hex("58 03");
    // The same three bytes mean outCut here and outGcuCalculatedTrq in the next row. Both parse
    // without complaint, so reading a record with the wrong message gives no error, just wrong
    // values.
    QTest::newRow("same bytes, other message") << "CanEntityMaxxEcuData" << hex("A8 06 02") << true << "outCut=1" << 0 << hex("A8 06 02");
    QTest::newRow("same bytes, Scs") << "CanEntityScsDeltaData" << hex("A8 06 02") << true << "outGcuCalculatedTrq=1" << 0 << hex("A8 06 02");

    // Malformed input fails; what was read before the fault stays.
    QTest::newRow("truncated varint") << "CanbusEntityBmwMxxDmeData" << hex("10 04 08") << false << "inTps=2" << 0 << QByteArray();
    // These rows begin with 10 04, which is inTps=2, so the value read before the fault can be
    // seen. Here 80 announces a further byte and the input ends.
    QTest::newRow("truncated value run") << "CanbusEntityBmwMxxDmeData" << hex("10 04 08 80") << false << "inTps=2" << 0 << QByteArray();
    QTest::newRow("varint over ten bytes") << "CanbusEntityBmwMxxDmeData"
                                           << hex("10 04 08 FF FF FF FF FF FF FF FF FF FF 01") << false << "inTps=2" << 0 << QByteArray();
    // 5A announces a run of five bytes, but one is left.
    QTest::newRow("length past the end") << "CanbusEntityBmwMxxDmeData" << hex("10 04 5A 05 01") << false << "inTps=2" << 0 << QByteArray();
    // The low three bits of a tag are the wire type. 0E and 0F give 6 and 7, which the format does
    // not define, so the parser cannot know how far to skip.
    QTest::newRow("wire type 6") << "CanbusEntityBmwMxxDmeData" << hex("10 04 0E 01") << false << "inTps=2" << 0 << QByteArray();
    QTest::newRow("wire type 7") << "CanbusEntityBmwMxxDmeData" << hex("10 04 0F 01") << false << "inTps=2" << 0 << QByteArray();
    // 0C closes a group for field 1 that was not opened. The inRpm entry behind it must not be
    // read: verifyFields() wants it to be zero.
    QTest::newRow("stray end group") << "CanbusEntityBmwMxxDmeData" << hex("10 04 0C 08 02") << false << "inTps=2" << 0 << QByteArray();
    // Field number 0 is not valid, so a zero tag ends the parse as a failure, and again the 08 02
    // behind it stays unread.
    QTest::newRow("tag 0 ends") << "CanbusEntityBmwMxxDmeData" << hex("10 04 00 08 02") << false << "inTps=2" << 0 << QByteArray();
    QTest::newRow("unclosed group") << "CanbusEntityBmwMxxDmeData" << hex("10 04 5B 08 01") << false << "inTps=2" << 0 << QByteArray();
}

void TestCanEntitySchema::parse()
{
    QFETCH(QString, message);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, ok);
    QFETCH(QString, values);
    QFETCH(int, unknown);
    QFETCH(QByteArray, reserialized);

    // The line after this one sets the last declared field to 1 before the parse. Unless the row's
    // bytes set that field too, verifyFields() wants it back at 0, which proves that
    // ParseFromString() clears the instance first.
    std::unique_ptr<gp::Message> m = newMessage(message);
    QVERIFY2(m, qPrintable(message));
    // A parse starts from a clean instance, whatever it held before.
    setField(m.get(), QString::fromStdString(m->GetDescriptor()->field(m->GetDescriptor()->field_count() - 1)->name()), 1);
    QCOMPARE(m->ParseFromString(bytes.toStdString()), ok);
    // Checked for failed parses as well: the fields read before the fault keep their values, and
    // the rest are zero.
    verifyFields(*m, values);
    // After a failure there is no agreed remainder to compare, so the unknown fields and the
    // rewritten bytes are checked for good input only.
    if (ok) {
        QCOMPARE(m->GetReflection()->GetUnknownFields(*m).field_count(), unknown);
        std::string out;
        QVERIFY(m->SerializeToString(&out));
        QCOMPARE(toBytes(out).toHex(' '), reserialized.toHex(' '));
    }
}

void TestCanEntitySchema::lowerCaseNames_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("key");
    // 0 stands for "no such field"; it cannot be confused with a real one, since protobuf field
    // numbers start at 1.
    QTest::addColumn<int>("number");

    QTest::newRow("capital letters reach nothing") << "CanEntityBmwF10zf8hpData" << "outInputShaftSpeed" << 0;
    QTest::newRow("lower case reaches it") << "CanEntityBmwF10zf8hpData" << "outinputshaftspeed" << 16;
    // Number 16 goes by different names: outInputRpm in the E92 message and outInputShaftSpeed in
    // the F10 and F80 DCT ones. A key that works for one message may reach nothing in another.
    QTest::newRow("E92 input rpm") << "CanEntityBmwE92M3EcuData" << "outinputrpm" << 16;
    QTest::newRow("E92 no input shaft speed") << "CanEntityBmwE92M3EcuData" << "outinputshaftspeed" << 0;
    QTest::newRow("F80 DCT input shaft speed") << "CanEntityBmwF80getragDctData" << "outinputshaftspeed" << 16;
    QTest::newRow("E92 outmode") << "CanEntityBmwE92M3EcuData" << "outmode" << 13;
    QTest::newRow("F10 no outmode") << "CanEntityBmwF10zf8hpData" << "outmode" << 0;
    QTest::newRow("E92 no brake switch") << "CanEntityBmwE92M3EcuData" << "inbrakeswitch" << 0;
    QTest::newRow("Mxx no brake switch") << "CanbusEntityBmwMxxDmeData" << "inbrakeswitch" << 0;
    // The brake switch is number 21 here and 22 for Porsche, and the E92 and Mxx messages have
    // none.
    QTest::newRow("F80 DCT brake switch") << "CanEntityBmwF80getragDctData" << "inbrakeswitch" << 21;
    QTest::newRow("Porsche brake switch") << "CanEntityPorscheEcuData" << "inbrakeswitch" << 22;
    QTest::newRow("Porsche idle break") << "CanEntityPorscheEcuData" << "paramidlespeeddrivebreak" << 103;
    QTest::newRow("Haltech IO box") << "CanEntityHaltechv2Data" << "paramenableiobox" << 200;
    QTest::newRow("Haltech IO box capitals") << "CanEntityHaltechv2Data" << "paramEnableIObox" << 0;
    QTest::newRow("EMU base id") << "CanEntityEmuBlackData" << "baseid" << 1;
    QTest::newRow("EMU sw board") << "CanEntityEmuBlackData" << "paramenablecanswboard" << 200;
    // The EMU spells the name out as "torque" where Scs, further down, ends it in "trq". The key
    // must follow the spelling of its own schema.
    QTest::newRow("EMU torque") << "CanEntityEmuBlackData" << "outgcucalculatedtorque" << 108;
    QTest::newRow("Fueltech primary") << "CanEntityFueltechData" << "inpriinjpw" << 15;
    QTest::newRow("M1 clutch A pressure") << "CanEntityMoTeCM1ProDragData" << "outclutchapressure" << 123;
    QTest::newRow("M1 selector D") << "CanEntityMoTeCM1ProDragData" << "outselectord" << 134;
    QTest::newRow("Holley injpw") << "CanEntityHolleyData" << "ininjpw" << 15;
    // Number 15 exists in the Motec message but belongs to another input, so a lookup by name
    // finds nothing where a lookup by number would succeed.
    QTest::newRow("Motec no injpw") << "CanEntityMotecData" << "ininjpw" << 0;
    QTest::newRow("M1 no injpw") << "CanEntityMoTeCM1ProDragData" << "ininjpw" << 0;
    QTest::newRow("Holley no torque") << "CanEntityHolleyData" << "intorque" << 0;
    QTest::newRow("Maxx clutch A slip") << "CanEntityMaxxEcuData" << "outclutchaslip" << 111;
    QTest::newRow("Scs torque") << "CanEntityScsDeltaData" << "outgcucalculatedtrq" << 101;
    QTest::newRow("paddle up") << "CanEntityVagPaddlesData" << "inpaddleupshift" << 18;
    QTest::newRow("keypad hold park") << "CanEntityBlinkmarineKeypadSimpleData" << "buttonlongpark" << 111;
    QTest::newRow("keypad node id") << "CanEntityBlinkmarineKeypadSimpleData" << "nodeid" << 99;
    QTest::newRow("F shifter intensity") << "CanEntityBmwFShifterData" << "parambacklightintensity" << 103;
    QTest::newRow("Vag dash mode") << "CanEntityVagDashData" << "dashmode" << 100;
    QTest::newRow("Emtron no pps") << "CanEntityEmtronData" << "inpps" << 0;
    QTest::newRow("Gallardo ecu no outmode") << "CanEntityLamborghiniGallardo2004EcuData" << "outmode" << 0;
}

// The catalogue reaches fields through the lower-case index, fed its keys as
// they are: only an all-lower-case key finds a field.
void TestCanEntitySchema::lowerCaseNames()
{
    QFETCH(QString, message);
    QFETCH(QString, key);
    QFETCH(int, number);

    const gp::Descriptor *d = gp::DescriptorPool::generated_pool()->FindMessageTypeByName(message.toStdString());
    QVERIFY(d);
    // The index holds the field names in lower case and compares the key as given, without folding
    // it. So "outInputShaftSpeed" finds nothing in the F10 message, while "outinputshaftspeed"
    // gives 16.
    const gp::FieldDescriptor *f = d->FindFieldByLowercaseName(key.toStdString());
    QCOMPARE(f ? f->number() : 0, number);
}

// Starts the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestCanEntitySchema)
#include "tst_canentity_schema.moc"
