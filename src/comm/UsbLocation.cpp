#include "comm/UsbLocation.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

QString usbLocation(const QString &portName, const QString &sysRoot)
{
    if (portName.isEmpty())
        return QString();
    // The terminal's device is the USB interface ("1-2.3:1.0", an ACM
    // unit) or a node beneath it (a USB-serial converter's "ttyUSB0"): the
    // USB device is the nearest folder above it named by a port path.
    const QString device =
        QFileInfo(QStringLiteral("%1/class/tty/%2/device").arg(sysRoot, portName)).canonicalFilePath();
    if (device.isEmpty())
        return QString();
    static const QRegularExpression portPath(QStringLiteral("^[0-9]+-[0-9]+(\\.[0-9]+)*$"));
    for (QDir dir(device); !dir.isRoot(); dir.setPath(QFileInfo(dir.path()).path())) {
        const QString name = dir.dirName();
        if (portPath.match(name).hasMatch())
            return name;
    }
    return QString();
}
