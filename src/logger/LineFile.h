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
    // Writes what is queued, syncs it to the disk, reads it back whole and
    // closes it; ends the file's activity. True only when the whole file is
    // on the disk and holds what was written to it, byte for byte (no line
    // of it lost with a file changed in place, nothing overwritten where the
    // watch does not look).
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
    // What another program did to the file in place, as far as can be told
    // from its size and from what it holds against what was written:
    // emptied it; cut it short, what it holds before the cut as written;
    // cut it short and overwrote some of what is left before the cut;
    // overwrote it (its start, or only some part past its start); or added
    // to its end, what was written before kept (appended to, or grown by
    // bytes of zero, as `truncate` does).
    enum class Change { None, Emptied, CutShort, CutAndOverwritten, Overwritten, StartOverwritten, OverwrittenInPart,
                        AppendedTo, Grown };
    Change change() const { return m_change; }
    // Whether the file was changed in place (see change()), the size then
    // found and the size written to it until then.
    bool changedInPlace() const { return m_change != Change::None; }
    qint64 sizeFound() const { return m_sizeFound; }
    qint64 sizeWritten() const { return m_sizeWritten; }
    // The change was found only by reading the file back whole at close():
    // an overwrite that kept its size and its first bytes.
    bool changedAtClose() const { return m_changedAtClose; }
    // Whether close() could not read the file back to check it: it failed
    // for that, not for a write.
    bool unreadAtClose() const { return m_unreadAtClose; }
    // The data lines no longer in the recording's file after the last change
    // (in all, and at the last change) and the marks of the first and last
    // of them at the last; those of them still in the changed file (cut
    // short: the first ones, up to the mark of the last kept); the data
    // lines written to it until then. With a file overwritten only in part,
    // the marks of the first and last line of the part found changed.
    int linesLost() const { return m_linesLostInAll; }
    int linesLostNow() const { return m_linesLostNow; }
    double lostFromMark() const { return m_lostFrom; }
    double lostToMark() const { return m_lostTo; }
    int linesKeptThere() const { return m_linesKeptThere; }
    double keptFromMark() const { return m_keptFrom; }
    double keptToMark() const { return m_keptTo; }
    // A file cut short: the data lines after those kept as written that
    // still have bytes in it (the one the cut went through, and with a file
    // also overwritten, those from the first changed on): neither as written
    // nor gone. Whether any of them was found changed, and whether the last
    // of them was cut through.
    int linesLeftThere() const { return m_linesLeftThere; }
    bool leftChanged() const { return m_leftChanged; }
    bool leftCutThrough() const { return m_leftCutThrough; }
    // The data lines in no file any more (at the last change).
    int linesGone() const { return m_linesLostNow - m_linesLeftThere; }
    double changedFromMark() const { return m_changedFrom; }
    double changedToMark() const { return m_changedTo; }
    int dataLinesWritten() const { return m_dataLinesWritten; }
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
    // Sorts out what another program did to the open file, found `size`
    // bytes long: change() and the lines it took with it.
    void seeChange(qint64 size, bool startKept);
    // How the file's first `upTo` bytes compare with what was written there:
    // block by block, and within a block that differs or that `upTo` cuts,
    // write by write (the bytes after the last whole write below `upTo` can
    // be checked by nothing).
    struct Comparison {
        bool readable = true;
        int err = 0;
        // Whether any part was found changed, and the marks of the first and
        // last line of the parts found changed.
        bool changed = false;
        double changedFrom = -1;
        double changedTo = -1;
        // How far it agrees from the start: bytes, lines, the last line's mark.
        qint64 agreedBytes = 0;
        int agreedLines = 0;
        double agreedLastMark = -1;
        // Below `upTo`: the end of the last write that could be compared,
        // the lines written up to there; the line feeds found after it, and
        // whether bytes follow the last of them.
        qint64 checkedBytes = 0;
        int checkedLines = 0;
        int tailLines = 0;
        bool tailPartial = false;
    };
    Comparison compareWritten(qint64 upTo) const;
    // Block `i` of what was written (the last one still open).
    int blockCount() const { return m_blocks.size() + (m_wholeBytes > m_blockStart ? 1 : 0); }
    qint64 blockStart(int i) const;
    qint64 blockEnd(int i) const { return i < m_blocks.size() ? m_blocks.at(i).end : m_wholeBytes; }
    int blockLines(int i) const { return i < m_blocks.size() ? m_blocks.at(i).lines : m_wholeLines; }
    int blockFirstPoint(int i) const { return i < m_blocks.size() ? m_blocks.at(i).firstPoint : m_blockFirstPoint; }
    int blockEndPoint(int i) const { return i + 1 < m_blocks.size() ? m_blocks.at(i + 1).firstPoint : i < m_blocks.size() ? m_blockFirstPoint : m_points.size(); }
    quint32 blockCheck(int i) const { return i < m_blocks.size() ? m_blocks.at(i).check : m_check; }
    double blockFirstMark(int i) const { return i < m_blocks.size() ? m_blocks.at(i).firstMark : m_blockFirstMark; }
    double blockLastMark(int i) const { return i < m_blocks.size() ? m_blocks.at(i).lastMark : m_lastMark; }
    // What was written starts again with the header lines alone (a new file).
    void restartChecks();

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
    Change m_change = Change::None;
    bool m_changedAtClose = false;
    bool m_unreadAtClose = false;
    qint64 m_sizeFound = 0;
    qint64 m_sizeWritten = 0;
    int m_linesLostInAll = 0;
    int m_linesLostNow = 0;
    double m_lostFrom = -1;
    double m_lostTo = -1;
    int m_linesKeptThere = 0;
    double m_keptFrom = -1;
    double m_keptTo = -1;
    double m_changedFrom = -1;
    double m_changedTo = -1;
    int m_dataLinesWritten = 0;
    // A running check (CRC-32) of what was written, kept per block of about
    // 64 KiB that ends on a whole line, so that the file read back tells
    // which part of it another program changed. Fed with the bytes a write
    // already holds: one pass over them per write, nothing copied.
    struct Block {
        qint64 end;
        int lines;
        double firstMark;
        double lastMark;
        quint32 check;
        // Its first write end in m_points.
        int firstPoint;
    };
    QVector<Block> m_blocks;
    // Where each write ended within its block, and the running check there:
    // a file cut inside a block, or changed in it, is told apart write by
    // write (a log writes a line at a time) without its bytes kept.
    struct Point {
        quint32 offset;
        quint32 check;
        int lines;
        double lastMark;
    };
    QVector<Point> m_points;
    int m_blockFirstPoint = 0;
    // Where the last of them (or the open block) ends in the file.
    qint64 m_pointAt = 0;
    int m_linesLeftThere = 0;
    bool m_leftChanged = false;
    bool m_leftCutThrough = false;
    qint64 m_blockStart = 0;
    double m_blockFirstMark = -1;
    quint32 m_check = 0;
    std::function<double(const QByteArray &)> m_markReader;
};
