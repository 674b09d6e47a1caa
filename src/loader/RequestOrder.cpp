#include "loader/RequestOrder.h"

#include "commands.pb.h"

#include <algorithm>

quint64 RequestOrder::written(const std::string &payload, quint64 *forgotten)
{
    if (forgotten)
        *forgotten = 0;
    const quint64 id = ++m_lastId;
    Command c;
    // What does not parse is still one request the GCU answers (with a
    // decode error): a part parsed before the fault must not make it a ping
    // that waits for a pong, or a reset that waits for nothing.
    const int kind = c.ParseFromString(payload) ? int(c.req_case()) : UnparsedKind;
    if (kind == Command::kReset || kind == Command::kResetToBootloader)
        return id; // the GCU restarts instead of answering
    m_waiting.push_back({id, kind, kind == Command::kPing ? c.ping().seq_no() : 0u});
    if (m_waiting.size() > std::size_t(MaxWaiting)) {
        if (forgotten)
            *forgotten = m_waiting.front().id;
        m_waiting.pop_front();
    }
    return id;
}

void RequestOrder::clear()
{
    m_waiting.clear();
    m_opening.end();
    ++m_connection;
}

Command RequestOrder::begin()
{
    clear();
    return m_opening.begin();
}

void RequestOrder::noteOutOfStep()
{
    if (m_outOfStep.empty() || m_outOfStep.back() != m_connection)
        m_outOfStep.push_back(m_connection);
}

bool RequestOrder::outOfStepOn(quint64 first, quint64 last) const
{
    const auto it = std::lower_bound(m_outOfStep.begin(), m_outOfStep.end(), first);
    return it != m_outOfStep.end() && *it <= last;
}

bool RequestOrder::isReport(int responseKind)
{
    return responseKind == Response::kFatalError || responseKind == Response::kCandump;
}

RequestOrder::Answer RequestOrder::take(const Response &response)
{
    Answer a;
    // Before the opening pong, nothing is this connection's: not even a
    // report, which may tell of what someone else asked.
    if (m_opening.awaitingPong() && m_opening.take(response) == LinkOpening::Before) {
        a.fit = Owed;
        a.kind = int(response.resp_case());
        return a;
    }
    if (isReport(int(response.resp_case()))) {
        a.fit = Report;
        return a;
    }
    if (response.resp_case() == Response::kPong) {
        const quint32 seq = response.pong().seq_no();
        auto ping = m_waiting.begin();
        while (ping != m_waiting.end() && !(ping->kind == Command::kPing && ping->pingSeq == seq))
            ++ping;
        if (ping == m_waiting.end()) {
            // No ping with this number waits: answered already, or never asked.
            noteOutOfStep();
            return a;
        }
        for (auto it = m_waiting.begin(); it != ping; ++it)
            a.unanswered.push_back(it->id);
        a.fit = Answers;
        a.request = ping->id;
        a.kind = ping->kind;
        m_waiting.erase(m_waiting.begin(), ping + 1);
        return a;
    }
    // A ping is answered by its pong alone, so any other answer is not its.
    for (auto it = m_waiting.begin(); it != m_waiting.end(); ++it) {
        if (it->kind == Command::kPing)
            continue;
        a.fit = Answers;
        a.request = it->id;
        a.kind = it->kind;
        m_waiting.erase(it);
        return a;
    }
    noteOutOfStep();
    return a;
}

int RequestOrder::waitingUpTo(quint64 request) const
{
    int n = 0;
    for (const Request &r : m_waiting) {
        if (r.id > request)
            break; // oldest first
        ++n;
    }
    return n;
}

int RequestOrder::waitingUpTo(quint64 request, const std::function<bool(quint64, int)> &counted) const
{
    int n = 0;
    for (const Request &r : m_waiting) {
        if (r.id > request)
            break;
        n += counted(r.id, r.kind) ? 1 : 0;
    }
    return n;
}

bool RequestOrder::isWaiting(quint64 request) const
{
    for (const Request &r : m_waiting)
        if (r.id == request)
            return true;
    return false;
}
