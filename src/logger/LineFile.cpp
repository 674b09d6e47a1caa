#include "logger/LineFile.h"

#include "app/FileErrors.h"

#include <cerrno>
#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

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
    m_failed = false;
    m_reason.clear();
    m_wholeLines = 0;
    m_wholeBytes = 0;
    m_lastMark = -1;
}

bool LineFile::open(const QString &path)
{
    reset();
    m_active = true;
    m_path = path;
    m_file.setFileName(path);
    // Unbuffered: every write reaches the system at once, and its failure
    // (errno) is seen where it happens instead of in some later flush.
    errno = 0;
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        m_failed = true;
        m_reason = FileErrors::openErrorText(path, errno, m_file);
        return false;
    }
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
    while (whole < m_pendingEnds.size() && m_pendingEnds.at(whole) <= done) {
        if (m_pendingMarks.at(whole) >= 0)
            m_lastMark = m_pendingMarks.at(whole);
        ++whole;
    }
    m_wholeLines += whole;
    if (whole > 0)
        m_wholeBytes += m_pendingEnds.at(whole - 1);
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
        return !m_failed && !m_path.isEmpty();
    if (!flush())
        return false;
#ifdef Q_OS_UNIX
    // On the disk before it is called saved: a full disk may only say so here.
    if (::fsync(m_file.handle()) != 0) {
        fail(errno);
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
    return true;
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
