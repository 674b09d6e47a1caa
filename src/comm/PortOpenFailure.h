#pragma once

#include <QString>

class QSerialPort;
namespace PortLock {
struct Holder;
}

// Why the GCU's port did not open, in the user's words: the one wording of
// every window that opens it (the main window's Connect, the firmware
// loader, the offline uploader), so that each says the same for one cause.
struct PortOpenFailure {
    // The cause: the serial library's words, or who holds the port.
    QString reason;
    // Another window of the suite holds the port: trying again cannot help
    // until it lets the port go.
    bool heldByAnotherWindow = false;

    // `port` failed to open the device at `path`.
    static PortOpenFailure of(const QSerialPort &port, const QString &path);
    // The port's lock could not be taken: `holder` says who holds it or why.
    static PortOpenFailure ofLock(const PortLock::Holder &holder);
    // Why the port's lock keeps the suite off the device at `path` before it
    // is opened, where the serial library would not: another program's
    // lock in a format of its own (which the library would replace as
    // stale), a lock file that names no program, or a lock path that no
    // program can hold (a named pipe, a link), which the library would
    // follow or block on. Empty when the port
    // can be tried.
    static QString heldByLock(const QString &path);
    // The sentence a window says or logs for it.
    QString text() const { return sentence(reason); }
    static QString sentence(const QString &reason) { return QStringLiteral("Failed to connect: %1").arg(reason); }

private:
    static QString anotherProgram(const PortLock::Holder &holder);
    static QString noProgram(const QString &lockFile);
    static QString beingTaken(const QString &lockFile);
    static QString justTaken(const PortLock::Holder &holder);
    // "another program", and which one where the lock names a running one.
    static QString named(const PortLock::Holder &holder);
    static QString notALock(const PortLock::Holder &holder);
};
