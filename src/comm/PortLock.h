#pragma once

#include <QString>

#include <memory>

class QLockFile;

// The lock the serial library takes on a device while a port holds it open:
// a lock file, honoured by every program that opens the device through it,
// the suite's programs among them. Kept here so that the suite can hold a
// port past its closing (a frame being finished) and can tell who holds one.
namespace PortLock {

// The lock file of the device at `path`, where the serial library puts it;
// empty when no lock folder can take one.
QString filePath(const QString &path);

// Takes the lock as the serial library does; null when someone holds it.
std::unique_ptr<QLockFile> take(const QString &path);

struct Holder {
    // 0: nobody alive holds the lock.
    qint64 pid = 0;
    // The holding program's file name.
    QString program;
    // One of the suite's programs holds it (this one included).
    bool suite = false;
};
// Who holds the lock on the device at `path`.
Holder holder(const QString &path);

} // namespace PortLock
