#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

#include <google/protobuf/descriptor.h>

namespace google { namespace protobuf { class Message; } }

// Reads and writes one singular field of any protobuf message, found by its
// lower-case name, as a QVariant. Every table of the suite that names protobuf
// fields by text goes through here, so the type rules are deliberately strict:
// a failed read gives an invalid QVariant, a failed write leaves the message
// untouched, and each failure leaves one debug line.
class HF
{
public:
    HF() = delete;

    // Field types HF knows, each with the QVariant::Type numbers that
    // writeToField accepts for it. Anything absent is "unknown".
    static const QMap<google::protobuf::FieldDescriptor::Type, QList<int> > typeMap;

    // `name` must already be lower case: it is not lowered here.
    static QVariant readFromField(const google::protobuf::Message *message, QString name);
    static void writeToField(google::protobuf::Message *message, QString name, QVariant value);

    // Field number of the field of that name (lowered first); 0 when absent.
    static int tagByName(const google::protobuf::Descriptor *descriptor, QString name);
};
