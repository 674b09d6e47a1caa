#include "comm/PortOpenFailure.h"

#include "comm/PortLock.h"

#include <QSerialPort>

PortOpenFailure PortOpenFailure::of(const QSerialPort &port, const QString &path)
{
    PortOpenFailure f;
    // The serial library refuses a port whose lock someone else holds with a
    // permission error "while locking the device"; the lock says who. Only
    // a window of the suite is named as one: another program, or a device
    // the user may not open, is said as what it is.
    if (port.error() == QSerialPort::PermissionError) {
        const PortLock::Holder holder = PortLock::holder(path);
        if (holder.suite) {
            f.heldByAnotherWindow = true;
            f.reason = QStringLiteral("another window of the suite holds this GCU's port (the main window's "
                                      "connection, the firmware loader or the uploader): disconnect it there, then "
                                      "connect again");
            return f;
        }
        if (holder.pid > 0) {
            f.reason = QStringLiteral("another program (%1, process %2) holds this GCU's port: close it there")
                           .arg(holder.program)
                           .arg(holder.pid);
            return f;
        }
    }
    f.reason = port.errorString();
    return f;
}
