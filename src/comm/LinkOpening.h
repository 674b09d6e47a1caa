#pragma once

#include "comm/Frame.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVector>
#include <QtGlobal>

class Command;
class Response;

// Where a link's own answers begin. The GCU answers what it was asked in the
// order it was asked, whoever asked it: a link that ended before its
// answers came (this window's, another window's, another program's) leaves
// them to come first on whatever link opens the port next, and no program
// can know what another one left owed. So every link, of every window and
// program, runs this one procedure whole before it takes anything as its own:
//
// - it writes a ping whose number is drawn afresh from the system's random
//   source, so that no other link or program uses it;
// - it finds the start of the next whole frame in what arrives (the pong's
//   own bytes tell it): a link may begin reading inside an answer an ended
//   link had asked, and never reads a length from its middle;
// - everything after a pong to any of its pings is the link's own: each
//   number is drawn afresh, so a later ping opens a link whose first pong
//   was lost or misnumbered (a ping the link's user writes with a number of
//   its own choice may repeat one of an ended link's, and opens nothing);
// - while it waits it pings again on its own timer (pingDue);
// - the wait is bounded: at its end, failed() says in words that name the
//   ping what went wrong, and the owner closes the link.
//
// What comes before the pong was owed to someone else and is dropped unread.
class LinkOpening : public QObject
{
    Q_OBJECT

public:
    // What one frame of the GCU is to the link.
    enum Fit {
        Before, // arrived before the opening pong: someone else's
        Pong,   // the opening pong: the link's own answers follow
        Own,    // after the opening pong: an answer to the link's own requests
    };

    // The bound on the wait for a pong, unless the owner sets its own.
    static constexpr int DefaultLimitMs = 2000;
    // A GCU catching up on answers owed to an ended link gets more time,
    // counted from the last of them, but never more than this many bounds.
    static constexpr int MaxStretch = 4;
    // How often a waiting link pings again.
    static constexpr int RepingMs = 250;

    explicit LinkOpening(QObject *parent = nullptr);

    // A ping number across the whole 32-bit range, drawn so that no other
    // link or program picks the same one (never 0, what an empty pong reads as).
    static quint32 freshPingNumber();
    static Command pingCommand(quint32 number);

    void setLimit(int ms) { m_limitMs = qMax(1, ms); }
    void setRepingInterval(int ms) { m_reping.setInterval(qMax(1, ms)); }
    int limitMs() const { return m_limitMs; }

    // A new link on a freshly opened port: the opening ping, to be written
    // before anything else. The wait's bound and the pings again start.
    Command begin();
    // The port closed: no link.
    void end();
    bool begun() const { return m_begun; }
    // Begun, and a pong to one of its pings came.
    bool opened() const { return m_begun && m_opened; }
    bool awaitingPong() const { return m_begun && !m_opened; }
    // The opening's first ping has been handed to the system only now: the
    // GCU's time runs from here. The port writes from the event loop, which
    // a program held up just after opening (rebuilding its windows, on a
    // busy machine) reaches late; the bound counted from begin() would then
    // leave the GCU less than its time, and a late timer is not seen as a
    // program held up unless it comes late by more than a re-ping. Once per
    // opening; the bound never shrinks.
    void firstPingWritten();
    // The opening's next ping, to be written now (its timer writes them
    // through pingDue).
    Command pingAgain();
    // The number of the link's first ping.
    quint32 pingNumber() const { return m_pings.isEmpty() ? 0 : m_pings.first(); }
    // The pings written while waiting (the first one too).
    int pingsWritten() const { return int(m_pings.size()); }

    // Judges one frame of the GCU (a frame that does not parse comes as an
    // empty Response); a pong to any of the link's pings opens the link.
    Fit take(const Response &response);

    // Before the pong the bytes read may begin inside a frame an ended link
    // had begun to read (the GCU sends its rest meanwhile): a length read
    // there could swallow the link's answers or read as over the maximum.
    // Brings `reader` back to a frame boundary: whole answers before the
    // pong are left to be taken (and dropped) one by one, anything else
    // before it goes at once. Returns the bytes dropped.
    int skipToFrameBoundary(Frame::Reader &reader) const;

    // The words for a GCU that answered none of the link's pings, after the
    // port's name, the same in every window: what it waited for, how long,
    // and why nothing else the GCU sent can be taken.
    QString failureText(const QString &port) const;

signals:
    // Write this ping now, as the link's next request.
    void pingDue(const Command &ping);
    // A pong to one of the link's pings came.
    void pongCame();
    // The bound ran out without a pong; `port`-less words: failureText().
    void failed();

private:
    void addPing(quint32 number);
    void arm(int ms);
    void onLimit();

    bool m_begun = false;
    bool m_opened = false;
    int m_limitMs = DefaultLimitMs;
    // The link's pings, first to last, and their pongs' frames as the GCU
    // writes them, found even inside other bytes.
    QVector<quint32> m_pings;
    QVector<QByteArray> m_pongFrames;
    QElapsedTimer m_since;
    // The bound on the wait, from begin() (stretched while the GCU catches up).
    qint64 m_waitedMs = 0;
    // The bound was given once more after the program was held up.
    bool m_heldUp = false;
    // The first ping was handed to the system (firstPingWritten()).
    bool m_firstWritten = false;
    QTimer m_limit;
    QTimer m_reping;
};
