#include "comm/PortOpenFailure.h"

#include <QFile>
#include <QSerialPort>

#include <unistd.h>

PortOpenFailure PortOpenFailure::of(const QSerialPort &port, const QString &path)
{
    PortOpenFailure f;
    // The serial library refuses a port whose lock someone else holds with a
    // permission error "while locking the device", though the device itself
    // is open to us: on the machine of a suite user that holder is another
    // window of the suite.
    if (port.error() == QSerialPort::PermissionError && ::access(QFile::encodeName(path).constData(), R_OK | W_OK) == 0) {
        f.heldByAnotherWindow = true;
        f.reason = QStringLiteral("another window of the suite holds this GCU's port (the main window's connection, "
                                  "the firmware loader or the uploader): disconnect it there, then connect again");
        return f;
    }
    f.reason = port.errorString();
    return f;
}
