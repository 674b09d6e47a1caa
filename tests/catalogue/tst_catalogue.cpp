// The compiled-in gearbox catalogue against its documented tables: order,
// identity, physical IO, generations and templates, driver IO functions and
// driver parameters per family.

#include "ExpectedCatalogue.h"

#include "dictionaries/DriverIoDesc.h"
#include "dictionaries/DriverParamDesc.h"
#include "dictionaries/EnumValueDictionary.h"
#include "dictionaries/GearboxDescriptor.h"
#include "dictionaries/MetaTypes.h"
#include "io/IoDictionary.h"

#include <google/protobuf/descriptor.h>

#include <QFile>
#include <QtTest>

#include <algorithm>

// Compares the list made by buildGearboxCatalogue with the exp tables from ExpectedCatalogue.h,
// then calls the builder functions on their own. The catalogue is built once in initTestCase, read
// through const pointers by the tests, and freed in cleanupTestCase. Slots with a _data partner
// run one row per gearbox and look the descriptor up again through byName, so a failure is
// reported under that gearbox's name. For driver functions and parameters, a helper joins the
// tables of the gearbox's family into one expected list, which is compared position by position;
// the order of the tables is therefore part of the check.
class TstCatalogue : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void orderFollowsSortedNames();
    void identityAndPhysicalIo_data();
    void identityAndPhysicalIo();
    void generations_data();
    void generations();
    void generationLookups();
    void driverIoFunctions_data();
    void driverIoFunctions();
    void driverIoFunctionsAreNotShared();
    void driverParams_data();
    void driverParams();
    void categoryTitles();
    void buildersAppend();

private:
    const GearboxDescriptor *byName(const QString &name) const;
    // Owns the descriptors. Pointers handed out by byName stay valid until cleanupTestCase deletes
    // them.
    QVector<GearboxDescriptor *> catalogue;
};

Q_DECLARE_METATYPE(const GearboxDescriptor *)

void TstCatalogue::initTestCase()
{
    // driverParams finds enum types by name through QMetaType::type, which knows nothing of a name
    // that was never registered, so registration has to come before the tests run.
    registerSuiteMetaTypes();
    catalogue = buildGearboxCatalogue();
    // A failed check in initTestCase makes Qt Test skip the test functions, so a catalogue of the
    // wrong length is reported once, here.
    QCOMPARE(catalogue.size(), 19);
}

void TstCatalogue::cleanupTestCase()
{
    // This deletes the objects but leaves their addresses in the vector, so nothing may read the
    // catalogue afterwards.
    qDeleteAll(catalogue);
}

// Exact, case-sensitive search from the front. A name that occurs twice gives the first entry, and
// an unknown name gives nullptr, so a caller using a hand-written name should check the result.
const GearboxDescriptor *TstCatalogue::byName(const QString &name) const
{
    for (const GearboxDescriptor *g : catalogue)
        if (g->name == name)
            return g;
    return nullptr;
}

void TstCatalogue::orderFollowsSortedNames()
{
    QStringList names;
    for (const GearboxDescriptor *g : catalogue)
        names << g->name;
    QStringList sorted = names;
    // Characters are compared by code value, not by locale. "Aisin a960e" comes before "Aisin
    // aa80e" because '9' is lower than 'a', and "DCT GS7" comes before "DCT GS7 [dummy]" because a
    // prefix sorts first.
    std::sort(sorted.begin(), sorted.end(),
              [](const QString &a, const QString &b) { return QString::compare(a, b, Qt::CaseSensitive) < 0; });
    QCOMPARE(names, sorted);

    // The chooser's row n is the catalogue's index n.
    const QStringList expected = {
        "Aisin a960e", "Aisin aa80e", "DAZ VANTIX", "DCT 6DCT (EVO X)", "DCT GS7", "DCT GS7 [dummy]",
        "Honda NSX", "MB 722.6", "MB 725.011", "Tremec TR9080", "VW DL501", "VW DL800", "VW DQ250",
        "VW DQ500", "ZF 4HP22", "ZF 6HP", "ZF 6HP19 GUR", "ZF 7DT Porsche PDK", "ZF 8HP",
    };
    // Sorted order alone would accept a renamed or swapped gearbox, so the exact names are pinned
    // as well.
    QCOMPARE(names, expected);

    // Nineteen different values that include 1 to 19 can only be those numbers, once each: the
    // size rules out duplicates and the loop rules out gaps.
    QSet<int> driverTypes;
    for (const GearboxDescriptor *g : catalogue)
        driverTypes.insert(g->driverType);
    QCOMPARE(driverTypes.size(), 19);
    for (int type = 1; type <= 19; ++type)
        QVERIFY2(driverTypes.contains(type), qPrintable(QString::number(type)));
}

void TstCatalogue::identityAndPhysicalIo_data()
{
    QTest::addColumn<int>("row");
    // The column carries an index into expGearboxes, and the test reads the struct back from
    // there. Dividing the sizes gives the element count because expGearboxes is an array; with a
    // pointer it would not.
    for (int i = 0; i < int(sizeof(expGearboxes) / sizeof(expGearboxes[0])); ++i)
        QTest::newRow(expGearboxes[i].name) << i;
}

void TstCatalogue::identityAndPhysicalIo()
{
    QFETCH(int, row);
    const ExpGearbox &e = expGearboxes[row];
    const GearboxDescriptor *g = byName(QString::fromUtf8(e.name));
    QVERIFY(g);
    QCOMPARE(g->driverType, e.driverType);
    // QVERIFY returns from the slot on failure, which keeps the next line from dereferencing a
    // null message descriptor.
    QVERIFY(g->driverConfigDescriptor);
    QCOMPARE(QString::fromStdString(g->driverConfigDescriptor->full_name()), QString::fromUtf8(e.message));
    QCOMPARE(g->isDualClutch, e.dual);
    QCOMPARE(g->isVantix, e.vantix);
    QCOMPARE(g->gearCount, e.gears);
    QCOMPARE(g->ioData.firstFreeInputId, e.firstIn);
    QCOMPARE(g->ioData.firstFreeOutputId, e.firstOut);

    // The expected map is rebuilt in the descriptor's own type so that one comparison covers
    // everything: an extra input type, a missing one, or the same pins in another order all fail.
    QMap<Input_Type, QList<unsigned int>> inputs;
    for (int i = 0; i < e.inputCount; ++i) {
        QList<unsigned int> pins;
        for (int p = 0; p < e.inputs[i].count; ++p)
            pins << unsigned(e.inputs[i].pins[p]);
        inputs.insert(Input_Type(e.inputs[i].type), pins);
    }
    QCOMPARE(g->ioData.physicalInputPins, inputs);

    QList<unsigned int> outPins;
    for (int p = 0; p < e.output.count; ++p)
        outPins << unsigned(e.output.pins[p]);
    // The table has a single output group per gearbox, so a descriptor with a second output type
    // fails the comparison.
    QMap<Output_Type, QList<unsigned int>> outputs;
    outputs.insert(Output_Type(e.output.type), outPins);
    QCOMPARE(g->ioData.physicalOutputPins, outputs);
}

void TstCatalogue::generations_data()
{
    QTest::addColumn<QString>("gearbox");
    // Rows can be taken from the catalogue because Qt Test runs initTestCase before it calls the
    // _data functions.
    for (const GearboxDescriptor *g : catalogue)
        QTest::newRow(qPrintable(g->name)) << g->name;
}

void TstCatalogue::generations()
{
    QFETCH(QString, gearbox);
    const GearboxDescriptor *g = byName(gearbox);
    QVERIFY(g);

    // Keys are gathered in table order and later compared with QMap::keys(), which is ascending. A
    // gearbox's rows in expGenerations must therefore be sorted by key.
    QList<int> expectedKeys;
    for (const ExpGeneration &e : expGenerations) {
        if (QString::fromUtf8(e.gearbox) != gearbox)
            continue;
        expectedKeys << e.key;
        // QMap::value returns a default-constructed entry for a missing key, so presence is
        // checked first to get a clear failure.
        QVERIFY2(g->generalConfData.generations.contains(e.key), qPrintable(QString::number(e.key)));
        const GearboxGenerationDesc gen = g->generalConfData.generations.value(e.key);
        QCOMPARE(gen.name, QString::fromUtf8(e.name));
        QCOMPARE(gen.configId, QString::fromUtf8(e.configId));

        // The template is the whole resource, as read, trailer included.
        QFile resource(QString::fromLatin1(GearboxTemplateResourcePrefix) + QString::fromUtf8(e.file));
        QVERIFY2(resource.open(QIODevice::ReadOnly), e.file);
        const QByteArray bytes = resource.readAll();
        QCOMPARE(gen.configTemplate, bytes);
        // The length read below takes four bytes from the buffer, so a shorter resource has to be
        // stopped here.
        QVERIFY(bytes.size() > 4);
        // The first four bytes are a little-endian count of the bytes that follow, without the
        // trailer. For example, 10 01 00 00 in hex gives n = 272, so the resource must be 276
        // bytes long, or 280 with a trailer.
        const quint32 n = qFromLittleEndian<quint32>(bytes.constData());
        QCOMPARE(quint32(bytes.size()), n + 4 + (e.trailer ? 4 : 0));
        QCOMPARE(g->generalConfData.getGearboxConfigTemplate(e.key), bytes);
    }
    // Catches the opposite mistake to the loop: a generation in the descriptor that has no row in
    // the table.
    QCOMPARE(g->generalConfData.generations.keys(), expectedKeys);
    if (g->isVantix)
        QVERIFY(g->generalConfData.generations.isEmpty());
}

void TstCatalogue::generationLookups()
{
    // Only key 7: nothing under 0.
    const GearboxDescriptor *gur = byName("ZF 6HP19 GUR");
    QVERIFY(gur);
    // An unknown key gives an empty array; the lookup does not fall back to the one generation
    // that exists.
    QVERIFY(gur->generalConfData.getGearboxConfigTemplate(0).isEmpty());
    QCOMPARE(gur->generalConfData.getGearboxGenerationsMap_config(), (QMap<int, QString>{ { 7, "6HP19GUR" } }));

    const GearboxDescriptor *zf8 = byName("ZF 8HP");
    // Keys are sparse, so a key must not be used as a list position: key 10 sits at index 5.
    QCOMPARE(zf8->generalConfData.getGearboxGenerationsMap_config().keys(),
             (QList<int>{ 0, 4, 6, 7, 8, 10, 14, 18, 22, 26 }));

    const GearboxDescriptor *vantix = byName("DAZ VANTIX");
    QVERIFY(vantix->generalConfData.getGearboxGenerationsMap_config().isEmpty());
    QVERIFY(vantix->generalConfData.getGearboxConfigTemplate(0).isEmpty());

    // Two gearboxes naming one resource carry equal bytes.
    QCOMPARE(byName("MB 725.011")->generalConfData.getGearboxConfigTemplate(0),
             byName("ZF 4HP22")->generalConfData.getGearboxConfigTemplate(0));

    // Insertion order does not matter to iteration.
    GeneralConfDataDesc data;
    // The entry under key 0 has an empty template and is still expected in the map, so a missing
    // template does not hide a generation.
    data.generations.insert(1, { "b", "B", QByteArray("x") });
    data.generations.insert(0, { "a", "A", QByteArray() });
    QCOMPARE(data.getGearboxGenerationsMap_config().keys(), (QList<int>{ 0, 1 }));
}

namespace {

// Lists the expected functions in the order the builders must add them: the common table first,
// then the family's. A Vantix gearbox takes its own table and nothing else. The pointers refer to
// table entries and are not owned by the caller.
QList<const ExpIo *> expectedIoList(const GearboxDescriptor *g)
{
    QList<const ExpIo *> list;
    if (g->isVantix) {
        for (const ExpIo &e : expVantixIo)
            list << &e;
        return list;
    }
    for (const ExpIo &e : expCommonIo)
        list << &e;
    if (g->isDualClutch) {
        for (const ExpIo &e : expDctIo) {
            // onlyFor 1 admits driver types 1 and 13, while onlyFor 13 admits 13 alone. Type 5
            // thus loses both groups, type 1 keeps the first, and type 13 keeps both.
            if (e.onlyFor == 1 && g->driverType != 1 && g->driverType != 13)
                continue;
            if (e.onlyFor == 13 && g->driverType != 13)
                continue;
            list << &e;
        }
    } else {
        for (const ExpIo &e : expZfIo)
            list << &e;
    }
    return list;
}

// Follows the same family split as expectedIoList but has no filter by driver type, so the
// dual-clutch gearboxes outside Vantix share one parameter list.
QList<const ExpParam *> expectedParamList(const GearboxDescriptor *g)
{
    QList<const ExpParam *> list;
    if (g->isVantix) {
        for (const ExpParam &e : expVantixParams)
            list << &e;
        return list;
    }
    for (const ExpParam &e : expCommonParams)
        list << &e;
    if (g->isDualClutch)
        for (const ExpParam &e : expDctParams)
            list << &e;
    else
        for (const ExpParam &e : expZfParams)
            list << &e;
    return list;
}

} // namespace

void TstCatalogue::driverIoFunctions_data()
{
    QTest::addColumn<QString>("gearbox");
    QTest::addColumn<int>("count");
    // Names the gearboxes that differ from their family's usual 105 or 95 functions. The numbers
    // are written out instead of taken from the tables, so an entry lost from both the table and
    // the builder is still noticed.
    const QMap<QString, int> counts = {
        { "DCT GS7", 106 }, { "VW DL800", 112 }, { "DCT GS7 [dummy]", 105 }, { "DAZ VANTIX", 22 },
    };
    for (const GearboxDescriptor *g : catalogue)
        QTest::newRow(qPrintable(g->name)) << g->name << counts.value(g->name, g->isDualClutch ? 105 : 95);
}

void TstCatalogue::driverIoFunctions()
{
    QFETCH(QString, gearbox);
    QFETCH(int, count);
    const GearboxDescriptor *g = byName(gearbox);
    const QList<DriverIoDesc *> &list = g->driverIoData.ioDescs;
    const QList<const ExpIo *> expected = expectedIoList(g);
    // Both lengths are checked before the loop, which indexes the two lists with the same i.
    QCOMPARE(list.size(), count);
    QCOMPARE(expected.size(), count);

    QSet<QString> labels;
    for (int i = 0; i < list.size(); ++i) {
        const DriverIoDesc *d = list.at(i);
        const ExpIo *e = expected.at(i);
        // Failure text made of position and name, such as "0 inenginetorque", since the row name
        // tells only which gearbox failed.
        const QByteArray where = QByteArray::number(i) + " " + e->name;
        QVERIFY2(d, where);
        QCOMPARE(d->label, QString::fromUtf8(e->label));
        QCOMPARE(d->name, QString::fromUtf8(e->name));
        QCOMPARE(int(d->function), e->id);
        QCOMPARE(int(d->direction), e->dir);
        QCOMPARE(int(d->category), e->category);
        QCOMPARE(int(d->unit), e->unit);
        QCOMPARE(d->selectableIoTypes, e->dir == 1 ? IoDictionary::getSelectableInputTypeList()
                                                   : IoDictionary::getSelectableOutputTypeList());
        // The function id is the field number of the name in the family's message.
        const auto *field = g->driverConfigDescriptor->FindFieldByLowercaseName(e->name);
        // The lookup matches the lowercased field name, so names in the tables have to be written
        // in lowercase.
        QVERIFY2(field, where);
        QCOMPARE(field->number(), e->id);
        // A set drops repeats, so it ends up as large as the list only if no label occurs twice.
        labels.insert(d->label);
    }
    // The Vantix device repeats input labels on its outputs; the family lists don't.
    if (!g->isVantix)
        QCOMPARE(labels.size(), list.size());
}

void TstCatalogue::driverIoFunctionsAreNotShared()
{
    const GearboxDescriptor *a = byName("ZF 8HP");
    const GearboxDescriptor *b = byName("ZF 6HP");
    // With equal lengths, index i is valid in both lists. The loop compares addresses, not
    // contents: a shared object would let a change made through one gearbox show up in the other.
    QCOMPARE(a->driverIoData.ioDescs.size(), b->driverIoData.ioDescs.size());
    for (int i = 0; i < a->driverIoData.ioDescs.size(); ++i)
        QVERIFY(a->driverIoData.ioDescs.at(i) != b->driverIoData.ioDescs.at(i));
    for (int i = 0; i < a->driverIoData.paramDescs.size(); ++i)
        QVERIFY(a->driverIoData.paramDescs.at(i) != b->driverIoData.paramDescs.at(i));
}

void TstCatalogue::driverParams_data()
{
    QTest::addColumn<QString>("gearbox");
    QTest::addColumn<int>("count");
    // Vantix is tested first, so it gets 9 whatever its isDualClutch flag says, matching the order
    // of tests in expectedParamList.
    for (const GearboxDescriptor *g : catalogue)
        QTest::newRow(qPrintable(g->name)) << g->name << (g->isVantix ? 9 : g->isDualClutch ? 41 : 36);
}

void TstCatalogue::driverParams()
{
    QFETCH(QString, gearbox);
    QFETCH(int, count);
    const GearboxDescriptor *g = byName(gearbox);
    const QList<DriverParamDesc *> &list = g->driverIoData.paramDescs;
    const QList<const ExpParam *> expected = expectedParamList(g);
    QCOMPARE(list.size(), count);
    QCOMPARE(expected.size(), count);

    for (int i = 0; i < list.size(); ++i) {
        const DriverParamDesc *d = list.at(i);
        const ExpParam *e = expected.at(i);
        const QByteArray where = QByteArray::number(i) + " " + e->name;
        QCOMPARE(d->label, QString::fromUtf8(e->label));
        QCOMPARE(d->name, QString::fromUtf8(e->name));
        QCOMPARE(int(d->category), e->category);
        QCOMPARE(d->editorKind, e->kind);
        QCOMPARE(d->ioDirection, false);
        QCOMPARE(d->decimals, e->decimals);
        QCOMPARE(d->multiplier, e->multiplier);
        // The editor kind decides what the limits variant may hold and whether there are enum
        // labels.
        switch (e->kind) {
        case DriverParamDesc::EDITOR_COMBO: {
            QVERIFY(!d->limits.isValid());
            // An unregistered name gives UnknownType. Checking for it makes the failure name the
            // enum instead of showing a puzzling label mismatch.
            const int id = QMetaType::type(e->enumType);
            QVERIFY2(id != QMetaType::UnknownType, e->enumType);
            // Two empty lists would compare equal, so the labels must first be shown to exist.
            QVERIFY2(!d->enumLabels.isEmpty(), where);
            QCOMPARE(d->enumLabels, EnumValueDictionary::getEnumLabels(id));
            break;
        }
        case DriverParamDesc::EDITOR_INT: {
            QVERIFY(d->enumLabels.isEmpty());
            // QVariant::value returns a default-constructed object when the type does not fit, so
            // the type is checked before the numbers are read.
            QVERIFY2(d->limits.canConvert<limits_i>(), where);
            const limits_i l = d->limits.value<limits_i>();
            // The same two table columns serve integer and floating-point editors, hence the cast
            // to int here and none in the double case.
            QCOMPARE(l.min, int(e->min));
            QCOMPARE(l.max, int(e->max));
            break;
        }
        case DriverParamDesc::EDITOR_DOUBLE: {
            QVERIFY2(d->limits.canConvert<limits_d>(), where);
            const limits_d l = d->limits.value<limits_d>();
            QCOMPARE(l.min, e->min);
            QCOMPARE(l.max, e->max);
            break;
        }
        default:
            QVERIFY(!d->limits.isValid());
            QVERIFY(d->enumLabels.isEmpty());
        }
        // Stored parameters are fields of the family's message; the two
        // torque-converter axis parameters have none.
        const bool unstored = d->name == "paramtccdisengagelimittype" || d->name == "paramtccdisengagelimitinput";
        // Works in both directions: a stored parameter without a field fails, and so does a field
        // that appears for one of the two unstored names.
        QCOMPARE(g->driverConfigDescriptor->FindFieldByLowercaseName(e->name) == nullptr, unstored);
    }
}

void TstCatalogue::categoryTitles()
{
    const QStringList ioTitles = {
        "MANDATORY INPUTS", "Engine additional", "Vehicle", "Shifter", "Paddles", "User", "Engine",
        "Status", "Adaptation", "Shift analysis", "Flags", "DBW mod", "Auto mode", "Dual GCU control",
        "Debug", "Torque", "Primary Injection", "Hidden", "Secendary Injection",
    };
    // Equal sizes plus a match at every index from 0 to 18 leave no room for an extra category.
    // The position in ioTitles is the enum value, so inserting a category shifts the titles after
    // it.
    QCOMPARE(DriverIoCategory_descriptions.size(), ioTitles.size());
    for (int i = 0; i < ioTitles.size(); ++i)
        QCOMPARE(DriverIoCategory_descriptions.value(DriverIoCategories_e(i)), ioTitles.at(i));
    QVERIFY(DriverIoCategory_descriptions.value(DriverIoCategories_e(19)).isEmpty());

    const QStringList paramTitles = {
        "Transmission", "CAN bus", "Engine parameters", "Vehicle speed", "AUTOmode",
        "DBW mod / Cuts & Blips", "Primary injection", "Secendary injection", "", "",
    };
    QCOMPARE(paramCategories.size(), paramTitles.size());
    for (int i = 0; i < paramTitles.size(); ++i)
        QCOMPARE(paramCategories.value(DriverParamDesc::paramCategory_e(i)), paramTitles.at(i));
}

void TstCatalogue::buildersAppend()
{
    // Builders append after what the list already holds.
    GearboxDescriptor owner;
    // Type 5 is neither 1 nor 13, so the dual-clutch builder adds its basic 105 functions and none
    // of the type-specific ones.
    owner.driverType = 5;
    QList<DriverIoDesc *> ios;
    ZF8HP_generateDriverIoDescs(ios);
    DCT_generateDriverIoDescs(ios, &owner);
    QCOMPARE(ios.size(), 95 + 105);
    // The first 95 entries, 0 to 94, came from the ZF8HP builder, so index 95 is the first
    // dual-clutch function.
    QCOMPARE(ios.at(95)->name, QStringLiteral("inenginetorque"));
    // "Torque - capacity" follows "Clutch slip B" directly without a park lock.
    QCOMPARE(ios.at(95 + 95)->name, QStringLiteral("outclutchslipb"));
    // Index 191 is entry 96 of the dual-clutch part, right after entry 95. A function added
    // between the two would push it to 192.
    QCOMPARE(ios.at(95 + 96)->name, QStringLiteral("outclclutchtorquecapacity"));
    // The builders allocate the descriptions and leave them to the caller, so each list filled
    // here is deleted here.
    qDeleteAll(ios);

    // Without a gearbox only the driver-type independent functions are added.
    QList<DriverIoDesc *> orphan;
    // Must be set before the call. Qt Test also fails the test if the announced warning never
    // arrives, so this line checks that the builder complains about the null gearbox.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("CRITICAL"));
    DCT_generateDriverIoDescs(orphan, nullptr);
    QCOMPARE(orphan.size(), 105);
    qDeleteAll(orphan);

    QList<DriverParamDesc *> params;
    DCT_generateDriverParamDescs(params);
    // The families are added in the opposite order to the functions above, so both parameter
    // builders are run in one list, giving 77 entries.
    ZF8HP_generateDriverParamDescs(params);
    QCOMPARE(params.size(), 41 + 36);
    qDeleteAll(params);
}

// Runs with a QCoreApplication, so no display is needed. The moc include must follow because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TstCatalogue)
#include "tst_catalogue.moc"
