#include "app/LiveEditRawRead.h"
#include "base/SharedFile.h"

namespace LiveEditRawRead {

Raw read(const QString &file, QByteArray *bytes, QString *why)
{
    bytes->clear();
    SharedFile in(file);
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
