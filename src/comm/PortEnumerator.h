#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// One serial port as the link sees it when it looks for the GCU.
struct PortEntry {
    QString portName;     // shown to the user when several GCUs are present
    QString path;         // what the port is opened by
    bool hasIds = false;  // USB vendor and product ids are known
    quint16 vendorId = 0;
    quint16 productId = 0;
    QString serialNumber; // USB serial number; the GCU's serial number
};

// Lists the serial ports of the machine. The link filters and chooses among
// them; the list itself comes from here so that a port without USB ids (a
// pseudo-terminal standing in for the GCU) can be offered through the same road.
class PortEnumeratorIF
{
public:
    virtual ~PortEnumeratorIF() = default;
    virtual QList<PortEntry> availablePorts() const = 0;
};

// The system's ports (QSerialPortInfo), followed by the entries of the
// environment variable SUITE_TEST_PORTS: "path,vid,pid,serial" with vid and
// pid in hexadecimal, entries separated by ";". When the variable is unset
// nothing is added.
class SystemPortEnumerator : public PortEnumeratorIF
{
public:
    static constexpr const char *TestPortsVariable = "SUITE_TEST_PORTS";

    QList<PortEntry> availablePorts() const override;

    // Parses the variable's text; malformed entries are skipped and named in `errors`.
    static QList<PortEntry> parseTestPorts(const QString &text, QStringList *errors = nullptr);
};

namespace GcuUsb {
constexpr quint16 VendorId = 0x04D8;
constexpr quint16 ProductIdApplication = 0xEEF0;
constexpr quint16 ProductIdBootloader = 0xEEEF;
} // namespace GcuUsb
