#pragma once

// Small helpers shared by the command schema tests: build any generated
// message from its text form and compare messages with a readable report.

#include <QByteArray>
#include <QString>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/io/tokenizer.h>
#include <google/protobuf/message.h>
#include <google/protobuf/text_format.h>
#include <google/protobuf/util/message_differencer.h>

#include <memory>
#include <string>

namespace SchemaTest {

inline const google::protobuf::Descriptor *descriptor(const QString &type)
{
    return google::protobuf::DescriptorPool::generated_pool()->FindMessageTypeByName(type.toStdString());
}

inline std::unique_ptr<google::protobuf::Message> newMessage(const QString &type)
{
    const google::protobuf::Descriptor *d = descriptor(type);
    if (!d)
        return nullptr;
    const google::protobuf::Message *prototype =
        google::protobuf::MessageFactory::generated_factory()->GetPrototype(d);
    return std::unique_ptr<google::protobuf::Message>(prototype ? prototype->New() : nullptr);
}

// Collects parser complaints so a broken table row names its own mistake.
class CollectingErrors : public google::protobuf::io::ErrorCollector {
public:
    void AddError(int line, int column, const std::string &message) override
    {
        text += QStringLiteral("%1:%2 %3; ").arg(line + 1).arg(column + 1).arg(QString::fromStdString(message));
    }
    QString text;
};

// Null on an unknown type or a text that does not parse; `error` says why.
inline std::unique_ptr<google::protobuf::Message> fromText(const QString &type, const QString &text,
                                                           QString *error)
{
    std::unique_ptr<google::protobuf::Message> message = newMessage(type);
    if (!message) {
        *error = QStringLiteral("no generated message named %1").arg(type);
        return nullptr;
    }
    CollectingErrors errors;
    google::protobuf::TextFormat::Parser parser;
    parser.RecordErrorsTo(&errors);
    if (!parser.ParseFromString(text.toStdString(), message.get())) {
        *error = QStringLiteral("text of %1 does not parse: %2").arg(type, errors.text);
        return nullptr;
    }
    return message;
}

inline QByteArray serialized(const google::protobuf::Message &message)
{
    std::string bytes;
    message.SerializeToString(&bytes);
    return QByteArray(bytes.data(), int(bytes.size()));
}

inline bool parse(google::protobuf::Message *message, const QByteArray &wire)
{
    return message->ParseFromArray(wire.constData(), wire.size());
}

// Spaced upper-case hex, the way the bytes are written in the tables.
inline QString hex(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

// Empty when equal; otherwise what differs.
inline QString difference(const google::protobuf::Message &expected, const google::protobuf::Message &actual)
{
    std::string report;
    google::protobuf::util::MessageDifferencer differ;
    differ.ReportDifferencesToString(&report);
    if (differ.Compare(expected, actual))
        return QString();
    return QString::fromStdString(report).trimmed();
}

} // namespace SchemaTest
