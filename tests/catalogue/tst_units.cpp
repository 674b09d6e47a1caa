// Unit table and scaling (display = raw / divider * factor), and enum labels.

#include "dictionaries/DriverMetaTypes.h"
#include "dictionaries/EnumValueDictionary.h"
#include "dictionaries/IoUnitDictionary.h"
#include "dictionaries/Limits.h"
#include "dictionaries/MetaTypes.h"
#include "dictionaries/canentities/CanEntityMetaTypes.h"

#include <QtTest>

// The rows carry units and meta types as plain int, and the tests cast units back to IoUnit_e.
// That also lets a row hold a number outside the enumeration.
class TstUnits : public QObject
{
    Q_OBJECT

private slots:
    void table_data();
    void table();
    void scaling_data();
    void scaling();
    void outOfRangeFallsBackToRaw_data();
    void outOfRangeFallsBackToRaw();
    void suffix_data();
    void suffix();

    void enumLabels_data();
    void enumLabels();
    void enumLabelsUnknownIds();
    void metaTypesByName();
};

// Lists units 0 to 21 in full. The limits are on the display scale: unit 5 ends at 100, which is
// raw 1024 / 1024 * 100, and unit 21 ends at 5, which is raw 1024 / 1024 * 5.
void TstUnits::table_data()
{
    QTest::addColumn<int>("unit");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");
    QTest::addColumn<int>("divider");
    QTest::addColumn<double>("factor");
    struct R { int u; const char *t; double min, max; int div; double f; };
    const R rows[] = {
        { 0, "", 0, 1024, 1, 1 },          { 1, "0/1", 0, 1, 1024, 1 },      { 2, "Nm", 0, 1000, 1, 1 },
        { 3, "RPM", 0, 8000, 1, 1 },       { 4, "kPa", 0, 1000, 1, 1 },      { 5, "%", 0, 100, 1024, 100 },
        { 6, "kph", 0, 150, 1, 1 },        { 7, "Celcius", 0, 150, 1, 1 },   { 8, "deg BTDC", -50, 50, 10, 1 },
        { 9, "us", 0, 1000, 1, 1 },        { 10, "ms", 0, 1000, 1, 1 },      { 11, "Lam", 0, 2, 1024, 0.0009765625 },
        { 12, "", -1, 8, 1, 1 },           { 13, "", -1, 4, 1, 1 },          { 14, "", 0, 7, 1024, 1 },
        { 15, "", 0, 15, 1, 1 },           { 16, "", 50, 150, 1024, 100 },   { 17, "kPa", 0, 250, 1, 1 },
        { 18, "kPa", 0, 550, 1, 1 },       { 19, "kPa", 50, 200, 1, 1 },     { 20, "kPa", 0, 2150, 1, 1 },
        { 21, "V", 0, 5, 1024, 5 },
    };
    // Rows are named by unit number because the texts repeat; kPa alone stands in five rows.
    for (const R &r : rows)
        QTest::newRow(qPrintable(QString::number(r.u))) << r.u << QString::fromUtf8(r.t) << r.min << r.max << r.div << r.f;
}

void TstUnits::table()
{
    QFETCH(int, unit);
    QFETCH(QString, text);
    QFETCH(double, min);
    QFETCH(double, max);
    QFETCH(int, divider);
    QFETCH(double, factor);
    const IoUnitDesc *d = IoUnitDictionary::desc(IoUnit_e(unit));
    // Stops the test before a null pointer would be dereferenced below.
    QVERIFY(d);
    QCOMPARE(d->text, text);
    QCOMPARE(d->min, min);
    QCOMPARE(d->max, max);
    QCOMPARE(d->divider, divider);
    // QCOMPARE on doubles allows a tiny relative difference, so the factors need not match to the
    // last bit.
    QCOMPARE(d->factor, factor);
    // Same object on every lookup.
    QCOMPARE(IoUnitDictionary::desc(IoUnit_e(unit)), d);
}

// Each expected value follows from the divider and factor in table_data(). For unit 8, 25 / 10 * 1
// gives 2.5 and -500 gives -50, the lower limit of that unit.
void TstUnits::scaling_data()
{
    QTest::addColumn<int>("unit");
    QTest::addColumn<double>("raw");
    QTest::addColumn<double>("display");
    QTest::newRow("percent full") << 5 << 1024.0 << 100.0;
    QTest::newRow("percent half") << 5 << 512.0 << 50.0;
    QTest::newRow("volt") << 21 << 1024.0 << 5.0;
    QTest::newRow("deg positive") << 8 << 25.0 << 2.5;
    QTest::newRow("deg negative") << 8 << -500.0 << -50.0;
    // The factor of unit 11 is itself 1/1024, so the raw value is divided by 1024 twice: 1048576 /
    // 1024 / 1024 = 1.
    QTest::newRow("lambda twice scaled") << 11 << 1048576.0 << 1.0;
    // Tells the double scaling from a single one, which would give 1.0 here.
    QTest::newRow("lambda one step") << 11 << 1024.0 << 1.0 / 1024.0;
    // Integer arithmetic would turn 512 / 1024 into 0 before the factor is applied.
    QTest::newRow("on/off no integer division") << 1 << 512.0 << 0.5;
    QTest::newRow("ratio") << 14 << 3635.0 << 3635.0 / 1024.0;
    QTest::newRow("raw") << 0 << 777.0 << 777.0;
}

void TstUnits::scaling()
{
    QFETCH(int, unit);
    QFETCH(double, raw);
    QFETCH(double, display);
    QCOMPARE(IoUnitDictionary::desc(IoUnit_e(unit))->scale(raw), display);
}

// 22 is the first number past the table and -1 the last one before it, so both edges are covered.
void TstUnits::outOfRangeFallsBackToRaw_data()
{
    QTest::addColumn<int>("unit");
    QTest::newRow("22") << 22;
    QTest::newRow("100") << 100;
    QTest::newRow("-1") << -1;
}

void TstUnits::outOfRangeFallsBackToRaw()
{
    QFETCH(int, unit);
    // Compares addresses: the fallback has to be the raw entry itself, not an equal copy. A caller
    // with such a number gets a usable descriptor instead of null.
    QCOMPARE(IoUnitDictionary::desc(IoUnit_e(unit)), IoUnitDictionary::desc(IO_UNIT_RAW));
}

// A unit with text gives a leading space and brackets, ready to append to a caption. Units 0 and
// 12 have empty text and must give an empty string, not a pair of empty brackets.
void TstUnits::suffix_data()
{
    QTest::addColumn<int>("unit");
    QTest::addColumn<QString>("suffix");
    QTest::newRow("rpm") << 3 << " [RPM]";
    QTest::newRow("gear has none") << 12 << "";
    QTest::newRow("raw has none") << 0 << "";
    QTest::newRow("lambda") << 11 << " [Lam]";
}

void TstUnits::suffix()
{
    QFETCH(int, unit);
    QFETCH(QString, suffix);
    QCOMPARE(IoUnitDictionary::suffix(IoUnit_e(unit)), suffix);
}

// Values and labels pair up by position. The values must be listed in ascending order, because
// enumLabels() compares them with the keys of a QMap, which come out sorted.
void TstUnits::enumLabels_data()
{
    QTest::addColumn<int>("metaType");
    QTest::addColumn<QList<int>>("values");
    QTest::addColumn<QStringList>("labels");
    QTest::newRow("DualClutchConfigData_TorqueMode")
        << qMetaTypeId<DualClutchConfigData_TorqueMode>() << QList<int>{ 0, 1, 2, 3, 4, 5, 6 }
        << QStringList{ "Torque tables", "Torque input", "AIR model (calc)", "FUEL model (LEGACY)",
                        "FUEL model v3.0 (calc)", "FUEL_ONLY model (calc)", "AIR_ONLY model (calc)" };
    // The value numbers overlap with those of the DualClutch enumeration above; only the meta type
    // id tells the two label sets apart.
    QTest::newRow("Zf8HpControlerConfigData_TorqueMode")
        << qMetaTypeId<Zf8HpControlerConfigData_TorqueMode>() << QList<int>{ 0, 1, 2, 3 }
        << QStringList{ "[8HP]Torque tables", "[8HP]Torque input", "[8HP]GCU air model-calculated torque",
                        "[8HP]GCU fuel model-calculated torque" };
    QTest::newRow("DualClutchConfigData_AxisType")
        << qMetaTypeId<DualClutchConfigData_AxisType>() << QList<int>{ 0, 1, 2, 3, 4, 5, 6 }
        << QStringList{ "Default", "Custom input", "Current gear", "Temperature", "Engine torque",
                        "Calculated VSS", "Engine acceleration" };
    QTest::newRow("Zf8HpControlerConfigData_AxisType")
        << qMetaTypeId<Zf8HpControlerConfigData_AxisType>() << QList<int>{ 0, 1, 2, 3, 4, 5, 6 }
        << QStringList{ "[8HP]Default", "[8HP]Custom input", "[8HP]Current gear", "[8HP]Temperature",
                        "[8HP]Engine torque", "[8HP]Calculated VSS", "[8HP]Engine ACC" };
    QTest::newRow("DualClutchConfigData_ShiftMethod")
        << qMetaTypeId<DualClutchConfigData_ShiftMethod>() << QList<int>{ 0, 1 }
        << QStringList{ "Open Loop", "Closed Loop" };
    QTest::newRow("DualClutchConfigData_CutBlipMode")
        << qMetaTypeId<DualClutchConfigData_CutBlipMode>() << QList<int>{ 0, 1 }
        << QStringList{ "DBWmod OFF (ECU demand only)", "DBWmod ON (ECU demand optional)" };
    QTest::newRow("Zf8HpControlerConfigData_CutBlipMode")
        << qMetaTypeId<Zf8HpControlerConfigData_CutBlipMode>() << QList<int>{ 0, 1 }
        << QStringList{ "[8HP]DBWmod / ECU demand", "[8HP]DBWmod + ECU demand" };
    QTest::newRow("DualClutchConfigData_CutBlipOutput")
        << qMetaTypeId<DualClutchConfigData_CutBlipOutput>() << QList<int>{ 0, 1 }
        << QStringList{ "DBWmod / ECU demand", "DBWmod + ECU demand" };
    // Has the same two texts as Zf8HpControlerConfigData_CutBlipMode but is a meta type of its
    // own, so it needs its own row. The DualClutch pair differs in its texts.
    QTest::newRow("Zf8HpControlerConfigData_CutBlipOutput")
        << qMetaTypeId<Zf8HpControlerConfigData_CutBlipOutput>() << QList<int>{ 0, 1 }
        << QStringList{ "[8HP]DBWmod / ECU demand", "[8HP]DBWmod + ECU demand" };
    QTest::newRow("DualClutchConfigData_CutMode")
        << qMetaTypeId<DualClutchConfigData_CutMode>() << QList<int>{ 0, 1, 2, 3 }
        << QStringList{ "Static square", "Dynamic square", "Static triangle", "Dynamic triangle" };
    // The values jump from 5 to 100, so a label's position is not its value: the seventh label
    // belongs to 100. The decimal commas are part of the expected text.
    QTest::newRow("DualClutchConfigData_FuelType")
        << qMetaTypeId<DualClutchConfigData_FuelType>() << QList<int>{ 0, 1, 2, 3, 4, 5, 100 }
        << QStringList{ "Gasoline (14,7)", "FLEX fuel", "Ethanol E100 (9,0)", "Ethanol E85 (9,7)",
                        "Methanol (6,4)", "Diesel", "User defined" };
    QTest::newRow("DualClutchConfigData_DeadtimeType")
        << qMetaTypeId<DualClutchConfigData_DeadtimeType>() << QList<int>{ 0, 1, 2 }
        << QStringList{ "Do not use", "Input", "User defined (table)" };
    QTest::newRow("Zf8HpControlerConfigData_DownshiftMethod")
        << qMetaTypeId<Zf8HpControlerConfigData_DownshiftMethod>() << QList<int>{ 0, 1 }
        << QStringList{ "Adaptive (default)", "RevMatch only" };
    QTest::newRow("CanEntityVagDashData_Mode")
        << qMetaTypeId<CanEntityVagDashData_Mode>() << QList<int>{ 0, 1 } << QStringList{ "SevenGear", "SixGear" };
}

void TstUnits::enumLabels()
{
    QFETCH(int, metaType);
    QFETCH(QList<int>, values);
    QFETCH(QStringList, labels);
    const QMap<int, QString> map = EnumValueDictionary::getEnumLabels(metaType);
    QCOMPARE(map.keys(), values);
    // values() follows key order, so comparing keys and labels separately still checks each
    // pairing.
    QCOMPARE(QStringList(map.values()), labels);
    // Lookups hand out copies.
    QMap<int, QString> copy = EnumValueDictionary::getEnumLabels(metaType);
    copy.clear();
    // The first map was left alone while the copy was cleared, so it shows what a fresh lookup
    // must still return.
    QCOMPARE(EnumValueDictionary::getEnumLabels(metaType), map);
}

// An id without labels has to give an empty map, so a caller can tell from isEmpty() that there is
// nothing to offer. Covered are a valid type without labels, id 0, a negative id and an id found
// by name.
void TstUnits::enumLabelsUnknownIds()
{
    registerSuiteMetaTypes();
    QVERIFY(EnumValueDictionary::getEnumLabels(qMetaTypeId<limits_i>()).isEmpty());
    QVERIFY(EnumValueDictionary::getEnumLabels(0).isEmpty());
    QVERIFY(EnumValueDictionary::getEnumLabels(-5).isEmpty());
    // QMetaType::type() returns 0 for a name that is not registered, so an unregistered name ends
    // in the same case as id 0.
    QVERIFY(EnumValueDictionary::getEnumLabels(QMetaType::type("DualClutchConfigData_DownshiftMethod")).isEmpty());
}

void TstUnits::metaTypesByName()
{
    registerSuiteMetaTypes();
    // The second call is deliberate: registering again must do no harm and leave the ids below as
    // they are.
    registerSuiteMetaTypes();
    QCOMPARE(QMetaType::type("limits_i"), qMetaTypeId<limits_i>());
    QCOMPARE(QMetaType::type("limits_d"), qMetaTypeId<limits_d>());
    // A lookup by name has to lead to the same id as the compile-time type; otherwise code that
    // finds types by name would not recognise values stored under the type's own id.
    QCOMPARE(QMetaType::type("MetaType_IntMap"), qMetaTypeId<MetaType_IntMap>());
    QCOMPARE(QMetaType::type("MetaType_StringMap"), qMetaTypeId<MetaType_StringMap>());

    // A value map travels in a QVariant and can be walked as an associative container.
    const QVariant v = QVariant::fromValue(MetaType_IntMap{ { 0, 10 }, { 50, 80 } });
    // The iterable refers to the container inside v, so v has to outlive it. The argument 50 below
    // is a key, not a position, and the element comes back as a QVariant, hence toInt().
    QAssociativeIterable it = v.value<QAssociativeIterable>();
    QCOMPARE(it.size(), 2);
    QCOMPARE(it.value(50).toInt(), 80);

    const QVariant l = QVariant::fromValue(limits_i{ 1, 15 });
    // value<limits_i>() would return a default-constructed object if the stored type did not
    // match, so reading 15 back shows that the struct itself survived.
    QCOMPARE(l.value<limits_i>().max, 15);
}

QTEST_GUILESS_MAIN(TstUnits)
#include "tst_units.moc"
