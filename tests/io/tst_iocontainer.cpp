// Configured IOs, their container, key allocation and the summary model.
#include <QtTest>

#include "IoFixture.h"
#include "MessageLog.h"
#include "io/IdFactory.h"

#include <QAbstractItemModelTester>
#include <QBrush>

namespace {

// Expected state of one IO: type, stored id, channel, CAN object id (0 = none), pin, alias.
struct Expect {
    int type, id, channel, canObjectId;
    // Input and output ids are numbered separately, so the same id can occur once per direction. A
    // channel of -1 means the IO is not logged.
    unsigned pin;
    QString alias;
};

} // namespace

// Each test builds its own fixture or key factory as a local, so no ids or registrations carry
// over from one slot to the next.
class TestIoContainer : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs the private slots as test functions in declaration order. A slot ending in
    // _data is not a test itself: it fills the table, and the slot of the same name without the
    // suffix runs once per row.
    void keyFactoryGrant_data();
    void keyFactoryGrant();
    void keyFactoryParking();
    void keyFactoryMessages();
    void idFactory();
    void physicalIos();
    void allocation_data();
    void allocation();
    void plainContainerStartsAtOne();
    void addUnknownTypeAndRemoveUnknownIo();
    void ioFieldsAndFunctions();
    void defaultAliases();
    void loggableUnitFromFirstFunction();
    void emptyLoadSignalsAndPhysicalIos();
    void summaryModel();
    void summaryResetsOncePerOperation();
};

// --- key registries -----------------------------------------------------------------

void TestIoContainer::keyFactoryGrant_data()
{
    QTest::addColumn<int>("lowest");
    QTest::addColumn<QList<int> >("held");
    QTest::addColumn<int>("grant");
    QTest::newRow("empty, lowest 5") << 5 << QList<int>{} << 5;
    QTest::newRow("after 5") << 5 << QList<int>{5} << 6;
    QTest::newRow("gap filled first") << 1 << QList<int>{1, 2, 4} << 3;
    QTest::newRow("free lowest") << 1 << QList<int>{2, 3} << 1;
    // The search walks up from the lowest key and stops at the first hole: 15 and 16 are taken, 17
    // is free, and the higher held key 18 plays no part.
    QTest::newRow("15 16 18 held") << 15 << QList<int>{15, 16, 18} << 17;
    // Key 2 lies below the lowest key 5, so it neither gets granted again nor shifts the search: 5
    // and 6 are taken, which leaves 7.
    QTest::newRow("parked too-low key skipped") << 5 << QList<int>{2, 5, 6} << 7;
}

// Fills the registry directly, bypassing the load path, so that only the search is tested and held
// keys may lie below the lowest one.
void TestIoContainer::keyFactoryGrant()
{
    QFETCH(int, lowest);
    QFETCH(QList<int>, held);
    QFETCH(int, grant);
    SecondaryKeyFactory keys(lowest, nullptr);
    // The holders count up from 100 so that none can be mistaken for IO 1, which is registered
    // below.
    int ioId = 100;
    for (int k : held)
        keys.registry.insert(k, ioId++);
    QCOMPARE(keys.findLowestUnoccupiedSecondaryKey(), grant);
    // A new IO must get the same key the search has just reported. value() gives 0 for an absent
    // key, so reading back 1 proves the entry was made.
    keys.addNewIo(1, nullptr);
    QCOMPARE(keys.registry.value(grant), 1);
}

void TestIoContainer::keyFactoryParking()
{
    // Records A (15), B (15), C (3), then a new D, lowest key 15.
    SecondaryKeyFactory keys(15, nullptr);
    keys.loadIoWithKey(1, nullptr, 15);
    // Key 15 already belongs to IO 1, so IO 2 is parked: it gets the lowest free key, 16, and is
    // noted as unassigned.
    keys.loadIoWithKey(2, nullptr, 15);
    // Key 3 is below the lowest key 15. IO 3 is entered under 3 all the same, and also parked
    // under the next free key, 17, so it holds two entries at once.
    keys.loadIoWithKey(3, nullptr, 3);
    QCOMPARE(keys.registry, (QMap<int, int>{{3, 3}, {15, 1}, {16, 2}, {17, 3}}));
    // Parked IOs keep their temporary keys occupied, so the new IO gets 18 rather than 16.
    keys.addNewIo(4, nullptr);
    QCOMPARE(keys.registry.value(18), 4);
    // Taking the list hands back the parked IOs in load order and drops all their entries,
    // including both of IO 3. Adding them again then gives real keys from the lowest gap: 16 and
    // 17, below the 18 that IO 4 keeps.
    QCOMPARE(keys.takeUnassigned(), (QList<int>{2, 3}));
    QCOMPARE(keys.registry, (QMap<int, int>{{15, 1}, {18, 4}}));
    keys.addNewIo(2, nullptr);
    keys.addNewIo(3, nullptr);
    QCOMPARE(keys.registry, (QMap<int, int>{{15, 1}, {16, 2}, {17, 3}, {18, 4}}));
    QVERIFY(keys.unassigned.isEmpty());

    // Release and clear.
    keys.ioRemoved(1);
    // Releasing IO 1 frees 15 at once, although 16 to 18 are still held.
    QCOMPARE(keys.findLowestUnoccupiedSecondaryKey(), 15);
    keys.clearAll(15);
    QVERIFY(keys.registry.isEmpty());
    QCOMPARE(keys.findLowestUnoccupiedSecondaryKey(), 15);
}

void TestIoContainer::keyFactoryMessages()
{
    SecondaryKeyFactory keys(5, nullptr);
    MessageLog log;
    keys.addNewIo(7, nullptr);
    // A second registration of the same IO is refused, not moved to another key: the registry
    // still has one entry afterwards.
    keys.addNewIo(7, nullptr);
    QVERIFY(log.contains("This ioId is already registered!"));
    QCOMPARE(keys.registry.size(), 1);
    // The one-key-per-IO rule also holds on the load path. Key 9 is free and high enough, yet the
    // IO is already registered, so the same message appears a second time.
    keys.loadIoWithKey(7, nullptr, 9);
    QCOMPARE(log.count("This ioId is already registered!"), 2);
    keys.ioRemoved(8);
    QVERIFY(log.contains("io not registered!"));
    keys.loadIoWithKey(8, nullptr, 3);
    QVERIFY(log.contains("This key is too low or already occupied! Saving in register of unassigned IDs"));
    // A parked IO whose smallest key is too low is not released.
    log.clear();
    // IO 8 was loaded with key 3, below the lowest key 5, and that is the smallest key it is found
    // under. The log is cleared first because the same text was already logged by the earlier
    // removal.
    keys.ioRemoved(8);
    QVERIFY(log.contains("io not registered!"));
    // 0 and below are "no IO": a record stored under them is parked, never found there.
    keys.loadIoWithKey(9, nullptr, 0);
    keys.loadIoWithKey(10, nullptr, -4);
    QVERIFY(!keys.registry.contains(0));
    QVERIFY(!keys.registry.contains(-4));
    // IO 8 is still listed because its removal was turned down. IOs 9 and 10 follow in load order.
    QCOMPARE(keys.unassigned, (QList<int>{8, 9, 10}));
}

void TestIoContainer::idFactory()
{
    IdFactory ids;
    QCOMPARE(ids.takeId(), 1);
    QCOMPARE(ids.takeId(), 2);
    QCOMPARE(ids.nextId, 3);
}

// --- container ------------------------------------------------------------------------

void TestIoContainer::physicalIos()
{
    IoFixture f(exampleGearbox());
    // Selecting a gearbox is enough to create its physical IOs; no configuration has to be loaded.
    f.container->gearboxSelected(&f.gearbox->ioData);
    // The order matters: the entry at index n is compared with io id n + 1, because ids are handed
    // out in creation order starting at 1.
    const QList<Expect> expected = {
        {3, 15, 5, 0, 3, "Freq_in pin 3"}, {3, 16, 6, 0, 4, "Freq_in pin 4"},
        {17, 17, 7, 0, 1, "Battery V"},    {17, 18, 8, 0, 2, "GCU 5V Out"},
        {17, 19, 9, 0, 3, "IGN status"},   {17, 20, 10, 0, 4, "OC alert"},
        {17, 21, 11, 0, 5, "OC sense"},    {101, 11, -1, 0, 1, "An Out pin 1"},
        {101, 12, -1, 0, 2, "An Out pin 2"}, {101, 13, -1, 0, 3, "An Out pin 3"},
        {101, 14, -1, 0, 4, "An Out pin 4"}};
    QCOMPARE(f.container->ios.size(), expected.size());
    int ioId = 1;
    for (const Expect &e : expected) {
        Io *io = f.io(ioId++);
        QVERIFY(io);
        QCOMPARE(io->getTypeId(), e.type);
        QCOMPARE(io->getId(), e.id);
        QCOMPARE(io->getLoggableChannel(), e.channel);
        QCOMPARE(io->getPin(), e.pin);
        QCOMPARE(io->getAlias(), e.alias);
    }
    // Only the seven inputs, io ids 1 to 7, have a channel. The four analog outputs have -1 and
    // are left out.
    QCOMPARE(f.container->getLoggables(), (QList<int>{1, 2, 3, 4, 5, 6, 7}));
}

void TestIoContainer::allocation_data()
{
    // After the example gearbox's physical IOs: inputs hold 15..21 and channels
    // 5..11, analog outputs hold 11..14. `removeInputs` are stored input ids
    // removed first; then the types are added in order; the columns give the
    // last added IO's keys.
    QTest::addColumn<QList<int> >("removeInputs");
    QTest::addColumn<QList<int> >("add");
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("channel");
    QTest::addColumn<int>("canObjectId");

    QTest::newRow("input after the physical ones") << QList<int>{} << QList<int>{0} << 22 << 12 << 0;
    // Removing stored input 16 must release its channel 6 as well as its id, so the new IO fills
    // both gaps instead of taking 22 and 12.
    QTest::newRow("removed input id and channel reused") << QList<int>{16} << QList<int>{7} << 16 << 6 << 0;
    QTest::newRow("constant input holds no channel") << QList<int>{} << QList<int>{6} << 22 << -1 << 0;
    // The constant input takes id 22 but no channel, so the next input gets id 23 and still
    // channel 12.
    QTest::newRow("channel skips constant input") << QList<int>{} << QList<int>{6, 2} << 23 << 12 << 0;
    QTest::newRow("output after the physical ones") << QList<int>{} << QList<int>{100} << 15 << -1 << 0;
    QTest::newRow("splitter takes a channel") << QList<int>{} << QList<int>{105} << 15 << 12 << 0;
    // Ids are counted per direction but channels are not: the splitter takes output id 15 and
    // channel 12, so the input gets id 22 and channel 13.
    QTest::newRow("input and splitter share channels") << QList<int>{} << QList<int>{105, 4} << 22 << 13 << 0;
    QTest::newRow("first CAN object id") << QList<int>{} << QList<int>{14} << 22 << 12 << 1;
    // One counter serves both directions: input 1, output 2, input 3. The last input is only the
    // second new input, hence id 23 and channel 13.
    QTest::newRow("CAN object ids shared by directions") << QList<int>{} << QList<int>{14, 107, 14} << 23 << 13 << 3;
    QTest::newRow("CAN preset output") << QList<int>{} << QList<int>{14, 107} << 15 << -1 << 2;
}

void TestIoContainer::allocation()
{
    QFETCH(QList<int>, removeInputs);
    QFETCH(QList<int>, add);
    QFETCH(int, id);
    QFETCH(int, channel);
    QFETCH(int, canObjectId);
    IoFixture f(exampleGearbox());
    // Creates the physical IOs first, so that the ids and channels they hold are already taken
    // when the row's types are added.
    f.loadEmpty();
    // The table gives stored ids, while removeIo expects an io id, so each one is looked up by
    // direction first.
    for (int stored : removeInputs)
        f.container->removeIo(f.container->getIoId(IO_DIRECTION_INPUT, stored));
    int last = 0;
    for (int type : add)
        last = f.container->addIo(type);
    Io *io = f.io(last);
    QVERIFY(io);
    QCOMPARE(io->getId(), id);
    QCOMPARE(io->getLoggableChannel(), channel);
    // Only types with a CAN object id field have an object id to compare. Being added last, that
    // IO also has the highest one.
    if (io->getTypeDesc()->canObjectIdFieldId) {
        QCOMPARE(io->getField(io->getTypeDesc()->canObjectIdFieldId).toInt(), canObjectId);
        QCOMPARE(f.container->getHighestCanObjectId(), canObjectId);
    } else {
        // Without any CAN object the highest id is reported as 1, not 0, the same value as with
        // exactly one. A row ending in another type must therefore not add two CAN objects.
        QCOMPARE(f.container->getHighestCanObjectId(), 1);
    }
    // Keys held by the registries equal the IO's fields.
    const IO_direction_e dir = io->getDirection();
    QCOMPARE(f.container->getIoId(dir, id), last);
}

void TestIoContainer::plainContainerStartsAtOne()
{
    // The gearbox is given to the fixture but not selected or loaded, so there are no physical IOs
    // and ids start at 1 in both directions. Channels still start at 5.
    IoFixture f(exampleGearbox());
    QVERIFY(f.container->ios.isEmpty());
    const int in = f.container->addIo(0);
    const int out = f.container->addIo(108);
    QCOMPARE(f.io(in)->getId(), 1);
    QCOMPARE(f.io(in)->getLoggableChannel(), 5);
    QCOMPARE(f.io(out)->getId(), 1);
    QCOMPARE(f.io(in)->getAlias(), QString("An In#1"));
    // addCanObjectIo returns the io id, here 3 after the two IOs above, and picks the type by
    // direction. The output must not show up among the CAN object inputs.
    QCOMPARE(f.container->addCanObjectIo(IO_DIRECTION_OUTPUT), 3);
    QCOMPARE(f.io(3)->getTypeId(), 107);
    QCOMPARE(f.container->getAllCanObjectInputs(), QList<int>{});
    QCOMPARE(f.container->addCanObjectIo(IO_DIRECTION_INPUT), 4);
    QCOMPARE(f.container->getAllCanObjectInputs(), QList<int>{4});
}

void TestIoContainer::addUnknownTypeAndRemoveUnknownIo()
{
    IoFixture f;
    MessageLog log;
    QSignalSpy removed(f.container.get(), &IoContainer::ioRemoved);
    // An io id of 0 means nothing was created; valid ids start at 1.
    QCOMPARE(f.container->addIo(1), 0);
    QVERIFY(log.contains("IoConfDesc not found for this type"));
    f.container->removeIo(42);
    QVERIFY(log.contains("Requesting to delete non-existent IO"));
    QCOMPARE(removed.count(), 0);

    const int ioId = f.container->addIo(100);
    QSignalSpy created(f.container.get(), &IoContainer::ioCreated);
    f.container->removeIo(ioId);
    QCOMPARE(removed.count(), 1);
    // The signal carries the type first and the io id second.
    QCOMPARE(removed.at(0).at(0).toInt(), 100);
    QCOMPARE(removed.at(0).at(1).toInt(), ioId);
    QVERIFY(!f.io(ioId));
    // The stored id is released with the IO: output id 1 no longer leads to any io id, and the
    // lookup gives 0.
    QCOMPARE(f.container->getIoId(IO_DIRECTION_OUTPUT, 1), 0);
}

void TestIoContainer::ioFieldsAndFunctions()
{
    IoFixture f;
    Io *io = f.io(f.container->addIo(7));
    MessageLog log;
    // A field id the type does not know is logged but still stored, and setField reports success.
    // Reading a field never set gives an invalid QVariant.
    QVERIFY(io->setField(4242, QVariant(1)));
    QVERIFY(log.contains(", id"));
    QCOMPARE(io->getField(4242), QVariant(1));
    QVERIFY(!io->getField(9999).isValid());

    io->function_add(3);
    io->function_add(7);
    // Duplicates are kept, and a removal takes out only the first match: 3, 7, 3 becomes 7, 3.
    // Removing the last match would leave 3, 7.
    io->function_add(3);
    QVERIFY(io->function_remove(3));
    QCOMPARE(io->function_getAll(), (QList<int>{7, 3}));
    QVERIFY(!io->function_remove(99));
    io->function_setExclusive(5);
    QCOMPARE(io->function_getAll(), QList<int>{5});
    QCOMPARE(io->getLoggableFunctions(), QList<int>{5});
    io->function_clearAll();
    QVERIFY(io->function_getAll().isEmpty());
}

void TestIoContainer::defaultAliases()
{
    IoFixture f(exampleGearbox());
    // Pin 6 has no name in the example gearbox, so the alias falls back to type name and pin. Pin
    // 3 below has one and takes it.
    Io *sys6 = f.container->createNewIo(17, 6);
    f.container->registerNewIo(sys6);
    sys6->setAliasAtDefault();
    QCOMPARE(sys6->getAlias(), QString("SYS_in pin 6"));
    Io *sys3 = f.container->createNewIo(17, 3);
    f.container->registerNewIo(sys3);
    sys3->setAliasAtDefault();
    QCOMPARE(sys3->getAlias(), QString("IGN status"));
    const int cmp = f.container->addIo(7);
    QCOMPARE(f.io(cmp)->getAlias(), QString("Compare#%1").arg(f.io(cmp)->getId()));
    const int adc = f.container->addIo(0);
    QCOMPARE(f.io(adc)->getPin(), 1u);
}

void TestIoContainer::loggableUnitFromFirstFunction()
{
    IoFixture f;
    Io *io = f.io(f.container->addIo(3));
    // With no function assigned, the unit is 0 and the description is the bare alias.
    QCOMPARE(int(io->getLoggableUnit()), 0);
    QCOMPARE(io->getLoggableDescription(), io->getAlias());
    io->function_add(DiofHack::inEngineRpm);
    // The second function must not change the unit or description; the first in the list decides.
    io->function_add(DiofHack::inPedalPositionSensor);
    QCOMPARE(int(io->getLoggableUnit()), 3);
    QCOMPARE(io->getLoggableDescription(), io->getAlias() + " [RPM]");
    // A function the gearbox does not have: unit 0 and a CRITICAL line.
    io->function_setExclusive(123456);
    MessageLog log;
    QCOMPARE(int(io->getLoggableUnit()), 0);
    QVERIFY(log.contains("CRITICAL:"));
}

void TestIoContainer::emptyLoadSignalsAndPhysicalIos()
{
    IoFixture f(exampleGearbox());
    // Added before the signals are connected, so its own creation does not appear in the event
    // list.
    f.container->addIo(0); // dropped by the load
    QStringList events;
    connect(f.container.get(), &IoContainer::configClearBegin, [&] { events << "begin"; });
    connect(f.container.get(), &IoContainer::configClearEnd, [&] { events << "end"; });
    connect(f.container.get(), &IoContainer::ioCreated, [&](int type, int) { events << QString::number(type); });
    connect(f.container.get(), &IoContainer::configLoadEnd, [&] { events << "loaded"; });
    f.loadEmpty();
    const QStringList physical = {"3", "3", "17", "17", "17", "17", "17", "101", "101", "101", "101"};
    // A load clears and creates the physical IOs twice before it reports the end, so listeners see
    // each physical IO created two times.
    const QStringList expected = QStringList{"begin", "end"} + physical + QStringList{"begin", "end"} + physical
        + QStringList{"loaded"};
    QCOMPARE(events, expected);
    // Clearing also restarts the io ids. Otherwise the second round of physical IOs would begin at
    // a higher number.
    QCOMPARE(f.container->ios.keys().first(), 1);
    QCOMPARE(f.input(17)->getAlias(), QString("Battery V"));
    QCOMPARE(f.output(11)->getPin(), 1u);
    // Input id 1 belonged to the IO added before the load. Physical inputs start at 15, so nothing
    // may answer to it now.
    QVERIFY(!f.input(1));
    // The same through the real gearbox descriptor of the catalogue.
    IoFixture dq;
    dq.loadEmpty();
    QCOMPARE(dq.container->ios.size(), 9);
    QCOMPARE(dq.input(dq.gearbox->ioData.firstFreeInputId)->getAlias(), QString("Battery V"));
    QCOMPARE(dq.output(dq.gearbox->ioData.firstFreeOutputId)->getTypeId(), 101);
}

void TestIoContainer::summaryModel()
{
    IoFixture f;
    QAbstractItemModel *model = f.container->model();
    // Stays attached to the model for the whole test and checks its consistency as IOs are added,
    // reporting any breach as a failure of this test.
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(model->rowCount(), 0);
    QCOMPARE(model->columnCount(), 9);
    QStringList headers;
    for (int c = 0; c < 9; ++c)
        headers << model->headerData(c, Qt::Horizontal).toString();
    QCOMPARE(headers, (QStringList{"io_id", "input ID", "output ID", "DL channel", "IO pin", "CAN bus preset ID",
                                   "IO type", "Alias", "Assignment"}));
    QVERIFY(!model->headerData(0, Qt::Vertical).isValid());
    QCOMPARE(model->headerData(0, Qt::Horizontal, Qt::TextAlignmentRole).toInt(), 132);

    const int cv = f.container->addIo(6);
    const int pwm = f.container->addIo(100);
    const int can = f.container->addIo(107);
    const int adc = f.container->addIo(0);
    f.io(adc)->function_add(DiofHack::inEngineRpm);
    f.io(adc)->function_add(DiofHack::inPedalPositionSensor);
    // Rows follow the order of the keys in ios, so the row of an IO is the position of its io id
    // there, not the id itself.
    auto cell = [&](int ioId, int column, int role = Qt::DisplayRole) {
        return model->data(model->index(f.container->ios.keys().indexOf(ioId), column), role);
    };
    QCOMPARE(cell(cv, 3).toInt(), -1);
    QCOMPARE(cell(cv, 1).toInt(), 1);
    // An IO fills only the id column of its own direction; the other one stays invalid rather than
    // showing 0 or -1.
    QVERIFY(!cell(cv, 2).isValid());
    QVERIFY(!cell(pwm, 1).isValid());
    QCOMPARE(cell(pwm, 2).toInt(), 1);
    QCOMPARE(cell(pwm, 3).toInt(), -1);
    QCOMPARE(cell(can, 5).toInt(), 1);
    QVERIFY(!cell(adc, 5).isValid());
    QCOMPARE(cell(adc, 6).toString(), QString("An In"));
    QCOMPARE(cell(adc, 7).toString(), f.io(adc)->getAlias());
    // Function names are joined in assignment order, each followed by a separator, so the text
    // ends in a comma and a space.
    QCOMPARE(cell(adc, 8).toString(), QString("Engine speed, Pedal position sensor, "));
    QCOMPARE(cell(adc, 0).toInt(), adc);
    QCOMPARE(cell(adc, 0, Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::green));
    QCOMPARE(cell(adc, 1, Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::white));
    QCOMPARE(cell(adc, 0, Qt::BackgroundRole).value<QBrush>().color(), QColor(Qt::black));
    QVERIFY(!cell(adc, 1, Qt::BackgroundRole).isValid());
    QCOMPARE(cell(adc, 4, Qt::TextAlignmentRole).toInt(), 132);
    QVERIFY(!cell(adc, 4, Qt::ToolTipRole).isValid());

    const QModelIndex idx = model->index(0, 7);
    QCOMPARE(int(model->flags(idx)), 160);
    // The table is read-only: setData returns false and the alias of the IO stays as it was.
    QVERIFY(!model->setData(idx, "changed"));
    QCOMPARE(f.io(cv)->getAlias(), QString("Const#1"));
    // There are nine columns, 0 to 8, so column 9 gives no index. The model is flat, so no item
    // has a parent.
    QVERIFY(!model->index(0, 9).isValid());
    QVERIFY(!model->parent(idx).isValid());

    // An unknown function shows nothing for itself and is logged.
    f.io(adc)->function_add(777777);
    MessageLog log;
    QCOMPARE(cell(adc, 8).toString(), QString("Engine speed, Pedal position sensor, "));
    QVERIFY(log.contains("CRITICAL:"));
}

void TestIoContainer::summaryResetsOncePerOperation()
{
    IoFixture f(exampleGearbox());
    QAbstractItemModel *model = f.container->model();
    QSignalSpy resets(model, &QAbstractItemModel::modelReset);
    int createdInsideReset = 0;
    bool inReset = false;
    connect(model, &QAbstractItemModel::modelAboutToBeReset, [&] { inReset = true; });
    connect(model, &QAbstractItemModel::modelReset, [&] { inReset = false; });
    // Counts the creations announced between the start and the end of a model reset. The flag
    // works only because the slots run directly, in the order the signals are emitted.
    connect(f.container.get(), &IoContainer::ioCreated, [&] { createdInsideReset += inReset ? 1 : 0; });

    const int ioId = f.container->addIo(0);
    QCOMPARE(resets.count(), 1);
    f.container->removeIo(ioId);
    QCOMPARE(resets.count(), 2);
    // Only the spy is emptied. createdInsideReset keeps the 1 from the addIo above, which is why
    // the later check expects 1 + 22.
    resets.clear();
    f.loadEmpty();
    // Two clears, and one registration per physical IO, twice.
    QCOMPARE(resets.count(), 2 + 2 * 11);
    QCOMPARE(createdInsideReset, 1 + 22);
    QCOMPARE(model->rowCount(), 11);
}

// Runs the tests on a QCoreApplication, without a GUI. Colours and brushes work as plain values
// here, but a test that needs widgets or windows would not.
QTEST_GUILESS_MAIN(TestIoContainer)
#include "tst_iocontainer.moc"
