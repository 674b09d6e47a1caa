/*
 * Writes and reads length-prefixed frames, for whole blocks of data and for a byte stream. Both
 * decode() and Reader::next() compare the length with MaxLength before they use it, so its later
 * casts to int cannot overflow. They differ on missing bytes: decode() fails, while next() keeps
 * what it has and waits for more.
 */
#include "comm/Frame.h"

#include <google/protobuf/message.h>

#include <string>

namespace Frame {

namespace {

quint32 readLength(const QByteArray &data)
{
    // Read as unsigned, since a plain char of 0x80 or more could sign-extend and spoil the upper
    // bytes. The bytes 2C 01 00 00 give 300. Callers make sure that four bytes are there.
    const auto *p = reinterpret_cast<const uchar *>(data.constData());
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

} // namespace

QByteArray encode(const QByteArray &payload)
{
    const quint32 n = quint32(payload.size());
    QByteArray out;
    out.reserve(HeaderSize + payload.size());
    out.append(char(n & 0xff));
    out.append(char((n >> 8) & 0xff));
    out.append(char((n >> 16) & 0xff));
    out.append(char((n >> 24) & 0xff));
    out.append(payload);
    return out;
}

QByteArray encode(const google::protobuf::Message &message)
{
    std::string bytes;
    // A failure gives no bytes at all, while a message that serializes to nothing still gives a
    // four-byte header.
    if (!message.SerializeToString(&bytes))
        return QByteArray();
    return encode(QByteArray(bytes.data(), int(bytes.size())));
}

bool decode(const QByteArray &data, QByteArray *payload, QString *error)
{
    if (data.isEmpty()) {
        setError(error, QStringLiteral("empty"));
        return false;
    }
    if (data.size() < HeaderSize) {
        setError(error, QStringLiteral("truncated: no complete length prefix"));
        return false;
    }
    const quint32 length = readLength(data);
    if (length > MaxLength) {
        setError(error, QStringLiteral("length %1 exceeds the maximum of %2 bytes").arg(length).arg(MaxLength));
        return false;
    }
    if (length > quint32(data.size() - HeaderSize)) {
        setError(error, QStringLiteral("truncated: length %1 but only %2 bytes follow")
                            .arg(length).arg(data.size() - HeaderSize));
        return false;
    }
    if (payload)
        *payload = data.mid(HeaderSize, int(length));
    return true;
}

bool decodeMessage(const QByteArray &data, google::protobuf::Message *message, QString *error)
{
    QByteArray payload;
    if (!decode(data, &payload, error))
        return false;
    if (!message->ParseFromArray(payload.constData(), payload.size())) {
        // Parsing may have filled some fields before it failed.
        message->Clear();
        setError(error, QStringLiteral("the data is not a valid %1")
                            .arg(QString::fromStdString(message->GetTypeName())));
        return false;
    }
    return true;
}

quint32 Reader::pendingLength() const
{
    // 0 also stands for a header that is still incomplete.
    return m_buffer.size() < HeaderSize ? 0 : readLength(m_buffer);
}

Reader::Status Reader::next(QByteArray *payload)
{
    if (m_buffer.size() < HeaderSize)
        return NeedMore;
    const quint32 length = readLength(m_buffer);
    // Tested before the wait for the payload, or an impossible length would keep the reader at
    // NeedMore.
    if (length > MaxLength)
        return Oversized;
    if (quint32(m_buffer.size() - HeaderSize) < length)
        return NeedMore;
    *payload = m_buffer.mid(HeaderSize, int(length));
    // Bytes of the following frame stay buffered, so callers repeat next() until it stops
    // returning FrameReady.
    m_buffer.remove(0, HeaderSize + int(length));
    return FrameReady;
}

} // namespace Frame
