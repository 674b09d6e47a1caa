#pragma once

#include "comm/Frame.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <vector>

class Command;
class LinkOpening;

// One link's life on a GCU port, from its opening ping to its end, the same
// for every window's link (the main window's and the firmware windows'):
//
// - begin() on a freshly opened port runs the opening (LinkOpening): its
//   ping, its pings again, its bound;
// - read() cuts the GCU's frames out of what the port reads, bringing the
//   bytes back to a frame boundary while the opening waits;
// - the opening's pong opens the link (opened(), from the event loop once
//   the frame that brought it was handled);
// - end() ends it, whatever ended it (a Disconnect, an unplugged GCU, a
//   refused opening, a stream that stopped being frames, the program's end),
//   and tells everything that waits on it, once, with words.
//
// Whatever waits for the link to open (an upload, a reset, a key read
// pressed while it opens) waits on this link alone (whenOpen()): it runs on
// this link's pong, or ends with the link's words when the link ends first.
// The steps that waited run one after another, in the order asked, each only
// while the link is still open: when one of them ends the link (or opens
// another), the steps after it end with that end's words, unrun. A later
// link starts with nothing owed to it.
class LinkLife : public QObject
{
    Q_OBJECT

public:
    // `opening`: the link's opening procedure, not owned; it outlives this.
    explicit LinkLife(LinkOpening &opening, QObject *parent = nullptr);
    ~LinkLife() override;

    // The port has just opened: a new link, whose opening ping is returned,
    // to be written before anything else.
    Command begin();
    // The link ended; `how` says how, in the user's words ("it was
    // disconnected", "the GCU's port closed: …"). What waits on it is told
    // now; nothing when no link lives.
    void end(const QString &how);

    // A link was begun and has not ended.
    bool isLive() const { return m_live; }
    // ... and the GCU answered its opening ping.
    bool isOpen() const;
    // Grows with every link begun: a link's own number.
    quint64 number() const { return m_number; }
    // Whether the last link that ended had opened, and how it ended.
    bool lastEndedOpen() const { return m_lastEndedOpen; }
    QString lastEnd() const { return m_lastEnd; }

    // Runs `opened` once this link's pong has come (at once when it has), or
    // `ended` with the end's words when the link ends first (also after the
    // pong, by a step that waited before this one); neither once `context`
    // is gone. Returns false, running nothing, when no link lives.
    bool whenOpen(QObject *context, std::function<void()> opened, std::function<void(const QString &how)> ended);

    // Appends `bytes` to `reader` and hands each whole frame to `frame`, until
    // it returns false (the link ended meanwhile) or the bytes run out. While
    // the opening waits the bytes are first brought back to a frame boundary
    // (what is skipped is counted for dropped()). A length over the frame
    // maximum ends the reading: `oversized` gets it, and the owner ends the
    // link (nothing after it can be read as frames).
    void read(Frame::Reader &reader, const QByteArray &bytes, const std::function<bool(const QByteArray &)> &frame,
              const std::function<void(quint32 length)> &oversized);

    // A frame of the GCU came before the pong and was dropped unread (the
    // owner judged it with the opening): counted, said once by dropped().
    void noteDropped() { ++m_framesDropped; }

signals:
    // The GCU answered the link's opening ping.
    void opened();
    // The link ended, `how` in the user's words; `hadOpened`: after its pong.
    void ended(const QString &how, bool hadOpened);
    // What the GCU sent before the pong, owed to someone else and dropped:
    // said once, at the pong or at the link's end, when there was any.
    void dropped(int frames, int bytes);

private:
    struct Waiter {
        QPointer<QObject> context;
        std::function<void()> opened;
        std::function<void(const QString &)> ended;
    };
    void onPong();
    void sayDropped();

    LinkOpening &m_opening;
    bool m_live = false;
    // The opening's pong came on the live link (said from the event loop).
    bool m_pongCame = false;
    quint64 m_number = 0;
    bool m_lastEndedOpen = false;
    QString m_lastEnd;
    std::vector<Waiter> m_waiters;
    int m_framesDropped = 0;
    int m_bytesDropped = 0;
};
