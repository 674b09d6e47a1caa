#pragma once

#include "comm/Frame.h"

#include "commands.pb.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QVector>

#include <optional>

class PtyPort;
class QTimer;

// A stand-in for the GCU on a pseudo-terminal: it reads framed `Command`s and
// answers with framed `Response`s (version 1) as the unit does, keeps its
// configuration segments, and can be told to misbehave. Every command it
// receives is kept in a transcript.
class GcuSimulator : public QObject
{
    Q_OBJECT

public:
    enum Mode { Application, Bootloader };
    Q_ENUM(Mode)

    struct MapEntry {
        QVector<int> x;
        QVector<int> y;
        QVector<int> values; // row by row along Y: values[j * x.size() + i]
    };

    explicit GcuSimulator(QObject *parent = nullptr);
    ~GcuSimulator() override;

    // Opens a new pseudo-terminal; its path is portPath().
    bool start(QString *error = nullptr, Mode mode = Application);
    QString portPath() const;
    bool isPlugged() const;
    // Bytes of answers not yet taken by the terminal.
    int pendingOutput() const;
    Mode mode() const { return m_mode; }
    // Where the unit is plugged in, as the system names a USB port ("1-3"):
    // the test ports list it beside the unit's port (SUITE_TEST_PORTS, its
    // fifth field). Each unit made has one of its own; a unit moved to
    // another port (or listed where that is not known: empty) is set anew.
    QString location() const { return m_location; }
    void setLocation(const QString &location) { m_location = location; }

    // Behaviour.
    void setFirmwareVersion(quint32 major, quint32 minor, quint32 build = 7);
    void setSegment(uint segment, const QByteArray &data);
    QByteArray segment(uint segment) const { return m_segments.value(segment); }
    bool hasSegment(uint segment) const { return m_segments.contains(segment); }
    QMap<int, MapEntry> maps() const { return m_maps; }
    // The point a map was last used at, as the map tuner reports it (the
    // value is the cell nearest to it); unset, the middle of the map.
    void setOperatingPoint(int tunerId, int x, int y);
    // Map tuner writes answered with "wrong value" and not stored.
    void setMapWritesRefused(bool on) { m_refuseMapWrites = on; }
    // Input parameter changes answered with "parameter not known" and not kept.
    void setInputParamsRefused(bool on) { m_refuseInputParams = on; }
    // An input's parameter as another program's live write left it.
    void setInputParam(uint inputId, uint paramId, int value)
    {
        m_inputParams.insert((quint64(inputId) << 32) | paramId, value);
    }
    // The value last taken for an input's parameter; none while no change of
    // it was taken.
    std::optional<int> inputParam(uint inputId, uint paramId) const
    {
        const quint64 key = (quint64(inputId) << 32) | paramId;
        return m_inputParams.contains(key) ? std::optional<int>(m_inputParams.value(key)) : std::nullopt;
    }
    int canFrameIntervalMs = 20;
    int reappearDelayMs = 100;
    // After its next reset the unit stays at its port this long before it
    // goes, as one that finishes its own work first.
    int leaveDelayMs = 0;
    // The application answers a module key request with the key, as the
    // bootloader does (else it is a request it does not support).
    bool keyInApplication = false;

    // Fault injection.
    void setNoAnswer(int kind, bool on = true);
    // The next `count` pings are answered with a pong of another number.
    void setMisnumberedPongs(int count) { m_misnumberedPongs = qMax(0, count); }
    // Pings that come within `ms` from now are not answered.
    void ignorePingsFor(int ms);
    // Answers only the next `count` requests of a kind, then none (-1: all).
    void setAnswerLimit(int kind, int count);
    // 0 clears. The unit answers in the order it was asked: a late answer
    // holds back the answers after it. Unplugged, the application keeps
    // them and writes them once plugged back in; a restart drops them.
    void setDelay(int kind, int ms);
    // Answers held back by a delay and not yet written.
    int lateAnswersPending() const { return m_lateAnswersPending; }
    // Those answers are due now and written in their order (once plugged
    // in): a delay long enough for any host's steps, ended once they are
    // done, instead of one guessed to outlast them.
    void releaseLateAnswers();
    // The same, `count` of them every `intervalMs`, in their order: a unit
    // that catches up at the pace it was asked.
    void releaseLateAnswers(int count, int intervalMs);
    // The next `count` reads (of `segment`, or of any segment when -1) come back altered.
    void setCorruptReads(int count, int segment = -1);
    void setAppendChecksum(bool on);         // reads return the data and 4 checksum bytes
    void setOmitSegment(bool on);            // erase, write and read answers leave `segment` unset
    void setErrorResult(int kind, int code); // -1 clears
    void setWriteChunking(int chunkSize, int intervalMs = 1); // 0: whole writes
    void setCoalesceAnswers(bool on);        // answers gathered and written in one piece
    void sendZeroLengthFrame();
    void sendRaw(const QByteArray &bytes);
    void sendOversizedLength();
    void sendUnsolicited(const Response &response);
    void unplug();
    // Reads nothing for `ms` (as while the unit erases its flash): the host's
    // writes fill the terminal and are then refused until it reads again.
    void stallReads(int ms);
    bool readsStalled() const;
    // What the bootloader does with a reset: restart into the application
    // (the default), ignore it and stay, or disappear and never come back.
    enum ResetBehaviour { ResetRestarts, ResetRefused, ResetVanishes };
    void setResetBehaviour(ResetBehaviour b) { m_resetBehaviour = b; }
    // The application takes a restart into its bootloader and stays where
    // it is, answering nothing to it.
    void setBootloaderRestartIgnored(bool on) { m_bootloaderRestartIgnored = on; }
    // In the bootloader each key and firmware packet keeps the unit busy for
    // `ms` (0: none): it reads nothing meanwhile, answers the step at its end
    // and then the requests that waited, in their order.
    void setFlashStepTime(int ms) { m_flashStepMs = qMax(0, ms); }
    // Each ping keeps the unit busy for `ms` (0: none) in either mode, the
    // same way: a slow unit that answers its pings one after the other.
    void setPingTime(int ms) { m_pingStepMs = qMax(0, ms); }
    // Answers that break the protocol at a chosen step: counted from the
    // call, the `nth` request of `kind` (1: the next) ...
    // ... is followed by one bare result `code` more than was asked for, an
    // answer to no request (in the bootloader, right behind its own answer);
    void setStrayAnswer(int kind, int nth, int code = 0);
    // ... is answered with result `code` instead, once;
    void setErrorAt(int kind, int nth, int code);
    // ... is preceded by a fatalError frame (which answers no request), and
    // answered as usual.
    void setFatalErrorAt(int kind, int nth, const QString &message);

    // Bytes of a frame it has begun to read and not yet whole: a host that
    // cut a frame off leaves them, and its next bytes are read as their rest.
    int heldBytes() const { return m_reader.buffered(); }
    // The host wrote bytes that the simulator has not read yet.
    bool hostBytesUnread() const;

    // What the suite sent.
    const QList<Command> &transcript() const { return m_transcript; }
    QList<int> receivedKinds() const;
    void clearTranscript() { m_transcript.clear(); }
    static QString describe(const Command &command);
    QByteArray flashLog() const { return m_flashLog; }
    // The firmware commands' data, one entry per command taken.
    const QList<QByteArray> &flashWrites() const { return m_flashWrites; }

    // Deterministic logger samples: index in the channel list, channel, sequence number.
    static int loggerValue(int index, int channel, uint seqNo);
    static QList<FaultItem> defaultFaults();

    // One control command in text form (the executable's options and standard
    // input use the same words). Returns "ok", a reply, or "error: ...".
    QString control(const QString &line);
    static QString controlHelp();

signals:
    void commandReceived(int kind);
    void portChanged(const QString &path, GcuSimulator::Mode mode);
    void unplugged();

private:
    void onBytes(const QByteArray &bytes);
    void handle(const Command &command);
    void handleApplication(const Command &command, Response *r, bool *answer);
    void handleBootloader(const Command &command, Response *r, bool *answer);
    void answerGeneric(const Command &command, Response *r);
    // The unit's module key, its serial number and keychain.
    static void setModuleKey(Response *r);
    void sendResponse(const Response &response, int delayMs = 0);
    void emitFrame(const QByteArray &frame);
    void output(const QByteArray &bytes);
    void flushCoalesced();
    void sendCanFrame();
    void reappear(Mode mode);
    // Restarts once the answers written are read, or at `deadlineMs` (of m_clock).
    void restartOnceAnswersAreRead(Mode mode, qint64 deadlineMs);
    static constexpr int AnswersReadLimitMs = 2000;
    void finishFlashStep();
    void answerInOrder(const QByteArray &frame, int delayMs);
    void releaseInOrder();
    void dropHeldAnswers();
    void parseMaps();

    PtyPort *m_port;
    Mode m_mode = Application;
    QString m_location;
    Frame::Reader m_reader;
    quint32 m_fwMajor = 0x101;
    quint32 m_fwMinor = 0x400;
    quint32 m_fwBuild = 7;
    QMap<uint, QByteArray> m_segments;
    QMap<int, MapEntry> m_maps;
    QMap<int, QPair<int, int>> m_operatingPoints;
    bool m_refuseMapWrites = false;
    bool m_refuseInputParams = false;
    ResetBehaviour m_resetBehaviour = ResetRestarts;
    bool m_bootloaderRestartIgnored = false;
    QList<Command> m_transcript;
    QByteArray m_flashLog;
    QList<QByteArray> m_flashWrites;

    QSet<int> m_noAnswer;
    int m_misnumberedPongs = 0;
    // Expired unless told (ignorePingsFor).
    QDeadlineTimer m_pingsIgnoredUntil;
    QHash<int, int> m_answerLimit;
    QHash<int, int> m_delay;
    int m_lateAnswersPending = 0;
    QHash<int, int> m_errorResult;
    int m_corruptReads = 0;
    int m_corruptSegment = -1;
    bool m_appendChecksum = false;
    bool m_omitSegment = false;
    int m_chunkSize = 0;
    int m_chunkIntervalMs = 1;
    QByteArray m_chunkQueue;
    QTimer *m_chunkTimer;
    // The pieces' pace: from the first piece of a run of output.
    QElapsedTimer m_chunkClock;
    qint64 m_chunksWritten = 0;
    bool m_coalesce = false;
    int m_flashStepMs = 0;
    int m_pingStepMs = 0;
    QTimer *m_flashTimer;
    QByteArray m_flashAnswer; // the busy step's answer, sent when it ends
    struct HeldAnswer {
        QByteArray frame;
        qint64 dueMs;
    };
    QList<HeldAnswer> m_inOrder; // answers behind a late one
    QTimer *m_inOrderTimer;
    QElapsedTimer m_clock;
    QByteArray m_coalesced;
    QTimer *m_coalesceTimer;

    struct StepFault {
        int kind;
        int nth;
        int code;
        QString message;
    };
    QList<StepFault> m_strays;
    QList<StepFault> m_errorsAt;
    QList<StepFault> m_fatals;
    QHash<int, int> m_kindCount; // requests received, by kind
    // The step fault of this request of `kind`, taken out of `faults`.
    static bool takeStep(QList<StepFault> &faults, int kind, int count, StepFault *out);

    QList<int> m_loggerChannels;
    bool m_loggerRunning = false;
    uint m_loggerSeq = 0;
    QTimer *m_canTimer;
    uint m_canCount = 0;
    QList<FaultItem> m_faults;
    QList<int> m_calibrationScript;
    int m_calibrationStatus = 1; // Idle
    QHash<quint64, int> m_inputParams;
};
