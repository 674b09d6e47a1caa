#pragma once

#include "comm/PortEnumerator.h"
#include "loader/GcuChoice.h"
#include "loader/IProcedureFeedback.h"

#include <QMainWindow>
#include <QPointer>
#include <QSettings>
#include <QStringList>

#include <memory>
#include <string>

class FirmwareUploadProcedure;
class LoaderLink;
class QComboBox;
class QLabel;
class QLineEdit;
class QMessageBox;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QWidget;

// A tool window for firmware work on one attached GCU: it relays for the
// update server like the firmware update window, and in offline mode (the
// setting "ui/offlineLoader") it also writes a local firmware file (".enc")
// to the GCU's bootloader, saves the GCU's key file (".vevad") and resets the
// GCU into its bootloader. Settings (read only) come from the organisation
// "Rod-Udaviz", application "Uploader": "ui/offlineLoader", "network/host",
// "network/port".
class UploaderApp : public QMainWindow, public IProcedureFeedback
{
    Q_OBJECT

public:
    explicit UploaderApp(QWidget *parent = nullptr);
    ~UploaderApp() override;

    LoaderLink *link() const { return m_link; }
    FirmwareUploadProcedure *procedure() const { return m_procedure.get(); }
    bool offlineMode() const;

    // The form's widgets, by their object names.
    QPushButton *pushButton = nullptr;       // Refresh (hidden: the list is scanned)
    QComboBox *gcuSerialNumber = nullptr;
    QPushButton *pushButton_2 = nullptr;     // Connect / Disconnect
    QPushButton *softwareServerConnect = nullptr;
    QLineEdit *currentFIrmwareVersion = nullptr;
    QComboBox *softwareServerVersions = nullptr;
    QPushButton *softwareServerUpload = nullptr;
    QPlainTextEdit *plainTextEdit_2 = nullptr;
    QProgressBar *progressBar = nullptr;
    QWidget *fileLoader = nullptr;
    QPushButton *readPublicKey = nullptr;
    QPushButton *pushButton_3 = nullptr;     // Bootloader
    QLineEdit *lineEdit = nullptr;
    QPushButton *pushButton_5 = nullptr;     // Upload file
    QLabel *resultLabel = nullptr;           // how the last upload or session ended

    void procedureDone() override;
    void procedureFailed(const QString &reason) override;
    void procedureNotConfirmed(const QString &reason) override;

    // Writes a firmware file to the GCU (what "Upload file" does once a
    // file is chosen).
    void uploadFile(const QString &path);

signals:
    void addLog(const QString &line);

public slots:
    void updateProgress(int stepsDone, int stepsTotal) override;

private slots:
    void on_pushButton_2_clicked();
    void on_softwareServerConnect_clicked();
    void on_softwareServerUpload_clicked();
    void on_readPublicKey_clicked();
    void on_pushButton_3_clicked();
    void on_pushButton_5_clicked();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void setupForm();
    // Lists the attached GCUs; while the window works on one, the box shows
    // that one (also while it restarts and is not listed) and takes no choice.
    void fillPortList();
    // A GCU's port is open or awaited (in its bootloader, or back in its
    // application): the box shows that GCU.
    bool gcuWorkedOn() const;
    // A GCU's item in the box: "SIM0001 GCU" (application) or "SIM0001"
    // (bootloader), followed by " on <path>" where the serial number does
    // not tell it apart; "(no serial number)" stands for none.
    static QString boxItemText(const ListedGcu &gcu);
    void startServerSession();
    void saveKey(const std::string &serializedKey);
    // The key asked for will not come: said, and nothing is saved.
    void keyLost(const QString &why);
    // How a result is shown besides the result line: logged, or logged and a
    // box for a failure; Logged: the log has it already.
    enum class Shown { Success, Failure, Logged };
    // A failure's box (titled `title`) is window-modal when blockWindow (a
    // refusal right after a click); a failure while the link is open leaves
    // the window usable.
    void showResult(const QString &text, Shown how, const QString &title = QStringLiteral("Firmware upload"),
                    bool blockWindow = true);
    // After a written firmware's reset: where the GCU was seen.
    void reportRestart(const QString &state);

    QSettings m_settings;
    LoaderLink *m_link;
    std::unique_ptr<FirmwareUploadProcedure> m_procedure;
    bool m_keyRequested = false;
    // The key request written by the last Read key (its id in the port's requests()).
    quint64 m_keyRequest = 0;
    // Inside closeEvent(): results are logged, without a box.
    bool m_closing = false;
    // The upload waits for the answer to the ping's firmware id request.
    bool m_startPending = false;
    // The upload was asked while Bootloader was under way: it waits for the
    // bootloader link that Bootloader opens.
    bool m_afterBootloader = false;
    // What ended unwritten while the window closes: said on standard error
    // too, where it can still be read.
    QStringList m_endedWhileClosing;
    QPointer<QMessageBox> m_message;
    // The GCU picked in the box or last connected to, by what tells it
    // apart: kept while it is not listed (restarting, unplugged) until
    // another is picked.
    GcuChoice m_boxChoice{GcuChoice::NewChoice::PickInBox};
    // The GCUs the box lists, in its order (an item's data is its place
    // here; -1 for the GCU kept while not listed).
    QList<ListedGcu> m_boxGcus;
    // What the GCU reported since Connect or the upload's start (a fatal
    // error, a cut request).
    QStringList m_notices;
};
