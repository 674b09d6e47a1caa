#pragma once

// The live tuning tests in the real main window against the GCU simulator
// share these: a tuner's typing into map cells and IO tables, the maps and
// inputs the GCU knows, Send and Download from the Device menu, the link
// ended and made again, and the checks of live tuning being off or on.
// A test class derives from LiveTuningWindow; screenshots go to the build
// folder's "artifacts" folder.

#include "WaitBound.h"
#include "MainWindowFixture.h"
#include "StatusMessages.h"

#include "app/GeneralConfData.h"
#include "app/MainWindowIF.h"
#include "app/ui/AppManager.h"
#include "comm/CommService.h"
#include "comm/Events.h"
#include "dictionaries/GearboxDescriptor.h"
#include "dictionaries/MapDesc.h"
#include "gui/IoItemModel.h"
#include "gui/ParamIdDictionary.h"
#include "gui/ui/GUI.h"
#include "gui/ui/IoDataWidget.h"
#include "gui/ui/StatusBarWidget.h"
#include "io/Io.h"
#include "io/IoContainerExtender.h"
#include "io/IoTypeGuiDesc.h"
#include "maps/MapConf.h"
#include "maps/MapData.h"
#include "maps/ui/MapDataModel.h"
#include "maps/ui/MapDataView.h"
#include "maps/ui/MapDataWidget.h"
#include "maps/ui/MapDockWidget.h"
#include "maps/ui/MapModel.h"
#include "maps/ui/MapView.h"
#include "maps/ui/MapWidget.h"

#include "Config.pb.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QScreen>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStatusBar>
#include <QtTest>

#include <initializer_list>
#include <memory>

namespace LiveTuning {

inline const int Analog = Input::AdcInput;
inline const int SetMapValue = Command::kMapTunerSetMapValue;
inline const int SetInputParam = Command::kIoTunerSetInputParamReq;

inline int columnOf(IoWidget *table, const QString &header)
{
    for (int c = 0; c < table->model->columnCount(); ++c)
        if (table->model->headerData(c, Qt::Horizontal).toString() == header)
            return c;
    return -1;
}

// Types into a number or text editor of an IO table and confirms with Return.
inline void typeAndConfirm(IoWidget *table, int row, int column, const QString &text)
{
    const QModelIndex cell = table->model->index(row, column);
    table->view->scrollTo(cell);
    table->view->setCurrentIndex(cell);
    table->view->edit(cell);
    QWidget *editor = table->view->indexWidget(cell);
    QVERIFY(editor);
    if (auto *spin = qobject_cast<QSpinBox *>(editor)) {
        spin->selectAll();
        QTest::keyClicks(spin, text);
    } else {
        auto *line = qobject_cast<QLineEdit *>(editor);
        QVERIFY(line);
        line->selectAll();
        QTest::keyClicks(line, text);
    }
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_VERIFY(!table->view->indexWidget(cell));
}

// Types a value into a map cell's editor and confirms it, as a tuner does.
inline bool typeIntoCell(MapView *view, const QModelIndex &cell, int value)
{
    view->scrollTo(cell);
    view->selectionModel()->setCurrentIndex(cell, QItemSelectionModel::ClearAndSelect);
    view->edit(cell);
    QWidget *editor = view->indexWidget(cell);
    auto *spin = qobject_cast<QAbstractSpinBox *>(editor);
    auto *line = qobject_cast<QLineEdit *>(editor);
    if (spin) {
        spin->selectAll();
        QTest::keyClicks(spin, QString::number(value));
    } else if (line) {
        line->selectAll();
        QTest::keyClicks(line, QString::number(value));
    } else {
        return false;
    }
    QTest::keyClick(editor, Qt::Key_Return);
    return QTest::qWaitFor([view, &cell] { return !view->indexWidget(cell); }, WaitBound::ms(30000));
}

// A screenshot named after the test row and the screen's size.
inline void shot(const QString &name)
{
    QString row = QString::fromLatin1(QTest::currentDataTag()).left(40);
    for (QChar &c : row)
        if (!c.isLetterOrNumber())
            c = QLatin1Char('-');
    const QSize size = QGuiApplication::primaryScreen()->size();
    QVERIFY(screenshot(QStringLiteral("%1-%2-%3x%4.png").arg(name, row).arg(size.width()).arg(size.height())));
}

inline int countOf(const QList<Command> &transcript, int kind)
{
    int n = 0;
    for (const Command &c : transcript)
        n += int(c.req_case()) == kind ? 1 : 0;
    return n;
}

} // namespace LiveTuning

// The suite with its window and simulator, and a stand-in user, as a test
// class's members; init() starts them, cleanup() stops them.
class LiveTuningWindow : public QObject
{
protected:
    GUI *gui() const { return suite.gui(); }
    AppManager *app() const { return suite.app(); }
    MapData *maps() const { return app()->mapDataObject(); }
    MapDataWidget *docks() const { return gui()->mapDataWidget; }
    IoWidget *ioTable(int type) const { return gui()->ioData->ioWidgets.value(type); }
    // A map the GCU knows, with integer cells, at least 3 x 3.
    map_id tunableMap() const;
    MapWidget *openMap(map_id id);
    io_id addAnalogInput();
    bool sendConfiguration();
    bool downloadConfiguration();
    void chooseGearbox(const QString &name);
    void closeToolWindows();
    // Waits until the simulator has every request of `kind` it is to get.
    bool simulatorReceived(int kind, int count);
    // Waits until every request the suite has posted to the link so far has
    // reached the GCU (the test's simulator unless another is given): a
    // request posted after them (the map tuner's start, which changes nothing
    // here) has come in, requests going out in order.
    bool flushToGcu(SimulatedGcu *gcu = nullptr);
    // The link ends as `how` says ("Disconnect" from the Device menu, or
    // "unplug"), and is made again (the GCU plugged back in, then Connect).
    bool endLink(const QString &how);
    bool makeLinkAgain(const QString &how);
    // Live tuning is off while connected, and the status bar says what
    // brings it back (a send or a download), not a reconnection; so do the
    // status messages holding `said`, when given.
    void checkOffWithTheNote(const StatusMessages &told, const QString &said,
                             const QString &noteText = StateTracker::OffSendOrDownloadText);
    // Neither a map cell nor "In A" edit reaches the GCU.
    void checkEditsStayInTheSuite(map_id id, io_id input, int cellValue, const QString &inputValue);
    // Once the configuration is sent, an edit reaches the GCU again.
    void checkSendBringsLiveTuningBack();
    // Live tuning is on without the note, and a cell edit of `value` reaches
    // the GCU (the test's simulator unless another is given) under the shown
    // map's id.
    void checkLiveEditReachesTheGcu(int value = 123, SimulatedGcu *gcu = nullptr);
    // The GCU's answers to requests of `kinds` (and, as it answers in order,
    // every answer after the first of them) are held back until
    // releaseAnswers(): late for as long as the steps in between take on a
    // busy machine, and not a moment longer on a quiet one.
    void holdAnswers(std::initializer_list<int> kinds)
    {
        const QList<int> list(kinds);
        suite.sim()->call([list](GcuSimulator &gcu) {
            for (int kind : list)
                gcu.setDelay(kind, HeldAnswerMs);
        });
    }
    void releaseAnswers(std::initializer_list<int> kinds)
    {
        const QList<int> list(kinds);
        suite.sim()->call([list](GcuSimulator &gcu) {
            for (int kind : list)
                gcu.setDelay(kind, 0);
            gcu.releaseLateAnswers();
        });
    }
    static constexpr int HeldAnswerMs = 3600000;

    QVector<int> gcuCellsOf(int tunerId, SimulatedGcu *gcu = nullptr) const
    {
        gcu = gcu ? gcu : suite.sim();
        return gcu->call([tunerId](GcuSimulator &sim) { return sim.maps().value(tunerId).values; });
    }

    MainWindowFixture suite;
    std::unique_ptr<ModalUser> user;
};

using namespace LiveTuning;

inline map_id LiveTuningWindow::tunableMap() const
{
    for (map_id id : maps()->maps()) {
        const MapConfGuiIF *map = maps()->map(id);
        const MapDesc *desc = map->desc();
        if (desc->mapFieldType == MapCodes::MFT_INT && desc->tunerId > 0 && docks()->mapDocks.value(id, nullptr)
            && map->getXCount() >= 3 && map->getYCount() >= 3 && desc->pointLimits().max >= 400
            && desc->pointLimits().min <= 0)
            return id;
    }
    return -1;
}

inline MapWidget *LiveTuningWindow::openMap(map_id id)
{
    MapDataModel *model = docks()->model;
    const QModelIndex category = model->getCategoryIndex(maps()->map(id)->desc()->mapCategory);
    for (int row = 0; row < model->rowCount(category); ++row) {
        const QModelIndex index = model->index(row, 0, category);
        if (index.data().toString() == maps()->map(id)->desc()->mapLabel) {
            MapWidget *editor = docks()->mapDocks.value(id)->mapWidget;
            // A double click on an open map's entry would close it.
            if (!editor->isVisible())
                gui()->mapDataView->onDoubleClicked(index);
            return QTest::qWaitFor([editor] { return editor->isVisible(); }, WaitBound::ms(30000)) ? editor : nullptr;
        }
    }
    return nullptr;
}

inline io_id LiveTuningWindow::addAnalogInput()
{
    if (!gui()->ioDataScroll->isVisible())
        gui()->showIoConfAction->trigger();
    IoWidget *t = ioTable(Analog);
    if (!t || !QTest::qWaitFor([t] { return t->view->isVisible(); }, WaitBound::ms(30000)))
        return 0;
    const int before = t->model->rows.size();
    // The "+" in the last column of the last row.
    const QModelIndex plus = t->model->index(t->model->rowCount() - 1, t->model->columnCount() - 1);
    t->view->scrollTo(plus);
    QTest::mouseClick(t->view->viewport(), Qt::LeftButton, Qt::NoModifier, t->view->visualRect(plus).center());
    return t->model->rows.size() == before + 1 ? t->model->rows.last() : 0;
}

inline bool LiveTuningWindow::sendConfiguration()
{
    StatusMessages told(gui()->statusBar());
    gui()->sendAction->trigger();
    return QTest::qWaitFor([&told] { return told.contains(QStringLiteral("Configuration upload successful!")); },
                           WaitBound::ms(60000));
}

inline bool LiveTuningWindow::downloadConfiguration()
{
    StatusMessages told(gui()->statusBar());
    gui()->downloadAction->trigger();
    return QTest::qWaitFor([&told] { return told.contains(QStringLiteral("Configuration download successful!")); },
                           WaitBound::ms(60000));
}

inline void LiveTuningWindow::chooseGearbox(const QString &name)
{
    user->choice = name;
    gui()->deviceModeAction->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(app()->selectedGearbox()->name, name, 30000);
}

inline void LiveTuningWindow::closeToolWindows()
{
    // The fault list the connection brought up would hide the window.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w != gui() && w->isWindow() && w->isVisible() && !qobject_cast<QMenu *>(w))
            w->close();
}

inline bool LiveTuningWindow::simulatorReceived(int kind, int count)
{
    SimulatedGcu *sim = suite.sim();
    return QTest::qWaitFor([sim, kind, count] { return countOf(sim->transcript(), kind) >= count; }, WaitBound::ms(30000));
}

inline bool LiveTuningWindow::flushToGcu(SimulatedGcu *gcu)
{
    gcu = gcu ? gcu : suite.sim();
    const int before = countOf(gcu->transcript(), Command::kMapTunerStart);
    QCoreApplication::postEvent(app()->link(), new QEvent(CustomEvent::type(CustomEvent::MapTunerStart)));
    return QTest::qWaitFor([gcu, before] { return countOf(gcu->transcript(), Command::kMapTunerStart) > before; },
                           WaitBound::ms(30000));
}

inline bool LiveTuningWindow::endLink(const QString &how)
{
    if (how == QLatin1String("unplug")) {
        suite.sim()->unplug();
        return QTest::qWaitFor([] { return !AppManager::st.gcuConnected; }, WaitBound::ms(30000));
    }
    return disconnectFromDeviceMenu(gui());
}

inline bool LiveTuningWindow::makeLinkAgain(const QString &how)
{
    if (how == QLatin1String("unplug") && !replugSimulatedGcu(*suite.sim()))
        return false;
    return connectFromDeviceMenu(gui());
}

inline void LiveTuningWindow::checkOffWithTheNote(const StatusMessages &told, const QString &said,
                                                  const QString &noteText)
{
    QVERIFY(AppManager::st.gcuConnected);
    // The GCU's map tuner reporting ready does not switch it on (a GCU left
    // without maps, its user configuration erased, reports nothing).
    if (!suite.sim()->call([](GcuSimulator &gcu) { return gcu.maps().isEmpty(); })) {
        QSignalSpy liveSwitches(&AppManager::st, &StateTracker::liveTuningStatusChanged);
        QCoreApplication::postEvent(app()->link(), new QEvent(CustomEvent::type(CustomEvent::MapTunerStart)));
        QTRY_VERIFY_WITH_TIMEOUT(!liveSwitches.isEmpty(), 30000);
    }
    QVERIFY(!AppManager::st.liveTuningEnabled);
    QLabel *note = gui()->statusBarWidget->liveTuningNote;
    QTRY_VERIFY_WITH_TIMEOUT(note->isVisible(), 30000);
    QCOMPARE(note->text(), noteText);
    // A download is a way back only where the GCU is known to run what it stores.
    const bool downloadHelps = noteText.contains(QStringLiteral("download"));
    // Said once the GCU has been asked what it holds.
    QTRY_VERIFY2_WITH_TIMEOUT(said.isEmpty() || told.saw(said), qPrintable(told.all()), 30000);
    const QStringList messages = said.isEmpty() ? QStringList() : told.matching(said);
    for (const QString &text : messages + QStringList{note->text(), note->toolTip()}) {
        QVERIFY2(text.contains(QStringLiteral("send"), Qt::CaseInsensitive)
                     && (!downloadHelps || text.contains(QStringLiteral("download"), Qt::CaseInsensitive)),
                 qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("reconnect"), Qt::CaseInsensitive), qPrintable(text));
    }
}

inline void LiveTuningWindow::checkEditsStayInTheSuite(map_id id, io_id input, int cellValue, const QString &inputValue)
{
    MapWidget *editor = openMap(id);
    QVERIFY(editor);
    // The map's note names the way back the status bar's does.
    QCOMPARE(editor->liveTuningLabel->text(), gui()->statusBarWidget->liveTuningNote->text());
    IoWidget *analog = ioTable(Analog);
    const int inA = columnOf(analog, QStringLiteral("In A"));
    QVERIFY(inA >= 0);
    suite.sim()->clearTranscript();
    QVERIFY(typeIntoCell(editor->mapView, editor->mapModel->index(2, 2), cellValue));
    QCOMPARE(maps()->mapConf(id)->getZ(1, 1), cellValue);
    typeAndConfirm(analog, analog->model->rows.indexOf(input), inA, inputValue);
    QCOMPARE(analog->model->index(analog->model->rows.indexOf(input), inA).data().toString(), inputValue);
    QVERIFY(flushToGcu());
    const QList<Command> transcript = suite.sim()->transcript();
    QCOMPARE(countOf(transcript, SetMapValue), 0);
    QCOMPARE(countOf(transcript, SetInputParam), 0);
}

inline void LiveTuningWindow::checkSendBringsLiveTuningBack()
{
    QVERIFY(sendConfiguration());
    checkLiveEditReachesTheGcu();
}

inline void LiveTuningWindow::checkLiveEditReachesTheGcu(int value, SimulatedGcu *gcu)
{
    gcu = gcu ? gcu : suite.sim();
    QTRY_VERIFY_WITH_TIMEOUT(AppManager::st.gcuConnected && AppManager::st.liveTuningEnabled, 30000);
    QVERIFY(!gui()->statusBarWidget->liveTuningNote->isVisible());
    const map_id id = tunableMap();
    QVERIFY(id > 0);
    const int tunerId = maps()->getProtoIdFromMapId(id);
    MapConf *map = maps()->mapConf(id);
    MapWidget *editor = openMap(id);
    QVERIFY(editor);
    gcu->clearTranscript();
    QVERIFY(typeIntoCell(editor->mapView, editor->mapModel->index(2, 2), value));
    QTRY_COMPARE_WITH_TIMEOUT(map->getZ(1, 1), value, 30000);
    QVERIFY(flushToGcu(gcu));
    QVERIFY(countOf(gcu->transcript(), SetMapValue) >= 1);
    QCOMPARE(gcuCellsOf(tunerId, gcu).at(1 * map->getXCount() + 1), value);
    for (const Command &c : gcu->transcript())
        if (c.has_maptunersetmapvalue())
            QCOMPARE(int(c.maptunersetmapvalue().mapid()), tunerId);
}
