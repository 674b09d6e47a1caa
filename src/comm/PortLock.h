#pragma once

#include <QString>

#include <memory>

namespace LockFile {
class Held;
}

// The lock of a serial device: a lock file in the system's lock folder,
// honoured by every program that opens the device through the serial
// library, the suite's programs among them. The suite takes it itself, in
// the library's format, so that nothing the folder's other users put at its
// path is ever opened by a library on the suite's behalf, so that it can
// hold a port past its closing (a frame being finished), and so that it can
// tell who holds one.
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

struct Holder;

// The port's lock, held: a file of the serial library's format, made anew
// (never one found there opened for writing) and locked (flock) as the
// library locks its own, so every program that honours the library's lock
// honours it (LockFile, which takes the records' lock too). Let go (removed,
// when the lock's path still names it) as it is destroyed.
class Lock
{
public:
    explicit Lock(std::unique_ptr<LockFile::Held> held);
    ~Lock();
    Lock(const Lock &) = delete;
    Lock &operator=(const Lock &) = delete;
    // Held only to finish a frame begun by a link that has ended, which the
    // lock then tells the programs that find it.
    void finishing();

private:
    std::unique_ptr<LockFile::Held> m_held;
};

// Takes the lock on the device at `path` by itself, as the serial library
// would: a lock that nobody holds any more (its process has ended and no
// program holds the file locked) is removed where its format lets that be
// told, and so is one that no program holds locked and that was left empty
// past the moment its maker writes it in (the very file that was read, not
// whatever stands at its path by then), any other is left as it is: a lock some running program holds
// locked is that program's, whatever process it names. Looked at and opened once, through one handle: nothing that another
// program puts at the lock's path (a named pipe, a link, a file with no end)
// is opened again. Null when it cannot be taken, with who holds it or why in
// `refused`; also null, with an empty `refused->failure` and no holder, where
// no lock folder can take one.
std::unique_ptr<Lock> take(const QString &path, Holder *refused);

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
    // A running program holds the lock file locked (flock), though not the
    // process it names (`writtenPid`, 0: none), which has ended, or runs
    // another program now (`writtenRuns`): a holder in another process
    // namespace, or one that forked. pid is 0.
    bool locked = false;
    qint64 writtenPid = 0;
    bool writtenRuns = false;
    // Made a moment ago and still empty: another program is just taking the port.
    bool beingMade = false;
    // A lock no program held any more was found held locked and then
    // cleared by another program while the suite looked, and the lock at the
    // path since is that program's: it has just taken the port (the suite
    // lost that race to clear it).
    bool justTaken = false;
    // What stands at the lock file's path where no program can hold a lock
    // ("a named pipe (FIFO)", "a symbolic link"...): never opened, and the
    // port is not opened past it. `file` is that path.
    QString notALock;
    // The lock file's path; empty when no lock folder can take one.
    QString file;
    // Nobody alive holds it and its format says so, as the serial library
    // reads it (or it is older than the library keeps any lock), or it was
    // left empty past the moment its maker writes it in: it is cleared.
    bool stale = false;
    // Something stands at the lock's path.
    bool there = false;
    // Why the lock could not be taken though nobody holds it, in words.
    QString failure;
};
// Who holds the lock on the device at `path`.
Holder holder(const QString &path);

} // namespace PortLock
