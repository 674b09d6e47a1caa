#pragma once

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
class RequestOrder
{
public:
    struct Answer {
        // The request answered (0: none waits for this answer).
        quint64 request = 0;
        int kind = 0;
        // Requests written before the answered ping that will get no answer.
        std::vector<quint64> unanswered;
    };

    // Records a written request (a serialized Command) and returns its id,
    // above 0. Requests after which the GCU restarts get an id but wait for
    // nothing.
    quint64 written(const std::string &payload);
    // Gives one answer of the GCU to the request it answers.
    Answer take(const Response &response);
    // The port closed: nothing written on it will be answered.
    void clear() { m_waiting.clear(); }

    bool isWaiting(quint64 request) const;
    int waitingCount() const { return int(m_waiting.size()); }

private:
    struct Request {
        quint64 id;
        int kind;
        quint32 pingSeq;
    };
    std::deque<Request> m_waiting;
    quint64 m_lastId = 0;
};
