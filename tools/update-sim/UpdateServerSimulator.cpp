/*
 * Plays an update server on the loopback address, sending framed protobuf requests to one client
 * at a time and recording what it answers. A script is a list of steps: runSteps walks it with
 * m_step and goes back to the event loop at a step that has to wait, to be called again by a
 * timer, by matchPending or by streamTick. Received bytes pass from onReadyRead through m_reader
 * into m_pending, where matchPending holds them against the current Expect step. fail and finish
 * share m_finished, so a client's run reports one outcome through scriptFinished. The static
 * functions build steps, join them into scripts and make repeatable firmware for them.
 */
#include "UpdateServerSimulator.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

UpdateServerSimulator::UpdateServerSimulator(QObject *parent)
    : QObject(parent)
    , m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &UpdateServerSimulator::onNewConnection);
    m_expectTimer.setSingleShot(true);
    connect(&m_expectTimer, &QTimer::timeout, this, [this] {
        // m_step can equal the script size once the last step is done, and at() must not be called
        // with that index.
        if (m_step < m_script.size())
            fail(QStringLiteral("no answer within %1 ms: %2")
                     .arg(m_script.at(m_step).timeoutMs)
                     .arg(m_script.at(m_step).what));
    });    connect(&m_streamTimer, &QTimer::timeout, this, &UpdateServerSimulator::streamTick);
}

// The two descriptors are held here only between listenDelayingAccept and its timer; after that
// both are -1 and m_server owns the listener.
UpdateServerSimulator::~UpdateServerSimulator()
{
    if (m_blocker >= 0)
        ::close(m_blocker);
    if (m_delayedListener >= 0)
        ::close(m_delayedListener);
    // The socket is a child of m_server and is deleted after this destructor body. Without the
    // disconnect, its closing could still call handlers that use members already destroyed.
    if (m_client)
        m_client->disconnect(this);
}

bool UpdateServerSimulator::listen(quint16 port)
{
    return m_server->listen(QHostAddress::LocalHost, port);
}

// Opens a listening socket whose queue is already full, so a client's attempt to connect stays
// unanswered until delayMs has passed. It works on raw sockets because m_server would start
// accepting as soon as it listened. Returns false if a socket call fails.
bool UpdateServerSimulator::listenDelayingAccept(int delayMs)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    // The port stays 0, which lets the system choose a free one; getsockname then writes the
    // chosen port back into address for the connect below and for m_delayedPort.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // A queue of one, taken by a connection of our own: further attempts
    // are dropped by the system until it has been taken off the queue.
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(fd, 0) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        ::close(fd);
        return false;
    }
    // This connect succeeds although nobody has called accept, because the system completes the
    // handshake for connections waiting in the queue.
    m_blocker = ::socket(AF_INET, SOCK_STREAM, 0);
    if (m_blocker < 0 || ::connect(m_blocker, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return false;
    }
    m_delayedListener = fd;
    m_delayedPort = ntohs(address.sin_port);
    QTimer::singleShot(delayMs, this, [this, fd] {
        // Our own connection is the oldest in the queue, so accept returns that one. It has to be
        // taken off before m_server gets the descriptor, or m_server would announce it as a
        // client.
        const int taken = ::accept(fd, nullptr, nullptr);
        if (taken >= 0)
            ::close(taken);
        ::close(m_blocker);
        // Both members go back to -1 so that the destructor does not close descriptors that are
        // closed already or now belong to m_server.
        m_blocker = -1;
        m_delayedListener = -1;
        note(QStringLiteral("accepting connections"));
        m_server->setSocketDescriptor(fd);
    });
    return true;
}

// Until the delayed listener is handed over, m_server is not listening and knows no port, so the
// port read back by getsockname is given instead.
quint16 UpdateServerSimulator::serverPort() const
{
    if (!m_server->isListening())
        return m_delayedPort;
    return m_server->serverPort();
}

bool UpdateServerSimulator::clientConnected() const
{
    return m_client && m_client->state() == QAbstractSocket::ConnectedState;
}

// Ends the session from outside the script. The script counts as done, not failed, even if steps
// are left.
void UpdateServerSimulator::closeConnection()
{
    if (!m_client)
        return;
    note(QStringLiteral("close"));
    // This comes before the disconnect: the disconnected handler reports a failure when m_finished
    // is still false.
    finish();
    m_client->disconnectFromHost();
}

void UpdateServerSimulator::resetConnection()
{
    if (!m_client)
        return;
    // The order matters here: finish keeps the coming disconnect from counting as a failure, and
    // the linger option must be set while the descriptor is still open, before abort closes it.
    note(QStringLiteral("reset"));
    finish();
    // No lingering: closing sends a reset instead of an orderly end.
    const linger noLinger{1, 0};
    ::setsockopt(int(m_client->socketDescriptor()), SOL_SOCKET, SO_LINGER, &noLinger, sizeof noLinger);
    m_client->abort();
}

// Empties the record only. The script position, the answers waiting in m_pending and the
// connection stay as they are.
void UpdateServerSimulator::clearRecord()
{
    m_answers.clear();
    m_events.clear();
}

void UpdateServerSimulator::note(const QString &event)
{
    // The event is stored before the signal goes out, so a slot that reads the record finds it
    // there.
    m_events << event;
    emit noted(event);
}

void UpdateServerSimulator::stopStream(const QString &event)
{
    m_streamTimer.stop();
    note(QStringLiteral("%1 after %2 requests").arg(event).arg(m_streamed));
}

// Runs on each pass of the event loop while m_streamTimer is active, because its interval is 0. It
// ends in one of two ways: the client leaves, or m_streamMs is over.
void UpdateServerSimulator::streamTick()
{
    if (!m_client || m_client->state() != QAbstractSocket::ConnectedState) {
        stopStream(QStringLiteral("client left while streaming"));
        // A client that leaves during a stream ends the script as done. In the other waiting steps
        // the same thing is a failure.
        finish();
        return;
    }
    if (m_streamClock.elapsed() >= m_streamMs) {
        stopStream(QStringLiteral("stream ended"));
        // The Stream case in runSteps has already moved m_step on, so this continues with the step
        // after the stream.
        runSteps();
        return;
    }
    // As fast as the connection takes it, without piling up here.
    for (int i = 0; i < 64 && m_client->bytesToWrite() < 256 * 1024; ++i) {
        m_client->write(m_streamFrame);
        ++m_streamed;
    }
    m_client->flush();
}

void UpdateServerSimulator::onNewConnection()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        if (m_client) {
            // One session at a time: a newer client replaces the older one.
            m_client->disconnect(this);
            m_client->abort();
            m_client->deleteLater();
        }
        m_streamTimer.stop();
        m_client = socket;
        ++m_clients;
        // Bytes of a half-received frame and answers not yet matched belong to the former client.
        // With m_step at 0, the new client gets the script from its beginning.
        m_reader.reset();
        m_pending.clear();
        m_step = 0;
        m_finished = false;
        m_failure.clear();
        m_running = false;
        note(QStringLiteral("client connected"));
        connect(socket, &QTcpSocket::readyRead, this, &UpdateServerSimulator::onReadyRead);
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            if (socket != m_client)
                return;
            // finish must run before the m_finished check below, so that leaving during a stream
            // is not also reported as closing too early.
            if (m_streamTimer.isActive()) {
                stopStream(QStringLiteral("client left while streaming"));
                finish();
            }
            note(QStringLiteral("client disconnected"));
            if (!m_finished)
                fail(QStringLiteral("the client closed the connection at step %1").arg(m_step));
            emit clientGone();
        });
        // Queued rather than called directly, so that the script starts after this handler has
        // returned.
        QTimer::singleShot(0, this, &UpdateServerSimulator::runSteps);
    }
}

// One readyRead may bring part of a frame or several frames, so the loop takes frames until
// m_reader has no complete one left. An incomplete rest stays in m_reader for the next call.
void UpdateServerSimulator::onReadyRead()
{
    if (!m_client)
        return;
    m_reader.append(m_client->readAll());
    QByteArray payload;
    for (;;) {
        const Frame::Reader::Status s = m_reader.next(&payload);
        if (s == Frame::Reader::Oversized) {
            // An oversized frame ends the run, while a payload that does not parse is noted as hex
            // and passed over, because the frame boundaries are still known.
            fail(QStringLiteral("the client sent a frame over the maximum"));
            return;
        }
        if (s != Frame::Reader::FrameReady)
            return;
        SoftwareServerResponse answer;
        if (!answer.ParseFromArray(payload.constData(), payload.size())) {
            note(QStringLiteral("unparsable answer %1").arg(QString::fromLatin1(payload.toHex())));
            continue;
        }
        m_answers << answer;
        note(QStringLiteral("answer %1").arg(QString::fromStdString(answer.ShortDebugString())));
        emit answerReceived(answer);
        // m_answers keeps the full record, while m_pending holds what Expect steps have yet to
        // look at. Answers that arrive after the script has ended are still recorded but no longer
        // matched.
        m_pending << answer;
        matchPending();
    }
}

// The check of an Expect step gives one of three verdicts: Skip drops the answer and tries the
// next, an empty string passes the step, and other text fails the script with that text.
void UpdateServerSimulator::matchPending()
{
    // Answers wait until an Expect step looks at them (one may come while a
    // script still writes the pieces of a request).
    while (!m_pending.isEmpty() && !m_finished && m_step < m_script.size()) {
        const Step &step = m_script.at(m_step);
        // The running timer shows that runSteps has really entered this Expect step. Without that
        // test, an answer could be used up while m_step already points here but an earlier wait is
        // still going on.
        if (step.kind != Step::Expect || !m_expectTimer.isActive())
            return;
        const SoftwareServerResponse answer = m_pending.takeFirst();
        const QString verdict = step.check(answer);
        // A skipped answer is gone for later Expect steps too. The timer is not restarted, so
        // timeoutMs covers the whole step however many answers are skipped.
        if (verdict == QLatin1String(Skip))
            continue;
        if (!verdict.isEmpty()) {
            fail(QStringLiteral("%1: %2").arg(step.what, verdict));
            return;
        }
        m_expectTimer.stop();
        ++m_step;
        QTimer::singleShot(0, this, &UpdateServerSimulator::runSteps);
        // One answer satisfies one step. Further answers stay in m_pending until runSteps reaches
        // the next Expect.
        return;
    }
}

// Carries out steps in a loop until one has to wait, then clears m_running and returns. m_running
// keeps a call made from within, such as from a slot connected to noted, from starting a second
// walk.
void UpdateServerSimulator::runSteps()
{
    if (m_running || m_finished || !m_client)
        return;
    // The gate comes from a Wait step and is first asked when that step's time is over. While it
    // says no, it is asked again every 10 ms; m_gateAsked keeps this to one timer however often
    // runSteps is called.
    if (m_gate) {
        if (!m_gate()) {
            if (!m_gateAsked) {
                m_gateAsked = true;
                QTimer::singleShot(10, this, [this] {
                    m_gateAsked = false;
                    runSteps();
                });
            }
            return;
        }
        m_gate = nullptr;
    }
    m_running = true;
    while (!m_finished && m_client && m_step < m_script.size()) {
        const Step &step = m_script.at(m_step);
        switch (step.kind) {
        case Step::Send:
            // By kind and size: a request may carry keys.
            note(QStringLiteral("send request %1 (%2 bytes)")
                     .arg(int(step.request.req_case()))
                     .arg(step.request.ByteSizeLong()));
            m_client->write(frame(step.request));
            m_client->flush();
            ++m_step;
            break;
        case Step::SendRaw: {
            note(QStringLiteral("send raw %1 bytes in %2 pieces").arg(step.raw.size()).arg(step.pieces));
            const int pieces = qMax(1, step.pieces);
            // Rounded up so that no bytes are left over: 10 bytes in 3 pieces give a size of 4 and
            // pieces of 4, 4 and 2. When the bytes run out early, mid returns an empty piece.
            const int size = (step.raw.size() + pieces - 1) / pieces;
            // The pieces are written later from timers, so they hold on to this connection: they
            // must not go to a newer client, and the pointer turns null if the socket is deleted.
            QPointer<QTcpSocket> client = m_client;
            for (int i = 0; i < pieces; ++i) {
                const QByteArray piece = step.raw.mid(i * size, size);
                QTimer::singleShot(i * step.ms, this, [client, piece] {
                    if (client) {
                        client->write(piece);
                        client->flush();
                    }
                });
            }
            ++m_step;
            m_running = false;
            // The last piece leaves at (pieces - 1) * ms, so the next step follows one pause after
            // it: with 3 pieces and 50 ms, pieces go at 0, 50 and 100 and the script continues at
            // 150.
            QTimer::singleShot(pieces * step.ms, this, &UpdateServerSimulator::runSteps);
            return;
        }
        case Step::Expect:
            // The timer has to run before matchPending is called, which otherwise ignores the
            // step. The call is needed because the answer may have arrived already, and then no
            // readyRead would bring it up.
            m_expectTimer.start(step.timeoutMs);
            m_running = false;
            matchPending();
            return;
        case Step::Wait:
            // The step may carry a condition in ready; if it has none, the gate is empty and the
            // time alone decides.
            m_gate = step.ready;
            ++m_step;
            m_running = false;
            QTimer::singleShot(step.ms, this, &UpdateServerSimulator::runSteps);
            return;
        case Step::Close:
            note(QStringLiteral("close"));
            ++m_step;
            m_running = false;
            // Close and Reset end the script, so steps placed after them are not carried out.
            finish();
            m_client->disconnectFromHost();
            return;
        case Step::Reset:
            ++m_step;
            m_running = false;
            resetConnection();
            return;
        case Step::Stream:
            note(QStringLiteral("streaming request %1").arg(int(step.request.req_case())));
            // The request is encoded once and streamTick writes the same bytes again and again.
            m_streamFrame = frame(step.request);
            m_streamMs = step.ms;
            m_streamed = 0;
            m_streamClock.start();
            ++m_step;
            m_running = false;
            m_streamTimer.start(0);
            return;
        }
    }
    m_running = false;
    // Reaching the end finishes the script but leaves the connection open; a script that should
    // hang up needs a Close step. An empty script is done at once.
    if (!m_finished && m_step >= m_script.size())
        finish();
}

void UpdateServerSimulator::fail(const QString &reason)
{
    if (m_finished)
        return;
    // Set before the disconnect below, whose handler would otherwise call fail again with a less
    // useful reason. The first outcome stands: later calls of fail or finish do nothing.
    m_finished = true;
    m_failure = reason;
    m_expectTimer.stop();
    note(QStringLiteral("failed: %1").arg(reason));
    if (m_client)
        m_client->disconnectFromHost();
    emit scriptFinished(false, reason);
}

void UpdateServerSimulator::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    m_expectTimer.stop();
    note(QStringLiteral("script done"));
    emit scriptFinished(true, QString());
}

// ------------------------------------------------------------ building blocks

QByteArray UpdateServerSimulator::frame(const google::protobuf::Message &message)
{
    return Frame::encode(QByteArray::fromStdString(message.SerializeAsString()));
}

Command UpdateServerSimulator::command()
{
    Command c;
    c.set_version(1);
    return c;
}

UpdateServerSimulator::Step UpdateServerSimulator::send(const SoftwareServerRequest &request)
{
    Step s;
    s.kind = Step::Send;
    s.request = request;
    return s;
}

// The bytes go out as given, without being framed, which allows broken or split frames. pauseMs is
// the time between two pieces.
UpdateServerSimulator::Step UpdateServerSimulator::sendRaw(const QByteArray &bytes, int pieces, int pauseMs)
{
    Step s;
    s.kind = Step::SendRaw;
    s.raw = bytes;
    s.pieces = pieces;
    s.ms = pauseMs;
    return s;
}

UpdateServerSimulator::Step UpdateServerSimulator::expect(
    const QString &what, std::function<QString(const SoftwareServerResponse &)> check, int timeoutMs)
{
    Step s;
    s.kind = Step::Expect;
    s.what = what;
    s.check = std::move(check);
    s.timeoutMs = timeoutMs;
    return s;
}

UpdateServerSimulator::Step UpdateServerSimulator::wait(int ms)
{
    Step s;
    s.kind = Step::Wait;
    s.ms = ms;
    return s;
}

UpdateServerSimulator::Step UpdateServerSimulator::close()
{
    Step s;
    s.kind = Step::Close;
    return s;
}

UpdateServerSimulator::Step UpdateServerSimulator::reset()
{
    Step s;
    s.kind = Step::Reset;
    return s;
}

UpdateServerSimulator::Step UpdateServerSimulator::stream(const SoftwareServerRequest &request, int ms)
{
    Step s;
    s.kind = Step::Stream;
    s.request = request;
    s.ms = ms;
    return s;
}

// Wraps a command in two layers: it is serialized into the data field of a request, and frame
// later serializes and encodes that request.
UpdateServerSimulator::Step UpdateServerSimulator::sendPacket(const Command &command, int progress,
                                                              int progressTotal)
{
    SoftwareServerRequest r;
    auto *p = r.mutable_sendpackettogcu();
    p->set_data(command.SerializeAsString());
    p->set_progress(progress);
    p->set_progresstotal(progressTotal);
    return send(r);
}

// Unwraps both layers, the outer answer and the Response in its data. Other kinds of answer are
// skipped, so they lead to a timeout at worst, while a result with another value fails at once.
UpdateServerSimulator::Step UpdateServerSimulator::expectGcuResult(const QString &what, int expected)
{
    return expect(what, [expected](const SoftwareServerResponse &a) -> QString {
        if (a.resp_case() != SoftwareServerResponse::kReceivePacketFromGcu)
            return QLatin1String(Skip);
        Response r;
        if (!r.ParseFromString(a.receivepacketfromgcu().data()) || r.resp_case() != Response::kResult)
            return QLatin1String(Skip);
        if (int(r.result()) != expected)
            return QStringLiteral("the GCU answered result %1").arg(int(r.result()));
        return QString();
    });
}

// Looks at the kind of the inner Response and not at its content. Another kind is skipped, so a
// wrong answer shows up as a timeout.
UpdateServerSimulator::Step UpdateServerSimulator::expectGcuFrame(const QString &what, Response::RespCase kind)
{
    return expect(what, [kind](const SoftwareServerResponse &a) -> QString {
        Response r;
        if (a.resp_case() != SoftwareServerResponse::kReceivePacketFromGcu
            || !r.ParseFromString(a.receivepacketfromgcu().data()) || r.resp_case() != kind)
            return QLatin1String(Skip);
        return QString();
    });
}

UpdateServerSimulator::Step UpdateServerSimulator::expectKind(const QString &what,
                                                              SoftwareServerResponse::RespCase kind)
{
    return expect(what, [kind](const SoftwareServerResponse &a) -> QString {
        return a.resp_case() == kind ? QString() : QString::fromLatin1(Skip);
    });
}

// Compares the packet's raw bytes instead of parsing them, so an answer with the same meaning but
// other bytes does not match and is skipped.
UpdateServerSimulator::Step UpdateServerSimulator::expectDecodeError(const QString &what)
{
    return expect(what, [](const SoftwareServerResponse &a) -> QString {
        return a.resp_case() == SoftwareServerResponse::kReceivePacketFromGcu
                       && a.receivepacketfromgcu().data() == std::string("\x18\x05", 2)
                   ? QString()
                   : QString::fromLatin1(Skip);
    });
}

// ---------------------------------------------------------------- scripts

UpdateServerSimulator::Script UpdateServerSimulator::identityScript()
{
    SoftwareServerRequest r;
    r.mutable_getserialnumber();
    return {send(r), expectKind(QStringLiteral("identity"), SoftwareServerResponse::kGetSerialNumber)};
}

UpdateServerSimulator::Script UpdateServerSimulator::versionsScript(const QStringList &versions)
{
    SoftwareServerRequest r;
    for (const QString &v : versions)
        r.mutable_getfirmwareversion()->add_firmwareversions()->set_version(v.toStdString());
    return {send(r),
            expectKind(QStringLiteral("the version the user chose"), SoftwareServerResponse::kGetFirmwareVersion)};
}

UpdateServerSimulator::Script UpdateServerSimulator::messageScript(const ShowMessageReq &message)
{
    SoftwareServerRequest r;
    *r.mutable_showmessage() = message;
    return {send(r), expectKind(QStringLiteral("the button the user clicked"), SoftwareServerResponse::kShowMessage)};
}

namespace {

// An identity answer with the wrong mode fails the script straight away instead of being skipped,
// since waiting longer would bring no second answer to the same request.
UpdateServerSimulator::Step expectMode(const QString &what, GetSerialNumberResp::DeviceMode mode)
{
    return UpdateServerSimulator::expect(what, [mode](const SoftwareServerResponse &a) -> QString {
        if (a.resp_case() != SoftwareServerResponse::kGetSerialNumber)
            return QLatin1String(UpdateServerSimulator::Skip);
        if (a.getserialnumber().devicemode() != mode)
            return QStringLiteral("the GCU is in mode %1").arg(int(a.getserialnumber().devicemode()));
        return QString();
    });
}

} // namespace

// Builds the steps shared by the update scripts: check application mode, switch to the bootloader,
// reconnect, check the mode again, send both keys, then the commands, with a GCU result awaited
// after each key and command. With finish false it closes after the last of these answers;
// otherwise it resets the GCU and shows a closing message. closeAfterResetScript and
// pacedUpdateScript cut this list at certain steps, so a change in its order affects them.
static UpdateServerSimulator::Script updateSteps(const FirmwareFile &firmware, int commandsToSend, bool finish)
{
    using S = UpdateServerSimulator;
    S::Script script;
    const int n = firmware.commands_size();
    // Progress counts the keys as 0 and 1 and command i as i + 2. With n = 4 the total is 7, the
    // commands report 2 to 5, and the reset reports 7 of 7.
    const int total = n + 3;
    SoftwareServerRequest identity;
    identity.mutable_getserialnumber();
    script << S::send(identity)
           << expectMode(QStringLiteral("GCU in application mode"), GetSerialNumberResp::ApplicationMode);
    Command toBoot = S::command();
    toBoot.mutable_resettobootloader();
    // No answer is awaited here; the script goes straight on to the reconnect request, and the
    // second identity check shows whether the switch worked.
    script << S::sendPacket(toBoot, 0, total);
    SoftwareServerRequest reconnect;
    reconnect.mutable_reconnect();
    script << S::send(reconnect)
           << S::expectKind(QStringLiteral("reconnected"), SoftwareServerResponse::kReconnect)
           << S::send(identity)
           << expectMode(QStringLiteral("GCU in bootloader mode"), GetSerialNumberResp::BootloaderMode);
    Command key = S::command();
    key.mutable_firmwarepublickey()->set_data(firmware.firmwarepublickey());
    script << S::sendPacket(key, 0, total) << S::expectGcuResult(QStringLiteral("firmware public key"));
    Command aes = S::command();
    aes.mutable_aeskey()->set_data(firmware.aeskey());
    script << S::sendPacket(aes, 1, total) << S::expectGcuResult(QStringLiteral("AES key"));
    // A commandsToSend above n is harmless, and 0 leaves the keys as the last packets sent.
    for (int i = 0; i < commandsToSend && i < n; ++i) {
        Command c = S::command();
        c.mutable_command()->set_data(firmware.commands(i).data());
        script << S::sendPacket(c, i + 2, total)
               << S::expectGcuResult(QStringLiteral("firmware command %1").arg(i));
    }
    if (!finish) {
        script << S::close();
        return script;
    }
    Command reset = S::command();
    reset.mutable_reset();
    script << S::sendPacket(reset, total, total);
    SoftwareServerRequest done;
    auto *m = done.mutable_showmessage();
    m->set_messagetitle("Firmware update");
    m->set_messagetext("The firmware was updated. The GCU restarts with it.");
    m->set_messageicon(ShowMessageReq::Information);
    m->add_messagebuttons(ShowMessageReq::bOk);
    m->set_defaultbutton(ShowMessageReq::bOk);
    script << S::send(done)
           << S::expectKind(QStringLiteral("closing message seen"), SoftwareServerResponse::kShowMessage)
           << S::close();
    return script;
}

namespace {

// Parses the packet inside the request, because the switch to the bootloader is also a packet and
// must not be taken for the reset. The caller makes sure that the request holds a packet.
bool isReset(const SoftwareServerRequest &request)
{
    Command c;
    return c.ParseFromString(request.sendpackettogcu().data()) && c.req_case() == Command::kReset;
}

SoftwareServerRequest packetRequest(const std::string &data)
{
    SoftwareServerRequest r;
    r.mutable_sendpackettogcu()->set_data(data);
    return r;
}

UpdateServerSimulator::Script identitySteps()
{
    return UpdateServerSimulator::identityScript();
}

} // namespace

// Sends a firmware command without switching to the bootloader first. The value of the result does
// not matter, only that one arrives.
UpdateServerSimulator::Script UpdateServerSimulator::commandToApplicationScript(const FirmwareFile &firmware)
{
    Command c = command();
    c.mutable_command()->set_data(firmware.commands_size() > 0 ? firmware.commands(0).data() : std::string("fw"));
    Step anyResult = expect(QStringLiteral("the GCU's answer"), [](const SoftwareServerResponse &a) -> QString {
        Response r;
        if (a.resp_case() != SoftwareServerResponse::kReceivePacketFromGcu
            || !r.ParseFromString(a.receivepacketfromgcu().data()) || r.resp_case() != Response::kResult)
            return QLatin1String(Skip);
        return QString();
    });
    return {sendPacket(c, 2, 3), anyResult, close()};
}

// Protobuf merges messages written one after another, and of two members of a oneof the last one
// wins. A plain parse would therefore keep just the second request and hide the first. The
// identity steps at the end check that the session still works after the refusal.
UpdateServerSimulator::Script UpdateServerSimulator::keyAndRequestScript(const FirmwareFile &firmware)
{
    Command key = command();
    key.mutable_aeskey()->set_data(firmware.aeskey());
    // Not made with command(), so that the version appears once in the joined bytes and the second
    // request is all that is wrong with them.
    Command write;
    write.mutable_writeconfiguration()->set_segment(0);
    write.mutable_writeconfiguration()->set_data("overwritten");
    return Script{send(packetRequest(key.SerializeAsString() + write.SerializeAsString())),
                  expectDecodeError(QStringLiteral("a key and a second request refused"))}
           + identitySteps();
}

UpdateServerSimulator::Script UpdateServerSimulator::twoRequestsScript(const FirmwareFile &firmware)
{
    Command key = command();
    key.mutable_firmwarepublickey()->set_data(firmware.firmwarepublickey());
    Command part;
    part.mutable_command()->set_data(firmware.commands_size() > 0 ? firmware.commands(0).data() : std::string("fw"));
    return Script{send(packetRequest(key.SerializeAsString() + part.SerializeAsString())),
                  expectDecodeError(QStringLiteral("two requests refused"))}
           + identitySteps();
}

// Places an unknown field once at the outer level and once inside command. The tag of field 999 is
// 999 * 8 = 7992, which takes two varint bytes. The inner length of 7 is 2 + 3 + 2: the data
// header, abc, and the extra field. The literal is split around abc because a hex escape would
// take those letters as further digits.
UpdateServerSimulator::Script UpdateServerSimulator::unknownFieldsScript()
{
    Command ping = command();
    ping.mutable_ping()->set_seq_no(9);
    // field 999, varint 1
    const std::string outer = ping.SerializeAsString() + std::string("\xb8\x3e\x01", 3);
    // version 1; command { data "abc", field 15 = 1 }
    const std::string inner("\x08\x01\x32\x07\x0a\x03" "abc" "\x78\x01", 11);
    return Script{send(packetRequest(outer)), expectDecodeError(QStringLiteral("field 999 refused")),
                  send(packetRequest(inner)), expectDecodeError(QStringLiteral("unknown inner field refused"))}
           + identitySteps();
}

UpdateServerSimulator::Script UpdateServerSimulator::buttonlessMessageScript()
{
    ShowMessageReq m;
    m.set_messagetitle("Update server");
    m.set_messagetext("Please wait.");
    return messageScript(m);
}

// Sends a message and then many large requests without awaiting answers, so they pile up on the
// client's side while the message is open.
UpdateServerSimulator::Script UpdateServerSimulator::floodScript(int requests, int bytes)
{
    SoftwareServerRequest wait;
    wait.mutable_showmessage()->set_messagetext("Wait");
    Script script{send(wait)};
    SoftwareServerRequest filler;
    // 16 bytes are set aside for the encoding around the string, so 1000 gives 984 letters. Values
    // of 16 or less give an empty version.
    filler.mutable_getfirmwareversion()->add_firmwareversions()->set_version(
        std::string(std::size_t(qMax(0, bytes - 16)), 'v'));
    for (int i = 0; i < requests; ++i)
        script << send(filler);
    // Keeps the script unfinished for ten minutes. The class name is needed because the local
    // request is also called wait.
    script << UpdateServerSimulator::wait(600000);
    return script;
}

UpdateServerSimulator::Script UpdateServerSimulator::streamScript(int ms)
{
    Command id = command();
    id.mutable_getfirmwareid();
    SoftwareServerRequest r;
    r.mutable_sendpackettogcu()->set_data(id.SerializeAsString());
    return {stream(r, ms)};
}

// No Expect stands between the sends and the reset, so the connection breaks without waiting for
// the answers.
UpdateServerSimulator::Script UpdateServerSimulator::resetAfterPacketScript(bool identity)
{
    Command device = command();
    device.mutable_getdeviceid();
    Script script{sendPacket(device)};
    if (identity) {
        SoftwareServerRequest r;
        r.mutable_getserialnumber();
        script << send(r);
    }
    script << reset();
    return script;
}

UpdateServerSimulator::Script UpdateServerSimulator::closeAfterResetScript(const FirmwareFile &firmware)
{
    Script script = updateSteps(firmware, firmware.commands_size(), true);
    // Up to the reset: the closing message and its answer are left out.
    while (!script.isEmpty() && script.last().kind != Step::Send)
        script.removeLast();
    script.removeLast();
    script << close();
    return script;
}

UpdateServerSimulator::Script UpdateServerSimulator::updateScript(const FirmwareFile &firmware)
{
    return updateSteps(firmware, firmware.commands_size(), true);
}

// Sends commands in batches with pauses and looks at the results only afterwards. Answers that
// come in meanwhile collect in m_pending, and the Expect steps then take one result each in order
// of arrival.
UpdateServerSimulator::Script UpdateServerSimulator::pacedUpdateScript(const FirmwareFile &firmware, int batch,
                                                                      int pauseMs, int answerWaitMs)
{
    // Up to the keys, as the update that waits for every answer.
    Script script = updateSteps(firmware, 0, false);
    script.removeLast(); // its close
    const int n = firmware.commands_size();
    const int total = n + 3;
    const int perBatch = qMax(1, batch);
    for (int i = 0; i < n; ++i) {
        Command c = command();
        c.mutable_command()->set_data(firmware.commands(i).data());
        script << sendPacket(c, i + 2, total);
        // With a batch of 4 and 10 commands, pauses follow the 4th and 8th. With 8 commands there
        // is one pause, since none is needed after the last.
        if ((i + 1) % perBatch == 0 && i + 1 < n)
            script << wait(pauseMs);
    }
    for (int i = 0; i < n; ++i) {
        Step answer = expectGcuResult(QStringLiteral("firmware command %1").arg(i));
        answer.timeoutMs = answerWaitMs;
        script << answer;
    }
    // From the reset on, as the update that waits for every answer.
    Script end = updateSteps(firmware, n, true);
    // Drops everything before the reset packet from a full update, leaving the reset, the closing
    // message, its answer and the close.
    while (!end.isEmpty() && !(end.first().kind == Step::Send && end.first().request.has_sendpackettogcu()
                               && isReset(end.first().request)))
        end.removeFirst();
    return script + end;
}

UpdateServerSimulator::Script UpdateServerSimulator::closeMidSessionScript(const FirmwareFile &firmware,
                                                                          int afterCommands)
{
    return updateSteps(firmware, afterCommands, false);
}

// Spreads the sizes between 48 and 197 bytes without chance: the first five commands get 48, 85,
// 122, 159 and 196, and the sixth wraps round to 83.
FirmwareFile UpdateServerSimulator::makeFirmware(int commands, quint32 seed)
{
    QList<int> sizes;
    for (int i = 0; i < commands; ++i)
        sizes << 48 + (i * 37) % 150;
    return makeFirmware(sizes, seed);
}

// The same sizes and seed give the same firmware, so a test can build it again for comparison. All
// bytes come from one sequence, so changing the order of the fields or a key's length changes
// everything after it.
FirmwareFile UpdateServerSimulator::makeFirmware(const QList<int> &commandBytes, quint32 seed)
{
    // Unsigned arithmetic wraps by definition, which keeps the sequence the same on all platforms.
    quint32 state = seed * 2654435761u + 1;
    auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return char((state >> 16) & 0xff);
    };
    auto bytes = [&next](int n) {
        std::string s;
        for (int i = 0; i < n; ++i)
            s.push_back(next());
        return s;
    };
    FirmwareFile f;
    f.set_version(1);
    f.set_firmwarepublickey(bytes(64));
    f.set_encryptionpublickey(bytes(64));
    f.set_aeskey(bytes(32));
    for (int i = 0; i < commandBytes.size(); ++i) {
        FirmwareCommand *c = f.add_commands();
        c->set_index(uint32_t(i));
        c->set_data(bytes(qMax(0, commandBytes.at(i))));
        // Marks commands 0, 4, 8 and so on.
        c->set_checkpoint(i % 4 == 0);
    }
    return f;
}

// Joins the data of the commands in their stored order, without looking at index; the keys are not
// part of the image.
QByteArray UpdateServerSimulator::flashImage(const FirmwareFile &firmware)
{
    QByteArray image;
    for (const FirmwareCommand &c : firmware.commands())
        image.append(QByteArray::fromStdString(c.data()));
    return image;
}
