// What checking a recording costs. A log file is called saved only after it
// is read back whole at the stop and found to hold what was written (a
// CRC-32 per block, kept as the lines are written). For the largest log the
// suite writes (256 MiB, what the log viewer opens), the stop's check
// (LineFile::close(), the data already on the disk) is measured against a
// bare read of the same file; and per line of a 100-channel run, writing it
// through LineFile against a bare write(2) of the same bytes, with the
// CRC-32's own share of it. Runs taken in turns, medians reported.

#include "BenchReport.h"

#include "logger/LineFile.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <zlib.h>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr qint64 FileSize = qint64(256) << 20;
constexpr int Channels = 100;

// Line `n` of a 100-channel run, as the logger writes it.
void makeLine(QByteArray &line, int n)
{
    line.clear();
    line += QByteArray::number(n + 1);
    line += ';';
    line += QByteArray::number(qint64(n) * 10);
    line += ';';
    for (int c = 0; c < Channels; ++c) {
        line += QByteArray::number(1000000 + (n * 7919 + c * 104729) % 9000000);
        line += ';';
    }
    line += '\n';
}

// Writes a 256 MiB log through LineFile, gets it onto the disk outside the
// timed part, and times close() (flush, sync, read-back check, close).
double suiteStopCheckMs(const QString &path)
{
    QFile::remove(path);
    LineFile file;
    if (!file.open(path)) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(path));
        return 0;
    }
    file.append("#;timestamp;\n");
    file.append("^;\n");
    QByteArray line;
    for (int n = 0; file.wholeBytes() < FileSize; ++n) {
        makeLine(line, n);
        file.append(line, n * 0.01);
        file.flush();
    }
    ::sync();
    QElapsedTimer t;
    t.start();
    const bool whole = file.close();
    const double ms = t.nsecsElapsed() / 1e6;
    if (!whole)
        std::fprintf(stderr, "the log was not found whole: %s\n", qPrintable(file.reason()));
    return ms;
}

// The same file read once from start to end, nothing done with the bytes.
double floorReadMs(const QString &path)
{
    QElapsedTimer t;
    t.start();
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        const ssize_t got = ::read(fd, chunk.data(), size_t(chunk.size()));
        if (got <= 0)
            break;
        total += got;
    }
    ::close(fd);
    const double ms = t.nsecsElapsed() / 1e6;
    if (total < FileSize)
        std::fprintf(stderr, "read %lld bytes only\n", static_cast<long long>(total));
    return ms;
}

constexpr int Lines = 20000;

// Per line: LineFile (append, flush: one write, its check fed) against a
// bare write(2) of the same bytes to a file.
double suiteLineNs(const QString &path)
{
    QFile::remove(path);
    LineFile file;
    file.open(path);
    QByteArray line;
    QElapsedTimer t;
    t.start();
    for (int n = 0; n < Lines; ++n) {
        makeLine(line, n);
        file.append(line, n * 0.01);
        file.flush();
    }
    const double ns = double(t.nsecsElapsed()) / Lines;
    file.reset();
    return ns;
}

double floorLineNs(const QString &path)
{
    QFile::remove(path);
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    QByteArray line;
    QElapsedTimer t;
    t.start();
    for (int n = 0; n < Lines; ++n) {
        makeLine(line, n);
        if (::write(fd, line.constData(), size_t(line.size())) != line.size())
            std::fprintf(stderr, "short write\n");
    }
    const double ns = double(t.nsecsElapsed()) / Lines;
    ::close(fd);
    return ns;
}

// The CRC-32 alone over the same lines, and the line's making alone (taken
// off both).
double crcLineNs()
{
    QByteArray line;
    uLong check = 0;
    qint64 spent = 0;
    for (int n = 0; n < Lines; ++n) {
        makeLine(line, n);
        QElapsedTimer t;
        t.start();
        check = crc32_z(check, reinterpret_cast<const Bytef *>(line.constData()), size_t(line.size()));
        spent += t.nsecsElapsed();
    }
    if (check == 1)
        std::printf(" ");
    return double(spent) / Lines;
}

} // namespace

int main()
{
    QTemporaryDir dir(QDir(QStringLiteral(BENCH_BINARY_DIR)).filePath(QStringLiteral("logcheck-XXXXXX")));
    if (!dir.isValid())
        return 1;
    const QString log = dir.filePath(QStringLiteral("run.log"));
    QByteArray sample;
    makeLine(sample, 12345);
    std::printf("256 MiB log of %d channels, lines of about %d bytes\n", Channels, int(sample.size()));
    bench::interleaved("stop check of a 256 MiB log (close: read back and compared)", 5,
                       [&] { return suiteStopCheckMs(log); }, [&] { return floorReadMs(log); }, "ms");
    QFile::remove(log);
    bench::interleaved("one line written (LineFile, check fed) against a bare write", 7,
                       [&] { return suiteLineNs(log); }, [&] { return floorLineNs(log); }, "ns");
    std::vector<double> crc;
    for (int i = 0; i < 7; ++i)
        crc.push_back(crcLineNs());
    std::printf("of which the CRC-32 of the line: %.0f ns\n", bench::median(crc));
    return 0;
}
