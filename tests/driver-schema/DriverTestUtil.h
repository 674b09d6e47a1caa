/*
 * Gives the schema tests access to the three driver messages through descriptors and reflection,
 * and loads the numbering fixture they are compared with. A fixture letter selects a descriptor,
 * newMessage makes an empty message from a descriptor, and setValue and value write and read its
 * fields as qint64 across the handled C++ types. The functions are inline so that several test
 * sources can include the header.
 */
#pragma once

#include "DualClutchConfig.pb.h"
#include "Zf8hpOemControlerConfigData.pb.h"
#include "zf-8hp70config.pb.h"

#include <QFile>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QtTest>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include <memory>

namespace drivertest {

namespace gp = google::protobuf;

// Letters of the numbering fixture: D dual-clutch, Z torque-converter, V Vantix.
inline const gp::Descriptor *descriptorOfLetter(QChar letter)
{
    switch (letter.toLatin1()) {
    case 'D': return DualClutchConfigData::descriptor();
    case 'Z': return Zf8HpControlerConfigData::descriptor();
    case 'V': return Zf8HpOemControlerConfigData::descriptor();
    // Letters are case-sensitive, and callers must check for null before using the result.
    default: return nullptr;
    }
}

inline std::unique_ptr<gp::Message> newMessage(const gp::Descriptor *d)
{
    // The factory keeps its prototype; New() allocates a separate message owned by the unique_ptr.
    // d must not be null.
    return std::unique_ptr<gp::Message>(gp::MessageFactory::generated_factory()->GetPrototype(d)->New());
}

// Sets a singular driver field the way the suite does: through reflection,
// by the field's type.
inline void setValue(gp::Message *m, const gp::FieldDescriptor *f, qint64 value)
{
    const gp::Reflection *r = m->GetReflection();
    switch (f->cpp_type()) {
    case gp::FieldDescriptor::CPPTYPE_INT32: r->SetInt32(m, f, static_cast<int32_t>(value)); break;
    case gp::FieldDescriptor::CPPTYPE_UINT32: r->SetUInt32(m, f, static_cast<uint32_t>(value)); break;
    case gp::FieldDescriptor::CPPTYPE_BOOL: r->SetBool(m, f, value != 0); break;
    case gp::FieldDescriptor::CPPTYPE_ENUM: r->SetEnumValue(m, f, static_cast<int>(value)); break;
    // QFAIL records the failure and returns from setValue alone, so the caller runs on.
    default: QFAIL(qPrintable(QStringLiteral("unexpected field type of %1").arg(QString::fromStdString(f->name()))));
    }
}

inline qint64 value(const gp::Message &m, const gp::FieldDescriptor *f)
{
    const gp::Reflection *r = m.GetReflection();
    switch (f->cpp_type()) {
    case gp::FieldDescriptor::CPPTYPE_INT32: return r->GetInt32(m, f);
    case gp::FieldDescriptor::CPPTYPE_UINT32: return r->GetUInt32(m, f);
    case gp::FieldDescriptor::CPPTYPE_BOOL: return r->GetBool(m, f) ? 1 : 0;
    case gp::FieldDescriptor::CPPTYPE_ENUM: return r->GetEnumValue(m, f);
    // QFAIL returns no value and cannot be used here, so other types yield -2147483647.
    default: return -0x7fffffff;
    }
}

inline QByteArray bytes(const std::string &s)
{
    return QByteArray(s.data(), int(s.size()));
}

inline std::string str(const QByteArray &b)
{
    return std::string(b.constData(), size_t(b.size()));
}

// One row of the driver numbering fixture.
struct NumberingRow {
    int number = 0;
    QString name;
    QString type;
    QString role;
    QString messages;
    QString meaning;
};

inline QVector<NumberingRow> loadNumbering()
{
    QVector<NumberingRow> rows;
    QFile file(QStringLiteral(TEST_SOURCE_DIR "/driver_numbering.tsv"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return rows;
    while (!file.atEnd()) {
        // Trimming drops the line end but also trailing tabs, so a row whose last column is empty
        // splits into fewer than six cells.
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList c = line.split(QLatin1Char('\t'));
        // One malformed row discards all rows, giving the same empty result as an unreadable file.
        if (c.size() != 6)
            return {};
        rows.append({c[0].toInt(), c[1], c[2], c[3], c[4], c[5]});
    }
    return rows;
}

} // namespace drivertest
