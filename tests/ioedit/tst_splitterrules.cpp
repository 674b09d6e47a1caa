// The rules of a splitter's row in the IO tables, each judged where the user
// meets it: what the table offers for editing against what the rules allow,
// an untick taking the function from an output no CAN device keeps, and an
// output that goes leaving every splitter's list at once. The application
// core runs behind the real main window's tables (no X server: the tables
// are driven through their own delegates and click handlers).

#include "../app/AppFixture.h"
#include "IoTableDriving.h"

#include "gui/IoItemModel.h"
#include "gui/ui/ComboIo.h"
#include "gui/ui/ConfDelegate.h"
#include "gui/ui/IoDataWidget.h"
#include "io/Io.h"
#include "io/IoContainerExtender.h"
#include "io/IoTypeDesc.h"
#include "io/IoTypeGuiDesc.h"
#include "dictionaries/DriverIoDesc.h"
#include "dictionaries/DriverIoFunctionDictionary.h"
#include "dictionaries/DriverMessage.h"

#include "Config.pb.h"
#include "SplitterOutputConfig.pb.h"

#include <QStyleOptionViewItem>

#include <memory>

namespace {

const QString Gearbox = QStringLiteral("VW DQ500");
const int SplitterOut = 100 + Output::SplitterOutput;
const int PowerOut = 100 + Output::PwmOutput;
// The function every case gives and takes, and the field that names its
// splitter in the driver message.
const QString Function = QStringLiteral("Gear - next");
const char *const FunctionField = "outnextgear";





// The function's number, by the label the user knows it by.
int functionNumber(const Session &s, const QString &label)
{
    const DriverIoFunctionDictionary *d = s.app->ioContainerObject()->driverIoFunctionDictionary;
    for (int f = 1; f < 1000; ++f)
        if (const DriverIoDesc *desc = d->getDriverIoDesc(f))
            if (desc->label == label)
                return f;
    return 0;
}

// What a saved file gives the function, read with the schema classes: the
// aliases of the outputs its splitter lists.
QStringList savedOutputs(const QByteArray &bytes)
{
    ConfigData config;
    if (bytes.size() < 4 || !config.ParseFromArray(bytes.constData() + 4, bytes.size() - 4)
        || config.drivers_size() == 0)
        return {QStringLiteral("<unreadable>")};
    std::unique_ptr<google::protobuf::Message> driver = DriverMessage::newMessageFor(config.drivers(0).type());
    if (!driver || !driver->ParseFromString(config.drivers(0).config()))
        return {QStringLiteral("<driver unreadable>")};
    const google::protobuf::FieldDescriptor *field = driver->GetDescriptor()->FindFieldByLowercaseName(FunctionField);
    if (!field)
        return {QStringLiteral("<no field>")};
    const int splitterId = driver->GetReflection()->GetInt32(*driver, field);
    QMap<int, QString> aliasById;
    SplitterOutputConfigData list;
    for (const Output &o : config.outputs()) {
        aliasById.insert(int(o.id()), QString::fromStdString(o.alias()));
        if (int(o.id()) == splitterId && o.type() == Output::SplitterOutput)
            list.ParseFromString(o.config());
    }
    QStringList aliases;
    for (int id : list.outputids())
        aliases << aliasById.value(id, QStringLiteral("<id %1>").arg(id));
    return aliases;
}

} // namespace

class TstSplitterRules : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void splitterCellsOfferWhatTheRulesAllow();
    void untickTakesTheFunctionFromAPlainOutput_data();
    void untickTakesTheFunctionFromAPlainOutput();
    void removedOutputLeavesTheListAtOnce();

private:
    void start(Session &s);
    QTemporaryDir home;
    QTemporaryDir files;
    ModalWatcher *watcher = nullptr;
};

void TstSplitterRules::initTestCase()
{
    QVERIFY(prepareEnvironment(home));
    QVERIFY(files.isValid());
    watcher = new ModalWatcher;
    AppManager::st.gcuConnected = false;
    AppManager::st.liveTuningEnabled = false;
}

void TstSplitterRules::start(Session &s)
{
    s.select(Gearbox);
    if (s.firstGeneration() >= 0)
        s.app->setSelectedGeneration(s.firstGeneration());
    QVERIFY(tableOf(s, SplitterOut));
}

// Every cell of every splitter row against the rules, stated here: the
// alias is the function's name, made again at every opening, and is never
// offered; the outputs are offered exactly where the splitter serves a
// function; the delete cell is a click, not an edit. A cell the rules do
// not let be edited takes no value either.
void TstSplitterRules::splitterCellsOfferWhatTheRulesAllow()
{
    Session s;
    start(s);
    IoContainerExtender *ios = s.app->ioContainerObject();
    // A splitter that serves no function, beside those that do.
    const io_id spare = ios->addIo(SplitterOut);
    QVERIFY(spare > 0);
    IoWidget *table = tableOf(s, SplitterOut);
    QTRY_VERIFY(table->model->rows.contains(spare));
    const int alias = columnOf(table, QStringLiteral("Alias"));
    const int outputs = columnOf(table, QStringLiteral("Outputs"));
    QVERIFY(alias >= 0 && outputs >= 0);
    int serving = 0;
    for (int r = 0; r < table->model->rows.size(); ++r) {
        const io_id id = table->model->rows.at(r);
        const Io *splitter = ios->ios.value(id, nullptr);
        QVERIFY(splitter);
        // Serving a function: named "Out: " and the function's label.
        const bool serves = splitter->getAlias().startsWith(QLatin1String("Out: ")) && id != spare;
        serving += serves ? 1 : 0;
        for (int c = 0; c < table->model->columnCount(); ++c) {
            const QModelIndex cell = table->model->index(r, c);
            const bool allowed = c == outputs && serves;
            const bool offered = table->model->flags(cell) & Qt::ItemIsEditable;
            QVERIFY2(offered == allowed, qPrintable(QStringLiteral("row \"%1\", column \"%2\": %3")
                                                        .arg(splitter->getAlias(),
                                                             table->model->headerData(c, Qt::Horizontal).toString(),
                                                             offered ? "offered" : "not offered")));
        }
        const QModelIndex aliasCell = table->model->index(r, alias);
        const QString before = aliasCell.data().toString();
        QVERIFY(!table->model->setData(aliasCell, QStringLiteral("My splitter"), Qt::EditRole));
        QCOMPARE(aliasCell.data().toString(), before);
    }
    QVERIFY(serving > 0);
}

void TstSplitterRules::untickTakesTheFunctionFromAPlainOutput_data()
{
    QTest::addColumn<QStringList>("ticked");
    QTest::addColumn<QStringList>("kept");
    QTest::addColumn<bool>("addPowerOutput");
    QTest::newRow("the only one") << QStringList{QStringLiteral("An Out pin 3")} << QStringList{} << false;
    QTest::newRow("one of two") << QStringList{QStringLiteral("An Out pin 1"), QStringLiteral("An Out pin 3")}
                                << QStringList{QStringLiteral("An Out pin 1")} << false;
    QTest::newRow("a power output added") << QStringList{QStringLiteral("An Out pin 2")} << QStringList{} << true;
}

// No CAN device keeps these outputs: an untick takes the function from the
// output itself, in the table, in the output's functions and in the file.
void TstSplitterRules::untickTakesTheFunctionFromAPlainOutput()
{
    QFETCH(QStringList, ticked);
    QFETCH(QStringList, kept);
    QFETCH(bool, addPowerOutput);
    Session s;
    start(s);
    IoContainerExtender *ios = s.app->ioContainerObject();
    if (addPowerOutput) {
        const io_id power = ios->addIo(PowerOut);
        QVERIFY(power > 0);
        ticked << ios->ios.value(power)->getAlias();
    }
    const int function = functionNumber(s, Function);
    QVERIFY(function > 0);
    IoWidget *table = tableOf(s, SplitterOut);
    const int r = rowOf(table, QStringLiteral("Out: ") + Function);
    QVERIFY(r >= 0);
    const QModelIndex cell = table->model->index(r, columnOf(table, QStringLiteral("Outputs")));
    QVERIFY(tickOutputs(table, cell, ticked));
    auto holders = [&] {
        QStringList out;
        for (const Io *io : ios->ios)
            if (io->getTypeId() != SplitterOut && io->function_getAll().contains(function))
                out << io->getAlias();
        std::sort(out.begin(), out.end());
        return out;
    };
    QStringList sorted = ticked;
    std::sort(sorted.begin(), sorted.end());
    QCOMPARE(holders(), sorted);

    QVERIFY(tickOutputs(table, cell, kept));
    QCOMPARE(holders(), kept);
    QString shown;
    for (const QString &alias : qAsConst(kept))
        shown += alias + QStringLiteral(", ");
    QCOMPARE(cell.data().toString(), kept.isEmpty() ? QStringLiteral("[Select]") : shown);
    QVERIFY2(watcher->seen.isEmpty(), qPrintable(watcher->seen.join(QLatin1Char('\n'))));

    const QString path = files.filePath(QStringLiteral("unticked.gcu"));
    QFile::remove(path);
    s.app->saveConfigToFile(path);
    QStringList saved = savedOutputs(readAll(path));
    std::sort(saved.begin(), saved.end());
    QCOMPARE(saved, kept);
}

// An output deleted from its own table while a splitter lists it: the row
// of the splitter no longer names it, at once, and the list holds no id of
// an IO that is gone.
void TstSplitterRules::removedOutputLeavesTheListAtOnce()
{
    Session s;
    start(s);
    IoContainerExtender *ios = s.app->ioContainerObject();
    const io_id power = ios->addIo(PowerOut);
    QVERIFY(power > 0);
    const QString powerAlias = ios->ios.value(power)->getAlias();
    IoWidget *table = tableOf(s, SplitterOut);
    const int r = rowOf(table, QStringLiteral("Out: ") + Function);
    QVERIFY(r >= 0);
    const io_id splitterId = table->model->rows.at(r);
    const QModelIndex cell = table->model->index(r, columnOf(table, QStringLiteral("Outputs")));
    const QString pin = QStringLiteral("An Out pin 3");
    QVERIFY(tickOutputs(table, cell, {pin, powerAlias}));
    QVERIFY(cell.data().toString().contains(powerAlias));

    // "Del" of the power output's own row.
    IoWidget *powerTable = tableOf(s, PowerOut);
    QVERIFY(powerTable);
    const int powerRow = powerTable->model->rows.indexOf(power);
    QVERIFY(powerRow >= 0);
    const int del = powerTable->model->columnCount() - 1;
    QCOMPARE(powerTable->model->headerData(del, Qt::Horizontal).toString(), QStringLiteral("Del"));
    emit powerTable->view->pressed(powerTable->model->index(powerRow, del));
    QVERIFY2(watcher->sawText(QStringLiteral("Delete configuration")), qPrintable(watcher->seen.join('\n')));
    QVERIFY(!ios->ios.contains(power));

    // At once: no event loop turn, no rebuild.
    const Io *splitter = ios->ios.value(splitterId, nullptr);
    QVERIFY(splitter);
    QList<int> listed;
    for (const QVariant &v : splitter->getSplitterIds().toList())
        listed << v.toInt();
    QVERIFY2(!listed.contains(int(power)), "the splitter still lists the removed output");
    for (int id : qAsConst(listed))
        QVERIFY2(ios->ios.contains(io_id(id)), qPrintable(QStringLiteral("listed id %1 names no IO").arg(id)));
    QCOMPARE(cell.data().toString(), pin + QStringLiteral(", "));
}

QTEST_MAIN(TstSplitterRules)
#include "tst_splitterrules.moc"
