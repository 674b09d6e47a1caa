#pragma once

#include <QString>

class QFileDevice;

// Why a file could not be written or created, in words a user can act on (a
// full disk, a read-only one, a folder in the way), for every writer of
// files: configurations, backups, log and CAN dump files.
namespace FileErrors {

// Whether the error says the disk (or the user's quota on it) is full.
bool diskFull(int err);

// Why a write (or the flush, sync or close after it) failed; `err` is the
// errno it left, `file` gives Qt's own text for what has no words here.
QString writeErrorText(int err, const QFileDevice &file);

// Why a system call on a file failed with `err`: the reasons a user can act
// on as above, the system's own text for the rest.
QString systemErrorText(int err);

// Why the file at `path` could not be opened for writing.
QString openErrorText(const QString &path, int err, const QFileDevice &file);

// Makes the folder `path` with every folder above it that is missing. False
// when it cannot, with why in `why` (which folder, and what is in its way).
bool makeFolder(const QString &path, QString *why);

} // namespace FileErrors
