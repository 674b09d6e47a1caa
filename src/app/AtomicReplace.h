#pragma once

#include <QByteArray>
#include <QString>

// A file of a folder replaced whole or not at all: written beside it under a
// new name, on the disk, then put in its place. A kill at any moment leaves
// the old file or the new one, never part of one; the name itself is
// replaced, never a link followed there.
namespace AtomicReplace {

// `bytes` as the file `file` of the folder `dir`; the new file's name begins
// with `tempPrefix`. False with why in words (a full disk said as such).
bool write(const QString &dir, const QString &tempPrefix, const QString &file, const QByteArray &bytes,
           QString *why);

} // namespace AtomicReplace
