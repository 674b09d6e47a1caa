#include "app/ui/AppManager.h"
#include "base/ShownText.h"
#include "base/LogCategories.h"

#include "app/ConfigFile.h"
#include "app/DataFolder.h"
#include "app/GcuContent.h"
#include "app/GeneralConfData.h"
#include "app/MainWindowIF.h"
#include "comm/CommService.h"
#include "comm/ConfigSegments.h"
#include "comm/Events.h"
#include "comm/Frame.h"
#include "comm/ProcedureSendConfig.h"
#include "comm/VersionDictionary.h"
#include "dictionaries/AppDictionary.h"
#include "dictionaries/DriverMessage.h"
#include "dictionaries/GearboxDescriptor.h"
#include "dictionaries/GearsToHide_Dictionary.h"
#include "dictionaries/JsonDriverIoFunctionDictionary.h"
#include "dictionaries/MapDictionary.h"
#include "gui/IoData.h"
#include "gui/ParamIdDictionary.h"
#include "gui/ui/ComboIoFactory.h"
#include "gui/ui/FrameOnScreen.h"
#include "gui/ui/IoContainerExtenderView.h"
#include "io/DriverInputContainer.h"
#include "io/DriverOutputContainer.h"
#include "io/GuiDictionary.h"
#include "io/Io.h"
#include "io/IoContainerExtender.h"
#include "io/IoDictionary.h"
#include "io/IoTypeGuiDesc.h"
#include "io/JsonIoDictionary.h"
#include "io/SecondaryKeyFactory.h"
#include "logger/Logger.h"
#include "dictionaries/MapDesc.h"
#include "maps/MapConfGuiIF.h"
#include "maps/MapData.h"
#include "presets/PresetData.h"

#include "CanBusInputConfiguration.pb.h"
#include "CanbusOutputConfiguration.pb.h"
#include "Config.pb.h"

#include <QAbstractButton>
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
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

// The reads GcuContent asks for, made by the link.
class GcuContentLink : public GcuReadLinkIF
{
public:
    explicit GcuContentLink(CommService *link) : m_link(link) {}
    bool readUserSegment() override { return m_link->checkUserSegment(); }
    bool readRunningMap(int tunerId) override { return m_link->readRunningMap(tunerId); }
    void cancelUserSegmentRead() override { m_link->cancelUserSegmentCheck(); }
    void sendNow() override { m_link->sendNow(); }

private:
    CommService *m_link;
};

AppManager::AppManager(QVector<GearboxDescriptor *> descs, QString startup, QObject *parent)
    : QObject(parent), descriptors(descs), startupFile(startup)
{
    commService = new CommService(this);
    // Before the window's: at a connection the GCU is asked what it holds
    // before anything else, so that the answer comes first.
    connect(&st, &StateTracker::connectionStatusChanged, this, &AppManager::gcuConnectionChanged);

    m_window = createMainWindow(commService);
    QWidget *gui = m_window->widget();
    commService->setGui(gui);

    model = new ConfigModel(descriptors, commService, m_window->mapEditor(), this);
    connect(model, &ConfigModel::aboutToRebuild, this, &AppManager::modelAboutToRebuild);
    connect(model, &ConfigModel::rebuilt, this, &AppManager::modelRebuilt);

    GcuContent::ModelView view;
    view.image = [this] { return hasModel() ? encodeUserImage() : QByteArray(); };
    view.hasModel = [this] { return hasModel(); };
    view.tunedMapIds = [this] {
        const MapData *maps = model->mapData();
        return hasModel() && maps ? maps->tunedMapIds() : QList<int>();
    };
    view.gearboxOf = [this](int driverType) {
        const int index = model->gearboxIndexOfDriverType(driverType);
        return index >= 0 && index < descriptors.size() ? descriptors.at(index)->name : QString();
    };
    view.mapLabel = [this](int tunerId) {
        MapData *maps = model->mapData();
        const MapConfGuiIF *map = maps ? maps->map(maps->getMapIdFromProtoId(tunerId)) : nullptr;
        return map && map->desc() ? map->desc()->mapLabel : QString();
    };
    view.inputLabel = [this](int inputId, int paramId) { return inputParamLabel(inputId, paramId); };
    m_contentLink = std::make_unique<GcuContentLink>(commService);
    m_content = new GcuContent(m_contentLink.get(), view, this);
    st.setGcuContent(m_content);
    connect(m_content, &GcuContent::changed, this, &AppManager::gcuContentChanged);
    connect(commService, &CommService::userSegmentChecked, m_content, &GcuContent::userSegmentRead);
    connect(commService, &CommService::runningMapRead, m_content, &GcuContent::runningMapRead);
    connect(commService, &CommService::inputParamSent, m_content, &GcuContent::inputParamWritten);
    connect(commService, &CommService::inputParamRefused, m_content,
            [this](int inputId, int paramId, int) { m_content->inputParamRefused(inputId, paramId); });
    connect(commService, &CommService::inputParamAccepted, m_content, &GcuContent::inputParamAccepted);
    connect(commService, &CommService::mapValueSent, m_content, &GcuContent::cellWritten);
    connect(commService, &CommService::mapValueAnswered, m_content, &GcuContent::cellAnswered);
    // From the event loop: it comes up in the middle of a connection.
    connect(m_content, &GcuContent::recordTrouble, this, [this](const QString &text) {
        QTimer::singleShot(0, this, [this, text] {
            showMessage(QMessageBox::Warning, QStringLiteral("Record of live edits"), text);
        });
    });
    connect(commService, &CommService::downloadFailed, this, &AppManager::downloadFailed);

    if (!startupFile.isEmpty())
        loadConfigFromFilePath(startupFile);

    m_window->connectRequests(this);
}

AppManager::~AppManager()
{
    // The window and every model object point into the gearbox descriptors
    // (and the window into the model), so they go first; the descriptors last.
    st.setGcuContent(nullptr);
    delete sendProcedure;
    sendProcedure = nullptr;
    delete m_window;
    m_window = nullptr;
    ioSummaryWindow = nullptr;
    ioSummaryView = nullptr;
    delete comboIoFactory;
    comboIoFactory = nullptr;
    delete model;
    model = nullptr;
    qDeleteAll(descriptors);
    descriptors.clear();
}

void AppManager::stopDataLogger()
{
    // Stopped the way the user would stop it: the GCU is told, the menu
    // check clears, and no poll outlives the logger.
    Logger *logger = model ? model->logger() : nullptr;
    if (!logger || !logger->isStarted())
        return;
    if (m_window)
        m_window->stopDataLogger();
    if (logger->isStarted())
        logger->stopLogging();
}

const GearboxDescriptor *AppManager::selectedGearbox() const
{
    return model->gearbox();
}

int AppManager::gearboxIndexOf(const QString &name) const
{
    return model->gearboxIndexOf(name);
}

// ------------------------------------------------------------ window access

int AppManager::selectedGeneration() const
{
    const GeneralConfData *general = model->generalConfData();
    return general ? general->generation() : -1;
}

void AppManager::setSelectedGeneration(int generation)
{
    if (GeneralConfData *general = model->generalConfData())
        general->setGeneration(generation);
}

void AppManager::setStatusText(int box, const QString &text)
{
    if (m_window)
        m_window->setStatusText(box, text);
}

QString AppManager::statusText(int box) const
{
    return m_window ? m_window->statusText(box) : QString();
}

void AppManager::showMainArea()
{
    if (m_window)
        m_window->showMainArea();
}

// ------------------------------------------------------- gearbox selection

void AppManager::selectGearbox()
{
    QStringList names;
    for (const GearboxDescriptor *d : qAsConst(descriptors))
        names << d->name;
    names.sort(Qt::CaseSensitive);
    const int row = m_window->selectGearbox(names);
    if (row < 0 || row >= names.size())
        return;
    // The chooser's row names a gearbox; find it by name, whatever the order
    // of the catalogue.
    reinitializeAllData(gearboxIndexOf(names.at(row)));
}

void AppManager::reinitializeAllData(int index)
{
    if (index < 0 || index >= descriptors.size()) {
        qCDebug(lcApp) << "AppManager::selectGearbox: gearbox index out of range, idx =" << index << ", defaulting to 0";
        index = 0;
    }
    // The new gearbox's model is not what the GCU holds: its map and input
    // ids would change whatever has those ids there. Off before the rebuild,
    // so that the new maps start with live tuning off. A link still being
    // made (a download's reconnection, say) must not switch it on either.
    const bool wasLive = st.gcuConnected && st.liveTuningEnabled;
    const QString why = QStringLiteral("the configuration of the gearbox now chosen is not the GCU's");
    m_content->modelLeftGcu(why);
    dropUnansweredLiveWrites();
    model->rebuild(index);
    if (wasLive)
        sayLiveTuningStopped(why);
}

void AppManager::modelAboutToRebuild()
{
    if (model->hasModel())
        m_window->depopulateUi();
    stopDataLogger();
    // Live reads name maps of the model going away: the new model's maps of
    // the same numbers must not be overwritten with what the GCU holds.
    for (int mapId : commService->liveReadMapIds())
        commService->stopLiveReadValues(mapId);
    delete comboIoFactory;
    comboIoFactory = nullptr;
    m_window->setGeneralConfData(nullptr);
}

void AppManager::modelRebuilt()
{
    comboIoFactory = new ComboIoFactory(model->ioData(), this);
    m_window->showModel(model, comboIoFactory);
    // The status bar names the description of the model shown, not that of
    // the configuration before it (a decode then writes its own).
    if (const GeneralConfData *general = model->generalConfData())
        setStatusText(DWS_Desc, general->description());
    if (ioSummaryView)
        ioSummaryView->setModel(model->ioContainer()->model());
}

// ------------------------------------------------------------------ events

bool AppManager::event(QEvent *e)
{
    if (int(e->type()) != CustomEvent::GcuReadConfigResp)
        return QObject::event(e);

    const auto *answer = static_cast<EventGcuReadConfigResp *>(e);
    qCDebug(lcApp) << "virtual bool AppManager::event(QEvent*)"
             << "Segment read:" << answer->payload.segment();
    const bool loaded = decodeConfigData(answer->payload.data());
    // Refused, the model and live tuning stay as they were. Loaded, it is
    // the GCU's stored configuration; what the GCU runs is read with the
    // reconnection below.
    const bool reconnects = m_window && m_window->isInitialized();
    const bool changed =
        m_content->endBusy(loaded ? GcuContent::BusyEnd::ModelFromGcu : GcuContent::BusyEnd::GcuUnchanged);
    if (loaded && !reconnects && st.gcuConnected)
        m_content->read(linkSerial());
    if (m_window) {
        if (loaded) {
            m_window->downloadSuccessful();
        } else {
            // The user has the reason in a box; every "downloading" state goes.
            m_window->downloadFailed();
            if (changed)
                sayLiveTuningStaysOff();
        }
    }
    if (reconnects) {
        QEvent disconnectEvent(CustomEvent::type(CustomEvent::Disconnect));
        QCoreApplication::sendEvent(commService, &disconnectEvent);
    }
    if (reconnects) {
        QEvent connectEvent(CustomEvent::type(CustomEvent::Connect));
        QCoreApplication::sendEvent(commService, &connectEvent);
        QCoreApplication::postEvent(commService, new QEvent(CustomEvent::type(CustomEvent::FaultGetFaultsReq)));
    }
    return true;
}

// Built when first shown: start-up pays nothing for it.
void AppManager::buildIoSummary()
{
    ioSummaryWindow = new QWidget(m_window->widget(), Qt::Window);
    ioSummaryWindow->setWindowTitle(QStringLiteral("GCU IO Summary"));
    ioSummaryView = new IoContainerExtenderView(m_window->widget());
    auto *layout = new QVBoxLayout;
    ioSummaryWindow->setLayout(layout);
    layout->addWidget(ioSummaryView);
    ioSummaryView->verticalHeader()->hide();
    ioSummaryWindow->setWindowFlags(Qt::Window | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    if (QScreen *screen = QGuiApplication::primaryScreen())
        ioSummaryWindow->move(screen->availableGeometry().width() / 2 - ioSummaryWindow->width(), 0);
    FrameOnScreen::keep(ioSummaryWindow);
    if (model->hasModel())
        ioSummaryView->setModel(model->ioContainer()->model());
}

void AppManager::gcuIoSummary()
{
    if (!ioSummaryWindow)
        buildIoSummary();
    ioSummaryWindow->show();
    // The window grows to show every column; it is moved back onto the
    // screen, its frame included, when that pushed it off.
    if (QLayout *layout = ioSummaryWindow->layout())
        layout->activate();
    FrameOnScreen::place(ioSummaryWindow);
}

void AppManager::resetGCU()
{
    commService->resetGCU();
}

void AppManager::procedureSendConfigSuccessful()
{
    // The GCU now stores what was sent: read again, unless the model was
    // changed during the upload (edits then stay in the suite only).
    const bool changed = m_content->endBusy(GcuContent::BusyEnd::GcuStoresModel);
    m_window->uploadSuccessful();
    if (changed)
        sayLiveTuningStaysOff();
    if (QObject *procedure = sender())
        procedure->deleteLater();
    sendProcedure = nullptr;
}

void AppManager::procedureSendConfigFailed(QString message)
{
    m_window->uploadFailed(message);
    auto *procedure = qobject_cast<ProcedureSendConfig *>(sender());
    const bool userSegmentLost = procedure && procedure->userSegmentMayBeErased();
    const bool untouched = procedure && procedure->gcuLeftUntouched();
    if (procedure)
        procedure->deleteLater();
    sendProcedure = nullptr;
    // Nothing asked that changes the GCU: it is read again, not guessed.
    // Otherwise it may have been erased or written in part.
    m_content->endBusy(untouched ? GcuContent::BusyEnd::GcuUnchanged : GcuContent::BusyEnd::GcuMayBeChanged);
    // A GCU left without its configuration must not pass as a short note.
    // The box says what is known: the GCU confirmed the erase, or it may
    // have done it without answering.
    if (userSegmentLost) {
        QString reason = message;
        QString verdict;
        if (reason.endsWith(ProcedureSendConfig::UserSegmentErasedNote)) {
            reason.chop(ProcedureSendConfig::UserSegmentErasedNote.size());
            verdict = QStringLiteral("The GCU has no user configuration: the upload erased it and then failed");
        } else {
            if (reason.endsWith(ProcedureSendConfig::UserSegmentMayBeErasedNote))
                reason.chop(ProcedureSendConfig::UserSegmentMayBeErasedNote.size());
            verdict = QStringLiteral("The GCU's user configuration may have been erased: the upload failed "
                                     "before the GCU answered the erase");
        }
        // Nothing there to download: the way back is a Send alone.
        showMessage(QMessageBox::Critical, QStringLiteral("Configuration upload failed"),
                    QStringLiteral("%1 (%2).\n\nSend a configuration again before driving. Live tuning stays "
                                   "off. %3")
                        .arg(verdict, reason,
                             GcuContent::wordsFor(GcuContent::WayBack::SendNothingToDownload).advice));
    }
}

// ---------------------------------------------------------------- encoding

QByteArray AppManager::encodeUserImage(QString *error) const
{
    QByteArray framed;
    if (!ConfigFile::encode(encodeConfigData(), &framed, error))
        return QByteArray();
    return framed;
}

QVector<IoProtobufIF *> AppManager::getIosSortedByEncodingOrder(const QMap<int, QVector<IoProtobufIF *>> &iosByType,
                                                                const QVector<int> &order) const
{
    return ConfigModel::iosSortedByEncodingOrder(iosByType, order);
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

QStringList AppManager::encodeGuiParams_presets() const
{
    return model->encodeGuiParamsPresets();
}

QString AppManager::buildGuiParamsString(QStringList items)
{
    return GeneralConfData::joinGuiParams(items);
}

void AppManager::encodeCanbus(Canbus *canbus, LabeledComboWidget *speedCombo, QVector<Input *> inputs,
                              QVector<Output *> outputs) const
{
    // The bus record names its bus; the speed is the model's, shown or not.
    Q_UNUSED(speedCombo)
    const GeneralConfData *general = model->generalConfData();
    const int baud = general ? general->canbusBaud(int(canbus->canbusid())) : 0;
    encodeCanbusFrames(canbus, baud, inputs, outputs);
}

void AppManager::encodeCanbusFrames(Canbus *canbus, int baudrate, const QVector<Input *> &inputs,
                                    const QVector<Output *> &outputs)
{
    ConfigModel::encodeCanbusFrames(canbus, baudrate, inputs, outputs);
}

ConfigData AppManager::encodeConfigData() const
{
    return model->encode();
}

// ---------------------------------------------------------------- decoding

namespace {

// A message box grows with its text and is not scrolled: a list that would
// make it taller than the screen (51 maps refitted) put its buttons out of
// reach. Such a list goes into the box's details, shown open below the
// words and scrolled, as tall as the screen leaves room for.
void fitListOnScreen(QMessageBox *box, const QString &text, const QString &list)
{
    QWidget *parent = box->parentWidget();
    QScreen *screen = parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    box->ensurePolished();
    const QFontMetrics metrics(box->font());
    // The width a message box wraps its words at, where the screen has the
    // room for it.
    const int width = qBound(200, available.width() / 2, 500);
    const auto heightOf = [&](const QString &words) {
        return metrics.boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap, words).height();
    };
    // The title bar, the margins and the row of buttons, generously.
    const int around = 12 * metrics.height() + 40;
    if (heightOf(box->text()) + around <= available.height())
        return;
    box->setText(text);
    box->setDetailedText(list);
    for (QAbstractButton *button : box->buttons())
        if (box->buttonRole(button) == QMessageBox::ActionRole)
            button->click();
    if (auto *details = box->findChild<QTextEdit *>())
        details->setFixedHeight(qMax(5 * metrics.height(), available.height() - heightOf(text) - around));
}

} // namespace

void AppManager::showMessage(int icon, const QString &title, const QString &text, const QString &list)
{
    // Texts may carry what a file or a GCU reports: never read as markup.
    const QString whole = list.isEmpty() ? text : text + QStringLiteral("\n\n") + list;
    QMessageBox box(QMessageBox::Icon(icon), title, whole, QMessageBox::Ok, m_window ? m_window->widget() : nullptr);
    box.setTextFormat(Qt::PlainText);
    if (!list.isEmpty())
        fitListOnScreen(&box, text, list);
    box.exec();
}

bool AppManager::showDecodeResult(const ConfigDecodeResult &result)
{
    if (!result.loaded) {
        showMessage(result.severity == ConfigDecodeResult::Severity::Critical ? QMessageBox::Critical
                                                                               : QMessageBox::Warning,
                    result.title, result.text);
        return false;
    }
    setStatusText(DWS_Desc, result.description);
    if (result.serial)
        setStatusText(DWS_SerialNo, *result.serial);
    if (result.configText)
        setStatusText(DWS_Config, *result.configText);
    if (!result.changedMaps.isEmpty()) {
        // Said after the load is done (a download goes on to read the GCU):
        // the maps as they are now are what a Save or a Send writes.
        const QString text =
            QStringLiteral("The configuration was loaded, but %1 could not be taken as stored: %2 now as this "
                           "gearbox's map descriptions require, and a Save or a Send writes %3 so. Check %4 "
                           "before sending.")
                .arg(result.changedMaps.size() == 1 ? QStringLiteral("one map")
                                                    : QStringLiteral("%1 maps").arg(result.changedMaps.size()),
                     result.changedMaps.size() == 1 ? QStringLiteral("it is") : QStringLiteral("they are"),
                     result.changedMaps.size() == 1 ? QStringLiteral("it") : QStringLiteral("them"),
                     result.changedMaps.size() == 1 ? QStringLiteral("it") : QStringLiteral("them"));
        const QString list = QStringLiteral("- ") + result.changedMaps.join(QStringLiteral("\n- "));
        QTimer::singleShot(0, this, [this, text, list] {
            showMessage(QMessageBox::Warning, QStringLiteral("Maps refitted"), text, list);
        });
    }
    return true;
}

bool AppManager::decodeConfigData(const std::string &bytes, const QString &source)
{
    return showDecodeResult(model->decode(bytes, source));
}

bool AppManager::decodeConfigData(const ConfigData &data)
{
    return showDecodeResult(model->decode(data));
}

void AppManager::decodeGuiParams(QStringList items, const GearboxDescriptor *gearbox)
{
    Q_UNUSED(gearbox)
    if (const std::optional<QString> text = ConfigModel::configTextOf(items))
        setStatusText(DWS_Config, *text);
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
    model->decodeCanbus(data);
}

bool AppManager::stopLiveTuningForFile()
{
    const bool wasLive = st.gcuConnected && st.liveTuningEnabled;
    // Off before the load, so that no edit of the file's model goes live.
    m_content->modelLeftGcu(FileDiffersText);
    dropUnansweredLiveWrites();
    return wasLive;
}

bool AppManager::linkOpen() const
{
    return st.gcuConnected || commService->linkState() != 0;
}

QString AppManager::linkSerial() const
{
    return commService->connectedPort().serialNumber;
}

QString AppManager::inputParamLabel(int inputId, int paramId) const
{
    const IoContainerExtender *ios = hasModel() ? model->ioContainer() : nullptr;
    const GuiDictionary *words = hasModel() ? model->guiDictionary() : nullptr;
    const io_id id = ios ? ios->getIoId(IO_DIRECTION_INPUT, inputId) : 0;
    const Io *io = id > 0 ? ios->ios.value(id, nullptr) : nullptr;
    const IoTypeGuiDesc *type =
        io && words && words->ioGuiDictionary ? words->ioGuiDictionary->typeDesc(io->getTypeId()) : nullptr;
    if (!type)
        return QString();
    for (const IoPropertyDesc *prop : type->getIoPropertyDescs())
        if (ParamIdDictionary::lookup(type->groupTitle, prop->fieldId) == paramId)
            return QStringLiteral("%1 of \"%2\"").arg(prop->headerLabel, io->getAlias());
    return QString();
}

void AppManager::dropUnansweredLiveWrites()
{
    if (!st.unansweredLiveWrites.isEmpty() && linkOpen())
        m_content->modelLeftGcu(QStringLiteral("live edits went unanswered, so the GCU may run the new values "
                                               "or the ones before them"));
    st.unansweredLiveWrites.clear();
}

void AppManager::gcuConnectionChanged(bool connected)
{
    const QString serial = linkSerial();
    if (connected) {
        // Before the tracker switches live tuning on: it then stays off
        // until what this GCU holds and runs is read, at every connection.
        m_content->read(serial);
        return;
    }
    m_content->forget();
    // The link ended with writes unanswered: the GCU may hold the new values
    // or the old ones, and the suite cannot tell which until it is given the
    // model or the model is read from it.
    const QStringList unanswered = st.unansweredLiveWrites;
    st.unansweredLiveWrites.clear();
    if (unanswered.isEmpty())
        return;
    const int shown = 12;
    QString list;
    for (int k = 0; k < unanswered.size() && k < shown; ++k)
        list += QStringLiteral("- %1\n").arg(unanswered.at(k));
    if (unanswered.size() > shown)
        list += QStringLiteral("- and %1 more\n").arg(unanswered.size() - shown);
    const QString gcu = serial.isEmpty() ? QStringLiteral("the GCU") : QStringLiteral("GCU %1").arg(shownName(serial));
    // What the next Connect does is what GcuContent decides then.
    const QString text = QStringLiteral("The link to %1 ended before it answered these live edits:\n\n%2\n"
                                        "The GCU may hold these new values or the ones before them; the suite keeps "
                                        "the new values. %3")
                             .arg(gcu, list, m_content->nextConnectionText(serial));
    // From the event loop: the link is still closing.
    QTimer::singleShot(0, this, [this, text] {
        showMessage(QMessageBox::Warning, QStringLiteral("Live edits unanswered"), text);
    });
}

void AppManager::gcuContentChanged(bool judged)
{
    if (!st.gcuConnected)
        return;
    // Also when the verdict stays off: the notes take the new reason.
    st.setLiveTuningEnabled(m_content->liveTuningAllowed());
    if (!judged || !m_window)
        return;
    const GcuContent::Verdict &verdict = m_content->verdict();
    if (!verdict.allowed) {
        m_window->showStatusMessage(QStringLiteral("Live tuning stays off: %1. %2")
                                        .arg(verdict.reason, GcuContent::wordsFor(verdict.wayBack).resume),
                                    LiveTuningMessageMs);
    } else if (!m_content->unstoredText().isEmpty()) {
        // The status bar's note keeps saying it while it is true.
        m_window->showStatusMessage(QStringLiteral("Live tuning on: %1.").arg(m_content->unstoredText()),
                                    LiveTuningMessageMs);
    }
}

void AppManager::downloadFailed()
{
    if (m_content->endBusy(GcuContent::BusyEnd::GcuUnchanged))
        sayLiveTuningStaysOff();
}

QString AppManager::resumeText() const
{
    // Off for a reason of the suite's own (an upload under way): a send or a
    // download still brings it back.
    const GcuContent::WayBack wayBack = m_content->wayBack();
    return GcuContent::wordsFor(wayBack == GcuContent::WayBack::None ? GcuContent::WayBack::SendOrDownload : wayBack)
        .resume;
}

void AppManager::sayLiveTuningStaysOff()
{
    if (m_window && st.gcuConnected)
        m_window->showStatusMessage(QStringLiteral("Live tuning stays off: %1. %2")
                                        .arg(m_content->offReason(),
                                             resumeText()),
                                    LiveTuningMessageMs);
}

void AppManager::sayLiveTuningStopped(const QString &why)
{
    // The GCU stays connected but no edit reaches it any more: said, with the
    // way back (the status bar and the open maps keep a note of it). After
    // the load, whose rebuild of the window would clear it.
    if (m_window)
        m_window->showStatusMessage(
            QStringLiteral("Live tuning switched off: %1. %2")
                .arg(why, resumeText()),
            LiveTuningMessageMs);
}

void AppManager::loadConfigFromFile(std::string fileContent)
{
    const bool wasLive = stopLiveTuningForFile();
    const QString opened = m_window ? m_window->lastOpenedFilePath() : QString();
    const QString name = !opened.isEmpty()
                             ? QStringLiteral("file \"%1\"").arg(QFileInfo(opened).fileName())
                             : QStringLiteral("the chosen file");
    decodeConfigData(fileContent, name);
    showMainArea();
    if (wasLive)
        sayLiveTuningStopped(FileDiffersText);
}

void AppManager::loadConfigFromFilePath(QString filepath)
{
    QByteArray content;
    QString error;
    if (!ConfigFile::readBytes(filepath, &content, &error)) {
        qCDebug(lcApp) << "AppManager: cannot open" << filepath << error;
        // A missing file loads nothing, quietly; a pipe or a device named
        // here is said to be refused.
        if (QFileInfo::exists(filepath))
            showMessage(QMessageBox::Warning, QStringLiteral("Configuration file error"),
                        QStringLiteral("Couldn't read configuration from file \"%1\": %2")
                            .arg(QFileInfo(filepath).fileName(), error));
        return;
    }
    const bool wasLive = stopLiveTuningForFile();
    decodeConfigData(content.toStdString(), QStringLiteral("file \"%1\"").arg(QFileInfo(filepath).fileName()));
    showMainArea();
    if (wasLive)
        sayLiveTuningStopped(FileDiffersText);
}

// ------------------------------------------------------- files and backups

QString AppManager::generatePathToBackup(QString *error, QString *earlier) const
{
    return DataFolder::backupPath(st.connectedGcuSerial, QDateTime::currentDateTime(), error, earlier);
}

bool AppManager::writeConfigFile(const QString &path, QString *error) const
{
    if (!selectedGearbox()) {
        if (error)
            *error = QStringLiteral("no gearbox is selected");
        return false;
    }
    return ConfigFile::write(path, encodeConfigData(), error);
}

QString AppManager::unsavableMapsReason()
{
    if (!hasModel())
        return QString();
    const QString problem = model->mapDescriptionProblem();
    return problem.isEmpty() ? QString()
                             : QStringLiteral("its maps cannot be described (%1): it would lose them")
                                   .arg(problem);
}

QString AppManager::presetBusMissing() const
{
    const PresetData *presets = model ? model->presetData() : nullptr;
    return presets ? presets->missingBusText() : QString();
}

void AppManager::saveConfigToFile(QString filepath)
{
    QString error = presetBusMissing();
    if (!error.isEmpty()) {
        showMessage(QMessageBox::Warning, QStringLiteral("Save configuration"),
                    QStringLiteral("The configuration was not saved to %1:\n%2.").arg(filepath, error));
        return;
    }
    error = unsavableMapsReason();
    if (!error.isEmpty() || !writeConfigFile(filepath, &error)) {
        qCDebug(lcApp) << "AppManager::saveConfigToFile:" << filepath << error;
        showMessage(QMessageBox::Critical, QStringLiteral("Save configuration"),
                    QStringLiteral("Couldn't save the configuration to %1:\n%2").arg(filepath, error));
    }
}

void AppManager::writeBackup()
{
    QString error;
    QString earlier;
    const QString path = generatePathToBackup(&error, &earlier);
    m_backupFailed = false;
    if (!path.isEmpty() && writeConfigFile(path, &error)) {
        m_lastBackupPath = path;
        // Where the backups went must be read: earlier ones are not lost.
        // Shown from the event loop, behind the step that asked for the backup.
        if (!earlier.isEmpty())
            QTimer::singleShot(0, this, [this, earlier] {
                showMessage(QMessageBox::Information, QStringLiteral("Backups"), earlier);
            });
        return;
    }
    m_backupFailed = true;
    m_lastBackupError = error;
    qCDebug(lcApp) << "AppManager: backup not written:" << path << error;
    if (m_window)
        m_window->showStatusMessage(QStringLiteral("Backup not written: %1").arg(error), 6000);
}

void AppManager::loadConfigFromGCU()
{
    // No edit goes live while the model may be replaced.
    m_content->beginBusy(GcuContent::Busy::Download);
    dropUnansweredLiveWrites();
    // The download replaces the model the logger logs.
    stopDataLogger();
    if (!commService->downloadConfiguration()) {
        m_content->endBusy(GcuContent::BusyEnd::GcuUnchanged);
        return;
    }
    showMainArea();
    if (hasModel()) {
        writeBackup();
        // The download is about to replace the model: a missing backup must
        // be read, not flash past under the progress note.
        if (m_backupFailed)
            showMessage(QMessageBox::Warning, QStringLiteral("Backup not written"),
                        QStringLiteral("The configuration in the suite was not backed up before the "
                                       "download: %1").arg(m_lastBackupError));
    }
}

void AppManager::sendConfigToGCU()
{
    const GearboxDescriptor *gearbox = selectedGearbox();
    const int generation = selectedGeneration();
    if (!gearbox || !gearbox->generalConfData.getGearboxGenerationsMap_config().contains(generation)) {
        qCDebug(lcApp) << "AppManager::sendConfigToGCU: wrong gearbox generation set";
        m_window->uploadFailed(gearbox && gearbox->generalConfData.generations.isEmpty()
                                   ? QStringLiteral("this gearbox has no generation to upload")
                                   : QStringLiteral("no gearbox generation selected"));
        return;
    }

    // A GCU given a configuration without its maps would lose them.
    const QString mapsMissing = unsavableMapsReason();
    if (!mapsMissing.isEmpty()) {
        qCDebug(lcApp) << "AppManager::sendConfigToGCU:" << mapsMissing;
        m_window->uploadFailed(mapsMissing);
        return;
    }
    // A device whose bus was never picked would be sent to bus 1 in silence.
    const QString busMissing = presetBusMissing();
    if (!busMissing.isEmpty()) {
        m_window->uploadFailed(busMissing);
        return;
    }

    const QByteArray templateBytes = gearbox->generalConfData.getGearboxConfigTemplate(generation);
    std::string templateConfig(templateBytes.constData(), size_t(templateBytes.size()));

    // The link takes no live request while the upload runs: an edit made
    // meanwhile stays in the model, never queued or shown as sent. Off
    // before the encoding, so that a cell's unanswered write (the cell then
    // keeps its new value) goes out with the upload.
    m_content->beginBusy(GcuContent::Busy::Upload);
    QString tooLarge;
    const QByteArray framed = encodeUserImage(&tooLarge);
    if (framed.isEmpty()) {
        dropUnansweredLiveWrites();
        m_content->endBusy(GcuContent::BusyEnd::GcuUnchanged);
        m_window->uploadFailed(tooLarge);
        return;
    }
    st.unansweredLiveWrites.clear();
    std::string userConfig(framed.constData() + Frame::HeaderSize, size_t(framed.size() - Frame::HeaderSize));
    qCDebug(lcApp) << "void AppManager::sendConfigToGCU()"
             << "Serialized config lenght:" << userConfig.size();
    CommService::prependLength(&userConfig);

    delete sendProcedure;
    sendProcedure = new ProcedureSendConfig(templateConfig, userConfig, commService, this);
    connect(sendProcedure, &ProcedureSendConfig::success, this, &AppManager::procedureSendConfigSuccessful);
    connect(sendProcedure, &ProcedureSendConfig::failure, this, &AppManager::procedureSendConfigFailed);

    writeBackup();
    // The upload goes on, and its result soon replaces any note in the
    // status bar: that no copy of what the GCU gets was kept must be read.
    // Shown from the event loop, so that the upload is under way behind it.
    if (m_backupFailed) {
        const QString text = QStringLiteral("The configuration being uploaded was not backed up: %1.\n\n"
                                            "The upload goes on. To keep a copy, save the configuration to a file "
                                            "(File > Save config to file...) on a disk with room.")
                                 .arg(m_lastBackupError);
        QTimer::singleShot(0, this, [this, text] {
            showMessage(QMessageBox::Warning, QStringLiteral("Backup not written"), text);
        });
    }
}
