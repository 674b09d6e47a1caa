#pragma once

#include <QString>
#include <QUrl>

// What the suite asks of the desktop: open an address in the browser and show
// a folder in the file manager. The default goes through QDesktopServices;
// tests install a recorder with Shell::setInstance().
class ShellIF
{
public:
    virtual ~ShellIF() = default;
    virtual void openUrl(const QUrl &url) = 0;
    // False when no file manager took the folder.
    virtual bool showFolder(const QString &path) = 0;
};

class DesktopShell : public ShellIF
{
public:
    void openUrl(const QUrl &url) override;
    // Opens the folder itself: the portable services cannot select an entry
    // inside its parent folder.
    bool showFolder(const QString &path) override;
};

namespace Shell {
// Never null: the desktop shell unless another one was installed.
ShellIF *instance();
// Does not take ownership; null restores the desktop shell.
void setInstance(ShellIF *shell);
} // namespace Shell
