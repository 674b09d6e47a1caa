/*
 * Turns a gearbox choice or an encoded configuration into a live model of IOs, driver functions,
 * presets, logger and maps, and turns that model back into a configuration. A choice goes through
 * rebuild(), which drops the old model, takes that gearbox's cached or newly built dictionaries
 * and creates the containers in dependency order. decode() on bytes checks the framing and parses,
 * then decode() on the parsed data checks gearbox and maps, calls rebuild() and fills the fresh
 * model, so a refusal leaves the current one standing. encode() walks the model the other way. The
 * dictionaries outlive each model and are freed only by the destructor.
 */
#include "app/ConfigModel.h"
#include "base/LogCategories.h"

#include "app/GeneralConfData.h"
#include "app/StateTracker.h"
#include "comm/CommService.h"
#include "dictionaries/AppDictionary.h"
#include "dictionaries/canentities/CanEntityDesc.h"
#include "dictionaries/DriverIoFunctionDictionary.h"
#include "dictionaries/DriverMessage.h"
#include "dictionaries/ErrorLogFolder.h"
#include "dictionaries/GearboxDescriptor.h"
#include "dictionaries/GearsToHide_Dictionary.h"
#include "dictionaries/JsonDriverIoFunctionDictionary.h"
#include "dictionaries/JsonPresetDictionary.h"
#include "dictionaries/MapDictionary.h"
#include "dictionaries/PresetDictionary.h"
#include "gui/IoData.h"
#include "io/DriverInputContainer.h"
#include "io/DriverOutputContainer.h"
#include "io/GuiDictionary.h"
#include "io/Io.h"
#include "io/IoContainerExtender.h"
#include "io/IoDictionary.h"
#include "io/JsonIoDictionary.h"
#include "io/SecondaryKeyFactory.h"
#include "logger/LoggableContainer.h"
#include "logger/Logger.h"
#include "logger/LoggerData.h"
#include "maps/MapData.h"
#include "presets/PresetCategoryConf.h"
#include "presets/PresetContainers.h"
#include "presets/PresetData.h"

#include "CanBusInputConfiguration.pb.h"
#include "CanbusOutputConfiguration.pb.h"
#include "Config.pb.h"

#include <QFile>

#include <memory>

namespace {

const char *const DecodeErrorTitle = "GCU configuration download error";
const char *const DecodeErrorText = "Couldn't read configuration from GCU";
const char *const FileErrorTitle = "Configuration file error";

// Reads the little-endian length header: the bytes 10 01 00 00 (hex) give 0x110, that is 272.
// Bytes that are not there count as zero, so an empty string yields 0 and decode() takes it for an
// empty configuration. The cast to uchar keeps bytes from 0x80 up from being sign-extended into
// the higher ones.
quint32 readLength(const std::string &bytes)
{
    quint32 length = 0;
    for (int i = 0; i < 4 && i < int(bytes.size()); ++i)
        length |= quint32(uchar(bytes[size_t(i)])) << (8 * i);
    return length;
}

// Leaves the other fields of the result as they were constructed; `loaded` is set to true only in
// decode(), once rebuild() has run.
ConfigDecodeResult refused(ConfigDecodeResult::Severity severity, const QString &title, const QString &text)
{
    ConfigDecodeResult result;
    result.severity = severity;
    result.title = title;
    result.text = text;
    return result;
}

// `reason` says, in words, what is wrong with the bytes; a file's message
// carries it (the user may have picked some other kind of file).
ConfigDecodeResult unreadable(const QString &source, const QString &reason)
{
    // An empty source stands for a download from the GCU. Its message is the fixed general text
    // and `reason` is dropped; decode() uses the same convention to choose its wording.
    if (source.isEmpty())
        return refused(ConfigDecodeResult::Severity::Critical, QString::fromLatin1(DecodeErrorTitle),
                       QString::fromLatin1(DecodeErrorText));
    return refused(ConfigDecodeResult::Severity::Critical, QString::fromLatin1(FileErrorTitle),
                   QStringLiteral("Couldn't read configuration from %1: %2").arg(source, reason));
}

// Written to follow "Couldn't read configuration from ...: " and to be followed by a bracketed
// detail, hence the small first letter and no full stop.
const char *const NotAConfiguration = "it is not a DAZ Suite configuration file, or it is damaged";

// The error logs the dictionaries of a gearbox write while they are built.
QStringList dictionaryLogNames()
{
    // buildDictionaries() reads these files back from the error log folder and useDictionaries()
    // writes them again. A log missing from this list would not be restored on a switch back to a
    // gearbox built earlier.
    return {QStringLiteral("mapErrors.log"), PresetDictionary::errorLogFileName(),
            DriverIoFunctionDictionary::errorLogFileName()};
}

} // namespace

// Only stores the pointers: there is no dictionary and no model until rebuild() runs. The
// descriptors are not deleted by this class, so they must outlive it. The link may be null, and
// its uses here are guarded for that.
ConfigModel::ConfigModel(QVector<GearboxDescriptor *> descriptors, CommService *link, MapDataWidgetIF *mapWidget,
                         QObject *parent)
    : QObject(parent), m_descriptors(descriptors), m_link(link), m_mapWidget(mapWidget)
{
}

ConfigModel::~ConfigModel()
{
    // The model points into the dictionaries: it goes first.
    deleteModel();
    // These two only point into a set held by m_dictionaries, so they are cleared and not deleted;
    // the loop below frees the objects themselves.
    m_appDictionary = nullptr;
    m_guiDictionary = nullptr;
    // Each GUI dictionary was constructed on its app dictionary, so it is deleted before it.
    for (const Dictionaries &set : qAsConst(m_dictionaries)) {
        delete set.gui;
        delete set.app;
    }
    m_dictionaries.clear();
}

// An exact, case-sensitive match; -1 when there is none. Check for -1 before passing the result
// on: rebuild() ignores it with a warning, but mapDescriptionProblem() takes a negative index as
// the selected gearbox.
int ConfigModel::gearboxIndexOf(const QString &name) const
{
    for (int i = 0; i < m_descriptors.size(); ++i)
        if (m_descriptors.at(i)->name == name)
            return i;
    return -1;
}

// The driver type is the number a configuration carries to name its gearbox. The first match wins,
// so two descriptors sharing a type would both load as the earlier one.
int ConfigModel::gearboxIndexOfDriverType(int driverType) const
{
    for (int i = 0; i < m_descriptors.size(); ++i)
        if (m_descriptors.at(i)->driverType == driverType)
            return i;
    return -1;
}

// The index alone does not prove a selection, because deleteModel() leaves m_gearboxIndex as it
// was; that is why hasModel() is asked first.
const GearboxDescriptor *ConfigModel::gearbox() const
{
    if (!hasModel() || m_gearboxIndex < 0 || m_gearboxIndex >= m_descriptors.size())
        return nullptr;
    return m_descriptors.at(m_gearboxIndex);
}

// ------------------------------------------------------------- building

void ConfigModel::rebuild(int index)
{
    // Returns before either signal, so a bad index leaves the current model, dictionaries and
    // selection untouched.
    if (index < 0 || index >= m_descriptors.size()) {
        qCWarning(lcApp) << "ConfigModel::rebuild: no gearbox at index" << index;
        return;
    }
    // Sent while the old model still exists, so directly connected receivers can let go of their
    // pointers into it; after deleteModel() those would dangle.
    emit aboutToRebuild();
    // The old model points into the old dictionaries: it goes first.
    deleteModel();
    m_gearboxIndex = index;
    const GearboxDescriptor *gearbox = m_descriptors.at(index);
    // Set on the shared instance before the dictionaries and the model are made, so that whatever
    // asks it during construction gets the new gearbox's type.
    GearsToHide_Dictionary::getInstance()->selectedDriverType = gearbox->driverType;
    useDictionaries(index);
    buildModel(gearbox);
    emit rebuilt();
}

// Builds a gearbox's set on first use and keeps it; m_logsOf remembers whose logs are on disk.
// Selecting 0, then 1, then 0 again builds twice: the third step finds set 0, sees m_logsOf at 1,
// and only writes the kept logs of 0 back.
void ConfigModel::useDictionaries(int index)
{
    auto it = m_dictionaries.find(index);
    if (it == m_dictionaries.end()) {
        it = m_dictionaries.insert(index, buildDictionaries(m_descriptors.at(index)));
        m_logsOf = index;
    } else if (m_logsOf != index) {
        // The error logs tell of the selected gearbox's dictionaries, as when
        // they were just built.
        const QDir dir = errorLogDir();
        for (auto log = it->logs.constBegin(); log != it->logs.constEnd(); ++log) {
            const QString path = dir.filePath(log.key());
            // Removed first, so that if the file cannot be opened for writing afterwards, the
            // other gearbox's log is normally gone and not mistaken for this one's.
            QFile::remove(path);
            QFile file(path);
            if (file.open(QIODevice::WriteOnly))
                file.write(log.value());
        }
        m_logsOf = index;
    }
    m_appDictionary = it->app;
    m_guiDictionary = it->gui;
}

QString ConfigModel::mapDescriptionProblem(int index)
{
    // A negative index asks about the selected gearbox. If that is out of range as well, the empty
    // string is returned, which callers read as no problem.
    if (index < 0)
        index = m_gearboxIndex;
    if (index < 0 || index >= m_descriptors.size())
        return QString();
    auto it = m_dictionaries.find(index);
    if (it == m_dictionaries.end()) {
        // Built as a selection would build them, and kept for it; the error
        // logs on disk go on telling of the model's own gearbox.
        it = m_dictionaries.insert(index, buildDictionaries(m_descriptors.at(index)));
        // Building has just overwritten the logs on disk, and this records it. With gearbox 0 in
        // use and 3 asked about, useDictionaries(0) then sees a mismatch, restores the logs of 0
        // and points the current dictionaries at set 0. The model's own set is already in the map,
        // so nothing is inserted and `it` stays valid.
        m_logsOf = index;
        if (hasModel() && index != m_gearboxIndex)
            useDictionaries(m_gearboxIndex);
    }
    const MapDictionary *maps = it->app ? it->app->mapDictionary : nullptr;
    return maps ? maps->missingDescriptions() : QString();
}

// The two dictionaries get no parent: the returned set goes into m_dictionaries, and the
// destructor deletes them from there. A caller that dropped the set would leak both.
ConfigModel::Dictionaries ConfigModel::buildDictionaries(const GearboxDescriptor *gearbox)
{
    ++m_dictionaryBuilds;
    Dictionaries set;
    set.app = new AppDictionary(gearbox, nullptr);
    set.gui = new GuiDictionary(set.app, nullptr);

    set.app->mapDictionary->reinitialize(gearbox->driverConfigDescriptor, gearbox->isDualClutch, gearbox->isVantix);

    // No method is called on the three fillers: constructing them is what fills the dictionaries,
    // and they go when this function returns.
    JsonIoDictionary ioFiller(set.app->ioDictionary, set.gui->ioGuiDictionary, nullptr);
    JsonDriverIoFunctionDictionary functionFiller(&gearbox->driverIoData, set.app->driverIoFunctionDictionary);
    JsonPresetDictionary presetFiller(set.app->presetDictionary);
    Q_UNUSED(ioFiller)
    Q_UNUSED(functionFiller)
    Q_UNUSED(presetFiller)

    // Kept to be written again when this gearbox is selected after another.
    set.app->mapDictionary->errorLog.flush();
    const QDir dir = errorLogDir();
    // A log that cannot be opened is kept as an empty array, so restoring it later gives an empty
    // file and not the text of another gearbox.
    for (const QString &name : dictionaryLogNames()) {
        QFile file(dir.filePath(name));
        set.logs.insert(name, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    }
    return set;
}

// Expects useDictionaries() to have set the current dictionaries and deleteModel() to have cleared
// the old model, since the pointers are overwritten without a look. Objects created later receive
// pointers to earlier ones; a new member needs its place here and the mirrored place in
// deleteModel().
void ConfigModel::buildModel(const GearboxDescriptor *gearbox)
{
    DriverIoFunctionDictionary *dictionary = m_appDictionary->driverIoFunctionDictionary;

    m_ioContainer = new IoContainerExtender(dictionary, m_appDictionary->ioDictionary, this);
    // A plain choice starts from the gearbox's physical IOs, with stored ids
    // from its first free ids: the same as loading an empty configuration.
    m_ioContainer->loadInputsAndOutputs({}, {}, &gearbox->ioData);

    m_logger = new Logger(m_ioContainer, gearbox->isDualClutch, gearbox->isVantix, this);
    m_loggableContainer = new LoggableContainer(m_logger, this);
    m_driverInputContainer = new DriverInputContainer(m_ioContainer, dictionary, this);
    m_driverOutputContainer = new DriverOutputContainer(m_ioContainer, dictionary, this);
    // Every output function has its splitter output from the start, so that
    // encoding the model (to save, to send, or to compare it with what a GCU
    // holds) never adds outputs or log channels to it. A configuration read
    // afterwards replaces them with its own.
    m_driverOutputContainer->ensureSplittersCreatedForAllFunctions();
    m_presetInputContainer = new PresetInputContainer(m_driverInputContainer, dictionary, m_ioContainer, this);
    m_presetOutputContainer = new PresetOutputContainer(m_driverOutputContainer, m_ioContainer, dictionary, this);
    // Given no parent, unlike its neighbours, so deleteModel() is what frees it.
    m_presetData = new PresetData(m_ioContainer, m_presetInputContainer, m_presetOutputContainer,
                                  m_appDictionary->presetDictionary, nullptr);
    m_ioData = new IoData(m_appDictionary->ioDictionary, m_ioContainer, this);
    m_loggerData = new LoggerData(dictionary, this);
    m_generalConfData = new GeneralConfData(gearbox->generalConfData, gearbox->driverIoData.paramDescs,
                                            gearbox->driverConfigDescriptor, m_ioContainer, this);
    m_mapData = new MapData(m_appDictionary->mapDictionary, gearbox, m_ioContainer,
                            m_appDictionary->mapDictionary->axesDictionary, m_mapWidget, m_link, this);
    // Comes last, when the maps and the logger both exist, so the link is never handed a
    // half-built model.
    if (m_link)
        m_link->setDomainLogic(m_mapData, m_logger);
}

// Also runs when there is no model: deleting null does nothing. Each pointer is nulled as its
// object goes, so a second call, as from the destructor, finds nothing left to delete.
void ConfigModel::deleteModel()
{
    // No poll outlives the logger.
    if (m_logger && m_logger->isStarted())
        m_logger->stopLogging();
    // The link must never see a model object that is about to go.
    if (m_link)
        m_link->setDomainLogic(nullptr, nullptr);
    // Reverse order of creation: later objects hold pointers to earlier ones.
    delete m_mapData;
    m_mapData = nullptr;
    delete m_generalConfData;
    m_generalConfData = nullptr;
    delete m_loggerData;
    m_loggerData = nullptr;
    delete m_ioData;
    m_ioData = nullptr;
    delete m_presetData;
    m_presetData = nullptr;
    delete m_presetOutputContainer;
    m_presetOutputContainer = nullptr;
    delete m_presetInputContainer;
    m_presetInputContainer = nullptr;
    delete m_driverOutputContainer;
    m_driverOutputContainer = nullptr;
    delete m_driverInputContainer;
    m_driverInputContainer = nullptr;
    delete m_loggableContainer;
    m_loggableContainer = nullptr;
    delete m_logger;
    m_logger = nullptr;
    delete m_ioContainer;
    m_ioContainer = nullptr;
}

// ------------------------------------------------------------- decoding

ConfigDecodeResult ConfigModel::decode(const std::string &bytes, const QString &source)
{
    // Only logged here, since the bytes that are there decide the answer. Two bytes 00 00 read as
    // length 0 and are reported as empty; two bytes 05 00 read as length 5 and are refused further
    // down with "it holds only 2 bytes".
    if (bytes.size() < 4)
        qCDebug(lcApp) << "ConfigModel::decode: config string too short";
    const quint32 length = readLength(bytes);
    qCDebug(lcApp) << "ConfigModel::decode: length decoded (first 4 bytes):" << length
                   << "vs config string length:" << bytes.size();

    if (length == 0) {
        // A file of zeros (or none at all) is no download: said as what it is.
        if (!source.isEmpty())
            return refused(ConfigDecodeResult::Severity::Warning, QString::fromLatin1(FileErrorTitle),
                           QStringLiteral("Couldn't read configuration from %1 opened from disk: it holds no "
                                          "configuration (the file is empty or filled with zeros). Nothing was "
                                          "loaded.")
                               .arg(source));
        return refused(ConfigDecodeResult::Severity::Warning, QStringLiteral("GCU Configuration download"),
                       QStringLiteral("Configuration is empty"));
    }
    // Exactly `length` bytes are the configuration; what follows (a template's
    // checksum) is not. A length beyond the data is a cut-off image.
    if (bytes.size() < 4) {
        qCDebug(lcApp) << "ConfigModel::decode: shorter than its length header";
        return unreadable(source, QStringLiteral("%1 (it holds only %2 bytes)")
                                      .arg(QLatin1String(NotAConfiguration))
                                      .arg(qulonglong(bytes.size())));
    }
    // The check above guarantees at least 4 bytes, so the subtraction cannot wrap. With 100 bytes
    // in all, a length of 96 is accepted, 97 is refused as cut off, and 92 is accepted with the
    // last 4 bytes ignored.
    if (quint64(length) > quint64(bytes.size()) - 4) {
        qCDebug(lcApp) << "ConfigModel::decode: length beyond the data";
        return unreadable(source, QStringLiteral("%1 (its header announces %2 bytes of configuration, "
                                                 "only %3 follow: not a configuration, or cut off)")
                                      .arg(QLatin1String(NotAConfiguration))
                                      .arg(qulonglong(length))
                                      .arg(qulonglong(bytes.size() - 4)));
    }
    ConfigData config;
    if (!config.ParseFromArray(bytes.data() + 4, int(length))) {
        qCDebug(lcApp) << "ConfigModel::decode: configuration does not parse";
        return unreadable(source, QStringLiteral("%1 (its content does not read as a configuration)")
                                      .arg(QLatin1String(NotAConfiguration)));
    }
    if (config.drivers_size() > 0) {
        // The driver message must read too before anything is replaced.
        const Driver &driver = config.drivers(0);
        // No message for the type is not an error here. The other decode() refuses a type that no
        // gearbox has; for a known gearbox without a message it logs that and loads the rest.
        std::unique_ptr<google::protobuf::Message> msg = DriverMessage::newMessageFor(driver.type());
        if (msg && !msg->ParseFromString(driver.config())) {
            qCDebug(lcApp) << "ConfigModel::decode: driver message does not parse";
            return unreadable(source, QStringLiteral("its gearbox driver settings are damaged and cannot be read"));
        }
    }
    return decode(config, source);
}

ConfigDecodeResult ConfigModel::decode(const ConfigData &data, const QString &source)
{
    static const char *const where = "ConfigModel::decode(const ConfigData&)";
    // The refusals come before rebuild(), so each of them leaves the current model in place. From
    // rebuild() on there is no way back: a new check that may refuse belongs above it.
    if (data.drivers_size() == 0) {
        qCDebug(lcApp) << where << "no driver found!";
        return refused(ConfigDecodeResult::Severity::Warning, QStringLiteral("Driver not found"),
                       QStringLiteral("No driver object found in downloaded configuration"));
    }
    const Driver &driver = data.drivers(0);
    const int driverType = int(driver.type());
    const int index = gearboxIndexOfDriverType(driverType);
    if (index < 0) {
        // Loading it into some other gearbox would silently turn it into a
        // different configuration; the current model stays.
        qCDebug(lcApp) << where << "gearbox type unknown, configuration not loaded:" << driverType;
        return refused(ConfigDecodeResult::Severity::Warning, QStringLiteral("Unknown gearbox"),
                       QStringLiteral("The configuration names a gearbox this suite does not know "
                                      "(driver type %1). It was not loaded.")
                           .arg(driverType));
    }

    // A configuration without maps loads even if the descriptions are missing, as nothing could be
    // lost. The dictionaries built for this check are kept, and rebuild() uses them again.
    if (data.maps_size() > 0) {
        const QString problem = mapDescriptionProblem(index);
        if (!problem.isEmpty()) {
            qCDebug(lcApp) << where << "maps cannot be described, configuration not loaded:" << problem;
            return refused(ConfigDecodeResult::Severity::Critical, QStringLiteral("Map descriptions missing"),
                           QStringLiteral("The configuration holds %1 maps, but the suite cannot describe them: "
                                          "%2.\n\nIt was not loaded, so that none of its maps is lost. Put the map "
                                          "descriptions back (or reinstall the suite) and start the suite again.")
                               .arg(data.maps_size())
                               .arg(problem));
        }
    }

    rebuild(index);
    const GearboxDescriptor *gearbox = m_descriptors.at(index);
    ConfigDecodeResult result;
    result.loaded = true;

    // These lists, like the map list below, hold pointers into `data` and not copies, so `data`
    // must stay alive and unchanged while they are used.
    QVector<const Input *> inputs;
    for (const Input &input : data.inputs()) {
        // For driver type 4 the phonic wheel inputs of the record are passed over; other gearboxes
        // get every input.
        if (driverType == 4 && input.type() == Input_Type_PhonicWheelInput)
            continue;
        inputs << &input;
    }
    QVector<const Output *> outputs;
    for (const Output &output : data.outputs())
        outputs << &output;
    // The second load of this container: buildModel() filled it from empty lists, and now the
    // configuration's own records are loaded. The steps below work on the IOs it holds from here
    // on.
    m_ioContainer->loadInputsAndOutputs(inputs, outputs, &gearbox->ioData);

    const std::string &guiBytes = driver.guiconfig();
    const QString guiConfig = QString::fromUtf8(guiBytes.c_str()); // up to the first zero byte
    qCDebug(lcApp) << "guiConfig:" << guiConfig;

    // Description, generation and bus speeds; the window follows the model.
    m_generalConfData->decodeFrom(data);
    result.description = m_generalConfData->description();

    if (!data.gcuno().empty()) {
        const QString serial = QString::fromStdString(data.gcuno());
        if (StateTracker::instance().gcuConnected) {
            // The connected GCU's USB serial stays the one backups are filed under.
            qCDebug(lcApp) << where << "gcuNo of the configuration ignored while a GCU is connected:" << serial;
        } else {
            // With no GCU connected, the configuration's serial becomes the one held by the shared
            // state tracker and is also reported to the caller. A configuration without a serial
            // leaves the tracker's earlier value alone.
            result.serial = serial;
            StateTracker::instance().connectedGcuSerial = serial;
        }
    }

    QList<const Map *> maps;
    for (const Map &map : data.maps())
        maps << &map;

    std::unique_ptr<google::protobuf::Message> driverMessage = DriverMessage::newMessageFor(driver.type());
    if (driverMessage) {
        driverMessage->ParseFromString(driver.config());
        m_generalConfData->decodeParams(driverMessage.get());
        result.changedMaps = m_mapData->decodeMaps(
            driverMessage.get(), maps,
            source.isEmpty() ? QStringLiteral("the GCU's configuration") : QStringLiteral("the file"));
        m_driverInputContainer->decodeDriverInputs(driverMessage.get());
        m_driverOutputContainer->decodeDriverOutputs(driverMessage.get());
        // Outputs with type id 105 and no function are the unused splitters. This comes after the
        // driver outputs are decoded, so that one taken by the configuration is not dropped. The
        // ids are collected first because removing an IO could change the registry while it is
        // being walked.
        QList<int> unusedSplitters;
        for (int ioId : m_ioContainer->outputIdFactory->registry) {
            Io *io = m_ioContainer->ios.value(ioId, nullptr);
            if (io && io->getTypeId() == 105 && io->getLoggableFunctions().isEmpty())
                unusedSplitters << ioId;
        }
        for (int ioId : qAsConst(unusedSplitters))
            m_ioContainer->removeIo(ioId);
    } else {
        qCDebug(lcApp) << where << "Unknown gearbox type!!";
    }

    m_ioContainer->fixInputAndOutputIds();
    // Re-keyed outputs take their place in the lists by their new ids.
    m_driverOutputContainer->refreshSplitterLists();

    result.configText = configTextOf(guiConfig.split(QLatin1Char('&'), Qt::SkipEmptyParts));
    {
        // The devices' outputs take their functions one by one.
        const DriverOutputContainer::Batch batch(m_driverOutputContainer);
        // The block ends the batch before the clean-up below asks which inputs are held.
        decodeCanbus(&data);
        if (m_presetData)
            m_presetData->decodeGuiParams(guiConfig.split(QLatin1Char('&'), Qt::SkipEmptyParts));
    }

    // What remains are CAN object inputs that no preset function holds. If the container has 40,
    // 41 and 42 and a function holds 41, then 40 and 42 are left; 42 stays if the preset data
    // still needs its CAN object id, and 40 is removed.
    QList<int> canObjectInputs = m_ioContainer->getAllCanObjectInputs();
    for (int held : m_presetInputContainer->inputsByFunction)
        canObjectInputs.removeOne(held);
    for (int ioId : qAsConst(canObjectInputs)) {
        // An overridden record of a category still refers to its inputs.
        const Io *io = m_ioContainer->ios.value(ioId, nullptr);
        if (io && m_presetData && m_presetData->keepsCanObjectId(PresetIo::canObjectIdOf(io)))
            continue;
        m_ioContainer->removeIo(ioId);
    }
    return result;
}

// A first item without '=' is taken as the generation and skipped. Items "2" and "guiv=7" give
// "Config: 7". An item must split into exactly two parts, so "guiv=a=b" is ignored while "guiv="
// gives "Config: " with nothing after it. Without such an item the result has no value, which
// differs from an empty text.
std::optional<QString> ConfigModel::configTextOf(const QStringList &items)
{
    // The generation item is the general settings model's (decodeFrom); the
    // key-value items that follow it are read here. The last "guiv" holds.
    std::optional<QString> text;
    if (items.isEmpty())
        return text;
    const int first = items.first().contains(QLatin1Char('=')) ? 0 : 1;
    for (int i = first; i < items.size(); ++i) {
        const QStringList parts = items.at(i).split(QLatin1Char('='));
        if (parts.size() == 2 && parts.at(0) == QLatin1String("guiv"))
            text = QStringLiteral("Config: %1").arg(parts.at(1));
    }
    return text;
}

void ConfigModel::decodeCanbus(const ConfigData *data)
{
    if (!data || !m_presetData)
        return;
    // The bus speeds were taken by the general settings model (decodeFrom).
    Canbus bus1, bus2;
    // A later record for the same bus replaces an earlier one, and a bus without a record is
    // passed on as an empty message. Any other bus id ends the function before decodePresets(), so
    // no presets are decoded, not even those of valid records already seen.
    for (const Canbus &record : data->canbus()) {
        if (record.canbusid() == 1 || record.canbusid() == 2) {
            (record.canbusid() == 1 ? bus1 : bus2).CopyFrom(record);
        } else {
            qCDebug(lcApp) << "ConfigModel::decodeCanbus: bus ID not recognized!";
            return;
        }
    }
    m_presetData->decodePresets(&bus1, &bus2);
}

// ------------------------------------------------------------- encoding

QVector<IoProtobufIF *> ConfigModel::iosSortedByEncodingOrder(const QMap<int, QVector<IoProtobufIF *>> &iosByType,
                                                              const QVector<int> &order)
{
    // With the order {3, 1} and the IOs {1: a, b; 3: c} the result is c, a, b. A type missing from
    // the order is left out without a word, so a new IO type must be added to the encoding order
    // or encode() will not write it.
    QVector<IoProtobufIF *> result;
    for (int type : order) {
        auto it = iosByType.constFind(type);
        if (it != iosByType.constEnd())
            result += it.value();
    }
    return result;
}

QStringList ConfigModel::encodeGuiParamsPresets() const
{
    QStringList items;
    if (!m_presetData)
        return items;
    // Makes one item per category, such as "key=code,2" for a device on bus 2, or "key=None,2"
    // without a device. decode() splits the text at '&' before handing it to the preset data, so a
    // key or code must not contain that character.
    for (auto it = m_presetData->categories.constBegin(); it != m_presetData->categories.constEnd(); ++it) {
        const PresetCategoryConf *conf = it.value();
        const CanEntityDesc *device = conf->chosenDevice();
        items << QStringLiteral("%1=%2,%3")
                     .arg(conf->categoryDesc ? conf->categoryDesc->key : QString(),
                          device ? device->guiParamCode : QStringLiteral("None"))
                     .arg(conf->canbus);
    }
    return items;
}

void ConfigModel::encodeCanbusFrames(Canbus *canbus, int baudrate, const QVector<Input *> &inputs,
                                     const QVector<Output *> &outputs)
{
    canbus->set_baudrate(baudrate);

    // Message id (as a signed key, for the order) -> number of signals.
    QMap<qint32, int> standardIn, extendedIn, standardOut, extendedOut;
    // Signals are counted per message id by parsing back the records just encoded. Three standard
    // inputs with the ids 0x100, 0x100 and 0x200 give two frames, with counts 2 and 1. Any id type
    // other than Standard counts as extended.
    for (const Input *input : inputs) {
        CanbusInputConfiguration conf;
        conf.ParseFromString(input->config());
        auto &group = conf.messageidtype() == CanbusInputConfiguration::Standard ? standardIn : extendedIn;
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
            // Message id 0x3FD gets length 5 and period 100, every other output frame 8 and 50.
            // The lambda serves both groups, so this holds for an extended id of that value too.
            const bool dash = uint32_t(it.key()) == 0x3FD;
            f->set_messageid(uint32_t(it.key()));
            f->set_outputcount(it.value());
            f->set_framelength(dash ? 5 : 8);
            f->set_period(dash ? 100 : 50);
        }
    };
    inputFrames(extendedIn, canbus->mutable_extendedinputframes());
    // The count is stored beside the list and must agree with it; both come from the same map,
    // which has one entry per frame.
    canbus->set_extendedinputframecount(extendedIn.size());
    inputFrames(standardIn, canbus->mutable_standardinputframes());
    canbus->set_standardinputframecount(standardIn.size());
    outputFrames(extendedOut, canbus->mutable_extendedoutputframes());
    canbus->set_extendedoutputframecount(extendedOut.size());
    outputFrames(standardOut, canbus->mutable_standardoutputframes());
    canbus->set_standardoutputframecount(standardOut.size());
}

// Although const, this brings the container's output data up to date through
// updateIoContainerOutputData(). Without a model it returns a configuration with no driver, which
// decode() would refuse as "Driver not found".
ConfigData ConfigModel::encode() const
{
    static const char *const where = "ConfigModel::encode()";
    ConfigData config;
    const GearboxDescriptor *gearbox = this->gearbox();
    if (!gearbox || !m_ioContainer) {
        qCWarning(lcApp) << where << "CRITICAL: no gearbox selected, nothing to encode";
        return config;
    }

    // Must come before the outputs are encoded, or their records would show the container's state
    // from before the update.
    m_driverOutputContainer->updateIoContainerOutputData();

    // Pointers to records inside `config`. Protobuf keeps the address of a repeated message while
    // more are added, so they hold until the frames are counted below.
    QVector<Input *> bus1Inputs, bus2Inputs;
    for (IoProtobufIF *io : iosSortedByEncodingOrder(m_ioContainer->getInputs(), IoDictionary::getInputEncodingOrder())) {
        Input *record = config.add_inputs();
        io->encodeAllDataInto(record);
        if (record->type() == Input_Type_CanbusInput) {
            // For a CAN record the pin is the bus number. A record with any other pin is still
            // written to the configuration, but it is in neither list, so no frame counts it.
            if (record->pin() == 1)
                bus1Inputs << record;
            else if (record->pin() == 2)
                bus2Inputs << record;
            else
                qCDebug(lcApp) << where << "CAN input #" << record->id() << "has no module assigned!";
        }
    }
    QVector<Output *> bus1Outputs, bus2Outputs;
    for (IoProtobufIF *io :
         iosSortedByEncodingOrder(m_ioContainer->getOutputs(), IoDictionary::getOutputEncodingOrder())) {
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

    // The bus record names its bus; the speed is the model's.
    Canbus *bus1 = config.add_canbus();
    bus1->set_canbusid(1);
    encodeCanbusFrames(bus1, m_generalConfData->canbusBaud(1), bus1Inputs, bus1Outputs);
    Canbus *bus2 = config.add_canbus();
    bus2->set_canbusid(2);
    encodeCanbusFrames(bus2, m_generalConfData->canbusBaud(2), bus2Inputs, bus2Outputs);

    m_presetData->encodePresets(bus1, bus2, &config);

    // One driver record is added here, and decode() reads only the first. Its type is what leads
    // back to the gearbox.
    Driver *driver = config.add_drivers();
    driver->set_id(0);
    driver->set_type(uint32_t(gearbox->driverType));

    // GUI parameter text, description (bus speeds are already in place).
    m_generalConfData->encodeInto(&config, encodeGuiParamsPresets());

    // While connected the GCU's own (USB) serial number is the one recorded.
    const StateTracker &link = StateTracker::instance();
    // When not connected, or when no serial is known, this step leaves gcuno alone; on reading, an
    // empty gcuno changes no serial.
    if (link.gcuConnected && !link.connectedGcuSerial.isEmpty())
        config.set_gcuno(link.connectedGcuSerial.toStdString());

    std::unique_ptr<google::protobuf::Message> driverMessage =
        DriverMessage::newMessageFor(uint32_t(gearbox->driverType));
    // The counterpart of the driver part of decode(): parameters, maps, inputs and outputs all go
    // into one message. It is serialized last, because anything put into it afterwards would not
    // reach the driver record.
    if (driverMessage) {
        m_generalConfData->encodeParams(driverMessage.get());
        m_mapData->encodeMaps(&config, driverMessage.get());
        m_driverInputContainer->encodeDriverInputs(driverMessage.get());
        m_driverOutputContainer->encodeDriverOutputs(driverMessage.get());
        driver->set_config(driverMessage->SerializeAsString());
    } else {
        qCDebug(lcApp) << where << "Unknown gearbox type!!";
    }
    return config;
}
