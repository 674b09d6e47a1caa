#include "app/ConfigFile.h"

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

bool read(const QString &path, google::protobuf::Message *message, QString *error)
{
    message->Clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    // A frame never exceeds the maximum, so neither does a sane file; this
    // also keeps a huge foreign file from being read into memory whole.
    const QByteArray data = file.read(qint64(Frame::HeaderSize) + Frame::MaxLength + 4);
    if (file.error() != QFileDevice::NoError) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return Frame::decodeMessage(data, message, error);
}

} // namespace ConfigFile
