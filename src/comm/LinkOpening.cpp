#include "comm/LinkOpening.h"

#include "commands.pb.h"

#include <QRandomGenerator>

LinkOpening::LinkOpening(QObject *parent)
    : QObject(parent)
{
    // Precise: the time it says it waited is the time it waited.
    m_limit.setSingleShot(true);
    m_limit.setTimerType(Qt::PreciseTimer);
    connect(&m_limit, &QTimer::timeout, this, &LinkOpening::onLimit);
    m_reping.setInterval(RepingMs);
    connect(&m_reping, &QTimer::timeout, this, [this] {
        if (awaitingPong())
            emit pingDue(pingAgain());
    });
}

quint32 LinkOpening::freshPingNumber()
{
    // The system's source: two programs started at the same moment draw
    // apart, as no seed of their own would.
    quint32 n = 0;
    while (n == 0)
        n = QRandomGenerator::system()->generate();
    return n;
}

Command LinkOpening::pingAgain()
{
    const quint32 number = freshPingNumber();
    addPing(number);
    return pingCommand(number);
}

Command LinkOpening::pingCommand(quint32 number)
{
    Command ping;
    ping.set_version(1);
    ping.mutable_ping()->set_seq_no(number);
    return ping;
}

void LinkOpening::addPing(quint32 number)
{
    if (m_pings.contains(number))
        return;
    m_pings.append(number);
    Response pong;
    pong.set_version(1);
    pong.mutable_pong()->set_seq_no(number);
    m_pongFrames.append(Frame::encode(pong));
}

Command LinkOpening::begin()
{
    end();
    m_begun = true;
    m_since.start();
    m_waitedMs = 0;
    m_heldUp = false;
    m_firstWritten = false;
    const quint32 number = freshPingNumber();
    addPing(number);
    arm(m_limitMs);
    m_reping.start();
    return pingCommand(number);
}

void LinkOpening::end()
{
    m_begun = false;
    m_opened = false;
    m_pings.clear();
    m_pongFrames.clear();
    m_limit.stop();
    m_reping.stop();
}

void LinkOpening::firstPingWritten()
{
    if (!awaitingPong() || m_firstWritten)
        return;
    m_firstWritten = true;
    if (m_since.elapsed() + m_limitMs > m_waitedMs)
        arm(m_limitMs);
}

void LinkOpening::arm(int ms)
{
    // From the opening's start: the bound as said (the first, unstretched,
    // is the limit itself).
    m_waitedMs = m_waitedMs == 0 ? ms : m_since.elapsed() + ms;
    m_limit.start(ms);
}

void LinkOpening::onLimit()
{
    if (!awaitingPong())
        return;
    // Come far past its time: the program was held up (rebuilding its
    // windows, on a busy machine), and neither wrote the pings nor read
    // the pongs meanwhile. The GCU gets its time once more, from now.
    if (m_since.elapsed() - m_waitedMs > RepingMs && !m_heldUp) {
        m_heldUp = true;
        arm(m_limitMs);
        return;
    }
    m_reping.stop();
    emit failed();
}

LinkOpening::Fit LinkOpening::take(const Response &response)
{
    if (!m_begun)
        return Before;
    if (m_opened)
        return Own;
    if (response.resp_case() == Response::kPong && m_pings.contains(response.pong().seq_no())) {
        m_opened = true;
        m_limit.stop();
        m_reping.stop();
        emit pongCame();
        return Pong;
    }
    // An answer owed to an ended link: the GCU is there and catching up, and
    // the pong waits behind what it owes. Reports (CAN frames, a fatal
    // error) owe nothing and tell nothing of it.
    const int kind = int(response.resp_case());
    if (kind != Response::kCandump && kind != Response::kFatalError && m_limit.isActive()) {
        const qint64 now = m_since.elapsed();
        const qint64 cap = qint64(MaxStretch) * m_limitMs;
        const qint64 until = qMin(now + m_limitMs, cap);
        if (until > m_waitedMs)
            arm(int(until - now));
    }
    return Before;
}

QString LinkOpening::failureText(const QString &port) const
{
    return QStringLiteral("%1: the GCU answered none of the link's pings within %2 ms, so none of its answers can "
                          "be told from one owed to an earlier link or another program.")
        .arg(port, QString::number(m_waitedMs));
}

namespace {

// The end (from `at`) of the whole answer frame that begins at `at`: 0 while
// its bytes are still coming, -1 when no answer can begin there (a length
// over the maximum, or bytes that are no Response).
int answerEndAt(const QByteArray &bytes, int at)
{
    if (bytes.size() - at < Frame::HeaderSize)
        return 0;
    const auto *p = reinterpret_cast<const uchar *>(bytes.constData() + at);
    const quint32 length = quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
    if (length > Frame::MaxLength)
        return -1;
    if (quint32(bytes.size() - at - Frame::HeaderSize) < length)
        return 0;
    Response r;
    if (!r.ParseFromArray(bytes.constData() + at + Frame::HeaderSize, int(length)))
        return -1;
    return Frame::HeaderSize + int(length);
}

} // namespace

int LinkOpening::skipToFrameBoundary(Frame::Reader &reader) const
{
    if (!awaitingPong())
        return 0;
    const QByteArray &bytes = reader.bufferedBytes();
    // The first pong to any of the link's pings in what is buffered.
    int pong = -1;
    for (const QByteArray &frame : m_pongFrames) {
        const int at = bytes.indexOf(frame);
        if (at >= 0 && (pong < 0 || at < pong))
            pong = at;
    }
    int skip = 0;
    for (;;) {
        if (pong == skip)
            break;
        const int end = answerEndAt(bytes, skip);
        if (end > 0 && (pong < 0 || skip + end <= pong))
            break; // a whole answer owed to someone else, taken and dropped
        if (pong > 0) {
            skip = pong;
            break;
        }
        if (end < 0) {
            ++skip; // no frame begins here (and no pong has come yet)
            continue;
        }
        // A length whose bytes are still coming: the pong, once here, tells
        // whether it was one.
        break;
    }
    if (skip > 0)
        reader.skip(skip);
    return skip;
}
