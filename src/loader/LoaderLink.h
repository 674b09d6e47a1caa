#pragma once

#include "comm/PortEnumerator.h"
#include "loader/ComPort.h"
#include "loader/CommandsSender.h"
#include "loader/PortWatch.h"

#include <QElapsedTimer>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <deque>
#include <functional>
#include <map>
#include <string>

class FirmwareId;
class Response;
class RelaySession;

// Firmware text of a FirmwareId: "1.2.34", "1.2.3b4", "test-1.2.34-7".
QString firmwareText(quint32 major, quint32 minor, quint32 build);

// What both firmware windows share, without widgets: the GCU port list
// (listed again whenever the machine's serial devices change), the uploader's own transport and request builder,
// the keep-alive ping, the GCU's firmware id, and the relay session with the
// update server. The windows show what it reports and forward the user's
// choices.
class LoaderLink : public QObject
{
    Q_OBJECT

public:
    static constexpr int DefaultReconnectLimitMs = 60000;
    // Requests waiting this long without a frame from the GCU are said to.
    static constexpr int SilentGcuMs = 10000;

    // `ports` lists the machine's serial ports (null: the system's). Not owned.
    explicit LoaderLink(const PortEnumeratorIF *ports = nullptr, QObject *parent = nullptr);
    ~LoaderLink() override;

    ComPort &comPort() { return m_comPort; }
    CommandsSender &commandsSender() { return m_sender; }

    // --- ports (watched from startPortScan() to stopPortScan(): a closed
    // window watches nothing)
    void startPortScan();
    void stopPortScan() { m_portWatch.stop(); }
    bool isWatchingPorts() const { return m_portWatch.isWatching(); }
    void refreshPorts();
    // The GCUs attached (ComPort::listGcus), in the system's order, which
    // chooses nothing: the windows open the GCU the user chose (GcuChoice).
    QList<ListedGcu> ports() const { return m_ports; }
    // Opens the GCU's port; logs which GCU was opened or "Failed to connect: %1".
    // Refused, and said so, while a session waits for the GCU to come back.
    // `gcu`: the GCU as the window chose it, named and followed by what
    // told it apart then (by default, by what tells it apart now).
    bool openPort(const PortEntry &port, const ListedGcu &gcu = ListedGcu());
    // Logs "Disconnected", stops the ping and closes the port; `how` tells
    // whatever waited on the link how it ended.
    void closePort(const QString &how = QStringLiteral("it was disconnected"));
    bool isPortOpen() const { return m_comPort.isOpen(); }

    // --- ping
    void startPing(int intervalMs);
    void stopPing();
    quint32 pingSeq() const { return m_pingSeq; }
    bool firmwareIdKnown() const { return m_firmwareIdKnown; }
    QString firmwareText() const { return m_firmwareText; }
    // Every answer of the GCU goes to the request it answers (the port's
    // requests(), in the order written). While an upload runs the ping asks
    // nothing else, and an upload starts only once the ping's own firmware
    // id request is answered, or a later pong tells that it never will be
    // (pollAnswerDue() false; pollSettled tells when).
    // The link's opening counts as such a request: an upload waits for its
    // end too.
    void holdPoll(bool hold) { m_pollHeld = hold; }
    bool pollAnswerDue() const;

    // --- relay session (a second one ends the first, once it runs: the end
    // of the first never touches what the second has opened)
    RelaySession *startSession(const QString &host, quint16 port);
    void endSession(const QString &reason);
    RelaySession *session() const { return m_session; }
    // The running session waits for the GCU to reappear in bootloader mode.
    bool sessionAwaitsGcu() const;
    void uploadVersion(const QString &version);
    void setReconnectTimeLimit(int ms) { m_reconnectLimitMs = ms; }
    int reconnectTimeLimit() const { return m_reconnectLimitMs; }

    // --- bootloader without the server: reset the GCU into its bootloader
    // and reopen its port there (at its turn on the link, once the answers
    // owed before it have come). Pressed again while under way, it is said
    // and the GCU is reset once.
    void resetToBootloader();
    // Runs `step` (a user's action, named `what` in the log) on the open
    // link, behind the steps asked before it: at once when the GCU has
    // answered the link's ping and nothing waits, else at its turn (on this
    // link's pong, said in the log); when this link ends first (also by a
    // step asked before it), the log says `what` ended unwritten and how,
    // `ended` hears how, and nothing runs, on this link or a later one. A
    // step that ends the link (`kind`) waits at its turn for the GCU's
    // answers to what was written before it, said in the log. Without an
    // open port it is said and nothing runs (false).
    bool whenLinkOpen(const QString &what, QObject *context, const std::function<void()> &step,
                      const std::function<void(const QString &how)> &ended = {},
                      LinkLife::Step kind = LinkLife::Step::KeepsLink);
    // Bootloader was pressed and the GCU is not back in its bootloader yet
    // (the reset waits for the link's pong, or the GCU restarts): what is
    // asked of the bootloader meanwhile waits for bootloaderFinished.
    bool bootloaderUnderway() const { return m_bootloaderStep; }

    // Where the GCU of the last opened port stands now, followed by what
    // tells it apart (ComPort::locate).
    // "application", "bootloader" or empty (not seen); `why`, when given,
    // says why its port cannot be told (two of its name came in that mode,
    // or one that cannot be told to be it: then the state is empty).
    QString gcuState(QString *why = nullptr) const;
    // The GCU of the last opened port is listed in application mode.
    bool listedInApplication() const;
    // After a reset of the GCU: looks every 200 ms, up to the restart time
    // limit, for the GCU back in application mode; restartFinished tells
    // what was seen (gcuState() at the limit).
    void awaitRestart();
    void cancelRestartWait() { m_restartTimer.stop(); }
    bool awaitingRestart() const { return m_restartTimer.isActive(); }
    QString restartWhy() const { return m_restartWhy; }
    // The last session relayed firmware commands, the GCU accepted every
    // one, and the GCU runs its application again.
    bool lastSessionUpdated() const { return m_lastSessionUpdated; }
    // The GCU sent an answer to no request since its port was last opened:
    // none of its answers confirms a request since (asked of the port's requests()).
    bool outOfStep() const { return m_comPort.requests().outOfStep(); }

signals:
    void log(const QString &line);
    void portsChanged();
    void portStateChanged(bool open);
    void firmwareIdReceived(const QString &text);
    // The GCU's bare result answer to the request with this id (ComPort::commandSend).
    void gcuResult(quint64 request, int code);
    // The GCU answered requests written after this one: it never will.
    void requestUnanswered(quint64 request);
    // A frame of the GCU taken as the answer to the request with this id.
    void answerTaken(quint64 request, int responseKind);
    // The GCU sent an answer while no request waited for one (also logged).
    void answerToNoRequest();
    void publicKeyReceived(const std::string &serializedKey);
    void sessionTcpConnected();
    void versionsOffered(const QStringList &versions);
    void progress(int done, int total);
    // A message of `session` for the user: answer it with the session's
    // answerMessage(), and close it when the session ends.
    void messageRequested(RelaySession *session, const QByteArray &request);
    // The session is over: one sentence on how it ended and the GCU's state.
    // (Also logged.) A newer session may already run when it comes.
    void sessionEnded(const QString &result);
    // The end of awaitRestart(): "application" when the GCU came back in
    // application mode, else what was seen at the time limit.
    // restartWhy() then says why no port of its name is beyond doubt its own.
    void restartFinished(const QString &state);
    // The ping's firmware id request was answered, or will not be.
    void pollSettled();
    // Something the user must do before the next update (also logged).
    void gcuNotice(const QString &text);
    // The end of Bootloader: the GCU's bootloader port is open again (its
    // link opening), or `failure` says why it is not.
    void bootloaderFinished(bool ok, const QString &failure);

private:
    void readPort(const std::string &frame);
    void pingTimeout();
    void onSessionEnded(RelaySession *session, const QString &reason);
    void reportSessionEnd();
    void restartTick();
    void settlePoll();
    void askFirmwareId();
    // The window says what the link waits for before anything is written.
    void sayOpeningWait();
    void noteUnanswered(quint64 request);
    void notePingWritten(quint32 seq);
    // Since its ping was written on this link, or -1 for a ping not known.
    qint64 pongDelay(quint32 seq);
    void noteLateResult(quint64 request, int code);
    // first: the first on this connection.
    void noteAnswerToNoRequest(const Response &response, bool first);
    void noteReport(const Response &response);
    void endBootloaderStep(const QString &failure);
    void writeResetToBootloader();

    ComPort m_comPort;
    CommandsSender m_sender;
    QList<ListedGcu> m_ports;
    PortWatch m_portWatch;
    QTimer m_pingTimer;
    // When the pings still unanswered were written, oldest first.
    static constexpr std::size_t MaxPingsTimed = 64;
    QElapsedTimer m_pingClock;
    std::deque<std::pair<quint32, qint64>> m_pingsSent;
    bool m_forgottenSaid = false;
    quint32 m_pingSeq = 0;
    // The last keep-alive ping's request, and since when it was written.
    static constexpr int PingAnswerWaitMs = 5000;
    quint64 m_pingRequest = 0;
    QElapsedTimer m_pingWritten;
    bool m_firmwareIdKnown = false;
    QString m_firmwareText;
    bool m_pollHeld = false;
    bool m_firmwareIdDue = false;
    quint64 m_firmwareIdRequest = 0;
    // Since when requests wait without a frame from the GCU; said once.
    QElapsedTimer m_silence;
    bool m_silenceSaid = false;
    // It answered the request with a bare result: not asked again while
    // this port stays open.
    bool m_firmwareIdRefused = false;
    QPointer<RelaySession> m_session;
    int m_reconnectLimitMs = DefaultReconnectLimitMs;
    bool m_bootloaderWait = false;
    // From Bootloader pressed until the GCU's bootloader port is open again
    // or the step ended without it.
    bool m_bootloaderStep = false;

    // Assessing the GCU after a session: it may be restarting just then.
    QTimer m_settleTimer;
    QElapsedTimer m_settleClock;
    // A GCU's port was open while the session ran; without one the session
    // had no GCU to wait for or to report on.
    bool m_sessionHadGcu = false;
    bool m_endHadGcu = false;
    QString m_endReason;
    int m_endCommands = 0;
    // Firmware packets of the ended session that never left the port.
    int m_endUnsent = 0;
    int m_endPackets = 0;
    int m_endGcuFrames = 0;
    int m_endAccepted = 0;
    QMap<int, int> m_endRefused;
    // The ended session's packets still awaiting the GCU's answer: the GCU
    // answers them after the server has gone, before it restarts.
    std::map<quint64, int> m_endAwaiting;
    bool m_endResetRelayed = false;
    // Told to restart into its bootloader, the GCU was not seen to leave its
    // application yet.
    bool m_endLeavingApplication = false;
    // The port's connections the ended session ran on, first to last.
    quint64 m_endFirstConnection = 0;
    quint64 m_endLastConnection = 0;
    bool m_lastSessionUpdated = false;

    QTimer m_restartTimer;
    QElapsedTimer m_restartClock;
    QString m_restartWhy;
};
