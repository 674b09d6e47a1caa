#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

class SharedFile;
class SharedFolder;

// A lock file in a folder other programs write (the serial lock folder, the
// data folder): the one way the suite takes one, for the port's lock and the
// records' lock alike. The lock is a file made new at its name (never one
// found there, never through a link) and locked (flock), as the serial
// library makes and holds its own, so that every program that honours the
// library's lock honours the suite's.
//
// A lock found at the name is some program's until nobody can hold it any
// more: it is held while any program holds it locked (flock), whatever the
// process it names, as a holder in another process namespace or one that
// forked does, and while the process it names runs the program it names.
// Only a lock that nobody holds either way, in a format whose staleness can
// be told, is cleared: that very file, locked by the suite meanwhile, never
// what stands at the name by then. Everything else is left as it stands.
namespace LockFile {

// What a lock file found at the name says of its holder, as the format of
// its kind reads it.
struct Says {
    // The process it names; 0: none.
    qint64 pid = 0;
    // The program it names (its file name), where its format names one.
    QString program;
    // Nobody holding it, it may be cleared: its format tells a lock whose
    // process has ended, it is not being made this moment, and no program
    // on another machine may hold it. False: it is left to whoever wrote it.
    bool clearable = false;
};

// A lock file found at the name, judged.
struct Found {
    Says says;
    // Some program holds it locked (flock).
    bool locked = false;
    // The process it names runs, and runs the program it names.
    bool running = false;
    // Held by a running program, one way or the other.
    bool held() const { return locked || running; }
    // Nobody holds it, and its format lets it be cleared.
    bool stale() const { return !held() && says.clearable; }
};

// How a lock of one kind is made and read.
struct Kind {
    // What the lock made holds.
    QByteArray text;
    int mode = 0644;
    // How often the lock's name may come and go under the suite (made,
    // removed, replaced by another program) while it takes the lock, before
    // it gives up: a program that keeps remaking it cannot hold the suite
    // for good.
    int changesAtMost = 20;
    // Reads what a regular file found at the name says.
    std::function<Says(SharedFile &)> read;
    // Asked for a lock found that is not stale: true waits a moment and
    // looks again (its holder may let it go, or clear it: one stale by its
    // words but held locked may be another program's that is clearing it),
    // false leaves it to its holder now. None: never waited for.
    std::function<bool(const Found &, const SharedFile &)> waitFor;
};

// A lock taken: removed, as it is let go, only while its name still holds
// this very file.
class Held
{
public:
    Held(int folder, int fd, const QByteArray &name);
    ~Held();
    Held(const Held &) = delete;
    Held &operator=(const Held &) = delete;
    // Adds `line` at the lock's end (a note for the programs that find it).
    void append(const QByteArray &line);

private:
    int m_folder;
    int m_fd;
    QByteArray m_name;
};

struct Result {
    enum Outcome {
        Taken,
        // A program holds the lock (or may: it is being made, or its format
        // cannot tell): `found` says what it says.
        HeldByAnother,
        // Something no program can hold as a lock stands at the name: `what`.
        NotALock,
        // A regular file that cannot be opened to be read: `what` says why.
        Unreadable,
        // The lock could not be made or written: `error`.
        CannotMake,
        CannotWrite,
        // A stale lock whose removal the system refused: `error`.
        CannotRemove,
        // The name came and went `changes` times meanwhile.
        KeptChanging
    };
    Outcome outcome = CannotMake;
    std::unique_ptr<Held> lock;
    Found found;
    QString what;
    int error = 0;
    int changes = 0;
    qint64 elapsedMs = 0;
    // A lock whose words said nobody held it was found held locked (flock),
    // and was gone or replaced at a later look: another program cleared it
    // meanwhile (it holds a stale lock locked while it removes it), and what
    // stands at the name since is that program's new lock.
    bool clearedMeanwhile = false;
};

// Takes the lock `name` of the folder `folder` as `kind` says.
Result take(const SharedFolder &folder, const QByteArray &name, const Kind &kind);

// Judges the regular file `file` found at a lock's name, without taking it.
Found judge(SharedFile &file, const Kind &kind);

// The process `pid` runs (a zombie has ended all but its record) and, where
// `program` is named, runs that program: a number the system handed on to
// another program after the writer ended is no holder.
bool runs(qint64 pid, const QString &program);

// The file name of the program `pid` runs, where the system shows it.
QString programFileOf(qint64 pid);

// A program file's name without the mark the system gives one replaced or
// removed while it ran.
QString unmarked(QString program);

} // namespace LockFile
