#include "app/AtomicReplace.h"
#include "app/FileErrors.h"

#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace AtomicReplace {

bool write(const QString &dir, const QString &tempPrefix, const QString &file, const QByteArray &bytes, QString *why)
{
#ifdef Q_OS_UNIX
    QByteArray temp = QFile::encodeName(dir + QLatin1Char('/') + tempPrefix + QStringLiteral("XXXXXX"));
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        *why = FileErrors::systemErrorText(errno);
        return false;
    }
    QFile out;
    bool whole = out.open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::DontCloseHandle);
    int err = 0;
    qint64 done = 0;
    while (whole && done < bytes.size()) {
        errno = 0;
        const qint64 n = out.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0) {
            err = errno;
            whole = false;
        } else {
            done += n;
        }
    }
    // On the disk before it replaces anything: a full disk may only say so here.
    if (whole && ::fsync(fd) != 0) {
        err = errno;
        whole = false;
    }
    if (!whole)
        *why = FileErrors::writeErrorText(err, out);
    out.close();
    if (::close(fd) != 0 && whole) {
        *why = FileErrors::systemErrorText(errno);
        whole = false;
    }
    // rename() replaces the name itself: it never follows a link there.
    if (whole && ::rename(temp.constData(), QFile::encodeName(file).constData()) != 0) {
        *why = FileErrors::systemErrorText(errno);
        whole = false;
    }
    if (!whole)
        ::unlink(temp.constData());
    return whole;
#else
    Q_UNUSED(dir)
    Q_UNUSED(tempPrefix)
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
        *why = out.errorString();
        return false;
    }
    return true;
#endif
}

} // namespace AtomicReplace
