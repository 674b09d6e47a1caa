#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVector>

class GearboxDescriptor;
class QTcpServer;

// Helpers shared by the entries.
namespace FuzzSupport {

// A file of these bytes in this process's scratch folder, for readers that
// only take a path. The same name is overwritten by the next input.
QString scratchFile(const QString &name, const QByteArray &bytes);
QString scratchFolder();
// The home folder the entries run with (inside the scratch folder), where the
// readers' logs and data files land.
QString scratchHome();

// Inputs made of several parts: each part is a one-byte length (0 means the
// whole rest) and that many bytes; joinParts() writes that layout. Lets the fuzzer choose how the bytes
// arrive (chunks on a line, frames of a stream) without a format of its own.
QList<QByteArray> splitParts(const QByteArray &input);
QByteArray joinParts(const QList<QByteArray> &parts);

// Runs what the event loop has queued (posted events, zero timers, deferred
// deletes) without waiting for anything.
void drainEvents();
// Waits until the event loop has something to do (a descriptor ready, an
// event posted, a timer due), up to `ms`, and does it.
void waitForEvents(int ms);

// The gearbox catalogue, built once per process and kept, as the program keeps it.
const QVector<GearboxDescriptor *> &catalogue();

// Values an input draws, one byte after another (zeros past its end).
struct Draws {
    QByteArray bytes;
    int at = 0;
    bool atEnd() const { return at >= bytes.size(); }
    quint8 byte() { return at < bytes.size() ? quint8(bytes.at(at++)) : 0; }
    // Signed values, small and large, negative too; from a high byte of
    // 0xc0 on, four more bytes give any value of 32 bits.
    int value()
    {
        const int high = byte();
        const int low = byte();
        if (high < 0xc0)
            return qint16(quint16(high << 8 | low));
        quint32 v = 0;
        for (int i = 0; i < 4; ++i)
            v = v << 8 | byte();
        return qint32(v);
    }
};

// The requests a firmware update sends the GCU through the relay, by their
// numbers in the command schema: stated here apart from the relay's own
// list, which the relay harnesses judge.
bool relayedToGcu(int kind);

// Ends the process the way a crash does, so the fuzzer keeps the input: for
// wrong results no sanitizer sees (a configuration changed by saving it).
[[noreturn]] void fault(const char *what);

// The source folder of the project, for seeds read from test fixtures.
QString sourceFolder();

// A listener on the loopback for the entries' update-server sessions, so that
// a session never ends on a refused connection; what reaches it is dropped by
// dropAcceptedClients().
QTcpServer &listener();
void dropAcceptedClients();

// A text of the GCU's or the server's as the user must see it, stated apart
// from the program's own: each code point that shows nothing as "\uXXXX"
// ("\UXXXXXXXX" past the first plane), a backslash as "\\"; line feeds
// kept where `keepLines`. Shows nothing: a control, format (direction marks
// and overrides, zero-width characters), surrogate, private-use, unassigned,
// line- or paragraph-separator code point, a blank other than U+0020, the
// Braille blank, and every default-ignorable code point (the combining
// grapheme joiner, variation selectors, Hangul fillers, ...).
QString visibly(const QString &text, bool keepLines = false);

} // namespace FuzzSupport
