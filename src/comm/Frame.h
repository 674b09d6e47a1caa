#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace google { namespace protobuf { class Message; } }

// One framing for everything the suite exchanges or stores: a 4-byte
// little-endian length followed by that many bytes of one serialized message.
// Used for ".gcu" files, configuration segments, the serial link and the relay.
namespace Frame {

// Well above any configuration image; the only bound placed on a frame.
constexpr quint32 MaxLength = 4u * 1024u * 1024u;
constexpr int HeaderSize = 4;

QByteArray encode(const QByteArray &payload);
// Serializes the message and prefixes its length; empty on a serialization failure.
QByteArray encode(const google::protobuf::Message &message);

// Reads the frame at the start of `data`: exactly `length` bytes are taken as
// the payload and anything after them is ignored (templates and segments read
// back from the GCU may carry 4 trailing bytes). Returns false with a reason
// when the header is missing, the length exceeds MaxLength or the data.
bool decode(const QByteArray &data, QByteArray *payload, QString *error = nullptr);
// As decode(), then parses the payload; a parse failure is an error, never a
// partially filled message handed on as if it were good.
bool decodeMessage(const QByteArray &data, google::protobuf::Message *message,
                   QString *error = nullptr);

// Cuts frames out of a byte stream that arrives in arbitrary pieces. The state
// belongs to one connection: reset() it when a connection opens or closes.
class Reader {
public:
    enum Status { NeedMore, FrameReady, Oversized };

    void append(const QByteArray &bytes) { m_buffer.append(bytes); }
    // Takes the next complete frame's payload out of the buffer. On Oversized
    // the buffer is left as it is; the caller decides to drop the connection.
    Status next(QByteArray *payload);
    void reset() { m_buffer.clear(); }
    int buffered() const { return m_buffer.size(); }
    quint32 pendingLength() const;
    // What is buffered and not yet taken, and dropping its first `n` bytes:
    // for a stream that may begin inside a frame and has to be brought back
    // to a frame boundary.
    const QByteArray &bufferedBytes() const { return m_buffer; }
    void skip(int n) { m_buffer.remove(0, n); }

private:
    QByteArray m_buffer;
};

} // namespace Frame
