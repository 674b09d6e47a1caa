#pragma once

#include "loader/GcuChoice.h"
#include "loader/IProcedureFeedback.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

class CommService;
class LoaderLink;
class QComboBox;
class QLabel;
class QMessageBox;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

// The firmware update window: takes the GCU's port from the main link and
// relays between the GCU (application or bootloader mode) and the update
// server, which drives the update. It shows the GCU's firmware, the server's
// versions, messages and progress, a running log and the session's result.
class NewLoaderGUI : public QWidget, public IProcedureFeedback
{
    Q_OBJECT

public:
    static constexpr quint16 DefaultRelayPort = 7214;

    NewLoaderGUI(CommService *commService, QWidget *parent = nullptr);
    ~NewLoaderGUI() override;

    // The relay's address: the settings "firmwareRelay/host" (default: the
    // host of the update server the suite checks for new versions) and
    // "firmwareRelay/port" (default 7214).
    static QString relayHost();
    static quint16 relayPort();

    LoaderLink *link() const { return m_link; }
    // The GCU this window works on, as chosen; an empty path until chosen.
    ListedGcu chosenGcu() const { return m_choice.gcu(); }

    QComboBox *versionCombo = nullptr;
    QPushButton *connectButton = nullptr;
    QLabel *gcuLabel = nullptr; // "GCU: <name>", the GCU this window works on, once chosen
    QPushButton *uploadButton = nullptr;
    QLabel *currentFirmwareLabel = nullptr;
    QLabel *officialFirmwareLabel = nullptr;
    QPlainTextEdit *logView = nullptr;
    QProgressBar *progressBar = nullptr;
    QLabel *resultLabel = nullptr;

    void procedureDone() override;
    void procedureFailed(const QString &reason) override;

signals:
    void addLog(const QString &line);

public slots:
    void updateProgress(int stepsDone, int stepsTotal) override;

private slots:
    void initializeButtonClicked();
    void uploadFirmwareButtonClicked();
    void clearVersionItems();
    void insertVersionItem(const QString &item);

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void endRelay(const QString &reason);
    // The port of the GCU to open, chosen (asked when need be); an empty
    // entry, said why, when there is none.
    PortEntry portToOpen();
    void showChoice();

    LoaderLink *m_link;
    GcuChoice m_choice;
    // What the GCU reported since Connect (a fatal error, a cut request).
    QStringList m_notices;
};
