/*
 * Loads a firmware file, checks it whole, then drives the GCU through it as a state machine:
 * public key, AES key, commands, reset. start() checks the port and sends the first step; from
 * then on answer() hands an accepted result to commandRsult(), which sends the next one.
 * sendStep() notes the id of the request in hand, and results for other ids are dropped. A
 * retryable error or a lost answer goes through restart(), and other endings through fail() or
 * answerToNoRequest(). The owner must pass on answers, pongs and unanswered requests, because the
 * timer alone cannot tell a late answer from a lost one.
 */
#include "loader/FirmwareUploadProcedure.h"

#include "base/BoundedRead.h"
#include "app/RegularFile.h"
#include "comm/Frame.h"
#include "comm/LinkOpening.h"
#include "loader/ComPort.h"
#include "loader/CommandsSender.h"

#include "CommandResult.pb.h"
#include "commands.pb.h"

#include <memory>

#include <QFile>
#include <QFileInfo>

namespace {

// Gives a known code as its enum name with the number in brackets. A code the enum lacks becomes
// plain "result 250", if 250 is such a code, so a GCU with newer codes still yields a readable
// message.
QString resultName(int code)
{
    const std::string name = CommandResult_IsValid(code) ? CommandResult_Name(static_cast<CommandResult>(code))
                                                         : std::string();
    return name.empty() ? QStringLiteral("result %1").arg(code)
                        : QStringLiteral("%1 (%2)").arg(QString::fromStdString(name)).arg(code);
}

// The bytes of the request that carries `data` to the GCU, built as the
// sender builds it: the whole of it must fit in one frame. The data is
// lent to the request and given back, not copied.
size_t requestBytes(std::string *data)
{
    Command request;
    request.set_version(1);
    request.mutable_command()->mutable_data()->swap(*data);
    // The size covers the version and the field tags and lengths as well as the data, so a command
    // whose data just fits a frame can still be too large.
    const size_t size = request.ByteSizeLong();
    // The second swap puts the bytes back. Without it the check would empty each command of the
    // file it is checking.
    request.mutable_command()->mutable_data()->swap(*data);
    return size;
}

} // namespace

// The file is read here and not in start(). A bad file does not throw: the reason is kept in
// m_error and reported when start() is called.
FirmwareUploadProcedure::FirmwareUploadProcedure(std::string path, CommandsSender &sender,
                                                 IProcedureFeedback &feedback, QObject *parent)
    : QObject(parent)
    , m_sender(sender)
    , m_feedback(feedback)
{
    m_valid = loadFirmwareFile(QString::fromStdString(path), &m_file, &m_error);
    // A failed load can leave the message partly or even fully filled, since some checks come
    // after the parse. Clearing it makes commandCount() return 0 for an invalid file.
    if (!m_valid)
        m_file.Clear();
    m_timeout.setSingleShot(true);
    connect(&m_timeout, &QTimer::timeout, this, &FirmwareUploadProcedure::onTimeout);
}

FirmwareUploadProcedure::~FirmwareUploadProcedure()
{
    m_timeout.stop();
}

// The checks run from cheap to costly, and the first that fails sets *error and returns false.
// *file may hold parsed content even then, so the caller must not use it after a failure.
bool FirmwareUploadProcedure::loadFirmwareFile(const QString &path, FirmwareFile *file, QString *error)
{
    const QString name = QFileInfo(path).fileName();
    QString notAFile;
    if (!RegularFile::check(path, &notAFile)) {
        *error = QStringLiteral("The firmware file %1 cannot be read: %2.").arg(name, notAFile);
        return false;
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("The firmware file %1 cannot be read: %2").arg(name, f.errorString());
        return false;
    }
    // Tested before the read, so an oversized file is turned away without being loaded into
    // memory.
    if (f.size() > MaxFileSize) {
        *error = QStringLiteral("The firmware file %1 is too large (%2 bytes) to be a firmware file.")
                     .arg(name, QString::number(f.size()));
        return false;
    }
    const QByteArray bytes = readAtMost(f, MaxFileSize + 1);
    if (bytes.isEmpty()) {
        *error = QStringLiteral("The firmware file %1 is empty.").arg(name);
        return false;
    }
    if (!file->ParseFromArray(bytes.constData(), bytes.size())) {
        *error = QStringLiteral("The firmware file %1 is damaged: it is not a firmware update file.").arg(name);
        return false;
    }
    if (file->firmwarepublickey().empty() || file->aeskey().empty()) {
        *error = QStringLiteral("The firmware file %1 is damaged: it holds no keys.").arg(name);
        return false;
    }
    if (file->commands_size() == 0) {
        *error = QStringLiteral("The firmware file %1 is damaged: it holds no firmware commands.").arg(name);
        return false;
    }
    // Done for the whole file before anything is sent, so that an oversized command cannot stop an
    // upload halfway and leave the GCU with part of a firmware. The number in the message counts
    // from 0.
    for (int i = 0; i < file->commands_size(); ++i) {
        if (requestBytes(file->mutable_commands(i)->mutable_data()) > Frame::MaxLength) {
            *error = QStringLiteral("The firmware file %1 is damaged: command %2 is too large to send.")
                         .arg(name, QString::number(i));
            return false;
        }
    }
    return true;
}

// The values apply from the next time the timer is armed; a step already waiting keeps its old
// deadline.
void FirmwareUploadProcedure::setTimeouts(int stepMs, int aesKeyMs)
{
    m_stepMs = stepMs;
    m_aesKeyMs = aesKeyMs;
}

// The order of the checks decides which message the user sees: the specific reasons (bad file,
// refused link, doubt about the GCU) come before the general advice to connect in bootloader mode.
// When the link is still opening, start() returns and is called again by the callback, so
// everything up to the counters may run twice.
void FirmwareUploadProcedure::start()
{
    if (!m_valid) {
        fail(m_error);
        return;
    }
    ComPort &port = m_sender.port();
    if (!port.isOpen() && !port.linkRefusal().isEmpty()) {
        // The port was closed under the link: its words say why.
        fail(QStringLiteral("%1 Nothing was written.").arg(port.linkRefusal()));
        return;
    }
    // A second start() during the wait returns without registering another pair of callbacks.
    if (port.isOpen() && !port.linkIsOpen()) {
        // Nothing is written before the GCU answers the link's opening: the
        // upload starts on this link's pong, or ends with the link, however
        // it ends. A later link owes it nothing.
        if (m_awaitingOpening)
            return;
        m_awaitingOpening = true;
        const quint64 link = port.life().number();
        port.life().whenOpen(
            this,
            [this, link] {
                // The wait may have been ended by stop() or portInDoubt(), or a newer link may be
                // up; the captured number tells this link from that one.
                if (!m_awaitingOpening || m_sender.port().life().number() != link)
                    return;
                // Lowered before start() runs again, because isRunning() counts this flag. start()
                // then repeats its checks against the port as it is now.
                m_awaitingOpening = false;
                start();
            },
            [this](const QString &how) {
                if (!m_awaitingOpening)
                    return;
                m_awaitingOpening = false;
                linkEndedUnstarted(how);
            });
        return;
    }
    if (!port.isOpen() && !port.gcuDoubt().isEmpty()) {
        // Connecting again would meet the same doubt: its words say what to do.
        fail(QStringLiteral("The GCU is not connected in bootloader mode: its port was closed or not opened again "
                            "because %1. Nothing was written.")
                 .arg(port.gcuDoubt()));
        return;
    }
    if (!port.isOpen() || !port.openedInBootloader()) {
        fail(QStringLiteral("The GCU is not connected in bootloader mode: connect it and press "
                            "\"Bootloader\" first. Nothing was written."));
        return;
    }
    if (port.requests().outOfStep()) {
        fail(QStringLiteral("The GCU %1 has sent an answer to no request since its port was opened: its answers "
                            "are out of step with the requests, so none would confirm a step. Disconnect and "
                            "connect again, then upload the file.")
                 .arg(port.gcuName()));
        return;
    }
    m_commandIndex = 0;
    // Index 0 serves as the checkpoint until a command marked as one is sent, so an early failure
    // goes back to the first command.
    m_checkpointIndex = 0;
    m_restarts = 0;
    m_restartsWithoutProgress = 0;
    // Starts at -1 so that a checkpoint at command 0 counts as progress when it is accepted.
    m_furthestCheckpointAccepted = -1;
    m_connection = port.requests().connection();
    m_concluded = false;
    m_phase = PublicKey;
    armTimeout(m_stepMs);
    sendStep(PublicKey, m_file.firmwarepublickey());
}

// Sends a step and makes it the one in hand. Replacing m_stepRequest is what makes a late answer
// to an earlier sending harmless. The probe and silence counters belong to one sending, so they
// start afresh.
void FirmwareUploadProcedure::sendStep(Phase step, const std::string &data)
{
    if (step == PublicKey)
        m_sender.sendRsaPublicKey(data);
    else if (step == AesKey)
        m_sender.sendAesKey(data);
    else
        m_sender.sendCommand(data);
    // Read straight after the send, before a ping can replace it. It is 0 if the request was
    // dropped, and onTimeout() then treats the step as one that will get no answer.
    m_stepRequest = m_sender.lastRequestId();
    m_probeRequest = 0;
    m_silentTimeouts = 0;
    m_heard = false;
}

void FirmwareUploadProcedure::answer(quint64 request, FirmwareCommandResult result)
{
    if (!isRunning())
        return;
    // Zero is tested separately because m_stepRequest is 0 when no request is in hand, and two
    // zeros would otherwise match.
    if (request == 0 || request != m_stepRequest) {
        loaderTrace(">answer to an earlier request, not to the step in hand");
        return;
    }
    commandRsult(result);
}

void FirmwareUploadProcedure::answerTaken()
{
    m_heard = true;
}

void FirmwareUploadProcedure::unanswered(quint64 request)
{
    if (!isRunning() || request == 0 || request != m_stepRequest)
        return;
    // Cleared before the restart, so the lost request cannot match again even if restart() gives
    // up and sends nothing.
    m_stepRequest = 0;
    restart(QStringLiteral("no answer within %1 ms").arg(m_phase == AesKey ? m_aesKeyMs : m_stepMs));
}

bool FirmwareUploadProcedure::outOfStep() const
{
    return m_connection != 0 && m_sender.port().requests().outOfStepOn(m_connection, m_connection);
}

// Can act after the last command too: a Finished upload stays open to this until conclude() is
// called. Such an upload keeps its Finished phase, so isFinished() stays true and the owner learns
// of the change from procedureNotConfirmed().
void FirmwareUploadProcedure::answerToNoRequest()
{
    // Only the connection the upload ran on tells of it, and only until its
    // verdict is given: a GCU met again later says nothing of this upload.
    if (m_concluded || (!isRunning() && m_phase != Finished) || !outOfStep())
        return;
    m_concluded = true;
    const int n = m_file.commands_size();
    const QString when = m_phase == PublicKey ? QStringLiteral("while it took the firmware public key")
                         : m_phase == AesKey  ? QStringLiteral("while it took the AES key")
                         : m_phase == Commands
                             ? QStringLiteral("at firmware command %1 of %2").arg(m_commandIndex).arg(n)
                             : QStringLiteral("after all %1 firmware commands and the reset were written").arg(n);
    // Worked out before the phase changes to Failed below, which would hide how far the upload had
    // got.
    const bool wrote = m_phase == Commands || m_phase == Finished;
    m_timeout.stop();
    if (isRunning())
        m_phase = Failed;
    loaderTrace("<answer to no request: the upload is not confirmed");
    m_feedback.procedureNotConfirmed(
        QStringLiteral("the GCU %1 sent an answer to no request (%2): its answers and the requests written to it "
                       "are out of step, so none of them confirms what it took.%3 Upload the file again.")
            .arg(m_sender.port().gcuName(), when,
                 wrote ? QStringLiteral(" Its firmware may be incomplete.") : QString()));
}

// Does nothing once a step has been sent, since the phase is then no longer Idle.
void FirmwareUploadProcedure::linkEndedUnstarted(const QString &how)
{
    if (m_phase != Idle)
        return;
    const QString refusal = m_sender.port().linkRefusal();
    // When the ending words are the refusal itself, they are given once as a sentence and not
    // repeated in brackets.
    if (!refusal.isEmpty() && refusal == how) {
        fail(QStringLiteral("%1 The upload ended unwritten. Nothing was written.").arg(refusal));
        return;
    }
    fail(QStringLiteral("the link to the GCU ended before the upload began (%1), so the upload ended unwritten: "
                        "nothing was written. Connect and upload the file again.")
             .arg(how));
}

void FirmwareUploadProcedure::portInDoubt(const QString &reason)
{
    // Dropped before the test below, so an upload that was still waiting for the link ends here
    // without a report.
    m_awaitingOpening = false;
    if (!isRunning())
        return;
    fail(QStringLiteral("%1.").arg(reason));
}

void FirmwareUploadProcedure::conclude()
{
    m_concluded = true;
}

// Finished and Failed are kept, so the outcome can still be asked for afterwards. A running upload
// goes back to Idle.
void FirmwareUploadProcedure::stop()
{
    // Nor started by a pong that comes later.
    m_awaitingOpening = false;
    m_timeout.stop();
    if (isRunning())
        m_phase = Idle;
}

void FirmwareUploadProcedure::armTimeout(int ms)
{
    // Starting a QTimer that is already running restarts it, so there is a single deadline, that
    // of the latest call.
    m_timeout.start(ms);
}

void FirmwareUploadProcedure::sendCommandInHand()
{
    const FirmwareCommand &c = m_file.commands(m_commandIndex);
    // The checkpoint is noted when it is sent, not when it is accepted, so a failing checkpoint
    // command is itself repeated. With checkpoints at 0 and 4, a failure at command 6 resumes at
    // 4.
    if (c.checkpoint())
        m_checkpointIndex = m_commandIndex;
    armTimeout(m_stepMs);
    sendStep(Commands, c.data());
}

// Moves the state machine on by one result. It does not check which request the result belongs to;
// answer() does that first.
void FirmwareUploadProcedure::commandRsult(FirmwareCommandResult result)
{
    loaderTrace(">got command result!");
    if (!isRunning())
        return; // late answers after the end change nothing
    const int n = m_file.commands_size();
    if (result == ok) {
        switch (m_phase) {
        case PublicKey:
            m_phase = AesKey;
            armTimeout(m_aesKeyMs);
            sendStep(AesKey, m_file.aeskey());
            // Progress runs to n + 3. With 10 commands the accepted public key gives 1 of 13,
            // sending command 0 gives 2, sending command 9 gives 11, and the end gives 13. After a
            // fallback the number can go down.
            m_feedback.updateProgress(1, n + 3);
            return;
        case AesKey:
            m_phase = Commands;
            m_commandIndex = 0;
            sendCommandInHand();
            m_feedback.updateProgress(m_commandIndex + 2, n + 3);
            return;
        case Commands:
            // Accepting the same checkpoint again is not progress. If it were, a command that
            // fails after checkpoint 4 would clear the count on each pass and the retries would
            // have no end.
            if (m_file.commands(m_commandIndex).checkpoint() && m_commandIndex > m_furthestCheckpointAccepted) {
                m_furthestCheckpointAccepted = m_commandIndex;
                m_restartsWithoutProgress = 0;
            }
            if (m_commandIndex + 1 < n) {
                ++m_commandIndex;
                sendCommandInHand();
                m_feedback.updateProgress(m_commandIndex + 2, n + 3);
                return;
            }
            m_timeout.stop();
            // Set before the reset goes out, with the timer stopped: nothing waits for the reset's
            // answer, and a result that does come is ignored because isRunning() is false.
            m_phase = Finished;
            m_sender.sendReset();
            m_feedback.updateProgress(n + 3, n + 3);
            m_feedback.procedureDone();
            return;
        // While start() waits for the link the phase is Idle but isRunning() is true, so a result
        // can get here before a step was sent. It moves nothing.
        default:
            return;
        }
    }
    // These three are worth another try from the checkpoint. Other codes end the upload at once,
    // below.
    if (result == flashWriteError || result == flashEraseError || result == verifyError) {
        restart(QStringLiteral("the GCU answered %1").arg(resultName(result)));
        return;
    }
    const QString step = m_phase == PublicKey ? QStringLiteral("the firmware public key")
                         : m_phase == AesKey  ? QStringLiteral("the AES key")
                                              : QStringLiteral("firmware command %1").arg(m_commandIndex);
    fail(QStringLiteral("The GCU refused %1 with %2.").arg(step, resultName(result)));
}

// The first expiry for a step sends a ping and waits again; later ones count silence. If the pong
// comes first, the owner calls unanswered() and the step is sent again from there.
void FirmwareUploadProcedure::onTimeout()
{
    if (!isRunning())
        return;
    loaderTrace("<timeout!");
    const int ms = m_phase == AesKey ? m_aesKeyMs : m_stepMs;
    ComPort &port = m_sender.port();
    // Not sent again on a clock: the step's answer may only be late, and it
    // would then be taken for the answer to the resend. The pong of a ping
    // written after the step tells (unanswered()); meanwhile a GCU that
    // answers nothing at all is given up on after as many periods as
    // restarts are allowed.
    if (m_stepRequest == 0 || !port.requests().isWaiting(m_stepRequest)) {
        // Not written (the port is closed), or the port was opened again
        // since: the step will not be answered.
        m_stepRequest = 0;
        restart(QStringLiteral("no answer within %1 ms").arg(ms));
        return;
    }
    // A probe that is no longer waiting while the step still is gives no further news, so a new
    // ping is written.
    if (m_probeRequest == 0 || !port.requests().isWaiting(m_probeRequest)) {
        // Drawn afresh: a count would meet an earlier upload's pong, late.
        m_sender.sendPing(LinkOpening::freshPingNumber());
        m_probeRequest = m_sender.lastRequestId();
        armTimeout(ms);
        return;
    }
    // Still working through what was asked before the step (pongs to the
    // pings written ahead of it): the probe's pong tells in time.
    if (m_heard)
        m_silentTimeouts = 0;
    m_heard = false;
    // With the default limit of 5, the count reaching 6 ends the upload, and at 750 ms the message
    // says 4.5 s. A period in which something was heard sets the count back to 1.
    if (++m_silentTimeouts > m_restartLimit) {
        fail(QStringLiteral("The GCU answered nothing for %1 s.").arg(m_silentTimeouts * ms / 1000.0));
        return;
    }
    armTimeout(ms);
}

// Tested before counting, so a limit of 5 allows five restarts in a row and the sixth call gives
// up. m_restarts runs over the whole upload, while m_restartsWithoutProgress is cleared by a newly
// accepted checkpoint.
void FirmwareUploadProcedure::restart(const QString &why)
{
    if (m_restartsWithoutProgress >= m_restartLimit) {
        fail(QStringLiteral("Gave up after %1 restarts: %2.").arg(m_restartsWithoutProgress).arg(why));
        return;
    }
    ++m_restarts;
    ++m_restartsWithoutProgress;
    loaderTrace("< fallback to checkpoint and retry");
    if (m_phase == Commands) {
        m_commandIndex = m_checkpointIndex;
        sendCommandInHand();
        return;
    }
    // The keys open the update: a failed key step starts it again.
    m_phase = PublicKey;
    armTimeout(m_stepMs);
    sendStep(PublicKey, m_file.firmwarepublickey());
}

// Ends the upload and adds to the reason what state the GCU is left in. The report comes last,
// when the timer is stopped and the phase is Failed, so the owner finds the procedure at rest.
void FirmwareUploadProcedure::fail(const QString &reason)
{
    // Must be read before the phase is overwritten. It is true from the first command sent, even
    // if no command was accepted yet.
    const bool wrote = m_phase == Commands;
    m_timeout.stop();
    m_phase = Failed;
    QString state;
    if (wrote)
        state = QStringLiteral(" The firmware is incomplete: the GCU stays in its bootloader until an upload "
                               "succeeds.");
    else if (m_valid && m_sender.port().isOpen() && m_sender.port().openedInBootloader())
        state = QStringLiteral(" No firmware was written; the GCU stays in its bootloader.");
    m_feedback.procedureFailed(reason + state);
}
