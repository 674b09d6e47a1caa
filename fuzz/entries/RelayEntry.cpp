// The update server's side of a relay session: the bytes it sends on the
// TCP connection, cut into frames by the suite's connection and executed by
// the session, with a GCU in application mode on the other end. Messages
// for the user are answered at once.
//
// Input: the stream as it arrives, in pieces (see FuzzSupport::splitParts).

#include "FuzzSupport.h"
#include "FuzzTargets.h"

#include "PtyPort.h"
#include "UpdateServerSimulator.h"

#include "loader/ClientConnection.h"
#include "loader/ComPort.h"
#include "loader/RelaySession.h"
#include "loader/SoftwareServerResponseSender.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

namespace {


PortEntry gcuEntry(const QString &path, quint16 productId)
{
    PortEntry entry;
    entry.path = path;
    entry.hasIds = true;
    entry.vendorId = GcuUsb::VendorId;
    entry.productId = productId;
    entry.serialNumber = QStringLiteral("FUZZ0001");
    return entry;
}

// The machine's serial ports as the session sees them: the GCU's terminal,
// found in bootloader mode when the session waits for it after a reconnect.
class GcuPorts : public PortEnumeratorIF
{
public:
    QString path;
    QList<PortEntry> availablePorts() const override
    {
        return {gcuEntry(path, GcuUsb::ProductIdBootloader)};
    }
};

// A GCU in application mode on a pseudo-terminal at the start of every
// input; a reconnect closes it and opens it again in bootloader mode.
ComPort &gcuPort()
{
    static PtyPort *pty = nullptr;
    static GcuPorts *ports = nullptr;
    static ComPort *port = nullptr;
    if (!port) {
        pty = new PtyPort;
        pty->open();
        ports = new GcuPorts;
        ports->path = pty->slavePath();
        port = new ComPort(ports);
    }
    if (port->isOpen() && port->openedInBootloader())
        port->close();
    if (!port->isOpen())
        port->open(gcuEntry(pty->slavePath(), GcuUsb::ProductIdApplication));
    return *port;
}

} // namespace

void fuzzRelay(const QByteArray &input)
{
    {
        ComPort &port = gcuPort();
        RelaySession session(port, QStringLiteral("127.0.0.1"), FuzzSupport::listener().serverPort());
        session.setReconnectTimeLimit(50);
        QObject::connect(&session, &RelaySession::messageRequested, &session,
                         [&session] { session.answerMessage(SoftwareServerResponseSender::bOk); });
        session.start();
        for (const QByteArray &piece : FuzzSupport::splitParts(input)) {
            if (session.isEnded())
                break;
            session.connection()->receiveBytes(piece);
            FuzzSupport::drainEvents();
        }
        session.end(QStringLiteral("input done"));
        FuzzSupport::drainEvents();
    }
    // What the session handed to deleteLater() as it went goes within this
    // input too: every input ends with what it made freed, so the fuzzer's
    // leak check after each input stays meaningful.
    FuzzSupport::drainEvents();
    FuzzSupport::dropAcceptedClients();
}

QList<QByteArray> relaySeeds()
{
    // What the simulated update server sends in its scripted sessions, one
    // frame per piece.
    ShowMessageReq message;
    message.set_messagetitle("Update");
    message.set_messagetext("Do not unplug the GCU");
    const QList<UpdateServerSimulator::Script> scripts{
        UpdateServerSimulator::identityScript(),
        UpdateServerSimulator::versionsScript({QStringLiteral("1.0.10"), QStringLiteral("1.1.0")}),
        UpdateServerSimulator::messageScript(message),
        UpdateServerSimulator::updateScript(UpdateServerSimulator::makeFirmware(4)),
        UpdateServerSimulator::commandToApplicationScript(UpdateServerSimulator::makeFirmware(1)),
        UpdateServerSimulator::keyAndRequestScript(UpdateServerSimulator::makeFirmware(1)),
        UpdateServerSimulator::twoRequestsScript(UpdateServerSimulator::makeFirmware(1)),
        UpdateServerSimulator::unknownFieldsScript(),
        UpdateServerSimulator::buttonlessMessageScript(),
    };
    QList<QByteArray> seeds;
    for (const UpdateServerSimulator::Script &script : scripts) {
        QList<QByteArray> frames;
        for (const UpdateServerSimulator::Step &step : script) {
            if (step.kind == UpdateServerSimulator::Step::Send)
                frames << UpdateServerSimulator::frame(step.request);
            else if (step.kind == UpdateServerSimulator::Step::SendRaw)
                frames << step.raw;
        }
        if (!frames.isEmpty())
            seeds << FuzzSupport::joinParts(frames);
    }
    return seeds;
}
