// The mouse wheel in the real main window and its general settings window, on
// a real X server, turned as a mouse turns it (xdotool, through the X server).
// Over a field the user has neither clicked nor tabbed into, and over a
// picker whose list was closed with Escape, the wheel scrolls the page and
// the configuration saved after it is byte for byte the one saved before; a
// field the user works takes the wheel. An IO's own reference pickers do not
// offer the IO itself. The gearbox chooser's list takes the wheel only once
// the user works it.
#include "GeneralSettingsWindow.h"
#include "MainWindowFixture.h"
#include "OpenList.h"
#include "SharedRows.h"

#include "app/GeneralConfData.h"
#include "gui/IoData.h"
#include "gui/IoItemModel.h"
#include "gui/ui/ComboIo.h"
#include "gui/ui/ComboNumericWidget.h"
#include "gui/ui/DriverIoDataWidget.h"
#include "gui/ui/GeneralConfWidget.h"
#include "gui/ui/IoDataWidget.h"
#include "gui/ui/PresetWidgets.h"
#include "io/Io.h"
#include "io/IoContainerExtender.h"
#include "presets/PresetCategoryConf.h"
#include "presets/PresetData.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QInputDialog>
#include <QTimer>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStandardPaths>

#include <functional>
#include <memory>

using namespace GeneralSettingsWindow;

namespace {

const int TimedIn = Input::WaveformInput;
const int DivideIn = Input::DivideInput;
const int CompareIn = Input::CompareInput;
const int MapIn = Input::MapInput;
const int MapOut = 100 + Output::MapOutput;

// Counts the notches of the wheel the program got (each reaches a window
// first) and those that reached the page.
class WheelCount : public QObject
{
public:
    explicit WheelCount(QWidget *page) : m_page(page) { qApp->installEventFilter(this); }

    int notches = 0;
    int reachedPage = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Wheel) {
            if (watched->isWindowType())
                ++notches;
            else if (watched == m_page)
                ++reachedPage;
        }
        return false;
    }

private:
    QWidget *m_page;
};

// Turns the mouse wheel `notches` times towards the user (the page goes
// down, a spin box steps down, a list steps to its next entry), or away from
// them (`away`), with the pointer at `global`, as the X server delivers a
// mouse's wheel.
bool turnWheel(const QPoint &global, int notches, bool away = false)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    if (tool.isEmpty()) {
        qWarning() << "xdotool is needed to turn the wheel";
        return false;
    }
    QProcess move;
    move.start(tool, {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(global.x()),
                      QString::number(global.y())});
    if (!move.waitForFinished(WaitBound::ms(30000)) || move.exitCode() != 0)
        return false;
    QProcess wheel;
    wheel.start(tool, {QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(notches),
                       QStringLiteral("--delay"), QStringLiteral("80"), away ? QStringLiteral("4") : QStringLiteral("5")});
    return wheel.waitForFinished(WaitBound::ms(30000)) && wheel.exitCode() == 0;
}

// A click of the left button at `global`, through the X server.
bool clickThroughServer(const QPoint &global)
{
    return QProcess::execute(QStringLiteral("xdotool"),
                             {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(global.x()),
                              QString::number(global.y()), QStringLiteral("click"), QStringLiteral("1")})
           == 0;
}


int columnOf(const IoWidget *table, const QString &header)
{
    for (int c = 0; c < table->model->columnCount(); ++c)
        if (table->model->headerData(c, Qt::Horizontal).toString() == header)
            return c;
    return -1;
}

// The value a field shows, whatever its kind.
QString shown(QWidget *field)
{
    if (auto *spin = qobject_cast<QAbstractSpinBox *>(field))
        return spin->text();
    if (auto *combo = qobject_cast<QComboBox *>(field))
        return QString::number(combo->currentIndex()) + QLatin1Char(' ') + combo->currentText();
    return QString();
}

// A value the wheel, turned towards the user, would change: above a spin
// box's least, before a list's last entry.
void leaveRoomBelow(QWidget *field)
{
    if (auto *spin = qobject_cast<QSpinBox *>(field)) {
        if (spin->value() < spin->minimum() + 2)
            spin->setValue(spin->minimum() + 2);
    } else if (auto *real = qobject_cast<QDoubleSpinBox *>(field)) {
        if (real->value() < real->minimum() + 2)
            real->setValue(real->minimum() + 2);
    } else if (auto *combo = qobject_cast<QComboBox *>(field)) {
        if (combo->currentIndex() >= combo->count() - 1)
            combo->setCurrentIndex(0);
    }
}

} // namespace

class TstFieldWheelX11 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void wheelChangesOnlyTheFieldBeingEdited_data();
    void wheelChangesOnlyTheFieldBeingEdited();
    void ioIsNotOfferedAsItsOwnReference_data();
    void ioIsNotOfferedAsItsOwnReference();
    void gearboxChooserTakesNoWheelUntilWorked();

private:
    GUI *gui() const { return suite.gui(); }
    QByteArray saved(const QString &name);
    // Shows a page as the user does and gives its scroll area.
    QScrollArea *showPage(const QString &page);
    // The field by its label; in the assignment panel and the IO tables
    // (named "<table>/<column>", in the row of a new IO) the picker, opened
    // as a click or the edit key opens it there.
    QWidget *field(const QString &page, const QString &name);
    // The view and the cell (taken anew at each call) the editor field()
    // gave last stands over; none on the general page.
    QPointer<QAbstractItemView> fieldView;
    std::function<QModelIndex()> fieldCell;
    IoWidget *table(int type) const { return gui()->ioData->ioWidgets.value(type); }
    io_id addIo(int type, const QString &alias);
    // Opens the editor of a table cell with the edit key, as the user does.
    QWidget *openCell(IoWidget *t, io_id id, const QString &header);
    void clickAt(QWidget *w, const QPoint &pos);
    void key(QWidget *w, Qt::Key k);
    // Keeps the field in view and still: the page may be laying out.
    bool inViewAndStill(QScrollArea *page, QWidget *w);
    // The window as a fresh start leaves it for what a row looks at: no
    // field edited or focused, no editor open, every page at its top.
    void asStarted();

    MainWindowFixture suite;
    std::unique_ptr<ModalUser> user;
    QSize screen;
    SharedRows rows;
};

void TstFieldWheelX11::initTestCase()
{
    QVERIFY(suite.prepare(MainWindowFixture::ProgramLook));
    screen = QGuiApplication::primaryScreen()->geometry().size();
}

void TstFieldWheelX11::init()
{
    // The rows of a function share one window: starting the program per row
    // cost most of the test's time on a busy machine, and each row checks
    // only what it does itself (the configuration saved before and after its
    // wheel, the IOs it adds). A row that failed, or one that ended without
    // its cleanup, leaves a fresh start.
    if (rows.carryOn(suite.app() != nullptr)) {
        asStarted();
        return;
    }
    suite.stop();
    rows.freshStart(QByteArray(QTest::currentTestFunction()) != "gearboxChooserTakesNoWheelUntilWorked");
    user = std::make_unique<ModalUser>();
    QVERIFY(suite.start(QStringLiteral("VW DQ250")));
    gui()->showMainArea();
    gui()->move(0, 0);
    QTRY_VERIFY_WITH_TIMEOUT(gui()->minimumWidth() <= screen.width(), 30000);
    gui()->resize(screen);
    gui()->show();
    QVERIFY(QTest::qWaitForWindowExposed(gui(), WaitBound::ms()));
    // A device in three preset categories, so that their parameters show.
    QVERIFY(chooseDevices(gui()->generalConfWidget));
}

void TstFieldWheelX11::cleanup()
{
    if (rows.keep())
        return;
    suite.stop();
    user.reset();
}

void TstFieldWheelX11::cleanupTestCase()
{
    suite.stop();
    user.reset();
}

void TstFieldWheelX11::asStarted()
{
    user->forget();
    // An open list closed, and no field focused: an editor left open over
    // a cell or row closes as its focus goes.
    if (QWidget *popup = QApplication::activePopupWidget())
        popup->close();
    if (QWidget *focus = QApplication::focusWidget())
        focus->clearFocus();
    for (QScrollArea *area : {gui()->generalConfWidgetScroll, gui()->driverIoDataScroll, gui()->ioDataScroll})
        area->verticalScrollBar()->setValue(0);
    QTRY_VERIFY(!QApplication::activePopupWidget());
}

QByteArray TstFieldWheelX11::saved(const QString &name)
{
    const QString path = suite.home(name + QStringLiteral(".gcu"));
    QFile::remove(path);
    suite.app()->saveConfigToFile(path);
    const QByteArray bytes = fileBytes(path);
    if (bytes.isEmpty())
        qWarning() << "not saved:" << user->seen;
    return bytes;
}

QScrollArea *TstFieldWheelX11::showPage(const QString &page)
{
    QScrollArea *area = nullptr;
    if (page == QLatin1String("general")) {
        gui()->generalSettingsAction->trigger();
        area = gui()->generalConfWidgetScroll;
    } else if (page == QLatin1String("assignment")) {
        // (The panels' actions show and hide them in turn.)
        if (!gui()->showIoAssignmentAction->isChecked())
            gui()->showIoAssignmentAction->trigger();
        area = gui()->driverIoDataScroll;
    } else {
        if (!gui()->showIoConfAction->isChecked())
            gui()->showIoConfAction->trigger();
        area = gui()->ioDataScroll;
    }
    if (!QTest::qWaitForWindowExposed(area->window(), WaitBound::ms()))
        return nullptr;
    area->window()->raise();
    area->window()->activateWindow();
    if (!QTest::qWaitForWindowActive(area->window(), WaitBound::ms()))
        return nullptr;
    return area;
}

io_id TstFieldWheelX11::addIo(int type, const QString &alias)
{
    IoContainerExtender *ios = suite.app()->ioContainerObject();
    const io_id id = ios->addIo(type);
    if (id > 0)
        ios->ios.value(id)->setAlias(alias);
    return id;
}

void TstFieldWheelX11::clickAt(QWidget *w, const QPoint &pos)
{
    QWidget *window = w->window();
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, w->mapTo(window, pos));
}

void TstFieldWheelX11::key(QWidget *w, Qt::Key k)
{
    QTest::keyClick(w->window()->windowHandle(), k);
}

bool TstFieldWheelX11::inViewAndStill(QScrollArea *page, QWidget *w)
{
    QPoint last(-1, -1);
    const auto still = [&] {
        page->ensureWidgetVisible(w, 10, 60);
        const QPoint now = w->mapTo(page->window(), w->rect().center());
        const bool atRest = now == last && w->visibleRegion().contains(w->rect().center());
        last = now;
        return atRest;
    };
    return QTest::qWaitFor(still, WaitBound::ms(30000));
}

QWidget *TstFieldWheelX11::openCell(IoWidget *t, io_id id, const QString &header)
{
    const int column = columnOf(t, header);
    // The cell taken anew at each look: rows may come and go meanwhile.
    const auto cell = [t, id, column] { return t->model->index(t->model->rows.indexOf(id), column); };
    if (!WaitBound::until([&] { return cell().isValid(); }) || !inViewAndStill(gui()->ioDataScroll, t->view))
        return nullptr;
    return OpenList::openEditor(t->view, cell, [&] {
        t->view->setFocus(Qt::MouseFocusReason);
        t->view->setCurrentIndex(cell());
        key(t->view, Qt::Key_F2);
    });
}

QWidget *TstFieldWheelX11::field(const QString &page, const QString &name)
{
    fieldView = nullptr;
    fieldCell = nullptr;
    GeneralConfWidget *w = gui()->generalConfWidget;
    if (page == QLatin1String("general")) {
        for (const GeneralConfWidget::ParamDesc &row : w->paramWidgets)
            if (row.desc && row.desc->label == name)
                return row.widget;
        for (const QList<PresetParamWidget *> &params : qAsConst(w->presetParamWidgets))
            for (PresetParamWidget *p : params)
                if (p->label->text() == name)
                    return p->editor();
        return nullptr;
    }
    if (page == QLatin1String("assignment")) {
        DriverIoDataWidget *panel = gui()->driverIoDataWidget;
        QListView *view = nullptr;
        const auto named = [&name](const QLabel *label) {
            return label->text() == name || label->text().startsWith(name + QStringLiteral(" ["));
        };
        for (DriverInputWidget *in : panel->inputWidgets)
            if (named(in->label))
                view = in->view;
        for (DriverOutputWidget *out : panel->outputWidgets)
            if (named(out->label))
                view = out->view;
        if (!view || !inViewAndStill(gui()->driverIoDataScroll, view))
            return nullptr;
        // A click opens the row's picker.
        const auto row = [view] { return view->model()->index(0, 0); };
        fieldView = view;
        fieldCell = row;
        return OpenList::openEditor(view, row, [&] { clickAt(view->viewport(), view->visualRect(row()).center()); });
    }
    // "<table>/<column>": the row of a new IO of that table.
    const QString header = name.section(QLatin1Char('/'), 1);
    const int type = name.startsWith(QLatin1String("Timed")) ? TimedIn
                     : name.startsWith(QLatin1String("Divide")) ? DivideIn
                     : name.startsWith(QLatin1String("Map Out")) ? MapOut : MapIn;
    const io_id id = addIo(type, QStringLiteral("Wheeled"));
    if (id <= 0)
        return nullptr;
    IoWidget *t = table(type);
    const int column = columnOf(t, header);
    fieldView = t->view;
    fieldCell = [t, id, column] { return t->model->index(t->model->rows.indexOf(id), column); };
    return openCell(t, id, header);
}

void TstFieldWheelX11::wheelChangesOnlyTheFieldBeingEdited_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("name");
    // passing: the pointer passes over it; clicked: the user clicked into
    // it; escaped: its list was opened, then closed with Escape; chosen: its
    // list was opened and an entry of it clicked.
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("takesWheel");

    const auto row = [](const char *page, const char *name, const char *how, bool takes) {
        QTest::newRow(qPrintable(QStringLiteral("%1: %2, %3").arg(QLatin1String(page), QLatin1String(name),
                                                                  QLatin1String(how))))
            << QString::fromLatin1(page) << QString::fromLatin1(name) << QString::fromLatin1(how) << takes;
    };
    // General settings: number fields, a drop-down list, CAN device parameters.
    row("general", "Cylinder count", "passing", false);
    row("general", "MAXIMUM gear", "passing", false);
    row("general", "UPshift queue (0 = no limit)", "passing", false);
    row("general", "Differential ratio [x:1]", "passing", false);
    row("general", "Torque estimation strategy", "passing", false);
    row("general", "Base id:", "passing", false);
    row("general", "Key count:", "passing", false);
    row("general", "Normal Idle", "passing", false);
    row("general", "Mode", "passing", false);
    row("general", "Mode", "escaped", false);
    // The driver IO assignment panel: an input's and an output's picker.
    row("assignment", "Lambda", "escaped", false);
    row("assignment", "Gear ratio", "escaped", false);
    // The IO tables' reference columns.
    row("iotables", "Timed Inputs/Trigger Input", "escaped", false);
    row("iotables", "Divide Inputs/Divider input", "escaped", false);
    row("iotables", "Map Inputs/Mapped Input", "escaped", false);
    row("iotables", "Map Outputs/Mapped Output", "escaped", false);
    // A field the user works still takes the wheel.
    row("general", "Cylinder count", "clicked", true);
    row("general", "Key count:", "clicked", true);
    row("general", "Differential ratio [x:1]", "clicked", true);
    // A list the user works takes the wheel as a plain list does (a CAN
    // device's parameter is one), whatever its kind: a list of values, a
    // table cell's list of values or of IOs.
    row("general", "Mode", "chosen", true);
    row("general", "Torque estimation strategy", "chosen", true);
    row("iotables", "Divide Inputs/Mode", "chosen", true);
    row("iotables", "Timed Inputs/Trigger Input", "chosen", true);
}

void TstFieldWheelX11::wheelChangesOnlyTheFieldBeingEdited()
{
    QFETCH(QString, page);
    QFETCH(QString, name);
    QFETCH(QString, how);
    QFETCH(bool, takesWheel);

    if (page != QLatin1String("general")) {
        // Only the main window: the general settings window stays closed.
        gui()->generalConfWidgetScroll->close();
    }
    QScrollArea *area = showPage(page);
    QVERIFY(area);
    if (page == QLatin1String("iotables")) {
        // The tables of the references shown, as Alt and a key shows them.
        for (int type : {TimedIn, DivideIn, MapIn, MapOut})
            table(type)->show();
    }
    // Qt deletes an editor it closes: held so that a closed one is seen.
    QPointer<QWidget> target = field(page, name);
    QVERIFY2(target, qPrintable(name));
    if (page == QLatin1String("general")) {
        leaveRoomBelow(target);
        QVERIFY(inViewAndStill(area, target));
    }
    const QByteArray before = saved(QStringLiteral("before"));
    QVERIFY(!before.isEmpty());

    if (how == QLatin1String("clicked")) {
        clickAt(target, target->rect().center());
        QTRY_VERIFY(target->hasFocus());
    } else if (how == QLatin1String("escaped")) {
        QPointer<QComboBox> picker = qobject_cast<QComboBox *>(target);
        QVERIFY(picker);
        // (The pickers of the panel and the tables show their lists open;
        // one a change of window closed is opened again with a click.)
        // Escape goes to the list once it shows on the screen.
        QVERIFY2(OpenList::showList(picker, [&] { clickAt(picker, picker->rect().center()); }),
                 "the picker closed before its list opened");
        const QString cellBefore = fieldCell ? fieldCell().data().toString() : QString();
        key(picker->view(), Qt::Key_Escape);
        QTRY_VERIFY2(!picker || !picker->view()->isVisible(), "the list stays open after Escape");
        // Escape backs out: the list closes and the picker stays over its
        // cell or, where the window system had not yet handed the list the
        // keyboard, closes with it, as a quick user's Escape may meet it.
        // Either way the cell shows what it held, and the wheel over it
        // (below) scrolls the page and changes nothing.
        if (picker)
            QVERIFY(picker->isVisible());
        if (fieldCell)
            QCOMPARE(fieldCell().data().toString(), cellBefore);
    }
    bool away = false;
    QByteArray chosen;
    if (how == QLatin1String("chosen")) {
        QPointer<QComboBox> list = qobject_cast<QComboBox *>(target);
        QVERIFY(list && list->count() >= 2);
        // The keys below go where the server has the focus: to the list
        // once it shows on the screen.
        QVERIFY2(OpenList::showList(list, [&list] { clickThroughServer(list->mapToGlobal(list->rect().center())); }),
                 "the list was taken away before it opened");
        // The next entry chosen with the keys (the one before, from the
        // last), then the wheel towards an entry after it, or before it from
        // the last.
        const int shownFirst = list->currentIndex();
        const bool up = shownFirst == list->count() - 1;
        QAbstractItemView *open = list->view();
        for (const char *key : {up ? "Up" : "Down", "Return"})
            QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QString::fromLatin1(key)}), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!list || !open->isVisible(), 30000);
        QVERIFY2(list, "choosing an entry closed the list's editor");
        // (A list that showed no entry chose one of its first.)
        QTRY_VERIFY(list && list->currentIndex() >= 0 && list->currentIndex() != shownFirst);
        away = list->currentIndex() == list->count() - 1;
        QTRY_VERIFY(list && list->hasFocus());
        chosen = saved(QStringLiteral("chosen"));
    }
    // The wheel over the field, or over the cell a picker Escape closed
    // stood on: what the user sees there.
    const bool overCell = !target && how == QLatin1String("escaped") && fieldView && fieldCell;
    QVERIFY2(target || overCell, "the field was closed before the wheel");
    if (overCell)
        QVERIFY(fieldView->viewport()->visibleRegion().contains(fieldView->visualRect(fieldCell()).center()));
    else
        QVERIFY(inViewAndStill(area, target));
    const QString shownBefore = target ? shown(target) : QString();
    const QPoint wheelAt = overCell ? fieldView->viewport()->mapToGlobal(fieldView->visualRect(fieldCell()).center())
                                    : target->mapToGlobal(target->rect().center());

    WheelCount wheel(area->viewport());
    QScrollBar *bar = area->verticalScrollBar();
    const int scrolledBefore = bar->value();
    const bool roomToScroll = scrolledBefore < bar->maximum();
    QVERIFY(turnWheel(wheelAt, how == QLatin1String("chosen") ? 1 : 2, away));

    if (takesWheel) {
        QTRY_VERIFY_WITH_TIMEOUT(wheel.notches >= (how == QLatin1String("chosen") ? 1 : 2), 30000);
        QTRY_VERIFY(target && shown(target) != shownBefore);
        QCOMPARE(bar->value(), scrolledBefore);
        if (how == QLatin1String("chosen")) {
            // The value the wheel gave is the one kept (a table cell's once
            // the user goes on with Tab).
            if (QWidget *focus = QApplication::focusWidget())
                key(focus, Qt::Key_Tab);
            QVERIFY(saved(QStringLiteral("after")) != chosen);
            return;
        }
        QVERIFY(saved(QStringLiteral("after")) != before);
        return;
    }
    // The page got the wheel (and scrolled, where it had room)...
    QTRY_VERIFY_WITH_TIMEOUT(wheel.notches >= 2, 30000);
    QTRY_VERIFY2(wheel.reachedPage >= 1, "the wheel never reached the page");
    if (roomToScroll)
        QTRY_VERIFY(bar->value() > scrolledBefore);
    // ... and the user, going on with Tab, ends the edit: nothing changed.
    if (QWidget *focus = QApplication::focusWidget())
        key(focus, Qt::Key_Tab);
    QCOMPARE(saved(QStringLiteral("after")), before);
}

void TstFieldWheelX11::ioIsNotOfferedAsItsOwnReference_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("column");
    QTest::newRow("Timed Input's trigger") << TimedIn << "Trigger Input";
    QTest::newRow("Divide Input's divider") << DivideIn << "Divider input";
    QTest::newRow("Compare Input's input") << CompareIn << "Compare input";
    QTest::newRow("Map Input's input") << MapIn << "Mapped Input";
    QTest::newRow("Map Output's output") << MapOut << "Mapped Output";
}

void TstFieldWheelX11::ioIsNotOfferedAsItsOwnReference()
{
    QFETCH(int, type);
    QFETCH(QString, column);
    gui()->generalConfWidgetScroll->close();
    QVERIFY(showPage(QStringLiteral("iotables")));
    IoWidget *t = table(type);
    t->show();
    // Named apart from the IOs of the rows before, which stay in the
    // shared window.
    static int rowNumber = 0;
    ++rowNumber;
    const QString itself = QStringLiteral("Itself%1").arg(rowNumber);
    const QString another = QStringLiteral("Another%1").arg(rowNumber);
    const io_id own = addIo(type, itself);
    const io_id other = addIo(type, another);
    QVERIFY(own > 0 && other > 0);
    const QByteArray before = saved(QStringLiteral("before"));

    QPointer<ComboIo> picker = dynamic_cast<ComboIo *>(openCell(t, own, column));
    QVERIFY(picker);
    // (A list a change of window closed is opened again with a click.)
    QVERIFY2(OpenList::showList(picker, [&] { clickAt(picker, picker->rect().center()); }),
             "the picker closed before its list opened");
    QStringList offered;
    for (int i = 0; i < picker->count(); ++i)
        offered << picker->itemText(i);
    QVERIFY2(!offered.contains(itself), qPrintable(offered.join(QStringLiteral(", "))));
    QVERIFY2(offered.contains(another), qPrintable(offered.join(QStringLiteral(", "))));
    for (const ComboIoOption &option : qAsConst(picker->options))
        QVERIFY(option.id != own);
    key(picker->view(), Qt::Key_Escape);
    QTRY_VERIFY(!picker || !picker->view()->isVisible());
    // Escape again on the picker left over its cell closes it (one whose
    // list was still opening closed with it at the first).
    if (picker)
        key(picker, Qt::Key_Escape);
    QTRY_VERIFY(!t->view->indexWidget(t->model->index(t->model->rows.indexOf(own), columnOf(t, column))));
    QCOMPARE(saved(QStringLiteral("after")), before);
}

void TstFieldWheelX11::gearboxChooserTakesNoWheelUntilWorked()
{
    // The chooser is worked here, not answered by the stand-in user.
    user.reset();
    const QByteArray before = saved(QStringLiteral("before"));
    QVERIFY(!before.isEmpty());
    QStringList fault{QStringLiteral("the chooser did not open")};
    QString shownBefore;
    QString shownAfter;
    // The chooser waits in its own loop: the wheel is turned from there, then
    // the chooser is cancelled.
    QTimer::singleShot(0, this, [&] {
        QInputDialog *chooser = nullptr;
        (void)QTest::qWaitFor([&] { return (chooser = qobject_cast<QInputDialog *>(QApplication::activeModalWidget())); },
                        WaitBound::ms(30000));
        if (!chooser)
            return;
        fault.clear();
        auto *list = chooser->findChild<QComboBox *>();
        if (!list || !QTest::qWaitForWindowExposed(chooser, WaitBound::ms()) || !QTest::qWaitForWindowActive(chooser, WaitBound::ms())) {
            fault << QStringLiteral("the chooser has no list shown");
        } else {
            leaveRoomBelow(list);
            shownBefore = shown(list);
            WheelCount wheel(chooser);
            if (!turnWheel(list->mapToGlobal(list->rect().center()), 2)
                || !QTest::qWaitFor([&] { return wheel.notches >= 2; }, WaitBound::ms(30000)))
                fault << QStringLiteral("the wheel was not turned over the list");
            shownAfter = shown(list);
        }
        chooser->reject();
    });
    gui()->deviceModeAction->trigger();
    QVERIFY2(fault.isEmpty(), qPrintable(fault.join(QStringLiteral(", "))));
    QCOMPARE(shownAfter, shownBefore);
    QCOMPARE(saved(QStringLiteral("after")), before);
}

QTEST_MAIN(TstFieldWheelX11)
#include "tst_fieldwheel_x11.moc"
