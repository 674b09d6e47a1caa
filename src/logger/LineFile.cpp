#include "logger/LineFile.h"

#include "app/DataFolder.h"
#include "app/FileErrors.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#ifdef Q_OS_UNIX
#include <sys/stat.h>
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

bool LineFile::keepAtPath()
{
#ifdef Q_OS_UNIX
    if (m_failed || !m_file.isOpen())
        return false;
    struct stat held {};
    struct stat named {};
    if (::fstat(m_file.handle(), &held) != 0)
        return false;
    errno = 0;
    if (::stat(QFile::encodeName(m_path).constData(), &named) == 0) {
        if (named.st_dev == held.st_dev && named.st_ino == held.st_ino)
            return false;
        m_replaced = true;
    } else if (errno == ENOENT || errno == ENOTDIR) {
        m_replaced = false;
    } else {
        return false; // cannot tell: left as it is
    }
    m_leftPath = m_path;
    writeBack();
    return true;
#else
    // Elsewhere a file cannot be removed while it is open.
    return false;
#endif
}

bool LineFile::writeBack()
{
#ifdef Q_OS_UNIX
    const QFileInfo info(m_path);
    const QString folder = info.absolutePath();
    m_folderMade = !QFileInfo(folder).isDir();
    QString why;
    if (!FileErrors::makeFolder(folder, &why)) {
        failLost(why);
        return false;
    }
    // Another file in its place is someone's: left as it is.
    const QString target = m_replaced ? DataFolder::uniqueFilePath(folder, info.completeBaseName(),
                                                                   QLatin1Char('.') + info.suffix())
                                      : m_path;
    QFile copy(target);
    errno = 0;
    if (!copy.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
        failLost(FileErrors::openErrorText(target, errno, copy));
        return false;
    }
    QByteArray chunk(1 << 16, Qt::Uninitialized);
    qint64 at = 0;
    int err = 0;
    while (at < m_wholeBytes) {
        errno = 0;
        const ssize_t n = ::pread(m_file.handle(), chunk.data(), size_t(qMin<qint64>(chunk.size(), m_wholeBytes - at)), at);
        if (n <= 0) {
            err = n < 0 ? errno : EIO;
            break;
        }
        errno = 0;
        if (copy.write(chunk.constData(), n) != n) {
            err = errno;
            break;
        }
        at += n;
    }
    if (at == m_wholeBytes && ::fsync(copy.handle()) != 0)
        err = errno;
    if (at < m_wholeBytes || err != 0) {
        const QString reason = FileErrors::writeErrorText(err, copy);
        copy.close();
        copy.remove(); // a part of it would pass for the whole
        failLost(reason);
        return false;
    }
    copy.close();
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
    return false;
#endif
}

void LineFile::failLost(const QString &reason)
{
    m_failed = true;
    m_lost = true;
    m_reason = QStringLiteral("it was removed while it was being written, and it could not be written again: %1")
                   .arg(reason);
    m_pending.clear();
    m_pendingEnds.clear();
    m_pendingMarks.clear();
    m_wholeLines = 0;
    m_wholeBytes = 0;
    m_lastMark = -1;
    m_file.close();
}
