#pragma once

#include "loader/IProcedureFeedback.h"

#include "firmwareFile.pb.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <string>

class CommandsSender;

using FirmwareCommandResult = int;

class IProcedure
{
public:
    virtual ~IProcedure() = default;
    virtual void start() = 0;
    virtual void commandRsult(FirmwareCommandResult result) = 0;
    virtual void hardwareIds(std::string, std::string, std::string) = 0;
};

// Writes a firmware file to a GCU in its bootloader, without the update
// server: the firmware public key, the AES key, the firmware commands in
// order, then a reset. Each step waits for the GCU's bare result answer. A
// write, erase or verify error, or a step the GCU leaves unanswered (a ping
// written after it is answered first), resumes from the last checkpoint
// command (the keys from the start), a limited number of times in a row
// without progress (the GCU accepting a checkpoint command it had not
// accepted before starts the count again); any other error, or a GCU that
// answers nothing at all for that many step times, ends the upload. Runs on
// the GUI thread with timers; the owner feeds it the GCU's result answers
// with the requests they answer (answer(), unanswered()).
class FirmwareUploadProcedure : public QObject, public IProcedure
{
    Q_OBJECT

public:
    static constexpr int StepTimeoutMs = 750;
    static constexpr int AesKeyTimeoutMs = 7500;
    static constexpr int DefaultRestartLimit = 5;
    // Far above any firmware image; the whole file is read into memory.
    static constexpr qint64 MaxFileSize = 64 * 1024 * 1024;

    // Reads and checks the file; isValid() and error() tell the outcome.
    FirmwareUploadProcedure(std::string path, CommandsSender &sender, IProcedureFeedback &feedback,
                            QObject *parent = nullptr);
    ~FirmwareUploadProcedure() override;

    // A firmware file as the upload needs it: readable, a FirmwareFile, both
    // keys and at least one command, every command small enough for a frame.
    static bool loadFirmwareFile(const QString &path, FirmwareFile *file, QString *error);

    bool isValid() const { return m_valid; }
    QString error() const { return m_error; }

    // Needs a valid file and the GCU's port open in bootloader mode; reports
    // procedureFailed otherwise.
    void start() override;
    void commandRsult(FirmwareCommandResult result) override;
    // The GCU's answer to the request with this id (ComPort::commandSend):
    // taken only when it answers the step in hand, so that a late answer to
    // a step sent again, or to another request, moves nothing.
    void answer(quint64 request, FirmwareCommandResult result);
    // The GCU answered a request of the link (a pong to a ping written ahead
    // of the step, too): it answers, and only its silence ends the upload.
    void answerTaken();
    // The GCU answered requests written after this one: it never will.
    void unanswered(quint64 request);
    // The GCU sent an answer while no request waited for one. When it came
    // on the connection the upload ran on (the port's requests() tell), its
    // answers and the steps are out of step, so none confirms a step any
    // more: a running upload stops, and a finished one whose verdict is not
    // given yet is not confirmed (procedureNotConfirmed), once.
    void answerToNoRequest();
    // An answer came to no request on the connection the upload ran on.
    bool outOfStep() const;
    // The link the upload was asked on ended before the upload began (`how`
    // in the link's words): it ends unwritten, and no later link runs it.
    void linkEndedUnstarted(const QString &how);
    // The port the upload runs on may be another GCU's (`reason` says why)
    // and was closed: a running upload ends there, nothing more written.
    void portInDoubt(const QString &reason);
    // The owner has given the finished upload's verdict: nothing changes it.
    void conclude();
    void hardwareIds(std::string, std::string, std::string) override {}
    // Stops without report (the owner starts another upload or closes).
    void stop();

    // (Also while start() waits for the link's opening.)
    bool isRunning() const
    {
        return m_awaitingOpening || (m_phase != Idle && m_phase != Finished && m_phase != Failed);
    }
    bool isFinished() const { return m_phase == Finished; }
    // start() waits for the GCU to answer the link's ping.
    bool awaitsLink() const { return m_awaitingOpening; }
    // Restarts over the whole upload.
    int restarts() const { return m_restarts; }
    int commandCount() const { return m_file.commands_size(); }

    void setTimeouts(int stepMs, int aesKeyMs);
    void setRestartLimit(int limit) { m_restartLimit = limit; }

private:
    enum Phase { Idle, PublicKey, AesKey, Commands, Finished, Failed };

    void sendCommandInHand();
    void sendStep(Phase step, const std::string &data);
    void restart(const QString &why);
    void fail(const QString &reason);
    void armTimeout(int ms);
    void onTimeout();

    CommandsSender &m_sender;
    IProcedureFeedback &m_feedback;
    FirmwareFile m_file;
    bool m_valid = false;
    QString m_error;
    Phase m_phase = Idle;
    quint64 m_stepRequest = 0;
    // A step unanswered in its time is asked after with a ping: its pong
    // tells whether the step's answer is late or lost.
    quint64 m_probeRequest = 0;
    int m_silentTimeouts = 0;
    // The GCU sent a frame since the last time-out.
    bool m_heard = false;
    // The port's connection the upload ran on (0: not started).
    quint64 m_connection = 0;
    // start() waits for the link's opening.
    bool m_awaitingOpening = false;
    bool m_concluded = false;
    int m_commandIndex = 0;
    int m_checkpointIndex = 0;
    int m_restarts = 0;
    int m_restartsWithoutProgress = 0;
    int m_furthestCheckpointAccepted = -1;
    int m_restartLimit = DefaultRestartLimit;
    int m_stepMs = StepTimeoutMs;
    int m_aesKeyMs = AesKeyTimeoutMs;
    QTimer m_timeout;
};
