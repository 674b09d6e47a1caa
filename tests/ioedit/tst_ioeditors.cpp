// The typed editors of the IO tables as a user meets them: open a cell's
// editor, change it, confirm; what reaches the IO and what is sent live.
// Also the shared combos and the map input popup.

#include "IoPanelFixture.h"

#include "dictionaries/Limits.h"
#include "gui/ComboIoItemModel.h"
#include "gui/ui/ComboFlagMultiselect.h"
#include "gui/ui/ComboIo.h"
#include "gui/ui/ComboIoWidget.h"
#include "gui/ui/ComboNumericWidget.h"
#include "gui/ui/FieldWheelGuard.h"
#include "gui/ui/MapInputPopup.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtTest>

namespace {

// Held as int because the data column "type" is declared int, and QTest checks the type of what is
// streamed into a row; an enumerator used directly in a row has to be cast, as the one for "Mode"
// is.
const int Analog = Input::AdcInput;
const int Digital = Input::DigitalInput;
const int CanIn = Input::CanbusInput;
const int Divide = Input::DivideInput;
const int MapIn = Input::MapInput;
const int Rbc = Input::RbcInput;

// Sends one wheel notch towards the user (angle delta -120), which moves a plain combo to its next
// entry, for example from index 1 to 2. sendEvent delivers at once and passes through event
// filters on the application, so the result can be checked on the next line.
void wheel(QWidget *w)
{
    QWheelEvent event(QPointF(5, 5), QPointF(w->mapToGlobal(QPoint(5, 5))), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &event);
}

} // namespace

// QtTest runs each private slot as a test, with init() before and cleanup() after every test and
// every data row, so no test sees IOs made by another. The table tests share one path: store a
// value in an IO, open the cell's editor with openEditor(), change it through the widget, end it
// with confirm() or the popup's own buttons, then read the field back from the IO. The others
// build the combos and the popup directly, without a table.
class TestIoEditors : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void editAndConfirm_data();
    void editAndConfirm();
    void editorsOpenOnTheStoredValue();
    void readOnlyCellsOpenNoEditor();
    void mapPopupSaveKeepsCancelDrops();
    void mapPopupRefusesWhatItCannotSave_data();
    void mapPopupRefusesWhatItCannotSave();

    void numericCombo();
    void flagCombo_data();
    void flagCombo();
    void ioComboWidget();
    void listWorkedTakesTheWheel();
    void ioMultiselect();
    void pickerDataSetAgainHoldsEachEntryOnce();
    void mapPopupTable();

private:
    QWidget *openEditor(int type, int row, const QString &header);
    void confirm(int type, QWidget *editor);

    // Rebuilt by init(), so pointers and ids taken from it are valid within one test or data row.
    std::unique_ptr<IoPanelFixture> p;
    // refs.at(0) is "Ref A" and refs.at(1) is "Ref B". They are the first IOs added, and the tests
    // rely on that order for table rows and for the order of entries in the pickers.
    QList<io_id> refs; // two analog inputs named "Ref A" and "Ref B"
};

// The test object lives through the whole run, so the ids of the previous test have to be cleared
// before new ones are added. Live tuning is switched by a free function rather than through the
// fixture, so it is turned off both here and in cleanup(), and a test that ends early cannot leave
// it on.
void TestIoEditors::init()
{
    p.reset(new IoPanelFixture());
    refs.clear();
    for (const char *name : {"Ref A", "Ref B"}) {
        const io_id id = p->fx->container->addIo(Analog);
        p->fx->io(id)->setAlias(QString::fromLatin1(name));
        refs << id;
    }
    setLiveTuning(false);
}

void TestIoEditors::cleanup()
{
    p.reset();
    setLiveTuning(false);
}

// Finds the column by its header text and opens the cell's editor through the view, so the
// delegate builds it as it would for a user. Returns null if the table or column is missing, if an
// earlier editor does not go away in time, or if the view has no widget on the cell afterwards;
// callers must check the result.
QWidget *TestIoEditors::openEditor(int type, int row, const QString &header)
{
    IoWidget *table = p->table(type);
    const int column = p->column(type, header);
    if (!table || column < 0)
        return nullptr;
    const QModelIndex cell = table->model->index(row, column);
    // An editor left open on the cell is closed first, as a click elsewhere does.
    if (QWidget *open = table->view->indexWidget(cell)) {
        // Closing an editor deletes it later, from the event loop. The guard turns null at that
        // moment, and waiting for it keeps indexWidget() below from returning the old editor.
        // Pointers a test still holds to that old editor dangle after this.
        QPointer<QWidget> guard(open);
        emit table->delegate->closeEditor(open, QAbstractItemDelegate::NoHint);
        if (!QTest::qWaitFor([&] { return guard.isNull(); }, WaitBound::ms(30000)))
            return nullptr; // the old editor would be taken for the new one
    }
    table->view->setCurrentIndex(cell);
    table->view->edit(cell);
    return table->view->indexWidget(cell);
}

// The commit has to come first, since it reads the value out of an editor that the close then
// gives up. The editor must not be used after this call.
void TestIoEditors::confirm(int type, QWidget *editor)
{
    // What the view does when the user presses Enter or leaves the editor.
    ConfDelegate *delegate = p->table(type)->delegate;
    emit delegate->commitData(editor);
    emit delegate->closeEditor(editor, QAbstractItemDelegate::SubmitModelCache);
}

void TestIoEditors::editAndConfirm_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("header");
    QTest::addColumn<QVariant>("before");
    QTest::addColumn<QString>("input");   // typed text, chosen text, ticked names or "key:value" pairs
    QTest::addColumn<QVariant>("after");  // "Ref A"/"Ref B" name the reference IOs
    // The id alone does not promise a request: a row whose "after" equals its "before" expects
    // none, whatever id it names.
    QTest::addColumn<int>("paramId");     // of the live request; 0: none

    // Typing 500 stores 500 and sends one request with parameter 2 and value 500.
    QTest::newRow("integer") << Analog << "In B" << QVariant(7) << "500" << QVariant(500) << 2;
    QTest::newRow("integer, text refused") << Analog << "In B" << QVariant(7) << "abc" << QVariant(7) << 2;
    // A number past the limits is refused whole, not cut to another one
    // (25 of "250", 5 of "-5").
    QTest::newRow("integer with limits, a number past the limit refused") << Analog << "In A" << QVariant(7) << "250"
                                                                          << QVariant(7) << 1;
    QTest::newRow("unsigned integer, sign refused") << CanIn << "Offset" << QVariant(3u) << "-5" << QVariant(3u) << 21;
    // The typed digits are read in base 16, so "20" has to become 0x20, which is 32.
    QTest::newRow("hexadecimal") << CanIn << "Frame ID" << QVariant(0x1fu) << "20" << QVariant(0x20u) << 0;
    // Eight hexadecimal digits fill 32 bits, so a ninth cannot fit; the old 0x1f has to stay
    // rather than a shortened number.
    QTest::newRow("hexadecimal, nine digits refused") << CanIn << "Frame ID" << QVariant(0x1fu) << "123456789"
                                                      << QVariant(0x1fu) << 0;
    QTest::newRow("hexadecimal, emptied") << CanIn << "Frame ID" << QVariant(0x1fu) << "" << QVariant(0x1fu) << 0;
    // The entry is chosen by its text, but what is stored is the number behind it: "Time" gives 2.
    QTest::newRow("choice") << int(Input::PhonicWheelInput) << "Mode" << QVariant(0) << "Time" << QVariant(2) << 0;
    QTest::newRow("one IO") << Divide << "Divider input" << QVariant(0) << "Ref B" << QVariant("Ref B") << 0;
    QTest::newRow("one IO, nothing chosen") << Divide << "Divider input" << QVariant(0) << "" << QVariant(0) << 0;
    // Ticked in the order B, A but expected as A, B: the stored list follows the order of the
    // entries, not the order of the ticks.
    QTest::newRow("list of IOs") << Rbc << "Inputs" << QVariant(QList<QVariant>()) << "Ref B,Ref A"
                                 << QVariant(QList<QVariant>{"Ref A", "Ref B"}) << 0;
    // Each pair is "key:value". The pair already stored, 1 to 2, has to survive beside the two new
    // ones, and the order they are typed in does not matter because the map sorts by key.
    QTest::newRow("integer map") << MapIn << "Mapped values" << QVariant::fromValue(MetaType_IntMap{{1, 2}})
                                 << "30:3,10:1" << QVariant::fromValue(MetaType_IntMap{{1, 2}, {10, 1}, {30, 3}}) << 0;
    QTest::newRow("alias") << Analog << "Alias" << QVariant("old") << "Gear oil" << QVariant("Gear oil") << 0;
}

// One body serves every kind of editor: the widget found on the cell decides how the input text is
// applied. A new kind of editor needs a branch of its own here, or the row ends in "unexpected
// editor".
void TestIoEditors::editAndConfirm()
{
    QFETCH(int, type);
    QFETCH(QString, header);
    QFETCH(QVariant, before);
    QFETCH(QString, input);
    QFETCH(QVariant, after);
    QFETCH(int, paramId);

    // "In A" of the analog inputs gets limits of its own here.
    if (type == Analog && header == QLatin1String("In A"))
        const_cast<IoPropertyDesc *>(p->desc(Analog)->getIoPropertyDescs().at(p->column(Analog, header)))->options =
            QVariant::fromValue(limits_i{0, 100});
    // The data function runs before init(), when the reference IOs do not exist yet, so rows carry
    // names and the ids are filled in here. Lists are translated entry by entry, where a name
    // other than "Ref A" counts as "Ref B"; values that are neither lists nor start with "Ref "
    // pass through unchanged.
    const auto resolve = [this](QVariant v) {
        if (v.type() == QVariant::String && v.toString().startsWith(QLatin1String("Ref ")))
            return QVariant(refs.at(v.toString() == QLatin1String("Ref A") ? 0 : 1));
        if (v.type() == QVariant::List) {
            QList<QVariant> list;
            for (const QVariant &e : v.toList())
                list << QVariant(refs.at(e.toString() == QLatin1String("Ref A") ? 0 : 1));
            return QVariant(list);
        }
        return v;
    };
    after = resolve(after);

    // Analog rows edit "Ref A" itself; the other types get a fresh IO, which leaves both
    // references free to be chosen.
    const io_id edited = type == Analog ? refs.at(0) : p->fx->container->addIo(type);
    Io *io = p->fx->io(edited);
    QVERIFY(io);
    const int fieldId = p->fieldId(type, header);
    // Stored before live tuning is switched on below, so that the setup is not part of the live
    // edit being checked.
    io->setField(fieldId, before);
    const int row = p->table(type)->model->rows.indexOf(edited);
    setLiveTuning(true);

    QWidget *editor = openEditor(type, row, header);
    QVERIFY(editor);
    if (auto *spin = qobject_cast<QSpinBox *>(editor)) {
        // Selecting the old text first makes the typed keys replace it; without this "500" would
        // be typed into the existing "7". An empty input has no keys to send, so the field is
        // cleared instead.
        spin->selectAll();
        if (input.isEmpty())
            spin->clear();
        else
            QTest::keyClicks(spin, input);
    } else if (auto *combo = qobject_cast<ComboNumericWidget *>(editor)) {
        combo->setCurrentIndex(combo->findText(input));
    } else if (auto *pick = dynamic_cast<ComboIo *>(editor)) {
        // With an empty input the picker is left untouched, so confirming it has to leave the
        // stored 0 as it was.
        if (!input.isEmpty())
            pick->setCurrentIndex(pick->findText(input));
    } else if (auto *multi = qobject_cast<ComboIoMultiselect *>(editor)) {
        for (const QString &name : input.split(QLatin1Char(','))) {
            const int r = multi->findText(name);
            QVERIFY(r >= 0);
            // The tick is set through the model's check state, the same role the tests read it
            // back from. The row is checked first because findText() gives -1 for a name that is
            // not offered.
            multi->model()->setData(multi->model()->index(r, 0), Qt::Checked, Qt::CheckStateRole);
        }
    } else if (auto *popup = qobject_cast<MapInputPopup *>(editor)) {
        // Row 1 of the popup's table holds the key (Y) and row 0 the value (X), so "30:3" puts 30
        // in the lower cell and 3 in the upper one. A new column is expected at the end, hence
        // columnCount() - 1.
        for (const QString &pair : input.split(QLatin1Char(','))) {
            popup->insertNewColumn();
            const int c = popup->table->columnCount() - 1;
            popup->table->setItem(1, c, new QTableWidgetItem(pair.section(QLatin1Char(':'), 0, 0)));
            popup->table->setItem(0, c, new QTableWidgetItem(pair.section(QLatin1Char(':'), 1, 1)));
        }
    } else if (auto *edit = qobject_cast<QLineEdit *>(editor)) {
        edit->selectAll();
        if (input.isEmpty())
            edit->clear();
        else
            QTest::keyClicks(edit, input);
    } else {
        QFAIL("unexpected editor");
    }
    confirm(type, editor);
    // Has to run before the requests are compared below.
    p->link.deliver();

    // Maps are unpacked before they are compared, because comparing two QVariants of a custom type
    // need not compare their contents.
    if (after.userType() == qMetaTypeId<MetaType_IntMap>())
        QCOMPARE(io->getField(fieldId).value<MetaType_IntMap>(), after.value<MetaType_IntMap>());
    else
        QCOMPARE(io->getField(fieldId), after);
    // A field left as it was (what was typed refused) writes nothing live, as
    // a map cell confirmed unchanged does.
    QList<TunerRequest> expected;
    // "In B" changed from 7 to 500 expects one request; "In B" with "abc" stays 7 and expects an
    // empty list, although both rows name parameter 2.
    if (paramId && after != resolve(before))
        expected << TunerRequest{uint(io->getId()), uint(paramId), after.toInt()};
    QCOMPARE(p->link.requests, expected);
}

void TestIoEditors::editorsOpenOnTheStoredValue()
{
    const io_id can = p->fx->container->addIo(CanIn);
    p->fx->io(can)->setField(p->fieldId(CanIn, QStringLiteral("Frame ID")), 0x1fu);
    auto *hex = qobject_cast<QSpinBox *>(openEditor(CanIn, 0, QStringLiteral("Frame ID")));
    QVERIFY(hex);
    // The text has lower-case digits and no "0x" in front.
    QCOMPARE(hex->text(), QStringLiteral("1f"));

    auto *whole = qobject_cast<QSpinBox *>(openEditor(Analog, 0, QStringLiteral("In B")));
    QVERIFY(whole);
    // A field without limits must open the whole int range. QSpinBox starts with 0 to 99, which
    // would cut a stored value outside that range as soon as the editor showed it.
    QCOMPARE(whole->minimum(), std::numeric_limits<int>::min());
    QCOMPARE(whole->maximum(), std::numeric_limits<int>::max());

    const io_id div = p->fx->container->addIo(Divide);
    p->fx->io(div)->setField(p->fieldId(Divide, QStringLiteral("Divider input")), refs.at(1));
    auto *pick = dynamic_cast<ComboIo *>(openEditor(Divide, 0, QStringLiteral("Divider input")));
    QVERIFY(pick);
    QCOMPARE(pick->currentText(), QStringLiteral("Ref B"));
    // Every selectable input is offered, analog inputs first.
    QVERIFY(pick->options.size() >= 3);
    QCOMPARE(pick->options.at(0).id, refs.at(0));

    // The earlier picker is still open on this cell, so openEditor() closes and deletes it; pick
    // has to be assigned again before it is used.
    p->fx->io(div)->setField(p->fieldId(Divide, QStringLiteral("Divider input")), 0);
    pick = dynamic_cast<ComboIo *>(openEditor(Divide, 0, QStringLiteral("Divider input")));
    QVERIFY(pick);
    // An id of 0 stands for no choice: no entry is current and the placeholder shows, instead of
    // the first IO appearing to be chosen.
    QCOMPARE(pick->currentIndex(), -1);
    QCOMPARE(pick->placeholderText(), QStringLiteral("[No input found]"));

    const io_id rbc = p->fx->container->addIo(Rbc);
    p->fx->io(rbc)->setField(p->fieldId(Rbc, QStringLiteral("Inputs")), QList<QVariant>{refs.at(1)});
    auto *multi = qobject_cast<ComboIoMultiselect *>(openEditor(Rbc, 0, QStringLiteral("Inputs")));
    QVERIFY(multi);
    // Entry 0 is "Ref A" and entry 1 "Ref B", the order in which init() adds them; the stored list
    // holds "Ref B" alone.
    QCOMPARE(multi->model()->data(multi->model()->index(0, 0), Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    QCOMPARE(multi->model()->data(multi->model()->index(1, 0), Qt::CheckStateRole).toInt(), int(Qt::Checked));
}

void TestIoEditors::readOnlyCellsOpenNoEditor()
{
    p->fx->container->addIo(Digital);
    IoWidget *table = p->table(Digital);
    const QModelIndex held = table->model->index(0, p->column(Digital, QStringLiteral("Event length [ms]")));
    // Without this check a wrong header would give an invalid index, which has no editor either,
    // and the test would pass for the wrong reason.
    QVERIFY(held.isValid());
    table->view->edit(held);
    QVERIFY(!table->view->indexWidget(held));
    // Nor the "+" row.
    const QModelIndex plus = table->model->index(1, 1);
    table->view->edit(plus);
    QVERIFY(!table->view->indexWidget(plus));
}

void TestIoEditors::mapPopupSaveKeepsCancelDrops()
{
    const io_id m = p->fx->container->addIo(MapIn);
    const int fieldId = p->fieldId(MapIn, QStringLiteral("Mapped values"));
    p->fx->io(m)->setField(fieldId, QVariant::fromValue(MetaType_IntMap{{5, 100}, {1, 20}}));

    // Cancel comes first, so both passes start from the stored 20: the first has to leave it
    // there, the second turns it into 21.
    for (bool save : {false, true}) {
        // Held through a guard: Qt deletes the editor it closes.
        QPointer<MapInputPopup> popup = qobject_cast<MapInputPopup *>(openEditor(MapIn, 0, QStringLiteral("Mapped values")));
        QVERIFY(popup);
        // The popup is a window of its own, not a widget inside the cell, yet the view still hands
        // it out as the cell's editor.
        QVERIFY(popup->isWindow());
        QTRY_VERIFY(popup && popup->isVisible());
        QCOMPARE(popup->table->columnCount(), 2);
        // Columns follow the sorted keys, so column 0 is the pair 1 to 20 and this cell is its
        // value. The edit must show up under key 1.
        popup->table->item(0, 0)->setText(QStringLiteral("21"));
        const QPointer<MapInputPopup> guard(popup);
        QTest::mouseClick(save ? popup->saveButton : popup->cancelButton, Qt::LeftButton);
        // The editor is deleted from the event loop, so its end has to be waited for before the
        // field is read.
        QTRY_VERIFY(!guard);
        QCOMPARE(p->fx->io(m)->getField(fieldId).value<MetaType_IntMap>().value(1), save ? 21 : 20);
    }
}

// Each row spoils one cell of the middle column, which holds Y 5 and X 100. Messages count columns
// from 1, so table column 1 is reported as "Column 2".
void TestIoEditors::mapPopupRefusesWhatItCannotSave_data()
{
    QTest::addColumn<int>("row"); // 0 "X", 1 "Y"
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("letters in X") << 0 << "abc" << "Column 2: X \"abc\"";
    QTest::newRow("letters in Y") << 1 << "abc" << "Column 2: Y \"abc\"";
    QTest::newRow("a fraction in Y") << 1 << "5.5" << "Column 2: Y \"5.5\"";
    QTest::newRow("digits then letters in X") << 0 << "7x" << "Column 2: X \"7x\"";
    // Half a pair or a Y twice would be dropped, stored as 0 or replaced.
    QTest::newRow("X without Y") << 1 << "" << "Column 2: X \"100\" has no Y";
    // A single space counts as an empty cell, so the pair is reported as lacking its X rather than
    // as holding bad text.
    QTest::newRow("Y without X") << 0 << " " << "Column 2: Y 5 has no X";
    // Column 2 gets Y 9, which column 3 already holds. The message names the later of the two
    // columns and points back to the earlier one.
    QTest::newRow("Y of a later column") << 1 << "9" << "Column 3: Y 9 is already in column 2";
}

void TestIoEditors::mapPopupRefusesWhatItCannotSave()
{
    QFETCH(int, row);
    QFETCH(QString, text);
    QFETCH(QString, shown);
    const io_id m = p->fx->container->addIo(MapIn);
    const int fieldId = p->fieldId(MapIn, QStringLiteral("Mapped values"));
    const MetaType_IntMap before{{1, 20}, {5, 100}, {9, 300}};
    p->fx->io(m)->setField(fieldId, QVariant::fromValue(before));

    // Held through a guard: Qt deletes the editor it closes.
    QPointer<MapInputPopup> popup = qobject_cast<MapInputPopup *>(openEditor(MapIn, 0, QStringLiteral("Mapped values")));
    QVERIFY(popup);
    QTRY_VERIFY(popup && popup->isVisible());
    QPointer<MapInputPopup> guard(popup);
    popup->table->item(row, 1)->setText(text);
    // A valid edit beside the bad one. Neither may be stored: saving is all or nothing, so key 1
    // has to stay 20 while the middle column is refused.
    popup->table->item(0, 0)->setText(QStringLiteral("21"));

    // "Save Changes" and the title bar's close button are refused, with the
    // column named; nothing reaches the IO.
    QTest::mouseClick(popup->saveButton, Qt::LeftButton);
    // A closed editor is deleted from the event loop, so events have to run for a while before a
    // guard that still holds proves that the popup stayed open. The same goes for the wait after
    // close().
    QTest::qWait(50);
    QVERIFY(guard);
    QVERIFY(popup->isVisible());
    QVERIFY(popup->problemLabel->isVisible());
    QVERIFY2(popup->problemLabel->text().contains(shown), qPrintable(popup->problemLabel->text()));
    QCOMPARE(p->fx->io(m)->getField(fieldId).value<MetaType_IntMap>(), before);
    // The same path as the title bar's close button: the popup has to refuse the close and stay
    // visible.
    popup->close();
    QTest::qWait(50);
    QVERIFY(guard);
    QVERIFY(popup->isVisible());
    QCOMPARE(p->fx->io(m)->getField(fieldId).value<MetaType_IntMap>(), before);

    // However the editor ends (here hidden as the view would on focus
    // loss), the old pairs stay.
    popup->hide();
    QTRY_VERIFY(!guard);
    QCOMPARE(p->fx->io(m)->getField(fieldId).value<MetaType_IntMap>(), before);

    // Once the column holds numbers, the save goes through.
    popup = qobject_cast<MapInputPopup *>(openEditor(MapIn, 0, QStringLiteral("Mapped values")));
    QVERIFY(popup);
    QTRY_VERIFY(popup && popup->isVisible());
    guard = popup;
    popup->table->item(row, 1)->setText(text);
    QTest::mouseClick(popup->saveButton, Qt::LeftButton);
    QTest::qWait(50);
    QVERIFY(guard);
    QVERIFY(popup->problemLabel->isVisible());
    // Corrects the same cell: X becomes 111, or Y becomes 6, which neither of the other columns
    // uses.
    popup->table->item(row, 1)->setText(row == 0 ? QStringLiteral("111") : QStringLiteral("6"));
    // The line goes with the problem, before any save.
    QVERIFY2(popup->problemLabel->isHidden(), qPrintable(popup->problemLabel->text()));
    QTest::mouseClick(popup->saveButton, Qt::LeftButton);
    QTRY_VERIFY(!guard);
    // Changing X alters the value under key 5, giving 5 to 111; changing Y moves the value to a
    // new key, so 5 disappears and 6 holds 100.
    const MetaType_IntMap after = row == 0 ? MetaType_IntMap{{1, 20}, {5, 111}, {9, 300}}
                                           : MetaType_IntMap{{1, 20}, {6, 100}, {9, 300}};
    QCOMPARE(p->fx->io(m)->getField(fieldId).value<MetaType_IntMap>(), after);
}

// Values set by the program are silent, while a change of the current index is reported. Both
// signals are spied on from the start so that a stray report in between is noticed.
void TestIoEditors::numericCombo()
{
    ComboNumericWidget offOn({{0, QStringLiteral("Off")}, {1, QStringLiteral("On")}});
    QCOMPARE(offOn.currentText(), QStringLiteral("Off"));
    QCOMPARE(offOn.numericValue, 0);

    // The 7 is not an option value: it comes back as the second argument of changeParamWidget.
    // Neither option is 0, so nothing is current at first, whereas the Off/On list above starts on
    // its 0 entry.
    ComboNumericWidget combo({{1, QStringLiteral("A")}, {2, QStringLiteral("B")}}, 7);
    QSignalSpy option(&combo, &ComboNumericWidget::currentOptionChanged);
    QSignalSpy param(&combo, &ComboNumericWidget::changeParamWidget);
    QCOMPARE(combo.currentIndex(), -1);
    combo.setSelectedNumericValue(2);
    QCOMPARE(combo.currentText(), QStringLiteral("B"));
    DebugLines log;
    // For a value not in the list the first entry is shown but numericValue becomes 0, not the 1
    // that "A" stands for. Code that needs the value must therefore not derive it from the text
    // shown.
    combo.setSelectedNumericValue(5);
    QVERIFY(log.contains(QStringLiteral("Value not found")));
    QCOMPARE(combo.currentText(), QStringLiteral("A"));
    QCOMPARE(combo.numericValue, 0);
    QCOMPARE(option.size(), 0);

    // The user's choice is reported once on each signal.
    combo.setCurrentIndex(1);
    QCOMPARE(option.size(), 1);
    QCOMPARE(option.at(0).at(0).toInt(), 2);
    QCOMPARE(param.size(), 1);
    QCOMPARE(param.at(0).at(1).toInt(), 7);

    // The new list lacks the old value 2, so the value falls back to 0 without a signal: replacing
    // the options is no choice by the user.
    combo.setOptions({{3, QStringLiteral("C")}});
    QCOMPARE(combo.numericValue, 0);
    QCOMPARE(option.size(), 1);

    // With no options at all the value is kept as given, unlike the fallback to 0 of a filled
    // list.
    ComboNumericWidget empty({});
    empty.setSelectedNumericValue(5);
    QCOMPARE(empty.currentIndex(), -1);
    QCOMPARE(empty.numericValue, 5);

    // Leaves the first of two entries current, so a downward notch would have somewhere to go if
    // the list took it.
    combo.setOptions({{1, QStringLiteral("A")}, {2, QStringLiteral("B")}});
    combo.setSelectedNumericValue(1);
    // A wheel over a list the user has not worked leaves it as it is (the
    // one wheel guard of the program says so).
    FieldWheelGuard::install();
    wheel(&combo);
    QCOMPARE(combo.numericValue, 1);
    QCOMPARE(combo.currentIndex(), 0);
}

// Flags are keyed by text here because QVariantMap is a type a data column can hold directly; the
// test turns them round into value to text.
void TestIoEditors::flagCombo_data()
{
    QTest::addColumn<QVariantMap>("flags"); // text -> value
    QTest::addColumn<int>("mask");
    QTest::addColumn<QString>("ticked");
    QTest::addColumn<QString>("alsoTick");
    QTest::addColumn<int>("result");

    const QVariantMap abc{{"a", 1}, {"b", 2}, {"c", 4}};
    QTest::newRow("single bits") << abc << 5 << "a,c" << "" << 5;
    // The mask 5 is 1 and 4; ticking "b" adds 2, giving 7.
    QTest::newRow("user ticks one more") << abc << 5 << "a,c" << "b" << 7;
    // "y" covers both bits of 3 and "x" one of them, so both are ticked. The result joins bits
    // instead of adding values: 1 and 3 give 3, not 4.
    QTest::newRow("multi-bit flag kept") << QVariantMap{{"x", 1}, {"y", 3}} << 3 << "x,y" << "" << 3;
    // The mask 1 has one of the two bits of "y". A flag is ticked when all its bits are set, so
    // "y" stays off and saving does not add bit 2.
    QTest::newRow("multi-bit flag partly set") << QVariantMap{{"x", 1}, {"y", 3}} << 1 << "x" << "" << 1;
    // A test for "all bits set" holds for 0 with any mask, so a zero flag needs to be left out
    // explicitly.
    QTest::newRow("zero flag never ticked") << QVariantMap{{"none", 0}, {"a", 1}} << 1 << "a" << "" << 1;
}

void TestIoEditors::flagCombo()
{
    QFETCH(QVariantMap, flags);
    QFETCH(int, mask);
    QFETCH(QString, ticked);
    QFETCH(QString, alsoTick);
    QFETCH(int, result);

    QMap<int, QString> table;
    for (auto it = flags.constBegin(); it != flags.constEnd(); ++it)
        table.insert(it.value().toInt(), it.key());
    ComboFlagMultiselect combo(table);
    // The rows are made by setSelectedFlags(), so before it there is nothing to tick and the flags
    // read as 0.
    QCOMPARE(combo.getSelectedFlags(), 0); // no rows yet
    combo.setSelectedFlags(mask);
    QStringList shown;
    for (int r = 0; r < combo.count(); ++r)
        if (combo.model()->data(combo.model()->index(r, 0), Qt::CheckStateRole).toInt() == Qt::Checked)
            shown << combo.itemText(r);
    QCOMPARE(shown.join(QLatin1Char(',')), ticked);
    if (!alsoTick.isEmpty())
        combo.model()->setData(combo.model()->index(combo.findText(alsoTick), 0), Qt::Checked, Qt::CheckStateRole);
    QCOMPARE(combo.getSelectedFlags(), result);
    // Rows carry a tick but cannot be selected, so the choice lives in the check states alone.
    QVERIFY(!(combo.model()->flags(combo.model()->index(0, 0)) & Qt::ItemIsSelectable));
}

void TestIoEditors::ioComboWidget()
{
    // Declared before the combo, so it is destroyed after the combo that shows it.
    ComboIoItemModel model(IoDictionary::getSelectableInputTypeList(), p->fx->gui->ioGuiDictionary,
                           p->ioData.get());
    ComboIoWidget combo;
    combo.setComboIoItemModel(&model);
    QSignalSpy activated(&combo, QOverload<int>::of(&QComboBox::activated));

    combo.setToId(refs.at(1));
    QCOMPARE(combo.getId(), refs.at(1));
    QVERIFY(combo.currentText().contains(QStringLiteral("Ref B")));
    FieldWheelGuard::install();
    wheel(&combo);
    QCOMPARE(combo.getId(), refs.at(1));

    // A rename shows at once.
    p->fx->io(refs.at(1))->setAlias(QStringLiteral("Ref B2"));
    // Setting the alias goes to the IO directly; this announcement is what the shared data passes
    // on, and the text is checked after it.
    p->ioData->announceIoChanged(refs.at(1));
    QVERIFY(combo.currentText().contains(QStringLiteral("Ref B2")));

    DebugLines log;
    // An id the model does not hold selects the first entry and reads back as 0; the previous
    // choice is not kept.
    combo.setToId(9999);
    QVERIFY(log.contains(QStringLiteral("not found in combo")));
    QCOMPARE(combo.getId(), 0);
    QCOMPARE(combo.currentText(), QStringLiteral("[Not selected]"));
    // Neither setToId() nor the rename counts as a user's choice, so the owner has heard nothing
    // so far.
    QCOMPARE(activated.size(), 0);

    // Removing another IO keeps the choice; removing the chosen one falls
    // back to "[Not selected]" and tells the owner.
    combo.setToId(refs.at(1));
    // "Ref A" comes before "Ref B", so its removal moves the chosen entry up a row. The combo has
    // to follow the id, not the row number.
    p->fx->container->removeIo(refs.at(0));
    QCOMPARE(combo.getId(), refs.at(1));
    QCOMPARE(activated.size(), 0);
    p->fx->container->removeIo(refs.at(1));
    QCOMPARE(combo.getId(), 0);
    QCOMPARE(activated.size(), 1);
    // The argument is the row, and row 0 is the "[Not selected]" entry.
    QCOMPARE(activated.at(0).at(0).toInt(), 0);

    ComboIoWidget bare;
    // A model of another kind holds no IO ids, so getId() has to answer 0 and log the problem
    // instead of reading it as an IO model.
    bare.setModel(new QStandardItemModel(&bare));
    QCOMPARE(bare.getId(), 0);
    QVERIFY(log.contains(QStringLiteral("CRITICAL: No model for combo!")));
}

void TestIoEditors::listWorkedTakesTheWheel()
{
    // Whether a list takes the wheel is the wheel guard's to say, for every
    // kind of list alike: one the user clicked and chose in takes it, as a
    // plain list does.
    FieldWheelGuard::install();
    // Declared before the window, whose destructor deletes the list that uses this model.
    ComboIoItemModel model(IoDictionary::getSelectableInputTypeList(), p->fx->gui->ioGuiDictionary,
                           p->ioData.get());
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *plain = new QComboBox(&window);
    plain->addItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    auto *numeric = new ComboNumericWidget({{1, QStringLiteral("A")}, {2, QStringLiteral("B")}, {3, QStringLiteral("C")}},
                                           &window);
    numeric->setSelectedNumericValue(1);
    auto *ios = new ComboIoWidget(&window);
    ios->setComboIoItemModel(&model);
    // Id 0 is the "[Not selected]" entry at row 0, so all three lists start at index 0. The count
    // is checked because the test moves on to index 2.
    ios->setToId(0);
    QVERIFY(ios->count() >= 3);
    // The casts give the entries one common type, which a braced list in a range-based for needs.
    for (QComboBox *list : {plain, static_cast<QComboBox *>(numeric), static_cast<QComboBox *>(ios)})
        layout->addWidget(list);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window, WaitBound::ms()));

    for (QComboBox *list : {plain, static_cast<QComboBox *>(numeric), static_cast<QComboBox *>(ios)}) {
        const QByteArray kind = list->metaObject()->className();
        QCOMPARE(list->currentIndex(), 0);
        // Tabbed to, clicked, the next entry chosen with the keys, then the
        // wheel.
        list->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY2(list->hasFocus(), kind);
        QTest::mouseClick(list, Qt::LeftButton);
        QTRY_VERIFY2(list->view()->isVisible(), kind);
        // The keys go to the popup's view, not to the combo: Down moves from entry 0 to 1 and
        // Return takes it and closes the popup.
        QTest::keyClick(list->view(), Qt::Key_Down);
        QTest::keyClick(list->view(), Qt::Key_Return);
        QTRY_VERIFY2(!list->view()->isVisible(), kind);
        QCOMPARE(list->currentIndex(), 1);
        // The window active again once its list has gone, as a desktop gives
        // it back (the offscreen platform leaves the list's window active).
        window.activateWindow();
        QTRY_VERIFY2(list->hasFocus(), kind);
        // One notch down from index 1 has to reach index 2; an ignored wheel would leave 1.
        wheel(list);
        QVERIFY2(list->currentIndex() == 2, kind);
    }
    // The wheel moves the index, and the value has to follow it: the third entry stands for 3.
    QCOMPARE(numeric->numericValue, 3);
}

void TestIoEditors::ioMultiselect()
{
    ComboIoMultiselect combo({{3, QStringLiteral("A")}, {5, QStringLiteral("B")}, {7, QStringLiteral("C")}});
    QVERIFY(combo.getSelection().isEmpty());
    // Ids, not rows: 5 and 7 are the entries at rows 1 and 2.
    combo.setSelectedIds({5, 7});
    QAbstractItemModel *m = combo.model();
    QCOMPARE(m->data(m->index(0, 0), Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    QCOMPARE(m->data(m->index(2, 0), Qt::CheckStateRole).toInt(), int(Qt::Checked));
    // Unticking 7 leaves 5 alone, and the selection carries both its id and its name.
    m->setData(m->index(2, 0), Qt::Unchecked, Qt::CheckStateRole);
    const QVector<ComboIoOption> selection = combo.getSelection();
    QCOMPARE(selection.size(), 1);
    QCOMPARE(selection.at(0).id, 5);
    QCOMPARE(selection.at(0).name, QStringLiteral("B"));

    // A picker over no IO of the offered types is empty.
    IoFixture empty;
    IoData view(empty.app->ioDictionary, empty.container.get());
    ComboIoFactory factory(&view);
    // Made without a parent, so the test owns it. It is declared last and therefore goes before
    // the factory, the view and the IOs it came from.
    std::unique_ptr<ComboIo> none(factory.generateCombo(true, nullptr));
    QCOMPARE(none->count(), 0);
}

// Filling an open picker again must replace its rows and ticks. Appending would double the
// entries, and stale ticks would end up in the stored value.
void TestIoEditors::pickerDataSetAgainHoldsEachEntryOnce()
{
    const io_id rbc = p->fx->container->addIo(Rbc);
    const int fieldId = p->fieldId(Rbc, QStringLiteral("Inputs"));
    p->fx->io(rbc)->setField(fieldId, QList<QVariant>{refs.at(1)});
    auto *multi = qobject_cast<ComboIoMultiselect *>(openEditor(Rbc, 0, QStringLiteral("Inputs")));
    QVERIFY(multi);
    const int offered = multi->count();
    QCOMPARE(offered, multi->options.size());
    IoWidget *table = p->table(Rbc);
    const QModelIndex cell = table->model->index(0, p->column(Rbc, QStringLiteral("Inputs")));

    // Set again on the open picker, as the view sets it when the cell
    // changes: every IO once, ticked as the cell holds it.
    for (int again = 0; again < 2; ++again) {
        table->delegate->setEditorData(multi, cell);
        QCOMPARE(multi->count(), offered);
    }
    QAbstractItemModel *m = multi->model();
    QCOMPARE(m->data(m->index(0, 0), Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    QCOMPARE(m->data(m->index(1, 0), Qt::CheckStateRole).toInt(), int(Qt::Checked));
    // A tick made then is the one stored.
    m->setData(m->index(0, 0), Qt::Checked, Qt::CheckStateRole);
    // "Ref B" was ticked from the cell and "Ref A" by hand after the refills; both have to be
    // stored, in entry order.
    confirm(Rbc, multi);
    QCOMPARE(p->fx->io(rbc)->getField(fieldId).toList(), (QList<QVariant>{refs.at(0), refs.at(1)}));

    // The flags of a map cell alike.
    ComboFlagMultiselect flags({{1, QStringLiteral("a")}, {2, QStringLiteral("b")}, {4, QStringLiteral("c")}});
    flags.setSelectedFlags(5);
    // The second mask replaces the first: 2 is expected, not 7, and the rows stay three instead of
    // six.
    flags.setSelectedFlags(2);
    QCOMPARE(flags.count(), 3);
    QCOMPARE(flags.getSelectedFlags(), 2);
}

void TestIoEditors::mapPopupTable()
{
    MapInputPopup popup;
    // Given with key 5 first, but the map sorts by key, so column 0 shows key 1 with value 20 and
    // column 1 shows key 5 with value 100.
    QVariant value = QVariant::fromValue(MetaType_IntMap{{5, 100}, {1, 20}});
    popup.fillTable(value);
    QCOMPARE(popup.table->columnCount(), 2);
    QCOMPARE(popup.table->item(0, 0)->text(), QStringLiteral("20"));
    QCOMPARE(popup.table->item(1, 0)->text(), QStringLiteral("1"));
    QCOMPARE(popup.table->item(0, 1)->text(), QStringLiteral("100"));
    QCOMPARE(popup.table->verticalHeaderItem(0)->text(), QStringLiteral("X"));

    MapInputPopup typed;
    // Each pair is Y, then X, as typed text: the first goes to row 1 and becomes the key, the
    // second to row 0 and becomes the value.
    const QList<QPair<QString, QString>> columns{{"30", "3"}, {"10", "1"}, {"20", "2"}, {"10", "9"}, {"abc", "4"},
                                                 {"40", "x"}};
    for (const auto &c : columns) {
        typed.insertNewColumn();
        typed.table->setItem(1, typed.table->columnCount() - 1, new QTableWidgetItem(c.first));
        typed.table->setItem(0, typed.table->columnCount() - 1, new QTableWidgetItem(c.second));
    }
    typed.insertNewColumn(); // never filled: ignored
    // Later keys win; text that is no number is refused, never stored as 0.
    QCOMPARE(typed.extractFromTable().value<MetaType_IntMap>(), (MetaType_IntMap{{10, 9}, {20, 2}, {30, 3}}));

    const int before = typed.table->columnCount();
    // With no current cell there is no column to delete, so the call must change nothing. Once a
    // cell is current, one column goes.
    typed.table->setCurrentIndex(QModelIndex());
    typed.deleteColumn();
    QCOMPARE(typed.table->columnCount(), before);
    typed.table->setCurrentCell(0, 0);
    typed.deleteColumn();
    QCOMPARE(typed.table->columnCount(), before - 1);
}

QTEST_MAIN(TestIoEditors)
#include "tst_ioeditors.moc"
