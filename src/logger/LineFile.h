#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QVector>

// A text file written line by line (a log or a CAN dump), every write, the
// sync and the close checked. After the first failure nothing more goes into
// it (a disk that has room again would leave a gap) and it is cut back to its
// last whole line, so that it never ends in the middle of a value and what it
// holds can be said exactly.
class LineFile
{
public:
    LineFile() = default;
    ~LineFile();
    LineFile(const LineFile &) = delete;
    LineFile &operator=(const LineFile &) = delete;

    // Creates the file; the caller picks a name no file has. False with the
    // reason (failed(), reason()) when it cannot be created. The name is kept
    // either way, for the user's message.
    bool open(const QString &path);
    // No file could be made for the recording (its folder, say): failed with
    // that reason from the start.
    void refuse(const QString &reason);
    // Forgets the previous file (closed first) and its failure.
    void reset();

    bool isOpen() const { return m_file.isOpen(); }
    // Whether the file was made at all (it may have failed since).
    bool made() const { return m_made; }
    // From open() or refuse() to close(): the recording has this file, even
    // when it failed and is no longer open.
    bool isActive() const { return m_active; }
    QString fileName() const { return m_path; }

    // Queues one line, '\n' included; `mark` says where in the recording it
    // stands (seconds), negative for a header line. Nothing is queued once
    // the file has failed.
    void append(const QByteArray &line, double mark = -1);
    // Writes what is queued. False once the file has failed.
    bool flush();
    // Writes what is queued, syncs it to the disk and closes the file; ends
    // the file's activity. True only when the whole file is on the disk.
    bool close();

    // Whether the open file is still the one at its path. A cleaning tool or a
    // synced folder may remove it (its folder with it) or put another file in
    // its place while it is written, and all it held would go when it is
    // closed: what it holds so far is then written again at its path (its
    // folder made again), or, when another file has taken the path, beside
    // it under a new name, and the writing goes on there. True when the file
    // had left its path: fileName() is then where it is now (leftPath() where
    // it was), or failed() says why it could not be written again.
    bool keepAtPath();
    QString leftPath() const { return m_leftPath; }
    // Whether another file had taken the path (the data went beside it).
    bool wasReplaced() const { return m_replaced; }
    // Whether the file's folder was gone as well and was made again.
    bool folderMadeAgain() const { return m_folderMade; }
    // Whether the file left its path and could not be written again:
    // nothing of it is on the disk.
    bool lost() const { return m_lost; }

    // Whether creating, writing or closing failed, and why, in words.
    bool failed() const { return m_failed; }
    QString reason() const { return m_reason; }
    // What the file holds: its whole lines, their bytes, and the mark of the
    // last one that has a mark (negative when none has).
    int wholeLines() const { return m_wholeLines; }
    qint64 wholeBytes() const { return m_wholeBytes; }
    double lastMark() const { return m_lastMark; }

private:
    void fail(int err);
    bool writeBack();
    void failLost(const QString &reason);

    QFile m_file;
    QString m_path;
    QByteArray m_pending;
    // Per queued line: where it ends in m_pending, and its mark.
    QVector<int> m_pendingEnds;
    QVector<double> m_pendingMarks;
    bool m_active = false;
    bool m_made = false;
    bool m_failed = false;
    QString m_reason;
    int m_wholeLines = 0;
    qint64 m_wholeBytes = 0;
    double m_lastMark = -1;
    QString m_leftPath;
    bool m_replaced = false;
    bool m_folderMade = false;
    bool m_lost = false;
};
