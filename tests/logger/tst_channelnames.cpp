// The channels of one CAN device share the start of their names: on the live
// plot's axes and in the offline viewer's channel list they must still be
// told apart, on a full HD and on a laptop screen, in the real main window
// against the GCU simulator. The screen is kept in "artifacts".

#include "MainWindowFixture.h"
#include "PlotTestUser.h"

#include "app/ui/AppManager.h"
#include "gui/ui/GUI.h"
#include "io/VirtualLoggable.h"
#include "logger/Logger.h"
#include "logger/ui/AxisRect.h"
#include "logger/ui/GraphContainer.h"
#include "logger/ui/LoggerView.h"
#include "logger/ui/LogViewer.h"
#include "logger/ui/PlotStyle.h"
#include "presets/PresetCategoryConf.h"
#include "presets/PresetData.h"

#include <qcustomplot.h>

#include <QAction>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QScreen>
#include <QScrollArea>
#include <QSet>
#include <QStyleOptionButton>
#include <QToolTip>

namespace {

const QString Device = QStringLiteral("BMW E92 M3 shifter (beta)");

// What a tooltip asked for at `at` of `widget` says.
QString tipAt(QWidget *widget, const QPoint &at)
{
    QToolTip::hideText();
    QHelpEvent help(QEvent::ToolTip, at, widget->mapToGlobal(at));
    QApplication::sendEvent(widget, &help);
    QTest::qWait(1);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

} // namespace

class TestChannelNames : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void channelsOfOneDeviceAreToldApart();

private:
    GUI *gui() const { return suite.gui(); }
    LoggerView *view() const { return gui()->loggerView; }
    Logger *logger() const { return suite.app()->findChild<Logger *>(); }

    MainWindowFixture suite;
    std::unique_ptr<PlotTestUser> user;
};

void TestChannelNames::initTestCase()
{
    QVERIFY(suite.prepare(MainWindowFixture::ProgramLook));
}

void TestChannelNames::init()
{
    QDir(suite.home(QStringLiteral("Documents/ROD UDAVIZ data"))).removeRecursively();
    QVERIFY(suite.startSimulator());
    user.reset(new PlotTestUser());
    QVERIFY(suite.start(QStringLiteral("DCT GS7")));
}

void TestChannelNames::cleanup()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<LogViewer *>(w))
            w->close();
    suite.stop();
    user.reset();
}

// The shifter's seven inputs, logged: two plots show four of them, each axis
// titled so that no two read the same, the whole name in the title's
// tooltip; the viewer of the run's log lists all seven so that no two rows
// read the same, the whole name in each row's tooltip.
void TestChannelNames::channelsOfOneDeviceAreToldApart()
{
    PresetCategoryConf *shifter = suite.app()->presetDataObject()->categories.value(PRESET_SHIFTER);
    QVERIFY(shifter);
    shifter->setPreset(shifter->getOptionMap().key(Device, 0));
    shifter->setCanbus(2);
    QVERIFY(shifter->chosenDevice());
    QMap<QString, int> channels; // alias -> channel
    const QMap<int, VirtualLoggable *> loggables = logger()->getLoggables();
    for (auto it = loggables.cbegin(); it != loggables.cend(); ++it)
        if (it.value() && it.value()->getLoggableAlias().startsWith(Device))
            channels.insert(it.value()->getLoggableAlias(), it.key());
    QVERIFY2(channels.size() >= 4, qPrintable(QStringList(channels.keys()).join(QLatin1Char('|'))));

    gui()->setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
    QTRY_COMPARE(gui()->size(), QGuiApplication::primaryScreen()->availableGeometry().size());
    gui()->showLoggerAction->trigger();
    QVERIFY(view()->isVisible());
    QVERIFY(connectFromDeviceMenu(gui()));

    // Two plots, a channel of the device on each side of each.
    QVERIFY(QMetaObject::invokeMethod(view(), "addAxisRect"));
    const QList<AxisRect *> plots = view()->axisRects.values();
    QCOMPARE(plots.size(), 2);
    QList<QCPAxis *> axes;
    auto channel = channels.cbegin();
    for (AxisRect *plot : plots) {
        for (QCPAxis::AxisType side : {QCPAxis::atLeft, QCPAxis::atRight}) {
            // As the channel menu leaves it.
            QCPGraph *graph = view()->addGraph(plot->axis(QCPAxis::atBottom), plot->axis(side));
            view()->graphContainer->registerAndSetup(channel.value(), graph);
            axes << plot->axis(side);
            ++channel;
        }
    }
    gui()->startLoggerAction->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(logger()->getLoggable(channels.first())->samples->size() > 20, 30000);
    view()->replot();

    QSet<QString> titles;
    for (QCPAxis *axis : qAsConst(axes)) {
        const QString title = axis->label();
        const QString whole = PlotStyle::fullLabel(axis);
        QVERIFY2(whole.startsWith(Device), qPrintable(whole));
        // Drawn within its axis.
        QVERIFY2(QFontMetrics(axis->labelFont()).horizontalAdvance(title) <= axis->axisRect()->height(),
                 qPrintable(title));
        titles << title;
        // The whole name where the title is, beside the axis.
        bool found = false;
        for (int x = 0; x < 75 && !found; ++x) {
            const QPoint at(axis->axisType() == QCPAxis::atLeft ? axis->axisRect()->left() - x
                                                                : axis->axisRect()->right() + x,
                            axis->axisRect()->center().y());
            if (axis->getPartAt(at) == QCPAxis::spAxisLabel) {
                QCOMPARE(tipAt(view(), at), whole);
                found = true;
            }
        }
        QVERIFY2(found, qPrintable(QStringLiteral("no title beside the axis of \"%1\"").arg(whole)));
    }
    QVERIFY(saveArtifact(gui()->grab().toImage(), QStringLiteral("channelnames-plots-%1.png").arg(screenName())));
    QVERIFY2(titles.size() == axes.size(), qPrintable(QStringList(titles.values()).join(QLatin1Char('|'))));

    // The run's log in the viewer.
    gui()->startLoggerAction->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!logger()->logFilePath().isEmpty() && QFileInfo::exists(logger()->logFilePath()), 30000);
    user->fileToOpen = logger()->logFilePath();
    gui()->openLogAction->trigger();
    LogViewer *viewer = nullptr;
    const auto viewerShown = [&viewer] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if ((viewer = qobject_cast<LogViewer *>(w)) && viewer->isVisible())
                return true;
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(viewerShown(), 30000);
    QVERIFY(QTest::qWaitForWindowExposed(viewer, WaitBound::ms()));
    QTest::qWait(100); // laid out and drawn for the picture
    QVERIFY(screenshot(QStringLiteral("channelnames-viewer-%1.png").arg(screenName()), viewer));
    QMap<QString, QString> rows; // shown -> whole
    for (LabeledCheckBox *box : qAsConst(viewer->checkBoxes)) {
        if (!box->label.startsWith(Device))
            continue;
        // What the row shows: the text as far as the list lets it be seen.
        QStyleOptionButton option;
        option.initFrom(box);
        const QRect textRoom = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
        auto *scroll = qobject_cast<QScrollArea *>(box->parentWidget()->parentWidget()->parentWidget());
        QVERIFY(scroll);
        const int seen = qMin(textRoom.right(), scroll->viewport()->width() - box->x()) - textRoom.left();
        QString shown = box->text();
        while (!shown.isEmpty() && box->fontMetrics().horizontalAdvance(shown) > seen)
            shown.chop(1);
        QVERIFY2(!rows.contains(shown), qPrintable(QStringLiteral("\"%1\" and \"%2\" both read \"%3\"")
                                                      .arg(rows.value(shown), box->label, shown)));
        rows.insert(shown, box->label);
        QCOMPARE(tipAt(box, box->rect().center()), box->label);
    }
    QCOMPARE(rows.size(), channels.size());
}

QTEST_MAIN(TestChannelNames)
#include "tst_channelnames.moc"
