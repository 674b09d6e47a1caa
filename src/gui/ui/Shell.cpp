/*
 * Hands addresses and folders to the desktop's handlers through one process-wide shell pointer
 * that falls back to a static default.
 */
#include "gui/ui/Shell.h"
#include "base/LogCategories.h"

#include <QDebug>
#include <QDesktopServices>

void DesktopShell::openUrl(const QUrl &url)
{
    if (!QDesktopServices::openUrl(url))
        qCDebug(lcGui) << "DesktopShell::openUrl: could not open" << url.toString();
}

bool DesktopShell::showFolder(const QString &path)
{
    // Converted because a bare "C:/logs" would parse as a URL with scheme "c".
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        return true;
    qCDebug(lcGui) << "DesktopShell::showFolder: could not show" << path;
    return false;
}

namespace {
DesktopShell desktopShell;
// Borrowed: reset it to null before the installed shell is destroyed.
ShellIF *installedShell = nullptr;
} // namespace

ShellIF *Shell::instance()
{
    return installedShell ? installedShell : &desktopShell;
}

void Shell::setInstance(ShellIF *shell)
{
    installedShell = shell;
}
