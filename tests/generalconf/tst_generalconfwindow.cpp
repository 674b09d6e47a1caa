// The general configuration window as a user meets it: every editor kind
// shows what a configuration holds and hands the user's edits to the model;
// files saved by the suite read back unchanged; a configuration sent to the
// simulated GCU comes back into a fresh session with every value shown.
#include "StatusMessages.h"
#include "TypedKeys.h"
#include "GeneralSettingsWindow.h"
#include "AppFixture.h"
#include "IoFixture.h"
#include "SimulatedGcu.h"

#include "app/GeneralConfData.h"
#include "comm/CommService.h"
#include "comm/Events.h"
#include "dictionaries/DriverParamDesc.h"
#include "gui/IoData.h"
#include "gui/ui/ComboIoWidget.h"
#include "gui/ui/ParamWidgets.h"
#include "gui/ui/PresetWidgets.h"
#include "io/HF.h"
#include "presets/PresetData.h"

#include "Config.pb.h"
#include "DualClutchConfig.pb.h"

#include <QCheckBox>
#include <QScopeGuard>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QSpinBox>

#include <cmath>
#include <climits>
#include <functional>
#include <memory>

namespace {

DriverParamDesc *desc(const char *name, int kind, DriverParamDesc::paramCategory_e category,
                      QVariant limits = QVariant(), double multiplier = 0.0, QMap<int, QString> labels = {})
{
    auto *d = new DriverParamDesc();
    d->label = QStringLiteral("Label of %1").arg(QLatin1String(name));
    d->name = QString::fromLatin1(name);
    d->editorKind = kind;
    d->category = category;
    d->limits = limits;
    d->multiplier = multiplier;
    d->decimals = 3;
    d->enumLabels = labels;
    return d;
}

template <class T>
T *editor(GeneralConfWidget *w, const char *name)
{
    const GeneralConfWidget::ParamDesc *row = w->paramRow(QString::fromLatin1(name));
    return row ? qobject_cast<T *>(row->widget) : nullptr;
}

QLabel *labelOf(const GeneralConfWidget::ParamDesc *row)
{
    return row && row->layout->count() > 0 ? qobject_cast<QLabel *>(row->layout->itemAt(0)->widget()) : nullptr;
}

// The group box a row sits in.
QGroupBox *groupOf(GeneralConfWidget *w, const GeneralConfWidget::ParamDesc *row)
{
    for (auto it = w->categoryLayouts.constBegin(); it != w->categoryLayouts.constEnd(); ++it)
        if (it->layout->indexOf(row->layout) >= 0)
            return it->groupBox;
    return nullptr;
}

bool connectLink(AppManager *app)
{
    QEvent e(CustomEvent::type(CustomEvent::Connect));
    QCoreApplication::sendEvent(app->link(), &e);
    return QTest::qWaitFor([app] { return app->link()->linkState() == 2 && AppManager::st.gcuConnected; }, WaitBound::ms(30000));
}

void resetLinkState()
{
    AppManager::st.gcuConnected = false;
    AppManager::st.liveTuningEnabled = false;
    AppManager::st.connectedGcuSerial.clear();
}

// Chooses an IO in a picker as the user does; false when it is not offered.
bool pickIo(ComboIoWidget *combo, int ioId)
{
    for (int row = 0; row < combo->count(); ++row) {
        if (combo->itemData(row, Qt::UserRole).toInt() != ioId)
            continue;
        combo->setCurrentIndex(row);
        emit combo->activated(row);
        return combo->getId() == ioId;
    }
    return false;
}

struct PresetChoice {
    PresetCategory_e category;
    QString device;
    int bus;
    QString param; // a parameter the user edits, with the value shown
    QVariant value;
};

// A device of every category, on buses that a reading meets in the order
// they are chosen here, with a percentage, a check box and a hex value edited.
QList<PresetChoice> presetChoices()
{
    return {
        {PRESET_SHIFTER, QStringLiteral("BMW G shifter"), 1, QStringLiteral("Backlight frame intensity"), 40},
        {PRESET_PADDLES, QStringLiteral("Porsche 997 paddles"), 1, QString(), QVariant()},
        {PRESET_DASHBOARD, QStringLiteral("BMW F80"), 2, QStringLiteral("Override gear pos. with N"), QVariant()},
        {PRESET_ECU, QStringLiteral("Ecumaster EMU Black"), 2, QStringLiteral("Base Id"), 0x640},
    };
}

PresetParamWidget *presetEditor(GeneralConfWidget *w, PresetCategory_e category, const QString &label)
{
    for (PresetParamWidget *p : w->presetParamWidgets.value(category))
        if (p->label->text() == label)
            return p;
    return nullptr;
}

// The editor's value as text.
QString presetShown(PresetParamWidget *p)
{
    if (!p)
        return QStringLiteral("<no editor>");
    if (auto *c = qobject_cast<QComboBox *>(p->editor()))
        return c->currentText();
    if (auto *s = qobject_cast<QSpinBox *>(p->editor()))
        return s->text();
    if (auto *b = qobject_cast<QCheckBox *>(p->editor()))
        return b->isChecked() ? QStringLiteral("on") : QStringLiteral("off");
    return QStringLiteral("<unknown editor>");
}

// Chooses the devices and edits their parameters in the window as the user
// does; a check box is clicked. Returns the
// edited parameters' shown values by category.
QMap<PresetCategory_e, QString> choosePresetsInWindow(GeneralConfWidget *w)
{
    QMap<PresetCategory_e, QString> shownValues;
    for (const PresetChoice &c : presetChoices()) {
        PresetCategoryWidget *cw = w->presetCategoryWidgets.value(c.category);
        if (!cw || !pickOption(cw->presetCombo, cw->presetCombo->optionMap.key(c.device, 0))
            || !pickOption(cw->canbusCombo, c.bus))
            return {};
        if (c.param.isEmpty())
            continue;
        PresetParamWidget *p = presetEditor(w, c.category, c.param);
        if (!p)
            return {};
        if (auto *box = qobject_cast<QCheckBox *>(p->editor()))
            box->click();
        else if (auto *spin = qobject_cast<QSpinBox *>(p->editor()))
            spin->setValue(c.value.toInt());
        shownValues.insert(c.category, presetShown(p));
    }
    return shownValues;
}

// A value shown in a window, as text, for comparisons across sessions.
QString shown(GeneralConfWidget *w, const QString &name)
{
    const GeneralConfWidget::ParamDesc *row = w->paramRow(name);
    if (!row)
        return QStringLiteral("<no row>");
    if (auto *d = qobject_cast<QDoubleSpinBox *>(row->widget))
        return d->text();
    if (auto *s = qobject_cast<QSpinBox *>(row->widget))
        return s->text();
    if (auto *c = qobject_cast<QComboBox *>(row->widget))
        return c->currentText();
    if (auto *b = qobject_cast<QCheckBox *>(row->widget))
        return b->isChecked() ? QStringLiteral("on") : QStringLiteral("off");
    return QStringLiteral("<unknown editor>");
}

// Edits, as the user makes them, the first stored parameter of each of the
// kinds 0, 1 and 2 of the window to a value other than its current one.
// Returns the field names edited.
QStringList editThreeParameters(GeneralConfWidget *w)
{
    QStringList edited;
    bool doneKind[3] = {false, false, false};
    for (const GeneralConfWidget::ParamDesc &row : w->paramWidgets) {
        const int kind = row.desc->editorKind;
        if (kind > 2 || doneKind[kind] || !row.widget->isEnabled())
            continue;
        if (auto *d = qobject_cast<QDoubleSpinBox *>(row.widget)) {
            d->setValue(std::min(d->maximum(), d->minimum() + 2.29));
        } else if (auto *s = qobject_cast<QSpinBox *>(row.widget)) {
            if (s->maximum() - s->minimum() < 2)
                continue;
            s->setValue(s->minimum() + 2);
        } else if (auto *c = qobject_cast<ComboNumericWidget *>(row.widget)) {
            if (c->count() < 2)
                continue;
            c->setCurrentIndex(c->count() - 1);
        }
        doneKind[kind] = true;
        edited << row.desc->name;
    }
    return edited;
}

// VW DQ250's general settings, shown in the active window; null when they
// cannot be shown.
GeneralConfWidget *shownDq250Settings(Session &s)
{
    s.select(QStringLiteral("VW DQ250"));
    s.gui()->show();
    return GeneralSettingsWindow::showActive(s.gui()) ? s.gui()->generalConfWidget : nullptr;
}

// VW DQ250's configuration as a session that chose it makes it.
ConfigData dq250Config()
{
    Session s;
    s.select(QStringLiteral("VW DQ250"));
    return s.app->encodeConfigData();
}

// What a .gcu file of `config` holds: the configuration's length in 4
// bytes, least significant first, then the configuration.
QByteArray gcuFileBytes(const ConfigData &config)
{
    const std::string body = config.SerializeAsString();
    QByteArray bytes(4, 0);
    for (int i = 0; i < 4; ++i)
        bytes[i] = char((body.size() >> (8 * i)) & 0xff);
    bytes += QByteArray(body.data(), int(body.size()));
    return bytes;
}

QList<QByteArray> canbusOf(const QByteArray &image)
{
    ConfigData config;
    if (image.size() >= 4)
        config.ParseFromArray(image.constData() + 4, image.size() - 4);
    QList<QByteArray> out;
    for (const Canbus &bus : config.canbus())
        out << QByteArray::fromStdString(bus.SerializeAsString());
    return out;
}

} // namespace

class TstGeneralConfWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void everyKindShowsAndEditsThroughTheWindow();
    void busSpeedsShowWhatIsSent();
    void neverStoredParametersAreDisabled();
    void everyParameterHasARowInItsGroup_data();
    void everyParameterHasARowInItsGroup();
    void untouchedConfigurationSavesIdentically_data();
    void untouchedConfigurationSavesIdentically();
    void editedConfigurationSurvivesSaveAndLoad_data();
    void editedConfigurationSurvivesSaveAndLoad();
    void storedValuesOutsideTheEditorsSurvive();
    void decimalSettingsTakeTheTypedStep_data();
    void decimalSettingsTakeTheTypedStep();
    void settingsStoreWhatTheyShowWhenLeft_data();
    void settingsStoreWhatTheyShowWhenLeft();
    void everyDecimalSettingStepHasATextOfItsOwn();
    void presetValuesOutsideTheEditorsShowAsStored();
    void newPresetCategoryShowsNoBusUntilOneIsChosen();
    void sentToTheGcuAndDownloadedIntoAFreshSession();
    void unsignedSettingsShowAsStored_data();
    void unsignedSettingsShowAsStored();
    void decimalSettingsStoredBeyondTheirLimits_data();
    void decimalSettingsStoredBeyondTheirLimits();
    void presetsChosenInTheWindowMakeTheModelsRecords();
    void presetEditorsShowSavedValuesWithoutEditingThem();

private:
    QTemporaryDir home;
    ModalWatcher *watcher = nullptr;
};

void TstGeneralConfWindow::initTestCase()
{
    QVERIFY(prepareEnvironment(home));
    watcher = new ModalWatcher;
}

void TstGeneralConfWindow::cleanupTestCase()
{
    delete watcher;
}

void TstGeneralConfWindow::init()
{
    watcher->seen.clear();
    resetLinkState();
}

void TstGeneralConfWindow::everyKindShowsAndEditsThroughTheWindow()
{
    IoFixture io;
    io.loadEmpty();
    using P = DriverParamDesc;
    QList<DriverParamDesc *> descs{
        desc("paramdifferentialratio", P::EDITOR_DOUBLE, P::PC_VEHICLE_SPEED, QVariant::fromValue(limits_d{0, 1000}),
             1024.0),
        desc("paramcompressionratio", P::EDITOR_DOUBLE, P::PC_ENGINE_PARAMETERS,
             QVariant::fromValue(limits_d{-10, 10}), 100.0),
        desc("paramqueuesizeup", P::EDITOR_INT, P::PC_QUEUES_AND_GEARS, QVariant::fromValue(limits_i{0, 7})),
        desc("cutmode", P::EDITOR_COMBO, P::PC_DBW_MOD, QVariant(), 0.0, {{1, "One"}, {2, "Two"}, {3, "Three"}}),
        desc("paramautoshiftzinput", P::EDITOR_IO, P::PC_AUTOMODE),
        desc("paramstartfromfirstafterstop", P::EDITOR_CHECKBOX, P::PC_TRANSMISSION),
    };
    GeneralConfData model(io.gearbox->generalConfData, descs, DualClutchConfigData::descriptor(), io.container.get());
    IoData ioData(io.app->ioDictionary, io.container.get());
    GeneralConfWidget w(nullptr, &ioData, io.container.get(), io.gui->ioGuiDictionary, nullptr,
                        io.gearbox->generalConfData, descs, &model);

    // A configuration's values are shown, and showing them changes nothing.
    Io *input = nullptr;
    for (Io *candidate : io.container->ios)
        if (!input && candidate->getDirection() == IO_DIRECTION_INPUT)
            input = candidate;
    QVERIFY(input);
    std::unique_ptr<google::protobuf::Message> in = io.newDriverMessage();
    HF::writeToField(in.get(), QStringLiteral("paramdifferentialratio"), 1537);
    HF::writeToField(in.get(), QStringLiteral("paramcompressionratio"), -29);
    HF::writeToField(in.get(), QStringLiteral("paramqueuesizeup"), 5);
    HF::writeToField(in.get(), QStringLiteral("cutmode"), 2);
    HF::writeToField(in.get(), QStringLiteral("paramautoshiftzinput"), input->getId());
    HF::writeToField(in.get(), QStringLiteral("paramstartfromfirstafterstop"), true);
    QSignalSpy edits(&model, &GeneralConfData::paramChanged);
    w.decodeParams(in.get());
    QCOMPARE(edits.count(), descs.size());
    // Four decimals, whatever the description asks: three name no step of
    // its own for 1537 of 1024 (1536 and 1537 would both show 1.501).
    QCOMPARE(editor<QDoubleSpinBox>(&w, "paramdifferentialratio")->text(), QStringLiteral("1.5010"));
    QCOMPARE(editor<QDoubleSpinBox>(&w, "paramcompressionratio")->value(), -0.29);
    QCOMPARE(editor<QSpinBox>(&w, "paramqueuesizeup")->value(), 5);
    QCOMPARE(editor<ComboNumericWidget>(&w, "cutmode")->currentText(), QStringLiteral("Two"));
    auto *picker = editor<ComboIoWidget>(&w, "paramautoshiftzinput");
    QCOMPARE(picker->getId(), io.container->getIoId(IO_DIRECTION_INPUT, input->getId()));
    QVERIFY(picker->currentText().contains(input->getAlias()));
    QVERIFY(editor<QCheckBox>(&w, "paramstartfromfirstafterstop")->isChecked());
    QCOMPARE(edits.count(), descs.size());
    std::unique_ptr<google::protobuf::Message> out = io.newDriverMessage();
    w.encodeParams(out.get());
    QCOMPARE(out->SerializeAsString(), in->SerializeAsString());

    // The user's edits, one per kind, reach the configuration in stored form.
    editor<QDoubleSpinBox>(&w, "paramdifferentialratio")->setValue(1.5);
    editor<QDoubleSpinBox>(&w, "paramcompressionratio")->setValue(0.29);
    editor<QSpinBox>(&w, "paramqueuesizeup")->setValue(9); // held to 7 by the editor
    QVERIFY(pickOption(editor<ComboNumericWidget>(&w, "cutmode"), 1));
    QVERIFY(pickIo(picker, 0));
    editor<QCheckBox>(&w, "paramstartfromfirstafterstop")->click();
    out = io.newDriverMessage();
    w.encodeParams(out.get());
    QCOMPARE(HF::readFromField(out.get(), QStringLiteral("paramdifferentialratio")), QVariant(1536));
    QCOMPARE(HF::readFromField(out.get(), QStringLiteral("paramcompressionratio")), QVariant(29));
    QCOMPARE(HF::readFromField(out.get(), QStringLiteral("paramqueuesizeup")), QVariant(7));
    QCOMPARE(HF::readFromField(out.get(), QStringLiteral("cutmode")), QVariant(1));
    QCOMPARE(HF::readFromField(out.get(), QStringLiteral("paramautoshiftzinput")), QVariant(0));
    QCOMPARE(HF::readFromField(out.get(), QStringLiteral("paramstartfromfirstafterstop")), QVariant(false));

    // The IO picker offers an IO added after the window was built.
    const int added = io.container->addIo(Input::DigitalInput);
    QVERIFY(added > 0);
    QVERIFY(pickIo(picker, added));
    out = io.newDriverMessage();
    w.encodeParams(out.get());
    QCOMPARE(HF::readFromField(out.get(), QStringLiteral("paramautoshiftzinput")), QVariant(io.io(added)->getId()));
    qDeleteAll(descs);
}

void TstGeneralConfWindow::busSpeedsShowWhatIsSent()
{
    Session s;
    s.select(QStringLiteral("VW DQ250"));
    GeneralConfWidget *w = s.gui()->generalConfWidget;
    ComboNumericWidget *bus1 = w->canbus1SpeedWidget->combo;
    QStringList texts;
    for (int i = 0; i < bus1->count(); ++i)
        texts << bus1->itemText(i);
    QCOMPARE(texts, QStringList({"125k", "250k", "500k", "615k", "750k", "800k", "1M"}));
    // A new configuration shows and sends 500k on both buses.
    QCOMPARE(bus1->currentText(), QStringLiteral("500k"));
    QCOMPARE(w->canbus2SpeedWidget->combo->currentText(), QStringLiteral("500k"));
    ConfigData config = s.app->encodeConfigData();
    QCOMPARE(config.canbus(0).baudrate(), 500000u);
    QCOMPARE(config.canbus(1).baudrate(), 500000u);

    QVERIFY(pickOption(bus1, 615000));
    QCOMPARE(w->getCanbusBaud(w->canbus1SpeedWidget), 615000);
    QCOMPARE(w->getCanbusBaud(w->canbus2SpeedWidget), 500000);
    config = s.app->encodeConfigData();
    QCOMPARE(config.canbus(0).baudrate(), 615000u);

    // A stored rate is shown as it stands when it is one of the speeds, by
    // its band otherwise.
    config.mutable_canbus(0)->set_baudrate(800000);
    config.mutable_canbus(1)->set_baudrate(123456);
    QVERIFY(s.app->decodeConfigData(config));
    w = s.gui()->generalConfWidget;
    QCOMPARE(w->canbus1SpeedWidget->combo->currentText(), QStringLiteral("800k"));
    QCOMPARE(w->canbus2SpeedWidget->combo->currentText(), QStringLiteral("125k"));
    QCOMPARE(s.app->encodeConfigData().canbus(1).baudrate(), 125000u);
}

void TstGeneralConfWindow::neverStoredParametersAreDisabled()
{
    Session s;
    s.select(QStringLiteral("ZF 8HP"));
    GeneralConfWidget *w = s.gui()->generalConfWidget;
    const QStringList neverStored{QStringLiteral("paramtccdisengagelimittype"),
                                  QStringLiteral("paramtccdisengagelimitinput")};
    for (const GeneralConfWidget::ParamDesc &row : w->paramWidgets) {
        QLabel *label = labelOf(&row);
        QVERIFY(label);
        const bool expectStored = !neverStored.contains(row.desc->name);
        QCOMPARE(row.widget->isEnabled(), expectStored);
        QCOMPARE(label->text().endsWith(GeneralConfWidget::notStoredMark()), !expectStored);
    }
    for (const QString &name : neverStored)
        QVERIFY(w->paramRow(name));
}

void TstGeneralConfWindow::everyParameterHasARowInItsGroup_data()
{
    QTest::addColumn<QString>("gearbox");
    QVector<GearboxDescriptor *> catalogue = buildGearboxCatalogue();
    for (const GearboxDescriptor *g : qAsConst(catalogue))
        QTest::newRow(qPrintable(g->name)) << g->name;
    qDeleteAll(catalogue);
}

void TstGeneralConfWindow::everyParameterHasARowInItsGroup()
{
    QFETCH(QString, gearbox);
    Session s;
    s.select(gearbox);
    GeneralConfWidget *w = s.gui()->generalConfWidget;
    const QList<DriverParamDesc *> descs = s.app->selectedGearbox()->driverIoData.paramDescs;
    QCOMPARE(w->paramWidgets.size(), descs.size());
    for (const DriverParamDesc *d : descs) {
        const GeneralConfWidget::ParamDesc *row = w->paramRow(d->name);
        QVERIFY2(row, qPrintable(d->name));
        QCOMPARE(groupOf(w, row), w->categoryLayouts.value(d->category).groupBox);
        QVERIFY(labelOf(row)->text().startsWith(d->label));
    }
    // The untitled groups sit in "Transmission", the injections in "Engine parameters".
    QVBoxLayout *transmission = w->categoryLayouts.value(DriverParamDesc::PC_TRANSMISSION).layout;
    const int queues = transmission->indexOf(w->categoryLayouts.value(DriverParamDesc::PC_QUEUES_AND_GEARS).groupBox);
    const int selector =
        transmission->indexOf(w->categoryLayouts.value(DriverParamDesc::PC_SELECTOR_AND_FILTERS).groupBox);
    QVERIFY(queues >= 0 && selector == queues + 1);
    QVERIFY(w->categoryLayouts.value(DriverParamDesc::PC_ENGINE_PARAMETERS)
                .layout->indexOf(w->categoryLayouts.value(DriverParamDesc::PC_PRIMARY_INJECTION).groupBox)
            >= 0);
    QCOMPARE(w->gearboxVersionWidget->combo->count(), s.app->selectedGearbox()->generalConfData.generations.size());
    // Titles show as written: "&" doubled, so that it is no mnemonic.
    QCOMPARE(w->categoryLayouts.value(DriverParamDesc::PC_DBW_MOD).groupBox->title(),
             QStringLiteral("DBW mod / Cuts && Blips"));
}

void TstGeneralConfWindow::untouchedConfigurationSavesIdentically_data()
{
    everyParameterHasARowInItsGroup_data();
}

void TstGeneralConfWindow::untouchedConfigurationSavesIdentically()
{
    QFETCH(QString, gearbox);
    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("first.gcu"));
    const QString second = dir.filePath(QStringLiteral("second.gcu"));
    {
        Session s;
        s.select(gearbox);
        s.app->saveConfigToFile(first);
    }
    const QByteArray saved = readAll(first);
    QVERIFY(saved.size() > 4);
    Session s;
    s.app->loadConfigFromFilePath(first);
    QCOMPARE(s.app->selectedGearbox()->name, gearbox);
    s.app->saveConfigToFile(second);
    QCOMPARE(readAll(second), saved);
    QVERIFY2(watcher->seen.isEmpty(), qPrintable(watcher->seen.join(QLatin1Char('\n'))));
}

void TstGeneralConfWindow::editedConfigurationSurvivesSaveAndLoad_data()
{
    QTest::addColumn<QString>("gearbox");
    QTest::addColumn<int>("kinds"); // of the editor kinds 0 to 2, those the gearbox has
    QTest::newRow("dual clutch") << "VW DQ250" << 3;
    QTest::newRow("torque converter") << "ZF 8HP" << 3;
    QTest::newRow("Vantix, no decimal parameter") << "DAZ VANTIX" << 2;
}

void TstGeneralConfWindow::editedConfigurationSurvivesSaveAndLoad()
{
    QFETCH(QString, gearbox);
    QFETCH(int, kinds);
    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("first.gcu"));
    const QString second = dir.filePath(QStringLiteral("second.gcu"));
    QMap<QString, QString> wanted;
    QString generationText;
    {
        Session s;
        s.select(gearbox);
        GeneralConfWidget *w = s.gui()->generalConfWidget;
        ComboNumericWidget *version = w->gearboxVersionWidget->combo;
        if (version->count() > 0) {
            version->setCurrentIndex(version->count() - 1);
            generationText = version->currentText();
        }
        QVERIFY(pickOption(w->canbus1SpeedWidget->combo, 615000));
        QVERIFY(pickOption(w->canbus2SpeedWidget->combo, 1000000));
        w->deviceDescEdit->insert(QString::fromUtf8("Prüfstand & <b>"));
        const QStringList edited = editThreeParameters(w);
        QCOMPARE(edited.size(), kinds);
        for (const GeneralConfWidget::ParamDesc &row : w->paramWidgets)
            wanted.insert(row.desc->name, shown(w, row.desc->name));
        s.app->saveConfigToFile(first);
    }
    Session s;
    s.app->loadConfigFromFilePath(first);
    QCOMPARE(s.app->selectedGearbox()->name, gearbox);
    GeneralConfWidget *w = s.gui()->generalConfWidget;
    QCOMPARE(w->gearboxVersionWidget->combo->currentText(), generationText);
    QCOMPARE(w->canbus1SpeedWidget->combo->currentText(), QStringLiteral("615k"));
    QCOMPARE(w->canbus2SpeedWidget->combo->currentText(), QStringLiteral("1M"));
    QCOMPARE(w->deviceDescEdit->text(), QString::fromUtf8("Prüfstand & <b>"));
    for (auto it = wanted.constBegin(); it != wanted.constEnd(); ++it)
        QCOMPARE(shown(w, it.key()), it.value());
    s.app->saveConfigToFile(second);
    QCOMPARE(readAll(second), readAll(first));
}

void TstGeneralConfWindow::storedValuesOutsideTheEditorsSurvive()
{
    // A file whose values no editor can show: an integer beyond its limits,
    // an enum key without a label, a decimal finer than the editor's decimals.
    ConfigData config = dq250Config();
    DualClutchConfigData driver;
    QVERIFY(driver.ParseFromString(config.drivers(0).config()));
    driver.set_paramqueuesizeup(20000);
    driver.set_parammaxgear(-3);
    driver.set_cutmode(DualClutchConfigData_CutMode(77));
    driver.set_paramdifferentialratio(1537);
    config.mutable_drivers(0)->set_config(driver.SerializeAsString());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("odd.gcu"));
    const QByteArray bytes = gcuFileBytes(config);
    QVERIFY(writeAll(path, bytes));

    Session s;
    s.app->loadConfigFromFilePath(path);
    GeneralConfWidget *w = s.gui()->generalConfWidget;
    // Each editor shows what will be written, marked as outside its usual
    // range, with a tooltip that says so.
    QSpinBox *queue = editor<QSpinBox>(w, "paramqueuesizeup");
    QCOMPARE(queue->value(), 20000);
    QCOMPARE(queue->text(), QStringLiteral("20000"));
    QVERIFY(OutsideUsual::isMarked(queue));
    QVERIFY2(queue->toolTip().contains(QStringLiteral("outside the usual range")), qPrintable(queue->toolTip()));
    QSpinBox *maxGear = editor<QSpinBox>(w, "parammaxgear");
    QCOMPARE(maxGear->value(), -3);
    QVERIFY(OutsideUsual::isMarked(maxGear));
    auto *cut = editor<ComboNumericWidget>(w, "cutmode");
    QCOMPARE(cut->currentText(), QStringLiteral("77 (not in the list)"));
    QCOMPARE(cut->numericValue, 77);
    QVERIFY(OutsideUsual::isMarked(cut));
    QVERIFY2(cut->toolTip().contains(QStringLiteral("not in the list")), qPrintable(cut->toolTip()));
    // Shown with the four decimals that name each step of 1/1024.
    QCOMPARE(editor<QDoubleSpinBox>(w, "paramdifferentialratio")->text(), QStringLiteral("1.5010"));
    // A value within the limits is not marked.
    QVERIFY(!OutsideUsual::isMarked(editor<QDoubleSpinBox>(w, "paramdifferentialratio")));
    const QString saved = dir.filePath(QStringLiteral("saved.gcu"));
    s.app->saveConfigToFile(saved);
    QCOMPARE(readAll(saved), bytes);

    // The user's change is written, and the value is no longer marked.
    queue->setValue(5);
    QVERIFY(!OutsideUsual::isMarked(queue));
    QCOMPARE(queue->maximum(), 7);
    QVERIFY(pickOption(cut, cut->optionMap.firstKey()));
    QVERIFY(!OutsideUsual::isMarked(cut));
    DualClutchConfigData written;
    const ConfigData edited = s.app->encodeConfigData();
    QVERIFY(written.ParseFromString(edited.drivers(0).config()));
    QCOMPARE(int(written.paramqueuesizeup()), 5);
    QCOMPARE(int(written.cutmode()), cut->optionMap.firstKey());
    QCOMPARE(int(written.parammaxgear()), -3);
}

void TstGeneralConfWindow::decimalSettingsTakeTheTypedStep_data()
{
    QTest::addColumn<QString>("param");
    QTest::addColumn<int>("start");    // stored before
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("stored");   // after
    QTest::addColumn<QString>("shown"); // the editor's text after, or "" when the text typed stays
    QTest::addColumn<QString>("words"); // what a refusal says, or ""
    // The differential ratio in 1024ths: its editor shows four decimals,
    // which name every step (three leave 240 of 10,241 steps up to ten
    // without a text, and show 3435 and 3434 both as 3.354).
    const QString ratio = QStringLiteral("paramdifferentialratio");
    QTest::newRow("ratio: what its editor shows, typed again") << ratio << 3435 << "3.3545" << 3435 << "3.3545" << "";
    QTest::newRow("ratio: three decimals over a step they do not name")
        << ratio << 3435 << "3.354" << 3434 << "3.3535" << "";
    QTest::newRow("ratio: a step only four decimals name") << ratio << 3647 << "3.5625" << 3648 << "3.5625" << "";
    QTest::newRow("ratio: the nearest step") << ratio << 0 << "4.1" << 4198 << "4.0996" << "";
    QTest::newRow("ratio: the limit") << ratio << 0 << "1000" << 1024000 << "1000.0000" << "";
    QTest::newRow("ratio: a comma") << ratio << 3435 << "7,9" << 3435 << "" << "the decimal mark is a point";
    QTest::newRow("ratio: a thousands comma") << ratio << 3435 << "1,024" << 3435 << "" << "the decimal mark is a point";
    QTest::newRow("ratio: an exponent") << ratio << 3435 << "1e1" << 3435 << "" << "without an exponent";
    // The compression ratio in tenths: one decimal names each.
    const QString compression = QStringLiteral("paramcompressionratio");
    QTest::newRow("compression: a number") << compression << 80 << "9.5" << 95 << "9.5" << "";
    QTest::newRow("compression: what its editor shows") << compression << 95 << "9.5" << 95 << "9.5" << "";
    QTest::newRow("compression: a comma") << compression << 80 << "9,5" << 80 << "" << "the decimal mark is a point";
    QTest::newRow("compression: an exponent") << compression << 80 << "1e1" << 80 << "" << "without an exponent";
    // A whole-number setting is read by the same rule: a comma is no
    // thousands separator (not 1998 of "1,998"), an exponent no "e" to drop
    // (not 23 of "2e3").
    const QString displacement = QStringLiteral("paramenginedisplacement");
    QTest::newRow("whole: a number") << displacement << 1984 << "1998" << 1998 << "1998" << "";
    QTest::newRow("whole: the limit") << displacement << 1984 << "2147483647" << 2147483647 << "2147483647" << "";
    QTest::newRow("whole: a thousands comma") << displacement << 1984 << "1,998" << 1984 << ""
                                              << "a whole number in plain digits: no comma";
    QTest::newRow("whole: a decimal comma") << displacement << 1984 << "7,9" << 1984 << ""
                                            << "a whole number in plain digits: no comma";
    QTest::newRow("whole: an exponent") << displacement << 1984 << "2e3" << 1984 << "" << "without an exponent";
    QTest::newRow("whole: decimals") << displacement << 1984 << "1998.5" << 1984 << "" << "whole numbers only";
}

// A decimal or whole-number general setting typed by keys and Return in the real window:
// stored as the step it names, judged against what its editor showed; a
// text that is no number in the shown form is refused with words, and
// nothing is stored.
void TstGeneralConfWindow::decimalSettingsTakeTheTypedStep()
{
    QFETCH(QString, param);
    QFETCH(int, start);
    QFETCH(QString, typed);
    QFETCH(int, stored);
    QFETCH(QString, shown);
    QFETCH(QString, words);
    Session s;
    s.select(QStringLiteral("VW DQ250"));
    GeneralConfWidget *w = s.gui()->generalConfWidget;
    GeneralConfData *model = w->model();
    const int index = model->indexOfParam(param);
    QVERIFY(index >= 0);
    const GeneralConfWidget::ParamDesc *row = w->paramRow(param);
    QVERIFY(row);
    const bool decimal = row->desc->editorKind == DriverParamDesc::EDITOR_DOUBLE;
    QVERIFY(model->setShownValue(index, decimal ? QVariant(start / row->desc->multiplier) : QVariant(start)));
    QCOMPARE(model->storedValue(index).toInt(), start);
    auto *box = editor<QAbstractSpinBox>(w, param.toLatin1().constData());
    QVERIFY(box);
    box->setFocus();
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(box, typed);
    QCOMPARE(box->text(), typed);
    QTest::keyClick(box, Qt::Key_Return);
    QCOMPARE(model->storedValue(index).toInt(), stored);
    if (words.isEmpty()) {
        QCOMPARE(box->text(), shown);
    } else {
        // Kept in sight to be mended, marked with the words.
        QCOMPARE(box->text(), typed);
        QVERIFY2(box->toolTip().contains(words), qPrintable(box->toolTip()));
    }
    // What goes to a file and the GCU.
    const ConfigData config = s.app->encodeConfigData();
    DualClutchConfigData driver;
    QVERIFY(driver.ParseFromString(config.drivers(0).config()));
    QCOMPARE(HF::readFromField(&driver, param).toInt(), stored);
}

void TstGeneralConfWindow::settingsStoreWhatTheyShowWhenLeft_data()
{
    QTest::addColumn<QString>("target");   // a setting's field, or "device|label" of a CAN device's parameter
    QTest::addColumn<int>("start");        // stored before (settings only)
    QTest::addColumn<QStringList>("keys"); // text typed, "<BS>", "<Up>", "<Return>", "<Tab>", "<click>"
    QTest::addColumn<int>("stored");       // after; Kept for the value before
    QTest::addColumn<QString>("shown");    // the editor's text after; "" for the text it showed before
    QTest::addColumn<bool>("marked");      // a refusal's words in its tip after
    const int Kept = INT_MIN;
    const QString ratio = QStringLiteral("paramdifferentialratio");
    const QString compression = QStringLiteral("paramcompressionratio");
    const QString displacement = QStringLiteral("paramenginedisplacement");
    const QString keyCount = QStringLiteral("Blink marine|Key count:");
    const QString baseId = QStringLiteral("Blink marine|Base id:");
    const QString backlight = QStringLiteral("BMW G shifter|Backlight frame intensity");
    struct Target {
        QString name;
        int start;
    };
    const QList<Target> targets{{ratio, 3435}, {compression, 95}, {displacement, 1984},
                                {keyCount, 0},  {baseId, 0},       {backlight, 0}};
    // Emptied, or left at a sign (at "0x" in a hexadecimal box, where a sign
    // is refused), and confirmed every way: nothing stored, the stored value
    // shown again once the box is left.
    for (const Target &t : targets)
        for (const char *way : {"<Return>", "<Tab>", "<click>"}) {
            QTest::addRow("%s: emptied, %s", qPrintable(t.name), way)
                << t.name << t.start << QStringList{QStringLiteral("5"), QStringLiteral("<BS>"), QString::fromLatin1(way)}
                << Kept << QString() << false;
            const QString unfinished = t.name == baseId ? QStringLiteral("0x") : QStringLiteral("-");
            QTest::addRow("%s: %s alone, %s", qPrintable(t.name), qPrintable(unfinished), way)
                << t.name << t.start << QStringList{unfinished, QString::fromLatin1(way)} << Kept << QString() << false;
        }
    // A refused text Qt puts back the stored value over when the box is
    // left: the mark and its words go with the text.
    for (const Target &t : targets)
        for (const char *way : {"<Tab>", "<click>"})
            QTest::addRow("%s: a comma, then %s", qPrintable(t.name), way)
                << t.name << t.start << QStringList{QStringLiteral("9,7"), QString::fromLatin1(way)} << Kept << QString()
                << false;
    // The Up arrow over a refused text steps from the stored value, never
    // from a number read on the way: the mark goes with the text.
    QTest::newRow("compression: a comma, then Up") << compression << 95
                                                   << QStringList{QStringLiteral("9,7"), QStringLiteral("<Up>")} << 105
                                                   << QStringLiteral("10.5") << false;
    QTest::newRow("key count: a comma, then Up") << keyCount << 0
                                                 << QStringList{QStringLiteral("9,7"), QStringLiteral("<Up>")} << 1
                                                 << QStringLiteral("1") << false;
    // Past the limits, typed: refused in words, kept in sight; not cut.
    QTest::newRow("ratio: past its limit") << ratio << 3435
                                           << QStringList{QStringLiteral("1000.0001"), QStringLiteral("<Return>")}
                                           << Kept << QStringLiteral("1000.0001") << true;
    QTest::newRow("ratio: below its limit") << ratio << 3435
                                            << QStringList{QStringLiteral("-0.0001"), QStringLiteral("<Return>")}
                                            << Kept << QStringLiteral("-0.0001") << true;
    QTest::newRow("displacement: past the int range") << displacement << 1984
                                                       << QStringList{QStringLiteral("2147483648"),
                                                                      QStringLiteral("<Return>")}
                                                       << Kept << QStringLiteral("2147483648") << true;
    QTest::newRow("key count: past its limit") << keyCount << 0
                                               << QStringList{QStringLiteral("15001"), QStringLiteral("<Return>")}
                                               << Kept << QStringLiteral("15001") << true;
    QTest::newRow("base id: past its limit") << baseId << 0
                                             << QStringList{QStringLiteral("80000000"), QStringLiteral("<Return>")}
                                             << Kept << QStringLiteral("0x80000000") << true;
    QTest::newRow("backlight: past its limit") << backlight << 0
                                               << QStringList{QStringLiteral("101"), QStringLiteral("<Return>")}
                                               << Kept << QStringLiteral("101") << true;
}

// A general setting's or a CAN device parameter's box, typed by keys in
// the shown window: what is stored is what the box shows when the user is
// done; an emptied box stores nothing, whether left by Return, Tab or a
// click elsewhere; a refusal's mark and words last exactly as long as the
// refused text is in the box; a number past the limits is refused, not
// cut. Judged by the stored value and what goes to a file and the GCU.
void TstGeneralConfWindow::settingsStoreWhatTheyShowWhenLeft()
{
    QFETCH(QString, target);
    QFETCH(int, start);
    QFETCH(QStringList, keys);
    QFETCH(int, stored);
    QFETCH(QString, shown);
    QFETCH(bool, marked);
    Session s;
    GeneralConfWidget *w = shownDq250Settings(s);
    QVERIFY(w);
    GUI *gui = s.gui();
    QAbstractSpinBox *box = nullptr;
    std::function<qint64()> storedNow;
    std::function<qint64()> written;
    const QStringList device = target.split(QLatin1Char('|'));
    if (device.size() == 2) {
        PresetCategoryConf *conf = nullptr;
        PresetCategory_e category = PRESET_SHIFTER;
        const auto &categories = s.app->presetDataObject()->categories;
        for (auto it = categories.constBegin(); it != categories.constEnd(); ++it) {
            const int key = it.value()->getOptionMap().key(device.at(0), -1);
            PresetCategoryWidget *cw = w->presetCategoryWidgets.value(it.key());
            if (key < 0 || !cw)
                continue;
            QVERIFY(pickOption(cw->presetCombo, key));
            QVERIFY(pickOption(cw->canbusCombo, 1));
            conf = it.value();
            category = it.key();
        }
        QVERIFY2(conf && conf->chosenDevice(), qPrintable(target));
        QString field;
        for (const CanEntityParameterDesc *d : conf->chosenDevice()->getCanEntityParams())
            if (d->label == device.at(1))
                field = d->name;
        PresetParamWidget *p = presetEditor(w, category, device.at(1));
        QVERIFY2(p && !field.isEmpty(), qPrintable(target));
        box = qobject_cast<QAbstractSpinBox *>(p->editor());
        storedNow = [conf, field] { return conf->paramSelections.value(field).toLongLong(); };
        // What a save writes: the bus records of the image.
        written = [&s] { return qint64(qHash(canbusOf(s.image()))); };
    } else {
        GeneralConfData *model = w->model();
        const int index = model->indexOfParam(target);
        QVERIFY(index >= 0);
        const GeneralConfWidget::ParamDesc *row = w->paramRow(target);
        QVERIFY(row);
        const bool decimal = row->desc->editorKind == DriverParamDesc::EDITOR_DOUBLE;
        QVERIFY(model->setShownValue(index, decimal ? QVariant(start / row->desc->multiplier) : QVariant(start)));
        box = qobject_cast<QAbstractSpinBox *>(row->widget);
        storedNow = [model, index] { return model->storedValue(index).toLongLong(); };
        written = [&s, target] {
            const ConfigData config = s.app->encodeConfigData();
            DualClutchConfigData driver;
            driver.ParseFromString(config.drivers(0).config());
            return HF::readFromField(&driver, target).toLongLong();
        };
    }
    QVERIFY2(box, qPrintable(target));
    const qint64 before = storedNow();
    const qint64 writtenBefore = written();
    const QString shownBefore = box->text();
    qobject_cast<QScrollArea *>(gui->generalConfWidgetScroll)->ensureWidgetVisible(box);
    box->setFocus();
    QVERIFY(QTest::qWaitFor([box] { return box->hasFocus(); }, WaitBound::ms()));
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    pressKeys(box, keys, [w](const QString &) {
        QTest::mouseClick(w->deviceDescEdit, Qt::LeftButton);
        return true;
    });
    if (keys.last() == QLatin1String("<Tab>") || keys.last() == QLatin1String("<click>"))
        QVERIFY2(QTest::qWaitFor([box] { return !box->hasFocus(); }, WaitBound::ms()), "the box kept the focus");
    QCOMPARE(box->text(), shown.isEmpty() ? shownBefore : shown);
    QCOMPARE(box->toolTip().contains(QStringLiteral("is not taken")), marked);
    QCOMPARE(box->styleSheet().contains(QStringLiteral("#ffb0a8")), marked);
    QCOMPARE(storedNow(), stored == INT_MIN ? before : qint64(stored));
    if (stored == INT_MIN)
        QCOMPARE(written(), writtenBefore);
}

// Every decimal parameter of the catalogue, in the editor the window gives
// it: each stored step between its limits shows a text no neighbour has,
// which reads back to that step.
void TstGeneralConfWindow::everyDecimalSettingStepHasATextOfItsOwn()
{
    QVector<GearboxDescriptor *> catalogue = buildGearboxCatalogue();
    // The descriptions are the catalogue's: it goes after the window.
    const auto release = qScopeGuard([&catalogue] { qDeleteAll(catalogue); });
    QList<DriverParamDesc *> descs;
    QSet<QString> scales;
    for (const GearboxDescriptor *g : qAsConst(catalogue)) {
        for (DriverParamDesc *d : g->driverIoData.paramDescs) {
            if (d->editorKind != DriverParamDesc::EDITOR_DOUBLE)
                continue;
            const limits_d l = d->limits.value<limits_d>();
            const QString scale =
                QStringLiteral("%1 x%2 %3..%4 %5").arg(d->name).arg(d->multiplier).arg(l.min).arg(l.max).arg(d->decimals);
            if (!scales.contains(scale)) {
                scales.insert(scale);
                descs << d;
            }
        }
    }
    QVERIFY2(descs.size() >= 2, qPrintable(QStringList(scales.values()).join(QLatin1String(", "))));
    IoFixture io;
    io.loadEmpty();
    GeneralConfData model(io.gearbox->generalConfData, descs, DualClutchConfigData::descriptor(), io.container.get());
    IoData ioData(io.app->ioDictionary, io.container.get());
    GeneralConfWidget w(nullptr, &ioData, io.container.get(), io.gui->ioGuiDictionary, nullptr,
                        io.gearbox->generalConfData, descs, &model);
    QCOMPARE(w.paramWidgets.size(), descs.size());
    for (const GeneralConfWidget::ParamDesc &row : qAsConst(w.paramWidgets)) {
        auto *box = qobject_cast<QDoubleSpinBox *>(row.widget);
        QVERIFY(box);
        const double multiplier = row.desc->multiplier;
        const limits_d l = row.desc->limits.value<limits_d>();
        const int decimals = box->decimals();
        const int first = int(std::ceil(l.min * multiplier - 1e-9));
        const int last = int(std::floor(l.max * multiplier + 1e-9));
        QString previous;
        for (int raw = first; raw <= last; ++raw) {
            const QString text = QString::number(raw / multiplier, 'f', decimals);
            if (text == previous)
                QFAIL(qPrintable(QStringLiteral("%1: steps %2 and %3 both show \"%4\"")
                                     .arg(row.desc->name).arg(raw - 1).arg(raw).arg(text)));
            const double back = text.toDouble() * multiplier;
            if (std::abs(back - raw) >= 0.5)
                QFAIL(qPrintable(QStringLiteral("%1: \"%2\" of step %3 reads back as %4")
                                     .arg(row.desc->name, text).arg(raw).arg(back)));
            previous = text;
        }
        // The editor shows a stored step as that text.
        for (int raw = first; raw <= last; raw += std::max(1, (last - first) / 97)) {
            QVERIFY(model.setShownValue(row.modelIndex, raw / multiplier));
            QCOMPARE(box->text(), QString::number(raw / multiplier, 'f', decimals));
        }
    }
}

void TstGeneralConfWindow::presetValuesOutsideTheEditorsShowAsStored()
{
    // A shifter key count above the editor's 15000 and a dashboard mode key
    // without a label, as another tool may have written them.
    const QString path = home.filePath(QStringLiteral("odd-presets.gcu"));
    {
        Session a;
        a.select(QStringLiteral("VW DQ250"));
        PresetData *p = a.app->presetDataObject();
        PresetCategoryConf *shifter = p->categories.value(PRESET_SHIFTER);
        PresetCategoryConf *dash = p->categories.value(PRESET_DASHBOARD);
        shifter->setPreset(shifter->getOptionMap().key(QStringLiteral("Blink marine"), 0));
        dash->setPreset(dash->getOptionMap().key(QStringLiteral("Vag"), 0));
        shifter->setCanbus(1);
        dash->setCanbus(2);
        QVERIFY(shifter->chosenDevice() && dash->chosenDevice());
        shifter->paramSelections.insert(QStringLiteral("buttoncount"), 20000);
        dash->paramSelections.insert(QStringLiteral("dashmode"), 99);
        a.app->saveConfigToFile(path);
    }
    Session b;
    b.app->loadConfigFromFilePath(path);
    GeneralConfWidget *w = b.gui()->generalConfWidget;
    PresetParamWidget *keys = presetEditor(w, PRESET_SHIFTER, QStringLiteral("Key count:"));
    PresetParamWidget *mode = presetEditor(w, PRESET_DASHBOARD, QStringLiteral("Mode"));
    QVERIFY(keys && mode);
    QCOMPARE(presetShown(keys), QStringLiteral("20000"));
    QVERIFY(OutsideUsual::isMarked(keys->editor()));
    QVERIFY(keys->editor()->toolTip().contains(QStringLiteral("outside the usual range")));
    QCOMPARE(presetShown(mode), QStringLiteral("99 (not in the list)"));
    QVERIFY(OutsideUsual::isMarked(mode->editor()));
    const QString again = home.filePath(QStringLiteral("odd-presets-again.gcu"));
    b.app->saveConfigToFile(again);
    QCOMPARE(readAll(again), readAll(path));

    // Picked again by the user, the shown key is what is stored; another
    // choice or value is written and no longer marked.
    auto *modeCombo = qobject_cast<QComboBox *>(mode->editor());
    PresetCategoryConf *dash = b.app->presetDataObject()->categories.value(PRESET_DASHBOARD);
    modeCombo->setCurrentIndex(0);
    QVERIFY(!OutsideUsual::isMarked(modeCombo));
    QCOMPARE(dash->paramSelections.value(QStringLiteral("dashmode")).toInt(),
             dash->chosenDevice()->getCanEntityParams().first()->options.firstKey());
    modeCombo->setCurrentIndex(modeCombo->findText(QStringLiteral("99 (not in the list)")));
    QCOMPARE(dash->paramSelections.value(QStringLiteral("dashmode")).toInt(), 99);
    auto *keySpin = qobject_cast<QSpinBox *>(keys->editor());
    keySpin->setValue(12);
    QVERIFY(!OutsideUsual::isMarked(keySpin));
    QCOMPARE(b.app->presetDataObject()->categories.value(PRESET_SHIFTER)->paramSelections.value(
                 QStringLiteral("buttoncount")).toInt(),
             12);
}

void TstGeneralConfWindow::newPresetCategoryShowsNoBusUntilOneIsChosen()
{
    Session s;
    s.select(QStringLiteral("VW DQ500"));
    GeneralConfWidget *w = s.gui()->generalConfWidget;
    PresetData *p = s.app->presetDataObject();
    for (PresetCategoryWidget *cw : w->presetCategoryWidgets) {
        QCOMPARE(cw->canbusCombo->currentIndex(), -1);
        QCOMPARE(cw->canbusCombo->currentText(), QString());
    }
    // A device picked without a bus leaves the bus box empty; the model
    // keeps its default bus.
    PresetCategoryWidget *ecu = w->presetCategoryWidgets.value(PRESET_ECU);
    QVERIFY(pickOption(ecu->presetCombo, 1));
    QCOMPARE(ecu->canbusCombo->currentIndex(), -1);
    QCOMPARE(p->categories.value(PRESET_ECU)->canbus, 1);
    // The user's pick shows, and so does a loaded configuration's bus.
    QVERIFY(pickOption(ecu->canbusCombo, 2));
    QCOMPARE(ecu->canbusCombo->currentText(), QStringLiteral("Bus 2"));
    const QString path = home.filePath(QStringLiteral("ecu-on-bus-2.gcu"));
    s.app->saveConfigToFile(path);
    s.app->loadConfigFromFilePath(path);
    w = s.gui()->generalConfWidget;
    QCOMPARE(w->presetCategoryWidgets.value(PRESET_ECU)->canbusCombo->currentText(), QStringLiteral("Bus 2"));
    QCOMPARE(w->presetCategoryWidgets.value(PRESET_SHIFTER)->canbusCombo->currentIndex(), -1);
}

void TstGeneralConfWindow::unsignedSettingsShowAsStored_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<qint64>("stored");
    QTest::addColumn<QString>("key"); // "<Up>", "<Down>", "<PgUp>", "<PgDown>", "<wheel>", "<wheel down>"
    QTest::addColumn<qint64>("after");
    // Both fields are unsigned; their limit is 2147483647.
    const QString pressure = QStringLiteral("priinjectornominalpressure");
    const QString size = QStringLiteral("secinjectorsize");
    const qint64 Limit = 2147483647;
    // Stored beyond the limit: a step either way goes to the limit, never
    // further out (2999999999 is no number typing takes).
    QTest::newRow("reference pressure 3000000000, Down") << pressure << qint64(3000000000) << "<Down>" << Limit;
    QTest::newRow("reference pressure 3000000000, Up") << pressure << qint64(3000000000) << "<Up>" << Limit;
    QTest::newRow("reference pressure 3000000000, PageDown") << pressure << qint64(3000000000) << "<PgDown>"
                                                             << Limit;
    QTest::newRow("reference pressure 3000000000, PageUp") << pressure << qint64(3000000000) << "<PgUp>" << Limit;
    QTest::newRow("reference pressure 3000000000, wheel down") << pressure << qint64(3000000000) << "<wheel down>"
                                                               << Limit;
    QTest::newRow("reference pressure 3000000000, wheel up") << pressure << qint64(3000000000) << "<wheel>"
                                                             << Limit;
    QTest::newRow("injector size 4294967295, Down") << size << qint64(4294967295) << "<Down>" << Limit;
    QTest::newRow("injector size 4294967295, PageUp") << size << qint64(4294967295) << "<PgUp>" << Limit;
    // Within the limits, a step stops at them.
    QTest::newRow("injector size 2147483640, PageUp") << size << qint64(2147483640) << "<PgUp>" << Limit;
    QTest::newRow("injector size 2147483647, wheel up") << size << Limit << "<wheel>" << Limit;
    QTest::newRow("injector size 2147483647, Down") << size << Limit << "<Down>" << qint64(2147483646);
    QTest::newRow("injector size 5, PageDown") << size << qint64(5) << "<PgDown>" << qint64(0);
    QTest::newRow("injector size 0, wheel down") << size << qint64(0) << "<wheel down>" << qint64(0);
}

// An unsigned driver parameter beyond the int, as a file holds it, is shown
// as stored, in the box and in its tip; a step from it goes to the limit,
// and a step within the limits stops at them; what goes to a file and the
// GCU is what the box shows.
void TstGeneralConfWindow::unsignedSettingsShowAsStored()
{
    QFETCH(QString, field);
    QFETCH(qint64, stored);
    QFETCH(QString, key);
    QFETCH(qint64, after);
    Session s;
    GeneralConfWidget *w = shownDq250Settings(s);
    QVERIFY(w);
    DualClutchConfigData file;
    const google::protobuf::FieldDescriptor *unsignedField =
        file.GetDescriptor()->FindFieldByLowercaseName(field.toStdString());
    QVERIFY(unsignedField);
    file.GetReflection()->SetUInt32(&file, unsignedField, quint32(stored));
    w->model()->decodeParams(&file);
    const GeneralConfWidget::ParamDesc *row = w->paramRow(field);
    QVERIFY(row);
    auto *box = qobject_cast<QAbstractSpinBox *>(row->widget);
    QVERIFY(box);
    const QString storedText = QString::number(stored);
    QTRY_COMPARE(box->text(), storedText);
    if (stored > 2147483647)
        QVERIFY2(box->toolTip().contains(QStringLiteral("The stored value %1 ").arg(storedText)),
                 qPrintable(box->toolTip()));
    const auto written = [&s, field] {
        const ConfigData config = s.app->encodeConfigData();
        DualClutchConfigData driver;
        driver.ParseFromString(config.drivers(0).config());
        return qint64(driver.GetReflection()->GetUInt32(driver, driver.GetDescriptor()->FindFieldByLowercaseName(
            field.toStdString())));
    };
    QCOMPARE(written(), stored);
    qobject_cast<QScrollArea *>(s.gui()->generalConfWidgetScroll)->ensureWidgetVisible(box);
    box->setFocus();
    QVERIFY(QTest::qWaitFor([box] { return box->hasFocus(); }, WaitBound::ms()));
    QVERIFY(pressKeys(box, {key}));
    QCOMPARE(box->text(), QString::number(after));
    QTest::mouseClick(w->deviceDescEdit, Qt::LeftButton);
    QVERIFY2(QTest::qWaitFor([box] { return !box->hasFocus(); }, WaitBound::ms()), "the box kept the focus");
    QCOMPARE(box->text(), QString::number(after));
    QCOMPARE(w->model()->storedValue(w->model()->indexOfParam(field)).toLongLong(), after);
    QCOMPARE(written(), after);
}

void TstGeneralConfWindow::decimalSettingsStoredBeyondTheirLimits_data()
{
    QTest::addColumn<int>("stored");       // in the file, in tenths
    // "<Up>", "<Down>", "<PgUp>", "<PgDown>", "<wheel>", "<wheel down>",
    // "<Return>", "<click>" (elsewhere in the window), or text typed
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("shown"); // the box's text after
    QTest::addColumn<int>("saved");        // in the file saved after
    QTest::addColumn<bool>("refused");     // a refusal's words in the box's tip
    // The compression ratio, in tenths, between 0.0 and 1000.0.
    const QStringList steps{QStringLiteral("<Down>"), QStringLiteral("<Up>"), QStringLiteral("<PgDown>"),
                            QStringLiteral("<PgUp>"), QStringLiteral("<wheel down>"), QStringLiteral("<wheel>")};
    // Stored beyond a limit: a step either way goes to that limit, never
    // further out (1199.9 and -0.4 are no numbers typing takes).
    for (const QString &key : steps) {
        QTest::addRow("1200.0, %s", qPrintable(key)) << 12000 << QStringList{key, QStringLiteral("<click>")} << "1000.0" << 10000 << false;
        QTest::addRow("-0.5, %s", qPrintable(key)) << -5 << QStringList{key, QStringLiteral("<click>")} << "0.0" << 0 << false;
    }
    // A number typed within the limits steps within them, though the box
    // holds a stored value beyond.
    QTest::newRow("1200.0, 999.5 typed, PageUp") << 12000 << QStringList{QStringLiteral("999.5"), QStringLiteral("<PgUp>"),
                                                                         QStringLiteral("<click>")}
                                                 << "1000.0" << 10000 << false;
    QTest::newRow("-0.5, 0.3 typed, PageDown") << -5 << QStringList{QStringLiteral("0.3"), QStringLiteral("<PgDown>"),
                                                                       QStringLiteral("<click>")}
                                               << "0.0" << 0 << false;
    // Within the limits, a step stops at them.
    QTest::newRow("999.5, PageUp") << 9995 << QStringList{QStringLiteral("<PgUp>"), QStringLiteral("<click>")} << "1000.0" << 10000 << false;
    QTest::newRow("1000.0, wheel up") << 10000 << QStringList{QStringLiteral("<wheel>"), QStringLiteral("<click>")} << "1000.0" << 10000 << false;
    QTest::newRow("1000.0, Down") << 10000 << QStringList{QStringLiteral("<Down>"), QStringLiteral("<click>")} << "999.0" << 9990 << false;
    QTest::newRow("0.3, PageDown") << 3 << QStringList{QStringLiteral("<PgDown>"), QStringLiteral("<click>")} << "0.0" << 0 << false;
    // Typing is judged by the limits, not by the stored value: a number
    // between the limit and it is refused, and nothing is stored.
    QTest::newRow("1200.0, 1100 typed") << 12000 << QStringList{QStringLiteral("1100"), QStringLiteral("<Return>")}
                                        << "1100" << 12000 << true;
    QTest::newRow("-0.5, -0.2 typed") << -5 << QStringList{QStringLiteral("-0.2"), QStringLiteral("<Return>")}
                                      << "-0.2" << -5 << true;
    // Untouched, it stays as stored.
    QTest::newRow("1200.0, untouched") << 12000 << QStringList{QStringLiteral("<click>")} << "1200.0" << 12000 << false;
}

// A decimal general setting a .gcu holds beyond its limits, opened in the
// real window, shown as stored and marked; stepped by every step key and
// the wheel and left by a click elsewhere, or typed over, then saved. A
// step from it goes to the limit, a step within the limits stops at them,
// and a number typing refuses is never what a step leaves; what the file
// holds is what the box shows.
void TstGeneralConfWindow::decimalSettingsStoredBeyondTheirLimits()
{
    QFETCH(int, stored);
    QFETCH(QStringList, keys);
    QFETCH(QString, shown);
    QFETCH(int, saved);
    QFETCH(bool, refused);
    ConfigData config = dq250Config();
    DualClutchConfigData driver;
    QVERIFY(driver.ParseFromString(config.drivers(0).config()));
    driver.set_paramcompressionratio(stored);
    config.mutable_drivers(0)->set_config(driver.SerializeAsString());
    const QByteArray bytes = gcuFileBytes(config);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("beyond.gcu"));
    QVERIFY(writeAll(path, bytes));

    Session s;
    s.app->loadConfigFromFilePath(path);
    s.gui()->show();
    QVERIFY(GeneralSettingsWindow::showActive(s.gui()));
    GeneralConfWidget *w = s.gui()->generalConfWidget;
    auto *box = editor<QDoubleSpinBox>(w, "paramcompressionratio");
    QVERIFY(box);
    const QString storedText = QString::number(stored / 10.0, 'f', 1);
    QTRY_COMPARE(box->text(), storedText);
    const bool beyond = stored < 0 || stored > 10000;
    QCOMPARE(box->toolTip().contains(QStringLiteral("The stored value %1 is outside the usual range 0.0 to 1000.0")
                                         .arg(storedText)),
             beyond);
    qobject_cast<QScrollArea *>(s.gui()->generalConfWidgetScroll)->ensureWidgetVisible(box);
    box->setFocus();
    QVERIFY(QTest::qWaitFor([box] { return box->hasFocus(); }, WaitBound::ms()));
    if (!keys.isEmpty() && !keys.first().startsWith(QLatin1Char('<')))
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QVERIFY(pressKeys(box, keys, [w](const QString &) {
        QTest::mouseClick(w->deviceDescEdit, Qt::LeftButton);
        return true;
    }));
    if (keys.last() == QLatin1String("<click>"))
        QVERIFY2(QTest::qWaitFor([box] { return !box->hasFocus(); }, WaitBound::ms()), "the box kept the focus");
    QCOMPARE(box->text(), shown);
    QCOMPARE(box->toolTip().contains(QStringLiteral("is not taken: this value lies between 0.0 and 1000.0")),
             refused);
    // The mark of a value beyond the limits lasts while it is in the box.
    QCOMPARE(OutsideUsual::isMarked(box), saved == stored && beyond);
    const QString savedPath = dir.filePath(QStringLiteral("saved.gcu"));
    s.app->saveConfigToFile(savedPath);
    const QByteArray file = readAll(savedPath);
    ConfigData read;
    QVERIFY(file.size() > 4 && read.ParseFromArray(file.constData() + 4, file.size() - 4));
    DualClutchConfigData written;
    QVERIFY(written.ParseFromString(read.drivers(0).config()));
    QCOMPARE(int(written.paramcompressionratio()), saved);
}

void TstGeneralConfWindow::sentToTheGcuAndDownloadedIntoAFreshSession()
{
    SimulatedGcu sim;
    QString error;
    QVERIFY2(publishSimulatedGcu(sim, &error), qPrintable(error));
    QMap<QString, QString> wanted;
    QStringList edited;
    QString generationText;
    QMap<PresetCategory_e, QString> presetsShown;
    QByteArray sent;
    {
        Session a;
        watcher->choice = QStringLiteral("ZF 8HP");
        a.app->selectGearbox();
        QCOMPARE(a.app->selectedGearbox()->name, QStringLiteral("ZF 8HP"));
        a.gui()->generalSettingsAction->trigger();
        GeneralConfWidget *w = a.gui()->generalConfWidget;
        QTRY_VERIFY(w->isVisible());
        ComboNumericWidget *version = w->gearboxVersionWidget->combo;
        QVERIFY(version->count() >= 1);
        version->setCurrentIndex(version->count() - 1);
        generationText = version->currentText();
        QVERIFY(pickOption(w->canbus1SpeedWidget->combo, 615000));
        edited = editThreeParameters(w);
        QCOMPARE(edited.size(), 3);
        for (const QString &name : qAsConst(edited))
            wanted.insert(name, shown(w, name));
        presetsShown = choosePresetsInWindow(w);
        QVERIFY(!presetsShown.isEmpty());
        a.gui()->generalConfWidgetScroll->close();

        QVERIFY(connectLink(a.app));
        StatusMessages told(a.gui()->statusBar());
        a.gui()->sendAction->trigger();
        QVERIFY(QTest::qWaitFor([&] { return !a.gui()->sendProcedureRunning(); }, WaitBound::ms(60000)));
        QVERIFY2(told.contains(QStringLiteral("Configuration upload successful!")), qPrintable(told.shown.join('|')));
        sent = sim.segment(0);
        ConfigData onGcu;
        QVERIFY(onGcu.ParseFromArray(sent.constData() + 4, sent.size() - 4));
        QCOMPARE(onGcu.canbus(0).baudrate(), 615000u);
        QCOMPARE(onGcu.canbus(1).baudrate(), 500000u);
    }
    resetLinkState();

    Session b;
    b.select(QStringLiteral("VW DQ250"));
    QVERIFY(connectLink(b.app));
    StatusMessages told(b.gui()->statusBar());
    b.gui()->downloadAction->trigger();
    QVERIFY(QTest::qWaitFor([&] { return b.app->selectedGearbox()->name == QLatin1String("ZF 8HP"); }, WaitBound::ms(30000)));
    QTRY_VERIFY_WITH_TIMEOUT(told.contains(QStringLiteral("Configuration download successful!")), 30000);
    GeneralConfWidget *w = b.gui()->generalConfWidget;
    QCOMPARE(w->gearboxVersionWidget->combo->currentText(), generationText);
    QCOMPARE(w->canbus1SpeedWidget->combo->currentText(), QStringLiteral("615k"));
    QCOMPARE(w->canbus2SpeedWidget->combo->currentText(), QStringLiteral("500k"));
    for (const QString &name : qAsConst(edited))
        QCOMPARE(shown(w, name), wanted.value(name));
    for (const PresetChoice &c : presetChoices()) {
        PresetCategoryWidget *cw = w->presetCategoryWidgets.value(c.category);
        QCOMPARE(cw->presetCombo->currentText(), c.device);
        QCOMPARE(cw->canbusCombo->numericValue, c.bus);
        if (!c.param.isEmpty())
            QCOMPARE(presetShown(presetEditor(w, c.category, c.param)), presetsShown.value(c.category));
    }
    // Connected again after the download: the image carries the GCU's serial number as sent.
    QVERIFY(QTest::qWaitFor([&] { return b.app->link()->linkState() == 2 && AppManager::st.gcuConnected; }, WaitBound::ms(30000)));
    QCOMPARE(b.image(), sent);
    withdrawSimulatedGcu();
}

void TstGeneralConfWindow::presetsChosenInTheWindowMakeTheModelsRecords()
{
    // The same choices made on the preset model directly: the reference.
    QByteArray reference;
    {
        Session m;
        m.select(QStringLiteral("VW DQ500"));
        PresetData *p = m.app->presetDataObject();
        for (const PresetChoice &c : presetChoices()) {
            PresetCategoryConf *conf = p->categories.value(c.category);
            conf->setPreset(conf->getOptionMap().key(c.device, 0));
            conf->setCanbus(c.bus);
            if (c.category == PRESET_DASHBOARD)
                conf->saveParamSelection(int(Qt::Checked), c.param);
            else if (!c.param.isEmpty())
                conf->saveParamSelection(c.value, c.param);
        }
        reference = m.image();
    }

    Session s;
    s.select(QStringLiteral("VW DQ500"));
    GeneralConfWidget *w = s.gui()->generalConfWidget;
    PresetData *p = s.app->presetDataObject();
    const int iosBefore = s.app->ioContainerObject()->ios.size();
    for (PresetCategoryWidget *cw : w->presetCategoryWidgets) {
        QCOMPARE(cw->presetCombo->currentText(), QStringLiteral("[None]"));
        // No bus until the user picks one.
        QCOMPARE(cw->canbusCombo->currentIndex(), -1);
    }
    QVERIFY(!choosePresetsInWindow(w).isEmpty());
    for (const PresetChoice &c : presetChoices()) {
        PresetCategoryConf *conf = p->categories.value(c.category);
        QVERIFY(conf->chosenDevice());
        QCOMPARE(conf->chosenDevice()->name, c.device);
        QCOMPARE(conf->canbus, c.bus);
        QStringList labels, editors;
        for (const CanEntityParameterDesc *param : conf->chosenDevice()->getCanEntityParams())
            labels << param->label;
        for (PresetParamWidget *e : w->presetParamWidgets.value(c.category))
            editors << e->label->text();
        QCOMPARE(editors, labels);
    }
    QVERIFY(s.app->ioContainerObject()->ios.size() > iosBefore);
    QCOMPARE(canbusOf(s.image()), canbusOf(reference));

    // Back to "[None]": the device's editors and CAN objects go.
    PresetCategoryWidget *shifter = w->presetCategoryWidgets.value(PRESET_SHIFTER);
    QVERIFY(pickOption(shifter->presetCombo, 0));
    QVERIFY(w->presetParamWidgets.value(PRESET_SHIFTER).isEmpty());
    QVERIFY(p->categories.value(PRESET_SHIFTER)->canObjectInputs.isEmpty());
    QVERIFY(p->categories.value(PRESET_SHIFTER)->canObjectOutputs.isEmpty());
}

void TstGeneralConfWindow::presetEditorsShowSavedValuesWithoutEditingThem()
{
    const QString path = home.filePath(QStringLiteral("presets.gcu"));
    QMap<PresetCategory_e, QString> wanted;
    {
        Session a;
        a.select(QStringLiteral("VW DQ500"));
        wanted = choosePresetsInWindow(a.gui()->generalConfWidget);
        QVERIFY(!wanted.isEmpty());
        // A stored value no editor would give: a percentage that is not a
        // whole percent.
        PresetData *p = a.app->presetDataObject();
        p->categories.value(PRESET_SHIFTER)->paramSelections.insert(QStringLiteral("parambacklightintensity"), 500);
        wanted[PRESET_SHIFTER] = QStringLiteral("49");
        a.app->saveConfigToFile(path);
    }
    Session b;
    b.select(QStringLiteral("VW DQ500"));
    b.app->loadConfigFromFilePath(path);
    GeneralConfWidget *w = b.gui()->generalConfWidget;
    PresetData *p = b.app->presetDataObject();
    for (const PresetChoice &c : presetChoices()) {
        PresetCategoryWidget *cw = w->presetCategoryWidgets.value(c.category);
        QCOMPARE(cw->presetCombo->currentText(), c.device);
        QCOMPARE(cw->canbusCombo->numericValue, c.bus);
        // One editor per parameter, however often the parameters were reported.
        QCOMPARE(w->presetParamWidgets.value(c.category).size(),
                 p->categories.value(c.category)->chosenDevice()->getCanEntityParams().size());
        if (!c.param.isEmpty())
            QCOMPARE(presetShown(presetEditor(w, c.category, c.param)), wanted.value(c.category));
    }
    const QString again = home.filePath(QStringLiteral("presets-again.gcu"));
    b.app->saveConfigToFile(again);
    QCOMPARE(readAll(again), readAll(path));
}

QTEST_MAIN(TstGeneralConfWindow)
#include "tst_generalconfwindow.moc"
// The fixture's meta-object code, compiled here rather than in a file of its own.
#include "moc_AppFixture.cpp"
