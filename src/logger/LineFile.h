#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QVector>

#include <functional>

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
    // the file's activity. True only when the whole file is on the disk (and
    // no line of it was lost with a file changed in place).
    bool close();

    // Reads the mark (see append()) back from a written line: a file that is
    // written again only in part must say where it ends.
    void setMarkReader(std::function<double(const QByteArray &line)> reader) { m_markReader = std::move(reader); }

    // Whether the open file is still the one at its path, and still holds
    // what was written to it. A cleaning tool or a synced folder may remove
    // it (its folder with it) or put another file in its place while it is
    // written, and all it held would go when it is closed: what it holds so
    // far is then written again at its path (its folder made again), or,
    // when something else has taken the path (a file, a link), beside it
    // under a new name, and the writing goes on there. A log-rotation tool
    // or a copy may cut or overwrite it in place: it is then another
    // program's file, left as it is, and the recording goes on beside it
    // with what can still be had (the header lines); the lines it held are
    // lost (linesLost()). True when the file had left its path or changed:
    // fileName() is then where it is now (leftPath() where it was), or
    // failed() says why it could not be written again.
    bool keepAtPath();
    // Cheap enough for every write: whether the open file was removed or its
    // size is not what was written to it. Nothing should be written to it
    // before keepAtPath() has seen to it.
    bool disturbed() const;
    QString leftPath() const { return m_leftPath; }
    // Whether something else had taken the path (the data went beside it);
    // what it is, in words ("another file", "a link to …").
    bool wasReplaced() const { return m_replaced; }
    QString inTheWay() const { return m_inTheWay; }
    // "file", "link" or "folder": what was left as it is.
    QString inTheWayNoun() const { return m_inTheWayNoun; }
    // Whether the file's folder was gone as well and was made again.
    bool folderMadeAgain() const { return m_folderMade; }
    // A folder on the file's path had been replaced by a link that leads to
    // no folder: the link (left as it is), what it leads to, and the folder
    // made beside it instead.
    QString linkInTheWay() const { return m_folderLink; }
    QString linkTarget() const { return m_folderLinkTarget; }
    // Whether the file was cut or overwritten in place, the size then found
    // and the size written to it until then.
    bool changedInPlace() const { return m_changed; }
    qint64 sizeFound() const { return m_sizeFound; }
    qint64 sizeWritten() const { return m_sizeWritten; }
    // Whether what was found there still began with what had been written.
    bool startKept() const { return m_startKept; }
    // The data lines lost with a file changed in place (in all, and at the
    // last change), and the marks of the first and last lost at the last.
    int linesLost() const { return m_linesLostInAll; }
    int linesLostNow() const { return m_linesLostNow; }
    double lostFromMark() const { return m_lostFrom; }
    double lostToMark() const { return m_lostTo; }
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
    bool writeBack(bool intact);
    void failLost(const QString &reason);
    QString whatHappened() const;
    bool startIntact(qint64 size) const;
    double markOf(const QByteArray &line) const;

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
    QString m_inTheWay;
    QString m_inTheWayNoun;
    QString m_folderLink;
    QString m_folderLinkTarget;
    // The first bytes written (compared with what the file holds, cheaply)
    // and the header lines (those without a mark before the first that has
    // one), kept to begin a file written beside one changed in place.
    QByteArray m_head;
    QByteArray m_header;
    int m_headerLines = 0;
    double m_firstMark = -1;
    bool m_changed = false;
    bool m_startKept = false;
    qint64 m_sizeFound = 0;
    qint64 m_sizeWritten = 0;
    int m_linesLostInAll = 0;
    int m_linesLostNow = 0;
    double m_lostFrom = -1;
    double m_lostTo = -1;
    std::function<double(const QByteArray &)> m_markReader;
};
