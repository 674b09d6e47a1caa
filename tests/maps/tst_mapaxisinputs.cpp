// Map axes fed by inputs: the road from an input of the IO model through the
// driver message and back, on the dictionaries of a real gearbox.
#include "MapTestSupport.h"

#include "dictionaries/AppDictionary.h"
#include "dictionaries/GearboxDescriptor.h"
#include "dictionaries/JsonDriverIoFunctionDictionary.h"
#include "dictionaries/MapDesc.h"
#include "dictionaries/MapDictionary.h"
#include "dictionaries/gearboxes/GearboxFactories.h"
#include "io/GuiDictionary.h"
#include "io/Io.h"
#include "io/IoContainerExtender.h"
#include "io/JsonIoDictionary.h"
#include "maps/MapConf.h"
#include "maps/MapData.h"

#include "Config.pb.h"
#include "DualClutchConfig.pb.h"

#include <QtTest>

#include <memory>

// Checks that the inputs bound to the axes of one map come through encodeMaps() and decodeMaps()
// unchanged. Before each test init() builds the gearbox, dictionaries and io container in the
// order they depend on each other and picks two inputs; cleanup() releases them in reverse. Two
// kinds of id meet here: the driver message stores an input's own getId(), while an axis holds the
// io id that the container derives from direction and getId(). Each MapData borrows these members,
// so it has to be gone before cleanup() runs.
class TestMapAxisInputs : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void inputSurvivesSaveAndLoad();
    void loadingAnInputByStoredId();

private:
    // The caller owns the result. Models made in one test share dictionaries, container and view,
    // so their io ids agree and the view records the calls of both.
    MapData* newMapData()
    {
        return new MapData(app->mapDictionary, gearbox.get(), container.get(), app->mapDictionary->axesDictionary,
                           &view, nullptr, nullptr);
    }
    // The cast is unchecked, so the lookup has to yield a MapConf; a null result stays null and is
    // caught by the caller's QVERIFY.
    MapConf* custom(MapData* data) const
    {
        return static_cast<MapConf*>(data->mapByFieldTag(QStringLiteral("maptakeuprpmpps")));
    }

    std::unique_ptr<GearboxDescriptor> gearbox;
    std::unique_ptr<AppDictionary> app;
    std::unique_ptr<GuiDictionary> gui;
    std::unique_ptr<IoContainerExtender> container;
    RecordingMapView view;
    // Borrowed from container->ios, valid only until the container is reset.
    Io* firstInput = nullptr;
    Io* secondInput = nullptr;
};

void TestMapAxisInputs::init()
{
    // The files must lie beside the program before the map dictionary reads them below.
    QVERIFY(MapFixtures::place(MapFixtures::fixture("model/configData.json"), "configData"));
    QVERIFY(MapFixtures::place(MapFixtures::fixture("model/maps.json"), "maps"));

    // What the application core does on a gearbox selection.
    gearbox.reset(DriverDesc_Dq250());
    QVERIFY(gearbox->isDualClutch);
    app = std::make_unique<AppDictionary>(gearbox.get(), nullptr);
    gui = std::make_unique<GuiDictionary>(app.get());
    // Both calls are made for what they put into the dictionaries passed; the container built
    // below depends on it.
    JsonIoDictionary(app->ioDictionary, gui->ioGuiDictionary);
    JsonDriverIoFunctionDictionary(&gearbox->driverIoData, app->driverIoFunctionDictionary);
    app->mapDictionary->reinitialize(gearbox->driverConfigDescriptor, gearbox->isDualClutch, gearbox->isVantix);
    container = std::make_unique<IoContainerExtender>(app->driverIoFunctionDictionary, app->ioDictionary);
    container->loadInputsAndOutputs({}, {}, &gearbox->ioData);

    for (auto it = container->ios.constBegin(); it != container->ios.constEnd(); ++it) {
        // The conditional picks the variable to assign: the first input found goes to firstInput,
        // the next to secondInput, and the loop stops. This relies on both being null at the
        // start, which cleanup() restores.
        if (it.value()->getDirection() != IO_DIRECTION_INPUT)
            continue;
        (firstInput ? secondInput : firstInput) = it.value();
        if (secondInput)
            break;
    }
    QVERIFY(firstInput && secondInput);
    // With equal ids, a mix-up of the X and Y inputs would go unnoticed.
    QVERIFY(firstInput->getId() != secondInput->getId());
}

void TestMapAxisInputs::cleanup()
{
    firstInput = secondInput = nullptr;
    container.reset();
    gui.reset();
    app.reset();
    gearbox.reset();
    // The view lives as long as the test object, so its calls would otherwise carry over into the
    // next test.
    view.calls.clear();
}

void TestMapAxisInputs::inputSurvivesSaveAndLoad()
{
    std::unique_ptr<MapData> data(newMapData());
    MapConf* map = custom(data.get());
    QVERIFY(map);
    const int xIoId = container->getIoId(IO_DIRECTION_INPUT, firstInput->getId());
    const int yIoId = container->getIoId(IO_DIRECTION_INPUT, secondInput->getId());
    map->setAxisType(Qt::Horizontal, QStringLiteral("AXIS_CUSTOM"));
    map->setAxisIo(Qt::Horizontal, xIoId);
    map->setAxisType(Qt::Vertical, QStringLiteral("AXIS_TEMPERATURE"));
    map->setAxisIo(Qt::Vertical, yIoId);
    // The axis was given an io id but answers with the input's own id.
    QCOMPARE(map->getAxisXInputId(), firstInput->getId());

    ConfigData config;
    DualClutchConfigData driver;
    data->encodeMaps(&config, &driver);
    // Types are stored as the numbers of AxesDictionary::axisTypes: AXIS_CUSTOM is 1,
    // AXIS_TEMPERATURE is 3.
    QCOMPARE(int(driver.paramtakeupaxisxtype()), 1);
    QCOMPARE(driver.paramtakeupaxisxinput(), firstInput->getId());
    QCOMPARE(int(driver.paramtakeupaxisytype()), 3);
    QCOMPARE(driver.paramtakeupaxisyinput(), secondInput->getId());

    std::unique_ptr<MapData> loaded(newMapData());
    QList<const Map*> records;
    // The records point into config, which must stay alive and unchanged while they are in use.
    for (const Map& record : config.maps())
        records << &record;
    // Drops the calls made while setting up the first model, so the count of 2 below is one call
    // per axis from decoding.
    view.calls.clear();
    loaded->decodeMaps(&driver, records);
    MapConf* again = custom(loaded.get());
    QCOMPARE(again->getAxisX()->axisId, QStringLiteral("AXIS_CUSTOM"));
    QCOMPARE(again->getAxisY()->axisId, QStringLiteral("AXIS_TEMPERATURE"));
    QCOMPARE(again->getAxisIo(Qt::Horizontal), xIoId);
    QCOMPARE(again->getAxisIo(Qt::Vertical), yIoId);
    QCOMPARE(view.count("axisIo"), 2);

    // An axis without an input leaves the stored field as it is.
    again->setAxisIo(Qt::Horizontal, 0);
    DualClutchConfigData kept;
    // 77 is a marker: if encodeMaps() wrote the field at all, even with 0, the value would change.
    kept.set_paramtakeupaxisxinput(77);
    ConfigData other;
    loaded->encodeMaps(&other, &kept);
    QCOMPARE(kept.paramtakeupaxisxinput(), 77);
}

void TestMapAxisInputs::loadingAnInputByStoredId()
{
    std::unique_ptr<MapData> data(newMapData());
    MapConf* map = custom(data.get());
    view.calls.clear();

    // Takes the stored id, not the io id, and tells the view once.
    map->loadAxisXInput(firstInput->getId());
    QCOMPARE(map->getAxisIo(Qt::Horizontal), container->getIoId(IO_DIRECTION_INPUT, firstInput->getId()));
    QCOMPARE(view.names(), QStringList{"axisIo"});
    QCOMPARE(map->getAxisXInputId(), firstInput->getId());

    // No input with that stored id: the axis has none.
    map->loadAxisYInput(987654);
    QCOMPARE(map->getAxisIo(Qt::Vertical), -1);
    DebugLines debug;
    QCOMPARE(map->getAxisYInputId(), -1);
    QCOMPARE(debug.count("int MapConf::getAxisYInputId() const Axis Y Io not found"), 1);
}

// Supplies a QCoreApplication without a GUI, which the fixture paths need for
// applicationDirPath().
QTEST_GUILESS_MAIN(TestMapAxisInputs)
#include "tst_mapaxisinputs.moc"
// The fixture's meta-object code, compiled here rather than in a file of its own.
#include "moc_MapTestSupport.cpp"
