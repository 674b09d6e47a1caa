#pragma once

#include <QString>
#include <QStringList>

class AppManager;
class ComboIoFactory;
class ConfigModel;
class GeneralConfData;
class MapDataWidgetIF;
class QObject;
class QWidget;

// Keys of the status texts of the status bar.
enum DriverWidgetStatus_e {
    DWS_Gearbox = 0,
    DWS_Config = 1,
    DWS_FW = 2,
    DWS_SerialNo = 3,
    DWS_Desc = 4
};

// What the application manager asks of the main window. The window implements
// it and the manager knows the window only through it, so the manager's code
// never depends on the window's.
class MainWindowIF
{
public:
    virtual ~MainWindowIF() = default;

    // The window itself: parent of the manager's message boxes and of the IO
    // summary window, and where the link sends what it has for the window.
    virtual QWidget *widget() = 0;
    // The map editor the map model reports to.
    virtual MapDataWidgetIF *mapEditor() const = 0;
    // Connects the window's seven request signals (save to file, load from
    // file, select gearbox, IO summary, upload, download, reset) to the
    // manager's slots.
    virtual void connectRequests(AppManager *manager) = 0;
    // Whether the window has finished building itself.
    virtual bool isInitialized() const = 0;
    // The file whose bytes the last load request carried; empty before any.
    virtual QString lastOpenedFilePath() const = 0;

    // Attaches the views to a freshly built model; the objects stay the
    // manager's. The values of the general configuration window come with it.
    virtual void showModel(ConfigModel *model, const ComboIoFactory *comboIoFactory) = 0;
    // Detaches every view before the manager deletes the model.
    virtual void depopulateUi() = 0;
    // The values the general configuration window edits; null while the
    // model is rebuilt.
    virtual void setGeneralConfData(GeneralConfData *data) = 0;

    // The gearbox chooser: the row of gearboxList chosen, or -1 when cancelled.
    virtual int selectGearbox(QStringList gearboxList) = 0;
    // Hides the startup screen and shows the main area, for good.
    virtual void showMainArea() = 0;
    // The end of an upload or a download the window asked for.
    virtual void uploadSuccessful() = 0;
    virtual void uploadFailed(QString failType) = 0;
    virtual void downloadSuccessful() = 0;
    virtual void downloadFailed() = 0;

    // A status box of the status bar (keys of DriverWidgetStatus_e), as plain text.
    virtual void setStatusText(int box, const QString &text) = 0;
    virtual QString statusText(int box) const = 0;
    // A note in the status bar for timeoutMs.
    virtual void showStatusMessage(const QString &text, int timeoutMs) = 0;
    // The data logger run stopped as the user would stop it: the plot's
    // start action clears and the GCU is told.
    virtual void stopDataLogger() = 0;
};

// Builds the suite's main window, whose device requests go to `link` (may be
// null: then none is sent). Defined with the window.
MainWindowIF *createMainWindow(QObject *link);
