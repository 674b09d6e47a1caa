#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>

// One serial port as the link sees it when it looks for the GCU.
struct PortEntry {
    QString portName;     // shown to the user when several GCUs are present
    QString path;         // what the port is opened by
    bool hasIds = false;  // USB vendor and product ids are known
    quint16 vendorId = 0;
    quint16 productId = 0;
    QString serialNumber; // USB serial number; the GCU's serial number
    // Where it is plugged in (usbLocation): what tells apart GCUs whose
    // serial numbers do not, across their restarts. Empty: not known.
    QString location;
};

// Both ports are plugged in at one known place.
inline bool samePlugging(const PortEntry &a, const PortEntry &b)
{
    return !a.location.isEmpty() && a.location == b.location;
}

// Lists the serial ports of the machine. The link filters and chooses among
// them; the list itself comes from here so that a port without USB ids (a
// pseudo-terminal standing in for the GCU) can be offered through the same road.
class PortEnumeratorIF
{
public:
    virtual ~PortEnumeratorIF() = default;
    virtual QList<PortEntry> availablePorts() const = 0;
    // Takes what a later call needs while nobody waits for it, where that
    // is slow and can be kept; by default there is nothing to take.
    virtual void listAhead() const {}
};

// The system's ports (QSerialPortInfo), followed by the entries of the
// environment variable SUITE_TEST_PORTS: "path,vid,pid,serial" with vid and
// pid in hexadecimal, optionally followed by ",location" (where the port is
// plugged in; without it, not known), entries separated by ";". When the
// variable is unset nothing is added.
//
// Listing the system's ports walks every terminal device and costs more than
// a whole connection, so the list is kept while the device folders stay as
// they were: a device that comes or goes (a GCU plugged in, pulled or
// swapped for another) adds or removes its node in /dev, and the device
// manager makes the links naming its identity beneath it. A list taken while
// the folders had just changed is not kept (the device manager may not have
// told everything yet), nor is any without a /dev to look at. The test
// entries are read at every call.
class SystemPortEnumerator : public PortEnumeratorIF
{
public:
    static constexpr const char *TestPortsVariable = "SUITE_TEST_PORTS";
    // How long the folders must have been still for a list to be kept.
    static constexpr qint64 SettleMs = 2000;

    SystemPortEnumerator();
    // Watching `folders` (the first must exist for anything to be kept) and
    // listing with `list`.
    SystemPortEnumerator(QStringList folders, std::function<QList<PortEntry>()> list);

    QList<PortEntry> availablePorts() const override;
    // The system's list, kept by the rules above.
    void listAhead() const override;

    // Parses the variable's text; malformed entries are skipped and named in `errors`.
    static QList<PortEntry> parseTestPorts(const QString &text, QStringList *errors = nullptr);

private:
    QList<PortEntry> systemPorts() const;
    // The folders' identity and times; empty when the first is missing.
    QByteArray foldersState(qint64 *lastChangeMs) const;

    QStringList m_folders;
    std::function<QList<PortEntry>()> m_list;
    mutable QByteArray m_keptState; // empty: nothing kept
    mutable QList<PortEntry> m_kept;
};

// A GCU as the port scan hands it over: its port (path, name, USB ids,
// serial number) and what tells it apart from the other GCUs listed with it.
// Its serial number names it where no other GCU listed has it; where it does
// not (the same serial number twice, or none), its port does.
struct ListedGcu : PortEntry {
    ListedGcu() = default;
    explicit ListedGcu(const PortEntry &port, bool tellsApart = false, quint64 since = 0)
        : PortEntry(port), serialTellsApart(tellsApart), listedSince(since)
    {
    }
    bool serialTellsApart = false;
    // The scan since which it has been listed without a break (0: not known).
    quint64 listedSince = 0;

    bool isListed() const { return !path.isEmpty(); }
    bool inBootloader() const;
    // The GCU in the words of the windows: "SIM0001"; "SIM0001 on <path>"
    // or "(no serial number) on <path>" where the serial number does not
    // tell it apart.
    QString name() const;
    // The same port (path, USB identity and where it is plugged in): a GCU
    // that restarts into its bootloader or back shows up as another.
    bool samePort(const PortEntry &other) const;
};

// The GCUs among `gcuPorts`, in their order, each told whether its serial
// number tells it apart from every other one.
QList<ListedGcu> listedGcus(const QList<PortEntry> &gcuPorts);

// The two parts of a GCU's item in the question "Select GCU" ("%1: %2"):
// its port name, and its USB serial number ("(no serial number)" for none).
QString gcuChooserPort(const PortEntry &port);
QString gcuChooserSerial(const PortEntry &port);
QString gcuChooserItem(const PortEntry &port);

namespace GcuUsb {
constexpr quint16 VendorId = 0x04D8;
constexpr quint16 ProductIdApplication = 0xEEF0;
constexpr quint16 ProductIdBootloader = 0xEEEF;
} // namespace GcuUsb
