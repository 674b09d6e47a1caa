#include "app/DataFolder.h"
#include "base/SharedFolder.h"
#include "app/FileErrors.h"
#include "app/LiveEditFileName.h"
#include "base/LogCategories.h"
#include "base/ShownText.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>

namespace DataFolder {

namespace {

bool plainCharacter(QChar c)
{
    const ushort u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '.' || u == '_'
           || u == '-';
}

QString escaped(QChar c)
{
    return QStringLiteral("%%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper();
}

// `text` with each unit as safePathComponent() writes it; `escapeFirst`: the
// first one escaped though plain.
QString spelled(const QString &text, bool escapeFirst)
{
    // A name of its own, not the folder itself or its parent.
    const bool whole = text != QLatin1String(".") && text != QLatin1String("..");
    QStringList units;
    for (int i = 0; i < text.size(); ++i)
        units << (whole && plainCharacter(text.at(i)) && !(escapeFirst && i == 0) ? QString(text.at(i))
                                                                                 : escaped(text.at(i)));
    QString out = units.join(QString());
    if (out.size() <= MaxComponentLength)
        return out;
    // "~" is no plain character: a cut name is never the whole name of another.
    const QByteArray bytes(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    const QString digest = QString::fromLatin1(
        QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().left(32).toUpper());
    out.clear();
    for (const QString &unit : qAsConst(units)) {
        if (out.size() + unit.size() > MaxComponentLength - 1 - digest.size())
            break;
        out += unit;
    }
    return out + QLatin1Char('~') + digest;
}

} // namespace

QString safePathComponent(const QString &text)
{
    return spelled(text, false);
}

QString gcuFolderName(const QString &serial)
{
    const QString name = safePathComponent(serial);
    // Never the place of a record of the data folder itself.
    if (LiveEditFileName::isRecordsOwn(name))
        return spelled(serial, true);
    return name;
}

QString recordsFolderName(const QString &serial)
{
    QString name;
    for (const QChar c : serial.left(MaxComponentLength))
        name.append(plainCharacter(c) ? c : QLatin1Char('_'));
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        name.fill(QLatin1Char('_'));
    if (LiveEditFileName::isRecordsOwn(name))
        return QLatin1Char('_') + name.left(MaxComponentLength - 1);
    return name;
}

QString linkedOut(const QString &path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode))
        return QStringLiteral("%1 is a symbolic link, which the suite does not follow out of its data folder")
            .arg(path);
    return QString();
}

namespace {

const QString FolderName = QStringLiteral("ROD UDAVIZ data");

// Where the data folder's parent is: "Documents" when the home folder has one.
QDir parentOfRoot()
{
    QDir dir(QDir::homePath());
    // Without a "Documents" folder the data folder sits in the home folder.
    dir.cd(QStringLiteral("Documents"));
    return dir;
}

// Made or found, and itself a folder (linkedOut()).
bool makeOwnFolder(const QString &path, QString *error)
{
    const QString link = linkedOut(path);
    if (!link.isEmpty()) {
        if (error)
            *error = link;
        return false;
    }
    return FileErrors::makeFolder(path, error);
}

} // namespace

QString root(QString *error)
{
    QDir dir = parentOfRoot();
    const QString &name = FolderName;
    if (!FileErrors::makeFolder(dir.filePath(name), error) || !dir.cd(name))
        return QString();
    qCDebug(lcApp) << "LOG DIR generate: " << dir.absolutePath();
    return dir.absolutePath();
}

QString rootPath()
{
    return parentOfRoot().filePath(FolderName);
}

std::unique_ptr<SharedFolder> opened(const QString &dir)
{
    const QString top = rootPath();
    if (dir.startsWith(top + QLatin1Char('/'))) {
        const SharedFolder root(top);
        return std::make_unique<SharedFolder>(root, dir.mid(top.size() + 1));
    }
    return std::make_unique<SharedFolder>(dir);
}

namespace {

// Where the earlier backups, logs and can dumps of `serial` may be, where
// its folder's name changed and the earlier folder holds such; empty
// otherwise. Where the GCU's own folder is there already, only while its
// `ofKind` folder holds nothing yet (none: never): the note goes with the
// first file of that kind there.
QString noteOfEarlierFolder(const QString &serial, const QString &ofKind)
{
    const QString now = gcuFolderName(serial);
    const QString before = recordsFolderName(serial);
    if (now.isEmpty() || now == before)
        return QString();
    const QDir top(rootPath());
    const QFileInfo own(top.filePath(now));
    if (own.isSymLink())
        return QString();
    if (own.exists()) {
        if (ofKind.isEmpty())
            return QString();
        const QFileInfo there(top.filePath(now + QLatin1Char('/') + ofKind));
        if (there.isSymLink() || (there.exists() && !QDir(there.filePath()).isEmpty(QDir::AllEntries | QDir::System
                                                                                        | QDir::Hidden
                                                                                        | QDir::NoDotAndDotDot)))
            return QString();
    }
    // A folder of live-edit records alone is no sign of backups.
    bool kept = false;
    for (const QString &kind : {QStringLiteral("Backups"), QStringLiteral("Logs"), QStringLiteral("Candumps")}) {
        const QFileInfo folder(top.filePath(before + QLatin1Char('/') + kind));
        kept = kept || (folder.isDir() && !folder.isSymLink());
    }
    if (!kept)
        return QString();
    return QStringLiteral("The backups, logs and can dumps of the GCU %1 are kept in the folder \"%2\" from now on. "
                          "Earlier versions of the suite kept those of a GCU with a serial number like this one in "
                          "\"%3\", a folder they gave every serial number spelled alike there: earlier backups of "
                          "this GCU may be in it. The suite neither reads nor moves that folder.")
        .arg(shownName(serial), now, before);
}

} // namespace

QString earlierFolderNote(const QString &serial)
{
    return noteOfEarlierFolder(serial, QString());
}

QString subFolder(const QString &serial, const QString &name, QString *error, QString *earlier)
{
    // Said before the GCU's own folder is made, which ends it.
    const QString note = earlierFolderNote(serial);
    if (!note.isEmpty())
        qCWarning(lcApp).noquote() << note;
    // Beside the first file of its kind in the GCU's own folder, though a
    // log or a CAN dump made that folder before: the first backup there is
    // where the user looks for the earlier ones.
    if (earlier)
        *earlier = noteOfEarlierFolder(serial, name);
    const QString base = root(error);
    if (base.isEmpty())
        return QString();
    QDir dir(base);
    const QString gcu = gcuFolderName(serial);
    if (!gcu.isEmpty() && !makeOwnFolder(dir.filePath(gcu), error))
        return QString();
    const QString relative = gcu.isEmpty() ? name : gcu + QLatin1Char('/') + name;
    if (!makeOwnFolder(dir.filePath(relative), error) || !dir.cd(relative))
        return QString();
    return dir.absolutePath();
}

namespace {

QString ownFolder(const QString &gcu, QString *error)
{
    if (gcu.isEmpty())
        return QString();
    const QString base = root(error);
    if (base.isEmpty())
        return QString();
    QDir dir(base);
    if (!makeOwnFolder(dir.filePath(gcu), error) || !dir.cd(gcu))
        return QString();
    return dir.absolutePath();
}

} // namespace

QString recordsFolder(const QString &serial, QString *error)
{
    return ownFolder(recordsFolderName(serial), error);
}

QString gcuFolder(const QString &serial, QString *error)
{
    return ownFolder(gcuFolderName(serial), error);
}

QString gcuFilePath(const QString &serial, const QString &name)
{
    const QString gcu = gcuFolderName(serial);
    if (gcu.isEmpty())
        return QString();
    return rootPath() + QLatin1Char('/') + gcu + QLatin1Char('/') + name;
}

QString uniqueFilePath(const QString &dir, const QString &base, const QString &suffix)
{
    const QDir d(dir);
    QString path = d.filePath(base + suffix);
    for (int n = 1; QFileInfo::exists(path) || QFileInfo(path).isSymLink(); ++n)
        path = d.filePath(QStringLiteral("%1-%2%3").arg(base).arg(n).arg(suffix));
    return path;
}

QString backupPath(const QString &serial, const QDateTime &when, QString *error, QString *earlier)
{
    const QString dir = subFolder(serial, QStringLiteral("Backups"), error, earlier);
    if (dir.isEmpty())
        return QString();
    const QString base = QStringLiteral("%1-backup-%2")
                             .arg(safePathComponent(serial), when.toString(QStringLiteral("yyyy.MM.dd-HHmmss")));
    return uniqueFilePath(dir, base, QStringLiteral(".gcu"));
}

} // namespace DataFolder
