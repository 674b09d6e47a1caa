#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <QMap>

#include <deque>
#include <map>
#include <memory>
#include <string>

class ClientConnection;
class ComPort;
class SoftwareServerResponseSender;

// One relay session with the update server: from the opening of the GCU's
// port until the user, the server or a failure ends it. It executes the
// server's requests one at a time, in arrival order, and answers them; it
// writes the server's packets for the GCU and sends the GCU's frames up.
//
// The server is an unauthenticated peer: a packet for the GCU must parse as
// a Command (version 1, one request) of a kind a firmware update needs;
// anything else is refused with the decode-error answer. Requests that need
// time (a message for the user, the wait for the GCU's bootloader) never
// block the thread: later requests wait in the session's queue meanwhile.
// Requests are executed one per turn of the event loop, so a server that
// sends without pause can neither keep the window from answering the user
// nor get past the queue's bound.
class RelaySession : public QObject
{
    Q_OBJECT

public:
    RelaySession(ComPort &port, const QString &host, quint16 tcpPort, QObject *parent = nullptr);
    ~RelaySession() override;

    // Connects to the server; the outcome arrives through the signals.
    void start();
    // Closes the connection and drops waiting requests; `ended` is emitted
    // once, with the first reason given.
    void end(const QString &reason);
    bool isEnded() const { return m_ended; }
    bool isConnected() const;

    // One request frame of the server (without its length prefix).
    void handleServerFrame(const std::string &bytes);
    // One frame of the GCU, sent up unchanged.
    void relayGcuFrame(const std::string &bytes);
    // The user's choice of a firmware version.
    void sendChosenVersion(const QString &version);
    // The button (ShowMessageResp.Buttons) that closed the server's message;
    // ignored unless this session waits for it.
    void answerMessage(int button);
    bool awaitsAnswer() const { return m_busy == AwaitingUser && !m_ended; }
    // The server asked for a reconnect and the GCU's bootloader port has not
    // been opened yet: the session opens it itself, or ends at the limit.
    bool awaitsGcu() const { return m_busy == Reconnecting && !m_ended; }

    // A bare result answer of the GCU to the request with this id (the
    // port's requests()): counted when it answers one of this session's
    // firmware packets, and only then.
    void noteGcuResult(quint64 request, int code);
    // The GCU answered later requests, not this one: it never will.
    void noteUnanswered(quint64 request);
    // The GCU sent an answer while no request waited for one, on one of the
    // port's connections this session ran on (the port's requests() know):
    // from then on no answer tells which packet it answers, and none is
    // counted. Those connections are numbered first to last (the one in
    // hand while the session runs, the one it ended on afterwards).
    bool outOfStep() const;
    quint64 firstConnection() const { return m_firstConnection; }
    quint64 lastConnection() const;
    // The kinds of this session's packets that wait for a bare result, by request id.
    std::map<quint64, int> awaitingResults() const { return m_awaitingResult; }

    void setReconnectTimeLimit(int ms) { m_reconnectLimitMs = ms; }
    // Firmware packets (request kind 6) written to the GCU in this session:
    // those whose frame the system took from the port (ComPort::requestBegun),
    // not those merely handed to it.
    int firmwareCommandsRelayed() const { return m_firmwareCommands; }
    // Firmware packets handed to the port whose frame never began to leave
    // it: dropped unsent where the port closed first, or waiting still.
    int firmwareCommandsUnsent() const;
    // Packets of this session that wait, not begun, in the port open now.
    int packetsWaitingInPort() const;
    // Of those, the ones the GCU answered with success, and the others the
    // GCU answered, counted by result code.
    int firmwareCommandsAccepted() const { return m_firmwareAccepted; }
    QMap<int, int> firmwareCommandsRefused() const { return m_firmwareRefused; }
    // A reset (request kind 9) left the port for the GCU in this session.
    bool resetRelayed() const { return m_resetRelayed; }
    // A restart into its bootloader was written to the GCU, and its port was
    // not opened since (by the reconnect, by hand, or by any other step).
    bool bootloaderResetUnfollowed() const;
    // Requests of the server written to the GCU (begun to leave the port),
    // and frames the GCU sent while the session ran (pongs too).
    int packetsWritten() const { return m_packetsWritten; }
    int gcuFramesRead() const { return m_gcuFrames; }
    // (An answer frees the link's room for the server's next packets.)
    void noteGcuFrame();

    // Server requests waiting while one is being executed: past either bound
    // the server is not waiting for answers, and the session ends; during
    // the hold the window itself holds them back, and the server
    // waits (its connection is not read) instead.
    static constexpr int MaxQueuedRequests = 256;
    static constexpr qint64 MaxQueuedBytes = 16 * 1024 * 1024;
    // While the GCU has not taken more than this of what was written to it,
    // the server's requests wait, and so does the server (its connection is
    // not read meanwhile): what waits for a GCU that reads nothing is
    // bounded, whatever the server sends.
    static constexpr qint64 MaxBytesForGcu = 1024 * 1024;
    // Bytes of the server's packets the window holds: read from the server,
    // waiting in the queue, or written to the GCU and not taken by it yet.
    qint64 bytesHeld() const;
    // What the log keeps of a server's title and of its message texts.
    static constexpr int MaxLoggedTitle = 200;
    static constexpr int MaxLoggedText = 4000;
    QString host() const { return m_host; }
    // The connection to the server once started; null before start().
    ClientConnection *connection() const { return m_connection.get(); }
    quint16 tcpPort() const { return m_tcpPort; }

    // Kinds of GCU requests the server may have written to the GCU.
    static bool isAllowedForGcu(int commandKind);

signals:
    void log(const QString &line);
    void tcpConnected();
    void versionsOffered(const QStringList &versions);
    void progress(int done, int total);
    // A serialized ShowMessageReq; answer with answerMessage().
    void messageRequested(const QByteArray &request);
    // The server asked for a reconnect: the GCU's port is closed now and
    // reopened in bootloader mode when it appears (gcuReopened).
    void gcuClosedForReconnect();
    void gcuReopened();
    void ended(const QString &reason);

private:
    enum Busy { Idle, AwaitingUser, Reconnecting };

    void scheduleQueue();
    // A request of the server that writes a packet to the GCU.
    static bool isForGcu(const std::string &bytes);
    void processQueue();
    void execute(const std::string &bytes);
    void refuse(const QString &what, const std::string &bytes);
    void sendPacketToGcu(const std::string &data, int progressDone, int progressTotal);
    void onReconnectFinished(bool ok, const QString &reason);
    void onGcuTookBytes();
    // The frame of one of the port's requests began to leave it: counted
    // as written when it is one of this session's packets.
    void onRequestBegun(quint64 request);
    // Why the window holds the server's packets back now, judged from what
    // is true at the call: the GCU has not taken what was written to it, or
    // the packet next in line finds the link keeping the most requests it
    // keeps waiting for the GCU's answer.
    enum HoldReason { NotHeld, GcuBytes, LinkBound };
    HoldReason holdReason() const;
    // The only ones that pause and resume the server's connection: it is
    // paused exactly while m_serverHeld.
    void holdServer();
    // Reads the server's frames again once the held backlog has room and
    // the GCU has taken its bytes; ends the hold once nothing waits.
    void resumeServer();

    ComPort &m_port;
    QString m_host;
    quint16 m_tcpPort;
    std::unique_ptr<ClientConnection> m_connection;
    std::unique_ptr<SoftwareServerResponseSender> m_sender;
    std::deque<std::string> m_queue;
    Busy m_busy = Idle;
    bool m_ended = false;
    bool m_everConnected = false;
    bool m_processScheduled = false;
    // The wait for the link's opening was said.
    bool m_openingSaid = false;
    // The hold, one state with one owner (this session), whatever holds the
    // server's packets back (holdReason()): from the moment one is held
    // back until the window has sent on everything that waited meanwhile
    // (its queue empty again, the server's connection read again and
    // nothing holding it back). What the server sent during it, read now or
    // later from the connection, is the window's own backlog, sent on as
    // the GCU takes it, and never taken for a flood. The link's bound is
    // said once per session.
    bool m_holding = false;
    bool m_holdSaid = false;
    // The server's frames are left unread meanwhile (the hold just begun,
    // its queue full, or the GCU's bytes not taken): the server waits in
    // its own buffers. Cleared only as its connection is read again.
    bool m_serverHeld = false;
    bool m_resetRelayed = false;
    // The port's link (ComPort::life().number()) on which the last restart
    // into the bootloader was written; 0: none was.
    quint64 m_bootloaderResetLink = 0;
    quint64 m_firstConnection = 0;
    quint64 m_lastConnection = 0;
    int m_reconnectLimitMs = 60000;
    int m_firmwareCommands = 0;
    int m_firmwareAccepted = 0;
    QMap<int, int> m_firmwareRefused;
    // Kinds of the packets written that await a bare result answer, by request id.
    std::map<quint64, int> m_awaitingResult;
    // The packets handed to the port whose frame has not begun to leave it,
    // by request id: their kind, and the port's link they were handed to.
    struct Unsent {
        int kind;
        quint64 link;
    };
    std::map<quint64, Unsent> m_unsent;
    qint64 m_queuedBytes = 0;
    int m_packetsWritten = 0;
    int m_gcuFrames = 0;
};

// A server's text as the suite shows or logs it: at most `maxChars`
// characters and `maxLines` lines; what is cut off is counted in a note
// ("… (N more characters not shown)"). A server may send megabytes.
QString boundedServerText(const QString &text, int maxChars, int maxLines = 40);

// The first `maxChars` UTF-16 units of `text`, one fewer where the last would
// be the first half of a surrogate pair: a cut text never shows half a
// character.
QString leftWholeCharacters(const QString &text, int maxChars);

// How protobuf wire bytes are built, by their top-level fields: numbers,
// wire types and lengths, never their content (a packet may carry keys).
QString describeWireFields(const std::string &bytes);
