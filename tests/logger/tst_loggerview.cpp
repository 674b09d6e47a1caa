// The live plot and the offline log viewer in the real main window, run by the
// real application core, against the GCU simulator on a pseudo-terminal, as a
// user works them: channels chosen through the plot's menus and keys, a run
// plotted while it streams, then its log file opened and plotted offline with
// the same numbers. On an X server the screen is kept in "artifacts".

#include "MainWindowFixture.h"
#include "PlotTestUser.h"
#include "StatusMessages.h"

#include "app/ui/AppManager.h"
#include "dictionaries/IoUnitDictionary.h"
#include "gui/ui/FaultStatusWidget.h"
#include "gui/ui/FaultWindow.h"
#include "gui/ui/GUI.h"
#include "gui/ui/StatusBarWidget.h"
#include "io/Io.h"
#include "io/IoContainerExtender.h"
#include "logger/LogContainer.h"
#include "logger/Logger.h"
#include "logger/ui/AxisRect.h"
#include "logger/ui/ColorFactory.h"
#include "logger/ui/GraphContainer.h"
#include "logger/ui/LoggerView.h"
#include "logger/ui/LogViewer.h"
#include "logger/ui/PlotStyle.h"

#include <qcustomplot.h>

#include <QAction>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QSplitter>
#include <QTemporaryDir>

#include <cmath>

namespace {

QPoint sidePoint(QCPAxisRect *rect, QCPAxis::AxisType side)
{
    const QRect r = rect->rect();
    const int x = side == QCPAxis::atLeft ? r.left() + r.width() / 4 : r.right() - r.width() / 4;
    return QPoint(x, r.center().y());
}

// The log viewers on screen.
QList<LogViewer *> openViewers()
{
    QList<LogViewer *> out;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *v = qobject_cast<LogViewer *>(w))
            if (v->isVisible())
                out << v;
    return out;
}

} // namespace

class TestLoggerView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void liveRunThenOfflineViewerShowsSameNumbers();
    void plotsByMenuAndKeys();
    void channelMenuAndColours();
    void configurationLoadRebindsGraphs();
    void rebuildKeepsOnlyTheNewChannels_data();
    void rebuildKeepsOnlyTheNewChannels();
    void axisTitlesFitTheirPlots();
    void damagedAndCancelledOpenLog();
    void viewerDrawsEveryPointReadably();
    void viewerOfThousandsOfChannelsClosesAtOnce();
    void viewerOfManyUnitsKeepsThePlotWide();
    void gearboxChangeDuringRun();

private:
    GUI *gui() const { return suite.gui(); }
    LoggerView *view() const { return gui()->loggerView; }
    Logger *logger() const { return suite.app()->findChild<Logger *>(); }
    // A right click on a plot, which opens its context menu.
    void rightClick(const QPoint &at);
    void leftClick(const QPoint &at) { QTest::mouseClick(view(), Qt::LeftButton, {}, at); }
    QString entryOf(int channel) const
    {
        return QStringLiteral("%1 (CH%2)").arg(logger()->getLoggable(channel)->getLoggableAlias()).arg(channel);
    }
    QList<AxisRect *> plots() const { return view()->axisRects.values(); }

    MainWindowFixture suite;
    PlotTestUser *user = nullptr;
};

void TestLoggerView::initTestCase()
{
    // The suite's own dark style, as the program applies it.
    QVERIFY(suite.prepare(MainWindowFixture::ProgramLook));
}

void TestLoggerView::init()
{
    QDir(suite.home(QStringLiteral("Documents/ROD UDAVIZ data"))).removeRecursively();
    QVERIFY(suite.startSimulator());
    user = new PlotTestUser();
    QVERIFY(suite.start(QStringLiteral("DCT GS7")));
    QVERIFY(logger());
    gui()->showMainArea();
    gui()->resize(1500, 950);
    gui()->show();
    QVERIFY(QTest::qWaitForWindowExposed(gui(), WaitBound::ms()));
    gui()->showLoggerAction->trigger();
    QVERIFY(view()->isVisible());
    // Give the plot's pane most of the window, as a user drags the splitter.
    QWidget *pane = view();
    while (pane->parentWidget() && !qobject_cast<QSplitter *>(pane->parentWidget()))
        pane = pane->parentWidget();
    if (auto *splitter = qobject_cast<QSplitter *>(pane->parentWidget())) {
        QList<int> sizes = splitter->sizes();
        for (int i = 0; i < sizes.size(); ++i)
            sizes[i] = splitter->widget(i) == pane ? 650 : 150;
        splitter->setSizes(sizes);
    }
    view()->replot();
}

void TestLoggerView::cleanup()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<LogViewer *>(w))
            w->close();
    suite.stop();
    delete user;
    user = nullptr;
}

void TestLoggerView::rightClick(const QPoint &at)
{
    const int before = user->menusSeen.size();
    QTest::mouseClick(view(), Qt::RightButton, {}, at);
    if (user->menusSeen.size() == before) {
        // The platform sends no context menu request for a synthetic click.
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, view()->mapToGlobal(at));
        QApplication::sendEvent(view(), &event);
    }
}

void TestLoggerView::liveRunThenOfflineViewerShowsSameNumbers()
{
    Logger *log = logger();
    IoContainerExtender *ios = suite.app()->ioContainerObject();
    QVERIFY(ios->getLoggables().size() >= 3);
    // The simulator sends every third value of an answer negative (from the
    // second on) and every third a million and more (from the third on).
    const QList<int> channels = log->getLoggables().keys();
    const int negative = channels.at(1);
    const int io = channels.at(4);
    const int millions = channels.at(5);
    QVERIFY(io >= 5);
    // Unscaled, so that the million shows as it is.
    auto *millionsIo = dynamic_cast<Io *>(log->getLoggable(millions));
    QVERIFY(millionsIo);
    millionsIo->function_clearAll();
    millionsIo->setAlias(QStringLiteral("Counter"));

    // Plot 1: CPU load left, the negative channel right, through the menu;
    // plot 2: the millions left (key X after a click), an IO right (key V,
    // the entry typed into the search field).
    AxisRect *first = plots().first();
    user->menuAnswers << QStringLiteral("Select channel") << entryOf(0);
    rightClick(sidePoint(first, QCPAxis::atLeft));
    user->menuAnswers << QStringLiteral("Select channel") << entryOf(negative);
    rightClick(sidePoint(first, QCPAxis::atRight));
    user->menuAnswers << QStringLiteral("Add plot");
    rightClick(sidePoint(first, QCPAxis::atLeft));
    QCOMPARE(plots().size(), 2);
    view()->replot();
    AxisRect *second = plots().at(1);
    leftClick(sidePoint(second, QCPAxis::atLeft));
    QCOMPARE(view()->pressedAxisRect(), second);
    user->menuAnswers << entryOf(millions);
    QTest::keyClick(view(), Qt::Key_X);
    user->menuAnswers << QStringLiteral("type:") + entryOf(io);
    QTest::keyClick(view(), Qt::Key_V);
    QVERIFY2(user->missing.isEmpty(), qPrintable(user->missing.join(QLatin1Char(','))));
    QVERIFY(user->menuAnswers.isEmpty());

    struct Shown {
        int channel;
        QCPGraph *graph;
    };
    const QList<Shown> shown{{0, view()->graphAtSide(first, QCPAxis::atLeft)},
                             {negative, view()->graphAtSide(first, QCPAxis::atRight)},
                             {millions, view()->graphAtSide(second, QCPAxis::atLeft)},
                             {io, view()->graphAtSide(second, QCPAxis::atRight)}};
    for (const Shown &s : shown) {
        QVERIFY(s.graph);
        // The graph draws the logger's own samples.
        QCOMPARE(s.graph->data().data(), log->getLoggable(s.channel)->samples.data());
        QCOMPARE(s.graph->valueAxis()->label(), log->getLoggable(s.channel)->getLoggableDescription());
    }

    QVERIFY(connectFromDeviceMenu(gui()));
    gui()->startLoggerAction->trigger();
    QVERIFY(gui()->startLoggerAction->isChecked());
    QTRY_VERIFY_WITH_TIMEOUT(log->getLoggable(0)->samples->size() >= 40, 30000);

    // While running the window follows the newest sample: it keeps its span,
    // the newest sample 3 % of it from the right edge; every plot shows the
    // same time.
    QCPRange range = first->axis(QCPAxis::atBottom)->range();
    const double newest = (log->getLoggable(0)->samples->constEnd() - 1)->key;
    QVERIFY2(qAbs(range.size() - 371) < 0.01, qPrintable(QString::number(range.size())));
    QVERIFY(range.upper >= newest + 0.03 * range.size() - 0.01);
    QCOMPARE(second->axis(QCPAxis::atBottom)->range(), range);
    for (const Shown &s : shown)
        QVERIFY(s.graph->dataCount() >= 40);
    // Zoomed in as a user does: the span is kept while the run goes on.
    first->axis(QCPAxis::atBottom)->setRange(range.upper - 4, range.upper);
    const int seen = log->getLoggable(0)->samples->size();
    QTRY_VERIFY_WITH_TIMEOUT(log->getLoggable(0)->samples->size() >= seen + 10, 30000);
    QVERIFY(qAbs(second->axis(QCPAxis::atBottom)->range().size() - 4) < 0.001);
    for (const Shown &s : shown)
        s.graph->rescaleValueAxis();
    // The critical fault of the simulator opened its window: out of the picture.
    gui()->statusBarWidget->faultStatusWidget->getFaultWindow()->close();
    QTest::qWait(300);
    QVERIFY(screenshot(QStringLiteral("loggerview-live.png"), gui()));

    StatusMessages told(gui()->statusBar());
    gui()->startLoggerAction->trigger();
    QVERIFY(!gui()->startLoggerAction->isChecked());
    QTRY_VERIFY(suite.sim()->receivedKinds().contains(Command::kLoggerStop));
    // Stopped: the whole run with 3 % margins.
    const double last = (log->getLoggable(0)->samples->constEnd() - 1)->key;
    range = first->axis(QCPAxis::atBottom)->range();
    QVERIFY(qAbs(range.lower + 0.03 * last) < 0.01);
    QVERIFY(qAbs(range.upper - 1.03 * last) < 0.01);
    // A run of a few seconds still gets a few ticks to read it by.
    view()->replot();
    QVERIFY2(first->axis(QCPAxis::atBottom)->tickVector().size() >= 3,
             qPrintable(QString::number(first->axis(QCPAxis::atBottom)->tickVector().size())));
    QVERIFY(screenshot(QStringLiteral("loggerview-stopped.png"), gui()));

    // Open the run's log offline: the same numbers, negatives and millions too.
    const QDir logs(suite.home(QStringLiteral("Documents/ROD UDAVIZ data/SIM0001/Logs")));
    const QStringList files = logs.entryList({QStringLiteral("*.log")});
    QCOMPARE(files.size(), 1);
    // The status bar said where the log went; "Open Log" starts there.
    QVERIFY2(told.contains(QStringLiteral("Log saved: %1").arg(QDir::toNativeSeparators(logs.filePath(files.first())))),
             qPrintable(told.all()));
    user->fileToOpen = logs.filePath(files.first());
    gui()->openLogAction->trigger();
    QCOMPARE(user->fileDialogs, 1);
    QCOMPARE(user->fileDialogFolders.last(), logs.absolutePath());
    LogViewer *viewer = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *v = qobject_cast<LogViewer *>(w))
            viewer = v;
    QVERIFY(viewer);
    QVERIFY(QTest::qWaitForWindowExposed(viewer, WaitBound::ms()));
    QVERIFY2(user->messages.isEmpty(), qPrintable(user->messages.join(QLatin1Char('\n'))));
    QCOMPARE(viewer->checkBoxes.size(), channels.size());
    bool sawNegative = false;
    bool sawMillion = false;
    QMap<int, LabeledCheckBox *> boxOf;
    for (const Shown &s : shown) {
        VirtualLoggable *l = log->getLoggable(s.channel);
        const LogViewer::axisGraphPair pair = viewer->axisGraphs.value(l->getLoggableAlias());
        QVERIFY2(pair.graph, qPrintable(l->getLoggableAlias()));
        QCOMPARE(pair.graph->dataCount(), l->samples->size());
        auto live = l->samples->constBegin();
        for (auto it = pair.graph->data()->constBegin(); it != pair.graph->data()->constEnd(); ++it, ++live) {
            QCOMPARE(it->key, qRound(live->key * 1000) * 1.0);
            QCOMPARE(it->value, live->value);
            sawNegative |= it->value < 0;
            sawMillion |= it->value >= 1000000;
        }
        QVERIFY(!pair.graph->visible());
        QVERIFY(!pair.axis->visible());
        for (LabeledCheckBox *b : qAsConst(viewer->checkBoxes))
            if (b->graph == pair.graph)
                boxOf.insert(s.channel, b);
    }
    QVERIFY(sawNegative && sawMillion);
    QCOMPARE(boxOf.size(), shown.size());

    // Checking two channels of one unit shows their axis; it goes with the last.
    LabeledCheckBox *cpu = boxOf.value(0);
    LabeledCheckBox *sameUnit = nullptr;
    for (LabeledCheckBox *b : qAsConst(viewer->checkBoxes))
        if (b != cpu && b->axis == cpu->axis)
            sameUnit = b;
    cpu->click();
    QVERIFY(cpu->graph->visible() && cpu->axis->visible());
    if (sameUnit) {
        sameUnit->click();
        sameUnit->click();
        QVERIFY(cpu->axis->visible());
    }
    cpu->click();
    QVERIFY(!cpu->graph->visible());
    QVERIFY(!cpu->axis->visible());

    // A selected graph: the tool tip shows the value under the pointer on its axis.
    cpu->click();
    cpu->graph->setSelection(QCPDataSelection(QCPDataRange(0, 1)));
    viewer->plot->replot();
    const QString before = viewer->toolTip();
    const int y = qRound(cpu->axis->coordToPixel(42.6));
    QMouseEvent move(QEvent::MouseMove, QPointF(viewer->plot->width() / 2, y), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(viewer->plot, &move);
    QCOMPARE(viewer->toolTip(), QStringLiteral("42"));
    QVERIFY(before != viewer->toolTip());

    boxOf.value(negative)->click();
    boxOf.value(io)->click();
    for (LabeledCheckBox *b : {boxOf.value(negative), boxOf.value(io)})
        b->graph->rescaleValueAxis();
    viewer->plot->replot();
    QTest::qWait(100);
    QVERIFY(screenshot(QStringLiteral("logviewer-offline.png"), viewer));
}

void TestLoggerView::plotsByMenuAndKeys()
{
    // One plot: it cannot go, by menu or by key.
    AxisRect *first = plots().first();
    QVERIFY(!view()->removePlotAction->isEnabled());
    leftClick(sidePoint(first, QCPAxis::atLeft));
    user->menuAnswers << QStringLiteral("Remove plot");
    rightClick(sidePoint(first, QCPAxis::atLeft));
    QCOMPARE(user->missing, QStringList{QStringLiteral("Remove plot")});
    user->missing.clear();
    QTest::keyClick(view(), Qt::Key_D);
    QCOMPARE(plots().size(), 1);

    // P adds plots (after a context menu was asked for): ten stack in one
    // column, the eleventh starts a second column.
    for (int i = 0; i < 10; ++i)
        QTest::keyClick(view(), Qt::Key_P);
    QCOMPARE(plots().size(), 11);
    QVERIFY(view()->removePlotAction->isEnabled());
    QCPLayoutGrid *grid = view()->plotLayout();
    QCOMPARE(grid->columnCount(), 2);
    for (int i = 0; i < 10; ++i)
        QCOMPARE(grid->element(i, 0), static_cast<QCPLayoutElement *>(plots().at(i)));
    QCOMPARE(grid->element(0, 1), static_cast<QCPLayoutElement *>(plots().at(10)));

    // A drag on any plot's time axis moves every plot.
    plots().at(3)->axis(QCPAxis::atBottom)->setRange(10, 70);
    for (AxisRect *r : plots())
        QCOMPARE(r->axis(QCPAxis::atBottom)->range(), QCPRange(10, 70));

    // D removes the plot last clicked, by menu the one under the pointer.
    view()->replot();
    AxisRect *doomed = plots().at(2);
    leftClick(sidePoint(doomed, QCPAxis::atRight));
    QTest::keyClick(view(), Qt::Key_D);
    QCOMPARE(plots().size(), 10);
    QVERIFY(!plots().contains(doomed));
    QVERIFY(!view()->pressedAxisRect());
    // No pressed plot: the keys do nothing.
    user->menuAnswers << entryOf(0);
    QTest::keyClick(view(), Qt::Key_V);
    QCOMPARE(user->menuAnswers.size(), 1);
    user->menuAnswers.clear();
    view()->replot();
    AxisRect *last = plots().last();
    user->menuAnswers << QStringLiteral("Remove plot");
    rightClick(sidePoint(last, QCPAxis::atLeft));
    QCOMPARE(plots().size(), 9);
    QVERIFY(!plots().contains(last));
    QCOMPARE(grid->columnCount(), 1);

    // "Sync Y axes": the right axis takes the left one's ranges; off again,
    // they keep their range and move apart.
    view()->replot();
    AxisRect *rect = plots().first();
    QCPAxis *left = rect->axis(QCPAxis::atLeft);
    QCPAxis *right = rect->axis(QCPAxis::atRight);
    right->setRange(0, 100);
    user->menuAnswers << QStringLiteral("Sync Y axes");
    rightClick(sidePoint(rect, QCPAxis::atLeft));
    QVERIFY(rect->syncAction->isChecked());
    QCOMPARE(right->range(), QCPRange(0, 100));
    left->setRange(-10, 10);
    QCOMPARE(right->range(), QCPRange(-10, 10));
    QCOMPARE(rect->rangeDragAxes(Qt::Vertical), QList<QCPAxis *>{left});
    user->menuAnswers << QStringLiteral("Sync Y axes");
    rightClick(sidePoint(rect, QCPAxis::atLeft));
    QVERIFY(!rect->syncAction->isChecked());
    left->setRange(0, 1);
    QCOMPARE(right->range(), QCPRange(-10, 10));
    QCOMPARE(rect->rangeDragAxes(Qt::Vertical).size(), 2);
    QVERIFY(user->missing.isEmpty());
}

void TestLoggerView::channelMenuAndColours()
{
    AxisRect *rect = plots().first();
    QCPAxis *left = rect->axis(QCPAxis::atLeft);
    // The menu lists every channel as "alias (CHn)", sorted with numbers as
    // numbers, and a search field.
    const QList<int> ioChannels = logger()->getLoggables().keys().mid(3);
    QVERIFY(ioChannels.size() >= 2);
    dynamic_cast<Io *>(logger()->getLoggable(ioChannels.at(0)))->setAlias(QStringLiteral("Debug 10"));
    dynamic_cast<Io *>(logger()->getLoggable(ioChannels.at(1)))->setAlias(QStringLiteral("Debug 2"));
    user->menuAnswers << QStringLiteral("dismiss");
    leftClick(sidePoint(rect, QCPAxis::atLeft));
    QTest::keyClick(view(), Qt::Key_X);
    QCOMPARE(user->menusSeen.size(), 1);
    QStringList entries = user->menusSeen.first().split(QLatin1Char('|'));
    QVERIFY(entries.contains(QStringLiteral("CPU load (CH0)")));
    QCOMPARE(entries.size(), logger()->getLoggables().size() + 1);
    QVERIFY(entries.indexOf(entryOf(ioChannels.at(1))) >= 0);
    QVERIFY2(entries.indexOf(entryOf(ioChannels.at(1))) < entries.indexOf(entryOf(ioChannels.at(0))),
             qPrintable(entries.join(QLatin1Char('|'))));
    QStringList sorted = entries.mid(0, entries.size() - 1);
    std::sort(sorted.begin(), sorted.end(), LoggerView::naturalLess);
    QCOMPARE(entries.mid(0, entries.size() - 1), sorted);
    QVERIFY(LoggerView::naturalLess(QStringLiteral("CH9"), QStringLiteral("CH10")));
    QVERIFY(LoggerView::naturalLess(QStringLiteral("A"), QStringLiteral("a")));
    QVERIFY(!LoggerView::naturalLess(QStringLiteral("x 10"), QStringLiteral("x 10")));
    QVERIFY(!view()->graphAtSide(rect, QCPAxis::atLeft));

    // Typed text must be an entry exactly: "cpu" selects nothing.
    user->menuAnswers << QStringLiteral("type:cpu");
    QTest::keyClick(view(), Qt::Key_X);
    QVERIFY(!view()->graphAtSide(rect, QCPAxis::atLeft));
    user->menuAnswers << QStringLiteral("type:CPU load (CH0)");
    QTest::keyClick(view(), Qt::Key_X);
    QCPGraph *cpu = view()->graphAtSide(rect, QCPAxis::atLeft);
    QVERIFY(cpu);
    QCOMPARE(cpu->name(), QStringLiteral("CPU load [%]"));
    QCOMPARE(left->range(), QCPRange(0, 100));

    // Each selection replaces the side's graph and takes the next colour:
    // six colours, then the first again.
    QList<QColor> colours{cpu->pen().color()};
    const QList<int> channels = logger()->getLoggables().keys();
    for (int i = 1; i < 7; ++i) {
        user->menuAnswers << entryOf(channels.at(i % channels.size()));
        QTest::keyClick(view(), Qt::Key_X);
        QCOMPARE(left->graphs().size(), 1);
        colours << left->graphs().first()->pen().color();
    }
    QCOMPARE(view()->graphCount(), 1);
    for (int i = 0; i < 7; ++i)
        QCOMPARE(colours.at(i), PlotStyle::onDark(QColor(ColorFactory::colorNames.at(i % 6))));
    // Distinct, and every one readable on the dark background.
    for (int i = 0; i < 6; ++i) {
        const QColor c = colours.at(i);
        QVERIFY(0.2126 * c.red() + 0.7152 * c.green() + 0.0722 * c.blue() >= 110);
        for (int j = 0; j < i; ++j)
            QVERIFY(colours.at(j) != c);
    }
    QCOMPARE(left->labelColor(), colours.last());

    // "Battery V" without a unit text has its fixed range.
    Io *battery = nullptr;
    for (VirtualLoggable *l : logger()->getLoggables())
        if (l->getLoggableDescription() == QLatin1String("Battery V"))
            battery = dynamic_cast<Io *>(l);
    if (battery) {
        user->menuAnswers << entryOf(battery->getLoggableChannel());
        QTest::keyClick(view(), Qt::Key_V);
        QCOMPARE(rect->axis(QCPAxis::atRight)->range(), QCPRange(0, 15));
    }
}

void TestLoggerView::configurationLoadRebindsGraphs()
{
    AxisRect *rect = plots().first();
    const QList<int> ioIds = suite.app()->ioContainerObject()->getLoggables();
    Io *kept = suite.app()->ioContainerObject()->ios.value(ioIds.at(0));
    Io *gone = suite.app()->ioContainerObject()->ios.value(ioIds.at(1));
    leftClick(sidePoint(rect, QCPAxis::atLeft));
    user->menuAnswers << entryOf(kept->getLoggableChannel()) << entryOf(gone->getLoggableChannel());
    QTest::keyClick(view(), Qt::Key_X);
    QTest::keyClick(view(), Qt::Key_V);
    QCOMPARE(view()->graphCount(), 2);
    QCPGraph *keptGraph = view()->graphAtSide(rect, QCPAxis::atLeft);
    QCPAxis *right = rect->axis(QCPAxis::atRight);
    QVERIFY(!right->label().isEmpty());

    kept->setAlias(QStringLiteral("Renamed"));
    rect->axis(QCPAxis::atLeft)->setRange(-1, 1);
    suite.app()->ioContainerObject()->removeIo(ioIds.at(1));
    emit suite.app()->ioContainerObject()->configLoadEnd();
    // The removed channel's graph goes; the kept one follows its new name and range.
    QCOMPARE(view()->graphCount(), 1);
    QCOMPARE(view()->graph(0), keptGraph);
    QCOMPARE(keptGraph->name(), QStringLiteral("Renamed"));
    const IoUnitDesc *unit = IoUnitDictionary::desc(kept->getLoggableUnit());
    QCOMPARE(rect->axis(QCPAxis::atLeft)->range(), QCPRange(unit->min, unit->max));
    QCOMPARE(keptGraph->data().data(), kept->samples.data());
    QVERIFY(right->label().isEmpty());
    QCOMPARE(view()->graphContainer->channels(), QList<int>{kept->getLoggableChannel()});
}

void TestLoggerView::rebuildKeepsOnlyTheNewChannels_data()
{
    QTest::addColumn<bool>("fromFile");
    QTest::newRow("gearbox change") << false;
    QTest::newRow("file load") << true;
}

// After the model is rebuilt (another gearbox, a file, a download) the plots
// show only channels of the new configuration: a channel it still has draws
// the new logger's samples, one it lacks goes with its axis label.
void TestLoggerView::rebuildKeepsOnlyTheNewChannels()
{
    QFETCH(bool, fromFile);
    const QString other = QStringLiteral("ZF 8HP");
    const QString file = suite.home(QStringLiteral("other.gcu"));
    if (fromFile) {
        QVERIFY(suite.selectGearbox(other));
        suite.app()->saveConfigToFile(file);
        QVERIFY(QFileInfo(file).size() > 0);
        QVERIFY(suite.selectGearbox(QStringLiteral("DCT GS7")));
    }
    // CPU load and six IO channels on four plots, each with a run's samples.
    const QList<int> channels = logger()->getLoggables().keys();
    QList<int> chosen{0};
    for (int c : channels)
        if (c >= 5 && chosen.size() < 7)
            chosen << c;
    user->menuAnswers << QStringLiteral("Add plot") << QStringLiteral("Add plot") << QStringLiteral("Add plot");
    for (int i = 0; i < 3; ++i)
        rightClick(sidePoint(plots().first(), QCPAxis::atLeft));
    QCOMPARE(plots().size(), 4);
    view()->replot();
    for (int i = 0; i < chosen.size(); ++i) {
        AxisRect *rect = plots().at(i / 2);
        leftClick(sidePoint(rect, QCPAxis::atLeft));
        user->menuAnswers << entryOf(chosen.at(i));
        QTest::keyClick(view(), i % 2 == 0 ? Qt::Key_X : Qt::Key_V);
        logger()->getLoggable(chosen.at(i))->samples->add(QCPGraphData(1.0, 42));
    }
    QVERIFY2(user->missing.isEmpty(), qPrintable(user->missing.join(QLatin1Char(','))));
    QCOMPARE(view()->graphCount(), chosen.size());
    QMap<QCPGraph *, QString> before;
    for (int i = 0; i < view()->graphCount(); ++i)
        before.insert(view()->graph(i), view()->graph(i)->name());

    if (fromFile)
        suite.app()->loadConfigFromFilePath(file);
    else
        QVERIFY(suite.selectGearbox(other));
    QTRY_COMPARE_WITH_TIMEOUT(suite.app()->selectedGearbox()->name, other, 30000);
    Logger *next = logger();
    QVERIFY(next);

    // What stays is a channel of the new logger, under its name, drawing its samples.
    int kept = 0;
    for (int i = 0; i < view()->graphCount(); ++i) {
        QCPGraph *graph = view()->graph(i);
        QVERIFY(before.contains(graph));
        const int channel = graph->property(GraphContainer::ChannelProperty).toInt();
        VirtualLoggable *loggable = next->getLoggable(channel);
        QVERIFY2(loggable, qPrintable(QStringLiteral("%1 (CH%2) is no channel of %3").arg(graph->name()).arg(channel).arg(other)));
        // (A configuration load names a graph by the alias alone.)
        QVERIFY2(graph->name() == loggable->getLoggableDescription() || graph->name() == loggable->getLoggableAlias(),
                 qPrintable(graph->name()));
        QCOMPARE(loggable->getLoggableDescription(), before.value(graph));
        QCOMPARE(graph->data().data(), loggable->samples.data());
        QCOMPARE(graph->valueAxis()->label(), loggable->getLoggableDescription());
        QCOMPARE(view()->graphContainer->graphOf(channel), graph);
        ++kept;
    }
    // CPU load is in every configuration; some channel of the old one is not.
    QCPGraph *cpu = view()->graphAtSide(plots().first(), QCPAxis::atLeft);
    QVERIFY(cpu);
    QCOMPARE(cpu->data().data(), next->getLoggable(0)->samples.data());
    QVERIFY(cpu->data()->isEmpty());
    QVERIFY2(kept < chosen.size(), qPrintable(QString::number(kept)));
    // An axis without a graph names nothing.
    for (AxisRect *rect : plots())
        for (QCPAxis::AxisType side : {QCPAxis::atLeft, QCPAxis::atRight})
            if (rect->axis(side)->graphs().isEmpty())
                QVERIFY2(rect->axis(side)->label().isEmpty(), qPrintable(rect->axis(side)->label()));

    // As the tuner sees it.
    for (const QSize size : {QSize(1920, 1080), QSize(1366, 768)}) {
        gui()->resize(size);
        QTRY_COMPARE(gui()->size(), size);
        view()->replot();
        QVERIFY(saveArtifact(gui()->grab().toImage(),
                             QStringLiteral("loggerview-rebuilt-%1-%2x%3.png")
                                 .arg(fromFile ? QStringLiteral("file") : QStringLiteral("gearbox"))
                                 .arg(size.width())
                                 .arg(size.height())));
    }
}

// Plots stacked in a column leave each a short axis: a long channel name is
// cut in its middle to the axis's length, never run off the plot ("orque [Nm]").
void TestLoggerView::axisTitlesFitTheirPlots()
{
    QList<int> ios;
    for (int c : logger()->getLoggables().keys())
        if (c >= 5)
            ios << c;
    QVERIFY(ios.size() >= 2);
    auto *left = dynamic_cast<Io *>(logger()->getLoggable(ios.at(0)));
    auto *right = dynamic_cast<Io *>(logger()->getLoggable(ios.at(1)));
    QVERIFY(left && right);
    left->setAlias(QStringLiteral("Engine torque requested by the driver"));
    right->setAlias(QStringLiteral("Torque"));
    user->menuAnswers << QStringLiteral("Add plot");
    rightClick(sidePoint(plots().first(), QCPAxis::atLeft));
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(view(), Qt::Key_P);
    QCOMPARE(plots().size(), 6);
    view()->replot();
    AxisRect *bottom = plots().last();
    leftClick(sidePoint(bottom, QCPAxis::atLeft));
    user->menuAnswers << entryOf(ios.at(0)) << entryOf(ios.at(1));
    QTest::keyClick(view(), Qt::Key_X);
    QTest::keyClick(view(), Qt::Key_V);
    QVERIFY(user->menuAnswers.isEmpty());

    for (const QSize size : {QSize(1920, 1080), QSize(1366, 768)}) {
        gui()->resize(size);
        QTRY_COMPARE(gui()->size(), size);
        view()->replot();
        for (QCPAxis::AxisType side : {QCPAxis::atLeft, QCPAxis::atRight}) {
            QCPAxis *axis = bottom->axis(side);
            Io *io = side == QCPAxis::atLeft ? left : right;
            const QString title = axis->label();
            const int room = bottom->height();
            // Drawn whole along the axis, and the whole name still known.
            QVERIFY2(QFontMetrics(axis->labelFont()).horizontalAdvance(title) <= room,
                     qPrintable(QStringLiteral("\"%1\" on %2 px").arg(title).arg(room)));
            QCOMPARE(PlotStyle::fullLabel(axis), io->getLoggableDescription());
            const QString description = io->getLoggableDescription();
            if (title != description) {
                QVERIFY2(title.startsWith(description.left(2)) && title.endsWith(description.right(2)), qPrintable(title));
                QVERIFY(title.contains(QChar(0x2026)));
            }
        }
        QVERIFY(saveArtifact(gui()->grab().toImage(),
                             QStringLiteral("loggerview-six-plots-%1x%2.png").arg(size.width()).arg(size.height())));
    }
    // A title given anew is the whole title again.
    bottom->axis(QCPAxis::atRight)->setLabel(QStringLiteral("T"));
    QCOMPARE(PlotStyle::fullLabel(bottom->axis(QCPAxis::atRight)), QStringLiteral("T"));
    view()->replot();
    QCOMPARE(bottom->axis(QCPAxis::atRight)->label(), QStringLiteral("T"));
}

void TestLoggerView::damagedAndCancelledOpenLog()
{
    // Cancelled: nothing opens.
    user->fileToOpen.clear();
    gui()->openLogAction->trigger();
    QCOMPARE(user->fileDialogs, 1);
    QVERIFY(openViewers().isEmpty());
    QVERIFY(user->messages.isEmpty());

    // Damaged: one message naming the file and the first bad line; the rest shows.
    const QString damaged = suite.home(QStringLiteral("damaged.log"));
    QFile f(damaged);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("#;timestamp;CPU load;A;A;\n^;5;0;0;\n1;0;512;1;2;\n2;37;garbage;\n3;74;1024;3;4;\n4;111;2048;\n5;148;1;bad;2;\n");
    f.close();
    user->fileToOpen = damaged;
    gui()->openLogAction->trigger();
    QCOMPARE(user->messages.size(), 1);
    QVERIFY2(user->messages.first().contains(QStringLiteral("Line 4 of the log file \"damaged.log\"")),
             qPrintable(user->messages.first()));
    QVERIFY2(user->messages.first().contains(QStringLiteral("1 more")), qPrintable(user->messages.first()));
    QCOMPARE(openViewers().size(), 1);
    LogViewer *viewer = openViewers().first();
    QCOMPARE(viewer->axisGraphs.keys(), (QStringList{QStringLiteral("A"), QStringLiteral("A (2)"), QStringLiteral("CPU load")}));
    QCPGraph *cpu = viewer->axisGraphs.value(QStringLiteral("CPU load")).graph;
    // The short line carries CPU load alone.
    QCOMPARE(cpu->dataCount(), 3);
    QCOMPARE(cpu->data()->at(0)->value, 50.0);
    QCOMPARE(cpu->data()->at(1)->key, 74.0);
    QCOMPARE(cpu->data()->at(2)->key, 111.0);
    QCOMPARE(cpu->data()->at(2)->value, 200.0);
    QCOMPARE(viewer->axisGraphs.value(QStringLiteral("A (2)")).graph->dataCount(), 2);
    QCOMPARE(viewer->axisGraphs.value(QStringLiteral("A (2)")).graph->data()->at(1)->value, 4.0);
    // Check boxes in name order, coloured by that order.
    QCOMPARE(viewer->checkBoxes.at(0)->text(), QStringLiteral("A"));
    QCOMPARE(viewer->checkBoxes.at(0)->graph->pen().color(), QColor(100, 164, 156));
    QCOMPARE(viewer->checkBoxes.at(2)->graph->pen().color(), QColor(156, 194, 198));
    viewer->close();

    // Empty or not a log at all: the message, and no window.
    QFile empty(suite.home(QStringLiteral("empty.log")));
    QVERIFY(empty.open(QIODevice::WriteOnly));
    empty.close();
    user->messages.clear();
    user->fileToOpen = empty.fileName();
    gui()->openLogAction->trigger();
    QCOMPARE(user->messages.size(), 1);
    QVERIFY(user->messages.first().contains(QStringLiteral("no log data")));
    QTRY_VERIFY(openViewers().isEmpty());
}

namespace {

// Relative luminance and contrast ratio as the web's accessibility rules
// define them: 3:1 is the least for lines and large text.
double relativeLuminance(const QColor &c)
{
    const auto channel = [](double v) {
        v /= 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

double contrast(const QColor &a, const QColor &b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

} // namespace

// A file as other writers leave it: a byte order mark, two runs appended (time
// goes back), short lines, the GCU's own voltages on unit 0 and a hundred
// channels. Every value is drawn where it belongs, readable on the dark plot.
void TestLoggerView::viewerDrawsEveryPointReadably()
{
    const int extra = 97;
    QByteArray names = "\xef\xbb\xbf#;timestamp;Battery V;IGN status;GCU 5V Out;";
    QByteArray units = "^;0;0;0;";
    for (int i = 0; i < extra; ++i) {
        names += QByteArray("Ch ") + QByteArray::number(i).rightJustified(2, '0') + ';';
        units += QByteArray::number(i % 3 == 0 ? 5 : 0) + ';';
    }
    QByteArray content = names + "\n" + units + "\n";
    // Run 1 at 1000..1000+37 n, run 2 from 100 on; every fifth line stops
    // after the three voltages.
    QVector<qint32> lineTimes;
    for (int run = 0; run < 2; ++run) {
        for (int n = 0; n < 20; ++n) {
            const int t = (run == 0 ? 1000 : 100) + 37 * n;
            lineTimes << t - 1000;
            QByteArray line = QByteArray::number(n) + ';' + QByteArray::number(t) + ";12800;1024;5120;";
            if (n % 5 != 4)
                for (int i = 0; i < extra; ++i)
                    line += QByteArray::number((i * 7 + n * 13 + run * 100) % 1024) + ';';
            content += line + '\n';
        }
    }
    const QString path = suite.home(QStringLiteral("two runs.log"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
    f.close();

    user->fileToOpen = path;
    gui()->openLogAction->trigger();
    QVERIFY2(user->messages.isEmpty(), qPrintable(user->messages.join(QLatin1Char('\n'))));
    QCOMPARE(openViewers().size(), 1);
    LogViewer *viewer = openViewers().first();
    QVERIFY(QTest::qWaitForWindowExposed(viewer, WaitBound::ms()));
    QCOMPARE(viewer->axisGraphs.size(), extra + 3);
    // Nothing needs the legend: no graph is put into it.
    QCOMPARE(viewer->plot->legend->itemCount(), 0);

    // Every point is drawn, in time order, at the time of its line.
    QVector<qint32> sortedTimes = lineTimes;
    std::stable_sort(sortedTimes.begin(), sortedTimes.end());
    QVector<qint32> fullLineTimes;
    for (int i = 0; i < lineTimes.size(); ++i)
        if (i % 5 != 4)
            fullLineTimes << lineTimes.at(i);
    std::stable_sort(fullLineTimes.begin(), fullLineTimes.end());
    for (auto it = viewer->axisGraphs.cbegin(); it != viewer->axisGraphs.cend(); ++it) {
        QCPGraph *graph = it.value().graph;
        const bool voltage = !it.key().startsWith(QLatin1String("Ch "));
        const QVector<qint32> &expected = voltage ? sortedTimes : fullLineTimes;
        QCOMPARE(graph->dataCount(), expected.size());
        int i = 0;
        for (auto p = graph->data()->constBegin(); p != graph->data()->constEnd(); ++p, ++i)
            QCOMPARE(p->key, double(expected.at(i)));
        // What the plot finds to draw over the whole file is every point.
        bool found = false;
        const QCPRange keys = graph->getKeyRange(found);
        QVERIFY(found);
        QCOMPARE(keys.lower, double(expected.first()));
        QCOMPARE(keys.upper, double(expected.last()));
    }
    QCOMPARE(viewer->plot->xAxis->range().lower, double(sortedTimes.first()));

    // The GCU's voltages: scaled to volts, on axes of the live plot's ranges.
    const struct {
        const char *name;
        double value;
        QCPRange range;
    } voltages[] = {{"Battery V", 12.5, {0, 15}}, {"IGN status", 1, {0, 1}}, {"GCU 5V Out", 5, {0, 6}}};
    for (const auto &v : voltages) {
        const LogViewer::axisGraphPair pair = viewer->axisGraphs.value(QString::fromLatin1(v.name));
        QVERIFY(pair.graph);
        QCOMPARE(pair.graph->data()->constBegin()->value, v.value);
        QCOMPARE(pair.axis->range(), v.range);
        QVERIFY2(pair.axis->label().contains(QStringLiteral("V")), qPrintable(pair.axis->label()));
        QVERIFY(!pair.axis->label().contains(QStringLiteral("Unit 0")));
    }

    // Every curve and every name readable on the dark background, colours
    // still in the order of the names.
    for (int i = 0; i < viewer->checkBoxes.size(); ++i) {
        LabeledCheckBox *box = viewer->checkBoxes.at(i);
        const QColor c = box->graph->pen().color();
        QVERIFY2(contrast(c, PlotStyle::background()) >= 3.0,
                 qPrintable(QStringLiteral("%1: %2").arg(box->text(), c.name())));
        QVERIFY(viewer->styleSheet().contains(QStringLiteral("QCheckBox#%1 { color: %2; }").arg(box->objectName(), c.name())));
        const QColor formula(int(100 + 100 * std::sin(0.3 * i)), int(100 + 100 * std::sin(0.6 * i + 0.7)),
                             int(100 + 100 * std::sin(0.4 * i + 0.6)));
        QCOMPARE(c, PlotStyle::onDark(formula));
    }

    for (int i = 0; i < viewer->checkBoxes.size(); i += 9)
        viewer->checkBoxes.at(i)->click();
    viewer->plot->replot();
    QTest::qWait(100);
    QVERIFY(screenshot(QStringLiteral("logviewer-readable.png"), viewer));
    viewer->close();
}

// Closing a viewer of a file of thousands of channels gives the window back
// at once: nothing of the file went into the plot's legend.
void TestLoggerView::viewerOfThousandsOfChannelsClosesAtOnce()
{
    const int channels = 2000;
    QByteArray names = "#;timestamp;";
    QByteArray units = "^;";
    QByteArray line = "1;0;";
    for (int i = 0; i < channels; ++i) {
        names += "Channel " + QByteArray::number(i) + ';';
        units += QByteArray::number(i % IO_UNIT_COUNT) + ';';
        line += QByteArray::number(i) + ';';
    }
    const QString path = suite.home(QStringLiteral("wide.log"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QByteArray second = line;
    second.replace("1;0;", "2;37;");
    f.write(names + '\n' + units + '\n' + line + '\n' + second + '\n');
    f.close();

    user->fileToOpen = path;
    gui()->openLogAction->trigger();
    QCOMPARE(openViewers().size(), 1);
    QPointer<LogViewer> viewer = openViewers().first();
    QVERIFY(QTest::qWaitForWindowExposed(viewer, WaitBound::ms()));
    QCOMPARE(viewer->axisGraphs.size(), channels);
    QCOMPARE(viewer->plot->legend->itemCount(), 0);
    QVERIFY(screenshot(QStringLiteral("logviewer-wide.png"), viewer));
    QElapsedTimer clock;
    clock.start();
    viewer->close();
    QTRY_VERIFY(!viewer);
    qInfo("closed a viewer of %d channels in %lld ms", channels, clock.elapsed());
}

// Thirty channels of twenty-two units, the pressures of five ranges among
// them, all ticked: one axis per unit, the pressures on one; the axes keep
// to their share of the width, so the plot and its time labels stay wide;
// each axis names its channels or is drawn in its channel's colour.
void TestLoggerView::viewerOfManyUnitsKeepsThePlotWide()
{
    const int channels = 30;
    QByteArray names = "#;timestamp;";
    QByteArray units = "^;";
    QList<QByteArray> lines;
    for (int n = 0; n < 50; ++n)
        lines << QByteArray::number(n) + ';' + QByteArray::number(n * 37) + ';';
    QStringList pressures;
    for (int i = 0; i < channels; ++i) {
        const int unit = i % 22;
        const QByteArray name = "Channel " + QByteArray::number(i).rightJustified(2, '0');
        names += name + ';';
        units += QByteArray::number(unit) + ';';
        if (IoUnitDictionary::desc(IoUnit_e(unit))->text == QLatin1String("kPa"))
            pressures << QString::fromLatin1(name);
        for (int n = 0; n < lines.size(); ++n)
            lines[n] += QByteArray::number((n * 13 + i * 7) % 200) + ';';
    }
    QCOMPARE(pressures.size(), 6); // five units of pressure, one twice
    const QString path = suite.home(QStringLiteral("many units.log"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(names + '\n' + units + '\n' + lines.join('\n') + '\n');
    f.close();

    user->fileToOpen = path;
    gui()->openLogAction->trigger();
    QCOMPARE(openViewers().size(), 1);
    LogViewer *viewer = openViewers().first();
    QVERIFY(QTest::qWaitForWindowExposed(viewer, WaitBound::ms()));
    QCPAxis *pressureAxis = viewer->axisGraphs.value(pressures.first()).axis;
    for (const QString &name : qAsConst(pressures))
        QCOMPARE(viewer->axisGraphs.value(name).axis, pressureAxis);
    QCOMPARE(pressureAxis->range(), QCPRange(0, 2150));
    QVERIFY(!pressureAxis->visible());
    for (LabeledCheckBox *box : qAsConst(viewer->checkBoxes))
        box->click();

    QCustomPlot *plot = viewer->plot;
    for (const QSize size : {QSize(1920, 1080), QSize(1366, 768)}) {
        viewer->showNormal();
        viewer->setGeometry(QRect(QPoint(0, 0), size));
        QTRY_COMPARE(viewer->size(), size);
        // The value axes take a third of the width at most.
        QTRY_VERIFY2_WITH_TIMEOUT(plot->viewport().width() - plot->axisRect()->width()
                                      <= plot->viewport().width() * LogViewer::AxesWidthShare + 1,
                                  qPrintable(QStringLiteral("plot area %1 of %2 px")
                                                 .arg(plot->axisRect()->width())
                                                 .arg(plot->viewport().width())),
                                  5000);
        plot->replot();
        int shownAxes = 0;
        for (QCPAxis *axis : plot->axisRect()->axes(QCPAxis::atLeft | QCPAxis::atRight)) {
            QList<QCPGraph *> graphs;
            for (QCPGraph *graph : axis->graphs())
                if (graph->visible())
                    graphs << graph;
            QCOMPARE(axis->visible(), !graphs.isEmpty());
            if (graphs.isEmpty())
                continue;
            ++shownAxes;
            const QString title = PlotStyle::fullLabel(axis);
            for (QCPGraph *graph : qAsConst(graphs)) {
                const bool named = title.contains(graph->name());
                const bool coloured = graphs.size() == 1 && axis->basePen().color() == graph->pen().color();
                QVERIFY2(named || coloured, qPrintable(QStringLiteral("%1 on \"%2\"").arg(graph->name(), title)));
            }
        }
        QCOMPARE(shownAxes, 18);
        // The time labels stand apart.
        QCPAxis *time = plot->xAxis;
        const QVector<double> ticks = time->tickVector();
        const QVector<QString> labels = time->tickVectorLabels();
        QVERIFY(ticks.size() >= 3);
        const QFontMetrics metrics(time->tickLabelFont());
        for (int i = 1; i < ticks.size(); ++i)
            QVERIFY(time->coordToPixel(ticks.at(i)) - time->coordToPixel(ticks.at(i - 1))
                    > (metrics.horizontalAdvance(labels.at(i)) + metrics.horizontalAdvance(labels.at(i - 1))) / 2);
        QVERIFY(saveArtifact(viewer->grab().toImage(),
                             QStringLiteral("logviewer-many-units-%1x%2.png").arg(size.width()).arg(size.height())));
    }
    viewer->close();
}

// A new gearbox brings a new logger: the menu's check mark no longer claims a
// run, and the next start runs on the new logger.
void TestLoggerView::gearboxChangeDuringRun()
{
    QVERIFY(connectFromDeviceMenu(gui()));
    gui()->startLoggerAction->trigger();
    QVERIFY(gui()->startLoggerAction->isChecked());
    QTRY_VERIFY_WITH_TIMEOUT(!logger()->getLoggable(0)->samples->isEmpty(), 30000);
    suite.app()->reinitializeAllData(suite.app()->gearboxIndexOf(QStringLiteral("ZF 8HP")));
    QVERIFY(!gui()->startLoggerAction->isChecked());
    QVERIFY(!view()->started());
    Logger *next = logger();
    QVERIFY(next && !next->isStarted());
    QTRY_VERIFY_WITH_TIMEOUT(AppManager::st.gcuConnected, 30000);
    gui()->startLoggerAction->trigger();
    QVERIFY(gui()->startLoggerAction->isChecked());
    QVERIFY(next->isStarted());
    QTRY_VERIFY_WITH_TIMEOUT(next->getLoggable(0)->samples->size() >= 3, 30000);
    gui()->startLoggerAction->trigger();
    QVERIFY(!next->isStarted());
}

QTEST_MAIN(TestLoggerView)
#include "tst_loggerview.moc"
