#pragma once

#include <QString>

// Files the user names (command line, file dialogs) are opened only when they
// are regular files: opening a FIFO blocks until some other program writes to
// it, and a device such as /dev/zero never ends.
namespace RegularFile {

// True when `path` names a regular file (a symbolic link to one counts).
// Otherwise false, with the reason in words: missing, a folder, or something
// else (pipe, device, socket) that is not opened at all.
bool check(const QString &path, QString *error = nullptr);

} // namespace RegularFile
