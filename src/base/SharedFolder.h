#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// A folder that other users can write (the serial lock folder, the data
// folder), held open: its files are looked at, made, replaced and removed
// by name relative to this handle, so a folder swapped for a link after it
// was opened moves nothing elsewhere. Below the folder it was opened at no
// link is followed, at any component.
class SharedFolder
{
public:
    // The folder `path` itself: the system's own (the lock folder may be a
    // link the system made, /var/lock).
    explicit SharedFolder(const QString &path);
    // The folder `below` (names separated by '/') under `root`, each of its
    // folders opened without following a link.
    SharedFolder(const SharedFolder &root, const QString &below);
    ~SharedFolder();
    SharedFolder(const SharedFolder &) = delete;
    SharedFolder &operator=(const SharedFolder &) = delete;

    bool isOpen() const { return m_fd >= 0; }
    int handle() const { return m_fd; }
    QString path() const { return m_path; }
    // Why it could not be opened, in words (which folder, what is there).
    QString why() const { return m_why; }
    // The system's error of that (ENOENT: a folder on the way is missing).
    int error() const { return m_err; }

    // Removes `name` when it is still the file `device`/`inode` (the one that
    // was looked at): it is first moved to a name of its own, compared there,
    // and put back when something else had taken its place or its removal
    // was refused (never over a file that appeared at the name meanwhile:
    // it then stays aside). False with the system's error in `err` (0 when
    // another file stood there).
    bool removeIfSame(const QByteArray &name, quint64 device, quint64 inode, int *err) const
    {
        return removeIfSame(m_fd, name, device, inode, err);
    }
    // The same in the folder opened as `folder`.
    static bool removeIfSame(int folder, const QByteArray &name, quint64 device, quint64 inode, int *err);
    // Removes `name` of the folder opened as `folder` while it is still the
    // file open as `fd` (a lock let go): what another program put there
    // since is left.
    static void removeOwn(int folder, const QByteArray &name, int fd);
    // The folder's entries on the disk (a rename in it survives a power cut).
    bool sync() const;
    // A name in this folder that no file has and nobody can guess.
    static QByteArray freshName(const QByteArray &prefix);

private:
    int m_fd = -1;
    QString m_path;
    QString m_why;
    int m_err = 0;
};
