/*
 * Locates the error log folder, under either the program's folder or an override.
 */
#include "dictionaries/ErrorLogFolder.h"

#include <QCoreApplication>

namespace {
// A function-local static is constructed on first use, so it is ready even during static
// initialisation.
QString &baseFolderOverride()
{
    static QString folder;
    return folder;
}
}

void setErrorLogBaseFolder(const QString &folder)
{
    baseFolderOverride() = folder;
}

QString errorLogBaseFolder()
{
    // Setting an empty override restores the default.
    const QString &folder = baseFolderOverride();
    return folder.isEmpty() ? QCoreApplication::applicationDirPath() : folder;
}

QDir errorLogDir()
{
    QDir dir(errorLogBaseFolder());
    // mkdir returns false when the folder already exists, so its result doesn't matter; a failed
    // cd leaves dir at the base folder.
    dir.mkdir(QStringLiteral("ErrorLog"));
    dir.cd(QStringLiteral("ErrorLog"));
    return dir;
}
