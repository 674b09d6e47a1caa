#pragma once

#include "app/LiveEditRecord.h"

#include <QString>

// Records written before each GCU had a name of its own: a GCU whose serial
// number is no plain folder name shared its folder's "live-edits.json"
// with every serial number of the same folder name. Such a record is still
// read as its GCU's, and moves to that GCU's own name at the next write.
namespace LiveEditEarlierNames {

// A record under the plain name that says it is of `gcu` was written there
// for that other GCU sharing the folder of `serial`.
bool ofAnotherGcu(const QString &gcu, const QString &serial);

// The record of `serial` as written under the plain name of the folder
// `dir`; false when there is none that says it is this GCU's.
bool readUnderPlainName(const QString &dir, const QString &serial, LiveEditRecord::Inputs *inputs);

// The record `plainFile` of the other GCU `gcu` moved to that GCU's own
// name in `dir`, unless it has a record there; true when moved.
bool moveToOwnName(const QString &dir, const QString &plainFile, const QString &gcu);

} // namespace LiveEditEarlierNames
