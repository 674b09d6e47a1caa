#include "app/ConfigFile.h"

#include "base/BoundedRead.h"
#include "app/FileErrors.h"
#include "app/RegularFile.h"
#include "comm/Frame.h"

#include <QFile>
#include <QSaveFile>

#include <google/protobuf/message.h>

#include <cerrno>
#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace ConfigFile {

bool encode(const google::protobuf::Message &message, QByteArray *framed, QString *error)
{
    framed->clear();
    const size_t size = message.ByteSizeLong();
    // Whatever the readers would refuse is never written or sent: it would
    // not open again.
    if (size > Frame::MaxLength) {
        if (error)
            *error = QStringLiteral("the configuration takes %1 bytes, more than the %2 bytes a configuration "
                                    "may hold; it would not open again. Remove some inputs or outputs.")
                         .arg(qulonglong(size))
                         .arg(Frame::MaxLength);
        return false;
    }
    *framed = Frame::encode(message);
    if (framed->isEmpty()) {
        if (error)
            *error = QStringLiteral("the configuration could not be serialized");
        return false;
    }
    return true;
}

bool writeBytes(const QString &path, const QByteArray &bytes, QString *error)
{
    QSaveFile file(path);
    // Unbuffered: every write reaches the system at once and its failure is
    // seen here, not in a flush whose error the commit would not look at.
    errno = 0;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        const int err = errno;
        if (error)
            *error = FileErrors::openErrorText(path, err, file);
        return false;
    }
    qint64 done = 0;
    int err = 0;
    while (done < bytes.size()) {
        errno = 0;
        const qint64 n = file.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0) {
            err = errno;
            break;
        }
        done += n;
    }
    bool whole = done == bytes.size();
    if (whole) {
        errno = 0;
        whole = file.flush();
        err = errno;
    }
#ifdef Q_OS_UNIX
    // On the disk before it replaces anything: a full disk may only say so here.
    if (whole && ::fsync(file.handle()) != 0) {
        whole = false;
        err = errno;
    }
#endif
    if (!whole) {
        if (error)
            *error = FileErrors::writeErrorText(err, file);
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        if (error)
            *error = FileErrors::writeErrorText(errno, file);
        return false;
    }
    return true;
}

bool write(const QString &path, const google::protobuf::Message &message, QString *error)
{
    QByteArray framed;
    if (!encode(message, &framed, error))
        return false;
    return writeBytes(path, framed, error);
}

bool readBytes(const QString &path, QByteArray *bytes, QString *error)
{
    bytes->clear();
    // A pipe or a device would block the open or never end.
    if (!RegularFile::check(path, error))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    // The 4 extra bytes keep a trailing checksum of a maximal image.
    *bytes = readAtMost(file, qint64(Frame::HeaderSize) + Frame::MaxLength + 4);
    if (file.error() != QFileDevice::NoError) {
        if (error)
            *error = file.errorString();
        bytes->clear();
        return false;
    }
    return true;
}

bool read(const QString &path, google::protobuf::Message *message, QString *error)
{
    message->Clear();
    QByteArray data;
    if (!readBytes(path, &data, error))
        return false;
    return Frame::decodeMessage(data, message, error);
}

} // namespace ConfigFile
