#include "app/ConfigFile.h"

#include "app/BoundedRead.h"
#include "comm/Frame.h"

#include <QFile>
#include <QSaveFile>

#include <google/protobuf/message.h>

namespace ConfigFile {

bool write(const QString &path, const google::protobuf::Message &message, QString *error)
{
    const QByteArray framed = Frame::encode(message);
    if (framed.isEmpty()) {
        if (error)
            *error = QStringLiteral("the configuration could not be serialized");
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    if (file.write(framed) != framed.size() || !file.commit()) {
        if (error)
            *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    return true;
}

bool readBytes(const QString &path, QByteArray *bytes, QString *error)
{
    bytes->clear();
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
