#pragma once

#include "comm/Frame.h"
#include "comm/LinkLife.h"
#include "comm/PortDrains.h"
#include "comm/PortUse.h"
#include "comm/PortEnumerator.h"
#include "loader/RequestOrder.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QTimer>

#include <deque>
#include <memory>
#include <utility>
#include <string>

class QSerialPort;

// The firmware uploader's own serial transport to the GCU: opens one port,
// cuts the GCU's frames out of the byte stream (each delivered by
// commandRead, without its length prefix), writes framed commands, and after
// a reset finds the GCU's bootloader port again by its USB serial number.
// Diagnostics are trace lines on standard output. Everything runs on the
// owner's thread; no call blocks it.
class ComPort : public QObject
{
    Q_OBJECT

public:
    // `ports` lists the machine's serial ports; null: the system's (with the
    // SUITE_TEST_PORTS entries). Not owned.
    explicit ComPort(const PortEnumeratorIF *ports = nullptr, QObject *parent = nullptr);
    ~ComPort() override;

    // Opens the port for reading and writing, with the serial library's
    // default settings, and runs the link's opening (LinkOpening): its first
    // ping is written at once, and linkOpened or linkRefused tells the end.
    // The reader starts afresh on every opened port.
    bool open(const PortEntry &port);
    bool isOpen() const;
    // The frame the GCU has begun is finished first, without blocking, up
    // to DrainLimitMs (frameCut if the GCU takes too long), also when this
    // transport is deleted meanwhile; whole frames not begun are dropped
    // (PortDrains). isOpen() is false at once, and the same port cannot be
    // opened again meanwhile, by any transport of this program or another.
    // The link ends with it: `how` says how, to whatever waits on it (life()).
    void close(const QString &how = QStringLiteral("its port was closed"));
    static constexpr int DrainLimitMs = PortDrains::LimitMs;
    // Bytes written that the GCU has not taken yet (on the open port).
    qint64 bytesWaiting() const;
    // The port last opened is still finishing its last frame.
    bool isDraining() const;

    // Identity of the port given to the last open(), kept after close().
    std::string getSerialNumber() const { return m_openedPort.serialNumber.toStdString(); }
    int getVid() const { return m_openedPort.hasIds ? m_openedPort.vendorId : 0; }
    int getPid() const { return m_openedPort.hasIds ? m_openedPort.productId : 0; }
    bool openedInBootloader() const { return getPid() == GcuUsb::ProductIdBootloader; }
    PortEntry getOpenedPort() const { return m_openedPort; }
    // Text of the last port error (after a failed open).
    std::string error() const { return m_lastError.toStdString(); }

    // Writes one frame holding `data`, whole, however long the GCU takes to
    // read it; dropped with a trace line while closed or when it exceeds the
    // frame maximum. Returns the request's id in requests(), 0 when dropped.
    quint64 commandSend(const std::string &data);
    // Tells of the frames the system has begun to take since the last
    // report (requestBegun): the serial library writes more as the GCU
    // takes it, and says so only later, so whoever judges what left the
    // port asks here first.
    void takeStockOfWrites();
    // The id the next request written will have (whoever counts what leaves
    // the port knows it before requestBegun() can tell of it).
    quint64 nextRequestId() const { return m_requests.lastWritten() + 1; }
    // The requests written on the open port that wait for the GCU's answer
    // (RequestOrder). Each opening writes a ping of its own first: what the
    // GCU sends before its pong is nobody's here.
    RequestOrder &requests() { return m_requests; }
    const RequestOrder &requests() const { return m_requests; }
    // The GCU answered one of the opening's pings: what it sends from now on
    // is this link's.
    bool linkIsOpen() const { return isOpen() && m_requests.opened(); }
    // Why the link last opened was refused (linkRefused), until the next open.
    QString linkRefusal() const { return m_refusal; }
    // Why the GCU's port was last left closed because it could not be told
    // to be the GCU's own (a reconnect refused, checkFollowedPort), until
    // the next open or reconnect.
    QString gcuDoubt() const { return m_gcuDoubt; }
    // The link's life on the open port: whatever waits for its pong waits
    // on it, and hears of its end however it ends.
    LinkLife &life() { return m_life; }
    const LinkLife &life() const { return m_life; }

    // The GCU ports of a port list: USB vendor id of the GCU, application or
    // bootloader product id, in list order. An entry whose device node is
    // gone is left out.
    static QList<PortEntry> gcuPorts(const QList<PortEntry> &all);
    // The first bootloader-mode GCU port with this serial number, or an entry
    // with an empty path.
    PortEntry findBootloaderPort(const QString &serial) const;

    // The GCUs listed now (gcuPorts, listedGcus), each with the scan since
    // which it has been listed without a break. The firmware windows' port
    // scan and every look for the GCU after a restart list through here:
    // that is what tells a port that came after the GCU left its own from
    // one that was there before.
    QList<ListedGcu> listGcus() const;
    // The GCU this transport works on, named and followed by what told it
    // apart when it was chosen: set by open() from the list, or by the
    // window's choice (setGcu, after open()); kept when the GCU is opened
    // again after a restart.
    void setGcu(const ListedGcu &gcu) { m_gcu = gcu; }
    ListedGcu gcu() const { return m_gcu; }
    // The GCU in the words of the windows (ListedGcu::name).
    QString gcuName() const { return m_gcu.name(); }
    // Where the GCU is now in the mode of `productId`, judged by every port
    // of its serial number and that mode that came since it left its port
    // (gone again or not), not by the first one seen. Where both the GCU's
    // place (USB location) and a port's are known, the place decides: a port
    // plugged in elsewhere is never its port, whatever its serial number;
    // one that came there while the GCU stood at its open port is not even
    // counted among those that may be its own (one device is at one place
    // at a time), nor, where every port of its name and mode that counts
    // says where it is plugged in, is any other plugged in elsewhere,
    // whenever it came. Its port (`port`) is the one such port when it is
    // beyond doubt its own: plugged in where the GCU is, or at the path
    // where it stood in that mode (one device stands at a path at a time),
    // or, at another path, when its serial number told it apart or where it
    // stood in that mode is not known; and it has stood alone for SettleMs
    // since the first came (`settling` meanwhile). Two such ports: `doubt`
    // says why neither is taken. `seen`: the one port listed now that may
    // be its own (also while settling), and `unsure` why it is not taken
    // when it is not beyond doubt (where it is plugged in, where that tells).
    // `strict`: a port of that mode with its serial number that was there
    // before also leaves it in doubt (another GCU of the same name, which
    // nothing must reach).
    struct Whereabouts {
        ListedGcu port;
        QString doubt;
        ListedGcu seen;
        QString unsure;
        bool settling = false;
    };
    Whereabouts locate(quint16 productId, bool strict) const;
    // After the first port of its name that came, how long no other may
    // come before the GCU is taken to be at it: a namesake attached while
    // the GCU restarts shows up within it.
    static constexpr int SettleMs = 2000;
    // The GCU's name at the port last opened (its path where the serial
    // number does not tell it apart).
    QString gcuNameAtOpenedPort() const;
    // Looks at the ports again while the port opened by following a restart
    // is open: another port of the GCU's name that came in its mode since it
    // left means the one open may not be its own, unless the one open is
    // plugged in where the GCU is and the other elsewhere (where every such
    // port says where it is). The port is then closed, nothing more is
    // written to either, and gcuInDoubt says why (true).
    bool checkFollowedPort();

    // Looks for the GCU's bootloader port (locate, strict) every 200 ms,
    // without blocking, and opens it when found. reconnectFinished reports
    // the outcome; after `timeLimitMs` without the port, or at once when the
    // port cannot be told to be the GCU's, it is false.
    void startReconnect(int timeLimitMs);
    void cancelReconnect();
    bool isReconnecting() const { return m_reconnectTimer.isActive(); }

    const PortEnumeratorIF &portEnumerator() const { return *m_ports; }

signals:
    void commandRead(const std::string &data);
    // The open port failed under us (the GCU restarted or was unplugged:
    // its device vanished or its reads fail; a write buffer that is full
    // for a while is no failure); the port is closed when this is emitted.
    void portLost(const QString &reason);
    void reconnectFinished(bool ok, const QString &reason);
    // The port opened by following a restart was closed: another port of the
    // GCU's name came in its mode (checkFollowedPort); `reason` names both.
    void gcuInDoubt(const QString &reason);
    // The GCU took some of the bytes written to it since the last report
    // (bytesWaiting() is less).
    void bytesTaken();
    // The system has begun taking the frame of the request with this id
    // (requests()): its first bytes left the port, and the rest follows
    // them, at the latest from the port's drain once the link has ended.
    // Told once per request, in the order written, also from inside
    // commandSend(); a request whose frame had not begun when the port
    // closed is never told of: it was dropped unsent.
    void requestBegun(quint64 request);
    // The port was closed with a frame begun but not taken whole within
    // DrainLimitMs: the GCU holds a cut frame and misreads what follows.
    // Said by every transport whose last port it was, or by the next to open it.
    void frameCut(const QString &path, qint64 bytesLeft);
    // A request was written (its id in requests(), its serialized Command).
    void requestWritten(quint64 request, const std::string &payload);
    // More requests wait than requests() keep: the one with this id is no
    // longer waited for (it counts as unanswered).
    void requestForgotten(quint64 request);
    // The opening's pong came (from the event loop, after the frame that
    // brought it was handled).
    void linkOpened();
    // The port was closed because its link cannot go on: the GCU answered
    // none of the opening's pings within its bound, or its bytes stopped
    // being frames. `sentence` says which, after the port's path; the link
    // had opened when life().lastEndedOpen().
    void linkRefused(const QString &sentence);

private slots:
    void dataAvaliable();

private:
    void onError();
    // Why the open port failed, as it stands now.
    QString lostReason() const;
    void reconnectTick();
    void closePort(const QString &how);
    void refuseLink(const QString &sentence);
    // The port holds `waiting` of the bytes handed to it: the frames the
    // system has begun since are told of (requestBegun).
    void noteTaken(qint64 waiting);

    std::unique_ptr<SystemPortEnumerator> m_systemPorts;
    const PortEnumeratorIF *m_ports;
    QSerialPort *m_serialPort = nullptr;
    PortEntry m_openedPort;
    ListedGcu m_gcu;
    // open() is the GCU's own reopening after a restart: it keeps m_gcu.
    bool m_following = false;
    // The scans of the GCU list: the scan since which each port is listed,
    // and the last scan that listed the port last opened.
    mutable quint64 m_scan = 0;
    mutable QHash<QString, quint64> m_listedSince;
    mutable quint64 m_openedSeen = 0;
    // The evidence of the GCU's whereabouts since it left its port (or was
    // opened afresh) at scan m_since: by mode, the ports of its serial
    // number that came since, in order; and where it stood in each mode (the
    // ports opened).
    struct Arrival {
        QString path;
        QString location;
        qint64 ms = 0; // of m_evidenceClock, at the scan that first listed it
        // The GCU stood at its open port, listed in that same scan.
        bool gcuThere = false;
    };
    mutable quint64 m_since = 0;
    mutable QHash<quint16, QList<Arrival>> m_arrivals;
    QElapsedTimer m_evidenceClock;
    QHash<quint16, QString> m_ownPaths;
    // The open port was found by following a restart.
    bool m_openedFollowing = false;
    QString m_lastError;
    QString m_refusal;
    QString m_gcuDoubt;
    Frame::Reader m_reader;
    // Bytes handed to the open port, and where each request's frame starts
    // among them, for the requests whose frame the system has not begun.
    qint64 m_bytesHanded = 0;
    std::deque<std::pair<quint64, qint64>> m_notBegun;
    RequestOrder m_requests;
    // After m_requests, whose opening it runs: it goes first.
    LinkLife m_life;
    PortUse m_port;
    QTimer m_pollTimer;
    // The serial library stops writing after a refused write until asked
    // again: asked again shortly, while bytes wait.
    QTimer m_flushTimer;
    QTimer m_reconnectTimer;
    QElapsedTimer m_reconnectClock;
    int m_reconnectLimitMs = 0;
};

// Trace lines of the uploader classes, on standard output.
void loaderTrace(const std::string &line);
