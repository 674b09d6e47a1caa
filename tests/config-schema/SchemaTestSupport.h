#pragma once

// Shared helpers of the configuration schema tests: a message built in a data
// table row, and a comparison that names the differing fields.

#include <QByteArray>
#include <QMetaType>
#include <QString>

#include <google/protobuf/message.h>
#include <google/protobuf/util/field_comparator.h>
#include <google/protobuf/util/message_differencer.h>

#include <memory>
#include <string>

using MessagePtr = std::shared_ptr<const google::protobuf::Message>;
Q_DECLARE_METATYPE(MessagePtr)

// Builds a message of type M and lets `fill` set its fields.
template <class M, class F>
MessagePtr build(F fill)
{
    auto message = std::make_shared<M>();
    fill(*message);
    return message;
}

template <class M>
MessagePtr empty()
{
    return std::make_shared<M>();
}

inline QByteArray hex(const char *spaced)
{
    return QByteArray::fromHex(spaced);
}

inline QByteArray toBytes(const std::string &s)
{
    return QByteArray(s.data(), int(s.size()));
}

inline QByteArray serialized(const google::protobuf::Message &message)
{
    return toBytes(message.SerializeAsString());
}

// Equal field by field, unknown fields included; NaN equals NaN so that a
// NaN written and read back compares equal. On a difference `report` says where.
inline bool sameMessage(const google::protobuf::Message &expected, const google::protobuf::Message &actual,
                        QString *report, bool partial = false)
{
    google::protobuf::util::DefaultFieldComparator comparator;
    comparator.set_treat_nan_as_equal(true);
    google::protobuf::util::MessageDifferencer differencer;
    differencer.set_field_comparator(&comparator);
    if (partial)
        differencer.set_scope(google::protobuf::util::MessageDifferencer::PARTIAL);
    std::string text;
    differencer.ReportDifferencesToString(&text);
    const bool same = differencer.Compare(expected, actual);
    if (report)
        *report = QString::fromStdString(text);
    return same;
}
