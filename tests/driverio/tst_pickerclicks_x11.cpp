// The drop-down lists of the I/O assignment panel and of the IO tables in the
// real main window, on a real X server as large as the window, clicked as a
// user clicks: a list opened by a click chooses only on a click that starts
// once it is shown, so a triple click chooses nothing (near the screen's
// bottom too, where the list opens shifted and another entry lies under the
// pointer); an input's choice is taken at the click, so Escape after it
// drops nothing; and a function that a chosen CAN device supplies stays with
// the device, said in a box, so that save, open and save give the same bytes.
// An output's picker shows what its row holds, whatever keys move in its
// list; a CAN device chosen in General settings that takes a function from
// an input bound by hand says so in a box.
// Screenshots go to the build folder's "artifacts" folder.
#include "GeneralSettingsWindow.h"
#include "MainWindowFixture.h"
#include "OpenList.h"
#include "SharedRows.h"
#include "ShortcutKeys.h"
#include "WindowManager.h"

#include "dictionaries/Limits.h"
#include "gui/IoItemModel.h"
#include "gui/ui/ComboIo.h"
#include "gui/ui/ComboIoFactory.h"
#include "gui/ui/ConfDelegate.h"
#include "gui/ui/DriverIoDataWidget.h"
#include "gui/ui/ComboNumericWidget.h"
#include "gui/ui/GeneralConfWidget.h"
#include "gui/ui/PresetWidgets.h"
#include "gui/ui/IoDataWidget.h"
#include "io/DriverOutputContainer.h"
#include "io/Io.h"
#include "io/IoContainerExtender.h"
#include "io/IoTypeGuiDesc.h"
#include "presets/PresetData.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QFile>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTableView>

#include <functional>
#include <memory>

using GeneralSettingsWindow::fileBytes;

namespace {

const QString Gearbox = QStringLiteral("ZF 7DT Porsche PDK");
const QString Ecu = QStringLiteral("Porsche 911 991.2");

QModelIndex rowOf(QListView *view)
{
    return view->model()->index(0, 0);
}

// What a drop-down list shows when closed, as Qt paints it: its current
// entry, or its placeholder while it has none.
QString shownBy(const QComboBox *combo)
{
    return combo->currentIndex() < 0 ? combo->placeholderText() : combo->currentText();
}

// The column of an IO table whose header reads `header`; -1 when none does.
int headerColumn(const IoWidget *table, const QString &header)
{
    for (int c = 0; c < table->model->columnCount(); ++c)
        if (table->model->headerData(c, Qt::Horizontal).toString() == header)
            return c;
    return -1;
}

// Runs xdotool with `arguments`: input through the X server, as a user's.
bool xdotool(const QStringList &arguments)
{
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

// The middle of the part of `rect` (in `w`) that shows on the screen: a
// window framed by a window manager as large as the screen hangs below it by
// its title bar, and the user clicks what they see. (A point off the screen
// is never reached: xdotool waits for the pointer to get there in vain.)
QPoint onScreen(const QWidget *w, const QRect &rect)
{
    const QRect global(w->mapToGlobal(rect.topLeft()), rect.size());
    const QRect shown = global.intersected(QGuiApplication::primaryScreen()->geometry());
    return shown.isEmpty() ? global.center() : shown.center();
}

// Keys pressed through the X server on `window` itself: a key without a
// window goes where the server has the focus, which the window manager may
// have moved between the test's look and the key.
bool keysOn(const QWidget *window, const QString &how, const QString &keys)
{
    return xdotool({how, QStringLiteral("--window"), QString::number(window->window()->winId()), keys});
}

bool clickThroughServer(const QPoint &global)
{
    return xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(global.x()),
                    QString::number(global.y()), QStringLiteral("click"), QStringLiteral("1")});
}

// Counts the keys let go in the program's windows.
class KeyReleases : public QObject
{
public:
    KeyReleases() { qApp->installEventFilter(this); }
    ~KeyReleases() override { qApp->removeEventFilter(this); }

    int count = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyRelease && watched->isWindowType())
            ++count;
        return false;
    }
};

// Counts the presses that reach a widget of an open drop-down list, before
// any widget or filter of the program sees them: proof that a click was
// delivered to the list, whatever the list then made of it.
class ListPresses : public QObject
{
public:
    ListPresses() { qApp->installEventFilter(this); }
    ~ListPresses() override { qApp->removeEventFilter(this); }

    int count() const { return m_times.size(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if ((type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) && watched->isWidgetType()) {
            auto *widget = static_cast<QWidget *>(watched);
            if (widget->window()->windowType() == Qt::Popup) {
                const ulong time = static_cast<QMouseEvent *>(event)->timestamp();
                if (!m_times.contains(time))
                    m_times << time;
            }
        }
        return false;
    }

private:
    QList<ulong> m_times;
};

} // namespace

class TstPickerClicksX11 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void tripleClickOpensWithoutChoosing_data();
    void tripleClickOpensWithoutChoosing();
    void inputChoiceStaysAfterEscape_data();
    void inputChoiceStaysAfterEscape();
    void presetKeepsItsFunctionsThroughSaveAndOpen_data();
    void presetKeepsItsFunctionsThroughSaveAndOpen();
    void outputPickerShowsWhatTheRowHolds_data();
    void outputPickerShowsWhatTheRowHolds();
    void deviceTakingOverAHandBindingSaysSo_data();
    void deviceTakingOverAHandBindingSaysSo();
    void escapeBacksOutOfTicksLeavingStoresThem_data();
    void escapeBacksOutOfTicksLeavingStoresThem();
    void panelShowsWhatTheSplitterTableGives_data();
    void panelShowsWhatTheSplitterTableGives();
    void splitterColumnsShowTheirTexts_data();
    void splitterColumnsShowTheirTexts();
    void enabledCellTogglesByKeys_data();
    void enabledCellTogglesByKeys();

private:
    GUI *gui() const { return suite.gui(); }
    DriverIoDataWidget *panel() const { return gui()->driverIoDataWidget; }
    QListView *functionRow(const QString &label) const;
    // The configuration as a save writes it now.
    QByteArray saved(const QString &name);
    // `count` clicks of one run at `global`, `gapMs` apart, each to the window
    // the X server gives it (the open list's, which holds the pointer, once
    // the list is shown). From click `opensAfter` on, a click waits until the
    // list is shown, as the program has shown it by then on a quick machine.
    void clickRun(const QPoint &global, int count, int gapMs, int opensAfter, const std::function<QAbstractItemView *()> &list);
    // Opens a row's list with a click, then clicks the entry containing `text`.
    // Waits until the panel's row is shown with `centre` in view and has
    // stayed put over a turn of the event loop.
    bool waitShownAndAtRest(QListView *row, const QPoint &centre);
    void chooseInRow(QListView *row, const QString &text);
    void showIoTables();
    void showAssignments();
    // The shared window as a fresh start leaves it for what a row looks at:
    // no list open, no field focused, the window at the screen's top left.
    void asStarted();
    // The user goes on with Tab in the main window, from the field that has
    // its focus (a picker left over its row ends its edit).
    bool tabOn();
    // Shows `cell` of `table` (and its row's first cell, `withFirst`) in the
    // page, at rest.
    bool cellInView(IoWidget *table, const QModelIndex &cell, bool withFirst = true);
    // Double-clicks a table's drop-down cell through the X server, clicks the
    // entry of its list that contains `entry`, closes the list with Return
    // and leaves the cell with a click on its row's first cell.
    bool tickInCell(IoWidget *table, const QModelIndex &cell, const QString &entry);

    MainWindowFixture suite;
    std::unique_ptr<ModalUser> user;
    std::unique_ptr<WindowManager> wm;
    SharedRows rows;
};

void TstPickerClicksX11::initTestCase()
{
    QVERIFY(suite.prepare(MainWindowFixture::ProgramLook));
}

void TstPickerClicksX11::init()
{
    // The rows of a function that compare only what they change themselves
    // (the configuration saved before and after their clicks or keys) share
    // one window: starting the program per row cost most of the test's time
    // on a busy machine. A row that failed, or one that ended without its
    // cleanup, leaves a fresh start.
    const QByteArray function = QTest::currentTestFunction();
    if (rows.carryOn(suite.app() != nullptr)) {
        asStarted();
        return;
    }
    suite.stop();
    wm.reset();
    rows.freshStart(function == "tripleClickOpensWithoutChoosing" || function == "outputPickerShowsWhatTheRowHolds"
                    || function == "enabledCellTogglesByKeys");
    user = std::make_unique<ModalUser>();
    // A choice then Escape is made on a desktop, where a window manager
    // hands the keyboard about; it frames the window from its showing on.
    if (function == "inputChoiceStaysAfterEscape" || function == "outputPickerShowsWhatTheRowHolds"
        || function == "deviceTakingOverAHandBindingSaysSo" || function == "escapeBacksOutOfTicksLeavingStoresThem"
        || function == "panelShowsWhatTheSplitterTableGives" || function == "enabledCellTogglesByKeys"
        || function == "splitterColumnsShowTheirTexts") {
        wm = std::make_unique<WindowManager>();
        QString why;
        QVERIFY2(wm->start(&why), qPrintable(why));
    }
    QVERIFY(suite.start(Gearbox));
    gui()->showMainArea();
    // The whole screen, as the window of a user who works with it.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QTRY_VERIFY_WITH_TIMEOUT(gui()->minimumWidth() <= screen.width(), 30000);
    gui()->move(screen.topLeft());
    gui()->resize(screen.size());
    gui()->show();
    QVERIFY(QTest::qWaitForWindowExposed(gui(), WaitBound::ms()));
    gui()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(gui(), WaitBound::ms()));
    QTRY_COMPARE_WITH_TIMEOUT(gui()->size(), screen.size(), 30000);
}

void TstPickerClicksX11::cleanup()
{
    if (rows.keep())
        return;
    suite.stop();
    user.reset();
    wm.reset();
}

void TstPickerClicksX11::cleanupTestCase()
{
    suite.stop();
    user.reset();
    wm.reset();
}

void TstPickerClicksX11::asStarted()
{
    user->forget();
    if (QWidget *popup = QApplication::activePopupWidget())
        popup->close();
    // An editor left open over a cell or row closes as its focus goes.
    if (QWidget *focus = QApplication::focusWidget())
        focus->clearFocus();
    // A row at the screen's bottom moves the window down (no window
    // manager runs then that would place it).
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    if (!wm) {
        gui()->move(screen.topLeft());
        QTRY_COMPARE(gui()->pos(), screen.topLeft());
    }
    gui()->activateWindow();
    QTRY_VERIFY(!QApplication::activePopupWidget());
    QVERIFY(QTest::qWaitForWindowActive(gui(), WaitBound::ms()));
    QCOMPARE(gui()->size(), screen.size());
}

bool TstPickerClicksX11::tabOn()
{
    QWidget *focus = gui()->focusWidget();
    QString why;
    if (pressOnActive(focus ? focus : gui(), Qt::Key_Tab, Qt::NoModifier, &why))
        return true;
    qWarning() << why;
    return false;
}

bool TstPickerClicksX11::cellInView(IoWidget *table, const QModelIndex &cell, bool withFirst)
{
    const QModelIndex first = withFirst ? cell.siblingAtColumn(0) : cell;
    const auto inView = [&](const QModelIndex &at) {
        const QPoint centre = table->view->visualRect(at).center();
        const QPoint onPage = table->view->viewport()->mapTo(gui()->ioDataScroll->widget(), centre);
        gui()->ioDataScroll->ensureVisible(onPage.x(), onPage.y(), 40, 40);
        return table->view->viewport()->visibleRegion().contains(centre);
    };
    QPoint last(-1, -1);
    return QTest::qWaitFor(
        [&] {
            table->view->scrollTo(cell);
            const bool shown = inView(first) && inView(cell);
            const QPoint now = table->view->viewport()->mapToGlobal(table->view->visualRect(cell).center());
            const bool atRest = now == last;
            last = now;
            return atRest && shown;
        },
        WaitBound::ms(30000));
}

bool TstPickerClicksX11::tickInCell(IoWidget *table, const QModelIndex &cell, const QString &entry)
{
    if (!cellInView(table, cell)) {
        qWarning() << "the cell is not in view";
        return false;
    }
    const QPoint opener = onScreen(table->view->viewport(), table->view->visualRect(cell));
    const QPoint elsewhere = onScreen(table->view->viewport(), table->view->visualRect(cell.siblingAtColumn(0)));
    if (!xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(opener.x()),
                  QString::number(opener.y()), QStringLiteral("click"), QStringLiteral("--repeat"),
                  QStringLiteral("2"), QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")}))
        return false;
    // The cell held as the view holds it: its editor is looked up anew at
    // every look, and the picker, its list and the list's model (which Qt
    // deletes with the picker) are held through guards.
    const QPersistentModelIndex at(cell);
    QPointer<QComboBox> combo;
    if (!WaitBound::until([&] {
            combo = qobject_cast<QComboBox *>(table->view->indexWidget(at));
            return OpenList::openListOf(combo);
        })) {
        qWarning() << "the list did not open";
        return false;
    }
    const OpenList::Entry ticked(combo->view(), OpenList::rowContaining(combo->view(), entry));
    if (ticked.row() < 0) {
        qWarning() << "no entry" << entry;
        return false;
    }
    const int before = ticked.tick();
    QPoint point;
    const auto shown = [&] {
        if (!ticked.inView())
            return false;
        point = ticked.global();
        return true;
    };
    if (!WaitBound::until(shown) || !clickThroughServer(point)
        || !WaitBound::until([&] { return !combo || ticked.tick() != before; })) {
        qWarning() << "the entry was not ticked";
        return false;
    }
    // A picker that closed meanwhile handed its ticks to the row (what the
    // caller then reads from the cell); one still open is closed with
    // Return, as the user closes it.
    if (combo) {
        if (!xdotool({QStringLiteral("key"), QStringLiteral("Return")})
            || !WaitBound::until([&] { return !OpenList::openListOf(combo); }))
            return false;
    }
    // Another row clicked, as the user goes on.
    if (combo && !clickThroughServer(elsewhere))
        return false;
    return WaitBound::until([&] { return !combo || table->view->indexWidget(at) != combo; });
}

QListView *TstPickerClicksX11::functionRow(const QString &label) const
{
    for (DriverInputWidget *w : panel()->inputWidgets)
        if (w->label->text() == label || w->label->text().startsWith(label + QStringLiteral(" [")))
            return w->view;
    for (DriverOutputWidget *w : panel()->outputWidgets)
        if (w->label->text() == label || w->label->text().startsWith(label + QStringLiteral(" [")))
            return w->view;
    return nullptr;
}

QByteArray TstPickerClicksX11::saved(const QString &name)
{
    const QString path = suite.home(name);
    QFile::remove(path);
    suite.app()->saveConfigToFile(path);
    return fileBytes(path);
}

void TstPickerClicksX11::showIoTables()
{
    // (The panels' actions show and hide them in turn.)
    if (!gui()->showIoConfAction->isChecked())
        gui()->showIoConfAction->trigger();
    QTRY_VERIFY(gui()->ioDataScroll->isVisible());
}

void TstPickerClicksX11::showAssignments()
{
    if (!gui()->showIoAssignmentAction->isChecked())
        gui()->showIoAssignmentAction->trigger();
    QTRY_VERIFY(gui()->driverIoDataScroll->isVisible());
}

void TstPickerClicksX11::clickRun(const QPoint &global, int count, int gapMs, int opensAfter,
                                  const std::function<QAbstractItemView *()> &list)
{
    const auto windowAt = [this] {
        QWidget *popup = QApplication::activePopupWidget();
        return popup ? popup->windowHandle() : gui()->windowHandle();
    };
    // Far from any earlier press of the test: a run of its own.
    const ulong start = ulong(QTest::lastMouseTimestamp) + 5000;
    QWindow *first = windowAt();
    qt_handleMouseEvent(first, first->mapFromGlobal(global), global, Qt::NoButton, Qt::NoButton,
                        QEvent::MouseMove, Qt::NoModifier, int(start - 100));
    for (int i = 0; i < count; ++i) {
        if (i >= opensAfter)
            QTRY_VERIFY2_WITH_TIMEOUT(list() && list()->isVisible(), "the list did not open", 30000);
        const ulong pressed = start + ulong(i * gapMs);
        QWindow *window = windowAt();
        const QPointF local = window->mapFromGlobal(global);
        qt_handleMouseEvent(window, local, global, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress,
                            Qt::NoModifier, int(pressed));
        qt_handleMouseEvent(window, local, global, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease,
                            Qt::NoModifier, int(pressed + 40));
    }
    QTest::lastMouseTimestamp = int(start + ulong(count * gapMs) + 5000);
}

bool TstPickerClicksX11::waitShownAndAtRest(QListView *row, const QPoint &centre)
{
    // The panel may still be laying out its columns: the row is clicked once
    // it is shown and has stayed put over a turn of the event loop.
    QPoint last(-1, -1);
    return QTest::qWaitFor(
        [&] {
            gui()->driverIoDataScroll->ensureWidgetVisible(row);
            const QPoint now = row->viewport()->mapToGlobal(centre);
            const bool atRest = now == last;
            last = now;
            return atRest && row->viewport()->visibleRegion().contains(centre);
        },
        WaitBound::ms(30000));
}

void TstPickerClicksX11::chooseInRow(QListView *row, const QString &text)
{
    const QPoint centre = row->visualRect(rowOf(row)).center();
    QVERIFY(waitShownAndAtRest(row, centre));
    // Held through guards: a picker Qt closes is deleted with its list. One
    // whose list a change of window closed is clicked again, as the user
    // clicks it.
    QPointer<QComboBox> combo = qobject_cast<QComboBox *>(OpenList::openEditor(
        row, [row] { return rowOf(row); },
        [&] { QTest::mouseClick(row->viewport(), Qt::LeftButton, Qt::NoModifier, centre); }));
    QVERIFY2(combo, "the row's picker did not open");
    if (!OpenList::openListOf(combo))
        QTest::mouseClick(combo, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(OpenList::openListOf(combo), 30000);
    const int entry = combo->findText(text, Qt::MatchContains);
    QStringList entries;
    for (int i = 0; i < combo->count(); ++i)
        entries << combo->itemText(i);
    QVERIFY2(entry >= 0, qPrintable(text + QStringLiteral(" among ") + entries.join(QStringLiteral(", "))));
    QPointer<QAbstractItemView> list = combo->view();
    const OpenList::Entry chosen(list, entry);
    QTRY_VERIFY(chosen.inView());
    if (wm) {
        // Clicked through the X server, as a user's click comes: it reaches
        // the program after what the server did when the list was shown. A
        // click handed to Qt directly comes before that, and the list's
        // window is then activated once it has closed, taking the focus from
        // the picker, which gives up its choice as no user's picker does:
        // on a desktop the picker keeps the focus until Escape.
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty(),
                 "xdotool is not installed (apt-get install xdotool): the test clicks through the X server");
        const QPoint at = chosen.global();
        // The picker may go with the list once it has taken the choice.
        const QPointer<QAbstractItemView> shown = list;
        QCOMPARE(QProcess::execute(QStringLiteral("xdotool"),
                                   {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(at.x()),
                                    QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1")}),
                 0);
        QTRY_VERIFY_WITH_TIMEOUT(!shown || !shown->isVisible(), 30000);
        return;
    }
    QTest::mouseClick(list->window()->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      list->window()->mapFromGlobal(chosen.global()));
}

void TstPickerClicksX11::tripleClickOpensWithoutChoosing_data()
{
    QTest::addColumn<QString>("place");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("what");
    QTest::addColumn<int>("gap");
    struct Case {
        const char *place;
        int type;
        const char *what;
    };
    // I/O assignment rows far down the panel, where the list opens over the
    // row: an output that another function holds, and one that the row
    // holds itself. IO table cells of every drop-down column, at the
    // screen's bottom.
    const Case cases[] = {
        {"assignment", -1, "Debug 1"},
        {"assignment", -1, "Over-rev protection: shift locked"},
        {"table", Input::AdcInput, "AN_in"},
        {"table", 100 + Output::PwmOutput, "PWR_out"},
        {"table", Input::DivideInput, "Divider input"},
        {"table", Input::CompareInput, "Compare input"},
        {"table", Input::MapInput, "Mapped Input"},
        {"table", Input::WaveformInput, "Trigger Input"},
        {"table", 100 + Output::MapOutput, "Mapped Output"},
        {"table", Input::RbcInput, "Inputs"},
    };
    for (const Case &c : cases)
        for (int gap : {80, 150})
            QTest::newRow(qPrintable(QStringLiteral("%1 %2, %3 ms").arg(QLatin1String(c.place), QLatin1String(c.what)).arg(gap)))
                << QString::fromLatin1(c.place) << c.type << QString::fromLatin1(c.what) << gap;
}

void TstPickerClicksX11::tripleClickOpensWithoutChoosing()
{
    QFETCH(QString, place);
    QFETCH(int, type);
    QFETCH(QString, what);
    QFETCH(int, gap);
    IoContainerExtender *ios = suite.app()->ioContainerObject();
    const QString shot = QStringLiteral("pickerclicks-%1-%2.png")
                             .arg(QString(what).remove(QLatin1Char(' ')).remove(QLatin1Char(':')))
                             .arg(QGuiApplication::primaryScreen()->size().height());

    QPoint global;
    int opensAfter = 1;
    std::function<QAbstractItemView *()> list;
    std::function<QAbstractItemView *()> closeList;
    if (place == QLatin1String("assignment")) {
        showAssignments();
        QListView *row = functionRow(what);
        QListView *holderRow = functionRow(QStringLiteral("Over-rev protection: shift locked"));
        QVERIFY(row && holderRow);
        DriverOutputWidget *holder = qobject_cast<DriverOutputWidget *>(holderRow->parentWidget());
        QVERIFY(holder);
        // The first output offered to the function serves another one, as a
        // tuner's configuration has it: a tick anywhere changes something.
        DriverIoSelectionModel offered(holder->delegate->ioTypes, holder->delegate->ioDataModel,
                                       holder->delegate->outputContainer, holder->delegate->function,
                                       holder->delegate->ioGuiDictionary);
        offered.syncPlaceholders();
        QVERIFY(offered.rowCount() > 0);
        QVERIFY(holder->model->outputContainer->setOutputFunction(offered.index(0, 0).data(Qt::UserRole).toInt(),
                                                                  holder->model->function));
        const QPoint centre = row->visualRect(rowOf(row)).center();
        QVERIFY(waitShownAndAtRest(row, centre));
        global = row->viewport()->mapToGlobal(centre);
        list = [row]() -> QAbstractItemView * {
            auto *combo = qobject_cast<QComboBox *>(row->indexWidget(rowOf(row)));
            return combo ? combo->view() : nullptr;
        };
    } else {
        showIoTables();
        IoWidget *table = gui()->ioData->ioWidgets.value(type);
        QVERIFY(table);
        // The row of a new IO of the table, as "+" gives it; a reference
        // column offers the IOs of the tables to choose from.
        const io_id id = ios->addIo(type);
        QVERIFY(id > 0);
        const int rowIndex = table->model->rows.indexOf(id);
        int column = -1;
        for (int c = 0; c < table->model->columnCount(); ++c)
            if (table->model->headerData(c, Qt::Horizontal).toString() == what)
                column = c;
        QVERIFY2(column >= 0, qPrintable(what));
        const QModelIndex cell = table->model->index(rowIndex, column);
        // The cell holds the first choice of its list, the rest of the list
        // below it, as a new IO's pin often does.
        const IoPropertyDesc *property = table->model->property(column);
        QVERIFY(property);
        if (property->widgetKind == FIELD_TYPE_COMBO) {
            QVERIFY(table->model->setData(cell, property->options.value<MetaType_StringMap>().firstKey(),
                                          Qt::EditRole));
        } else if (property->widgetKind == FIELD_TYPE_IO) {
            std::unique_ptr<ComboIo> offered(
                table->delegate->factory->generateCombo(table->direction == IO_DIRECTION_INPUT, nullptr));
            io_id first = 0;
            for (const ComboIoOption &option : offered->options)
                if (option.id != id && !first)
                    first = option.id;
            QVERIFY(first > 0);
            QVERIFY(table->model->setData(cell, int(first), Qt::EditRole));
        }
        // The cell at the screen's bottom, where the user has put the window
        // (lower than a screen's height, its own bottom hangs below the
        // screen): the list opens shifted up over the cell.
        QPoint last(-1, -1);
        const auto shownAndAtRest = [&] {
            table->view->scrollTo(cell);
            gui()->ioDataScroll->ensureWidgetVisible(table);
            const QRect rect = table->view->visualRect(cell);
            const QPoint now = table->view->viewport()->mapToGlobal(rect.center());
            const bool atRest = now == last;
            last = now;
            return atRest && table->view->viewport()->visibleRegion().contains(rect.center());
        };
        QTRY_VERIFY_WITH_TIMEOUT(shownAndAtRest(), 30000);
        const int screenBottom = QGuiApplication::primaryScreen()->geometry().bottom();
        const auto cellBottom = [&] {
            return table->view->viewport()->mapToGlobal(table->view->visualRect(cell).bottomLeft()).y();
        };
        gui()->move(gui()->x(), gui()->y() + screenBottom - 4 - cellBottom());
        QTRY_COMPARE_WITH_TIMEOUT(cellBottom(), screenBottom - 4, 30000);
        global = table->view->viewport()->mapToGlobal(table->view->visualRect(cell).center());
        // The table opens its editor on a double click; the list shows once
        // the editor is placed.
        opensAfter = 2;
        list = [table, cell]() -> QAbstractItemView * {
            auto *combo = qobject_cast<QComboBox *>(table->view->indexWidget(cell));
            return combo ? combo->view() : nullptr;
        };
    }
    const QByteArray before = saved(QStringLiteral("before.gcu"));
    QVERIFY(!before.isEmpty());

    // What the open list shows: a tick made in it is the editor's until the
    // editor closes, and a click there would make it.
    const auto shows = [&list] {
        QStringList rows;
        QAbstractItemView *open = list();
        for (int r = 0; open && r < open->model()->rowCount(); ++r) {
            const QModelIndex entry = open->model()->index(r, 0);
            rows << entry.data().toString() + QLatin1Char('|') + entry.data(Qt::CheckStateRole).toString()
                        + (entry == open->currentIndex() ? QStringLiteral("|current") : QString());
        }
        return rows;
    };
    QStringList opened;
    ListPresses presses;
    clickRun(global, 3, gap, opensAfter, [&]() -> QAbstractItemView * {
        QAbstractItemView *open = list();
        if (open && open->isVisible() && opened.isEmpty())
            opened = shows();
        return open;
    });
    // The clicks made once the list was shown reached it; it is still open
    // (a list that chooses closes).
    QTRY_VERIFY_WITH_TIMEOUT(presses.count() >= 3 - opensAfter, 30000);
    QVERIFY2(list() && list()->isVisible(), "the triple click closed the list: it chose");
    QCOMPARE(shows(), opened);
    // The list lies under the pointer, an entry under it that a click there
    // would choose or tick, and it got the clicks made after it opened.
    // Held through a guard: Escape below may close the picker with its list.
    const QPointer<QAbstractItemView> open = list();
    gui()->repaint();
    open->window()->repaint();
    QVERIFY(saveArtifact(grabScreen(gui()), shot));
    const QModelIndex under = open->indexAt(open->viewport()->mapFromGlobal(global));
    QVERIFY2(under.isValid(), "the list did not open under the pointer");
    if (!(under.flags() & Qt::ItemIsUserCheckable))
        QVERIFY2(under != open->currentIndex(), "the entry under the pointer is the one chosen already");
    QCOMPARE(saved(QStringLiteral("after.gcu")), before);

    // Escape closes the list and chooses nothing either.
    QTest::keyClick(open, Qt::Key_Escape);
    QTRY_VERIFY(!open || !open->isVisible());
    if (QWidget *focus = QApplication::focusWidget())
        QTest::keyClick(focus, Qt::Key_Escape);
    QCOMPARE(saved(QStringLiteral("closed.gcu")), before);
}

void TstPickerClicksX11::inputChoiceStaysAfterEscape_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("bound");
    QTest::newRow("an input") << QStringLiteral("Engine speed") << QStringLiteral("_Freq_in pin 3 :")
                              << QStringLiteral("Freq_in pin 3");
    QTest::newRow("a system input") << QStringLiteral("Brake switch") << QStringLiteral("_IGN status :")
                                    << QStringLiteral("IGN status");
    QTest::newRow("none") << QStringLiteral("Engine speed") << QStringLiteral("[Not selected]")
                          << QStringLiteral("[Not selected]");
}

void TstPickerClicksX11::inputChoiceStaysAfterEscape()
{
    QFETCH(QString, function);
    QFETCH(QString, entry);
    QFETCH(QString, bound);
    showAssignments();
    QListView *row = functionRow(function);
    QVERIFY(row);
    if (bound == QLatin1String("[Not selected]")) {
        // Freeing a function that an input holds.
        chooseInRow(row, QStringLiteral("_IGN status :"));
        QTRY_COMPARE(rowOf(row).data().toString(), QStringLiteral("IGN status"));
        QVERIFY(tabOn());
        QTRY_VERIFY(!row->indexWidget(rowOf(row)));
    }
    // The choice, then at once Escape, as a user presses it on a picker
    // that shows the choice: it drops nothing.
    chooseInRow(row, entry);
    QWidget *picker = row->indexWidget(rowOf(row));
    QTest::keyClick(picker ? picker : QApplication::focusWidget(), Qt::Key_Escape);
    QTRY_VERIFY(!row->indexWidget(rowOf(row)));
    QCOMPARE(rowOf(row).data().toString(), bound);

    // What the row shows is what is saved: the file opens to it.
    saved(QStringLiteral("choice.gcu"));
    suite.app()->loadConfigFromFilePath(suite.home(QStringLiteral("choice.gcu")));
    QTRY_VERIFY(functionRow(function));
    QCOMPARE(rowOf(functionRow(function)).data().toString(), bound);
}

void TstPickerClicksX11::presetKeepsItsFunctionsThroughSaveAndOpen_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("kept");
    // The ECU sends the engine speed and the brake switch, not the paddles,
    // and is sent the current gear and more on outputs of its own. An empty
    // function: the first output function the ECU is sent; an empty entry:
    // the output the ECU has it on.
    QTest::newRow("engine speed") << QStringLiteral("Engine speed") << QStringLiteral("_Freq_in pin 3 :") << true;
    QTest::newRow("brake switch") << QStringLiteral("Brake switch") << QStringLiteral("_IGN status :") << true;
    QTest::newRow("engine speed freed") << QStringLiteral("Engine speed") << QStringLiteral("[Not selected]") << true;
    QTest::newRow("not the ECU's input") << QStringLiteral("UPshift paddle") << QStringLiteral("_IGN status :")
                                         << false;
    QTest::newRow("the ECU's output unticked") << QString() << QString() << true;
    QTest::newRow("the ECU's output given another function")
        << QStringLiteral("Debug 1") << QStringLiteral("_PresetOut_") << true;
}

void TstPickerClicksX11::presetKeepsItsFunctionsThroughSaveAndOpen()
{
    QFETCH(QString, function);
    QFETCH(QString, entry);
    QFETCH(bool, kept);
    // A configuration read from a file, as a tuner's is.
    saved(QStringLiteral("start.gcu"));
    suite.app()->loadConfigFromFilePath(suite.home(QStringLiteral("start.gcu")));
    PresetData *presets = suite.app()->presetDataObject();
    QVERIFY(presets);
    PresetCategoryConf *ecu = presets->categories.value(PRESET_ECU, nullptr);
    QVERIFY(ecu);
    const int option = ecu->getOptionMap().key(Ecu, -1);
    QVERIFY(option > 0);
    ecu->setPreset(option);
    ecu->setCanbus(1);
    showAssignments();
    QListView *row = nullptr;
    if (function.isEmpty()) {
        for (DriverOutputWidget *w : panel()->outputWidgets)
            if (!row && rowOf(w->view).data().toString().startsWith(QStringLiteral("PresetOut_")))
                row = w->view;
    } else {
        row = functionRow(function);
    }
    QVERIFY2(row, qPrintable(function));
    const QString label = row->parentWidget()->findChild<QLabel *>()->text();
    const QString before = rowOf(row).data().toString();
    if (qobject_cast<DriverInputWidget *>(row->parentWidget()))
        QCOMPARE(before.startsWith(Ecu + QLatin1Char('_')), kept);
    if (entry.isEmpty())
        entry = QLatin1Char('_') + before.section(QStringLiteral(", "), 0, 0) + QStringLiteral(" :");

    user->forget();
    const QString keptTitle = QStringLiteral("Function kept by a CAN device");
    chooseInRow(row, entry);
    QTRY_VERIFY_WITH_TIMEOUT(user->sawTitle(keptTitle) || rowOf(row).data().toString() != before, 30000);
    QStringList shown;
    for (DriverInputWidget *w : panel()->inputWidgets)
        shown << w->label->text() + QStringLiteral(": ") + rowOf(w->view).data().toString();
    for (DriverOutputWidget *w : panel()->outputWidgets)
        shown << w->label->text() + QStringLiteral(": ") + rowOf(w->view).data().toString();

    // Save, open, save: the same bytes, and every row as it was.
    const QByteArray first = saved(QStringLiteral("first.gcu"));
    QVERIFY(!first.isEmpty());
    suite.app()->loadConfigFromFilePath(suite.home(QStringLiteral("first.gcu")));
    QVERIFY(functionRow(label));
    QStringList reopened;
    for (DriverInputWidget *w : panel()->inputWidgets)
        reopened << w->label->text() + QStringLiteral(": ") + rowOf(w->view).data().toString();
    for (DriverOutputWidget *w : panel()->outputWidgets)
        reopened << w->label->text() + QStringLiteral(": ") + rowOf(w->view).data().toString();
    QCOMPARE(reopened, shown);
    QCOMPARE(saved(QStringLiteral("second.gcu")), first);

    // The device kept its function, and a box said so plainly; a function
    // of no device was bound.
    const QString now = rowOf(functionRow(label)).data().toString();
    if (kept) {
        QCOMPARE(now, before);
        QVERIFY(user->sawTitle(keptTitle));
        const QString text = user->box(keptTitle).text;
        QVERIFY2(text.contains(Ecu) && text.contains(QStringLiteral("[None]")), qPrintable(text));
    } else {
        QCOMPARE(now, QStringLiteral("IGN status"));
        QVERIFY(user->boxes.isEmpty());
    }
}

void TstPickerClicksX11::outputPickerShowsWhatTheRowHolds_data()
{
    QTest::addColumn<QStringList>("keys");
    // Keys pressed on the picker left over the row once its list was closed
    // with Escape.
    QTest::newRow("Escape") << QStringList();
    QTest::newRow("Escape, Down") << QStringList{QStringLiteral("Down")};
    QTest::newRow("Escape, Down, Down, Up") << QStringList{QStringLiteral("Down"), QStringLiteral("Down"),
                                                          QStringLiteral("Up")};
    QTest::newRow("Escape, Down, Return") << QStringList{QStringLiteral("Down"), QStringLiteral("Return")};
}

void TstPickerClicksX11::outputPickerShowsWhatTheRowHolds()
{
    QFETCH(QStringList, keys);
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty(),
             "xdotool is not installed (apt-get install xdotool): the test clicks through the X server");
    showAssignments();
    // An output function with no output bound, and one with an output.
    for (const QString &function : {QStringLiteral("Debug 1"), QStringLiteral("Over-rev protection: shift locked")}) {
        QListView *row = functionRow(function);
        QVERIFY2(row, qPrintable(function));
        if (function != QLatin1String("Debug 1")) {
            DriverOutputWidget *holder = qobject_cast<DriverOutputWidget *>(row->parentWidget());
            QVERIFY(holder);
            DriverIoSelectionModel offered(holder->delegate->ioTypes, holder->delegate->ioDataModel,
                                           holder->delegate->outputContainer, holder->delegate->function,
                                           holder->delegate->ioGuiDictionary);
            offered.syncPlaceholders();
            QVERIFY(offered.rowCount() > 1);
            // The second output offered: the first is what a list shows
            // first, bound or not.
            QVERIFY(holder->model->outputContainer->setOutputFunction(
                offered.index(1, 0).data(Qt::UserRole).toInt(), holder->model->function));
        }
        const QString held = rowOf(row).data().toString();
        if (function == QLatin1String("Debug 1"))
            QCOMPARE(held, QStringLiteral("[Not selected]"));
        const QByteArray before = saved(QStringLiteral("before.gcu"));
        QVERIFY(!before.isEmpty());

        const QPoint centre = row->visualRect(rowOf(row)).center();
        QVERIFY(waitShownAndAtRest(row, centre));
        // Opened with a click through the server, and waited for until its
        // list shows on the screen (a picker or a list that a change of
        // window closed is clicked again, as the user clicks it). Held
        // through a guard: a picker Qt closes is deleted.
        QPointer<QComboBox> picker;
        const QDeadlineTimer bound(WaitBound::ms());
        while (!picker) {
            picker = qobject_cast<QComboBox *>(OpenList::openEditor(
                row, [row] { return rowOf(row); },
                [row] { clickThroughServer(onScreen(row->viewport(), row->visualRect(rowOf(row)))); }));
            QVERIFY2(picker, "the row's picker did not open");
            QVERIFY2(OpenList::showList(picker, [&picker] { clickThroughServer(onScreen(picker, picker->rect())); }),
                     "the picker closed before its list opened");
            QVERIFY(keysOn(picker->view(), QStringLiteral("key"), QStringLiteral("Escape")));
            QTRY_VERIFY_WITH_TIMEOUT(!picker || !picker->view()->isVisible(), 30000);
            // Escape backs out: the list closes and the picker stays over
            // the row or, where the window system had not yet handed the
            // list the keyboard, closes with it; the row then shows what it
            // held, and the user opens the picker again.
            QCOMPARE(rowOf(row).data().toString(), held);
            QVERIFY2(picker || !bound.hasExpired(), "Escape closed the picker with its list every time");
        }
        // Left over the row, the picker shows what the row holds.
        QCOMPARE(row->indexWidget(rowOf(row)), picker.data());
        QCOMPARE(shownBy(picker), held);
        for (const QString &key : keys) {
            // Each key reaches the program before the next is pressed (in
            // the row's window, the picker's own while it is open).
            KeyReleases released;
            QVERIFY(keysOn(row, QStringLiteral("key"), key));
            QTRY_VERIFY_WITH_TIMEOUT(released.count > 0, 30000);
            if (auto *still = qobject_cast<QComboBox *>(row->indexWidget(rowOf(row))))
                QCOMPARE(shownBy(still), held);
            QCOMPARE(rowOf(row).data().toString(), held);
        }
        QCOMPARE(saved(QStringLiteral("after.gcu")), before);
        // Done with the row: the picker goes as a click elsewhere sends it.
        if (QWidget *still = row->indexWidget(rowOf(row))) {
            QTest::keyClick(still, Qt::Key_Escape);
            QTRY_VERIFY(!row->indexWidget(rowOf(row)));
        }
    }
}

void TstPickerClicksX11::deviceTakingOverAHandBindingSaysSo_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("input");
    QTest::newRow("engine speed") << QStringLiteral("Engine speed") << QStringLiteral("_Freq_in pin 3 :")
                                  << QStringLiteral("Freq_in pin 3");
    QTest::newRow("brake switch") << QStringLiteral("Brake switch") << QStringLiteral("_IGN status :")
                                  << QStringLiteral("IGN status");
}

void TstPickerClicksX11::deviceTakingOverAHandBindingSaysSo()
{
    QFETCH(QString, function);
    QFETCH(QString, entry);
    QFETCH(QString, input);
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty(),
             "xdotool is not installed (apt-get install xdotool): the test clicks through the X server");
    // The function bound by hand in the assignment panel.
    showAssignments();
    QListView *row = functionRow(function);
    QVERIFY(row);
    chooseInRow(row, entry);
    QTRY_COMPARE(rowOf(row).data().toString(), input);
    QVERIFY(tabOn());
    QTRY_VERIFY(!row->indexWidget(rowOf(row)));
    user->forget();

    // The ECU chosen in General settings: its list opened with a click, the
    // device typed and taken with Return.
    QScrollArea *page = GeneralSettingsWindow::showActive(gui());
    QVERIFY(page);
    QComboBox *ecu = gui()->generalConfWidget->presetCategoryWidgets.value(PRESET_ECU)->presetCombo;
    QPoint last(-1, -1);
    QVERIFY(QTest::qWaitFor(
        [&] {
            page->ensureWidgetVisible(ecu, 10, 60);
            const QPoint now = ecu->mapToGlobal(ecu->rect().center());
            const bool atRest = now == last;
            last = now;
            return atRest && ecu->visibleRegion().contains(ecu->rect().center());
        },
        WaitBound::ms(30000)));
    QVERIFY(clickThroughServer(onScreen(ecu, ecu->rect())));
    QTRY_VERIFY_WITH_TIMEOUT(ecu->view()->isVisible(), 30000);
    QVERIFY(keysOn(ecu->view(), QStringLiteral("type"), QStringLiteral("Porsche 911 9")));
    QTRY_COMPARE_WITH_TIMEOUT(ecu->view()->currentIndex().data().toString(), Ecu, 30000);
    QVERIFY(keysOn(ecu->view(), QStringLiteral("key"), QStringLiteral("Return")));
    QTRY_COMPARE_WITH_TIMEOUT(ecu->currentText(), Ecu, 30000);

    // The device's input has the function now, and a box said from where.
    QTRY_VERIFY_WITH_TIMEOUT(rowOf(functionRow(function)).data().toString().startsWith(Ecu + QLatin1Char('_')),
                             30000);
    const QString title = QStringLiteral("Functions taken over by a CAN device");
    QTRY_VERIFY_WITH_TIMEOUT(user->sawTitle(title), 30000);
    const QString text = user->box(title).text;
    QVERIFY2(text.contains(Ecu) && text.contains(QStringLiteral("\"%1\"").arg(function))
                 && text.contains(QStringLiteral("\"%1\"").arg(input)),
             qPrintable(text));
}

void TstPickerClicksX11::escapeBacksOutOfTicksLeavingStoresThem_data()
{
    QTest::addColumn<QString>("place");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("closing");
    // Every picker that ticks: an output function's (a tick binds at once,
    // here taking an output from another function), and the IO tables'
    // lists of outputs and of inputs.
    struct Case {
        const char *place;
        int type;
        const char *what;
    };
    const Case cases[] = {
        {"assignment", -1, "Debug 1"},
        {"table", 100 + Output::SplitterOutput, "Outputs"},
        {"table", Input::RbcInput, "Inputs"},
    };
    // How the list closes after the tick: Escape backs out of it; closed by
    // Return, the list hands the tick to the row, so that Escape on the
    // picker then has nothing hidden to drop; left open, it is closed by the
    // first click elsewhere (handing the tick over too), and the next click
    // leaves the cell.
    const char *closings[] = {"Escape", "open", "Return"};
    for (const Case &c : cases)
        for (const char *closing : closings)
            QTest::newRow(qPrintable(QStringLiteral("%1 %2, tick, %3")
                                         .arg(QLatin1String(c.place), QLatin1String(c.what),
                                              QLatin1String(closing))))
                << QString::fromLatin1(c.place) << c.type << QString::fromLatin1(c.what)
                << QString::fromLatin1(closing);
}

void TstPickerClicksX11::escapeBacksOutOfTicksLeavingStoresThem()
{
    QFETCH(QString, place);
    QFETCH(int, type);
    QFETCH(QString, what);
    QFETCH(QString, closing);
    const bool escape = closing == QLatin1String("Escape");
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty(),
             "xdotool is not installed (apt-get install xdotool): the test clicks through the X server");
    const QString holderFunction = QStringLiteral("Over-rev protection: shift locked");

    // The picker opened as the user opens it, through the X server: a click
    // on an assignment row, a double click on a table cell. `held` gives
    // what the picker's row holds, `elsewhere` where a click leaves it.
    std::function<QComboBox *()> picker;
    std::function<QString()> held;
    QPoint opener;
    QPoint elsewhere;
    int clicks = 1;
    QListView *holderRow = nullptr;
    QString rowAlias;
    if (place == QLatin1String("assignment")) {
        showAssignments();
        QListView *row = functionRow(what);
        holderRow = functionRow(holderFunction);
        QVERIFY(row && holderRow);
        // The first output offered serves another function, as a tuner's
        // configuration has it: the tick takes it from there.
        auto *holder = qobject_cast<DriverOutputWidget *>(holderRow->parentWidget());
        QVERIFY(holder);
        DriverIoSelectionModel offered(holder->delegate->ioTypes, holder->delegate->ioDataModel,
                                       holder->delegate->outputContainer, holder->delegate->function,
                                       holder->delegate->ioGuiDictionary);
        offered.syncPlaceholders();
        QVERIFY(offered.rowCount() > 0);
        QVERIFY(holder->model->outputContainer->setOutputFunction(offered.index(0, 0).data(Qt::UserRole).toInt(),
                                                                  holder->model->function));
        QVERIFY(waitShownAndAtRest(row, row->visualRect(rowOf(row)).center()));
        QVERIFY(waitShownAndAtRest(holderRow, holderRow->visualRect(rowOf(holderRow)).center()));
        opener = onScreen(row->viewport(), row->visualRect(rowOf(row)));
        // The holder's row: a click there leaves this picker for that one.
        elsewhere = onScreen(holderRow->viewport(), holderRow->visualRect(rowOf(holderRow)));
        picker = [row] { return qobject_cast<QComboBox *>(row->indexWidget(rowOf(row))); };
        held = [row] { return rowOf(row).data().toString(); };
    } else {
        showIoTables();
        IoWidget *table = gui()->ioData->ioWidgets.value(type);
        QVERIFY(table);
        table->show();
        // A splitter stands for a driver output function: the row of one
        // (a splitter added bare would serve none). Other tables get a row
        // of their own.
        io_id id = 0;
        if (type == 100 + Output::SplitterOutput) {
            for (const io_id row : qAsConst(table->model->rows))
                if (suite.app()->ioContainerObject()->ios.value(row)->getAlias() == QLatin1String("Out: Gear - next"))
                    id = row;
        } else {
            id = suite.app()->ioContainerObject()->addIo(type);
        }
        QVERIFY(id > 0);
        rowAlias = suite.app()->ioContainerObject()->ios.value(id)->getAlias();
        int column = -1;
        for (int c = 0; c < table->model->columnCount(); ++c)
            if (table->model->headerData(c, Qt::Horizontal).toString() == what)
                column = c;
        QVERIFY2(column > 0, qPrintable(what));
        // Held as the view holds it: rows may come and go while the test waits.
        const QPersistentModelIndex cell = table->model->index(table->model->rows.indexOf(id), column);
        const QModelIndex first = cell.sibling(cell.row(), 0);
        // The cell and the row's first cell in view (the table may be taller
        // than the page), and at rest.
        QVERIFY(cellInView(table, cell));
        opener = onScreen(table->view->viewport(), table->view->visualRect(cell));
        // The row's first cell, as the user clicks it.
        elsewhere = onScreen(table->view->viewport(), table->view->visualRect(first));
        clicks = 2;
        picker = [table, cell] { return qobject_cast<QComboBox *>(table->view->indexWidget(cell)); };
        held = [cell] { return cell.data().toString(); };
    }
    const QString heldBefore = held();
    const QString holderBefore = holderRow ? rowOf(holderRow).data().toString() : QString();
    const QByteArray before = saved(QStringLiteral("before.gcu"));
    QVERIFY(!before.isEmpty());

    QVERIFY(xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(opener.x()),
                     QString::number(opener.y()), QStringLiteral("click"), QStringLiteral("--repeat"),
                     QString::number(clicks), QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")}));
    // Held through guards, the entry read anew at each look: the picker,
    // its list and the list's model go together once the picker closes.
    QPointer<QComboBox> combo;
    QTRY_VERIFY_WITH_TIMEOUT(OpenList::openListOf(combo = picker()), 30000);
    // The list goes with its picker, where closing it leaves the cell.
    const QPointer<QAbstractItemView> list = combo->view();
    // The first entry not ticked: the row holds nothing of it yet.
    const OpenList::Entry index(list, OpenList::rowOf(list, [](const QModelIndex &at) {
                                    return at.data(Qt::CheckStateRole).toInt() == Qt::Unchecked;
                                }));
    QVERIFY(index.row() >= 0);
    const QString name = index.data().toString();
    QTRY_VERIFY(index.inView());
    QVERIFY(clickThroughServer(index.global()));
    QTRY_COMPARE_WITH_TIMEOUT(index.tick(), int(Qt::Checked), 30000);
    QVERIFY2(list && list->isVisible(), "the tick closed the list");

    if (escape) {
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
        QTRY_VERIFY_WITH_TIMEOUT(!list || !list->isVisible(), 30000);
        // The picker, left over its row, shows what the row holds: what it
        // held before, the tick backed out.
        QVERIFY2(combo, "Escape closed the picker");
        QCOMPARE(picker(), combo.data());
        QCOMPARE(shownBy(combo), heldBefore.isEmpty() ? QStringLiteral("[Not selected]") : heldBefore);
        QCOMPARE(index.tick(), int(Qt::Unchecked));
        gui()->repaint();
        QVERIFY(saveArtifact(grabScreen(gui()), QStringLiteral("pickerescape-%1-%2.png")
                                                    .arg(QString(what).remove(QLatin1Char(' ')))
                                                    .arg(QGuiApplication::primaryScreen()->size().height())));
    }
    const QString alias = name.mid(name.indexOf(QLatin1Char('_')) + 1).section(QStringLiteral(" :"), 0, 0);
    // A list closed but by Escape hands its ticks to the row: the row holds
    // the tick, and a picker still over it shows so, nothing waiting unseen
    // to be stored. Escape on the picker then leaves it so.
    const auto tickHeldAndShown = [&]() -> bool {
        if (!QTest::qWaitFor([&] { return held().contains(holderRow ? alias : name); }, WaitBound::ms(30000))) {
            qWarning() << "the row holds" << held() << "not" << name;
            return false;
        }
        if (combo && picker() == combo && shownBy(combo) != held()) {
            qWarning() << "the picker shows" << shownBy(combo) << "over" << held();
            return false;
        }
        return true;
    };
    if (closing == QLatin1String("Return")) {
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
        QTRY_VERIFY_WITH_TIMEOUT(!list || !list->isVisible(), 30000);
        QVERIFY(tickHeldAndShown());
        gui()->repaint();
        QVERIFY(saveArtifact(grabScreen(gui()), QStringLiteral("pickerreturn-%1-%2.png")
                                                    .arg(QString(what).remove(QLatin1Char(' ')))
                                                    .arg(QGuiApplication::primaryScreen()->size().height())));
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
        QVERIFY(tickHeldAndShown());
    }
    // A click elsewhere leaves the picker; with its list open, the first
    // click closes the list (the press is not passed on), and the user
    // clicks again.
    if (list && list->isVisible()) {
        QVERIFY(clickThroughServer(elsewhere));
        QTRY_VERIFY_WITH_TIMEOUT(!list || !list->isVisible(), 30000);
        QCoreApplication::processEvents();
        QVERIFY(tickHeldAndShown());
    }
    if (combo && picker() == combo)
        QVERIFY(clickThroughServer(elsewhere));
    QTRY_VERIFY_WITH_TIMEOUT(!combo || picker() != combo, 30000);
    // The picker the click opened on the holder's row goes too.
    if (QWidget *popup = QApplication::activePopupWidget())
        popup->close();
    if (QWidget *focus = QApplication::focusWidget())
        QTest::keyClick(focus, Qt::Key_Escape);

    const QByteArray after = saved(QStringLiteral("after.gcu"));
    QVERIFY(!after.isEmpty());
    if (escape) {
        QCOMPARE(held(), heldBefore);
        if (holderRow)
            QCOMPARE(rowOf(holderRow).data().toString(), holderBefore);
        QCOMPARE(after, before);
    } else {
        // What was ticked is what the row holds, and the file changed with it.
        QVERIFY2(held().contains(holderRow ? alias : name), qPrintable(held() + QStringLiteral(" / ") + name));
        QVERIFY(after != before);
    }
    if (place != QLatin1String("table"))
        return;
    // The file opened again shows the row as it was saved, and saves the same.
    const QString shownSaved = held();
    suite.app()->loadConfigFromFilePath(suite.home(QStringLiteral("after.gcu")));
    IoWidget *reopened = gui()->ioData->ioWidgets.value(type);
    QVERIFY(reopened);
    QString shownOpened = QStringLiteral("<no row %1>").arg(rowAlias);
    for (int r = 0; r < reopened->model->rows.size(); ++r)
        if (suite.app()->ioContainerObject()->ios.value(reopened->model->rows.at(r))->getAlias() == rowAlias)
            for (int c = 0; c < reopened->model->columnCount(); ++c)
                if (reopened->model->headerData(c, Qt::Horizontal).toString() == what)
                    shownOpened = reopened->model->index(r, c).data().toString();
    QCOMPARE(shownOpened, shownSaved);
    QCOMPARE(saved(QStringLiteral("again.gcu")), after);
}

void TstPickerClicksX11::panelShowsWhatTheSplitterTableGives_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("tick") << "tick";
    QTest::newRow("untick") << "untick";
    QTest::newRow("removed output") << "removed output";
}

namespace {

// The text a view's row had when it was last painted: what the user sees.
class PaintedText : public QObject
{
public:
    explicit PaintedText(QListView *row) : m_row(row) { row->viewport()->installEventFilter(this); }
    ~PaintedText() override
    {
        if (m_row)
            m_row->viewport()->removeEventFilter(this);
    }
    QString text;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && m_row)
            text = m_row->model()->index(0, 0).data().toString();
        return false;
    }

private:
    QPointer<QListView> m_row;
};

} // namespace

// With the I/O assignment panel beside the IO tables, a splitter's outputs
// ticked, unticked or deleted in the tables show in the panel's row of its
// function at once, as a save writes them; and the splitter table shows its
// "Alias" and its "Outputs" side by side.
void TstPickerClicksX11::panelShowsWhatTheSplitterTableGives()
{
    QFETCH(QString, change);
    const QString function = QStringLiteral("Gear - next");
    showAssignments();
    showIoTables();
    IoWidget *table = gui()->ioData->ioWidgets.value(100 + Output::SplitterOutput);
    QVERIFY(table);
    table->show();
    io_id splitter = 0;
    for (const io_id row : qAsConst(table->model->rows))
        if (suite.app()->ioContainerObject()->ios.value(row)->getAlias() == QLatin1String("Out: ") + function)
            splitter = row;
    QVERIFY(splitter > 0);
    const int aliasColumn = headerColumn(table, QStringLiteral("Alias"));
    const int outputsColumn = headerColumn(table, QStringLiteral("Outputs"));
    QVERIFY(aliasColumn >= 0 && outputsColumn >= 0);
    // Held as the view holds it: rows may come and go while the test waits.
    const QPersistentModelIndex cell = table->model->index(table->model->rows.indexOf(splitter), outputsColumn);
    QListView *panelRow = functionRow(function);
    QVERIFY(panelRow);
    QVERIFY(waitShownAndAtRest(panelRow, panelRow->visualRect(rowOf(panelRow)).center()));
    const QWidget *page = gui()->ioDataScroll->viewport();
    QVERIFY(cellInView(table, cell));

    // Both columns in the page at once, whole.
    const auto onPage = [&](int column) {
        const QRect r = table->view->visualRect(cell.sibling(cell.row(), column));
        return QRect(table->view->viewport()->mapTo(page, r.topLeft()), r.size());
    };
    QVERIFY2(page->rect().contains(onPage(aliasColumn)) && page->rect().contains(onPage(outputsColumn)),
             qPrintable(QStringLiteral("page %1 wide: Alias at %2..%3, Outputs at %4..%5")
                            .arg(page->width())
                            .arg(onPage(aliasColumn).left()).arg(onPage(aliasColumn).right())
                            .arg(onPage(outputsColumn).left()).arg(onPage(outputsColumn).right())));

    // An output of the tables' own, one the user may delete, for the last.
    QString entry = QStringLiteral("An Out pin 3");
    io_id added = 0;
    if (change == QLatin1String("removed output")) {
        added = suite.app()->ioContainerObject()->addIo(100 + Output::CanbusOutput);
        QVERIFY(added > 0);
        entry = suite.app()->ioContainerObject()->ios.value(added)->getAlias();
    }
    const QString alias = entry;
    QCOMPARE(rowOf(panelRow).data().toString(), QStringLiteral("[Not selected]"));
    PaintedText painted(panelRow);
    panelRow->viewport()->repaint();
    QCOMPARE(painted.text, QStringLiteral("[Not selected]"));

    QVERIFY(tickInCell(table, cell, entry));
    QVERIFY2(cell.data().toString().contains(alias), qPrintable(cell.data().toString()));
    // The panel shows it without the pointer or anything else passing by.
    QTRY_COMPARE_WITH_TIMEOUT(painted.text, rowOf(panelRow).data().toString(), WaitBound::ms());
    QVERIFY2(painted.text.contains(alias), qPrintable(painted.text));
    if (change == QLatin1String("tick"))
        return;

    if (change == QLatin1String("untick")) {
        QVERIFY(tickInCell(table, cell, entry));
        QVERIFY2(!cell.data().toString().contains(alias), qPrintable(cell.data().toString()));
    } else {
        // "Del" on the output's row, answered Yes.
        IoWidget *outputs = gui()->ioData->ioWidgets.value(100 + Output::CanbusOutput);
        QVERIFY(outputs);
        outputs->show();
        const int del = outputs->model->columnCount() - 1;
        QCOMPARE(outputs->model->headerData(del, Qt::Horizontal).toString(), QStringLiteral("Del"));
        const QModelIndex delCell = outputs->model->index(outputs->model->rows.indexOf(added), del);
        QVERIFY(cellInView(outputs, delCell));
        QVERIFY(clickThroughServer(onScreen(outputs->view->viewport(), outputs->view->visualRect(delCell))));
        QTRY_VERIFY_WITH_TIMEOUT(!suite.app()->ioContainerObject()->ios.contains(added), 30000);
    }
    QTRY_COMPARE_WITH_TIMEOUT(painted.text, QStringLiteral("[Not selected]"), WaitBound::ms());
    QCOMPARE(rowOf(panelRow).data().toString(), QStringLiteral("[Not selected]"));
}

void TstPickerClicksX11::splitterColumnsShowTheirTexts_data()
{
    QTest::addColumn<bool>("besidePanel");
    QTest::newRow("tables alone") << false;
    QTest::newRow("beside the assignment panel") << true;
}

// A splitter given all four analog outputs by mouse: its "Outputs" cell
// lists them. Where the table has the room for every alias and every list
// of outputs, each shows whole; where it has not, a column is cut only
// while the other takes no more than its own texts need.
void TstPickerClicksX11::splitterColumnsShowTheirTexts()
{
    QFETCH(bool, besidePanel);
    if (besidePanel)
        showAssignments();
    else if (gui()->showIoAssignmentAction->isChecked())
        gui()->showIoAssignmentAction->trigger();
    showIoTables();
    IoWidget *table = gui()->ioData->ioWidgets.value(100 + Output::SplitterOutput);
    QVERIFY(table);
    table->show();
    const int aliasColumn = headerColumn(table, QStringLiteral("Alias"));
    const int outputsColumn = headerColumn(table, QStringLiteral("Outputs"));
    QVERIFY(aliasColumn >= 0 && outputsColumn >= 0);
    int row = -1;
    for (int r = 0; r < table->model->rows.size(); ++r)
        if (table->model->index(r, aliasColumn).data().toString() == QLatin1String("Out: Gear - next"))
            row = r;
    QVERIFY(row >= 0);
    // Held as the view holds it: rows may come and go while the test waits.
    const QPersistentModelIndex cell = table->model->index(row, outputsColumn);
    const QStringList pins{QStringLiteral("An Out pin 1"), QStringLiteral("An Out pin 2"),
                           QStringLiteral("An Out pin 3"), QStringLiteral("An Out pin 4")};
    for (const QString &pin : pins)
        QVERIFY2(tickInCell(table, cell, pin), qPrintable(pin));
    for (const QString &pin : pins)
        QVERIFY2(cell.data().toString().contains(pin), qPrintable(cell.data().toString()));

    // What a column's texts need: the widest in the view's font, with the
    // style's margins either side (less and the table shows it cut).
    QTableView *view = table->view;
    const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    const auto needOf = [&](int column) {
        int widest = 0;
        for (int r = 0; r < table->model->rows.size(); ++r)
            widest = qMax(widest, view->fontMetrics().horizontalAdvance(table->model->index(r, column).data().toString()));
        return widest + 2 * margin;
    };
    const auto judged = [&] {
        const int aliasNeed = needOf(aliasColumn), outputsNeed = needOf(outputsColumn);
        const int alias = view->columnWidth(aliasColumn), outputs = view->columnWidth(outputsColumn);
        int room = view->viewport()->width();
        for (int c = 0; c < table->model->columnCount(); ++c)
            if (c != aliasColumn && c != outputsColumn)
                room -= view->columnWidth(c);
        const QString widths = QStringLiteral("Alias %1 px for texts of %2, Outputs %3 px for texts of %4, %5 px of room")
                                   .arg(alias).arg(aliasNeed).arg(outputs).arg(outputsNeed).arg(room);
        if (aliasNeed + outputsNeed <= room)
            return alias >= aliasNeed && outputs >= outputsNeed ? QString() : QStringLiteral("cut with room: ") + widths;
        if ((outputs < outputsNeed && alias > aliasNeed) || (alias < aliasNeed && outputs > outputsNeed))
            return QStringLiteral("one cut while the other has room to spare: ") + widths;
        return QString();
    };
    QTRY_VERIFY2_WITH_TIMEOUT(judged().isEmpty(), qPrintable(judged()), WaitBound::ms(5000));
    QVERIFY(cellInView(table, cell));
    QTest::qWait(200);
    QVERIFY(saveArtifact(grabScreen(gui()), QStringLiteral("splitter-outputs-%1-%2.png")
                                                .arg(besidePanel ? QStringLiteral("beside-panel") : QStringLiteral("alone"),
                                                     screenName())));
}

void TstPickerClicksX11::enabledCellTogglesByKeys_data()
{
    QTest::addColumn<QString>("key");  // as the X server names it
    QTest::newRow("Space") << "space";
    QTest::newRow("Return") << "Return";
    QTest::newRow("F2") << "F2";
}

// A selected Enabled/Disabled cell of an IO table toggles with the keys that
// open any other cell's editor, as a click toggles it.
void TstPickerClicksX11::enabledCellTogglesByKeys()
{
    QFETCH(QString, key);
    showIoTables();
    IoWidget *table = gui()->ioData->ioWidgets.value(Input::AdcInput);
    QVERIFY(table);
    table->show();
    if (table->model->rows.isEmpty())
        QVERIFY(suite.app()->ioContainerObject()->addIo(Input::AdcInput) > 0);
    int column = -1;
    for (int c = 0; c < table->model->columnCount(); ++c)
        if (table->model->headerData(c, Qt::Horizontal).toString() == QLatin1String("Saturation"))
            column = c;
    QVERIFY(column >= 0);
    const QModelIndex cell = table->model->index(0, column);
    QVERIFY(cellInView(table, cell, false));
    // The cell selected by a click beside its check box, which toggles nothing.
    const QRect rect = table->view->visualRect(cell);
    const int before = cell.data(Qt::CheckStateRole).toInt();
    QVERIFY(clickThroughServer(table->view->viewport()->mapToGlobal(QPoint(rect.right() - 4, rect.center().y()))));
    QTRY_COMPARE(table->view->currentIndex(), cell);
    QTRY_VERIFY(table->view->hasFocus());
    QCOMPARE(cell.data(Qt::CheckStateRole).toInt(), before);

    QVERIFY(keysOn(gui(), QStringLiteral("key"), key));
    QTRY_COMPARE_WITH_TIMEOUT(cell.data(Qt::CheckStateRole).toInt(), before == Qt::Checked ? int(Qt::Unchecked) : int(Qt::Checked),
                              WaitBound::ms());
    QCOMPARE(cell.data().toString(), before == Qt::Checked ? QStringLiteral("Disabled") : QStringLiteral("Enabled"));
    QVERIFY(keysOn(gui(), QStringLiteral("key"), key));
    QTRY_COMPARE_WITH_TIMEOUT(cell.data(Qt::CheckStateRole).toInt(), before, WaitBound::ms());
}

QTEST_MAIN(TstPickerClicksX11)
#include "tst_pickerclicks_x11.moc"
