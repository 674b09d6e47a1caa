#include "logger/LineFile.h"

#include "app/DataFolder.h"
#include "app/FileErrors.h"

#include <QDir>
#include <QFileInfo>

#include <zlib.h>

#include <cerrno>
#include <cstring>
#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// How much of the file's start is compared with what was written to it, at
// every look: enough to hold a log's header lines, little enough to cost
// nothing.
constexpr int HeadSize = 4096;
// What is written is checked in blocks of at least this many bytes: small
// enough to say which part of a file was changed, to within some seconds of
// a run, few enough to keep for the largest file (4096 for 256 MiB).
constexpr qint64 BlockSize = 64 * 1024;
// Within a block, the check is kept at the end of every write, and within a
// write of many lines at a line end at least this often: a cut or a change
// inside a block is placed to within a line of a log (written a line at a
// time) and to within this much of a dump, for a few bytes per write.
constexpr qint64 PointSpacing = 1024;

quint32 checkOf(quint32 check, const char *data, qint64 size)
{
    return quint32(::crc32_z(check, reinterpret_cast<const Bytef *>(data), size_t(size)));
}

} // namespace

LineFile::~LineFile()
{
    if (m_file.isOpen())
        close();
}

void LineFile::reset()
{
    if (m_file.isOpen())
        close();
    m_file.setFileName(QString());
    m_path.clear();
    m_pending.clear();
    m_pendingEnds.clear();
    m_pendingMarks.clear();
    m_active = false;
    m_made = false;
    m_failed = false;
    m_reason.clear();
    m_wholeLines = 0;
    m_wholeBytes = 0;
    m_lastMark = -1;
    m_leftPath.clear();
    m_replaced = false;
    m_folderMade = false;
    m_lost = false;
    m_inTheWay.clear();
    m_inTheWayNoun.clear();
    m_folderLink.clear();
    m_folderLinkTarget.clear();
    m_head.clear();
    m_header.clear();
    m_headerLines = 0;
    m_firstMark = -1;
    m_change = Change::None;
    m_changedAtClose = false;
    m_unreadAtClose = false;
    m_sizeFound = 0;
    m_sizeWritten = 0;
    m_linesLostInAll = 0;
    m_linesLostNow = 0;
    m_lostFrom = -1;
    m_lostTo = -1;
    m_linesKeptThere = 0;
    m_keptFrom = -1;
    m_keptTo = -1;
    m_changedFrom = -1;
    m_changedTo = -1;
    m_dataLinesWritten = 0;
    m_linesLeftThere = 0;
    m_leftChanged = false;
    m_leftCutThrough = false;
    m_points.clear();
    m_blockFirstPoint = 0;
    m_pointAt = 0;
    m_blocks.clear();
    m_blockStart = 0;
    m_blockFirstMark = -1;
    m_check = 0;
}

bool LineFile::open(const QString &path)
{
    reset();
    m_active = true;
    m_path = path;
    m_file.setFileName(path);
    // Unbuffered: every write reaches the system at once, and its failure
    // (errno) is seen where it happens instead of in some later flush. Read
    // too: a file removed while open is written again from what it holds.
    errno = 0;
    if (!m_file.open(QIODevice::ReadWrite | QIODevice::Truncate | QIODevice::Unbuffered)) {
        m_failed = true;
        m_reason = FileErrors::openErrorText(path, errno, m_file);
        return false;
    }
    m_made = true;
    return true;
}

void LineFile::refuse(const QString &reason)
{
    reset();
    m_active = true;
    m_failed = true;
    m_reason = reason;
}

void LineFile::append(const QByteArray &line, double mark)
{
    if (m_failed || !m_file.isOpen())
        return;
    m_pending += line;
    m_pendingEnds.append(m_pending.size());
    m_pendingMarks.append(mark);
}

bool LineFile::flush()
{
    if (m_failed)
        return false;
    if (!m_file.isOpen() || m_pending.isEmpty())
        return true;
    qint64 done = 0;
    int err = 0;
    while (done < m_pending.size()) {
        errno = 0;
        const qint64 n = m_file.write(m_pending.constData() + done, m_pending.size() - done);
        if (n <= 0) {
            err = errno;
            break;
        }
        done += n;
    }
    int whole = 0;
    int lineStart = 0;
    int checked = 0;
    while (whole < m_pendingEnds.size() && m_pendingEnds.at(whole) <= done) {
        const double mark = m_pendingMarks.at(whole);
        const int lineEnd = m_pendingEnds.at(whole);
        if (mark >= 0) {
            if (m_firstMark < 0)
                m_firstMark = mark;
            if (m_blockFirstMark < 0)
                m_blockFirstMark = mark;
            m_lastMark = mark;
        } else if (m_wholeLines + whole == m_headerLines) {
            m_header.append(m_pending.constData() + lineStart, lineEnd - lineStart);
            ++m_headerLines;
        }
        lineStart = lineEnd;
        ++whole;
        // A block ends with the line that fills it, however much one write holds.
        if (m_wholeBytes + lineEnd - m_blockStart >= BlockSize) {
            m_check = checkOf(m_check, m_pending.constData() + checked, lineEnd - checked);
            checked = lineEnd;
            m_blockStart = m_wholeBytes + lineEnd;
            m_blocks.append({m_blockStart, m_wholeLines + whole, m_blockFirstMark, m_lastMark, m_check, m_blockFirstPoint});
            m_blockFirstPoint = m_points.size();
            m_pointAt = m_blockStart;
            m_blockFirstMark = -1;
            m_check = 0;
        } else if (m_wholeBytes + lineEnd - m_pointAt >= PointSpacing && whole < m_pendingEnds.size()
                   && m_pendingEnds.at(whole) <= done) {
            // Many lines in one write (a dump's): its check is kept every so
            // often within it too.
            m_check = checkOf(m_check, m_pending.constData() + checked, lineEnd - checked);
            checked = lineEnd;
            m_pointAt = m_wholeBytes + lineEnd;
            m_points.append({quint32(m_pointAt - m_blockStart), m_check, m_wholeLines + whole, m_lastMark});
        }
    }
    m_wholeLines += whole;
    if (whole > 0) {
        if (m_head.size() < HeadSize)
            m_head.append(m_pending.constData(), qMin(lineStart, HeadSize - m_head.size()));
        m_wholeBytes += lineStart;
        m_check = checkOf(m_check, m_pending.constData() + checked, lineStart - checked);
        if (m_wholeBytes > m_pointAt) {
            m_pointAt = m_wholeBytes;
            m_points.append({quint32(m_wholeBytes - m_blockStart), m_check, m_wholeLines, m_lastMark});
        }
    }
    const bool all = done == m_pending.size();
    m_pending.clear();
    m_pendingEnds.clear();
    m_pendingMarks.clear();
    if (!all) {
        fail(err);
        return false;
    }
    return true;
}

bool LineFile::close()
{
    m_active = false;
    if (!m_file.isOpen())
        return !m_failed && !m_path.isEmpty() && m_linesLostInAll == 0;
    if (!flush())
        return false;
#ifdef Q_OS_UNIX
    // On the disk before it is called saved: a full disk may only say so here.
    if (::fsync(m_file.handle()) != 0) {
        fail(errno);
        return false;
    }
    // And what it holds is what was written: the watch looks at its size and
    // start only, and another program may have written anywhere in it.
    const Comparison read = compareWritten(m_wholeBytes);
    if (!read.readable) {
        m_failed = true;
        m_unreadAtClose = true;
        m_reason = QStringLiteral("it could not be read back to check it: %1")
                       .arg(read.err == EIO ? QStringLiteral("the disk reported an input/output error")
                                            : QString::fromLocal8Bit(std::strerror(read.err)));
        m_file.close();
        return false;
    }
    if (read.changed) {
        m_leftPath = m_path;
        m_change = Change::OverwrittenInPart;
        m_changedAtClose = true;
        m_sizeFound = m_sizeWritten = m_wholeBytes;
        m_dataLinesWritten = m_wholeLines - m_headerLines;
        m_linesLostNow = 0;
        m_changedFrom = read.changedFrom;
        m_changedTo = read.changedTo;
        // A part that holds no line with a time: the header lines.
        m_reason = m_changedFrom < 0
                       ? QStringLiteral("another program overwrote part of it while it was being written: some of "
                                        "its lines are no longer as they were written")
                       : QStringLiteral("another program overwrote part of it while it was being written: some of "
                                        "its lines from %1 s to %2 s are no longer as they were written")
                             .arg(QString::number(m_changedFrom, 'f', 3), QString::number(m_changedTo, 'f', 3));
        m_file.close();
        return false;
    }
#endif
    m_file.unsetError();
    errno = 0;
    m_file.close();
    if (m_file.error() != QFileDevice::NoError) {
        m_failed = true;
        m_reason = FileErrors::writeErrorText(errno, m_file);
        return false;
    }
    return m_linesLostInAll == 0;
}

void LineFile::fail(int err)
{
    m_failed = true;
    m_reason = FileErrors::writeErrorText(err, m_file);
    m_pending.clear();
    m_pendingEnds.clear();
    m_pendingMarks.clear();
    // Cut back to the last whole line: shrinking needs no room on the disk.
    m_file.resize(m_wholeBytes);
    m_file.close();
}


#ifdef Q_OS_UNIX
namespace {

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// What a link leads to, as it was made (not resolved: it may lead nowhere).
QString linkText(const QString &path)
{
    QByteArray target(4096, Qt::Uninitialized);
    const ssize_t n = ::readlink(QFile::encodeName(path).constData(), target.data(), size_t(target.size()));
    return n > 0 ? QFile::decodeName(target.left(int(n))) : QString();
}

// The first folder of `folder`'s path, from where it stops being one up,
// that is a link leading to no folder; empty when there is none (the
// folders missing are then simply made).
QString folderLinkOnPath(const QString &folder)
{
    QString at = QDir::cleanPath(folder);
    for (;;) {
        struct stat here {};
        if (::lstat(QFile::encodeName(at).constData(), &here) == 0) {
            if (!S_ISLNK(here.st_mode))
                return QString();
            struct stat led {};
            const bool toFolder = ::stat(QFile::encodeName(at).constData(), &led) == 0 && S_ISDIR(led.st_mode);
            return toFolder ? QString() : at;
        }
        const QString up = QFileInfo(at).absolutePath();
        if (up == at)
            return QString();
        at = up;
    }
}

// Writes all of it, or says how much went before the error (errno).
qint64 writeAll(int fd, const char *data, qint64 size, int *err)
{
    qint64 done = 0;
    while (done < size) {
        errno = 0;
        const ssize_t n = ::write(fd, data + done, size_t(size - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            *err = n < 0 ? errno : EIO;
            break;
        }
        done += n;
    }
    return done;
}

} // namespace
#endif

bool LineFile::disturbed() const
{
#ifdef Q_OS_UNIX
    if (m_failed || !m_file.isOpen())
        return false;
    struct stat held {};
    if (::fstat(m_file.handle(), &held) != 0)
        return false;
    return held.st_nlink == 0 || held.st_size != m_wholeBytes;
#else
    return false;
#endif
}

bool LineFile::startIntact(qint64 size) const
{
#ifdef Q_OS_UNIX
    const int n = int(qMin<qint64>(m_head.size(), size));
    if (n == 0)
        return true;
    QByteArray found(n, Qt::Uninitialized);
    const ssize_t got = ::pread(m_file.handle(), found.data(), size_t(n), 0);
    return got == n && std::memcmp(found.constData(), m_head.constData(), size_t(n)) == 0;
#else
    Q_UNUSED(size)
    return true;
#endif
}

double LineFile::markOf(const QByteArray &line) const
{
    return m_markReader ? m_markReader(line) : -1;
}

bool LineFile::keepAtPath()
{
#ifdef Q_OS_UNIX
    if (m_failed || !m_file.isOpen())
        return false;
    struct stat held {};
    struct stat named {};
    if (::fstat(m_file.handle(), &held) != 0)
        return false;
    const QByteArray path = QFile::encodeName(m_path);
    bool atPath = false;
    bool taken = false;
    errno = 0;
    if (::stat(path.constData(), &named) == 0) {
        atPath = named.st_dev == held.st_dev && named.st_ino == held.st_ino;
        taken = !atPath;
    } else {
        const int err = errno;
        struct stat link {};
        if (::lstat(path.constData(), &link) == 0)
            taken = true; // a link that leads nowhere
        else if (err != ENOENT && err != ENOTDIR)
            return false; // cannot tell: left as it is
    }
    // Its size first: a copy or a log-rotation tool empties it before it
    // writes, and the start only when the size is as written.
    const bool sizeKept = held.st_size == m_wholeBytes;
    const bool startKept = startIntact(held.st_size);
    if (atPath && sizeKept && startKept)
        return false;

    m_leftPath = m_path;
    m_replaced = taken;
    m_inTheWay.clear();
    m_inTheWayNoun.clear();
    m_folderLink.clear();
    m_folderLinkTarget.clear();
    m_linesLostNow = 0;
    m_linesKeptThere = 0;
    m_keptFrom = -1;
    m_keptTo = -1;
    m_linesLeftThere = 0;
    m_leftChanged = false;
    m_leftCutThrough = false;
    m_change = Change::None;
    if (!sizeKept || !startKept)
        seeChange(held.st_size, startKept);
    // All it held is still as written (removed, or only added to): all of it
    // goes on in the new file.
    const bool intact = m_change == Change::None || m_change == Change::AppendedTo || m_change == Change::Grown;
    if (taken) {
        struct stat there {};
        ::lstat(path.constData(), &there);
        if (S_ISLNK(there.st_mode)) {
            const QString target = linkText(m_path);
            const bool nowhere = !QFileInfo::exists(m_path);
            m_inTheWay = nowhere ? QStringLiteral("a link to %1, which leads nowhere").arg(shown(target))
                                 : QStringLiteral("a link to %1").arg(shown(target));
            m_inTheWayNoun = QStringLiteral("link");
        } else if (S_ISDIR(there.st_mode)) {
            m_inTheWay = QStringLiteral("a folder");
            m_inTheWayNoun = QStringLiteral("folder");
        } else {
            m_inTheWay = QStringLiteral("another file");
            m_inTheWayNoun = QStringLiteral("file");
        }
    }
    if (m_linesLostNow > 0) {
        m_linesLostInAll += m_linesLostNow;
        const bool overwritten = m_change == Change::StartOverwritten || m_change == Change::OverwrittenInPart;
        if (overwritten && !m_replaced)
            m_reason = QStringLiteral("%1 lines it had recorded were left in %2 when another program %3")
                           .arg(m_linesLostInAll)
                           .arg(shown(m_leftPath),
                                m_change == Change::StartOverwritten ? QStringLiteral("overwrote its start")
                                                                     : QStringLiteral("overwrote part of it"));
        else if ((m_change == Change::CutShort || m_change == Change::CutAndOverwritten) && !m_replaced
                 && m_linesLeftThere > 0)
            // Those the cut went through or the other program changed are
            // not lost: their bytes are there, not as written.
            m_reason = QStringLiteral("%1 lines it had recorded are no longer in it since %2: %3 lost, %4 left there "
                                      "but not as written%5")
                           .arg(m_linesLostInAll)
                           .arg(whatHappened())
                           .arg(m_linesLostInAll - m_linesLeftThere)
                           .arg(m_linesLeftThere)
                           .arg(m_linesKeptThere > 0
                                    ? QStringLiteral(" (the %1 before them are left there as written)").arg(m_linesKeptThere)
                                    : QString());
        else if ((m_change == Change::CutShort || m_change == Change::CutAndOverwritten) && !m_replaced
                 && m_linesKeptThere > 0)
            m_reason = QStringLiteral("%1 lines it had recorded were lost when %2 (the %3 before them are left there "
                                      "as written)")
                           .arg(m_linesLostInAll)
                           .arg(whatHappened())
                           .arg(m_linesKeptThere);
        else
            m_reason = QStringLiteral("%1 lines it had recorded were lost when %2")
                           .arg(m_linesLostInAll)
                           .arg(whatHappened());
    }
    writeBack(intact);
    return true;
#else
    // Elsewhere a file cannot be removed while it is open.
    return false;
#endif
}

void LineFile::seeChange(qint64 size, bool startKept)
{
    m_sizeFound = size;
    m_sizeWritten = m_wholeBytes;
    const int dataLines = m_wholeLines - m_headerLines;
    m_dataLinesWritten = dataLines;
    // Unless what it holds can be shown to be the recording's, none of its
    // lines is: they are not the recording's file any more.
    m_linesLostNow = dataLines;
    m_lostFrom = m_firstMark;
    m_lostTo = m_lastMark;
    if (size == 0) {
        m_change = Change::Emptied;
        return;
    }
    if (!startKept) {
        m_change = size >= m_wholeBytes ? Change::StartOverwritten : Change::Overwritten;
        return;
    }
    const Comparison read = compareWritten(qMin(size, m_wholeBytes));
    if (!read.readable || (read.changed && size >= m_wholeBytes)) {
        m_change = Change::OverwrittenInPart;
        m_changedFrom = read.changed ? read.changedFrom : m_firstMark;
        m_changedTo = read.changed ? read.changedTo : m_lastMark;
        return;
    }
    if (size > m_wholeBytes) {
        // All it was written is there, and more after it: zeros only, as a
        // file grows without a write, or what another program appended.
        m_linesLostNow = 0;
        m_change = Change::Grown;
        // Far enough to tell the two apart, not through a file grown by gigabytes.
        const qint64 seen = qMin(size, m_wholeBytes + (qint64(16) << 20));
        QByteArray chunk(1 << 16, Qt::Uninitialized);
        for (qint64 at = m_wholeBytes; at < seen && m_change == Change::Grown;) {
            const ssize_t got = ::pread(m_file.handle(), chunk.data(), size_t(qMin<qint64>(chunk.size(), seen - at)), at);
            if (got <= 0)
                break;
            for (ssize_t i = 0; i < got; ++i)
                if (chunk.at(int(i)) != '\0') {
                    m_change = Change::AppendedTo;
                    break;
                }
            at += got;
        }
        return;
    }
    // Cut short: the lines before the cut that are as written, byte for
    // byte, are still the recording's; those the cut went through, or
    // another write changed, still have bytes there but are not as written;
    // those after the cut are in no file any more.
    m_change = read.changed ? Change::CutAndOverwritten : Change::CutShort;
    m_changedFrom = read.changedFrom;
    m_changedTo = read.changedTo;
    const int kept = qMax(0, read.agreedLines - m_headerLines);
    // Lines that start before the cut: those written up to the last write
    // compared, and past it as many as the file shows.
    const int reached = read.checkedLines + read.tailLines + (read.tailPartial ? 1 : 0);
    const int left = qBound(0, reached - qMax(read.agreedLines, m_headerLines), dataLines - kept);
    m_linesKeptThere = kept;
    m_linesLeftThere = left;
    m_leftChanged = read.changed;
    m_leftCutThrough = read.tailPartial;
    m_linesLostNow = dataLines - kept;
    if (kept > 0) {
        m_keptFrom = m_firstMark;
        m_keptTo = read.agreedLastMark;
    }
    // The lines gone start after those still there; the last one written ends them.
    if (m_linesLostNow > left)
        m_lostFrom = -1;
}

qint64 LineFile::blockStart(int i) const
{
    return i == 0 ? 0 : m_blocks.at(i - 1).end;
}

void LineFile::restartChecks()
{
    m_blocks.clear();
    m_points.clear();
    m_blockFirstPoint = 0;
    m_blockStart = 0;
    m_blockFirstMark = -1;
    m_check = checkOf(0, m_header.constData(), m_header.size());
    m_pointAt = m_header.size();
    if (!m_header.isEmpty())
        m_points.append({quint32(m_header.size()), m_check, m_headerLines, -1});
}

LineFile::Comparison LineFile::compareWritten(qint64 upTo) const
{
    Comparison out;
#ifdef Q_OS_UNIX
    upTo = qMin(upTo, m_wholeBytes);
    QByteArray chunk;
    // The CRC-32 of [at, end) of the file; false when it cannot be read.
    const auto checkRange = [&](qint64 at, qint64 end, quint32 *check, qint64 *got) {
        if (chunk.isEmpty())
            chunk.resize(1 << 20);
        *check = 0;
        *got = 0;
        while (at < end) {
            errno = 0;
            const ssize_t n = ::pread(m_file.handle(), chunk.data(), size_t(qMin<qint64>(chunk.size(), end - at)), at);
            if (n < 0) {
                out.readable = false;
                out.err = errno;
                return false;
            }
            if (n == 0)
                break; // shorter than written: not as written
            *check = checkOf(*check, chunk.constData(), n);
            at += n;
            *got += n;
        }
        return true;
    };
    bool agreeing = true;
    const auto changedPart = [&](double from, double to) {
        agreeing = false;
        if (!out.changed)
            out.changedFrom = from;
        out.changed = true;
        out.changedTo = to;
    };
    for (int i = 0; i < blockCount(); ++i) {
        const qint64 start = blockStart(i);
        const qint64 end = blockEnd(i);
        if (start >= upTo)
            break;
        if (end <= upTo) {
            // The whole block at once: what a file as written costs.
            quint32 check = 0;
            qint64 got = 0;
            if (!checkRange(start, end, &check, &got))
                return out;
            if (got == end - start && check == blockCheck(i)) {
                if (agreeing) {
                    out.agreedBytes = end;
                    out.agreedLines = blockLines(i);
                    out.agreedLastMark = blockLastMark(i);
                }
                out.checkedBytes = end;
                out.checkedLines = blockLines(i);
                continue;
            }
        }
        // Changed, or cut inside: write by write, each on its own (a running
        // check is the one before it carried on over the write's bytes).
        struct Bound {
            qint64 at;
            quint32 check;
            int lines;
            double lastMark;
        };
        QVector<Bound> bounds;
        bounds.append({start, 0, i == 0 ? 0 : blockLines(i - 1), i == 0 ? -1.0 : blockLastMark(i - 1)});
        for (int p = blockFirstPoint(i); p < blockEndPoint(i); ++p) {
            const Point &point = m_points.at(p);
            if (start + point.offset < end)
                bounds.append({start + qint64(point.offset), point.check, point.lines, point.lastMark});
        }
        bounds.append({end, blockCheck(i), blockLines(i), blockLastMark(i)});
        for (int k = 1; k < bounds.size(); ++k) {
            const Bound &from = bounds.at(k - 1);
            const Bound &to = bounds.at(k);
            if (to.at > upTo)
                break;
            const qint64 length = to.at - from.at;
            quint32 check = 0;
            qint64 got = 0;
            if (!checkRange(from.at, to.at, &check, &got))
                return out;
            const quint32 expected = to.check ^ quint32(::crc32_combine(from.check, 0, z_off_t(length)));
            out.checkedBytes = to.at;
            out.checkedLines = to.lines;
            if (got == length && check == expected) {
                if (agreeing) {
                    out.agreedBytes = to.at;
                    out.agreedLines = to.lines;
                    out.agreedLastMark = to.lastMark;
                }
                continue;
            }
            // A write of one line is that line; of several, the part starts
            // after the line before it (the block's first when none is).
            const double firstMark = to.lines - from.lines == 1 ? to.lastMark
                                     : k == 1                   ? blockFirstMark(i)
                                                                : from.lastMark;
            changedPart(firstMark, to.lastMark);
        }
    }
    // Past the last write compared: what lies there up to `upTo`, as the file has it.
    if (out.readable && out.checkedBytes < upTo) {
        if (chunk.isEmpty())
            chunk.resize(1 << 20);
        qint64 at = out.checkedBytes;
        qint64 lastFeed = at;
        while (at < upTo) {
            const ssize_t n = ::pread(m_file.handle(), chunk.data(), size_t(qMin<qint64>(chunk.size(), upTo - at)), at);
            if (n <= 0)
                break;
            for (ssize_t k = 0; k < n; ++k)
                if (chunk.at(int(k)) == '\n') {
                    ++out.tailLines;
                    lastFeed = at + k + 1;
                }
            at += n;
        }
        out.tailPartial = upTo > lastFeed;
    }
#else
    Q_UNUSED(upTo)
#endif
    return out;
}

QString LineFile::whatHappened() const
{
    const QString left = shown(m_leftPath);
    if (m_change != Change::None && !m_replaced) {
        switch (m_change) {
        case Change::Emptied:
            return QStringLiteral("another program emptied %1").arg(left);
        case Change::CutShort:
            return QStringLiteral("another program cut %1 short").arg(left);
        case Change::CutAndOverwritten:
            return QStringLiteral("another program overwrote part of %1 and cut it short").arg(left);
        case Change::AppendedTo:
            return QStringLiteral("another program appended to %1").arg(left);
        case Change::Grown:
            return QStringLiteral("another program made %1 larger").arg(left);
        default:
            return QStringLiteral("another program overwrote %1").arg(left);
        }
    }
    if (m_replaced)
        return QStringLiteral("%1 was replaced by %2").arg(left, m_inTheWay);
    return QStringLiteral("%1 was removed").arg(left);
}

bool LineFile::writeBack(bool intact)
{
#ifdef Q_OS_UNIX
    const QFileInfo info(m_path);
    QString folder = QDir::cleanPath(info.absolutePath());
    // A folder replaced by a link that leads to no folder: the link is left
    // as it is (it may lead where nothing of the recording belongs), and the
    // folder is made beside it under a free name.
    const QString link = folderLinkOnPath(folder);
    if (!link.isEmpty()) {
        m_folderLink = link;
        m_folderLinkTarget = linkText(link);
        const QFileInfo linkInfo(link);
        folder = DataFolder::uniqueFilePath(linkInfo.absolutePath(), linkInfo.fileName(), QString())
                 + folder.mid(QDir::cleanPath(link).size());
    }
    m_folderMade = !QFileInfo(folder).isDir();
    QString why;
    if (!FileErrors::makeFolder(folder, &why)) {
        failLost(why);
        return false;
    }
    // Whatever took its place, or it changed in place, is someone else's:
    // left as it is, and the recording goes on beside it.
    const QString target = DataFolder::uniqueFilePath(folder, info.completeBaseName(), QLatin1Char('.') + info.suffix());
    QFile copy(target);
    errno = 0;
    if (!copy.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
        failLost(FileErrors::openErrorText(target, errno, copy));
        return false;
    }
    // All it held, or (changed in place) its header lines, kept apart.
    const qint64 total = intact ? m_wholeBytes : m_header.size();
    QByteArray chunk(1 << 16, Qt::Uninitialized);
    qint64 at = 0;
    int err = 0;
    int lines = 0;
    qint64 lineEnd = 0;
    qint64 lastLineStart = 0;
    while (at < total) {
        const qint64 want = qMin<qint64>(chunk.size(), total - at);
        qint64 n = want;
        if (intact) {
            errno = 0;
            const ssize_t got = ::pread(m_file.handle(), chunk.data(), size_t(want), at);
            if (got <= 0) {
                err = got < 0 ? errno : EIO;
                break;
            }
            n = got;
        } else {
            std::memcpy(chunk.data(), m_header.constData() + at, size_t(want));
        }
        const qint64 written = writeAll(copy.handle(), chunk.constData(), n, &err);
        for (qint64 i = 0; i < written; ++i) {
            if (chunk.at(int(i)) == '\n') {
                lastLineStart = lineEnd;
                lineEnd = at + i + 1;
                ++lines;
            }
        }
        at += written;
        if (written < n)
            break;
    }
    if (at == total && ::fsync(copy.handle()) != 0)
        err = errno;
    if (at < total || err != 0) {
        const QString reason = FileErrors::writeErrorText(err, copy);
        if (lineEnd == 0) {
            copy.close();
            copy.remove(); // nothing whole of it
            failLost(reason);
            return false;
        }
        // What fits is kept, cut back to its last whole line, as when the
        // disk fills while it is written.
        QByteArray last(int(lineEnd - lastLineStart), Qt::Uninitialized);
        if (intact)
            ::pread(m_file.handle(), last.data(), size_t(last.size()), lastLineStart);
        else
            last = m_header.mid(int(lastLineStart), last.size());
        ::ftruncate(copy.handle(), lineEnd);
        ::fsync(copy.handle());
        copy.close();
        m_file.close();
        m_file.setFileName(target);
        m_path = target;
        m_failed = true;
        m_reason = target == m_leftPath
                       ? QStringLiteral("it was removed while it was being written, and only part of it could be "
                                        "written again: %1")
                             .arg(reason)
                       : QStringLiteral("%1 while it was being written, and only part of it could be written here: %2")
                             .arg(whatHappened(), reason);
        m_pending.clear();
        m_pendingEnds.clear();
        m_pendingMarks.clear();
        m_wholeLines = lines;
        m_wholeBytes = lineEnd;
        m_lastMark = markOf(last);
        return false;
    }
    copy.close();
    if (!intact) {
        // A new file: its header lines, and the lines from now on.
        m_wholeLines = m_headerLines;
        m_wholeBytes = m_header.size();
        m_lastMark = -1;
        m_firstMark = -1;
        m_head = m_header.left(HeadSize);
        restartChecks();
    }
    // Go on in the copy.
    m_file.close();
    m_file.setFileName(target);
    errno = 0;
    if (!m_file.open(QIODevice::ReadWrite | QIODevice::Append | QIODevice::Unbuffered)) {
        m_path = target;
        m_failed = true;
        m_reason = FileErrors::openErrorText(target, errno, m_file);
        return false;
    }
    m_path = target;
    return true;
#else
    Q_UNUSED(intact)
    return false;
#endif
}

void LineFile::failLost(const QString &reason)
{
    m_failed = true;
    m_lost = true;
    m_reason = m_change != Change::None && !m_replaced
                   ? QStringLiteral("%1 while it was being written, and it could not be written beside it: %2")
                         .arg(whatHappened(), reason)
                   : QStringLiteral("it was removed while it was being written, and it could not be written again: %1")
                         .arg(reason);
    m_pending.clear();
    m_pendingEnds.clear();
    m_pendingMarks.clear();
    m_wholeLines = 0;
    m_wholeBytes = 0;
    m_lastMark = -1;
    m_file.close();
}
