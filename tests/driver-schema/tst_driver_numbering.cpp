// The three driver messages against the shared numbering (driver_numbering.tsv,
// one row per number: name, type, role, declaring messages) and against their
// declaration order (driver_declarations.tsv). Both fixtures are transcribed
// mechanically from the numbering and declaration tables; map description and
// catalogue generators may read the same files for the field roles.

#include "DriverTestUtil.h"
#include "dictionaries/DriverMessage.h"

#include <QHash>
#include <QSet>

using namespace drivertest;

namespace {

// Enum fields give the enum's short name without the message prefix, other fields the .proto type
// keyword. Using type() rather than cpp_type() keeps apart wire types that share a C++ type, such
// as int32 and sint32.
QString typeName(const gp::FieldDescriptor *f)
{
    if (f->type() == gp::FieldDescriptor::TYPE_ENUM)
        return QString::fromStdString(f->enum_type()->name());
    return QString::fromLatin1(f->type_name());
}

// The complete set of spellings allowed in the role column. roleCounts compares against the same
// strings exactly, so a renamed role has to change in the fixture, here and in the count rows.
const QStringList kRoles = {
    QStringLiteral("input"), QStringLiteral("output"), QStringLiteral("map"),
    QStringLiteral("axis type"), QStringLiteral("axis input"),
    QStringLiteral("parameter"), QStringLiteral("none"),
};

} // namespace

// QtTest runs initTestCase first and then the other slots in declaration order, calling each slot
// once per row built by its _data partner. m_rows is filled once and only read afterwards.
class TestDriverNumbering : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void fixtureIsSound();
    void messageMatchesNumbering_data();
    void messageMatchesNumbering();
    void declarationOrder_data();
    void declarationOrder();
    void roleCounts_data();
    void roleCounts();
    void enums_data();
    void enums();
    void lowercaseLookup_data();
    void lowercaseLookup();
    void familyByDriverType_data();
    void familyByDriverType();

private:
    QVector<NumberingRow> m_rows;
};

void TestDriverNumbering::initTestCase()
{
    m_rows = loadNumbering();
    // A failure here makes QtTest skip the remaining test functions, so they can rely on m_rows
    // holding rows.
    QVERIFY2(!m_rows.isEmpty(), "driver_numbering.tsv missing or malformed");
}

// The numbering's own invariants: one name and one type per number, unique
// lower-case names, and the sharing between the three messages.
void TestDriverNumbering::fixtureIsSound()
{
    QCOMPARE(m_rows.size(), 270);
    QSet<QString> lower;
    QHash<QString, int> sharing;
    int previous = 0;
    for (const NumberingRow &r : m_rows) {
        // Strictly rising numbers prove uniqueness and file order in one check. As previous starts
        // at 0, a number cell that toInt() cannot parse, and so reads as 0, fails as well.
        QVERIFY2(r.number > previous, qPrintable(QString::number(r.number)));
        previous = r.number;
        // Names must stay distinct after lower-casing because fields are looked up by lower-case
        // name; two names differing only in case would compete for one key.
        QVERIFY2(!lower.contains(r.name.toLower()), qPrintable(r.name));
        lower.insert(r.name.toLower());
        QVERIFY2(kRoles.contains(r.role), qPrintable(r.name + QLatin1Char(' ') + r.role));
        // Each letter in the pattern is optional, so it would also match an empty string; hence
        // the separate emptiness check. The fixed order rejects "ZD" and gives each combination a
        // single spelling to count under.
        QVERIFY2(!r.messages.isEmpty() && QRegularExpression(QStringLiteral("^D?Z?V?$")).match(r.messages).hasMatch(),
                 qPrintable(r.name + QLatin1Char(' ') + r.messages));
        ++sharing[r.messages];
    }
    // The five groups add up to the whole numbering: 34 + 150 + 63 + 17 + 6 = 270.
    QCOMPARE(sharing.value(QStringLiteral("DZV")), 34);
    QCOMPARE(sharing.value(QStringLiteral("DZ")), 150);
    QCOMPARE(sharing.value(QStringLiteral("D")), 63);
    QCOMPARE(sharing.value(QStringLiteral("Z")), 17);
    QCOMPARE(sharing.value(QStringLiteral("V")), 6);
    // The pattern above would accept "DV" or "ZV", but either would add a sixth key and fail here.
    // value() does not insert missing keys, so the size reflects fixture rows alone.
    QCOMPARE(sharing.size(), 5);
}

void TestDriverNumbering::messageMatchesNumbering_data()
{
    QTest::addColumn<QChar>("letter");
    QTest::addColumn<int>("fieldCount");
    // The field counts follow from the sharing groups: D is 34 + 150 + 63 = 247, Z is 34 + 150 +
    // 17 = 201 and V is 34 + 6 = 40. Moving a number between groups changes both places.
    QTest::newRow("dual-clutch") << QChar('D') << 247;
    QTest::newRow("torque-converter") << QChar('Z') << 201;
    QTest::newRow("Vantix") << QChar('V') << 40;
}

// Every number the fixture gives the message is declared with the exact name
// and type, singular, and found again by its lower-case name; every other
// number and name of the numbering is absent.
void TestDriverNumbering::messageMatchesNumbering()
{
    QFETCH(QChar, letter);
    QFETCH(int, fieldCount);
    const gp::Descriptor *d = descriptorOfLetter(letter);
    QVERIFY(d);
    // Together with the declared count at the end, this rules out fields the fixture does not
    // know: the loop looks up fixture numbers only, so an extra field would show up just in
    // field_count().
    QCOMPARE(d->field_count(), fieldCount);
    // A proto3 field marked optional gets a synthetic oneof, which is counted here too, so zero
    // also excludes explicit-presence fields.
    QCOMPARE(d->oneof_decl_count(), 0);
    QCOMPARE(d->nested_type_count(), 0);
    // Without a package the full message name is the bare name, which the other tests pass to
    // FindMessageTypeByName.
    QCOMPARE(QString::fromStdString(d->file()->package()), QString());
    QCOMPARE(d->file()->dependency_count(), 0);
    QCOMPARE(d->file()->message_type_count(), 1);
    QCOMPARE(d->file()->syntax(), gp::FileDescriptor::SYNTAX_PROTO3);

    int declared = 0;
    for (const NumberingRow &r : m_rows) {
        const gp::FieldDescriptor *byNumber = d->FindFieldByNumber(r.number);
        const gp::FieldDescriptor *byLower = d->FindFieldByLowercaseName(r.name.toLower().toStdString());
        const QByteArray what = (QString::number(r.number) + QLatin1Char(' ') + r.name).toUtf8();
        // Absence is checked by number and by name, so a field that was renumbered but kept its
        // name is still caught.
        if (!r.messages.contains(letter)) {
            QVERIFY2(!byNumber, what.constData());
            QVERIFY2(!byLower, what.constData());
            continue;
        }
        ++declared;
        QVERIFY2(byNumber, what.constData());
        QCOMPARE(QString::fromStdString(byNumber->name()), r.name);
        QCOMPARE(typeName(byNumber), r.type);
        QVERIFY2(byNumber->label() != gp::FieldDescriptor::LABEL_REPEATED, what.constData());
        QVERIFY2(!byNumber->containing_oneof(), what.constData());
        // enum_type() is null for fields that are not enums. For the others, the enum must be
        // nested in this very message, not borrowed from another one.
        if (byNumber->enum_type())
            QVERIFY2(byNumber->enum_type()->containing_type() == d, what.constData());
        // Comparing pointers is enough, since a descriptor pool holds a single descriptor per
        // field.
        QVERIFY2(byLower == byNumber, what.constData());
    }
    QCOMPARE(declared, fieldCount);
}

void TestDriverNumbering::declarationOrder_data()
{
    QTest::addColumn<QString>("message");
    QTest::newRow("dual-clutch") << QStringLiteral("DualClutchConfigData");
    QTest::newRow("torque-converter") << QStringLiteral("Zf8HpControlerConfigData");
    QTest::newRow("Vantix") << QStringLiteral("Zf8HpOemControlerConfigData");
}

// Descriptor indexes follow the declaration tables, and each table's role
// column agrees with the numbering.
void TestDriverNumbering::declarationOrder()
{
    QFETCH(QString, message);
    const gp::Descriptor *d = gp::DescriptorPool::generated_pool()->FindMessageTypeByName(message.toStdString());
    QVERIFY(d);
    QHash<int, QString> roleOf;
    // Numbers are unique in the numbering, so no insert overwrites an earlier role.
    for (const NumberingRow &r : m_rows)
        roleOf.insert(r.number, r.role);

    QFile file(QStringLiteral(TEST_SOURCE_DIR "/driver_declarations.tsv"));
    QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
    // Counts the rows of the current message and doubles as the next expected index. Rows of one
    // message must therefore appear in index order from 0, while rows of the other messages may
    // lie between them.
    int seen = 0;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList c = line.split(QLatin1Char('\t'));
        // Checked before the message filter, so a malformed row fails the test for all three
        // messages.
        QCOMPARE(c.size(), 6);
        if (c[0] != message)
            continue;
        const int index = c[1].toInt();
        QCOMPARE(index, seen);
        // Guards the d->field(index) calls below, which require an index in range; the comparison
        // with seen has already excluded negative values.
        QVERIFY(index < d->field_count());
        QCOMPARE(d->field(index)->number(), c[2].toInt());
        QCOMPARE(QString::fromStdString(d->field(index)->name()), c[3]);
        QCOMPARE(typeName(d->field(index)), c[4]);
        // A number unknown to the numbering yields an empty role. That cannot match, because after
        // trimming the sixth cell is never empty.
        QCOMPARE(c[5], roleOf.value(c[2].toInt()));
        ++seen;
    }
    // Catches a table that ends before the message's last field.
    QCOMPARE(seen, d->field_count());
}

void TestDriverNumbering::roleCounts_data()
{
    QTest::addColumn<QChar>("letter");
    QTest::addColumn<QString>("role");
    QTest::addColumn<int>("count");
    // The D rows cover all seven roles and add up to its field count: 46 + 66 + 77 + 4 + 4 + 41 +
    // 9 = 247. For Z and V only some roles are listed, so their rows do not add up to 201 and 40.
    const QChar D('D'), Z('Z'), V('V');
    QTest::newRow("D input") << D << "input" << 46;
    QTest::newRow("D output") << D << "output" << 66;
    QTest::newRow("D map") << D << "map" << 77;
    QTest::newRow("D axis type") << D << "axis type" << 4;
    QTest::newRow("D axis input") << D << "axis input" << 4;
    QTest::newRow("D parameter") << D << "parameter" << 41;
    QTest::newRow("D none") << D << "none" << 9;
    QTest::newRow("Z none") << Z << "none" << 14;
    QTest::newRow("V input") << V << "input" << 16;
    QTest::newRow("V output") << V << "output" << 6;
    QTest::newRow("V parameter") << V << "parameter" << 9;
    QTest::newRow("V none") << V << "none" << 1;
}

void TestDriverNumbering::roleCounts()
{
    QFETCH(QChar, letter);
    QFETCH(QString, role);
    QFETCH(int, count);
    int n = 0;
    // A number shared by several messages counts once for each of them, as only the presence of
    // the letter matters.
    for (const NumberingRow &r : m_rows)
        n += (r.messages.contains(letter) && r.role == role) ? 1 : 0;
    QCOMPARE(n, count);
}

void TestDriverNumbering::enums_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("enums");

    // Each string is the enum name followed by name=number pairs in declaration order, separated
    // by single spaces. enums() builds the same text and compares it whole, so the space at the
    // end of a split literal matters.
    const QString torque = QStringLiteral("TorqueMode tmTorqueTables=0 tmExternalInput=1 tmInternalCalculation=2 "
                                          "tmFuelCalculation=3 tmFuelCalculationv2=4 tmFuelOnlyCalculation=5 "
                                          "tmAirOnlyCalculation=6");
    const QString cbMode = QStringLiteral("CutBlipMode cbmCutBlip=0 cbmDbwMod=1");
    const QString cbOut = QStringLiteral("CutBlipOutput cbmDisabled=0 cbmEnabled=1");
    const QString cut = QStringLiteral("CutMode cmStaticSquare=0 cmDynamicSquare=1 cmStaticTriangle=2 cmDynamicTriangle=3");
    const QString axis = QStringLiteral("AxisType atDefault=0 atCustom=1 atCurrentGear=2 atTemperature=3 "
                                        "atEngineTorque=4 atCalculatedVss=5 atEngineAcceleration=6");
    // The torque-converter message has the same values 0 to 6 and adds 7 and 8, so labels taken
    // from the shorter list still fit the shared numbers.
    const QString axisZ = axis + QStringLiteral(" atVechicleAcceleration=7 atInputSpeed=8");
    const QString shift = QStringLiteral("ShiftMethod smOpenLoop=0 smClosedLoop=1");
    const QString down = QStringLiteral("DownshiftMethod dmNotBliped=0 dmBliped=1");
    // Numbers need not be contiguous: ftUserDefined is the seventh value, at index 6, but has
    // number 100.
    const QString fuel = QStringLiteral("FuelType ftGasoline=0 ftFlexFuel=1 ftEthanol100=2 ftEthanol85=3 "
                                        "ftMethanol=4 ftDiesel=5 ftUserDefined=100");
    const QString dead = QStringLiteral("DeadtimeType dtDoNotUse=0 dtInput=1 dtUserDefined=2");

    // The list order is the declaration order of the enums in each message, which differs:
    // TorqueMode comes first here but third in the other two. ShiftMethod appears in this message
    // only.
    QTest::newRow("dual-clutch") << "DualClutchConfigData"
                                 << QStringList{torque, cbMode, cbOut, cut, axis, shift, down, fuel, dead};
    QTest::newRow("torque-converter") << "Zf8HpControlerConfigData"
                                      << QStringList{fuel, dead, torque, cbMode, cbOut, cut, axisZ, down};
    QTest::newRow("Vantix") << "Zf8HpOemControlerConfigData" << QStringList{fuel, dead, torque};
}

// Same-named enums keep the same value names and numbers in every message,
// since the editors label all families through the dual-clutch enums.
void TestDriverNumbering::enums()
{
    QFETCH(QString, message);
    QFETCH(QStringList, enums);
    const gp::Descriptor *d = gp::DescriptorPool::generated_pool()->FindMessageTypeByName(message.toStdString());
    QVERIFY(d);
    // Must come before the loop, which uses the same index for the descriptor and for the expected
    // list.
    QCOMPARE(d->enum_type_count(), enums.size());
    for (int i = 0; i < enums.size(); ++i) {
        const gp::EnumDescriptor *e = d->enum_type(i);
        QStringList actual{QString::fromStdString(e->name())};
        // v is the position, not the enum number; the number is read from the value descriptor.
        // For FuelType the joined text starts "FuelType ftGasoline=0 ftFlexFuel=1".
        for (int v = 0; v < e->value_count(); ++v)
            actual << QStringLiteral("%1=%2").arg(QString::fromStdString(e->value(v)->name())).arg(e->value(v)->number());
        QCOMPARE(actual.join(QLatin1Char(' ')), enums.at(i));
        // The full name, for example DualClutchConfigData.TorqueMode, shows that the enum is
        // nested directly in the message.
        QCOMPARE(QString::fromStdString(e->full_name()), message + QLatin1Char('.') + QString::fromStdString(e->name()));
    }
}

void TestDriverNumbering::lowercaseLookup_data()
{
    // foundIn holds the letters of the messages that must know the name; when it is empty,
    // declared is not compared. The rows pin irregular spellings as they are declared and show
    // that corrected ones are not found.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("foundIn");
    QTest::addColumn<QString>("declared");
    QTest::newRow("irregular VSS") << "invechiclespeedsensor" << "DZV" << "inVechicleSpeedSensor";
    QTest::newRow("regular spelling") << "invehiclespeedsensor" << "" << "";
    QTest::newRow("one letter short") << "invechiclespeedsenso" << "" << "";
    // The lookup does not fold its argument: even the exact declared spelling is not found, so
    // callers have to lower-case the name first.
    QTest::newRow("mixed case") << "inVechicleSpeedSensor" << "" << "";
    QTest::newRow("wheel diameter") << "paramwheeldiamater" << "DZ" << "paramWheelDiamater";
    QTest::newRow("wheel diameter regular") << "paramwheeldiameter" << "" << "";
    QTest::newRow("blending") << "mapshifttblendingmap" << "DZ" << "mapShifttBlendingMap";
    QTest::newRow("primary fuel afr") << "mapprifuelstochiometricafr" << "DZV" << "mapPriFuelStochiometricAfr";
    QTest::newRow("stoichiometric param") << "paramstoichiometricafr" << "DZ" << "paramStoichiometricAFR";
    QTest::newRow("vantix output") << "toutvechiclespeedsensor" << "V" << "toutVechicleSpeedSensor";
    QTest::newRow("shift method") << "paramshiftmethod" << "D" << "paramShiftMethod";
    QTest::newRow("tcc slip") << "outtccslip" << "Z" << "outTccSlip";
}

void TestDriverNumbering::lowercaseLookup()
{
    QFETCH(QString, name);
    QFETCH(QString, foundIn);
    QFETCH(QString, declared);
    for (QChar letter : QStringLiteral("DZV")) {
        const gp::FieldDescriptor *f = descriptorOfLetter(letter)->FindFieldByLowercaseName(name.toStdString());
        // Checks both directions: the field exists in each listed message and is absent from the
        // others.
        QCOMPARE(f != nullptr, foundIn.contains(letter));
        if (f)
            QCOMPARE(QString::fromStdString(f->name()), declared);
    }
}

void TestDriverNumbering::familyByDriverType_data()
{
    QTest::addColumn<uint>("driverType");
    QTest::addColumn<QString>("message");
    // Types 1 to 19 each appear exactly once over the three groups: nine dual-clutch, nine
    // torque-converter and one Vantix. The u suffixes matter because QtTest requires streamed
    // values to have the column's exact type, here uint.
    for (uint t : {1u, 3u, 4u, 5u, 6u, 10u, 11u, 13u, 17u})
        QTest::addRow("type %u", t) << t << "DualClutchConfigData";
    for (uint t : {2u, 7u, 8u, 9u, 12u, 14u, 15u, 16u, 18u})
        QTest::addRow("type %u", t) << t << "Zf8HpControlerConfigData";
    QTest::newRow("type 19") << 19u << "Zf8HpOemControlerConfigData";
    // Values that belong to no family: the neighbours of the valid range, 0 and 20, then 255 and
    // the largest 32-bit value. The empty message name marks them for the test.
    for (uint t : {0u, 20u, 255u, 0xffffffffu})
        QTest::addRow("type %u", t) << t << "";
}

void TestDriverNumbering::familyByDriverType()
{
    QFETCH(uint, driverType);
    QFETCH(QString, message);
    const gp::Descriptor *d = DriverMessage::descriptorFor(driverType);
    const std::unique_ptr<gp::Message> m = DriverMessage::newMessageFor(driverType);
    // For an unknown type all three functions must agree: null descriptor, null message and
    // Family::None.
    if (message.isEmpty()) {
        QVERIFY(!d);
        QVERIFY(!m);
        QCOMPARE(DriverMessage::familyOf(driverType), DriverMessage::Family::None);
        return;
    }
    QVERIFY(d);
    QVERIFY(m);
    QCOMPARE(QString::fromStdString(d->full_name()), message);
    // The new message must come from the same descriptor object, not merely one with the same
    // name.
    QCOMPARE(m->GetDescriptor(), d);
    // Proto3 fields at their defaults are not serialized, so a size of 0 shows that the message
    // starts with no values set.
    QCOMPARE(m->ByteSizeLong(), size_t(0));
    // Only tells a known family from None; which family it is gets checked through the message
    // name above.
    QVERIFY(DriverMessage::familyOf(driverType) != DriverMessage::Family::None);
}

// Runs the tests with a QCoreApplication, so no display is needed. The .moc include after it is
// required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestDriverNumbering)
#include "tst_driver_numbering.moc"
