#pragma once

#include <QDateTime>
#include <QString>

#include <memory>

class SharedFolder;

// The suite's data folder: the user's home, "Documents", "ROD UDAVIZ data"
// (directly in the home folder when it has no "Documents"), then a folder
// named after the GCU when its serial number is known, holding "Backups",
// "Logs" and "Candumps".
//
// A serial number comes from outside (a USB device, or the gcuNo of any file
// the user opens), so it never reaches a path as it is: safePathComponent()
// turns it into one harmless folder or file name component first.
namespace DataFolder {

// [A-Za-z0-9._-] kept, every other character (UTF-16 unit) written as "%"
// and four hex digits ("SIM 0001" is "SIM%00200001"), as is a whole "." or
// "..": two texts never give one component, and a plain serial number such
// as "SIM0001" gives itself, where its folder has always been. One longer
// than MaxComponentLength characters is cut (never inside an escape) and
// followed by "~" and 32 hex digits of a digest of it whole. An empty text
// stays empty (the caller leaves the component out).
QString safePathComponent(const QString &text);
constexpr int MaxComponentLength = 64;

// The folder name of the GCU `serial`: its safe path component, kept off
// the names the data folder itself keeps files under (the records of live
// edits of a GCU without a serial number) by its first character escaped.
// Empty for an empty serial.
QString gcuFolderName(const QString &serial);

// The folder the records of live edits of `serial` have always been kept
// in: [A-Za-z0-9._-] kept, every other character "_", at most
// MaxComponentLength characters. Serial numbers that share it share none of
// its records (each has a file name of its own, LiveEditFileName), and
// records written there before stay found.
QString recordsFolderName(const QString &serial);

// Why the folder `path` of the data folder is not one of the suite's: it is
// a symbolic link (anyone who can write the data folder may put one there),
// which would lead what the suite keeps and reads (of a GCU, its logs, its
// backups, its records) out of the data folder. Empty when it is none.
QString linkedOut(const QString &path);

// The folder `dir` opened to act in (SharedFolder): below the data folder,
// when it lies there, no component of it is followed as a link, so a
// folder swapped for one after it was looked at leads nothing out of it.
std::unique_ptr<SharedFolder> opened(const QString &dir);

// The data folder itself, created when missing. Empty when it cannot be made.
QString root(QString *error = nullptr);
// Where the data folder is, found without making anything.
QString rootPath();

// root/<safe serial>/<name>, created when missing; the serial level is left
// out for an empty serial. Empty when it cannot be made, or when one of the
// two is a symbolic link, which is not followed out of the data folder.
// The note earlierFolderNote() says is written to the program's log as the
// GCU's folder is made. `earlier` (when given) gets that note while the
// GCU's own `name` folder holds nothing yet, also where a log or a CAN dump
// made the GCU's folder before: the first file of that kind there (its
// first backup) is shown with it, once.
QString subFolder(const QString &serial, const QString &name, QString *error = nullptr,
                  QString *earlier = nullptr);

// Earlier versions named the folder of a GCU as recordsFolderName() does,
// which gives serial numbers such as "SIM 0001" and "SIM/0001" one folder
// ("SIM_0001"). What is in such a folder cannot be told to be one serial
// number's, so it is neither read nor moved; but where the GCU `serial`
// has no folder of its own yet and such a folder holds backups, logs or can
// dumps, this says where they may be (empty otherwise).
QString earlierFolderNote(const QString &serial);

// root/<records folder name>, created when missing: where the records of
// live edits of `serial` are kept (see gcuFolder()).
QString recordsFolder(const QString &serial, QString *error = nullptr);

// root/<safe serial>, created when missing: where what the suite keeps of one
// GCU lives. Empty for a serial that gives no folder name, or when it cannot
// be made. A GCU's folder that is a symbolic link is not followed out of the
// data folder: that is said instead (so in subFolder()).
QString gcuFolder(const QString &serial, QString *error = nullptr);

// root/<safe serial>/<name>, found without making anything; empty for a
// serial that gives no folder name.
QString gcuFilePath(const QString &serial, const QString &name);

// dir/base + suffix, or, when that exists, dir/base-1 + suffix, base-2, ...:
// never the path of an existing file.
QString uniqueFilePath(const QString &dir, const QString &base, const QString &suffix);

// A new backup file path "<serial>-backup-<yyyy.MM.dd-HHmmss>.gcu" in the
// "Backups" folder; never an existing file. Empty (with the reason) when the
// folder cannot be made. `earlier`: as for subFolder().
QString backupPath(const QString &serial, const QDateTime &when, QString *error = nullptr,
                   QString *earlier = nullptr);

} // namespace DataFolder
