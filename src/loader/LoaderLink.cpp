#include "loader/LoaderLink.h"

#include "base/ShownText.h"
#include "comm/PortOpenFailure.h"
#include "comm/LinkOpening.h"
#include "loader/RelaySession.h"
#include "loader/RequestOrder.h"

#include "CommandResult.pb.h"
#include "commands.pb.h"

#include <google/protobuf/descriptor.h>

QString firmwareText(quint32 major, quint32 minor, quint32 build)
{
    const QString minorPart = (build & 0xFFF) != 0
                                  ? QStringLiteral("%1-%2").arg(minor & 0xFF).arg(build & 0xFFF)
                                  : QString::number(minor & 0xFF);
    return QStringLiteral("%1%2.%3.%4%5%6")
        .arg((build & 0x2000) ? QStringLiteral("test-") : QString())
        .arg((major >> 8) & 0xFF)
        .arg(major & 0xFF)
        .arg((minor >> 8) & 0xFF)
        .arg((build & 0x1000) ? QStringLiteral("b") : QString())
        .arg(minorPart);
}

namespace {

// Two listings of a port are the same port when these agree (a device
// plugged in elsewhere at the same path is another); the USB ids take no part.
bool samePort(const PortEntry &a, const PortEntry &b)
{
    return a.path == b.path && a.portName == b.portName && a.serialNumber == b.serialNumber
           && a.location == b.location;
}

bool sameList(const QList<ListedGcu> &a, const QList<ListedGcu> &b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i)
        if (!samePort(a.at(i), b.at(i)))
            return false;
    return true;
}

// Firmware packets the GCU never got any of: left in the port's buffer
// when the port closed (held back while the GCU read nothing).
QString heldBackWords(int unsent)
{
    return unsent == 1 ? QStringLiteral("; 1 was held back unsent")
                       : QStringLiteral("; %1 were held back unsent").arg(unsent);
}

} // namespace

LoaderLink::LoaderLink(const PortEnumeratorIF *ports, QObject *parent)
    : QObject(parent)
    , m_comPort(ports)
    , m_sender(m_comPort)
{
    connect(&m_portWatch, &PortWatch::changed, this, &LoaderLink::refreshPorts);
    connect(&m_pingTimer, &QTimer::timeout, this, &LoaderLink::pingTimeout);
    connect(&m_comPort, &ComPort::commandRead, this, &LoaderLink::readPort);
    connect(&m_comPort, &ComPort::frameCut, this, [this](const QString &, qint64 bytesLeft) {
        const QString text = QStringLiteral("The GCU %1 holds a cut request: its port was closed before it took the "
                                            "last %2 bytes (it read nothing for %3 s), and it will read what comes "
                                            "next as their rest. Restart the GCU (unplug it, or switch it off and "
                                            "on) before the next update.")
                                 .arg(m_comPort.gcuName(), QString::number(bytesLeft),
                                      QString::number(ComPort::DrainLimitMs / 1000));
        emit log(text);
        emit gcuNotice(text);
    });
    connect(&m_comPort, &ComPort::requestWritten, this, [this](quint64, const std::string &payload) {
        Command c;
        if (c.ParseFromString(payload) && c.req_case() == Command::kPing)
            notePingWritten(c.ping().seq_no());
    });
    connect(&m_comPort, &ComPort::linkOpened, this, [this] {
        emit log(QStringLiteral("The GCU answered the link's ping: its answers are this link's from now on"));
        // The firmware id is asked at the next ping, as ever.
        if (!m_firmwareIdDue)
            emit pollSettled();
    });
    connect(&m_comPort, &ComPort::linkRefused, this, [this](const QString &sentence) {
        // The main window's words when the same opening failed the same
        // way; a link that had opened ended.
        if (m_comPort.life().lastEndedOpen())
            emit log(QStringLiteral("The link to the GCU ended: %1").arg(sentence));
        else
            emit log(QStringLiteral("Failed to connect to GCU: %1").arg(sentence));
        m_pingTimer.stop();
        m_firmwareIdRefused = false;
        settlePoll();
        emit pollSettled();
        // (A session ends on it by itself, saying why.)
        emit portStateChanged(false);
    });
    connect(&m_comPort.life(), &LinkLife::dropped, this, [this](int frames, int bytes) {
        QStringList what;
        if (frames > 0)
            what << (frames == 1 ? QStringLiteral("1 frame") : QStringLiteral("%1 frames").arg(frames));
        if (bytes > 0)
            what << QStringLiteral("%1 bytes of a frame it had begun earlier").arg(bytes);
        // Answers owed to whoever asked before this link, or reports (a CAN
        // frame, a fatal error) nobody asked for: nothing of it is this link's.
        emit log(QStringLiteral("The GCU sent %1 before it answered any of this link's pings: none of it belongs "
                                "to this link (answers to requests made before it began, or reports nobody asked "
                                "for), so it was dropped")
                     .arg(what.join(QStringLiteral(" and "))));
    });
    connect(&m_comPort, &ComPort::requestForgotten, this, [this](quint64 request) {
        if (!m_forgottenSaid) {
            m_forgottenSaid = true;
            emit log(QStringLiteral("%1 requests wait for the GCU's answer, the most this link keeps: from now on "
                                    "the oldest is taken as unanswered at each new one.")
                         .arg(RequestOrder::MaxWaiting));
        }
        noteUnanswered(request);
    });
    connect(&m_comPort, &ComPort::portLost, this, [this](const QString &reason) {
        emit log(QStringLiteral("The GCU's port closed (the GCU restarts or was unplugged): %1").arg(reason));
        m_pingTimer.stop();
        m_firmwareIdRefused = false;
        settlePoll();
        emit portStateChanged(false);
    });
    connect(&m_comPort, &ComPort::reconnectFinished, this, [this](bool ok, const QString &reason) {
        if (!m_bootloaderWait)
            return; // a relay session's reconnect; the session reports it
        m_bootloaderWait = false;
        if (!ok) {
            emit log(QStringLiteral("Bootloader: %1").arg(reason));
            endBootloaderStep(QStringLiteral("the GCU did not come back in its bootloader after Bootloader: %1")
                                  .arg(reason));
            return;
        }
        endBootloaderStep(QString());
        emit log(QStringLiteral("Opened the GCU %1 again in bootloader mode").arg(m_comPort.gcuNameAtOpenedPort()));
        sayOpeningWait();
        startPing(1000);
        emit portStateChanged(true);
    });
    connect(&m_comPort, &ComPort::gcuInDoubt, this, [this](const QString &reason) {
        // (A session ends on it by itself, saying why.)
        emit log(QStringLiteral("Stopped: %1").arg(reason));
        m_pingTimer.stop();
        m_firmwareIdRefused = false;
        settlePoll();
        emit portStateChanged(false);
    });
    m_settleTimer.setInterval(200);
    connect(&m_settleTimer, &QTimer::timeout, this, &LoaderLink::reportSessionEnd);
    m_restartTimer.setInterval(200);
    connect(&m_restartTimer, &QTimer::timeout, this, &LoaderLink::restartTick);
}

LoaderLink::~LoaderLink()
{
    m_portWatch.stop();
    m_pingTimer.stop();
    m_settleTimer.stop();
    m_restartTimer.stop();
    // Every session, also an ended one not deleted yet, goes before the port
    // it refers to.
    for (RelaySession *session : findChildren<RelaySession *>(QString(), Qt::FindDirectChildrenOnly)) {
        session->disconnect(this);
        delete session;
    }
    m_comPort.cancelReconnect();
    m_comPort.close(QStringLiteral("its window was closed"));
}

void LoaderLink::startPortScan()
{
    // Watched first: a change while the list is read is not missed. Changes
    // while nothing watched are picked up by this reading.
    m_portWatch.start();
    refreshPorts();
}

void LoaderLink::refreshPorts()
{
    const QList<ListedGcu> found = m_comPort.listGcus();
    // A namesake that comes while the GCU followed through a restart is
    // written to stops that at once.
    m_comPort.checkFollowedPort();
    if (sameList(found, m_ports))
        return;
    emit log(QStringLiteral("Port changed"));
    m_ports = found;
    for (const ListedGcu &p : qAsConst(m_ports)) {
        // Where it is plugged in, where the system says: a GCU named by its
        // port may stand at a path another GCU had, and only its place then
        // tells the two apart in the words.
        const QString place = p.location.isEmpty()
                                  ? QString()
                                  : QStringLiteral(", plugged in at USB location %1").arg(shownName(p.location));
        if (p.productId == GcuUsb::ProductIdApplication)
            emit log(QStringLiteral("GCU attached: %1 GCU%2").arg(p.name(), place));
        else
            emit log(QStringLiteral("GCU attached: %1%2").arg(p.name(), place));
    }
    emit portsChanged();
}

bool LoaderLink::openPort(const PortEntry &port, const ListedGcu &gcu)
{
    // The session's wait is what brings its answer to the server (the
    // reconnect, or "Reconnect failed" at the limit): a port opened by hand
    // meanwhile, or a failed attempt, must not end that wait.
    if (sessionAwaitsGcu()) {
        emit log(QStringLiteral("The session waits for the GCU %1 to come back in bootloader mode (up to %2 s) and "
                                "opens its port itself: nothing to connect now.")
                     .arg(m_comPort.gcuName(), QString::number(m_reconnectLimitMs / 1000.0)));
        return false;
    }
    m_comPort.cancelReconnect();
    m_bootloaderWait = false;
    if (m_bootloaderStep)
        endBootloaderStep(QStringLiteral("a port was opened by hand before the GCU came back in its bootloader"));
    if (!m_comPort.open(port)) {
        emit log(PortOpenFailure::sentence(QString::fromStdString(m_comPort.error())));
        return false;
    }
    if (gcu.isListed())
        m_comPort.setGcu(gcu);
    // Not "connected": the update server may not be reached yet.
    if (m_session && !m_session->isEnded())
        m_sessionHadGcu = true;
    m_firmwareIdRefused = false;
    m_forgottenSaid = false;
    settlePoll();
    emit log(QStringLiteral("Opened the GCU %1 (%2 mode)")
                 .arg(m_comPort.gcuName(),
                      port.productId == GcuUsb::ProductIdBootloader ? QStringLiteral("bootloader")
                                                                    : QStringLiteral("application")));
    sayOpeningWait();
    emit portStateChanged(true);
    return true;
}

void LoaderLink::closePort(const QString &how)
{
    emit log(QStringLiteral("Disconnected"));
    m_pingTimer.stop();
    m_comPort.close(how);
    m_firmwareIdRefused = false;
    settlePoll();
    emit portStateChanged(false);
}

void LoaderLink::startPing(int intervalMs)
{
    m_pingTimer.start(intervalMs);
}

void LoaderLink::stopPing()
{
    m_pingTimer.stop();
}

void LoaderLink::pingTimeout()
{
    const int waiting = m_comPort.requests().waitingCount();
    if (waiting == 0) {
        m_silence.invalidate();
        m_silenceSaid = false;
    } else if (!m_silence.isValid()) {
        m_silence.start();
    } else if (!m_silenceSaid && m_silence.elapsed() >= SilentGcuMs) {
        m_silenceSaid = true;
        emit log(QStringLiteral("The GCU has answered nothing for %1 s: %2 requests wait for its answer. If it "
                                "stays silent, restart it (unplug it, or switch it off and on).")
                     .arg(m_silence.elapsed() / 1000)
                     .arg(waiting));
    }
    // As many requests wait as the link keeps: a ping would make it forget
    // the oldest, whose late answer would then be taken as an answer to no
    // request. The GCU's answers free the room.
    if (!m_comPort.requests().hasRoom())
        return;
    // One keep-alive ping waits at a time: a GCU slower than the ping's
    // interval would otherwise fall behind for good, and every step of an
    // upload wait behind its pongs. A pong that never comes holds it back
    // only for a while.
    if (m_pingRequest != 0 && m_comPort.requests().isWaiting(m_pingRequest) && m_pingWritten.isValid()
        && m_pingWritten.elapsed() < PingAnswerWaitMs)
        return;
    m_pingSeq = LinkOpening::freshPingNumber();
    emit log(QStringLiteral("sending ping %1").arg(m_pingSeq));
    m_sender.sendPing(m_pingSeq);
    m_pingRequest = m_sender.lastRequestId();
    m_pingWritten.start();
    askFirmwareId();
}

void LoaderLink::askFirmwareId()
{
    // One request at a time, none while an upload runs, and none before the
    // link is open: its answer could not be told from one owed elsewhere.
    if (m_firmwareIdKnown || m_firmwareIdRefused || m_firmwareIdDue || m_pollHeld || !m_comPort.linkIsOpen())
        return;
    m_sender.sendGetFirmwareId();
    m_firmwareIdRequest = m_sender.lastRequestId();
    m_firmwareIdDue = m_firmwareIdRequest != 0;
}

bool LoaderLink::pollAnswerDue() const
{
    return m_firmwareIdDue || (m_comPort.isOpen() && m_comPort.requests().opening());
}

void LoaderLink::settlePoll()
{
    if (!m_firmwareIdDue)
        return;
    m_firmwareIdDue = false;
    // While the link opens, its end says it (linkOpened, linkRefused).
    if (!pollAnswerDue())
        emit pollSettled();
}

void LoaderLink::sayOpeningWait()
{
    if (m_comPort.linkIsOpen())
        return;
    const LinkOpening &opening = m_comPort.requests().linkOpening();
    emit log(QStringLiteral("Waiting for the GCU to answer the link's ping (up to %1 ms): until it does, nothing "
                            "else is written to it")
                 .arg(opening.limitMs()));
}

void LoaderLink::notePingWritten(quint32 seq)
{
    if (!m_pingClock.isValid())
        m_pingClock.start();
    m_pingsSent.push_back({seq, m_pingClock.elapsed()});
    while (m_pingsSent.size() > MaxPingsTimed)
        m_pingsSent.pop_front();
}

qint64 LoaderLink::pongDelay(quint32 seq)
{
    for (auto it = m_pingsSent.begin(); it != m_pingsSent.end(); ++it) {
        if (it->first != seq)
            continue;
        const qint64 ms = m_pingClock.elapsed() - it->second;
        // The pings before it are answered or never will be.
        m_pingsSent.erase(m_pingsSent.begin(), it + 1);
        return ms;
    }
    return -1;
}

void LoaderLink::noteUnanswered(quint64 unanswered)
{
    if (m_session && !m_session->isEnded())
        m_session->noteUnanswered(unanswered);
    if (unanswered == m_firmwareIdRequest && m_firmwareIdDue) {
        emit log(QStringLiteral("The GCU left the firmware id request unanswered"));
        settlePoll();
    }
    emit requestUnanswered(unanswered);
}

namespace {
QString responseKindName(const Response &response);
} // namespace

void LoaderLink::readPort(const std::string &frame)
{
    Response response;
    response.ParseFromString(frame); // a frame that does not parse reads as no kind
    emit log(QStringLiteral("Receiced %1 bytes from GCU").arg(frame.size()));
    const bool wasOutOfStep = m_comPort.requests().outOfStep();
    const RequestOrder::Answer answer = m_comPort.requests().take(response);
    // Asked afresh at each use: relaying a frame may end the session.
    const auto relaying = [this] { return m_session && !m_session->isEnded(); };
    m_silence.invalidate();
    m_silenceSaid = false;
    if (answer.fit == RequestOrder::Owed) {
        // Neither this link's nor the server's: whoever asked is gone. Counted,
        // and said once (LinkLife::dropped).
        m_comPort.life().noteDropped();
        return;
    }
    if (relaying())
        m_session->noteGcuFrame();
    if (answer.fit == RequestOrder::Answers)
        emit answerTaken(answer.request, int(response.resp_case()));
    else if (answer.fit == RequestOrder::NoRequest)
        noteAnswerToNoRequest(response, !wasOutOfStep);
    else
        noteReport(response);
    for (quint64 unanswered : answer.unanswered)
        noteUnanswered(unanswered);
    auto pong = [this, &response] {
        // Timed from its own ping, written on this link.
        const qint64 ms = pongDelay(response.pong().seq_no());
        if (ms >= 0)
            emit log(QStringLiteral("ReceivedPong %1 after %2 ms").arg(response.pong().seq_no()).arg(ms));
        else
            emit log(QStringLiteral("ReceivedPong %1").arg(response.pong().seq_no()));
    };
    const bool pollAnswer = answer.request != 0 && answer.request == m_firmwareIdRequest && m_firmwareIdDue;
    if (response.resp_case() == Response::kResult && pollAnswer) {
        // The answer to the ping's own firmware id request: not an upload's,
        // nor one of the server's packets (it still goes up to the server,
        // which sees every frame of the GCU).
        const int code = int(response.result());
        const std::string name = CommandResult_IsValid(code)
                                     ? CommandResult_Name(static_cast<CommandResult>(code))
                                     : std::string();
        emit log(QStringLiteral("The GCU does not report its firmware id: it answered %1 (%2)")
                     .arg(name.empty() ? QStringLiteral("result") : QString::fromStdString(name))
                     .arg(code));
        m_firmwareIdRefused = true;
        settlePoll();
        if (relaying())
            m_session->relayGcuFrame(frame);
        return;
    }
    if (pollAnswer)
        settlePoll();
    if (relaying()) {
        if (response.resp_case() == Response::kPong) {
            pong();
            return;
        }
        m_session->relayGcuFrame(frame);
    }
    // What answers no request is no request's answer: only logged (above).
    if (answer.fit != RequestOrder::Answers && response.resp_case() != Response::kPong)
        return;
    switch (response.resp_case()) {
    case Response::kResult:
        emit log(QStringLiteral("Received command response %1").arg(int(response.result())));
        if (relaying())
            m_session->noteGcuResult(answer.request, int(response.result()));
        else
            noteLateResult(answer.request, int(response.result()));
        emit gcuResult(answer.request, int(response.result()));
        break;
    case Response::kPong:
        pong();
        break;
    case Response::kFirmwareId: {
        const FirmwareId &id = response.firmwareid();
        m_firmwareText = ::firmwareText(id.major_version(), id.minor_version(), id.build_version());
        m_firmwareIdKnown = true;
        emit firmwareIdReceived(m_firmwareText);
        break;
    }
    case Response::kPublicKey:
        emit publicKeyReceived(response.publickey().SerializeAsString());
        break;
    default:
        break;
    }
}

namespace {

QString responseKindName(const Response &response)
{
    const google::protobuf::FieldDescriptor *f =
        Response::descriptor()->FindFieldByNumber(int(response.resp_case()));
    if (!f)
        return QStringLiteral("a frame that is no answer");
    if (response.resp_case() == Response::kResult) {
        const int code = int(response.result());
        const std::string name = CommandResult_IsValid(code) ? CommandResult_Name(static_cast<CommandResult>(code))
                                                             : std::string();
        return QStringLiteral("result %1 (%2)")
            .arg(name.empty() ? QStringLiteral("result") : QString::fromStdString(name))
            .arg(code);
    }
    return QString::fromStdString(f->name());
}

} // namespace

void LoaderLink::noteAnswerToNoRequest(const Response &response, bool first)
{
    // The port's requests() keep it, for the session and the upload to ask.
    if (first)
        emit log(QStringLiteral("The GCU sent an answer to no request (%1): its answers and the requests written to "
                                "it are out of step, so none of its answers confirms a request from now on.")
                     .arg(responseKindName(response)));
    else
        emit log(QStringLiteral("The GCU sent another answer to no request (%1)").arg(responseKindName(response)));
    emit answerToNoRequest();
}

void LoaderLink::noteReport(const Response &response)
{
    if (response.resp_case() == Response::kFatalError) {
        // The GCU's own words, bounded: any bytes may come.
        QString message = QString::fromStdString(response.fatalerror().message()).simplified();
        if (message.size() > 200)
            message = leftWholeCharacters(message, 200) + QStringLiteral(" \u2026");
        // Characters that turn or hide text shown visibly: the GCU's words
        // never read as other words.
        message = shownText(message);
        const QString text =
            QStringLiteral("The GCU %1 reported a fatal error%2. Restart it (unplug it, or switch it off and on) "
                           "before the next update.")
                .arg(m_comPort.gcuName(),
                     message.isEmpty() ? QString() : QStringLiteral(": \"%1\"").arg(message));
        emit log(text);
        emit gcuNotice(text);
        return;
    }
    emit log(QStringLiteral("The GCU sent a CAN dump frame, which answers no request"));
}

void LoaderLink::noteLateResult(quint64 request, int code)
{
    const auto it = m_endAwaiting.find(request);
    if (it == m_endAwaiting.end())
        return;
    const int kind = it->second;
    m_endAwaiting.erase(it);
    if (kind != Command::kCommand)
        return;
    if (code == 0)
        ++m_endAccepted;
    else
        ++m_endRefused[code];
}

RelaySession *LoaderLink::startSession(const QString &host, quint16 port)
{
    m_settleTimer.stop();
    m_endAwaiting.clear();
    // The new session is in place before the old one ends, so that whoever
    // follows the old one's end sees that a session runs (and leaves the
    // port it has just opened alone).
    const QPointer<RelaySession> previous = m_session;
    auto *session = new RelaySession(m_comPort, host, port, this);
    session->setReconnectTimeLimit(m_reconnectLimitMs);
    m_session = session;
    connect(session, &RelaySession::log, this, &LoaderLink::log);
    connect(session, &RelaySession::tcpConnected, this, &LoaderLink::sessionTcpConnected);
    connect(session, &RelaySession::versionsOffered, this, &LoaderLink::versionsOffered);
    connect(session, &RelaySession::progress, this, &LoaderLink::progress);
    connect(session, &RelaySession::messageRequested, this,
            [this, session](const QByteArray &request) { emit messageRequested(session, request); });
    connect(session, &RelaySession::gcuClosedForReconnect, this, [this] {
        if (m_comPort.isOpen())
            closePort();
        else
            m_pingTimer.stop();
    });
    connect(session, &RelaySession::gcuReopened, this, [this] {
        m_sessionHadGcu = true;
        emit log(QStringLiteral("Opened the GCU %1 again in bootloader mode").arg(m_comPort.gcuNameAtOpenedPort()));
        sayOpeningWait();
        startPing(1000);
        emit portStateChanged(true);
    });
    connect(session, &RelaySession::ended, this,
            [this, session](const QString &reason) { onSessionEnded(session, reason); });
    if (previous)
        previous->end(QStringLiteral("a new session was started"));
    m_sessionHadGcu = m_comPort.isOpen();
    session->start();
    return session;
}

bool LoaderLink::sessionAwaitsGcu() const
{
    return m_session && m_session->awaitsGcu();
}

void LoaderLink::endSession(const QString &reason)
{
    if (m_session)
        m_session->end(reason);
}

void LoaderLink::uploadVersion(const QString &version)
{
    if (m_session && !m_session->isEnded())
        m_session->sendChosenVersion(version);
}

void LoaderLink::onSessionEnded(RelaySession *session, const QString &reason)
{
    // Its packets the GCU has not begun to take (it reads nothing, as while
    // it erases) would still reach it after the session, which counts them
    // as unsent: they are dropped, with the port, as the report says.
    m_comPort.takeStockOfWrites();
    const int waiting = session->packetsWaitingInPort();
    if (waiting > 0 && m_comPort.isOpen() && (!m_session || m_session == session)) {
        emit log(QStringLiteral("The GCU has not begun to take %1 of the ended session: its port is closed so that "
                                "nothing of that session reaches it now")
                     .arg(waiting == 1 ? QStringLiteral("the last packet")
                                       : QStringLiteral("the last %1 packets").arg(waiting)));
        closePort(QStringLiteral("the session ended with packets unwritten"));
    }
    m_endReason = reason;
    m_endHadGcu = m_sessionHadGcu;
    m_endCommands = session->firmwareCommandsRelayed();
    m_endUnsent = session->firmwareCommandsUnsent();
    m_endPackets = session->packetsWritten();
    m_endGcuFrames = session->gcuFramesRead();
    m_endAccepted = session->firmwareCommandsAccepted();
    m_endRefused = session->firmwareCommandsRefused();
    m_endAwaiting = session->awaitingResults();
    m_endResetRelayed = session->resetRelayed();
    m_endLeavingApplication = !m_endResetRelayed && session->bootloaderResetUnfollowed();
    // Asked at the report: the GCU may still answer to no request on the
    // connection the session ended on.
    m_endFirstConnection = session->firstConnection();
    m_endLastConnection = session->lastConnection();
    m_lastSessionUpdated = false;
    if (m_session == session)
        m_session = nullptr;
    session->disconnect(this);
    session->deleteLater();
    m_settleClock.start();
    if (m_endResetRelayed && !listedInApplication())
        emit log(QStringLiteral("Waiting up to %1 s for the GCU %2 to restart into its application")
                     .arg(QString::number(m_reconnectLimitMs / 1000.0), m_comPort.gcuName()));
    if (m_endLeavingApplication && listedInApplication())
        emit log(QStringLiteral("Waiting up to %1 s for the GCU %2 to restart into its bootloader")
                     .arg(QString::number(m_reconnectLimitMs / 1000.0), m_comPort.gcuName()));
    reportSessionEnd();
}

bool LoaderLink::listedInApplication() const
{
    // Followed by what tells it apart: another GCU of its name that ran its
    // application all along is not it.
    return m_comPort.locate(GcuUsb::ProductIdApplication, false).port.isListed();
}

void LoaderLink::awaitRestart()
{
    m_restartClock.start();
    m_restartWhy.clear();
    if (!listedInApplication())
        emit log(QStringLiteral("Waiting up to %1 s for the GCU %2 to restart into its application")
                     .arg(QString::number(m_reconnectLimitMs / 1000.0), m_comPort.gcuName()));
    m_restartTimer.start();
    // Not at once: the GCU takes the reset only after this turn's frames.
}

void LoaderLink::restartTick()
{
    const ComPort::Whereabouts back = m_comPort.locate(GcuUsb::ProductIdApplication, false);
    if (back.port.isListed()) {
        m_restartTimer.stop();
        m_restartWhy.clear();
        emit restartFinished(QStringLiteral("application"));
        return;
    }
    // Two ports that may be its own: no wait tells which.
    if (back.doubt.isEmpty() && (back.settling || m_restartClock.elapsed() < m_reconnectLimitMs))
        return;
    m_restartTimer.stop();
    const QString state = gcuState(&m_restartWhy);
    emit restartFinished(state);
}

QString LoaderLink::gcuState(QString *why) const
{
    if (why)
        why->clear();
    if (m_comPort.isOpen())
        return m_comPort.getPid() == GcuUsb::ProductIdApplication ? QStringLiteral("application")
               : m_comPort.getPid() == GcuUsb::ProductIdBootloader ? QStringLiteral("bootloader")
                                                                   : QString();
    // Where no port can be told to be its own, the mode it is in may still
    // be known: every port of its name in that mode came since it left.
    const ComPort::Whereabouts app = m_comPort.locate(GcuUsb::ProductIdApplication, false);
    const ComPort::Whereabouts boot = m_comPort.locate(GcuUsb::ProductIdBootloader, false);
    QString state;
    QString doubt;
    if (app.port.isListed()) {
        state = QStringLiteral("application");
    } else if (!app.doubt.isEmpty()) {
        state = QStringLiteral("application");
        doubt = app.doubt;
    } else if (boot.port.isListed() || boot.settling) {
        state = QStringLiteral("bootloader");
    } else if (!boot.doubt.isEmpty()) {
        state = QStringLiteral("bootloader");
        doubt = boot.doubt;
    } else if (app.settling) {
        state = QStringLiteral("application");
    } else {
        doubt = !app.unsure.isEmpty() ? app.unsure : boot.unsure;
    }
    if (why)
        *why = doubt;
    return state;
}

void LoaderLink::reportSessionEnd()
{
    QString why;
    QString state = gcuState(&why);
    if (state != QLatin1String("application"))
        m_endLeavingApplication = false; // it left: where it comes back tells
    if (m_endResetRelayed) {
        // The GCU was told to restart: the port it had may still look open
        // in its bootloader. Judged once it is back in its application at a
        // port beyond doubt its own, or once two ports may be its own, or at
        // the restart limit by what is seen then.
        const ComPort::Whereabouts back = m_comPort.locate(GcuUsb::ProductIdApplication, false);
        if (back.port.isListed()) {
            state = QStringLiteral("application");
            why.clear();
        } else if (back.doubt.isEmpty() && (back.settling || m_settleClock.elapsed() < m_reconnectLimitMs)) {
            if (!m_settleTimer.isActive())
                m_settleTimer.start();
            return;
        }
    } else if (m_endLeavingApplication && state == QLatin1String("application") && why.isEmpty()
               && m_settleClock.elapsed() < m_reconnectLimitMs) {
        // Told to restart into its bootloader, it may still stand at its
        // application's port a moment: that is no news of where it goes.
        // A GCU that ignores the restart is judged so at the limit; a doubt
        // no wait can settle is said at once.
        if (!m_settleTimer.isActive())
            m_settleTimer.start();
        return;
    } else if (state.isEmpty() && why.isEmpty() && m_endHadGcu
               && m_settleClock.elapsed() < qMin(m_reconnectLimitMs, 15000)) {
        // A GCU that restarts is away for a moment: wait for it before judging.
        if (!m_settleTimer.isActive())
            m_settleTimer.start();
        return;
    }
    m_settleTimer.stop();
    const QString serial = m_comPort.gcuName();
    QString result;
    const bool outOfStep = m_comPort.requests().outOfStepOn(m_endFirstConnection, m_endLastConnection);
    QString where = state == QLatin1String("application")  ? QStringLiteral("runs its application")
                    : state == QLatin1String("bootloader") ? QStringLiteral("is in its bootloader")
                                                           : QStringLiteral("is not attached");
    // In that mode, but at which port cannot be told; or a port of its name
    // came that cannot be told to be it.
    if (!why.isEmpty())
        where = state.isEmpty() ? QStringLiteral("is not seen back at a port beyond doubt its own (%1)").arg(why)
                                : QStringLiteral("%1, at a port that cannot be told from another GCU's (%2)")
                                      .arg(where, why);
    if (outOfStep && m_endCommands > 0) {
        // Once an answer came to no request, no answer tells which packet it
        // answers: an "ok" may be a refused packet's neighbour's.
        result = QStringLiteral("Update not confirmed (%1): the GCU %2 sent an answer to no request, so its answers "
                                "and the %3 firmware packets written to it are out of step and none confirms what "
                                "it took; it %4. Connect again to repeat the update.")
                     .arg(m_endReason, serial, QString::number(m_endCommands), where);
    } else if (m_endCommands > 0) {
        // Written packets prove nothing: only the GCU's success answers to
        // every one, and the GCU back in its application, mean an update.
        // Every packet of the server reached the GCU (one dropped unsent
        // leaves a gap in the firmware, whatever came after it).
        const bool allAccepted = m_endAccepted == m_endCommands && m_endUnsent == 0;
        if (allAccepted && state == QLatin1String("application") && why.isEmpty()) {
            m_lastSessionUpdated = true;
            result = QStringLiteral("Update finished: %1 firmware packets were written and the GCU %2 runs its "
                                    "application again.")
                         .arg(QString::number(m_endCommands), serial);
        } else {
            QStringList refused;
            int refusedCount = 0;
            for (auto it = m_endRefused.constBegin(); it != m_endRefused.constEnd(); ++it) {
                const std::string name = CommandResult_IsValid(it.key())
                                             ? CommandResult_Name(static_cast<CommandResult>(it.key()))
                                             : std::string();
                refused << QStringLiteral("%1 with %2 (%3)")
                               .arg(it.value())
                               .arg(name.empty() ? QStringLiteral("result") : QString::fromStdString(name))
                               .arg(it.key());
                refusedCount += it.value();
            }
            const int unanswered = m_endCommands - m_endAccepted - refusedCount;
            const QString waited = QString::number(m_reconnectLimitMs / 1000.0);
            QString counts = QStringLiteral("%1 firmware packets were written, the GCU accepted %2")
                                 .arg(m_endCommands)
                                 .arg(m_endAccepted);
            if (!refused.isEmpty())
                counts += QStringLiteral(", refused %1").arg(refused.join(QStringLiteral(", ")));
            if (unanswered > 0)
                counts += QStringLiteral(", left %1 unanswered").arg(unanswered);
            if (m_endUnsent > 0)
                counts += heldBackWords(m_endUnsent);
            if (!why.isEmpty() && allAccepted && m_endResetRelayed)
                result = QStringLiteral("Update not confirmed (%1): the GCU %2 accepted all %3 firmware packets, but "
                                        "after its reset it %4. Detach the other GCUs of its name, then connect "
                                        "again to check or repeat the update.")
                             .arg(m_endReason, serial, QString::number(m_endCommands), where);
            else if (allAccepted && m_endResetRelayed && state == QLatin1String("bootloader"))
                result = QStringLiteral("Update not confirmed (%1): the GCU %2 accepted all %3 firmware packets "
                                        "but is still in its bootloader %4 s after its reset. Connect again to "
                                        "repeat the update.")
                             .arg(m_endReason, serial, QString::number(m_endCommands), waited);
            else if (allAccepted && m_endResetRelayed && state.isEmpty())
                result = QStringLiteral("Update not confirmed (%1): the GCU %2 accepted all %3 firmware packets "
                                        "but has not come back %4 s after its reset. Check its cable, then connect "
                                        "again to repeat the update.")
                             .arg(m_endReason, serial, QString::number(m_endCommands), waited);
            else if (state == QLatin1String("application"))
                result = QStringLiteral("Update not confirmed (%1): %2; the GCU %3 runs its application, whose "
                                        "firmware may be unchanged. Connect again to repeat the update.")
                             .arg(m_endReason, counts, serial);
            else if (state == QLatin1String("bootloader"))
                result = QStringLiteral("Update not finished (%1): the GCU %2 is left in its bootloader without a "
                                        "complete firmware (%3). Connect again to repeat the update.")
                             .arg(m_endReason, serial, counts);
            else
                result = QStringLiteral("Update failed (%1): the GCU %2 has not come back (%3). Check its cable, "
                                        "then connect again to repeat the update.")
                             .arg(m_endReason, serial, counts);
        }
    } else if (!m_endHadGcu) {
        // Whatever is attached, the session never reached it: a GCU named
        // here would be a guess, and its state no news of this session.
        result = QStringLiteral("Session ended (%1); no firmware was written. No GCU port was open during the "
                                "session.")
                     .arg(m_endReason);
    } else {
        result = QStringLiteral("Session ended (%1); no firmware was written%2. The GCU %3 %4.")
                     .arg(m_endReason,
                          m_endUnsent == 0   ? QString()
                          : m_endUnsent == 1 ? QStringLiteral(" (1 firmware packet was held back unsent)")
                                             : QStringLiteral(" (%1 firmware packets were held back unsent)")
                                                   .arg(m_endUnsent),
                          serial, where);
        if (outOfStep)
            result += QStringLiteral(" It sent an answer to no request: its answers were out of step with the "
                                     "requests written to it.");
    }
    if (m_endPackets > 0 && m_endGcuFrames == 0)
        result += QStringLiteral(" The GCU answered nothing to %1 written to it: if it stays silent, restart it "
                                 "(unplug it, or switch it off and on).")
                      .arg(m_endPackets == 1 ? QStringLiteral("the server's request")
                                             : QStringLiteral("the %1 requests of the server").arg(m_endPackets));
    m_endAwaiting.clear();
    emit log(result);
    emit sessionEnded(result);
}

bool LoaderLink::whenLinkOpen(const QString &what, QObject *context, const std::function<void()> &step,
                              const std::function<void(const QString &)> &ended, LinkLife::Step kind)
{
    if (!m_comPort.isOpen()) {
        emit log(QStringLiteral("%1 needs a connected GCU: connect it first. Nothing was written.").arg(what));
        return false;
    }
    if (!m_comPort.linkIsOpen())
        emit log(QStringLiteral("%1 waits for the GCU to answer the link's ping: nothing is written before it does")
                     .arg(what));
    const quint64 link = m_comPort.life().number();
    const auto unwritten = [this, what, ended](const QString &how) {
        // Ended before its pong, or after it by a step asked before this
        // one (a reset, another port opened), or while it waited for answers.
        if (m_comPort.life().lastEndedOpen())
            emit log(QStringLiteral("%1 ended unwritten: the link to the GCU ended before its turn came (%2)")
                         .arg(what, how));
        else
            emit log(QStringLiteral("%1 ended unwritten: the link to the GCU ended before the GCU answered its ping "
                                    "(%2)")
                         .arg(what, how));
        if (ended)
            ended(how);
    };
    const auto held = [this, what](int) {
        // Said at the step's turn, before anything more is written: what
        // it waits for is what waits up to the last request written. The
        // link's own pings and firmware id polls are none of the user's.
        const int asked = m_comPort.requests().waitingUpTo(
            m_comPort.requests().lastWritten(), [this](quint64 id, int kind) {
                return kind != Command::kPing && !(m_firmwareIdDue && id == m_firmwareIdRequest);
            });
        if (asked == 0)
            emit log(QStringLiteral("%1 waits for the GCU's answers to the link's own pings and polls written before "
                                    "it: it runs once they have come or are known lost")
                         .arg(what));
        else
            emit log(QStringLiteral("%1 waits for the GCU's answers to the %2 asked before it: it runs once they "
                                    "have come or are known lost")
                         .arg(what, asked == 1 ? QStringLiteral("request") : QStringLiteral("%1 requests").arg(asked)));
    };
    return m_comPort.life().whenOpen(
        context,
        [this, link, step, unwritten] {
            // Only on the link it was asked on, and only while it is open.
            if (m_comPort.life().number() == link && m_comPort.linkIsOpen())
                step();
            else
                unwritten(m_comPort.life().lastEnd());
        },
        unwritten, kind, held);
}

void LoaderLink::resetToBootloader()
{
    if (!m_comPort.isOpen())
        return;
    if (m_bootloaderStep) {
        // One reset: a second would be asked of a link the first ends.
        emit log(QStringLiteral("Bootloader is under way already: the GCU is reset into its bootloader once"));
        return;
    }
    m_bootloaderStep = true;
    whenLinkOpen(
        QStringLiteral("Bootloader"), this, [this] { writeResetToBootloader(); },
        [this](const QString &how) { endBootloaderStep(QStringLiteral("Bootloader ended unwritten: %1").arg(how)); },
        LinkLife::Step::EndsLink);
}

void LoaderLink::writeResetToBootloader()
{
    m_sender.sendResetToBootloader();
    // Whatever waited on this link behind it hears why it ended.
    closePort(QStringLiteral("Bootloader reset the GCU into its bootloader"));
    m_bootloaderWait = true;
    m_comPort.startReconnect(m_reconnectLimitMs);
}

void LoaderLink::endBootloaderStep(const QString &failure)
{
    if (!m_bootloaderStep)
        return;
    m_bootloaderStep = false;
    emit bootloaderFinished(failure.isEmpty(), failure);
}
