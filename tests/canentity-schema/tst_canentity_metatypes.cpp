// Creating a CAN entity message from an entity type, as the preset model does
// when it writes or reads a CAN bus record.

#include <QtTest>

#include "Config.pb.h"
#include "comm/Frame.h"
#include "dictionaries/canentities/CanEntityMetaTypes.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

namespace gp = google::protobuf;

namespace {

// Entity type -> message, as the device catalogue assigns them.
const QMap<int, QString> &expectedMessages()
{
    // Built on the first call and kept for the life of the program, so each call returns the same
    // map. initTestCase relies on this: it takes begin() and end() from two separate calls, and
    // both must belong to one container.
    static const QMap<int, QString> map = [] {
        // Written message by message because several entity types can share one message; the loop
        // below turns the table round. Holley's row, for example, becomes four entries: 38, 42, 43
        // and 55 each map to CanEntityHolleyData.
        const QList<QPair<QString, QList<int>>> byMessage = {
            { "CanbusEntityBmwMxxDmeData", { 7, 22, 72 } },
            { "CanbusEntityFordFalconData", { 29 } },
            { "CanbusEntityLsE38PCMData", { 28 } },
            { "CanEntityAemInfinityEcuData", { 32 } },
            { "CanEntityBlinkmarineKeypadSimpleData", { 41 } },
            { "CanEntityBmwE46DashData", { 10 } },
            { "CanEntityBmwE46M3DashData", { 11 } },
            { "CanEntityBmwE92M3EcuData", { 35, 56, 63, 74 } },
            { "CanEntityBmwE9xDashData", { 8 } },
            { "CanEntityBmwEShifterData", { 6 } },
            { "CanEntityBmwEShifterMData", { 27 } },
            { "CanEntityBmwF10zf8hpDashData", { 31, 53 } },
            { "CanEntityBmwF10zf8hpData", { 25, 52 } },
            { "CanEntityBmwF80DashData", { 37 } },
            { "CanEntityBmwF80getragDctData", { 26, 64 } },
            { "CanEntityBmwF80ptcanData", { 60, 61, 65, 66 } },
            { "CanEntityBmwFShifterData", { 1, 51, 62, 70 } },
            { "CanEntityBmwFShifterMData", { 14 } },
            { "CanEntityControlStrategyGcuDisplayData", { 9 } },
            { "CanEntityEcuMasterGearDisplayData", { 44 } },
            { "CanEntityEmtronData", { 34 } },
            { "CanEntityEmuBlackData", { 2 } },
            { "CanEntityFueltechData", { 21, 23 } },
            { "CanEntityGenericPaddlesData", { 50, 54 } },
            { "CanEntityHaltechv2Data", { 5 } },
            { "CanEntityHolleyData", { 38, 42, 43, 55 } },
            { "CanEntityLamborghiniGallardo2004DashData", { 45 } },
            { "CanEntityLamborghiniGallardo2004EcuData", { 46 } },
            { "CanEntityMaxxEcuData", { 13 } },
            { "CanEntityMercedesBenzW210Data", { 40 } },
            { "CanEntityMotecData", { 33 } },
            { "CanEntityMoTeCM1ProDragData", { 69 } },
            { "CanEntityNissan350zData", { 39 } },
            { "CanEntityNissan370zData", { 24 } },
            { "CanEntityPorscheEcuData", { 17, 49, 58 } },
            { "CanEntityPorschePaddlesData", { 16, 59 } },
            { "CanEntityPorscheShifterData", { 15, 57 } },
            { "CanEntityScsDeltaData", { 71 } },
            { "CanEntityVagDashData", { 47 } },
            { "CanEntityVagMed9Data", { 18 } },
            { "CanEntityVagMqbConfigData", { 30, 73, 75 } },
            { "CanEntityVagPaddlesData", { 48 } },
            { "CanEntityVagShifterData", { 3, 36 } },
        };
        QMap<int, QString> out;
        // insert() replaces an earlier entry with the same key, so a type listed under two
        // messages would leave the map one entry short, and the size check in initTestCase would
        // fail.
        for (const auto &entry : byMessage) {
            for (int type : entry.second)
                out.insert(type, entry.first);
        }
        return out;
    }();
    return map;
}

} // namespace

// The slots share no data but the table of expectedMessages() and Qt's registry of metatypes,
// which belongs to the whole process: an id registered in one slot is still there in the next.
class TestCanEntityMetaTypes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void entityTypes_data();
    void entityTypes();
    void sharedIds();
    void metaTypeTraits();
    void foreignIds();
    void vagDashModeEnum();
    void recordRoad();
};

void TestCanEntityMetaTypes::initTestCase()
{
    // Runs before the other slots and guards the table they compare with. A new entity type needs
    // its number in the table and 69 raised here; 43 changes only when a message class is added or
    // dropped.
    QCOMPARE(expectedMessages().size(), 69);
    QCOMPARE(QSet<QString>(expectedMessages().begin(), expectedMessages().end()).size(), 43);
}

void TestCanEntityMetaTypes::entityTypes_data()
{
    QTest::addColumn<int>("entityType");
    QTest::addColumn<QString>("message");
    // value() gives an empty string for a type not in the table, which entityTypes() reads as
    // "creates nothing". Of these 82 rows 69 expect a message and 13 do not: -1, 0, 4, 12, 19, 20,
    // 67, 68 and 76 to 80.
    for (int type = -1; type <= 80; ++type)
        QTest::addRow("type %d", type) << type << expectedMessages().value(type);
    // The ends of the int range must be answered as unknown too; a lookup that used the type as an
    // index without a range check would show up here.
    QTest::newRow("type max") << std::numeric_limits<int>::max() << QString();
    QTest::newRow("type min") << std::numeric_limits<int>::min() << QString();
}

// Every entity type of a device creates a default instance of its own message
// through the Qt metatype registered under the message's name; any other type
// creates nothing.
void TestCanEntityMetaTypes::entityTypes()
{
    QFETCH(int, entityType);
    QFETCH(QString, message);

    QCOMPARE(CanEntityMetaTypes::messageName(entityType), message);
    const int id = CanEntityMetaTypes::idForEntityType(entityType);
    if (message.isEmpty()) {
        // The cast gives both sides of QCOMPARE the same type, int. The early return keeps the
        // lines below, which need a real id and a real instance, away from unknown types.
        QCOMPARE(id, int(QMetaType::UnknownType));
        QCOMPARE(CanEntityMetaTypes::createForEntityType(entityType), nullptr);
        return;
    }
    QVERIFY(id != QMetaType::UnknownType);
    // Checks both directions of the registration: the id leads to the name, and the name leads
    // back to the same id.
    QCOMPARE(QString::fromLatin1(QMetaType::typeName(id)), message);
    QCOMPARE(QMetaType::type(message.toLatin1()), id);

    gp::Message *instance = CanEntityMetaTypes::createForEntityType(entityType);
    QVERIFY(instance);
    QCOMPARE(QString::fromStdString(instance->GetDescriptor()->full_name()), message);
    // A proto3 scalar field at its default takes no bytes, so a size of 0 shows that no field of
    // the new instance has been set.
    QCOMPARE(int(instance->ByteSizeLong()), 0);
    // The instance belongs to the caller and goes back with the id it was made under. The second
    // half repeats the check through create(id), the road for code that holds an id and no entity
    // type.
    CanEntityMetaTypes::destroy(id, instance);

    gp::Message *byId = CanEntityMetaTypes::create(id);
    QVERIFY(byId);
    QCOMPARE(QString::fromStdString(byId->GetDescriptor()->full_name()), message);
    CanEntityMetaTypes::destroy(id, byId);
}

// One id per message class, whichever device or call asks for it first.
void TestCanEntityMetaTypes::sharedIds()
{
    // Asks by C++ class first and by entity type afterwards; both must lead to one registration.
    // The repeated call below must give the same id and not register the class a second time.
    const int holley = CanEntityMetaTypes::id<CanEntityHolleyData>();
    for (int type : { 38, 42, 43, 55 })
        QCOMPARE(CanEntityMetaTypes::idForEntityType(type), holley);
    QCOMPARE(CanEntityMetaTypes::id<CanEntityHolleyData>(), holley);
    QCOMPARE(CanEntityMetaTypes::idForEntityType(6), CanEntityMetaTypes::id<CanEntityBmwEShifterData>());
    // The two E shifter messages have the same number of fields, and types 37 and 60 belong to two
    // F80 messages of 12 fields each; a similar shape must not make them share an id.
    QVERIFY(CanEntityMetaTypes::id<CanEntityBmwEShifterData>() != CanEntityMetaTypes::id<CanEntityBmwEShifterMData>());
    QVERIFY(CanEntityMetaTypes::idForEntityType(37) != CanEntityMetaTypes::idForEntityType(60));
}

void TestCanEntityMetaTypes::metaTypeTraits()
{
    const int id = CanEntityMetaTypes::id<CanEntityMoTeCM1ProDragData>();
    // The first two flags make Qt run the constructor and destructor instead of treating the
    // object as plain bytes, which a protobuf message could not survive.
    const QMetaType::TypeFlags flags = QMetaType::typeFlags(id);
    QVERIFY(flags.testFlag(QMetaType::NeedsConstruction));
    QVERIFY(flags.testFlag(QMetaType::NeedsDestruction));
    QVERIFY(flags.testFlag(QMetaType::WasDeclaredAsMetaType));
    QCOMPARE(QMetaType::sizeOf(id), int(sizeof(CanEntityMoTeCM1ProDragData)));

    // Construction from a copy copies the fields.
    CanEntityMoTeCM1ProDragData source;
    // The value differs from the default 0, so a create() that ignored its source and made an
    // empty message would fail the comparison. The copy is owned here and must be destroyed under
    // the same id.
    source.set_paramgcubaseid(1280);
    void *copy = QMetaType::create(id, &source);
    QCOMPARE(static_cast<CanEntityMoTeCM1ProDragData *>(copy)->paramgcubaseid(), 1280);
    QMetaType::destroy(id, copy);
}

// An id that is no CAN entity message creates nothing, and a mismatched
// destroy still frees the message soundly.
void TestCanEntityMetaTypes::foreignIds()
{
    // Four kinds of wrong id: the unknown type, a type built into Qt, a number with no
    // registration, and an enum that is registered but is no message. create() hands out a
    // gp::Message pointer, so an object of another kind must not come through it.
    QCOMPARE(CanEntityMetaTypes::create(QMetaType::UnknownType), nullptr);
    QCOMPARE(CanEntityMetaTypes::create(QMetaType::QString), nullptr);
    QCOMPARE(CanEntityMetaTypes::create(999999), nullptr);
    QCOMPARE(CanEntityMetaTypes::create(CanEntityMetaTypes::id<CanEntityVagDashData_Mode>()), nullptr);
    CanEntityMetaTypes::destroy(QMetaType::QString, nullptr);

    // Type 38 is Holley and type 33 is Motec, so id and object disagree on purpose. There is no
    // result to compare; the step passes when the call returns, and the pointer must not be used
    // afterwards.
    gp::Message *holley = CanEntityMetaTypes::createForEntityType(38);
    QVERIFY(holley);
    CanEntityMetaTypes::destroy(CanEntityMetaTypes::idForEntityType(33), holley); // freed, not through Motec's functions
}

void TestCanEntityMetaTypes::vagDashModeEnum()
{
    // A nested protobuf enum gets the C++ name of its message, an underscore and its own name; it
    // must be registered under exactly that text to be found by name.
    const int id = CanEntityMetaTypes::id<CanEntityVagDashData_Mode>();
    QVERIFY(id != QMetaType::UnknownType);
    QCOMPARE(QByteArray(QMetaType::typeName(id)), QByteArray("CanEntityVagDashData_Mode"));
    QCOMPARE(QMetaType::type("CanEntityVagDashData_Mode"), id);
}

// A device's settings go into a CAN bus record of the configuration and come
// back from a stored file under the record's entity type.
void TestCanEntityMetaTypes::recordRoad()
{
    struct Device { int type; const char *keys; const char *bytes; };
    // The keys are lower-case field names, and the four rows reach the four cases of the switch
    // below. In the first, inrpm=1 is field 1 zigzagged to 2, giving 08 02, and inpps=2 is field
    // 20, giving A0 01 04.
    const Device devices[] = {
        { 40, "inrpm=1 inpps=2", "08 02 A0 01 04" },
        { 55, "inrpm=5", "58 0A" },
        { 2, "baseid=1536 paramenablecanswboard=1", "08 80 0C C0 0C 01" },
        { 47, "dashmode=1", "A0 06 01" },
    };

    ConfigData config;
    Canbus *bus = config.add_canbus();
    bus->set_canbusid(1);
    for (const Device &device : devices) {
        gp::Message *message = CanEntityMetaTypes::createForEntityType(device.type);
        QVERIFY(message);
        const gp::Descriptor *d = message->GetDescriptor();
        const gp::Reflection *r = message->GetReflection();
        for (const QString &kv : QString::fromLatin1(device.keys).split(QLatin1Char(' '))) {
            const gp::FieldDescriptor *f = d->FindFieldByLowercaseName(kv.section('=', 0, 0).toStdString());
            QVERIFY2(f, qPrintable(kv));
            const int value = kv.section('=', 1).toInt();
            // The setter must match the C++ type of the field, or protobuf ends the program.
            // sint32 and int32 share CPPTYPE_INT32; they differ only in the bytes written.
            switch (f->cpp_type()) {
            case gp::FieldDescriptor::CPPTYPE_INT32: r->SetInt32(message, f, value); break;
            case gp::FieldDescriptor::CPPTYPE_UINT32: r->SetUInt32(message, f, quint32(value)); break;
            case gp::FieldDescriptor::CPPTYPE_BOOL: r->SetBool(message, f, value != 0); break;
            case gp::FieldDescriptor::CPPTYPE_ENUM: r->SetEnumValue(message, f, value); break;
            default: QFAIL("unexpected field type");
            }
        }
        // The record belongs to the bus, while the message is a separate object whose bytes are
        // copied into the record. The type is stored beside them because the bytes do not say
        // which message they came from.
        CanbusEntityHandler *handler = bus->add_entityhandler();
        handler->set_type(device.type);
        QVERIFY(message->SerializeToString(handler->mutable_config()));
        CanEntityMetaTypes::destroy(CanEntityMetaTypes::idForEntityType(device.type), message);
    }
    // The count is a field of its own, not kept by protobuf, so it is set after the loop, when the
    // four records have been added.
    bus->set_entitiescount(bus->entityhandler_size());

    const QByteArray file = Frame::encode(config);
    QVERIFY(!file.isEmpty());
    ConfigData loaded;
    QString error;
    QVERIFY2(Frame::decodeMessage(file, &loaded, &error), qPrintable(error));
    QCOMPARE(loaded.canbus_size(), 1);
    QCOMPARE(loaded.canbus(0).entityhandler_size(), int(sizeof(devices) / sizeof(devices[0])));
    // Repeated fields keep their order through encoding, so record i can be compared with
    // devices[i].
    for (int i = 0; i < loaded.canbus(0).entityhandler_size(); ++i) {
        const CanbusEntityHandler &handler = loaded.canbus(0).entityhandler(i);
        QCOMPARE(QByteArray::fromStdString(handler.config()).toHex(' '), QByteArray::fromHex(devices[i].bytes).toHex(' '));
        // The class is chosen from the loaded type alone, as a reader of a stored file must do.
        // Writing the parsed message again must give the same bytes, so nothing was dropped or
        // rewritten on the way.
        gp::Message *message = CanEntityMetaTypes::createForEntityType(handler.type());
        QVERIFY(message);
        QVERIFY(message->ParseFromString(handler.config()));
        QCOMPARE(QString::fromStdString(message->GetDescriptor()->name()), CanEntityMetaTypes::messageName(devices[i].type));
        std::string again;
        QVERIFY(message->SerializeToString(&again));
        QCOMPARE(again, handler.config());
        CanEntityMetaTypes::destroy(CanEntityMetaTypes::idForEntityType(handler.type()), message);
    }
}

QTEST_GUILESS_MAIN(TestCanEntityMetaTypes)
#include "tst_canentity_metatypes.moc"
