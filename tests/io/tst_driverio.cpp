// Driver function assignment: inputs, outputs and their splitter outputs.
#include <QtTest>

#include "IoFixture.h"
#include "MessageLog.h"
#include "io/DriverIoConf.h"

#include "DualClutchConfig.pb.h"
#include "SplitterOutputConfig.pb.h"

// Inputs and outputs are tied to driver functions in different ways. An input holds its functions
// itself, and the driver field stores that input's id. An output function has a splitter, an extra
// output of type 105; the driver field stores the splitter's id, and the splitter lists the
// outputs that carry the function. Those lists are brought up to date by
// updateIoContainerOutputData(), not by setOutputFunction().
class TestDriverIo : public QObject
{
    Q_OBJECT

private slots:
    void inputFunctionMovesToOneHolder();
    void inputEncodeDecode();
    void removedInputLeavesFunctionUnwritten();
    void splittersForEveryOutputFunction();
    void splitterListsFollowOutputs();
    void outputWithTwoFunctionsIsLeftOut();
    void decodeFieldNamingPlainOutput();
    void decodeFieldNamingSplitter();
    void removedSplitterIsReplaced();
    void badArguments();
    void driverIoConfPresetLock();
};

void TestDriverIo::inputFunctionMovesToOneHolder()
{
    IoFixture f(exampleGearbox());
    f.loadEmpty();
    Io *a = f.io(f.container->addIo(0));
    Io *b = f.io(f.container->addIo(2));
    Io *c = f.io(f.container->addIo(4));
    const int fn = DiofHack::inEngineRpm;
    // Adding straight to the Io goes round the input container, which would keep a function on a
    // single input.
    a->function_add(fn);
    c->function_add(fn); // two holders, as a damaged file could leave
    QCOMPARE(f.inputs->getInputByFunction(fn), static_cast<IoGuiIF *>(a));
    // Assigning takes the function away from every earlier holder, not just from the one the
    // lookup found.
    QVERIFY(f.inputs->setInputFunction(b, fn));
    QCOMPARE(f.inputs->getInputByFunction(fn), static_cast<IoGuiIF *>(b));
    QVERIFY(a->function_getAll().isEmpty());
    QVERIFY(c->function_getAll().isEmpty());
    QVERIFY(f.inputs->unsetInputFunction(b, DiofHack::inBaro)); // not held: nothing changes
    QCOMPARE(b->function_getAll(), QList<int>{fn});
    QVERIFY(f.inputs->unsetInputFunction(b, fn));
    QVERIFY(!f.inputs->getInputByFunction(fn));
    // The container maps ioId to Io, so key() is the way back from a pointer to its id.
    QCOMPARE(f.inputs->getInputByIoId(f.container->ios.key(c)), static_cast<IoGuiIF *>(c));
    QVERIFY(!f.inputs->getInputByIoId(999));
}

void TestDriverIo::inputEncodeDecode()
{
    IoFixture f(exampleGearbox());
    f.loadEmpty();
    Io *a = f.io(f.container->addIo(0));
    // Unlike an output, an input may carry several functions; both fields then get the same id.
    f.inputs->setInputFunction(a, DiofHack::inEngineRpm);
    f.inputs->setInputFunction(a, DiofHack::inBaro);
    DualClutchConfigData driver;
    driver.set_inbrakeswitch(77); // no input holds it: left as it is
    f.inputs->encodeDriverInputs(&driver);
    QCOMPARE(driver.inenginerpm(), a->getId());
    QCOMPARE(driver.inbaro(), a->getId());
    QCOMPARE(driver.inbrakeswitch(), 77);

    // Decoding assigns each function to the input with the stored id.
    for (Io *io : f.container->ios)
        io->function_clearAll();
    DualClutchConfigData in;
    in.set_inenginerpm(a->getId());
    in.set_inshifterupshift(17);   // "Battery V"
    in.set_inshifterdownshift(999); // no such input
    f.inputs->decodeDriverInputs(&in);
    QCOMPARE(a->function_getAll(), QList<int>{DiofHack::inEngineRpm});
    QCOMPARE(f.input(17)->function_getAll(), QList<int>{DiofHack::inShifterUpShift});
    // The unknown id 999 is passed over and the function stays without a holder.
    QVERIFY(!f.inputs->getInputByFunction(DiofHack::inShifterDownShift));
}

void TestDriverIo::removedInputLeavesFunctionUnwritten()
{
    IoFixture f(exampleGearbox());
    f.loadEmpty();
    const int ioId = f.container->addIo(0);
    f.inputs->setInputFunction(f.io(ioId), DiofHack::inEngineRpm);
    // The function goes with its input. Nothing is then written for it, and the parsed field reads
    // as the protobuf default 0.
    f.container->removeIo(ioId);
    QVERIFY(!f.inputs->getInputByFunction(DiofHack::inEngineRpm));
    const ConfigData saved = f.save();
    DualClutchConfigData driver;
    QVERIFY(driver.ParseFromString(saved.drivers(0).config()));
    QCOMPARE(driver.inenginerpm(), 0);
}

void TestDriverIo::splittersForEveryOutputFunction()
{
    IoFixture f(exampleGearbox());
    f.loadEmpty();
    const auto functions = f.app->driverIoFunctionDictionary->getDriverOutputDescs();
    // Guards against an empty dictionary, with which the loop below would check nothing and still
    // pass.
    QVERIFY(functions.size() > 20);
    f.outputs->updateIoContainerOutputData();
    // The splitters map leads from function id to the ioId of the splitter. Each function gets one
    // even when no output carries it, which is why the lists below are empty.
    QCOMPARE(f.outputs->splitters.size(), functions.size());
    DualClutchConfigData driver;
    f.outputs->encodeDriverOutputs(&driver);
    for (auto it = functions.constBegin(); it != functions.constEnd(); ++it) {
        Io *splitter = f.io(f.outputs->splitters.value(it.key()));
        QVERIFY(splitter);
        QCOMPARE(splitter->getTypeId(), 105);
        QCOMPARE(splitter->getAlias(), "Out: " + it.value()->label);
        QCOMPARE(splitter->function_getAll(), QList<int>{it.key()});
        QVERIFY(splitter->getSplitterIds().toList().isEmpty());
        QVERIFY(splitter->getLoggableChannel() >= 5);
        // The function id is also the field number in the driver message, so reflection can reach
        // each field without naming it.
        const auto *field = driver.GetDescriptor()->FindFieldByNumber(it.key());
        QCOMPARE(driver.GetReflection()->GetInt32(driver, field), splitter->getId());
    }
    // A second update creates nothing new.
    const int count = f.container->ios.size();
    f.outputs->updateIoContainerOutputData();
    QCOMPARE(f.container->ios.size(), count);
    // Splitters are never listed as outputs of their function.
    QVERIFY(f.outputs->getOutputsByFunction(DiofHack::outCutOutput).isEmpty());
}

void TestDriverIo::splitterListsFollowOutputs()
{
    IoFixture f(exampleGearbox());
    f.loadEmpty();
    // Output ids: analog outputs 11..14; then these.
    const int high = f.container->addIo(102);
    // Turns stored id 14, the last analog output, into its ioId. It was created by the load and so
    // comes before the one just added.
    const int low = f.container->getIoId(IO_DIRECTION_OUTPUT, 14);
    for (int i = 0; i < 3; ++i)
        f.container->addIo(100);
    const int fn = DiofHack::outCutOutput;
    QVERIFY(f.outputs->setOutputFunction(high, fn));
    QVERIFY(f.outputs->setOutputFunction(low, fn));
    f.outputs->updateIoContainerOutputData();
    Io *splitter = f.io(f.outputs->splitters.value(fn));
    // The list is ordered by id, not by assignment: high was assigned first but comes second.
    QCOMPARE(splitter->getSplitterIds().toList(), (QVariantList{low, high}));
    QCOMPARE(f.outputs->getOutputsByFunction(fn).size(), 2);
    QCOMPARE(f.outputs->getOutputsByFunction(fn).first(), static_cast<IoGuiIF *>(f.io(low)));

    // Moving one output to another function moves it between splitters.
    QVERIFY(f.outputs->setOutputFunction(high, DiofHack::outEngineTorque));
    // Setting a function on an output replaces the old one, so the output never feeds two
    // splitters.
    QCOMPARE(f.io(high)->function_getAll(), QList<int>{DiofHack::outEngineTorque});
    f.outputs->updateIoContainerOutputData();
    // The splitter object stays the same; only its list changes, and only once the update has run.
    QCOMPARE(splitter->getSplitterIds().toList(), QVariantList{low});
    QCOMPARE(f.io(f.outputs->splitters.value(DiofHack::outEngineTorque))->getSplitterIds().toList(),
             QVariantList{high});

    // Removing an output that carries a function: gone from its splitter, and
    // a stale io_id in a splitter is written as 0.
    splitter->setSplitterIds({QVariant(low), QVariant(4242)});
    Output record;
    splitter->encodeAllDataInto(&record);
    SplitterOutputConfigData data;
    QVERIFY(data.ParseFromString(record.config()));
    // In memory a splitter lists ioIds, in the record stored ids. So low becomes 14, while 4242
    // matches no output and becomes 0 without shifting the other entries.
    QCOMPARE(QList<int>(data.outputids().begin(), data.outputids().end()), (QList<int>{14, 0}));
    // The update rebuilds the list from the functions, which also clears the stale 4242 set by
    // hand.
    f.container->removeIo(low);
    f.outputs->updateIoContainerOutputData();
    QVERIFY(splitter->getSplitterIds().toList().isEmpty());
    QVERIFY(f.outputs->unsetOutputFunction(high, DiofHack::outEngineTorque));
    QVERIFY(f.io(high)->function_getAll().isEmpty());
}

void TestDriverIo::outputWithTwoFunctionsIsLeftOut()
{
    IoFixture f(exampleGearbox());
    f.loadEmpty();
    const int out = f.container->addIo(100);
    // setOutputFunction() would replace the first function, so the double assignment has to be
    // made on the Io itself.
    f.io(out)->function_add(DiofHack::outCutOutput);
    f.io(out)->function_add(DiofHack::outBlipOutput);
    MessageLog log;
    f.outputs->updateIoContainerOutputData();
    QVERIFY(log.contains("CRITICAL: More than one function for output!"));
    // With two candidates the output is put in neither splitter, and neither function is taken
    // from it.
    QVERIFY(f.io(f.outputs->splitters.value(DiofHack::outCutOutput))->getSplitterIds().toList().isEmpty());
    QCOMPARE(f.io(out)->function_getAll().size(), 2);
}

void TestDriverIo::decodeFieldNamingPlainOutput()
{
    IoFixture f(exampleGearbox());
    f.loadEmpty();
    DualClutchConfigData driver;
    driver.set_outcurrentgear(13); // an analog output, not a splitter
    f.outputs->decodeDriverOutputs(&driver);
    Io *dac = f.output(13);
    // When the field names a plain output, that output receives the function itself, and a new
    // splitter is made to stand between the two.
    QCOMPARE(dac->function_getAll(), QList<int>{DiofHack::outCurrentGear});
    Io *splitter = f.io(f.outputs->splitters.value(DiofHack::outCurrentGear));
    QVERIFY(splitter && splitter != dac);
    QCOMPARE(splitter->getTypeId(), 105);
    f.outputs->updateIoContainerOutputData();
    // The list holds ioIds, hence the reverse lookup instead of the stored id 13.
    QCOMPARE(splitter->getSplitterIds().toList(), QVariantList{f.container->ios.key(dac)});
}

void TestDriverIo::decodeFieldNamingSplitter()
{
    IoFixture f(exampleGearbox());
    ConfigData config;
    // Stored types leave out the 100 that marks outputs in memory: 0 here is type 100, and the 5
    // below is the splitter type 105.
    for (int id : {12, 15}) {
        Output *out = config.add_outputs();
        out->set_type(0);
        out->set_id(id);
    }
    Output *spl = config.add_outputs();
    spl->set_type(5);
    spl->set_id(40);
    spl->set_dataloggerchannel(60);
    spl->set_alias("old name");
    // The splitter's own list, in stored ids, decides which outputs receive the function that
    // names the splitter.
    SplitterOutputConfigData data;
    data.add_outputids(12);
    data.add_outputids(15);
    spl->set_config(data.SerializeAsString());
    Output *unused = config.add_outputs(); // named by no function: removed after the load
    unused->set_type(5);
    unused->set_id(41);
    DualClutchConfigData driver;
    driver.set_outcutoutput(40);
    driver.set_outblipoutput(40); // the same splitter named twice
    config.add_drivers()->set_config(driver.SerializeAsString());

    MessageLog log;
    f.load(config);
    // Functions are decoded in ascending id: blip (130) takes the splitter.
    QCOMPARE(f.output(12)->function_getAll(), QList<int>{DiofHack::outBlipOutput});
    QCOMPARE(f.output(15)->function_getAll(), QList<int>{DiofHack::outBlipOutput});
    Io *splitter = f.output(40);
    QVERIFY(splitter);
    // The alias is renewed from the label of the function and "old name" is lost, while the logger
    // channel 60 from the record is kept.
    QCOMPARE(splitter->getAlias(),
             "Out: " + f.app->driverIoFunctionDictionary->getDriverIoDesc(DiofHack::outBlipOutput)->label);
    QCOMPARE(splitter->getLoggableChannel(), 60);
    QVERIFY(log.contains("named by two functions"));
    // The cut function came too late for splitter 40 and was given another one.
    QVERIFY(f.outputs->splitters.value(DiofHack::outCutOutput) != f.container->ios.key(splitter));
    // The splitter that no function named is gone; its id is free again.
    QVERIFY(!f.output(41));
    // Every output function ends up with its own splitter.
    QSet<int> distinct;
    // Duplicates collapse in the set, so equal sizes prove that no two functions share a splitter.
    for (int ioId : f.outputs->splitters)
        distinct.insert(ioId);
    QCOMPARE(distinct.size(), f.outputs->splitters.size());
}

void TestDriverIo::removedSplitterIsReplaced()
{
    IoFixture f(exampleGearbox());
    f.loadEmpty();
    f.outputs->updateIoContainerOutputData();
    const int old = f.outputs->splitters.value(DiofHack::outGearRatio);
    // Removing the splitter from the container leaves its old ioId behind in the splitters map.
    f.container->removeIo(old);
    MessageLog log;
    DualClutchConfigData driver;
    // Encoding does not repair the map; it logs the gap and leaves the field unset, so the field
    // reads 0.
    f.outputs->encodeDriverOutputs(&driver); // before the update: nothing to write for it
    QVERIFY(log.contains("CRITICAL: no splitter for function"));
    QCOMPARE(driver.outgearratio(), 0);
    f.outputs->updateIoContainerOutputData();
    QVERIFY(log.contains("no longer exists"));
    // The update finds the dead entry and makes a new splitter under another ioId, so an id
    // remembered from before must be looked up again.
    const int fresh = f.outputs->splitters.value(DiofHack::outGearRatio);
    QVERIFY(fresh != old && f.io(fresh));
    f.outputs->encodeDriverOutputs(&driver);
    QCOMPARE(driver.outgearratio(), f.io(fresh)->getId());
}

void TestDriverIo::badArguments()
{
    IoFixture f(exampleGearbox());
    // Nothing has been loaded, so neither 0 nor 77 names an output. Both calls fail by returning
    // false.
    QVERIFY(!f.outputs->setOutputFunction(0, DiofHack::outCutOutput));
    QVERIFY(!f.outputs->setOutputFunction(77, DiofHack::outCutOutput));
    QVERIFY(!f.outputs->unsetOutputFunction(77, DiofHack::outCutOutput));
    QVERIFY(!f.inputs->setInputFunction(nullptr, DiofHack::inEngineRpm));
    QVERIFY(!f.inputs->unsetInputFunction(nullptr, DiofHack::inEngineRpm));
    // Starts listening only now, so the count covers just the two null messages, one line each.
    MessageLog log;
    f.inputs->encodeDriverInputs(nullptr);
    f.outputs->decodeDriverOutputs(nullptr);
    QCOMPARE(log.count("CRITICAL:"), 2);
}

void TestDriverIo::driverIoConfPresetLock()
{
    IoFixture f(exampleGearbox());
    f.loadEmpty();
    DriverIoDesc const *desc = f.app->driverIoFunctionDictionary->getDriverIoDesc(DiofHack::inEngineRpm);
    QVERIFY(desc);
    const int chosen = f.container->addIo(0);
    // The preset refers to a CAN object input, a different IO from the chosen one, so the two can
    // be told apart below.
    const int preset = f.container->addCanObjectIo(IO_DIRECTION_INPUT);
    // The 0 is the default ioId, used while nothing is selected.
    DriverIoConf conf(desc, 0, f.container.get());
    QSignalSpy editability(&conf, &DriverIoConf::editabilityChanged);
    QSignalSpy changed(&conf, &DriverIoConf::ioIdChanged);

    DualClutchConfigData in;
    // The message carries a stored id; decodeSelection() turns it into the ioId that currentIoId()
    // returns.
    in.set_inenginerpm(f.io(chosen)->getId());
    conf.decodeSelection(&in);
    QCOMPARE(conf.currentIoId(), chosen);
    // A preset locks the selection and hides the user's choice without forgetting it. The signal
    // carries the editable flag and the name of the preset.
    conf.setPreset(preset, "ECU rpm");
    QCOMPARE(editability.last(), (QVariantList{false, QString("ECU rpm")}));
    QCOMPARE(conf.currentIoId(), preset);
    DualClutchConfigData out;
    conf.encodeSelection(&out);
    // While the lock holds, the preset is what gets written, not the hidden choice.
    QCOMPARE(out.inenginerpm(), f.io(preset)->getId());
    conf.unsetPreset();
    QCOMPARE(editability.last(), (QVariantList{true, QString()}));
    // The earlier choice returns without being decoded again.
    QCOMPARE(conf.currentIoId(), chosen);
    // Deleting the chosen input falls back to the default.
    conf.ioDeleted(0, chosen);
    // Only the notification was sent; the input itself is still in the container. The selection
    // reacts to the notification alone and announces the new value 0.
    QCOMPARE(conf.currentIoId(), 0);
    QCOMPARE(changed.last().first().toInt(), 0);
}

// These tests open no windows, so a core application without a display is enough.
QTEST_GUILESS_MAIN(TestDriverIo)
#include "tst_driverio.moc"
