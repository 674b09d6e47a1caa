// The preset model: choosing devices makes, binds, shares and frees CAN preset
// inputs and outputs; parameter values are kept in the form the record holds;
// the chosen devices are written into the CAN bus records and restored from
// them, also from damaged ones.

#include "PresetFixture.h"

#include "../io/MessageLog.h"

#include "dictionaries/MetaTypes.h"
#include "dictionaries/canentities/CanEntityMetaTypes.h"
#include "io/HF.h"

#include "CanEntityBmwF80getragDctData.pb.h"
#include "CanEntityBmwFShifterData.pb.h"
#include "CanEntityMercedesBenzW210Data.pb.h"
#include "CanEntityVagDashData.pb.h"
#include "CanEntityVagPaddlesData.pb.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The map is walked in ascending key order, so the names come out by CAN object id. Comparing this
// list therefore checks the order in which ids were given as well as the names.
QStringList aliases(const QMap<int, Io *> &ios)
{
    QStringList out;
    for (Io *io : ios)
        out << io->getAlias();
    return out;
}

} // namespace

// Each test builds its own CatalogueFixture and PresetModel, chooses devices by display name and
// then looks at the container, the function bindings and the encoded ConfigData. The round-trip
// tests decode that data into a second model and encode it again, expecting equal bytes. The
// gearbox catalogue and the log folder are the state the tests share, set up once before them and
// released once after them.
class TstPresetModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void choosingMakesBoundInputsAndSharedOutputs();
    void switchingDevicesFreesTheirIos();
    // QtTest calls the slot with the _data suffix first and then runs the test of the same name
    // once for each row, so both names must stay in step.
    void savedParameterValues_data();
    void savedParameterValues();
    void choosingByCode();
    void valuesOfAnotherDeviceStayOutOfItsRecord();
    void allCategoriesOnBothBusesSurviveARoundTrip();
    void sharedOutputKeepsItsNameAcrossARoundTrip();
    void inputOfTwoDevicesStaysWhileOneUsesIt();
    void deletedIoLeavesItsIdToNoOtherIo_data();
    void deletedIoLeavesItsIdToNoOtherIo();
    void damagedRecordsLoadTheRest_data();
    void damagedRecordsLoadTheRest();

private:
    // Finds a catalogue entry by its exact name and gives null when there is none. The entry still
    // belongs to the catalogue.
    const GearboxDescriptor *byName(const QString &name) const;

    // Owns the descriptors through raw pointers. They have to outlive every model built on them,
    // so they are freed in cleanupTestCase and not in a test.
    QVector<GearboxDescriptor *> catalogue;
    QTemporaryDir base;
};

void TstPresetModel::initTestCase()
{
    registerSuiteMetaTypes();
    QVERIFY(base.isValid());
    // Several tests provoke log messages on purpose. Pointing the log at the temporary folder
    // comes before the catalogue is built, so that messages from building it go there too.
    setErrorLogBaseFolder(base.path());
    catalogue = buildGearboxCatalogue();
}

void TstPresetModel::cleanupTestCase()
{
    // The folder is reset while the temporary directory still exists, because the directory is
    // removed only when this test object is destroyed.
    setErrorLogBaseFolder(QString());
    qDeleteAll(catalogue);
}

const GearboxDescriptor *TstPresetModel::byName(const QString &name) const
{
    for (const GearboxDescriptor *g : catalogue)
        if (g->name == name)
            return g;
    return nullptr;
}

// Follows the life of a shared output: made by the dashboard, joined and renamed by the engine
// controller, and freed when its last user goes. Type id 14 selects the CAN preset inputs and 107
// the outputs.
void TstPresetModel::choosingMakesBoundInputsAndSharedOutputs()
{
    CatalogueFixture d(byName(QStringLiteral("VW DQ250")));
    PresetModel m(d.gearbox, d);

    QVERIFY(m.choose(PRESET_PADDLES, QStringLiteral("BMW F20 paddles")));
    // The map is keyed by CAN object id. Ids start at 1, since 0 in a record means that no object
    // is assigned.
    const QMap<int, Io *> inputs = m.canObjects(14);
    QCOMPARE(inputs.keys(), (QList<int>{1, 2}));
    QCOMPARE(aliases(inputs), (QStringList{QStringLiteral("BMW F20 paddles_UPshift paddle"),
                                           QStringLiteral("BMW F20 paddles_DOWNshift paddle")}));
    // The cast gives both sides of the comparison the same pointer type; what is checked is that
    // the function leads to this very object.
    QCOMPARE(m.driverInputs->getInputByFunction(DiofHack::inPaddleUpShift), static_cast<IoGuiIF *>(inputs.value(1)));
    QCOMPARE(m.driverInputs->getInputByFunction(DiofHack::inPaddleDownShift), static_cast<IoGuiIF *>(inputs.value(2)));

    // The dashboard's outputs are named by the dashboard, each bound to its function alone.
    QVERIFY(m.choose(PRESET_DASHBOARD, QStringLiteral("BMW F80")));
    QMap<int, Io *> outputs = m.canObjects(107);
    QCOMPARE(outputs.size(), 11);
    QCOMPARE(aliases(outputs), (QStringList{
        QStringLiteral("PresetOut_Gear - current"), QStringLiteral("PresetOut_Gear - next"),
        QStringLiteral("BMW F80 Dash (Mode)"), QStringLiteral("PresetOut_Torque (DAZ)"),
        QStringLiteral("PresetOut_Torque - CUT level"), QStringLiteral("PresetOut_Torque - BLIP level"),
        QStringLiteral("BMW F80 Dash (Next gear RPM)"),
        QStringLiteral("BMW F80 Dash (Take-up)"), QStringLiteral("BMW F80 Dash (Gear ratio)"),
        QStringLiteral("BMW F80 Dash (Temperature)"), QStringLiteral("BMW F80 Dash (Input shaft speed)")}));
    // Inputs and outputs draw their ids from one common range. The two paddles hold 1 and 2, so
    // the eleven outputs get 3 to 13, and the temperature, tenth in the list above, has id 12.
    Io *temperature = outputs.value(12);
    QCOMPARE(temperature->function_getAll(), (QList<int>{DiofHack::outTransmissionTemperature}));

    // An engine controller sending the same function shares the output and
    // names it; taking it away leaves the output to the dashboard.
    QVERIFY(m.choose(PRESET_ECU, QStringLiteral("Haltech v2")));
    QCOMPARE(m.canObjects(107).value(12), temperature);
    QCOMPARE(temperature->getAlias(), QStringLiteral("Haltech IOB AVI 2 (Temperature)"));
    // The list has one entry for each use of the output, in the order in which the devices were
    // chosen. The output may be freed only when the list is empty.
    QCOMPARE(m.presetOutputs->outputsByFunction.value(135)->categories,
             (QList<PresetCategory_e>{PRESET_DASHBOARD, PRESET_ECU}));
    m.category(PRESET_ECU)->setPreset(0);
    QCOMPARE(m.canObjects(107).value(12), temperature);
    // The name is not handed back when the device that gave it leaves: the output keeps the engine
    // controller's alias although only the dashboard still uses it.
    QCOMPARE(temperature->getAlias(), QStringLiteral("Haltech IOB AVI 2 (Temperature)"));
    m.category(PRESET_DASHBOARD)->setPreset(0);
    QVERIFY(m.canObjects(107).isEmpty());
    // The paddles' inputs must survive the freeing of all outputs.
    QCOMPARE(m.canObjects(14).size(), 2);

    // One device with two objects of one function uses the output twice; both
    // fields of its record hold that output's id.
    QVERIFY(m.choose(PRESET_ECU, QStringLiteral("Mercedes-Benz W210")));
    // The same category appears twice because uses are counted per object and not per device.
    QCOMPARE(m.presetOutputs->outputsByFunction.value(133)->categories,
             (QList<PresetCategory_e>{PRESET_ECU, PRESET_ECU}));
    const ConfigData config = m.encode();
    CanEntityMercedesBenzW210Data w210;
    // Index 0 is bus 1, the bus taken when choose gets none. The paddles come first there and the
    // dashboard has been removed, so the engine controller's record is the second one.
    QVERIFY(w210.ParseFromString(config.canbus(0).entityhandler(1).config()));
    // Without this check the next comparison would also hold for two unset fields, which both read
    // as 0.
    QVERIFY(w210.outgearboxmode() > 0);
    QCOMPARE(w210.outmode(), w210.outgearboxmode());
    // One call has to withdraw both uses. If only one entry were removed, the output would stay
    // behind with no device using it.
    m.category(PRESET_ECU)->setPreset(0);
    QVERIFY(!m.presetOutputs->outputsByFunction.contains(133));
    QVERIFY(m.canObjects(107).isEmpty());
}

// Runs one category through a larger device, a smaller one, none and an invalid index, while the
// spy counts the real changes: one for the Bosch, a second for the Emtron and a third for none.
// The repeated choice and the refused index must add nothing.
void TstPresetModel::switchingDevicesFreesTheirIos()
{
    CatalogueFixture d(byName(QStringLiteral("ZF 8HP")));
    PresetModel m(d.gearbox, d);
    PresetCategoryConf *ecu = m.category(PRESET_ECU);
    QSignalSpy changed(ecu, &PresetCategoryConf::presetChanged);

    QVERIFY(m.choose(PRESET_ECU, QStringLiteral("Bosch EDC 16 C1/31/35"), 2)); // 4 in, 6 out
    const int option = ecu->preset;
    QCOMPARE(m.canObjects(14).size(), 4);
    QCOMPARE(m.canObjects(107).size(), 6);
    // No parameter of the device has this label, so the call must leave the device and its IOs as
    // they are.
    ecu->saveParamSelection(2, QStringLiteral("nothing of this device"));
    ecu->setPreset(option); // the same again: nothing happens
    QCOMPARE(changed.count(), 1);
    QCOMPARE(m.canObjects(14).size(), 4);

    // To a device with fewer objects: only its own remain, ids from 1 again.
    QVERIFY(m.choose(PRESET_ECU, QStringLiteral("Emtron"), 2)); // 5 in, none out
    // The Bosch held ten ids, 4 inputs and 6 outputs. The new device getting 1 to 5 shows that the
    // old IOs are freed before the new ones are made; in the other order its ids would start at
    // 11.
    QCOMPARE(m.canObjects(14).keys(), (QList<int>{1, 2, 3, 4, 5}));
    QVERIFY(m.canObjects(107).isEmpty());
    QCOMPARE(ecu->canObjectInputs.size(), 5);
    QVERIFY(ecu->canObjectOutputs.isEmpty());

    // No device: everything goes, the bus stays.
    ecu->setPreset(0);
    QCOMPARE(changed.count(), 3);
    QCOMPARE(changed.last().first().toInt(), 0);
    QVERIFY(m.canObjects(14).isEmpty());
    QCOMPARE(ecu->canbus, 2);

    // An index that is no option is refused and changes nothing.
    MessageLog log;
    ecu->setPreset(400);
    QCOMPARE(ecu->preset, 0);
    QCOMPARE(changed.count(), 3);
    QVERIFY(log.contains(QStringLiteral("No device with option")));

    // Categories keep their inputs apart: taking one device away leaves the
    // others' inputs and bindings.
    QVERIFY(m.choose(PRESET_ECU, QStringLiteral("MoTeC")));
    Io *motecRpm = m.canObjects(14).value(1);
    QVERIFY(m.choose(PRESET_SHIFTER, QStringLiteral("BMW F shifter")));
    QVERIFY(m.choose(PRESET_PADDLES, QStringLiteral("Vag paddles")));
    QCOMPARE(m.driverInputs->getInputByFunction(DiofHack::inEngineRpm), static_cast<IoGuiIF *>(motecRpm));
    // The sum is MoTeC 6, shifter 7 and paddles 2, which makes 15. After the shifter is taken away
    // 8 remain.
    QCOMPARE(m.canObjects(14).size(), 6 + 7 + 2);
    m.category(PRESET_SHIFTER)->setPreset(0);
    QCOMPARE(m.canObjects(14).size(), 6 + 2);
    // Freeing an input must clear its function binding as well, or the lookup would still lead to
    // an object that is gone.
    QVERIFY(!m.driverInputs->getInputByFunction(DiofHack::inShifterPark));
}

// Each row gives a value as the editor hands it over and the form expected in paramSelections
// under the record's field name. An invalid QVariant stands for a value that must be dropped.
void TstPresetModel::savedParameterValues_data()
{
    QTest::addColumn<int>("category");
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("stored"); // invalid: nothing stored

    const QString shifter = QStringLiteral("BMW F shifter");
    const QString intensity = QStringLiteral("Backlight frame intensity");
    const QString field = QStringLiteral("parambacklightintensity");
    // A percentage is scaled to 0..1024 and cut, not rounded: 33 gives 337.92 and is kept as 337,
    // and 99 gives 1013.76 and is kept as 1013. Rounding would turn these into 338 and 1014.
    const int percents[][2] = {{0, 0}, {1, 10}, {33, 337}, {50, 512}, {99, 1013}, {100, 1024}};
    for (const auto &p : percents)
        QTest::addRow("percent %d", p[0]) << int(PRESET_SHIFTER) << shifter << intensity << QVariant(p[0])
                                          << field << QVariant(p[1]);
    // The 2 is Qt::Checked. It is kept as the check state and becomes a plain true only in the
    // record's field.
    QTest::newRow("check state") << int(PRESET_SHIFTER) << shifter << QStringLiteral("Swap up-shift down-shift")
                                 << QVariant(2) << QStringLiteral("paramswapupshiftdownshift") << QVariant(2);
    QTest::newRow("hex") << int(PRESET_ECU) << QStringLiteral("Ecumaster EMU Black") << QStringLiteral("Base Id")
                         << QVariant(0x600) << QStringLiteral("baseid") << QVariant(0x600);
    // An enumeration may be given by its text or by its key; the key is what is kept, so "SixGear"
    // ends up as 1. A text that is no option, as in a later row, stores nothing.
    QTest::newRow("enum text") << int(PRESET_DASHBOARD) << QStringLiteral("Vag") << QStringLiteral("Mode")
                               << QVariant(QStringLiteral("SixGear")) << QStringLiteral("dashmode") << QVariant(1);
    QTest::newRow("enum key") << int(PRESET_DASHBOARD) << QStringLiteral("Vag") << QStringLiteral("Mode")
                              << QVariant(0) << QStringLiteral("dashmode") << QVariant(0);
    QTest::newRow("enum no option") << int(PRESET_DASHBOARD) << QStringLiteral("Vag") << QStringLiteral("Mode")
                                    << QVariant(QStringLiteral("FiveGear")) << QStringLiteral("dashmode") << QVariant();
    QTest::newRow("unknown label") << int(PRESET_SHIFTER) << shifter << QStringLiteral("Mode") << QVariant(1)
                                   << QStringLiteral("dashmode") << QVariant();
    // The empty device name makes the test skip choosing, so the label has no device to be looked
    // up in.
    QTest::newRow("no device") << int(PRESET_SHIFTER) << QString() << intensity << QVariant(50) << field
                               << QVariant();
}

void TstPresetModel::savedParameterValues()
{
    QFETCH(int, category);
    QFETCH(QString, device);
    QFETCH(QString, label);
    QFETCH(QVariant, value);
    QFETCH(QString, field);
    QFETCH(QVariant, stored);

    CatalogueFixture d(byName(QStringLiteral("VW DQ500")));
    PresetModel m(d.gearbox, d);
    if (!device.isEmpty())
        QVERIFY(m.choose(PresetCategory_e(category), device));
    PresetCategoryConf *c = m.category(PresetCategory_e(category));
    c->saveParamSelection(value, label);
    // A field that was never stored reads as an invalid QVariant, so the same comparison also
    // covers the rows that expect nothing.
    QCOMPARE(c->paramSelections.value(field), stored);
    if (!stored.isValid())
        return;

    // What is kept is what the record gets, and what a load gives back.
    const ConfigData config = m.encode();
    PresetModel fresh(d.gearbox, d);
    // The spy must be attached before decode, because the signal is sent while the record is read.
    // Its arguments are the device's option index and the category.
    QSignalSpy found(fresh.category(PresetCategory_e(category)), &PresetCategoryConf::paramFound);
    fresh.decode(config);
    // Only the check state row has 2 both as value and as stored form, so it alone expects 1 here.
    // The other rows must come back as they were stored.
    QCOMPARE(fresh.category(PresetCategory_e(category))->paramSelections.value(field).toInt(),
             stored.toInt() == 2 && value.toInt() == 2 ? 1 : stored.toInt()); // a check state reads back as true
    QCOMPARE(found.count(), 1);
    QCOMPARE(found.first(), (QList<QVariant>{c->preset, category}));
    // Equal bytes are required even where the value in memory changed from 2 to 1, since both are
    // written as true.
    QCOMPARE(fresh.encode().SerializeAsString(), config.SerializeAsString());
}

void TstPresetModel::choosingByCode()
{
    CatalogueFixture d(byName(QStringLiteral("VW DQ250")));
    PresetModel m(d.gearbox, d);
    PresetCategoryConf *ecu = m.category(PRESET_ECU);
    QSignalSpy changed(ecu, &PresetCategoryConf::presetChanged);
    ecu->setPreset(QStringLiteral("fueltech"));
    // A code need not be unique. The devices sharing it are chosen one after the other and the
    // last one stays, so the 12 inputs counted below belong to the Fueltech 500 alone.
    QCOMPARE(changed.count(), 2); // both devices of that code in turn
    QCOMPARE(ecu->chosenDevice()->name, QStringLiteral("Fueltech 500"));
    QCOMPARE(m.canObjects(14).size(), 12);

    MessageLog log;
    ecu->setPreset(QStringLiteral("nosuchcode"));
    QVERIFY(log.contains(QStringLiteral("Preset with label \"nosuchcode\" not found!")));
    // An unknown code does not leave the earlier choice in place: the category falls back to no
    // device and its inputs are freed.
    QCOMPARE(ecu->preset, 0);
    QVERIFY(m.canObjects(14).isEmpty());
}

void TstPresetModel::valuesOfAnotherDeviceStayOutOfItsRecord()
{
    // The Jeep shifter shares the BMW F shifter's message but offers no
    // backlight: a backlight value kept from the BMW stays for its editor only.
    CatalogueFixture d(byName(QStringLiteral("VW DQ250")));
    PresetModel m(d.gearbox, d);
    QVERIFY(m.choose(PRESET_SHIFTER, QStringLiteral("BMW F shifter")));
    PresetCategoryConf *shifter = m.category(PRESET_SHIFTER);
    shifter->saveParamSelection(50, QStringLiteral("Backlight frame intensity"));
    // Encodes the model anew on each call, so it shows what a save would write at that moment. The
    // value 0xdead marks a record that did not parse; it lies far above the largest intensity,
    // 1024, and cannot be mistaken for one.
    const auto intensity = [&m] {
        CanEntityBmwFShifterData record;
        return record.ParseFromString(m.encode().canbus(0).entityhandler(0).config()) ? record.parambacklightintensity()
                                                                                       : 0xdead;
    };
    QCOMPARE(intensity(), 512);
    QVERIFY(m.choose(PRESET_SHIFTER, QStringLiteral("Jeep Grand Cherokee WK2")));
    QCOMPARE(m.encode().canbus(0).entityhandler(0).type(), 70);
    // The field exists in the shared message but is not written for this device, so it reads as
    // the default 0. The kept 512 is untouched, which is why it returns with the BMW at the end.
    QCOMPARE(intensity(), 0);
    QCOMPARE(shifter->paramSelections.value(QStringLiteral("parambacklightintensity")), QVariant(512));
    QVERIFY(m.choose(PRESET_SHIFTER, QStringLiteral("BMW F shifter")));
    QCOMPARE(intensity(), 512);
}

// Puts two devices on each bus, checks where every record lands, and then requires a second model
// to restore the choices and produce identical bytes.
void TstPresetModel::allCategoriesOnBothBusesSurviveARoundTrip()
{
    CatalogueFixture d(byName(QStringLiteral("VW DQ250")));
    PresetModel m(d.gearbox, d);
    QVERIFY(m.choose(PRESET_SHIFTER, QStringLiteral("BMW F shifter"), 2));
    QVERIFY(m.choose(PRESET_PADDLES, QStringLiteral("Vag paddles"), 1));
    QVERIFY(m.choose(PRESET_DASHBOARD, QStringLiteral("Vag"), 1));
    QVERIFY(m.choose(PRESET_ECU, QStringLiteral("BMW F80 M4"), 2));
    m.category(PRESET_SHIFTER)->saveParamSelection(75, QStringLiteral("Backlight frame intensity"));
    m.category(PRESET_SHIFTER)->saveParamSelection(2, QStringLiteral("Enable backlight frame"));
    m.category(PRESET_PADDLES)->saveParamSelection(2, QStringLiteral("Swap up-shift down-shift"));
    m.category(PRESET_DASHBOARD)->saveParamSelection(QStringLiteral("SixGear"), QStringLiteral("Mode"));
    m.category(PRESET_ECU)->saveParamSelection(2, QStringLiteral("Override gear pos. with N"));
    // A value kept for another device of the category never reaches this one's record.
    m.category(PRESET_PADDLES)->paramSelections.insert(QStringLiteral("parambacklightintensity"), 512);

    const ConfigData first = m.encode();
    QCOMPARE(first.canbus(0).entitiescount(), 2);
    QCOMPARE(first.canbus(1).entitiescount(), 2);
    // Entity ids run on across both buses in category order and do not restart per bus. The
    // shifter on bus 2 takes 1, so the first record on bus 1 has 2.
    QCOMPARE(first.canbus(0).entityhandler(0).entityid(), 2); // paddles
    QCOMPARE(first.canbus(0).entityhandler(0).type(), 48);
    QCOMPARE(first.canbus(0).entityhandler(1).entityid(), 3); // dashboard
    QCOMPARE(first.canbus(1).entityhandler(0).entityid(), 1); // shifter
    QCOMPARE(first.canbus(1).entityhandler(1).entityid(), 4); // engine controller
    QCOMPARE(first.canbus(1).entityhandler(1).type(), 26);
    // The count is the highest id plus one, because it also covers the unused id 0.
    QCOMPARE(int(first.canobjectcount()), m.container->getHighestCanObjectId() + 1);

    CanEntityVagPaddlesData paddles;
    QVERIFY(paddles.ParseFromString(first.canbus(0).entityhandler(0).config()));
    const IoGuiIF *up = m.driverInputs->getInputByFunction(DiofHack::inPaddleUpShift);
    QVERIFY(up);
    // The record refers to an input by its CAN object id, so the number in the field must be that
    // of the input bound to the function.
    QCOMPARE(int(paddles.inpaddleupshift()), PresetIo::canObjectIdOf(static_cast<const Io *>(up)));
    QVERIFY(paddles.paramswapupshiftdownshift());
    CanEntityVagDashData dash;
    QVERIFY(dash.ParseFromString(first.canbus(0).entityhandler(1).config()));
    QCOMPARE(int(dash.dashmode()), 1);
    CanEntityBmwF80getragDctData f80;
    QVERIFY(f80.ParseFromString(first.canbus(1).entityhandler(1).config()));
    QVERIFY(f80.paramalwaysn());
    // The dashboard and the engine controller share the current gear output.
    QCOMPARE(f80.outcurrentgear(), dash.outcurrentgear());

    // A fresh model restores every choice, bus and value, and writes the same bytes.
    PresetModel fresh(d.gearbox, d);
    // Two spies per category, attached before decoding, show that a load announces each device and
    // each bus exactly once, also for the categories on bus 1.
    QList<QSignalSpy *> spies;
    for (PresetCategoryConf *c : fresh.presets->categories) {
        spies << new QSignalSpy(c, &PresetCategoryConf::presetChanged)
              << new QSignalSpy(c, &PresetCategoryConf::canbusChanged);
    }
    fresh.decode(first);
    for (PresetCategory_e c : {PRESET_SHIFTER, PRESET_PADDLES, PRESET_DASHBOARD, PRESET_ECU}) {
        QCOMPARE(fresh.category(c)->chosenDevice(), m.category(c)->chosenDevice());
        QCOMPARE(fresh.category(c)->canbus, m.category(c)->canbus);
    }
    for (QSignalSpy *spy : spies)
        QCOMPARE(spy->count(), 1);
    qDeleteAll(spies);
    // 75 percent of 1024 is 768, so the value comes back in stored form and is not scaled a second
    // time.
    QCOMPARE(fresh.category(PRESET_SHIFTER)->paramSelections.value(QStringLiteral("parambacklightintensity")).toInt(), 768);
    QCOMPARE(fresh.category(PRESET_DASHBOARD)->paramSelections.value(QStringLiteral("dashmode")), QVariant(1));
    QCOMPARE(fresh.driverInputs->getInputByFunction(DiofHack::inPaddleUpShift)->getAlias(),
             QStringLiteral("Vag paddles_UPshift paddle"));
    const ConfigData second = fresh.encode();
    QCOMPARE(second.SerializeAsString(), first.SerializeAsString());
}

void TstPresetModel::sharedOutputKeepsItsNameAcrossARoundTrip()
{
    // Chosen against the reading order (bus 2 first): the engine controller,
    // chosen last, names the shared temperature output; reading the file
    // meets it first.
    CatalogueFixture d(byName(QStringLiteral("VW DQ250")));
    PresetModel m(d.gearbox, d);
    QVERIFY(m.choose(PRESET_DASHBOARD, QStringLiteral("BMW F80"), 2));
    QVERIFY(m.choose(PRESET_ECU, QStringLiteral("Haltech v2"), 1));
    // Goes from function 135 to its output entry and from there to the IO. The entry's ioId is a
    // key of the container, which is a different number from the CAN object id; null is returned
    // when either step finds nothing.
    auto sharedTemperature = [](const PresetModel &model) -> Io * {
        const PresetDriverOutputInfo *info = model.presetOutputs->outputsByFunction.value(135, nullptr);
        return info ? model.container->ios.value(info->ioId, nullptr) : nullptr;
    };
    Io *temperature = sharedTemperature(m);
    QVERIFY(temperature);
    QCOMPARE(temperature->getAlias(), QStringLiteral("Haltech IOB AVI 2 (Temperature)"));
    const ConfigData first = m.encode();

    PresetModel fresh(d.gearbox, d);
    fresh.decode(first);
    Io *read = sharedTemperature(fresh);
    QVERIFY(read);
    // The dashboard is read last here. If reading renamed outputs as choosing does, this name
    // would be the dashboard's; it has to be the name saved with the output.
    QCOMPARE(read->getAlias(), QStringLiteral("Haltech IOB AVI 2 (Temperature)"));
    QCOMPARE(fresh.encode().SerializeAsString(), first.SerializeAsString());
}

// Builds the shared input by editing the encoded data, since choosing devices gives each one
// inputs of its own. It then replaces one of the two users and checks that only that user's
// function leaves the input.
void TstPresetModel::inputOfTwoDevicesStaysWhileOneUsesIt()
{
    // A file whose engine controller reads its torque from the shifter's
    // neutral input: one CAN object input bound to two devices' functions.
    CatalogueFixture d(byName(QStringLiteral("ZF 8HP")));
    PresetModel m(d.gearbox, d);
    QVERIFY(m.choose(PRESET_SHIFTER, QStringLiteral("Toyota Supra MK5")));
    QVERIFY(m.choose(PRESET_ECU, QStringLiteral("Bosch Med 7.1.1")));
    const int neutral =
        PresetIo::canObjectIdOf(static_cast<const Io *>(m.driverInputs->getInputByFunction(DiofHack::inShifterNeutral)));
    QVERIFY(neutral > 0);
    ConfigData file = m.encode();
    const CanEntityDesc *bosch = m.category(PRESET_ECU)->chosenDevice();
    bool rebound = false;
    // The record is looked up by entity type on both buses, so the test does not depend on its
    // position; rebound proves that it was found.
    for (Canbus &bus : *file.mutable_canbus()) {
        for (CanbusEntityHandler &record : *bus.mutable_entityhandler()) {
            if (int(record.type()) != bosch->entityType)
                continue;
            // The message is created through its meta type id because the class is known only at
            // run time. It belongs to the caller and must go back through destroy with the same
            // id.
            google::protobuf::Message *message = CanEntityMetaTypes::create(bosch->configMetaTypeId);
            QVERIFY(message && message->ParseFromString(record.config()));
            HF::writeToField(message, QStringLiteral("intorque"), QVariant(neutral));
            record.set_config(message->SerializeAsString());
            CanEntityMetaTypes::destroy(bosch->configMetaTypeId, message);
            rebound = true;
        }
    }
    QVERIFY(rebound);
    PresetModel opened(d.gearbox, d);
    opened.decode(file);
    const IoGuiIF *shared = opened.driverInputs->getInputByFunction(DiofHack::inEngineTorque);
    QVERIFY(shared);
    QCOMPARE(opened.driverInputs->getInputByFunction(DiofHack::inShifterNeutral), shared);

    // Another shifter: its neutral is an input of its own, and the engine
    // controller keeps the torque input it had.
    QVERIFY(opened.choose(PRESET_SHIFTER, QStringLiteral("Porsche shifter")));
    const IoGuiIF *torque = opened.driverInputs->getInputByFunction(DiofHack::inEngineTorque);
    QCOMPARE(torque, shared);
    // The input itself stays, but it must have lost the neutral function, or the old shifter's
    // binding would compete with the new one's.
    QCOMPARE(torque->function_getAll(), (QList<int>{DiofHack::inEngineTorque}));
    const IoGuiIF *ownNeutral = opened.driverInputs->getInputByFunction(DiofHack::inShifterNeutral);
    QVERIFY(ownNeutral && ownNeutral != torque);

    // Saved and opened again: each function on the input it was on.
    const ConfigData saved = opened.encode();
    PresetModel again(d.gearbox, d);
    again.decode(saved);
    for (int function : {int(DiofHack::inEngineTorque), int(DiofHack::inShifterNeutral)}) {
        // The two models own different objects, so names and function lists are compared instead
        // of pointers.
        const IoGuiIF *was = opened.driverInputs->getInputByFunction(function);
        const IoGuiIF *is = again.driverInputs->getInputByFunction(function);
        QVERIFY2(is, qPrintable(QString::number(function)));
        QCOMPARE(is->getAlias(), was->getAlias());
        QCOMPARE(is->function_getAll(), was->function_getAll());
    }
    QCOMPARE(again.encode().SerializeAsString(), saved.SerializeAsString());
}

void TstPresetModel::deletedIoLeavesItsIdToNoOtherIo_data()
{
    QTest::addColumn<int>("function");
    QTest::addColumn<int>("direction");
    QTest::newRow("input") << int(DiofHack::inEngineRpm) << int(IO_DIRECTION_INPUT);
    QTest::newRow("output") << 135 << int(IO_DIRECTION_OUTPUT); // transmission temperature
}

void TstPresetModel::deletedIoLeavesItsIdToNoOtherIo()
{
    // The user deletes a device's CAN object IO, then adds one of their own,
    // which takes the lowest free CAN object id: the deleted one's.
    QFETCH(int, function);
    QFETCH(int, direction);
    CatalogueFixture d(byName(QStringLiteral("VW DQ250")));
    PresetModel m(d.gearbox, d);
    QVERIFY(m.choose(PRESET_ECU, QStringLiteral("Haltech v2")));
    // Finds the device's IO for the row's function: inputs through the binding, outputs through
    // the entry in outputsByFunction. It takes the model as an argument so that the same lookup
    // serves the reopened one.
    auto deviceIo = [function, direction](const PresetModel &model) -> const Io * {
        if (direction == IO_DIRECTION_INPUT)
            return static_cast<const Io *>(model.driverInputs->getInputByFunction(function));
        const PresetDriverOutputInfo *info = model.presetOutputs->outputsByFunction.value(function, nullptr);
        return info ? model.container->ios.value(info->ioId, nullptr) : nullptr;
    };
    const Io *device = deviceIo(m);
    QVERIFY(device);
    // The id has to be read while the IO still exists. Removal goes by container key, which is
    // found from the pointer on the next line.
    const int freed = PresetIo::canObjectIdOf(device);
    m.container->removeIo(m.container->ios.key(const_cast<Io *>(device)));
    Io *own = m.container->ios.value(m.container->addCanObjectIo(IO_direction_e(direction)), nullptr);
    QVERIFY(own);
    // The rest of the test depends on this reuse. If the device's record still named the freed id
    // when saved, that id would now point to the user's IO and a load would bind it to the device.
    QCOMPARE(PresetIo::canObjectIdOf(own), freed);
    const QString ownAlias = own->getAlias();

    // Saved and opened again: the user's IO is theirs alone, the device has
    // an IO of its own for the function again.
    PresetModel again(d.gearbox, d);
    again.decode(m.encode());
    const Io *reopenedDevice = deviceIo(again);
    QVERIFY(reopenedDevice);
    QVERIFY2(reopenedDevice->getAlias() != ownAlias, qPrintable(ownAlias));
    for (const Io *io : again.container->ios) {
        if (io->getAlias() == ownAlias)
            QVERIFY2(io->function_getAll().isEmpty(), qPrintable(ownAlias));
    }
}

// The first column picks the branch that alters the data; the second is a part of the message that
// decoding must log for it.
void TstPresetModel::damagedRecordsLoadTheRest_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("logged");
    QTest::newRow("unknown entity type") << "type 4" << "unknown entity type 4";
    QTest::newRow("settings that do not parse") << "garbage" << "do not parse";
    QTest::newRow("id of an output where an input belongs") << "output id" << "not found";
    QTest::newRow("id of nothing") << "id 99" << "Can object with id 99 not found";
    QTest::newRow("second record of a category") << "twice" << "is kept as it is";
}

void TstPresetModel::damagedRecordsLoadTheRest()
{
    QFETCH(QString, damage);
    QFETCH(QString, logged);

    CatalogueFixture d(byName(QStringLiteral("VW DQ250")));
    PresetModel m(d.gearbox, d);
    const bool twice = damage == QLatin1String("twice");
    QVERIFY(m.choose(PRESET_PADDLES, QStringLiteral("Vag paddles"), 1));
    QVERIFY(m.choose(PRESET_DASHBOARD, QStringLiteral("Vag"), 2));
    // Twice: an engine controller on bus 1 whose IOs are in the file, then an
    // Emtron record on bus 2 that wins and gets new inputs.
    QVERIFY(m.choose(PRESET_ECU, twice ? QStringLiteral("Bosch EDC 16 C1/31/35") : QStringLiteral("Emtron"),
                     twice ? 1 : 2));
    m.category(PRESET_PADDLES)->saveParamSelection(2, QStringLiteral("Swap up-shift down-shift"));
    ConfigData config = m.encode();
    CanbusEntityHandler *paddles = config.mutable_canbus(0)->mutable_entityhandler(0);
    // Confirms that the first record on bus 1 is the paddles' before it is altered.
    QCOMPARE(paddles->type(), 48);

    if (damage == QLatin1String("type 4")) {
        // Only the list of records grows; entitiescount keeps its old value. The reader has to go
        // by the list itself to come across this record.
        CanbusEntityHandler *unknown = config.mutable_canbus(0)->add_entityhandler();
        unknown->set_type(4);
        unknown->set_config(std::string("\x08\x01", 2));
    } else if (damage == QLatin1String("garbage")) {
        // The length is given because the bytes include a zero, at which a plain literal would
        // end.
        paddles->set_config(std::string("\x08\x00\xff\xff", 4)); // one field, then a broken tag
    } else if (damage == QLatin1String("output id") || damage == QLatin1String("id 99")) {
        CanEntityVagPaddlesData p;
        QVERIFY(p.ParseFromString(paddles->config()));
        CanEntityVagDashData dash;
        QVERIFY(dash.ParseFromString(config.canbus(1).entityhandler(0).config()));
        // 99 is beyond every id in this small configuration, while the dashboard's id exists but
        // belongs to an output. Both must be refused for an input field.
        p.set_inpaddleupshift(damage == QLatin1String("id 99") ? 99 : dash.outcurrentgear());
        paddles->set_config(p.SerializeAsString());
    }
    // Twice: the Bosch record's own IOs, which stay with it.
    const int boschInputs = twice ? m.canObjects(14).size() - 2 : 0;
    // The Bosch has 6 outputs, of which 2 are the dashboard's own, so 4 are added to the total.
    const int boschOutputs = twice ? 4 : 0;
    if (twice) {
        QCOMPARE(m.canObjects(107).size(), 6); // two of them shared with the dashboard
        // The record has a type but no settings. It therefore names no inputs, and the reader must
        // make all five.
        CanbusEntityHandler *emtron = config.mutable_canbus(1)->add_entityhandler();
        emtron->set_type(34);
    }
    // Paddles 2 and Emtron 5 make 7. In the row with two engine controllers the Bosch's 4 inputs
    // are added, which makes 11.
    const int expectedInputs = 2 + 5 + boschInputs;

    MessageLog log;
    PresetModel fresh(d.gearbox, d);
    fresh.decode(config);
    QVERIFY2(log.contains(logged), qPrintable(log.lines.join(QLatin1Char('\n'))));

    // The rest of the configuration is there.
    QCOMPARE(fresh.category(PRESET_PADDLES)->chosenDevice()->name, QStringLiteral("Vag paddles"));
    QCOMPARE(fresh.category(PRESET_ECU)->chosenDevice()->name, QStringLiteral("Emtron"));
    QCOMPARE(fresh.category(PRESET_ECU)->canbus, 2);
    QCOMPARE(fresh.category(PRESET_DASHBOARD)->chosenDevice()->name, QStringLiteral("Vag"));
    QCOMPARE(fresh.canObjects(14).size(), expectedInputs);
    QCOMPARE(fresh.canObjects(107).size(), 2 + boschOutputs);
    for (const auto &entry : fresh.category(PRESET_PADDLES)->canObjectInputs)
        QVERIFY(entry > 0);
    QVERIFY(fresh.driverInputs->getInputByFunction(DiofHack::inPaddleUpShift));
    // In the row with an output's id, this shows that the function was given a real input and not
    // bound to that output.
    QCOMPARE(fresh.driverInputs->getInputByFunction(DiofHack::inPaddleUpShift)->getTypeId(), 14);

    // Saving again writes a sound record: ids of the right kind, no id 0.
    const ConfigData saved = fresh.encode();
    CanEntityVagPaddlesData p;
    QVERIFY(p.ParseFromString(saved.canbus(0).entityhandler(0).config()));
    // The lookup asks for the id and for type 14 together, so an id that belongs to an output
    // would not be found.
    const Io *upInput = PresetIo::canObjectIo(fresh.container.get(), int(p.inpaddleupshift()), 14);
    QCOMPARE(upInput, static_cast<const Io *>(fresh.driverInputs->getInputByFunction(DiofHack::inPaddleUpShift)));
    QVERIFY(p.inpaddledownshift() > 0);
    // Paddles, dashboard and Emtron make 3. The earlier Bosch record is written back as a fourth,
    // whereas the record of unknown type is not.
    QCOMPARE(saved.canbus(0).entitiescount() + saved.canbus(1).entitiescount(), twice ? 4 : 3);
}

// The .moc include that follows is needed because the Q_OBJECT class is defined in a source file
// and not in a header.
QTEST_MAIN(TstPresetModel)
#include "tst_presetmodel.moc"
