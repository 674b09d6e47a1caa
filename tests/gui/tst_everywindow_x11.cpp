// Every window of both programs, as they start (the suite's main window with
// its panels, tool windows and dialogs, the Firmware loader; the offline
// uploader), walked without naming what is in it: every drop-down list and
// spin box, every context menu and every picker of a table or row. Over a
// field nobody clicked, the wheel changes nothing; a pop-up (a list, a menu,
// a picker's list) shown while a run of clicks is under way, with an entry
// under the pointer, takes no click of that run; a picker left open over its
// cell shows what the cell holds. Then the faults met by hand, with input
// through the X server (xdotool): the offline uploader's GCU list and the
// Firmware loader's version list under the wheel, the logger's channel menu
// under a double click, the IO tables' multi-output picker after Escape.
#include "MainWindowFixture.h"
#include "OpenList.h"

#include "app/ui/UploaderStartup.h"
#include "gui/IoItemModel.h"
#include "gui/ui/DriverIoDataWidget.h"
#include "gui/ui/GUI.h"
#include "gui/ui/IoDataWidget.h"
#include "io/Io.h"
#include "io/IoContainerExtender.h"
#include "loader/ui/NewLoaderGUI.h"
#include "loader/ui/UploaderApp.h"
#include "logger/ui/LoggerView.h"
#include "maps/ui/MapDataView.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCursor>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMenu>
#include <QPointer>
#include <QScopeGuard>
#include <QProcess>
#include <QScreen>
#include <QScrollArea>
#include <QSet>
#include <QStandardPaths>
#include <QWheelEvent>

#include <functional>
#include <memory>

namespace {

// The widgets of a kind in `window`, followed: a choice a run made by
// mistake may take some away.
template <typename T>
QList<QPointer<T>> followed(QWidget *window)
{
    QList<QPointer<T>> found;
    for (T *w : window->findChildren<T *>())
        found << w;
    return found;
}

const int SplitterOut = 100 + Output::SplitterOutput;

// What a field shows: a spin box its text; a drop-down list its current
// entry, or its placeholder while it has none (as Qt paints it).
QString shownBy(const QWidget *field)
{
    if (auto *spin = qobject_cast<const QAbstractSpinBox *>(field))
        return spin->text();
    if (auto *combo = qobject_cast<const QComboBox *>(field))
        return combo->currentIndex() < 0 ? combo->placeholderText() : combo->currentText();
    return QString();
}

// A name for a widget in a fault: its class, its window's title, what it shows.
QString nameOf(const QWidget *w)
{
    return QStringLiteral("%1 in \"%2\" (\"%3\")")
        .arg(QString::fromLatin1(w->metaObject()->className()), w->window()->windowTitle(), shownBy(w));
}

bool xdotool(const QStringList &arguments)
{
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

// Counts what the X server delivered: presses (with their times) and wheel
// notches, each as it reaches a window, before any widget sees it.
class ServerInput : public QObject
{
public:
    explicit ServerInput(QWidget *field = nullptr) : m_field(field) { qApp->installEventFilter(this); }
    ~ServerInput() override { qApp->removeEventFilter(this); }

    QList<ulong> presses;
    int notches = 0;
    // Notches that reached `field` (or a part of it) first.
    int notchesOnField = 0;
    int notchesOnWindow = 0;

    // The presses came as one run: each within the double-click interval
    // of the one before (a busy server may space them wider).
    bool oneRun() const
    {
        for (int i = 1; i < presses.size(); ++i)
            if (beginsRun(i))
                return false;
        return true;
    }
    // Press `i` came past the double-click interval after the one before:
    // it begins a run of its own.
    bool beginsRun(int i) const
    {
        return i == 0 || presses.at(i) - presses.at(i - 1) >= ulong(QApplication::doubleClickInterval());
    }
    // The presses' times, from the first: for a failure's message.
    QString times() const
    {
        QStringList at;
        for (ulong time : presses)
            at << QString::number(time - presses.first()) + QStringLiteral(" ms");
        return at.join(QStringLiteral(", "));
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Wheel && m_field && watched->isWidgetType()
            && (watched == m_field || m_field->isAncestorOf(static_cast<QWidget *>(watched)))
            && event->spontaneous())
            ++notchesOnField;
        if (event->type() == QEvent::Wheel && m_field && m_field->window()->windowHandle() == watched)
            ++notchesOnWindow;
        if (!watched->isWindowType())
            return false;
        if (event->type() == QEvent::MouseButtonPress) {
            const ulong time = static_cast<QMouseEvent *>(event)->timestamp();
            if (!presses.contains(time))
                presses << time;
        } else if (event->type() == QEvent::Wheel) {
            ++notches;
        }
        return false;
    }

private:
    QPointer<QWidget> m_field;
};

// The window a press at `global` reaches: the open pop-up's, which holds
// the pointer, or the window under it.
QWindow *windowAt(const QPoint &global)
{
    if (QWidget *popup = QApplication::activePopupWidget())
        return popup->windowHandle();
    QWidget *under = QApplication::topLevelAt(global);
    return under ? under->windowHandle() : nullptr;
}

void click(const QPoint &global, Qt::MouseButton button, ulong time)
{
    QWindow *window = windowAt(global);
    if (!window)
        return;
    qt_handleMouseEvent(window, window->mapFromGlobal(global), global, button, button, QEvent::MouseButtonPress,
                        Qt::NoModifier, int(time));
    window = windowAt(global);
    if (!window)
        return;
    qt_handleMouseEvent(window, window->mapFromGlobal(global), global, Qt::NoButton, button,
                        QEvent::MouseButtonRelease, Qt::NoModifier, int(time + 40));
}

// Moves a shown pop-up so that one of its entries lies under `global`, as a
// screen's edge or a long list puts one there: a menu's first entry that
// chooses, a list's first entry other than its box's current one. False
// when it has none.
bool entryUnder(QWidget *popup, const QPoint &global)
{
    if (auto *menu = qobject_cast<QMenu *>(popup)) {
        for (QAction *action : menu->actions()) {
            if (action->isSeparator() || !action->isEnabled() || !action->isVisible() || action->menu()
                || menu->actionGeometry(action).isEmpty())
                continue;
            popup->move(global - menu->actionGeometry(action).center());
            return true;
        }
        return false;
    }
    auto *list = qobject_cast<QAbstractItemView *>(popup);
    if (!list)
        list = popup->findChild<QAbstractItemView *>();
    if (!list || !list->model())
        return false;
    auto *box = qobject_cast<QComboBox *>(popup->parentWidget());
    for (int row = 0; row < list->model()->rowCount(list->rootIndex()); ++row) {
        const QModelIndex index = list->model()->index(row, box ? box->modelColumn() : 0, list->rootIndex());
        if ((box && row == box->currentIndex()) || !(index.flags() & Qt::ItemIsEnabled))
            continue;
        list->scrollTo(index);
        const QRect entry = list->visualRect(index);
        if (!list->viewport()->rect().contains(entry.center()))
            continue;
        popup->move(global - list->viewport()->mapTo(popup, entry.center()));
        return true;
    }
    return false;
}

// Whether the entries of a picker's list are ticks, not choices.
bool ticks(const QComboBox *picker)
{
    const QAbstractItemModel *entries = picker->model();
    return entries && entries->rowCount() > 0 && (entries->flags(entries->index(0, 0)) & Qt::ItemIsUserCheckable);
}

// Two notches, one each way, over `field` with no click before, as the
// window gets them; the value it shows after each.
QStringList wheelOver(QWidget *field)
{
    const QPoint centre = field->rect().center();
    const QPoint global = field->mapToGlobal(centre);
    QWidget *window = field->window();
    QWidget *target = window->childAt(window->mapFromGlobal(global));
    if (!target || (target != field && !field->isAncestorOf(target)))
        return {};
    QStringList shown;
    for (int step : {120, -120}) {
        QWheelEvent wheel(target->mapFromGlobal(global), global, QPoint(), QPoint(0, step), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &wheel);
        shown << shownBy(field);
    }
    return shown;
}

} // namespace

class TstEveryWindowX11 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void uploaderListTakesNoWheelUnasked();
    void loaderVersionListTakesNoWheelUnasked();
    void everyFieldTakesNoWheelUnasked();
    void everyPopupTakesNoClickOfItsOpeningRun();
    void channelMenuTakesNoClickOfItsOpeningRun_data();
    void channelMenuTakesNoClickOfItsOpeningRun();
    void multiOutputPickerShowsWhatItsCellHolds();

private:
    GUI *gui() const { return suite.gui(); }
    // The suite as it starts, with its windows open (once, for all that follow).
    bool startSuite();
    // Every window of both programs on the screen.
    QList<QWidget *> windows() const;
    QList<QPointer<QWidget>> followedWindows() const;
    // A run of two clicks of `button` at `global` stamped 200 ms apart (see
    // the file's head); `open` shows the pop-up the first did not. The
    // fault, if any; `judged` false when no pop-up with an entry showed.
    QString runOver(const QPoint &global, Qt::MouseButton button, const std::function<void()> &open,
                    bool *judged);
    // In view and still: the page may be laying out. False once `w` is gone.
    bool inView(QWidget *w, const QRect &part);
    bool wheelThroughServer(QWidget *field, int notches);
    // Shows `window` alone on the screen: no other lies over it; `active`:
    // with the keyboard too.
    bool onlyWindow(QWidget *window, bool active = true);

    MainWindowFixture suite;
    std::unique_ptr<ModalUser> user;
    std::unique_ptr<UploaderApp> uploader;
    bool suiteStarted = false;
};

void TstEveryWindowX11::initTestCase()
{
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty(),
             "xdotool is not installed (apt-get install xdotool): the test works through the X server");
    QVERIFY(suite.prepare(MainWindowFixture::ProgramLook));
    // Three GCUs listed (nothing answers on their ports: none is connected).
    QStringList gcus;
    for (int i = 1; i <= 3; ++i) {
        const QString port = suite.home(QStringLiteral("gcu%1").arg(i));
        QFile file(port);
        QVERIFY(file.open(QIODevice::WriteOnly));
        gcus << QStringLiteral("%1,04d8,eef0,GCUSER000%2").arg(port).arg(i);
    }
    qputenv("SUITE_TEST_PORTS", gcus.join(QLatin1Char(';')).toUtf8());
    // The uploader as its main() starts it, before the suite: what it guards,
    // it guards alone.
    uploader = startUploader();
    QVERIFY(QTest::qWaitForWindowExposed(uploader.get(), WaitBound::ms(30000)));
}

void TstEveryWindowX11::cleanupTestCase()
{
    uploader.reset();
    suite.stop();
    user.reset();
}

bool TstEveryWindowX11::startSuite()
{
    if (suiteStarted)
        return gui() != nullptr;
    suiteStarted = true;
    user = std::make_unique<ModalUser>();
    if (!suite.start(QStringLiteral("ZF 7DT Porsche PDK"), MainWindowFixture::AsTheProgram)) {
        qWarning() << "the suite did not start";
        return false;
    }
    GUI *g = gui();
    g->showMainArea();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    if (!QTest::qWaitFor([&] { return g->minimumWidth() <= screen.width(); }, WaitBound::ms(30000)))
        return false;
    g->setGeometry(screen);
    // Every panel and every IO type's table.
    for (QAction *panel : {g->showIoConfAction, g->showIoAssignmentAction, g->showLoggerAction})
        if (!panel->isChecked())
            panel->trigger();
    g->viewAllAction->trigger();
    // A row in every table that takes added IOs, so that its pickers show.
    IoContainerExtender *ios = suite.app()->ioContainerObject();
    for (auto it = g->ioData->ioWidgets.cbegin(); it != g->ioData->ioWidgets.cend(); ++it)
        if (it.value()->model->rows.isEmpty())
            ios->addIo(it.key());
    // The first map of every group of the map tree, open in its dock.
    if (QAbstractItemModel *maps = g->mapDataView->model())
        for (int group = 0; group < maps->rowCount(); ++group) {
            const QModelIndex first = maps->index(0, 0, maps->index(group, 0));
            if (first.isValid())
                maps->setData(first, Qt::Checked, Qt::CheckStateRole);
        }
    // The tool windows and dialogs.
    g->generalSettingsAction->trigger();
    g->candumpAction->trigger();
    g->loaderAction->trigger();
    g->adaptationAction->trigger();
    g->aboutAction->trigger();
    QMetaObject::invokeMethod(g, "triggerGcuLiveData");
    // (A note that shows for a moment may be gone meanwhile.)
    for (QWidget *w : windows())
        if (!QTest::qWaitForWindowExposed(w, WaitBound::ms(30000)) && w->isVisible()) {
            qWarning() << "not shown:" << w << w->windowTitle();
            return false;
        }
    return true;
}

QList<QPointer<QWidget>> TstEveryWindowX11::followedWindows() const
{
    QList<QPointer<QWidget>> followed;
    for (QWidget *w : windows())
        followed << w;
    return followed;
}

QList<QWidget *> TstEveryWindowX11::windows() const
{
    QList<QWidget *> shown;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowType() != Qt::Popup && w->windowType() != Qt::ToolTip
            && w->windowType() != Qt::Desktop)
            shown << w;
    return shown;
}

bool TstEveryWindowX11::inView(QWidget *shown, const QRect &part)
{
    // Held through a guard: it may be made anew while the page lays out.
    const QPointer<QWidget> w(shown);
    QPoint last(-1, -1);
    const bool still = QTest::qWaitFor(
        [&] {
            if (!w)
                return true;
            for (QWidget *p = w->parentWidget(); p; p = p->parentWidget())
                if (auto *area = qobject_cast<QScrollArea *>(p);
                    area && area->widget() && (area->widget() == w || area->widget()->isAncestorOf(w))) {
                    const QPoint at = w->mapTo(area->widget(), part.center());
                    area->ensureVisible(at.x(), at.y(), 20, 20);
                }
            const QPoint now = w->mapToGlobal(part.center());
            const bool atRest = now == last;
            last = now;
            return atRest;
        },
        WaitBound::ms(30000));
    return still && w && w->visibleRegion().contains(part.center());
}

QString TstEveryWindowX11::runOver(const QPoint &global, Qt::MouseButton button, const std::function<void()> &open,
                                   bool *judged)
{
    *judged = false;
    // Menus open at the pointer.
    QCursor::setPos(global);
    (void)QTest::qWaitFor([&] { return QCursor::pos() == global; }, WaitBound::ms(5000));
    // Far from any earlier press: a run of its own.
    const ulong start = ulong(QTest::lastMouseTimestamp) + 5000;
    QTest::lastMouseTimestamp = int(start + 5000);
    QString fault;
    QStringList later;
    bool handled = false;
    QElapsedTimer since;
    // The pop-up may run its own loop (a menu's exec): it is worked from there.
    QTimer watch;
    watch.setInterval(5);
    connect(&watch, &QTimer::timeout, this, [&] {
        QWidget *popup = QApplication::activePopupWidget();
        if (!popup || !popup->isVisible())
            return;
        if (handled) {
            // Shown by the run's second click: that click chose.
            later << QString::fromLatin1(popup->metaObject()->className());
            popup->close();
            return;
        }
        handled = true;
        QPointer<QWidget> shown = popup;
        if (!entryUnder(popup, global)) {
            QTest::keyClick(popup, Qt::Key_Escape);
            if (shown && shown->isVisible())
                shown->close();
            return;
        }
        *judged = true;
        QStringList chosen;
        if (auto *menu = qobject_cast<QMenu *>(popup))
            connect(menu, &QMenu::triggered, this, [&chosen](QAction *a) { chosen << a->text(); });
        // A drop-down list ignores a release for a double-click interval
        // after it opens: the second click comes after that, stamped within
        // the run.
        if (!qobject_cast<QMenu *>(popup))
            (void)QTest::qWaitFor([&] { return since.elapsed() > QApplication::doubleClickInterval() + 100; },
                                  30000);
        click(global, button, start + 200);
        if (!chosen.isEmpty())
            fault += QStringLiteral(" chose \"%1\"").arg(chosen.join(QStringLiteral("\", \"")));
        if (!shown || !shown->isVisible())
            fault += QStringLiteral(" closed at the run's second click");
        else
            QTest::keyClick(shown, Qt::Key_Escape);
        if (shown && shown->isVisible())
            shown->close();
    });
    watch.start();
    since.start();
    click(global, button, start);
    if (!handled && open && !QApplication::activePopupWidget()) {
        open();
        // A picker opens its list a moment after its editor.
        (void)QTest::qWaitFor([&] { return handled; }, WaitBound::ms(3000));
    } else if (!handled) {
        (void)QTest::qWaitFor([&] { return handled; }, 50);
    }
    (void)QTest::qWaitFor([&] { return !QApplication::activePopupWidget(); }, WaitBound::ms(30000));
    if (!later.isEmpty())
        fault += QStringLiteral(" opened %1").arg(later.join(QStringLiteral(", ")));
    return fault;
}

bool TstEveryWindowX11::onlyWindow(QWidget *window, bool active)
{
    for (QWidget *w : windows())
        if (w != window)
            w->hide();
    window->show();
    window->raise();
    window->activateWindow();
    return QTest::qWaitForWindowExposed(window, WaitBound::ms(30000))
           && (!active || QTest::qWaitForWindowActive(window, WaitBound::ms(30000)));
}

bool TstEveryWindowX11::wheelThroughServer(QWidget *field, int notches)
{
    const QPoint global = field->mapToGlobal(field->rect().center());
    if (!onlyWindow(field->window(), false)) {
        qWarning() << "not shown alone:" << field->window();
        return false;
    }
    ServerInput input(field);
    // Placed within the window where the server has it (a window shown again
    // may stand elsewhere than the program last heard).
    const QPoint local = field->mapTo(field->window(), field->rect().center());
    if (!xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"),
                  QString::number(field->window()->winId()), QString::number(local.x()),
                  QString::number(local.y()), QStringLiteral("click"), QStringLiteral("--repeat"),
                  QString::number(notches), QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("5")}))
        return false;
    // The field's window got them (the field first, or what lies around it
    // once the field left them).
    if (QTest::qWaitFor([&] { return input.notchesOnField >= notches || input.notchesOnWindow >= notches; },
                        WaitBound::ms(30000)))
        return true;
    qWarning() << "the wheel reached" << field << input.notchesOnField << "times of" << input.notches << "; pop-up:"
               << QApplication::activePopupWidget() << "; under the pointer:" << QApplication::widgetAt(global);
    return false;
}

// The offline uploader's GCU list, before the suite is there: the uploader
// installs its guards itself.
void TstEveryWindowX11::uploaderListTakesNoWheelUnasked()
{
    QComboBox *list = uploader->gcuSerialNumber;
    // The GCUs are found by the uploader's own scan.
    QTRY_COMPARE_WITH_TIMEOUT(list->count(), 3, 30000);
    list->setCurrentIndex(0);
    QCOMPARE(list->currentText(), QStringLiteral("GCUSER0001 GCU"));
    QVERIFY(wheelThroughServer(list, 2));
    QCOMPARE(list->currentText(), QStringLiteral("GCUSER0001 GCU"));
}

void TstEveryWindowX11::everyFieldTakesNoWheelUnasked()
{
    QVERIFY(startSuite());
    QStringList faults;
    int fields = 0;
    // Followed through guards: a list set to another entry below (a CAN
    // device's, say) may make its window's fields anew while the walk waits.
    for (const QPointer<QWidget> &window : followedWindows()) {
        if (!window)
            continue;
        window->raise();
        QList<QPointer<QWidget>> found;
        for (const QPointer<QComboBox> &combo : followed<QComboBox>(window))
            found << combo.data();
        for (const QPointer<QAbstractSpinBox> &spin : followed<QAbstractSpinBox>(window))
            found << spin.data();
        for (const QPointer<QWidget> &field : found) {
            if (!window)
                break;
            if (!field || !field->isVisibleTo(window) || !field->isEnabled())
                continue;
            // Room both ways for a list: not at its first entry.
            if (auto *combo = qobject_cast<QComboBox *>(field); combo && combo->count() > 1
                                                                && combo->currentIndex() == 0)
                combo->setCurrentIndex(1);
            if (!inView(field, field->rect()))
                continue;
            const QString before = shownBy(field);
            const QStringList after = wheelOver(field);
            if (after.isEmpty())
                continue;
            ++fields;
            for (const QString &now : after)
                if (now != before) {
                    faults << nameOf(field) + QStringLiteral(": \"%1\" became \"%2\"").arg(before, now);
                    break;
                }
        }
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    QVERIFY2(fields > 50, qPrintable(QString::number(fields)));
}

void TstEveryWindowX11::everyPopupTakesNoClickOfItsOpeningRun()
{
    QVERIFY(startSuite());
    QStringList faults;
    int lists = 0;
    int menus = 0;
    int pickers = 0;
    int pickersLeftOpen = 0;
    int pickerKinds = 0;
    QSet<QByteArray> menuKinds;
    QSet<QString> pickerCells;
    QSet<QString> pickerRuns;
    QElapsedTimer walk;
    walk.start();
    // Followed through guards: a choice a run made by mistake may close a
    // window or take a field away while the walk waits.
    for (const QPointer<QWidget> &window : followedWindows()) {
        if (!window)
            continue;
        window->raise();
        window->activateWindow();
        // Drop-down lists.
        for (const QPointer<QComboBox> &combo : followed<QComboBox>(window)) {
            if (!window)
                break;
            if (!combo || !combo->isVisibleTo(window) || !combo->isEnabled() || combo->count() == 0
                || qobject_cast<QAbstractItemView *>(combo->parentWidget() ? combo->parentWidget()->parentWidget()
                                                                           : nullptr))
                continue;
            if (!inView(combo, combo->rect()))
                continue;
            const QString before = shownBy(combo);
            bool judged = false;
            const QString name = nameOf(combo);
            const QString fault = runOver(combo->mapToGlobal(combo->rect().center()), Qt::LeftButton, nullptr, &judged);
            if (!judged)
                continue;
            ++lists;
            if (!combo)
                faults << name + QStringLiteral(": gone after the run,") + fault;
            else if (!fault.isEmpty() || shownBy(combo) != before)
                faults << nameOf(combo) + QStringLiteral(": was \"%1\",").arg(before) + fault;
        }
        // Context menus: one of each kind of widget that has one.
        QList<QPointer<QWidget>> all{window};
        all << followed<QWidget>(window);
        for (const QPointer<QWidget> &w : all) {
            if (!window)
                break;
            if (!w)
                continue;
            const QByteArray kind = w->metaObject()->className();
            if (menuKinds.contains(kind) || !w->isVisible() || !w->isEnabled() || w->width() < 8 || w->height() < 8
                || w->contextMenuPolicy() == Qt::NoContextMenu)
                continue;
            const QPoint centre = w->rect().center();
            QWidget *under = window->childAt(w->mapTo(window, centre));
            if (w != window && under != w)
                continue;
            if (!inView(w, QRect(centre, QSize(1, 1))))
                continue;
            bool judged = false;
            const QString name = nameOf(w);
            const QString fault = runOver(w->mapToGlobal(centre), Qt::RightButton, nullptr, &judged);
            if (!judged)
                continue;
            menuKinds.insert(kind);
            ++menus;
            if (!fault.isEmpty())
                faults << QStringLiteral("the context menu of ") + name + QLatin1Char(':') + fault;
        }
        // Pickers: an editor opened over a table's cell or an assignment's
        // row, one of each column of each kind of table.
        for (const QPointer<QAbstractItemView> &view : followed<QAbstractItemView>(window)) {
            if (!window)
                break;
            QAbstractItemModel *model = view ? view->model() : nullptr;
            if (!model || !view->isVisible() || view->window() != window || qobject_cast<QHeaderView *>(view))
                continue;
            const int columns = qMin(model->columnCount(view->rootIndex()), 12);
            for (int column = 0; column < columns && view; ++column) {
                int editable = -1;
                for (int row = 0; row < view->model()->rowCount(view->rootIndex()) && editable < 0; ++row)
                    if (view->model()->index(row, column, view->rootIndex()).flags() & Qt::ItemIsEditable)
                        editable = row;
                // The cell taken anew at each look, none once its view is
                // gone: Qt deletes an editor's list model with the editor,
                // and a run's mistaken choice may rebuild a row.
                const auto cell = [view, editable, column] {
                    return view && view->model() ? view->model()->index(editable, column, view->rootIndex())
                                                 : QModelIndex();
                };
                QPointer<QAbstractItemDelegate> delegate = cell().isValid() ? view->itemDelegate(cell()) : nullptr;
                if (!delegate)
                    continue;
                const QString where = QString::fromLatin1(view->model()->metaObject()->className()) + QLatin1Char('/')
                                      + view->model()->headerData(column, Qt::Horizontal).toString();
                if (pickerCells.contains(where))
                    continue;
                view->scrollTo(cell());
                if (!inView(view->viewport(), view->visualRect(cell())))
                    continue;
                pickerCells.insert(where);
                // Opened as its edit opens it: the editor is made at once,
                // a picker's list a moment later.
                view->edit(cell());
                QPointer<QComboBox> picker = qobject_cast<QComboBox *>(view->indexWidget(cell()));
                if (!picker) {
                    if (QWidget *editor = view->indexWidget(cell()))
                        QTest::keyClick(editor, Qt::Key_Escape);
                    continue;
                }
                // Waited for until its list shows on the screen: a picker or
                // a list that a change of window closed is opened again, as
                // the user opens it. Held through guards: Qt deletes the
                // editor it closes.
                picker = qobject_cast<QComboBox *>(OpenList::openEditor(view, cell, [view, &cell] {
                    if (view)
                        view->edit(cell());
                }));
                QVERIFY2(picker, qPrintable(QStringLiteral("the picker of %1 did not open").arg(where)));
                QVERIFY2(OpenList::showList(picker, [&picker] { QTest::mouseClick(picker, Qt::LeftButton); }),
                         qPrintable(QStringLiteral("the picker of %1 closed before its list opened").arg(where)));
                const QString pickerClass = QString::fromLatin1(picker->metaObject()->className());
                const QString held = cell().data(Qt::DisplayRole).toString();
                QTest::keyClick(picker->view(), Qt::Key_Escape);
                QTRY_VERIFY_WITH_TIMEOUT(!picker || !picker->view()->isVisible(), 30000);
                QString fault;
                // Escape backs out: it closes the list and leaves the picker
                // over its cell or, where the window system had not yet
                // handed the list the keyboard, closes the picker with it.
                // Either way the cell holds what it held; a picker left open
                // over it that ticks shows that, and none takes the wheel.
                if (cell().data(Qt::DisplayRole).toString() != held)
                    fault += QStringLiteral(" Escape made its cell \"%1\" from \"%2\"")
                                 .arg(cell().data(Qt::DisplayRole).toString(), held);
                if (picker) {
                    ++pickersLeftOpen;
                    const QString shown = shownBy(picker);
                    if (ticks(picker) && shown != held
                        && !(held.isEmpty() && shown == QLatin1String("[Not selected]")))
                        fault += QStringLiteral(" shows \"%1\" over a cell that holds \"%2\"").arg(shown, held);
                    for (const QString &now : wheelOver(picker))
                        if (now != shown) {
                            fault += QStringLiteral(" the wheel made it \"%1\"").arg(now);
                            break;
                        }
                    QTest::keyClick(picker, Qt::Key_Escape);
                }
                QTRY_VERIFY_WITH_TIMEOUT(!view || !view->indexWidget(cell()), 30000);
                ++pickers;
                // A run of clicks over the cell, for each kind of picker.
                const QString kind = QString::fromLatin1(delegate ? delegate->metaObject()->className() : "")
                                     + QLatin1Char('/') + pickerClass;
                if (view && !pickerRuns.contains(kind)) {
                    pickerRuns.insert(kind);
                    bool judged = false;
                    const QRect rect = view->visualRect(cell());
                    fault += runOver(view->viewport()->mapToGlobal(rect.center()), Qt::LeftButton,
                                     [view, cell] {
                                         if (view && !view->indexWidget(cell()))
                                             view->edit(cell());
                                     },
                                     &judged);
                    if (judged)
                        ++pickerKinds;
                    if (QWidget *editor = view ? view->indexWidget(cell()) : nullptr) {
                        QTest::keyClick(editor, Qt::Key_Escape);
                        QTRY_VERIFY_WITH_TIMEOUT(!view || !view->indexWidget(cell()), 30000);
                    }
                }
                if (!fault.isEmpty())
                    faults << QStringLiteral("the picker of %1 (%2):").arg(where, kind) + fault;
            }
        }
    }
    for (const QString &fault : qAsConst(faults))
        qWarning().noquote() << fault;
    QStringList titles;
    for (QWidget *window : windows())
        titles << window->windowTitle();
    qInfo().noquote() << "windows:" << titles.join(QStringLiteral(", "));
    qInfo() << "judged:" << lists << "lists," << menus << "menus," << pickers << "pickers," << pickersLeftOpen
            << "of them left open by Escape," << pickerKinds << "kinds of picker under a run of clicks," << walk.elapsed()
            << "ms";
    QVERIFY2(faults.isEmpty(), qPrintable(QString::number(faults.size()) + QStringLiteral(" faults")));
    QVERIFY(lists > 15);
    QVERIFY(menus > 2);
    QVERIFY(pickers > 20);
    // Escape on a list shown on the screen leaves its picker over the cell:
    // what a picker shows there was judged.
    QVERIFY(pickersLeftOpen > 0);
    QVERIFY(pickerKinds >= 4);
}

void TstEveryWindowX11::loaderVersionListTakesNoWheelUnasked()
{
    QVERIFY(startSuite());
    QPointer<NewLoaderGUI> loader = gui()->loaderWindow;
    QVERIFY(loader);
    // The windows shown now come back after (the wheel is turned over the
    // loader's alone).
    const QList<QPointer<QWidget>> shown = followedWindows();
    const auto showAgain = qScopeGuard([&shown] {
        for (QWidget *w : qAsConst(shown))
            if (w)
                w->show();
    });
    // Versions as the update server lists them.
    loader->versionCombo->clear();
    loader->versionCombo->addItems({QStringLiteral("4.1.0"), QStringLiteral("4.0.9"), QStringLiteral("4.0.8")});
    loader->versionCombo->setCurrentIndex(0);
    QVERIFY(wheelThroughServer(loader->versionCombo, 2));
    QCOMPARE(loader->versionCombo->currentText(), QStringLiteral("4.1.0"));
}

void TstEveryWindowX11::channelMenuTakesNoClickOfItsOpeningRun_data()
{
    QTest::addColumn<int>("clicks");
    QTest::addColumn<int>("gapMs");
    QTest::newRow("double click, 150 ms") << 2 << 150;
    QTest::newRow("double click, 300 ms") << 2 << 300;
    QTest::newRow("triple click, 200 ms") << 3 << 200;
}

void TstEveryWindowX11::channelMenuTakesNoClickOfItsOpeningRun()
{
    QFETCH(int, clicks);
    QFETCH(int, gapMs);
    QVERIFY(startSuite());
    // Only the main window: no tool window over the plot.
    QVERIFY(onlyWindow(gui()));
    LoggerView *plot = gui()->loggerView;
    QVERIFY(inView(plot, plot->rect()));
    const int graphs = plot->graphCount();

    // The menus run their own loops: the user works them from a watch.
    enum Step { ContextMenu, ChannelMenu, Done } step = ContextMenu;
    QString fault;
    bool oneRun = true;
    bool channelMenuShown = false;
    std::unique_ptr<ServerInput> input;
    QProcess clicker;
    // The press whose click chose a channel: the last one there when the
    // plot draws the channel added (in the same event as the choice).
    int chosenBy = -1;
    const QMetaObject::Connection drawn = connect(plot, &QCustomPlot::afterReplot, this, [&] {
        if (chosenBy < 0 && input && plot->graphCount() != graphs)
            chosenBy = input->presses.size() - 1;
    });
    const auto stopFollowing = qScopeGuard([drawn] { QObject::disconnect(drawn); });
    QTimer watch;
    watch.setInterval(10);
    connect(&watch, &QTimer::timeout, this, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (step == ContextMenu && menu && menu->isVisible()) {
            QAction *select = nullptr;
            for (QAction *a : menu->actions())
                if (a->text() == QLatin1String("Select channel"))
                    select = a;
            if (!select) {
                fault = QStringLiteral("no \"Select channel\" in the plot's menu");
                menu->close();
                step = Done;
                return;
            }
            step = ChannelMenu;
            const QPoint at = menu->mapToGlobal(menu->actionGeometry(select).center());
            input = std::make_unique<ServerInput>();
            // Made while the program runs on: each click reaches it as the
            // user's would, with the menus it opens shown between them.
            clicker.start(QStringLiteral("xdotool"),
                          {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(at.x()),
                           QString::number(at.y()), QStringLiteral("click"), QStringLiteral("--repeat"),
                           QString::number(clicks), QStringLiteral("--delay"), QString::number(gapMs),
                           QStringLiteral("1")});
            return;
        }
        if (step == ChannelMenu && input && input->presses.size() >= clicks
            && clicker.state() == QProcess::NotRunning) {
            oneRun = input->oneRun();
            if (menu && menu->isVisible() && menu->actions().size() > 10) {
                channelMenuShown = true;
                menu->close();
            } else if (menu && menu->isVisible()) {
                menu->close();
            }
            step = Done;
        }
    });
    watch.start();
    // A right click in the plot opens its menu.
    const QPoint centre = plot->mapToGlobal(plot->rect().center());
    QVERIFY(xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(centre.x()),
                     QString::number(centre.y()), QStringLiteral("click"), QStringLiteral("3")}));
    QTRY_VERIFY_WITH_TIMEOUT(step == Done && !QApplication::activePopupWidget(), 60000);
    watch.stop();
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    if (!oneRun && plot->graphCount() == graphs)
        QSKIP("the X server spaced the clicks wider than a double click");
    // A click that came past the interval is one of a run of its own, which
    // the menu takes as it should: the rule under test was not met.
    if (chosenBy > 0 && input->beginsRun(chosenBy))
        QSKIP(qPrintable(QStringLiteral("the X server spaced the clicks wider than a double click (presses at %1), "
                                        "and the menu took press %2, a run of its own")
                             .arg(input->times())
                             .arg(chosenBy + 1)));
    if (plot->graphCount() != graphs)
        qInfo().noquote() << "presses at" << (input ? input->times() : QString()) << "; the channel chosen by press"
                          << chosenBy + 1;
    QCOMPARE(plot->graphCount(), graphs);
    QVERIFY2(channelMenuShown, "the channel menu was not left open");
}

void TstEveryWindowX11::multiOutputPickerShowsWhatItsCellHolds()
{
    QVERIFY(startSuite());
    QVERIFY(onlyWindow(gui()));
    IoWidget *table = gui()->ioData->ioWidgets.value(SplitterOut);
    QVERIFY(table);
    table->show();
    IoItemModel *model = table->model;
    QVERIFY(!model->rows.isEmpty());
    int column = -1;
    for (int c = 0; c < model->columnCount(); ++c)
        if (model->headerData(c, Qt::Horizontal).toString() == QLatin1String("Outputs"))
            column = c;
    QVERIFY(column >= 0);
    // The cell taken anew at each look: the table's rows may be made anew.
    const auto cell = [model, column] { return model->index(0, column); };
    // The row holds the last output a picker offers: not its first entry.
    QVERIFY(!table->view->indexWidget(cell()));
    table->view->edit(cell());
    // Made at once by the edit; looked at before any event is handled.
    QComboBox *offer = qobject_cast<QComboBox *>(table->view->indexWidget(cell()));
    QVERIFY(offer);
    QVERIFY(offer->count() > 1);
    const QString first = offer->itemText(0);
    // The last output offered that a tick gives the row's function: a CAN
    // preset output keeps the function its device is sent.
    QString last;
    for (int i = offer->count() - 1; i > 0 && last.isEmpty(); --i)
        for (const io_id id : model->container->ios.keys())
            if (model->container->ios.value(id)->getAlias() == offer->itemText(i)
                && model->container->ios.value(id)->getTypeId() != 100 + Output::CanobjectOutput)
                last = offer->itemText(i);
    QVERIFY(!last.isEmpty());
    QTest::keyClick(offer, Qt::Key_Escape);
    QTRY_VERIFY(!QApplication::activePopupWidget());
    if (QWidget *still = table->view->indexWidget(cell()))
        QTest::keyClick(still, Qt::Key_Escape);
    QTRY_VERIFY(!table->view->indexWidget(cell()));
    QVariantList held;
    for (const io_id id : model->container->ios.keys())
        if (model->container->ios.value(id)->getAlias() == last)
            held << id;
    QCOMPARE(held.size(), 1);
    QVERIFY(model->setData(cell(), held, Qt::EditRole));
    const QString holds = cell().data(Qt::DisplayRole).toString();
    QVERIFY2(holds.contains(last + QStringLiteral(", ")), qPrintable(holds));

    // A double click on the cell opens the picker; Escape closes its list.
    QVERIFY(inView(table->view->viewport(), table->view->visualRect(cell())));
    const auto clickThroughServer = [](const QPoint &at, int clicks) {
        return xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(at.x()),
                        QString::number(at.y()), QStringLiteral("click"), QStringLiteral("--repeat"),
                        QString::number(clicks), QStringLiteral("--delay"), QStringLiteral("120"),
                        QStringLiteral("1")});
    };
    // Waited for until its list shows on the screen: a picker or a list that
    // a change of window closed is opened again, as the user opens it. Held
    // through a guard: a picker Qt closes is deleted.
    QPointer<QComboBox> picker;
    const QDeadlineTimer bound(WaitBound::ms());
    while (!picker) {
        picker = qobject_cast<QComboBox *>(OpenList::openEditor(table->view, cell, [&] {
            clickThroughServer(table->view->viewport()->mapToGlobal(table->view->visualRect(cell()).center()), 2);
        }));
        QVERIFY2(picker, "the cell's picker did not open");
        QVERIFY2(OpenList::showList(picker,
                                    [&picker, &clickThroughServer] {
                                        clickThroughServer(picker->mapToGlobal(picker->rect().center()), 1);
                                    }),
                 "the picker closed before its list opened");
        // On the list's window itself: a key without a window goes where the
        // server has the focus, which the window manager may have moved.
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("--window"),
                         QString::number(picker->view()->window()->winId()), QStringLiteral("Escape")}));
        QTRY_VERIFY_WITH_TIMEOUT(!picker || !picker->view()->isVisible(), 30000);
        // Escape backs out: the list closes and the picker stays over its
        // cell or, where the window system had not yet handed the list the
        // keyboard, closes with it; the cell then shows what it holds, and
        // the user opens the picker again.
        QCOMPARE(cell().data(Qt::DisplayRole).toString(), holds);
        QVERIFY2(picker || !bound.hasExpired(), "Escape closed the picker with its list every time");
    }
    // Left over its cell, the picker shows what the cell holds, not the
    // first entry it offers.
    QCOMPARE(table->view->indexWidget(cell()), picker.data());
    QVERIFY2(shownBy(picker) != first || first == last, qPrintable(shownBy(picker)));
    QCOMPARE(shownBy(picker), holds);
    QTest::keyClick(picker, Qt::Key_Escape);
    QTRY_VERIFY(!table->view->indexWidget(cell()));
    QCOMPARE(cell().data(Qt::DisplayRole).toString(), holds);
}

QTEST_MAIN(TstEveryWindowX11)
#include "tst_everywindow_x11.moc"
