// IO type and field descriptions, the IO type dictionary and loggable channels.
#include <QtTest>

#include "io/IoDictionary.h"
#include "io/IoTypeDesc.h"
#include "io/VirtualLoggable.h"
#include "MessageLog.h"

#include "Config.pb.h"
#include "TestOutputConfiguration.pb.h"
#include "SystemInputConfigurationData.pb.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include <qcustomplot.h>

// Checks how an IO type id turns into a direction, a protobuf message and a set of numbered
// fields, and how the type dictionary and the loggable channels build on that. The tests with a
// _data slot run once per table row; the others build their own descriptions on the spot. No test
// hands objects to another, so their order is free. What does outlast a test is the Qt metatype
// registration made by IoDictionary, which belongs to the process.
class TestIoTypeDesc : public QObject
{
    Q_OBJECT

private slots:
    void directionAndProtobufType_data();
    void directionAndProtobufType();
    void compulsoryFields();
    void typeSpecificFields_data();
    void typeSpecificFields();
    void mergeOverridesDefault();
    void unresolvedNameIsRefused();
    void caseInsensitiveNames();
    void dictionaryDescriptors_data();
    void dictionaryDescriptors();
    void dictionaryRegistersMetaTypes();
    void fixedLists();
    void loggableDescription_data();
    void loggableDescription();
    void loggedData();
};

// A type id packs direction and protobuf type into one number: below 100 it is an input and the id
// is the protobuf type, from 100 on it is an output and the protobuf type is the id minus 100. So
// 101 stands for direction 1, type 1.
void TestIoTypeDesc::directionAndProtobufType_data()
{
    QTest::addColumn<int>("typeId");
    QTest::addColumn<int>("direction");
    QTest::addColumn<int>("protobufType");
    QTest::newRow("phonic wheel") << 3 << 0 << 3;
    // 99 and 100 sit on either side of the boundary, so an off-by-one in the split shows in these
    // two rows.
    QTest::newRow("last input") << 99 << 0 << 99;
    QTest::newRow("first output") << 100 << 1 << 0;
    QTest::newRow("dac") << 101 << 1 << 1;
    QTest::newRow("test output") << 199 << 1 << 99;
}

void TestIoTypeDesc::directionAndProtobufType()
{
    QFETCH(int, typeId);
    QFETCH(int, direction);
    QFETCH(int, protobufType);
    IoTypeDesc desc(typeId, "x", false);
    QCOMPARE(int(desc.getDirection()), direction);
    // The static overload must agree with the member, as callers may hold just the id.
    QCOMPARE(int(IoTypeDesc::getDirection(typeId)), direction);
    QCOMPARE(desc.getProtobufType(), protobufType);
    // The way back: direction 1 with protobuf type 99 has to give 199 again, so nothing is lost in
    // the split.
    QCOMPARE(IoTypeDesc::getIoTypeId(IO_direction_e(direction), protobufType), typeId);
    QCOMPARE(desc.getDescriptor_ioMsg(), direction ? Output::descriptor() : Input::descriptor());
}

void TestIoTypeDesc::compulsoryFields()
{
    IoTypeDesc desc(7, "Compare", false);
    // Lists are compared, so the order counts as well as the numbers. These are plain field
    // numbers of the Input message, without the 1000 offset that configuration fields get.
    QCOMPARE(desc.fields.keys(), (QList<int>{1, 2, 4, 5}));
    QCOMPARE(desc.fields.value(1)->defaultValue, QVariant(0));
    // The datalogger channel starts at -1, unlike the other numeric fields, which start at 0.
    QCOMPARE(desc.fields.value(2)->defaultValue, QVariant(-1));
    QCOMPARE(desc.fields.value(4)->defaultValue, QVariant(0));
    QCOMPARE(desc.fields.value(5)->defaultValue, QVariant(QString()));
    QCOMPARE(desc.idFieldId, 1);
    QCOMPARE(desc.aliasFieldId, 5);
    QCOMPARE(desc.pinFieldId, 4);
    QCOMPARE(desc.dataloggerChannelFieldId, 2);
    // 0 means that the type has no such field. Protobuf numbers its fields from 1, so 0 cannot
    // collide with a real one.
    QCOMPARE(desc.outputIdsFieldId, 0);
    QCOMPARE(desc.canObjectIdFieldId, 0);
    QVERIFY(!desc.fields.value(5)->isConfigMsg());
    // Outputs use the same numbers for the compulsory fields.
    IoTypeDesc out(100, "PWR_Out", false);
    QCOMPARE(out.fields.keys(), (QList<int>{1, 2, 4, 5}));
    // Equal numbers alone would not show which message a field was resolved against; the
    // containing type does.
    QCOMPARE(out.fields.value(1)->field->containing_type(), Output::descriptor());
}

// A field of the type's own configuration message gets the id 1000 plus its number there, so field
// 1 becomes 1001 and cannot clash with field 1 of the IO message.
void TestIoTypeDesc::typeSpecificFields_data()
{
    QTest::addColumn<int>("typeId");
    QTest::addColumn<int>("canObjectIdFieldId");
    QTest::addColumn<int>("outputIdsFieldId");
    QTest::addColumn<QVariant>("defaultValue");
    QTest::addColumn<int>("paramType");
    QTest::newRow("CAN object input") << 14 << 1001 << 0 << QVariant(0) << 0;
    QTest::newRow("CAN object output") << 107 << 1001 << 0 << QVariant(0) << 0;
    // The splitter's field is a list, so its default is an empty list and not 0.
    QTest::newRow("splitter") << 105 << 0 << 1001 << QVariant(QList<QVariant>()) << 1;
}

void TestIoTypeDesc::typeSpecificFields()
{
    QFETCH(int, typeId);
    QFETCH(int, canObjectIdFieldId);
    QFETCH(int, outputIdsFieldId);
    QFETCH(QVariant, defaultValue);
    QFETCH(int, paramType);
    IoTypeDesc desc(typeId, "t", false);
    QCOMPARE(desc.canObjectIdFieldId, canObjectIdFieldId);
    QCOMPARE(desc.outputIdsFieldId, outputIdsFieldId);
    // The type's own field comes on top of the four compulsory ones and replaces none of them.
    QCOMPARE(desc.fields.keys(), (QList<int>{1, 2, 4, 5, 1001}));
    FieldDesc *f = desc.fields.value(1001);
    QCOMPARE(f->defaultValue, defaultValue);
    QCOMPARE(int(f->paramType), paramType);
    QVERIFY(f->isConfigMsg());
    // The field must belong to the configuration message the dictionary gives for this type, not
    // to Input or Output.
    QCOMPARE(f->field->containing_type(), IoDictionary::getDescriptor(typeId));
}

void TestIoTypeDesc::mergeOverridesDefault()
{
    IoTypeDesc desc(0, "An In", false);
    FieldDesc *pin = new FieldDesc(0, CONFIGURATION_MESSAGE_IO, "pin", QVariant(1), PARAM_TYPE_VALUE);
    // The name "pin" resolves to field 4, which the constructor has already filled, so the call
    // merges: the count stays at 4 and the default goes from 0 to 1. The checks read through
    // desc.fields and not through pin, so they hold whichever object the merge keeps.
    QCOMPARE(desc.registerField(pin), 4);
    QCOMPARE(desc.fields.size(), 4);
    QCOMPARE(desc.fields.value(4)->defaultValue, QVariant(1));

    IoTypeDesc spl(105, "Splitter", false);
    const int id = spl.registerField(new FieldDesc(105, CONFIGURATION_MESSAGE_TYPE_CONFIG, "outputids",
                                                   QVariant(QList<QVariant>()), PARAM_TYPE_IO_REF));
    // The splitter description already has 1001 from its constructor, so registering the field
    // again lands in the same slot and the size stays at 4 + 1 = 5.
    QCOMPARE(id, 1001);
    QCOMPARE(spl.fields.size(), 5);
    // initialize() re-registers the compulsory fields into the existing ones.
    spl.initialize();
    QCOMPARE(spl.fields.size(), 5);
    QCOMPARE(spl.outputIdsFieldId, 1001);
}

// A field whose name cannot be resolved is reported with id 0 and left out of the description, so
// the sizes below stay at the four compulsory fields.
void TestIoTypeDesc::unresolvedNameIsRefused()
{
    IoTypeDesc desc(0, "An In", false);
    // The log has to exist before the refusals, since it counts the lines they write.
    MessageLog log;
    QCOMPARE(desc.registerField(new FieldDesc(0, CONFIGURATION_MESSAGE_TYPE_CONFIG, "nosuchfield", QVariant(1),
                                              PARAM_TYPE_VALUE)),
             0);
    // A configuration field for a type that has no configuration message.
    IoTypeDesc freq(1, "Freq", false);
    QCOMPARE(freq.registerField(new FieldDesc(1, CONFIGURATION_MESSAGE_TYPE_CONFIG, "range", QVariant(1),
                                              PARAM_TYPE_VALUE)),
             0);
    QCOMPARE(desc.fields.size(), 4);
    QCOMPARE(freq.fields.size(), 4);
    // One critical line for each of the two refusals; the check is a lower bound, so further
    // critical lines do not fail it.
    QVERIFY(log.count("CRITICAL:") >= 2);
}

void TestIoTypeDesc::caseInsensitiveNames()
{
    FieldDesc lower(14, CONFIGURATION_MESSAGE_TYPE_CONFIG, "canobjectid", QVariant(0), PARAM_TYPE_VALUE);
    FieldDesc mixed(14, CONFIGURATION_MESSAGE_TYPE_CONFIG, "canObjectId", QVariant(0), PARAM_TYPE_VALUE);
    QCOMPARE(lower.fieldId, 1001);
    QCOMPARE(mixed.fieldId, 1001);
    FieldDesc map(11, CONFIGURATION_MESSAGE_TYPE_CONFIG, "inputvalues", QVariant(), PARAM_TYPE_VALUE_MAP,
                  "outputValues");
    // The first name gives the field's id, 1000 + 4. The second name is kept as a descriptor, so
    // its number 3 below is the raw one, without the offset.
    QCOMPARE(map.fieldId, 1004);
    QVERIFY(map.secondField);
    QCOMPARE(map.secondField->number(), 3);
    QCOMPARE(FieldDesc::generateFieldId(CONFIGURATION_MESSAGE_TYPE_CONFIG, 7), 1007);
    QCOMPARE(FieldDesc::generateFieldId(CONFIGURATION_MESSAGE_IO, 5), 5);
    // tagByName() answers the bare field number in the message it is given, here 2, also for a
    // name in capitals.
    QCOMPARE(IoTypeDesc::tagByName(Input::descriptor(), "DATALOGGERCHANNEL"), 2);
}

void TestIoTypeDesc::dictionaryDescriptors_data()
{
    QTest::addColumn<int>("typeId");
    QTest::addColumn<QString>("message");
    // An empty name means that getDescriptor() must answer null. That covers unassigned ids inside
    // both ranges (1, 9, 103, 106) and ids outside them (200 and -1). The 23 named rows match the
    // number of metatypes the next dictionary test expects.
    const QList<QPair<int, QString> > table = {
        {0, "AdcConfiguration"}, {2, "DigitalInConfiguration"}, {3, "PhonicWheelConfiguration"},
        {4, "CanbusInputConfiguration"}, {5, "AdcSwitchConfiguration"}, {6, "ConstantValueInputConfiguration"},
        {7, "CompareConfiguration"}, {8, "DivideInputConfigData"}, {11, "MapInputConfigData"},
        {12, "AhrsInputConfiguration"}, {13, "RbcInputConfigData"}, {14, "CanObjectInputData"},
        {17, "SystemInputConfigurationData"}, {19, "WaveformInputConfigData"}, {99, "TestInputConfiguration"},
        {100, "PwmConfiguration"}, {101, "DacConfiguration"}, {102, "CanbusOutputConfiguration"},
        {104, "MapOutputConfigData"}, {105, "SplitterOutputConfigData"}, {107, "CanObjectOutputData"},
        {108, "TachoOutputConfigData"}, {199, "TestOutputConfiguration"},
        {1, ""}, {9, ""}, {103, ""}, {106, ""}, {200, ""}, {-1, ""}};
    for (const auto &row : table)
        QTest::newRow(qPrintable(QString::number(row.first))) << row.first << row.second;
}

void TestIoTypeDesc::dictionaryDescriptors()
{
    QFETCH(int, typeId);
    QFETCH(QString, message);
    const google::protobuf::Descriptor *d = IoDictionary::getDescriptor(typeId);
    if (message.isEmpty()) {
        QVERIFY(!d);
    } else {
        QVERIFY(d);
        QCOMPARE(QString::fromStdString(d->name()), message);
    }
}

void TestIoTypeDesc::dictionaryRegistersMetaTypes()
{
    IoDictionary dict;
    QCOMPARE(dict.configMetaTypes.size(), 23);
    for (auto it = dict.configMetaTypes.constBegin(); it != dict.configMetaTypes.constEnd(); ++it) {
        const QString name = QString::fromStdString(IoDictionary::getDescriptor(it.key())->name());
        // The metatype is registered under the bare message name, so a lookup by the descriptor's
        // name must find the same id.
        QCOMPARE(QMetaType::type(name.toLatin1()), it.value());
        void *instance = QMetaType::create(it.value());
        QVERIFY(instance);
        // A cast from void* does not adjust the pointer. It works because generated messages have
        // Message as their single base, at the start of the object.
        auto *msg = static_cast<google::protobuf::Message *>(instance);
        QCOMPARE(msg->GetDescriptor(), IoDictionary::getDescriptor(it.key()));
        // A size of 0 shows that the new message has no field set.
        QCOMPARE(msg->ByteSizeLong(), size_t(0));
        // The id selects the destructor, so it must be the one the instance was created with.
        QMetaType::destroy(it.value(), instance);
    }
    QVERIFY(QMetaType::type("MetaType_IntMap") != QMetaType::UnknownType);
    QVERIFY(QMetaType::type("MetaType_StringMap") != QMetaType::UnknownType);
    QVERIFY(QMetaType::type("limits_i") != QMetaType::UnknownType);
    QVERIFY(QMetaType::type("limits_d") != QMetaType::UnknownType);
    // An IntMap variant can be walked as an associative container.
    QVariant v = QVariant::fromValue(QMap<int, int>{{1, 2}});
    QVERIFY(v.canConvert<QVariantMap>());

    // Metatype ids are process-wide.
    IoDictionary again;
    QCOMPARE(again.configMetaTypes, dict.configMetaTypes);

    // Allocated with new because the dictionary owns a description once it is registered. After
    // sys2 takes id 17 further down, sys must not be used again.
    IoTypeDesc *sys = new IoTypeDesc(17, "SYS_in", true);
    IoTypeDesc *freq = new IoTypeDesc(1, "Freq", false);
    dict.registerIoType(sys);
    dict.registerIoType(freq);
    QCOMPARE(sys->metaTypeId, dict.configMetaTypes.value(17));
    QCOMPARE(sys->configMsgDescriptor, SystemInputConfigurationData::descriptor());
    QCOMPARE(freq->metaTypeId, 0);
    QVERIFY(!freq->configMsgDescriptor);
    QVERIFY(!freq->newConfigMessage());
    // A second description under the same id replaces (and frees) the first.
    IoTypeDesc *sys2 = new IoTypeDesc(17, "SYS_in", true);
    dict.registerIoType(sys2);
    QCOMPARE(dict.ioTypes.value(17), sys2);
    // Ids 17 and 1 remain: the replacement did not add an entry.
    QCOMPARE(dict.ioTypes.size(), 2);
}

// The order is part of what is checked, not just the members. Both input lists hold the same 14
// types in different orders. The splitter (105) is missing from the selectable outputs but is
// encoded, after the other outputs.
void TestIoTypeDesc::fixedLists()
{
    QCOMPARE(IoDictionary::getSelectableInputTypeList(), (QList<int>{0, 11, 19, 5, 4, 2, 3, 7, 8, 6, 14, 12, 13, 17}));
    QCOMPARE(IoDictionary::getSelectableOutputTypeList(), (QList<int>{102, 101, 100, 104, 108, 107}));
    QCOMPARE(IoDictionary::getInputEncodingOrder(), (QVector<int>{0, 2, 3, 4, 6, 8, 12, 5, 13, 11, 7, 14, 17, 19}));
    QCOMPARE(IoDictionary::getOutputEncodingOrder(), (QVector<int>{101, 102, 100, 107, 104, 108, 105}));
}

// The unit's text follows the alias in square brackets. A unit without text leaves the alias bare,
// with no empty brackets, as units 0 and 12 show.
void TestIoTypeDesc::loggableDescription_data()
{
    QTest::addColumn<int>("unit");
    QTest::addColumn<QString>("alias");
    QTest::addColumn<QString>("description");
    QTest::newRow("percent") << 5 << "CPU load" << "CPU load [%]";
    QTest::newRow("rpm") << 3 << "Engine" << "Engine [RPM]";
    QTest::newRow("raw keeps bare alias") << 0 << "Raw" << "Raw";
    QTest::newRow("gear has no text") << 12 << "Gear" << "Gear";
}

void TestIoTypeDesc::loggableDescription()
{
    QFETCH(int, unit);
    QFETCH(QString, alias);
    QFETCH(QString, description);
    VirtualLoggable channel(0, alias, IoUnit_e(unit));
    QCOMPARE(channel.getLoggableDescription(), description);
    QCOMPARE(channel.getLoggableFunctions(), (QList<int>{0}));
    QCOMPARE(channel.getLoggableChannel(), 0);
    QCOMPARE(int(channel.getLoggableUnit()), unit);
}

void TestIoTypeDesc::loggedData()
{
    VirtualLoggable channel(2, "Clutch A", IoUnit_e(21));
    QVERIFY(!channel.getLoggedData().isValid());
    // Copying the shared pointer shares the container, so points added here are seen by the
    // channel.
    QSharedPointer<QCPGraphDataContainer> shared = channel.samples;
    shared->add(QCPGraphData(2.0, 20.0));
    shared->add(QCPGraphData(1.0, 10.0)); // out of order: the container keeps key order
    // The value returned is the one with the highest key, not the one added last: key 2.0 gives
    // 20.0 although 10.0 came later.
    QCOMPARE(channel.getLoggedData(), QVariant(20.0));
    QCOMPARE(channel.getLoggedData().type(), QVariant::Double);
    shared->clear();
    QVERIFY(!channel.getLoggedData().isValid());
}

// Runs without an application object, so a test added here cannot rely on an event loop or create
// widgets.
QTEST_APPLESS_MAIN(TestIoTypeDesc)
#include "tst_iotypedesc.moc"
