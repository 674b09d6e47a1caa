#pragma once

#include <QString>

// The names under which the records of live edits are kept (LiveEditRecord).
//
// A GCU whose serial number is a plain folder name (the folder is then its
// own) has "live-edits.json" in its folder; any other has a name that spells
// its serial number whole, so no two serial numbers share one. A GCU without
// a serial number has "live-edits.json" in the data folder itself.
namespace LiveEditFileName {

// The record's file name in the folder of `serial`.
QString of(const QString &serial);
// The name of a GCU whose serial number is its folder's name, and of one
// without a serial number.
QString plain();
// The lock file beside the records of a folder.
QString lock();
// What the name of a record written beside itself, before it takes the
// record's place, begins with.
QString beside();
// The serial number is its folder's name as it stands.
bool plainSerial(const QString &serial);
// `name` is one of the names the records keep files under in the data
// folder itself: no GCU's folder may take it.
bool isRecordsOwn(const QString &name);

} // namespace LiveEditFileName
