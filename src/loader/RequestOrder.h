#pragma once

#include "comm/LinkOpening.h"
#include "comm/LinkRequests.h"

#include <QString>
#include <QtGlobal>

#include <deque>
#include <functional>
#include <string>
#include <vector>

class Command;
class Response;

// The requests written to the GCU on one opened port that still wait for an
// answer, oldest first. The GCU answers in the order it was asked, and its
// bare result answers name no request: each answer belongs to the oldest
// request still waiting. A pong names its ping: every request written before
// that ping is then answered or never will be. No clock takes part, so a late
// answer never goes to a request that was written after it.
//
// A GCU whose pong overtakes a slower answer reads as one that dropped the
// slower request (its step is "not confirmed"): that errs on the safe side,
// as the request is then written again or the result is not claimed.
//
// An answer that comes while no request waits for it shows that answers and
// requests are out of step: from then on no answer on this connection tells
// which request it answers. This is the one place that knows it: each
// connection (from one clear() to the next) is numbered, and whoever spans
// connections (a relay session, an upload) asks about the ones it ran on;
// what happens on a later connection is not theirs.
//
// Each connection begins with a ping of its own (begin(), LinkOpening): what
// the GCU sends before that ping's pong was asked by someone else (a link
// that ended on this port, of any window or program) and is nobody's here.
class RequestOrder
{
public:
    // What the protocol lets a frame of the GCU be.
    enum Fit {
        Answers,   // the answer to `request`
        NoRequest, // an answer while no request waits for it: out of step
        Report,    // a kind that answers no request (fatalError, a CAN frame)
        Owed,      // before the connection's opening pong: asked by someone else, nobody's here
    };
    struct Answer {
        Fit fit = NoRequest;
        // The request answered (0: none).
        quint64 request = 0;
        int kind = 0;
        // Requests written before the answered ping that will get no answer.
        std::vector<quint64> unanswered;
    };
    // The kind filed for a request whose bytes do not parse as a command: it
    // waits for one answer of any kind but a pong.
    static constexpr int UnparsedKind = -1;

    // Waiting requests kept at most: past it the oldest is forgotten, as
    // one that will get no answer (a GCU that answers nothing is pinged
    // every second, for hours). The main window's link keeps as many.
    static constexpr int MaxWaiting = LinkRequests::MaxWaiting;
    // Room the link keeps for its own pings and polls: past MaxWaiting less
    // this, whoever streams requests (the update server) waits for answers
    // rather than have the oldest forgotten, whose late answer would then be
    // taken as an answer to no request.
    static constexpr int OwnReserve = 64;
    // Fewer than MaxWaiting less `reserve` requests wait.
    bool hasRoom(int reserve = 0) const { return int(m_waiting.size()) < MaxWaiting - reserve; }

    // Records a written request (a serialized Command) and returns its id,
    // above 0. Requests after which the GCU restarts get an id but wait for
    // nothing. Past MaxWaiting, `forgotten` gets the id of the request no longer waited
    // for (else 0).
    quint64 written(const std::string &payload, quint64 *forgotten = nullptr);
    // Gives one frame of the GCU to the request it answers.
    Answer take(const Response &response);
    // The port closed or opened: nothing written before will be answered,
    // and a new connection begins (without an opening: every answer is
    // judged as its own).
    void clear();
    // The port opened: a new connection begins, whose own answers come
    // after the pong to the ping returned here, which is written first.
    Command begin();
    // The connection's opening pong came (or it has no opening).
    bool opened() const { return !m_opening.begun() || m_opening.opened(); }
    bool opening() const { return m_opening.awaitingPong(); }
    // The connection's opening procedure: its pings again, its bound and its words.
    LinkOpening &linkOpening() { return m_opening; }
    const LinkOpening &linkOpening() const { return m_opening; }

    bool isWaiting(quint64 request) const;
    // The id of the last request written (0: none yet).
    quint64 lastWritten() const { return m_lastId; }
    // The requests up to `request` (by id) that still wait for an answer.
    int waitingUpTo(quint64 request) const;
    // ... of those, the ones `counted` takes (by id and request kind).
    int waitingUpTo(quint64 request, const std::function<bool(quint64 id, int kind)> &counted) const;
    int waitingCount() const { return int(m_waiting.size()); }
    // The number of the connection in hand (above 0, growing at each clear()).
    quint64 connection() const { return m_connection; }
    // An answer came that no request waited for, since the last clear().
    bool outOfStep() const { return outOfStepOn(m_connection, m_connection); }
    // ... on any of the connections from `first` to `last`.
    bool outOfStepOn(quint64 first, quint64 last) const;
    // The kinds of responses that answer no request.
    static bool isReport(int responseKind);

private:
    struct Request {
        quint64 id;
        int kind;
        quint32 pingSeq;
    };
    void noteOutOfStep();

    std::deque<Request> m_waiting;
    LinkOpening m_opening;
    quint64 m_lastId = 0;
    quint64 m_connection = 1;
    // The connections on which an answer came to no request, ascending (one
    // entry each: they grow only with the ports the user or a session opens).
    std::vector<quint64> m_outOfStep;
};
