#pragma once

#include "app/ConfigModel.h"
#include "app/StateTracker.h"

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>
#include <string>

class AppDictionary;
class Canbus;
class ComboIoFactory;
class CommService;
class GcuContent;
class ConfigData;
class DriverInputContainer;
class DriverOutputContainer;
class GUI;
class GeneralConfData;
class GearboxDescriptor;
class GuiDictionary;
class Input;
class IoContainerExtender;
class IoContainerExtenderView;
class IoData;
class IoProtobufIF;
class LabeledComboWidget;
class LoggableContainer;
class Logger;
class LoggerData;
class MainWindowIF;
class MapData;
class Output;
class PresetData;
class PresetInputContainer;
class PresetOutputContainer;
class ProcedureSendConfig;
class QTableView;
class QWidget;

// The application core: owns the main window, the GCU link and the whole
// model of the selected gearbox; rebuilds the model on every gearbox
// selection; encodes it into a ConfigData and decodes one back; stores
// ".gcu" files and backups; drives uploads to and downloads from the GCU.
//
// The class is compiled into the GUI library (it creates the main window);
// its link state `st` is the core library's one tracker, bound through
// StateTracker::instance(), so code without the main window still reaches it.
class AppManager : public QObject
{
    Q_OBJECT

public:
    static inline StateTracker &st = StateTracker::instance();

    AppManager(QVector<GearboxDescriptor *> descriptors, QString startupFile, QObject *parent = nullptr);
    ~AppManager() override;

    // --- encoding ---
    ConfigData encodeConfigData() const;
    void encodeCanbus(Canbus *canbus, LabeledComboWidget *speedCombo, QVector<Input *> inputs,
                      QVector<Output *> outputs) const;
    // The frame tables of one bus from its CAN input and output records.
    static void encodeCanbusFrames(Canbus *canbus, int baudrate, const QVector<Input *> &inputs,
                                   const QVector<Output *> &outputs);
    QVector<IoProtobufIF *> getIosSortedByEncodingOrder(const QMap<int, QVector<IoProtobufIF *>> &iosByType,
                                                        const QVector<int> &order) const;
    QString encodeGeneration(const GearboxDescriptor *gearbox) const;
    QStringList encodeGuiParams_presets() const;
    static QString buildGuiParamsString(QStringList items);

    // --- decoding ---
    // Length-prefixed bytes: checked completely before the model changes.
    // `source` names what they came from for messages ("file \"x.gcu\"");
    // empty for the GCU. Returns
    // whether a configuration was loaded.
    bool decodeConfigData(const std::string &bytes, const QString &source = QString());
    bool decodeConfigData(const ConfigData &data);
    void decodeCanbus(const ConfigData *data);
    void decodeGuiParams(QStringList items, const GearboxDescriptor *gearbox);
    void decodeGuiParams_keyValue(const QString &key, const QString &value);
    // Bus speed a stored baud rate selects.
    static int canbusSpeedForBaudrate(int baudrate);

    // --- files and backups ---
    // A new backup file path in the data folder; empty when the folder
    // cannot be made (the reason in `error`).
    // `earlier`: DataFolder::earlierFolderNote() of the GCU, as it stood before.
    QString generatePathToBackup(QString *error = nullptr, QString *earlier = nullptr) const;
    // Writes the encoded model atomically; false with the reason on failure.
    bool writeConfigFile(const QString &path, QString *error = nullptr) const;

    // Read-only views for the tests and tools.
    // The main window as its own class (GUI), for tests and tools that
    // include its header; the manager itself knows only MainWindowIF.
    template <class Window = GUI>
    Window *mainWindow() const { return dynamic_cast<Window *>(m_window); }
    CommService *link() const { return commService; }
    // The model of the selected gearbox, without the window.
    ConfigModel *configModel() const { return model; }
    const GearboxDescriptor *selectedGearbox() const;
    // Index in the catalogue of the gearbox of that display name; -1 when none.
    int gearboxIndexOf(const QString &name) const;
    int selectedGearboxIndex() const { return model->gearboxIndex(); }
    bool hasModel() const { return model->hasModel(); }
    IoContainerExtender *ioContainerObject() const { return model->ioContainer(); }
    MapData *mapDataObject() const { return model->mapData(); }
    PresetData *presetDataObject() const { return model->presetData(); }
    GeneralConfData *generalConf() const { return model->generalConfData(); }
    ProcedureSendConfig *runningSendProcedure() const { return sendProcedure; }
    // What the connected GCU holds and runs, read at each connection.
    GcuContent *gcuContent() const { return m_content; }
    // The IO summary window; null until first shown.
    QWidget *ioSummary() const { return ioSummaryWindow; }
    // The generation chosen in the general settings; -1 without one.
    int selectedGeneration() const;
    void setSelectedGeneration(int generation);
    QString lastBackupPath() const { return m_lastBackupPath; }

public slots:
    void sendConfigToGCU();
    void loadConfigFromGCU();
    void resetGCU();
    // Shows an error box on failure; the previous file stays intact.
    void saveConfigToFile(QString filepath);
    void loadConfigFromFile(std::string fileContent);
    // As loadConfigFromFile, reading the file itself so messages can name it.
    void loadConfigFromFilePath(QString filepath);
    void selectGearbox();
    void gcuIoSummary();
    bool event(QEvent *event) override;

    void reinitializeAllData(int index);

private slots:
    // The window lets go of the model before a rebuild and shows the new one.
    void modelAboutToRebuild();
    void modelRebuilt();
    void procedureSendConfigSuccessful();
    void procedureSendConfigFailed(QString message);
    // At each connection, what that GCU holds and runs is read; at the
    // link's end, the live edits it left unanswered are said.
    void gcuConnectionChanged(bool connected);
    // What the GCU holds and runs was judged again: live tuning follows it.
    void gcuContentChanged(bool judged);
    // A download that loaded nothing leaves live tuning as it was.
    void downloadFailed();

private:
    void buildIoSummary();
    void stopDataLogger();
    void writeBackup();
    // Why the model must not be saved or sent: its maps could not be
    // described; empty when it may.
    QString unsavableMapsReason();
    // Live tuning goes off before a file's configuration is loaded; returns
    // whether it was on. sayLiveTuningStopped() then tells the user.
    bool stopLiveTuningForFile();
    // `why`: what makes the model differ from the GCU's.
    void sayLiveTuningStopped(const QString &why);
    // After an upload or a download that found the model changed meanwhile.
    void sayLiveTuningStaysOff();
    // What brings live tuning back, as a status message says it.
    QString resumeText() const;
    static inline const QString FileDiffersText =
        QStringLiteral("the configuration from the file may differ from the GCU's");
    bool linkOpen() const;
    QString linkSerial() const;
    // A parameter of an input as its table shows it ("In A" of "Analog 1");
    // empty when the model has no such input or column.
    QString inputParamLabel(int inputId, int paramId) const;
    // Live writes that live tuning dropped unanswered (StateTracker): the
    // link's GCU may hold them, so the model is no longer known to be its.
    void dropUnansweredLiveWrites();
    // The user image an upload writes, length-prefixed; empty when the model
    // cannot be encoded (the reason in `error`).
    QByteArray encodeUserImage(QString *error = nullptr) const;
    static constexpr int LiveTuningMessageMs = 15000;
    void showMainArea();
    // Shows what a decode did: the refusal's box, or the model's texts in
    // the status bar. Returns whether the configuration was loaded.
    bool showDecodeResult(const ConfigDecodeResult &result);
    // `list`, when given, follows `text` in the box; a list too long for
    // the screen is shown scrolled below the words, the box and its buttons
    // on the screen.
    void showMessage(int icon, const QString &title, const QString &text, const QString &list = QString());
    // Why the configuration may not be saved or sent as the presets stand
    // (a CAN device without a chosen bus); empty when it may.
    QString presetBusMissing() const;
    // Status bar texts (keys of DriverWidgetStatus_e).
    void setStatusText(int box, const QString &text);
    QString statusText(int box) const;

    // Owned here; the model points into them.
    QVector<GearboxDescriptor *> descriptors;
    QString startupFile;
    MainWindowIF *m_window = nullptr;
    CommService *commService = nullptr;
    // The model of the selected gearbox (one owner of every model object).
    ConfigModel *model = nullptr;
    // The window's IO pickers over the model's IO data.
    ComboIoFactory *comboIoFactory = nullptr;
    ProcedureSendConfig *sendProcedure = nullptr;
    QWidget *ioSummaryWindow = nullptr;
    IoContainerExtenderView *ioSummaryView = nullptr;
    QString m_lastBackupPath;
    bool m_backupFailed = false;
    // What the connected GCU holds and runs; the one judge of live tuning.
    GcuContent *m_content = nullptr;
    std::unique_ptr<class GcuContentLink> m_contentLink;
    QString m_lastBackupError;
};
