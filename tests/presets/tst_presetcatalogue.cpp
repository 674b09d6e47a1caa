// The CAN device catalogue: categories, devices in display-name order with
// their codes, entity types and messages, the ties to the message classes,
// and what each gearbox family keeps of it, with the exact error log.

#include "PresetFixture.h"

#include "dictionaries/canentities/CanEntityFactories.h"

#include "dictionaries/MetaTypes.h"
#include "dictionaries/canentities/CanEntityMetaTypes.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Expected values for one catalogue device. devicesInDisplayOrder checks the identity fields
// against the model built for a gearbox and the object counts against a fresh result of the
// factory, because the gearbox may have removed objects from its own copy.
struct DeviceRow {
    PresetCategory_e category;
    // Position in the user's option list, counted from 1 within each category, since option 0 is
    // taken by "[None]". A new device in the middle of a category shifts the number of every row
    // after it in that category.
    int option;
    const char *name;
    // Compared with guiParamCode. It need not be unique: "fueltech" stands for two ECUs, and "mk5"
    // appears under shifters, paddles and ECUs.
    const char *code;
    // Unlike the code, this number is unique across all categories, and getEntityHandlerWithType
    // finds a device by it alone.
    int entityType;
    // Class name of the protobuf message that stores the device's configuration. Several devices
    // may share one, for example CanEntityHolleyData for the four Holley rows.
    const char *message;
    int fromDevice; // CAN objects as built, before any gearbox prunes them
    int toDevice;
    // Number of editable parameters. It is checked on the gearbox's own device, not on a fresh
    // one, so pruning must leave parameters alone.
    int params;
    // Builds a new description on each call and hands ownership to the caller, which is why the
    // tests wrap each result in a unique_ptr.
    CanEntityDesc *(*factory)();
};

// Every device, category by category, in the order the user sees them.
const DeviceRow kDevices[] = {
    { PRESET_SHIFTER, 1, "BMW E shifter", "bmwem", 27, "CanEntityBmwEShifterMData", 7, 2, 1, CanEntityDesc_get_Shifter_EM },
    { PRESET_SHIFTER, 2, "BMW E92 M3 shifter (beta)", "bmwe", 6, "CanEntityBmwEShifterData", 7, 2, 1, CanEntityDesc_Get_Shifter_BmwE },
    { PRESET_SHIFTER, 3, "BMW F shifter", "bmwf", 1, "CanEntityBmwFShifterData", 7, 2, 3, CanEntityDesc_Get_Shifter_F },
    { PRESET_SHIFTER, 4, "BMW F shifter M", "bmwfseriesm", 14, "CanEntityBmwFShifterMData", 7, 2, 3, CanEntityDesc_Get_Shifter_BmwFSeriesM },
    { PRESET_SHIFTER, 5, "BMW G shifter", "bmwg", 62, "CanEntityBmwFShifterData", 7, 2, 3, CanEntityDesc_Get_Shifter_BMW_G },
    { PRESET_SHIFTER, 6, "Blink marine", "blink", 41, "CanEntityBlinkmarineKeypadSimpleData", 5, 2, 12, CanEntityDesc_Get_Blinkmarine },
    { PRESET_SHIFTER, 7, "Jeep Grand Cherokee WK2", "cherokee", 70, "CanEntityBmwFShifterData", 7, 2, 1, CanEntityDesc_Get_Shifter_Jeep_Cherokee },
    { PRESET_SHIFTER, 8, "Porsche shifter", "porshe", 15, "CanEntityPorscheShifterData", 7, 2, 1, CanEntityDesc_Get_Shifter_Porsche },
    { PRESET_SHIFTER, 9, "Porsche shifter 997", "porsche997", 57, "CanEntityPorscheShifterData", 7, 2, 1, CanEntityDesc_Get_Shifter_Porsche_997 },
    { PRESET_SHIFTER, 10, "Toyota Supra MK5", "mk5", 51, "CanEntityBmwFShifterData", 7, 2, 3, CanEntityDesc_Get_Shifter_Mk5 },
    { PRESET_SHIFTER, 11, "VAG MQB shifter", "vagmqb", 36, "CanEntityVagShifterData", 7, 2, 1, CanEntityDesc_Get_Shifter_Mqb_Vag },
    { PRESET_SHIFTER, 12, "VAG shifter", "vag", 3, "CanEntityVagShifterData", 7, 2, 1, CanEntityDesc_Get_Shifter_Vag },
    { PRESET_PADDLES, 1, "BMW F20 paddles", "f20", 54, "CanEntityGenericPaddlesData", 2, 0, 1, CanEntityDesc_Get_Paddles_F20 },
    { PRESET_PADDLES, 2, "Porsche 997 paddles", "porshe997", 59, "CanEntityPorschePaddlesData", 2, 0, 1, CanEntityDesc_Get_Paddles_Porsche_997 },
    { PRESET_PADDLES, 3, "Porsche paddles", "porshe", 16, "CanEntityPorschePaddlesData", 2, 0, 1, CanEntityDesc_Get_Paddles_Porsche },
    { PRESET_PADDLES, 4, "Toyota Supra MK5 paddles", "mk5", 50, "CanEntityGenericPaddlesData", 2, 0, 1, CanEntityDesc_Get_Paddles_Mk5 },
    { PRESET_PADDLES, 5, "Vag paddles", "vagpaddles", 48, "CanEntityVagPaddlesData", 2, 0, 1, CanEntityDesc_Get_Paddles_Vag },
    { PRESET_DASHBOARD, 1, "BMW E46 (beta)", "bmwe46", 10, "CanEntityBmwE46DashData", 0, 2, 0, CanEntityDesc_Get_Dash_BmwE46 },
    { PRESET_DASHBOARD, 2, "BMW E46 M3 (beta)", "bmwe46m3", 11, "CanEntityBmwE46M3DashData", 0, 2, 0, CanEntityDesc_Get_Dash_BmwE46m3 },
    { PRESET_DASHBOARD, 3, "BMW E9x", "bmwe9x", 8, "CanEntityBmwE9xDashData", 0, 3, 0, CanEntityDesc_Get_Dash_BmwE9x },
    { PRESET_DASHBOARD, 4, "BMW F10", "bmwf10", 31, "CanEntityBmwF10zf8hpDashData", 0, 11, 0, CanEntityDesc_Get_Dash_BmwF10 },
    { PRESET_DASHBOARD, 5, "BMW F10 PT_CAN New", "bmwf10ptcan", 61, "CanEntityBmwF80ptcanData", 0, 11, 0, CanEntityDesc_Get_Dash_BmwF10_PT_CAN },
    { PRESET_DASHBOARD, 6, "BMW F20 DCT PT_CAN", "bmwf20dctptcan", 65, "CanEntityBmwF80ptcanData", 0, 11, 0, CanEntityDesc_Get_Dash_BmwF20DCT_PT_CAN },
    { PRESET_DASHBOARD, 7, "BMW F80", "bmwf80", 37, "CanEntityBmwF80DashData", 0, 11, 1, CanEntityDesc_Get_Dash_BmwF80 },
    { PRESET_DASHBOARD, 8, "BMW F80 PT_CAN", "bmwf80ptcan", 60, "CanEntityBmwF80ptcanData", 0, 11, 1, CanEntityDesc_Get_Dash_BmwF80_PT_CAN },
    { PRESET_DASHBOARD, 9, "ControlStategy Display", "Display", 9, "CanEntityControlStrategyGcuDisplayData", 0, 4, 0, CanEntityDesc_Get_Dash_ControlStrategy },
    { PRESET_DASHBOARD, 10, "EcuMaster Gear Indicator", "ECM Gear", 44, "CanEntityEcuMasterGearDisplayData", 0, 2, 0, CanEntityDesc_Get_Dash_EcmGearDisplay },
    { PRESET_DASHBOARD, 11, "Lamborghini Gallato", "lamborghini", 45, "CanEntityLamborghiniGallardo2004DashData", 0, 10, 0, CanEntityDesc_Get_Dash_LamborghiniGallardo },
    { PRESET_DASHBOARD, 12, "Toyota Supra MK5", "bmwf10", 53, "CanEntityBmwF10zf8hpDashData", 0, 11, 0, CanEntityDesc_Get_Dash_Mk5 },
    { PRESET_DASHBOARD, 13, "Vag", "vag", 47, "CanEntityVagDashData", 0, 2, 1, CanEntityDesc_Get_Dash_Vag },
    { PRESET_ECU, 1, "AEM Infinity", "AemInfinity", 32, "CanEntityAemInfinityEcuData", 13, 0, 0, CanEntityDesc_Get_Ecu_AemInfinity },
    { PRESET_ECU, 2, "BMW E60 M5", "bmwe60m5", 63, "CanEntityBmwE92M3EcuData", 5, 14, 0, CanEntityDesc_Get_Ecu_BmwE60_m5 },
    { PRESET_ECU, 3, "BMW E89 (Siemens MSD 81 ECU)", "bmwe89", 74, "CanEntityBmwE92M3EcuData", 5, 14, 0, CanEntityDesc_Get_Ecu_BmwE89 },
    { PRESET_ECU, 4, "BMW E92 M3", "bmwe92m3", 35, "CanEntityBmwE92M3EcuData", 5, 14, 0, CanEntityDesc_Get_Ecu_BmwE92_m3 },
    { PRESET_ECU, 5, "BMW E92 M3 DCT", "bmwe92m3dct", 56, "CanEntityBmwE92M3EcuData", 5, 14, 0, CanEntityDesc_Get_Ecu_BmwE92_dct },
    { PRESET_ECU, 6, "BMW F10 PT_CAN2", "bmwf10", 25, "CanEntityBmwF10zf8hpData", 5, 14, 0, CanEntityDesc_Get_Ecu_BmwF10_8hp },
    { PRESET_ECU, 7, "BMW F20 PT_CAN2", "bmwf20ptcan", 64, "CanEntityBmwF80getragDctData", 6, 11, 0, CanEntityDesc_Get_Ecu_BmwF20_PT_CAN2 },
    { PRESET_ECU, 8, "BMW F80 M4", "bmwf80", 26, "CanEntityBmwF80getragDctData", 6, 11, 1, CanEntityDesc_Get_Ecu_BmwF80_Dct },
    { PRESET_ECU, 9, "Bmw Ms43", "ms43", 22, "CanbusEntityBmwMxxDmeData", 4, 6, 0, CanEntityDesc_Get_Ecu_Ms43 },
    { PRESET_ECU, 10, "Bosch EDC 16 C1/31/35", "bmwMxx", 7, "CanbusEntityBmwMxxDmeData", 4, 6, 0, CanEntityDesc_Get_Ecu_BmwMxx },
    { PRESET_ECU, 11, "Bosch EDC 17 (VW MQB)", "vagMqb", 30, "CanEntityVagMqbConfigData", 5, 10, 0, CanEntityDesc_Get_Ecu_Vag_Mqb },
    { PRESET_ECU, 12, "Bosch MED 9.1 (VW)", "vagMed9", 18, "CanEntityVagMed9Data", 5, 10, 0, CanEntityDesc_Get_Ecu_Vag_Med9 },
    { PRESET_ECU, 13, "Bosch Med 7.1.1", "boschmed711", 75, "CanEntityVagMqbConfigData", 5, 10, 0, CanEntityDesc_Get_Ecu_Bosch_MED711 },
    { PRESET_ECU, 14, "Corvette", "corvette", 66, "CanEntityBmwF80ptcanData", 0, 11, 0, CanEntityDesc_Get_Ecu_Corvette },
    { PRESET_ECU, 15, "Ecumaster EMU Black", "emuBlack", 2, "CanEntityEmuBlackData", 13, 8, 2, CanEntityDesc_Get_Ecu_EcuMasterBlack },
    { PRESET_ECU, 16, "Emtron", "Emtron", 34, "CanEntityEmtronData", 5, 0, 0, CanEntityDesc_Get_Ecu_Emtron },
    { PRESET_ECU, 17, "Ford Falcon", "fordfalcon", 29, "CanbusEntityFordFalconData", 5, 11, 0, CanEntityDesc_Get_Ecu_FordFalcon },
    { PRESET_ECU, 18, "Fueltech 450/550/600", "fueltech", 21, "CanEntityFueltechData", 13, 0, 0, CanEntityDesc_Get_Ecu_Fueltech },
    { PRESET_ECU, 19, "Fueltech 500", "fueltech", 23, "CanEntityFueltechData", 12, 0, 0, CanEntityDesc_Get_Ecu_Fueltech500 },
    { PRESET_ECU, 20, "GM LS E38", "lse38", 28, "CanbusEntityLsE38PCMData", 5, 11, 0, CanEntityDesc_Get_Ecu_LsE38 },
    { PRESET_ECU, 21, "Haltech v2", "haltechv2", 5, "CanEntityHaltechv2Data", 8, 5, 1, CanEntityDesc_Get_Ecu_Haltechv2 },
    { PRESET_ECU, 22, "Holley Dominator", "holleydomin", 42, "CanEntityHolleyData", 6, 0, 0, CanEntityDesc_Ecu_Holley_Dominator },
    { PRESET_ECU, 23, "Holley HP", "holleyhp", 55, "CanEntityHolleyData", 6, 0, 0, CanEntityDesc_Ecu_Holley_HP },
    { PRESET_ECU, 24, "Holley Sniper", "holleysniper", 43, "CanEntityHolleyData", 6, 0, 0, CanEntityDesc_Ecu_Holley_Sniper },
    { PRESET_ECU, 25, "Holley Terminator X Max", "holleyterm", 38, "CanEntityHolleyData", 6, 0, 0, CanEntityDesc_Ecu_Holley },
    { PRESET_ECU, 26, "Lamborghini Gallardo", "lamborghini", 46, "CanEntityLamborghiniGallardo2004EcuData", 5, 9, 0, CanEntityDesc_Get_Ecu_LamborghiniGallardo },
    { PRESET_ECU, 27, "MaxxECU", "maxxEcu", 13, "CanEntityMaxxEcuData", 11, 13, 0, CanEntityDesc_Get_Maxx_Ecu },
    { PRESET_ECU, 28, "Mercedes-Benz W210", "mercedesw210", 40, "CanEntityMercedesBenzW210Data", 5, 11, 0, CanEntityDesc_Get_Ecu_MercedesW210 },
    { PRESET_ECU, 29, "MoTeC", "Motec", 33, "CanEntityMotecData", 6, 0, 0, CanEntityDesc_Get_Ecu_Motec },
    { PRESET_ECU, 30, "MoTeC M1 ProDrag", "Motecm1", 69, "CanEntityMoTeCM1ProDragData", 10, 22, 2, CanEntityDesc_Get_Ecu_Motec_M1_ProDrag },
    { PRESET_ECU, 31, "Nissan 350z", "nissan350z", 39, "CanEntityNissan350zData", 5, 11, 0, CanEntityDesc_Get_Ecu_Nissan350z },
    { PRESET_ECU, 32, "Nissan 370z", "nissan370z", 24, "CanEntityNissan370zData", 5, 10, 0, CanEntityDesc_Get_Ecu_Nissan370z },
    { PRESET_ECU, 33, "Porsche 911 991.2", "porsche", 17, "CanEntityPorscheEcuData", 7, 13, 3, CanEntityDesc_Get_Ecu_Porsche },
    { PRESET_ECU, 34, "Porsche 991 GT3", "porsche_gt3", 49, "CanEntityPorscheEcuData", 7, 13, 3, CanEntityDesc_Get_Ecu_Porsche_GT3 },
    { PRESET_ECU, 35, "Porsche 997 turbo", "porsche997", 58, "CanEntityPorscheEcuData", 7, 13, 3, CanEntityDesc_Get_Ecu_Porsche_997_Turbo },
    { PRESET_ECU, 36, "SCS Delta", "scsdelta", 71, "CanEntityScsDeltaData", 6, 6, 0, CanEntityDesc_Get_Ecu_SCS_Delta },
    { PRESET_ECU, 37, "Siemens DME MSV70", "siemensdme", 72, "CanbusEntityBmwMxxDmeData", 4, 6, 0, CanEntityDesc_Get_Ecu_SiemensDME_MSV70 },
    { PRESET_ECU, 38, "Siemens Simos 18.1", "SiemensSimos", 73, "CanEntityVagMqbConfigData", 5, 10, 0, CanEntityDesc_Get_Ecu_Siemens_Simos },
    { PRESET_ECU, 39, "Toyota Supra MK5 PT_CAN2", "mk5", 52, "CanEntityBmwF10zf8hpData", 5, 14, 0, CanEntityDesc_Get_Ecu_Mk5_8hp },
};

// Object names that no field of their device's message carries.
const QSet<QString> kFieldless = {
    QStringLiteral("BMW E9x/outadaptationstatus"),
    QStringLiteral("Lamborghini Gallato/outnextgear"),
    QStringLiteral("Lamborghini Gallato/outoutputrpm"),
    QStringLiteral("Lamborghini Gallato/outcut"),
    QStringLiteral("Lamborghini Gallato/outblip"),
    QStringLiteral("Lamborghini Gallato/outnextgearrpm"),
    QStringLiteral("Lamborghini Gallato/outtakeupstatus"),
    QStringLiteral("Lamborghini Gallato/outgearratio"),
    QStringLiteral("Lamborghini Gallato/outtransmissiontemperature"),
    QStringLiteral("Lamborghini Gallato/outmode"),
};

// Names the driver family by the protobuf descriptor of its driver configuration. Gearboxes that
// share that message type get the same string, and so share one expected log file.
QString familyOf(const GearboxDescriptor *g)
{
    return QString::fromStdString(g->driverConfigDescriptor->name());
}

// Reads a whole file as UTF-8. When it cannot be opened, the result is a marker text with the path
// instead of an empty string, so a missing expected log fails the comparison and shows which file
// was looked for.
QString readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("<missing %1>").arg(path);
}

} // namespace

// Each test builds a CatalogueFixture for one gearbox, or calls the factories directly, and
// compares the result with the tables above. QtTest runs the private slots in the order they are
// declared. The catalogue is shared by all of them, while the log folder is new for each run of a
// test.
class TstPresetCatalogue : public QObject
{
    Q_OBJECT

private slots:
    // Called once, before any test or data function, so pruningPerGearbox_data can already walk
    // the catalogue.
    void initTestCase();
    // Called before every test function, and for a data-driven one before each of its rows.
    void init();
    void cleanupTestCase();

    void categoriesInRegistrationOrder();
    void devicesInDisplayOrder();
    void entityTypesAreUniqueAndMatchTheirMessages();
    void objectTotalsOfTheFactories();
    void namesReachTheirMessageFields();
    // QtTest pairs this with pruningPerGearbox through the _data suffix, so the two names must
    // change together.
    void pruningPerGearbox_data();
    void pruningPerGearbox();
    void rebuildStartsAFreshLog();
    void factoriesBuildIndependentDescriptions();
    void directionsSplitInputsAndOutputs();

private:
    // Exact, case-sensitive lookup; returns nullptr when no gearbox has that name.
    const GearboxDescriptor *byName(const QString &name) const;

    // Owned by the suite: filled in initTestCase and deleted in cleanupTestCase. Fixtures receive
    // plain pointers into it, so they must not outlive a test.
    QVector<GearboxDescriptor *> catalogue;
    // Temporary folder that receives the error log of the current test. Replacing or destroying
    // the object removes the folder from disk.
    QScopedPointer<QTemporaryDir> base;
};

// The catalogue is built once and reused, since the tests only take const descriptors from it.
void TstPresetCatalogue::initTestCase()
{
    registerSuiteMetaTypes();
    catalogue = buildGearboxCatalogue();
}

// Gives each test an empty log folder. The new directory is created before reset() deletes the old
// one, and the log is redirected straight afterwards, before a fixture can write to it.
void TstPresetCatalogue::init()
{
    base.reset(new QTemporaryDir());
    QVERIFY(base->isValid());
    setErrorLogBaseFolder(base->path());
}

// Redirects the log while the last temporary folder still exists, as that folder goes away only
// when base is destroyed with the test object. The descriptors go last, when no fixture is using
// them any more.
void TstPresetCatalogue::cleanupTestCase()
{
    setErrorLogBaseFolder(QString());
    qDeleteAll(catalogue);
}

const GearboxDescriptor *TstPresetCatalogue::byName(const QString &name) const
{
    // Iterating directly does not detach the vector, because the method is const. The first match
    // wins if a name occurs twice.
    for (const GearboxDescriptor *g : catalogue)
        if (g->name == name)
            return g;
    // pruningPerGearbox checks for this null. The tests with a fixed name pass the result straight
    // to the fixture, so those names have to match the catalogue exactly.
    return nullptr;
}

// Checks the categories as the catalogue stores them, with ECU before Dashboard. The table
// kDevices lists dashboards first, which does no harm because its rows are looked up by category
// and not by position.
void TstPresetCatalogue::categoriesInRegistrationOrder()
{
    CatalogueFixture f(byName(QStringLiteral("VW DQ250")));
    const QVector<PresetCategoryDesc *> &categories = f.presets()->categories;
    // Must come before the loop, which reads indices 0 to 3 with at().
    QCOMPARE(categories.size(), 4);
    const struct {
        PresetCategory_e value;
        const char *name;
        const char *key;
        // Devices in the category. The four numbers add up to 12 + 5 + 39 + 13 = 69, the total
        // that pruningPerGearbox expects for every gearbox.
        int devices;
    } expected[] = {
        { PRESET_SHIFTER, "Shifter", "presetShifter", 12 },
        { PRESET_PADDLES, "Paddles", "presetPaddles", 5 },
        { PRESET_ECU, "ECU", "presetEcu", 39 },
        { PRESET_DASHBOARD, "Dashboard", "presetDash", 13 },
    };
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(categories.at(i)->category, expected[i].value);
        QCOMPARE(categories.at(i)->name, QString::fromLatin1(expected[i].name));
        QCOMPARE(categories.at(i)->key, QString::fromLatin1(expected[i].key));
        QCOMPARE(categories.at(i)->entities.size(), expected[i].devices);
    }
}

// Walks kDevices once, checking each row from the user's side, through the option number and name
// in the model, and then from the factory's side, through the object counts. A final pass over the
// categories catches devices that have no row in the table.
void TstPresetCatalogue::devicesInDisplayOrder()
{
    CatalogueFixture f(byName(QStringLiteral("VW DQ250")));
    // Both containers are declared before the model that takes their addresses, so they are
    // destroyed after it.
    PresetInputContainer inputs(nullptr, nullptr, nullptr);
    PresetOutputContainer outputs(nullptr, nullptr, nullptr);
    PresetData model(nullptr, &inputs, &outputs, f.presets());
    // Rows met so far in each category. It gives the expected option number now and the expected
    // size of the option list at the end.
    QMap<PresetCategory_e, int> seen;
    for (const DeviceRow &row : kDevices) {
        const QString name = QString::fromUtf8(row.name);
        // value() yields a null pointer for a category the model lacks, which the next check turns
        // into a failure.
        PresetCategoryConf *conf = model.categories.value(row.category);
        QVERIFY(conf);
        // operator[] inserts 0 for a new category, so its first row must have option 1, the second
        // option 2, and so on. A gap or a swapped row in the table fails on the next line.
        ++seen[row.category];
        QCOMPARE(row.option, seen[row.category]); // the table is in display order itself
        QCOMPARE(conf->getOptionMap().value(row.option), name);
        // The option number alone must lead to both the shown name and the device, so the two maps
        // are checked against each other here.
        const CanEntityDesc *device = conf->presetOptions.value(row.option);
        QVERIFY2(device, row.name);
        QCOMPARE(device->name, name);
        QCOMPARE(device->guiParamCode, QString::fromUtf8(row.code));
        QCOMPARE(device->entityType, row.entityType);
        // Both sides are C strings, which QCOMPARE compares by content and not by address.
        QCOMPARE(QMetaType::typeName(device->configMetaTypeId), row.message);
        QCOMPARE(device->params.size(), row.params);
        // The counts are taken from a new, unpruned description. The device in the model may have
        // fewer objects: the Porsche 911 991.2, for example, loses inbrakepressure with this
        // gearbox.
        std::unique_ptr<CanEntityDesc> built(row.factory());
        QCOMPARE(built->name, name);
        QCOMPARE(built->getCanObjectInputs().size(), row.fromDevice);
        QCOMPARE(built->getCanObjectOutputs().size(), row.toDevice);
    }
    // Reverse check, from the model to the table. With 39 ECU rows the option list must hold 40
    // entries, the extra one being "[None]" at 0. A device registered without a row makes the list
    // longer than expected.
    for (PresetCategoryConf *conf : model.categories) {
        QCOMPARE(conf->getOptionMap().size(), seen.value(conf->categoryDesc->category) + 1);
        QCOMPARE(conf->getOptionMap().value(0), QStringLiteral("[None]"));
    }
}

// Entity types act as keys over the whole catalogue, so the set spans all categories. The test
// then compares the set with the full list of expected numbers and looks some of them up through
// the model.
void TstPresetCatalogue::entityTypesAreUniqueAndMatchTheirMessages()
{
    CatalogueFixture f(byName(QStringLiteral("ZF 8HP")));
    QSet<int> types;
    for (const PresetCategoryDesc *category : f.presets()->categories) {
        for (const CanEntityDesc *device : category->entities) {
            // Tested before inserting, since a set would swallow a duplicate silently. The message
            // names the second device that uses the number.
            QVERIFY2(!types.contains(device->entityType), qPrintable(device->name));
            types.insert(device->entityType);
            // The schema's own table of which message each entity type stores.
            QCOMPARE(QString::fromLatin1(QMetaType::typeName(device->configMetaTypeId)),
                     CanEntityMetaTypes::messageName(device->entityType));
            // Comparing the ids as well as the names makes sure that both sides refer to the same
            // registered metatype, and not to two registrations under one name.
            QCOMPARE(device->configMetaTypeId, CanEntityMetaTypes::idForEntityType(device->entityType));
        }
    }
    QSet<int> expected;
    // Starts from 1 to 75 and takes out the six numbers no device uses, which leaves 69, one for
    // each device. A new device with type 76 needs this range extended and the 76 row in the
    // lookups below replaced.
    for (int t = 1; t <= 75; ++t)
        expected.insert(t);
    for (int t : {4, 12, 19, 20, 67, 68})
        expected.remove(t);
    QCOMPARE(types, expected);

    PresetInputContainer inputs(nullptr, nullptr, nullptr);
    PresetOutputContainer outputs(nullptr, nullptr, nullptr);
    PresetData model(nullptr, &inputs, &outputs, f.presets());
    // Covers each category. Types 51 and 53 share the name "Toyota Supra MK5", so only the
    // category tells them apart. Types 4 and 68 are gaps inside the range and 76 lies just past
    // its end.
    const struct {
        int type;
        const char *name;
        PresetCategory_e category;
    } lookups[] = {
        { 32, "AEM Infinity", PRESET_ECU },
        { 53, "Toyota Supra MK5", PRESET_DASHBOARD },
        { 51, "Toyota Supra MK5", PRESET_SHIFTER },
        { 74, "BMW E89 (Siemens MSD 81 ECU)", PRESET_ECU },
        { 59, "Porsche 997 paddles", PRESET_PADDLES },
        { 4, nullptr, PRESET_SHIFTER },
        { 68, nullptr, PRESET_SHIFTER },
        { 76, nullptr, PRESET_SHIFTER },
    };
    for (const auto &l : lookups) {
        // Starts as a non-null dummy that is never dereferenced. The null check for unknown types
        // can then pass only if the lookup itself writes a null pointer.
        const CanEntityDesc *found = reinterpret_cast<const CanEntityDesc *>(1);
        PresetCategory_e category = PRESET_SHIFTER;
        model.getEntityHandlerWithType(l.type, &found, &category);
        // A row without a name means that no device is expected. Its category is only filler and
        // is not compared.
        if (!l.name) {
            QVERIFY(!found);
            continue;
        }
        QVERIFY(found);
        QCOMPARE(found->name, QString::fromUtf8(l.name));
        QCOMPARE(category, l.category);
    }
}

// Adds up freshly built descriptions, so the totals do not depend on a gearbox. Moving an object
// from one factory to another in the same group keeps the sum, and only the counts per device in
// kDevices would notice.
void TstPresetCatalogue::objectTotalsOfTheFactories()
{
    // Totals per group of factories, counted as the factories build them.
    const struct {
        // The second group holds the 12 shifters and 5 paddles. Their 92 + 24 = 116 objects are
        // the same 116 that rebuildStartsAFreshLog expects in the log of a gearbox that supports
        // none of them.
        QVector<CanEntityDesc *(*)()> factories;
        int fromDevice;
        int toDevice;
        int params;
    } groups[] = {
        { { CanEntityDesc_Get_Ecu_FordFalcon, CanEntityDesc_Get_Ecu_LsE38, CanEntityDesc_Get_Ecu_Vag_Mqb,
            CanEntityDesc_Get_Ecu_BmwF80_Dct, CanEntityDesc_Get_Ecu_BmwE60_m5, CanEntityDesc_Get_Ecu_BmwE89,
            CanEntityDesc_Get_Ecu_BmwE92_dct, CanEntityDesc_Get_Ecu_BmwE92_m3, CanEntityDesc_Get_Ecu_BmwF10_8hp,
            CanEntityDesc_Get_Ecu_BmwF20_PT_CAN2, CanEntityDesc_Get_Ecu_BmwMxx, CanEntityDesc_Get_Ecu_Bosch_MED711,
            CanEntityDesc_Get_Ecu_Corvette, CanEntityDesc_Get_Ecu_EcuMasterBlack, CanEntityDesc_Get_Ecu_Emtron,
            CanEntityDesc_Get_Ecu_Fueltech, CanEntityDesc_Get_Ecu_Fueltech500, CanEntityDesc_Get_Ecu_Haltechv2 },
          112, 164, 4 },
        { { CanEntityDesc_Get_Paddles_F20, CanEntityDesc_Get_Paddles_Mk5, CanEntityDesc_Get_Paddles_Porsche,
            CanEntityDesc_Get_Paddles_Porsche_997, CanEntityDesc_Get_Paddles_Vag, CanEntityDesc_Get_Blinkmarine,
            CanEntityDesc_Get_Shifter_BmwE, CanEntityDesc_Get_Shifter_BMW_G, CanEntityDesc_Get_Shifter_Jeep_Cherokee,
            CanEntityDesc_get_Shifter_EM, CanEntityDesc_Get_Shifter_F, CanEntityDesc_Get_Shifter_BmwFSeriesM,
            CanEntityDesc_Get_Shifter_Mk5, CanEntityDesc_Get_Shifter_Porsche, CanEntityDesc_Get_Shifter_Porsche_997,
            CanEntityDesc_Get_Shifter_Vag, CanEntityDesc_Get_Shifter_Mqb_Vag },
          92, 24, 36 },
        { { CanEntityDesc_Get_Ecu_AemInfinity }, 13, 0, 0 },
    };
    for (const auto &group : groups) {
        int from = 0, to = 0, params = 0;
        for (auto factory : group.factories) {
            // The description is freed at the end of each pass, so only its counts are carried on.
            std::unique_ptr<CanEntityDesc> device(factory());
            from += device->getCanObjectInputs().size();
            to += device->getCanObjectOutputs().size();
            params += device->params.size();
        }
        QCOMPARE(from, group.fromDevice);
        QCOMPARE(to, group.toDevice);
        QCOMPARE(params, group.params);
    }
}

// Objects and parameters are tied to message fields by name alone, through protobuf reflection.
// Renaming either side breaks the tie without a compile error, and this test is where it shows.
void TstPresetCatalogue::namesReachTheirMessageFields()
{
    // Every factory once, unpruned: each parameter names a field of a type its
    // editor can write, each object a field, apart from the known fieldless ones.
    CatalogueFixture f(byName(QStringLiteral("VW DQ250")));
    // Collects the objects without a field instead of failing on the first one. Comparing the
    // whole set at the end also catches an entry of kFieldless that has gained a field in the
    // meantime.
    QSet<QString> fieldless;
    // A failing check inside the lambda returns from the lambda only. QtTest still records the
    // failure, and the loop goes on with the next factory.
    const auto check = [&fieldless](CanEntityDesc *(*factory)()) {
        std::unique_ptr<CanEntityDesc> device(factory());
        // Creates an empty message of the device's type from its metatype id. The caller owns it
        // and gives it back through destroy() with the same id.
        google::protobuf::Message *message = CanEntityMetaTypes::create(device->configMetaTypeId);
        QVERIFY(message);
        const google::protobuf::Descriptor *d = message->GetDescriptor();
        for (const CanObjectDesc *o : device->canObjects) {
            // FindFieldByLowercaseName matches only names that are already lower case, so an
            // object name with a capital letter would look fieldless although its field exists.
            QCOMPARE(o->name, o->name.toLower());
            const auto *field = d->FindFieldByLowercaseName(o->name.toStdString());
            if (!field)
                fieldless.insert(device->name + QLatin1Char('/') + o->name);
            else
                QVERIFY2(field->cpp_type() == google::protobuf::FieldDescriptor::CPPTYPE_UINT32
                             || field->cpp_type() == google::protobuf::FieldDescriptor::CPPTYPE_INT32,
                         qPrintable(o->name));
        }
        for (const CanEntityParameterDesc *p : device->params) {
            // Parameters have no list of exceptions: each needs a field, and a single one, as a
            // repeated field would have no one value to edit.
            const auto *field = d->FindFieldByLowercaseName(p->name.toStdString());
            QVERIFY2(field && !field->is_repeated(), qPrintable(device->name + QLatin1Char('/') + p->name));
            using FD = google::protobuf::FieldDescriptor;
            // The field's C++ type has to fit the kind of parameter. Anything that is neither a
            // bool nor an enum counts as a whole number and may not carry an options list.
            switch (p->dataType) {
            case PARAM_BOOL:
                QCOMPARE(field->cpp_type(), FD::CPPTYPE_BOOL);
                break;
            case PARAM_ENUM:
                QCOMPARE(field->cpp_type(), FD::CPPTYPE_ENUM);
                // Requires every enum parameter to offer exactly these two choices, with 0 and 1
                // as the stored values. The extra parentheses keep the commas of the initialiser
                // from splitting the macro's arguments.
                QCOMPARE(p->options, (QMap<int, QString>{{0, QStringLiteral("SevenGear")}, {1, QStringLiteral("SixGear")}}));
                break;
            default:
                QVERIFY(field->cpp_type() == FD::CPPTYPE_INT32 || field->cpp_type() == FD::CPPTYPE_UINT32);
                QVERIFY(p->options.isEmpty());
            }
        }
        CanEntityMetaTypes::destroy(device->configMetaTypeId, message);
    };
    // Lists all 69 factories by hand, apart from kDevices. A factory left out here is simply not
    // checked, so a new device has to be added in both places.
    for (auto factory : {CanEntityDesc_Get_Shifter_F, CanEntityDesc_Get_Shifter_Vag, CanEntityDesc_Get_Shifter_BmwE,
                         CanEntityDesc_Get_Shifter_BmwFSeriesM, CanEntityDesc_Get_Shifter_Porsche, CanEntityDesc_get_Shifter_EM,
                         CanEntityDesc_Get_Shifter_Mqb_Vag, CanEntityDesc_Get_Blinkmarine, CanEntityDesc_Get_Shifter_Mk5,
                         CanEntityDesc_Get_Shifter_Porsche_997, CanEntityDesc_Get_Shifter_BMW_G, CanEntityDesc_Get_Shifter_Jeep_Cherokee,
                         CanEntityDesc_Get_Paddles_Porsche, CanEntityDesc_Get_Paddles_Vag, CanEntityDesc_Get_Paddles_Mk5,
                         CanEntityDesc_Get_Paddles_F20, CanEntityDesc_Get_Paddles_Porsche_997, CanEntityDesc_Get_Ecu_Haltechv2,
                         CanEntityDesc_Get_Ecu_EcuMasterBlack, CanEntityDesc_Get_Ecu_BmwMxx, CanEntityDesc_Get_Ecu_BmwF10_8hp,
                         CanEntityDesc_Get_Ecu_BmwF80_Dct, CanEntityDesc_Get_Maxx_Ecu, CanEntityDesc_Get_Ecu_Porsche,
                         CanEntityDesc_Get_Ecu_Porsche_GT3, CanEntityDesc_Get_Ecu_Vag_Med9, CanEntityDesc_Get_Ecu_Fueltech,
                         CanEntityDesc_Get_Ecu_Fueltech500, CanEntityDesc_Get_Ecu_Nissan370z, CanEntityDesc_Get_Ecu_Nissan350z,
                         CanEntityDesc_Get_Ecu_FordFalcon, CanEntityDesc_Get_Ecu_LsE38, CanEntityDesc_Get_Ecu_Vag_Mqb,
                         CanEntityDesc_Get_Ecu_Ms43, CanEntityDesc_Get_Ecu_AemInfinity, CanEntityDesc_Get_Ecu_Emtron,
                         CanEntityDesc_Get_Ecu_Motec, CanEntityDesc_Ecu_Holley, CanEntityDesc_Ecu_Holley_Sniper,
                         CanEntityDesc_Ecu_Holley_Dominator, CanEntityDesc_Get_Ecu_BmwE92_m3, CanEntityDesc_Get_Ecu_MercedesW210,
                         CanEntityDesc_Get_Ecu_LamborghiniGallardo, CanEntityDesc_Get_Ecu_Mk5_8hp, CanEntityDesc_Ecu_Holley_HP,
                         CanEntityDesc_Get_Ecu_BmwE92_dct, CanEntityDesc_Get_Ecu_Porsche_997_Turbo, CanEntityDesc_Get_Ecu_BmwE60_m5,
                         CanEntityDesc_Get_Ecu_BmwF20_PT_CAN2, CanEntityDesc_Get_Ecu_Corvette, CanEntityDesc_Get_Ecu_Motec_M1_ProDrag,
                         CanEntityDesc_Get_Ecu_SCS_Delta, CanEntityDesc_Get_Ecu_Siemens_Simos, CanEntityDesc_Get_Ecu_SiemensDME_MSV70,
                         CanEntityDesc_Get_Ecu_BmwE89, CanEntityDesc_Get_Ecu_Bosch_MED711, CanEntityDesc_Get_Dash_ControlStrategy,
                         CanEntityDesc_Get_Dash_BmwE9x, CanEntityDesc_Get_Dash_BmwF10, CanEntityDesc_Get_Dash_BmwF80,
                         CanEntityDesc_Get_Dash_EcmGearDisplay, CanEntityDesc_Get_Dash_LamborghiniGallardo, CanEntityDesc_Get_Dash_Vag,
                         CanEntityDesc_Get_Dash_BmwE46m3, CanEntityDesc_Get_Dash_BmwE46, CanEntityDesc_Get_Dash_Mk5,
                         CanEntityDesc_Get_Dash_BmwF10_PT_CAN, CanEntityDesc_Get_Dash_BmwF80_PT_CAN, CanEntityDesc_Get_Dash_BmwF20DCT_PT_CAN})
        check(factory);
    // Set comparison in both directions: an unexpected fieldless object fails, and so does an
    // expected one that was not found.
    QCOMPARE(fieldless, kFieldless);
}

// Makes one row for each gearbox, tagged with its name, so a failure names the gearbox and a
// single one can be run on its own.
void TstPresetCatalogue::pruningPerGearbox_data()
{
    QTest::addColumn<QString>("gearbox");
    for (const GearboxDescriptor *g : qAsConst(catalogue))
        QTest::newRow(qPrintable(g->name)) << g->name;
}

// Building the fixture prunes the catalogue for the gearbox and writes a line for each rejected
// object. The log is compared first, then the devices that remain.
void TstPresetCatalogue::pruningPerGearbox()
{
    QFETCH(QString, gearbox);
    const GearboxDescriptor *g = byName(gearbox);
    QVERIFY(g);
    CatalogueFixture f(g);
    // One expected log per driver family; every gearbox of a family offers
    // the same driver IO functions to CAN devices.
    const QString expected = readFile(QStringLiteral(TEST_SOURCE_DIR "/expected/presetErrors-%1.log").arg(familyOf(g)));
    // Read only after the fixture exists, since building it is what fills the log.
    const QString actual = CatalogueFixture::log();
    if (actual != expected) {
        // Leave the whole log where it can be compared line by line.
        QDir().mkpath(QStringLiteral(TEST_BINARY_DIR "/artifacts"));
        // Written before QCOMPARE, which leaves the function on a mismatch and shortens long
        // strings in its message. Gearboxes of one family write to the same file, so the last
        // failing one remains.
        QFile out(QStringLiteral(TEST_BINARY_DIR "/artifacts/presetErrors-%1.log").arg(familyOf(g)));
        if (out.open(QIODevice::WriteOnly))
            out.write(actual.toUtf8());
    }
    QCOMPARE(actual, expected);

    // Whatever was dropped, every device stays and what is left can work.
    int devices = 0;
    for (const PresetCategoryDesc *category : f.presets()->categories) {
        for (const CanEntityDesc *device : category->entities) {
            ++devices;
            for (const CanObjectDesc *o : device->canObjects) {
                // Pruning must leave only objects whose function this gearbox's driver provides.
                QVERIFY(f.app->driverIoFunctionDictionary->contains(o->function));
                // The objects without a message field must be gone as well, whichever gearbox is
                // used, because there is no field to store their settings in.
                QVERIFY(!kFieldless.contains(device->name + QLatin1Char('/') + o->name));
            }
        }
    }
    // Pruning removes objects, never whole devices: a device that has lost all its objects still
    // counts.
    QCOMPARE(devices, 69);
}

// Builds catalogues for two gearboxes one after the other. The first leaves many complaints about
// shifters, the second none, so a log that was appended to instead of restarted would still
// contain the word "shifter".
void TstPresetCatalogue::rebuildStartsAFreshLog()
{
    {
        // Lives in its own block, so that it is destroyed before the second fixture is built.
        CatalogueFixture oem(byName(QStringLiteral("DAZ VANTIX")));
        QVERIFY(CatalogueFixture::log().startsWith(
            QStringLiteral("Failed to find driver IO outmode for preset BMW E shifter\n")));
        // Shifters and paddles lose every object there, and keep their parameters.
        for (PresetCategory_e c : {PRESET_SHIFTER, PRESET_PADDLES}) {
            // Empty object lists with parameters still present show that the two are pruned
            // independently.
            for (const CanEntityDesc *device : oem.category(c)->entities) {
                QVERIFY(device->canObjects.isEmpty());
                QVERIFY(!device->params.isEmpty());
            }
        }
        // Shifters and paddles come first in the catalogue and lose 92 inputs and 24 outputs, one
        // line each. The first 116 lines must therefore all be complaints of this kind, with
        // nothing else in between.
        QCOMPARE(CatalogueFixture::log().split(QLatin1Char('\n')).mid(0, 116).filter(QStringLiteral("Failed to find driver IO")).size(), 116);
    }
    CatalogueFixture dct(byName(QStringLiteral("VW DQ250")));
    const QString log = CatalogueFixture::log();
    QVERIFY(!log.contains(QStringLiteral("shifter")));
    // Shows that the second log was really written. The check above would also pass on an empty
    // log.
    QVERIFY(log.contains(QStringLiteral("Failed to find driver IO inbrakepressure for preset Porsche 911 991.2\n")));
}

// Each gearbox prunes its own copy of the devices, so two calls of a factory must not share
// objects. Otherwise, removing an object for one gearbox would affect another.
void TstPresetCatalogue::factoriesBuildIndependentDescriptions()
{
    std::unique_ptr<CanEntityDesc> a(CanEntityDesc_Get_Ecu_BmwE92_m3());
    std::unique_ptr<CanEntityDesc> b(CanEntityDesc_Get_Ecu_BmwE92_m3());
    std::unique_ptr<CanEntityDesc> c(CanEntityDesc_Get_Ecu_BmwE89());
    QVERIFY(a.get() != b.get());
    QCOMPARE(a->canObjects.size(), b->canObjects.size());
    // Equal content at different addresses: each object has to be a separate copy, not only the
    // list that holds them.
    for (int i = 0; i < a->canObjects.size(); ++i) {
        QVERIFY(a->canObjects.at(i) != b->canObjects.at(i));
        QCOMPARE(a->canObjects.at(i)->name, b->canObjects.at(i)->name);
        QCOMPARE(a->canObjects.at(i)->function, b->canObjects.at(i)->function);
    }
    QCOMPARE(a->configMetaTypeId, b->configMetaTypeId);
    // One message class, one metatype, whichever device asks.
    QCOMPARE(c->configMetaTypeId, a->configMetaTypeId);
    // The two devices share a message class, so the entity type is what tells them apart: 74 for
    // the E89 and 35 for the E92 M3.
    QVERIFY(c->entityType != a->entityType);

    // A fresh message of a device has every field at its default.
    google::protobuf::Message *m = CanEntityMetaTypes::create(a->configMetaTypeId);
    QVERIFY(m);
    // Protobuf writes no bytes for unset fields, so a size of 0 proves that create() has filled
    // nothing in. The cast gives both sides the same type, as QCOMPARE requires.
    QCOMPARE(m->ByteSizeLong(), size_t(0));
    CanEntityMetaTypes::destroy(a->configMetaTypeId, m);
}

// Pins names and order for a keypad, a dashboard without inputs, an ECU without outputs and an ECU
// with both. The counts in kDevices would not notice two objects changing places.
void TstPresetCatalogue::directionsSplitInputsAndOutputs()
{
    const struct {
        CanEntityDesc *(*factory)();
        QStringList inputs;
        QStringList outputs;
    } rows[] = {
        // Shifters list what they receive first.
        { CanEntityDesc_Get_Blinkmarine,
          { "inpark", "inreverse", "inneutral", "indrive", "inmanual" }, { "outmode", "outgear" } },
        { CanEntityDesc_Get_Dash_BmwF10_PT_CAN, {},
          { "outcurrentgear", "outnextgear", "outgearboxmode", "outoutputrpm", "outcut", "outblip", "outnextgearrpm",
            "outtakeupstatus", "outgearratio", "outinputshaftspeed", "outtransmissiontemperature" } },
        { CanEntityDesc_Get_Ecu_AemInfinity,
          { "inrpm", "intps", "inpps", "inmap", "iniat", "inbaro", "inignang", "inlambda", "ininjpw", "invspd",
            "inclt", "infuelp", "intorque" }, {} },
        { CanEntityDesc_Get_Ecu_FordFalcon, { "inrpm", "intps", "inpps", "inmap", "intorque" },
          { "outcurrentgear", "outnextgear", "outgearboxmode", "outoutputrpm", "outcut", "outblip",
            "outnextgearrpm", "outtakeupstatus", "outgearratio", "outtransmissiontemperature",
            "outinputshaftspeed" } },
    };
    for (const auto &row : rows) {
        std::unique_ptr<CanEntityDesc> device(row.factory());
        QStringList inputs, outputs;
        for (const CanObjectDesc *o : device->getCanObjectInputs())
            inputs << o->name;
        for (const CanObjectDesc *o : device->getCanObjectOutputs())
            outputs << o->name;
        // List comparison depends on order, so inserting an object in the middle of a factory
        // fails here even when all the names are still present.
        QCOMPARE(inputs, row.inputs);
        QCOMPARE(outputs, row.outputs);
    }
    // The torque variant of the F-series dashboards carries the engine torque
    // in its output-rpm field.
    std::unique_ptr<CanEntityDesc> f10(CanEntityDesc_Get_Dash_BmwF10());
    std::unique_ptr<CanEntityDesc> mk5(CanEntityDesc_Get_Dash_Mk5());
    // Found by position: index 3 is the fourth object. Adding or moving an object before it in
    // either factory means that this index has to change too.
    QCOMPARE(f10->canObjects.at(3)->function, DiofHack::outEngineTorque);
    QCOMPARE(mk5->canObjects.at(3)->function, DiofHack::outEngineTorque);
    // Both dashboards use the same message class and the same code, "bmwf10". Only the entity
    // type, 53 here against 31 for the F10, separates them.
    QCOMPARE(mk5->entityType, 53);
}

// Supplies main(). The moc file has to be included after it because the Q_OBJECT class is defined
// in this source file and not in a header.
QTEST_MAIN(TstPresetCatalogue)
#include "tst_presetcatalogue.moc"
