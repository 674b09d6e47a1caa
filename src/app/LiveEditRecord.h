#pragma once

#include <QMap>
#include <QPair>
#include <QString>

// The input parameters written live to a GCU that it has not stored since,
// kept in the data folder: what the GCU runs of them cannot be read back,
// and it keeps running them after the suite ends. The record is what this
// machine knows of that GCU, shared by every program of the user: it is
// read where that knowledge is used, and a write changes what the file holds
// then (under a lock of its own), never one program's picture over another's.
//
// One record per GCU, in the GCU's folder of the data folder, under a name
// of its own (LiveEditFileName). The serial number is written in the record
// too, and checked on reading. A GCU without a serial number has its record
// in the data folder itself: such GCUs cannot be told apart, so what one runs
// is taken as what any may run.
//
// The data folder is outside input: the record is read as such
// (LiveEditRawRead), only a regular file the suite made is read or written,
// and a symbolic link or anything else in its place is never followed,
// replaced or removed. A write replaces the record whole (AtomicReplace)
// under the folder's lock (LiveEditLock); records of earlier names are still
// read (LiveEditEarlierNames).
namespace LiveEditRecord {

// (stored input id, parameter id) -> the value written.
using Inputs = QMap<QPair<int, int>, int>;

enum class Found {
    Nothing,  // no record: the GCU runs no input edit the suite wrote
    Record,   // `inputs` holds it
    Unusable, // it cannot be read or makes no sense: taken as none, `why` says what
};

// The record of the GCU `serial`, as the file holds it now.
Found read(const QString &serial, Inputs *inputs, QString *why);

// Changes the record of `serial` as the file holds it now, under its lock:
// `add` put in (a value written later replaces an earlier one), then every
// entry of `stored` that holds the same value taken out (a Send stored it).
// `now` gets the record as it stands afterwards. False with the reason when
// it cannot be written; the file is then as it was.
bool update(const QString &serial, const Inputs &add, const Inputs &stored, Inputs *now, QString *why);

// The GCU refused the edits `refused` (key -> the value written): each
// entry that still holds that value gets back what it held before the edit,
// from `before`, or goes when `before` has none. `now` and the reason as
// for update().
bool putBack(const QString &serial, const Inputs &refused, const Inputs &before, Inputs *now, QString *why);

// The two rules above on entries held anywhere (what this program alone
// knows, what it shows meanwhile), as update() and putBack() apply them to
// the file.
void updateIn(Inputs &inputs, const Inputs &add, const Inputs &stored);
void putBackIn(Inputs &inputs, const Inputs &refused, const Inputs &before);

// Replaces the record whole (an empty one removes it); false with the reason.
bool write(const QString &serial, const Inputs &inputs, QString *why);

// The record's file name in the folder of `serial`.
QString fileName(const QString &serial);

// A record's text: the GCU it is of and its entries; false with why.
bool parse(const QByteArray &bytes, QString *gcu, Inputs *inputs, QString *why);

} // namespace LiveEditRecord
