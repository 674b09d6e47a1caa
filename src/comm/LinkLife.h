#pragma once

#include "comm/Frame.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtGlobal>

#include <deque>
#include <functional>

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
// link starts with nothing owed to it. A step asked while others still wait
// (also one asked from inside a step, or between the pong's frame and its
// handling) takes its place behind them. A step that ends or replaces the
// link waits at its turn, holding the steps behind it, until the answers
// owed to the requests written before it have come or are known lost: what
// the GCU sends once the link has ended is read by no one.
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

    // What a step does to the link it runs on.
    enum class Step {
        KeepsLink,
        EndsLink, // ends or replaces it (a reset of the GCU)
    };
    // Runs `opened` once this link's pong has come and the steps asked
    // before it have run (at once when nothing waits), or `ended` with the
    // end's words when the link ends first (also after the pong, by a step
    // that waited before this one); neither once `context` is gone. A step
    // that ends the link runs only once no answer is owed to the requests
    // written before its turn; `held` hears, once, how many it waits for.
    // Returns false, running nothing, when no link lives.
    bool whenOpen(QObject *context, std::function<void()> opened, std::function<void(const QString &how)> ended,
                  Step step = Step::KeepsLink, std::function<void(int owed)> held = {});

    // How the owner tells which answers the link is owed: `written()` marks
    // the requests written so far, `owed(mark)` counts those up to a mark
    // that still wait for an answer. Unset, nothing is owed.
    void setAnswersOwed(std::function<quint64()> written, std::function<int(quint64 mark)> owed);
    // An answer came, or a request was found to get none: a step held for
    // them may run (from the event loop, once the frame has been handled).
    void answersMoved();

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
        Step step = Step::KeepsLink;
        std::function<void(int)> held;
        // At its turn: the last request written before it (0: not its turn yet).
        bool marked = false;
        quint64 mark = 0;
        bool heldSaid = false;
    };
    void onPong();
    void sayDropped();
    // Runs the waiting steps, one at a time, while the link stays open and
    // the next one need not wait for answers.
    void runSteps();

    LinkOpening &m_opening;
    bool m_live = false;
    // The opening's pong came on the live link (said from the event loop).
    bool m_pongCame = false;
    // ... and has not been handled yet: the steps that waited for it go first.
    bool m_pongPending = false;
    // Steps are being run: one asked meanwhile waits its turn.
    bool m_running = false;
    bool m_recheckQueued = false;
    std::function<quint64()> m_written;
    std::function<int(quint64)> m_owed;
    quint64 m_number = 0;
    bool m_lastEndedOpen = false;
    QString m_lastEnd;
    std::deque<Waiter> m_waiters;
    int m_framesDropped = 0;
    int m_bytesDropped = 0;
};
