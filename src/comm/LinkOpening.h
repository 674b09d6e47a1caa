#pragma once

#include "comm/Frame.h"

#include <QByteArray>
#include <QtGlobal>

class Command;
class Response;

// Where a link's own answers begin. The GCU answers what it was asked in the
// order it was asked, whoever asked it: a link that ended before its
// answers came (this window's, another window's, another program's) leaves
// them to come first on whatever link opens the port next, and no program
// can know what another one left owed. So every link, of every window and
// program, begins by writing a ping whose number is drawn afresh from the
// system's random source, and takes nothing that arrives before that ping's
// pong as its own: what comes before it was owed to someone else, and is
// dropped unread. A GCU that never answers the ping gives no answer the link
// can tell is its own.
class LinkOpening
{
public:
    // What one frame of the GCU is to the link.
    enum Fit {
        Before, // arrived before the opening pong: someone else's
        Pong,   // the opening pong: the link's own answers follow
        Own,    // after the opening pong: an answer to the link's own requests
    };

    // A ping number across the whole 32-bit range, drawn so that no other
    // link or program picks the same one (never 0, what an empty pong reads as).
    static quint32 freshPingNumber();

    // A new link on a freshly opened port: the opening ping, to be written
    // before anything else.
    Command begin();
    // The port closed: no link.
    void end();
    bool begun() const { return m_begun; }
    // Begun, and the opening pong came.
    bool opened() const { return m_begun && m_opened; }
    bool awaitingPong() const { return m_begun && !m_opened; }
    quint32 pingNumber() const { return m_ping; }

    // Judges one frame of the GCU (a frame that does not parse comes as an
    // empty Response); the opening pong opens the link.
    Fit take(const Response &response);

    // Before the opening pong the bytes read may begin inside a frame an
    // ended link had begun to read (the GCU sends its rest meanwhile): a
    // length read there could swallow the link's answers or read as over the
    // maximum. Brings `reader` back to a frame boundary: whole answers before
    // the pong are left to be taken (and dropped) one by one, anything else
    // before it goes at once. Returns the bytes dropped.
    int skipToFrameBoundary(Frame::Reader &reader) const;

private:
    bool m_begun = false;
    bool m_opened = false;
    quint32 m_ping = 0;
    // The pong's frame as the GCU writes it, found even inside other bytes.
    QByteArray m_pongFrame;
};
