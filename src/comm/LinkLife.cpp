#include "comm/LinkLife.h"

#include "comm/LinkOpening.h"

#include "commands.pb.h"

#include <QTimer>

LinkLife::LinkLife(LinkOpening &opening, QObject *parent)
    : QObject(parent)
    , m_opening(opening)
{
    connect(&m_opening, &LinkOpening::pongCame, this, &LinkLife::onPong);
}

LinkLife::~LinkLife()
{
    // Whoever still waits hears of it; their contexts may be gone already.
    end(QStringLiteral("the program ended"));
}

Command LinkLife::begin()
{
    if (m_live)
        end(QStringLiteral("its port was opened again"));
    m_live = true;
    m_pongCame = false;
    m_pongPending = false;
    ++m_number;
    m_framesDropped = 0;
    m_bytesDropped = 0;
    return m_opening.begin();
}

bool LinkLife::isOpen() const
{
    return m_live && m_pongCame;
}

void LinkLife::onPong()
{
    if (!m_live)
        return;
    m_pongCame = true;
    m_pongPending = true;
    sayDropped();
    // From the event loop: the frame that brought the pong is handled
    // whole first, and a link ended meanwhile opens nothing.
    QTimer::singleShot(0, this, [this, link = m_number] {
        if (link != m_number || !isOpen())
            return;
        m_pongPending = false;
        emit opened();
        if (link == m_number)
            runSteps();
    });
}

void LinkLife::runSteps()
{
    if (m_running || m_pongPending)
        return;
    m_running = true;
    // One at a time, the link looked at again before each: a step may end
    // it (a reset of the GCU) or open another. Whoever still waits then is
    // still in the list, and hears of that end from end(); a later link's
    // own waiters wait for its own pong.
    const quint64 link = m_number;
    while (link == m_number && isOpen() && !m_waiters.empty()) {
        Waiter &next = m_waiters.front();
        if (next.step == Step::EndsLink && next.context) {
            // What the GCU answers after the link's end is read by no one:
            // the answers owed to the requests written before this step's
            // turn come first, or are known lost (a later pong, the link's end).
            if (!next.marked) {
                next.marked = true;
                next.mark = m_written ? m_written() : 0;
            }
            const int owed = m_owed ? m_owed(next.mark) : 0;
            if (owed > 0) {
                if (!next.heldSaid) {
                    next.heldSaid = true;
                    const std::function<void(int)> held = next.held;
                    if (held)
                        held(owed);
                }
                break;
            }
        }
        const Waiter w = std::move(m_waiters.front());
        m_waiters.pop_front();
        if (w.context)
            w.opened();
    }
    m_running = false;
}

void LinkLife::setAnswersOwed(std::function<quint64()> written, std::function<int(quint64)> owed)
{
    m_written = std::move(written);
    m_owed = std::move(owed);
}

void LinkLife::answersMoved()
{
    if (m_recheckQueued || m_waiters.empty() || !m_waiters.front().marked)
        return;
    m_recheckQueued = true;
    QTimer::singleShot(0, this, [this, link = m_number] {
        m_recheckQueued = false;
        if (link == m_number && isOpen())
            runSteps();
    });
}

void LinkLife::end(const QString &how)
{
    if (!m_live) {
        m_opening.end();
        return;
    }
    m_live = false;
    m_pongPending = false;
    m_lastEndedOpen = m_pongCame;
    m_lastEnd = how;
    m_opening.end();
    sayDropped();
    const std::deque<Waiter> waiters = std::move(m_waiters);
    m_waiters.clear();
    emit ended(how, m_lastEndedOpen);
    for (const Waiter &w : waiters)
        if (w.context)
            w.ended(how);
}

bool LinkLife::whenOpen(QObject *context, std::function<void()> opened,
                        std::function<void(const QString &how)> ended, Step step, std::function<void(int)> held)
{
    if (!m_live)
        return false;
    Waiter w;
    w.context = context;
    w.opened = std::move(opened);
    w.ended = std::move(ended);
    w.step = step;
    w.held = std::move(held);
    m_waiters.push_back(std::move(w));
    // Behind whatever waits: at once only when nothing does.
    if (isOpen())
        runSteps();
    return true;
}

void LinkLife::sayDropped()
{
    if (m_framesDropped > 0 || m_bytesDropped > 0)
        emit dropped(m_framesDropped, m_bytesDropped);
    m_framesDropped = 0;
    m_bytesDropped = 0;
}

void LinkLife::read(Frame::Reader &reader, const QByteArray &bytes,
                    const std::function<bool(const QByteArray &)> &frame,
                    const std::function<void(quint32 length)> &oversized)
{
    reader.append(bytes);
    // Each frame leaves the buffer before it is handed on, so that a
    // receiver that runs a nested event loop (and lets this reader run
    // again) never makes it cut the following bytes at a wrong place.
    QByteArray payload;
    for (;;) {
        // Until the opening's pong the bytes may begin inside someone
        // else's answer: no length is read from its middle.
        if (m_opening.awaitingPong())
            m_bytesDropped += m_opening.skipToFrameBoundary(reader);
        const Frame::Reader::Status status = reader.next(&payload);
        if (status == Frame::Reader::Oversized) {
            oversized(reader.pendingLength());
            return;
        }
        if (status != Frame::Reader::FrameReady)
            return;
        if (!frame(payload))
            return;
        answersMoved();
    }
}
