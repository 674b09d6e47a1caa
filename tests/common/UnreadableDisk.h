#pragma once

// A disk that can no longer read one file past some offset, as with a bad
// sector: every positioned read (pread) of that file that reaches past the
// offset fails with an input/output error, whoever opened it; reads before
// it, and of every other file, go on as usual. Writes are untouched.
//
// It stands in for the C library's pread in the whole test program, so
// include it in one source file of a test only.

#include <QByteArray>
#include <QString>

#include <atomic>
#include <cerrno>

#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace UnreadableDisk {

struct Spot {
    std::atomic<bool> armed{false};
    std::atomic<dev_t> dev{0};
    std::atomic<ino_t> ino{0};
    std::atomic<off_t> from{0};
};

inline Spot &spot()
{
    static Spot s;
    return s;
}

// Reads of the file now at `path` past `from` bytes fail; false when there
// is no such file.
inline bool failReadsOf(const QString &path, qint64 from)
{
    struct stat st {};
    if (::stat(path.toLocal8Bit().constData(), &st) != 0)
        return false;
    spot().dev = st.st_dev;
    spot().ino = st.st_ino;
    spot().from = off_t(from);
    spot().armed = true;
    return true;
}

// Readable again.
inline void heal() { spot().armed = false; }

inline bool fails(int fd, size_t count, off_t offset)
{
    if (!spot().armed || off_t(offset + off_t(count)) <= spot().from)
        return false;
    struct stat st {};
    return ::fstat(fd, &st) == 0 && st.st_dev == spot().dev && st.st_ino == spot().ino;
}

} // namespace UnreadableDisk

extern "C" {

ssize_t pread(int fd, void *buf, size_t count, off_t offset)
{
    using Real = ssize_t (*)(int, void *, size_t, off_t);
    static const Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "pread"));
    if (UnreadableDisk::fails(fd, count, offset)) {
        errno = EIO;
        return -1;
    }
    return real(fd, buf, count, offset);
}

ssize_t pread64(int fd, void *buf, size_t count, off_t offset)
{
    using Real = ssize_t (*)(int, void *, size_t, off_t);
    static const Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "pread64"));
    if (UnreadableDisk::fails(fd, count, offset)) {
        errno = EIO;
        return -1;
    }
    return real(fd, buf, count, offset);
}
}
