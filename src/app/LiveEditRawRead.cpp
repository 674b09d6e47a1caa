/*
 * Sorts what stands at a record's path into missing, bytes or not usable, and hands out bytes only
 * when the whole file fitted within the size limit. The kind is settled before anything is read. A
 * failure sets the reason and leaves the bytes empty, while a missing file gives no reason.
 */
#include "app/LiveEditRawRead.h"
#include "app/DataFolder.h"
#include "base/SharedFile.h"
#include "base/SharedFolder.h"

namespace LiveEditRawRead {

Raw read(const QString &file, QByteArray *bytes, QString *why)
{
    bytes->clear();
    // In the GCU's folder as opened, no link followed on the way there.
    const int slash = file.lastIndexOf(QLatin1Char('/'));
    // For "/name" the slash is at 0 and for a bare name it is -1: both take "/" as the folder, and
    // mid(slash + 1) still yields the name.
    const std::unique_ptr<SharedFolder> folder = DataFolder::opened(slash > 0 ? file.left(slash) : QStringLiteral("/"));
    SharedFile in(*folder, file.mid(slash + 1));
    switch (in.kind()) {
    case SharedFile::Kind::Missing:
        return Raw::Missing;
    case SharedFile::Kind::NotAFile:
        *why = in.what().startsWith(QLatin1String("a symbolic link"))
                   ? QStringLiteral("it is %1, which the suite neither follows nor replaces").arg(in.what())
                   : QStringLiteral("it is %1, not a file the suite made, and is not opened").arg(in.what());
        return Raw::NotAFile;
    case SharedFile::Kind::Unreadable:
        *why = in.what();
        return Raw::NotAFile;
    case SharedFile::Kind::Regular:
        break;
    }
    bool larger = false;
    QString error;
    *bytes = in.read(MaxRecordBytes, &larger, &error);
    if (!error.isEmpty()) {
        *why = error;
        bytes->clear();
        return Raw::NotAFile;
    }
    if (larger) {
        *why = QStringLiteral("it is larger than any record of live edits");
        bytes->clear();
        return Raw::NotAFile;
    }
    return Raw::Bytes;
}

} // namespace LiveEditRawRead
