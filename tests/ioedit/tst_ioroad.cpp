// The IO tables in the real main window, run by the application core, on a
// real X server: add an input in its table, set its fields, bind it in a
// picker, save, open, save again; remove an input a map axis uses; and, with
// the GCU simulator connected, tune an input's parameters live and type
// into every whole-number editor of the tables and of the CAN devices'
// parameters what it must refuse. Screenshots go to the build folder's
// "artifacts" folder.

#include "IoEditSupport.h"
#include "StatusMessages.h"
#include "TypedKeys.h"
#include "GeneralSettingsWindow.h"
#include "MainWindowFixture.h"
#include "WaitBound.h"

#include "app/ui/AppManager.h"
#include "comm/PortEnumerator.h"
#include "dictionaries/GearboxDescriptor.h"
#include "dictionaries/MapDesc.h"
#include "gui/ComboIoItemModel.h"
#include "gui/IoData.h"
#include "gui/IoItemModel.h"
#include "gui/ui/ComboIo.h"
#include "gui/ui/ComboIoWidget.h"
#include "gui/ui/ConfDelegate.h"
#include "gui/ui/FaultStatusWidget.h"
#include "gui/ui/FaultWindow.h"
#include "gui/ui/GeneralConfWidget.h"
#include "gui/ui/PresetWidgets.h"
#include "gui/ui/StatusBarWidget.h"
#include "gui/ui/StepSpinBox.h"
#include "app/GeneralConfData.h"
#include "presets/PresetCategoryConf.h"
#include "gui/ui/GUI.h"
#include "gui/ui/IoDataWidget.h"
#include "io/GuiDictionary.h"
#include "io/HF.h"
#include "io/Io.h"
#include "io/IoContainerExtender.h"
#include "io/IoDictionary.h"
#include "io/IoTypeGuiDesc.h"
#include "dictionaries/canentities/CanEntityDesc.h"
#include "maps/MapConfGuiIF.h"
#include "maps/MapData.h"
#include "maps/ui/MapDataModel.h"
#include "maps/ui/MapDataView.h"
#include "maps/ui/MapDataWidget.h"
#include "maps/ui/MapModel.h"
#include "maps/ui/MapDockWidget.h"
#include "maps/ui/MapView.h"
#include "maps/ui/MapWidget.h"

#include "CanBusInputConfiguration.pb.h"
#include "CanEntityBlinkmarineKeypadSimple.pb.h"
#include "Config.pb.h"

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QImage>
#include <QInputDialog>
#include <QItemSelectionRange>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QPointer>
#include <QtTest>

#include <functional>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

namespace {

const int Analog = Input::AdcInput;
const int Divide = Input::DivideInput;
const int CanIn = Input::CanbusInput;
const int PowerOut = 100 + Output::PwmOutput;

int columnOf(IoWidget *table, const QString &header)
{
    for (int c = 0; c < table->model->columnCount(); ++c)
        if (table->model->headerData(c, Qt::Horizontal).toString() == header)
            return c;
    return -1;
}

// Everything a table shows, cell by cell.
QStringList tableText(IoWidget *table)
{
    QStringList lines;
    IoItemModel *m = table->model;
    for (int r = 0; r < m->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < m->columnCount(); ++c)
            cells << m->data(m->index(r, c)).toString() + QLatin1Char('/')
                         + m->data(m->index(r, c), Qt::CheckStateRole).toString();
        lines << cells.join(QLatin1Char('|'));
    }
    return lines;
}

QMap<int, QStringList> allTables(GUI *gui)
{
    QMap<int, QStringList> tables;
    for (auto it = gui->ioData->ioWidgets.constBegin(); it != gui->ioData->ioWidgets.constEnd(); ++it)
        tables.insert(it.key(), tableText(it.value()));
    return tables;
}

QRect cellRect(IoWidget *table, int row, int column)
{
    return table->view->visualRect(table->model->index(row, column));
}

// A left click on a cell, as the user does it.
void click(IoWidget *table, int row, int column)
{
    table->view->scrollTo(table->model->index(row, column));
    QTest::mouseClick(table->view->viewport(), Qt::LeftButton, Qt::NoModifier,
                      cellRect(table, row, column).center());
}

QWidget *openEditor(IoWidget *table, int row, int column)
{
    const QModelIndex cell = table->model->index(row, column);
    table->view->scrollTo(cell);
    table->view->setCurrentIndex(cell);
    table->view->edit(cell);
    return table->view->indexWidget(cell);
}

// Types into a number or text editor and confirms with Return.
void typeAndConfirm(IoWidget *table, int row, int column, const QString &text)
{
    QWidget *editor = openEditor(table, row, column);
    QVERIFY(editor);
    QLineEdit *line = qobject_cast<QLineEdit *>(editor);
    if (auto *spin = qobject_cast<QSpinBox *>(editor)) {
        spin->selectAll();
        QTest::keyClicks(spin, text);
    } else {
        QVERIFY(line);
        line->selectAll();
        QTest::keyClicks(line, text);
    }
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_VERIFY(!table->view->indexWidget(table->model->index(row, column)));
}

} // namespace

// The live writes the GCU received, in order: "{param P, value V}" of an
// input's parameter, "{map M, value V}" of a map cell.
QStringList liveWrites(SimulatedGcu &sim)
{
    QStringList list;
    for (const Command &c : sim.transcript()) {
        if (c.has_iotunersetinputparamreq())
            list << QStringLiteral("{param %1, value %2}")
                        .arg(c.iotunersetinputparamreq().paramid())
                        .arg(c.iotunersetinputparamreq().value());
        if (c.has_maptunersetmapvalue())
            list << QStringLiteral("{map %1, value %2}")
                        .arg(c.maptunersetmapvalue().mapid())
                        .arg(c.maptunersetmapvalue().value());
    }
    return list;
}

class TestIoRoad : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void tablesSurviveSaveAndOpen();
    void removedAxisInputLeavesNoReference();
    void liveTuningSendsInputParameters();
    void typedNumbersAreReadAsTheirEditorsShowThem();
    void emptiedOrUntouchedCellsStoreNothing();
    void focusTakenFirstByAMenuStoresNothing();
    void emptiedBoxStepsFromTheStoredValue();
    void stepsKeepToTheirField_data();
    void stepsKeepToTheirField();
    void rebuildUnderAnOpenQuestion_data();
    void rebuildUnderAnOpenQuestion();

private:
    void start(const QString &gearbox);
    void startLiveTuning();
    bool startLiveWithInputs(io_id &analogId, io_id &canId);
    IoWidget *table(int type) const { return suite.gui()->ioData->ioWidgets.value(type); }
    io_id addIoInTable(int type);
    // Opens the map of that label from the tree of maps; its editor.
    MapWidget *openMap(const QString &label);
    // The number editor of an IO table's cell, opened with the tables in
    // sight; of a map's cell (row and column of its table) in its dock.
    QAbstractSpinBox *openIoCell(IoWidget *t, io_id io, const QString &header);
    QAbstractSpinBox *openMapCell(const QString &label, int row, int column);
    // The map of that label in the maps now loaded; null when none.
    MapConfGuiIF *mapLabelled(const QString &label) const;

    MainWindowFixture suite;
    std::unique_ptr<ModalUser> user;
};

void TestIoRoad::initTestCase()
{
    QVERIFY(suite.prepare(MainWindowFixture::ProgramLook));
}

void TestIoRoad::init()
{
    user.reset(new ModalUser);
}

void TestIoRoad::cleanup()
{
    suite.stop();
    user.reset();
}

void TestIoRoad::start(const QString &gearbox)
{
    QVERIFY(suite.start());
    GUI *gui = suite.gui();
    user->choice = gearbox;
    gui->deviceModeAction->trigger();
    QTRY_VERIFY(suite.app()->hasModel());
    QCOMPARE(suite.app()->selectedGearbox()->name, gearbox);
    gui->showIoConfAction->trigger();
    QTRY_VERIFY(gui->ioDataScroll->isVisible());
}

// A DCT GS7 configuration sent to the GCU simulator over the device menu's
// connection, so that the tables tune live.
void TestIoRoad::startLiveTuning()
{
    QVERIFY(suite.startSimulator());
    start(QStringLiteral("DCT GS7"));
    if (QTest::currentTestFailed())
        return;
    GUI *gui = suite.app()->mainWindow();
    QVERIFY(connectFromDeviceMenu(gui));
    // A GCU that holds no configuration is tuned live once it is sent one.
    gui->sendAction->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(AppManager::st.liveTuningEnabled, 60000);
}

// Live tuning started, then a new analog input and a new CAN input, each
// added with "+" in its table; false once a step has failed (and said so).
bool TestIoRoad::startLiveWithInputs(io_id &analogId, io_id &canId)
{
    startLiveTuning();
    if (QTest::currentTestFailed())
        return false;
    analogId = addIoInTable(Analog);
    canId = addIoInTable(CanIn);
    return QTest::qVerify(analogId > 0 && canId > 0, "analogId > 0 && canId > 0", "", __FILE__, __LINE__);
}

io_id TestIoRoad::addIoInTable(int type)
{
    IoWidget *t = table(type);
    const int before = t->model->rows.size();
    const QList<int> known = suite.app()->ioContainerObject()->ios.keys();
    // The "+" in the last column of the last row.
    click(t, t->model->rowCount() - 1, t->model->columnCount() - 1);
    if (t->model->rows.size() != before + 1)
        return 0;
    const io_id id = t->model->rows.last();
    return known.contains(id) ? 0 : id;
}

MapWidget *TestIoRoad::openMap(const QString &label)
{
    GUI *gui = suite.gui();
    MapData *maps = suite.app()->mapDataObject();
    for (map_id id : maps->maps()) {
        const MapDesc *desc = maps->map(id)->desc();
        MapDockWidget *dock = gui->mapDataWidget->mapDocks.value(id, nullptr);
        if (desc->mapLabel != label || !dock)
            continue;
        MapDataModel *model = gui->mapDataWidget->model;
        const QModelIndex category = model->getCategoryIndex(desc->mapCategory);
        for (int row = 0; row < model->rowCount(category); ++row) {
            const QModelIndex index = model->index(row, 0, category);
            if (index.data().toString() != label)
                continue;
            MapWidget *editor = dock->mapWidget;
            // A double click on an open map's entry would close it.
            if (!editor->isVisible())
                gui->mapDataView->onDoubleClicked(index);
            return QTest::qWaitFor([editor] { return editor->isVisible(); }, WaitBound::ms()) ? editor : nullptr;
        }
    }
    return nullptr;
}

QAbstractSpinBox *TestIoRoad::openIoCell(IoWidget *t, io_id io, const QString &header)
{
    GUI *gui = suite.gui();
    // The action shows and hides the tables by turns.
    if (!gui->showIoConfAction->isChecked())
        gui->showIoConfAction->trigger();
    gui->ioDataScroll->ensureWidgetVisible(t);
    return qobject_cast<QAbstractSpinBox *>(openEditor(t, t->model->rows.indexOf(io), columnOf(t, header)));
}

MapConfGuiIF *TestIoRoad::mapLabelled(const QString &label) const
{
    MapData *maps = suite.app()->mapDataObject();
    for (map_id id : maps->maps())
        if (maps->map(id)->desc()->mapLabel == label)
            return maps->map(id);
    return nullptr;
}

QAbstractSpinBox *TestIoRoad::openMapCell(const QString &label, int row, int column)
{
    MapWidget *editor = openMap(label);
    if (!editor)
        return nullptr;
    const QModelIndex at = editor->mapModel->index(row, column);
    editor->mapView->scrollTo(at);
    editor->mapView->setCurrentIndex(at);
    editor->mapView->edit(at);
    return qobject_cast<QAbstractSpinBox *>(editor->mapView->indexWidget(at));
}

void TestIoRoad::tablesSurviveSaveAndOpen()
{
    start(QStringLiteral("DCT GS7"));
    GUI *gui = suite.app()->mainWindow();
    IoContainerExtender *container = suite.app()->ioContainerObject();
    QTest::qWait(200);
    screenshot(QStringLiteral("iotables-start.png"));

    // Every table shows its whole title.
    for (IoWidget *t : qAsConst(gui->ioData->ioWidgets)) {
        QVERIFY2(t->isVisible(), qPrintable(t->title));
        QCOMPARE(t->titleLabel->text(), QStringLiteral("<b>%1</b>").arg(t->title));
        QVERIFY2(t->titleLabel->width() >= t->titleLabel->sizeHint().width(), qPrintable(t->title));
        // Every header is at least as wide as its text.
        for (int c = 0; c < t->model->columnCount(); ++c) {
            const QString text = t->model->headerData(c, Qt::Horizontal).toString();
            QVERIFY2(t->view->columnWidth(c) >= t->header->fontMetrics().horizontalAdvance(text),
                     qPrintable(t->title + QLatin1Char(':') + text));
        }
    }

    // An analog input: added with "+", named and given a value.
    IoWidget *analog = table(Analog);
    const io_id oil = addIoInTable(Analog);
    QVERIFY(oil > 0);
    const int oilRow = analog->model->rows.indexOf(oil);
    typeAndConfirm(analog, oilRow, columnOf(analog, QStringLiteral("Alias")), QStringLiteral("Oil temp"));
    typeAndConfirm(analog, oilRow, columnOf(analog, QStringLiteral("In B")), QStringLiteral("4095"));
    // Text and a value too big for a number field are refused by its editor,
    // with words, and stay in it to be mended: Return does not take them,
    // and leaving stores nothing (not 999999999 of "x99999999999").
    const int outB = columnOf(analog, QStringLiteral("Out B"));
    const QVariant outBBefore = analog->model->data(analog->model->index(oilRow, outB));
    for (const QString &refused : {QStringLiteral("x99"), QStringLiteral("99999999999")}) {
        QPointer<QWidget> editor = openEditor(analog, oilRow, outB);
        auto *spin = qobject_cast<QSpinBox *>(editor);
        QVERIFY(spin);
        spin->selectAll();
        QTest::keyClicks(spin, refused);
        QTest::keyClick(spin, Qt::Key_Return);
        QCoreApplication::processEvents();
        QVERIFY2(editor, qPrintable(refused));
        QCOMPARE(spin->text(), refused);
        QVERIFY2(spin->toolTip().contains(QStringLiteral("is not taken")), qPrintable(spin->toolTip()));
        QTest::keyClick(spin, Qt::Key_Escape);
        QTRY_VERIFY(!editor);
        QCOMPARE(analog->model->data(analog->model->index(oilRow, outB)), outBBefore);
    }
    typeAndConfirm(analog, oilRow, outB, QStringLiteral("999999999"));
    Io *io = container->ios.value(oil);
    QCOMPARE(io->getAlias(), QStringLiteral("Oil temp"));
    QCOMPARE(analog->model->data(analog->model->index(oilRow, columnOf(analog, QStringLiteral("In B")))).toInt(),
             4095);
    QCOMPARE(analog->model->data(analog->model->index(oilRow, columnOf(analog, QStringLiteral("Out B")))).toInt(),
             999999999);
    // The check box of "Saturation".
    const int saturation = columnOf(analog, QStringLiteral("Saturation"));
    analog->model->setData(analog->model->index(oilRow, saturation), Qt::Checked, Qt::CheckStateRole);

    // A divide input bound to it in its picker.
    IoWidget *divide = table(Divide);
    const io_id ratio = addIoInTable(Divide);
    QVERIFY(ratio > 0);
    // Held through a guard: Qt deletes an editor it closes.
    QPointer<ComboIo> picker = dynamic_cast<ComboIo *>(openEditor(divide, divide->model->rows.indexOf(ratio),
                                                                  columnOf(divide, QStringLiteral("Divider input"))));
    QVERIFY(picker);
    gui->ioDataScroll->ensureWidgetVisible(divide);
    // The list opens once the editor shows.
    QTRY_VERIFY_WITH_TIMEOUT(picker && picker->view()->isVisible(), 30000);
    screenshot(QStringLiteral("iotables-picker.png"));
    QVERIFY2(picker, "the picker closed before its list was looked at");
    // Its list shows every alias whole, however narrow the cell.
    for (int i = 0; i < picker->count(); ++i)
        QVERIFY(picker->view()->width() > picker->view()->fontMetrics().horizontalAdvance(picker->itemText(i)));
    const int oilItem = picker->findText(QStringLiteral("Oil temp"));
    QVERIFY(oilItem >= 0);
    picker->hidePopup();
    picker->setCurrentIndex(oilItem);
    QTest::keyClick(picker, Qt::Key_Return);
    QTRY_COMPARE(divide->model->data(divide->model->index(divide->model->rows.indexOf(ratio),
                                                          columnOf(divide, QStringLiteral("Divider input"))))
                     .toString(),
                 QStringLiteral("Oil temp"));
    gui->ioDataScroll->ensureWidgetVisible(divide);
    QTest::qWait(200);
    screenshot(QStringLiteral("iotables-edited.png"));

    // Save, open, save again. Saving lays out the splitter outputs of the
    // driver's output functions: the tables are compared from then on.
    const QString first = suite.home(QStringLiteral("first.gcu"));
    const QString second = suite.home(QStringLiteral("second.gcu"));
    suite.app()->saveConfigToFile(first);
    const QMap<int, QStringList> shown = allTables(gui);
    suite.app()->loadConfigFromFilePath(first);
    QCOMPARE(suite.app()->selectedGearbox()->name, QStringLiteral("DCT GS7"));
    const QMap<int, QStringList> reopened = allTables(suite.app()->mainWindow());
    QCOMPARE(reopened.keys(), shown.keys());
    for (int type : shown.keys())
        QCOMPARE(reopened.value(type).join(QLatin1Char('\n')), shown.value(type).join(QLatin1Char('\n')));
    suite.app()->saveConfigToFile(second);
    const auto read = [](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const auto parse = [](const QByteArray &bytes) {
        ConfigData config;
        config.ParseFromArray(bytes.constData() + 4, bytes.size() - 4);
        return config;
    };
    // Every input and output record comes back byte for byte. (A new
    // configuration's bus speeds are not the IO tables' matter: the file is
    // compared whole from the second save on.)
    const ConfigData firstConfig = parse(read(first));
    const ConfigData secondConfig = parse(read(second));
    QCOMPARE(secondConfig.inputs_size(), firstConfig.inputs_size());
    QCOMPARE(secondConfig.outputs_size(), firstConfig.outputs_size());
    for (int i = 0; i < firstConfig.inputs_size(); ++i)
        QCOMPARE(secondConfig.inputs(i).SerializeAsString(), firstConfig.inputs(i).SerializeAsString());
    for (int i = 0; i < firstConfig.outputs_size(); ++i)
        QCOMPARE(secondConfig.outputs(i).SerializeAsString(), firstConfig.outputs(i).SerializeAsString());
    const QString third = suite.home(QStringLiteral("third.gcu"));
    suite.app()->loadConfigFromFilePath(second);
    QCOMPARE(allTables(suite.app()->mainWindow()), shown);
    suite.app()->saveConfigToFile(third);
    QCOMPARE(read(third), read(second));

    // The IO summary lists every IO with all its columns in sight.
    gui = suite.app()->mainWindow();
    gui->ioSummaryAction->trigger();
    QWidget *summary = suite.app()->ioSummary();
    QTRY_VERIFY(summary->isVisible());
    auto *summaryView = summary->findChild<QTableView *>();
    QVERIFY(summaryView);
    QCOMPARE(summaryView->model()->rowCount(), suite.app()->ioContainerObject()->ios.size());
    int columns = 0;
    for (int c = 0; c < summaryView->model()->columnCount(); ++c)
        columns += summaryView->columnWidth(c);
    QTRY_VERIFY(summaryView->viewport()->width() >= columns);
    // Every alias and assignment is shown whole.
    for (int c = 0; c < summaryView->model()->columnCount(); ++c)
        for (int r = 0; r < summaryView->model()->rowCount(); ++r)
            QVERIFY(summaryView->columnWidth(c)
                    >= summaryView->fontMetrics().horizontalAdvance(
                        summaryView->model()->index(r, c).data().toString()));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // On a screen too narrow for every column, the window starts at its left.
    if (summary->frameGeometry().width() <= screen.width())
        QTRY_VERIFY(screen.contains(summary->geometry().topRight()));
    else
        QTRY_COMPARE(summary->frameGeometry().left(), screen.left());
    QTest::qWait(200);
    screenshot(QStringLiteral("iosummary.png"));
    summary->close();
}

void TestIoRoad::removedAxisInputLeavesNoReference()
{
    start(QStringLiteral("DCT GS7"));
    IoContainerExtender *container = suite.app()->ioContainerObject();
    MapData *maps = suite.app()->mapDataObject();
    MapConfGuiIF *pressure = maps->mapByFieldTag(QStringLiteral("maptakeuprpmpps"));
    QVERIFY(pressure);

    const io_id input = addIoInTable(Analog);
    QVERIFY(input > 0);
    container->ios.value(input)->setAlias(QStringLiteral("Axis feed"));

    // A custom axis fed through a picker, as the map's axis chooser holds it.
    GUI *gui = suite.app()->mainWindow();
    const IoDataItemModelIF *ioView = nullptr;
    for (QObject *child : suite.app()->configModel()->children())
        if (auto *v = qobject_cast<IoDataItemModelIF *>(child))
            ioView = v;
    QVERIFY(ioView);
    ComboIoItemModel axisModel(IoDictionary::getSelectableInputTypeList(), gui->guiDictionary->ioGuiDictionary, ioView);
    ComboIoWidget axisCombo;
    axisCombo.setComboIoItemModel(&axisModel);
    connect(&axisCombo, QOverload<int>::of(&QComboBox::activated), this, [&](int row) {
        pressure->setAxisIo(Qt::Horizontal, axisModel.data(axisModel.index(row), Qt::UserRole).toInt());
    });
    pressure->setAxisType(Qt::Horizontal, QStringLiteral("AXIS_CUSTOM"));
    axisCombo.setToId(input);
    emit axisCombo.activated(axisCombo.currentIndex());
    QCOMPARE(pressure->getAxisIo(Qt::Horizontal), input);

    // The user removes the input in its table (right click, Yes).
    IoWidget *analog = table(Analog);
    analog->view->scrollTo(analog->model->index(analog->model->rows.indexOf(input), 0));
    QTest::mouseClick(analog->view->viewport(), Qt::RightButton, Qt::NoModifier,
                      analog->view->visualRect(analog->model->index(analog->model->rows.indexOf(input), 0)).center());
    QTRY_VERIFY(!container->ios.contains(input));
    QVERIFY(user->seen.join(QLatin1Char('\n')).contains(QStringLiteral("Delete configuration|")));
    QCOMPARE(axisCombo.getId(), 0);
    QCOMPARE(pressure->getAxisIo(Qt::Horizontal), 0);

    // A new input gets no reference it did not ask for; the save has none.
    addIoInTable(Analog);
    const ConfigData saved = suite.app()->encodeConfigData();
    QVERIFY(saved.drivers_size() == 1);
    const google::protobuf::Descriptor *driver = suite.app()->selectedGearbox()->driverConfigDescriptor;
    std::unique_ptr<google::protobuf::Message> message(
        google::protobuf::MessageFactory::generated_factory()->GetPrototype(driver)->New());
    QVERIFY(message->ParseFromString(saved.drivers(0).config()));
    const google::protobuf::FieldDescriptor *field = driver->FindFieldByLowercaseName("paramtakeupaxisxinput");
    QVERIFY(field);
    QCOMPARE(HF::readFromField(message.get(), QStringLiteral("paramtakeupaxisxinput")).toInt(), 0);
}

void TestIoRoad::liveTuningSendsInputParameters()
{
    startLiveTuning();
    if (QTest::currentTestFailed())
        return;
    SimulatedGcu &sim = *suite.sim();
    GUI *gui = suite.app()->mainWindow();

    const io_id id = addIoInTable(Analog);
    QVERIFY(id > 0);
    const uint storedId = uint(suite.app()->ioContainerObject()->ios.value(id)->getId());
    IoWidget *analog = table(Analog);
    const int row = analog->model->rows.indexOf(id);
    sim.clearTranscript();

    const auto tunerRequests = [&sim] {
        QList<TunerRequest> list;
        for (const Command &c : sim.transcript())
            if (c.has_iotunersetinputparamreq())
                list << TunerRequest{c.iotunersetinputparamreq().inputid(), c.iotunersetinputparamreq().paramid(),
                                     c.iotunersetinputparamreq().value()};
        return list;
    };

    // Edits the GCU has no parameter for send nothing: the input's range,
    // its alias, and any output.
    typeAndConfirm(analog, row, columnOf(analog, QStringLiteral("Alias")), QStringLiteral("Live input"));
    IoWidget *power = table(PowerOut);
    QVERIFY(power);
    QVERIFY(addIoInTable(PowerOut) > 0);
    typeAndConfirm(power, power->model->rows.size() - 1, columnOf(power, QStringLiteral("Current limit")),
                   QStringLiteral("12"));
    power->model->setData(power->model->index(power->model->rows.size() - 1, columnOf(power, QStringLiteral("Invert?"))),
                          Qt::Checked, Qt::CheckStateRole);

    // One request per tuned field, with the stored id.
    typeAndConfirm(analog, row, columnOf(analog, QStringLiteral("In B")), QStringLiteral("500"));
    analog->model->setData(analog->model->index(row, columnOf(analog, QStringLiteral("Saturation"))), Qt::Checked,
                           Qt::CheckStateRole);
    const QList<TunerRequest> expected{{storedId, 2, 500}, {storedId, 5, 1}};
    QTRY_COMPARE_WITH_TIMEOUT(tunerRequests().size(), 2, 30000);
    QTest::qWait(300); // nothing else arrives late
    QCOMPARE(tunerRequests(), expected);
    QTest::qWait(100);
    screenshot(QStringLiteral("iotables-live.png"));

    // A change the GCU refuses is not silent: the status bar names the
    // input and the field, and the field is marked for a moment.
    sim.call([](GcuSimulator &gcu) { gcu.setInputParamsRefused(true); });
    const int inB = columnOf(analog, QStringLiteral("In B"));
    StatusMessages messages(gui->statusBar());
    const QModelIndex refusedCell = analog->model->index(row, inB);
    // The mark lasts a moment: its colours are recorded as the cell changes,
    // so a test that looks late still sees that it was marked.
    QList<QColor> refusedCellColours;
    QString refusedCellTip;
    connect(analog->model, &QAbstractItemModel::dataChanged, this,
            [&](const QModelIndex &from, const QModelIndex &to) {
                if (QItemSelectionRange(from, to).contains(refusedCell)) {
                    refusedCellColours << refusedCell.data(Qt::BackgroundRole).value<QBrush>().color();
                    if (refusedCellTip.isEmpty())
                        refusedCellTip = refusedCell.data(Qt::ToolTipRole).toString();
                }
            });
    typeAndConfirm(analog, row, inB, QStringLiteral("550"));
    QTRY_VERIFY_WITH_TIMEOUT(messages.last().contains(QStringLiteral("refused")), 30000);
    const QString told = messages.last();
    QVERIFY2(told.contains(QStringLiteral("\"In B\"")) && told.contains(QStringLiteral("\"Live input\"")),
             qPrintable(told));
    QVERIFY(refusedCellColours.contains(QColor(0, 120, 255)));
    QVERIFY(!refusedCellTip.isEmpty());
    // The table shows what the GCU kept, as a refused map cell does.
    QTRY_COMPARE_WITH_TIMEOUT(refusedCell.data(Qt::DisplayRole).toString(), QStringLiteral("500"), 30000);
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w != gui && w->isWindow() && w->isVisible())
            w->close();
    gui->ioDataScroll->ensureWidgetVisible(analog->view);
    analog->view->scrollTo(refusedCell);
    QTest::qWait(100);
    screenshot(QStringLiteral("iotables-live-refused.png"));
    QTRY_VERIFY_WITH_TIMEOUT(refusedCell.data(Qt::BackgroundRole).value<QBrush>().color() != QColor(0, 120, 255),
                             30000);
    sim.call([](GcuSimulator &gcu) { gcu.setInputParamsRefused(false); });
    const QList<TunerRequest> withRefused = tunerRequests();

    // Live tuning off: the table edits only the configuration.
    AppManager::st.setLiveTuningEnabled(false);
    typeAndConfirm(analog, row, columnOf(analog, QStringLiteral("In B")), QStringLiteral("600"));
    QTest::qWait(300);
    QCOMPARE(tunerRequests(), withRefused);
    QVERIFY(disconnectFromDeviceMenu(gui));
}

// A number typed by keys into every editor of whole numbers the IO tables
// and the CAN devices' parameters have: "7,9" is not 79, "1,998" not 1998,
// "1e1" not 11 (nor, in a hexadecimal box, a letter past "f" dropped): such
// a text stays in the editor with words that say why, Return does not take
// it, and nothing is stored or sent live. A number in the editor's form is
// stored, and sent live, as before.
void TestIoRoad::typedNumbersAreReadAsTheirEditorsShowThem()
{
    io_id analogId = 0;
    io_id canId = 0;
    if (!startLiveWithInputs(analogId, canId))
        return;
    SimulatedGcu &sim = *suite.sim();
    GUI *gui = suite.app()->mainWindow();
    IoContainerExtender *container = suite.app()->ioContainerObject();
    sim.clearTranscript();

    // Where a row types: a cell of an IO table (its live parameter id, 0 for
    // none) or a CAN device's parameter in the general settings.
    struct Editor {
        int table;
        io_id io;
        QString header;
        uint paramId;
        PresetCategory_e category;
        QString device;
        QString label;
    };
    const Editor inB{Analog, analogId, QStringLiteral("In B"), 2, PRESET_SHIFTER, {}, {}};
    const Editor offset{CanIn, canId, QStringLiteral("Offset"), 21, PRESET_SHIFTER, {}, {}};
    const Editor frameId{CanIn, canId, QStringLiteral("Frame ID"), 0, PRESET_SHIFTER, {}, {}};
    const Editor keys{0, 0, {}, 0, PRESET_SHIFTER, QStringLiteral("Blink marine"), QStringLiteral("Key count:")};
    const Editor baseId{0, 0, {}, 0, PRESET_SHIFTER, QStringLiteral("Blink marine"), QStringLiteral("Base id:")};
    const Editor backlight{0, 0, {}, 0, PRESET_SHIFTER, QStringLiteral("BMW G shifter"),
                           QStringLiteral("Backlight frame intensity")};
    const qint64 Kept = -1;
    struct Case {
        const Editor *editor;
        QString typed;
        qint64 stored; // the stored form (a percent in 1024ths); Kept when refused
        QString words; // of the refusal
    };
    const QString noComma = QStringLiteral("a whole number in plain digits: no comma");
    const QString noExponent = QStringLiteral("without an exponent");
    const QString hexDigits = QStringLiteral("hexadecimal digits");
    const QList<Case> cases{
        {&inB, QStringLiteral("7,9"), Kept, noComma},
        {&inB, QStringLiteral("1,998"), Kept, noComma},
        {&inB, QStringLiteral("1e1"), Kept, noExponent},
        {&inB, QStringLiteral("1998"), 1998, {}},
        {&frameId, QStringLiteral("7,9"), Kept, hexDigits},
        {&frameId, QStringLiteral("1g"), Kept, hexDigits},
        {&frameId, QStringLiteral("123456789"), Kept, QStringLiteral("at most eight")},
        {&frameId, QStringLiteral("1e1"), 0x1e1, {}},
        {&frameId, QStringLiteral("0x640"), 0x640, {}},
        // Last of the live ones: what was sent before it has arrived with it.
        {&offset, QStringLiteral("-5"), Kept, QStringLiteral("lies between 0 and 4294967295")},
        {&offset, QStringLiteral("7,9"), Kept, noComma},
        {&offset, QStringLiteral("12"), 12, {}},
        {&keys, QStringLiteral("7,9"), Kept, noComma},
        {&keys, QStringLiteral("1,998"), Kept, noComma},
        {&keys, QStringLiteral("1e1"), Kept, noExponent},
        {&keys, QStringLiteral("12"), 12, {}},
        {&baseId, QStringLiteral("7,9"), Kept, hexDigits},
        {&baseId, QStringLiteral("0x7g"), Kept, hexDigits},
        {&baseId, QStringLiteral("-1"), Kept, hexDigits},
        {&baseId, QStringLiteral("ffffffff"), Kept, QStringLiteral("lies between 0x0 and 0x7fffffff")},
        {&baseId, QStringLiteral("1e1"), 0x1e1, {}},
        {&backlight, QStringLiteral("7,9"), Kept, noComma},
        {&backlight, QStringLiteral("7.9"), Kept, QStringLiteral("whole numbers only")},
        {&backlight, QStringLiteral("1e1"), Kept, noExponent},
        {&backlight, QStringLiteral("40"), 409, {}},
    };

    GeneralConfWidget *settings = gui->generalConfWidget;
    QList<TunerRequest> sent;
    QStringList faults;
    for (const Case &c : cases) {
        const Editor &e = *c.editor;
        const QString name = e.device.isEmpty() ? e.header : e.label;
        const QByteArray what = QStringLiteral("\"%1\" in %2").arg(c.typed, name).toUtf8();
        std::function<qint64()> storedNow;
        QPointer<QWidget> editor;
        if (e.device.isEmpty()) {
            IoWidget *t = table(e.table);
            const int row = t->model->rows.indexOf(e.io);
            const int column = columnOf(t, e.header);
            Io *io = container->ios.value(e.io);
            const IoPropertyDesc *property = t->model->property(column);
            QVERIFY2(property, what.constData());
            const int fieldId = property->fieldId;
            storedNow = [io, fieldId] { return qint64(io->getField(fieldId).toLongLong()); };
            editor = openEditor(t, row, column);
        } else {
            PresetCategoryConf *conf = settings->presetCategoryConfs.value(e.category);
            if (!conf->chosenDevice() || conf->chosenDevice()->name != e.device) {
                QVERIFY(GeneralSettingsWindow::showActive(gui));
                QVERIFY(GeneralSettingsWindow::pickOption(settings->presetCategoryWidgets.value(e.category)->presetCombo,
                                                          conf->getOptionMap().key(e.device, -1)));
            }
            QString field;
            for (const CanEntityParameterDesc *d : conf->chosenDevice()->getCanEntityParams())
                if (d->label == e.label)
                    field = d->name;
            QVERIFY2(!field.isEmpty(), what.constData());
            storedNow = [conf, field] { return qint64(conf->paramSelections.value(field).toLongLong()); };
            for (PresetParamWidget *p : settings->presetParamWidgets.value(e.category))
                if (p->label->text() == e.label)
                    editor = p->editor();
        }
        QVERIFY2(editor, what.constData());
        const qint64 before = storedNow();
        editor->setFocus();
        auto *spin = qobject_cast<QAbstractSpinBox *>(editor);
        QLineEdit *line = spin ? nullptr : qobject_cast<QLineEdit *>(editor);
        QVERIFY2(spin || line, what.constData());
        if (spin)
            spin->selectAll();
        else
            line->selectAll();
        QTest::keyClicks(editor, c.typed);
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents();
        const qint64 expected = c.stored == Kept ? before : c.stored;
        // One line a case: what went wrong first.
        const auto fault = [&faults, &what](const QString &how) {
            faults << QString::fromUtf8(what) + QStringLiteral(": ") + how;
        };
        if (storedNow() != expected) {
            fault(QStringLiteral("stored %1, not %2").arg(storedNow()).arg(expected));
            if (e.device.isEmpty() && editor)
                QTest::keyClick(editor, Qt::Key_Escape);
            continue;
        }
        if (c.stored != Kept) {
            if (e.paramId)
                sent << TunerRequest{uint(container->ios.value(e.io)->getId()), e.paramId, int(c.stored)};
            if (e.device.isEmpty())
                QTRY_VERIFY2(!editor, what.constData());
            continue;
        }
        // Kept in sight to be mended, marked with the words; an IO cell's
        // editor stays open until the user leaves it.
        if (!editor) {
            fault(QStringLiteral("editor closed"));
            continue;
        }
        const QString text = spin ? spin->text() : line->text();
        if (!text.endsWith(c.typed))
            fault(QStringLiteral("shows ") + text);
        else if (!editor->toolTip().contains(c.words))
            fault(QStringLiteral("says \"%1\"").arg(editor->toolTip()));
        if (e.device.isEmpty()) {
            QTest::keyClick(editor, Qt::Key_Escape);
            QTRY_VERIFY2(!editor, what.constData());
            if (storedNow() != before)
                fault(QStringLiteral("stored on Escape"));
        }
    }
    // What reached the GCU: the numbers taken, nothing of a text refused.
    const auto describe = [](uint input, uint param, int value) {
        return QStringLiteral("{input %1, param %2, value %3}").arg(input).arg(param).arg(value);
    };
    const auto tunerRequests = [&sim, describe] {
        QStringList list;
        for (const Command &c : sim.transcript())
            if (c.has_iotunersetinputparamreq())
                list << describe(c.iotunersetinputparamreq().inputid(), c.iotunersetinputparamreq().paramid(),
                                 c.iotunersetinputparamreq().value());
        return list;
    };
    QStringList expectedSent;
    for (const TunerRequest &r : qAsConst(sent))
        expectedSent << describe(r.inputId, r.paramId, r.value);
    QTRY_VERIFY_WITH_TIMEOUT(tunerRequests().contains(expectedSent.last()), 30000);
    if (tunerRequests() != expectedSent)
        faults << QStringLiteral("sent live: %1, not %2").arg(tunerRequests().join(QLatin1Char(' ')),
                                                               expectedSent.join(QLatin1Char(' ')));
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    QVERIFY(disconnectFromDeviceMenu(gui));
}

// The whole-number and hexadecimal cells of the IO tables, with live tuning
// on: an emptied editor ("7", BackSpace; "-"; "0x") confirmed by Return,
// Tab or a click on another cell stores nothing and sends nothing, never
// the last number it held on the way; an editor opened on a stored value
// it cannot hold (a CAN input's unsigned offset of 3000000000) shows it as
// it is, and confirmed untouched writes nothing, not the value held within
// its limits. Judged by the stored fields, the GCU simulator's received
// writes and the saved file.
void TestIoRoad::emptiedOrUntouchedCellsStoreNothing()
{
    io_id analogId = 0;
    io_id canId = 0;
    if (!startLiveWithInputs(analogId, canId))
        return;
    SimulatedGcu &sim = *suite.sim();
    GUI *gui = suite.app()->mainWindow();
    IoContainerExtender *container = suite.app()->ioContainerObject();
    IoWidget *can = table(CanIn);
    const int offsetField = can->model->property(columnOf(can, QStringLiteral("Offset")))->fieldId;
    const int frameField = can->model->property(columnOf(can, QStringLiteral("Frame ID")))->fieldId;
    // Stored as a file may hold them: the offset's field is unsigned, and
    // takes what no int editor can hold.
    const quint32 FarOffset = 3000000000u;
    QVERIFY(container->ios.value(canId)->setField(offsetField, QVariant(FarOffset)));
    QVERIFY(container->ios.value(canId)->setField(frameField, QVariant(quint32(0x640))));
    typeAndConfirm(table(Analog), table(Analog)->model->rows.indexOf(analogId),
                   columnOf(table(Analog), QStringLiteral("In B")), QStringLiteral("1998"));
    QTRY_VERIFY_WITH_TIMEOUT(
        [&sim] {
            for (const Command &c : sim.transcript())
                if (c.has_iotunersetinputparamreq() && c.iotunersetinputparamreq().value() == 1998)
                    return true;
            return false;
        }(),
        30000);
    sim.clearTranscript();

    struct Case {
        int table;
        io_id io;
        QString header;
        QStringList keys; // typed text, "<BS>"; none: untouched
        QString shown;    // what the editor shows when opened
    };
    QList<Case> cases;
    for (const QString &way : {QStringLiteral("<Return>"), QStringLiteral("<Tab>"), QStringLiteral("<click>")}) {
        cases << Case{Analog, analogId, QStringLiteral("In B"), {QStringLiteral("7"), QStringLiteral("<BS>"), way},
                      QStringLiteral("1998")}
              << Case{Analog, analogId, QStringLiteral("In B"), {QStringLiteral("-"), way}, QStringLiteral("1998")}
              << Case{CanIn, canId, QStringLiteral("Offset"), {QStringLiteral("7"), QStringLiteral("<BS>"), way},
                      QStringLiteral("3000000000")}
              << Case{CanIn, canId, QStringLiteral("Offset"), {way}, QStringLiteral("3000000000")}
              << Case{CanIn, canId, QStringLiteral("Frame ID"), {QStringLiteral("5"), QStringLiteral("<BS>"), way},
                      QStringLiteral("640")}
              << Case{CanIn, canId, QStringLiteral("Frame ID"), {QStringLiteral("0x"), way}, QStringLiteral("640")};
    }
    QStringList faults;
    for (const Case &c : cases) {
        IoWidget *t = table(c.table);
        const int row = t->model->rows.indexOf(c.io);
        const int column = columnOf(t, c.header);
        const QByteArray what = (c.header + QLatin1Char(' ') + c.keys.join(QLatin1Char(' '))).toUtf8();
        Io *io = container->ios.value(c.io);
        const int fieldId = t->model->property(column)->fieldId;
        const QVariant before = io->getField(fieldId);
        gui->ioDataScroll->ensureWidgetVisible(t);
        QPointer<QWidget> editor = openEditor(t, row, column);
        auto *spin = qobject_cast<QAbstractSpinBox *>(editor);
        QVERIFY2(spin, what.constData());
        QVERIFY2(QTest::qWaitFor([spin] { return spin->hasFocus(); }, WaitBound::ms()), what.constData());
        if (spin->text() != c.shown)
            faults << QStringLiteral("%1: opened on %2, not %3").arg(QString::fromUtf8(what), spin->text(), c.shown);
        if (c.keys.size() > 1)
            QTest::keyClick(spin, Qt::Key_A, Qt::ControlModifier);
        pressKeys(spin, c.keys, [t, row](const QString &) {
            click(t, row, columnOf(t, QStringLiteral("Alias")));
            return true;
        });
        QVERIFY2(QTest::qWaitFor([t, row, column] { return !t->view->indexWidget(t->model->index(row, column)); },
                                 WaitBound::ms()),
                 what.constData());
        // Tab may have opened the next cell's editor (a picker with its list
        // open): left as it is.
        QTest::qWait(0);
        for (int tries = 0; tries < 3; ++tries) {
            if (QWidget *popup = QApplication::activePopupWidget()) {
                QTest::keyClick(popup, Qt::Key_Escape);
                continue;
            }
            QWidget *next = QApplication::focusWidget();
            if (next && next != t->view && t->view->isAncestorOf(next))
                QTest::keyClick(next, Qt::Key_Escape);
        }
        QCoreApplication::processEvents();
        if (io->getField(fieldId) != before)
            faults << QStringLiteral("%1: stored %2, not %3")
                          .arg(QString::fromUtf8(what), io->getField(fieldId).toString(), before.toString());
    }
    // Nothing reached the GCU: a write sent meanwhile would have arrived
    // before the In B one sent now.
    typeAndConfirm(table(Analog), table(Analog)->model->rows.indexOf(analogId),
                   columnOf(table(Analog), QStringLiteral("In B")), QStringLiteral("1999"));
    const auto tunerRequests = [&sim] {
        QStringList list;
        for (const Command &c : sim.transcript())
            if (c.has_iotunersetinputparamreq())
                list << QStringLiteral("{param %1, value %2}")
                            .arg(c.iotunersetinputparamreq().paramid())
                            .arg(c.iotunersetinputparamreq().value());
        return list;
    };
    QTRY_VERIFY_WITH_TIMEOUT(tunerRequests().contains(QStringLiteral("{param 2, value 1999}")), 30000);
    if (tunerRequests() != QStringList{QStringLiteral("{param 2, value 1999}")})
        faults << QStringLiteral("sent live: ") + tunerRequests().join(QLatin1Char(' '));
    // The saved file holds the offset and the frame id as they were.
    const QString path = suite.home(QStringLiteral("kept.gcu"));
    suite.app()->saveConfigToFile(path);
    QVERIFY(disconnectFromDeviceMenu(gui));
    suite.app()->loadConfigFromFilePath(path);
    Io *reopened = nullptr;
    for (Io *io : suite.app()->ioContainerObject()->ios)
        if (io->getTypeId() == CanIn)
            reopened = io;
    QVERIFY(reopened);
    if (reopened->getField(offsetField).toLongLong() != qint64(FarOffset)
        || reopened->getField(frameField).toLongLong() != 0x640)
        faults << QStringLiteral("saved offset %1, frame id %2")
                      .arg(reopened->getField(offsetField).toString(), reopened->getField(frameField).toString());
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

// A number editor emptied ("8", BackSpace) or holding a text it refuses
// ("7,9"), from which a menu takes the focus first: the menu bar's menu
// clicked and closed by Escape (the menu bar then holds the focus), a menu's
// action that asks "All unsaved data will be lost. Continue?" answered No,
// a menu's action that opens another window. Qt puts the last number the box
// read back into it when the menu opens; nothing of it is stored or sent,
// neither while the question is open nor when the focus really leaves.
// Map cells and IO cells with live tuning on, axis points offline; judged
// by the stored values, the GCU simulator's received writes and the saved
// file.
void TestIoRoad::focusTakenFirstByAMenuStoresNothing()
{
    io_id analogId = 0;
    io_id canId = 0;
    if (!startLiveWithInputs(analogId, canId))
        return;
    SimulatedGcu &sim = *suite.sim();
    GUI *gui = suite.app()->mainWindow();
    IoContainerExtender *container = suite.app()->ioContainerObject();
    const QString Lambda = QStringLiteral("Lambda efficiency");
    MapWidget *lambda = openMap(Lambda);
    QVERIFY(lambda);
    MapConfGuiIF *lambdaMap = mapLabelled(Lambda);
    QVERIFY(lambdaMap);
    IoWidget *analog = table(Analog);
    IoWidget *can = table(CanIn);
    typeAndConfirm(analog, analog->model->rows.indexOf(analogId), columnOf(analog, QStringLiteral("In B")),
                   QStringLiteral("1998"));
    QTRY_VERIFY_WITH_TIMEOUT(liveWrites(sim).contains(QStringLiteral("{param 2, value 1998}")), 30000);
    Io *canIo = container->ios.value(canId);
    const int frameField = can->model->property(columnOf(can, QStringLiteral("Frame ID")))->fieldId;
    QVERIFY(canIo->setField(frameField, QVariant(quint32(0x640))));

    // The place's stored value, as the program holds it.
    struct Place {
        QString name;
        std::function<QAbstractSpinBox *()> open;
        std::function<QString()> stored;
        // A table's editor closes when the focus leaves it; a settings box
        // stays.
        bool closes = true;
    };
    const auto ioPlace = [&](IoWidget *t, io_id io, const QString &header) {
        return Place{header, [this, t, io, header] { return openIoCell(t, io, header); },
                     [container, t, io, header] {
                         return container->ios.value(io)->getField(t->model->property(columnOf(t, header))->fieldId)
                             .toString();
                     }};
    };
    const auto mapPlace = [&](const QString &name, int row, int column) {
        return Place{name, [this, Lambda, row, column] { return openMapCell(Lambda, row, column); },
                     [lambdaMap, row] {
                         return QString::number(row == 0 ? lambdaMap->getX(0) : lambdaMap->getZ(0, 0));
                     }};
    };
    const Place cell = mapPlace(QStringLiteral("Lambda efficiency cell"), 1, 1);
    const Place axis = mapPlace(QStringLiteral("Lambda efficiency axis point"), 0, 1);
    const Place inB = ioPlace(analog, analogId, QStringLiteral("In B"));
    const Place frame = ioPlace(can, canId, QStringLiteral("Frame ID"));
    // The general settings' boxes and a CAN device's, in their window; the
    // stored value read anew each time, also after a file was opened.
    const auto settingsPlace = [&](const QString &name, std::function<QWidget *()> box,
                                   std::function<QString()> stored) {
        Place place{name,
                    [gui, box]() -> QAbstractSpinBox * {
                        QScrollArea *page = GeneralSettingsWindow::showActive(gui);
                        auto *spin = page ? qobject_cast<QAbstractSpinBox *>(box()) : nullptr;
                        if (spin) {
                            page->ensureWidgetVisible(spin);
                            spin->setFocus();
                        }
                        return spin;
                    },
                    stored};
        place.closes = false;
        return place;
    };
    const auto settingRow = [gui](bool decimal) -> const GeneralConfWidget::ParamDesc * {
        for (const GeneralConfWidget::ParamDesc &row : qAsConst(gui->generalConfWidget->paramWidgets))
            if (row.widget->isEnabled()
                && (decimal ? qobject_cast<StepSpinBox *>(row.widget) != nullptr
                            : QLatin1String(row.widget->metaObject()->className()) == QLatin1String("WholeSpinBox")))
                return &row;
        return nullptr;
    };
    QList<Place> settingsPlaces;
    for (const bool decimal : {true, false}) {
        const GeneralConfWidget::ParamDesc *row = settingRow(decimal);
        QVERIFY2(row, decimal ? "no decimal setting" : "no whole-number setting");
        const QString name = row->desc->name;
        settingsPlaces << settingsPlace(
            QStringLiteral("setting ") + name, [this, name] { return suite.gui()->generalConfWidget->paramRow(name)->widget; },
            [this, name] {
                GeneralConfData *model = suite.gui()->generalConfWidget->model();
                return model->storedValue(model->indexOfParam(name)).toString();
            });
    }
    // A CAN device chosen as the user chooses it: its whole-number and
    // hexadecimal parameters.
    const QString Device = QStringLiteral("Blink marine");
    {
        GeneralConfWidget *w = gui->generalConfWidget;
        PresetCategoryConf *conf = w->presetCategoryConfs.value(PRESET_SHIFTER);
        QVERIFY(GeneralSettingsWindow::showActive(gui));
        QVERIFY(GeneralSettingsWindow::pickOption(w->presetCategoryWidgets.value(PRESET_SHIFTER)->presetCombo,
                                                  conf->getOptionMap().key(Device, -1)));
        QVERIFY(GeneralSettingsWindow::pickOption(w->presetCategoryWidgets.value(PRESET_SHIFTER)->canbusCombo, 1));
        for (const QString &label : {QStringLiteral("Key count:"), QStringLiteral("Base id:")}) {
            QString field;
            for (const CanEntityParameterDesc *d : conf->chosenDevice()->getCanEntityParams())
                if (d->label == label)
                    field = d->name;
            QVERIFY2(!field.isEmpty(), qPrintable(label));
            settingsPlaces << settingsPlace(
                Device + QLatin1Char(' ') + label,
                [this, label]() -> QWidget * {
                    for (PresetParamWidget *p : suite.gui()->generalConfWidget->presetParamWidgets.value(PRESET_SHIFTER))
                        if (p->label->text() == label)
                            return p->editor();
                    return nullptr;
                },
                [this, field] {
                    // A parameter never set is written as 0.
                    return QString::number(suite.gui()->generalConfWidget->presetCategoryConfs.value(PRESET_SHIFTER)
                                               ->paramSelections.value(field)
                                               .toLongLong());
                });
        }
    }
    // The main window active again, as a case starts.
    gui->generalConfWidgetScroll->window()->close();
    gui->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(gui, WaitBound::ms()));
    QMap<QString, QString> settingsBefore;
    for (const Place &place : qAsConst(settingsPlaces))
        settingsBefore.insert(place.name, place.stored());

    // What takes the focus: a menu, and what is chosen in it (nothing,
    // Escape; the question's action, answered No; another window), or
    // another window activated.
    struct Taker {
        QString name;
        QMenu *menu;
        QAction *chosen;
        std::function<void()> act;
    };
    // The faults window, opened from its label in the status bar.
    const Taker faultsWindow{QStringLiteral("the faults window activated"), nullptr, nullptr, [gui] {
                                 FaultStatusWidget *label = gui->ensureStatusBarWidget()->faultStatusWidget;
                                 QTest::mouseClick(label, Qt::LeftButton);
                                 QWidget *window = label->getFaultWindow();
                                 if (!QTest::qWaitForWindowExposed(window, WaitBound::ms()))
                                     return;
                                 window->raise();
                                 window->activateWindow();
                                 // Judged by what follows: the editor closed, nothing stored.
                                 (void)QTest::qWaitForWindowActive(window, WaitBound::ms());
                             }};
    const Taker viewEscape{QStringLiteral("View menu, Escape"), gui->viewMenu, nullptr, nullptr};
    const Taker download{QStringLiteral("Device > Download, No"), gui->deviceMenu, gui->downloadAction, nullptr};
    const Taker load{QStringLiteral("File > Load, No"), gui->fileMenu, gui->loadAction, nullptr};
    const Taker settings{QStringLiteral("System setup > General settings"), gui->systemMenu,
                         gui->generalSettingsAction, nullptr};
    struct Case {
        Place place;
        QStringList keys;
        Taker taker;
    };
    const QStringList emptied{QStringLiteral("8"), QStringLiteral("<BS>")};
    const QStringList refused{QStringLiteral("7,9")};
    const QStringList axisEmptied{QStringLiteral("1.12"), QStringLiteral("<BS>"), QStringLiteral("<BS>"),
                                  QStringLiteral("<BS>"), QStringLiteral("<BS>")};
    QList<Case> live;
    for (const Place &place : QList<Place>{cell, inB, frame} + settingsPlaces)
        for (const Taker &taker : {viewEscape, download, settings, faultsWindow})
            for (const QStringList &keys : {emptied, refused})
                live << Case{place, keys, taker};
    QList<Case> offline;
    for (const Taker &taker : {viewEscape, load, settings, faultsWindow})
        for (const QStringList &keys : {axisEmptied, refused})
            offline << Case{axis, keys, taker};

    QStringList faults;
    const auto run = [&](const Case &c) {
        const QString what = QStringLiteral("%1 %2, %3").arg(c.place.name, c.keys.join(QLatin1Char(' ')), c.taker.name);
        const QString before = c.place.stored();
        QPointer<QAbstractSpinBox> box = c.place.open();
        if (!box) {
            faults << what + QStringLiteral(": no editor");
            return;
        }
        QVERIFY2(QTest::qWaitFor([box] { return box && box->hasFocus(); }, WaitBound::ms()), qPrintable(what));
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        pressKeys(box, c.keys);
        const QString left = box->text();
        // The menu bar's title clicked, as the user opens a menu.
        QMenuBar *bar = gui->menuBar();
        if (c.taker.menu) {
            QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier,
                              bar->actionGeometry(c.taker.menu->menuAction()).center());
            QVERIFY2(QTest::qWaitFor([&c] { return c.taker.menu->isVisible(); }, WaitBound::ms()), qPrintable(what));
        }
        QString atQuestion;
        user->answerWith(QMessageBox::No);
        user->onBox = [&atQuestion, &c](QMessageBox *) { atQuestion = c.place.stored(); };
        if (c.taker.act)
            c.taker.act();
        else if (c.taker.chosen)
            QTest::mouseClick(c.taker.menu, Qt::LeftButton, Qt::NoModifier,
                              c.taker.menu->actionGeometry(c.taker.chosen).center());
        else
            QTest::keyClick(c.taker.menu, Qt::Key_Escape);
        // The focus has left the editor for good: the table closed it.
        if (c.place.closes && !QTest::qWaitFor([box] { return !box || !box->isVisible(); }, WaitBound::ms()))
            faults << what + QStringLiteral(": the editor stayed open");
        user->onBox = nullptr;
        if (c.taker.chosen && c.taker.chosen != gui->generalSettingsAction && atQuestion.isEmpty())
            faults << what + QStringLiteral(": no question asked");
        if (!atQuestion.isEmpty() && atQuestion != before)
            faults << QStringLiteral("%1: stored %2 while the question was open, not %3").arg(what, atQuestion, before);
        if (c.place.stored() != before)
            faults << QStringLiteral("%1 (left \"%2\"): stored %3, not %4").arg(what, left, c.place.stored(), before);
        // The menu bar, or the window opened, gives the focus back.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w != gui && w->isWindow() && w->isVisible() && !qobject_cast<QMenu *>(w))
                w->close();
        gui->activateWindow();
        if (bar->hasFocus())
            QTest::keyClick(bar, Qt::Key_Escape);
        QTRY_VERIFY2_WITH_TIMEOUT(!QApplication::activePopupWidget() && !QApplication::activeModalWidget(),
                                  qPrintable(what), 30000);
        // A settings box is left once more as its window closes.
        if (c.place.stored() != before)
            faults << QStringLiteral("%1 (left \"%2\"): stored %3 once the windows closed, not %4")
                          .arg(what, left, c.place.stored(), before);
    };
    const int cellBefore = lambdaMap->getZ(0, 0);
    sim.clearTranscript();
    for (const Case &c : live) {
        run(c);
        if (QTest::currentTestFailed())
            return;
    }
    // Nothing reached the GCU: a write sent meanwhile would have arrived
    // before the In B one sent now.
    typeAndConfirm(analog, analog->model->rows.indexOf(analogId), columnOf(analog, QStringLiteral("In B")),
                   QStringLiteral("1999"));
    QTRY_VERIFY_WITH_TIMEOUT(liveWrites(sim).contains(QStringLiteral("{param 2, value 1999}")), 30000);
    if (liveWrites(sim) != QStringList{QStringLiteral("{param 2, value 1999}")})
        faults << QStringLiteral("sent live: ") + liveWrites(sim).join(QLatin1Char(' '));

    // Axis points are edited offline.
    QVERIFY(disconnectFromDeviceMenu(gui));
    const int axisBefore = lambdaMap->getX(0);
    for (const Case &c : offline) {
        run(c);
        if (QTest::currentTestFailed())
            return;
    }

    // The saved file holds what was stored before.
    const QString path = suite.home(QStringLiteral("kept.gcu"));
    suite.app()->saveConfigToFile(path);
    suite.app()->loadConfigFromFilePath(path);
    const MapConfGuiIF *reopened = nullptr;
    for (map_id id : suite.app()->mapDataObject()->maps())
        if (suite.app()->mapDataObject()->map(id)->desc()->mapLabel == Lambda)
            reopened = suite.app()->mapDataObject()->map(id);
    QVERIFY(reopened);
    if (reopened->getZ(0, 0) != cellBefore || reopened->getX(0) != axisBefore)
        faults << QStringLiteral("saved cell %1, axis point %2; not %3, %4")
                      .arg(reopened->getZ(0, 0))
                      .arg(reopened->getX(0))
                      .arg(cellBefore)
                      .arg(axisBefore);
    for (const Place &place : qAsConst(settingsPlaces))
        if (place.stored() != settingsBefore.value(place.name))
            faults << QStringLiteral("saved %1: %2, not %3")
                          .arg(place.name, place.stored(), settingsBefore.value(place.name));
    Io *canAgain = nullptr;
    for (Io *io : suite.app()->ioContainerObject()->ios)
        if (io->getTypeId() == CanIn)
            canAgain = io;
    QVERIFY(canAgain);
    if (canAgain->getField(frameField).toLongLong() != 0x640)
        faults << QStringLiteral("saved frame id %1").arg(canAgain->getField(frameField).toString());
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

// An emptied box ("9", BackSpace) or one holding a refused text ("7,9")
// stepped by Up, Down, PageUp, PageDown or the wheel steps from the stored
// value, never from the number typed on the way: a percent cell of a map
// holding 7.13, an IO table's whole-number cell, and a CAN input's unsigned
// offset stored as 3000000000, which the int of a plain spin box cannot
// hold. An editor opened on that offset and typed over takes the typed text
// in place of the selected one; stepped there and back it stores the stored
// value. Judged by the editor's text after the step and the stored value
// after Return.
void TestIoRoad::emptiedBoxStepsFromTheStoredValue()
{
    start(QStringLiteral("DCT GS7"));
    if (QTest::currentTestFailed())
        return;
    const io_id analogId = addIoInTable(Analog);
    const io_id canId = addIoInTable(CanIn);
    QVERIFY(analogId > 0 && canId > 0);
    IoContainerExtender *container = suite.app()->ioContainerObject();
    const QString Lambda = QStringLiteral("Lambda efficiency");
    MapConfGuiIF *lambdaMap = mapLabelled(Lambda);
    QVERIFY(lambdaMap);
    IoWidget *analog = table(Analog);
    IoWidget *can = table(CanIn);
    const int inBField = analog->model->property(columnOf(analog, QStringLiteral("In B")))->fieldId;
    const int offsetField = can->model->property(columnOf(can, QStringLiteral("Offset")))->fieldId;

    // Where a case types: how its editor opens, how the stored value is
    // set before and read after.
    struct Place {
        QString name;
        std::function<QAbstractSpinBox *()> open;
        std::function<void()> reset;
        std::function<qint64()> stored;
    };
    const auto ioPlace = [&](IoWidget *t, io_id io, int field, const QString &header, const QVariant &value) {
        return Place{header, [this, t, io, header] { return openIoCell(t, io, header); },
                     [container, io, field, value] { container->ios.value(io)->setField(field, value); },
                     [container, io, field] { return container->ios.value(io)->getField(field).toLongLong(); }};
    };
    // 73 of 1024 shows as 7.13 %.
    const Place cell{QStringLiteral("Lambda efficiency cell"),
                     [this, Lambda] { return openMapCell(Lambda, 1, 1); },
                     [lambdaMap] { lambdaMap->setZ(0, 0, 73); },
                     [lambdaMap] { return qint64(lambdaMap->getZ(0, 0)); }};
    const Place inB = ioPlace(analog, analogId, inBField, QStringLiteral("In B"), QVariant(1998));
    const Place offset = ioPlace(can, canId, offsetField, QStringLiteral("Offset"), QVariant(quint32(3000000000u)));

    struct Case {
        Place place;
        QStringList keys; // typed text, "<BS>", "<Up>", "<Down>", "<PgUp>", "<PgDown>", "<wheel>"
        QString shown;    // the editor's text after the keys
        qint64 stored;    // after Return
    };
    const QStringList emptied{QStringLiteral("9"), QStringLiteral("<BS>")};
    const QStringList refused{QStringLiteral("7,9")};
    const auto then = [](const QStringList &before, const QString &key) { return before + QStringList{key}; };
    const QList<Case> cases{
        {cell, then(emptied, QStringLiteral("<Up>")), QStringLiteral("7.23"), 74},
        {cell, then(emptied, QStringLiteral("<Down>")), QStringLiteral("7.03"), 72},
        {cell, then(emptied, QStringLiteral("<PgUp>")), QStringLiteral("8.13"), 83},
        {cell, then(emptied, QStringLiteral("<PgDown>")), QStringLiteral("6.13"), 63},
        {cell, then(emptied, QStringLiteral("<wheel>")), QStringLiteral("7.23"), 74},
        {cell, then(refused, QStringLiteral("<Up>")), QStringLiteral("7.23"), 74},
        {inB, then(emptied, QStringLiteral("<Up>")), QStringLiteral("1999"), 1999},
        {inB, then(emptied, QStringLiteral("<Down>")), QStringLiteral("1997"), 1997},
        {inB, then(emptied, QStringLiteral("<PgUp>")), QStringLiteral("2008"), 2008},
        {inB, then(emptied, QStringLiteral("<PgDown>")), QStringLiteral("1988"), 1988},
        {inB, then(refused, QStringLiteral("<wheel>")), QStringLiteral("1999"), 1999},
        {offset, then(emptied, QStringLiteral("<wheel>")), QStringLiteral("3000000001"), 3000000001},
        {offset, then(emptied, QStringLiteral("<Down>")), QStringLiteral("2999999999"), 2999999999},
        {offset, then(emptied, QStringLiteral("<PgUp>")), QStringLiteral("3000000010"), 3000000010},
        {offset, then(refused, QStringLiteral("<Up>")), QStringLiteral("3000000001"), 3000000001},
        // Typed over, the whole selected text is replaced.
        {offset, {QStringLiteral("7")}, QStringLiteral("7"), 7},
        // Stepped there and back, untouched otherwise.
        {offset, {QStringLiteral("<Up>"), QStringLiteral("<Down>")}, QStringLiteral("3000000000"), 3000000000},
        {offset, {QStringLiteral("<wheel>"), QStringLiteral("<Down>")}, QStringLiteral("3000000000"), 3000000000},
    };
    QStringList faults;
    for (const Case &c : cases) {
        const QString what = QStringLiteral("%1 %2").arg(c.place.name, c.keys.join(QLatin1Char(' ')));
        c.place.reset();
        QPointer<QAbstractSpinBox> box = c.place.open();
        QVERIFY2(box, qPrintable(what));
        QVERIFY2(QTest::qWaitFor([box] { return box && box->hasFocus(); }, WaitBound::ms()), qPrintable(what));
        // Typed over the whole text the table selected, as the user does.
        QVERIFY2(pressKeys(box, c.keys), qPrintable(what));
        if (box->text() != c.shown)
            faults << QStringLiteral("%1: shows \"%2\", not \"%3\"").arg(what, box->text(), c.shown);
        QTest::keyClick(box, Qt::Key_Return);
        if (!QTest::qWaitFor([box] { return !box || !box->isVisible(); }, WaitBound::ms())) {
            faults << what + QStringLiteral(": the editor stayed open");
            QTest::keyClick(box, Qt::Key_Escape);
        }
        if (c.place.stored() != c.stored)
            faults << QStringLiteral("%1: stored %2, not %3").arg(what).arg(c.place.stored()).arg(c.stored);
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

void TestIoRoad::stepsKeepToTheirField_data()
{
    QTest::addColumn<bool>("live");
    QTest::newRow("offline") << false;
    QTest::newRow("live") << true;
}

// Up, Down, PageUp, PageDown and the wheel, pressed in the real window at
// the ends of a field: a CAN input's Frame ID (eight hexadecimal digits, 0
// to ffffffff) and unsigned Offset, and a CAN device's hexadecimal "Base
// id:" (limits 0 to 7fffffff; ffffffff as a file may hold it). A step keeps
// to the numbers as the user reads them (ffffffff is the top, never -1 below
// 0), stops at the ends of the field and of the limits, and from a value
// stored beyond a limit goes to that limit. Judged by the editor's text,
// the file saved through the program and read back and, live, what the GCU
// simulator stores after Device > Send.
void TestIoRoad::stepsKeepToTheirField()
{
    QFETCH(bool, live);
    if (live)
        startLiveTuning();
    else
        start(QStringLiteral("DCT GS7"));
    if (QTest::currentTestFailed())
        return;
    GUI *gui = suite.app()->mainWindow();
    IoContainerExtender *container = suite.app()->ioContainerObject();
    const io_id canId = addIoInTable(CanIn);
    QVERIFY(canId > 0);
    IoWidget *can = table(CanIn);
    const QString FrameId = QStringLiteral("Frame ID");
    const QString Offset = QStringLiteral("Offset");
    const QString BaseId = QStringLiteral("Base id:");
    const int frameField = can->model->property(columnOf(can, FrameId))->fieldId;
    const int offsetField = can->model->property(columnOf(can, Offset))->fieldId;

    // The device chosen as the user chooses it.
    const QString Device = QStringLiteral("Blink marine");
    GeneralConfWidget *settings = gui->generalConfWidget;
    PresetCategoryConf *shifter = settings->presetCategoryConfs.value(PRESET_SHIFTER);
    QVERIFY(GeneralSettingsWindow::showActive(gui));
    QVERIFY(GeneralSettingsWindow::pickOption(settings->presetCategoryWidgets.value(PRESET_SHIFTER)->presetCombo,
                                              shifter->getOptionMap().key(Device, -1)));
    QVERIFY(GeneralSettingsWindow::pickOption(settings->presetCategoryWidgets.value(PRESET_SHIFTER)->canbusCombo, 1));
    const int deviceType = shifter->chosenDevice()->entityType;
    QString baseIdField;
    for (const CanEntityParameterDesc *d : shifter->chosenDevice()->getCanEntityParams())
        if (d->label == BaseId)
            baseIdField = d->name;
    QVERIFY(!baseIdField.isEmpty());
    const auto baseIdEditor = [settings, BaseId]() -> PresetParamWidget * {
        for (PresetParamWidget *p : settings->presetParamWidgets.value(PRESET_SHIFTER))
            if (p->label->text() == BaseId)
                return p;
        return nullptr;
    };
    QVERIFY(baseIdEditor());

    // What a configuration image (a saved file, the GCU's user segment)
    // holds: "frame F, offset O, base id B", each as the user reads it.
    const auto held = [&](const QByteArray &image) {
        ConfigData config;
        if (image.size() < 4 || !config.ParseFromArray(image.constData() + 4, image.size() - 4))
            return QStringLiteral("<unreadable>");
        const uint inputId = uint(container->ios.value(canId)->getId());
        QString frame = QStringLiteral("none");
        QString offset = QStringLiteral("none");
        for (const Input &in : config.inputs()) {
            CanbusInputConfiguration fields;
            if (uint(in.id()) == inputId && in.type() == Input::CanbusInput && fields.ParseFromString(in.config())) {
                frame = QString::number(fields.messageid(), 16);
                offset = QString::number(fields.offset());
            }
        }
        QString base = QStringLiteral("none");
        for (const Canbus &bus : config.canbus())
            for (const CanbusEntityHandler &handler : bus.entityhandler()) {
                CanEntityBlinkmarineKeypadSimpleData device;
                if (handler.type() == deviceType && device.ParseFromString(handler.config()))
                    base = QString::number(quint32(device.nodeid()), 16);
            }
        return QStringLiteral("frame %1, offset %2, base id %3").arg(frame, offset, base);
    };

    struct Case {
        QString where;
        quint32 start;
        QString key; // "<Up>", "<Down>", "<PgUp>", "<PgDown>", "<wheel>", "<wheel down>"
        quint32 after;
    };
    const quint32 Top = 0xffffffffu;
    const quint32 Limit = 0x7fffffffu;
    const QList<Case> cases{
        // The top of the Frame ID's 32 bits: nothing goes past it, nor round to 0.
        {FrameId, Top, QStringLiteral("<Up>"), Top},
        {FrameId, Top, QStringLiteral("<PgUp>"), Top},
        {FrameId, Top, QStringLiteral("<wheel>"), Top},
        {FrameId, Top, QStringLiteral("<Down>"), 0xfffffffeu},
        {FrameId, Top, QStringLiteral("<PgDown>"), 0xfffffff5u},
        {FrameId, Top, QStringLiteral("<wheel down>"), 0xfffffffeu},
        {FrameId, 0xfffffffau, QStringLiteral("<PgUp>"), Top},
        // Its bottom: nothing goes below 0, nor round to ffffffff.
        {FrameId, 0, QStringLiteral("<Down>"), 0},
        {FrameId, 0, QStringLiteral("<PgDown>"), 0},
        {FrameId, 0, QStringLiteral("<wheel down>"), 0},
        {FrameId, 0, QStringLiteral("<Up>"), 1},
        {FrameId, 0, QStringLiteral("<PgUp>"), 0xau},
        {FrameId, 0, QStringLiteral("<wheel>"), 1},
        {FrameId, 5, QStringLiteral("<PgDown>"), 0},
        // The unsigned offset near the ends of its 0 to 4294967295.
        {Offset, 4294967290u, QStringLiteral("<PgUp>"), 4294967295u},
        {Offset, 4294967290u, QStringLiteral("<wheel>"), 4294967291u},
        {Offset, 5, QStringLiteral("<PgDown>"), 0},
        // The device's hexadecimal parameter: ffffffff is beyond its limit,
        // and every step from there goes to the limit.
        {BaseId, Top, QStringLiteral("<Up>"), Limit},
        {BaseId, Top, QStringLiteral("<PgUp>"), Limit},
        {BaseId, Top, QStringLiteral("<wheel>"), Limit},
        {BaseId, Top, QStringLiteral("<Down>"), Limit},
        {BaseId, Top, QStringLiteral("<PgDown>"), Limit},
        {BaseId, Top, QStringLiteral("<wheel down>"), Limit},
        {BaseId, 0x7ffffffau, QStringLiteral("<PgUp>"), Limit},
        {BaseId, Limit, QStringLiteral("<Down>"), 0x7ffffffeu},
        {BaseId, 0, QStringLiteral("<Down>"), 0},
        {BaseId, 0, QStringLiteral("<PgDown>"), 0},
        {BaseId, 0, QStringLiteral("<wheel down>"), 0},
        {BaseId, 0, QStringLiteral("<PgUp>"), 0xau},
        {BaseId, 5, QStringLiteral("<PgDown>"), 0},
    };
    QStringList faults;
    int saved = 0;
    for (const Case &c : cases) {
        const bool device = c.where == BaseId;
        const bool hexadecimal = c.where != Offset;
        const auto text = [hexadecimal](quint32 n) { return QString::number(n, hexadecimal ? 16 : 10); };
        const QString what = QStringLiteral("%1 %2 %3").arg(c.where, text(c.start), c.key);
        // The stored value before, as a file or the GCU gave it.
        QPointer<QAbstractSpinBox> box;
        if (device) {
            // The field is an int32: ffffffff is held as -1.
            shifter->paramSelections.insert(baseIdField, QVariant(int(c.start)));
            baseIdEditor()->setEditorData(QVariant(int(c.start)), {});
            QVERIFY2(GeneralSettingsWindow::showActive(gui), qPrintable(what));
            box = qobject_cast<QAbstractSpinBox *>(baseIdEditor()->editor());
            QVERIFY2(box, qPrintable(what));
            gui->generalConfWidgetScroll->ensureWidgetVisible(box);
            box->setFocus();
        } else {
            container->ios.value(canId)->setField(c.where == FrameId ? frameField : offsetField, QVariant(c.start));
            if (gui->generalConfWidgetScroll->isVisible())
                gui->generalConfWidgetScroll->window()->close();
            gui->activateWindow();
            QVERIFY2(QTest::qWaitForWindowActive(gui, WaitBound::ms()), qPrintable(what));
            box = openIoCell(can, canId, c.where);
            QVERIFY2(box, qPrintable(what));
        }
        QVERIFY2(QTest::qWaitFor([box] { return box && box->hasFocus(); }, WaitBound::ms()), qPrintable(what));
        const QString prefix = device ? QStringLiteral("0x") : QString();
        if (box->text() != prefix + text(c.start))
            faults << QStringLiteral("%1: opened on \"%2\"").arg(what, box->text());
        QVERIFY2(pressKeys(box, {c.key}), qPrintable(what));
        if (box->text() != prefix + text(c.after))
            faults << QStringLiteral("%1: shows \"%2\", not \"%3\"").arg(what, box->text(), prefix + text(c.after));
        QTest::keyClick(box, Qt::Key_Return);
        if (!device && !QTest::qWaitFor([box] { return !box || !box->isVisible(); }, WaitBound::ms())) {
            faults << what + QStringLiteral(": the editor stayed open");
            QTest::keyClick(box, Qt::Key_Escape);
        }
        // Saved through the program, read back; live, sent and stored by
        // the GCU.
        const QString path = suite.home(QStringLiteral("steps-%1.gcu").arg(++saved));
        suite.app()->saveConfigToFile(path);
        QFile file(path);
        const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        const QString inFile = held(bytes);
        const QString wanted = c.where == FrameId ? QStringLiteral("frame %1,").arg(text(c.after))
                               : c.where == Offset ? QStringLiteral("offset %1,").arg(text(c.after))
                                                   : QStringLiteral("base id %1").arg(text(c.after));
        if (!inFile.contains(wanted))
            faults << QStringLiteral("%1: saved %2, not %3").arg(what, inFile, wanted);
        if (!live)
            continue;
        StatusMessages told(gui->statusBar());
        gui->sendAction->trigger();
        if (!QTest::qWaitFor([&] { return told.contains(QStringLiteral("Configuration upload successful!")); },
                             WaitBound::ms(60000))) {
            faults << QStringLiteral("%1: not sent: %2").arg(what, told.shown.join(QLatin1Char('|')));
            continue;
        }
        QVERIFY2(QTest::qWaitFor([gui] { return !gui->sendProcedureRunning(); }, WaitBound::ms(60000)),
                 qPrintable(what));
        const QString onGcu = held(suite.sim()->segment(0));
        if (onGcu != inFile)
            faults << QStringLiteral("%1: the GCU got %2, the file holds %3").arg(what, onGcu, inFile);
    }
    // Every fault in the log: the failure's message is cut short.
    for (const QString &fault : qAsConst(faults))
        qWarning().noquote() << fault;
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    if (live)
        QVERIFY(disconnectFromDeviceMenu(gui));
}

void TestIoRoad::rebuildUnderAnOpenQuestion_data()
{
    QTest::addColumn<QString>("place");
    QTest::addColumn<QString>("rebuild");
    for (const char *rebuild : {"file", "gearbox"}) {
        for (const char *place : {"IO table Del", "IO table right click", "map menu", "map new row"})
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(place), QLatin1String(rebuild))))
                << QString::fromLatin1(place) << QString::fromLatin1(rebuild);
    }
}

void TestIoRoad::rebuildUnderAnOpenQuestion()
{
    QFETCH(QString, place);
    QFETCH(QString, rebuild);
    start(QStringLiteral("DCT GS7"));
    const io_id input = addIoInTable(Analog);
    QVERIFY(input > 0);
    suite.app()->ioContainerObject()->ios.value(input)->setAlias(QStringLiteral("Kept"));
    GUI *gui = suite.app()->mainWindow();

    // A map whose rows the user may add to, shown in its dock.
    MapData *maps = suite.app()->mapDataObject();
    map_id mapId = 0;
    for (auto it = gui->mapDataWidget->mapDocks.constBegin(); it != gui->mapDataWidget->mapDocks.constEnd() && !mapId;
         ++it) {
        const MapConfGuiIF *m = maps->map(it.key());
        const AxisDescriptor *y = m ? m->getAxisY() : nullptr;
        if (y && y->isEditable() && y->fieldType != MapCodes::MFT_COMBO && y->fieldType != MapCodes::MFT_PERCENT)
            mapId = it.key();
    }
    QVERIFY(mapId > 0);
    const QString mapTag = maps->map(mapId)->desc()->fieldTag;
    const int rowsBefore = maps->map(mapId)->getYCount();
    const QString path = suite.home(QStringLiteral("rebuild.gcu"));
    suite.app()->saveConfigToFile(path);

    // The user: while the question or menu is open, the model is rebuilt (a
    // file is loaded or another gearbox chosen); then the user answers what
    // is still open: Yes, the first entry, or a new point.
    user.reset();
    bool rebuilt = false;
    QString opened;
    QTimer poll;
    poll.setInterval(10);
    connect(&poll, &QTimer::timeout, this, [&] {
        QWidget *open = QApplication::activePopupWidget();
        if (!open)
            open = QApplication::activeModalWidget();
        if (!open || !open->isVisible())
            return;
        if (rebuilt) { // anything opened after the rebuild is a fault
            opened += QStringLiteral(" then ") + QString::fromLatin1(open->metaObject()->className());
            open->close();
            return;
        }
        rebuilt = true;
        opened = QString::fromLatin1(open->metaObject()->className());
        screenshot(QStringLiteral("rebuild-under-%1.png").arg(place).replace(QLatin1Char(' '), QLatin1Char('-')));
        QPointer<QWidget> still(open);
        if (rebuild == QLatin1String("file"))
            suite.app()->loadConfigFromFilePath(path);
        else
            suite.app()->reinitializeAllData(suite.app()->gearboxIndexOf(QStringLiteral("VW DQ250")));
        // Closed by the rebuild, perhaps, but never destroyed under its own
        // event loop.
        if (!still)
            opened += QStringLiteral(" then destroyed under itself");
        if (!still || !still->isVisible())
            return;
        if (auto *box = qobject_cast<QMessageBox *>(still.data()))
            box->button(QMessageBox::Yes)->click();
        else if (auto *menu = qobject_cast<QMenu *>(still.data()))
            menu->actions().value(1)->trigger(); // "Add row" or the live read
        else if (auto *input = qobject_cast<QInputDialog *>(still.data())) {
            input->setIntValue(input->intMinimum());
            input->accept();
        }
    });
    poll.start();

    if (place.startsWith(QLatin1String("IO table"))) {
        IoWidget *analog = table(Analog);
        const int row = analog->model->rows.indexOf(input);
        const int del = analog->model->columnCount() - 1;
        const QModelIndex cell = analog->model->index(row, place.endsWith(QLatin1String("Del")) ? del : 0);
        analog->view->scrollTo(cell);
        QTest::mouseClick(analog->view->viewport(),
                          place.endsWith(QLatin1String("Del")) ? Qt::LeftButton : Qt::RightButton, Qt::NoModifier,
                          analog->view->visualRect(cell).center());
    } else {
        MapDockWidget *dock = gui->mapDataWidget->mapDocks.value(mapId);
        dock->toggleView(true);
        MapView *view = dock->mapWidget->mapView;
        QTRY_VERIFY(view->isVisible());
        if (place == QLatin1String("map menu")) {
            QTest::mousePress(view->viewport(), Qt::RightButton, Qt::NoModifier, QPoint(5, 5));
        } else {
            view->setCurrentIndex(view->model()->index(1, 1));
            QTest::keyClick(view, Qt::Key_R, Qt::ControlModifier);
        }
    }
    QTRY_VERIFY(rebuilt);
    QTest::qWait(100);
    poll.stop();
    QVERIFY(!opened.isEmpty());
    QVERIFY2(!opened.contains(QLatin1String(" then ")), qPrintable(opened));
    QVERIFY(!QApplication::activeModalWidget());
    QVERIFY(!QApplication::activePopupWidget());

    // The new model is whole: nothing the question or menu offered was done
    // to it.
    if (rebuild == QLatin1String("file")) {
        io_id kept = 0;
        for (auto it = suite.app()->ioContainerObject()->ios.constBegin(); it != suite.app()->ioContainerObject()->ios.constEnd(); ++it)
            if (it.value() && it.value()->getAlias() == QLatin1String("Kept"))
                kept = it.key();
        QVERIFY(kept > 0);
        QVERIFY(table(Analog)->model->rows.contains(kept));
        QCOMPARE(suite.app()->mapDataObject()->mapByFieldTag(mapTag)->getYCount(), rowsBefore);
    } else {
        QCOMPARE(suite.app()->selectedGearbox()->name, QStringLiteral("VW DQ250"));
        QVERIFY(table(Analog));
    }
    QCOMPARE(suite.app()->mainWindow(), gui);
    screenshot(QStringLiteral("rebuild-after-%1-%2.png").arg(place, rebuild).replace(QLatin1Char(' '), QLatin1Char('-')));
}

QTEST_MAIN(TestIoRoad)
#include "tst_ioroad.moc"
