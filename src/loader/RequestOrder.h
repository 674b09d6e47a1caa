#pragma once

#include <QString>
#include <QtGlobal>

#include <deque>
#include <string>
#include <vector>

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
// A connection that ends with requests waiting leaves their answers owed to
// its port (PortOwed): the next connection on that port, of any window,
// begins with them, and an answer of their own kind (a pong naming their
// ping, a firmware id to a firmware id request) is nobody's. A bare result
// names no request, so it stays the answer of the connection's own requests,
// as before. A pong of the connection's own ping tells that every owed
// answer before it has come or never will.
class RequestOrder
{
public:
    // What the protocol lets a frame of the GCU be.
    enum Fit {
        Answers,   // the answer to `request`
        NoRequest, // an answer while no request waits for it: out of step
        Report,    // a kind that answers no request (fatalError, a CAN frame)
        Owed,      // the answer to a request of a connection that ended: nobody's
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

    // Records a written request (a serialized Command) and returns its id,
    // above 0. Requests after which the GCU restarts get an id but wait for
    // nothing.
    quint64 written(const std::string &payload);
    // Gives one frame of the GCU to the request it answers.
    Answer take(const Response &response);
    // The port closed or opened: nothing written before will be answered,
    // and a new connection begins.
    void clear();
    // The connection on `path` ends: what it waits for is owed to the port
    // (unless the GCU was told to restart), and a new connection begins.
    void ended(const QString &path);
    // A connection on `path` begins, owed what the port is owed.
    void began(const QString &path);

    bool isWaiting(quint64 request) const;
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
        // Owed to a connection that ended.
        bool owed = false;
    };
    void noteOutOfStep();

    std::deque<Request> m_waiting;
    quint64 m_lastId = 0;
    quint64 m_connection = 1;
    // A restart was asked on this connection: the GCU owes nothing after it.
    bool m_restart = false;
    // The connections on which an answer came to no request, ascending (one
    // entry each: they grow only with the ports the user or a session opens).
    std::vector<quint64> m_outOfStep;
};
