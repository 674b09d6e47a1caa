/*
 * Pairs each answer of the GCU with the request it belongs to. written() appends an entry to a
 * queue and take() searches that queue from its front, comparing kind and key, and hands back the
 * id and tag of the match. Kinds are the case numbers of the protobuf messages, so requests and
 * answers can be compared as integers. setTag() works on an entry still in the queue: it has to
 * come after written() and before the take() that removes the entry.
 */
#include "comm/LinkRequests.h"

#include "commands.pb.h"

namespace {

// The identifier a request names and its answer repeats: the segment, the
// map, the ping's number; 0 for kinds that name none.
quint32 keyOf(const Command &c)
{
    switch (c.req_case()) {
    case Command::kPing:
        return c.ping().seq_no();
    case Command::kWriteConfiguration:
        return c.writeconfiguration().segment();
    case Command::kReadConfiguration:
        return c.readconfiguration().segment();
    case Command::kEraseConfiguration:
        return c.eraseconfiguration().segment();
    case Command::kMapTunerSetMapValue:
        return c.maptunersetmapvalue().mapid();
    case Command::kMapTunerGetMap:
        return c.maptunergetmap().mapid();
    case Command::kMapTunerGetLastGetValue:
        return c.maptunergetlastgetvalue().mapid();
    default:
        return 0;
    }
}

// `segment` tells take() that the key is a segment number, where 0 may mean unset. The key of a
// ping or a map is compared as it stands, 0 included.
quint32 keyOf(const Response &r, bool *segment)
{
    *segment = false;
    switch (r.resp_case()) {
    case Response::kPong:
        return r.pong().seq_no();
    case Response::kWriteConfiguration:
        *segment = true;
        return r.writeconfiguration().segment();
    case Response::kReadConfiguration:
        *segment = true;
        return r.readconfiguration().segment();
    case Response::kEraseConfiguration:
        *segment = true;
        return r.eraseconfiguration().segment();
    case Response::kMapTunerSetMapValue:
        return r.maptunersetmapvalue().mapid();
    case Response::kMapTunerGetMap:
        return r.maptunergetmap().mapid();
    case Response::kMapTunerGetLastGetValue:
        return r.maptunergetlastgetvalue().mapid();
    default:
        return 0;
    }
}

// The request kind an answer of this kind answers: the same number (0 for
// reports and bare results, which answer none here).
int requestKindOf(const Response &r)
{
    switch (r.resp_case()) {
    case Response::RESP_NOT_SET:
    case Response::kFatalError:
    case Response::kResult:
    case Response::kCandump:
        return 0;
    case Response::kPong:
        return Command::kPing;
    // Relies on both messages numbering a kind alike. An answer whose number differs from its
    // request's needs a case of its own, as the pong has, or take() would look for the wrong kind.
    default:
        return int(r.resp_case());
    }
}

} // namespace

quint64 LinkRequests::written(const Command &command, quint64 *forgotten)
{
    if (forgotten)
        *forgotten = 0;
    // Counted up before use, so 0 stays free to mean no request. A reset uses up an id too, though
    // its caller gets 0: ids rise but may have gaps.
    const quint64 id = ++m_lastId;
    if (command.req_case() == Command::kReset || command.req_case() == Command::kResetToBootloader)
        return 0;
    m_waiting.push_back({id, int(command.req_case()), keyOf(command), 0});
    // One entry is added per call, so removing one is enough: the 4097th waiting request pushes
    // out the first.
    if (m_waiting.size() > std::size_t(MaxWaiting)) {
        if (forgotten)
            *forgotten = m_waiting.front().id;
        m_waiting.pop_front();
    }
    return id;
}

void LinkRequests::setTag(quint64 request, quint64 tag)
{
    for (Request &r : m_waiting) {
        if (r.id == request) {
            r.tag = tag;
            return;
        }
    }
}

LinkRequests::Answer LinkRequests::take(const Response &response)
{
    Answer a;
    const int kind = requestKindOf(response);
    if (kind == 0)
        return a;
    bool segment = false;
    const quint32 key = keyOf(response, &segment);
    // Front to back is oldest first, so of two waiting requests with the same kind and key the
    // earlier one gets the answer.
    for (auto it = m_waiting.begin(); it != m_waiting.end(); ++it) {
        if (it->kind != kind)
            continue;
        // A GCU that leaves the segment unset answers 0: the oldest of the
        // kind is the one it answers.
        if (it->key != key && !(segment && key == 0))
            continue;
        a.request = it->id;
        a.tag = it->tag;
        // Id and tag are copied first, as erasing ends the iterator. With ping 7, a read of
        // segment 2 and ping 8 waiting, a pong for 8 removes all three, and a late answer for
        // segment 2 then finds nothing.
        m_waiting.erase(m_waiting.begin(), it + 1);
        return a;
    }
    return a;
}

bool LinkRequests::isWaiting(quint64 request) const
{
    for (const Request &r : m_waiting)
        if (r.id == request)
            return true;
    return false;
}
