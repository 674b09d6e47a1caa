// Presets on the whole road: devices chosen in all four categories on both
// buses are sent to the GCU simulator, downloaded into a fresh session and
// saved; a file with presets is loaded and saved again. The CAN bus records
// come back unchanged.

#include "../app/AppFixture.h"

#include "SimulatedGcu.h"
#include "../io/MessageLog.h"

#include "comm/CommService.h"
#include "comm/ConfigSegments.h"
#include "comm/Events.h"
#include "comm/PortEnumerator.h"
#include "comm/ProcedureSendConfig.h"
#include "io/Io.h"
#include "io/IoContainerExtender.h"
#include "io/SecondaryKeyFactory.h"
#include "gui/ui/PresetWidgets.h"
#include "presets/PresetData.h"

#include "CanEntityEmuBlack.pb.h"
#include "Config.pb.h"

#include <QAction>
#include <QFile>
#include <QSignalSpy>
#include <QStatusBar>

namespace {

bool connectLink(AppManager *app)
{
    QEvent e(CustomEvent::type(CustomEvent::Connect));
    QCoreApplication::sendEvent(app->link(), &e);
    return QTest::qWaitFor([app] { return app->link()->linkState() == 2 && AppManager::st.gcuConnected; }, WaitBound::ms(30000));
}

// Chooses a device by display name on a bus, as the configuration window does.
bool choose(AppManager *app, PresetCategory_e category, const QString &device, int bus)
{
    PresetCategoryConf *c = app->presetDataObject()->categories.value(category, nullptr);
    const int option = c ? c->getOptionMap().key(device, 0) : 0;
    if (!option)
        return false;
    c->setPreset(option);
    c->setCanbus(bus);
    return true;
}

ConfigData parseImage(const QByteArray &image)
{
    ConfigData config;
    if (image.size() >= 4)
        config.ParseFromArray(image.constData() + 4, image.size() - 4);
    return config;
}

// A configuration as a ".gcu" file holds it: its length (4 bytes, least
// significant first), then the message.
QByteArray fileImage(const ConfigData &config)
{
    const std::string bytes = config.SerializeAsString();
    QByteArray image(4, 0);
    for (int i = 0; i < 4; ++i)
        image[i] = char((bytes.size() >> (8 * i)) & 0xff);
    return image + QByteArray(bytes.data(), int(bytes.size()));
}

QList<QByteArray> canbusRecords(const ConfigData &config)
{
    QList<QByteArray> out;
    for (const Canbus &bus : config.canbus())
        out << QByteArray::fromStdString(bus.SerializeAsString());
    return out;
}

} // namespace

class TstPresetRoad : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void presetsThroughTheGcuAndBack();
    void presetsThroughAFileAndBack();
    void damagedPresetRecordsLeaveTheRestOfTheFile();
    void earlierRecordOfACategoryKeepsItsIos();
    void idsNamingNoInputGetInputsOfTheirOwn();
    void deviceWithoutABusIsNeitherSavedNorSent();
    void busChosenWithoutADeviceStaysChosen();

private:
    // A session with a device in every category, on both buses.
    void choosePresets(Session &s);

    QTemporaryDir home;
    ModalWatcher *watcher = nullptr;
    SimulatedGcu *sim = nullptr;
};

void TstPresetRoad::initTestCase()
{
    QVERIFY(prepareEnvironment(home));
    watcher = new ModalWatcher;
}

void TstPresetRoad::init()
{
    watcher->seen.clear();
    AppManager::st.gcuConnected = false;
    AppManager::st.liveTuningEnabled = false;
    AppManager::st.connectedGcuSerial.clear();
    sim = new SimulatedGcu;
    QString error;
    QVERIFY2(publishSimulatedGcu(*sim, &error), qPrintable(error));
}

void TstPresetRoad::cleanup()
{
    delete sim;
    sim = nullptr;
    withdrawSimulatedGcu();
}

void TstPresetRoad::choosePresets(Session &s)
{
    s.gui()->generalConfWidget->canbus1SpeedWidget->combo->setSelectedNumericValue(500000);
    s.gui()->generalConfWidget->canbus2SpeedWidget->combo->setSelectedNumericValue(250000);
    QVERIFY(choose(s.app, PRESET_SHIFTER, QStringLiteral("BMW G shifter"), 2));
    QVERIFY(choose(s.app, PRESET_PADDLES, QStringLiteral("Porsche 997 paddles"), 1));
    QVERIFY(choose(s.app, PRESET_DASHBOARD, QStringLiteral("BMW F80"), 1));
    QVERIFY(choose(s.app, PRESET_ECU, QStringLiteral("Ecumaster EMU Black"), 2));
    PresetData *p = s.app->presetDataObject();
    p->categories.value(PRESET_SHIFTER)->saveParamSelection(40, QStringLiteral("Backlight frame intensity"));
    p->categories.value(PRESET_DASHBOARD)->saveParamSelection(2, QStringLiteral("Override gear pos. with N"));
    p->categories.value(PRESET_ECU)->saveParamSelection(0x640, QStringLiteral("Base Id"));
}

void TstPresetRoad::presetsThroughTheGcuAndBack()
{
    QByteArray sent;
    {
        Session a;
        a.select(QStringLiteral("VW DQ500"));
        a.app->setSelectedGeneration(a.firstGeneration());
        choosePresets(a);
        QVERIFY(connectLink(a.app));
        sent = a.image();
        // The upload as the window starts it, with step time-outs that a
        // loaded test machine cannot miss.
        const QByteArray templateImage =
            a.app->selectedGearbox()->generalConfData.getGearboxConfigTemplate(a.firstGeneration());
        ProcedureSendConfig upload(std::string(templateImage.constData(), size_t(templateImage.size())),
                                   std::string(sent.constData(), size_t(sent.size())), a.app->link(), nullptr,
                                   ProcedureSendConfig::Timeouts{10000, 30000});
        QSignalSpy done(&upload, &ProcedureSendConfig::success);
        QSignalSpy failed(&upload, &ProcedureSendConfig::failure);
        QVERIFY(QTest::qWaitFor([&] { return done.count() + failed.count() > 0; }, WaitBound::ms(60000)));
        QVERIFY2(failed.isEmpty(), failed.isEmpty() ? "" : qPrintable(failed.first().first().toString()));
        QCOMPARE(sim->segment(SEGMENT_USER), sent);
    }
    const ConfigData original = parseImage(sent);
    QCOMPARE(original.canbus_size(), 2);
    QCOMPARE(original.canbus(0).entitiescount(), 2);
    QCOMPARE(original.canbus(1).entitiescount(), 2);
    QVERIFY(QString::fromStdString(original.drivers(0).guiconfig())
                .contains(QStringLiteral("&presetShifter=bmwg,2&presetPaddles=porshe997,1&presetDash=bmwf80,1"
                                         "&presetEcu=emuBlack,2&")));
    AppManager::st.gcuConnected = false;
    AppManager::st.connectedGcuSerial.clear();

    Session b;
    b.select(QStringLiteral("ZF 6HP"));
    QVERIFY(connectLink(b.app));
    b.gui()->downloadAction->trigger();
    QVERIFY(QTest::qWaitFor([&] { return b.app->selectedGearbox()->name == QLatin1String("VW DQ500"); }, WaitBound::ms(30000)));
    QVERIFY(QTest::qWaitFor([&] { return b.app->link()->linkState() == 2; }, WaitBound::ms(20000)));
    PresetData *p = b.app->presetDataObject();
    QCOMPARE(p->categories.value(PRESET_ECU)->chosenDevice()->name, QStringLiteral("Ecumaster EMU Black"));
    QCOMPARE(p->categories.value(PRESET_ECU)->canbus, 2);

    const QString path = home.filePath(QStringLiteral("downloaded.gcu"));
    b.app->saveConfigToFile(path);
    const ConfigData saved = parseImage(readAll(path));
    QCOMPARE(canbusRecords(saved), canbusRecords(original));
    QCOMPARE(saved.canobjectcount(), original.canobjectcount());
    QCOMPARE(saved.SerializeAsString(), original.SerializeAsString());
}

void TstPresetRoad::presetsThroughAFileAndBack()
{
    const QString first = home.filePath(QStringLiteral("presets.gcu"));
    const QString second = home.filePath(QStringLiteral("presets-again.gcu"));
    {
        Session a;
        a.select(QStringLiteral("ZF 8HP"));
        a.app->setSelectedGeneration(a.firstGeneration());
        choosePresets(a);
        // A device switched on the way leaves nothing of itself behind.
        QVERIFY(choose(a.app, PRESET_ECU, QStringLiteral("MaxxECU"), 1));
        QVERIFY(choose(a.app, PRESET_ECU, QStringLiteral("Ecumaster EMU Black"), 2));
        a.app->saveConfigToFile(first);
    }
    Session b;
    b.app->loadConfigFromFilePath(first);
    QCOMPARE(b.app->selectedGearbox()->name, QStringLiteral("ZF 8HP"));
    PresetData *p = b.app->presetDataObject();
    QCOMPARE(p->categories.value(PRESET_SHIFTER)->paramSelections.value(QStringLiteral("parambacklightintensity")).toInt(),
             409);
    b.app->saveConfigToFile(second);
    QCOMPARE(canbusRecords(parseImage(readAll(second))), canbusRecords(parseImage(readAll(first))));
    QCOMPARE(readAll(second), readAll(first));
    QVERIFY2(watcher->seen.isEmpty(), qPrintable(watcher->seen.join(QLatin1Char('\n'))));
}

void TstPresetRoad::damagedPresetRecordsLeaveTheRestOfTheFile()
{
    const QString good = home.filePath(QStringLiteral("good.gcu"));
    const QString damaged = home.filePath(QStringLiteral("damaged.gcu"));
    {
        Session a;
        a.select(QStringLiteral("VW DQ250"));
        a.app->setSelectedGeneration(a.firstGeneration());
        a.setDescription(QStringLiteral("bench car"));
        choosePresets(a);
        a.app->saveConfigToFile(good);
    }
    // An unknown device on bus 1, and the paddles' settings cut short.
    ConfigData config = parseImage(readAll(good));
    QCOMPARE(config.canbus(0).entityhandler(0).type(), 59);
    config.mutable_canbus(0)->mutable_entityhandler(0)->set_config(std::string("\xa0\x01", 2));
    CanbusEntityHandler *unknown = config.mutable_canbus(0)->add_entityhandler();
    unknown->set_type(67);
    unknown->set_config(std::string("\x08\x01", 2));
    QVERIFY(writeAll(damaged, fileImage(config)));

    Session b;
    {
        MessageLog log;
        b.app->loadConfigFromFilePath(damaged);
        QCOMPARE(log.count(QStringLiteral("unknown entity type 67")), 1);
        QCOMPARE(log.count(QStringLiteral("do not parse")), 1);
    }
    QVERIFY2(watcher->seen.isEmpty(), qPrintable(watcher->seen.join(QLatin1Char('\n'))));

    // Everything else of the file is there; the paddles come back with new inputs.
    QCOMPARE(b.app->selectedGearbox()->name, QStringLiteral("VW DQ250"));
    QCOMPARE(b.description(), QStringLiteral("bench car"));
    PresetData *p = b.app->presetDataObject();
    QCOMPARE(p->categories.value(PRESET_PADDLES)->chosenDevice()->name, QStringLiteral("Porsche 997 paddles"));
    QCOMPARE(p->categories.value(PRESET_ECU)->chosenDevice()->name, QStringLiteral("Ecumaster EMU Black"));
    const ConfigData saved = parseImage(b.image());
    const ConfigData original = parseImage(readAll(good));
    QCOMPARE(saved.maps_size(), original.maps_size());
    QCOMPARE(saved.inputs_size(), original.inputs_size());
    QCOMPARE(saved.outputs_size(), original.outputs_size());
    QCOMPARE(saved.canbus(1).SerializeAsString(), original.canbus(1).SerializeAsString());
    QCOMPARE(saved.canbus(0).entitiescount(), 2);
    QCOMPARE(saved.canbus(0).entityhandler(1).SerializeAsString(), original.canbus(0).entityhandler(1).SerializeAsString());
}

void TstPresetRoad::earlierRecordOfACategoryKeepsItsIos()
{
    // Two engine controllers, one per bus: the Bosch record on bus 1 with
    // its IOs in the file, then an Emtron record on bus 2.
    const QString single = home.filePath(QStringLiteral("one-ecu.gcu"));
    QList<int> boschIos;
    {
        Session a;
        a.select(QStringLiteral("VW DQ250"));
        a.app->setSelectedGeneration(a.firstGeneration());
        QVERIFY(choose(a.app, PRESET_ECU, QStringLiteral("Bosch EDC 16 C1/31/35"), 1));
        IoContainer *io = a.app->ioContainerObject();
        for (auto it = io->canObjectIdFactory->registry.constBegin(); it != io->canObjectIdFactory->registry.constEnd();
             ++it)
            boschIos << it.key();
        QVERIFY(!boschIos.isEmpty());
        a.app->saveConfigToFile(single);
    }
    ConfigData config = parseImage(readAll(single));
    QCOMPARE(config.canbus(0).entityhandler_size(), 1);
    const CanbusEntityHandler bosch = config.canbus(0).entityhandler(0);
    CanbusEntityHandler *emtron = config.mutable_canbus(1)->add_entityhandler();
    emtron->set_type(34);
    const QString two = home.filePath(QStringLiteral("two-ecus.gcu"));
    QVERIFY(writeAll(two, fileImage(config)));

    const QString first = home.filePath(QStringLiteral("two-ecus-saved.gcu"));
    {
        Session b;
        b.app->loadConfigFromFilePath(two);
        PresetCategoryConf *ecu = b.app->presetDataObject()->categories.value(PRESET_ECU);
        QCOMPARE(ecu->chosenDevice()->name, QStringLiteral("Emtron"));
        QCOMPARE(ecu->canbus, 2);
        // The Bosch record's inputs and outputs are still there.
        IoContainer *io = b.app->ioContainerObject();
        for (int id : qAsConst(boschIos))
            QVERIFY2(io->canObjectIdFactory->registry.contains(id), qPrintable(QString::number(id)));
        b.app->saveConfigToFile(first);
    }
    // The Bosch record is written back as it was read, ahead of the chosen one.
    const ConfigData saved = parseImage(readAll(first));
    QCOMPARE(saved.canbus(0).entityhandler_size(), 1);
    QCOMPARE(saved.canbus(0).entityhandler(0).SerializeAsString(), bosch.SerializeAsString());
    QCOMPARE(saved.canbus(1).entityhandler_size(), 1);
    QCOMPARE(saved.canbus(1).entityhandler(0).type(), 34);
    QCOMPARE(saved.canbus(1).entityhandler(0).entityid(), 2);

    // And the file then saves back byte-identical.
    Session c;
    c.app->loadConfigFromFilePath(first);
    const QString second = home.filePath(QStringLiteral("two-ecus-again.gcu"));
    c.app->saveConfigToFile(second);
    QCOMPARE(canbusRecords(parseImage(readAll(second))), canbusRecords(saved));
    QCOMPARE(readAll(second), readAll(first));
    QVERIFY2(watcher->seen.isEmpty(), qPrintable(watcher->seen.join(QLatin1Char('\n'))));
}

// A file whose device record names CAN object ids that none of its inputs
// holds (the inputs were deleted by another program, and its ids given in
// another order): each object gets an input of its own, named after the
// device and its function, as when the device is chosen. The ids must not
// name the inputs the reading makes for the objects before them.
void TstPresetRoad::idsNamingNoInputGetInputsOfTheirOwn()
{
    const QString chosen = home.filePath(QStringLiteral("emu-black.gcu"));
    // Each CAN preset input as the user sees it: its name and its functions.
    const auto shown = [](const IoContainer *ios) {
        QStringList out;
        for (const Io *io : ios->ios) {
            if (io->getTypeId() != 14)
                continue;
            QStringList functions;
            for (int f : io->function_getAll())
                functions << QString::number(f);
            out << io->getAlias() + QStringLiteral(": ") + functions.join(QLatin1Char(' '));
        }
        out.sort();
        return out;
    };
    QStringList made;
    {
        Session a;
        a.select(QStringLiteral("VW DQ250"));
        a.app->setSelectedGeneration(a.firstGeneration());
        QVERIFY(choose(a.app, PRESET_ECU, QStringLiteral("Ecumaster EMU Black"), 1));
        made = shown(a.app->ioContainerObject());
        QVERIFY(made.size() > 2);
        a.app->saveConfigToFile(chosen);
    }
    ConfigData config = parseImage(readAll(chosen));
    for (int k = config.inputs_size() - 1; k >= 0; --k)
        if (config.inputs(k).type() == Input_Type_CanobjectInput)
            config.mutable_inputs()->DeleteSubrange(k, 1);
    // The input objects' ids reversed: the first object names the last one's.
    QCOMPARE(config.canbus(0).entityhandler_size(), 1);
    CanbusEntityHandler *record = config.mutable_canbus(0)->mutable_entityhandler(0);
    CanEntityEmuBlackData emu;
    QVERIFY(emu.ParseFromString(record->config()));
    const google::protobuf::Reflection *r = emu.GetReflection();
    std::vector<const google::protobuf::FieldDescriptor *> fields;
    r->ListFields(emu, &fields);
    QVector<const google::protobuf::FieldDescriptor *> objects;
    QVector<int> ids;
    for (const google::protobuf::FieldDescriptor *f : fields)
        if (f->lowercase_name().rfind("in", 0) == 0) {
            objects << f;
            ids << r->GetInt32(emu, f);
        }
    QVERIFY(objects.size() > 2);
    for (int k = 0; k < objects.size(); ++k)
        r->SetInt32(&emu, objects.at(k), ids.at(objects.size() - 1 - k));
    record->set_config(emu.SerializeAsString());
    const QString without = home.filePath(QStringLiteral("emu-black-without-inputs.gcu"));
    QVERIFY(writeAll(without, fileImage(config)));

    Session b;
    b.app->loadConfigFromFilePath(without);
    QCOMPARE(shown(b.app->ioContainerObject()), made);
    QVERIFY2(watcher->seen.isEmpty(), qPrintable(watcher->seen.join(QLatin1Char('\n'))));
}

// A device picked while its bus was not: the bus would only be learnt from
// the car. Saving and sending are refused, naming the category, until the bus
// is chosen.
void TstPresetRoad::deviceWithoutABusIsNeitherSavedNorSent()
{
    const QString path = home.filePath(QStringLiteral("no-bus.gcu"));
    Session a;
    a.select(QStringLiteral("ZF 8HP"));
    a.app->setSelectedGeneration(a.firstGeneration());
    PresetCategoryConf *shifter = a.app->presetDataObject()->categories.value(PRESET_SHIFTER);
    shifter->setPreset(shifter->getOptionMap().key(QStringLiteral("BMW G shifter"), 0));
    QVERIFY(shifter->chosenDevice());
    QVERIFY(!shifter->canbusChosen);

    a.app->saveConfigToFile(path);
    QVERIFY2(watcher->sawText(QStringLiteral("Save configuration | The configuration was not saved")),
             qPrintable(watcher->seen.join(QLatin1Char('\n'))));
    QVERIFY(watcher->sawText(QStringLiteral("no CAN bus is chosen for the CAN device of \"Shifter\"")));
    QVERIFY(!QFile::exists(path));

    QVERIFY(connectLink(a.app));
    const QByteArray held = sim->segment(SEGMENT_USER);
    a.gui()->sendAction->trigger();
    QVERIFY(!a.gui()->sendProcedureRunning());
    const QString told = a.gui()->statusBar()->currentMessage();
    QVERIFY2(told.startsWith(QStringLiteral("Upload failed: no CAN bus is chosen for the CAN device "
                                            "of \"Shifter\"")),
             qPrintable(told));
    QTest::qWait(300); // nothing reaches the GCU late either
    QVERIFY(!sim->receivedKinds().contains(Command::kWriteConfiguration));
    QVERIFY(!sim->receivedKinds().contains(Command::kEraseConfiguration));
    QCOMPARE(sim->segment(SEGMENT_USER), held);

    // With its bus chosen the device goes where the user put it.
    shifter->setCanbus(2);
    watcher->seen.clear();
    a.app->saveConfigToFile(path);
    QVERIFY(watcher->seen.isEmpty());
    const ConfigData saved = parseImage(readAll(path));
    QCOMPARE(saved.canbus(1).entitiescount(), 1);
    QCOMPARE(saved.canbus(0).entitiescount(), 0);
}

// A bus picked for a category before any device keeps its place through a
// file: it is the bus the user chose.
void TstPresetRoad::busChosenWithoutADeviceStaysChosen()
{
    const QString first = home.filePath(QStringLiteral("bus-only.gcu"));
    const QString second = home.filePath(QStringLiteral("bus-only-again.gcu"));
    {
        Session a;
        a.select(QStringLiteral("ZF 8HP"));
        a.app->setSelectedGeneration(a.firstGeneration());
        a.app->presetDataObject()->categories.value(PRESET_DASHBOARD)->setCanbus(2);
        a.app->saveConfigToFile(first);
    }
    QVERIFY(QString::fromStdString(parseImage(readAll(first)).drivers(0).guiconfig())
                .contains(QStringLiteral("&presetDash=None,2&")));
    Session b;
    b.app->loadConfigFromFilePath(first);
    PresetCategoryConf *dash = b.app->presetDataObject()->categories.value(PRESET_DASHBOARD);
    QVERIFY(!dash->chosenDevice());
    QCOMPARE(dash->canbus, 2);
    QVERIFY(dash->canbusChosen);
    QCOMPARE(b.gui()->generalConfWidget->presetCategoryWidgets.value(PRESET_DASHBOARD)->canbusCombo->numericValue, 2);
    // Untouched categories stay without a chosen bus.
    QVERIFY(!b.app->presetDataObject()->categories.value(PRESET_SHIFTER)->canbusChosen);
    b.app->saveConfigToFile(second);
    QCOMPARE(readAll(second), readAll(first));
    QVERIFY2(watcher->seen.isEmpty(), qPrintable(watcher->seen.join(QLatin1Char('\n'))));
}

QTEST_MAIN(TstPresetRoad)
#include "tst_presetroad.moc"
