#pragma once

#include "comm/Frame.h"
#include "comm/LinkLife.h"
#include "comm/LinkOpening.h"
#include "comm/LinkRequests.h"
#include "comm/PortDrains.h"
#include "comm/PortUse.h"
#include "comm/PortEnumerator.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSerialPort>
#include <QVector>

#include <functional>
#include <memory>
#include <string>

class Command;
class QTimer;
class MapDataLinkIF;
class LoggerLinkIF;

// The suite's one connection to the GCU: finds and opens its serial port,
// checks the firmware, frames every request, cuts answers out of the byte
// stream and routes them. Requests arrive as custom events (CustomEvent) or,
// for the segments, reset and logging, as calls.
//
// Nothing here shows a window: messages for the user leave through
// userMessage(), status bar texts through statusTextChanged(), and the choice
// among several GCUs through the chooser the main window installs.
class CommService : public QObject
{
    Q_OBJECT
    // A CAN dump was asked for or runs (the windows read it by name).
    Q_PROPERTY(bool candumpRunning READ isCandumpRunning)

public:
    enum MessageLevel { Information, Warning, Critical };
    Q_ENUM(MessageLevel)

    // Status bar boxes the link writes.
    enum StatusBox { StatusFirmware = 2, StatusSerialNumber = 3 };

    // Receives the GCUs attached, as the port scan lists them; returns the
    // position of the one chosen, or -1 when the user cancelled.
    using PortChooser = std::function<int(const QList<ListedGcu> &gcus)>;

    static constexpr int FirmwareIdTimeoutMs = 2000;
    static constexpr int DownloadTimeoutMs = 5000;
    // When the port list is taken ahead of the first Connect: once the
    // window is up, not while it is being shown.
    static constexpr int ListAheadMs = 500;
    // userSegmentChecked()'s result when the GCU did not answer.
    static constexpr int NoAnswer = -1;

    // Reasons linkEnded() gives.
    static const QString LinkLostReason;
    static const QString LinkClosedReason;

    explicit CommService(QObject *parent = nullptr);
    ~CommService() override;

    // Target of the fault and adaptation answer events (1027, 1029, 1034, 1036).
    void setGui(QObject *gui);
    void setDomainLogic(MapDataLinkIF *mapData, LoggerLinkIF *logger);
    void setPortChooser(PortChooser chooser);
    // Replaces the system's port list (the enumerator is taken over).
    void setPortEnumerator(std::unique_ptr<PortEnumeratorIF> enumerator);
    // Waits for answers that the link itself times; the defaults are the product's.
    void setFirmwareIdTimeout(int ms);
    void setDownloadTimeout(int ms);

    bool event(QEvent *e) override;

    void connectToGcu();
    bool connectTo(const PortEntry &port);
    void disconnectFromGcu();

    int commandSend(const Command &command);
    static void prependLength(std::string *bytes);

    // Each returns the request's id in the link's requests; its answer
    // comes with that id through requestAnswered().
    quint64 writeSegment(int segment, const std::string &data);
    quint64 readSegment(int segment);
    quint64 clearSegment(int segment);
    // Asks for the user segment as a download; the answer is checked and, when
    // it holds a configuration, posted as EventGcuReadConfigResp to the parent.
    // Refused while a send procedure runs.
    bool downloadConfiguration();
    bool downloadPending() const { return m_downloadPending; }
    // Reads the user segment to learn what this GCU holds, without loading
    // it: the answer leaves through userSegmentChecked(). Refused while an
    // upload runs.
    bool checkUserSegment();
    bool userSegmentCheckPending() const { return m_checkPending; }
    // An upload takes over: its procedure gets the answer (and drops it).
    void cancelUserSegmentCheck();
    // The map tuner's read of one whole map (kind 136), to learn what the GCU
    // runs: the answer leaves through runningMapRead() only, and never
    // reaches the model.
    bool readRunningMap(int tunerId);
    // The port writes from the event loop, which may be busy a while yet
    // (the window following what was just asked): what is queued goes out
    // now, so that the GCU answers meanwhile. What the port cannot take yet
    // stays queued for the event loop.
    void sendNow();
    // Refused while a send procedure runs.
    bool resetGCU();
    bool isCandumpRunning() const { return m_candumpOn || m_candumpStartsPending > 0; }
    void sendCandumpStart();
    void sendCandumpStop();

    int linkState() const { return m_linkState; }
    // Whether the GCU has answered the ping the link opened with: what it
    // sent before was asked by someone else (LinkOpening).
    bool inStepWithGcu() const { return m_linkState != 0 && m_opening.opened(); }
    // The sequence number of that ping (tools that play the GCU answer it).
    quint32 linkStartPing() const { return m_opening.pingNumber(); }
    // Whether every request handed to the open port has been reported
    // written out (true without a port: its requests are lost, not queued).
    bool requestsWrittenOut() const;
    // Bytes handed to the open port that the system has not taken yet.
    qint64 bytesWaiting() const { return m_serialPort.isOpen() ? m_serialPort.bytesToWrite() : 0; }
    bool procedureActive() const { return m_procedureActive; }
    PortEntry connectedPort() const { return m_connectedPort; }
    QList<int> liveReadMapIds() const { return m_liveReadMapIds; }

    void dispatchMessage(const QByteArray &message);
    // What the link does with bytes read from the open port: cut frames out
    // of the stream and route each answer. The port's reader calls it; the
    // fuzz targets feed it the bytes a GCU might send.
    void receiveBytes(const QByteArray &bytes);

public slots:
    void startLiveReadValues(int mapId);
    void stopLiveReadValues(int mapId);
    void startLogger(QList<int> channels);
    void stopLogger();

signals:
    // Every answer that no other rule claims.
    void responseReceived(QByteArray response);
    // An answer of the GCU to the request of this id (what the link's
    // calls return), before it is routed: whoever waits for an answer takes
    // the one to its own request.
    void requestAnswered(quint64 request, const QByteArray &response);
    // detail: why it happened (a port's error, the firmware found), for the
    // box's informative text; empty when there is nothing to add.
    void userMessage(CommService::MessageLevel level, const QString &title, const QString &text,
                     const QString &detail = QString());
    void statusTextChanged(int box, const QString &text);
    // The GCU refused a live change of an input's parameter (stored Input id).
    void inputParamRefused(int inputId, int paramId, int status);
    // The GCU took a live change of an input's parameter.
    void inputParamAccepted(int inputId, int paramId);
    // A live change of an input's parameter went to the GCU: what it runs
    // there, no request reads back.
    void inputParamSent(int inputId, int paramId, int value);
    // A live write of a map cell (x, y: its indexes) went to the GCU.
    void mapValueSent(int tunerId, int x, int y, int value);
    // The GCU answered the oldest unanswered live write of that cell.
    void mapValueAnswered(int tunerId, int x, int y, bool taken);
    // The link to the GCU is closed (the user disconnected, or the GCU went
    // away); reason says which, in the user's words. Work that waits for the
    // GCU ends on it instead of on a time-out.
    void linkEnded(const QString &reason);
    // The answer to checkUserSegment(): the read's result code (0: the data
    // is the segment) or NoAnswer when none came in time. Nothing comes once
    // the link ended.
    void userSegmentChecked(int result, const QByteArray &data);
    // A whole map the GCU answered (kind 136), by tuner id: what it runs,
    // for a live read of the model's map too.
    void runningMapRead(int tunerId, const QVector<int> &x, const QVector<int> &y, const QVector<int> &values);
    // A configuration download ended without loading anything (the user is
    // told why by userMessage()).
    void downloadFailed();

private slots:
    void rxThread();
    void serialPortError(QSerialPort::SerialPortError error);
    void setMapTunerEnabled(bool enabled);
    void mapTunerGetLastValues();
    void dataLoggerGetLastValues();
    void sendMapLiveReadValues();
    void firmwareIdTimeout();
    void downloadTimeout();
    void checkTimeout();
    // After a resource error on a port whose device was still there: gone
    // since, or reading again.
    void checkDevice();

private:
    friend class ProcedureSendConfig;

    // Asks the firmware id; returns the request's id.
    quint64 askFirmwareId();
    // ... as the link's check of the firmware, timed.
    void askFirmwareIdOfLink();
    // The GCU answered none of the link's pings within the opening's bound.
    void openingFailed();
    // Hands one request to the port and files it with the requests that
    // wait for an answer; returns its id there (0 for a reset, answered by none).
    quint64 writeRequest(const Command &command, int *frameBytes = nullptr);
    void startSerialPortErrorTrace();
    // Returns whether a configuration download was still pending. `how`
    // tells the link's end.
    bool closePort(const QString &how);
    // Tells of a frame cut on this port that nobody was told of yet.
    void reportUntoldCut(const PortEntry &port, qint64 left);
    void lostConnection();
    // After the link closed: what no longer holds is cleared, and a download
    // that was cut off is reported.
    void linkClosed(bool downloadDropped);
    void handleFirmwareId(const class FirmwareId &id);
    // Before the GCU answered the link's opening ping: true when the answer
    // is its pong; any other is someone else's (then logged and dropped).
    bool catchUpWithGcu(const class Response &r);
    // `request`: the id of the read it answers.
    void handleReadConfiguration(quint64 request, const class ReadConfigurationResp &answer);
    void postToGui(QEvent *event);
    void sendEventRequest(int type, QEvent *e);

    int m_linkState = 0;
    QTimer *m_mapTunerTimer;
    QTimer *m_loggerTimer;
    QTimer *m_liveReadTimer;
    QTimer *m_firmwareIdTimer;
    QTimer *m_downloadTimer;
    QTimer *m_checkTimer;
    QTimer *m_deviceCheckTimer;
    int m_firmwareIdTimeoutMs = FirmwareIdTimeoutMs;
    // Where the firmware id request ends in the bytes handed to the port,
    // and since when the port has written it out.
    qint64 m_firmwareIdRequestEnd = 0;
    // Where the link's opening ping ends in those bytes: its bound runs
    // from when the port has written it out.
    qint64 m_openingPingEnd = 0;
    QElapsedTimer m_firmwareIdSent;
    bool m_firmwareIdRetried = false;
    QList<int> m_liveReadMapIds;
    QSerialPort m_serialPort;
    PortEntry m_connectedPort;
    QPointer<QObject> m_gui;
    MapDataLinkIF *m_mapData = nullptr;
    LoggerLinkIF *m_logger = nullptr;
    bool m_procedureActive = false;
    // Bytes handed to the port since it opened, and those it reported written.
    qint64 m_bytesQueued = 0;
    qint64 m_bytesWrittenOut = 0;
    // The link's steps on its port: those bytes by frame, until the system
    // took each whole, so that a link's end finishes the frame it began.
    PortUse m_port;
    bool m_timersConnected = false;
    bool m_downloadPending = false;
    bool m_checkPending = false;
    int m_loggerChannelCount = -1;
    // Work the GCU may only start on our request.
    int m_candumpStartsPending = 0; // start requests not answered yet
    bool m_candumpOn = false;
    // A read error with no data since: the next one means the device is gone.
    bool m_readErrorSinceData = false;
    // Inside sendNow(): a port error is handled from the event loop.
    bool m_inSendNow = false;
    QString m_openPath;
    // Why the last connectTo() failed, in the user's words; whether because
    // another window of the suite holds the port (then the whole sentence).
    QString m_connectError;
    bool m_connectHeldElsewhere = false;
    Frame::Reader m_reader;
    // The link opens with a ping of its own; what comes before its pong is
    // someone else's.
    LinkOpening m_opening;
    // The link's life, from its opening to its end, as every window's link runs it.
    LinkLife m_life;
    // The map models the link has fed, counted: a last used point asked
    // carries the number of the model that asked (its request's tag).
    quint64 m_modelNumber = 0;
    // The tag of a whole map's read that the model's live read asked: its
    // answer goes into the model.
    static constexpr quint64 MapReadForModel = 1;
    // Every request of this link that waits for an answer, and those whose
    // answers someone waits for.
    LinkRequests m_requests;
    // That more requests wait than it keeps was said, on this link.
    bool m_ledgerFullSaid = false;
    quint64 m_firmwareIdRequest = 0;
    quint64 m_checkRequest = 0;
    quint64 m_downloadRequest = 0;
    std::unique_ptr<PortEnumeratorIF> m_enumerator;
    PortChooser m_chooser;
};
