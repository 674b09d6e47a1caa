#include "loader/ComPort.h"

#include "base/ShownText.h"
#include "comm/PortDrains.h"
#include "comm/PortOpenFailure.h"
#include "loader/HexDump.h"

#include "commands.pb.h"

#include <QFileInfo>
#include <QStringList>
#include <QSerialPort>

#include <algorithm>
#include <iostream>
#include <sstream>

#include <poll.h>

void loaderTrace(const std::string &line)
{
    std::cout << line << std::endl;
}

namespace {

// Requests that carry key material: traced by kind and length, never dumped.
bool carriesKeys(const std::string &payload, int *kind)
{
    Command c;
    if (!c.ParseFromString(payload))
        return false;
    *kind = int(c.req_case());
    switch (c.req_case()) {
    case Command::kFirmwarePublicKey:
    case Command::kEncryptionPublicKey:
    case Command::kAesKey:
    case Command::kKeyExchange:
        return true;
    default:
        return false;
    }
}

QString modeWord(quint16 productId)
{
    return productId == GcuUsb::ProductIdBootloader ? QStringLiteral("bootloader") : QStringLiteral("application");
}

// Port paths as the windows show them, one after another.
QString shownNames(const QStringList &paths)
{
    QStringList shown;
    for (const QString &path : paths)
        shown << shownName(path);
    return shown.join(QStringLiteral(", "));
}

QString serialWords(const QString &serial)
{
    return serial.isEmpty() ? QStringLiteral("without a serial number") : shownName(serial);
}

} // namespace

ComPort::ComPort(const PortEnumeratorIF *ports, QObject *parent)
    : QObject(parent)
    , m_ports(ports)
    , m_life(m_requests.linkOpening())
{
    if (!m_ports) {
        m_systemPorts = std::make_unique<SystemPortEnumerator>();
        m_ports = m_systemPorts.get();
    }
    connect(&m_pollTimer, &QTimer::timeout, this, &ComPort::dataAvaliable);
    m_evidenceClock.start();
    m_reconnectTimer.setInterval(200);
    connect(&m_reconnectTimer, &QTimer::timeout, this, &ComPort::reconnectTick);
    m_flushTimer.setSingleShot(true);
    m_flushTimer.setInterval(50);
    connect(&m_flushTimer, &QTimer::timeout, this, [this] {
        if (m_serialPort && m_serialPort->bytesToWrite() > 0)
            m_serialPort->flush(); // a refusal comes back through the error handler
    });
    // The opening's own steps: its pings again, its end either way.
    LinkOpening &opening = m_requests.linkOpening();
    connect(&opening, &LinkOpening::pingDue, this, [this](const Command &ping) {
        loaderTrace("No pong yet: pinging again");
        commandSend(ping.SerializeAsString());
    });
    connect(&opening, &LinkOpening::failed, this, [this] {
        refuseLink(m_requests.linkOpening().failureText(shownName(m_openedPort.path)));
    });
    // (After the frame that opened the link was handled whole.)
    connect(&m_life, &LinkLife::opened, this, &ComPort::linkOpened);
    // A step that ends the link waits for what the GCU owes before it.
    m_life.setAnswersOwed([this] { return m_requests.lastWritten(); },
                          [this](quint64 mark) { return m_requests.waitingUpTo(mark); });
    // Whoever began the cut frame may be gone: the port it was last on says it.
    connect(&PortDrains::instance(), &PortDrains::frameCut, this,
            [this](const QString &path, qint64 bytesLeft, bool *told) {
        if (path != m_openedPort.path)
            return;
        *told = true;
        emit frameCut(path, bytesLeft);
    });
}

ComPort::~ComPort()
{
    m_reconnectTimer.stop();
    // A frame begun is finished by the drains, which outlive this transport.
    close(QStringLiteral("the program ended"));
}

bool ComPort::isDraining() const
{
    return !m_openedPort.path.isEmpty() && PortDrains::instance().isDraining(m_openedPort.path);
}

bool ComPort::open(const PortEntry &port)
{
    close(QStringLiteral("another port was opened"));
    const QString refusal = PortUse::refusal(port.path);
    if (!refusal.isEmpty()) {
        // Its own bytes would go in between the ones still waiting.
        m_lastError = refusal;
        loaderTrace("open refused: " + m_lastError.toStdString());
        return false;
    }
    m_openedPort = port;
    // Named by what tells it apart among the GCUs listed now, unless it is
    // the GCU followed through a restart; the window's choice may name it
    // afterwards (setGcu).
    const QList<ListedGcu> listed = listGcus();
    if (!m_following) {
        // One device stands at a path at a time: an entry at this path in
        // another mode is this GCU listed a moment ago.
        QList<PortEntry> others{port};
        for (const ListedGcu &g : listed)
            if (g.path != port.path)
                others << g;
        m_gcu = listedGcus(others).first();
        // Met afresh: what came before is no evidence of where it goes.
        m_since = m_scan;
        m_arrivals.clear();
        m_ownPaths.clear();
    }
    m_ownPaths.insert(port.productId, port.path);
    m_openedFollowing = m_following;
    m_lastError.clear();
    m_refusal.clear();
    m_gcuDoubt.clear();
    m_reader.reset();
    m_serialPort = new QSerialPort(this);
    m_serialPort->setPortName(port.path);
    loaderTrace("Trying to open port " + port.path.toStdString());
    PortOpenFailure failure;
    if (!m_port.open(*m_serialPort, port.path, &failure)) {
        m_lastError = failure.reason;
        loaderTrace("serial error: " + std::to_string(int(m_serialPort->error())) + " "
                    + m_lastError.toStdString());
        delete m_serialPort;
        m_serialPort = nullptr;
        return false;
    }
    // Bytes the GCU sent while the port was closed belong to no one here
    // (an answer meant for an earlier session): they are not read as the
    // first frame of this one.
    m_serialPort->clear(QSerialPort::Input);
    connect(m_serialPort, &QSerialPort::readyRead, this, &ComPort::dataAvaliable);
    connect(m_serialPort, &QSerialPort::errorOccurred, this, &ComPort::onError);
    m_bytesHanded = 0;
    m_notBegun.clear();
    connect(m_serialPort, &QSerialPort::bytesWritten, this, [this] {
        const qint64 waiting = m_serialPort->bytesToWrite();
        m_port.taken(waiting);
        noteTaken(waiting);
        if (m_serialPort)
            emit bytesTaken();
    });
    m_pollTimer.start(1000);
    // The link's own answers begin after the pong to this ping: what the
    // GCU still owes to whoever asked before is dropped unread.
    m_requests.clear();
    const Command opening = m_life.begin();
    commandSend(opening.SerializeAsString());
    // A frame cut on this port while no one was there to say it.
    if (const qint64 left = m_port.opened(port.path))
        QTimer::singleShot(0, this, [this, path = port.path, left] { emit frameCut(path, left); });
    return true;
}

bool ComPort::isOpen() const
{
    return m_serialPort && m_serialPort->isOpen();
}

void ComPort::close(const QString &how)
{
    closePort(how);
}

void ComPort::closePort(const QString &how)
{
    m_pollTimer.stop();
    if (!m_serialPort)
        return;
    loaderTrace("Closing underlying port " + m_openedPort.path.toStdString());
    QSerialPort *port = m_serialPort;
    m_serialPort = nullptr;
    port->disconnect(this);
    m_reader.reset();
    // What the GCU still answers goes to whoever opens the port next, and
    // is none of theirs (their own opening ping tells where it ends).
    m_requests.clear();
    const bool waited = port->bytesToWrite() > 0;
    // What the system took up to now decides which frames reached the GCU's
    // line: the begun one is finished by the drain, the others are dropped.
    noteTaken(port->bytesToWrite());
    m_notBegun.clear();
    m_bytesHanded = 0;
    m_port.end(port);
    // Deleted later: close() may run inside one of the port's own signals.
    port->deleteLater();
    if (waited)
        emit bytesTaken(); // none wait on the open port any more
    // Last: whoever waited on the link may open another at once.
    m_life.end(how);
}

void ComPort::noteTaken(qint64 waiting)
{
    const qint64 taken = m_bytesHanded - waiting;
    // Each told once, in order, even where a listener closes the port.
    while (!m_notBegun.empty() && m_notBegun.front().second < taken) {
        const quint64 request = m_notBegun.front().first;
        m_notBegun.pop_front();
        emit requestBegun(request);
    }
}

void ComPort::takeStockOfWrites()
{
    if (isOpen())
        noteTaken(m_serialPort->bytesToWrite());
}

qint64 ComPort::bytesWaiting() const
{
    return isOpen() ? m_serialPort->bytesToWrite() : 0;
}

void ComPort::refuseLink(const QString &sentence)
{
    m_lastError = sentence;
    m_refusal = sentence;
    loaderTrace("link refused: " + sentence.toStdString());
    closePort(sentence);
    emit linkRefused(sentence);
}

void ComPort::onError()
{
    if (!m_serialPort)
        return;
    const QSerialPort::SerialPortError e = m_serialPort->error();
    if (e != QSerialPort::ResourceError && e != QSerialPort::ReadError)
        return;
    // ResourceError is also what a write gets while the GCU reads nothing
    // (it erases flash): "Resource temporarily unavailable". That is a full
    // buffer, not a lost device; the rest of the frame goes out as the port
    // drains. The GCU is gone only when its device is (a vanished USB device
    // reports ResourceError, its node disappears) or its reads fail (a closed
    // pseudo-terminal reports ReadError, again and again). A read that the
    // port refused stops its read notification; the next poll takes it up.
    if (e == QSerialPort::ResourceError && QFileInfo::exists(m_openedPort.path)) {
        m_serialPort->clearError();
        m_flushTimer.start();
        return;
    }
    m_lastError = lostReason();
    loaderTrace("port lost: " + m_lastError.toStdString());
    closePort(QStringLiteral("the GCU's port closed: %1").arg(m_lastError));
    emit portLost(m_lastError);
}

QString ComPort::lostReason() const
{
    // The serial library words a read that found nothing on a line that hung
    // up by the system's last error, whatever failed last in this thread (a
    // lock file that was there already: "File exists"). What is true now is
    // said instead: the device gone, the line hung up, or the library's
    // words when the device reports an error of its own.
    if (!QFileInfo::exists(m_openedPort.path))
        return QStringLiteral("its device %1 is gone").arg(shownName(m_openedPort.path));
    const int fd = m_serialPort ? int(m_serialPort->handle()) : -1;
    if (fd >= 0) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)))
            return QStringLiteral("its line hung up");
    }
    return m_serialPort ? m_serialPort->errorString() : QString();
}

void ComPort::dataAvaliable()
{
    if (!isOpen())
        return;
    // Exactly what waits: readAll() sizes its buffer by the port's read
    // chunk first, an allocation of kilobytes for every few bytes the GCU
    // sends.
    const QByteArray bytes = m_serialPort->read(m_serialPort->bytesAvailable());
    if (!bytes.isEmpty())
        loaderTrace("dataAvaliable " + std::to_string(bytes.size()));
    m_life.read(
        m_reader, bytes,
        [this](const QByteArray &payload) {
            loaderTrace("Red:  " + std::to_string(payload.size()));
            emit commandRead(payload.toStdString());
            return isOpen();
        },
        [this](quint32 length) {
            // Nothing read from here on can be told to be a frame.
            refuseLink(QStringLiteral("%1: the GCU sent a frame length of %2 bytes, over the maximum of %3: its "
                                      "bytes cannot be read as frames any more.")
                           .arg(shownName(m_openedPort.path), QString::number(length), QString::number(Frame::MaxLength)));
        });
}

quint64 ComPort::commandSend(const std::string &data)
{
    if (!isOpen()) {
        loaderTrace("Failed to send data");
        return 0;
    }
    if (data.size() > Frame::MaxLength) {
        loaderTrace("Failed to send data: " + std::to_string(data.size()) + " bytes exceed the frame maximum");
        return 0;
    }
    const QByteArray frame = Frame::encode(QByteArray(data.data(), int(data.size())));
    int kind = 0;
    if (carriesKeys(data, &kind)) {
        loaderTrace("Sending data: request " + std::to_string(kind) + ", " + std::to_string(data.size())
                    + " bytes (key material, not shown)");
    } else {
        std::ostringstream dump;
        dump << "Sending data:\n";
        hexdump(frame.constData(), std::uint64_t(frame.size()), dump);
        std::cout << dump.str() << std::flush;
    }
    // Queued whole: the port writes what the GCU takes now (so that a reset
    // followed by a close still goes out) and the rest as it drains; a busy
    // GCU gets the frame late, never cut. A refusal of the flush is a full
    // buffer (onError), and a failing write may close the port meanwhile.
    // Recorded before the write: an answer read while the write runs finds it.
    quint64 forgotten = 0;
    const quint64 id = m_requests.written(data, &forgotten);
    QSerialPort *port = m_serialPort;
    if (port->write(frame) == frame.size()) {
        m_port.written(frame);
        m_notBegun.emplace_back(id, m_bytesHanded);
        m_bytesHanded += frame.size();
    }
    if (m_serialPort == port) {
        port->flush();
        // What the flush wrote is said by the serial library only later.
        if (m_serialPort == port)
            noteTaken(port->bytesToWrite());
    }
    emit requestWritten(id, data);
    if (forgotten) {
        emit requestForgotten(forgotten);
        m_life.answersMoved();
    }
    return id;
}

QList<PortEntry> ComPort::gcuPorts(const QList<PortEntry> &all)
{
    QList<PortEntry> kept;
    for (const PortEntry &p : all) {
        if (!p.hasIds || p.vendorId != GcuUsb::VendorId)
            continue;
        if (p.productId != GcuUsb::ProductIdApplication && p.productId != GcuUsb::ProductIdBootloader)
            continue;
        if (!QFileInfo::exists(p.path))
            continue;
        kept << p;
    }
    return kept;
}

PortEntry ComPort::findBootloaderPort(const QString &serial) const
{
    for (const PortEntry &p : gcuPorts(m_ports->availablePorts())) {
        if (p.productId == GcuUsb::ProductIdBootloader && p.serialNumber == serial) {
            loaderTrace("Found proper port " + p.path.toStdString());
            return p;
        }
    }
    return PortEntry();
}

QList<ListedGcu> ComPort::listGcus() const
{
    ++m_scan;
    QList<ListedGcu> listed = listedGcus(gcuPorts(m_ports->availablePorts()));
    QHash<QString, quint64> since;
    for (ListedGcu &g : listed) {
        const QString key = QStringLiteral("%1\n%2\n%3").arg(g.path, QString::number(g.productId), g.serialNumber);
        g.listedSince = m_listedSince.value(key, m_scan);
        since.insert(key, g.listedSince);
        if (!m_openedPort.path.isEmpty() && g.samePort(m_openedPort))
            m_openedSeen = m_scan;
    }
    m_listedSince = since;
    if (!m_openedPort.path.isEmpty()) {
        // Where the GCU is while this scan lists what came: at its open port,
        // listed in this very scan, it is not anywhere else.
        const bool gcuThere = isOpen() && m_openedSeen == m_scan;
        for (const ListedGcu &g : qAsConst(listed)) {
            if (g.serialNumber != m_gcu.serialNumber || g.listedSince <= m_since)
                continue;
            QList<Arrival> &came = m_arrivals[g.productId];
            // A path handed to a device plugged in at another place is another arrival.
            const auto known = std::find_if(came.cbegin(), came.cend(), [&g](const Arrival &a) {
                return a.path == g.path && a.location == g.location;
            });
            if (known != came.cend())
                continue;
            came << Arrival{g.path, g.location, m_evidenceClock.elapsed(), gcuThere};
        }
    }
    return listed;
}

QString ComPort::gcuNameAtOpenedPort() const
{
    ListedGcu here = m_gcu;
    if (!m_openedPort.path.isEmpty())
        here.path = m_openedPort.path;
    return here.name();
}

bool ComPort::checkFollowedPort()
{
    if (!isOpen() || !m_openedFollowing)
        return false;
    listGcus();
    const QList<Arrival> arrivals = m_arrivals.value(m_openedPort.productId);
    // Open where the GCU is plugged in, beside ports of its name that each
    // say where they are: those plugged in elsewhere are other GCUs, whenever
    // they came. A port whose place is not known may be anything: every one
    // counts then, as where the port open is not at the GCU's place.
    bool placeDecides = samePlugging(m_openedPort, m_gcu);
    for (const Arrival &a : arrivals)
        placeDecides = placeDecides && !a.location.isEmpty();
    QStringList paths{m_openedPort.path};
    for (const Arrival &a : arrivals)
        if (!paths.contains(a.path) && !(placeDecides && a.location != m_gcu.location))
            paths << a.path;
    if (paths.size() < 2)
        return false;
    const QString reason =
        QStringLiteral("the GCU %1 cannot be told apart in %2 mode: %3 ports of GCUs %4 came since it restarted "
                       "(%5), and the one opened may be another GCU's; nothing more is written to either: detach "
                       "the other GCU, then connect again")
            .arg(gcuName(), modeWord(m_openedPort.productId), QString::number(paths.size()),
                 serialWords(m_gcu.serialNumber), shownNames(paths));
    loaderTrace(reason.toStdString());
    closePort(reason);
    m_gcuDoubt = reason;
    emit gcuInDoubt(reason);
    return true;
}

ComPort::Whereabouts ComPort::locate(quint16 productId, bool strict) const
{
    const QList<ListedGcu> listed = listGcus();
    // Where it stood in this mode, and the port last opened (one device
    // stands at a path at a time, in either mode).
    const QString own = m_ownPaths.value(productId);
    const auto isOwn = [&](const QString &path) { return path == own || path == m_openedPort.path; };
    // Plugged in at a known place other than the GCU's: another device,
    // whatever its serial number says.
    const auto elsewhere = [this](const QString &location) {
        return !location.isEmpty() && !m_gcu.location.isEmpty() && location != m_gcu.location;
    };
    const QList<Arrival> arrivals = m_arrivals.value(productId);
    const auto arrivalOf = [&arrivals](const PortEntry &g) -> const Arrival * {
        for (const Arrival &a : arrivals)
            if (a.path == g.path && a.location == g.location)
                return &a;
        return nullptr;
    };
    // The ports of its name and mode that may be its own: every one that
    // came since it left, also one gone again (it might have been its own),
    // and one at its own path; strict, also one that was there before. One
    // plugged in elsewhere that came while the GCU stood at its open port
    // was never where the GCU could have gone: it is none of them.
    QList<Arrival> came;
    for (const Arrival &a : arrivals)
        if (!(a.gcuThere && elsewhere(a.location)))
            came << a;
    QList<ListedGcu> here;
    QList<ListedGcu> there;
    for (const ListedGcu &g : listed) {
        if (g.productId != productId || g.serialNumber != m_gcu.serialNumber)
            continue;
        const Arrival *arrival = arrivalOf(g);
        if (arrival && arrival->gcuThere && elsewhere(g.location))
            continue;
        if (isOwn(g.path) || arrival)
            here << g;
        else
            there << g;
    }
    // Where the GCU's place and every such port's are known, the place
    // decides: one plugged in elsewhere is another GCU whenever it came (as
    // the GCU restarted, or before), and is not counted against it; the
    // port where the GCU is plugged in is judged first. A port that says
    // nowhere may be the GCU wherever the others are: then each counts.
    bool placeDecides = !m_gcu.location.isEmpty();
    for (const Arrival &a : qAsConst(came))
        placeDecides = placeDecides && !a.location.isEmpty();
    for (const ListedGcu &g : qAsConst(here))
        placeDecides = placeDecides && !g.location.isEmpty();
    if (strict)
        for (const ListedGcu &g : qAsConst(there))
            placeDecides = placeDecides && !g.location.isEmpty();
    const auto counted = [&](const QString &location) { return !placeDecides || !elsewhere(location); };
    QStringList candidates;
    qint64 firstCameMs = -1;
    for (const Arrival &a : qAsConst(came)) {
        if (!counted(a.location))
            continue;
        if (!candidates.contains(a.path))
            candidates << a.path;
        if (firstCameMs < 0)
            firstCameMs = a.ms;
    }
    for (const ListedGcu &g : qAsConst(here))
        if (counted(g.location) && !candidates.contains(g.path))
            candidates << g.path;
    QStringList before;
    for (const ListedGcu &g : qAsConst(there))
        if (counted(g.location))
            before << g.path;
    // Those set aside are still seen (the words say where they are), last.
    std::stable_partition(here.begin(), here.end(), [&](const ListedGcu &g) { return counted(g.location); });
    const QString mode = modeWord(productId);
    const QString serial = serialWords(m_gcu.serialNumber);
    Whereabouts where;
    if (strict && !before.isEmpty()) {
        where.doubt = QStringLiteral("the GCU %1 cannot be told apart in %2 mode: another GCU %3 was already "
                                     "listed in %2 mode at %4 before it restarted")
                          .arg(gcuName(), mode, serial, shownNames(before));
        return where;
    }
    if (candidates.size() > 1) {
        where.doubt = QStringLiteral("the GCU %1 cannot be told apart in %2 mode: %3 ports of GCUs %4 came since it "
                                     "left its port (%5)")
                          .arg(gcuName(), mode, QString::number(candidates.size()), serial, shownNames(candidates));
        return where;
    }
    if (here.isEmpty())
        return where;
    where.seen = here.first();
    // Plugged in where the GCU is: its own, at whatever path.
    const bool atItsPlace = samePlugging(where.seen, m_gcu);
    if (!isOwn(where.seen.path) && !own.isEmpty() && !m_gcu.serialTellsApart && !atItsPlace) {
        // Followed by its port: a GCU of its name elsewhere may be another.
        where.unsure = QStringLiteral("a GCU %1 came in %2 mode at %3, not at %4 where the GCU %5 was: it cannot be "
                                      "told to be that GCU")
                           .arg(serial, mode, shownName(where.seen.path), shownName(own), gcuName());
        return where;
    }
    // A device path is handed to whichever device comes next, and a serial
    // number that told the GCU apart when it was chosen says nothing of a
    // namesake plugged in since: where both places are known, only where it
    // is plugged in follows the GCU. Where the serial number tells nothing,
    // a port that came since, plugged in where that is not known (its own
    // place or the GCU's), may be another GCU's too; one that has stood at
    // its own path all along is the GCU still there.
    const Arrival *cameSince = arrivalOf(where.seen);
    if (elsewhere(where.seen.location)
        || (!m_gcu.serialTellsApart && !atItsPlace && (cameSince || !m_gcu.location.isEmpty()))) {
        const QString at =
            m_gcu.location.isEmpty()
                ? (where.seen.location.isEmpty()
                       ? QStringLiteral("where it is plugged in is not known, nor where the GCU %1 was").arg(gcuName())
                       : QStringLiteral("where the GCU %1 was plugged in is not known (it is plugged in at USB "
                                        "location %2)")
                             .arg(gcuName(), shownName(where.seen.location)))
            : where.seen.location.isEmpty()
                ? QStringLiteral("where it is plugged in is not known, and the GCU %1 was plugged in at USB location %2")
                      .arg(gcuName(), shownName(m_gcu.location))
                : QStringLiteral("it is plugged in at USB location %1, not at %2 where the GCU %3 was")
                      .arg(shownName(where.seen.location), shownName(m_gcu.location), gcuName());
        where.unsure = QStringLiteral("a GCU %1 came in %2 mode at %3, but %4: it cannot be told to be that GCU")
                           .arg(serial, mode, shownName(where.seen.path), at);
        return where;
    }
    if (cameSince && m_evidenceClock.elapsed() - firstCameMs < SettleMs) {
        where.settling = true;
        return where;
    }
    where.port = where.seen;
    return where;
}

void ComPort::startReconnect(int timeLimitMs)
{
    // Seen once more where it is: a port of its name listed now was there
    // before the GCU left. What came since it was last seen there counts.
    listGcus();
    m_since = m_openedSeen;
    m_arrivals.clear();
    close();
    m_gcuDoubt.clear();
    m_reconnectLimitMs = timeLimitMs;
    m_reconnectClock.start();
    loaderTrace("Getting port by serial number");
    m_reconnectTimer.start();
    // A port that is already there is taken at once, not 200 ms later.
    QTimer::singleShot(0, this, [this] {
        if (m_reconnectTimer.isActive())
            reconnectTick();
    });
}

void ComPort::cancelReconnect()
{
    m_reconnectTimer.stop();
}

void ComPort::reconnectTick()
{
    const Whereabouts found = locate(GcuUsb::ProductIdBootloader, true);
    if (!found.doubt.isEmpty()) {
        // Nothing is written to a port that may be another GCU's.
        m_reconnectTimer.stop();
        const QString reason = QStringLiteral("%1; nothing more is written to it: detach the other GCU, then connect "
                                              "again")
                                   .arg(found.doubt);
        loaderTrace(reason.toStdString());
        m_gcuDoubt = reason;
        emit reconnectFinished(false, reason);
        return;
    }
    if (found.settling)
        return; // nothing is written before it has stood alone a moment
    if (!found.port.isListed()) {
        if (m_reconnectClock.elapsed() < m_reconnectLimitMs)
            return;
        m_reconnectTimer.stop();
        QString reason = QStringLiteral("the GCU %1 did not appear in bootloader mode within %2 s")
                             .arg(gcuName(), QString::number(m_reconnectLimitMs / 1000.0));
        if (!found.unsure.isEmpty()) {
            reason += QStringLiteral(" (%1)").arg(found.unsure);
            m_gcuDoubt = reason;
        }
        loaderTrace(reason.toStdString());
        emit reconnectFinished(false, reason);
        return;
    }
    m_reconnectTimer.stop();
    loaderTrace("Opening new port");
    m_following = true;
    const bool opened = open(found.port);
    m_following = false;
    if (opened) {
        emit reconnectFinished(true, QString());
        return;
    }
    emit reconnectFinished(false, QStringLiteral("the GCU's bootloader port %1 cannot be opened: %2")
                                      .arg(shownName(found.port.path), m_lastError));
}
