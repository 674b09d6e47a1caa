#pragma once

#include "comm/Frame.h"

#include "SoftwareServer.pb.h"
#include "commands.pb.h"
#include "firmwareFile.pb.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <functional>

class QTcpServer;
class QTcpSocket;

// A stand-in for the maker's update server: listens on 127.0.0.1, speaks the
// relay framing (a 4-byte little-endian length, then the message), runs a
// scripted session with each client that connects, and records every answer.
class UpdateServerSimulator : public QObject
{
    Q_OBJECT

public:
    // One step of a script.
    struct Step {
        enum Kind { Send, SendRaw, Expect, Wait, Close, Reset, Stream };
        Kind kind = Send;
        SoftwareServerRequest request;   // Send
        QByteArray raw;                  // SendRaw: written as it stands
        int pieces = 1;                  // SendRaw: split into this many writes
        int ms = 0;                      // Wait; SendRaw: pause between pieces; Stream: how long
        // Wait: after its time, the script goes on only once this holds
        // (asked again every few milliseconds). A server paced by what its
        // peer has taken, not by the clock alone.
        std::function<bool()> ready;
        QString what;                    // Expect: for the log and failures
        // Expect: decides on each answer: Match (next step), Skip (not this
        // one, keep waiting) or a failure text.
        std::function<QString(const SoftwareServerResponse &)> check;
        int timeoutMs = 30000;
    };
    using Script = QList<Step>;

    static constexpr const char *Match = "";
    static constexpr const char *Skip = "skip";

    explicit UpdateServerSimulator(QObject *parent = nullptr);
    ~UpdateServerSimulator() override;

    bool listen(quint16 port = 0);
    // Listens so that connections cannot be completed for `delayMs`: the
    // system's queue of connections is held full until then, and a client's
    // attempt waits for its own retry (about a second) to get through.
    bool listenDelayingAccept(int delayMs);
    quint16 serverPort() const;

    // The script run with the next client (and every later one).
    void setScript(const Script &script) { m_script = script; }

    // What the suite answered, in arrival order, and what happened.
    QList<SoftwareServerResponse> answers() const { return m_answers; }
    QStringList events() const { return m_events; }
    bool finished() const { return m_finished; }
    bool succeeded() const { return m_finished && m_failure.isEmpty(); }
    QString failure() const { return m_failure; }
    int clientCount() const { return m_clients; }
    bool clientConnected() const;
    // Closes the connection with the client now, as a server that goes away
    // whatever its script does.
    void closeConnection();
    // Ends the connection with the client now with a reset (no orderly close).
    void resetConnection();
    void clearRecord();

    // Building blocks of scripts.
    static Step send(const SoftwareServerRequest &request);
    static Step sendRaw(const QByteArray &bytes, int pieces = 1, int pauseMs = 5);
    static Step expect(const QString &what, std::function<QString(const SoftwareServerResponse &)> check,
                       int timeoutMs = 30000);
    static Step wait(int ms);
    static Step close();
    // Ends the connection at once with a reset (no orderly close).
    static Step reset();
    // Sends `request` again and again, as fast as the connection takes it,
    // for `ms` or until the client leaves; the events tell which came first
    // ("stream ended after N requests" or "client left while streaming
    // after N requests").
    static Step stream(const SoftwareServerRequest &request, int ms);
    static Step sendPacket(const Command &command, int progress = 0, int progressTotal = 0);
    // Waits for the GCU's bare result (relayed GCU frames of other kinds are
    // skipped); anything but `expected` fails the script.
    static Step expectGcuResult(const QString &what, int expected = 0);
    static Step expectKind(const QString &what, SoftwareServerResponse::RespCase kind);
    // Waits for a frame of the GCU of this kind, relayed (others are skipped).
    static Step expectGcuFrame(const QString &what, Response::RespCase kind);
    // Waits for the suite's decode-error answer (a request it refused);
    // relayed GCU frames are skipped.
    static Step expectDecodeError(const QString &what);

    static Command command();
    static QByteArray frame(const google::protobuf::Message &message);

    // Scripted sessions.
    static Script identityScript();
    static Script versionsScript(const QStringList &versions);
    static Script messageScript(const ShowMessageReq &message);
    // The whole update of a GCU found in application mode: into the
    // bootloader, keys and firmware commands, back into the application,
    // a closing message, then the connection is closed.
    static Script updateScript(const FirmwareFile &firmware);
    // The whole update as a server that does not wait for the GCU's answers
    // to the firmware commands: it sends them `batch` at a time, `pauseMs`
    // apart, then waits (up to `answerWaitMs` for each) for all their
    // answers, in order, before the reset and the closing message.
    static Script pacedUpdateScript(const FirmwareFile &firmware, int batch, int pauseMs,
                                    int answerWaitMs = 600000);
    // Starts the update and closes the connection after `afterCommands`
    // firmware commands.
    static Script closeMidSessionScript(const FirmwareFile &firmware, int afterCommands);
    // The whole update, but the connection is closed right after the final
    // reset has been sent, without waiting for the GCU to restart.
    static Script closeAfterResetScript(const FirmwareFile &firmware);

    // Hostile sessions, each ending with an identity request and its answer
    // when the suite is to stay in the session.
    // One firmware command to the GCU as found (in application mode it
    // answers notSupported), then the connection is closed.
    static Script commandToApplicationScript(const FirmwareFile &firmware);
    // The AES key and a configuration write in one packet for the GCU.
    static Script keyAndRequestScript(const FirmwareFile &firmware);
    // The firmware public key and a firmware command in one packet.
    static Script twoRequestsScript(const FirmwareFile &firmware);
    // A ping with a field 999, a firmware command with an unknown inner field.
    static Script unknownFieldsScript();
    // A message without buttons; waits for its answer.
    static Script buttonlessMessageScript();
    // A message, then `requests` requests of `bytes` bytes each without
    // waiting for any answer.
    static Script floodScript(int requests, int bytes);
    // Packets for the GCU (a firmware id request) streamed for `ms`
    // without waiting for any answer.
    static Script streamScript(int ms);
    // A packet for the GCU (a device id request), then the connection is
    // reset at once; with `identity`, an identity request between them, whose
    // answer is written to the reset connection.
    static Script resetAfterPacketScript(bool identity);

    // A firmware file of `commands` commands with made-up keys and data;
    // every fourth command is a checkpoint.
    static FirmwareFile makeFirmware(int commands, quint32 seed = 1);
    // The same with one command per entry of `commandBytes`, each that long
    // (large packets: a GCU that is slow to read them must get them whole).
    static FirmwareFile makeFirmware(const QList<int> &commandBytes, quint32 seed = 1);
    // What a GCU's flash holds after the file was written once, in order.
    static QByteArray flashImage(const FirmwareFile &firmware);

signals:
    void answerReceived(const SoftwareServerResponse &answer);
    void noted(const QString &event);
    void scriptFinished(bool ok, const QString &failure);
    void clientGone();

private:
    void onNewConnection();
    void onReadyRead();
    void runSteps();
    void matchPending();
    void fail(const QString &reason);
    void finish();
    void note(const QString &event);
    void streamTick();
    void stopStream(const QString &event);

    QTcpServer *m_server;
    QPointer<QTcpSocket> m_client;
    Frame::Reader m_reader;
    Script m_script;
    int m_step = 0;
    bool m_finished = false;
    QString m_failure;
    QList<SoftwareServerResponse> m_answers;
    QList<SoftwareServerResponse> m_pending;
    QStringList m_events;
    int m_clients = 0;
    QTimer m_expectTimer;
    bool m_running = false;
    // The last Wait's `ready`, until it holds.
    std::function<bool()> m_gate;
    bool m_gateAsked = false;
    QTimer m_streamTimer;
    QElapsedTimer m_streamClock;
    QByteArray m_streamFrame;
    int m_streamMs = 0;
    qint64 m_streamed = 0;
    int m_blocker = -1;
    int m_delayedListener = -1;
    quint16 m_delayedPort = 0;
};
