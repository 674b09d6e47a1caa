#pragma once

#include <QString>

#include <memory>

namespace LockFile {
class Held;
}

// The lock of the records of live edits in one folder: a file beside them,
// held while a program reads and replaces a record there, for milliseconds.
// Written as the suite's earlier programs wrote it through the Qt library
// (process number, program, host, each on a line, held with flock), so that
// they and this one keep out of each other's way.
//
// The folder is outside input: what stands at the lock's path is looked at
// (SharedFile) before anything opens it. A program that holds the lock is
// waited for a moment and then named; what no program can hold (a named
// pipe, a link, a folder) is said at once as what it is and left alone; a
// lock no program holds any more (its program ended, or it was left empty)
// is taken over (LockFile, which takes the port's lock too: a lock some
// running program holds locked, or whose process runs, is never taken over).
// Nothing waits seconds: a program that kept the lock through
// a whole wait is not waited for again while it keeps that lock.
class LiveEditLock
{
public:
    LiveEditLock();
    ~LiveEditLock();
    LiveEditLock(const LiveEditLock &) = delete;
    LiveEditLock &operator=(const LiveEditLock &) = delete;

    // Takes the lock file `path`; false with why in words.
    bool take(const QString &path, QString *why);

    // How long a program that holds the lock is waited for, once.
    static constexpr int HolderWaitMs = 1000;
    // How often the lock file may come and go under the suite while it is
    // taken before the suite gives up.
    static constexpr int ChangesAtMost = 20;

private:
    std::unique_ptr<LockFile::Held> m_held;
};
