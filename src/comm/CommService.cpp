#include "comm/CommService.h"

#include "base/ShownText.h"

#include "base/LogCategories.h"

#include "app/StateTracker.h"
#include "comm/ConfigSegments.h"
#include "comm/Events.h"
#include "comm/LinkInterfaces.h"
#include "comm/PortDrains.h"
#include "comm/LinkOpening.h"
#include "comm/PortOpenFailure.h"
#include "comm/VersionDictionary.h"

#include "commands.pb.h"
#include "Config.pb.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QDebug>
#include <QMetaMethod>
#include <QTimer>

namespace {

const QString ConnectTitle = QStringLiteral("Connect to GCU");
const QString ConnectFailedText = QStringLiteral("Failed to connect to GCU, please try again");
const QString DownloadTitle = QStringLiteral("GCU Configuration download");
const QString DownloadErrorTitle = QStringLiteral("GCU configuration download error");
const QString DownloadErrorText = QStringLiteral("Couldn't read configuration from GCU");

Command newCommand()
{
    Command c;
    c.set_version(1);
    return c;
}

} // namespace

const QString CommService::LinkLostReason = QStringLiteral("lost connection to the GCU");
const QString CommService::LinkClosedReason = QStringLiteral("the connection to the GCU was closed");

CommService::CommService(QObject *parent)
    : QObject(parent)
    , m_mapTunerTimer(new QTimer(this))
    , m_loggerTimer(new QTimer(this))
    , m_liveReadTimer(new QTimer(this))
    , m_firmwareIdTimer(new QTimer(this))
    , m_downloadTimer(new QTimer(this))
    , m_checkTimer(new QTimer(this))
    , m_deviceCheckTimer(new QTimer(this))
    , m_life(m_opening)
    , m_enumerator(new SystemPortEnumerator)
{
    m_mapTunerTimer->setInterval(100);
    m_loggerTimer->setInterval(100);
    m_liveReadTimer->setInterval(1000);
    m_firmwareIdTimer->setSingleShot(true);
    m_firmwareIdTimer->setInterval(FirmwareIdTimeoutMs);
    m_downloadTimer->setSingleShot(true);
    m_downloadTimer->setInterval(DownloadTimeoutMs);

    connect(m_liveReadTimer, &QTimer::timeout, this, &CommService::sendMapLiveReadValues);
    connect(&StateTracker::instance(), &StateTracker::liveTuningStatusChanged, this, &CommService::setMapTunerEnabled);
    connect(m_firmwareIdTimer, &QTimer::timeout, this, &CommService::firmwareIdTimeout);
    // The opening's own steps: its pings again, and its end without a pong.
    connect(&m_opening, &LinkOpening::pingDue, this, [this](const Command &ping) {
        if (m_serialPort.isOpen())
            writeRequest(ping);
    });
    connect(&m_opening, &LinkOpening::failed, this, &CommService::openingFailed);
    // What came before the pong, said once.
    connect(&m_life, &LinkLife::dropped, this, [](int frames, int bytes) {
        if (bytes > 0)
            qCDebug(lcComm) << "CommService:" << bytes
                            << "bytes of an ended link's frame dropped; this link starts at a frame boundary";
        if (frames > 0)
            qCDebug(lcComm) << "CommService:" << frames
                            << "answers before the link's own pong: asked on an ended link, dropped";
    });
    connect(m_downloadTimer, &QTimer::timeout, this, &CommService::downloadTimeout);
    m_checkTimer->setSingleShot(true);
    m_checkTimer->setInterval(DownloadTimeoutMs);
    connect(m_checkTimer, &QTimer::timeout, this, &CommService::checkTimeout);
    m_deviceCheckTimer->setSingleShot(true);
    m_deviceCheckTimer->setInterval(500);
    connect(m_deviceCheckTimer, &QTimer::timeout, this, &CommService::checkDevice);
    // Taking the system's port list walks every terminal device (longer than
    // a whole connection to live tuning); kept while no device comes or
    // goes, it is taken once the window is up, so the first Connect finds it
    // ready. On this thread: the serial port library does not promise that
    // a listing on another thread is safe beside the program's own.
    QTimer::singleShot(ListAheadMs, this, [this] { m_enumerator->listAhead(); });
    startSerialPortErrorTrace();
    connect(&m_serialPort, &QSerialPort::readyRead, this, &CommService::rxThread);
    connect(&m_serialPort, &QSerialPort::bytesWritten, this, [this](qint64 n) {
        m_bytesWrittenOut += n;
        m_port.taken(m_serialPort.bytesToWrite());
        if (m_linkState == 1 && m_bytesWrittenOut >= m_openingPingEnd)
            m_opening.firstPingWritten();
        if (m_linkState == 1 && !m_firmwareIdSent.isValid() && m_bytesWrittenOut >= m_firmwareIdRequestEnd)
            m_firmwareIdSent.start();
    });
}

CommService::~CommService()
{
    // Nobody is told any more.
    m_serialPort.disconnect(this);
    // The link ends with the program, as every link ends.
    m_port.end(&m_serialPort);
}

void CommService::reportUntoldCut(const PortEntry &port, qint64 left)
{
    // A frame cut on this port while nobody was there to say it (the
    // firmware window that began it is gone).
    if (left == 0)
        return;
    const QString name = gcuChooserPort(port);
    // Said once the connection is under way, not inside it.
    QTimer::singleShot(0, this, [this, name, left] {
        emit userMessage(Critical, ConnectTitle,
                         QStringLiteral("The GCU on %1 holds a cut request: its port was closed before it took the "
                                        "last %2 bytes, and it reads what comes next as their rest. Restart the GCU "
                                        "(unplug it, or switch it off and on), then connect again.")
                             .arg(name, QString::number(left)));
    });
}

void CommService::setGui(QObject *gui)
{
    m_gui = gui;
}

void CommService::setDomainLogic(MapDataLinkIF *mapData, LoggerLinkIF *logger)
{
    // The logger the polling fed is gone: no request may go out for it.
    if (logger != m_logger)
        m_loggerTimer->stop();
    // Last used points asked for the maps before are not these maps' points.
    if (mapData != m_mapData)
        ++m_modelNumber;
    m_mapData = mapData;
    m_logger = logger;
    if (!m_timersConnected) {
        // Once only, so that a tick calls its handler once however often the
        // domain objects are rebuilt.
        connect(m_mapTunerTimer, &QTimer::timeout, this, &CommService::mapTunerGetLastValues);
        connect(m_loggerTimer, &QTimer::timeout, this, &CommService::dataLoggerGetLastValues);
        m_timersConnected = true;
    }
    QObject *loggerObject = logger ? dynamic_cast<QObject *>(logger) : nullptr;
    if (loggerObject) {
        const QMetaObject *mo = loggerObject->metaObject();
        if (mo->indexOfSignal("requestLoggerStart(QList<int>)") >= 0)
            connect(loggerObject, SIGNAL(requestLoggerStart(QList<int>)), this,
                    SLOT(startLogger(QList<int>)), Qt::UniqueConnection);
        if (mo->indexOfSignal("requestLoggerStop()") >= 0)
            connect(loggerObject, SIGNAL(requestLoggerStop()), this, SLOT(stopLogger()),
                    Qt::UniqueConnection);
    }
}

void CommService::setPortChooser(PortChooser chooser)
{
    m_chooser = std::move(chooser);
}

void CommService::setPortEnumerator(std::unique_ptr<PortEnumeratorIF> enumerator)
{
    if (enumerator)
        m_enumerator = std::move(enumerator);
}

void CommService::setFirmwareIdTimeout(int ms)
{
    m_firmwareIdTimeoutMs = ms;
    m_firmwareIdTimer->setInterval(ms);
    m_opening.setLimit(ms);
}

void CommService::setDownloadTimeout(int ms)
{
    m_downloadTimer->setInterval(ms);
    m_checkTimer->setInterval(ms);
}

// ---------------------------------------------------------------- connecting

void CommService::connectToGcu()
{
    if (m_serialPort.isOpen() && m_linkState != 0) {
        // The link opens already (or is open): a second Connect is the
        // same one, and no failure.
        qCDebug(lcComm) << "CommService::connectToGcu: the link to" << m_openPath << "opens already";
        return;
    }
    QList<PortEntry> gcuPorts;
    const QList<PortEntry> all = m_enumerator->availablePorts();
    for (const PortEntry &p : all) {
        qCDebug(lcComm) << "CommService::connectToGcu: port" << p.portName << "vid"
                 << QString::number(p.vendorId, 16) << "pid" << QString::number(p.productId, 16)
                 << "serial" << p.serialNumber;
        if (p.hasIds && p.vendorId == GcuUsb::VendorId && p.productId == GcuUsb::ProductIdApplication)
            gcuPorts << p;
    }

    if (gcuPorts.isEmpty()) {
        emit userMessage(Critical, ConnectTitle, ConnectFailedText,
                         all.isEmpty() ? QStringLiteral("No serial port was found.")
                                       : QStringLiteral("None of the %1 serial ports found is a GCU "
                                                        "(USB id %2:%3).")
                                             .arg(all.size())
                                             .arg(GcuUsb::VendorId, 4, 16, QLatin1Char('0'))
                                             .arg(GcuUsb::ProductIdApplication, 4, 16, QLatin1Char('0')));
        return;
    }

    PortEntry chosen = gcuPorts.first();
    if (gcuPorts.size() > 1) {
        // The GCU is taken by its place in the list, never looked up by what
        // its item reads: two GCUs may share a serial number, or have none.
        const QList<ListedGcu> gcus = listedGcus(gcuPorts);
        int index = 0;
        if (m_chooser) {
            index = m_chooser(gcus);
        } else {
            qCDebug(lcComm) << "CommService::connectToGcu: several GCUs and no chooser, taking the first";
        }
        if (index < 0 || index >= gcus.size())
            return; // cancelled
        chosen = gcus.at(index);
    }

    if (!connectTo(chosen)) {
        // Trying again cannot help a port another window holds: the box
        // says who, as that window's own connect does.
        if (m_connectHeldElsewhere)
            emit userMessage(Critical, ConnectTitle, m_connectError, gcuChooserPort(chosen));
        else
            emit userMessage(Critical, ConnectTitle, ConnectFailedText, m_connectError);
        return;
    }
    m_connectedPort = chosen;
    // (The status bar shows it escaped, as every serial number it is given.)
    emit statusTextChanged(StatusSerialNumber, chosen.serialNumber);
    StateTracker::instance().connectedGcuSerial = chosen.serialNumber;
}

bool CommService::connectTo(const PortEntry &port)
{
    m_connectHeldElsewhere = false;
    // A port that is already open (an earlier connect still waiting for the
    // firmware id) is left as it is; the new attempt fails.
    if (m_serialPort.isOpen()) {
        m_connectError = QStringLiteral("%1: an earlier connection is still waiting for the GCU to answer.")
                             .arg(shownName(m_openPath));
        return false;
    }

    // The firmware window's last frame still goes out on it: these bytes
    // would land in its middle.
    const QString refusal = PortUse::refusal(port.path);
    if (!refusal.isEmpty()) {
        m_connectError = QStringLiteral("%1: %2").arg(gcuChooserPort(port), refusal);
        return false;
    }

    m_serialPort.setPortName(port.path);
    m_serialPort.setBaudRate(QSerialPort::Baud115200, QSerialPort::AllDirections);
    m_serialPort.setFlowControl(QSerialPort::HardwareControl);
    m_serialPort.setDataBits(QSerialPort::Data8);
    m_serialPort.setStopBits(QSerialPort::OneStop);
    m_serialPort.setParity(QSerialPort::NoParity);
    PortOpenFailure failure;
    if (!m_port.open(m_serialPort, port.path, &failure)) {
        qCDebug(lcComm) << "CommService::connectTo: cannot open" << port.path << failure.reason;
        m_connectHeldElsewhere = failure.heldByAnotherWindow;
        m_connectError = failure.heldByAnotherWindow
                             ? failure.text()
                             : QStringLiteral("%1: %2").arg(gcuChooserPort(port), failure.reason);
        return false;
    }

    // A frame cut off on an earlier connection must not swallow this one's bytes.
    m_reader.reset();
    m_bytesQueued = 0;
    m_bytesWrittenOut = 0;
    const qint64 untoldCut = m_port.opened(port.path);
    m_readErrorSinceData = false;
    m_openPath = port.path;
    startSerialPortErrorTrace();
    m_linkState = 1;
    // The GCU may still owe answers to requests of a link that ended (this
    // window's, a firmware window's, another program's): the link's own
    // begin after the pong to its opening ping, and the firmware id it asks
    // next is judged only as such.
    m_requests.clear();
    m_ledgerFullSaid = false;
    writeRequest(m_life.begin());
    m_openingPingEnd = m_bytesQueued;
    askFirmwareIdOfLink();
    reportUntoldCut(port, untoldCut);
    return true;
}

void CommService::askFirmwareIdOfLink()
{
    m_firmwareIdRequest = askFirmwareId();
    m_firmwareIdRequestEnd = m_bytesQueued;
    m_firmwareIdSent.invalidate();
    m_firmwareIdRetried = false;
    m_firmwareIdTimer->start(m_firmwareIdTimeoutMs);
}

void CommService::openingFailed()
{
    if (m_linkState != 1)
        return;
    qCDebug(lcComm) << "CommService: the GCU answered none of the link's" << m_opening.pingsWritten() << "pings";
    // A GCU that never answered the link's pings gives no answer this link
    // can tell from one owed to someone else: it is not connected, and the
    // user is told why.
    const QString words = m_opening.failureText(shownName(m_openPath));
    disconnectFromGcu();
    emit userMessage(Critical, ConnectTitle, ConnectFailedText, words);
}

bool CommService::closePort(const QString &how)
{
    m_firmwareIdTimer->stop();
    m_deviceCheckTimer->stop();
    m_loggerTimer->stop();
    m_candumpStartsPending = 0;
    // A dump ends with its link: its file is closed complete, as after a
    // stop, and the user is told where it went.
    if (m_candumpOn && m_logger)
        m_logger->candumpStop();
    m_candumpOn = false;
    bool downloadDropped = false;
    // Not cleared: that would also drop what the system took, in the middle
    // of a frame, and the GCU would read the next link's bytes as its rest.
    m_port.end(&m_serialPort);
    m_serialPort.clearError();
    m_reader.reset();
    m_life.end(how);
    // What this GCU holds is asked again on the next link.
    m_checkPending = false;
    m_checkTimer->stop();
    if (m_downloadPending) {
        qCDebug(lcComm) << "CommService: link closed, the pending configuration download is dropped";
        m_downloadPending = false;
        m_downloadTimer->stop();
        downloadDropped = true;
    }
    return downloadDropped;
}

void CommService::disconnectFromGcu()
{
    const bool downloadDropped = closePort(LinkClosedReason);
    if (parent())
        QCoreApplication::postEvent(parent(), new QEvent(CustomEvent::type(CustomEvent::LinkClosed)));
    const bool wasOpen = m_linkState != 0;
    StateTracker::instance().setGcuConnected(false);
    m_linkState = 0;
    if (wasOpen)
        emit linkEnded(LinkClosedReason);
    linkClosed(downloadDropped);
}

void CommService::linkClosed(bool downloadDropped)
{
    // Nothing is connected any more: the boxes must not go on naming the last GCU.
    emit statusTextChanged(StatusFirmware, QStringLiteral("FW : -"));
    emit statusTextChanged(StatusSerialNumber, QStringLiteral("No. : -"));
    if (downloadDropped) {
        emit userMessage(Critical, DownloadErrorTitle,
                         QStringLiteral("The link to the GCU closed before the configuration arrived; "
                                        "nothing was loaded"));
        emit downloadFailed();
    }
}

void CommService::startSerialPortErrorTrace()
{
    m_serialPort.clearError();
    connect(&m_serialPort, &QSerialPort::errorOccurred, this, &CommService::serialPortError,
            Qt::UniqueConnection);
}

void CommService::serialPortError(QSerialPort::SerialPortError error)
{
    // A vanished USB device reports ResourceError; a closed pseudo-terminal
    // reports ReadError, again on every poll. A single read error on a device
    // that is still there is a hiccup, not a lost GCU.
    if (error != QSerialPort::ResourceError && error != QSerialPort::ReadError)
        return;
    if (!m_serialPort.isOpen())
        return;
    // The caller of sendNow() is in the middle of its own steps (a
    // connection being announced to the window): a device that is gone ends
    // the link from the event loop, as when the port writes there.
    if (m_inSendNow) {
        // (the same link only: each link starts with a ping of its own)
        QTimer::singleShot(0, this, [this, error, link = m_opening.pingNumber()] {
            if (link == m_opening.pingNumber())
                serialPortError(error);
        });
        return;
    }
    qCDebug(lcComm) << "CommService::serialPortError:" << error << m_serialPort.errorString();
    // ResourceError is also what a write gets while a busy GCU reads nothing
    // ("Resource temporarily unavailable"): a full buffer, whose rest goes
    // out as the port drains. Only a device that is gone ends the link. A
    // refused read stops the port's read notification: the check below
    // reads again, so that a device on its way out reports once more.
    if (error == QSerialPort::ResourceError && (m_openPath.isEmpty() || QFileInfo::exists(m_openPath))) {
        m_serialPort.clearError();
        if (!m_deviceCheckTimer->isActive())
            m_deviceCheckTimer->start();
        return;
    }
    if (error == QSerialPort::ReadError && !m_readErrorSinceData
        && (m_openPath.isEmpty() || QFileInfo::exists(m_openPath))) {
        m_readErrorSinceData = true;
        m_serialPort.clearError();
        return;
    }
    lostConnection();
}

void CommService::checkDevice()
{
    if (!m_serialPort.isOpen())
        return;
    if (!m_openPath.isEmpty() && !QFileInfo::exists(m_openPath)) {
        lostConnection();
        return;
    }
    rxThread();
}

void CommService::lostConnection()
{
    disconnect(&m_serialPort, &QSerialPort::errorOccurred, this, &CommService::serialPortError);
    const bool downloadDropped = closePort(LinkLostReason);
    if (parent())
        QCoreApplication::postEvent(parent(), new QEvent(CustomEvent::type(CustomEvent::LinkClosed)));
    StateTracker::instance().setGcuConnected(false);
    m_linkState = 0;
    // Before the box: what waited for the GCU ends now, under the box, not
    // seconds later on a time-out that blames something else.
    emit linkEnded(LinkLostReason);
    linkClosed(downloadDropped);
    emit userMessage(Warning, QStringLiteral("Connection lost"), QStringLiteral("Lost connection to GCU"));
}

void CommService::firmwareIdTimeout()
{
    if (m_linkState != 1)
        return;
    // The GCU's time runs from when it could have the request. The port
    // writes only from the event loop: a suite held up just after opening
    // (rebuilding its windows after a download, on a busy machine) writes
    // the request late, and may come to this time-out before the answer.
    // Read once: read again, a busy machine can have let the time pass in
    // between, and a timer given a negative time never fires (the Connect
    // would wait for good).
    const qint64 sentAgo = m_firmwareIdSent.isValid() ? m_firmwareIdSent.elapsed() : -1;
    if (sentAgo >= 0 && sentAgo < m_firmwareIdTimeoutMs) {
        qCDebug(lcComm) << "CommService: the firmware id request went out" << sentAgo << "ms ago; the GCU gets its time";
        m_firmwareIdTimer->start(int(m_firmwareIdTimeoutMs - sentAgo));
        return;
    }
    // Not written out at all: once more, so that a port that takes nothing
    // still ends the attempt.
    if (!m_firmwareIdSent.isValid() && !m_firmwareIdRetried) {
        qCDebug(lcComm) << "CommService: the firmware id request is not written out yet; waiting once more";
        m_firmwareIdRetried = true;
        m_firmwareIdTimer->start(m_firmwareIdTimeoutMs);
        return;
    }
    // The opening bounds its own wait, and says why it failed.
    if (m_opening.awaitingPong()) {
        m_firmwareIdTimer->start(m_firmwareIdTimeoutMs);
        return;
    }
    qCDebug(lcComm) << "CommService: no firmware id from the GCU within" << m_firmwareIdTimeoutMs << "ms";
    const QString port = m_openPath;
    disconnectFromGcu();
    emit userMessage(Critical, ConnectTitle, ConnectFailedText,
                     QStringLiteral("%1: the GCU did not answer within %2 ms.")
                         .arg(shownName(port), QString::number(m_firmwareIdTimeoutMs)));
}

bool CommService::catchUpWithGcu(const Response &r)
{
    if (m_opening.take(r) == LinkOpening::Pong) {
        qCDebug(lcComm) << "CommService: the GCU answered one of the link's" << m_opening.pingsWritten()
                        << "pings; its answers are this link's";
        return true;
    }
    // Counted, and said once.
    m_life.noteDropped();
    // The GCU is there and catching up: the firmware id waits behind these
    // answers, and its time runs from the pong (the opening bounds the wait
    // for it).
    if (m_linkState == 1 && m_firmwareIdTimer->isActive()) {
        if (m_firmwareIdSent.isValid())
            m_firmwareIdSent.restart();
        m_firmwareIdTimer->start(m_firmwareIdTimeoutMs);
    }
    return false;
}

void CommService::handleFirmwareId(const FirmwareId &id)
{
    if (m_linkState != 1) {
        qCDebug(lcComm) << "CommService: firmware id while not waiting for one, ignored";
        return;
    }
    m_firmwareIdTimer->stop();
    QString name;
    bool found = false;
    for (auto it = FirmwareVersionDictionary::versionMap.cbegin();
         it != FirmwareVersionDictionary::versionMap.cend(); ++it) {
        if (quint32(it.value().majorVersion) == id.major_version()
            && quint32(it.value().minorVersion) == id.minor_version()) {
            name = it.key();
            found = true;
            break;
        }
    }
    if (!found) {
        qCDebug(lcComm) << "CommService: firmware" << id.major_version() << id.minor_version() << "not accepted";
        disconnectFromGcu();
        // After the disconnect, which clears the box: the version that was refused.
        // Read the way the accepted versions are numbered: major.minor byte, build byte, -patch byte.
        const quint32 major = id.major_version();
        const quint32 minor = id.minor_version();
        QString refused = QStringLiteral("%1.%2.%3").arg(major >> 8).arg(major & 0xff).arg(minor >> 8);
        if (minor & 0xff)
            refused += QStringLiteral("-%1").arg(minor & 0xff);
        emit statusTextChanged(StatusFirmware, QStringLiteral("FW: %1 (refused)").arg(refused));
        emit userMessage(Critical, QStringLiteral("Wrong firmware"),
                         QStringLiteral("Wrong firmware version!\n\nPlease download latest suite"),
                         QStringLiteral("Firmware found on the GCU: %1").arg(refused));
        return;
    }
    emit statusTextChanged(StatusFirmware, QStringLiteral("FW: %1").arg(name));
    m_linkState = 2;
    StateTracker::instance().setGcuConnected(true);
}

// ------------------------------------------------------------------- sending

bool CommService::requestsWrittenOut() const
{
    return !m_serialPort.isOpen() || m_bytesWrittenOut >= m_bytesQueued;
}

void CommService::prependLength(std::string *bytes)
{
    const quint32 n = quint32(bytes->size());
    const char header[4] = {char(n & 0xff), char((n >> 8) & 0xff), char((n >> 16) & 0xff),
                            char((n >> 24) & 0xff)};
    bytes->insert(0, header, 4);
}

int CommService::commandSend(const Command &command)
{
    int bytes = 0;
    writeRequest(command, &bytes);
    return bytes;
}

quint64 CommService::writeRequest(const Command &command, int *frameBytes)
{
    std::string bytes;
    command.SerializeToString(&bytes);
    prependLength(&bytes);
    if (frameBytes)
        *frameBytes = int(bytes.size());
    if (m_serialPort.isOpen()) {
        const QByteArray frame(bytes.data(), int(bytes.size()));
        const qint64 queued = m_serialPort.write(frame);
        if (queued == frame.size())
            m_port.written(frame);
        m_bytesQueued += qMax<qint64>(0, queued);
    } else
        qCDebug(lcComm) << "CommService::commandSend: no port open, request of kind" << command.req_case() << "lost";
    // Filed all the same: a lost request is never answered, and the next
    // link starts with none filed.
    quint64 forgotten = 0;
    const quint64 id = m_requests.written(command, &forgotten);
    if (forgotten && !m_ledgerFullSaid) {
        m_ledgerFullSaid = true;
        qCWarning(lcComm) << "CommService:" << LinkRequests::MaxWaiting
                          << "requests wait for the GCU's answer, the most the link keeps: from now on the oldest "
                             "is forgotten at each new one (its answer, if it comes, goes to no one)";
    }
    return id;
}

quint64 CommService::askFirmwareId()
{
    Command c = newCommand();
    c.mutable_getfirmwareid();
    return writeRequest(c);
}

quint64 CommService::writeSegment(int segment, const std::string &data)
{
    Command c = newCommand();
    auto *w = c.mutable_writeconfiguration();
    w->set_segment(uint32_t(segment));
    w->set_data(data);
    qCDebug(lcComm) << "<<< Request: WriteConfiguration[" << segment << "], bytes to be written:"
             << int(data.size()) - 4;
    return writeRequest(c);
}

quint64 CommService::readSegment(int segment)
{
    Command c = newCommand();
    c.mutable_readconfiguration()->set_segment(uint32_t(segment));
    return writeRequest(c);
}

quint64 CommService::clearSegment(int segment)
{
    Command c = newCommand();
    c.mutable_eraseconfiguration()->set_segment(uint32_t(segment));
    return writeRequest(c);
}

bool CommService::downloadConfiguration()
{
    if (m_procedureActive) {
        qCDebug(lcComm) << "CommService::downloadConfiguration: refused while a configuration upload runs";
        return false;
    }
    m_downloadRequest = readSegment(SEGMENT_USER);
    m_downloadPending = true;
    m_downloadTimer->start();
    return true;
}

bool CommService::checkUserSegment()
{
    if (m_procedureActive || !m_serialPort.isOpen())
        return false;
    m_checkRequest = readSegment(SEGMENT_USER);
    m_checkPending = true;
    m_checkTimer->start();
    return true;
}

bool CommService::readRunningMap(int tunerId)
{
    if (tunerId < 1 || !m_serialPort.isOpen())
        return false;
    Command c = newCommand();
    c.mutable_maptunergetmap()->set_mapid(uint32_t(tunerId));
    commandSend(c);
    return true;
}

void CommService::sendNow()
{
    if (!m_serialPort.isOpen())
        return;
    m_inSendNow = true;
    m_serialPort.flush();
    m_inSendNow = false;
}

void CommService::cancelUserSegmentCheck()
{
    m_checkPending = false;
    m_checkTimer->stop();
}

void CommService::checkTimeout()
{
    if (!m_checkPending)
        return;
    m_checkPending = false;
    qCDebug(lcComm) << "CommService: no answer to the read of the user segment within" << m_checkTimer->interval()
                    << "ms";
    emit userSegmentChecked(NoAnswer, QByteArray());
}

void CommService::downloadTimeout()
{
    if (!m_downloadPending)
        return;
    m_downloadPending = false;
    qCDebug(lcComm) << "CommService: no configuration from the GCU within" << m_downloadTimer->interval() << "ms";
    emit userMessage(Critical, DownloadErrorTitle,
                     QStringLiteral("No answer from GCU to the configuration download"));
    emit downloadFailed();
}

bool CommService::resetGCU()
{
    if (m_procedureActive) {
        qCDebug(lcComm) << "CommService::resetGCU: refused while a configuration upload runs";
        return false;
    }
    Command c = newCommand();
    c.mutable_reset()->set_index(1);
    commandSend(c);
    return true;
}

void CommService::sendCandumpStart()
{
    qCDebug(lcComm) << "sendCandumpStart";
    ++m_candumpStartsPending;
    Command c = newCommand();
    c.mutable_candumpstart();
    commandSend(c);
}

void CommService::sendCandumpStop()
{
    qCDebug(lcComm) << "sendCandumpStop";
    Command c = newCommand();
    c.mutable_candumpstop();
    commandSend(c);
}

// -------------------------------------------------------------------- events

bool CommService::event(QEvent *e)
{
    const int type = int(e->type());
    if (type < CustomEvent::First)
        return QObject::event(e);
    if (m_procedureActive) {
        // Requests are dropped, not queued: nothing may reach the GCU between
        // the steps of an upload.
        return true;
    }

    Command c = newCommand();
    switch (type) {
    case CustomEvent::Connect:
        connectToGcu();
        return true;
    case CustomEvent::Disconnect:
        disconnectFromGcu();
        return true;
    case CustomEvent::CandumpStart:
        sendCandumpStart();
        return true;
    case CustomEvent::CandumpStop:
        sendCandumpStop();
        return true;
    case CustomEvent::EraseAdaptations:
        clearSegment(3);
        clearSegment(4);
        return true;
    case CustomEvent::MapModifyRequest: {
        const auto *ev = static_cast<EventMapModifyRequest *>(e);
        qCDebug(lcComm) << "CommService: EventMapModified(" << ev->payload.mapid() << ev->payload.x()
                 << ev->payload.y() << ev->payload.value() << ")";
        if (ev->payload.mapid() < 1) {
            qCDebug(lcComm) << "CommService: map write without a tuner id dropped";
            return true;
        }
        c.mutable_maptunersetmapvalue()->CopyFrom(ev->payload);
        commandSend(c);
        emit mapValueSent(int(qMin<uint32_t>(ev->payload.mapid(), INT32_MAX)),
                          int(qMin<uint32_t>(ev->payload.x(), INT32_MAX)),
                          int(qMin<uint32_t>(ev->payload.y(), INT32_MAX)), ev->payload.value());
        return true;
    }
    case CustomEvent::MapTunerLastGetValueReq: {
        const auto *ev = static_cast<EventMapTunerLastGetValueReq *>(e);
        for (uint id : ev->tunerIds) {
            if (id < 1)
                continue; // a map without a tuner id cannot be asked for
            c.mutable_maptunergetlastgetvalue()->set_mapid(id);
            m_requests.setTag(writeRequest(c), m_modelNumber);
        }
        return true;
    }
    case CustomEvent::IoTunerSetInputParamReq: {
        const auto *ev = static_cast<EventIoTunerSetInputParamReq *>(e);
        qCDebug(lcComm) << "CommService: Event_IoTunerSetInputParamReq(" << ev->payload.inputid()
                 << ev->payload.paramid() << ev->payload.value() << ")";
        c.mutable_iotunersetinputparamreq()->CopyFrom(ev->payload);
        commandSend(c);
        emit inputParamSent(int(qMin<uint32_t>(ev->payload.inputid(), INT32_MAX)),
                            int(qMin<uint32_t>(ev->payload.paramid(), INT32_MAX)), ev->payload.value());
        return true;
    }
    case CustomEvent::MapTunerStart:
        c.mutable_maptunerstart();
        commandSend(c);
        return true;
    case CustomEvent::FaultCountReq:
        c.mutable_faultgetfaultcount();
        commandSend(c);
        return true;
    case CustomEvent::FaultGetFaultsReq:
        c.mutable_faultgetfaults();
        commandSend(c);
        return true;
    case CustomEvent::FaultCleanFaults:
        c.mutable_faultcleanfaults();
        commandSend(c);
        return true;
    case CustomEvent::CalibrationStartOutputs:
        c.mutable_calibrationstart()->set_calibrationmode(OutputsOnly);
        commandSend(c);
        return true;
    case CustomEvent::CalibrationStartControllers:
        c.mutable_calibrationstart()->set_calibrationmode(ControlersOnly);
        commandSend(c);
        return true;
    case CustomEvent::CalibrationStatusReq:
        c.mutable_calibrationstatus();
        commandSend(c);
        return true;
    default:
        qCDebug(lcComm) << "virtual bool CommService::event(QEvent*)" << "User event not recognized!" << type;
        return false;
    }
}

// ------------------------------------------------------------------- polling

void CommService::setMapTunerEnabled(bool enabled)
{
    if (enabled)
        m_mapTunerTimer->start();
    else
        m_mapTunerTimer->stop();
}

void CommService::mapTunerGetLastValues()
{
    if (!m_mapData)
        return;
    QVector<uint> ids;
    const QVector<uint> visible = m_mapData->getVisibleMapProtobufIds();
    for (uint id : visible)
        if (id >= 1)
            ids << id;
    if (!ids.isEmpty())
        QCoreApplication::postEvent(this, new EventMapTunerLastGetValueReq(ids));
}

void CommService::startLogger(QList<int> channels)
{
    Command c = newCommand();
    auto *start = c.mutable_loggerstart();
    start->set_frequency(100);
    for (int ch : qAsConst(channels))
        start->add_inputs(uint32_t(ch));
    start->set_mode(DataloggerStart_DataloggerMode_active);
    commandSend(c);
    qCDebug(lcComm) << "--- DataLoggerStarReq: ---";
    m_loggerChannelCount = channels.size();
    m_loggerTimer->start(37);
}

void CommService::stopLogger()
{
    m_loggerTimer->stop();
    m_loggerChannelCount = -1;
    // A closed port has no logger to stop.
    if (!m_serialPort.isOpen())
        return;
    Command c = newCommand();
    c.mutable_loggerstop();
    commandSend(c);
}

void CommService::dataLoggerGetLastValues()
{
    if (!m_logger || !m_serialPort.isOpen()) {
        m_loggerTimer->stop();
        return;
    }
    Command c = newCommand();
    c.mutable_loggergetdata();
    commandSend(c);
}

void CommService::startLiveReadValues(int mapId)
{
    if (!m_liveReadMapIds.contains(mapId))
        m_liveReadMapIds << mapId;
    m_liveReadTimer->start();
}

void CommService::stopLiveReadValues(int mapId)
{
    m_liveReadMapIds.removeOne(mapId);
    if (m_liveReadMapIds.isEmpty())
        m_liveReadTimer->stop();
}

void CommService::sendMapLiveReadValues()
{
    qCDebug(lcComm) << "send map live read values";
    if (!m_mapData)
        return;
    Command c = newCommand();
    for (int mapId : qAsConst(m_liveReadMapIds)) {
        const int tunerId = m_mapData->getProtoIdFromMapId(mapId);
        if (tunerId < 1) {
            qCDebug(lcComm) << "CommService::sendMapLiveReadValues: map" << mapId << "has no tuner id, not asked";
            continue;
        }
        c.mutable_maptunergetmap()->set_mapid(uint32_t(tunerId));
        m_requests.setTag(writeRequest(c), MapReadForModel);
    }
}

// ------------------------------------------------------------------- reading

void CommService::rxThread()
{
    receiveBytes(m_serialPort.readAll());
}

void CommService::receiveBytes(const QByteArray &bytes)
{
    m_life.read(
        m_reader, bytes,
        [this](const QByteArray &payload) {
            m_readErrorSinceData = false;
            dispatchMessage(payload);
            return m_serialPort.isOpen(); // a wrong firmware closed the link; the rest is stale
        },
        [this](quint32 length) {
            qCDebug(lcComm) << "CommService: frame length" << length << "over the maximum of" << Frame::MaxLength
                            << "bytes; the stream cannot be trusted any more";
            m_reader.reset();
            if (m_serialPort.isOpen())
                lostConnection();
        });
}

void CommService::postToGui(QEvent *event)
{
    if (m_gui)
        QCoreApplication::postEvent(m_gui, event);
    else
        delete event;
}

void CommService::dispatchMessage(const QByteArray &message)
{
    Response r;
    if (!r.ParseFromArray(message.constData(), message.size())) {
        qCDebug(lcComm) << "CommService::dispatchMessage: failed to decode response";
        return;
    }
    if (m_opening.awaitingPong()) {
        if (!catchUpWithGcu(r))
            return;
        if (r.resp_case() == Response::kPong) {
            m_requests.take(r); // one of the link's opening pings
            // A later ping opened the link: the firmware id asked behind the
            // first one may have been answered before, unread, or dropped.
            if (m_linkState == 1 && !m_requests.isWaiting(m_firmwareIdRequest))
                askFirmwareIdOfLink();
            return;
        }
    }
    // The request it answers, by the order the GCU answers in: whoever waits
    // takes only the answer to its own request, never one owed to a request
    // of the same kind asked before (by an upload or a read that gave up).
    const LinkRequests::Answer answer = m_requests.take(r);
    if (answer.request != 0)
        emit requestAnswered(answer.request, message);

    switch (r.resp_case()) {
    // Answers that start work act only as the answer to our request: a GCU
    // (or a line) that sends them unasked must not open files or windows.
    case Response::kCandumpStart:
        if (answer.request == 0) {
            qCDebug(lcComm) << "CommService: CAN dump start nobody asked for, ignored";
            break;
        }
        if (m_candumpStartsPending > 0)
            --m_candumpStartsPending;
        m_candumpOn = true;
        if (m_logger)
            m_logger->candumpStart();
        break;
    case Response::kCandumpStop:
        m_candumpOn = false;
        if (m_logger)
            m_logger->candumpStop();
        break;
    case Response::kCandump: {
        const CandumpResp &f = r.candump();
        if (m_candumpOn && m_logger)
            m_logger->candump(int(f.canid()), int(f.timestamp()), int(f.msgid()), f.isextended(), f.data());
        break;
    }
    case Response::kFirmwareId:
        // An upload asks it to know that the GCU has answered everything
        // asked before; the connection's check takes only its own.
        if (m_procedureActive)
            emit responseReceived(message);
        else if (answer.request != 0 && answer.request == m_firmwareIdRequest)
            handleFirmwareId(r.firmwareid());
        else
            qCDebug(lcComm) << "CommService: firmware id not asked by the connection's check, dropped";
        break;
    case Response::kLoggerStarted:
        qCDebug(lcComm) << ">>> Response: kLoggerStarted";
        break;
    case Response::kLoggerStopped:
        qCDebug(lcComm) << ">>> Response: kLoggerStopped";
        break;
    case Response::kLoggerData: {
        const DataloggerDataResp &d = r.loggerdata();
        if (m_loggerChannelCount >= 0 && d.data_size() != m_loggerChannelCount) {
            qCDebug(lcComm) << "CommService: logger data with" << d.data_size() << "values for"
                     << m_loggerChannelCount << "channels dropped";
            break;
        }
        if (m_logger && m_loggerChannelCount >= 0)
            m_logger->logReceived(d.timestamp(), d.seqno(), d.data());
        break;
    }
    case Response::kMapTunerStart:
        qCDebug(lcComm) << ">>> Response: kMapTunerStart, mapCount = " << r.maptunerstart().mapcount();
        // An upload or a download replaces what the GCU or the suite holds:
        // live tuning comes back with its end, not with a start answered
        // late, which would let edits be queued that the link never sends.
        if (m_procedureActive || m_downloadPending) {
            qCDebug(lcComm) << "CommService: map tuner start answered during an upload or a download; "
                               "live tuning stays as it is";
            break;
        }
        if (r.maptunerstart().mapcount() != 0)
            StateTracker::instance().setLiveTuningEnabled(true);
        break;
    case Response::kMapTunerSetMapValue:
        if (r.maptunersetmapvalue().result() != mapTunerOk)
            qCDebug(lcComm) << "-----> result not OK! MapTunerCommandResult:" << r.maptunersetmapvalue().result();
        emit mapValueAnswered(int(qMin<uint32_t>(r.maptunersetmapvalue().mapid(), INT32_MAX)),
                              int(qMin<uint32_t>(r.maptunersetmapvalue().x(), INT32_MAX)),
                              int(qMin<uint32_t>(r.maptunersetmapvalue().y(), INT32_MAX)),
                              r.maptunersetmapvalue().result() == mapTunerOk);
        // A refusal too: the map drops the write and the user is told.
        if (m_mapData && m_mapData->linkEventTarget())
            QCoreApplication::postEvent(m_mapData->linkEventTarget(),
                                        new EventMapModifyResponse(r.maptunersetmapvalue()));
        break;
    case Response::kMapTunerGetMap: {
        const MapTunerGetMapResp &m = r.maptunergetmap();
        if (qint64(m.x_size()) * m.y_size() != m.values_size()) {
            qCDebug(lcComm) << "CommService: map" << m.mapid() << "read with" << m.values_size() << "values for"
                     << m.x_size() << "x" << m.y_size() << "points dropped";
            break;
        }
        // One nobody here asked for goes to the model, as every whole map
        // did before the link asked for any itself.
        if ((answer.request == 0 || answer.tag == MapReadForModel) && m_mapData) {
            const int mapId = m_mapData->getMapIdFromProtoId(int(m.mapid()));
            m_mapData->newDataForLiveReadMap(m.x().data(), m.x_size(), m.y().data(), m.y_size(),
                                             m.values().data(), m.values_size(), mapId);
        }
        emit runningMapRead(int(qMin<uint32_t>(m.mapid(), INT32_MAX)), QVector<int>(m.x().begin(), m.x().end()),
                            QVector<int>(m.y().begin(), m.y().end()),
                            QVector<int>(m.values().begin(), m.values().end()));
        break;
    }
    case Response::kMapTunerGetLastGetValue:
        // Asked for the maps of another gearbox (or file), or never asked:
        // the point is not one of the maps shown.
        if (answer.request == 0 || answer.tag != m_modelNumber) {
            qCDebug(lcComm) << "CommService: last used point of tuner id" << r.maptunergetlastgetvalue().mapid()
                            << "not asked for the maps shown, dropped";
            break;
        }
        if (m_mapData && m_mapData->linkEventTarget())
            QCoreApplication::postEvent(m_mapData->linkEventTarget(),
                                        new EventMapTunerLastGetValueResp(r.maptunergetlastgetvalue()));
        break;
    case Response::kReadConfiguration:
        qCDebug(lcComm) << ">>> Response: kReadConfiguration";
        if (m_procedureActive)
            emit responseReceived(message);
        else
            handleReadConfiguration(answer.request, r.readconfiguration());
        break;
    case Response::kCalibrationStart:
        if (answer.request == 0) {
            qCDebug(lcComm) << "CommService: adaptation start nobody asked for, ignored";
            break;
        }
        postToGui(new QEvent(CustomEvent::type(CustomEvent::CalibrationStarted)));
        break;
    case Response::kCalibrationStatus:
        postToGui(new EventCalibrationStatusResp(r.calibrationstatus()));
        break;
    case Response::kFaultGetFaultCount:
        postToGui(new EventFaultCountResp(r.faultgetfaultcount()));
        break;
    case Response::kFaultGetFaults:
        postToGui(new EventFaultGetFaultsResp(r.faultgetfaults()));
        break;
    case Response::kIoTunerSetInputParamResp: {
        const IoTunerSetInputParamResp &p = r.iotunersetinputparamresp();
        qCDebug(lcComm) << ">>> Response: kIoTunerSetInputParamResp paramid: " << p.paramid() << "inputid: "
                 << p.inputid();
        if (p.status() != 0) {
            qCDebug(lcComm) << "-----> result not OK! IoTunerSetInputParamResp:" << p.status();
            emit inputParamRefused(int(qMin<uint32_t>(p.inputid(), INT32_MAX)),
                                   int(qMin<uint32_t>(p.paramid(), INT32_MAX)), int(p.status()));
        } else {
            // Also routed: each answer settles the change it answers.
            emit inputParamAccepted(int(qMin<uint32_t>(p.inputid(), INT32_MAX)),
                                    int(qMin<uint32_t>(p.paramid(), INT32_MAX)));
        }
        break;
    }
    default:
        emit responseReceived(message);
        break;
    }
}

void CommService::handleReadConfiguration(quint64 request, const ReadConfigurationResp &answer)
{
    // Each takes the answer to its own read: one owed to a read given up
    // (a check an upload took over, a download that waited in vain) may
    // tell of the GCU before a change.
    if (m_checkPending && request != 0 && request == m_checkRequest) {
        m_checkPending = false;
        m_checkTimer->stop();
        emit userSegmentChecked(int(answer.result()),
                                QByteArray(answer.data().data(), int(answer.data().size())));
        return;
    }
    // Only the answer to our own download request may become the user's
    // configuration: a late read-back of the template after a failed upload,
    // or anything the GCU sends unasked, must never replace the model.
    if (!m_downloadPending || request == 0 || request != m_downloadRequest) {
        qCDebug(lcComm) << "CommService: configuration read of segment" << answer.segment()
                 << "that answers no pending download, dropped";
        return;
    }
    m_downloadPending = false;
    m_downloadTimer->stop();
    if (answer.result() != ok) {
        qCDebug(lcComm) << "CommService: configuration read failed with result" << answer.result();
        emit userMessage(Critical, DownloadErrorTitle, DownloadErrorText);
        emit downloadFailed();
        return;
    }

    const std::string &data = answer.data();
    const auto *p = reinterpret_cast<const uchar *>(data.data());
    quint32 length = 0;
    for (int i = 0; i < 4 && i < int(data.size()); ++i)
        length |= quint32(p[i]) << (8 * i);
    qCDebug(lcComm) << "CommService: configuration read, length" << length << "vs" << data.size() << "bytes";
    if (length == 0) {
        // An erased or never written segment, or a header of zeros.
        emit userMessage(Warning, DownloadTitle, QStringLiteral("Configuration is empty"));
        emit downloadFailed();
        return;
    }
    ConfigData config;
    QString error;
    if (!Frame::decodeMessage(QByteArray::fromRawData(data.data(), int(data.size())), &config, &error)) {
        qCDebug(lcComm) << "CommService: downloaded configuration cannot be read:" << error;
        emit userMessage(Critical, DownloadErrorTitle, DownloadErrorText);
        emit downloadFailed();
        return;
    }
    if (parent())
        QCoreApplication::postEvent(parent(), new EventGcuReadConfigResp(answer));
}
