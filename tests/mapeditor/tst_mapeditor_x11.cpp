// The map editor in the real main window, run by the real application core,
// on a real X server (the docking library needs one): the tree of maps and
// the docks, live tuning against the GCU simulator, and the whole road of
// edited maps through a file and through the GCU. Screenshots go to the build
// folder's "artifacts" folder.

#include "MainWindowFixture.h"
#include "ModalHelper.h"
#include "ShortcutKeys.h"
#include "StatusMessages.h"
#include "TypedKeys.h"

#include "app/ConfigFile.h"
#include "app/ui/AppManager.h"
#include "comm/CommService.h"
#include "comm/ConfigSegments.h"
#include "comm/Events.h"
#include "dictionaries/GearboxDescriptor.h"
#include "dictionaries/MapDesc.h"
#include "dictionaries/StoredSteps.h"
#include "gui/ui/ComboIoWidget.h"
#include "gui/ui/ComboNumericWidget.h"
#include "gui/ui/GUI.h"
#include "gui/ui/GeneralConfWidget.h"
#include "gui/ui/MessageLabel.h"
#include "io/HF.h"
#include "io/Io.h"
#include "io/IoContainerExtender.h"
#include "maps/MapConf.h"
#include "maps/MapConfGuiIF.h"
#include "maps/MapData.h"
#include "maps/ui/CustomAxisWidget.h"
#include "maps/ui/MapDataModel.h"
#include "maps/ui/MapDataView.h"
#include "maps/ui/MapDataWidget.h"
#include "maps/ui/MapDockWidget.h"
#include "maps/ui/MapModel.h"
#include "maps/ui/MapView.h"
#include "maps/ui/MapWidget.h"

#include "Config.pb.h"
#include "MapConfig.pb.h"

#include <QAbstractButton>
#include <QAction>
#include <QStatusBar>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QFontMetrics>
#include <QImage>
#include <QItemSelectionRange>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QSpinBox>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <google/protobuf/message.h>

#include <memory>

namespace {

// Cells of a map, row by row along Y.
QList<int> cellsOf(const MapConfGuiIF *map)
{
    QList<int> out;
    for (int j = 0; j < map->getYCount(); ++j)
        for (int i = 0; i < map->getXCount(); ++i)
            out << map->getZ(i, j);
    return out;
}

QList<int> xsOf(const MapConfGuiIF *map)
{
    QList<int> out;
    for (int i = 0; i < map->getXCount(); ++i)
        out << map->getX(i);
    return out;
}

// Opens the combo's list and clicks the row, as a user picks.
void pickInCombo(QComboBox *combo, int row)
{
    QVERIFY(row >= 0);
    combo->showPopup();
    QAbstractItemView *list = combo->view();
    QTRY_VERIFY(list->isVisible());
    // A release right after the list opened is taken for the opening click.
    QTest::qWait(QApplication::doubleClickInterval() + 100);
    const QModelIndex index = list->model()->index(row, 0);
    list->scrollTo(index);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualRect(index).center());
    QTRY_VERIFY(!list->isVisible());
    QCOMPARE(combo->currentIndex(), row);
}

} // namespace

class TestMapEditorX11 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void treeAndDocks();
    void liveTuningAgainstTheGcu();
    void wholeRoad();
    void typedAxisPointIsTheStepItNames();
    void customAxisInput();
    void longValuesStayWhole();
    void newRowShowsEveryPointWhole();
    void newPointDialogJudgesWhatIsInTheBox_data();
    void newPointDialogJudgesWhatIsInTheBox();
    void settingsWindowNeverLocksTheMainWindow();
    void pasteOntoAxisPoints_data();
    void pasteOntoAxisPoints();
    void pasteRefusalsAreNamedAsSeen();
    void pasteCountsEveryValue_data();
    void pasteCountsEveryValue();
    void axisPasteNamesTheTextPasted_data();
    void axisPasteNamesTheTextPasted();
    void refittedMapIsSaidAndItsSendStaysSaid_data();
    void refittedMapIsSaidAndItsSendStaysSaid();
    void longRefitListKeepsTheBoxOnTheScreen();
    void repeatedPointOpensAgainWithoutAWord();

private:
    GUI *gui() const { return suite.gui(); }
    AppManager *app() const { return suite.app(); }
    MapData *maps() const { return app()->mapDataObject(); }
    MapDataWidget *docks() const { return gui()->mapDataWidget; }
    // A shown map that the GCU knows, with integer cells and editable axes.
    map_id tunableMap() const;
    MapDockWidget *dockOf(map_id id) const { return docks()->mapDocks.value(id, nullptr); }
    void openInTree(map_id id);
    bool sendConfiguration();
    // The map of that label in the maps now loaded; null when none.
    const MapConfGuiIF *mapNamed(const QString &label) const;
    map_id mapIdNamed(const QString &label) const;
    // "Gear ratios" of the chosen 7-gear box, every gear's cell at `cell`,
    // open in its dock with the columns of R, N and an eighth gear hidden.
    // A failed check fails the test; the caller returns on it.
    void openGearRatios(int cell, MapConfGuiIF **map, MapWidget **editor);
    // Clicks `index` of the map's table and pastes the clipboard by Ctrl+V;
    // returns the words the status line said of it ("" for none).
    QString pasteAt(MapView *view, const QModelIndex &index);
    // Saves the configuration to `path` and opens it again after another
    // gearbox was chosen.
    bool saveAndOpenAgain(const QString &path);
    // Sends the configuration to the GCU, chooses another gearbox and
    // downloads it back.
    bool sendAndDownloadAgain();
    // The simulated GCU's side of a map tuner.
    void setOperatingPoint(int tunerId, int x, int y)
    {
        suite.sim()->call([=](GcuSimulator &gcu) { gcu.setOperatingPoint(tunerId, x, y); });
    }
    // The windows a connection brings up (the fault list) close.
    static void closeToolWindows()
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isWindow() && w->isVisible() && !qobject_cast<QMenu *>(w) && !qobject_cast<GUI *>(w))
                w->close();
    }
    // Every request posted to the link so far has reached the GCU: one
    // posted after them has come in.
    bool flushToGcu()
    {
        const auto starts = [this] {
            int n = 0;
            for (const Command &c : suite.sim()->transcript())
                n += c.req_case() == Command::kMapTunerStart ? 1 : 0;
            return n;
        };
        const int before = starts();
        QCoreApplication::postEvent(app()->link(), new QEvent(CustomEvent::type(CustomEvent::MapTunerStart)));
        return QTest::qWaitFor([&] { return starts() > before; }, WaitBound::ms(30000));
    }
    QVector<int> gcuCellsOf(int tunerId) const
    {
        return suite.sim()->call([tunerId](GcuSimulator &gcu) { return gcu.maps().value(tunerId).values; });
    }

    MainWindowFixture suite;
    std::unique_ptr<ModalUser> answerer;
};

void TestMapEditorX11::initTestCase()
{
    QVERIFY(suite.prepare(MainWindowFixture::ProgramLook));
}

void TestMapEditorX11::init()
{
    QVERIFY(suite.startSimulator());
    answerer.reset(new ModalUser());
    QVERIFY(suite.start(QStringLiteral("DCT GS7")));
    // As after the gearbox chooser.
    gui()->showMainArea();
}

void TestMapEditorX11::cleanup()
{
    suite.stop();
    answerer.reset();
}

map_id TestMapEditorX11::tunableMap() const
{
    for (map_id id : maps()->maps()) {
        const MapConfGuiIF *map = maps()->map(id);
        const MapDesc *desc = map->desc();
        if (desc->mapFieldType == MapCodes::MFT_INT && desc->tunerId > 0 && dockOf(id) && map->getAxisX()
            && map->getAxisX()->isEditable() && map->getAxisY() && map->getAxisY()->isEditable()
            && map->getXCount() >= 3 && map->getYCount() >= 3)
            return id;
    }
    return -1;
}

void TestMapEditorX11::openInTree(map_id id)
{
    MapDataModel *model = docks()->model;
    const QModelIndex category = model->getCategoryIndex(maps()->map(id)->desc()->mapCategory);
    for (int row = 0; row < model->rowCount(category); ++row) {
        const QModelIndex index = model->index(row, 0, category);
        if (index.data().toString() == maps()->map(id)->desc()->mapLabel) {
            gui()->mapDataView->onDoubleClicked(index);
            return;
        }
    }
    QFAIL("map not in the tree");
}

bool TestMapEditorX11::sendConfiguration()
{
    StatusMessages told(gui()->statusBar());
    gui()->sendAction->trigger();
    return QTest::qWaitFor([&told] { return told.contains(QStringLiteral("Configuration upload successful!")); },
                           WaitBound::ms(60000));
}

const MapConfGuiIF *TestMapEditorX11::mapNamed(const QString &label) const
{
    for (map_id m : maps()->maps())
        if (maps()->map(m)->desc()->mapLabel == label)
            return maps()->map(m);
    return nullptr;
}

map_id TestMapEditorX11::mapIdNamed(const QString &label) const
{
    for (map_id m : maps()->maps())
        if (maps()->map(m)->desc()->mapLabel == label)
            return m;
    return -1;
}

void TestMapEditorX11::openGearRatios(int cell, MapConfGuiIF **map, MapWidget **editor)
{
    const map_id id = mapIdNamed(QStringLiteral("Gear ratios"));
    QVERIFY(id > 0);
    QCOMPARE(app()->selectedGearbox()->gearCount, 7);
    *map = maps()->map(id);
    for (int i = 0; i < (*map)->getXCount(); ++i)
        (*map)->setZ(i, 0, cell);
    openInTree(id);
    *editor = dockOf(id)->mapWidget;
    QTRY_VERIFY((*editor)->isVisible());
    const MapView *view = (*editor)->mapView;
    QVERIFY(view->isColumnHidden(1) && view->isColumnHidden(2) && view->isColumnHidden(10));
}

QString TestMapEditorX11::pasteAt(MapView *view, const QModelIndex &index)
{
    view->scrollTo(index);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->visualRect(index).center());
    if (!QTest::qWaitFor([&] { return view->currentIndex() == index; }, WaitBound::ms()))
        return QStringLiteral("<not clicked>");
    StatusMessages told(gui()->statusBar());
    QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier);
    if (!QTest::qWaitFor([&told] { return told.saw(QStringLiteral("Pasted, but")); }, WaitBound::ms(30000)))
        return QString();
    return told.matching(QStringLiteral("Pasted, but")).last();
}

bool TestMapEditorX11::saveAndOpenAgain(const QString &path)
{
    app()->saveConfigToFile(path);
    if (!QFile::exists(path))
        return false;
    const QString gearbox = app()->selectedGearbox()->name;
    app()->reinitializeAllData(app()->gearboxIndexOf(QStringLiteral("ZF 8HP")));
    app()->loadConfigFromFilePath(path);
    return QTest::qWaitFor([this, gearbox] { return app()->selectedGearbox()->name == gearbox; }, WaitBound::ms());
}

bool TestMapEditorX11::sendAndDownloadAgain()
{
    if (!connectFromDeviceMenu(gui()) || !sendConfiguration())
        return false;
    const QString gearbox = app()->selectedGearbox()->name;
    app()->reinitializeAllData(app()->gearboxIndexOf(QStringLiteral("ZF 8HP")));
    StatusMessages told(gui()->statusBar());
    gui()->downloadAction->trigger();
    return QTest::qWaitFor([&told] { return told.contains(QStringLiteral("Configuration download successful!")); },
                           WaitBound::ms(30000))
           && app()->selectedGearbox()->name == gearbox;
}

void TestMapEditorX11::treeAndDocks()
{
    // The tree beside the docks shows the dock area's model.
    QCOMPARE(gui()->mapDataView->model(), docks()->model);
    QVERIFY(gui()->mapsArea->isVisible());
    MapDataModel *model = docks()->model;
    QCOMPARE(model->rowCount(), 15);
    QCOMPARE(model->index(1, 0).data().toString(), QStringLiteral("Line pressure"));
    QVERIFY(docks()->getVisibleMapIds().isEmpty());

    // Open one map from the tree: its dock shows the table.
    const map_id id = tunableMap();
    QVERIFY(id > 0);
    openInTree(id);
    MapDockWidget *dock = dockOf(id);
    QTRY_VERIFY(dock->mapWidget->mapView->isVisible());
    QCOMPARE(docks()->getVisibleMapIds(), QVector<int>{id});
    const QModelIndex category = model->getCategoryIndex(maps()->map(id)->desc()->mapCategory);
    QVERIFY(model->data(category, Qt::CheckStateRole).toInt() != Qt::Unchecked);
    MapView *view = dock->mapWidget->mapView;
    QCOMPARE(view->model()->index(0, 0).data().toString(), QStringLiteral("Y \\ X"));
    QTest::qWait(300);
    QVERIFY(screenshot(QStringLiteral("mapeditor-open-map.png")));

    // Its own close button closes it; the tree reads it.
    dock->toggleView(false);
    QTRY_VERIFY(!dock->mapWidget->isVisible());
    QVERIFY(docks()->getVisibleMapIds().isEmpty());
    const int row = model->docksOf(maps()->map(id)->desc()->mapCategory).indexOf(dock);
    QCOMPARE(model->data(model->index(row, 0, category), Qt::CheckStateRole).toInt(), int(Qt::Unchecked));

    // A whole category opens and closes at once.
    const QString code = QStringLiteral("MC_SHIFTING_UP");
    const QList<MapDockWidget *> shifting = model->docksOf(code);
    QVERIFY(shifting.size() >= 2);
    QVERIFY(model->setData(model->getCategoryIndex(code), Qt::Checked, Qt::CheckStateRole));
    for (MapDockWidget *d : shifting)
        QTRY_VERIFY(d->viewOpen);
    // Maps that would leave each other too few rows share tabs; the ones in
    // front are the visible ones.
    QTest::qWait(300);
    const QVector<int> inFront = docks()->getVisibleMapIds();
    QVERIFY(!inFront.isEmpty() && inFront.size() <= shifting.size());
    QVERIFY(screenshot(QStringLiteral("mapeditor-category-open.png")));
    // Hiding the map area hides every editor from the polling.
    gui()->showMapsAction->trigger();
    QVERIFY(!gui()->mapsArea->isVisible());
    QVERIFY(docks()->getVisibleMapIds().isEmpty());
    gui()->showMapsAction->trigger();
    QTRY_COMPARE(docks()->getVisibleMapIds(), inFront);
    QVERIFY(model->setData(model->getCategoryIndex(code), Qt::Unchecked, Qt::CheckStateRole));
    QTRY_VERIFY(docks()->getVisibleMapIds().isEmpty());

    // Gear sections the gearbox lacks are hidden in every gear-axis map.
    const int gears = app()->selectedGearbox()->gearCount;
    int gearMaps = 0;
    for (MapDockWidget *d : docks()->mapDocks) {
        const MapConfGuiIF *map = maps()->map(d->mapWidget->mapId);
        if (!map->getAxisX() || map->getAxisX()->axisId != MapCodes::AXIS_GEAR || gears >= 8)
            continue;
        ++gearMaps;
        for (int section = gears + 3; section <= 10 && section < map->getXCount() + 1; ++section)
            QVERIFY2(d->mapWidget->mapView->isColumnHidden(section), qPrintable(map->desc()->mapLabel));
        QVERIFY(!d->mapWidget->mapView->isColumnHidden(gears + 1) || map->desc()->gearsToHide != QLatin1String("none"));
    }
    qInfo() << gears << "gears," << gearMaps << "maps with a gear axis";

    // A new gearbox rebuilds the tree and the docks, all closed.
    app()->reinitializeAllData(app()->gearboxIndexOf(QStringLiteral("ZF 8HP")));
    QCOMPARE(gui()->mapDataView->model(), docks()->model);
    QVERIFY(!docks()->mapDocks.isEmpty());
    for (MapDockWidget *d : docks()->mapDocks)
        QVERIFY(!d->viewOpen);
}

void TestMapEditorX11::liveTuningAgainstTheGcu()
{
    QVERIFY(connectFromDeviceMenu(gui()));
    QVERIFY(sendConfiguration());
    // Once the GCU is read after the upload.
    QTRY_VERIFY_WITH_TIMEOUT(AppManager::st.liveTuningEnabled, 30000);
    const map_id id = tunableMap();
    const int tunerId = maps()->getProtoIdFromMapId(id);
    MapConfGuiIF *map = maps()->map(id);
    QVERIFY(suite.sim()->call([tunerId](GcuSimulator &gcu) { return gcu.maps().contains(tunerId); }));
    openInTree(id);
    MapWidget *editor = dockOf(id)->mapWidget;
    QTRY_VERIFY(editor->isVisible());
    MapModel *table = editor->mapModel;
    MapView *view = editor->mapView;

    // The frame follows the point the GCU works at.
    setOperatingPoint(tunerId, map->getX(2), map->getY(1));
    QTRY_COMPARE_WITH_TIMEOUT(table->lastUsedIndex(), table->index(2, 3), 30000);
    QTRY_VERIFY(editor->liveTuningLabel->text().startsWith(QStringLiteral("[x: %1, y:%2,").arg(map->getX(2)).arg(map->getY(1))));
    setOperatingPoint(tunerId, map->getX(0), map->getY(2));
    QTRY_COMPARE_WITH_TIMEOUT(table->lastUsedIndex(), table->index(3, 1), 30000);
    // The fault list the connection brought up would hide the map.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w != gui() && w->isWindow() && w->isVisible() && !qobject_cast<QMenu *>(w))
            w->close();
    QTest::qWait(200);
    QVERIFY(screenshot(QStringLiteral("mapeditor-live-tuning.png")));

    // An edit: one set-value request with the tuner id and the cell's
    // indexes; the cell changes when the GCU says Ok.
    const int before = map->getZ(1, 1);
    const limits_i limits = map->desc()->pointLimits();
    const int expected = qBound(limits.min, before + 10, limits.max);
    QVERIFY(expected != before);
    suite.sim()->clearTranscript();
    view->selectionModel()->select(table->index(2, 2), QItemSelectionModel::ClearAndSelect);
    view->selectionModel()->setCurrentIndex(table->index(2, 2), QItemSelectionModel::NoUpdate);
    QTest::keyClick(view, Qt::Key_P);
    QCOMPARE(map->getZ(1, 1), before);
    QTRY_COMPARE_WITH_TIMEOUT(map->getZ(1, 1), expected, 30000);
    QCOMPARE(table->index(2, 2).data().toInt(), expected);
    QList<Command> writes;
    for (const Command &c : suite.sim()->transcript())
        if (c.has_maptunersetmapvalue())
            writes << c;
    QCOMPARE(writes.size(), 1);
    QCOMPARE(int(writes.first().maptunersetmapvalue().mapid()), tunerId);
    QCOMPARE(int(writes.first().maptunersetmapvalue().x()), 1);
    QCOMPARE(int(writes.first().maptunersetmapvalue().y()), 1);
    QCOMPARE(writes.first().maptunersetmapvalue().value(), expected);
    QCOMPARE(gcuCellsOf(tunerId).at(1 * map->getXCount() + 1), expected);

    // A refused write keeps the old value.
    suite.sim()->call([](GcuSimulator &gcu) { gcu.setMapWritesRefused(true); });
    suite.sim()->clearTranscript();
    StatusMessages messages(gui()->statusBar());
    // The mark lasts a moment: the cell's colours are recorded as it changes,
    // so a test that looks late still sees that it was marked.
    const QModelIndex refusedCell = table->index(2, 2);
    QList<QColor> refusedCellColours;
    connect(table, &QAbstractItemModel::dataChanged, this, [&](const QModelIndex &from, const QModelIndex &to) {
        if (QItemSelectionRange(from, to).contains(refusedCell))
            refusedCellColours << refusedCell.data(Qt::BackgroundRole).value<QBrush>().color();
    });
    QTest::keyClick(view, Qt::Key_L);
    auto refusedWriteSeen = [this] {
        for (const Command &c : suite.sim()->transcript())
            if (c.has_maptunersetmapvalue())
                return true;
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(refusedWriteSeen(), 30000);
    // The user is told: the cell stands out for a moment, and the status bar
    // names the map, the cell by its axis points and the value refused.
    QTRY_VERIFY_WITH_TIMEOUT(refusedCellColours.contains(QColor(0, 120, 255)), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(messages.last().contains(QStringLiteral("refused")), 30000);
    const QString told = messages.last();
    QVERIFY2(told.contains(QLatin1Char('"') + map->desc()->mapLabel + QLatin1Char('"')), qPrintable(told));
    QVERIFY2(told.contains(QStringLiteral("X %1, Y %2").arg(table->index(0, 2).data().toString(),
                                                             table->index(2, 0).data().toString())),
             qPrintable(told));
    QVERIFY2(told.contains(QStringLiteral(" %1 ").arg(expected - 10)), qPrintable(told));
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w != gui() && w->isWindow() && w->isVisible() && !qobject_cast<QMenu *>(w))
            w->close();
    QTest::qWait(100);
    QVERIFY(screenshot(QStringLiteral("mapeditor-refused-write.png")));
    // Answers come in order: once the frame follows a point set after the
    // refused write, its refusal has been handled.
    setOperatingPoint(tunerId, map->getX(1), map->getY(2));
    QTRY_COMPARE_WITH_TIMEOUT(table->lastUsedIndex(), table->index(3, 2), 30000);
    QCOMPARE(map->getZ(1, 1), expected);
    QCOMPARE(gcuCellsOf(tunerId).at(1 * map->getXCount() + 1), expected);
    QTRY_VERIFY_WITH_TIMEOUT(!table->isMarkedRefused(1, 1), 30000);
    QVERIFY(table->index(2, 2).data(Qt::BackgroundRole).value<QBrush>().color() != QColor(0, 120, 255));
    suite.sim()->call([](GcuSimulator &gcu) { gcu.setMapWritesRefused(false); });

    // Live read: the GCU's map replaces what the table shows.
    const QList<int> gcuCells = gcuCellsOf(tunerId).toList();
    AppManager::st.setLiveTuningEnabled(false);
    map->setZ(0, 0, limits.min == map->getZ(0, 0) ? limits.max : limits.min);  // an edit the GCU never saw
    AppManager::st.setLiveTuningEnabled(true);
    QVERIFY(cellsOf(map) != gcuCells);
    view->requestStartLiveReadValues();
    QTRY_COMPARE_WITH_TIMEOUT(cellsOf(map), gcuCells, 30000);
    QCOMPARE(table->index(1, 1).data().toInt(), gcuCells.first());
    view->requestStopLiveReadValues();
    QVERIFY(disconnectFromDeviceMenu(gui()));
}

void TestMapEditorX11::wholeRoad()
{
    const map_id id = tunableMap();
    openInTree(id);
    MapWidget *editor = dockOf(id)->mapWidget;
    QTRY_VERIFY(editor->isVisible());
    MapView *view = editor->mapView;
    MapModel *table = editor->mapModel;
    const QString label = maps()->map(id)->desc()->mapLabel;

    // Edit cells with the keys and by typing, and move an axis point.
    view->selectionModel()->select(QItemSelection(table->index(1, 1), table->index(2, 2)),
                                   QItemSelectionModel::ClearAndSelect);
    view->selectionModel()->setCurrentIndex(table->index(1, 1), QItemSelectionModel::NoUpdate);
    QTest::keyClick(view, Qt::Key_M);
    QVERIFY(table->setData(table->index(3, 3), QStringLiteral("123")));
    const QList<int> xs = xsOf(maps()->map(id));
    const int moved = (xs.at(0) + xs.at(1)) / 2;
    QVERIFY(moved != xs.at(0));
    QVERIFY(table->setData(table->index(0, 1), moved));
    const QList<int> cells = cellsOf(maps()->map(id));
    const QList<int> axis = xsOf(maps()->map(id));
    QCOMPARE(axis.first(), moved);
    QCOMPARE(cells.at(0), maps()->map(id)->desc()->pointLimits().max);

    // Save, load: the same cells and axis in the rebuilt editor.
    QVERIFY(saveAndOpenAgain(suite.home(QStringLiteral("edited.gcu"))));
    QCOMPARE(app()->selectedGearbox()->name, QStringLiteral("DCT GS7"));
    QVERIFY(mapNamed(label));
    QCOMPARE(cellsOf(mapNamed(label)), cells);
    QCOMPARE(xsOf(mapNamed(label)), axis);
    MapModel *shown = dockOf(id)->mapWidget->mapModel;
    QCOMPARE(shown->index(0, 1).data().toInt(), moved);
    QCOMPARE(shown->index(1, 1).data().toInt(), cells.at(0));

    // Send, download: the same cells again.
    QVERIFY(sendAndDownloadAgain());
    QCOMPARE(app()->selectedGearbox()->name, QStringLiteral("DCT GS7"));
    QVERIFY(mapNamed(label));
    QCOMPARE(cellsOf(mapNamed(label)), cells);
    QCOMPARE(xsOf(mapNamed(label)), axis);
    QTRY_VERIFY_WITH_TIMEOUT(AppManager::st.gcuConnected, 30000);
    QVERIFY(disconnectFromDeviceMenu(gui()));
}

void TestMapEditorX11::typedAxisPointIsTheStepItNames()
{
    map_id id = -1;
    for (map_id m : maps()->maps())
        if (maps()->map(m)->desc()->mapLabel == QLatin1String("Lambda efficiency"))
            id = m;
    QVERIFY(id > 0 && dockOf(id));
    const QString label = maps()->map(id)->desc()->mapLabel;
    QCOMPARE(xsOf(maps()->map(id)).mid(2, 3), (QList<int>{892, 980, 1068}));
    openInTree(id);
    MapWidget *editor = dockOf(id)->mapWidget;
    QTRY_VERIFY(editor->isVisible());
    MapView *view = editor->mapView;
    MapModel *table = editor->mapModel;
    const auto typeAt = [view](const QModelIndex &index, const QString &shown, const QString &text) -> QString {
        view->scrollTo(index);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->visualRect(index).center());
        QTest::keyClick(view, Qt::Key_F2);
        QAbstractSpinBox *box = nullptr;
        if (!QTest::qWaitFor([&] { return (box = qobject_cast<QAbstractSpinBox *>(view->indexWidget(index))); },
                             WaitBound::ms()))
            return QStringLiteral("no editor");
        if (box->text() != shown)
            return QStringLiteral("the editor shows ") + box->text();
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(box, text);
        QTest::keyClick(box, Qt::Key_Return);
        if (!QTest::qWaitFor([view, index] { return !view->indexWidget(index); }, WaitBound::ms()))
            return QStringLiteral("the editor stays");
        return QString();
    };
    const QModelIndex fourth = table->index(0, 4);
    QCOMPARE(fourth.data().toString(), QStringLiteral("1.0"));
    QCOMPARE(typeAt(fourth, QStringLiteral("0.9570"), QStringLiteral("1")), QString());
    QList<int> axis = xsOf(maps()->map(id));
    QCOMPARE(axis.mid(2, 3), (QList<int>{892, 1024, 1068}));
    QCOMPARE(typeAt(fourth, QStringLiteral("1.0000"), QStringLiteral("1.0000")), QString());
    // The fifth, 1068 (1.0430 in its editor), typed as the table shows it.
    const QModelIndex fifth = table->index(0, 5);
    QCOMPARE(fifth.data().toString(), QStringLiteral("1.0"));
    QCOMPARE(typeAt(fifth, QStringLiteral("1.0430"), QStringLiteral("1.04")), QString());
    axis = xsOf(maps()->map(id));
    QCOMPARE(axis.mid(2, 3), (QList<int>{892, 1024, 1065}));

    // Saved and opened again; sent to the GCU and downloaded into a fresh
    // session.
    QVERIFY(saveAndOpenAgain(suite.home(QStringLiteral("lambda.gcu"))));
    QVERIFY(mapNamed(label));
    QCOMPARE(xsOf(mapNamed(label)), axis);
    QVERIFY(sendAndDownloadAgain());
    QVERIFY(mapNamed(label));
    QCOMPARE(xsOf(mapNamed(label)), axis);
    QTRY_VERIFY_WITH_TIMEOUT(AppManager::st.gcuConnected, 30000);
    QVERIFY(disconnectFromDeviceMenu(gui()));
}

void TestMapEditorX11::customAxisInput()
{
    map_id id = -1;
    for (map_id m : maps()->maps()) {
        const MapDesc *desc = maps()->map(m)->desc();
        if (desc->axesCustomizable && desc->customAxesPresent && dockOf(m)) {
            id = m;
            break;
        }
    }
    QVERIFY(id > 0);
    const QString label = maps()->map(id)->desc()->mapLabel;
    const QString inputField = maps()->map(id)->desc()->customAxisXInputField.toLower();
    const io_id input = app()->ioContainerObject()->addIo(Input::AdcInput);
    QVERIFY(input > 0);
    app()->ioContainerObject()->ios.value(input)->setAlias(QStringLiteral("Axis feed"));

    // The user makes the X axis a custom one and picks the input feeding it.
    openInTree(id);
    MapWidget *editor = dockOf(id)->mapWidget;
    QTRY_VERIFY(editor->isVisible());
    CustomAxisWidget *axes = editor->customAxisWidget;
    QVERIFY(axes);
    QVERIFY(!axes->xIoCombo->isVisible());
    pickInCombo(axes->xTypeCombo, axes->xTypeCombo->optionMap.keys().indexOf(1));
    QCOMPARE(maps()->map(id)->getAxisX()->axisId, QStringLiteral("AXIS_CUSTOM"));
    QTRY_VERIFY(axes->xIoCombo->isVisible());
    const QString shown = QStringLiteral("%1_Axis feed :").arg(input);
    pickInCombo(axes->xIoCombo, axes->xIoCombo->findText(shown, Qt::MatchStartsWith));
    QCOMPARE(maps()->map(id)->getAxisIo(Qt::Horizontal), input);
    QTest::qWait(300);
    QVERIFY(screenshot(QStringLiteral("mapeditor-custom-axis.png")));

    // Save, open: the same input feeds the axis, and its picker shows it.
    auto reopen = [this](const QString &path) {
        app()->saveConfigToFile(path);
        QVERIFY(QFile::exists(path));
        app()->reinitializeAllData(app()->gearboxIndexOf(QStringLiteral("ZF 8HP")));
        app()->loadConfigFromFilePath(path);
        QTRY_COMPARE(app()->selectedGearbox()->name, QStringLiteral("DCT GS7"));
    };
    reopen(suite.home(QStringLiteral("custom-axis.gcu")));
    MapConfGuiIF *map = maps()->map(id);
    QCOMPARE(map->desc()->mapLabel, label);
    QCOMPARE(map->getAxisX()->axisId, QStringLiteral("AXIS_CUSTOM"));
    const io_id loaded = map->getAxisIo(Qt::Horizontal);
    Io *io = app()->ioContainerObject()->ios.value(loaded, nullptr);
    QVERIFY(io);
    QCOMPARE(io->getAlias(), QStringLiteral("Axis feed"));
    axes = dockOf(id)->mapWidget->customAxisWidget;
    QCOMPARE(axes->xTypeCombo->numericValue, 1);
    QCOMPARE(axes->xIoCombo->getId(), loaded);
    QVERIFY(axes->xIoCombo->currentText().startsWith(QStringLiteral("%1_Axis feed").arg(loaded)));

    // The input removed: the picker falls back, the axis has no input, and
    // the next save stores none.
    app()->ioContainerObject()->removeIo(loaded);
    QCOMPARE(axes->xIoCombo->currentText(), QStringLiteral("[Not selected]"));
    QCOMPARE(map->getAxisIo(Qt::Horizontal), 0);
    const ConfigData saved = app()->encodeConfigData();
    QCOMPARE(saved.drivers_size(), 1);
    std::unique_ptr<google::protobuf::Message> message(google::protobuf::MessageFactory::generated_factory()
                                                           ->GetPrototype(app()->selectedGearbox()->driverConfigDescriptor)
                                                           ->New());
    QVERIFY(message->ParseFromString(saved.drivers(0).config()));
    QCOMPARE(HF::readFromField(message.get(), inputField).toInt(), 0);
    reopen(suite.home(QStringLiteral("custom-axis-removed.gcu")));
    QCOMPARE(maps()->map(id)->getAxisIo(Qt::Horizontal), 0);
    QCOMPARE(dockOf(id)->mapWidget->customAxisWidget->xIoCombo->currentText(), QStringLiteral("[Not selected]"));
}

void TestMapEditorX11::longValuesStayWhole()
{
    // A map whose cells take five-digit values (line pressures).
    app()->reinitializeAllData(app()->gearboxIndexOf(QStringLiteral("ZF 8HP")));
    map_id id = -1;
    for (map_id m : maps()->maps()) {
        const MapConfGuiIF *map = maps()->map(m);
        const limits_i limits = map->desc()->pointLimits();
        if (map->desc()->mapFieldType == MapCodes::MFT_INT && dockOf(m) && limits.max >= 15000 && limits.min >= 0
            && limits.min <= 9 && map->getXCount() >= 2 && map->getYCount() >= 2) {
            id = m;
            break;
        }
    }
    QVERIFY(id > 0);
    MapConfGuiIF *map = maps()->map(id);
    // As loaded: short values only, the columns sized to them.
    for (int i = 0; i < map->getXCount(); ++i)
        for (int j = 0; j < map->getYCount(); ++j)
            map->setZ(i, j, map->desc()->pointLimits().min);
    openInTree(id);
    MapWidget *editor = dockOf(id)->mapWidget;
    QTRY_VERIFY(editor->isVisible());
    MapView *view = editor->mapView;
    MapModel *table = editor->mapModel;
    view->resizeAll();
    int column = 1;
    while (column < table->columnCount() && view->isColumnHidden(column))
        ++column;
    QVERIFY(column < table->columnCount());
    const int narrow = view->columnWidth(column);

    // Typing a long number: the editor shows all of it.
    const QModelIndex cell = table->index(1, column);
    view->selectionModel()->select(cell, QItemSelectionModel::ClearAndSelect);
    view->setCurrentIndex(cell);
    view->edit(cell);
    auto *box = qobject_cast<QSpinBox *>(view->indexWidget(cell));
    QVERIFY(box);
    QLineEdit *line = box->findChild<QLineEdit *>();
    QVERIFY(line);
    box->selectAll();
    QTest::keyClicks(box, QStringLiteral("15000"));
    QCOMPARE(line->text(), QStringLiteral("15000"));
    QTest::qWait(200);
    QVERIFY(screenshot(QStringLiteral("mapeditor-typing-long-value.png")));
    const int textWidth = line->fontMetrics().horizontalAdvance(line->text());
    QVERIFY2(textWidth + 4 <= line->contentsRect().width(),
             qPrintable(QStringLiteral("%1 px of text in %2 px").arg(textWidth).arg(line->contentsRect().width())));
    // It stays inside the table.
    QVERIFY(box->geometry().right() < view->viewport()->width());

    // Confirmed: the column widens to the value, which shows whole.
    QTest::keyClick(box, Qt::Key_Return);
    QTRY_VERIFY(!view->indexWidget(cell));
    QCOMPARE(map->getZ(column - 1, 0), 15000);
    QCOMPARE(cell.data().toString(), QStringLiteral("15000"));
    // The text area of a cell is its rectangle less the style's margins:
    // the value must fit it, or it is shown cut ("15…").
    const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    const int textArea = view->visualRect(cell).width() - 2 * margin;
    const int needed = view->fontMetrics().horizontalAdvance(cell.data().toString());
    qInfo() << "column" << narrow << "px before," << view->columnWidth(column) << "px after," << needed
            << "px of text";
    QVERIFY2(needed <= textArea, qPrintable(QStringLiteral("%1 px of text in %2 px").arg(needed).arg(textArea)));
    // A value that arrives another way (a paste) widens the column as well.
    view->setColumnWidth(column, narrow);
    const QModelIndex below = table->index(2, column);
    QVERIFY(table->setData(below, 20000));
    QVERIFY(view->visualRect(below).width() - 2 * margin
            >= view->fontMetrics().horizontalAdvance(below.data().toString()));
    QTest::qWait(200);
    QVERIFY(screenshot(QStringLiteral("mapeditor-long-value.png")));
}

// "New row" (Ctrl+R, the point typed in the unit the axis shows) on a map
// whose widest Y point is its last: after the row is added every point and
// every cell of the table still shows whole, the last point too, which the
// new row pushed below where the table ended.
void TestMapEditorX11::newRowShowsEveryPointWhole()
{
    // The dialog is typed into here; the fixture's answerer would accept it
    // with its first value.
    answerer.reset();
    // A percent point as the table shows it: steps of 1/1024, one decimal.
    const auto label = [](const MapConfGuiIF *map, int j) {
        return QString::number(map->getY(j) * 100.0 / 1024, 'f', 1);
    };
    map_id id = -1;
    for (map_id m : maps()->maps()) {
        const MapConfGuiIF *map = maps()->map(m);
        const AxisDescriptor *y = map->getAxisY();
        if (!dockOf(m) || !y || !y->isEditable() || y->fieldType != MapCodes::MFT_PERCENT || map->getYCount() < 3
            || map->getYCount() >= MapCodes::MaxAxisPoints || map->getY(0) > 0)
            continue;
        const int last = map->getYCount() - 1;
        bool widestLast = true;
        for (int j = 0; j < last; ++j)
            widestLast = widestLast && label(map, j).size() < label(map, last).size();
        if (widestLast) {
            id = m;
            break;
        }
    }
    QVERIFY2(id > 0, "no map with a percent Y axis whose last point is its widest");
    MapConfGuiIF *map = maps()->map(id);
    const int pointsBefore = map->getYCount();
    const QString widest = label(map, pointsBefore - 1);
    openInTree(id);
    MapWidget *editor = dockOf(id)->mapWidget;
    QTRY_VERIFY(editor->isVisible());
    MapView *view = editor->mapView;
    MapModel *table = editor->mapModel;

    QString asked;
    ModalHelper::ModalScript newRow;
    newRow.then([&asked](QWidget *dialog) {
        auto *box = dialog->findChild<QDoubleSpinBox *>();
        if (!box) {
            static_cast<QDialog *>(dialog)->reject();
            return;
        }
        asked = dialog->windowTitle();
        box->setFocus();
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(box, QStringLiteral("8"));
        QTest::keyClick(box, Qt::Key_Return);
    });
    const QModelIndex cell = table->index(2, 1);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->visualRect(cell).center());
    QTRY_COMPARE(view->currentIndex(), cell);
    QTest::keyClick(view, Qt::Key_R, Qt::ControlModifier);
    QVERIFY(ModalHelper::finish(newRow, 30000));
    QVERIFY2(newRow.failures.isEmpty(), qPrintable(newRow.failures.join(QLatin1Char('\n'))));
    QCOMPARE(asked, QStringLiteral("New row"));
    QTRY_COMPARE(map->getYCount(), pointsBefore + 1);
    QCOMPARE(table->index(table->rowCount() - 1, 0).data().toString(), widest);

    // What a cell's text needs: its own font's width of it and the style's
    // margins either side (less and the table shows it cut, "10…").
    const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    const auto cutTexts = [&] {
        QStringList cut;
        for (int r = 0; r < table->rowCount(); ++r) {
            for (int c = 0; c < table->columnCount(); ++c) {
                if (view->isColumnHidden(c))
                    continue;
                const QModelIndex at = table->index(r, c);
                const QVariant font = at.data(Qt::FontRole);
                const QFontMetrics metrics(font.isValid() ? font.value<QFont>() : view->font());
                const QString text = at.data().toString();
                const int needed = metrics.horizontalAdvance(text) + 2 * margin;
                if (needed > view->columnWidth(c))
                    cut << QStringLiteral("\"%1\" (row %2, column %3): %4 px in %5")
                               .arg(text).arg(r).arg(c).arg(needed).arg(view->columnWidth(c));
            }
        }
        return cut.join(QStringLiteral("; "));
    };
    QTRY_VERIFY2_WITH_TIMEOUT(cutTexts().isEmpty(), qPrintable(cutTexts()), WaitBound::ms(5000));
    QTest::qWait(200);
    QVERIFY(screenshot(QStringLiteral("mapeditor-new-row-%1.png").arg(screenName())));
}

void TestMapEditorX11::newPointDialogJudgesWhatIsInTheBox_data()
{
    QTest::addColumn<bool>("column");       // Ctrl+E "New column"; else Ctrl+R "New row"
    QTest::addColumn<QStringList>("keys");  // typed text, "<BS>", "<Up>", "<Down>", "<Tab>"
    QTest::addColumn<QString>("shown");     // the box's text after; "<step>": one step up from the first value
    QTest::addColumn<bool>("okOn");         // OK's state after
    QTest::addColumn<QString>("words");     // said under the box after; "" for none
    const QStringList emptied{QStringLiteral("1.15"), QStringLiteral("<BS>"), QStringLiteral("<BS>"),
                              QStringLiteral("<BS>"), QStringLiteral("<BS>")};
    const QStringList refused{QStringLiteral("7,9")};
    const QString noComma = QStringLiteral("the decimal mark is a point");
    for (const bool column : {true, false}) {
        const char *name = column ? "New column" : "New row";
        QTest::addRow("%s: emptied", name) << column << emptied << QString() << false << QString();
        QTest::addRow("%s: emptied, Up", name)
            << column << emptied + QStringList{QStringLiteral("<Up>")} << QStringLiteral("<step>") << true << QString();
        // Nothing lies below the first value: the box stays empty.
        QTest::addRow("%s: emptied, Down at the first value", name)
            << column << emptied + QStringList{QStringLiteral("<Down>")} << QString() << false << QString();
        QTest::addRow("%s: emptied, focus on the buttons", name)
            << column << emptied + QStringList{QStringLiteral("<Tab>")} << QString() << false << QString();
        QTest::addRow("%s: a comma", name) << column << refused << QStringLiteral("7,9") << false << noComma;
        QTest::addRow("%s: a comma, Up", name)
            << column << refused + QStringList{QStringLiteral("<Up>")} << QStringLiteral("<step>") << true << QString();
        QTest::addRow("%s: a comma, focus on the buttons", name)
            << column << refused + QStringList{QStringLiteral("<Tab>")} << QStringLiteral("7,9") << false << noComma;
    }
}

// The "New column" (Ctrl+E) and "New row" (Ctrl+R) dialogs of a map whose
// axis takes decimals, typed into by keys: an emptied box or one holding a
// refused text steps by Up or Down from the first value the dialog offered,
// never from a number typed on the way ("1.15", four BackSpaces, Up is not
// "2.0000"); OK is on exactly when the box shows a number, and a refused
// text is said in words under the box. Left so and confirmed (Return, then
// OK clicked if it is on), a point is added only for a number in the box,
// and it is that number. Judged by the dialog's box, button and words, and
// the map's points after.
void TestMapEditorX11::newPointDialogJudgesWhatIsInTheBox()
{
    QFETCH(bool, column);
    QFETCH(QStringList, keys);
    QFETCH(QString, shown);
    QFETCH(bool, okOn);
    QFETCH(QString, words);
    answerer.reset();
    map_id id = -1;
    for (map_id m : maps()->maps()) {
        const MapConfGuiIF *map = maps()->map(m);
        const AxisDescriptor *axis = column ? map->getAxisX() : map->getAxisY();
        const int count = column ? map->getXCount() : map->getYCount();
        if (dockOf(m) && axis && axis->isEditable() && MapModel::isDoubleFormat(axis->fieldType)
            && count >= 2 && count < MapCodes::MaxAxisPoints) {
            id = m;
            break;
        }
    }
    QVERIFY2(id > 0, "no shown map whose axis takes decimals");
    MapConfGuiIF *map = maps()->map(id);
    const AxisDescriptor *axis = column ? map->getAxisX() : map->getAxisY();
    const double perUnit = MapCodes::stepsPerUnit(axis->fieldType);
    const int pointsBefore = column ? map->getXCount() : map->getYCount();
    const QList<int> before = [map, column] {
        QList<int> points;
        for (int i = 0; i < (column ? map->getXCount() : map->getYCount()); ++i)
            points << (column ? map->getX(i) : map->getY(i));
        return points;
    }();
    openInTree(id);
    MapWidget *editor = dockOf(id)->mapWidget;
    QTRY_VERIFY(editor->isVisible());
    MapView *view = editor->mapView;

    QString shownThen;
    QString expectedShown;
    bool okThen = false;
    QString wordsThen;
    bool addedExpected = false;
    ModalHelper::ModalScript dialogScript;
    dialogScript.then([&](QWidget *dialog) {
        auto *box = dialog->findChild<QDoubleSpinBox *>();
        auto *buttons = dialog->findChild<QDialogButtonBox *>();
        if (!box || !buttons) {
            static_cast<QDialog *>(dialog)->reject();
            return;
        }
        // The first value offered, and one step of the box up from it.
        const double first = axis->pointLimits().min / perUnit;
        if (shown == QLatin1String("<step>"))
            expectedShown = QString::number(first + box->singleStep(), 'f', box->decimals());
        else
            expectedShown = shown;
        box->setFocus();
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        pressKeys(box, keys);
        shownThen = box->text();
        QPushButton *ok = buttons->button(QDialogButtonBox::Ok);
        okThen = ok->isEnabled();
        for (QLabel *label : dialog->findChildren<QLabel *>())
            if (label->wordWrap() && label->isVisible())
                wordsThen += label->text();
        // Return, then OK clicked where it is on; what stays open is left.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : dialog, Qt::Key_Return);
        if (dialog->isVisible() && ok->isEnabled())
            QTest::mouseClick(ok, Qt::LeftButton);
        addedExpected = okThen;
        if (dialog->isVisible())
            static_cast<QDialog *>(dialog)->reject();
    });
    const QModelIndex cell = editor->mapModel->index(1, 1);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->visualRect(cell).center());
    QTRY_COMPARE(view->currentIndex(), cell);
    QTest::keyClick(view, column ? Qt::Key_E : Qt::Key_R, Qt::ControlModifier);
    QVERIFY(ModalHelper::finish(dialogScript, 30000));
    QVERIFY2(dialogScript.failures.isEmpty(), qPrintable(dialogScript.failures.join(QLatin1Char('\n'))));
    QCOMPARE(dialogScript.handledCount(), 1);
    QCOMPARE(shownThen, expectedShown);
    QCOMPARE(okThen, okOn);
    if (words.isEmpty())
        QCOMPARE(wordsThen, QString());
    else
        QVERIFY2(wordsThen.contains(words), qPrintable(wordsThen));
    QList<int> after;
    for (int i = 0; i < (column ? map->getXCount() : map->getYCount()); ++i)
        after << (column ? map->getX(i) : map->getY(i));
    if (!addedExpected) {
        QCOMPARE(after, before);
        return;
    }
    QCOMPARE(after.size(), pointsBefore + 1);
    // The one point added is the step nearest the number the box showed.
    for (int point : before)
        after.removeOne(point);
    QCOMPARE(after.size(), 1);
    QCOMPARE(after.first(), qRound(expectedShown.toDouble() * perUnit));
}

// The general settings window is a tool beside the main window: opened after
// a download rebuilt the docks while a map floats, it leaves the menus and
// shortcuts to the main window, and closing it leaves no window modal.
void TestMapEditorX11::settingsWindowNeverLocksTheMainWindow()
{
    QVERIFY(connectFromDeviceMenu(gui()));
    QVERIFY(sendConfiguration());
    // A download ends the link and connects again (what the GCU runs is read
    // anew): it is done once the link is back and Download offered again.
    // Until then the item is rightly off, and its shortcut does nothing.
    const auto download = [this] {
        StatusMessages told(gui()->statusBar());
        gui()->downloadAction->trigger();
        return QTest::qWaitFor(
            [&told, this] {
                return told.contains(QStringLiteral("Configuration download successful!"))
                       && AppManager::st.gcuConnected && gui()->downloadAction->isEnabled();
            },
            WaitBound::ms(30000));
    };
    QVERIFY(download());
    const map_id id = tunableMap();
    QVERIFY(id > 0);
    openInTree(id);
    MapDockWidget *dock = dockOf(id);
    QTRY_VERIFY(dock->isVisible());
    dock->setFloating();
    QTRY_VERIFY(dock->isFloating());
    QVERIFY(download());

    gui()->generalSettingsAction->trigger();
    QScrollArea *settings = gui()->generalConfWidgetScroll;
    QVERIFY(QTest::qWaitForWindowExposed(settings, WaitBound::ms()));
    QVERIFY(gui()->generalConfWidget->isVisible());
    QTest::qWait(200);
    QVERIFY(screenshot(QStringLiteral("mapeditor-settings-after-rebuild.png")));
    QCOMPARE(QApplication::activeModalWidget(), static_cast<QWidget *>(nullptr));
    // A main window shortcut still reaches the main window: Shift+D asks
    // for the download.
    answerer->forget();
    answerer->answers = {QMessageBox::No};
    QString why;
    QVERIFY2(pressShortcut(gui(), gui()->downloadAction, &why), qPrintable(why));
    QTRY_VERIFY_WITH_TIMEOUT(answerer->sawTitle(QStringLiteral("Download configuration")), 30000);

    settings->close();
    QTRY_VERIFY(!settings->isVisible());
    QCOMPARE(QApplication::activeModalWidget(), static_cast<QWidget *>(nullptr));
    QVERIFY(gui()->isEnabled());
    QVERIFY(disconnectFromDeviceMenu(gui()));
}

void TestMapEditorX11::pasteCountsEveryValue_data()
{
    QTest::addColumn<int>("gear");           // the gear of "Gear ratios" clicked (1 to 7; R, N and 8 hidden)
    QTest::addColumn<QString>("block");      // the clipboard's text
    QTest::addColumn<QList<int>>("cells");   // the map's cells after, R to 8
    QTest::addColumn<QString>("summary");    // the status line's first line
    QTest::addColumn<QStringList>("details"); // in the message's tip
    const QString hidden = QStringLiteral("is not taken: it falls on gear 8, hidden in this table.");
    const QString edge = QStringLiteral("is not taken: it falls past the table's edge.");
    // Ten values from gear 1: gear 1 takes its value, gears 2 to 7 refuse
    // theirs (beyond 10.0), the eighth falls on the hidden gear 8 and the
    // last two past the table's edge.
    QTest::newRow("ten values from gear 1")
        << 1 << "1\t12\t12\t12\t12\t12\t12\t5\t6\t7\n"
        << QList<int>{2048, 2048, 1024, 2048, 2048, 2048, 2048, 2048, 2048, 2048}
        << "Pasted, but 9 values were not taken: row 1, column 2 \"12\"; row 1, column 3 \"12\"; row 1, column 4 "
           "\"12\"; 6 more."
        << QStringList{QStringLiteral("Row 1, column 7: \"12\" is not taken: this value lies between"),
                       QStringLiteral("Row 1, column 8: \"5\" ") + hidden,
                       QStringLiteral("Row 1, column 9: \"6\" ") + edge,
                       QStringLiteral("Row 1, column 10: \"7\" ") + edge};
    // Taken on gear 7; the hidden 8 and the edge take none.
    QTest::newRow("from gear 7, all else beyond")
        << 7 << "3\t4\t5\n"
        << QList<int>{2048, 2048, 2048, 2048, 2048, 2048, 2048, 2048, 3072, 2048}
        << "Pasted, but 2 values were not taken: row 1, column 8 \"4\"; row 1, column 9 \"5\"."
        << QStringList{QStringLiteral("Row 1, column 8: \"4\" ") + hidden,
                       QStringLiteral("Row 1, column 9: \"5\" ") + edge};
    // The map has one row of cells: a second line falls below it; its empty
    // field is no value.
    QTest::newRow("two lines onto one row")
        << 3 << "1\t1\n2\t\t2\n"
        << QList<int>{2048, 2048, 2048, 2048, 1024, 1024, 2048, 2048, 2048, 2048}
        << "Pasted, but 2 values were not taken: row 2, column 3 \"2\"; row 2, column 5 \"2\"."
        << QStringList{QStringLiteral("Row 2, column 3: \"2\" ") + edge, QStringLiteral("Row 2, column 5: \"2\" ") + edge};
}

// Every value of a block pasted onto a table with hidden gears is either
// taken or named with why, through the real window: one that lands on a
// gear in sight is read as typed; one with no gear in sight left falls on a
// hidden gear or past the table's edge, is not taken and is counted and
// named so. Judged by the map's cells and the status line and its tip.
void TestMapEditorX11::pasteCountsEveryValue()
{
    QFETCH(int, gear);
    QFETCH(QString, block);
    QFETCH(QList<int>, cells);
    QFETCH(QString, summary);
    QFETCH(QStringList, details);
    MapConfGuiIF *map = nullptr;
    MapWidget *editor = nullptr;
    openGearRatios(2048, &map, &editor);
    if (QTest::currentTestFailed())
        return;
    MapView *view = editor->mapView;
    MapModel *table = editor->mapModel;
    // Column 2 + gear holds that gear (R and N before gear 1).
    const QModelIndex cell = table->index(1, gear + 2);
    QCOMPARE(table->index(0, gear + 2).data().toString(), QString::number(gear));
    QApplication::clipboard()->setText(block);
    const QString said = pasteAt(view, cell);
    QCOMPARE(said.section(QLatin1Char('\n'), 0, 0), summary);
    auto *label = gui()->statusBar()->findChild<MessageLabel *>(QStringLiteral("statusMessage"));
    QVERIFY(label);
    QTRY_COMPARE(label->text(), said);
    for (const QString &detail : details)
        QVERIFY2(label->fullTextTip().contains(detail), qPrintable(label->fullTextTip()));
    QCOMPARE(cellsOf(map), cells);
}

void TestMapEditorX11::axisPasteNamesTheTextPasted_data()
{
    QTest::addColumn<int>("column"); // the X point of "Lambda efficiency" clicked, from 1
    QTest::addColumn<QString>("block");
    QTest::addColumn<QString>("pair"); // the pair named out of order
    // The points are 716, 804, 892, 980 of 1024 (the axis shows 0.7, 0.8,
    // 0.9, 1.0; their editors 0.6992, 0.7852, 0.8711, 0.9570). 0.95 is
    // 973, which the axis shows as "1.0".
    QTest::newRow("one point beyond its right neighbour") << 2 << "0.95\n" << "0.95 before 0.8711";
    QTest::newRow("two points pasted out of order") << 2 << "0.95\t0.9\n" << "0.95 before 0.9";
    QTest::newRow("one point below its left neighbour") << 3 << "0.78\n" << "0.7852 before 0.78";
}

// A paste onto axis points refused for its order names the values the user
// pasted as pasted, and a point the paste left as its editor shows it (the
// axis's one decimal may show the pair in order): through the real window,
// judged by the status line's tip, the axis unchanged.
void TestMapEditorX11::axisPasteNamesTheTextPasted()
{
    QFETCH(int, column);
    QFETCH(QString, block);
    QFETCH(QString, pair);
    const map_id id = mapIdNamed(QStringLiteral("Lambda efficiency"));
    QVERIFY(id > 0 && dockOf(id));
    const MapConfGuiIF *map = maps()->map(id);
    const QList<int> before = xsOf(map);
    QCOMPARE(before.mid(0, 4), (QList<int>{716, 804, 892, 980}));
    openInTree(id);
    MapWidget *editor = dockOf(id)->mapWidget;
    QTRY_VERIFY(editor->isVisible());
    QApplication::clipboard()->setText(block);
    const QString said = pasteAt(editor->mapView, editor->mapModel->index(0, column));
    QVERIFY2(said.contains(QStringLiteral("would put it out of order (%1).").arg(pair)), qPrintable(said));
    const QString first = block.section(QLatin1Char('\t'), 0, 0).trimmed();
    QVERIFY2(said.contains(QStringLiteral("Axis point of column %1: \"%2\" is not taken").arg(column).arg(first)),
             qPrintable(said));
    QCOMPARE(xsOf(map), before);
}

void TestMapEditorX11::refittedMapIsSaidAndItsSendStaysSaid_data()
{
    QTest::addColumn<QString>("road");
    QTest::addColumn<QString>("storedIn"); // where the words say the points were
    QTest::newRow("File > Load config from file") << "menu" << "the file";
    QTest::newRow("file opened at start") << "start" << "the file";
    QTest::newRow("Device > Download configuration") << "download" << "the GCU's configuration";
}

// A file whose "Gear ratios" map holds 8 points (R to 6) where this
// gearbox's description has 10 (R to 8), R at -3.3 (below the map's limits,
// 0 to 10.0): opening it, by every road a configuration comes in by, says
// which map was refitted and how (the points of the file and now, the values
// filled in and set to a limit; the points named as stored where the
// configuration came from: the file or the GCU); the values within the
// limits stay as stored, and the file's and the GCU's copies after a Save
// and a Send hold what was said. A Send of it keeps "Configuration upload successful!" in
// sight as after any other Send.
void TestMapEditorX11::refittedMapIsSaidAndItsSendStaysSaid()
{
    QFETCH(QString, road);
    QFETCH(QString, storedIn);
    answerer.reset();
    ConfigData config = app()->encodeConfigData();
    Map *gears = nullptr;
    for (Map &m : *config.mutable_maps())
        if (QString::fromStdString(m.alias()) == QLatin1String("Gear ratios"))
            gears = &m;
    QVERIFY(gears);
    Map3D grid;
    QVERIFY(grid.ParseFromString(gears->config()));
    QCOMPARE(grid.x_size(), 10);
    grid.clear_x();
    grid.clear_values();
    // R -3.3, N 0, 1st 3.5, ... 6th 0.684.
    const QList<int> ratios{-3379, 0, 3584, 2150, 1434, 1024, 819, 700};
    for (int i = 0; i < ratios.size(); ++i) {
        grid.add_x(i - 1);
        grid.add_values(ratios.at(i));
    }
    gears->set_config(grid.SerializeAsString());
    const int tunerId = int(gears->id());
    const QString path = suite.home(QStringLiteral("eight-gears.gcu"));
    QString error;
    QVERIFY2(ConfigFile::write(path, config, &error), qPrintable(error));
    QByteArray bytes;
    QVERIFY(ConfigFile::readBytes(path, &bytes, &error));

    // Opened by the road of the row; every question answered as a user
    // would, the refit's words noted.
    QString said;
    int refitBoxes = 0;
    ModalUser user;
    user.onBox = [&](QMessageBox *box) {
        if (box->windowTitle() == QLatin1String("Maps refitted")) {
            said = box->text();
            ++refitBoxes;
        }
    };
    app()->reinitializeAllData(app()->gearboxIndexOf(QStringLiteral("ZF 8HP")));
    if (road == QLatin1String("menu")) {
        user.answers = {QMessageBox::Yes, QMessageBox::Ok};
        // The file dialog is no message box: typed into by the script.
        QTimer typer;
        connect(&typer, &QTimer::timeout, this, [path] {
            if (auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget()))
                if (dialog->isVisible())
                    ModalHelper::typeFileName(dialog, path);
        });
        typer.start(20);
        gui()->loadAction->trigger();
    } else if (road == QLatin1String("start")) {
        app()->loadConfigFromFilePath(path);
    } else {
        suite.sim()->call([bytes](GcuSimulator &gcu) { gcu.setSegment(SEGMENT_USER, bytes); });
        QVERIFY(connectFromDeviceMenu(gui()));
        StatusMessages told(gui()->statusBar());
        gui()->downloadAction->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(told.contains(QStringLiteral("Configuration download successful!")), 60000);
    }
    QTRY_COMPARE_WITH_TIMEOUT(app()->selectedGearbox()->name, QStringLiteral("DCT GS7"), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(refitBoxes, 1, 30000);
    const MapConfGuiIF *map = mapNamed(QStringLiteral("Gear ratios"));
    QVERIFY(map);
    // Refitted as the description requires: gears 7 and 8 take the upper
    // limit, R the lower one; the ratios within the limits as stored.
    QCOMPARE(xsOf(map), (QList<int>{-1, 0, 1, 2, 3, 4, 5, 6, 7, 8}));
    const QList<int> now{0, 0, 3584, 2150, 1434, 1024, 819, 700, 10240, 10240};
    QCOMPARE(cellsOf(map), now);
    for (const QString &words :
         {QStringLiteral("one map could not be taken as stored"), QStringLiteral("\"Gear ratios\""),
          QStringLiteral("8 points in %1 (R, N, 1, 2, 3, 4, 5, 6), 10 as this gearbox describes it (R, N, 1, 2, "
                         "3, 4, 5, 6, 7, 8)")
              .arg(storedIn),
          QStringLiteral("10.000 at 7, 10.000 at 8"),
          QStringLiteral("outside the map's limits (0.000 to 10.000), set to the nearest: -3.300 at R is now 0.000")})
        QVERIFY2(said.contains(words), qPrintable(QStringLiteral("\"%1\" not in: %2").arg(words, said)));
    // Only the map that changed is named.
    QCOMPARE(said.count(QStringLiteral("\n- ")), 1);

    // What was said is what a Save and a Send write.
    const QString saved = suite.home(QStringLiteral("saved.gcu"));
    app()->saveConfigToFile(saved);
    QByteArray savedBytes;
    QVERIFY(ConfigFile::readBytes(saved, &savedBytes, &error));
    ConfigData savedConfig;
    QVERIFY(savedConfig.ParseFromArray(savedBytes.constData() + 4, savedBytes.size() - 4));
    QList<int> savedCells;
    for (const Map &m : savedConfig.maps())
        if (int(m.id()) == tunerId) {
            Map3D g;
            QVERIFY(g.ParseFromString(m.config()));
            savedCells = QList<int>(g.values().begin(), g.values().end());
        }
    QCOMPARE(savedCells, now);

    if (!AppManager::st.gcuConnected)
        QVERIFY(connectFromDeviceMenu(gui()));
    closeToolWindows();
    StatusMessages told(gui()->statusBar());
    gui()->sendAction->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(told.contains(QStringLiteral("Configuration upload successful!")), 60000);
    QCOMPARE(gcuCellsOf(tunerId).toList(), now);
    // The GCU is read after the upload; once live tuning is back on that is
    // done, and the words are still in sight, said last.
    QTRY_VERIFY_WITH_TIMEOUT(AppManager::st.liveTuningEnabled, 30000);
    QVERIFY(flushToGcu());
    QCOMPARE(told.last(), QStringLiteral("Configuration upload successful!"));
    QCOMPARE(gui()->statusBar()->currentMessage(), QStringLiteral("Configuration upload successful!"));
    QCOMPARE(refitBoxes, 1);
    QVERIFY(disconnectFromDeviceMenu(gui()));
}

// A file whose 51 maps each hold a value beyond the map's limits, opened:
// the "Maps refitted" box names every map, yet the box and every one of its
// buttons lie within the screen's available area (the list scrolls in the
// box), and a mouse click on OK closes it. Judged by the geometry of the box
// and its buttons against the screen, at each screen size the test runs at.
void TestMapEditorX11::longRefitListKeepsTheBoxOnTheScreen()
{
    answerer.reset();
    ConfigData config = app()->encodeConfigData();
    QStringList labels;
    for (Map &record : *config.mutable_maps()) {
        if (labels.size() == 51)
            break;
        const MapConfGuiIF *map = maps()->map(maps()->getMapIdFromProtoId(int(record.id())));
        Map3D grid;
        if (!map || !map->desc() || map->desc()->mapFieldType == MapCodes::MFT_COMBO
            || map->desc()->mapFieldType == MapCodes::MFT_COMBO_FLAG_SELECT || !grid.ParseFromString(record.config())
            || grid.values_size() < 1 || map->desc()->pointLimits().max >= 1000000)
            continue;
        grid.set_values(0, map->desc()->pointLimits().max + 1);
        record.set_config(grid.SerializeAsString());
        labels << map->desc()->mapLabel;
    }
    QCOMPARE(labels.size(), 51);
    const QString path = suite.home(QStringLiteral("fifty-one-maps.gcu"));
    QString error;
    QVERIFY2(ConfigFile::write(path, config, &error), qPrintable(error));

    // The box as it stands once shown: its geometry, its buttons', its words.
    QRect boxFrame;
    QList<QPair<QString, QRect>> buttons;
    QString words;
    int boxes = 0;
    bool clicked = false;
    QTimer look;
    connect(&look, &QTimer::timeout, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || box->windowTitle() != QLatin1String("Maps refitted") || !box->windowHandle()
            || !box->windowHandle()->isExposed() || clicked)
            return;
        // Laid out and drawn.
        QTest::qWait(200);
        ++boxes;
        boxFrame = box->frameGeometry();
        for (QAbstractButton *button : box->findChildren<QAbstractButton *>())
            if (button->isVisible())
                buttons << qMakePair(button->text(), QRect(button->mapToGlobal(QPoint(0, 0)), button->size()));
        words = box->text() + QLatin1Char('\n') + box->detailedText();
        screenshot(QStringLiteral("mapeditor-refit-box-%1.png").arg(screenName()));
        QAbstractButton *ok = box->button(QMessageBox::Ok);
        clicked = true;
        if (ok)
            QTest::mouseClick(ok, Qt::LeftButton, Qt::NoModifier, ok->rect().center());
        else
            box->reject();
    });
    look.start(20);
    app()->loadConfigFromFilePath(path);
    QTRY_VERIFY_WITH_TIMEOUT(clicked, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activeModalWidget(), 30000);
    look.stop();
    QCOMPARE(boxes, 1);

    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QVERIFY2(screen.contains(boxFrame),
             qPrintable(QStringLiteral("the box %1x%2 at %3,%4 on a screen of %5x%6")
                            .arg(boxFrame.width()).arg(boxFrame.height()).arg(boxFrame.x()).arg(boxFrame.y())
                            .arg(screen.width()).arg(screen.height())));
    QVERIFY(!buttons.isEmpty());
    bool okSeen = false;
    for (const auto &button : qAsConst(buttons)) {
        okSeen = okSeen || button.first == QLatin1String("OK") || button.first == QLatin1String("&OK");
        QVERIFY2(screen.contains(button.second),
                 qPrintable(QStringLiteral("\"%1\" at %2,%3 (%4x%5) on a screen of %6x%7")
                                .arg(button.first).arg(button.second.x()).arg(button.second.y())
                                .arg(button.second.width()).arg(button.second.height())
                                .arg(screen.width()).arg(screen.height())));
    }
    QVERIFY(okSeen);
    // Every map is named, none lost to the room the box has.
    QVERIFY2(words.contains(QStringLiteral("51 maps could not be taken as stored")), qPrintable(words.left(400)));
    for (const QString &label : qAsConst(labels))
        QVERIFY2(words.contains(QStringLiteral("- \"%1\": ").arg(label)), qPrintable(label));
    QCOMPARE(words.count(QStringLiteral("\n- ")) + (words.startsWith(QStringLiteral("- ")) ? 1 : 0), 51);
}

// A point typed equal to its neighbour on an editable axis (Ctrl+E takes a
// value already on the axis) is kept as stored; its column's cells then
// tuned apart from the neighbour's (P, +10). Saved and opened again, the
// map loads exactly as stored, and nothing says it was refitted: no
// "Maps refitted", no values dropped or set to a limit. Through the real
// window and a real file.
void TestMapEditorX11::repeatedPointOpensAgainWithoutAWord()
{
    answerer.reset();
    const map_id id = tunableMap();
    QVERIFY(id > 0);
    MapConfGuiIF *map = maps()->map(id);
    const QString label = map->desc()->mapLabel;
    const int repeated = map->getX(1);
    // Typed as the axis's editor shows the point.
    const AxisDescriptor *axis = map->getAxisX();
    const QString typed = MapModel::isDoubleFormat(axis->fieldType)
                              ? StoredSteps::text(repeated, MapCodes::stepsPerUnit(axis->fieldType),
                                                  MapCodes::editDecimals(axis->fieldType))
                              : QString::number(repeated);
    openInTree(id);
    MapWidget *editor = dockOf(id)->mapWidget;
    QTRY_VERIFY(editor->isVisible());
    MapView *view = editor->mapView;
    MapModel *table = editor->mapModel;

    // Gone once the dialog is answered: it would close any box after it.
    auto script = std::make_unique<ModalHelper::ModalScript>();
    ModalHelper::ModalScript &newColumn = *script;
    newColumn.then([typed](QWidget *dialog) {
        auto *box = dialog->findChild<QAbstractSpinBox *>();
        if (!box) {
            static_cast<QDialog *>(dialog)->reject();
            return;
        }
        box->setFocus();
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(box, typed);
        QTest::keyClick(box, Qt::Key_Return);
    });
    const QModelIndex cell = table->index(1, 1);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->visualRect(cell).center());
    QTRY_COMPARE(view->currentIndex(), cell);
    const int pointsBefore = map->getXCount();
    QTest::keyClick(view, Qt::Key_E, Qt::ControlModifier);
    QVERIFY(ModalHelper::finish(newColumn, 30000));
    QVERIFY2(newColumn.failures.isEmpty(), qPrintable(newColumn.failures.join(QLatin1Char('\n'))));
    script.reset();
    QTRY_COMPARE(map->getXCount(), pointsBefore + 1);
    const QList<int> points = xsOf(map);
    QCOMPARE(points.count(repeated), 2);
    // One copy's cells stepped by P: the two columns of the point differ.
    const int copy = points.lastIndexOf(repeated);
    const QModelIndex stepped = table->index(1, copy + 1);
    view->scrollTo(stepped);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->visualRect(stepped).center());
    QTRY_COMPARE(view->currentIndex(), stepped);
    const int cellBefore = map->getZ(copy, 0);
    QTest::keyClick(view, cellBefore + 10 <= map->desc()->pointLimits().max ? Qt::Key_P : Qt::Key_L);
    QTRY_VERIFY(map->getZ(copy, 0) != cellBefore);
    QVERIFY(map->getZ(copy, 0) != map->getZ(copy - 1, 0));
    const QList<int> cells = cellsOf(map);

    ModalUser user;
    QVERIFY(saveAndOpenAgain(suite.home(QStringLiteral("repeated-point.gcu"))));
    // A box would be shown from the event loop after the load, before
    // anything posted now.
    bool after = false;
    QTimer::singleShot(0, this, [&after] { after = true; });
    QTRY_VERIFY_WITH_TIMEOUT(after, 30000);
    const MapConfGuiIF *opened = mapNamed(label);
    QVERIFY(opened);
    QCOMPARE(xsOf(opened), points);
    QCOMPARE(cellsOf(opened), cells);
    const MapConf *loaded = maps()->mapConf(mapIdNamed(label));
    QVERIFY(loaded);
    QTRY_VERIFY(!QApplication::activeModalWidget());
    QVERIFY2(!user.sawTitle(QStringLiteral("Maps refitted")),
             qPrintable(user.box(QStringLiteral("Maps refitted")).text));
    QVERIFY2(loaded->loadNote().isEmpty(), qPrintable(loaded->loadNote()));
}

void TestMapEditorX11::pasteOntoAxisPoints_data()
{
    QTest::addColumn<QString>("axis");  // "X", "Y" or "gear"
    QTest::addColumn<QString>("keys");  // "Ctrl+V" or "Shift+Insert"
    QTest::addColumn<QString>("block"); // "in order", "out of order", "beyond the limits"
    QTest::addColumn<bool>("live");
    QTest::addColumn<QString>("words"); // said, where the points are not taken
    QTest::newRow("X points, Ctrl+V") << "X" << "Ctrl+V" << "in order" << false << QString();
    QTest::newRow("X points, Shift+Insert") << "X" << "Shift+Insert" << "in order" << false << QString();
    QTest::newRow("Y points, Ctrl+V") << "Y" << "Ctrl+V" << "in order" << false << QString();
    QTest::newRow("X points out of order") << "X" << "Ctrl+V" << "out of order" << false
                                           << "would put it out of order";
    QTest::newRow("Y point beyond the axis's limits") << "Y" << "Ctrl+V" << "beyond the limits" << false
                                                      << "is not taken: this value lies between";
    QTest::newRow("X points while live") << "X" << "Ctrl+V" << "in order" << true
                                         << "axis points cannot be changed while live tuning is on";
    QTest::newRow("gear axis") << "gear" << "Shift+Insert" << "in order" << false
                               << "the points of this axis cannot be changed";
}

// A block pasted onto axis points (the user stands on one: axis points are
// never selected) takes the values by the rules of a typed axis point, in
// the unit the axis shows: in order between the neighbours, within the
// axis's limits, not while live tuning is on, not on an axis that cannot be
// changed; what is not taken is said in the status bar and changes
// nothing, neither the table, nor the saved file, nor the GCU.
void TestMapEditorX11::pasteOntoAxisPoints()
{
    QFETCH(QString, axis);
    QFETCH(QString, keys);
    QFETCH(QString, block);
    QFETCH(bool, live);
    QFETCH(QString, words);
    if (live) {
        QVERIFY(connectFromDeviceMenu(gui()));
        QVERIFY(sendConfiguration());
        QTRY_VERIFY_WITH_TIMEOUT(AppManager::st.liveTuningEnabled, 30000);
        closeToolWindows();
    }
    const bool gear = axis == QLatin1String("gear");
    const bool x = axis != QLatin1String("Y");
    map_id id = tunableMap();
    if (gear)
        for (map_id m : maps()->maps())
            if (maps()->map(m)->desc()->mapLabel == QLatin1String("Gear ratios"))
                id = m;
    QVERIFY(id > 0);
    MapConfGuiIF *map = maps()->map(id);
    const auto pointsOf = [x](const MapConfGuiIF *m) {
        QList<int> out;
        for (int k = 0; k < (x ? m->getXCount() : m->getYCount()); ++k)
            out << (x ? m->getX(k) : m->getY(k));
        return out;
    };
    const QList<int> before = pointsOf(map);
    const QList<int> cellsBefore = cellsOf(map);
    QVERIFY(before.size() >= 4);
    // Three points moved to the middle of their gaps (a whole-number axis),
    // or one beyond the axis's limits, or two swapped.
    QList<int> pasted;
    for (int k = 0; k < 3; ++k)
        pasted << before.at(k) + (before.at(k + 1) - before.at(k)) / 2;
    if (block == QLatin1String("out of order"))
        pasted = {pasted.at(1), pasted.at(0)};
    else if (block == QLatin1String("beyond the limits"))
        pasted = {(x ? map->getAxisX() : map->getAxisY())->pointLimits().min - 1};
    // Typed as the axis's editor shows its points.
    const AxisDescriptor *pointAxis = x ? map->getAxisX() : map->getAxisY();
    QStringList fields;
    for (int v : pasted)
        fields << (gear ? pointAxis->comboOptions.value(v, QString::number(v))
                        : MapModel::isDoubleFormat(pointAxis->fieldType)
                            ? StoredSteps::text(v, MapCodes::stepsPerUnit(pointAxis->fieldType),
                                                MapCodes::editDecimals(pointAxis->fieldType))
                            : QString::number(v));
    QApplication::clipboard()->setText(fields.join(x ? QStringLiteral("\t") : QStringLiteral("\n")) + QLatin1Char('\n'));

    openInTree(id);
    MapWidget *editor = dockOf(id)->mapWidget;
    QTRY_VERIFY(editor->isVisible());
    MapView *view = editor->mapView;
    MapModel *table = editor->mapModel;
    // The first point in sight.
    int first = 1;
    while (x ? view->isColumnHidden(first) : view->isRowHidden(first))
        ++first;
    const QModelIndex point = x ? table->index(0, first) : table->index(first, 0);
    view->scrollTo(point);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->visualRect(point).center());
    QTRY_COMPARE(view->currentIndex(), point);
    StatusMessages told(gui()->statusBar());
    suite.sim()->clearTranscript();
    if (keys == QLatin1String("Ctrl+V"))
        QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier);
    else
        QTest::keyClick(view, Qt::Key_Insert, Qt::ShiftModifier);

    QList<int> expected = before;
    if (words.isEmpty()) {
        for (int k = 0; k < pasted.size(); ++k)
            expected[first - 1 + k] = pasted.at(k);
        QVERIFY2(told.shown.isEmpty(), qPrintable(told.all()));
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(told.saw(words), 30000);
        const QString said = told.matching(words).last();
        // Named as the user finds them, with the text refused.
        QVERIFY2(said.contains(QStringLiteral("axis point of %1 1 \"%2\"").arg(x ? "column" : "row", fields.first())),
                 qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("%1 values were not taken").arg(fields.size()))
                     || (fields.size() == 1 && said.contains(QStringLiteral("one value was not taken"))),
                 qPrintable(said));
    }
    QCOMPARE(pointsOf(map), expected);
    QCOMPARE(cellsOf(map), cellsBefore);
    if (live) {
        QVERIFY(flushToGcu());
        for (const Command &c : suite.sim()->transcript())
            QVERIFY2(!c.has_maptunersetmapvalue(), "a pasted axis point went to the GCU");
        QVERIFY(disconnectFromDeviceMenu(gui()));
    }
    // The saved file holds what the table shows.
    const QString saved = suite.home(QStringLiteral("pasted-points.gcu"));
    app()->saveConfigToFile(saved);
    QByteArray bytes;
    QVERIFY(ConfigFile::readBytes(saved, &bytes));
    ConfigData config;
    QVERIFY(config.ParseFromArray(bytes.constData() + 4, bytes.size() - 4));
    bool found = false;
    for (const Map &m : config.maps()) {
        if (int(m.id()) != maps()->getProtoIdFromMapId(id))
            continue;
        Map3D grid;
        QVERIFY(grid.ParseFromString(m.config()));
        QCOMPARE(x ? QList<int>(grid.x().begin(), grid.x().end()) : QList<int>(grid.y().begin(), grid.y().end()),
                 expected);
        found = true;
    }
    QVERIFY(found);
}

// A paste refusal names each cell as the user counts the table he sees:
// on "Gear ratios", whose R and N columns are hidden, the cell under the
// header "3" is column 3; the block lands on the columns in sight only (a
// value falling on the hidden gear 8 of a 7-gear box is not taken, and
// named). The message names the values not taken, the first ones whole on
// the status bar at this screen's size, and every one with why in the
// message's tip.
void TestMapEditorX11::pasteRefusalsAreNamedAsSeen()
{
    MapConfGuiIF *map = nullptr;
    MapWidget *editor = nullptr;
    openGearRatios(1024, &map, &editor);
    if (QTest::currentTestFailed())
        return;
    MapView *view = editor->mapView;
    MapModel *table = editor->mapModel;
    QCOMPARE(table->index(0, 5).data().toString(), QStringLiteral("3"));
    // Gears 3 to 6 refused, 7 taken, the one on the hidden 8 not taken.
    QApplication::clipboard()->setText(QStringLiteral("7,9\t1e1\t12\tabc\t2\t3\n"));
    const QModelIndex cell = table->index(1, 5);
    view->scrollTo(cell);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->visualRect(cell).center());
    QTRY_COMPARE(view->currentIndex(), cell);
    StatusMessages told(gui()->statusBar());
    QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(cellsOf(map), (QList<int>{1024, 1024, 1024, 1024, 1024, 1024, 1024, 1024, 2048, 1024}));
    QTRY_VERIFY_WITH_TIMEOUT(told.saw(QStringLiteral("Pasted, but")), 30000);
    const QString said = told.matching(QStringLiteral("Pasted, but")).last();
    const QString summary = said.section(QLatin1Char('\n'), 0, 0);
    QCOMPARE(summary, QStringLiteral("Pasted, but 5 values were not taken: row 1, column 3 \"7,9\"; row 1, column 4 "
                                     "\"1e1\"; row 1, column 5 \"12\"; 2 more."));
    const QStringList details{
        QStringLiteral("Row 1, column 3: \"7,9\" is not taken: the decimal mark is a point"),
        QStringLiteral("Row 1, column 4: \"1e1\" is not taken: type the number in plain digits, without an exponent."),
        QStringLiteral("Row 1, column 5: \"12\" is not taken: this value lies between 0.0000 and 10.0000."),
        QStringLiteral("Row 1, column 6: \"abc\" is not taken:"),
        QStringLiteral("Row 1, column 8: \"3\" is not taken: it falls on gear 8, hidden in this table.")};

    // As the window shows it: the summary whole in the status bar's lines
    // (none of them wider than the label), every value with why in its tip.
    auto *label = gui()->statusBar()->findChild<MessageLabel *>(QStringLiteral("statusMessage"));
    QVERIFY(label);
    QTRY_COMPARE(label->text(), said);
    QTest::qWait(100);
    const QStringList lines = label->shownLines();
    const QFontMetrics metrics(label->font());
    const int room = label->contentsRect().width() - 2 * label->margin();
    for (const QString &line : lines)
        QVERIFY2(metrics.horizontalAdvance(line) <= room,
                 qPrintable(QStringLiteral("\"%1\": %2 px in %3").arg(line).arg(metrics.horizontalAdvance(line)).arg(room)));
    QVERIFY2(lines.join(QLatin1Char(' ')).startsWith(summary),
             qPrintable(QStringLiteral("%1 px wide, shown: %2").arg(room).arg(lines.join(QStringLiteral(" | ")))));
    for (const QString &detail : details)
        QVERIFY2(label->fullTextTip().contains(detail), qPrintable(label->fullTextTip()));
    QVERIFY(screenshot(QStringLiteral("mapeditor-paste-refused-%1.png").arg(screenName())));
}

QTEST_MAIN(TestMapEditorX11)
#include "tst_mapeditor_x11.moc"
