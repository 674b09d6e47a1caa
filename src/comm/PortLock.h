#pragma once

#include <QString>

#include <memory>

class QLockFile;

// The lock the serial library takes on a device while a port holds it open:
// a lock file, honoured by every program that opens the device through it,
// the suite's programs among them. Kept here so that the suite can hold a
// port past its closing (a frame being finished) and can tell who holds one.
//
// Other serial programs write the lock in formats of their own, which the
// serial library takes for stale and replaces: the process number as ten
// right-aligned digits and a newline (serial terminals), the same followed
// by the program and user on that line, or the number as a binary int (old
// tools). Every one of them is read here, so that a live program holds the
// port whoever wrote its lock.
namespace PortLock {

// The lock file of the device at `path`, where the serial library puts it;
// empty when no lock folder can take one.
QString filePath(const QString &path);

// Takes the lock as the serial library does; null when someone holds it, in
// whichever format. `finishing`: taken only to finish a frame begun by a
// link that has ended, which the lock then tells the programs that find it.
std::unique_ptr<QLockFile> take(const QString &path, bool finishing = false);

struct Holder {
    // 0: nobody alive holds the lock.
    qint64 pid = 0;
    // The holding program's file name; empty where it cannot be read.
    QString program;
    // One of the suite's programs holds it (this one included).
    bool suite = false;
    // That program of the suite holds it only to finish the last frame of a
    // link that has ended: nothing is left there to disconnect.
    bool finishing = false;
    // A lock file is there but names no running program that can be found
    // (it holds no process number, or cannot be read); pid is 0.
    bool unknown = false;
    // What stands at the lock file's path where no program can hold a lock
    // ("a named pipe (FIFO)", "a symbolic link"...): never opened, and the
    // port is not opened past it. `file` is that path.
    QString notALock;
    // The lock file's path; empty when no lock folder can take one.
    QString file;
};
// Who holds the lock on the device at `path`.
Holder holder(const QString &path);

} // namespace PortLock
