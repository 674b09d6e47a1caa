#pragma once

#include "app/MainWindowIF.h"

#include <QByteArray>
#include <QMainWindow>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <string>

class QAction;
class QLabel;
class QMenu;
class QNetworkAccessManager;
class QNetworkReply;
class QPushButton;
class QScrollArea;
class QShortcut;
class QSplitter;

class AboutDialog;
class AdaptationMenuWidget;
class CandumpWidget;
class ComboIoFactory;
class CustomButtonsWidget;
class DriverInputContainer;
class DriverIoDataWidget;
class DriverIoFunctionDictionary;
class DriverOutputContainer;
class GearboxDescriptor;
class GeneralConfData;
class GeneralConfWidget;
class GuiDictionary;
class IoContainer;
class IoData;
class IoDataWidget;
class LiveDataWidget;
class LoggableContainer;
class Logger;
class LoggerData;
class LoggerView;
class MapData;
class MapDataView;
class MapDataWidget;
class NewLoaderGUI;
class PopupWindow;
class PresetData;
class StatusBarWidget;

// The suite's main window. It does no work of its own on the model: it asks
// the application manager through its request signals, sends events to the
// GCU link (commService) and shows tool windows. The application manager
// reaches it through MainWindowIF; tests reach several members directly, so
// they are public.
class GUI : public QMainWindow, public MainWindowIF
{
    Q_OBJECT

public:
    // commService: the object that receives the window's device requests
    // (the CommService); may be null in which case no request is sent.
    explicit GUI(QObject *commService, QWidget *parent = nullptr);
    ~GUI() override;

    // Attaches every view to the model of a freshly selected gearbox. The
    // objects stay the manager's; the window keeps plain pointers until the
    // next depopulateUi().
    void populateUi(const GuiDictionary *guiDictionary,
                    const DriverIoFunctionDictionary *driverIoFunctionDictionary,
                    const GearboxDescriptor *gearbox, IoData *ioData, MapData *mapData,
                    LoggerData *loggerData, Logger *logger, LoggableContainer *loggableContainer,
                    IoContainer *ioContainer, DriverInputContainer *driverInputs,
                    DriverOutputContainer *driverOutputs, PresetData *presetData,
                    const ComboIoFactory *comboIoFactory);
    // Detaches every view; called before the manager deletes the old model.
    void depopulateUi() override;

    // --- MainWindowIF ---
    QWidget *widget() override { return this; }
    MapDataWidgetIF *mapEditor() const override;
    void connectRequests(AppManager *manager) override;
    bool isInitialized() const override { return initialized; }
    QString lastOpenedFilePath() const override { return lastOpenedFile; }
    void showModel(ConfigModel *model, const ComboIoFactory *comboIoFactory) override;
    void setGeneralConfData(GeneralConfData *data) override { generalConfData = data; }
    void setStatusText(int box, const QString &text) override;
    QString statusText(int box) const override;
    void showStatusMessage(const QString &text, int timeoutMs) override;
    void stopDataLogger() override;

    // Whether a send procedure runs. triggerConfigUpload() sets it before it
    // emits uploadConfigTrigger; uploadSuccessful() and uploadFailed() clear
    // it. While it is set, Send, Download, Reboot, Adaptation, Disconnect and
    // the firmware loader are disabled. An upload the manager refuses must end in
    // uploadFailed(reason) so that the actions come back.
    void setSendProcedureRunning(bool running);
    bool sendProcedureRunning() const { return m_sendRunning; }
    // Whether the window waits for a downloaded configuration.
    bool downloadPending() const { return m_downloadPending; }

    // Hides the startup screen and shows the main area, for good.
    void showMainArea() override;

    // The live status bar, built on first call.
    StatusBarWidget *ensureStatusBarWidget();

    // Path of the file whose bytes the last loadConfigFromFile carried, so
    // that messages about it can name it; empty before any file load.
    QString lastOpenedFile;

    // Asks the update server for its version, once: later calls do nothing.
    // The window calls it by itself a second after it was built.
    void startUpdateCheck();

    // --- members (declaration order of the window's description) ---
    GeneralConfWidget *generalConfWidget = nullptr;
    // The values the general configuration window edits; set by the
    // application core before populateUi (a window populated without one
    // keeps its own).
    GeneralConfData *generalConfData = nullptr;
    // The general settings window: built with the first gearbox model, when
    // it first has something to show; null until then.
    QScrollArea *generalConfWidgetScroll = nullptr;
    // The tool windows (adaptation, live data, about) and the message popup
    // are built when first shown, so start-up pays for none of them; null
    // until then.
    AdaptationMenuWidget *adaptationMenuWidget = nullptr;
    PopupWindow *popupWindow = nullptr;
    IoDataWidget *ioData = nullptr;
    QScrollArea *ioDataScroll = nullptr;
    MapDataWidget *mapDataWidget = nullptr;
    QSplitter *mapsArea = nullptr;
    CustomButtonsWidget *customButtonsWidget = nullptr;
    QByteArray savedGeometry;
    DriverIoDataWidget *driverIoDataWidget = nullptr;
    QScrollArea *driverIoDataScroll = nullptr;
    LiveDataWidget *liveDataWidget = nullptr;
    QLabel *welcomeText = nullptr;
    QWidget *startupScreen = nullptr;
    QWidget *mainArea = nullptr;
    LoggerView *loggerView = nullptr;
    // The data logger's pane: its plots scroll in it when they need more
    // height than the window has to give.
    QScrollArea *loggerScroll = nullptr;
    MapDataView *mapDataView = nullptr;
    QPushButton *enlargeButton = nullptr;
    AboutDialog *aboutDialog = nullptr;
    // Built when first needed (a gearbox model, a connection, a status text
    // or a fault answer); null until then. ensureStatusBarWidget() builds it.
    StatusBarWidget *statusBarWidget = nullptr;

    QMenu *fileMenu = nullptr;
    QMenu *ioMenu = nullptr;
    QMenu *systemMenu = nullptr;
    QMenu *deviceMenu = nullptr;
    QMenu *viewMenu = nullptr;

    QAction *connectAction = nullptr;
    QAction *sendAction = nullptr;
    QAction *downloadAction = nullptr;
    QAction *adaptationAction = nullptr;
    QAction *rebootAction = nullptr;
    QAction *showLoggerAction = nullptr;
    QAction *showMapsAction = nullptr;
    QAction *showIoConfAction = nullptr;
    QAction *showIoAssignmentAction = nullptr;
    QAction *generalSettingsAction = nullptr;
    QAction *startLoggerAction = nullptr;
    QAction *saveAction = nullptr;
    QAction *loadAction = nullptr;
    QAction *openDataFolderAction = nullptr;
    QAction *candumpAction = nullptr;
    QAction *loaderAction = nullptr;
    QAction *openLogAction = nullptr;
    QAction *ioSummaryAction = nullptr;
    QAction *liveDataAction = nullptr;
    // "Show I/O configuration" of the "I/O Configuration" menu (the one in
    // "View" is showIoConfAction).
    QAction *ioMenuShowIoConfAction = nullptr;
    QAction *viewAllAction = nullptr;
    QAction *hideAllAction = nullptr;
    QAction *deviceModeAction = nullptr;
    QAction *aboutAction = nullptr;

    QShortcut *pauseShortcut = nullptr;
    QShortcut *expertShortcut = nullptr;
    QMap<int, QAction *> ioTypeActions;
    const GuiDictionary *guiDictionary = nullptr;
    Logger *logger = nullptr;
    // Guarded: a tool window may be deleted when the user closes it.
    QPointer<CandumpWidget> candumpWidget;
    QNetworkAccessManager *networkManager = nullptr;
    QPointer<NewLoaderGUI> loaderWindow;
    QObject *commService = nullptr;
    bool initialized = false;
    static bool cheatsOn;

    bool event(QEvent *event) override;

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    // Requests to the application manager.
    void saveConfigToFile(QString filepath);
    void loadConfigFromFile(std::string fileContent);
    void gearboxSelectionTrigger();
    void gcuioSummaryTrigger();
    void uploadConfigTrigger();
    void downloadConfigTrigger();
    void gcuResetTrigger();
    // Declared for completeness; connecting goes through events 1003/1004.
    void gcuConnectTrigger();
    void gcuDisconnectTrigger();

public slots:
    // The gearbox chooser: returns the row of gearboxList that the user chose,
    // or -1 when cancelled. The caller resolves gearboxList[row] by name.
    int selectGearbox(QStringList gearboxList) override;
    void setDeviceDescStatusBar(QString s);

    void triggerGcuConnect();
    void triggerGcuDisconnect();
    void uploadSuccessful() override;
    void downloadSuccessful() override;
    void uploadFailed(QString failType) override;
    // A download that ended without a configuration: the progress note goes.
    void downloadFailed() override;

    void event_gcuConnectionStatusChanged(bool gcuIsConnected);
    void createIoMenuActions();

    void goFullScreen();
    void minimizeWindow();
    void FrameWindow();

private slots:
    void enableCheats();
    void triggerConfigUpload();
    void triggerConfigDownload();
    void triggerGcuReset();
    void triggerStartCandump();
    void triggerStartLoader();
    void openNewLogViewer();
    void viewAllIoTypes();
    void hideAllIoTypes();
    void saveToFile();
    void loadFromFile();
    void openFileDictionary();
    // "Start data logger": starts or stops the run, or says why it cannot start.
    void triggerDataLogger(bool start);
    void triggerGearboxSelection();
    void triggerGcuIoSummary();
    void triggerGcuLiveData();
    void triggerShowAbout();
    void checkNewestGuiVersion(QNetworkReply *reply);

private:
    void createStartupScreen(QWidget *parent);
    void createCentralWidget();
    PopupWindow *popup();
    void createGeneralSettingsWindow();
    void createMenuBar();
    void createShortcuts();
    AdaptationMenuWidget *adaptationMenu();
    void connectLink();
    void showTransientMessage(const QString &text);
    void showProgressMessage(const QString &text);
    void updateDeviceActions();
    void installButtonStrip();
    static QString dataFolderPath();
    // The panels of the main area share its width by what they hold (once
    // the events under way are handled).
    void schedulePanelWidths();
    void sharePanelWidths();
    void fitGeneralSettingsWindow();
    // Plots added: their pane takes the height they need from the main
    // area where it can spare it, and scrolls for the rest.
    void growLoggerPane();
    // Plots removed: the main area gets back the height they took from it.
    void shrinkLoggerPane();

    bool m_connected = false;
    bool m_sendRunning = false;
    bool m_downloadPending = false;
    bool m_panelWidthsPending = false;
    QSplitter *m_panels = nullptr; // IO tables | assignment | maps
    QSplitter *m_vertical = nullptr; // startup screen | main area | data logger
    int m_loggerLeast = 0;           // the plots' least height last seen
    int m_loggerTaken = 0;           // height the plots took from the main area, still to give back
    QPointer<QObject> m_linkGuard; // the link may go before the window
    // For the live data window, whenever it is first shown.
    QPointer<LoggableContainer> m_loggableContainer;
    QMetaObject::Connection m_connectActionConnection;
    QMetaObject::Connection m_generalSettingsConnection;
};
