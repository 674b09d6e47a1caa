// Every edit the IO tables offer lasts: what a table shows after an edit is
// what a save writes, what opening that file shows, and what a second save
// writes again; an edit the model's rules would undo is not offered, or is
// refused with words. The application core runs behind the real main
// window's tables (no X server: the tables are driven through their own
// delegates and click handlers); the files are read back with the schema
// classes, apart from the suite.

#include "../app/AppFixture.h"
#include "IoTableDriving.h"

#include "SimulatedGcu.h"

#include "dictionaries/DriverIoDesc.h"
#include "dictionaries/DriverIoFunctionDictionary.h"
#include "dictionaries/DriverMessage.h"
#include "dictionaries/Limits.h"
#include "comm/CommService.h"
#include "comm/ConfigSegments.h"
#include "comm/Events.h"
#include "comm/ProcedureSendConfig.h"
#include "gui/ui/ComboIoFactory.h"
#include "io/GuiDictionary.h"
#include "gui/IoItemModel.h"
#include "gui/ui/ComboIo.h"
#include "gui/ui/ConfDelegate.h"
#include "gui/ui/DriverIoDataWidget.h"
#include "gui/ui/IoDataWidget.h"
#include "io/HF.h"
#include "io/Io.h"
#include "io/IoContainerExtender.h"
#include "io/IoTypeDesc.h"
#include "io/IoTypeGuiDesc.h"
#include "io/SecondaryKeyFactory.h"
#include "presets/PresetData.h"
#include "presets/PresetCategoryConf.h"
#include "app/GeneralConfData.h"
#include "dictionaries/canentities/CanEntityDesc.h"
#include "dictionaries/DriverParamDesc.h"
#include "dictionaries/MapDesc.h"
#include "gui/ui/GeneralConfWidget.h"
#include "gui/ui/ComboNumericWidget.h"
#include "maps/MapConf.h"
#include "maps/MapData.h"

#include "Config.pb.h"
#include "SplitterOutputConfig.pb.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStyleOptionViewItem>

#include <limits>
#include <memory>

namespace {

// Drives the tables and settings of a whole session, then compares text snapshots and file bytes
// at each stage: after the edit, after the save, after opening the file in a new Session, and
// after a second save. tableText(), allTables() and settingsText() take the snapshots, while
// parseFile() and savedOutputsOf() read the file without the application's loader. The largest
// test also sends the configuration to a simulated GCU and downloads it into another session.
// AppManager::st and the modal watcher are shared by the tests, so they are reset between uses.
const QString Gearbox = QStringLiteral("VW DQ500");
// Output type ids are the protobuf type plus 100, while input ids are the protobuf type itself;
// that is why CanPresetIn has no offset.
const int SplitterOut = 100 + Output::SplitterOutput;
const int CanPresetIn = Input::CanobjectInput;
const int PowerOut = 100 + Output::PwmOutput;




// Everything a table shows, cell by cell.
QStringList tableText(const IoWidget *table)
{
    QStringList lines;
    const IoItemModel *m = table->model;
    for (int r = 0; r < m->rowCount(); ++r) {
        QStringList cells;
        // Each cell gives its text, a slash and its check state, so toggling a check box changes
        // the snapshot even where the text stays the same.
        for (int c = 0; c < m->columnCount(); ++c)
            cells << m->index(r, c).data().toString() + QLatin1Char('/')
                         + m->index(r, c).data(Qt::CheckStateRole).toString();
        lines << cells.join(QLatin1Char('|'));
    }
    return lines;
}

// Finds an IO by its alias and answers 0 when there is none, so callers test for an id above 0.
// With a repeated alias, the first one met is taken.
io_id ioIdOf(const IoContainer *container, const QString &alias)
{
    for (auto it = container->ios.constBegin(); it != container->ios.constEnd(); ++it)
        if (it.value()->getAlias() == alias)
            return it.key();
    return 0;
}

QString functionLabel(const Session &s, int function)
{
    const DriverIoDesc *desc =
        s.app->ioContainerObject()->driverIoFunctionDictionary->getDriverIoDesc(function);
    // An unknown function gives an empty label. A row name built from it is then just "Out: ",
    // which is meant to fail at the row lookup in the caller.
    return desc ? desc->label : QString();
}

ConfigData parseFile(const QByteArray &bytes)
{
    ConfigData config;
    // The protobuf message starts after the first four bytes of the file. A shorter file leaves
    // the ConfigData empty, which savedOutputsOf() reports as "<no driver>".
    if (bytes.size() >= 4)
        config.ParseFromArray(bytes.constData() + 4, bytes.size() - 4);
    return config;
}

// What a saved file gives a driver output function, read with the schema
// classes: the aliases of the outputs its splitter lists, in list order.
QStringList savedOutputsOf(const ConfigData &config, const char *functionField)
{
    // Each lookup that fails answers a marker in angle brackets instead of an empty list, so a
    // failed comparison names the step that broke, and an empty result can only mean a splitter
    // with no outputs.
    if (config.drivers_size() == 0)
        return {QStringLiteral("<no driver>")};
    // The driver's settings are stored as bytes whose message class depends on the driver type, so
    // the class is chosen first and the bytes parsed into it.
    std::unique_ptr<google::protobuf::Message> driver = DriverMessage::newMessageFor(config.drivers(0).type());
    if (!driver || !driver->ParseFromString(config.drivers(0).config()))
        return {QStringLiteral("<driver unreadable>")};
    // This lookup compares with lowercase names, so callers must pass the field name in lower
    // case, such as "outnextgear".
    const google::protobuf::FieldDescriptor *field = driver->GetDescriptor()->FindFieldByLowercaseName(functionField);
    if (!field)
        return {QStringLiteral("<no field>")};
    // The function's field holds the file id of a splitter output, not the ids of the outputs it
    // drives. GetInt32 requires a singular int32 field.
    const int splitterId = driver->GetReflection()->GetInt32(*driver, field);
    QMap<int, QString> aliasById;
    const Output *splitter = nullptr;
    // One pass collects the aliases of the outputs and finds the splitter. The list is resolved
    // after the loop because a splitter may name outputs that come later in the file.
    for (const Output &o : config.outputs()) {
        aliasById.insert(int(o.id()), QString::fromStdString(o.alias()));
        // The id alone is not enough: a field that points to an output of another type ends as
        // "<no splitter>".
        if (int(o.id()) == splitterId && o.type() == Output::SplitterOutput)
            splitter = &o;
    }
    if (!splitter)
        return {QStringLiteral("<no splitter>")};
    SplitterOutputConfigData list;
    list.ParseFromString(splitter->config());
    QStringList aliases;
    // An id that matches no output stays visible as "<id 7>", for instance, so a dangling
    // reference fails the comparison and is not dropped.
    for (int id : list.outputids())
        aliases << aliasById.value(id, QStringLiteral("<id %1>").arg(id));
    return aliases;
}


// Picks a device by its name in the category's options and sets its bus. It answers false,
// changing nothing, when the gearbox lacks the category or the category lacks the device.
bool chooseDevice(AppManager *app, PresetCategory_e category, const QString &device, int bus)
{
    PresetCategoryConf *c = app->presetDataObject()->categories.value(category, nullptr);
    // key() searches the map by value, and the fallback 0 serves as "not found" for the check
    // below.
    const int option = c ? c->getOptionMap().key(device, 0) : 0;
    if (!option)
        return false;
    c->setPreset(option);
    c->setCanbus(bus);
    return true;
}

// Every table of the gearbox, as shown: rows in sorted order (a file lists
// the IOs by type and stored id, the tables in the order they were made).
QMap<QString, QStringList> allTables(const Session &s)
{
    QMap<QString, QStringList> tables;
    for (IoWidget *table : s.gui()->ioData->ioWidgets) {
        QStringList rows = tableText(table);
        std::sort(rows.begin(), rows.end());
        // Keyed by title, so two snapshots can be compared table by table, whatever order the
        // widgets are stored in.
        tables.insert(table->title, rows);
    }
    return tables;
}

// Another value than `current` for a cell of that description; invalid
// when the walk knows none.
QVariant otherValue(const IoWidget *table, const QModelIndex &cell, const IoPropertyDesc *prop)
{
    // The edit role gives the value the editor would start from, such as a key or an id, where the
    // display role would give its text.
    const QVariant current = cell.data(Qt::EditRole);
    const bool inputs = table->guiDesc->getDirection() == IO_DIRECTION_INPUT;
    switch (prop->widgetKind) {
    case FIELD_TYPE_INT: {
        // Without limits in the description the whole int range applies.
        limits_i limits{std::numeric_limits<int>::min(), std::numeric_limits<int>::max()};
        if (prop->options.canConvert<limits_i>())
            limits = prop->options.value<limits_i>();
        const int now = current.toInt();
        // Goes one up, or one down when already at the top: with limits 0 to 3, 2 becomes 3 and 3
        // becomes 2. Comparing before adding also avoids an overflow at the largest int.
        return now < limits.max ? now + 1 : now - 1;
    }
    case FIELD_TYPE_HEX:
        return current.toUInt() + 0x11;
    case FIELD_TYPE_TEXT:
        // The io id in the text makes the new aliases differ from row to row.
        return QStringLiteral("Walked %1").arg(table->model->ioIdAt(cell.row()));
    case FIELD_TYPE_COMBO: {
        const QList<int> keys = prop->options.value<MetaType_StringMap>().keys();
        for (int key : keys)
            if (key != current.toInt())
                return key;
        return QVariant();
    }
    case FIELD_TYPE_IO: {
        // Asks the delegate's own factory for the picker, so a value is taken from what a user
        // would be offered. The picker gets no parent, so the unique_ptr is what frees it.
        std::unique_ptr<ComboIo> picker(
            table->delegate->factory->generateCombo(inputs, nullptr, table->model->ioIdAt(cell.row())));
        for (const ComboIoOption &o : qAsConst(picker->options))
            if (int(o.id) != current.toInt())
                return int(o.id);
        return QVariant();
    }
    case FIELD_TYPE_IO_LIST: {
        std::unique_ptr<ComboIoMultiselect> picker(
            table->delegate->factory->generateComboMultiselect(inputs, nullptr, table->model->ioIdAt(cell.row())));
        // Keeps the outputs already chosen and appends the first option not among them. If the
        // list holds all the options, the answer is invalid and the cell is skipped.
        QList<QVariant> list = current.toList();
        for (const ComboIoOption &o : qAsConst(picker->options))
            if (!list.contains(QVariant(int(o.id)))) {
                list << int(o.id);
                return list;
            }
        return QVariant();
    }
    case FIELD_TYPE_INT_MAP: {
        MetaType_IntMap map = current.value<MetaType_IntMap>();
        // Adds a point after the last key, so no existing point is overwritten: a last key of 4
        // gives 5, and an empty map starts at 1.
        map.insert(map.isEmpty() ? 1 : map.lastKey() + 1, 7);
        return QVariant::fromValue(map);
    }
    // An editor kind with no case here gives an invalid value, which walkTables() takes as "leave
    // this cell alone".
    default:
        return QVariant();
    }
}

// What the rest of the configuration shows, by name: the general settings,
// each driver parameter, the CAN device of each category and its bus, the
// last cell of every map and the points of both its axes.
QStringList settingsText(const Session &s)
{
    // Built from names and shown values, so the lines can be compared between sessions that number
    // their IOs differently.
    QStringList lines;
    GeneralConfData *general = s.app->generalConf();
    lines << QStringLiteral("description: ") + general->description()
          << QStringLiteral("generation: %1").arg(general->generation())
          << QStringLiteral("bus 1: %1").arg(general->canbusBaud(1))
          << QStringLiteral("bus 2: %1").arg(general->canbusBaud(2));
    for (int i = 0; i < general->paramCount(); ++i) {
        QVariant shown = general->shownValue(i);
        // An IO by its stored id, which a file keeps (io_ids are the session's).
        if (general->paramDesc(i)->editorKind == DriverParamDesc::EDITOR_IO)
            shown = general->storedValue(i);
        lines << QStringLiteral("param %1: %2").arg(general->paramDesc(i)->name, shown.toString());
    }
    PresetData *presets = s.app->presetDataObject();
    for (auto it = presets->categories.constBegin(); it != presets->categories.constEnd(); ++it) {
        // No chosen device is written as "None", and the bus is recorded even then.
        const CanEntityDesc *device = it.value()->chosenDevice();
        lines << QStringLiteral("device %1: %2 on %3")
                     .arg(int(it.key()))
                     .arg(device ? device->name : QStringLiteral("None"))
                     .arg(it.value()->canbus);
    }
    MapData *maps = s.app->mapDataObject();
    for (map_id id : maps->maps()) {
        MapConf *map = maps->mapConf(id);
        // A map without a description is named by its number.
        const QString tag = map->desc() ? map->desc()->getPotoFieldTag() : QString::number(id);
        // Reading the last cell needs at least one point on both axes; otherwise the index would
        // be -1.
        if (map->getXCount() > 0 && map->getYCount() > 0)
            lines << QStringLiteral("map %1: %2").arg(tag).arg(map->getZ(map->getXCount() - 1, map->getYCount() - 1));
        QStringList x, y;
        for (int i = 0; i < map->getXCount(); ++i)
            x << QString::number(map->getX(i));
        for (int j = 0; j < map->getYCount(); ++j)
            y << QString::number(map->getY(j));
        lines << QStringLiteral("map %1 X: %2").arg(tag, x.join(QLatin1Char(' ')))
              << QStringLiteral("map %1 Y: %2").arg(tag, y.join(QLatin1Char(' ')));
    }
    return lines;
}

} // namespace

// Holds what the tests share: two temporary directories, which last as long as the test object,
// and the watcher of modal dialogs. Each test creates its own sessions, usually one to edit in,
// closed by the end of a block, and one to open the result in. The walk functions return a line
// for each edit, which serves both as proof of coverage and as text for failure messages.
class TstEditsLast : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls initTestCase() once before the tests and init() before each test function and
    // each of its data rows.
    void initTestCase();
    void init();

    void splitterTickLastsThroughSaveAndOpening_data();
    void splitterTickLastsThroughSaveAndOpening();
    void splitterRowShowsWhatTheSaveWrites();
    void tickTakingAnOutputFromAnotherFunctionSaysSo();
    void editsTheRulesUndoAreRefusedWithWords_data();
    void editsTheRulesUndoAreRefusedWithWords();
    void everyTableEditLasts_data();
    void everyTableEditLasts();

private:
    // Walks every table the gearbox has, from the tables' own descriptions:
    // "+" pressed twice where it adds (the second row deleted with "Del"),
    // then every cell of a row that takes an edit given another value.
    // Answers what was done, one line each.
    QStringList walkTables(Session &s);
    // The same over the general settings, every driver parameter from the
    // gearbox's descriptions, a device in every CAN preset category, the
    // last cell of every map (another option of a combo map, one flag turned
    // over in a flag map) and the last point of every axis a map lets be
    // typed in, from the maps' own descriptions.
    QStringList walkSettings(Session &s);
    // Starts a session on the gearbox, its first generation chosen.
    void start(Session &s);
    // Answers the full path of the file, so the result can go straight into readAll() or the
    // loader.
    QString save(Session &s, const QString &name);

    QTemporaryDir home;
    QTemporaryDir files;
    // Records the texts of the dialogs that come up, in seen, and answers them; tests look for
    // words there or require that nothing was shown.
    ModalWatcher *watcher = nullptr;
};

void TstEditsLast::initTestCase()
{
    QVERIFY(prepareEnvironment(home));
    QVERIFY(files.isValid());
    watcher = new ModalWatcher;
    // These flags are static and outlive a Session, so the offline state is set explicitly.
    AppManager::st.gcuConnected = false;
    AppManager::st.liveTuningEnabled = false;
}

void TstEditsLast::init()
{
    // Without this, words seen in an earlier row could satisfy sawText() in a later one.
    watcher->seen.clear();
}

void TstEditsLast::start(Session &s)
{
    s.select(Gearbox);
    // A negative value means that there is no generation to choose, and the selection is left as
    // it is.
    if (s.firstGeneration() >= 0)
        s.app->setSelectedGeneration(s.firstGeneration());
    // tableOf() answers null both when there is no main window and when the splitter table is
    // missing, so one check covers both.
    QVERIFY(tableOf(s, SplitterOut));
}

QString TstEditsLast::save(Session &s, const QString &name)
{
    const QString path = files.filePath(name);
    // The directory outlives the data rows and the names are reused. Removing the old file means
    // that a save that writes nothing cannot pass by leaving the earlier file behind.
    QFile::remove(path);
    s.app->saveConfigToFile(path);
    return path;
}

// The rows tick one output, two outputs, or one together with a power output made during the test.
void TstEditsLast::splitterTickLastsThroughSaveAndOpening_data()
{
    QTest::addColumn<QStringList>("ticked");
    QTest::addColumn<bool>("addPowerOutput");
    QTest::newRow("pin 3") << QStringList{QStringLiteral("An Out pin 3")} << false;
    QTest::newRow("pins 1 and 3") << QStringList{QStringLiteral("An Out pin 1"), QStringLiteral("An Out pin 3")}
                                  << false;
    QTest::newRow("pin 2") << QStringList{QStringLiteral("An Out pin 2")} << false;
    // The alias of the added output is not known yet, so the test appends it to the list itself.
    QTest::newRow("pin 4 and a power output") << QStringList{QStringLiteral("An Out pin 4")} << true;
}

void TstEditsLast::splitterTickLastsThroughSaveAndOpening()
{
    QFETCH(QStringList, ticked);
    QFETCH(bool, addPowerOutput);
    const QString function = QStringLiteral("Gear - next");
    const QString row = QStringLiteral("Out: ") + function;
    QString first, second;
    QString shown;
    {
        // The inner block ends the first session before the file is opened, so nothing shown later
        // can come from its memory.
        Session s;
        start(s);
        if (addPowerOutput) {
            // Added before the cell is ticked, because the picker can only tick an output that
            // exists when it is created.
            const io_id power = s.app->ioContainerObject()->addIo(PowerOut);
            QVERIFY(power > 0);
            ticked << s.app->ioContainerObject()->ios.value(power)->getAlias();
        }
        IoWidget *table = tableOf(s, SplitterOut);
        const int r = rowOf(table, row);
        QVERIFY2(r >= 0, qPrintable(row));
        // The index is kept and read again after the save, so the row must still be in place then.
        const QModelIndex cell = table->model->index(r, columnOf(table, QStringLiteral("Outputs")));
        QVERIFY(tickOutputs(table, cell, ticked));
        shown = cell.data().toString();
        // The cell lists aliases with ", " after each one, the last included. Searching with that
        // ending keeps "An Out pin 1" from matching a longer name such as "An Out pin 10".
        for (const QString &alias : qAsConst(ticked))
            QVERIFY2(shown.contains(alias + QStringLiteral(", ")), qPrintable(shown));

        first = save(s, QStringLiteral("first.gcu"));
        // The save leaves the row as it was shown.
        QCOMPARE(cell.data().toString(), shown);
    }
    // The file gives the function to the outputs ticked, read apart from the suite.
    QStringList saved = savedOutputsOf(parseFile(readAll(first)), "outnextgear");
    QStringList wanted = ticked;
    // Both lists are sorted because the order in which a splitter stores its outputs is not what
    // is checked here.
    std::sort(saved.begin(), saved.end());
    std::sort(wanted.begin(), wanted.end());
    QCOMPARE(saved, wanted);

    Session s;
    s.app->loadConfigFromFilePath(first);
    QVERIFY(s.app->selectedGearbox());
    IoWidget *table = tableOf(s, SplitterOut);
    const int r = rowOf(table, row);
    QVERIFY(r >= 0);
    // An exact comparison of the text, so the order of the outputs must also survive opening the
    // file.
    QCOMPARE(table->model->index(r, columnOf(table, QStringLiteral("Outputs"))).data().toString(), shown);
    second = save(s, QStringLiteral("second.gcu"));
    // Equal bytes mean that loading and saving again changes nothing, neither values, order nor
    // ids.
    QCOMPARE(readAll(second), readAll(first));
    // None of these edits takes an output from another function, so no dialog may have appeared in
    // either session.
    QVERIFY2(watcher->seen.isEmpty(), qPrintable(watcher->seen.join(QLatin1Char('\n'))));
}

void TstEditsLast::splitterRowShowsWhatTheSaveWrites()
{
    // A CAN device that is sent a driver output function: its CAN preset
    // output carries the function, and the function's splitter lists it.
    Session s;
    start(s);
    // The device is what creates the output checked below; no table is edited in this test.
    QVERIFY(chooseDevice(s.app, PRESET_SHIFTER, QStringLiteral("Blink marine"), 1));
    IoWidget *table = tableOf(s, SplitterOut);
    const int outputs = columnOf(table, QStringLiteral("Outputs"));
    // The row and the output are both named from the label of function 133, so the test follows a
    // change of that label in the dictionary.
    const QString row = QStringLiteral("Out: ") + functionLabel(s, 133);
    const int r = rowOf(table, row);
    QVERIFY2(r >= 0, qPrintable(row));
    const QString device = QStringLiteral("PresetOut_") + functionLabel(s, 133);
    QVERIFY(ioIdOf(s.app->ioContainerObject(), device) > 0);
    // Before any save, the row shows the device's output.
    QCOMPARE(table->model->index(r, outputs).data().toString(), device + QStringLiteral(", "));
    // Taken before the save and used twice: the save itself must not alter the table, and the
    // reopened file must show the same.
    const QStringList before = tableText(table);

    const QString path = save(s, QStringLiteral("device.gcu"));
    QCOMPARE(tableText(table), before);
    const ConfigData config = parseFile(readAll(path));
    // Parsed here as a check of its own, so an unreadable driver fails at this point and not as a
    // marker in the comparison below.
    std::unique_ptr<google::protobuf::Message> driver = DriverMessage::newMessageFor(config.drivers(0).type());
    QVERIFY(driver && driver->ParseFromString(config.drivers(0).config()));
    const DriverIoDesc *desc = s.app->ioContainerObject()->driverIoFunctionDictionary->getDriverIoDesc(133);
    QVERIFY(desc);
    // The driver field is named after the function's description. The temporary byte array lives
    // until the end of the full expression, long enough because savedOutputsOf() does not keep the
    // pointer.
    QCOMPARE(savedOutputsOf(config, desc->name.toLatin1().constData()), QStringList{device});

    Session again;
    again.app->loadConfigFromFilePath(path);
    QCOMPARE(tableText(tableOf(again, SplitterOut)), before);
}

void TstEditsLast::tickTakingAnOutputFromAnotherFunctionSaysSo()
{
    QString path;
    QMap<QString, QStringList> shown;
    {
        Session s;
        start(s);
        QVERIFY(chooseDevice(s.app, PRESET_SHIFTER, QStringLiteral("Blink marine"), 1));
        IoWidget *table = tableOf(s, SplitterOut);
        const int outputs = columnOf(table, QStringLiteral("Outputs"));
        // Looks the row up again at each call instead of holding an index, since ticking an output
        // changes other rows of the same table as well.
        const auto cellOf = [&](const QString &function) {
            return table->model->index(rowOf(table, QStringLiteral("Out: ") + function), outputs);
        };
        const QString pin = QStringLiteral("An Out pin 1");
        // The function's row of the assignment panel holds what the tick gave.
        DriverOutputModel *assigned = nullptr;
        for (DriverOutputWidget *w : s.gui()->driverIoDataWidget->outputWidgets)
            if (w->model->function == 136)
                assigned = w->model;
        QVERIFY(assigned);
        QVERIFY(tickOutputs(table, cellOf(QStringLiteral("Gear - next")), {pin}));
        // The pin was free, so giving it to its first function takes nothing away and needs no
        // message.
        QVERIFY(watcher->seen.isEmpty());
        QCOMPARE(assigned->index(0).data().toString(), pin + QStringLiteral(", "));
        // One output sends one function: the tick takes it, and says so.
        QVERIFY(tickOutputs(table, cellOf(QStringLiteral("Torque - BLIP level")), {pin}));
        // Retries for a while, because the message may appear after the edit has returned. The
        // text must name both the pin and the function that lost it.
        QTRY_VERIFY2(watcher->sawText(QStringLiteral("\"%1\" no longer sends \"Gear - next\"").arg(pin)),
                     qPrintable(watcher->seen.join(QLatin1Char('\n'))));
        // "[Select]" is what a function's cell shows when no output is left.
        QCOMPARE(cellOf(QStringLiteral("Gear - next")).data().toString(), QStringLiteral("[Select]"));
        QCOMPARE(cellOf(QStringLiteral("Torque - BLIP level")).data().toString(), pin + QStringLiteral(", "));
        // What a chosen device is sent stays with it, and the table says so.
        const QString mode = functionLabel(s, 133);
        const QString device = QStringLiteral("PresetOut_") + mode;
        // An empty list unticks every option of the picker; tickOutputs() then finds 0 of 0 names
        // and still applies the change. The device's output must be back in the cell afterwards.
        QVERIFY(tickOutputs(table, cellOf(mode), {}));
        QTRY_VERIFY2(watcher->sawText(QStringLiteral("it was not taken from it")),
                     qPrintable(watcher->seen.join(QLatin1Char('\n'))));
        QCOMPARE(cellOf(mode).data().toString(), device + QStringLiteral(", "));
        // All the tables are taken, not just the splitters, since moving an output can show in the
        // output's own table too.
        shown = allTables(s);
        path = save(s, QStringLiteral("taken.gcu"));
        QCOMPARE(allTables(s), shown);
    }
    Session s;
    s.app->loadConfigFromFilePath(path);
    QCOMPARE(allTables(s), shown);
}

// Each row names a table, an edit to try and a piece of the message expected. The pieces are
// short, so the wording around them can change without breaking the test.
void TstEditsLast::editsTheRulesUndoAreRefusedWithWords_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("words");
    QTest::newRow("splitter +") << SplitterOut << "+" << "serve none";
    // No words are required for the alias: the cell may refuse the edit silently or take it, but
    // whatever it then shows must last.
    QTest::newRow("splitter alias") << SplitterOut << "alias" << "";
    QTest::newRow("splitter Del") << SplitterOut << "Del" << "made again at the next save";
    QTest::newRow("CAN preset input +") << CanPresetIn << "+" << "chosen in System setup > General settings";
    QTest::newRow("CAN preset input Del") << CanPresetIn << "Del" << "choose \"[None]\" as";
}

void TstEditsLast::editsTheRulesUndoAreRefusedWithWords()
{
    QFETCH(int, type);
    QFETCH(QString, edit);
    QFETCH(QString, words);
    QStringList edited;
    QString path;
    QByteArray first;
    {
        Session s;
        start(s);
        // A device brings CAN preset inputs (and sends a function).
        QVERIFY(chooseDevice(s.app, PRESET_SHIFTER, QStringLiteral("Blink marine"), 1));
        IoWidget *table = tableOf(s, type);
        QVERIFY(table);
        table->show();
        const QStringList before = tableText(table);
        const int rows = table->model->rows.size();
        // Without a row, the index rows - 1 used below would be -1.
        QVERIFY(rows > 0);
        // The last column carries the buttons: "Del" in the row of each IO, and "+" in the extra
        // row just below them, at index rows.
        const int del = table->model->columnCount() - 1;
        QCOMPARE(table->model->headerData(del, Qt::Horizontal).toString(), QStringLiteral("Del"));
        // The last row of the table (a device's input, a function's splitter).
        const QModelIndex last = table->model->index(rows - 1, 0);
        // The view's signal is emitted by hand, which runs the click handler without a mouse event
        // or a window on screen.
        if (edit == QLatin1String("+")) {
            emit table->view->pressed(table->model->index(rows, del));
        } else if (edit == QLatin1String("Del")) {
            emit table->view->pressed(table->model->index(rows - 1, del));
        } else {
            const QModelIndex alias = last.siblingAtColumn(columnOf(table, QStringLiteral("Alias")));
            // Offered or not, what the cell takes must be what opening shows.
            if (table->model->flags(alias) & Qt::ItemIsEditable)
                table->model->setData(alias, QStringLiteral("My blip"), Qt::EditRole);
        }
        // Where a message is due, the edit must have had no effect. The alias case skips this,
        // because there the change may be accepted.
        if (!words.isEmpty()) {
            QTRY_VERIFY2(watcher->sawText(words), qPrintable(watcher->seen.join(QLatin1Char('\n'))));
            QCOMPARE(tableText(table), before);
        }
        // Taken after the attempt, so the comparisons below hold for a refused edit and for an
        // accepted one alike.
        edited = tableText(table);
        path = save(s, QStringLiteral("refused.gcu"));
        QCOMPARE(tableText(table), edited);
        first = readAll(path);
    }
    Session s;
    s.app->loadConfigFromFilePath(path);
    QCOMPARE(tableText(tableOf(s, type)), edited);
    // Saving the opened file must give the same bytes, which shows that the refused edit left no
    // hidden trace in the model.
    QCOMPARE(readAll(save(s, QStringLiteral("again.gcu"))), first);
}

QStringList TstEditsLast::walkTables(Session &s)
{
    QStringList done;
    // Goes by the type descriptions, so a new IO type is walked without a change here. Types for
    // which this gearbox has no table are skipped.
    for (const IoTypeGuiDesc *desc : s.app->configModel()->guiDictionary()->ioGuiDictionary->typeDescs()) {
        IoWidget *table = tableOf(s, desc->typeId);
        if (!table)
            continue;
        table->show();
        IoItemModel *m = table->model;
        // The row whose cells are edited later; -1 means that the table has none.
        int row = m->rows.isEmpty() ? -1 : 0;
        if (m->isFreelyAdded() && row == 0) {
            // "Del" on a row the table had (answered Yes where it asks).
            const int before = m->rows.size();
            emit table->view->pressed(m->index(0, m->columnCount() - 1));
            // The difference in rows is recorded as it comes: -1 when the row went, 0 when it was
            // kept.
            done << desc->groupTitle + QStringLiteral(": Del on its first row -> ")
                        + QString::number(m->rows.size() - before);
            // The deletion may have emptied the table, so the row is chosen again.
            row = m->rows.isEmpty() ? -1 : 0;
        }
        if (m->isFreelyAdded()) {
            const int del = m->columnCount() - 1;
            const int before = m->rows.size();
            emit table->view->pressed(m->index(m->rows.size(), del));
            // With 3 rows before, the first "+" gives 4 and row becomes 3, the new one. The second
            // gives 5, and "Del" on the last row brings it back to 4. The row to be edited is
            // therefore the added one, and it survives the deletion.
            if (m->rows.size() > before) {
                row = m->rows.size() - 1;
                emit table->view->pressed(m->index(m->rows.size(), del));
                if (m->rows.size() == before + 2) {
                    // Answered Yes by the watcher.
                    emit table->view->pressed(m->index(m->rows.size() - 1, del));
                    done << desc->groupTitle + QStringLiteral(": + twice, Del once -> ")
                                + QString::number(m->rows.size() - before);
                }
            } else {
                done << desc->groupTitle + QStringLiteral(": + refused");
            }
        }
        if (row < 0)
            continue;
        for (int c = 0; c < m->columnCount(); ++c) {
            const IoPropertyDesc *prop = m->property(c);
            const QModelIndex cell = m->index(row, c);
            // A column with no property behind it has nothing to edit.
            if (!prop || !cell.isValid())
                continue;
            const Qt::ItemFlags flags = m->flags(cell);
            // Tested before the editable flag, so a cell with both flags is toggled and not given
            // a typed value.
            if (flags & Qt::ItemIsUserCheckable) {
                const int state = cell.data(Qt::CheckStateRole).toInt() == Qt::Checked ? Qt::Unchecked : Qt::Checked;
                m->setData(cell, state, Qt::CheckStateRole);
                done << desc->groupTitle + QStringLiteral(", ") + prop->headerLabel + QStringLiteral(": ticked");
            } else if (flags & Qt::ItemIsEditable) {
                const QVariant value = otherValue(table, cell, prop);
                if (!value.isValid())
                    continue;
                m->setData(cell, value, Qt::EditRole);
                // Records what the cell shows after the edit, which may differ from the value
                // offered if the model adjusts it.
                done << desc->groupTitle + QStringLiteral(", ") + prop->headerLabel + QStringLiteral(": ")
                            + cell.data().toString();
            }
        }
    }
    return done;
}

QStringList TstEditsLast::walkSettings(Session &s)
{
    QStringList done;
    s.setDescription(QStringLiteral("Walked car"));
    GeneralConfWidget *window = s.gui()->generalConfWidget;
    if (window) {
        // The bus speeds are set through the window's own combos, so the path from widget to
        // configuration is covered as well.
        window->canbus1SpeedWidget->combo->setSelectedNumericValue(250000);
        window->canbus2SpeedWidget->combo->setSelectedNumericValue(1000000);
    }
    GeneralConfData *general = s.app->generalConf();
    const QList<int> generations = general->generationOptions().keys();
    // Takes the first generation that is not the current one, if there is one. This comes ahead of
    // the parameter walk, so the values read there are those left by the change.
    for (int g : generations)
        if (g != general->generation()) {
            s.app->setSelectedGeneration(g);
            break;
        }
    IoContainer *ios = s.app->ioContainerObject();
    for (int i = 0; i < general->paramCount(); ++i) {
        const DriverParamDesc *desc = general->paramDesc(i);
        const QVariant shown = general->shownValue(i);
        // Stays invalid when a parameter has no other value to offer, and the parameter is then
        // skipped.
        QVariant other;
        switch (desc->editorKind) {
        case DriverParamDesc::EDITOR_DOUBLE: {
            const limits_d limits = desc->limits.value<limits_d>();
            // A multiplier of 10 gives steps of 0.1; zero or a negative one falls back to 1.0,
            // which also avoids a division by zero.
            const double step = 1.0 / (desc->multiplier > 0 ? desc->multiplier : 1.0);
            // Steps up if the result stays within the maximum, otherwise down.
            other = shown.toDouble() + step <= limits.max ? shown.toDouble() + step : shown.toDouble() - step;
            break;
        }
        case DriverParamDesc::EDITOR_INT: {
            const limits_i limits = desc->limits.value<limits_i>();
            other = shown.toInt() < limits.max ? shown.toInt() + 1 : shown.toInt() - 1;
            break;
        }
        // The inner break leaves the loop over the labels; the one after it leaves the switch.
        case DriverParamDesc::EDITOR_COMBO:
            for (int key : desc->enumLabels.keys())
                if (key != shown.toInt()) {
                    other = key;
                    break;
                }
            break;
        case DriverParamDesc::EDITOR_IO: {
            // The direction of the parameter picks the registry, so an input is never replaced by
            // an output. Ids without an IO behind them are passed over, and so are splitters.
            SecondaryKeyFactory *keys = desc->ioDirection ? ios->outputIdFactory : ios->inputIdFactory;
            for (int ioId : keys->registry) {
                const Io *io = ios->ios.value(ioId);
                if (ioId != shown.toInt() && io && io->getTypeId() != SplitterOut) {
                    other = ioId;
                    break;
                }
            }
            break;
        }
        case DriverParamDesc::EDITOR_CHECKBOX:
            other = !shown.toBool();
            break;
        }
        // Recorded only if the model accepts the value, so the returned list does not count
        // refused edits.
        if (other.isValid() && general->setShownValue(i, other))
            done << QStringLiteral("param ") + desc->name;
    }
    PresetData *presets = s.app->presetDataObject();
    for (PresetCategoryConf *category : presets->categories) {
        const QMap<int, QString> options = category->getOptionMap();
        // Takes the first real device that is not the current one; key 0 and "None" are both ways
        // of having no device.
        for (auto it = options.constBegin(); it != options.constEnd(); ++it)
            if (it.key() != 0 && it.value() != QLatin1String("None") && it.key() != category->preset) {
                category->setPreset(it.key());
                // The calling test puts its shifter device on bus 1, so bus 2 makes this a change
                // of bus as well as of device.
                category->setCanbus(2);
                done << QStringLiteral("device ") + it.value();
                break;
            }
    }
    MapData *maps = s.app->mapDataObject();
    for (map_id id : maps->maps()) {
        MapConf *map = maps->mapConf(id);
        const MapDesc *desc = static_cast<const MapDesc *>(map->desc());
        // Skips maps without a description or without points, so the last indices below are at
        // least 0.
        if (!desc || map->getXCount() == 0 || map->getYCount() == 0)
            continue;
        const limits_i limits = desc->pointLimits();
        const int i = map->getXCount() - 1, j = map->getYCount() - 1;
        const int now = map->getZ(i, j);
        const QString format = desc->mapFieldType;
        int other = now < limits.max ? now + 1 : now - 1;
        if (format == MapCodes::MFT_COMBO || format == MapCodes::MFT_COMBO_FLAG_SELECT) {
            // Only what the cell's picker offers: another option, or the
            // ticks with one flag turned over.
            other = now;
            for (int key : desc->comboOptions.keys()) {
                // A combo cell takes the key as its value, while a flag cell has that one bit
                // turned over: with 1 in the cell, key 2 gives 3 and key 1 gives 0. Key 0 is left
                // out, since it would turn over no bit. The candidate must also lie within the
                // limits.
                const int candidate = format == MapCodes::MFT_COMBO ? key : (now ^ key);
                if (key != 0 && candidate != now && candidate >= limits.min && candidate <= limits.max) {
                    other = candidate;
                    break;
                }
            }
            // No other choice exists, so the map is left alone, its axes included.
            if (other == now)
                continue;
        }
        map->setZ(i, j, other);
        // Reads the cell back at once. A line starting with "undone: " makes everyTableEditLasts()
        // fail with the map's name in the message.
        if (map->getZ(i, j) != other)
            done << QStringLiteral("undone: map %1 cell shows %2").arg(desc->getPotoFieldTag()).arg(map->getZ(i, j));
        // The calling test searches for "map", the tag and the format, followed by a colon, so
        // this layout and that search must change together.
        done << QStringLiteral("map %1 %2: %3 -> %4").arg(desc->getPotoFieldTag(), format).arg(now).arg(other);
        if (format == MapCodes::MFT_COMBO || format == MapCodes::MFT_COMBO_FLAG_SELECT)
            continue; // a picker map offers no axis edit
        // The last point of every axis the map's table lets be typed in,
        // within its neighbour and the axis's end, the order kept strict.
        for (const Qt::Orientation o : {Qt::Horizontal, Qt::Vertical}) {
            const bool horizontal = o == Qt::Horizontal;
            const AxisDescriptor *axis = horizontal ? map->getAxisX() : map->getAxisY();
            // An axis made of combo choices is skipped even if it is editable, since its points
            // are not free numbers.
            if (!axis || !axis->isEditable() || axis->fieldType == MapCodes::MFT_COMBO)
                continue;
            const int last = (horizontal ? map->getXCount() : map->getYCount()) - 1;
            const limits_i within = horizontal ? map->getXLimits(last) : map->getYLimits(last);
            const int point = horizontal ? map->getX(last) : map->getY(last);
            // The neighbour below limits how far the last point may go down. With a single point
            // there is none, so the smallest int stands in and the test against it does not
            // restrict the move.
            const int before = last > 0 ? (horizontal ? map->getX(last - 1) : map->getY(last - 1))
                                        : std::numeric_limits<int>::min();
            // With points 10, 20, 30 and a maximum of 40, 30 becomes 31; with a maximum of 30 it
            // becomes 29. With 29, 30 and a maximum of 30 neither move keeps the order strict, so
            // the axis is skipped.
            int moved = point;
            if (point < within.max)
                moved = point + 1;
            else if (point - 1 > before && point - 1 >= within.min)
                moved = point - 1;
            if (moved == point)
                continue;
            if (horizontal)
                map->setX(last, moved);
            else
                map->setY(last, moved);
            // Read back for the same reason as the cell: a move the map reverts is reported as
            // undone.
            const int shown = horizontal ? map->getX(last) : map->getY(last);
            if (shown != moved)
                done << QStringLiteral("undone: map %1 axis shows %2").arg(desc->getPotoFieldTag()).arg(shown);
            done << QStringLiteral("map %1 axis %2: %3 -> %4")
                        .arg(desc->getPotoFieldTag(), horizontal ? QStringLiteral("X") : QStringLiteral("Y"))
                        .arg(point)
                        .arg(moved);
        }
    }
    return done;
}

void TstEditsLast::everyTableEditLasts_data()
{
    QTest::addColumn<QString>("gearbox");
    QTest::addColumn<bool>("flagMap");
    // A gearbox with CAN devices, and one whose analog inputs are pins of its own.
    QTest::newRow("VW DQ500") << Gearbox << false;
    // Not the default gearbox, so the test takes the name from the row and selects it itself
    // instead of using start().
    QTest::newRow("DAZ VANTIX") << QStringLiteral("DAZ VANTIX") << false;
    // No shipped map has flag cells: one of its combo maps described as one,
    // as a description file may do.
    QTest::newRow("VW DQ500, a flag map") << Gearbox << true;
}

namespace {
// The map descriptions beside the program with the shifting method map's
// cells turned into flags; the shipped ones back when it goes.
struct FlagMapDescriptions
{
    // Becomes true only at the last step, after a write that stored something. The test checks it,
    // so a description file that is missing or not as expected stops the test early.
    bool ok = false;
    FlagMapDescriptions()
    {
        QFile file(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("JSON/maps.json")));
        if (!file.open(QIODevice::ReadOnly))
            return;
        QJsonObject top = QJsonDocument::fromJson(file.readAll()).object();
        file.close();
        QJsonObject map = top.value(QStringLiteral("mapUpshiftTuningMethod")).toObject();
        // Makes sure that the entry is the map the test later looks for by this tag, before
        // anything is written.
        if (map.value(QStringLiteral("field_tag")).toString() != QLatin1String("mapupshifttuningmethod"))
            return;
        // The three replacements belong together: flags 1 and 2 can be combined into 3, so the
        // limits must run from 0 to 3 for each combination to be accepted.
        map.insert(QStringLiteral("mapFieldType"), QStringLiteral("MFT_COMBO_FLAG_SELECT"));
        map.insert(QStringLiteral("limits"), QJsonArray{0, 3});
        map.insert(QStringLiteral("combo_options"),
                   QJsonObject{{QStringLiteral("Launch"), 1}, {QStringLiteral("Kickdown"), 2}});
        top.insert(QStringLiteral("mapUpshiftTuningMethod"), map);
        // The file was closed after reading and is opened again truncated, so no tail of the old
        // text is left behind.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return;
        ok = file.write(QJsonDocument(top).toJson()) > 0;
    }
    // Runs on every way out of the test, including a failed check, so the later rows find the
    // shipped descriptions again.
    ~FlagMapDescriptions() { placeMapDescriptions(); }
};
} // namespace

void TstEditsLast::everyTableEditLasts()
{
    QFETCH(QString, gearbox);
    QFETCH(bool, flagMap);
    // Declared ahead of the sessions: the changed file is in place before the first one starts,
    // and it is restored after the last one has gone.
    std::unique_ptr<FlagMapDescriptions> flagDescriptions;
    if (flagMap) {
        flagDescriptions.reset(new FlagMapDescriptions);
        QVERIFY(flagDescriptions->ok);
    }
    // Lives through all three sessions, because the third downloads what the first has sent.
    SimulatedGcu sim;
    QString error;
    QVERIFY2(publishSimulatedGcu(sim, &error), qPrintable(error));
    // These four are filled by the first session and compared with later ones, so they are
    // declared outside its block.
    QMap<QString, QStringList> edited;
    QStringList settings;
    QString path;
    QByteArray sent;
    {
        Session s;
        s.select(gearbox);
        if (s.firstGeneration() >= 0)
            s.app->setSelectedGeneration(s.firstGeneration());
        // The result is not checked, so a gearbox that lacks this category or device is still
        // walked.
        chooseDevice(s.app, PRESET_SHIFTER, QStringLiteral("Blink marine"), 1);
        const QStringList done = walkTables(s);
        // A walk that found nothing to edit would make the comparisons below pass without meaning;
        // the lower bound rules that out.
        QVERIFY2(done.size() > 20, qPrintable(done.join(QLatin1Char('\n'))));
        const QStringList settingsDone = walkSettings(s);
        QVERIFY2(settingsDone.size() > 20, qPrintable(settingsDone.join(QLatin1Char('\n'))));
        // Map axes, flag cells and combo cells were walked wherever the
        // gearbox's map descriptions offer them.
        QStringList offered;
        // Built from the map descriptions apart from the walk, so an edit that walkSettings()
        // skips by mistake is noticed.
        for (map_id id : s.app->mapDataObject()->maps()) {
            const MapConf *map = s.app->mapDataObject()->mapConf(id);
            const MapDesc *desc = static_cast<const MapDesc *>(map->desc());
            if (!desc)
                continue;
            // Picker maps are listed by their cells and other maps by their X axis, in line with
            // walkSettings(), which edits no axis of a picker map.
            if (desc->mapFieldType == MapCodes::MFT_COMBO || desc->mapFieldType == MapCodes::MFT_COMBO_FLAG_SELECT)
                offered << QStringLiteral("map %1 %2").arg(desc->getPotoFieldTag(), desc->mapFieldType);
            else if (map->getAxisX() && map->getAxisX()->isEditable())
                offered << QStringLiteral("map %1 axis X").arg(desc->getPotoFieldTag());
        }
        QVERIFY2(!offered.isEmpty(), qPrintable(gearbox));
        // The flag map must be there in the row that asks for it and missing from the other rows,
        // which shows that the changed description was really read.
        QCOMPARE(offered.contains(QStringLiteral("map mapupshifttuningmethod MFT_COMBO_FLAG_SELECT")), flagMap);
        // The regular expression has to match a whole line, hence the ending ":.*" for the values.
        // The name is escaped so that its characters are taken literally.
        for (const QString &edit : offered)
            QVERIFY2(settingsDone.indexOf(QRegularExpression(QRegularExpression::escape(edit) + QStringLiteral(":.*")))
                         >= 0,
                     qPrintable(edit + QStringLiteral(" not walked:\n") + settingsDone.join(QLatin1Char('\n'))));
        QVERIFY2(settingsDone.filter(QStringLiteral("undone: ")).isEmpty(),
                 qPrintable(settingsDone.filter(QStringLiteral("undone: ")).join(QLatin1Char('\n'))));
        // Both snapshots are taken before the save, so the two checks after it show whether saving
        // alters what is shown.
        settings = settingsText(s);
        edited = allTables(s);
        path = save(s, QStringLiteral("walked.gcu"));
        QCOMPARE(allTables(s), edited);
        QCOMPARE(settingsText(s), settings);

        // The same edits sent to the GCU.
        QEvent connect(CustomEvent::type(CustomEvent::Connect));
        // sendEvent() delivers at once and does not take ownership, so an event on the stack is
        // fine here; postEvent() would need one on the heap.
        QCoreApplication::sendEvent(s.app->link(), &connect);
        // Waits for both the link's state and the shared flag, so the upload does not start while
        // one of them still lags.
        QVERIFY(QTest::qWaitFor([&] { return s.app->link()->linkState() == 2 && AppManager::st.gcuConnected; },
                                WaitBound::ms(30000)));
        // Kept as the reference for the upload, for the simulator's memory and for the image of
        // the downloading session.
        sent = s.image();
        const QByteArray templateImage =
            s.app->selectedGearbox()->generalConfData.getGearboxConfigTemplate(s.firstGeneration());
        ProcedureSendConfig upload(std::string(templateImage.constData(), size_t(templateImage.size())),
                                   std::string(sent.constData(), size_t(sent.size())), s.app->link(), nullptr,
                                   ProcedureSendConfig::Timeouts{10000, 30000});
        // Both outcomes are watched and the wait ends at the first of them, so a failed upload is
        // reported at once and not after the full timeout.
        QSignalSpy done2(&upload, &ProcedureSendConfig::success);
        QSignalSpy failed(&upload, &ProcedureSendConfig::failure);
        QVERIFY(QTest::qWaitFor([&] { return done2.count() + failed.count() > 0; }, WaitBound::ms(60000)));
        // The message argument is evaluated even if the check passes, so the condition keeps
        // first() from being called on an empty list.
        QVERIFY2(failed.isEmpty(), failed.isEmpty() ? "" : qPrintable(failed.first().first().toString()));
        // Compares the simulator's memory with the image byte by byte, so success reported by the
        // procedure is not taken on its word.
        QCOMPARE(sim.segment(SEGMENT_USER), sent);
        QCOMPARE(allTables(s), edited);
    }
    // The static state outlives the session and still says connected; clearing it lets the next
    // session start offline.
    AppManager::st.gcuConnected = false;
    AppManager::st.connectedGcuSerial.clear();
    const QByteArray first = readAll(path);

    // Opened again: the tables show what was edited, and save the same.
    {
        Session s;
        s.app->loadConfigFromFilePath(path);
        const QMap<QString, QStringList> opened = allTables(s);
        // Compared table by table, so a failure prints the rows of the one table that differs.
        for (auto it = edited.constBegin(); it != edited.constEnd(); ++it)
            QVERIFY2(opened.value(it.key()) == it.value(),
                     qPrintable(QStringLiteral("%1 edited:\n%2\nopened:\n%3")
                                    .arg(it.key(), it.value().join(QLatin1Char('\n')),
                                         opened.value(it.key()).join(QLatin1Char('\n')))));
        QCOMPARE(settingsText(s), settings);
        QCOMPARE(readAll(save(s, QStringLiteral("walked-again.gcu"))), first);
    }
    // Downloaded from the GCU into another session: the same.
    {
        Session s;
        // A different gearbox is chosen first, so the download has to switch the session to the
        // right one instead of finding it already there.
        s.select(QStringLiteral("ZF 6HP"));
        QEvent connect(CustomEvent::type(CustomEvent::Connect));
        QCoreApplication::sendEvent(s.app->link(), &connect);
        QVERIFY(QTest::qWaitFor([&] { return s.app->link()->linkState() == 2 && AppManager::st.gcuConnected; },
                                WaitBound::ms(30000)));
        s.gui()->downloadAction->trigger();
        // The gearbox name changes during the download, so this wait is followed by one for the
        // link to return to state 2 before the tables are read.
        QVERIFY(QTest::qWaitFor([&] { return s.app->selectedGearbox()->name == gearbox; }, WaitBound::ms(30000)));
        QVERIFY(QTest::qWaitFor([&] { return s.app->link()->linkState() == 2; }, WaitBound::ms(20000)));
        const QMap<QString, QStringList> downloaded = allTables(s);
        for (auto it = edited.constBegin(); it != edited.constEnd(); ++it)
            QVERIFY2(downloaded.value(it.key()) == it.value(),
                     qPrintable(QStringLiteral("%1 edited:\n%2\ndownloaded:\n%3")
                                    .arg(it.key(), it.value().join(QLatin1Char('\n')),
                                         downloaded.value(it.key()).join(QLatin1Char('\n')))));
        QCOMPARE(settingsText(s), settings);
        // The image built from the downloaded configuration must equal the one sent, which closes
        // the circle over the GCU.
        QCOMPARE(s.image(), sent);
    }
    // Leaves the shared state offline and takes the simulator away, so the next row starts as the
    // first one did.
    AppManager::st.gcuConnected = false;
    AppManager::st.connectedGcuSerial.clear();
    withdrawSimulatedGcu();
}

// Creates an application object before the tests run: the widgets need it, and the waits above
// rely on its event loop.
QTEST_MAIN(TstEditsLast)
#include "tst_editslast.moc"
