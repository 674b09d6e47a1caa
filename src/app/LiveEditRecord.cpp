/*
 * Keeps a GCU's live edits as a small JSON file. Reading checks the text and the serial number
 * inside it; a change takes the folder's lock, reads the file afresh, applies a function to the
 * entries, then replaces the file or removes it when no entry is left. update(), putBack() and
 * write() share that path and differ in the function they pass to change(). read() takes no lock.
 * A record found under the plain name is used as well, and goes only after the change has
 * succeeded.
 */
#include "app/LiveEditRecord.h"
#include "base/ShownText.h"
#include "app/AtomicReplace.h"
#include "app/DataFolder.h"
#include "app/FileErrors.h"
#include "app/LiveEditEarlierNames.h"
#include "app/LiveEditFileName.h"
#include "app/LiveEditLock.h"
#include "app/LiveEditRawRead.h"
#include "base/LogCategories.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>

#include <cmath>
#include <functional>
#include <limits>

using LiveEditRawRead::Raw;

namespace {

// Both names are part of the file format, shared by parse() and change(): with another name here,
// records already on disk would no longer parse.
const QString Key = QStringLiteral("inputParameters");
const QString GcuKey = QStringLiteral("gcu");

// A whole number that fits an int; JSON numbers are doubles.
bool wholeNumber(const QJsonValue &v, int *out)
{
    if (!v.isDouble())
        return false;
    // 2.5 fails the floor test and 3000000000 the range test. Both come before the cast, because
    // converting a double that does not fit an int is undefined.
    const double d = v.toDouble();
    if (std::floor(d) != d || d < double(std::numeric_limits<int>::min())
        || d > double(std::numeric_limits<int>::max()))
        return false;
    *out = int(d);
    return true;
}

// The GCU's folder, found without making anything.
QString folderPath(const QString &serial)
{
    const QString root = DataFolder::rootPath();
    return serial.isEmpty() ? root : root + QLatin1Char('/') + DataFolder::recordsFolderName(serial);
}

// An empty result means failure, with the reason in `why`; change() relies on that.
QString makeFolder(const QString &serial, QString *why)
{
    return serial.isEmpty() ? DataFolder::root(why) : DataFolder::recordsFolder(serial, why);
}

} // namespace

bool LiveEditRecord::parse(const QByteArray &bytes, QString *gcu, Inputs *inputs, QString *why)
{
    inputs->clear();
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    const QJsonObject root = doc.object();
    const QJsonValue list = root.value(Key);
    if (error.error != QJsonParseError::NoError || !doc.isObject() || !list.isArray()
        || !root.value(GcuKey).isString()) {
        *why = QStringLiteral("not a record of live edits");
        return false;
    }
    *gcu = root.value(GcuKey).toString();
    // All or nothing: one bad entry empties `inputs` and fails the whole record. An entry that is
    // no object turns into an empty one here, and its absent values then fail wholeNumber(). When
    // two entries name the same input and parameter the later one wins. An empty list is valid.
    for (const QJsonValue &entry : list.toArray()) {
        const QJsonObject o = entry.toObject();
        int input = 0;
        int param = 0;
        int value = 0;
        if (!wholeNumber(o.value(QStringLiteral("input")), &input)
            || !wholeNumber(o.value(QStringLiteral("parameter")), &param)
            || !wholeNumber(o.value(QStringLiteral("value")), &value)) {
            inputs->clear();
            *why = QStringLiteral("an entry is not an input, a parameter and a value");
            return false;
        }
        inputs->insert(qMakePair(input, param), value);
    }
    return true;
}

namespace {

bool removeFile(const QString &file, QString *why)
{
    if (QFile::remove(file))
        return true;
    *why = QStringLiteral("it could not be removed");
    return false;
}

// The record of `serial` changed by `change`, under the lock of its folder,
// from what the file holds now.
bool change(const QString &serial, const std::function<void(LiveEditRecord::Inputs &)> &changeIt,
            LiveEditRecord::Inputs *now, QString *why)
{
    // Nothing to remove where nothing was ever kept: no folder is made for it.
    if (!QFileInfo(folderPath(serial)).isDir()) {
        // The change is tried on an empty record first. Adding (3,7)->5 leaves an entry, so the
        // folder gets made below; taking entries out leaves none and succeeds at once. `changeIt`
        // can therefore run twice in one call and must not carry anything over from the first run.
        LiveEditRecord::Inputs none;
        changeIt(none);
        if (none.isEmpty()) {
            if (now)
                now->clear();
            return true;
        }
    }
    QString folderWhy;
    const QString dir = makeFolder(serial, &folderWhy);
    if (dir.isEmpty()) {
        *why = folderWhy;
        return false;
    }
    const QString name = LiveEditFileName::of(serial);
    const QString file = dir + QLatin1Char('/') + name;
    // Lives to the end of the function, so the read, the change and the replacement below happen
    // under one hold of the lock. Released earlier, another program's edit could slip in after the
    // read and be overwritten.
    LiveEditLock lock;
    QString lockWhy;
    if (!lock.take(dir + QLatin1Char('/') + LiveEditFileName::lock(), &lockWhy)) {
        *why = QStringLiteral("%1: %2").arg(file, lockWhy);
        return false;
    }
    LiveEditRecord::Inputs record;
    QByteArray bytes;
    QString readWhy;
    bool present = false;
    bool earlier = false; // this GCU's record written under the folder's plain name
    switch (LiveEditRawRead::read(file, &bytes, &readWhy)) {
    case Raw::NotAFile:
        *why = QStringLiteral("%1: %2, so it is left as it is").arg(file, readWhy);
        return false;
    case Raw::Bytes: {
        // Set before parsing, so that a damaged file is removed too when the changed record turns
        // out empty.
        present = true;
        QString gcu;
        LiveEditRecord::Inputs held;
        // A damaged record is taken as none: replaced.
        if (!LiveEditRecord::parse(bytes, &gcu, &held, &readWhy))
            break;
        // Entries are taken over only when the serial number in the file matches. Another GCU's
        // record under the plain name is moved to that GCU's own name first; after that nothing is
        // left at `file` to remove, hence `present` goes back to false.
        if (gcu == serial)
            record = held;
        else if (name == LiveEditFileName::plain() && LiveEditEarlierNames::ofAnotherGcu(gcu, serial)
                 && LiveEditEarlierNames::moveToOwnName(dir, file, gcu))
            present = false;
        break;
    }
    case Raw::Missing:
        // When the GCU's name is the plain one, `file` was that very path and there is no second
        // place to look.
        if (name != LiveEditFileName::plain())
            earlier = LiveEditEarlierNames::readUnderPlainName(dir, serial, &record);
        break;
    }
    changeIt(record);
    // No entries means no file. If there was none to begin with, this succeeds without touching
    // the disk.
    if (record.isEmpty()) {
        if (present && !removeFile(file, why)) {
            *why = QStringLiteral("%1: %2").arg(file, *why);
            return false;
        }
    } else {
        // QMap runs in key order, so the list is sorted by input and then parameter, whatever the
        // order of the edits.
        QJsonArray list;
        for (auto it = record.cbegin(); it != record.cend(); ++it)
            list.append(QJsonObject{{QStringLiteral("input"), it.key().first},
                                    {QStringLiteral("parameter"), it.key().second},
                                    {QStringLiteral("value"), it.value()}});
        const QJsonObject root{{GcuKey, serial}, {Key, list}};
        if (!AtomicReplace::write(dir, LiveEditFileName::beside(), file, QJsonDocument(root).toJson(), why)) {
            *why = QStringLiteral("%1: %2").arg(file, *why);
            return false;
        }
    }
    // Its own name holds it now.
    if (earlier)
        QFile::remove(dir + QLatin1Char('/') + LiveEditFileName::plain());
    // Filled only once the file work has succeeded; on failure the caller's entries stay as they
    // were.
    if (now)
        *now = record;
    return true;
}

} // namespace

namespace LiveEditRecord {

QString fileName(const QString &serial)
{
    return LiveEditFileName::of(serial);
}

Found read(const QString &serial, Inputs *inputs, QString *why)
{
    inputs->clear();
    const QString dir = folderPath(serial);
    // What stands behind a link is not the GCU's.
    const QString link = serial.isEmpty() ? QString() : DataFolder::linkedOut(dir);
    if (!link.isEmpty()) {
        *why = link;
        return Found::Unusable;
    }
    const QString name = fileName(serial);
    const QString file = dir + QLatin1Char('/') + name;
    QByteArray bytes;
    QString error;
    switch (LiveEditRawRead::read(file, &bytes, &error)) {
    case Raw::NotAFile:
        *why = QStringLiteral("%1: %2").arg(file, error);
        return Found::Unusable;
    case Raw::Missing:
        if (name == LiveEditFileName::plain())
            return Found::Nothing;
        // Written before the GCU had a name of its own: taken when it says
        // it is this GCU's.
        if (!LiveEditEarlierNames::readUnderPlainName(dir, serial, inputs))
            return Found::Nothing;
        return inputs->isEmpty() ? Found::Nothing : Found::Record;
    case Raw::Bytes:
        break;
    }
    QString gcu;
    // A damaged record is reported here and left in place, whereas change() treats it as empty and
    // writes over it.
    if (!parse(bytes, &gcu, inputs, &error)) {
        *why = QStringLiteral("%1: %2").arg(file, error);
        return Found::Unusable;
    }
    // Several GCUs may have used the plain name, so another's record there just means this one has
    // none. Under a name of the GCU's own, a different serial number makes the file unusable.
    if (gcu != serial) {
        inputs->clear();
        if (name == LiveEditFileName::plain() && LiveEditEarlierNames::ofAnotherGcu(gcu, serial)) {
            qCDebug(lcApp) << "LiveEditRecord:" << file << "is the record of" << gcu << ", not of" << serial;
            return Found::Nothing;
        }
        *why = QStringLiteral("%1: the record of %2, not of this GCU")
                   .arg(file, gcu.isEmpty() ? QStringLiteral("a GCU without a serial number")
                                            : QStringLiteral("GCU %1").arg(shownName(gcu)));
        return Found::Unusable;
    }
    // A valid file with an empty list counts as no record, in line with change(), which keeps no
    // file for an empty one.
    return inputs->isEmpty() ? Found::Nothing : Found::Record;
}

// The order matters: `add` goes in before `stored` is compared. With (3,7)->4 in the record,
// adding 5 and storing 5 removes the entry, while adding 5 and storing 4 keeps 5, since that newer
// value has not been stored.
void updateIn(Inputs &inputs, const Inputs &add, const Inputs &stored)
{
    for (auto it = add.cbegin(); it != add.cend(); ++it)
        inputs.insert(it.key(), it.value());
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        if (inputs.contains(it.key()) && inputs.value(it.key()) == it.value())
            inputs.remove(it.key());
}

// Say (3,7) was 4 and the refused edit wrote 5. If the record still says 5 it returns to 4, or
// loses the entry when `before` has none; if it says 6 by now, it is left alone.
void putBackIn(Inputs &inputs, const Inputs &refused, const Inputs &before)
{
    for (auto it = refused.cbegin(); it != refused.cend(); ++it) {
        // Another edit since (another program's too) is what the GCU may run now.
        if (!inputs.contains(it.key()) || inputs.value(it.key()) != it.value())
            continue;
        if (before.contains(it.key()))
            inputs.insert(it.key(), before.value(it.key()));
        else
            inputs.remove(it.key());
    }
}

// The lambda holds its arguments by reference, which works because change() calls it before
// returning and does not keep it.
bool update(const QString &serial, const Inputs &add, const Inputs &stored, Inputs *now, QString *why)
{
    return change(
        serial, [&](Inputs &record) { updateIn(record, add, stored); }, now, why);
}

bool putBack(const QString &serial, const Inputs &refused, const Inputs &before, Inputs *now, QString *why)
{
    return change(
        serial, [&](Inputs &record) { putBackIn(record, refused, before); }, now, why);
}

// What the file held is dropped, yet the path through change() is the same: the lock is taken, and
// something at the path that is not a readable file still makes the write fail.
bool write(const QString &serial, const Inputs &inputs, QString *why)
{
    return change(
        serial, [&](Inputs &record) { record = inputs; }, nullptr, why);
}

} // namespace LiveEditRecord
