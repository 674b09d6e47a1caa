#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

class SharedFolder;

// A file in a folder that other users can write (the serial lock folder, the
// suite's data folder): outside input. It is looked at without following a
// link and opened only when it is itself a regular file, without blocking
// (a named pipe would hold the opener until some program writes to it, a
// device may act on being opened), and checked once open (fstat) to be the
// regular file looked at. Anything else is said as what it is and left alone.
//
// Every reader of such a file goes through here, before any library call
// that would open the same path, so that no library is left to block on it.
class SharedFile
{
public:
    enum class Kind {
        Missing,   // nothing at the path
        Regular,   // open for reading
        NotAFile,  // something else: `what()` says what
        Unreadable // a regular file that cannot be opened: `what()` says why
    };

    explicit SharedFile(const QString &path);
    // The file `name` of an opened folder.
    SharedFile(const SharedFolder &folder, const QString &name);
    ~SharedFile();
    SharedFile(const SharedFile &) = delete;
    SharedFile &operator=(const SharedFile &) = delete;

    Kind kind() const { return m_kind; }
    bool isRegular() const { return m_kind == Kind::Regular; }
    // What stands at the path when it is no regular file, as "a named pipe
    // (FIFO)", "a symbolic link to nothing", "a folder"...; why it cannot
    // be read when Unreadable.
    QString what() const { return m_what; }
    // The open file (Regular), for what only a descriptor allows (a lock).
    int handle() const { return m_fd; }
    // Which file was opened (Regular): the same device and inode is the
    // same file, whatever its path holds since.
    quint64 device() const { return m_device; }
    quint64 inode() const { return m_inode; }
    QDateTime lastModified() const { return m_modified; }
    qint64 size() const { return m_size; }

    // Up to `limit` bytes from the start; `more` is set when the file holds
    // more than that. Empty, with `error`, when the read fails.
    QByteArray read(qint64 limit, bool *more = nullptr, QString *error = nullptr);

    // The path still names the file that was opened (no one replaced it since).
    bool stillAtPath() const;

    // A system error in the words the suite's windows use.
    static QString errorWords(int err);

private:
    void look(int folder, const QByteArray &name);

    int m_folder = -1;
    QByteArray m_path;
    QByteArray m_name;
    Kind m_kind = Kind::Missing;
    QString m_what;
    int m_fd = -1;
    QDateTime m_modified;
    quint64 m_device = 0;
    quint64 m_inode = 0;
    qint64 m_size = 0;
};
