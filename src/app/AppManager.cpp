/*
 * Ties the window, the GCU link and the data model of the selected gearbox together. Choosing a
 * gearbox or loading a configuration goes through reinitializeAllData, which tears the old model
 * down, builds dictionaries and then domain objects, and hands them to the window. Configurations
 * enter as bytes with a leading length, from a file or a GcuReadConfigResp event, are checked, and
 * then fill the rebuilt model. They leave through encodeConfigData, which serves file saves,
 * backups and uploads alike. The model objects share raw pointers, so the order of building and
 * deleting them matters throughout.
 */
#include "app/AppManager.h"
#include "app/LogCategories.h"

#include "app/ConfigFile.h"
#include "app/DataFolder.h"
#include "app/GeneralConfData.h"
#include "comm/CommService.h"
#include "comm/ConfigSegments.h"
#include "comm/Events.h"
#include "comm/ProcedureSendConfig.h"
#include "comm/VersionDictionary.h"
#include "dictionaries/AppDictionary.h"
#include "dictionaries/DriverMessage.h"
#include "dictionaries/GearboxDescriptor.h"
#include "dictionaries/GearsToHide_Dictionary.h"
#include "dictionaries/JsonDriverIoFunctionDictionary.h"
#include "dictionaries/MapDictionary.h"
#include "gui/ComboIoFactory.h"
#include "gui/ComboNumericWidget.h"
#include "gui/GUI.h"
#include "gui/GeneralConfWidget.h"
#include "gui/IoContainerExtenderView.h"
#include "gui/IoData.h"
#include "gui/LoggerView.h"
#include "gui/MapDataWidget.h"
#include "gui/PopupWindow.h"
#include "gui/StatusBarWidget.h"
#include "io/DriverInputContainer.h"
#include "io/DriverOutputContainer.h"
#include "io/GuiDictionary.h"
#include "io/Io.h"
#include "io/IoContainerExtender.h"
#include "io/IoDictionary.h"
#include "io/JsonIoDictionary.h"
#include "io/SecondaryKeyFactory.h"
#include "logger/Logger.h"
#include "maps/MapData.h"
#include "presets/PresetData.h"

#include "CanBusInputConfiguration.pb.h"
#include "CanbusOutputConfiguration.pb.h"
#include "Config.pb.h"

#include <QApplication>
#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QLayout>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace {

const char *const DecodeErrorTitle = "GCU configuration download error";
const char *const DecodeErrorText = "Couldn't read configuration from GCU";
const char *const FileErrorTitle = "Configuration file error";

// Reads the length as little-endian: bytes 2C 01 00 00 give 0x12C, which is 300. Input shorter
// than four bytes leaves the missing high bytes at zero, so an empty string gives 0. The uchar
// cast keeps a byte of 0x80 or more from being sign-extended into the higher bits.
quint32 readLength(const std::string &bytes)
{
    quint32 length = 0;
    for (int i = 0; i < 4 && i < int(bytes.size()); ++i)
        length |= quint32(uchar(bytes[size_t(i)])) << (8 * i);
    return length;
}

} // namespace

// Takes ownership of the descriptors, which the destructor deletes. The link is created before the
// window because the window is built with a pointer to it, and the link then gets the window
// through setGui.
AppManager::AppManager(QVector<GearboxDescriptor *> descs, QString startup, QObject *parent)
    : QObject(parent), descriptors(descs), startupFile(startup)
{
    commService = new CommService(this);

    gui = new GUI(commService, nullptr);
    commService->setGui(gui);

    ioSummaryWindow = new QWidget(gui, Qt::Window);
    ioSummaryWindow->setWindowTitle(QStringLiteral("GCU IO Summary"));
    // The view starts as a child of the main window; adding it to the layout below moves it into
    // the summary window, since the layout is already installed there.
    ioSummaryView = new IoContainerExtenderView(gui);
    auto *layout = new QVBoxLayout;
    ioSummaryWindow->setLayout(layout);
    layout->addWidget(ioSummaryView);
    ioSummaryView->verticalHeader()->hide();
    ioSummaryWindow->setWindowFlags(Qt::Window | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    // Puts the window's right edge near the middle of the screen, at the top: a window 640 wide on
    // a 1920 wide screen goes to x = 960 - 640 = 320.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        ioSummaryWindow->move(screen->availableGeometry().width() / 2 - ioSummaryWindow->width(), 0);

    // Loading a file populates the window and sets the summary view's model, so this has to wait
    // until both exist.
    if (!startupFile.isEmpty())
        loadConfigFromFilePath(startupFile);

    connect(gui, &GUI::saveConfigToFile, this, &AppManager::saveConfigToFile);
    connect(gui, &GUI::loadConfigFromFile, this, &AppManager::loadConfigFromFile);
    connect(gui, &GUI::gearboxSelectionTrigger, this, &AppManager::selectGearbox);
    connect(gui, &GUI::gcuioSummaryTrigger, this, &AppManager::gcuIoSummary);
    connect(gui, &GUI::uploadConfigTrigger, this, &AppManager::sendConfigToGCU);
    connect(gui, &GUI::downloadConfigTrigger, this, &AppManager::loadConfigFromGCU);
    connect(gui, &GUI::gcuResetTrigger, this, &AppManager::resetGCU);
}

// The link is not deleted here. It was created with this object as parent, so it outlives this
// body and deleteModel can still call setDomainLogic on it.
AppManager::~AppManager()
{
    // The window and every model object point into the gearbox descriptors
    // (and the window into the model), so they go first; the descriptors last.
    delete sendProcedure;
    sendProcedure = nullptr;
    delete gui;
    gui = nullptr;
    // Deleting the main window has already destroyed the summary window and its view as children,
    // so these pointers are just cleared; deleting them again would be a double delete.
    ioSummaryWindow = nullptr;
    ioSummaryView = nullptr;
    deleteModel();
    delete guiDictionary;
    guiDictionary = nullptr;
    delete appDictionary;
    appDictionary = nullptr;
    qDeleteAll(descriptors);
    descriptors.clear();
}

// Does nothing unless a logger exists and is running, so it may be called at any point of the
// teardown. The window is asked first; the second isStarted check covers the case without a
// window, as in the destructor, or a logger still running after that.
void AppManager::stopDataLogger()
{
    // Stopped the way the user would stop it: the GCU is told, the menu
    // check clears, and no poll outlives the logger.
    if (!logger || !logger->isStarted())
        return;
    if (gui && gui->loggerView)
        gui->loggerView->setDataLoggerStarted(false);
    if (logger->isStarted())
        logger->stopLogging();
}

// Leaves each pointer null after its delete, so the method can run twice in a row and the rebuild
// in initializeDomainLogic finds nothing left to delete. The dictionaries stay, because they are
// replaced in initializeDictionaries.
void AppManager::deleteModel()
{
    stopDataLogger();
    // The link must never see a model object that is about to go.
    if (commService)
        commService->setDomainLogic(nullptr, nullptr);
    // Reverse order of creation: later objects hold pointers to earlier ones.
    delete mapData;
    mapData = nullptr;
    // The window keeps its own copy of this pointer, which has to be cleared before the object
    // goes.
    if (gui)
        gui->generalConfData = nullptr;
    delete generalConfData;
    generalConfData = nullptr;
    delete loggerData;
    loggerData = nullptr;
    delete comboIoFactory;
    comboIoFactory = nullptr;
    delete ioData;
    ioData = nullptr;
    delete presetData;
    presetData = nullptr;
    delete presetOutputContainer;
    presetOutputContainer = nullptr;
    delete presetInputContainer;
    presetInputContainer = nullptr;
    delete driverOutputContainer;
    driverOutputContainer = nullptr;
    delete driverInputContainer;
    driverInputContainer = nullptr;
    delete loggableContainer;
    loggableContainer = nullptr;
    delete logger;
    logger = nullptr;
    delete ioContainer;
    ioContainer = nullptr;
}

// Returns null until the first gearbox has been set up, even though gearboxIndex may already hold
// a number. Callers use that null as the sign that there is nothing to encode. The descriptor
// stays owned by this object.
const GearboxDescriptor *AppManager::selectedGearbox() const
{
    if (firstInit || gearboxIndex < 0 || gearboxIndex >= descriptors.size())
        return nullptr;
    return descriptors.at(gearboxIndex);
}

// Compares names exactly, including case. With duplicate names the first entry wins, and an
// unknown name gives -1.
int AppManager::gearboxIndexOf(const QString &name) const
{
    for (int i = 0; i < descriptors.size(); ++i)
        if (descriptors.at(i)->name == name)
            return i;
    return -1;
}

// ------------------------------------------------------------ window access

int AppManager::selectedGeneration() const
{
    // Without a model the result is -1, which sendConfigToGCU then looks up in the gearbox's
    // generation map like any other key.
    return generalConfData ? generalConfData->generation() : -1;
}

void AppManager::setSelectedGeneration(int generation)
{
    if (generalConfData)
        generalConfData->setGeneration(generation);
}

// A box number without a label is ignored. Plain text is forced because the text can come from a
// loaded configuration, such as its description or serial number, and must not be read as markup.
void AppManager::setStatusText(int box, const QString &text)
{
    if (!gui || !gui->statusBarWidget)
        return;
    if (QLabel *label = gui->statusBarWidget->statusLabels.value(DriverWidgetStatus_e(box), nullptr)) {
        label->setTextFormat(Qt::PlainText);
        label->setText(text);
    }
}

QString AppManager::statusText(int box) const
{
    if (!gui || !gui->statusBarWidget)
        return QString();
    QLabel *label = gui->statusBarWidget->statusLabels.value(DriverWidgetStatus_e(box), nullptr);
    return label ? label->text() : QString();
}

void AppManager::showMainArea()
{
    if (gui)
        gui->showMainArea();
}

// ------------------------------------------------------- gearbox selection

void AppManager::selectGearbox()
{
    QStringList names;
    for (const GearboxDescriptor *d : qAsConst(descriptors))
        names << d->name;
    // Sorting separates the row from the catalogue index. With a catalogue of B, A the chooser
    // shows A, B; row 0 means A, which is index 1 in the descriptors.
    names.sort(Qt::CaseSensitive);
    const int row = gui->selectGearbox(names);
    if (row < 0 || row >= names.size())
        return;
    // The chooser's row names a gearbox; find it by name, whatever the order
    // of the catalogue.
    reinitializeAllData(gearboxIndexOf(names.at(row)));
}

// Replaces the whole model for one gearbox. The widgets are emptied first, while the objects they
// point to still exist, then the old model goes, and the window is filled again once dictionaries
// and domain objects are complete. On the very first call there is nothing in the window to empty.
void AppManager::reinitializeAllData(int index)
{
    if (firstInit)
        firstInit = false;
    else
        gui->depopulateUi();

    if (index >= 0 && index < descriptors.size()) {
        gearboxIndex = index;
        const GearboxDescriptor *gearbox = descriptors.at(index);
        // The old model points into the old dictionaries: it goes first.
        deleteModel();
        initializeDictionaries(gearbox);
        initializeDomainLogic(gearbox);
        gui->populateUi(guiDictionary, appDictionary->driverIoFunctionDictionary, gearbox, ioData, mapData,
                        loggerData, logger, loggableContainer, ioContainer, driverInputContainer,
                        driverOutputContainer, presetData, comboIoFactory);
        // These two hold on to objects of the model just replaced, so they must be pointed at the
        // new ones after each rebuild.
        if (gui->statusBarWidget)
            gui->statusBarWidget->mapData = mapData;
        ioSummaryView->setModel(ioContainer->model());
    } else {
        qCDebug(lcApp) << "AppManager::selectGearbox: gearbox index out of range, idx =" << index << ", defaulting to 0";
        reinitializeAllData(0);
        gearboxIndex = 0;
    }
}

// Runs after deleteModel and before initializeDomainLogic, because the domain objects are
// constructed with pointers into these dictionaries.
void AppManager::initializeDictionaries(const GearboxDescriptor *gearbox)
{
    // This instance is shared by the whole program and is not rebuilt with the model, so it has to
    // be told the driver type at each change of gearbox.
    GearsToHide_Dictionary::getInstance()->selectedDriverType = gearbox->driverType;

    delete appDictionary;
    appDictionary = new AppDictionary(gearbox, this);

    delete guiDictionary;
    guiDictionary = new GuiDictionary(appDictionary, this);

    appDictionary->mapDictionary->reinitialize(gearbox->driverConfigDescriptor, gearbox->isDualClutch,
                                               gearbox->isVantix);

    // The fillers are needed just for their construction, which receives the dictionaries to fill;
    // nothing is called on them afterwards and they go when the method returns.
    JsonIoDictionary ioFiller(appDictionary->ioDictionary, guiDictionary->ioGuiDictionary, this);
    JsonDriverIoFunctionDictionary functionFiller(&gearbox->driverIoData, appDictionary->driverIoFunctionDictionary);
    JsonPresetDictionary presetFiller(appDictionary->presetDictionary);
    Q_UNUSED(ioFiller)
    Q_UNUSED(functionFiller)
    Q_UNUSED(presetFiller)
}

// Builds the objects in order of dependency: the IO container first, then the logger, the driver
// containers, the preset containers on top of those, and the map data last. A new object belongs
// after the ones it takes as arguments, and needs a matching delete at the mirrored place in
// deleteModel.
void AppManager::initializeDomainLogic(const GearboxDescriptor *gearbox)
{
    DriverIoFunctionDictionary *dictionary = appDictionary->driverIoFunctionDictionary;

    delete ioContainer;
    ioContainer = new IoContainerExtender(dictionary, appDictionary->ioDictionary, this);
    // A plain choice starts from the gearbox's physical IOs, with stored ids
    // from its first free ids: the same as loading an empty configuration.
    ioContainer->loadInputsAndOutputs({}, {}, &gearbox->ioData);

    delete logger;
    logger = new Logger(ioContainer, gearbox->isDualClutch, gearbox->isVantix, this);

    delete loggableContainer;
    loggableContainer = new LoggableContainer(logger, this);

    delete driverInputContainer;
    driverInputContainer = new DriverInputContainer(ioContainer, dictionary, this);

    delete driverOutputContainer;
    driverOutputContainer = new DriverOutputContainer(ioContainer, dictionary, this);

    delete presetInputContainer;
    presetInputContainer = new PresetInputContainer(driverInputContainer, dictionary, ioContainer, this);

    delete presetOutputContainer;
    presetOutputContainer = new PresetOutputContainer(driverOutputContainer, ioContainer, dictionary, this);

    delete presetData;
    // Unlike its neighbours this gets nullptr as its last argument instead of this object, so the
    // delete in deleteModel is what ends its life.
    presetData = new PresetData(ioContainer, presetInputContainer, presetOutputContainer,
                                appDictionary->presetDictionary, nullptr);

    delete ioData;
    ioData = new IoData(appDictionary->ioDictionary, ioContainer, this);

    delete comboIoFactory;
    comboIoFactory = new ComboIoFactory(ioData, this);

    delete loggerData;
    loggerData = new LoggerData(dictionary, this);

    delete generalConfData;
    generalConfData = new GeneralConfData(gearbox->generalConfData, gearbox->driverIoData.paramDescs,
                                          gearbox->driverConfigDescriptor, ioContainer, this);
    gui->generalConfData = generalConfData;

    delete mapData;
    mapData = new MapData(appDictionary->mapDictionary, gearbox, ioContainer,
                          appDictionary->mapDictionary->axesDictionary, gui->mapDataWidget, commService, this);
    // The link gets the model back as the last step, when map data and logger are both complete;
    // deleteModel took it away with two null pointers.
    commService->setDomainLogic(mapData, logger);
}

// ------------------------------------------------------------------ events

bool AppManager::event(QEvent *e)
{
    // Other events go to the base class. The cast below relies on this type number belonging to
    // EventGcuReadConfigResp alone.
    if (int(e->type()) != CustomEvent::GcuReadConfigResp)
        return QObject::event(e);

    const auto *answer = static_cast<EventGcuReadConfigResp *>(e);
    qCDebug(lcApp) << "virtual bool AppManager::event(QEvent*)"
             << "Segment read:" << answer->payload.segment();
    // Decoding may open a message box and wait for the user, so the window learns of success or
    // failure after that box has been closed.
    const bool loaded = decodeConfigData(answer->payload.data());
    if (gui) {
        if (loaded) {
            gui->downloadSuccessful();
        } else {
            // The user has the reason in a box; every "downloading" state goes.
            gui->downloadFailed();
        }
    }
    // The link is taken through a disconnect and a connect after the decode, whether it succeeded
    // or not. sendEvent handles both at once, so the events can live on the stack. The window's
    // state is tested again in between because the first handler has already run by then.
    if (gui && gui->initialized) {
        QEvent disconnectEvent(CustomEvent::type(CustomEvent::Disconnect));
        QCoreApplication::sendEvent(commService, &disconnectEvent);
    }
    if (gui && gui->initialized) {
        QEvent connectEvent(CustomEvent::type(CustomEvent::Connect));
        QCoreApplication::sendEvent(commService, &connectEvent);
        // A posted event must be created with new, since the queue takes ownership and deletes it.
        // It is handled after this method has returned to the event loop.
        QCoreApplication::postEvent(commService, new QEvent(CustomEvent::type(CustomEvent::FaultGetFaultsReq)));
    }
    return true;
}

void AppManager::gcuIoSummary()
{
    ioSummaryWindow->show();
    // The window grows to show every column; it is moved back onto the
    // screen when that pushed its right edge off it.
    if (QLayout *layout = ioSummaryWindow->layout())
        layout->activate();
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        // With a screen from 0 to 1919 and a frame 1000 wide at x = 1200, the right edge is 2199,
        // so the window moves to 1919 - 1000 = 919. A frame wider than the screen is placed at the
        // left edge instead, where its start stays visible.
        const QRect available = screen->availableGeometry();
        const QRect frame = ioSummaryWindow->frameGeometry();
        if (frame.right() > available.right())
            ioSummaryWindow->move(qMax(available.left(), available.right() - frame.width()), ioSummaryWindow->y());
    }
}

void AppManager::resetGCU()
{
    commService->resetGCU();
}

void AppManager::procedureSendConfigSuccessful()
{
    gui->uploadSuccessful();
    // The procedure is still emitting its signal when this slot runs, so it is deleted later from
    // the event loop. Clearing sendProcedure keeps the destructor and the next upload from
    // deleting it a second time.
    if (QObject *procedure = sender())
        procedure->deleteLater();
    sendProcedure = nullptr;
}

void AppManager::procedureSendConfigFailed(QString message)
{
    gui->uploadFailed(message);
    auto *procedure = qobject_cast<ProcedureSendConfig *>(sender());
    // Read before the procedure is released, because the message below depends on the answer.
    const bool userSegmentLost = procedure && procedure->userSegmentMayBeErased();
    if (procedure)
        procedure->deleteLater();
    sendProcedure = nullptr;
    // A GCU left without its configuration must not pass as a short note.
    if (userSegmentLost)
        showMessage(QMessageBox::Critical, QStringLiteral("Configuration upload failed"),
                    QStringLiteral("The configuration upload failed (%1).\n\nThe GCU's user configuration "
                                   "may have been erased: upload a configuration again before driving.")
                        .arg(message));
}

// ---------------------------------------------------------------- encoding

QVector<IoProtobufIF *> AppManager::getIosSortedByEncodingOrder(const QMap<int, QVector<IoProtobufIF *>> &iosByType,
                                                                const QVector<int> &order) const
{
    // Joins the groups in the sequence given by order and keeps the sequence inside a group. With
    // order 3, 1 and groups 1: a and 3: b, c the result is b, c, a. A type that is missing from
    // order is left out of the result, and so out of the encoded configuration.
    QVector<IoProtobufIF *> result;
    for (int type : order) {
        auto it = iosByType.constFind(type);
        if (it != iosByType.constEnd())
            result += it.value();
    }
    return result;
}

QString AppManager::encodeGeneration(const GearboxDescriptor *gearbox) const
{
    const QMap<int, QString> generations = gearbox->generalConfData.getGearboxGenerationsMap_config();
    const int generation = selectedGeneration();
    if (!generations.contains(generation)) {
        qCDebug(lcApp) << "QString AppManager::encodeGeneration(const GearboxDescriptor*) const"
                 << "Could not decode generation";
        return QString();
    }
    return generations.value(generation);
}

// Produces one item per preset category in the form key=code,bus: key K, device code D and bus 2
// give "K=D,2", and a category without a device gives "K=None,2". When a configuration is loaded,
// decodeGuiParams_keyValue does not act on these items; the presets come from the bus records
// through decodeCanbus.
QStringList AppManager::encodeGuiParams_presets() const
{
    QStringList items;
    if (!presetData)
        return items;
    for (auto it = presetData->categories.constBegin(); it != presetData->categories.constEnd(); ++it) {
        const PresetCategoryConf *conf = it.value();
        const CanEntityDesc *device = conf->chosenDevice();
        items << QStringLiteral("%1=%2,%3")
                     .arg(conf->categoryDesc ? conf->categoryDesc->key : QString(),
                          device ? device->guiParamCode : QStringLiteral("None"))
                     .arg(conf->canbus);
    }
    return items;
}

QString AppManager::buildGuiParamsString(QStringList items)
{
    return GeneralConfData::joinGuiParams(items);
}

// The bus id must already be set in the record, because the speed is looked up by it. Without a
// general settings model the speed is written as 0.
void AppManager::encodeCanbus(Canbus *canbus, LabeledComboWidget *speedCombo, QVector<Input *> inputs,
                              QVector<Output *> outputs) const
{
    // The bus record names its bus; the speed is the model's, shown or not.
    Q_UNUSED(speedCombo)
    const int baud = generalConfData ? generalConfData->canbusBaud(int(canbus->canbusid())) : 0;
    encodeCanbusFrames(canbus, baud, inputs, outputs);
}

// Turns single signals into frame descriptions, grouped by message id and by standard or extended
// type. Three standard inputs with ids 0x100, 0x100 and 0x200 give two frames, 0x100 with a count
// of 2 and 0x200 with a count of 1.
void AppManager::encodeCanbusFrames(Canbus *canbus, int baudrate, const QVector<Input *> &inputs,
                                    const QVector<Output *> &outputs)
{
    canbus->set_baudrate(baudrate);

    // Message id (as a signed key, for the order) -> number of signals.
    QMap<qint32, int> standardIn, extendedIn, standardOut, extendedOut;
    for (const Input *input : inputs) {
        CanbusInputConfiguration conf;
        conf.ParseFromString(input->config());
        auto &group = conf.messageidtype() == CanbusInputConfiguration::Standard ? standardIn : extendedIn;
        // The map sorts by the signed value, so an id with its top bit set, such as 0x80000005, is
        // negative and comes before 0x10. Casting the key back to unsigned when the frame is
        // written restores the id.
        group[qint32(conf.messageid())] += 1;
    }
    for (const Output *output : outputs) {
        CanbusOutputConfiguration conf;
        conf.ParseFromString(output->config());
        auto &group = conf.messageidtype() == CanbusOutputConfiguration::Standard ? standardOut : extendedOut;
        group[qint32(conf.messageid())] += 1;
    }

    auto inputFrames = [](const QMap<qint32, int> &group, auto *frames) {
        for (auto it = group.constBegin(); it != group.constEnd(); ++it) {
            CanbusInputFrameDescription *f = frames->Add();
            f->set_messageid(uint32_t(it.key()));
            f->set_inputcount(it.value());
        }
    };
    auto outputFrames = [](const QMap<qint32, int> &group, auto *frames) {
        for (auto it = group.constBegin(); it != group.constEnd(); ++it) {
            CanbusOutputFrameDescription *f = frames->Add();
            // The special length and period go by the id alone, so they apply to a standard and an
            // extended frame of this number alike.
            const bool dash = uint32_t(it.key()) == 0x3FD;
            f->set_messageid(uint32_t(it.key()));
            f->set_outputcount(it.value());
            f->set_framelength(dash ? 5 : 8);
            f->set_period(dash ? 100 : 50);
        }
    };
    inputFrames(extendedIn, canbus->mutable_extendedinputframes());
    // The map size equals the number of frames just added, one for each distinct id. Count and
    // list must be kept in step when the frame rules change.
    canbus->set_extendedinputframecount(extendedIn.size());
    inputFrames(standardIn, canbus->mutable_standardinputframes());
    canbus->set_standardinputframecount(standardIn.size());
    outputFrames(extendedOut, canbus->mutable_extendedoutputframes());
    canbus->set_extendedoutputframecount(extendedOut.size());
    outputFrames(standardOut, canbus->mutable_standardoutputframes());
    canbus->set_standardoutputframecount(standardOut.size());
}

// Builds the complete configuration from the live model. Without a selected gearbox it returns an
// empty message, so callers that must not store or send such a result check selectedGearbox first,
// as writeConfigFile and sendConfigToGCU do.
ConfigData AppManager::encodeConfigData() const
{
    static const char *const where = "ConfigData AppManager::encodeConfigData() const";
    ConfigData config;
    const GearboxDescriptor *gearbox = selectedGearbox();
    if (!gearbox || !ioContainer) {
        qCWarning(lcApp) << where << "CRITICAL: no gearbox selected, nothing to encode";
        return config;
    }

    // The output records below are encoded from the IO container, so the driver side must bring
    // the container up to date first.
    driverOutputContainer->updateIoContainerOutputData();

    // These lists borrow pointers to records owned by config. They stay valid while more records
    // are added, because a repeated message field keeps its elements at fixed addresses.
    QVector<Input *> bus1Inputs, bus2Inputs;
    for (IoProtobufIF *io : getIosSortedByEncodingOrder(ioContainer->getInputs(), IoDictionary::getInputEncodingOrder())) {
        Input *record = config.add_inputs();
        io->encodeAllDataInto(record);
        if (record->type() == Input_Type_CanbusInput) {
            // For CAN records the pin holds the bus number. A record with another value remains in
            // the configuration but is counted in neither bus's frames.
            if (record->pin() == 1)
                bus1Inputs << record;
            else if (record->pin() == 2)
                bus2Inputs << record;
            else
                qCDebug(lcApp) << where << "CAN input #" << record->id() << "has no module assigned!";
        }
    }
    QVector<Output *> bus1Outputs, bus2Outputs;
    for (IoProtobufIF *io : getIosSortedByEncodingOrder(ioContainer->getOutputs(), IoDictionary::getOutputEncodingOrder())) {
        Output *record = config.add_outputs();
        io->encodeAllDataInto(record);
        if (record->type() == Output_Type_CanbusOutput) {
            if (record->pin() == 1)
                bus1Outputs << record;
            else if (record->pin() == 2)
                bus2Outputs << record;
            else
                qCDebug(lcApp) << where << "CAN Output #" << record->id() << "has no module assigned!";
        }
    }

    GeneralConfWidget *general = gui ? gui->generalConfWidget : nullptr;
    Canbus *bus1 = config.add_canbus();
    bus1->set_canbusid(1);
    encodeCanbus(bus1, general ? general->canbus1SpeedWidget : nullptr, bus1Inputs, bus1Outputs);
    Canbus *bus2 = config.add_canbus();
    bus2->set_canbusid(2);
    encodeCanbus(bus2, general ? general->canbus2SpeedWidget : nullptr, bus2Inputs, bus2Outputs);

    presetData->encodePresets(bus1, bus2, &config);

    // The driver type stored here is what decodeConfigData later uses to find the gearbox, reading
    // the first driver record.
    Driver *driver = config.add_drivers();
    driver->set_id(0);
    driver->set_type(uint32_t(gearbox->driverType));

    // GUI parameter text, description (bus speeds are already in place).
    generalConfData->encodeInto(&config, encodeGuiParams_presets());

    // While connected the GCU's own (USB) serial number is the one recorded.
    if (st.gcuConnected && !st.connectedGcuSerial.isEmpty())
        config.set_gcuno(st.connectedGcuSerial.toStdString());

    // The driver settings have a message type of their own for each gearbox kind. It is filled by
    // four model objects and embedded as serialized bytes. For a type without such a message the
    // configuration is still returned, with the driver's config bytes unset.
    std::unique_ptr<google::protobuf::Message> driverMessage = DriverMessage::newMessageFor(uint32_t(gearbox->driverType));
    if (driverMessage) {
        generalConfData->encodeParams(driverMessage.get());
        mapData->encodeMaps(&config, driverMessage.get());
        driverInputContainer->encodeDriverInputs(driverMessage.get());
        driverOutputContainer->encodeDriverOutputs(driverMessage.get());
        driver->set_config(driverMessage->SerializeAsString());
    } else {
        qCDebug(lcApp) << where << "Unknown gearbox type!!";
    }
    return config;
}

// ---------------------------------------------------------------- decoding

void AppManager::showMessage(int icon, const QString &title, const QString &text)
{
    // Texts may carry what a file or a GCU reports: never read as markup.
    QMessageBox box(QMessageBox::Icon(icon), title, text, QMessageBox::Ok, gui);
    box.setTextFormat(Qt::PlainText);
    // Blocks the caller until the user closes the box, but events are still delivered meanwhile,
    // so code after a call cannot assume that nothing else has run.
    box.exec();
}

// An empty source means the data came from the GCU; the file loaders pass a description of the
// file, which is then named in the message.
void AppManager::showDecodeError(const QString &source)
{
    if (source.isEmpty())
        showMessage(QMessageBox::Critical, QString::fromLatin1(DecodeErrorTitle), QString::fromLatin1(DecodeErrorText));
    else
        showMessage(QMessageBox::Critical, QString::fromLatin1(FileErrorTitle),
                    QStringLiteral("Couldn't read configuration from %1").arg(source));
}

// Checks the raw image before the model is touched, so a bad one leaves the current configuration
// in place. With a length of 300 and 310 bytes in all, bytes 4 to 303 are parsed and the last 6
// are ignored; with 300 bytes in all just 296 follow the length, and the image is rejected.
bool AppManager::decodeConfigData(const std::string &bytes, const QString &source)
{
    if (bytes.size() < 4)
        qCDebug(lcApp) << "AppManager::decodeConfigData: config string too short";
    const quint32 length = readLength(bytes);
    qCDebug(lcApp) << "void AppManager::decodeConfigData(const string&)"
             << "Length decoded (first 4 bytes):" << length << "vs config string length:" << bytes.size();

    // This test comes before the size check, so an empty string or one of a few zero bytes is
    // reported as an empty configuration and not as a read error.
    if (length == 0) {
        showMessage(QMessageBox::Warning, QStringLiteral("GCU Configuration download"),
                    QStringLiteral("Configuration is empty"));
        return false;
    }
    // Exactly `length` bytes are the configuration; what follows (a template's
    // checksum) is not. A length beyond the data is a cut-off image.
    if (bytes.size() < 4 || quint64(length) > quint64(bytes.size()) - 4) {
        qCDebug(lcApp) << "AppManager::decodeConfigData: length beyond the data";
        showDecodeError(source);
        return false;
    }
    ConfigData config;
    if (!config.ParseFromArray(bytes.data() + 4, int(length))) {
        qCDebug(lcApp) << "AppManager::decodeConfigData: configuration does not parse";
        showDecodeError(source);
        return false;
    }
    if (config.drivers_size() > 0) {
        // The driver message must read too before anything is replaced.
        const Driver &driver = config.drivers(0);
        // An unknown driver type gives no message and passes this check; the overload called below
        // reports it to the user.
        std::unique_ptr<google::protobuf::Message> msg = DriverMessage::newMessageFor(driver.type());
        if (msg && !msg->ParseFromString(driver.config())) {
            qCDebug(lcApp) << "AppManager::decodeConfigData: driver message does not parse";
            showDecodeError(source);
            return false;
        }
    }
    return decodeConfigData(config);
}

// Replaces the current model with the given configuration. The reasons to refuse are checked
// before reinitializeAllData; after that call the old model is gone and the method goes through to
// true. IOs are loaded before parameters, maps and driver functions, and presets come last.
bool AppManager::decodeConfigData(const ConfigData &data)
{
    static const char *const where = "void AppManager::decodeConfigData(const ConfigData&)";
    if (data.drivers_size() == 0) {
        qCDebug(lcApp) << "AppManager::decodeConfigData: no driver found!";
        showMessage(QMessageBox::Warning, QStringLiteral("Driver not found"),
                    QStringLiteral("No driver object found in downloaded configuration"));
        return false;
    }
    const Driver &driver = data.drivers(0);
    const int driverType = int(driver.type());
    int index = -1;
    for (int i = 0; i < descriptors.size(); ++i) {
        if (descriptors.at(i)->driverType == driverType) {
            index = i;
            break;
        }
    }
    if (index < 0) {
        // Loading it into some other gearbox would silently turn it into a
        // different configuration; the current model stays.
        qCDebug(lcApp) << "AppManager::decodeConfigData: gearbox type unnknown! Configuration cannot be loaded";
        showMessage(QMessageBox::Warning, QStringLiteral("Unknown gearbox"),
                    QStringLiteral("The configuration names a gearbox this suite does not know "
                                   "(driver type %1). It was not loaded.")
                        .arg(driverType));
        return false;
    }

    reinitializeAllData(index);
    const GearboxDescriptor *gearbox = descriptors.at(index);

    // The pointers refer to records inside data and are borrowed, which is enough for the load
    // call that follows.
    QVector<const Input *> inputs;
    for (const Input &input : data.inputs()) {
        if (driverType == 4 && input.type() == Input_Type_PhonicWheelInput)
            continue;
        inputs << &input;
    }
    QVector<const Output *> outputs;
    for (const Output &output : data.outputs())
        outputs << &output;
    // The rebuild has already loaded the container once with no records and the gearbox's own IOs;
    // this second load brings in those of the configuration.
    ioContainer->loadInputsAndOutputs(inputs, outputs, &gearbox->ioData);

    const std::string &guiBytes = driver.guiconfig();
    const QString guiConfig = QString::fromUtf8(guiBytes.c_str()); // up to the first zero byte
    qCDebug(lcApp) << "guiConfig:" << guiConfig;

    // Description, generation and bus speeds; the window follows the model.
    generalConfData->decodeFrom(data);
    setStatusText(DWS_Desc, generalConfData->description());

    if (!data.gcuno().empty()) {
        const QString serial = QString::fromStdString(data.gcuno());
        if (st.gcuConnected) {
            // The connected GCU's USB serial stays the one backups are filed under.
            qCDebug(lcApp) << where << "gcuNo of the configuration ignored while a GCU is connected:" << serial;
        } else {
            setStatusText(DWS_SerialNo, serial);
            // Backups are filed under this serial number, so after loading a file with no GCU
            // connected, later backups go under the serial named in that file.
            st.connectedGcuSerial = serial;
        }
    }

    QList<const Map *> maps;
    for (const Map &map : data.maps())
        maps << &map;

    // Parsed again because the message used for the check in the bytes overload was thrown away.
    // The objects below each take their part from it.
    std::unique_ptr<google::protobuf::Message> driverMessage = DriverMessage::newMessageFor(driver.type());
    if (driverMessage) {
        driverMessage->ParseFromString(driver.config());
        generalConfData->decodeParams(driverMessage.get());
        mapData->decodeMaps(driverMessage.get(), maps);
        driverInputContainer->decodeDriverInputs(driverMessage.get());
        driverOutputContainer->decodeDriverOutputs(driverMessage.get());
        // Whether such an IO is in use shows just after the driver inputs and outputs have been
        // decoded, so the search must follow them. The ids are collected first and removed in a
        // second loop, so that the registry is not changed while it is being walked.
        QList<int> unusedSplitters;
        for (int ioId : ioContainer->outputIdFactory->registry) {
            Io *io = ioContainer->ios.value(ioId, nullptr);
            if (io && io->getTypeId() == 105 && io->getLoggableFunctions().isEmpty())
                unusedSplitters << ioId;
        }
        for (int ioId : qAsConst(unusedSplitters))
            ioContainer->removeIo(ioId);
    } else {
        qCDebug(lcApp) << where << "Unknown gearbox type!!";
    }

    ioContainer->fixInputAndOutputIds();

    decodeGuiParams(guiConfig.split(QLatin1Char('&'), Qt::SkipEmptyParts), gearbox);
    decodeCanbus(&data);

    // Starts with all CAN object inputs and strikes out those the presets hold; what remains
    // belongs to no preset and is removed. This has to follow decodeCanbus, because before it the
    // presets have not yet been read from the configuration.
    QList<int> canObjectInputs = ioContainer->getAllCanObjectInputs();
    for (int held : presetInputContainer->inputsByFunction)
        canObjectInputs.removeOne(held);
    for (int ioId : qAsConst(canObjectInputs))
        ioContainer->removeIo(ioId);
    return true;
}

void AppManager::decodeGuiParams(QStringList items, const GearboxDescriptor *gearbox)
{
    // The generation item is the general settings model's (decodeFrom); the
    // key-value items that follow it are read here.
    Q_UNUSED(gearbox)
    if (items.isEmpty())
        return;
    // An item without an equals sign in first place is the generation and is skipped. "G&guiv=5"
    // starts at index 1 and "guiv=5" at index 0, and both give the key guiv with the value 5.
    const int first = items.first().contains(QLatin1Char('=')) ? 0 : 1;
    for (int i = first; i < items.size(); ++i) {
        const QStringList parts = items.at(i).split(QLatin1Char('='));
        // An item with no equals sign, or with more than one, does not split into two parts and is
        // passed over.
        if (parts.size() == 2)
            decodeGuiParams_keyValue(parts.at(0), parts.at(1));
    }
}

void AppManager::decodeGuiParams_keyValue(const QString &key, const QString &value)
{
    if (key == QLatin1String("guiv"))
        setStatusText(DWS_Config, QStringLiteral("Config: %1").arg(value));
}

int AppManager::canbusSpeedForBaudrate(int baudrate)
{
    return GeneralConfData::canbusSpeedForBaudrate(baudrate);
}

void AppManager::decodeCanbus(const ConfigData *data)
{
    // The bus speeds were taken by the general settings model (decodeFrom).
    Canbus bus1, bus2;
    // A bus missing from the configuration is passed on as a default record. If an id occurs twice
    // the later record wins, since CopyFrom replaces the whole content.
    for (const Canbus &record : data->canbus()) {
        if (record.canbusid() == 1 || record.canbusid() == 2) {
            (record.canbusid() == 1 ? bus1 : bus2).CopyFrom(record);
        } else {
            qCDebug(lcApp) << "void AppManager::decodeCanbus(const ConfigData*)"
                     << "Bus ID not recognized!";
            return;
        }
    }
    presetData->decodePresets(&bus1, &bus2);
}

// Live tuning is switched off before the model is replaced. The file name is needed just for error
// messages, and the main area is shown even when decoding fails, with the previous model still in
// place.
void AppManager::loadConfigFromFile(std::string fileContent)
{
    st.setLiveTuningEnabled(false);
    const QString name = gui && !gui->lastOpenedFile.isEmpty()
                             ? QStringLiteral("file \"%1\"").arg(QFileInfo(gui->lastOpenedFile).fileName())
                             : QStringLiteral("the chosen file");
    decodeConfigData(fileContent, name);
    showMainArea();
}

// A file that cannot be read is logged without a message box, and neither the live tuning state
// nor the model changes. The content may hold zero bytes, which toStdString on a byte array keeps.
void AppManager::loadConfigFromFilePath(QString filepath)
{
    QByteArray content;
    QString error;
    if (!ConfigFile::readBytes(filepath, &content, &error)) {
        qCDebug(lcApp) << "AppManager: cannot open" << filepath << error;
        return;
    }
    st.setLiveTuningEnabled(false);
    decodeConfigData(content.toStdString(), QStringLiteral("file \"%1\"").arg(QFileInfo(filepath).fileName()));
    showMainArea();
}

// ------------------------------------------------------- files and backups

QString AppManager::generatePathToBackup(QString *error) const
{
    return DataFolder::backupPath(st.connectedGcuSerial, QDateTime::currentDateTime(), error);
}

bool AppManager::writeConfigFile(const QString &path, QString *error) const
{
    // Without this check encodeConfigData would return an empty message, and that would be written
    // over the file at path.
    if (!selectedGearbox()) {
        if (error)
            *error = QStringLiteral("no gearbox is selected");
        return false;
    }
    return ConfigFile::write(path, encodeConfigData(), error);
}

void AppManager::saveConfigToFile(QString filepath)
{
    QString error;
    if (!writeConfigFile(filepath, &error)) {
        qCDebug(lcApp) << "AppManager::saveConfigToFile:" << filepath << error;
        showMessage(QMessageBox::Critical, QStringLiteral("Save configuration"),
                    QStringLiteral("Couldn't save the configuration to %1:\n%2").arg(filepath, error));
    }
}

// Reports its result through members instead of a return value: m_backupFailed tells whether the
// last attempt failed, and m_lastBackupError is meaningful just in that case, since a success does
// not clear it. The status bar note disappears after 6000 ms.
void AppManager::writeBackup()
{
    QString error;
    const QString path = generatePathToBackup(&error);
    m_backupFailed = false;
    if (!path.isEmpty() && writeConfigFile(path, &error)) {
        m_lastBackupPath = path;
        return;
    }
    m_backupFailed = true;
    m_lastBackupError = error;
    qCDebug(lcApp) << "AppManager: backup not written:" << path << error;
    if (gui && gui->statusBar())
        gui->statusBar()->showMessage(QStringLiteral("Backup not written: %1").arg(error), 6000);
}

// Starts the download; the configuration itself arrives later as the event handled in event(). If
// the link refuses to start, the method ends with live tuning off and logging stopped, and no
// backup is made.
void AppManager::loadConfigFromGCU()
{
    st.setLiveTuningEnabled(false);
    // The download replaces the model the logger logs.
    stopDataLogger();
    if (!commService->downloadConfiguration())
        return;
    showMainArea();
    // Before the first gearbox is set up there is no model to save. The backup is written before
    // the message box opens, because the box lets events through, and the GCU's answer could then
    // replace the model.
    if (!firstInit) {
        writeBackup();
        // The download is about to replace the model: a missing backup must
        // be read, not flash past under the progress note.
        if (m_backupFailed)
            showMessage(QMessageBox::Warning, QStringLiteral("Backup not written"),
                        QStringLiteral("The configuration in the suite was not backed up before the "
                                       "download: %1").arg(m_lastBackupError));
    }
}

// Uploads two images: the template that belongs to the chosen generation and the user
// configuration encoded from the model. The generation must be one the gearbox knows, otherwise
// the window is told of the failure and nothing is sent.
void AppManager::sendConfigToGCU()
{
    const GearboxDescriptor *gearbox = selectedGearbox();
    const int generation = selectedGeneration();
    if (!gearbox || !gearbox->generalConfData.getGearboxGenerationsMap_config().contains(generation)) {
        qCDebug(lcApp) << "AppManager::sendConfigToGCU: wrong gearbox generation set";
        gui->uploadFailed(gearbox && gearbox->generalConfData.generations.isEmpty()
                              ? QStringLiteral("this gearbox has no generation to upload")
                              : QStringLiteral("no gearbox generation selected"));
        return;
    }

    const QByteArray templateBytes = gearbox->generalConfData.getGearboxConfigTemplate(generation);
    // The size is passed explicitly because the template is binary; building the string from the
    // pointer alone would stop at the first zero byte.
    std::string templateConfig(templateBytes.constData(), size_t(templateBytes.size()));

    std::string userConfig = encodeConfigData().SerializeAsString();
    qCDebug(lcApp) << "void AppManager::sendConfigToGCU()"
             << "Serialized config lenght:" << userConfig.size();
    // A configuration read back from the GCU must begin with its length, as decodeConfigData
    // expects, and the length is known once the message has been serialized.
    CommService::prependLength(&userConfig);

    // At most one upload is kept. A finished one has already been cleared by its result slot, so
    // what is deleted here is a procedure that has reported neither success nor failure.
    delete sendProcedure;
    sendProcedure = new ProcedureSendConfig(templateConfig, userConfig, commService, this);
    connect(sendProcedure, &ProcedureSendConfig::success, this, &AppManager::procedureSendConfigSuccessful);
    connect(sendProcedure, &ProcedureSendConfig::failure, this, &AppManager::procedureSendConfigFailed);

    // Keeps a copy of the configuration being uploaded. A failed backup does not stop the upload;
    // it shows in the status bar, without the message box used for downloads.
    writeBackup();
}
