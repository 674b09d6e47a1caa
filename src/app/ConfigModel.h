#pragma once

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>
#include <string>

class AppDictionary;
class Canbus;
class CommService;
class ConfigData;
class DriverInputContainer;
class DriverOutputContainer;
class GearboxDescriptor;
class GeneralConfData;
class GuiDictionary;
class Input;
class IoContainerExtender;
class IoData;
class IoProtobufIF;
class LoggableContainer;
class Logger;
class LoggerData;
class MapData;
class MapDataWidgetIF;
class Output;
class PresetData;
class PresetInputContainer;
class PresetOutputContainer;

// What decoding a configuration did. Refused: nothing changed, and the
// message for the user (severity, title, text). Loaded: what the main window
// shows of it beside the model.
struct ConfigDecodeResult
{
    enum class Severity { None, Warning, Critical };

    bool loaded = false;
    Severity severity = Severity::None;
    QString title;
    QString text;

    // Loaded only.
    QString description;
    // The configuration's GCU serial number when it was taken (not while a
    // GCU is connected: that GCU's own serial stays).
    std::optional<QString> serial;
    // "Config: <guiv>" when the GUI parameters name a version.
    std::optional<QString> configText;
    // Maps the suite could not take as stored (refitted to this gearbox's
    // description, values set to a limit), each said in words: they are
    // saved and sent as they are now.
    QStringList changedMaps;
};

// The model of the selected gearbox without a window: its dictionaries, the
// IO container, the logger, the driver and preset containers, the preset,
// IO, logger, general settings and map models. Builds them for a gearbox of
// the catalogue, decodes a configuration into them and encodes them back.
//
// A decode that names another gearbox rebuilds the model midway; the owner
// of a window hears of it through aboutToRebuild() (the old model still
// there) and rebuilt() (the new one in place). The dictionaries of a gearbox
// are built once and kept: nothing changes them once built.
class ConfigModel : public QObject
{
    Q_OBJECT

public:
    // `descriptors` stay the caller's and must outlive this model. `link`
    // (may be null) is given the map model and logger whenever they change;
    // `mapWidget` (may be null) is told of map changes.
    ConfigModel(QVector<GearboxDescriptor *> descriptors, CommService *link = nullptr,
                MapDataWidgetIF *mapWidget = nullptr, QObject *parent = nullptr);
    ~ConfigModel() override;

    // --- the gearbox ---
    const QVector<GearboxDescriptor *> &descriptors() const { return m_descriptors; }
    // Index in the catalogue of the gearbox of that display name; -1 when none.
    int gearboxIndexOf(const QString &name) const;
    // Index of the first gearbox of that driver type; -1 when none.
    int gearboxIndexOfDriverType(int driverType) const;
    // Replaces the model by a fresh one of the gearbox at `index` (ignored
    // when out of range).
    void rebuild(int index);
    bool hasModel() const { return m_ioContainer != nullptr; }
    // The gearbox of the model; null without one.
    const GearboxDescriptor *gearbox() const;
    // 0 before any model is built.
    int gearboxIndex() const { return m_gearboxIndex; }
    // How many times dictionaries were built (once per gearbox).
    int dictionaryBuilds() const { return m_dictionaryBuilds; }

    // --- decoding ---
    // Length-prefixed bytes (a ".gcu" file or the GCU's user segment):
    // checked completely before the model changes. `source` names what they
    // came from for messages ("file \"x.gcu\""); empty for the GCU.
    ConfigDecodeResult decode(const std::string &bytes, const QString &source = QString());
    // `source` as above: the words about maps refitted name where the
    // configuration was stored by it.
    ConfigDecodeResult decode(const ConfigData &data, const QString &source = QString());
    // The preset devices from the bus records.
    void decodeCanbus(const ConfigData *data);
    // Why the maps of the gearbox at `index` (the model's own gearbox when -1)
    // cannot be described: the description files beside the program that
    // could not be read, in words. Empty when they can. A configuration with
    // maps is neither loaded nor written then: its maps would be lost.
    QString mapDescriptionProblem(int index = -1);
    // The status text the GUI parameter items set; none without a "guiv" item.
    static std::optional<QString> configTextOf(const QStringList &guiParamItems);

    // --- encoding ---
    // Empty without a model.
    ConfigData encode() const;
    // The frame tables of one bus from its CAN input and output records.
    static void encodeCanbusFrames(Canbus *canbus, int baudrate, const QVector<Input *> &inputs,
                                   const QVector<Output *> &outputs);
    static QVector<IoProtobufIF *> iosSortedByEncodingOrder(const QMap<int, QVector<IoProtobufIF *>> &iosByType,
                                                            const QVector<int> &order);
    // "<category>=<device code>,<bus>" per preset category.
    QStringList encodeGuiParamsPresets() const;

    // --- the model (null without one) ---
    AppDictionary *appDictionary() const { return m_appDictionary; }
    GuiDictionary *guiDictionary() const { return m_guiDictionary; }
    IoContainerExtender *ioContainer() const { return m_ioContainer; }
    Logger *logger() const { return m_logger; }
    LoggableContainer *loggableContainer() const { return m_loggableContainer; }
    DriverInputContainer *driverInputContainer() const { return m_driverInputContainer; }
    DriverOutputContainer *driverOutputContainer() const { return m_driverOutputContainer; }
    PresetInputContainer *presetInputContainer() const { return m_presetInputContainer; }
    PresetOutputContainer *presetOutputContainer() const { return m_presetOutputContainer; }
    PresetData *presetData() const { return m_presetData; }
    IoData *ioData() const { return m_ioData; }
    LoggerData *loggerData() const { return m_loggerData; }
    GeneralConfData *generalConfData() const { return m_generalConfData; }
    MapData *mapData() const { return m_mapData; }

signals:
    // The old model (if any) is still whole; it goes right after.
    void aboutToRebuild();
    // The new model is in place (and the link has it).
    void rebuilt();

private:
    struct Dictionaries
    {
        AppDictionary *app = nullptr;
        GuiDictionary *gui = nullptr;
        // The error logs their building wrote, by file name.
        QMap<QString, QByteArray> logs;
    };

    void useDictionaries(int index);
    Dictionaries buildDictionaries(const GearboxDescriptor *gearbox);
    void buildModel(const GearboxDescriptor *gearbox);
    void deleteModel();

    QVector<GearboxDescriptor *> m_descriptors;
    CommService *m_link = nullptr;
    MapDataWidgetIF *m_mapWidget = nullptr;
    int m_gearboxIndex = 0;
    int m_dictionaryBuilds = 0;
    // Whose dictionaries wrote the error logs on disk; -1 for none.
    int m_logsOf = -1;
    QMap<int, Dictionaries> m_dictionaries;

    AppDictionary *m_appDictionary = nullptr;
    GuiDictionary *m_guiDictionary = nullptr;
    IoContainerExtender *m_ioContainer = nullptr;
    Logger *m_logger = nullptr;
    LoggableContainer *m_loggableContainer = nullptr;
    DriverInputContainer *m_driverInputContainer = nullptr;
    DriverOutputContainer *m_driverOutputContainer = nullptr;
    PresetInputContainer *m_presetInputContainer = nullptr;
    PresetOutputContainer *m_presetOutputContainer = nullptr;
    PresetData *m_presetData = nullptr;
    IoData *m_ioData = nullptr;
    LoggerData *m_loggerData = nullptr;
    GeneralConfData *m_generalConfData = nullptr;
    MapData *m_mapData = nullptr;
};
