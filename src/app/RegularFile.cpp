/*
 * Asks the file system what a path names, without opening it, and words a reason for whatever is
 * not a regular file; a link whose target is gone counts as missing.
 */
#include "app/RegularFile.h"

#include <QFileInfo>

namespace RegularFile {

bool check(const QString &path, QString *error)
{
    const QFileInfo info(path);
    QString reason;
    if (path.isEmpty() || !info.exists())
        reason = QStringLiteral("the file does not exist");
    else if (info.isDir())
        reason = QStringLiteral("it is a folder, not a file");
    else if (!info.isFile())
        reason = QStringLiteral("it is not a regular file (a pipe, a device or a socket) and is not opened");
    else
        return true;
    if (error)
        *error = reason;
    return false;
}

} // namespace RegularFile
