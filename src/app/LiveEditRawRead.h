#pragma once

#include <QByteArray>
#include <QString>

// The bytes of a record of live edits, read from the data folder as outside
// input (SharedFile): only a regular file is opened, a link is not followed,
// a pipe or a device not opened, and no more is read than a record can hold.
namespace LiveEditRawRead {

enum class Raw {
    Missing,  // no file there
    Bytes,    // the file's bytes
    NotAFile, // anything else, or unreadable: `why` says what
};

// Far more than any record: what is larger is none.
constexpr qint64 MaxRecordBytes = 1 << 20;

Raw read(const QString &file, QByteArray *bytes, QString *why);

} // namespace LiveEditRawRead
