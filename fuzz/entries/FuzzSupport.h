#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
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

// How a text from outside must be shown, stated apart from the program's
// rule (src/base/ShownText.h) by a table of characters written out in
// HiddenCharacters.cpp: each class names its code points, so that a class
// the rule misses shows as a difference.
struct HiddenClass {
    const char *name;
    // Sorted, first and last code point.
    QVector<QPair<uint, uint>> ranges;
};
// Controls, format characters, marks that show nothing, fillers, blanks
// other than the space, line and paragraph separators, private use,
// surrogate halves, unassigned code points (Unicode 13.0, Qt 5.15's).
const QVector<HiddenClass> &hiddenClasses();
// The class `code` falls in ("a control", ...), or null when it shows.
const char *hiddenClass(uint code);
// Visible letters, digits and signs that read as ASCII ones.
QVector<uint> lookAlikes();

// A text of the GCU's or the server's as the user must see it: each code
// point of a hidden class as "\uXXXX" ("\UXXXXXXXX" past the first plane,
// upper-case hex), a backslash as "\\"; line feeds kept where `keepLines`;
// every other character as it came (a letter of any script included).
QString visibly(const QString &text, bool keepLines = false);
// A name of a device (a serial number, a port) as the user must see it:
// printable ASCII (U+0020 to U+007E) as it is, every other code point
// escaped the same way, look-alike letters included.
QString visiblyAsName(const QString &text);

} // namespace FuzzSupport
