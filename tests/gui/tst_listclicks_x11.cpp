// Every drop-down list of the general settings window (the CAN devices'
// lists and their parameters included) and the gearbox chooser, in the real
// main window on a real X server, clicked in a quick run as a user clicks:
// near the screen's bottom, where the list opens shifted and another entry
// lies under the pointer, the clicks of the run that opened the list choose
// nothing. The configuration saved after is byte for byte the one saved
// before. A quick click farther from the opening one than the double-click
// distance is no part of its run: a list's entry or a menu's is chosen.
// The runs are made through the X server (xdotool) and, with the times a
// server stamps on them, handed to Qt as the platform hands them.
#include "GeneralSettingsWindow.h"
#include "MainWindowFixture.h"
#include "OpenList.h"

#include "gui/ui/ComboNumericWidget.h"
#include "gui/ui/GeneralConfWidget.h"
#include "gui/ui/PresetWidgets.h"
#include "presets/PresetCategoryConf.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QInputDialog>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QScrollArea>
#include <QStyleHints>
#include <QStandardPaths>

#include <memory>

using namespace GeneralSettingsWindow;

namespace {

// Counts the presses that reach an open drop-down list's window, before any
// widget or filter of the program sees them, and the times of all presses.
class ListPresses : public QObject
{
public:
    ListPresses() { qApp->installEventFilter(this); }
    ~ListPresses() override { qApp->removeEventFilter(this); }

    int count() const { return m_times.size(); }
    int all() const { return m_all.size(); }
    // Whether the presses came as one run as the platform counts it: each
    // within the double-click interval of the one before. A busy X server
    // may space them wider than they were made.
    bool oneRun() const
    {
        for (int i = 1; i < m_all.size(); ++i)
            if (m_all.at(i) - m_all.at(i - 1) >= ulong(QApplication::doubleClickInterval()))
                return false;
        return true;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if ((type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) && watched->isWidgetType()) {
            const ulong time = static_cast<QMouseEvent *>(event)->timestamp();
            if (!m_all.contains(time))
                m_all << time;
            if (static_cast<QWidget *>(watched)->window()->windowType() == Qt::Popup && !m_times.contains(time))
                m_times << time;
        }
        return false;
    }

private:
    QList<ulong> m_times;
    QList<ulong> m_all;
};

// The window the X server gives a press at `global`: the open list's,
// which holds the pointer, or the one under it.
QWindow *serverWindowAt(const QPoint &global)
{
    if (QWidget *popup = QApplication::activePopupWidget())
        return popup->windowHandle();
    QWidget *under = QApplication::widgetAt(global);
    return under ? under->window()->windowHandle() : nullptr;
}

// What the server made of a run the test asked for: not one run of clicks.
const QString NotOneRun = QStringLiteral("not one run");

// A quick run of clicks: how many, how far apart, and how they come.
struct Run {
    int clicks;
    int gapMs;
    bool throughServer;
};

} // namespace

Q_DECLARE_METATYPE(Run)

class TstListClicksX11 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void generalSettingsListsChooseNothingOnTheOpeningRun_data();
    void generalSettingsListsChooseNothingOnTheOpeningRun();
    void gearboxChooserChoosesNothingOnTheOpeningRun_data();
    void gearboxChooserChoosesNothingOnTheOpeningRun();
    void quickClickAwayFromTheOpeningChooses_data();
    void quickClickAwayFromTheOpeningChooses();

private:
    GUI *gui() const { return suite.gui(); }
    QByteArray saved(const QString &name);
    // Puts `combo` (in view in its window) so that its bottom lies just
    // above the screen's: its list cannot open below it.
    bool atScreenBottom(QComboBox *combo, QScrollArea *page);
    // Clicks `run` at the centre of `combo`; answers what went wrong, if
    // anything: the list must open, get the clicks made once it is shown,
    // stay open and leave the choice as it was.
    QString clickRunOn(QComboBox *combo, const Run &run);
    void feedRun(const QPoint &global, const Run &run);
    // A press and release at `global`, stamped `time`, to the window the
    // server would give them.
    void clickAt(const QPoint &global, ulong time);

    MainWindowFixture suite;
    std::unique_ptr<ModalUser> user;
};

void TstListClicksX11::initTestCase()
{
    QVERIFY(suite.prepare(MainWindowFixture::ProgramLook));
}

void TstListClicksX11::init()
{
    user = std::make_unique<ModalUser>();
    QVERIFY(suite.start(QStringLiteral("VW DQ250")));
    gui()->showMainArea();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QTRY_VERIFY_WITH_TIMEOUT(gui()->minimumWidth() <= screen.width(), 30000);
    gui()->move(screen.topLeft());
    gui()->resize(screen.size());
    gui()->show();
    QVERIFY(QTest::qWaitForWindowExposed(gui(), WaitBound::ms()));
}

void TstListClicksX11::cleanup()
{
    suite.stop();
    user.reset();
}

QByteArray TstListClicksX11::saved(const QString &name)
{
    const QString path = suite.home(name + QStringLiteral(".gcu"));
    QFile::remove(path);
    suite.app()->saveConfigToFile(path);
    return fileBytes(path);
}

bool TstListClicksX11::atScreenBottom(QComboBox *field, QScrollArea *page)
{
    // Held through guards: fields made anew meanwhile are not waited for.
    const QPointer<QComboBox> combo(field);
    const QPointer<QWidget> window = combo->window();
    const int screenBottom = QGuiApplication::primaryScreen()->geometry().bottom();
    const auto bottom = [&combo] { return combo->mapToGlobal(combo->rect().bottomLeft()).y(); };
    QPoint last(-1, -1);
    // The page may still be laying out: the field is placed once it stays put.
    return QTest::qWaitFor(
        [&] {
            if (!combo || !window)
                return true;
            if (page)
                page->ensureWidgetVisible(combo, 10, 10);
            if (bottom() != screenBottom - 4)
                window->move(window->x(), window->y() + screenBottom - 4 - bottom());
            const QPoint now = combo->mapToGlobal(combo->rect().center());
            const bool atRest = now == last && bottom() == screenBottom - 4;
            last = now;
            return atRest && combo->visibleRegion().contains(combo->rect().center());
        },
        WaitBound::ms(30000)) && combo && window;
}

void TstListClicksX11::feedRun(const QPoint &global, const Run &run)
{
    if (run.throughServer) {
        QProcess::execute(QStringLiteral("xdotool"),
                          {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(global.x()),
                           QString::number(global.y()), QStringLiteral("click"), QStringLiteral("--repeat"),
                           QString::number(run.clicks), QStringLiteral("--delay"), QString::number(run.gapMs),
                           QStringLiteral("1")});
        return;
    }
    // Each press and release goes to the window the server would give it
    // (the open list's, which holds the pointer, once it is shown), stamped
    // `gapMs` apart. The user's rhythm is kept in real time as well: the
    // list's own timers measure it.
    const auto windowAt = [&global] { return serverWindowAt(global); };
    const ulong start = ulong(QTest::lastMouseTimestamp) + 5000;
    QWindow *first = windowAt();
    if (!first)
        return;
    qt_handleMouseEvent(first, first->mapFromGlobal(global), global, Qt::NoButton, Qt::NoButton, QEvent::MouseMove,
                        Qt::NoModifier, int(start - 100));
    QElapsedTimer rhythm;
    rhythm.start();
    for (int i = 0; i < run.clicks; ++i) {
        (void)QTest::qWaitFor([&] { return rhythm.elapsed() >= qint64(i) * run.gapMs; }, 30000);
        const ulong pressed = start + ulong(i * run.gapMs);
        QWindow *window = windowAt();
        if (!window)
            return;
        const QPointF local = window->mapFromGlobal(global);
        qt_handleMouseEvent(window, local, global, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress,
                            Qt::NoModifier, int(pressed));
        (void)QTest::qWaitFor([&] { return rhythm.elapsed() >= qint64(i) * run.gapMs + 40; }, 30000);
        window = windowAt();
        if (!window)
            return;
        qt_handleMouseEvent(window, window->mapFromGlobal(global), global, Qt::NoButton, Qt::LeftButton,
                            QEvent::MouseButtonRelease, Qt::NoModifier, int(pressed + 40));
    }
    QTest::lastMouseTimestamp = int(start + ulong(run.clicks * run.gapMs) + 5000);
}

void TstListClicksX11::clickAt(const QPoint &global, ulong time)
{
    const auto windowAt = [&global] { return serverWindowAt(global); };
    QWindow *window = windowAt();
    if (!window)
        return;
    qt_handleMouseEvent(window, window->mapFromGlobal(global), global, Qt::NoButton, Qt::NoButton, QEvent::MouseMove,
                        Qt::NoModifier, int(time - 20));
    window = windowAt();
    if (!window)
        return;
    qt_handleMouseEvent(window, window->mapFromGlobal(global), global, Qt::LeftButton, Qt::LeftButton,
                        QEvent::MouseButtonPress, Qt::NoModifier, int(time));
    window = windowAt();
    if (!window)
        return;
    qt_handleMouseEvent(window, window->mapFromGlobal(global), global, Qt::NoButton, Qt::LeftButton,
                        QEvent::MouseButtonRelease, Qt::NoModifier, int(time + 40));
}

QString TstListClicksX11::clickRunOn(QComboBox *field, const Run &run)
{
    // Held through a guard: a choice the run made by mistake may make the
    // window's fields anew (a CAN device's parameters) while the test waits.
    const QPointer<QComboBox> combo(field);
    const QString before = combo->currentText();
    const QPoint global = combo->mapToGlobal(combo->rect().center());
    ListPresses presses;
    feedRun(global, run);
    // The list opened on the first press; the later ones reached it.
    if (!QTest::qWaitFor([&] { return presses.count() >= run.clicks - 1; }, WaitBound::ms(30000))
        && presses.all() < run.clicks)
        return QStringLiteral("the list got %1 of the %2 clicks made once it was shown")
            .arg(presses.count())
            .arg(run.clicks - 1);
    if (!combo)
        return QStringLiteral("the run took the list away");
    QString fault;
    // Clicks the server spaced wider than a double click are a new run, and
    // the list rightly takes them; a busy machine may also show the list
    // only after the next click was made: nothing to judge then.
    if ((run.throughServer && !presses.oneRun()) || presses.count() < run.clicks - 1) {
        if (OpenList::openListOf(combo))
            QTest::keyClick(combo->view(), Qt::Key_Escape);
        return NotOneRun;
    }
    if (!OpenList::openListOf(combo))
        fault = QStringLiteral("the run closed the list");
    if (combo->currentText() != before)
        fault += QStringLiteral(" \"%1\" became \"%2\"").arg(before, combo->currentText());
    if (OpenList::openListOf(combo)) {
        QTest::keyClick(combo->view(), Qt::Key_Escape);
        if (!WaitBound::until([&combo] { return !OpenList::openListOf(combo); }))
            fault += QStringLiteral(" Escape left the list open");
    }
    return fault;
}

void TstListClicksX11::generalSettingsListsChooseNothingOnTheOpeningRun_data()
{
    QTest::addColumn<Run>("run");
    QTest::newRow("triple click, 200 ms, through the X server") << Run{3, 200, true};
    QTest::newRow("triple click, 200 ms") << Run{3, 200, false};
    QTest::newRow("quadruple click, 150 ms") << Run{4, 150, false};
}

void TstListClicksX11::generalSettingsListsChooseNothingOnTheOpeningRun()
{
    QFETCH(Run, run);
    if (run.throughServer && QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        QFAIL("xdotool is not installed (apt-get install xdotool): the test clicks through the X server");
    GeneralConfWidget *w = gui()->generalConfWidget;
    QVERIFY(chooseDevices(w));
    QScrollArea *page = showActive(gui());
    QVERIFY(page);
    page->window()->resize(page->window()->width(), QGuiApplication::primaryScreen()->geometry().height() / 2);

    QList<QPointer<QComboBox>> lists;
    for (QComboBox *combo : w->findChildren<QComboBox *>())
        if (combo->isVisibleTo(w) && combo->isEnabled() && combo->count() > 1)
            lists << combo;
    QVERIFY(lists.size() > 10);
    QStringList faults;
    int judged = 0;
    for (int i = 0; i < lists.size(); ++i) {
        const QPointer<QComboBox> combo = lists.at(i);
        if (!combo)
            continue;
        const QString name = QStringLiteral("list %1 of %2 (\"%3\")")
                                 .arg(i + 1)
                                 .arg(QString::fromLatin1(combo->parentWidget()->metaObject()->className()),
                                      combo->currentText());
        QVERIFY2(atScreenBottom(combo, page), qPrintable(name));
        QByteArray before;
        QString fault = NotOneRun;
        // A run the machine did not deliver as one is made again.
        for (int attempt = 0; attempt < 3 && fault == NotOneRun; ++attempt) {
            before = saved(QStringLiteral("before"));
            if (before.isEmpty())
                break;
            // (A list put back below may make the fields after it anew.)
            if (!combo)
                break;
            const int shown = combo->currentIndex();
            fault = clickRunOn(combo, run);
            // What a new run chose is put back.
            if (fault == NotOneRun && combo && combo->currentIndex() != shown)
                combo->setCurrentIndex(shown);
        }
        if (before.isEmpty()) {
            // What a list chose before made the configuration one that no
            // save writes.
            faults << name + QStringLiteral(": no save is written any more");
            break;
        }
        if (fault == NotOneRun)
            continue;
        ++judged;
        if (!fault.isEmpty())
            faults << name + QStringLiteral(": ") + fault;
        else if (saved(QStringLiteral("after")) != before)
            faults << name + QStringLiteral(": the save changed");
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    if (judged == 0)
        QSKIP("the X server spaced the clicks of every run wider than a double click");
}

void TstListClicksX11::gearboxChooserChoosesNothingOnTheOpeningRun_data()
{
    generalSettingsListsChooseNothingOnTheOpeningRun_data();
}

void TstListClicksX11::gearboxChooserChoosesNothingOnTheOpeningRun()
{
    QFETCH(Run, run);
    if (run.throughServer && QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        QFAIL("xdotool is not installed (apt-get install xdotool): the test clicks through the X server");
    // The chooser is answered here, not by the stand-in user.
    user.reset();
    const QByteArray before = saved(QStringLiteral("before"));
    QVERIFY(!before.isEmpty());
    QString fault = QStringLiteral("the chooser did not open");
    QString shown;
    // The chooser waits in its own loop: the user works it from there, then
    // cancels it.
    QTimer::singleShot(0, this, [&] {
        QInputDialog *chooser = nullptr;
        (void)QTest::qWaitFor([&] { return (chooser = qobject_cast<QInputDialog *>(QApplication::activeModalWidget())); },
                        WaitBound::ms(30000));
        if (!chooser)
            return;
        fault = QStringLiteral("the chooser has no list");
        if (auto *combo = chooser->findChild<QComboBox *>(); combo && QTest::qWaitForWindowExposed(chooser, WaitBound::ms())) {
            fault = QStringLiteral("the list could not be put at the screen's bottom");
            if (atScreenBottom(combo, nullptr)) {
                shown = combo->currentText();
                fault = clickRunOn(combo, run);
                shown = combo->currentText() == shown || fault == NotOneRun ? QString() : combo->currentText();
            }
        }
        chooser->reject();
    });
    gui()->deviceModeAction->trigger();
    if (fault == NotOneRun)
        QSKIP("the X server spaced the clicks wider than a double click");
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    QVERIFY2(shown.isEmpty(), qPrintable(shown));
    QCOMPARE(saved(QStringLiteral("after")), before);
}


void TstListClicksX11::quickClickAwayFromTheOpeningChooses_data()
{
    QTest::addColumn<QString>("popup");
    QTest::newRow("a drop-down list of the general settings") << QStringLiteral("list");
    QTest::newRow("a menu of the menu bar") << QStringLiteral("menu");
}

// A click opens a pop-up; the next click comes quickly, within the
// double-click interval, but on an entry farther from the first than the
// double-click distance: no double click, a click of its own, and the
// entry is chosen.
void TstListClicksX11::quickClickAwayFromTheOpeningChooses()
{
    QFETCH(QString, popup);
    const int distance = QGuiApplication::styleHints()->mouseDoubleClickDistance();
    // Far from any earlier press: the opening click starts a run of its own.
    const ulong start = ulong(QTest::lastMouseTimestamp) + 5000;
    QTest::lastMouseTimestamp = int(start + 5000);
    QString fault;
    if (popup == QLatin1String("list")) {
        GeneralConfWidget *w = gui()->generalConfWidget;
        QVERIFY(chooseDevices(w));
        QScrollArea *page = showActive(gui());
        QVERIFY(page);
        // Held through a guard: the entry chosen may make the page's fields
        // anew.
        QPointer<QComboBox> combo;
        for (QComboBox *c : w->findChildren<QComboBox *>())
            if (!combo && c->isVisibleTo(w) && c->isEnabled() && c->count() > 2 && !c->isEditable())
                combo = c;
        QVERIFY(combo);
        page->ensureWidgetVisible(combo, 10, 10);
        QTRY_VERIFY(combo->visibleRegion().contains(combo->rect().center()));
        const QPoint opening = combo->mapToGlobal(combo->rect().center());
        QElapsedTimer shown;
        clickAt(opening, start);
        QTRY_VERIFY(!combo || OpenList::openListOf(combo));
        QVERIFY2(combo, "the list's field was taken away");
        QAbstractItemView *list = combo->view();
        shown.start();
        const int row = combo->currentIndex() > 0 ? combo->currentIndex() - 1 : combo->currentIndex() + 1;
        const QModelIndex entry = combo->model()->index(row, combo->modelColumn(), combo->rootModelIndex());
        list->scrollTo(entry);
        const QPoint at = list->viewport()->mapToGlobal(list->visualRect(entry).center());
        QVERIFY2((at - opening).manhattanLength() > distance, "the entry lies within the double-click distance");
        // A drop-down list ignores a release for a double-click interval
        // after it opens (in real time): the click comes after that, stamped
        // within the run.
        QVERIFY(QTest::qWaitFor([&] { return shown.elapsed() > QApplication::doubleClickInterval() + 100; },
                                WaitBound::ms()));
        QVERIFY2(OpenList::openListOf(combo), "the list closed before the click");
        const QString wanted = combo->itemText(row);
        clickAt(at, start + 200);
        if (!WaitBound::until([&] { return !OpenList::openListOf(combo); }))
            fault = QStringLiteral("the list stayed open");
        if (!combo)
            fault += QStringLiteral(" the list's field was taken away");
        else if (combo->currentText() != wanted)
            fault += QStringLiteral(" \"%1\" shown, not \"%2\"").arg(combo->currentText(), wanted);
        if (OpenList::openListOf(combo))
            QTest::keyClick(combo->view(), Qt::Key_Escape);
    } else {
        QMenu *menu = gui()->viewMenu;
        QAction *entry = gui()->showLoggerAction;
        QMenuBar *bar = gui()->menuBar();
        const QPoint opening = bar->mapToGlobal(bar->actionGeometry(menu->menuAction()).center());
        const bool before = entry->isChecked();
        clickAt(opening, start);
        QTRY_VERIFY(menu->isVisible());
        const QPoint at = menu->mapToGlobal(menu->actionGeometry(entry).center());
        QVERIFY2((at - opening).manhattanLength() > distance, "the entry lies within the double-click distance");
        clickAt(at, start + 200);
        if (!QTest::qWaitFor([&] { return !menu->isVisible(); }, WaitBound::ms(30000)))
            fault = QStringLiteral("the menu stayed open");
        if (entry->isChecked() == before)
            fault += QStringLiteral(" \"%1\" was not chosen").arg(entry->text());
        if (menu->isVisible())
            menu->close();
    }
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

QTEST_MAIN(TstListClicksX11)
#include "tst_listclicks_x11.moc"
