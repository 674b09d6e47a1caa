// The IO editing models without widgets: the grouped IO view, the picker
// list model, the IO table model with its live check boxes, and the GCU's
// parameter ids, over the IO catalogue and container of a real gearbox.

#include "IoEditSupport.h"
#include "IoFixture.h"

#include "dictionaries/Limits.h"
#include "gui/ComboIoItemModel.h"
#include "gui/IoData.h"
#include "gui/IoItemModel.h"
#include "gui/ParamIdDictionary.h"

#include <QBrush>
#include <QFont>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// Checks the IO models against a fixture that holds a container, an IO dictionary and the GUI
// descriptors, with no widget involved. Tests mostly add, change or remove IOs in the container
// and then read the result back through the grouped view, the picker model built on that view, or
// a table model built straight on the container. The table tests for check boxes also read the
// requests that reached a recorder. Fixture, view, tables and recorder are shared members, rebuilt
// or emptied around each run, so no test depends on another. Tables must be made before the IOs
// they are expected to show.
const int Analog = Input::AdcInput;
const int Digital = Input::DigitalInput;
const int Divide = Input::DivideInput;
const int CanIn = Input::CanbusInput;
const int MapIn = Input::MapInput;
const int Rbc = Input::RbcInput;
// Outputs share one int type space with inputs, set apart by an offset of 100, so a single int can
// be passed to addIo, desc or tableFor for either kind.
const int PowerOut = 100 + Output::PwmOutput;

// Gives the position of the first column with this header, or -1 if there is none. Looking columns
// up by header keeps the tests independent of column order; check for -1 before building an index
// from it.
int columnOf(const IoTypeGuiDesc *desc, const QString &header)
{
    const auto columns = desc->getIoPropertyDescs();
    for (int i = 0; i < columns.size(); ++i)
        if (columns.at(i)->headerLabel == header)
            return i;
    return -1;
}

} // namespace

// QtTest runs the private slots as tests, feeds each one from the slot of the same name ending in
// _data, and calls init and cleanup around every data row as well as every plain test.
class TestIoViews : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void ioDataKeepsRowsInIoIdOrder();
    void ioDataAnswersForUnknownRowsAndTypes();
    void ioDataListsIosPresentAtConstruction();

    void pickerRowsFollowTheView();
    void pickerBandsCountNonEmptyTypesOnly();
    void pickerResetsOnClearAndFollowsRenames();

    void tableDisplaysEveryKind_data();
    void tableDisplaysEveryKind();
    void tableShapeAndFlags();
    void tableRowsFollowClear();

    void checkBoxSendsLiveRequest_data();
    void checkBoxSendsLiveRequest();

    void parameterIds_data();
    void parameterIds();

private:
    IoItemModel *tableFor(int type);
    const IoTypeGuiDesc *desc(int type) const { return fx->gui->ioGuiDictionary->typeDesc(type); }

    std::unique_ptr<IoFixture> fx;
    std::unique_ptr<IoData> ioData;
    // Owns the models that tableFor hands out as raw pointers, so those pointers stay good until
    // cleanup clears the list.
    QList<std::shared_ptr<IoItemModel>> tables;
    TunerRecorder link;
};

void TestIoViews::init()
{
    fx.reset(new IoFixture());
    // The view takes the dictionary and container out of the fixture, so the fixture has to be
    // built first.
    ioData.reset(new IoData(fx->app->ioDictionary, fx->container.get()));
    // The live tuning switch is not part of the fixture, so a new fixture does not reset it; it is
    // set back here and again in cleanup.
    setLiveTuning(false);
    link.requests.clear();
}

void TestIoViews::cleanup()
{
    // Tear down in reverse order of dependence: tables and view hold pointers into the fixture's
    // container, so the fixture goes last.
    tables.clear();
    ioData.reset();
    fx.reset();
    setLiveTuning(false);
}

// Makes a table for one type, bound to the container and to the recorder. The row for a new IO
// comes from the connection made here, which hears only IOs announced later, so call this before
// addIo.
IoItemModel *TestIoViews::tableFor(int type)
{
    auto model = std::make_shared<IoItemModel>(fx->container.get(), desc(type), &link);
    // The model is also the context object, so the connection ends with it. The lambda captures a
    // raw pointer because a shared one would let the connection itself keep the model alive.
    QObject::connect(fx->container.get(), &IoContainer::ioCreated, model.get(),
                     [m = model.get(), type](int t, int id) {
                         // The container announces IOs of all types through this one signal;
                         // without the test a table would gain rows for foreign IOs.
                         if (t == type)
                             m->createRowForIo(id);
                     });
    tables << model;
    return model.get();
}

void TestIoViews::ioDataKeepsRowsInIoIdOrder()
{
    // In both signals argument 1 is the row within the type, which is what the checks below read.
    QSignalSpy created(ioData.get(), &IoDataItemModelIF::beginIoCreate);
    QSignalSpy deleted(ioData.get(), &IoDataItemModelIF::beginIoDelete);
    // The container announces io_ids 3, 7 and 5 of one type in that order.
    emit fx->container->ioCreated(Analog, 3);
    // Only the signals are emitted and no IO is added, so the order must come from the announced
    // ids alone.
    emit fx->container->ioCreated(Analog, 7);
    emit fx->container->ioCreated(Analog, 5);
    QCOMPARE(ioData->ioCount(Analog), 3);
    QCOMPARE(ioData->getIoId(Analog, 0), 3);
    QCOMPARE(ioData->getIoId(Analog, 1), 5);
    QCOMPARE(ioData->getIoId(Analog, 2), 7);
    QCOMPARE(created.size(), 3);
    // The third announcement, io_id 5, belongs between 3 and 7, hence row 1 and not the end of the
    // list.
    QCOMPARE(created.at(2).at(1).toInt(), 1);

    emit fx->container->ioRemoved(Analog, 5);
    QCOMPARE(deleted.size(), 1);
    QCOMPARE(deleted.at(0).at(1).toInt(), 1);
    QCOMPARE(ioData->ioCount(Analog), 2);
    QCOMPARE(ioData->getIoId(Analog, 1), 7);

    // A clear empties every list before it says so.
    int countAtEnd = -1;
    // The count starts at -1, so a final 0 proves both that the slot ran and that the list was
    // already empty at that moment.
    connect(ioData.get(), &IoDataItemModelIF::endConfigClear, this,
            [&] { countAtEnd = ioData->ioCount(Analog); });
    fx->container->clearAll();
    QCOMPARE(countAtEnd, 0);
}

void TestIoViews::ioDataAnswersForUnknownRowsAndTypes()
{
    const io_id a = fx->container->addIo(Analog);
    const io_id b = fx->container->addIo(Analog);
    QVERIFY(a > 0 && b > a);
    // The two getIoId overloads report a miss differently: a row past the end gives -1, while an
    // unknown input or output id gives 0.
    QCOMPARE(ioData->getIoId(Analog, 2), -1);
    QVERIFY(!ioData->getIo(Analog, 2));
    QCOMPARE(ioData->getIo(Analog, 1)->getAlias(), fx->io(b)->getAlias());
    // An IO has two numbers, its io_id and the id from getId; these calls translate one into the
    // other and back.
    QCOMPARE(ioData->getInputOutputId(b), fx->io(b)->getId());
    QCOMPARE(ioData->getInputOutputId(999), 0);
    QCOMPARE(ioData->getIoId(fx->io(b)->getId(), IO_DIRECTION_INPUT), b);
    QCOMPARE(ioData->getIoId(4242, IO_DIRECTION_INPUT), 0);

    // The log has to exist before the call whose message it is to catch.
    DebugLines log;
    QCOMPARE(ioData->ioCount(77), 0);
    // The text is matched as it is spelled in the message, so the two must change together.
    QVERIFY(log.contains(QStringLiteral("not hadled")));
    QVERIFY(ioData->getIos(77).isEmpty());

    // Adding and deleting through the view goes through the container.
    const io_id added = ioData->requestAddVirtualIo(Digital);
    QVERIFY(fx->io(added));
    QCOMPARE(ioData->ioCount(Digital), 1);
    // Deletion takes the row within the type, not the io_id; the new IO is the only digital one,
    // so it is row 0.
    ioData->requestDeleteVirtualIo(Digital, 0);
    QVERIFY(!fx->io(added));
    QCOMPARE(ioData->ioCount(Digital), 0);
}

void TestIoViews::ioDataListsIosPresentAtConstruction()
{
    // The application core gives the container its physical IOs before the
    // view exists; the view must list them all the same.
    fx->loadEmpty();
    // Without this check an empty container would let the final comparison pass as 0 against 0.
    QVERIFY(!fx->container->ios.isEmpty());
    IoData late(fx->app->ioDictionary, fx->container.get());
    int listed = 0;
    // Summing over all dictionary types also catches a container IO whose type the view does not
    // list.
    for (int type : fx->app->ioDictionary->ioTypes.keys())
        listed += late.ioCount(type);
    QCOMPARE(listed, fx->container->ios.size());
}

void TestIoViews::pickerRowsFollowTheView()
{
    const io_id a1 = fx->container->addIo(Analog);
    const io_id d1 = fx->container->addIo(Digital);
    const io_id a2 = fx->container->addIo(Analog);
    // The type list sets the order of the groups. The IOs were made as analog, digital, analog,
    // yet the rows must come out as a1, a2, d1.
    ComboIoItemModel model({Analog, Digital}, fx->gui->ioGuiDictionary, ioData.get());
    ComboIoItemModel reversed({Digital, Analog}, fx->gui->ioGuiDictionary, ioData.get());

    // Three IOs plus the "[Not selected]" row, which is always row 0 and carries io_id 0.
    QCOMPARE(model.rowCount(), 4);
    QCOMPARE(model.data(model.index(0)).toString(), QStringLiteral("[Not selected]"));
    QCOMPARE(model.data(model.index(0), Qt::UserRole).toInt(), 0);
    QVERIFY(!model.data(model.index(0), Qt::BackgroundRole).isValid());
    const QList<io_id> order{a1, a2, d1};
    const QStringList tags{QStringLiteral("AN_i"), QStringLiteral("AN_i"), QStringLiteral("DIG_i")};
    // The band colour belongs to the group, not the row: both analog rows share the first colour
    // and the digital row gets the second.
    const QList<int> bands{0x4D4D4D, 0x4D4D4D, 0x5D5D5D};
    for (int i = 0; i < 3; ++i) {
        const QModelIndex row = model.index(i + 1);
        QCOMPARE(model.data(row, Qt::UserRole).toInt(), order.at(i));
        // Row text is io_id, alias and type tag. Alias and tag go into one arg call so that a
        // percent sign in an alias is not taken for a place marker.
        QCOMPARE(model.data(row).toString(),
                 QStringLiteral("%1_%2 :%3").arg(order.at(i)).arg(fx->io(order.at(i))->getAlias(), tags.at(i)));
        QCOMPARE(model.data(row, Qt::BackgroundRole).value<QBrush>().color(), QColor(bands.at(i)));
    }
    QCOMPARE(reversed.data(reversed.index(1), Qt::UserRole).toInt(), d1);
    QCOMPARE(reversed.data(reversed.index(2), Qt::UserRole).toInt(), a1);

    // A new analog input lands after the analog ones, a new digital input
    // after the digital one; an IO of a type not listed adds no row.
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    const io_id a3 = fx->container->addIo(Analog);
    QCOMPARE(inserted.size(), 1);
    // Argument 1 of rowsInserted is the first new row. Rows 0 to 3 were the placeholder, a1, a2
    // and d1, so a3 takes row 3 and pushes d1 to 4; d2 then lands at 5.
    QCOMPARE(inserted.at(0).at(1).toInt(), 3);
    QCOMPARE(model.data(model.index(3), Qt::UserRole).toInt(), a3);
    const io_id d2 = fx->container->addIo(Digital);
    QCOMPARE(inserted.at(1).at(1).toInt(), 5);
    QCOMPARE(model.data(model.index(5), Qt::UserRole).toInt(), d2);
    fx->container->addIo(Divide);
    QCOMPARE(inserted.size(), 2);
    QCOMPARE(model.rowCount(), 6);

    fx->container->removeIo(a2);
    QCOMPARE(removed.size(), 1);
    // a2 sat at row 2, after the placeholder and a1; once it is gone a3 moves up into that row.
    QCOMPARE(removed.at(0).at(1).toInt(), 2);
    QCOMPARE(model.data(model.index(2), Qt::UserRole).toInt(), a3);
    QCOMPARE(model.rowCount(), 5);
}

void TestIoViews::pickerBandsCountNonEmptyTypesOnly()
{
    fx->container->addIo(Analog);
    const io_id d = fx->container->addIo(Digital);
    // Divide is listed between the other two but has no IO. It must add no row and use up no
    // colour, so the digital row still gets the second band.
    ComboIoItemModel model({Analog, Divide, Digital}, fx->gui->ioGuiDictionary, ioData.get());
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.data(model.index(2), Qt::UserRole).toInt(), d);
    QCOMPARE(model.data(model.index(2), Qt::BackgroundRole).value<QBrush>().color(), QColor(0x5D5D5D));
    // Past the end: nothing, never a read beyond the lists.
    QVERIFY(!model.data(model.index(7, 0, QModelIndex()), Qt::DisplayRole).isValid());
}

void TestIoViews::pickerResetsOnClearAndFollowsRenames()
{
    const io_id a = fx->container->addIo(Analog);
    fx->container->addIo(Analog);
    ComboIoItemModel model({Analog}, fx->gui->ioGuiDictionary, ioData.get());

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    fx->io(a)->setAlias(QStringLiteral("Oil temp"));
    // The announcement takes the io_id, and the model turns it into a row: the first IO is row 1
    // because of the placeholder. Exactly one dataChanged may come from the rename and the
    // announcement together.
    ioData->announceIoChanged(a);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.at(0).at(0).value<QModelIndex>().row(), 1);
    QCOMPARE(model.data(model.index(1)).toString(), QStringLiteral("%1_Oil temp :AN_i").arg(a));

    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    fx->container->clearAll();
    // A clear must arrive as one model reset, after which only the placeholder row is left.
    QCOMPARE(reset.size(), 1);
    QCOMPARE(model.rowCount(), 1);
}

void TestIoViews::tableDisplaysEveryKind_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("header");
    QTest::addColumn<QVariant>("stored");  // invalid: an IO reference to the second IO made
    QTest::addColumn<QString>("display");  // "%ref" stands for that IO's alias
    QTest::addColumn<bool>("consolas");

    // Hex values are padded with spaces to eight digits: 255 is "ff" behind six spaces.
    QTest::newRow("hex") << CanIn << "Frame ID" << QVariant(255u) << QStringLiteral("0x      ff") << true;
    // With the top bit set the value must stay unsigned, or it would be shown as a negative
    // number.
    QTest::newRow("hex high bit") << CanIn << "Frame ID" << QVariant(0x80000001u) << QStringLiteral("0x80000001") << true;
    // "%option0" stands for the label of option 0, which the test reads from the descriptor; the
    // next row has a value without a label and falls back to the plain number.
    QTest::newRow("choice") << Analog << "Range" << QVariant(0) << QStringLiteral("%option0") << false;
    QTest::newRow("choice outside options") << Analog << "Range" << QVariant(77) << QStringLiteral("77") << false;
    QTest::newRow("one IO") << Divide << "Divider input" << QVariant() << QStringLiteral("%ref") << false;
    QTest::newRow("no IO") << Divide << "Divider input" << QVariant(0) << QStringLiteral("[Not selected]") << false;
    // No IO has io_id 9999, and such a dangling reference reads the same as no selection.
    QTest::newRow("removed IO") << Divide << "Divider input" << QVariant(9999) << QStringLiteral("[Not selected]")
                                << false;
    QTest::newRow("empty IO list") << Rbc << "Inputs" << QVariant(QList<QVariant>()) << QStringLiteral("[Select]")
                                   << false;
    // Each IO found adds its alias and ", ", and a missing one adds nothing, so the separator
    // stays at the end.
    QTest::newRow("IO list with a gone IO")
        << Rbc << "Inputs" << QVariant(QList<QVariant>{QVariant(), 9999}) << QStringLiteral("%ref, ") << false;
    QTest::newRow("on") << Analog << "Saturation" << QVariant(true) << QStringLiteral("Enabled") << false;
    QTest::newRow("off") << Analog << "Saturation" << QVariant(false) << QStringLiteral("Disabled") << false;
    // The pairs are given with 50 first but shown in ascending key order, each followed by a
    // comma.
    QTest::newRow("integer map") << MapIn << "Mapped values" << QVariant::fromValue(MetaType_IntMap{{50, 80}, {0, 10}})
                                 << QStringLiteral("0-10,50-80,") << false;
    QTest::newRow("empty integer map") << MapIn << "Mapped values" << QVariant::fromValue(MetaType_IntMap())
                                       << QString() << false;
    QTest::newRow("integer") << Analog << "In B" << QVariant(-12) << QStringLiteral("-12") << false;
}

void TestIoViews::tableDisplaysEveryKind()
{
    QFETCH(int, type);
    QFETCH(QString, header);
    QFETCH(QVariant, stored);
    QFETCH(QString, display);
    QFETCH(bool, consolas);

    IoItemModel *table = tableFor(type);
    // The edited IO is made first so that it is row 0 even when the type is Analog and the second
    // IO joins the same table.
    const io_id edited = fx->container->addIo(type);
    const io_id other = fx->container->addIo(Analog);
    fx->io(other)->setAlias(QStringLiteral("Referenced"));
    const int column = columnOf(desc(type), header);
    QVERIFY(column >= 0);

    // Stand-ins for the second IO made: its io_id.
    if (!stored.isValid())
        stored = other;
    // An invalid entry inside a list is replaced in the same way. An empty list is itself a valid
    // variant, so the "empty IO list" case passes through unchanged.
    if (stored.type() == QVariant::List) {
        QList<QVariant> list = stored.toList();
        for (QVariant &v : list)
            if (!v.isValid())
                v = other;
        stored = list;
    }
    const QModelIndex cell = table->index(0, column);
    // The value is written to the IO directly and not through the model, so the table has to read
    // the field from the IO.
    fx->io(edited)->setField(desc(type)->getIoPropertyDescs().at(column)->fieldId, stored);
    QCOMPARE(table->data(cell, Qt::EditRole), stored);

    QString expected = display;
    expected.replace(QStringLiteral("%ref"), QStringLiteral("Referenced"));
    // A column without a string map yields an empty label here, which does no harm because only
    // the choice case contains the token.
    expected.replace(QStringLiteral("%option0"),
                     desc(type)->getIoPropertyDescs().at(column)->options.value<MetaType_StringMap>().value(0));
    QCOMPARE(table->data(cell, Qt::DisplayRole).toString(), expected);
    QCOMPARE(table->data(cell, Qt::FontRole).value<QFont>().family() == QStringLiteral("Consolas"), consolas);
    QCOMPARE(table->data(cell, Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
}

void TestIoViews::tableShapeAndFlags()
{
    IoItemModel *free = tableFor(Analog);
    // p is the number of property columns and so also the index of the extra column with the "+"
    // and "-" cells.
    const int p = desc(Analog)->getIoPropertyDescs().size();
    QCOMPARE(free->rowCount(), 1);
    QCOMPARE(free->columnCount(), p + 1);
    QCOMPARE(free->data(free->index(0, p)).toString(), QStringLiteral("+"));
    QVERIFY(!free->data(free->index(0, 0)).isValid());
    // Flags are compared as sums of Qt values: 128 is ItemNeverHasChildren, 32 enabled, 16
    // checkable and 2 editable. So 160 is enabled only, 176 adds a check box and 162 adds editing.
    QCOMPARE(int(free->flags(free->index(0, 0))), 128);
    QCOMPARE(int(free->flags(free->index(0, p))), 160);
    QCOMPARE(free->headerData(p, Qt::Horizontal).toString(), QStringLiteral("Del"));
    QCOMPARE(free->getColWidth(p), 40);
    // Row 0 is still the "+" row with no IO behind it, so there is nothing to write to and setData
    // must refuse.
    QVERIFY(!free->setData(free->index(0, 1), QStringLiteral("x")));

    fx->container->addIo(Analog);
    QCOMPARE(free->rowCount(), 2);
    // The new IO takes row 0 and the "+" row moves down to 1, so the same cell now offers
    // deletion.
    QCOMPARE(free->data(free->index(0, p)).toString(), QStringLiteral("-"));
    QCOMPARE(int(free->flags(free->index(0, columnOf(desc(Analog), QStringLiteral("Saturation"))))), 176);
    QCOMPARE(int(free->flags(free->index(0, columnOf(desc(Analog), QStringLiteral("In A"))))), 162);

    const int pinType = Input::SystemInput;
    IoItemModel *pinBound = tableFor(pinType);
    // This type's table has neither the "+" row nor the "Del" column, so it starts with no rows at
    // all.
    QCOMPARE(pinBound->rowCount(), 0);
    QCOMPARE(pinBound->columnCount(), desc(pinType)->getIoPropertyDescs().size());
    QCOMPARE(pinBound->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Pin"));
    // The Pin column is read-only.
    fx->loadEmpty();
    // The flags below are only meaningful for an existing row 0, so rows must have arrived first.
    QVERIFY(pinBound->rowCount() > 0);
    QCOMPARE(int(pinBound->flags(pinBound->index(0, 0))), 160);
}

void TestIoViews::tableRowsFollowClear()
{
    IoItemModel *table = tableFor(Analog);
    const io_id a = fx->container->addIo(Analog);
    fx->container->addIo(Analog);
    // Two IOs plus the "+" row, which also survives the clear at the end.
    QCOMPARE(table->rowCount(), 3);
    // Called on the model directly: only the row goes, while the IO stays in the container.
    table->removeRowForIo(a);
    QCOMPARE(table->rowCount(), 2);
    table->removeRowForIo(a); // no row: no change
    QCOMPARE(table->rowCount(), 2);
    QSignalSpy reset(table, &QAbstractItemModel::modelReset);
    fx->container->clearAll();
    QCOMPARE(reset.size(), 1);
    QCOMPARE(table->rowCount(), 1);
}

void TestIoViews::checkBoxSendsLiveRequest_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("header");
    QTest::addColumn<bool>("live");
    QTest::addColumn<int>("paramId"); // 0: no request

    QTest::newRow("analog saturation, live") << Analog << "Saturation" << true << 5;
    QTest::newRow("analog saturation, not live") << Analog << "Saturation" << false << 0;
    QTest::newRow("switch filter, live") << int(Input::AnalogSwitchInput) << "Filter" << true << 13;
    // Even with live tuning on, a field without a parameter id must change locally and send
    // nothing.
    QTest::newRow("field the GCU does not know") << Digital << "Invert" << true << 0;
    QTest::newRow("output table") << PowerOut << "Invert?" << true << 0;
}

void TestIoViews::checkBoxSendsLiveRequest()
{
    QFETCH(int, type);
    QFETCH(QString, header);
    QFETCH(bool, live);
    QFETCH(int, paramId);

    IoItemModel *table = tableFor(type);
    const io_id id = fx->container->addIo(type);
    const int column = columnOf(desc(type), header);
    QVERIFY(column >= 0);
    setLiveTuning(live);
    const QModelIndex cell = table->index(0, column);
    QSignalSpy changed(table, &QAbstractItemModel::dataChanged);
    for (int state : {int(Qt::Checked), int(Qt::Unchecked)}) {
        // Each toggle must reach the IO's field at once, whether live tuning is on or off; only
        // the request depends on it.
        QVERIFY(table->setData(cell, state, Qt::CheckStateRole));
        QCOMPARE(fx->io(id)->getField(desc(type)->getIoPropertyDescs().at(column)->fieldId).toBool(),
                 state == Qt::Checked);
        QCOMPARE(table->data(cell, Qt::CheckStateRole).toInt(), state);
    }
    QCOMPARE(changed.size(), 2);
    // Recorded requests are compared only after this call, so it has to follow the toggles.
    link.deliver();
    QList<TunerRequest> expected;
    // A request names the IO by getId, not by io_id, then the parameter and the new state.
    // Saturation with live tuning on expects parameter 5 with 1, then 5 with 0.
    if (paramId)
        expected << TunerRequest{uint(fx->io(id)->getId()), uint(paramId), 1}
                 << TunerRequest{uint(fx->io(id)->getId()), uint(paramId), 0};
    QCOMPARE(link.requests, expected);
    QCOMPARE(link.otherRequests, 0);
}

void TestIoViews::parameterIds_data()
{
    // A field id has meaning only within its group: 1006 gives 2 for analog inputs but 21 for CAN
    // inputs. A result of 0 means there is no parameter.
    QTest::addColumn<QString>("group");
    QTest::addColumn<int>("fieldId");
    QTest::addColumn<int>("paramId");
    QTest::newRow("analog In B") << "Analog Inputs" << 1006 << 2;
    QTest::newRow("analog saturation") << "Analog Inputs" << 1002 << 5;
    QTest::newRow("CAN In A") << "CAN Bus Inputs" << 1007 << 1;
    QTest::newRow("CAN offset") << "CAN Bus Inputs" << 1006 << 21;
    QTest::newRow("digital delay") << "Digital Inputs" << 1002 << 42;
    QTest::newRow("switch cooldown") << "Analog Switch Inputs" << 1008 << 41;
    QTest::newRow("analog range") << "Analog Inputs" << 1003 << 0;
    QTest::newRow("an output") << "Power Outputs" << 1002 << 0;
}

void TestIoViews::parameterIds()
{
    QFETCH(QString, group);
    QFETCH(int, fieldId);
    QFETCH(int, paramId);
    QCOMPARE(ParamIdDictionary::lookup(group, fieldId), paramId);
    QCOMPARE(ParamIdDictionary::instance(), ParamIdDictionary::instance());
    // The tabled field ids name the fields the tables edit.
    if (group == QLatin1String("Analog Inputs") && fieldId == 1006)
        QCOMPARE(fx->field(Analog, "inmaxvalue"), 1006);
    if (group == QLatin1String("CAN Bus Inputs") && fieldId == 1006)
        QCOMPARE(fx->field(CanIn, "offset"), 1006);
}

// The class with Q_OBJECT is defined in this source file, so its moc output is included at the
// end, after the full class definition.
QTEST_MAIN(TestIoViews)
#include "tst_ioviews.moc"
