// Opening a one-hour log of 100 channels (the logger's 37 ms poll: about
// 97,300 lines) and showing it plotted, every channel drawn.
//   time:   the suite against awk summing every column of the same file,
//           measured in turns;
//   memory: the peak the file adds to an empty viewer, against the samples
//           held as (time, value) pairs of doubles, the least a plot that
//           draws every point holds (each measured in a fresh process).

#include "BenchReport.h"

#include "logger/LogContainer.h"
#include "logger/ui/LogViewer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int Channels = 100;
constexpr int Lines = 3600 * 1000 / 37;

void writeLog(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    QByteArray line = "#;timestamp;";
    for (int c = 0; c < Channels; ++c)
        line += "Channel " + QByteArray::number(c) + ';';
    f.write(line + '\n');
    line = "^;";
    for (int c = 0; c < Channels; ++c)
        line += QByteArray::number(c % 22) + ';';
    f.write(line + '\n');
    quint32 seed = 12345;
    for (int n = 0; n < Lines; ++n) {
        line = QByteArray::number(n) + ';' + QByteArray::number(quint32(n) * 37u) + ';';
        for (int c = 0; c < Channels; ++c) {
            seed = seed * 1103515245u + 12345u;
            // Mostly sensor-sized values, some negative, some in the millions.
            int v = int((seed >> 8) % 4096);
            if (c % 10 == 3)
                v = -v;
            else if (c % 10 == 7)
                v = 1000000 + v * 100;
            line += QByteArray::number(v) + ';';
        }
        f.write(line + '\n');
    }
}

// Reads, builds and shows the viewer, and draws every channel once.
double openAndPlot(const QString &path)
{
    QElapsedTimer t;
    t.start();
    auto *log = new LogContainer;
    log->readFile(path);
    const double read = t.nsecsElapsed() / 1e6;
    auto *viewer = new LogViewer(log);
    viewer->resize(1600, 1000);
    const double built = t.nsecsElapsed() / 1e6;
    for (const auto &pair : viewer->axisGraphs) {
        pair.graph->setVisible(true);
        pair.axis->setVisible(true);
    }
    viewer->plot->replot();
    QApplication::processEvents();
    const double ms = t.nsecsElapsed() / 1e6;
    std::printf("  read %.0f ms, viewer built %.0f ms, plotted %.0f ms\n", read, built - read, ms - built);
    delete viewer;
    return ms;
}

double awkSum(const QString &path)
{
    QElapsedTimer t;
    t.start();
    QProcess awk;
    awk.start(QStringLiteral("awk"), {QStringLiteral("-F;"),
                                      QStringLiteral("NR > 2 { for (i = 3; i < NF; i++) s += $i } END { print s }"),
                                      path});
    awk.waitForFinished(-1);
    if (awk.exitCode() != 0)
        qFatal("awk failed");
    return t.nsecsElapsed() / 1e6;
}

double peakKiB()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &l : f.readAll().split('\n'))
        if (l.startsWith("VmHWM:"))
            return l.mid(6).trimmed().split(' ').first().toDouble();
    return 0;
}

// In a child process: the peak memory of an empty viewer, or of one on the file.
int memoryChild(const QString &path)
{
    auto *log = new LogContainer;
    if (!path.isEmpty())
        log->readFile(path);
    auto *viewer = new LogViewer(log);
    viewer->resize(1600, 1000);
    for (const auto &pair : viewer->axisGraphs)
        pair.graph->setVisible(true);
    viewer->plot->replot();
    QApplication::processEvents();
    std::printf("%.0f\n", peakKiB());
    return 0;
}

double childPeak(const QString &path)
{
    QProcess child;
    QStringList args{QStringLiteral("--memory")};
    if (!path.isEmpty())
        args << path;
    child.start(QCoreApplication::applicationFilePath(), args);
    child.waitForFinished(-1);
    return child.readAllStandardOutput().trimmed().split('\n').last().toDouble();
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.value(1) == QLatin1String("--memory"))
        return memoryChild(args.value(2));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("hour.log"));
    writeLog(path);
    std::printf("log file: %d lines of %d channels, %.1f MB\n", Lines, Channels, QFile(path).size() / 1e6);

    bench::interleaved("open and plot a 1 h log of 100 channels", 3, [&] { return openAndPlot(path); },
                       [&] { return awkSum(path); }, "ms", 2.0);

    const double empty = childPeak(QString());
    const double full = childPeak(path);
    const double samplesAsPairs = double(Lines) * Channels * 2 * sizeof(double) / 1024.0;
    std::printf("peak memory: empty viewer %.0f KiB, with the log %.0f KiB\n", empty, full);
    bench::report("memory the log adds to the viewer", (full - empty) / 1024.0, samplesAsPairs / 1024.0, "MiB", 1.1);
    return 0;
}
