// The main window as a tuner sees it on the screen it runs on: the IO tables,
// the assignment panel and the tree of maps beside each other, the general
// settings window, several map docks with the data logger, and the dark
// style's check boxes and spin boxes. The test runs on X servers of
// 1920x1080 and of 1366x768 (one CTest entry each); screenshots of each
// state go to the build folder's "artifacts" folder, named after the screen.

#include "MainWindowFixture.h"
#include "SharedRows.h"

#include "app/ui/AppManager.h"
#include "app/ui/SuiteStartup.h"
#include "dictionaries/MapDesc.h"
#include "gui/IoItemModel.h"
#include "gui/ui/DriverIoDataWidget.h"
#include "gui/ui/GeneralConfWidget.h"
#include "gui/ui/GUI.h"
#include "gui/ui/IoDataWidget.h"
#include "gui/ui/LiveDataWidget.h"
#include "gui/ui/AboutDialog.h"
#include "gui/ui/PopupWindow.h"
#include "gui/ui/StatusBarWidget.h"
#include "logger/ui/LogViewer.h"
#include "logger/ui/LoggerView.h"
#include "maps/MapConfGuiIF.h"
#include "maps/MapData.h"
#include "maps/ui/MapDataModel.h"
#include "maps/ui/MapDataModel.h"
#include "maps/ui/MapDataView.h"
#include "maps/ui/MapDataView.h"
#include "maps/ui/MapDataWidget.h"
#include "maps/ui/MapDataWidget.h"
#include "maps/ui/MapDockWidget.h"
#include "maps/ui/MapDockWidget.h"
#include "maps/ui/MapView.h"
#include "maps/ui/MapView.h"
#include "maps/ui/MapWidget.h"
#include "maps/ui/MapWidget.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QListView>
#include <QMenu>
#include <qtadvanceddocking/DockWidgetTab.h>
#include <qtadvanceddocking/DockAreaWidget.h>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QSplitter>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QTemporaryDir>

#include <cmath>

#include "WindowManager.h"

namespace {

QString artifactOf(const QString &name)
{
    return artifactPath(QStringLiteral("layout-%1-%2").arg(screenName(), name));
}

// The whole screen, named after the screen size.
bool shot(const QString &name)
{
    const QImage image = grabScreen();
    return !image.isNull() && image.save(artifactOf(name));
}

// Relative luminance and contrast ratio as used for legibility of marks.
double luminance(QRgb c)
{
    auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}

double contrast(QRgb a, QRgb b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The strongest contrast of any pixel of `area` against `background`.
double strongestContrast(const QImage &image, const QRect &area, QRgb background)
{
    double best = 1.0;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            best = std::max(best, contrast(image.pixel(x, y), background));
    return best;
}

// Widths of the marked runs per row of `area`: pixels that stand out from
// `background` by a contrast of at least 2.
QList<int> inkRows(const QImage &image, const QRect &area, QRgb background)
{
    QList<int> rows;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        int ink = 0;
        for (int x = r.left(); x <= r.right(); ++x)
            if (contrast(image.pixel(x, y), background) >= 2.0)
                ++ink;
        if (ink > 0)
            rows << ink;
    }
    return rows;
}

// Right-clicks `widget` at `at`, as a user opens its menu, and clicks the
// enabled entry `entry`; false when the menu has none.
bool chooseContextMenuEntry(QWidget *widget, const QPoint &at, const QString &entry)
{
    bool chosen = false;
    QTimer user;
    user.setInterval(10);
    QObject::connect(&user, &QTimer::timeout, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu || !menu->isVisible())
            return;
        for (QAction *action : menu->actions())
            if (action->text() == entry && action->isEnabled()) {
                chosen = true;
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
                return;
            }
        menu->close();
    });
    user.start();
    QCursor::setPos(widget->mapToGlobal(at));
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, widget->mapToGlobal(at));
    QCoreApplication::sendEvent(widget, &event);
    return chosen;
}

} // namespace

enum TreeNames { CategoryNames, AllNames };

// Whether the tree of maps (expanded) shows the names it must whole.
bool treeNamesWhole(MapDataView *tree, TreeNames which)
{
    QAbstractItemModel *model = tree->model();
    if (!model)
        return false;
    tree->expandAll();
    QCoreApplication::processEvents();
    QStyleOptionViewItem option;
    option.initFrom(tree);
    bool whole = true;
    auto check = [&](const QModelIndex &index) {
        const QRect r = tree->visualRect(index);
        const int needed = r.left() + tree->itemDelegate()->sizeHint(option, index).width();
        if (needed > tree->viewport()->width()) {
            qWarning().noquote() << "cut in the tree:" << index.data().toString() << needed << ">"
                                 << tree->viewport()->width();
            whole = false;
        }
    };
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex category = model->index(row, 0);
        check(category);
        if (which == AllNames)
            for (int child = 0; child < model->rowCount(category); ++child)
                check(model->index(child, 0, category));
    }
    return whole;
}

class TestLayout : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void panelsShareTheWidth();
    void generalSettingsFitTheScreen();
    void mapsKeepRowsWhenTheAreaIsFull();
    void darkStyleMarksReadClearly();
    void windowsNotOpenedAreBuiltOnFirstShow();
    void selectAllKeepsTheWindowOnTheScreen();
    void toolWindowsOpenWithTheirFrameOnTheScreen_data();
    void toolWindowsOpenWithTheirFrameOnTheScreen();
    void tenMapsShowTheirWholeNames();
    void assignmentPickerShowsWholeEntries();
    void gearboxChooserShowsItsTitle();
    void tenPlotsKeepTheWindowOnTheScreen_data();
    void tenPlotsKeepTheWindowOnTheScreen();
    void logViewerComesBackWithItsFrameOnTheScreen();
    void mainWindowTakesALaptopScreen();

private:
    GUI *gui() const { return suite.gui(); }
    AppManager *app() const { return suite.app(); }
    void openMap(MapDockWidget *dock);
    QList<MapDockWidget *> mapsWithRows(int count) const;
    bool openMapsInViewReadable(QString *why = nullptr) const;
    bool windowFitsTheScreen(QString *why = nullptr) const;
    // Right-clicks the first plot of the data logger and chooses `entry`.
    bool choosePlotMenuEntry(const QString &entry);
    // The running window as a fresh start leaves it for a row: no tool
    // window open, the maps shown and the data logger's pane hidden.
    void asStarted();

    MainWindowFixture suite;
    SharedRows rows;
};

void TestLayout::initTestCase()
{
    QVERIFY(suite.prepare());
    qInfo() << "screen" << screenName();
}

void TestLayout::init()
{
    // The rows of a function that opens a window or a pane and puts it
    // away again share one program: starting it per row cost most of their
    // time on a busy machine.
    if (rows.carryOn(app() != nullptr)) {
        asStarted();
        return;
    }
    suite.stop();
    const QByteArray function = QTest::currentTestFunction();
    rows.freshStart(function == "toolWindowsOpenWithTheirFrameOnTheScreen"
                    || function == "tenPlotsKeepTheWindowOnTheScreen");
    QVERIFY(placeMapDescriptions());
    // The program starts as main() starts it: style, style sheet, catalogue.
    QVERIFY(suite.start(QString(), MainWindowFixture::AsTheProgram));
    // No window manager runs on the test's X server to honour "maximised":
    // the window takes the screen as a window manager would give it.
    gui()->setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
    QVERIFY(suite.selectGearbox(QStringLiteral("DCT GS7")));
    gui()->showMainArea();
    QTest::qWait(200);
}

void TestLayout::asStarted()
{
    for (QWidget *window : QApplication::topLevelWidgets())
        if (window != gui() && window->isVisible())
            window->hide();
    if (gui()->loggerView->isVisible())
        gui()->showLoggerAction->trigger();
    if (!gui()->mapsArea->isVisible())
        gui()->showMapsAction->trigger();
    QTRY_VERIFY(!gui()->loggerView->isVisible() && gui()->mapsArea->isVisible());
}

void TestLayout::cleanup()
{
    if (rows.keep())
        return;
    if (app() && gui()->generalConfWidgetScroll)
        gui()->generalConfWidgetScroll->hide();
    suite.stop();
}

void TestLayout::openMap(MapDockWidget *dock)
{
    MapDataModel *model = gui()->mapDataWidget->model;
    const MapConfGuiIF *map = app()->mapDataObject()->map(dock->mapWidget->mapId);
    const QString code = map->desc()->mapCategory;
    const int row = model->docksOf(code).indexOf(dock);
    QVERIFY(row >= 0);
    const QModelIndex index = model->index(row, 0, model->getCategoryIndex(code));
    gui()->mapDataView->onDoubleClicked(index);
    QVERIFY(dock->viewOpen);
}

// Maps whose tables have at least `count` rows of cells, from every category.
QList<MapDockWidget *> TestLayout::mapsWithRows(int count) const
{
    QList<MapDockWidget *> out;
    for (MapDockWidget *dock : gui()->mapDataWidget->mapDocks) {
        const MapConfGuiIF *map = app()->mapDataObject()->map(dock->mapWidget->mapId);
        if (map && map->getYCount() >= count)
            out << dock;
    }
    return out;
}

void TestLayout::panelsShareTheWidth()
{
    // With the maps alone, the tree shows every name whole at both sizes,
    // and the window with its status bar fits the screen.
    QTest::qWait(200);
    QVERIFY(shot(QStringLiteral("maps-only.png")));
    QVERIFY(treeNamesWhole(gui()->mapDataView, AllNames));
    const QRect screenRect = QGuiApplication::primaryScreen()->availableGeometry();
    QVERIFY2(gui()->frameGeometry().width() <= screenRect.width(),
             qPrintable(QStringLiteral("window %1 wide").arg(gui()->frameGeometry().width())));
    for (QWidget *w : gui()->statusBar()->findChildren<QWidget *>()) {
        if (!w->isVisible() || w->parentWidget() != gui()->statusBarWidget)
            continue;
        const int right = w->mapTo(gui(), QPoint(w->width(), 0)).x();
        QVERIFY2(right <= gui()->width(), qPrintable(w->objectName() + QLatin1Char(' ') + w->metaObject()->className()));
    }

    gui()->showIoConfAction->trigger();
    gui()->showIoAssignmentAction->trigger();
    QVERIFY(gui()->ioDataScroll->isVisible());
    QVERIFY(gui()->driverIoDataScroll->isVisible());
    QVERIFY(gui()->mapsArea->isVisible());
    gui()->mapDataView->expandAll();
    QTest::qWait(300);
    QVERIFY(shot(QStringLiteral("panels.png")));

    // The panels take the whole width of the main area: nothing stays empty
    // at the right.
    QWidget *area = gui()->mainArea;
    const int right = gui()->mapsArea->mapTo(area, QPoint(gui()->mapsArea->width(), 0)).x();
    QVERIFY2(right >= area->width() - 10,
             qPrintable(QStringLiteral("maps end at %1 of %2").arg(right).arg(area->width())));

    // "+" and "Del" of every table are in view without scrolling sideways.
    const bool wide = QGuiApplication::primaryScreen()->size().width() >= 1900;
    QScrollArea *ioScroll = gui()->ioDataScroll;
    int freeTables = 0;
    for (IoWidget *table : gui()->ioData->ioWidgets) {
        if (!table->isVisible() || !table->model->isFreelyAdded())
            continue;
        ++freeTables;
        const int last = table->model->columnCount() - 1;
        QVERIFY(last > 0);
        QHeaderView *header = table->view->horizontalHeader();
        const QRect delHeader(header->sectionViewportPosition(last), 0, header->sectionSize(last), header->height());
        QCOMPARE(table->model->headerData(last, Qt::Horizontal).toString(), QStringLiteral("Del"));
        // Sideways, that is: the panel scrolls up and down through its tables.
        const int left = header->viewport()->mapTo(ioScroll->viewport(), delHeader.topLeft()).x();
        QVERIFY2(left >= 0 && left + delHeader.width() <= ioScroll->viewport()->width(),
                 qPrintable(table->title + QStringLiteral(": \"Del\" is out of view")));
        // The "+" of the last row is in the same column.
        const QModelIndex plus = table->model->index(table->model->rowCount() - 1, last);
        QCOMPARE(plus.data().toString(), QStringLiteral("+"));
        QCOMPARE(table->view->visualRect(plus).left(), delHeader.left());
    }
    QVERIFY(freeTables >= 4);
    QCOMPARE(ioScroll->horizontalScrollBar()->maximum(), 0);

    // The tree shows its names whole at the large size and keeps them
    // readable (each category's name whole) at the small one.
    QVERIFY(treeNamesWhole(gui()->mapDataView, wide ? AllNames : CategoryNames));

    // The assignment labels are whole at the large size: the panel scrolls
    // sideways rather than cut them, and its first column is in view whole.
    QScrollArea *assignScroll = gui()->driverIoDataScroll;
    if (wide) {
        QGroupBox *inputs = gui()->driverIoDataWidget->inputsBox;
        const int inputsRight = inputs->mapTo(assignScroll->viewport(), QPoint(inputs->width(), 0)).x();
        QVERIFY2(inputsRight <= assignScroll->viewport()->width(),
                 qPrintable(QStringLiteral("inputs end at %1 of %2").arg(inputsRight).arg(assignScroll->viewport()->width())));
        for (QLabel *label : gui()->driverIoDataWidget->findChildren<QLabel *>()) {
            if (!label->isVisible())
                continue;
            QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(label->text()));
        }
    }
    // At the large size, every assignment label is in view whole without
    // scrolling sideways: its text fits its width, and its width lies inside
    // the panel. (On the laptop screen the panel may scroll sideways.)
    if (wide) {
        QCOMPARE(assignScroll->horizontalScrollBar()->maximum(), 0);
        int labels = 0;
        for (QLabel *label : gui()->driverIoDataWidget->findChildren<QLabel *>()) {
            if (!label->isVisibleTo(gui()->driverIoDataWidget) || label->text().isEmpty())
                continue;
            ++labels;
            const int left = label->mapTo(assignScroll->viewport(), QPoint(0, 0)).x();
            const int textWidth = label->fontMetrics().horizontalAdvance(label->text());
            QVERIFY2(textWidth <= label->width(), qPrintable(QStringLiteral("\"%1\": %2 px of text in %3 px")
                                                                 .arg(label->text())
                                                                 .arg(textWidth)
                                                                 .arg(label->width())));
            QVERIFY2(left >= 0 && left + label->width() <= assignScroll->viewport()->width(),
                     qPrintable(QStringLiteral("\"%1\" lies at %2..%3 of a panel %4 wide")
                                    .arg(label->text())
                                    .arg(left)
                                    .arg(left + label->width())
                                    .arg(assignScroll->viewport()->width())));
        }
        QVERIFY(labels > 20);
    }
    // At both sizes, no assignment is squeezed: its label stands whole above
    // its picker.
    DriverIoDataWidget *assignments = gui()->driverIoDataWidget;
    QList<QWidget *> rows;
    for (DriverInputWidget *w : assignments->inputWidgets)
        rows << w;
    for (DriverOutputWidget *w : assignments->outputWidgets)
        rows << w;
    QVERIFY(!rows.isEmpty());
    for (QWidget *row : rows)
        QVERIFY2(row->height() >= row->minimumSizeHint().height(),
                 qPrintable(QStringLiteral("%1: %2 px high of %3")
                                .arg(row->findChild<QLabel *>()->text())
                                .arg(row->height())
                                .arg(row->minimumSizeHint().height())));
}

void TestLayout::generalSettingsFitTheScreen()
{
    gui()->generalSettingsAction->trigger();
    QScrollArea *window = gui()->generalConfWidgetScroll;
    QVERIFY(QTest::qWaitForWindowExposed(window, WaitBound::ms()));
    QTest::qWait(300);
    QVERIFY(shot(QStringLiteral("general-settings.png")));

    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QVERIFY2(screen.contains(window->frameGeometry()),
             qPrintable(QStringLiteral("window %1,%2 %3x%4 on a screen of %5x%6")
                            .arg(window->frameGeometry().x())
                            .arg(window->frameGeometry().y())
                            .arg(window->frameGeometry().width())
                            .arg(window->frameGeometry().height())
                            .arg(screen.width())
                            .arg(screen.height())));
    // Every column is reachable: either it is in view or the window scrolls
    // sideways to it; nothing is drawn beyond the window's content.
    GeneralConfWidget *content = gui()->generalConfWidget;
    QVERIFY(content->width() >= content->minimumSizeHint().width());
    for (QGroupBox *box : content->findChildren<QGroupBox *>()) {
        if (!box->isVisible())
            continue;
        const QRect inContent(box->mapTo(content, QPoint(0, 0)), box->size());
        QVERIFY2(content->rect().contains(inContent), qPrintable(box->title()));
        for (QWidget *child : box->findChildren<QWidget *>()) {
            if (!child->isVisible() || child->parentWidget() != box)
                continue;
            QVERIFY2(child->width() >= child->minimumSizeHint().width(), qPrintable(box->title()));
        }
    }
    // Where the screen has the room, every column is in view at once.
    if (content->minimumSizeHint().width() + 40 <= screen.width())
        QCOMPARE(window->horizontalScrollBar()->maximum(), 0);
    // The window is not fixed: a smaller screen or a user can resize it.
    QVERIFY(window->minimumWidth() < window->maximumWidth());
    QVERIFY(window->minimumHeight() < window->maximumHeight());
}

void TestLayout::mapsKeepRowsWhenTheAreaIsFull()
{
    gui()->showLoggerAction->trigger();
    QVERIFY(gui()->loggerView->isVisible());
    const QList<MapDockWidget *> docks = mapsWithRows(5);
    QVERIFY(docks.size() >= 5);
    for (int i = 0; i < 5; ++i) {
        openMap(docks.at(i));
        QTest::qWait(50);
    }
    QTest::qWait(400);
    QVERIFY(shot(QStringLiteral("five-maps-and-logger.png")));

    // Every open map that is in view shows at least three rows of cells
    // below its header; the others wait in tabs, one click away.
    int inView = 0;
    for (int i = 0; i < 5; ++i) {
        MapDockWidget *dock = docks.at(i);
        QVERIFY(dock->viewOpen);
        MapView *view = dock->mapWidget->mapView;
        if (!view->isVisible()) {
            QVERIFY2(!dock->isClosed() && dock->dockAreaWidget() && dock->dockAreaWidget()->isVisible(),
                     qPrintable(dock->windowTitle()));
            QVERIFY2(dock->dockAreaWidget()->dockWidgetsCount() > 1, qPrintable(dock->windowTitle()));
            continue;
        }
        ++inView;
        // What is on screen of the table: a dock scrolls a squeezed map.
        const int cellsHeight = view->viewport()->visibleRegion().boundingRect().height() - view->rowHeight(0);
        QVERIFY2(cellsHeight >= 3 * view->rowHeight(1),
                 qPrintable(QStringLiteral("%1: %2 px for cells").arg(dock->windowTitle()).arg(cellsHeight)));
    }
    QVERIFY(inView >= 1);
    QCOMPARE(gui()->mapDataWidget->getVisibleMapIds().size(), inView);
}

void TestLayout::darkStyleMarksReadClearly()
{
    // Check boxes where the user meets them most: the tree of maps and the
    // on/off cells of the IO tables.
    MapDataView *tree = gui()->mapDataView;
    MapDataModel *model = gui()->mapDataWidget->model;
    tree->collapseAll();
    QTest::qWait(200);
    const QList<MapDockWidget *> docks = mapsWithRows(1);
    QVERIFY(!docks.isEmpty());
    MapDockWidget *dock = docks.first();
    const QString code = app()->mapDataObject()->map(dock->mapWidget->mapId)->desc()->mapCategory;
    const QModelIndex category = model->getCategoryIndex(code);
    tree->expand(category);
    const QModelIndex mapRow = model->index(model->docksOf(code).indexOf(dock), 0, category);
    QVERIFY(mapRow.isValid());
    QTest::qWait(200);

    // The indicator stands at the start of the item, as high as the row.
    auto indicatorOf = [tree](const QModelIndex &index) {
        const QRect r = tree->visualRect(index);
        return QRect(r.left(), r.top(), r.height() + 2, r.height());
    };
    auto pageOf = [tree](const QImage &image, const QModelIndex &index) {
        return image.pixel(tree->viewport()->width() - 3, tree->visualRect(index).center().y());
    };
    QImage image = tree->viewport()->grab().toImage();
    image.save(artifactOf(QStringLiteral("tree-unchecked.png")));
    const double unchecked = strongestContrast(image, indicatorOf(mapRow), pageOf(image, mapRow));
    QVERIFY2(unchecked >= 3.0, qPrintable(QStringLiteral("unchecked box in the tree: contrast %1").arg(unchecked)));

    openMap(dock);
    QTest::qWait(200);
    image = tree->viewport()->grab().toImage();
    image.save(artifactOf(QStringLiteral("tree-checked.png")));
    // Inside the checked box, the mark stands out from the box's fill.
    const QRect inner = indicatorOf(mapRow).adjusted(4, 4, -4, -4);
    double mark = 1.0;
    for (int y = inner.top(); y <= inner.bottom(); ++y)
        for (int x = inner.left(); x <= inner.right(); ++x)
            mark = std::max(mark, strongestContrast(image, inner, image.pixel(x, y)));
    QVERIFY2(mark >= 3.0, qPrintable(QStringLiteral("check mark in the tree: contrast %1").arg(mark)));
    // The category of the open map reads "partly": that too stands out.
    const double partly = strongestContrast(image, indicatorOf(category), pageOf(image, category));
    QVERIFY2(partly >= 3.0, qPrintable(QStringLiteral("partly checked category: contrast %1").arg(partly)));

    gui()->showIoConfAction->trigger();
    QTest::qWait(300);
    IoWidget *withCheck = nullptr;
    int checkColumn = -1;
    for (IoWidget *table : gui()->ioData->ioWidgets) {
        if (!table->isVisible() || table->model->rowCount() == 0 || withCheck)
            continue;
        for (int c = 0; c < table->model->columnCount(); ++c)
            if (table->model->flags(table->model->index(0, c)) & Qt::ItemIsUserCheckable) {
                withCheck = table;
                checkColumn = c;
                break;
            }
    }
    QVERIFY(withCheck);
    gui()->ioDataScroll->ensureWidgetVisible(withCheck);
    QTest::qWait(200);
    const QModelIndex cell = withCheck->model->index(0, checkColumn);
    withCheck->view->scrollTo(cell);
    QTest::qWait(100);
    image = withCheck->view->viewport()->grab().toImage();
    image.save(artifactOf(QStringLiteral("io-table-check.png")));
    const QRect cellRect = withCheck->view->visualRect(cell);
    const QRect box(cellRect.left(), cellRect.top(), cellRect.height() + 4, cellRect.height());
    const double inTable = strongestContrast(image, box.adjusted(1, 1, -1, -1),
                                             image.pixel(cellRect.left() + 2, cellRect.top() + 2));
    QVERIFY2(inTable >= 3.0, qPrintable(QStringLiteral("check box in \"%1\": contrast %2")
                                            .arg(withCheck->title)
                                            .arg(inTable)));

    // Spin-box arrows are arrows: the marked rows of the up arrow widen
    // downwards, those of the down arrow narrow, and they stand out.
    gui()->generalSettingsAction->trigger();
    QScrollArea *window = gui()->generalConfWidgetScroll;
    QVERIFY(QTest::qWaitForWindowExposed(window, WaitBound::ms()));
    QSpinBox *spin = nullptr;
    for (QSpinBox *s : gui()->generalConfWidget->findChildren<QSpinBox *>())
        if (!spin && s->isEnabled() && s->maximum() > s->minimum() + 1)
            spin = s;
    QVERIFY(spin);
    spin->setValue((spin->minimum() + spin->maximum()) / 2);
    window->ensureWidgetVisible(spin);
    QTest::qWait(200);
    const QImage spinImage = spin->grab().toImage();
    spinImage.save(artifactOf(QStringLiteral("spinbox.png")));
    QStyleOptionSpinBox spinOption;
    spinOption.initFrom(spin);
    spinOption.subControls = QStyle::SC_All;
    spinOption.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
    spinOption.buttonSymbols = spin->buttonSymbols();
    spinOption.frame = spin->hasFrame();
    const QRect up = spin->style()->subControlRect(QStyle::CC_SpinBox, &spinOption, QStyle::SC_SpinBoxUp, spin);
    const QRect down = spin->style()->subControlRect(QStyle::CC_SpinBox, &spinOption, QStyle::SC_SpinBoxDown, spin);
    QVERIFY(up.isValid() && down.isValid());
    for (const auto &[rect, widening] : {std::make_pair(up, true), std::make_pair(down, false)}) {
        const QRect inside = rect.adjusted(2, 1, -2, -1);
        const QRgb buttonFill = spinImage.pixel(inside.left() + 1, inside.top() + 1);
        const QList<int> rows = inkRows(spinImage, inside.adjusted(1, 1, -1, -1), buttonFill);
        QVERIFY2(rows.size() >= 3, qPrintable(QStringLiteral("%1 marked rows").arg(rows.size())));
        const int first = rows.first(), last = rows.last();
        QVERIFY2(widening ? last >= first + 2 : first >= last + 2,
                 qPrintable(QStringLiteral("%1 arrow rows %2 .. %3")
                                .arg(widening ? QStringLiteral("up") : QStringLiteral("down"))
                                .arg(first)
                                .arg(last)));
    }
}

// Start-up builds the main window only: the windows and panels the user has
// not opened yet come when first shown, and come whole.
void TestLayout::windowsNotOpenedAreBuiltOnFirstShow()
{
    suite.stop();
    QVERIFY(suite.start(QString(), MainWindowFixture::AsTheProgram));
    gui()->setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
    QVERIFY(!gui()->statusBarWidget);
    QVERIFY(!gui()->generalConfWidgetScroll);
    QVERIFY(!gui()->generalConfWidget);
    QVERIFY(!gui()->driverIoDataWidget->inputsBox);
    QVERIFY(!gui()->generalSettingsAction->isEnabled());

    // The first gearbox brings the status bar, the assignment boxes and the
    // general settings window (hidden until asked for).
    QVERIFY(suite.selectGearbox(QStringLiteral("DCT GS7")));
    gui()->showMainArea();
    QTRY_VERIFY(gui()->statusBarWidget && gui()->statusBarWidget->isVisible());
    QCOMPARE(gui()->statusBar(), gui()->statusBarWidget);
    QCOMPARE(gui()->statusBarWidget->statusLabels.value(DWS_Gearbox)->text(), QStringLiteral("Gearbox: DCT GS7"));
    QVERIFY(gui()->driverIoDataWidget->inputsBox);
    QVERIFY(gui()->generalConfWidgetScroll);
    QVERIFY(gui()->generalConfWidgetScroll->isHidden());
    gui()->showIoAssignmentAction->trigger();
    gui()->generalSettingsAction->trigger();
    QVERIFY(QTest::qWaitForWindowExposed(gui()->generalConfWidgetScroll, WaitBound::ms()));
    QCOMPARE(gui()->generalConfWidgetScroll->widget(), gui()->generalConfWidget);
    QVERIFY(gui()->generalConfWidget->isVisible());

    // The message popup and its window are built, hidden, once the window
    // is up: the first message (a first Connect's) does not wait for them.
    QTRY_VERIFY_WITH_TIMEOUT(gui()->popupWindow, WaitBound::ms());
    QTRY_VERIFY_WITH_TIMEOUT(gui()->popupWindow->testAttribute(Qt::WA_WState_Created), WaitBound::ms());
    QVERIFY(gui()->popupWindow->isHidden());
    gui()->uploadFailed(QStringLiteral("first message"));
    QTRY_VERIFY(gui()->popupWindow->isVisible());
    QVERIFY(gui()->popupWindow->label->text().contains(QStringLiteral("first message")));
    QTest::qWait(200);
    QVERIFY(shot(QStringLiteral("first-show.png")));
}

// Every open map that is in view shows at least three rows of cells below
// its header (the others wait in tabs).
bool TestLayout::openMapsInViewReadable(QString *why) const
{
    int inView = 0;
    for (MapDockWidget *dock : gui()->mapDataWidget->mapDocks) {
        MapView *view = dock->mapWidget->mapView;
        if (!dock->viewOpen || !view->isVisible())
            continue;
        ++inView;
        const int cellsHeight = view->viewport()->visibleRegion().boundingRect().height() - view->rowHeight(0);
        if (cellsHeight < 3 * view->rowHeight(1) && view->model()->rowCount() > 3) {
            if (why)
                *why = QStringLiteral("%1: %2 px for cells").arg(dock->windowTitle()).arg(cellsHeight);
            return false;
        }
    }
    if (why && inView == 0)
        *why = QStringLiteral("no map in view");
    return inView > 0;
}

// The main window, its status bar included, lies within the screen.
bool TestLayout::windowFitsTheScreen(QString *why) const
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect window = gui()->frameGeometry();
    const QRect status(gui()->statusBar()->mapToGlobal(QPoint(0, 0)), gui()->statusBar()->size());
    if (why)
        *why = QStringLiteral("window %1,%2 %3x%4, status bar down to %5, on a screen of %6x%7")
                   .arg(window.x())
                   .arg(window.y())
                   .arg(window.width())
                   .arg(window.height())
                   .arg(status.bottom())
                   .arg(screen.width())
                   .arg(screen.height());
    return screen.contains(window) && gui()->statusBar()->isVisible() && screen.contains(status);
}

// "Select all" in the tree's menu opens every map at once: the maps that
// do not fit wait in tabs, and the window with its status bar stays on the
// screen.
void TestLayout::selectAllKeepsTheWindowOnTheScreen()
{
    QString why;
    QVERIFY2(windowFitsTheScreen(&why), qPrintable(why));
    MapDataView *tree = gui()->mapDataView;
    QVERIFY(chooseContextMenuEntry(tree->viewport(), tree->viewport()->rect().center(), QStringLiteral("Select all")));

    const QList<MapDockWidget *> docks = gui()->mapDataWidget->mapDocks.values();
    QVERIFY(docks.size() > 20);
    for (MapDockWidget *dock : docks)
        QVERIFY2(dock->viewOpen, qPrintable(dock->windowTitle()));
    QTRY_VERIFY2_WITH_TIMEOUT(openMapsInViewReadable(&why), qPrintable(why), 30000);
    QVERIFY(shot(QStringLiteral("select-all.png")));
    QVERIFY2(windowFitsTheScreen(&why), qPrintable(why));
    // The maps not in view are a tab away.
    for (MapDockWidget *dock : docks) {
        if (dock->mapWidget->isVisible())
            continue;
        QVERIFY2(dock->dockAreaWidget() && dock->dockAreaWidget()->isVisible()
                     && dock->dockAreaWidget()->dockWidgetsCount() > 1,
                 qPrintable(dock->windowTitle()));
    }
}

void TestLayout::toolWindowsOpenWithTheirFrameOnTheScreen_data()
{
    QTest::addColumn<QString>("window");
    QTest::newRow("IO summary") << QStringLiteral("io-summary");
    QTest::newRow("general settings") << QStringLiteral("general-settings");
    QTest::newRow("live data") << QStringLiteral("live-data");
    QTest::newRow("about") << QStringLiteral("about");
}

// Under a window manager that frames windows as a desktop does, each tool
// window opens with its title bar and borders on the screen.
void TestLayout::toolWindowsOpenWithTheirFrameOnTheScreen()
{
    QFETCH(QString, window);
    WindowManager wm;
    QString why;
    QVERIFY2(wm.start(&why), qPrintable(why));
    QWidget *shown = nullptr;
    if (window == QLatin1String("io-summary")) {
        gui()->ioSummaryAction->trigger();
        shown = app()->ioSummary();
    } else if (window == QLatin1String("general-settings")) {
        gui()->generalSettingsAction->trigger();
        shown = gui()->generalConfWidgetScroll;
    } else if (window == QLatin1String("live-data")) {
        gui()->liveDataAction->trigger();
        shown = gui()->liveDataWidget;
    } else {
        gui()->aboutAction->trigger();
        shown = gui()->aboutDialog;
    }
    QVERIFY(shown);
    QVERIFY(QTest::qWaitForWindowExposed(shown, WaitBound::ms()));
    // The frame is known once the window manager has put the window in it.
    QTRY_VERIFY_WITH_TIMEOUT(shown->frameGeometry().top() < shown->geometry().top(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(wm.frameTop(shown) > 0, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(shown->geometry().top() - shown->frameGeometry().top(), wm.frameTop(shown), 30000);
    QVERIFY(shot(QStringLiteral("framed-%1.png").arg(window)));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect frame = shown->frameGeometry();
    QVERIFY2(screen.contains(frame), qPrintable(QStringLiteral("frame %1,%2 %3x%4 on a screen of %5x%6")
                                                    .arg(frame.x())
                                                    .arg(frame.y())
                                                    .arg(frame.width())
                                                    .arg(frame.height())
                                                    .arg(screen.width())
                                                    .arg(screen.height())));
    shown->hide();
}

// Ten maps open: each tab names its map whole.
void TestLayout::tenMapsShowTheirWholeNames()
{
    const QList<MapDockWidget *> docks = mapsWithRows(1);
    QVERIFY(docks.size() >= 10);
    for (int i = 0; i < 10; ++i) {
        openMap(docks.at(i));
        QTest::qWait(20);
    }
    QString why;
    QTRY_VERIFY2_WITH_TIMEOUT(openMapsInViewReadable(&why), qPrintable(why), 20000);
    // Each tab in view names its map whole, not cut off by its edge either.
    int tabs = 0;
    auto tabsWhole = [&] {
        tabs = 0;
        for (int i = 0; i < 10; ++i) {
            ads::CDockWidgetTab *tab = docks.at(i)->tabWidget();
            if (!tab->isVisible())
                continue;
            ++tabs;
            QLabel *label = tab->findChild<QLabel *>();
            if (!label || tab->isTitleElided() || label->width() < label->fontMetrics().horizontalAdvance(label->text())) {
                why = QStringLiteral("\"%1\" in %2 px").arg(docks.at(i)->windowTitle()).arg(label ? label->width() : 0);
                return false;
            }
        }
        return true;
    };
    QTRY_VERIFY2_WITH_TIMEOUT(tabsWhole(), qPrintable(why), 30000);
    QVERIFY(tabs >= 2);
    QVERIFY(shot(QStringLiteral("ten-maps.png")));
}

// The assignment picker, open, shows each entry whole: the one it holds and
// those of its list.
void TestLayout::assignmentPickerShowsWholeEntries()
{
    gui()->showIoAssignmentAction->trigger();
    gui()->showIoConfAction->trigger();
    DriverIoDataWidget *panel = gui()->driverIoDataWidget;
    QVERIFY(!panel->inputWidgets.isEmpty());
    DriverInputWidget *row = panel->inputWidgets.first();
    QListView *view = row->view;
    QTRY_VERIFY((gui()->driverIoDataScroll->ensureWidgetVisible(view), view->visibleRegion().boundingRect().height()
                 >= view->height()));
    const QModelIndex cell = view->model()->index(0, 0);
    auto openPicker = [&]() -> QComboBox * {
        view->setCurrentIndex(cell);
        view->edit(cell);
        QComboBox *picker = nullptr;
        if (!QTest::qWaitFor([&] { return (picker = view->findChild<QComboBox *>()) && picker->view()->isVisible(); },
                             WaitBound::ms(10000)))
            return nullptr;
        return picker;
    };
    // The picker holds an input, as after the user chose one.
    QComboBox *picker = openPicker();
    QVERIFY(picker);
    int named = -1;
    for (int r = 0; r < picker->count() && named < 0; ++r)
        if (picker->itemData(r, Qt::UserRole).toInt() > 0)
            named = r;
    QVERIFY(named > 0);
    const QString entry = picker->itemText(named);
    QVERIFY(view->model()->setData(cell, picker->itemData(named, Qt::UserRole), Qt::EditRole));
    picker->hidePopup();
    view->closePersistentEditor(cell);
    QTRY_VERIFY(!view->findChild<QComboBox *>() || !view->findChild<QComboBox *>()->isVisible());
    QTRY_COMPARE(cell.data().toString(), entry.section(QLatin1Char('_'), 1).section(QStringLiteral(" :"), 0, 0));

    picker = openPicker();
    QVERIFY(picker);
    QCOMPARE(picker->currentText(), entry);
    QTest::qWait(200);
    QVERIFY(shot(QStringLiteral("assignment-picker.png")));
    picker->grab().save(artifactOf(QStringLiteral("assignment-picker-editor.png")));

    // The entry it holds stands whole in the picker: as high and as wide as
    // the picker needs to show it.
    QVERIFY2(picker->height() >= picker->minimumSizeHint().height(),
             qPrintable(QStringLiteral("%1 px high of %2").arg(picker->height()).arg(picker->minimumSizeHint().height())));
    QStyleOptionComboBox option;
    option.initFrom(picker);
    option.currentText = picker->currentText();
    const QRect text = picker->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, picker);
    QVERIFY2(text.width() >= picker->fontMetrics().horizontalAdvance(entry),
             qPrintable(QStringLiteral("\"%1\" in %2 px").arg(entry).arg(text.width())));
    // So does every entry of its list.
    QAbstractItemView *list = picker->view();
    for (int r = 0; r < picker->count(); ++r) {
        const QModelIndex index = picker->model()->index(r, 0);
        const QString label = index.data().toString();
        const QRect rect = list->visualRect(index);
        QVERIFY2(rect.width() >= list->fontMetrics().horizontalAdvance(label) + 8
                     && rect.height() >= list->fontMetrics().height(),
                 qPrintable(QStringLiteral("\"%1\" in %2x%3").arg(label).arg(rect.width()).arg(rect.height())));
    }
    picker->hidePopup();
}

// The gearbox chooser is wide enough for its title and its warning to be read.
void TestLayout::gearboxChooserShowsItsTitle()
{
    WindowManager wm;
    QInputDialog *chooser = nullptr;
    int width = 0;
    int titleHeight = 0;
    QString title;
    QTimer user;
    user.setInterval(10);
    connect(&user, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible() || chooser)
            return;
        chooser = dialog;
        QTest::qWait(200);
        width = dialog->frameGeometry().width();
        titleHeight = wm.frameTop(dialog);
        title = dialog->windowTitle();
        shot(QStringLiteral("gearbox-chooser.png"));
        dialog->reject();
    });
    user.start();
    QString why;
    QVERIFY2(wm.start(&why), qPrintable(why));
    gui()->deviceModeAction->trigger();
    QTRY_VERIFY(chooser);
    user.stop();
    QVERIFY(title.contains(QStringLiteral("All unsaved data will be lost")));
    QVERIFY(titleHeight > 0);
    // A title bar's text as a desktop sets it (bold), beside its icon and its
    // three buttons.
    QFont titleFont = QApplication::font();
    titleFont.setBold(true);
    const int needed = QFontMetrics(titleFont).horizontalAdvance(title) + 4 * titleHeight;
    QVERIFY2(width >= needed, qPrintable(QStringLiteral("%1 px wide, the title needs %2").arg(width).arg(needed)));
}

// Right-click on the first plot, as a user opens the plot's menu.
bool TestLayout::choosePlotMenuEntry(const QString &entry)
{
    LoggerView *view = gui()->loggerView;
    if (view->axisRects.isEmpty())
        return false;
    // Where the plots are as drawn now: the user clicks what is painted.
    view->replot();
    return chooseContextMenuEntry(view, view->axisRects.first()->outerRect().center(), entry);
}

void TestLayout::tenPlotsKeepTheWindowOnTheScreen_data()
{
    QTest::addColumn<bool>("maps");
    QTest::newRow("maps shown") << true;
    QTest::newRow("maps hidden") << false;
}

// Ten live plots on the desktop's screen: the main window (maximised, as
// the program opens it) stays within the screen with its status bar, every
// plot keeps a height it can be read at and can be brought into view, and
// the window is as before once the plots are removed, the maps (or the main
// area) with the height the plots took.
void TestLayout::tenPlotsKeepTheWindowOnTheScreen()
{
    QFETCH(bool, maps);
    WindowManager wm;
    QString why;
    QVERIFY2(wm.start(&why), qPrintable(why));
    if (!maps) {
        gui()->showMapsAction->trigger();
        QVERIFY(!gui()->mapsArea->isVisible());
    }
    QVERIFY(!gui()->loggerView->isVisible());
    gui()->showLoggerAction->trigger();
    QTRY_VERIFY(gui()->loggerView->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(gui()->loggerView->height() > 0, 30000);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The window manager has taken the window: maximised, it fills the screen.
    QTRY_COMPARE_WITH_TIMEOUT(gui()->frameGeometry(), screen, 30000);
    QTRY_VERIFY2_WITH_TIMEOUT(windowFitsTheScreen(&why), qPrintable(why), 30000);
    const QRect before = gui()->frameGeometry();
    QWidget *mainArea = gui()->mainArea;
    // Measured once the plot's pane has taken its share.
    QTRY_VERIFY_WITH_TIMEOUT(gui()->loggerScroll->height() >= gui()->loggerView->minimumHeight() && mainArea->height() > 0,
                             30000);
    const int mainHeight = mainArea->height();
    const int mapsHeight = gui()->mapsArea->height();

    LoggerView *view = gui()->loggerView;
    for (int i = 0; i < 9; ++i)
        QVERIFY(choosePlotMenuEntry(QStringLiteral("Add plot")));
    QCOMPARE(view->axisRects.size(), 10);
    // Once laid out, every plot has a height it can be read at (a window
    // that grows for them has grown by then).
    const int readable = 40;
    auto plotsReadable = [&] {
        for (AxisRect *rect : qAsConst(view->axisRects)) {
            if (rect->rect().height() < readable || !view->rect().contains(rect->outerRect())) {
                why = QStringLiteral("a plot %1 px high at %2..%3 of a view %4 px high")
                          .arg(rect->rect().height())
                          .arg(rect->outerRect().top())
                          .arg(rect->outerRect().bottom())
                          .arg(view->height());
                return false;
            }
        }
        return true;
    };
    QTRY_VERIFY2_WITH_TIMEOUT(plotsReadable(), qPrintable(why), 30000);
    QVERIFY(shot(QStringLiteral("ten-plots-%1.png").arg(maps ? QStringLiteral("maps") : QStringLiteral("no-maps"))));
    QVERIFY2(windowFitsTheScreen(&why), qPrintable(why));
    QCOMPARE(gui()->frameGeometry(), before);
    // What the pane shows of the plots lies on the screen, and it brings
    // the last plot into view.
    QScrollArea *pane = nullptr;
    for (QWidget *w = view->parentWidget(); w && !pane; w = w->parentWidget())
        pane = qobject_cast<QScrollArea *>(w);
    QVERIFY2(pane, "the plots cannot be scrolled to");
    const QRect shown = view->visibleRegion().boundingRect();
    QVERIFY2(screen.contains(QRect(view->mapToGlobal(shown.topLeft()), shown.size())),
             "the plots are shown past the screen");
    const QRect last = view->axisRects.last()->outerRect();
    pane->verticalScrollBar()->setValue(pane->verticalScrollBar()->maximum());
    QTRY_VERIFY2_WITH_TIMEOUT(view->visibleRegion().boundingRect().contains(last),
                              qPrintable(QStringLiteral("the last plot at %1..%2, shown %3..%4")
                                             .arg(last.top())
                                             .arg(last.bottom())
                                             .arg(view->visibleRegion().boundingRect().top())
                                             .arg(view->visibleRegion().boundingRect().bottom())),
                              30000);
    QTest::qWait(200);
    QVERIFY(shot(QStringLiteral("ten-plots-%1-last.png").arg(maps ? QStringLiteral("maps") : QStringLiteral("no-maps"))));
    pane->verticalScrollBar()->setValue(0);

    for (int i = 0; i < 9; ++i)
        QVERIFY(choosePlotMenuEntry(QStringLiteral("Remove plot")));
    QCOMPARE(view->axisRects.size(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(gui()->frameGeometry(), before, 30000);
    QVERIFY2(windowFitsTheScreen(&why), qPrintable(why));
    QTRY_COMPARE_WITH_TIMEOUT(mainArea->height(), mainHeight, 30000);
    if (maps)
        QCOMPARE(gui()->mapsArea->height(), mapsHeight);
    QVERIFY(shot(QStringLiteral("plots-removed-%1.png").arg(maps ? QStringLiteral("maps") : QStringLiteral("no-maps"))));
}

// The offline log viewer opens maximised; un-maximised, it has a size of
// its own and its frame, title bar included, on the screen, where the user
// can reach it to move, maximise or close the window.
void TestLayout::logViewerComesBackWithItsFrameOnTheScreen()
{
    const QString path = suite.home(QStringLiteral("short run.log"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QByteArray content = "#;timestamp;Speed;Pressure;\n^;0;0;\n";
        for (int n = 0; n < 40; ++n)
            content += QByteArray::number(n) + ';' + QByteArray::number(n * 37) + ';' + QByteArray::number(n * 3)
                       + ';' + QByteArray::number(400 - n) + ";\n";
        QVERIFY(file.write(content) == content.size());
    }
    WindowManager wm;
    QString why;
    QVERIFY2(wm.start(&why), qPrintable(why));
    QTimer user;
    user.setInterval(10);
    connect(&user, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        dialog->selectFile(path);
        static_cast<QDialog *>(dialog)->accept();
    });
    user.start();
    gui()->openLogAction->trigger();
    user.stop();
    QPointer<LogViewer> viewer = gui()->findChild<LogViewer *>();
    QVERIFY(viewer);
    QVERIFY(QTest::qWaitForWindowExposed(viewer, WaitBound::ms()));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // (The window manager is asked last: each question runs a program.)
    QTRY_VERIFY_WITH_TIMEOUT(viewer->isMaximized() && viewer->frameGeometry().top() < viewer->geometry().top()
                                 && wm.frameTop(viewer) > 0,
                             30000);
    QTRY_VERIFY_WITH_TIMEOUT(screen.contains(viewer->frameGeometry()), 30000);
    const QRect maximised = viewer->geometry();
    QVERIFY(shot(QStringLiteral("log-viewer-maximised.png")));

    // As the title bar's middle button does: the window manager gives the
    // window back the size and place it had before.
    viewer->showNormal();
    QTRY_VERIFY_WITH_TIMEOUT(!viewer->isMaximized() && viewer->geometry() != maximised
                                 && viewer->frameGeometry().top() < viewer->geometry().top(),
                             30000);
    QTRY_COMPARE_WITH_TIMEOUT(viewer->geometry().top() - viewer->frameGeometry().top(), wm.frameTop(viewer), 30000);
    auto frameOnScreen = [&] {
        const QRect frame = viewer->frameGeometry();
        why = QStringLiteral("frame %1,%2 %3x%4 on a screen of %5x%6")
                  .arg(frame.x())
                  .arg(frame.y())
                  .arg(frame.width())
                  .arg(frame.height())
                  .arg(screen.width())
                  .arg(screen.height());
        return screen.contains(frame);
    };
    QTRY_VERIFY2_WITH_TIMEOUT(frameOnScreen(), qPrintable(why), 30000);
    QVERIFY(shot(QStringLiteral("log-viewer-normal.png")));
    // A size of its own: smaller than the screen, large enough to read.
    QVERIFY2(viewer->frameGeometry().width() < screen.width() && viewer->frameGeometry().height() < screen.height(),
             qPrintable(why));
    QVERIFY2(viewer->width() >= screen.width() / 2 && viewer->height() >= screen.height() / 2, qPrintable(why));
    viewer->close();
    QTRY_VERIFY(!viewer);
}

// Once the main area shows, nothing holds the main window wider than a
// laptop's screen, whatever the screen it was opened on.
void TestLayout::mainWindowTakesALaptopScreen()
{
    const QSize laptop(1366, 768);
    // The least width falls once the main area's layout has run; a size
    // asked before then is held at the old least, so it is waited for.
    QTRY_VERIFY2_WITH_TIMEOUT(gui()->minimumWidth() <= laptop.width(),
                              qPrintable(QStringLiteral("the window is at least %1 px wide").arg(gui()->minimumWidth())),
                              30000);
    gui()->resize(laptop);
    QTRY_COMPARE_WITH_TIMEOUT(gui()->size(), laptop, 30000);
    QVERIFY(shot(QStringLiteral("laptop-size.png")));
}

QTEST_MAIN(TestLayout)
#include "tst_layout.moc"
