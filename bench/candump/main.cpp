// CAN dump under a stream of frames: the suite's road (link -> data logger ->
// ".candump" file -> CAN dump window, shown) against a floor that only turns
// the same frames into the same file lines. Frames arrive in bursts, as the
// serial port hands them over; a 5 ms timer measures how late the event loop
// is (its 99th percentile, and the longest stall).

#include "BenchReport.h"

#include "app/ui/AppManager.h"
#include "comm/CommService.h"
#include "gui/ui/CandumpWidget.h"
#include "logger/Logger.h"

#include "commands.pb.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

namespace {

// With bursts of 200, the 60000 frames take 300 turns of the feeder timer in suiteRun.
constexpr int Frames = 60000;
constexpr int Burst = 200;

// Frames are built and serialised here, ahead of the runs, so that neither side's clock includes
// the cost of making them. Both sides then get the very same bytes.
QVector<QByteArray> makeFrames(int distinctIds)
{
    QVector<QByteArray> out;
    out.reserve(Frames);
    for (int i = 0; i < Frames; ++i) {
        Response r;
        r.set_version(1);
        auto *f = r.mutable_candump();
        f->set_canid(1 + i % 2);
        f->set_timestamp(uint(i));
        // 7919 is prime and divides neither id count, so the ids jump about, yet each one comes up
        // once before the first repeats. With 64 ids, frame 0 gets 0x100 and frame 1 gets 0x12f
        // (7919 % 64 = 47). The largest product, 59999 * 7919, still fits an int.
        f->set_msgid(0x100u + uint((i * 7919) % distinctIds));
        f->set_isextended(false);
        std::string data;
        for (int b = 0; b < 8; ++b)
            data.push_back(char((i + b) & 0xff));
        f->set_data(data);
        out << QByteArray::fromStdString(r.SerializeAsString());
    }
    return out;
}

// Counts newline characters in the dump files at any depth under the folder. A last line without
// its newline is not counted, and a file that cannot be opened adds nothing.
int countLines(const QString &folder)
{
    int lines = 0;
    QDirIterator it(folder, {QStringLiteral("*.candump")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly))
            lines += f.readAll().count('\n');
    }
    return lines;
}

// The figures of one suiteRun. `complete` holds only when the files have exactly as many lines as
// there were frames: a line too many fails it as a lost one does.
struct Run {
    double usPerFrame;
    double p99LateMs;
    // The longest the window went without answering: what a user feels as a freeze.
    double worstLateMs;
    bool complete;
};

// Drives everything from one thread: the feeder and the ticker share the event loop with the
// window, so time spent on a burst or on painting shows up as lateness of the ticker.
Run suiteRun(const QVector<QByteArray> &frames, const QString &home)
{
    // Each run counts the lines of its own files.
    QDirIterator old(home, {QStringLiteral("*.candump")}, QDir::Files, QDirIterator::Subdirectories);
    while (old.hasNext())
        QFile::remove(old.next());
    CommService link;
    Logger logger(nullptr, false, false);
    link.setDomainLogic(nullptr, &logger);
    CandumpWidget window;
    window.show();
    logger.setCandumpWidget(&window);
    QCoreApplication::processEvents();
    link.sendCandumpStart(); // no port: the request goes nowhere, but it is outstanding
    Response start;
    start.mutable_candumpstart();
    // Plays the GCU's answer to the request just made, and has to go in before the first frame.
    link.dispatchMessage(QByteArray::fromStdString(start.SerializeAsString()));

    QVector<double> late;
    QElapsedTimer clock;
    // When the next tick is due, in nanoseconds on `clock`. It gets its first value just before
    // the ticker starts.
    qint64 expected = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        // A tick due at 5 ms but handled at 12 ms is 7 ms late. One that comes early counts as 0.
        late << qMax<double>(0.0, (now - expected) / 1e6);
        // The next due time is set from now, not from the old schedule: after that tick at 12 ms
        // it is 17 ms. One stall is thus counted once and does not make the ticks after it look
        // late.
        expected = now + 5000000;
    });
    int next = 0;
    QTimer feeder;
    // An interval of 0 fires on each pass of the event loop, so bursts follow one another as fast
    // as the loop allows, with other events handled in between.
    feeder.setInterval(0);
    QObject::connect(&feeder, &QTimer::timeout, [&] {
        const int end = qMin(next + Burst, frames.size());
        for (; next < end; ++next)
            link.dispatchMessage(frames.at(next));
        // Stopping the feeder is also what ends the waiting loop below.
        if (next >= frames.size())
            feeder.stop();
    });
    clock.start();
    expected = 5000000;
    ticker.start();
    feeder.start();
    while (feeder.isActive())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // Wall time, read before the stop message goes in, so ending the dump is not part of the
    // figure. 300 ms for all 60000 frames would give 5 us.
    const double us = clock.nsecsElapsed() / 1e3 / frames.size();
    ticker.stop();
    Response stop;
    stop.mutable_candumpstop();
    link.dispatchMessage(QByteArray::fromStdString(stop.SerializeAsString()));
    std::sort(late.begin(), late.end());
    // An index into the sorted values: 200 ticks give index 198, the second largest. With no tick
    // at all, both lateness figures are 0.
    const double p99 = late.isEmpty() ? 0.0 : late.at(qMin(late.size() - 1, int(late.size() * 0.99)));
    const double worst = late.isEmpty() ? 0.0 : late.last();
    return {us, p99, worst, countLines(home) == frames.size()};
}

// Parses each frame as the suite has to, then formats and writes its line, with no window, logger
// or event loop.
double floorRun(const QVector<QByteArray> &frames, const QString &path)
{
    QElapsedTimer clock;
    clock.start();
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    for (const QByteArray &bytes : frames) {
        Response r;
        r.ParseFromArray(bytes.constData(), bytes.size());
        const CandumpResp &f = r.candump();
        // With 64 ids, frame 1 becomes "(0.001000) can2 12f#0102030405060708".
        const QString line = QStringLiteral("(%1) can%2 %3#%4\n")
                                 .arg(QString::number(f.timestamp() / 1000.0, 'f', 6))
                                 .arg(f.canid())
                                 .arg(f.msgid(), 3, 16, QLatin1Char(' '))
                                 .arg(QString::fromLatin1(QByteArray::fromStdString(f.data()).toHex()));
        file.write(line.toUtf8());
    }
    // Closed before the clock is read, so writing out what the file still buffers is counted.
    file.close();
    return clock.nsecsElapsed() / 1e3 / frames.size();
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "*.debug=false");
    QTemporaryDir dir;
    const QString home = dir.filePath(QStringLiteral("home"));
    QDir().mkpath(home + QStringLiteral("/Documents"));
    // Set before QApplication exists, so that the user's folders resolve inside the temporary
    // directory, where suiteRun looks for its files and removes old ones.
    qputenv("HOME", home.toUtf8());
    QApplication app(argc, argv);
    AppManager::st.connectedGcuSerial = QStringLiteral("BENCH0001");
    // Few ids against many: with 64, each returns about 937 times in a run; with 8000, only 7 or 8
    // times.
    for (int ids : {64, 8000}) {
        const QVector<QByteArray> frames = makeFrames(ids);
        std::vector<double> suite, floor, lateness, worst;
        bool complete = true;
        for (int round = 0; round < 3; ++round) {
            const Run r = suiteRun(frames, home);
            suite.push_back(r.usPerFrame);
            lateness.push_back(r.p99LateMs);
            worst.push_back(r.worstLateMs);
            complete = complete && r.complete;
            // Written beside `home`, not inside it, so that countLines never takes the floor's
            // lines for the suite's.
            floor.push_back(floorRun(frames, dir.filePath(QStringLiteral("floor.candump"))));
        }
        const std::string name = "candump " + std::to_string(ids) + " ids";
        bench::report(name + ", time per frame", bench::median(suite), bench::median(floor), "us");
        bench::reportAbsolute(name + ", time per frame (10,000 frames/s)", bench::median(suite), "us", 100.0);
        bench::reportAbsolute(name + ", event loop lateness p99", bench::median(lateness), "ms", 50.0);
        // The window keeps answering while the frames stream in: never half a
        // second without handling the user's input.
        bench::reportAbsolute(name + ", event loop longest stall", bench::median(worst), "ms", 500.0);
        std::printf("%s, frames/s: %.0f; every frame in the file: %s\n", name.c_str(), 1e6 / bench::median(suite),
                    complete ? "yes" : "NO");
    }
    return 0;
}
