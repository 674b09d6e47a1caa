// The IO type catalogue as a gearbox selection builds it: the 21 types, their
// fields and defaults, their table columns and the IO menu keys.
#include <QtTest>

#include "IoFixture.h"
#include "MessageLog.h"
#include "io/ConfDesc.h"
#include "dictionaries/Limits.h"

// One IoFixture is built in initTestCase() and shared by the slots, which look at the same
// catalogue from different sides: the type descriptions, the table columns built on them, the
// defaults of a fresh IO and the menu keys. Only newIoDefaults() changes the fixture, and it takes
// a new container for each row. The last two slots work on descriptions of their own.
class TestIoCatalogue : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void typesInRegistrationOrder();
    void columns_data();
    void columns();
    void newIoDefaults_data();
    void newIoDefaults();
    void valueTables();
    void shortcuts();
    void factoriesShareNothing();
    void droppedColumn();

private:
    // Filled by initTestCase(), which Qt Test runs before the other slots, so they use it without
    // a null check.
    std::unique_ptr<IoFixture> f;
};

void TestIoCatalogue::initTestCase()
{
    // Replacing the pointer is enough; the fixture goes away together with the test object.
    f.reset(new IoFixture());
}

void TestIoCatalogue::typesInRegistrationOrder()
{
    QList<int> order;
    for (IoTypeGuiDesc *d : f->gui->ioGuiDictionary->typeDescs())
        order << d->typeId;
    // The list is deliberately unsorted: 108 stands second and 5 comes before 4. Sorting the
    // registration by number would fail here.
    QCOMPARE(order, (QList<int>{0, 108, 2, 3, 5, 8, 4, 7, 12, 13, 14, 11, 17, 19, 102, 101, 100, 104, 105, 6, 107}));
    QCOMPARE(f->app->ioDictionary->ioTypes.size(), 21);
    for (int id : order) {
        IoTypeDesc const *t = f->type(id);
        QVERIFY(t);
        // The description and the dictionary's own table each hold the meta type of the config
        // message; they must agree for every type.
        QCOMPARE(t->metaTypeId, f->app->ioDictionary->configMetaTypes.value(id));
        QVERIFY(t->configMsgDescriptor);
        // Every column edits a field of its type.
        for (IoPropertyDesc const *p : f->gui->ioGuiDictionary->typeDesc(id)->getIoPropertyDescs())
            QVERIFY(t->fields.contains(p->fieldId));
    }
    // Number 9 is not a registered type, and the lookup answers with null rather than with a
    // default description.
    QVERIFY(!f->gui->ioGuiDictionary->typeDesc(9));
    QCOMPARE(f->gui->ioGuiDictionary->typeDesc(108)->groupTitle, QString("Frequency Outputs"));
    // Direction 0 is input and 1 is output. Here the system input 17 and the PWM output 100 stand
    // for the two sides.
    QCOMPARE(int(f->gui->ioGuiDictionary->typeDesc(17)->getDirection()), 0);
    QCOMPARE(int(f->gui->ioGuiDictionary->typeDesc(100)->getDirection()), 1);
    // CAN objects differ by direction: the output type 107 is bound to a pin, while the input type
    // 14 below is not.
    QVERIFY(f->type(3)->isPinBound && f->type(17)->isPinBound && f->type(101)->isPinBound
            && f->type(107)->isPinBound);
    QVERIFY(!f->type(14)->isPinBound && !f->type(0)->isPinBound);
}

void TestIoCatalogue::columns_data()
{
    QTest::addColumn<int>("typeId");
    QTest::addColumn<QStringList>("titles");
    // An empty list of widths or of editable flags means that this part is not checked for the
    // row; titles are compared in every row.
    QTest::addColumn<QList<int> >("widths");
    QTest::addColumn<QList<bool> >("editable");

    QTest::newRow("AdcInput") << 0
        << QStringList{"Alias", "AN_in", "Range", "Saturation", "LPF", "Interpolation", "In A", "In B", "Out A", "Out B"}
        << QList<int>{250, 90, 68, 80, 110, 80, 55, 55, 55, 55} << QList<bool>{};
    // The per mille sign is given by its code point, so the expected title does not depend on the
    // encoding of this source file.
    QTest::newRow("AnalogSwitchInput") << 5
        << QStringList{"Alias", "AN_in", "Range", "Pull-up", "Pull-down", QString("Precision [%1]").arg(QChar(0x2030)),
                       "Filter", "Verification time [ms]", "Cooldown [ms]"}
        << QList<int>{250, 68, 68, 55, 55, 55, 80, 55, 55} << QList<bool>{};
    // The one false flag belongs to "Event length [ms]", the seventh column, which is shown but
    // cannot be edited. CompareInput has the same locked column at position eight.
    QTest::newRow("DigitalInput") << 2
        << QStringList{"Alias", "DIG_in", "Mode", "Invert", "Enable filter", "Verification time [ms]",
                       "Event length [ms]", "Cooldown [ms]"}
        << QList<int>{} << QList<bool>{true, true, true, true, true, true, false, true};
    // The leading "Pin" column is locked here, as it is for the system input and the CAN object
    // output. An alias can still be edited beside it.
    QTest::newRow("PhonicWheelInput") << 3
        << QStringList{"Pin", "Alias", "Tooth count", "Missing tooth count", "Ref volt [mV]", "Mode"}
        << QList<int>{42, 250, 55, 55, 55, 200} << QList<bool>{false, true, true, true, true, true};
    QTest::newRow("SystemInput") << 17 << QStringList{"Pin", "Alias", "SYS_in pin"} << QList<int>{42, 250, 68}
                                 << QList<bool>{false, true, true};
    QTest::newRow("CanbusInput") << 4
        << QStringList{"Alias", "CAN", "Format", "Frame ID", "Endian", "Offset", "Length", "Saturate", "Default value",
                       "Timeout mode", "Timeout", "In A", "In B", "Out A", "Out B"}
        << QList<int>{} << QList<bool>{};
    // The CAN object id is displayed but locked in both directions; the alias is the only cell a
    // user can change in this row.
    QTest::newRow("CanobjectInput") << 14 << QStringList{"Alias", "CanObject ID"} << QList<int>{250, 55}
                                    << QList<bool>{true, false};
    QTest::newRow("DivideInput") << 8
        << QStringList{"Alias", "Divider input", "Divident input", "Multiplier", "Infinity value", "Mode"}
        << QList<int>{} << QList<bool>{};
    QTest::newRow("CompareInput") << 7
        << QStringList{"Alias", "Compare input", "Mode", "Compare value", "Deviation", "Filtering",
                       "Verification time [ms]", "Event length [ms]", "Cooldown [ms]"}
        << QList<int>{} << QList<bool>{true, true, true, true, true, true, true, false, true};
    QTest::newRow("AhrsInput") << 12 << QStringList{"Alias", "Acc X", "Acc Y", "Acc Z", "Gyro X", "Gyro Y", "Gyros"}
                               << QList<int>{250, 100, 100, 100, 100, 100, 100} << QList<bool>{};
    QTest::newRow("RbcInput") << 13 << QStringList{"Alias", "Inputs"} << QList<int>{250, 350} << QList<bool>{};
    QTest::newRow("MapInput") << 11 << QStringList{"Alias", "Mapped Input", "Mapped values"} << QList<int>{}
                              << QList<bool>{};
    QTest::newRow("WaveformInput") << 19
        << QStringList{"Alias", "Trigger Input", "OFF idle value", "RT cycling", "RT min cycles", "RT waveform",
                       "ON idle value", "FT cycling", "FT min cycles", "FT waveform"}
        << QList<int>{} << QList<bool>{};
    QTest::newRow("ConstantValueInput") << 6 << QStringList{"Alias", "Value"} << QList<int>{} << QList<bool>{};
    QTest::newRow("PwmOutput") << 100 << QStringList{"Alias", "PWR_out", "Invert?", "Mode", "Current limit"}
                               << QList<int>{250, 150, 110, 68, 55} << QList<bool>{};
    // For this type the locked first column is titled "AN_out" instead of "Pin".
    QTest::newRow("DacOutput") << 101
        << QStringList{"AN_out", "Alias", "Range", "Interpolation", "In A", "In B", "Out A", "Out B"}
        << QList<int>{42, 250, 68, 80, 55, 55, 55, 55} << QList<bool>{false, true, true, true, true, true, true, true};
    QTest::newRow("CanbusOutput") << 102
        << QStringList{"Alias", "CAN", "Format", "Frame ID", "Endian", "Offset", "Length", "Default value", "In A",
                       "In B", "Out A", "Out B"}
        << QList<int>{} << QList<bool>{};
    QTest::newRow("MapOutput") << 104 << QStringList{"Alias", "Mapped Output", "Default value", "Mapped values"}
                               << QList<int>{} << QList<bool>{};
    QTest::newRow("SplitterOutput") << 105 << QStringList{"Alias", "Outputs"} << QList<int>{350, 350}
                                    << QList<bool>{true, true};
    QTest::newRow("CanobjectOutput") << 107 << QStringList{"Pin", "Alias", "CanObject ID"} << QList<int>{42, 250, 55}
                                     << QList<bool>{false, true, false};
    QTest::newRow("TachoOutput") << 108 << QStringList{"Alias", "Pin", "Tooth count", "Idle state"}
                                 << QList<int>{250, 68, 55, 68} << QList<bool>{};
}

void TestIoCatalogue::columns()
{
    QFETCH(int, typeId);
    QFETCH(QStringList, titles);
    QFETCH(QList<int>, widths);
    QFETCH(QList<bool>, editable);
    // A type id without a description stops the row here, before the pointer is used.
    IoTypeGuiDesc *gui = f->gui->ioGuiDictionary->typeDesc(typeId);
    QVERIFY(gui);
    QStringList actual;
    QList<int> actualWidths;
    QList<bool> actualEditable;
    // The lists are filled in the order the type returns its columns, so the comparisons check
    // position as well as content.
    for (IoPropertyDesc const *p : gui->getIoPropertyDescs()) {
        actual << p->headerLabel;
        actualWidths << p->columnWidth;
        actualEditable << p->editable;
    }
    QCOMPARE(actual, titles);
    if (!widths.isEmpty())
        QCOMPARE(actualWidths, widths);
    if (!editable.isEmpty())
        QCOMPARE(actualEditable, editable);
}

void TestIoCatalogue::newIoDefaults_data()
{
    QTest::addColumn<int>("typeId");
    // The expected values cover chosen fields only; a field left out of the map is not checked.
    QTest::addColumn<QVariantMap>("expected"); // field name ("io:" prefix for record fields) -> value

    QTest::newRow("AdcInput") << 0 << QVariantMap{{"io:pin", 1}, {"range", 0}, {"saturation", false},
                                                  {"lowpassfilter", false}, {"enableinterpolation", false},
                                                  {"inminvalue", 0}, {"outmaxvalue", 0}};
    QTest::newRow("AnalogSwitchInput") << 5 << QVariantMap{{"io:pin", 1}, {"range", 1}, {"pullup", 0},
                                                           {"enablefilter", false}, {"interspace", 0}};
    QTest::newRow("DigitalInput") << 2 << QVariantMap{{"io:pin", 1}, {"mode", 0}, {"hold", 1}, {"invert", false}};
    // The start value 11259375 is 0xABCDEF in decimal. The CAN output further down starts with
    // message id 0 instead.
    QTest::newRow("CanbusInput") << 4 << QVariantMap{{"io:pin", 1}, {"messageidtype", 1}, {"messageid", 11259375},
                                                     {"type", 1}, {"timeoutmode", 0}, {"saturate", false}};
    QTest::newRow("CompareInput") << 7 << QVariantMap{{"hold", 1}, {"input", 0}, {"comparemode", 0}};
    QTest::newRow("DivideInput") << 8 << QVariantMap{{"dividerinputid", 0}, {"dividentinputid", 0}, {"operation", 0}};
    // A list of references starts as a list without elements, not as an invalid variant.
    QTest::newRow("RbcInput") << 13 << QVariantMap{{"inputids", QVariantList()}};
    QTest::newRow("PwmOutput") << 100 << QVariantMap{{"io:pin", 0}, {"invert", false}, {"mode", false},
                                                     {"currentlimit", 0}};
    QTest::newRow("CanbusOutput") << 102 << QVariantMap{{"io:pin", 1}, {"messageidtype", 1}, {"messageid", 0},
                                                        {"type", 1}};
    QTest::newRow("TachoOutput") << 108 << QVariantMap{{"io:pin", 0}, {"toothcount", 0}, {"idlestate", 1}};
    QTest::newRow("SplitterOutput") << 105 << QVariantMap{{"outputids", QVariantList()}};
}

void TestIoCatalogue::newIoDefaults()
{
    QFETCH(int, typeId);
    QFETCH(QVariantMap, expected);
    // Every row starts with a fresh container, so pins and ids used by an earlier row cannot
    // change the defaults seen by this one.
    f->newContainer();
    const int ioId = f->container->addIo(typeId);
    QVERIFY(ioId > 0);
    Io *io = f->io(ioId);
    for (auto it = expected.constBegin(); it != expected.constEnd(); ++it) {
        // The prefix picks the message to search: "io:pin" becomes "pin" and is looked up in the
        // IO record, while "range" is looked up in the type's config message.
        const bool record = it.key().startsWith("io:");
        const QString name = record ? it.key().mid(3) : it.key();
        const int fieldId = f->field(typeId, qPrintable(name), !record);
        // A misspelt name resolves to no usable field id and fails here with the name in the
        // output, instead of failing later on an odd value.
        QVERIFY2(fieldId > 0, qPrintable(name));
        QCOMPARE(io->getField(fieldId), it.value());
    }
}

void TestIoCatalogue::valueTables()
{
    // The column number counts from 0 in the order checked by columns(): options(102, 4) is the
    // fifth column of CanbusOutput, "Endian". Inserting a column before it shifts the numbers used
    // below.
    auto options = [this](int typeId, int column) {
        return f->gui->ioGuiDictionary->typeDesc(typeId)->getIoPropertyDescs().at(column)->options;
    };
    // Looked up by its registered name, so the test also notices when the registration is missing
    // or uses another name.
    const int stringMapType = QMetaType::type("MetaType_StringMap");
    QCOMPARE(options(102, 4).userType(), stringMapType);
    const auto endianOut = options(102, 4).value<MetaType_StringMap>();
    QCOMPARE(endianOut.size(), 7);
    // The keys have a gap: seven entries, yet 5 is not one of them, so a key must not be treated
    // as a position in the list.
    QVERIFY(!endianOut.contains(5));
    QCOMPARE(options(4, 4).value<MetaType_StringMap>().size(), 7);
    QCOMPARE(options(0, 1).value<MetaType_StringMap>().value(12), QString("AN_in 12"));
    QCOMPARE(options(0, 2).value<MetaType_StringMap>().keys(), (QList<int>{0, 1, 2}));
    QCOMPARE(options(17, 2).value<MetaType_StringMap>().value(3), QString("IGN status"));
    QCOMPARE(options(3, 5).value<MetaType_StringMap>().values(), (QStringList{"Frequency", "Duty", "Time"}));
    QCOMPARE(options(4, 9).value<MetaType_StringMap>().value(0), QString("Use Prevoius"));
    // Column 6 of AdcInput is "In A". An invalid variant is how a column says that it has no
    // options.
    QVERIFY(!options(0, 6).isValid()); // integer columns carry no limits
    // Here the key counts from 0 and the label from 1: key 2 reads "AN_out 3". In pwmOut() below,
    // key and label number are the same.
    QCOMPARE(Combos::pinOut().value(2), QString("AN_out 3"));
    QCOMPARE(Combos::freqIn().size(), 4);
    QCOMPARE(Combos::pwmOut().value(1), QString("PWR_out 1"));
    // Value maps: the field id of the key field, and the pair's value field.
    FieldDesc const *waveform = f->type(19)->fields.value(1010);
    // A value map is registered under one field id and reaches its other half through secondField.
    // Here 1010 leads to the protobuf field with number 11.
    QVERIFY(waveform && waveform->secondField);
    QCOMPARE(waveform->secondField->number(), 11);
    QCOMPARE(int(waveform->paramType), int(PARAM_TYPE_VALUE_MAP));
    // The default already carries the map type, so reading a new IO's map yields a typed value.
    QCOMPARE(f->type(11)->fields.value(1004)->defaultValue.userType(), QMetaType::type("MetaType_IntMap"));
}

void TestIoCatalogue::shortcuts()
{
    // There are 16 keys for 21 types, so some types have none; for those, shortcut() returns an
    // empty sequence, as 108 and 17 show.
    QCOMPARE(f->gui->shortcuts.size(), 16);
    QCOMPARE(f->gui->shortcut(11), QKeySequence(Qt::ALT + Qt::Key_F));
    QCOMPARE(f->gui->shortcut(0), QKeySequence(Qt::ALT + Qt::Key_0));
    QCOMPARE(f->gui->shortcut(105), QKeySequence(Qt::ALT + Qt::Key_E));
    QVERIFY(f->gui->shortcut(108).isEmpty());
    QVERIFY(f->gui->shortcut(17).isEmpty());
    // The records' own keys agree with the menu's.
    for (auto factory : JsonIoDictionary::factories()) {
        const IoDictionaryHack::IoTypeDesc record = factory();
        // This also covers the types without a key: their record must then hold an empty sequence
        // as well.
        QCOMPARE(record.shortcut, f->gui->shortcut(record.typeId));
    }
}

void TestIoCatalogue::factoriesShareNothing()
{
    // Two results of the same factory are compared, then one is changed. If they shared their
    // property entries, the new label would show up in the other one.
    IoDictionaryHack::IoTypeDesc a = ConfDesc_CanbusInputConfiguration();
    IoDictionaryHack::IoTypeDesc b = ConfDesc_CanbusInputConfiguration();
    QCOMPARE(a.properties.size(), b.properties.size());
    a.properties[0].headerLabel = "changed";
    // The first property of the record is "CAN", though the table shows "Alias" first: the record
    // itself starts without the alias column.
    QCOMPARE(b.properties[0].headerLabel, QString("CAN"));
    QCOMPARE(ConfDesc_PwmConfiguration().typeId, 100);
}

void TestIoCatalogue::droppedColumn()
{
    // The type is built by hand and no field is registered with it, so any config column asked for
    // below is unknown to it.
    IoTypeDesc type(0, "An In", false);
    IoTypeGuiDesc gui(&type, "Analog Inputs", "AN_i", IO_TYPE_FREE);
    MessageLog log;
    // Field 1099 does not exist in the type. The column must be left out with a message and must
    // not end up as an entry without a field behind it.
    gui.registerProperty(new IoPropertyDesc{1099, FIELD_TYPE_INT, "Ghost", true, 10, QVariant()});
    // The one remaining column is "Alias", which the description has without it being registered
    // here; it is found under field id 5 below.
    QCOMPARE(gui.getIoPropertyDescs().size(), 1);
    QVERIFY(log.contains("not found in AppDictionary"));
    QVERIFY(!gui.getProperty(1099));
    QCOMPARE(gui.getProperty(5)->headerLabel, QString("Alias"));
}

// Creates a core application only, so the test needs no display.
QTEST_GUILESS_MAIN(TestIoCatalogue)
#include "tst_iocatalogue.moc"
