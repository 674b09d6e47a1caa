// What a user sets in the model of a chosen gearbox (map cells, custom axes
// and their inputs, driver input and output functions) survives
// save -> open -> save through the application core, byte for byte.
#include "AppFixture.h"

#include "app/GcuContent.h"
#include "dictionaries/AxesDictionary.h"
#include "dictionaries/DriverIoDesc.h"
#include "dictionaries/DriverIoFunctionDictionary.h"
#include "dictionaries/MapDesc.h"
#include "io/DriverInputContainer.h"
#include "io/DriverOutputContainer.h"
#include "io/Io.h"
#include "io/IoContainerExtender.h"
#include "io/SecondaryKeyFactory.h"
#include "maps/MapConf.h"
#include "maps/MapData.h"

namespace {

// What the test set, in stored terms so it can be compared across sessions.
struct Edits
{
    // Holds the value read back after the edit, not the one asked for. Maps with a tuner id of 0
    // are skipped, so they never become a key.
    QMap<unsigned, int> cellByTunerId;            // last cell of each map
    // Filled only for maps that allow custom axes, with an empty string where the map has no X
    // axis object.
    QMap<unsigned, QString> xAxisByTunerId;       // custom X axis type
    QMap<unsigned, int> xAxisInputByTunerId;      // stored id of the X axis input
    QMap<int, int> inputStoredIdByFunction;       // driver input function -> input
    // Compared as lists, so order counts: readModel returns the ids ascending, and the list
    // editModel builds has to be ascending too.
    QMap<int, QList<int>> outputStoredIdsByFunction; // driver output function -> outputs
};

// Translates a session's io id into the id the Io itself reports. An unknown io id gives 0, so an
// axis without an input reads as 0 rather than crashing.
int storedIdOf(IoContainer *c, int ioId)
{
    const Io *io = c->ios.value(ioId, nullptr);
    return io ? io->getId() : 0;
}

// Changes the model and records only what it accepted: cells are read back after the write, and
// functions are noted only when the setter returned true. The result is the expectation that
// readModel's answers are compared with.
Edits editModel(AppManager *app)
{
    Edits e;
    MapData *maps = app->mapDataObject();
    IoContainer *ioc = app->ioContainerObject();
    const QList<int> inputIoIds = ioc->inputIdFactory->registry.values();

    int n = 0;
    for (map_id id : maps->maps()) {
        MapConf *map = maps->mapConf(id);
        const MapDesc *desc = static_cast<const MapDesc *>(map->desc());
        // A count of 0 would make the last index -1, so empty maps are left out before any cell is
        // touched.
        if (!desc || desc->tunerId == 0 || map->getXCount() == 0 || map->getYCount() == 0)
            continue;
        const int i = map->getXCount() - 1, j = map->getYCount() - 1;
        const limits_i limits = desc->pointLimits();
        // Gives neighbouring maps different values inside their limits. With limits 0 to 100 the
        // first such map gets 1, the next 2, up to 7, then 1 again. With limits 0 to 8 the span is
        // not above 8, so the map gets 8 and n stays as it is. The subtraction is done in 64 bits
        // because limits spanning the whole int range would overflow an int.
        const int wanted = qint64(limits.max) - limits.min > 8 ? limits.min + 1 + (n++ % 7) : limits.max;
        map->setZ(i, j, wanted);
        e.cellByTunerId.insert(desc->tunerId, map->getZ(i, j));

        // The check for inputs also protects the modulo by their number below.
        if (desc->axesCustomizable && desc->customAxesPresent && !inputIoIds.isEmpty()) {
            const AxesDictionary *axes = maps->getAxesDictionary();
            for (auto it = axes->axisTypes.constBegin(); it != axes->axisTypes.constEnd(); ++it) {
                // Takes the first usable axis type that differs from the current one, so the edit
                // is a real change. If there is none the axis stays, and its present type is
                // recorded all the same.
                if (it.value() != 0 && axes->axes().contains(it.key()) && map->getAxisX()
                    && map->getAxisX()->axisId != it.key()) {
                    map->setAxisType(Qt::Horizontal, it.key());
                    break;
                }
            }
            // Spreads the axes over the inputs. With 5 inputs and n at 7 this takes index 2; n has
            // already been advanced if the map had wide limits.
            const int input = inputIoIds.at(n % inputIoIds.size());
            map->setAxisIo(Qt::Horizontal, input);
            e.xAxisByTunerId.insert(desc->tunerId, map->getAxisX() ? map->getAxisX()->axisId : QString());
            e.xAxisInputByTunerId.insert(desc->tunerId, storedIdOf(ioc, input));
        }
    }

    DriverInputContainer inputs(ioc, ioc->driverIoFunctionDictionary);
    int k = 0;
    const auto inputFunctions = ioc->driverIoFunctionDictionary->getDriverInputDescs();
    // Pairs functions and inputs one to one until either runs out. An input that refuses its
    // function is passed over, not tried with the next one.
    for (auto it = inputFunctions.constBegin(); it != inputFunctions.constEnd() && k < inputIoIds.size(); ++it, ++k) {
        IoGuiIF *input = inputs.getInputByIoId(inputIoIds.at(k));
        if (input && inputs.setInputFunction(input, it.key()))
            e.inputStoredIdByFunction.insert(it.key(), storedIdOf(ioc, inputIoIds.at(k)));
    }

    // Physical outputs only (splitters are made and dropped by the core).
    QList<int> outputIoIds;
    // Collected before any output function is set, so splitters created by the assignments below
    // cannot enter the list.
    for (int ioId : ioc->outputIdFactory->registry) {
        const Io *io = ioc->ios.value(ioId, nullptr);
        if (io && io->getTypeId() != 105)
            outputIoIds << ioId;
    }
    DriverOutputContainer outputs(ioc, ioc->driverIoFunctionDictionary);
    const auto outputFunctions = ioc->driverIoFunctionDictionary->getDriverOutputDescs();
    k = 0;
    // The inner loop advances k. With five outputs the first function takes indexes 0 and 1, the
    // next three take 2, 3 and 4, and further functions get none.
    for (auto it = outputFunctions.constBegin(); it != outputFunctions.constEnd() && k < outputIoIds.size(); ++it) {
        // The first function drives two outputs (a real splitter), the rest one.
        const int count = it == outputFunctions.constBegin() ? 2 : 1;
        for (int c = 0; c < count && k < outputIoIds.size(); ++c, ++k) {
            if (outputs.setOutputFunction(outputIoIds.at(k), it.key()))
                e.outputStoredIdsByFunction[it.key()] << storedIdOf(ioc, outputIoIds.at(k));
        }
    }
    return e;
}

// Reads back only the keys present in wanted, so untouched parts of the model cannot cause a
// mismatch. A map that has vanished leaves its key out, and a function without an input reads as
// 0; either makes the comparison fail.
Edits readModel(AppManager *app, const Edits &wanted)
{
    Edits e;
    MapData *maps = app->mapDataObject();
    IoContainer *ioc = app->ioContainerObject();
    for (map_id id : maps->maps()) {
        MapConf *map = maps->mapConf(id);
        const MapDesc *desc = static_cast<const MapDesc *>(map->desc());
        if (!desc || !wanted.cellByTunerId.contains(desc->tunerId))
            continue;
        e.cellByTunerId.insert(desc->tunerId, map->getZ(map->getXCount() - 1, map->getYCount() - 1));
        if (wanted.xAxisByTunerId.contains(desc->tunerId)) {
            e.xAxisByTunerId.insert(desc->tunerId, map->getAxisX() ? map->getAxisX()->axisId : QString());
            // Asks the map for its input, whereas editModel recorded the input it had requested,
            // so a setter that had no effect shows up here.
            e.xAxisInputByTunerId.insert(desc->tunerId, storedIdOf(ioc, map->getAxisIo(Qt::Horizontal)));
        }
    }
    DriverInputContainer inputs(ioc, ioc->driverIoFunctionDictionary);
    for (int function : wanted.inputStoredIdByFunction.keys()) {
        const IoGuiIF *input = inputs.getInputByFunction(function);
        e.inputStoredIdByFunction.insert(function, input ? input->getId() : 0);
    }
    DriverOutputContainer outputs(ioc, ioc->driverIoFunctionDictionary);
    for (int function : wanted.outputStoredIdsByFunction.keys()) {
        QList<int> ids;
        for (IoGuiIF *output : outputs.getOutputsByFunction(function))
            ids << output->getId();
        // Makes the result independent of the order in which the container lists its outputs.
        std::sort(ids.begin(), ids.end());
        e.outputStoredIdsByFunction.insert(function, ids);
    }
    return e;
}

} // namespace

// Runs one row per gearbox in the catalogue. Each row uses two sessions in turn, and only the
// files and the Edits pass from one to the other.
class TstAppModelRoad : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void editsSurviveSaveOpenSave_data();
    void editsSurviveSaveOpenSave();

private:
    QTemporaryDir home;
    // Shared by all rows and not cleared here between them, so a box recorded in one row can also
    // fail the later ones.
    ModalWatcher *watcher = nullptr;
};

void TstAppModelRoad::initTestCase()
{
    QVERIFY(prepareEnvironment(home));
    watcher = new ModalWatcher;
    // These flags are static and outlive a Session, so they are set before the first one is made.
    AppManager::st.gcuConnected = false;
    AppManager::st.liveTuningEnabled = false;
}

void TstAppModelRoad::editsSurviveSaveOpenSave_data()
{
    QTest::addColumn<QString>("gearbox");
    QVector<GearboxDescriptor *> catalogue = buildGearboxCatalogue();
    for (const GearboxDescriptor *g : qAsConst(catalogue))
        QTest::newRow(qPrintable(g->name)) << g->name;
    // The rows hold copies of the names, so the descriptors can go; the test finds its gearbox
    // again by name.
    qDeleteAll(catalogue);
}

void TstAppModelRoad::editsSurviveSaveOpenSave()
{
    QFETCH(QString, gearbox);
    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("first.gcu"));
    const QString second = dir.filePath(QStringLiteral("second.gcu"));
    Edits wanted;
    {
        // The inner scope ends this session before the second one opens, so the loaded model has
        // to come from the file.
        Session s;
        s.select(gearbox);
        if (s.firstGeneration() >= 0)
            s.app->setSelectedGeneration(s.firstGeneration());
        wanted = editModel(s.app);
        // Without these two checks, empty expectations would match an empty model and the test
        // would prove nothing.
        QVERIFY(!wanted.cellByTunerId.isEmpty());
        QVERIFY(!wanted.inputStoredIdByFunction.isEmpty());
        s.app->saveConfigToFile(first);
        // The model as saved, read back before the round trip.
        const Edits before = readModel(s.app, wanted);
        QCOMPARE(before.cellByTunerId, wanted.cellByTunerId);
        QCOMPARE(before.inputStoredIdByFunction, wanted.inputStoredIdByFunction);
    }
    const QByteArray saved = readAll(first);
    // The image starts with a four-byte length, so anything longer carries some configuration.
    QVERIFY(saved.size() > 4);

    Session s;
    s.app->loadConfigFromFilePath(first);
    QVERIFY(s.app->selectedGearbox());
    QCOMPARE(s.app->selectedGearbox()->name, gearbox);
    const Edits loaded = readModel(s.app, wanted);
    QCOMPARE(loaded.cellByTunerId, wanted.cellByTunerId);
    QCOMPARE(loaded.xAxisByTunerId, wanted.xAxisByTunerId);
    QCOMPARE(loaded.xAxisInputByTunerId, wanted.xAxisInputByTunerId);
    QCOMPARE(loaded.inputStoredIdByFunction, wanted.inputStoredIdByFunction);
    QCOMPARE(loaded.outputStoredIdsByFunction, wanted.outputStoredIdsByFunction);

    // A connection asks the GCU for the maps live tuning writes before the
    // model is encoded: the maps it asks are the ones the file holds tuned.
    QMap<int, GcuContent::Grid> tuned;
    QVERIFY(GcuContent::tunedMaps(saved, &tuned));
    // The key list is ascending, so tunedMapIds has to return the same ids in ascending order.
    QCOMPARE(s.app->mapDataObject()->tunedMapIds(), tuned.keys());

    s.app->saveConfigToFile(second);
    // Compared after readModel has gone over the loaded model, so this also shows that reading it
    // changed nothing that is saved.
    QCOMPARE(readAll(second), saved);
    QVERIFY2(watcher->seen.isEmpty(), qPrintable(watcher->seen.join(QLatin1Char('\n'))));
}

QTEST_MAIN(TstAppModelRoad)
#include "tst_appmodelroad.moc"
// The fixture's meta-object code, compiled here rather than in a file of its own.
#include "moc_AppFixture.cpp"
