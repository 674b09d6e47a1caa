// The driver IO function dictionary of a selected gearbox, its error log, and
// the application dictionary that owns it.

#include "dictionaries/AppDictionary.h"
#include "dictionaries/DriverIoFunctionDictionary.h"
#include "dictionaries/ErrorLogFolder.h"
#include "dictionaries/GearboxDescriptor.h"
#include "dictionaries/JsonDriverIoFunctionDictionary.h"
#include "dictionaries/MapDictionary.h"
#include "dictionaries/MetaTypes.h"
#include "dictionaries/PresetDictionary.h"
#include "io/IoDictionary.h"

#include "zf-8hp70config.pb.h"

#include <QTemporaryDir>
#include <QtTest>

// Registers driver IO descriptions in a DriverIoFunctionDictionary and checks that they can be
// found by id, name and number, that they are split by direction, and that names without a match
// reach the error log. The catalogue is built once for the run, while init points the log at a new
// temporary folder before each test. Tests that inspect the log mostly end the dictionary's life
// first, then read the file with readLog. The last test moves up a level to AppDictionary, which
// creates the dictionary beside three other registries and owns them.
class TstDriverIoDictionary : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void everyGearboxResolves_data();
    void everyGearboxResolves();
    void vantixHasOnlyItsOwnFunctions();
    void unresolvedAndMiscasedNames();
    void lastRegistrationWins();
    void labelByNumber_data();
    void labelByNumber();
    void labelWithoutDescriptorIsEmptyNotNull();
    void logRecreatedOnEveryBuild();
    void logFallsBackToBaseFolder();
    void appDictionaryOwnsRegistriesInOrder();

private:
    const GearboxDescriptor *byName(const QString &name) const;
    QString readLog(const QString &dir) const;

    QVector<GearboxDescriptor *> catalogue;
    // Resetting this pointer destroys the previous QTemporaryDir, which removes that folder and
    // the logs in it from disk.
    QScopedPointer<QTemporaryDir> base;
};

void TstDriverIoDictionary::initTestCase()
{
    registerSuiteMetaTypes();
    catalogue = buildGearboxCatalogue();
}

void TstDriverIoDictionary::init()
{
    // init runs before every test function and every data row, so log text from one gearbox cannot
    // turn up in the check of the next.
    base.reset(new QTemporaryDir());
    QVERIFY(base->isValid());
    setErrorLogBaseFolder(base->path());
}

void TstDriverIoDictionary::cleanupTestCase()
{
    // The base folder is a global setting, so the path is dropped before the temporary folder
    // disappears along with this object.
    setErrorLogBaseFolder(QString());
    qDeleteAll(catalogue);
}

const GearboxDescriptor *TstDriverIoDictionary::byName(const QString &name) const
{
    for (const GearboxDescriptor *g : catalogue)
        if (g->name == name)
            return g;
    return nullptr;
}

// Returns a marker when the file cannot be opened. Comparing the result with QString() therefore
// proves that the log exists and is empty, not merely that nothing was found.
QString TstDriverIoDictionary::readLog(const QString &dir) const
{
    QFile file(QDir(dir).filePath(DriverIoFunctionDictionary::errorLogFileName()));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("<missing>");
    return QString::fromUtf8(file.readAll());
}

void TstDriverIoDictionary::everyGearboxResolves_data()
{
    QTest::addColumn<QString>("gearbox");
    for (const GearboxDescriptor *g : catalogue)
        QTest::newRow(qPrintable(g->name)) << g->name;
}

void TstDriverIoDictionary::everyGearboxResolves()
{
    QFETCH(QString, gearbox);
    const GearboxDescriptor *g = byName(gearbox);
    auto *dict = new DriverIoFunctionDictionary(g->driverConfigDescriptor, nullptr);
    { JsonDriverIoFunctionDictionary registrar(&g->driverIoData, dict); }

    // The registrar is already destroyed here: it registers while being constructed, and the
    // dictionary keeps the entries without it.
    const QMap<int, DriverIoDesc const *> inputs = dict->getDriverInputDescs();
    const QMap<int, DriverIoDesc const *> outputs = dict->getDriverOutputDescs();
    // Both maps are keyed by function number, so two descriptions with the same number would
    // collapse into one entry and make the sum too small.
    QCOMPARE(inputs.size() + outputs.size(), g->driverIoData.ioDescs.size());
    for (DriverIoDesc *desc : g->driverIoData.ioDescs) {
        QVERIFY(dict->contains(desc->function));
        QCOMPARE(dict->getDriverIoDesc(desc->function), desc);
        QCOMPARE(dict->getDriverIoFunction(desc->name), int(desc->function));
        QCOMPARE(dict->getIoLabelByNumber(desc->function), desc->label);
        // Picks the map that must hold this description, going by its direction. Together with the
        // sum above, this shows that it is not listed on the other side as well.
        const auto &side = desc->direction == DriverIoDesc::DRIVER_IO_INPUT ? inputs : outputs;
        QCOMPARE(side.value(desc->function), desc);
    }
    // Parameters are not functions.
    QVERIFY(!dict->contains(DiofHack::DriverIoFunction_e(400)));
    // An entry exists only through registration. A number that nobody registered gives nullptr,
    // even where the message has a field with that number.
    QVERIFY(dict->getDriverIoDesc(400) == nullptr);
    // The dictionary is allocated with new so that it can be ended at this point, before its log
    // is read.
    delete dict;
    QCOMPARE(readLog(errorLogDir().path()), QString());
}

void TstDriverIoDictionary::vantixHasOnlyItsOwnFunctions()
{
    const GearboxDescriptor *g = byName("DAZ VANTIX");
    AppDictionary app(g, nullptr);
    { JsonDriverIoFunctionDictionary registrar(&g->driverIoData, app.driverIoFunctionDictionary); }
    const DriverIoFunctionDictionary *dict = app.driverIoFunctionDictionary;
    // 16 inputs and 6 outputs make up the 22 functions of this gearbox. In these lists each output
    // number is an input number plus 300, such as 10 and 310 or 34 and 334.
    QCOMPARE(dict->getDriverInputDescs().keys(),
             (QList<int>{ 10, 11, 12, 17, 23, 34, 37, 38, 39, 731, 744, 771, 773, 782, 783, 784 }));
    QCOMPARE(dict->getDriverOutputDescs().keys(), (QList<int>{ 310, 311, 312, 317, 323, 334 }));
    QVERIFY(!dict->contains(DiofHack::inShifterUpShift));
    QVERIFY(!dict->contains(DiofHack::inPaddleDownShift));
    QVERIFY(!dict->contains(DiofHack::outCurrentGear));
    // The returned maps are copies.
    QMap<int, DriverIoDesc const *> copy = dict->getDriverInputDescs();
    copy.clear();
    QCOMPARE(dict->getDriverInputDescs().size(), 16);
}

void TstDriverIoDictionary::unresolvedAndMiscasedNames()
{
    // The id 10 belongs to a real field, but registration goes by the name, which matches none, so
    // this description ends up in the log.
    DriverIoDesc unknown("Unknown", {}, DIOC_USER, DriverIoDesc::DRIVER_IO_INPUT, DiofHack::DriverIoFunction_e(10),
                         IO_UNIT_RAW, "nosuchfield");
    // Claims id 99, while its name matches field 10 once case is ignored. It is therefore found
    // under 10, and nothing is found under 99.
    DriverIoDesc miscased("Engine speed", {}, DIOC_USER, DriverIoDesc::DRIVER_IO_INPUT,
                          DiofHack::DriverIoFunction_e(99), IO_UNIT_RPM, "InEngineRpm");
    DriverIoDesc empty("Empty", {}, DIOC_USER, DriverIoDesc::DRIVER_IO_OUTPUT, DiofHack::DIOF_NONE, IO_UNIT_RAW,
                       "");
    {
        // The dictionary keeps the pointers it is given, as the comparison with &miscased shows,
        // so the descriptions are declared outside this block and outlive it.
        DriverIoFunctionDictionary dict(Zf8HpControlerConfigData::descriptor(), nullptr);
        dict.registerDriverIoFunction(&unknown);
        dict.registerDriverIoFunction(&miscased);
        dict.registerDriverIoFunction(&empty);
        // Keyed by the field the name resolves to, not by the description's own id.
        QCOMPARE(dict.getDriverIoDesc(10), &miscased);
        QVERIFY(dict.getDriverIoDesc(99) == nullptr);
        // The label lookup compares stored names exactly: the miscased one is not found.
        QVERIFY(dict.getIoLabelByNumber(10).isNull());
        // 0 means that the name was not resolved. Protobuf field numbers start at 1, so it cannot
        // be mistaken for a real function.
        QCOMPARE(dict.getDriverIoFunction(QString()), 0);
        QCOMPARE(dict.getDriverInputDescs().size(), 1);
        QVERIFY(dict.getDriverOutputDescs().isEmpty());
    }
    // One line per unresolved name, in order of registration. The miscased name did resolve and
    // leaves no line.
    QCOMPARE(readLog(errorLogDir().path()),
             QStringLiteral("Failed to find driver I/O function nosuchfield\nFailed to find driver I/O function \n"));
}

void TstDriverIoDictionary::lastRegistrationWins()
{
    DriverIoDesc first("First", {}, DIOC_USER, DriverIoDesc::DRIVER_IO_INPUT, DiofHack::inEngineRpm, IO_UNIT_RPM,
                       "inenginerpm");
    DriverIoDesc second("Second", {}, DIOC_USER, DriverIoDesc::DRIVER_IO_INPUT, DiofHack::inEngineRpm, IO_UNIT_RPM,
                        "inenginerpm");
    DriverIoFunctionDictionary dict(Zf8HpControlerConfigData::descriptor(), nullptr);
    // Both names resolve to field 10, so the second call replaces the first entry, and the label
    // lookup then follows the replacement.
    dict.registerDriverIoFunction(&first);
    dict.registerDriverIoFunction(&second);
    QCOMPARE(dict.getDriverIoDesc(10), &second);
    QCOMPARE(dict.getIoLabelByNumber(10), QStringLiteral("Second"));
}

void TstDriverIoDictionary::labelByNumber_data()
{
    QTest::addColumn<QString>("gearbox");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("label");
    // Separates "no label" from an empty one, which comparing strings alone cannot do, because Qt
    // treats a null and an empty QString as equal.
    QTest::addColumn<bool>("isNull");
    QTest::newRow("input") << "ZF 8HP" << 10 << "Engine speed" << false;
    // The same label has number 155 here and 160 in the next row. Numbers belong to the gearbox's
    // own message and cannot be carried over to another family.
    QTest::newRow("torque-converter output") << "ZF 8HP" << 155 << "Clutch A pressure" << false;
    QTest::newRow("dual-clutch output") << "VW DQ500" << 160 << "Clutch A pressure" << false;
    QTest::newRow("debug") << "VW DQ500" << 920 << "Debug 20" << false;
    // Field 400 exists in the message but has no registered function, so the result is null
    // without the debug message expected for 9999.
    QTest::newRow("parameter field") << "ZF 8HP" << 400 << "" << true;
    QTest::newRow("function of another gearbox") << "DCT GS7 [dummy]" << 122 << "" << true;
    QTest::newRow("no such field") << "ZF 8HP" << 9999 << "" << true;
    QTest::newRow("vantix output") << "DAZ VANTIX" << 310 << "Engine RPM" << false;
}

void TstDriverIoDictionary::labelByNumber()
{
    QFETCH(QString, gearbox);
    QFETCH(int, number);
    QFETCH(QString, label);
    QFETCH(bool, isNull);
    const GearboxDescriptor *g = byName(gearbox);
    DriverIoFunctionDictionary dict(g->driverConfigDescriptor, nullptr);
    JsonDriverIoFunctionDictionary registrar(&g->driverIoData, &dict);
    // The message is announced for this number alone: Qt Test fails a row whose expected message
    // does not come, so announcing it for the other numbers would break them.
    if (number == 9999)
        QTest::ignoreMessage(QtDebugMsg, "no such field descriptor");
    const QString result = dict.getIoLabelByNumber(number);
    QCOMPARE(result.isNull(), isNull);
    if (!isNull)
        QCOMPARE(result, label);
}

void TstDriverIoDictionary::labelWithoutDescriptorIsEmptyNotNull()
{
    // With no message at all the label is empty but not null, unlike the null result for an
    // unknown number when a message is present. Code that tests isNull can tell the two cases
    // apart.
    DriverIoFunctionDictionary dict(nullptr, nullptr);
    const QString label = dict.getIoLabelByNumber(10);
    QVERIFY(!label.isNull());
    QVERIFY(label.isEmpty());

    // Without a driver message nothing resolves, and nothing is registered.
    DriverIoDesc desc("Engine speed", {}, DIOC_USER, DriverIoDesc::DRIVER_IO_INPUT, DiofHack::inEngineRpm,
                      IO_UNIT_RPM, "inenginerpm");
    dict.registerDriverIoFunction(&desc);
    // A null description must be ignored rather than dereferenced.
    dict.registerDriverIoFunction(nullptr);
    QVERIFY(!dict.contains(DiofHack::inEngineRpm));
    QCOMPARE(dict.getDriverIoFunction("inenginerpm"), 0);
}

void TstDriverIoDictionary::logRecreatedOnEveryBuild()
{
    DriverIoDesc unknown("Unknown", {}, DIOC_USER, DriverIoDesc::DRIVER_IO_INPUT, DiofHack::inEngineRpm,
                         IO_UNIT_RAW, "nosuchfield");
    const QString expected = QStringLiteral("Failed to find driver I/O function nosuchfield\n");
    // Two dictionaries in turn write to the same file. The log holds one line afterwards instead
    // of two, so each new dictionary starts the file afresh instead of appending.
    for (int round = 0; round < 2; ++round) {
        DriverIoFunctionDictionary dict(Zf8HpControlerConfigData::descriptor(), nullptr);
        dict.registerDriverIoFunction(&unknown);
    }
    QCOMPARE(readLog(errorLogDir().path()), expected);

    // A gearbox that resolves everything leaves the file present and empty.
    const GearboxDescriptor *g = byName("ZF 8HP");
    {
        DriverIoFunctionDictionary dict(g->driverConfigDescriptor, nullptr);
        JsonDriverIoFunctionDictionary registrar(&g->driverIoData, &dict);
    }
    // The line from the earlier rounds is gone, although this dictionary had nothing to report.
    QCOMPARE(readLog(errorLogDir().path()), QString());
}

void TstDriverIoDictionary::logFallsBackToBaseFolder()
{
    // A plain file named "ErrorLog" keeps the folder from being made.
    QFile blocker(QDir(base->path()).filePath("ErrorLog"));
    // Opening for writing is enough to create the file, and a directory cannot be made under a
    // name that a file already has.
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    DriverIoDesc unknown("Unknown", {}, DIOC_USER, DriverIoDesc::DRIVER_IO_INPUT, DiofHack::inEngineRpm,
                         IO_UNIT_RAW, "nosuchfield");
    {
        DriverIoFunctionDictionary dict(Zf8HpControlerConfigData::descriptor(), nullptr);
        dict.registerDriverIoFunction(&unknown);
    }
    // Reads from the base folder directly instead of asking errorLogDir(), so the test pins down
    // where the file really lands.
    QCOMPARE(readLog(base->path()), QStringLiteral("Failed to find driver I/O function nosuchfield\n"));
}

void TstDriverIoDictionary::appDictionaryOwnsRegistriesInOrder()
{
    const GearboxDescriptor *g = byName("VW DL800");
    QObject owner;
    auto *app = new AppDictionary(g, &owner);
    QVERIFY(app->ioDictionary && app->mapDictionary && app->driverIoFunctionDictionary && app->presetDictionary);
    // QObject keeps children in the order they were attached, so the positions show the order in
    // which the registries were created.
    const QObjectList children = app->children();
    QCOMPARE(children.size(), 4);
    QCOMPARE(children.at(0), static_cast<QObject *>(app->ioDictionary));
    QCOMPARE(children.at(1), static_cast<QObject *>(app->mapDictionary));
    QCOMPARE(children.at(3), static_cast<QObject *>(app->presetDictionary));
    QVERIFY(app->ioTypes().isEmpty());

    // Filled by the registrar, the dictionary resolves the gearbox's functions.
    { JsonDriverIoFunctionDictionary registrar(&g->driverIoData, app->driverIoFunctionDictionary); }
    QVERIFY(app->driverIoFunctionDictionary->contains(DiofHack::outCoolantClutchB));
    // 112 is the full count for this gearbox, so none of its functions was dropped as unresolved
    // or overwritten by another with the same number.
    QCOMPARE(app->driverIoFunctionDictionary->getDriverInputDescs().size()
                 + app->driverIoFunctionDictionary->getDriverOutputDescs().size(),
             112);

    const QDir logs = errorLogDir();
    // The log files are expected as soon as the registries exist, even if there was nothing to
    // report.
    QVERIFY(logs.exists(QStringLiteral("mapErrors.log")));
    QVERIFY(logs.exists(DriverIoFunctionDictionary::errorLogFileName()));
    QVERIFY(logs.exists(PresetDictionary::errorLogFileName()));

    // Deleting the owner deletes the application dictionary with its children.
    QPointer<QObject> io = app->ioDictionary;
    // A QPointer turns null when its object is destroyed, so the deletion can be checked without
    // touching freed memory.
    QPointer<QObject> preset = app->presetDictionary;
    // Deleting a child removes it from its parent, so owner will not delete it a second time when
    // it goes out of scope.
    delete app;
    QVERIFY(io.isNull());
    QVERIFY(preset.isNull());
    QCOMPARE(readLog(logs.path()), QString());

    // A missing gearbox still builds the registries, with nothing resolvable.
    AppDictionary empty(nullptr, nullptr);
    QVERIFY(!empty.driverIoFunctionDictionary->contains(DiofHack::inEngineRpm));
}

QTEST_GUILESS_MAIN(TstDriverIoDictionary)
#include "tst_driveriodictionary.moc"
