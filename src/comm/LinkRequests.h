#pragma once

#include <QtGlobal>

#include <deque>

class Command;
class Response;

// The requests written on the main window's link that still wait for the
// GCU's answer, oldest first. Whatever waits for an answer (a step of an
// upload, the read of what the GCU stores, a download, the firmware check,
// a map's read) holds the id of its own request and takes only the answer
// given to that id: an answer owed to a request of an owner that has given
// up (an upload whose wait ran out, a read given up) is never taken for a
// later request of the same kind.
//
// The GCU answers in the order it was asked, each answer of the kind of its
// request, repeating the identifiers the request named (a segment, a map
// id, a ping's number). An answer belongs to the oldest waiting request it
// can answer; those asked before that one are left without an answer for
// good (the GCU dropped them). Reports (CAN frames, a fatal error) and bare
// results answer no request here.
class LinkRequests
{
public:
    struct Answer {
        // The request answered (0: none waits for this answer).
        quint64 request = 0;
        // What the writer filed with the request (setTag()).
        quint64 tag = 0;
    };
    // Waiting requests kept at most: a GCU that answers nothing is polled
    // ten times a second, and the oldest are forgotten past this.
    static constexpr int MaxWaiting = 4096;

    // Records a request handed to the port and returns its id, above 0; 0
    // for a request after which the GCU restarts instead of answering. Past
    // MaxWaiting, `forgotten` gets the id no longer waited for (else 0).
    quint64 written(const Command &command, quint64 *forgotten = nullptr);
    void setTag(quint64 request, quint64 tag);
    // Gives one answer of the GCU to the request it answers.
    Answer take(const Response &response);
    // A new link: nothing asked before is this link's.
    void clear() { m_waiting.clear(); }

    bool isWaiting(quint64 request) const;
    int waitingCount() const { return int(m_waiting.size()); }

private:
    struct Request {
        quint64 id;
        int kind;
        quint32 key;
        quint64 tag;
    };

    std::deque<Request> m_waiting;
    quint64 m_lastId = 0;
};
