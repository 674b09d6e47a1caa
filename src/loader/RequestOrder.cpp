#include "loader/RequestOrder.h"

#include "comm/PortOwed.h"

#include "commands.pb.h"

#include <algorithm>

quint64 RequestOrder::written(const std::string &payload)
{
    const quint64 id = ++m_lastId;
    Command c;
    // What does not parse is still one request the GCU answers (with a
    // decode error): a part parsed before the fault must not make it a ping
    // that waits for a pong, or a reset that waits for nothing.
    const int kind = c.ParseFromString(payload) ? int(c.req_case()) : UnparsedKind;
    if (kind == Command::kReset || kind == Command::kResetToBootloader) {
        m_restart = true;
        return id; // the GCU restarts instead of answering
    }
    m_waiting.push_back({id, kind, kind == Command::kPing ? c.ping().seq_no() : 0u});
    return id;
}

void RequestOrder::clear()
{
    m_waiting.clear();
    m_restart = false;
    ++m_connection;
}

namespace {

// The answers the next connection can tell from its own: a pong names its
// ping, and an answer from kind 10 up has its request's kind. A bare result
// could be anyone's.
bool answerNamesItsKind(int requestKind)
{
    return requestKind == Command::kPing || requestKind >= 10;
}

} // namespace

void RequestOrder::ended(const QString &path)
{
    std::vector<PortOwed::Answer> owed;
    if (!m_restart) {
        for (const Request &r : m_waiting)
            if (answerNamesItsKind(r.kind))
                owed.push_back({r.kind, r.pingSeq});
    }
    clear();
    PortOwed::leave(path, owed);
}

void RequestOrder::began(const QString &path)
{
    clear();
    for (const PortOwed::Answer &a : PortOwed::take(path))
        m_waiting.push_back({0, a.requestKind, a.pingSeq, true});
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
        // What was owed to an ended connection is nobody's to be told of.
        for (auto it = m_waiting.begin(); it != ping; ++it)
            if (!it->owed)
                a.unanswered.push_back(it->id);
        if (ping->owed) {
            a.fit = Owed;
            a.kind = ping->kind;
            m_waiting.erase(m_waiting.begin(), ping + 1);
            return a;
        }
        a.fit = Answers;
        a.request = ping->id;
        a.kind = ping->kind;
        m_waiting.erase(m_waiting.begin(), ping + 1);
        return a;
    }
    // The owed come first (they were asked first): one of this answer's kind
    // is its request, and those before it were dropped.
    const int answerKind = int(response.resp_case());
    for (auto it = m_waiting.begin(); it != m_waiting.end() && it->owed; ++it) {
        if (it->kind == Command::kPing || it->kind != answerKind)
            continue;
        a.fit = Owed;
        a.kind = it->kind;
        m_waiting.erase(m_waiting.begin(), it + 1);
        return a;
    }
    // A ping is answered by its pong alone, so any other answer is not its.
    for (auto it = m_waiting.begin(); it != m_waiting.end(); ++it) {
        if (it->kind == Command::kPing || it->owed)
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

bool RequestOrder::isWaiting(quint64 request) const
{
    for (const Request &r : m_waiting)
        if (!r.owed && r.id == request)
            return true;
    return false;
}
