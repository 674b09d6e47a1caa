#include "comm/PortEnumerator.h"
#include "app/LogCategories.h"

#include <QDebug>
#include <QSerialPortInfo>

QList<PortEntry> SystemPortEnumerator::availablePorts() const
{
    QList<PortEntry> ports;
    const auto infos = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &info : infos) {
        PortEntry e;
        e.portName = info.portName();
        e.path = info.systemLocation();
        e.hasIds = info.hasVendorIdentifier() && info.hasProductIdentifier();
        e.vendorId = info.vendorIdentifier();
        e.productId = info.productIdentifier();
        e.serialNumber = info.serialNumber();
        ports << e;
    }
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
        const uint vid = parts.value(1).trimmed().toUInt(&vidOk, 16);
        const uint pid = parts.value(2).trimmed().toUInt(&pidOk, 16);
        if (parts.size() != 4 || parts.at(0).trimmed().isEmpty() || !vidOk || !pidOk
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
        ports << e;
    }
    return ports;
}
