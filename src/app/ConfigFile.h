#pragma once

#include <QByteArray>
#include <QString>

namespace google { namespace protobuf { class Message; } }

// ".gcu" files: one length-prefixed message (see Frame).
namespace ConfigFile {

// The message framed as a file holds it; false with the reason when it would
// be larger than any reader of configurations takes (it would not open again).
bool encode(const google::protobuf::Message &message, QByteArray *framed, QString *error = nullptr);

// Writes atomically: the previous file stays intact unless the whole new one
// reached the disk. Returns false with a reason in words on any failure (a
// full disk, a read-only one, a folder in the way).
bool writeBytes(const QString &path, const QByteArray &bytes, QString *error = nullptr);
// encode(), then writeBytes().
bool write(const QString &path, const google::protobuf::Message &message, QString *error = nullptr);

// The file's bytes, at most one frame's worth: no sane configuration is
// larger, and a huge foreign file is then refused as damaged instead of being
// read into memory whole. False with the reason when it cannot be read;
// anything but a regular file (a pipe, a device) is refused unopened.
bool readBytes(const QString &path, QByteArray *bytes, QString *error = nullptr);

// Reads and parses the file. On failure the message is left cleared and the
// reason says what was wrong (missing, empty, truncated, not parseable).
bool read(const QString &path, google::protobuf::Message *message, QString *error = nullptr);

} // namespace ConfigFile
