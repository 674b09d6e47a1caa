// The pickers of the driver IO assignment panel in the real main window, on a
// real X server: a row looks like a drop-down list and opens like one (a
// click, Space, Alt+Down, F4, a double click), its open list shows whole
// entries, and only a click made in the open list chooses.
// Screenshots go to the build folder's "artifacts" folder.
#include "MainWindowFixture.h"
#include "OpenList.h"

#include "gui/ui/DriverIoDataWidget.h"
#include "io/DriverOutputContainer.h"
#include "io/Io.h"
#include "io/IoContainerExtender.h"

#include <QAction>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>

#include <memory>

namespace {

const int AnalogIn = Input::AdcInput;
const int PwmOut = 100 + Output::PwmOutput;
const QString LongInput = QStringLiteral("Clutch 2 pressure sensor, gearbox side");
const QString LongOutput = QStringLiteral("Shift light strip on the steering wheel");

QModelIndex rowOf(QListView *view)
{
    return view->model()->index(0, 0);
}

// The row's editor, when one is open.
QComboBox *openPicker(QListView *view)
{
    return qobject_cast<QComboBox *>(view->indexWidget(rowOf(view)));
}

bool listOpen(QListView *view)
{
    QComboBox *combo = openPicker(view);
    return combo && combo->view()->isVisible();
}

} // namespace

class TstDriverPanelX11 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void pickersOpenLikeDropDownLists_data();
    void pickersOpenLikeDropDownLists();
    void openListsShowWholeEntries_data();
    void openListsShowWholeEntries();
    void doubleClickOpensWithoutChoosing_data();
    void doubleClickOpensWithoutChoosing();

private:
    GUI *gui() const { return suite.gui(); }
    DriverIoDataWidget *panel() const { return gui()->driverIoDataWidget; }
    QListView *pickerRow(const QString &side) const;
    DriverOutputWidget *outputFunction(const QString &label) const;
    // What every row of the panel reads: which IOs carry which function.
    QStringList assignments() const;
    // Sets the window's size, once its least width allows it.
    void showAt(const QSize &size);
    // Closes the list and the editor without choosing.
    void closePicker(QListView *view);

    MainWindowFixture suite;
    std::unique_ptr<ModalUser> user;
};

void TstDriverPanelX11::initTestCase()
{
    // The look the program has: its style sheet, as the program applies it.
    QVERIFY(suite.prepare(MainWindowFixture::ProgramLook));
}

void TstDriverPanelX11::init()
{
    user = std::make_unique<ModalUser>();
    QVERIFY(suite.start(QStringLiteral("VW DQ250")));
    gui()->showMainArea();
    gui()->move(0, 0);
    gui()->resize(1920, 1080);
    gui()->show();
    QVERIFY(QTest::qWaitForWindowExposed(gui(), WaitBound::ms()));
    gui()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(gui(), WaitBound::ms()));
    gui()->showIoAssignmentAction->trigger();
    QTRY_VERIFY(gui()->driverIoDataScroll->isVisible());
    // IOs whose names are longer than a row of the panel is wide.
    IoContainerExtender *ios = suite.app()->ioContainerObject();
    const io_id input = ios->addIo(AnalogIn);
    const io_id output = ios->addIo(PwmOut);
    QVERIFY(input > 0 && output > 0);
    ios->ios.value(input)->setAlias(LongInput);
    ios->ios.value(output)->setAlias(LongOutput);
}

void TstDriverPanelX11::cleanup()
{
    suite.stop();
    user.reset();
}

QListView *TstDriverPanelX11::pickerRow(const QString &side) const
{
    QListView *view = nullptr;
    if (side == QLatin1String("input")) {
        view = panel()->inputWidgets.value(0)->view;
    } else {
        for (DriverOutputWidget *w : panel()->outputWidgets) {
            if (w->delegate->ioTypes.contains(PwmOut)) {
                view = w->view;
                break;
            }
        }
    }
    if (view)
        gui()->driverIoDataScroll->ensureWidgetVisible(view);
    return view;
}

DriverOutputWidget *TstDriverPanelX11::outputFunction(const QString &label) const
{
    for (DriverOutputWidget *w : panel()->outputWidgets)
        if (w->label->text() == label || w->label->text().startsWith(label + QStringLiteral(" [")))
            return w;
    return nullptr;
}

QStringList TstDriverPanelX11::assignments() const
{
    QStringList rows;
    for (DriverInputWidget *w : panel()->inputWidgets)
        rows << w->label->text() + QStringLiteral(": ") + rowOf(w->view).data().toString();
    for (DriverOutputWidget *w : panel()->outputWidgets)
        rows << w->label->text() + QStringLiteral(": ") + rowOf(w->view).data().toString();
    return rows;
}

void TstDriverPanelX11::showAt(const QSize &size)
{
    // A size asked before the window's least width has fallen to it
    // (once the main area's layout has run) is held at the old least.
    QTRY_VERIFY_WITH_TIMEOUT(gui()->minimumWidth() <= size.width(), 30000);
    gui()->resize(size);
    QTRY_COMPARE_WITH_TIMEOUT(gui()->size(), size, 30000);
}

void TstDriverPanelX11::closePicker(QListView *view)
{
    // Held through a guard: Escape in the list of a picker still opening
    // may close the picker with it.
    QPointer<QComboBox> combo = openPicker(view);
    if (!combo)
        return;
    if (combo->view()->isVisible())
        QTest::keyClick(combo->view(), Qt::Key_Escape);
    QTRY_VERIFY(!OpenList::openListOf(combo));
    if (QComboBox *still = openPicker(view))
        QTest::keyClick(still, Qt::Key_Escape);
    QTRY_VERIFY(!openPicker(view));
}

void TstDriverPanelX11::pickersOpenLikeDropDownLists_data()
{
    QTest::addColumn<QString>("side");
    QTest::addColumn<QString>("how");
    for (const char *side : {"input", "output"})
        for (const char *how : {"click", "Space", "Alt+Down", "F4"})
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(side), QLatin1String(how))))
                << QString::fromLatin1(side) << QString::fromLatin1(how);
}

void TstDriverPanelX11::pickersOpenLikeDropDownLists()
{
    QFETCH(QString, side);
    QFETCH(QString, how);
    QListView *view = pickerRow(side);
    QVERIFY(view);
    const QString before = rowOf(view).data().toString();
    QVERIFY(!openPicker(view));
    const QPoint centre = view->visualRect(rowOf(view)).center();
    if (how == QLatin1String("click")) {
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
    } else {
        // Reached with the keyboard.
        view->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(view->hasFocus());
        if (how == QLatin1String("Space"))
            QTest::keyClick(view, Qt::Key_Space);
        else if (how == QLatin1String("Alt+Down"))
            QTest::keyClick(view, Qt::Key_Down, Qt::AltModifier);
        else
            QTest::keyClick(view, Qt::Key_F4);
    }
    QTRY_VERIFY2(listOpen(view), "the picker's list did not open");
    closePicker(view);
    // Looking is not choosing.
    QCOMPARE(rowOf(view).data().toString(), before);
}

void TstDriverPanelX11::openListsShowWholeEntries_data()
{
    QTest::addColumn<QString>("side");
    QTest::addColumn<QString>("entry");
    QTest::newRow("input") << "input" << LongInput;
    QTest::newRow("output") << "output" << LongOutput;
}

void TstDriverPanelX11::openListsShowWholeEntries()
{
    QFETCH(QString, side);
    QFETCH(QString, entry);
    for (const QSize size : {QSize(1920, 1080), QSize(1366, 768)}) {
        // A size asked before the window's least width has fallen to it
        // (once the main area's layout has run) is held at the old least.
        QTRY_VERIFY_WITH_TIMEOUT(gui()->minimumWidth() <= size.width(), 30000);
        gui()->resize(size);
        QTRY_COMPARE_WITH_TIMEOUT(gui()->size(), size, 30000);
        QListView *view = pickerRow(side);
        QVERIFY(view);
        // Opened as the row has always opened (double click, edit key).
        view->edit(rowOf(view));
        QTRY_VERIFY(listOpen(view));
        QComboBox *picker = openPicker(view);
        QAbstractItemView *list = picker->view();
        int longRow = -1;
        for (int row = 0; row < list->model()->rowCount(); ++row) {
            const QModelIndex index = list->model()->index(row, 0);
            const QString text = index.data().toString();
            if (text.contains(entry))
                longRow = row;
            // Every entry has the room a menu would give it to show whole.
            QMenu menu;
            menu.setFont(list->font());
            QAction *action = menu.addAction(text);
            action->setCheckable(index.flags() & Qt::ItemIsUserCheckable);
            const int needed = menu.actionGeometry(action).width();
            QVERIFY2(needed <= list->viewport()->width(),
                     qPrintable(QStringLiteral("\"%1\" needs %2 px, the list has %3 px")
                                    .arg(text)
                                    .arg(needed)
                                    .arg(list->viewport()->width())));
        }
        QVERIFY(longRow >= 0);
        // The list stays on the screen.
        const QRect onScreen = QGuiApplication::primaryScreen()->geometry();
        const QRect shown(list->mapToGlobal(QPoint(0, 0)), list->size());
        QVERIFY(onScreen.contains(QRect(shown.topLeft(), QSize(shown.width(), 1))));
        QTest::qWait(200);
        QVERIFY(saveArtifact(grabWindowArea(gui()), QStringLiteral("driverpanel-%1-list-%2x%3.png")
                                                         .arg(side)
                                                         .arg(size.width())
                                                         .arg(size.height())));
        closePicker(view);
    }
}

void TstDriverPanelX11::doubleClickOpensWithoutChoosing_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<QSize>("size");
    // Rows far down the panel, as the flags and debug boxes are.
    for (const char *function : {"Debug 1", "Over-rev protection active"})
        for (const QSize size : {QSize(1920, 1080), QSize(1366, 768)})
            QTest::newRow(qPrintable(QStringLiteral("%1, %2x%3").arg(QLatin1String(function)).arg(size.width())
                                         .arg(size.height())))
                << QString::fromLatin1(function) << size;
}

void TstDriverPanelX11::doubleClickOpensWithoutChoosing()
{
    QFETCH(QString, function);
    QFETCH(QSize, size);
    showAt(size);
    DriverOutputWidget *picker = outputFunction(function);
    DriverOutputWidget *holder = outputFunction(QStringLiteral("Over-rev protection: shift locked"));
    QVERIFY(picker && holder);
    QListView *view = picker->view;
    // The first output the picker offers serves another function, as a
    // tuner's configuration has it: a tick there would take it away.
    DriverIoSelectionModel offered(picker->delegate->ioTypes, picker->delegate->ioDataModel,
                                   picker->delegate->outputContainer, picker->delegate->function,
                                   picker->delegate->ioGuiDictionary);
    offered.syncPlaceholders();
    QVERIFY(offered.rowCount() > 0);
    const int firstOutput = offered.index(0, 0).data(Qt::UserRole).toInt();
    QVERIFY(holder->model->outputContainer->setOutputFunction(firstOutput, holder->model->function));
    const QString held = rowOf(holder->view).data().toString();
    QVERIFY(held != QLatin1String("[Not selected]"));
    QCOMPARE(rowOf(view).data().toString(), QStringLiteral("[Not selected]"));
    const QStringList before = assignments();

    // A real double click at the row, through the window as the X server
    // delivers it: the list opens under the pointer and gets the second click.
    // The panel may still be laying out its columns for the new width: the
    // row is clicked once it is shown and has stayed put over a turn of the
    // event loop.
    const auto doubleClickRow = [&] {
        const QPoint centre = view->visualRect(rowOf(view)).center();
        QPoint last(-1, -1);
        const auto shownAndAtRest = [&] {
            gui()->driverIoDataScroll->ensureWidgetVisible(view);
            const QPoint now = view->viewport()->mapTo(gui(), centre);
            const bool atRest = now == last;
            last = now;
            return atRest && view->viewport()->visibleRegion().contains(centre);
        };
        QTRY_VERIFY_WITH_TIMEOUT(shownAndAtRest(), 30000);
        QTest::mouseDClick(gui()->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                           view->viewport()->mapTo(gui(), centre));
    };
    doubleClickRow();
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY2_WITH_TIMEOUT(listOpen(view), "the double click did not leave the list open", 30000);
    QCOMPARE(assignments(), before);
    // Painted as a user sees it.
    gui()->repaint();
    openPicker(view)->view()->window()->repaint();
    QVERIFY(saveArtifact(grabScreen(gui()), QStringLiteral("driverpanel-doubleclick-%1-%2x%3.png")
                                               .arg(function.section(QLatin1Char(' '), 0, 0).toLower())
                                               .arg(size.width())
                                               .arg(size.height())));
    // Escape chooses nothing either.
    closePicker(view);
    QCOMPARE(assignments(), before);

    // A click made in the list a double click opened does choose: the
    // output moves over from the function that held it.
    const QString heldBefore = rowOf(view).data().toString();
    doubleClickRow();
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY_WITH_TIMEOUT(listOpen(view), 30000);
    QAbstractItemView *list = openPicker(view)->view();
    const QPoint entry = list->visualRect(list->model()->index(0, 0)).center();
    QTest::mouseClick(list->window()->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      list->viewport()->mapTo(list->window(), entry));
    QTRY_COMPARE_WITH_TIMEOUT(rowOf(view).data().toString(), held, 30000);
    QCOMPARE(rowOf(holder->view).data().toString(), QStringLiteral("[Not selected]"));
    // Escape in the open list backs out of the choice made since the picker
    // opened: the output goes back to the function that held it.
    closePicker(view);
    QCOMPARE(rowOf(view).data().toString(), heldBefore);
    QCOMPARE(rowOf(holder->view).data().toString(), held);
}

QTEST_MAIN(TstDriverPanelX11)
#include "tst_driverpanel_x11.moc"
