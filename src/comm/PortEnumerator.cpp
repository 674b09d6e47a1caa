/*
 * Builds the list of serial ports from which a GCU is chosen, and the words that name a GCU to the
 * user. availablePorts() gets the system's ports from systemPorts(), which lists them again when
 * the state of the watched folders differs from the kept one, and then appends the ports parsed
 * from the environment variable. listedGcus() compares the serial numbers of a whole list, and
 * name() relies on that result. The kept list and its state are changed inside const methods, so
 * calls on one enumerator must not overlap.
 */
#include "comm/PortEnumerator.h"

#include "comm/UsbLocation.h"
#include "base/ShownText.h"
#include "base/LogCategories.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QHash>
#include <QSerialPortInfo>

#include <sys/stat.h>

namespace {

QList<PortEntry> listSystemPorts()
{
    QList<PortEntry> ports;
    const auto infos = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &info : infos) {
        PortEntry e;
        e.portName = info.portName();
        e.path = info.systemLocation();
        // Both ids have to be known: with just one, the port counts as having none.
        e.hasIds = info.hasVendorIdentifier() && info.hasProductIdentifier();
        e.vendorId = info.vendorIdentifier();
        e.productId = info.productIdentifier();
        e.serialNumber = info.serialNumber();
        e.location = usbLocation(info.portName());
        ports << e;
    }
    return ports;
}

} // namespace

// A folder's times change with its own entries, not with those of a folder beneath it, so a link
// added in by-id shows only when that folder is watched itself.
SystemPortEnumerator::SystemPortEnumerator()
    : SystemPortEnumerator({QStringLiteral("/dev"), QStringLiteral("/dev/serial"), QStringLiteral("/dev/serial/by-id")},
                           listSystemPorts)
{
}

SystemPortEnumerator::SystemPortEnumerator(QStringList folders, std::function<QList<PortEntry>()> list)
    : m_folders(std::move(folders)), m_list(std::move(list))
{
}

// Two equal results mean that no watched folder was seen to change in between. `lastChangeMs` gets
// the latest modification time among the folders, in milliseconds since the epoch.
QByteArray SystemPortEnumerator::foldersState(qint64 *lastChangeMs) const
{
    QByteArray state;
    *lastChangeMs = 0;
    for (int k = 0; k < m_folders.size(); ++k) {
        struct stat st = {};
        if (::stat(QFile::encodeName(m_folders.at(k)).constData(), &st) != 0) {
            if (k == 0)
                return QByteArray();
            // A later folder may be missing, as when no serial device is present. The marker makes
            // its coming or going alter the state.
            state += "-;";
            continue;
        }
        // 12 s and 345678901 ns become 12345 ms.
        const qint64 changed = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
        *lastChangeMs = qMax(*lastChangeMs, changed);
        // A folder made anew (the last serial device gone, then one back)
        // has another inode.
        const qlonglong fields[] = {qlonglong(st.st_dev),          qlonglong(st.st_ino),
                                    qlonglong(st.st_mtim.tv_sec),  qlonglong(st.st_mtim.tv_nsec),
                                    qlonglong(st.st_ctim.tv_sec),  qlonglong(st.st_ctim.tv_nsec)};
        // The separator keeps neighbouring numbers apart: 1 and 23 give "1:23:", 12 and 3 give
        // "12:3:".
        for (qlonglong field : fields)
            state += QByteArray::number(field) + ':';
        state += ';';
    }
    return state;
}

QList<PortEntry> SystemPortEnumerator::systemPorts() const
{
    qint64 lastChange = 0;
    const QByteArray state = foldersState(&lastChange);
    // An empty state never counts as a match, so clearing the kept state is enough to force a new
    // listing.
    if (!state.isEmpty() && state == m_keptState)
        return m_kept;
    // The folders are looked at before the list is taken: a device coming
    // meanwhile changes them again, and the next call lists anew.
    m_kept = m_list();
    // A folder changed 1500 ms ago leaves the list unkept, one changed 2000 ms ago lets it be
    // kept. A change time ahead of the clock gives a negative age, which also counts as unsettled.
    const bool settled = QDateTime::currentMSecsSinceEpoch() - lastChange >= SettleMs;
    m_keptState = settled ? state : QByteArray();
    return m_kept;
}

void SystemPortEnumerator::listAhead() const
{
    systemPorts();
}

QList<PortEntry> SystemPortEnumerator::availablePorts() const
{
    // A list of its own: the test entries appended below do not get into the kept one.
    QList<PortEntry> ports = systemPorts();
    if (qEnvironmentVariableIsSet(TestPortsVariable)) {
        QStringList errors;
        ports << parseTestPorts(qEnvironmentVariable(TestPortsVariable), &errors);
        for (const QString &error : qAsConst(errors))
            qCDebug(lcComm) << "SystemPortEnumerator:" << TestPortsVariable << error;
    }
    return ports;
}

QList<PortEntry> SystemPortEnumerator::parseTestPorts(const QString &text, QStringList *errors)
{
    QList<PortEntry> ports;
    const QStringList entries = text.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString &raw : entries) {
        const QString entry = raw.trimmed();
        if (entry.isEmpty())
            continue;
        const QStringList parts = entry.split(QLatin1Char(','));
        bool vidOk = false;
        bool pidOk = false;
        // value() gives an empty string for a part that is not there, which fails to convert, so
        // short entries reach the check below without reading past the list.
        const uint vid = parts.value(1).trimmed().toUInt(&vidOk, 16);
        const uint pid = parts.value(2).trimmed().toUInt(&pidOk, 16);
        // The range is checked on the wide number, as the cast to 16 bits would turn 12345
        // (hexadecimal) into 2345. An empty serial number is accepted, but its comma must be
        // there: "path,04D8,EEF0," has four parts.
        if ((parts.size() != 4 && parts.size() != 5) || parts.at(0).trimmed().isEmpty() || !vidOk || !pidOk
            || vid > 0xFFFF || pid > 0xFFFF) {
            if (errors)
                *errors << QStringLiteral("ignored malformed entry \"%1\"").arg(entry);
            continue;
        }
        PortEntry e;
        e.path = parts.at(0).trimmed();
        e.portName = e.path;
        e.hasIds = true;
        e.vendorId = quint16(vid);
        e.productId = quint16(pid);
        e.serialNumber = parts.at(3).trimmed();
        e.location = parts.value(4).trimmed();
        ports << e;
    }
    return ports;
}

namespace {

const QString NoSerial = QStringLiteral("(no serial number)");

} // namespace

bool ListedGcu::inBootloader() const
{
    return hasIds && productId == GcuUsb::ProductIdBootloader;
}

QString ListedGcu::name() const
{
    // Shown so that it cannot read as another GCU's (shownName).
    if (serialTellsApart)
        return shownName(serialNumber);
    // One argument list: a "%" in a serial number or a path is text.
    return QStringLiteral("%1 on %2").arg(serialNumber.isEmpty() ? NoSerial : shownName(serialNumber),
                                          shownName(path));
}

// The port name, serialTellsApart and listedSince are left out: the last two depend on the scan
// and on the other GCUs, and may change while the port stays the same.
bool ListedGcu::samePort(const PortEntry &other) const
{
    return path == other.path && serialNumber == other.serialNumber && hasIds == other.hasIds
           && vendorId == other.vendorId && productId == other.productId && location == other.location;
}

// Counting needs a pass of its own, since a duplicate may come later in the list. Serial numbers
// A, B, A and an empty one give false, true, false, false.
QList<ListedGcu> listedGcus(const QList<PortEntry> &gcuPorts)
{
    QHash<QString, int> serials;
    for (const PortEntry &p : gcuPorts)
        ++serials[p.serialNumber];
    QList<ListedGcu> gcus;
    for (const PortEntry &p : gcuPorts)
        gcus << ListedGcu(p, !p.serialNumber.isEmpty() && serials.value(p.serialNumber) == 1);
    return gcus;
}

QString gcuChooserPort(const PortEntry &port)
{
    return shownName(port.portName.isEmpty() ? port.path : port.portName);
}

QString gcuChooserSerial(const PortEntry &port)
{
    return port.serialNumber.isEmpty() ? NoSerial : shownName(port.serialNumber);
}

// Both texts go in with one arg() call, so a "%2" inside a port name is not replaced by the serial
// number.
QString gcuChooserItem(const PortEntry &port)
{
    return QStringLiteral("%1: %2").arg(gcuChooserPort(port), gcuChooserSerial(port));
}
