#include "comm/LinkOpening.h"

#include "commands.pb.h"

#include <QRandomGenerator>

quint32 LinkOpening::freshPingNumber()
{
    // The system's source: two programs started at the same moment draw
    // apart, as no seed of their own would.
    quint32 n = 0;
    while (n == 0)
        n = QRandomGenerator::system()->generate();
    return n;
}

Command LinkOpening::begin()
{
    m_begun = true;
    m_opened = false;
    m_ping = freshPingNumber();
    Command ping;
    ping.set_version(1);
    ping.mutable_ping()->set_seq_no(m_ping);
    Response pong;
    pong.set_version(1);
    pong.mutable_pong()->set_seq_no(m_ping);
    m_pongFrame = Frame::encode(pong);
    return ping;
}

void LinkOpening::end()
{
    m_begun = false;
    m_opened = false;
    m_pongFrame.clear();
}

LinkOpening::Fit LinkOpening::take(const Response &response)
{
    if (!m_begun)
        return Before;
    if (m_opened)
        return Own;
    if (response.resp_case() == Response::kPong && response.pong().seq_no() == m_ping) {
        m_opened = true;
        return Pong;
    }
    return Before;
}

namespace {

// The end of the whole answer frame at the head of `bytes`: 0 while its
// bytes are still coming, -1 when no answer can begin there (a length over
// the maximum, or bytes that are no Response).
int answerEndAtHead(const QByteArray &bytes)
{
    if (bytes.size() < Frame::HeaderSize)
        return 0;
    const auto *p = reinterpret_cast<const uchar *>(bytes.constData());
    const quint32 length = quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
    if (length > Frame::MaxLength)
        return -1;
    if (quint32(bytes.size() - Frame::HeaderSize) < length)
        return 0;
    Response r;
    if (!r.ParseFromArray(bytes.constData() + Frame::HeaderSize, int(length)))
        return -1;
    return Frame::HeaderSize + int(length);
}

} // namespace

int LinkOpening::skipToFrameBoundary(Frame::Reader &reader) const
{
    if (!awaitingPong())
        return 0;
    const int pong = reader.bufferedBytes().indexOf(m_pongFrame);
    int skipped = 0;
    for (;;) {
        if (pong == skipped)
            break;
        const int end = answerEndAtHead(reader.bufferedBytes());
        if (end > 0 && (pong < 0 || skipped + end <= pong))
            break; // a whole answer owed to someone else, taken and dropped
        if (pong > 0) {
            reader.skip(pong - skipped);
            skipped = pong;
            break;
        }
        if (end < 0) {
            // No frame begins here (and the pong has not come yet).
            ++skipped;
            reader.skip(1);
            continue;
        }
        // A length whose bytes are still coming: the pong, once here, tells
        // whether it was one.
        break;
    }
    return skipped;
}
