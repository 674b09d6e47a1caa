#pragma once

// The QVariant payloads of the dictionaries, declared once for every user.

#include <QMap>
#include <QMetaType>
#include <QString>

// Inclusive {min, max} bounds of an integer value: map cells, axis points and
// integer driver parameters ("limits_i").
struct limits_i {
    int min = 0;
    int max = 0;
};

// Inclusive bounds of a floating-point driver parameter ("limits_d").
struct limits_d {
    double min = 0.0;
    double max = 0.0;
};

Q_DECLARE_METATYPE(limits_i)
Q_DECLARE_METATYPE(limits_d)

// Value-to-text table of a choice column, and a value map of an IO
// (input value to output value). Registered under these names so that a
// QVariant holding one can be walked as an associative container.
typedef QMap<int, QString> MetaType_StringMap;
typedef QMap<int, int> MetaType_IntMap;
