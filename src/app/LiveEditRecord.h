#pragma once

#include <QMap>
#include <QPair>
#include <QString>

// The input parameters written live to a GCU that it has not stored since,
// kept in the GCU's own folder of the data folder: what the GCU runs of them
// cannot be read back, and it keeps running them after the suite ends.
//
// A GCU without a serial number has no folder of its own: its record stays
// in memory (GcuContent) only.
namespace LiveEditRecord {

// (stored input id, parameter id) -> the value written.
using Inputs = QMap<QPair<int, int>, int>;

enum class Found {
    Nothing,  // no record: the GCU runs no input edit the suite wrote
    Record,   // `inputs` holds it
    Unusable, // it cannot be read or makes no sense: taken as none, `why` says what
};

// The record of the GCU `serial`.
Found read(const QString &serial, Inputs *inputs, QString *why);

// Writes the record (an empty one removes it); false with the reason.
bool write(const QString &serial, const Inputs &inputs, QString *why);

// Where the record of `serial` is; empty without a serial number.
QString path(const QString &serial, QString *why = nullptr);

} // namespace LiveEditRecord
