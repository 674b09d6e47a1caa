// What the GCU holds and runs, and the verdict on live tuning drawn from it,
// without a window or a link: the rules over stored configurations and map
// reads, and the reads asked of a stand-in link at a connection, around an
// upload or a download, and by a map's live read.

#include "BytesRead.h"
#include "EndedProcess.h"
#include "FileSizeLimit.h"
#include "FreezeWatch.h"
#include "LockRemaker.h"
#include "PipeFile.h"
#include "ScenarioProcess.h"
#include "ThreadWork.h"
#include "WithoutOverride.h"
#include "app/GcuContent.h"
#include "app/LiveEditLock.h"
#include "app/StateTracker.h"
#include "base/ProcessState.h"
#include "comm/Frame.h"

#include "Config.pb.h"
#include "MapConfig.pb.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QSysInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <csignal>

#include <atomic>
#include <functional>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// Another program acting on the data folder at one moment of a write: as
// this program locks the records' lock file, or syncs a new record to the
// disk before it takes the record's place. Armed for one such moment.
// Another program at work in the same moment as this one: a test may hand
// it what it does just as this program locks a file (flock) that it takes
// for a lock no program holds. Everything else locks as ever.
namespace {
std::function<bool(int fd)> atLockTaken;
std::function<void()> atMovedAside;
// The system refuses to remove a file moved aside (its disk turned
// read-only, say), once.
bool asideRemovalRefused = false;
}

namespace DuringWrite {
struct Moment {
    std::atomic<bool> armed{false};
    QByteArray nameEnds;
    std::function<void()> act;
};
inline Moment &atLock()
{
    static Moment m;
    return m;
}
inline Moment &atSync()
{
    static Moment m;
    return m;
}
// The moment is this file's (its name ends so): the other program acts once.
inline void reached(Moment &m, int fd)
{
    if (!m.armed)
        return;
    struct stat st {};
    char name[4096] = {};
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::readlink(link.constData(), name, sizeof name - 1) <= 0
        || !QByteArray(name).contains(m.nameEnds))
        return;
    m.armed = false;
    m.act();
}
} // namespace DuringWrite

extern "C" {

int flock(int fd, int operation)
{
    using Real = int (*)(int, int);
    static const Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "flock"));
    const int done = real(fd, operation);
    if (done == 0 && (operation & LOCK_EX)) {
        DuringWrite::reached(DuringWrite::atLock(), fd);
        if (atLockTaken) {
            std::function<bool(int)> act = atLockTaken;
            if (act(fd))
                atLockTaken = nullptr;
        }
    }
    return done;
}

// The suite moves a file it removes aside first (to a name of its own
// with ".gone." in it): a test may hand another program's act to the moment
// after that move, the file's name standing empty.
int renameat(int fromFolder, const char *from, int toFolder, const char *to)
{
    using Real = int (*)(int, const char *, int, const char *);
    static const Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "renameat"));
    const int done = real(fromFolder, from, toFolder, to);
    if (done == 0 && atMovedAside && QByteArray(to).contains(".gone.")) {
        std::function<void()> act = atMovedAside;
        atMovedAside = nullptr;
        act();
    }
    return done;
}

int unlinkat(int folder, const char *name, int flags)
{
    using Real = int (*)(int, const char *, int);
    static const Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "unlinkat"));
    if (asideRemovalRefused && QByteArray(name).contains(".gone.")) {
        asideRemovalRefused = false;
        errno = EACCES;
        return -1;
    }
    return real(folder, name, flags);
}

int fsync(int fd)
{
    using Real = int (*)(int);
    static const Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "fsync"));
    DuringWrite::reached(DuringWrite::atSync(), fd);
    return real(fd);
}

} // extern "C"

namespace {

const int Dq250 = 11;
const int Aa80e = 22;

struct MapSpec {
    int tunerId;
    GcuContent::Grid grid;
};

// Two tuned maps ("Shift up" 6: 3 x 2, "Pressure" 7: 2 x 2) and one without
// a tuner id, as a send writes them.
GcuContent::Grid shiftUp() { return {{0, 10, 20}, {0, 5}, {1, 2, 3, 4, 5, 6}}; }
GcuContent::Grid pressure() { return {{100, 200}, {1, 2}, {7, 8, 9, 10}}; }

QByteArray image(int driverType, const QList<MapSpec> &maps, const QString &description = QStringLiteral("car"))
{
    ConfigData data;
    Driver *driver = data.add_drivers();
    driver->set_type(uint32_t(driverType));
    data.set_gcuno(description.toStdString());
    int id = 1;
    for (const MapSpec &spec : maps) {
        Map *map = data.add_maps();
        map->set_id(uint32_t(id++));
        map->set_maptunerid(spec.tunerId);
        Map3D grid;
        for (int v : spec.grid.x)
            grid.add_x(v);
        for (int v : spec.grid.y)
            grid.add_y(v);
        for (int v : spec.grid.values)
            grid.add_values(v);
        map->set_config(grid.SerializeAsString());
    }
    return Frame::encode(data);
}

QByteArray shown() { return image(Dq250, {{6, shiftUp()}, {7, pressure()}, {0, {{1}, {1}, {5}}}}); }

GcuContent::Grid withCell(GcuContent::Grid g, int index, int value)
{
    g.values[index] = value;
    return g;
}

GcuContent::ModelView view(const QByteArray *model)
{
    GcuContent::ModelView v;
    v.image = [model] { return *model; };
    v.hasModel = [model] { return !model->isEmpty(); };
    v.tunedMapIds = [model] {
        QMap<int, GcuContent::Grid> maps;
        GcuContent::tunedMaps(*model, &maps);
        return maps.keys();
    };
    v.gearboxOf = [](int type) {
        return type == Dq250 ? QStringLiteral("VW DQ250") : type == Aa80e ? QStringLiteral("Aisin aa80e") : QString();
    };
    v.mapLabel = [](int tunerId) {
        return tunerId == 6 ? QStringLiteral("Shift up") : tunerId == 7 ? QStringLiteral("Pressure") : QString();
    };
    v.inputLabel = [](int inputId, int paramId) {
        return inputId == 3 && paramId == 1 ? QStringLiteral("In A of \"Oil\"") : QString();
    };
    return v;
}

class FakeLink : public GcuReadLinkIF
{
public:
    bool readUserSegment() override
    {
        ++segmentReads;
        return open;
    }
    bool readRunningMap(int tunerId) override
    {
        maps << tunerId;
        return open;
    }
    void cancelUserSegmentRead() override { ++cancels; }
    void sendNow() override {}
    bool open = true;
    int segmentReads = 0;
    int cancels = 0;
    QList<int> maps;
};

// The inode of the file at `path` (0 where nothing stands there): which
// file stands at a name, whatever it holds.
ino_t inodeOf(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// How a lock left by a program that has ended comes to its path: made new
// there, or written over the file that stands there.
enum class EndedLock { MadeNew, WrittenOver };

// A lock file at `path` left by a program that has ended (`*gone`, the
// process it names), written an hour ago: not one being made this moment.
// `*inode` tells that file from any other put at its name later.
void leaveEndedLock(const QString &path, EndedLock how, qint64 *gone, ino_t *inode = nullptr)
{
    *gone = endedProcessId();
    QVERIFY(*gone > 0);
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly
                       | (how == EndedLock::MadeNew ? QIODevice::NewOnly : QIODevice::Truncate)),
             qPrintable(path + QStringLiteral(": ") + file.errorString()));
    const QByteArray text = sleepLockText(*gone);
    QCOMPARE(file.write(text), qint64(text.size()));
    // Written out first: a write left for the closing would make it new again.
    QVERIFY(file.flush());
    QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    if (inode) {
        *inode = inodeOf(path);
        QVERIFY2(*inode != 0, qPrintable(path + QStringLiteral(" is not there once written")));
    }
}

} // namespace

// What a record holds, by "input/parameter".
using Entries = QMap<QString, int>;

// A record's entries in words, for a failure's message.
QString entriesText(const Entries &entries)
{
    QStringList text;
    for (auto it = entries.cbegin(); it != entries.cend(); ++it)
        text << QStringLiteral("%1 = %2").arg(it.key()).arg(it.value());
    return QStringLiteral("{%1}").arg(text.join(QStringLiteral(", ")));
}

// A program ("sleep") that holds a lock file as the library's lock files are
// held: its process number, program and host written in it, locked with
// flock. Ended, and its lock file removed, with the fixture. Its shell locks
// the file and then becomes "sleep": the lock names it only once it has, so
// it is started once it runs that program, not once the file is locked.
struct HeldLock {
    QString path;
    QProcess holder;

    bool start(const QString &lockPath)
    {
        path = lockPath;
        holder.start(QStringLiteral("sh"),
                     {QStringLiteral("-c"), QStringLiteral("exec 9<>\"$0\" && flock -x 9 && exec sleep 600"), path});
        if (!holder.waitForStarted(WaitBound::ms(30000)) || holder.processId() <= 0)
            return false;
        const auto held = [this] {
            const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
            const bool taken = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0;
            if (fd >= 0)
                ::close(fd);
            return taken;
        };
        const qint64 pid = holder.processId();
        if (!WaitBound::until(held, 30000)
            || !WaitBound::until([pid] { return runsProgram(pid, QStringLiteral("sleep")); }, 30000))
            return false;
        QFile file(path);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
               && file.write(sleepLockText(holder.processId())) > 0;
    }
    // Stopped (SIGSTOP), once the system shows it so: the signal is taken
    // by the holder itself, later on a busy machine.
    bool stop()
    {
        const qint64 pid = holder.processId();
        return pid > 0 && ::kill(pid_t(pid), SIGSTOP) == 0
               && WaitBound::until([pid] { return processState(pid) == 'T'; }, 30000);
    }
    // Killed, its lock file left behind as a program that is gone leaves it.
    void end()
    {
        if (holder.state() != QProcess::NotRunning) {
            ::kill(pid_t(holder.processId()), SIGKILL);
            holder.waitForFinished(WaitBound::ms(30000));
        }
    }
    ~HeldLock()
    {
        end();
        if (!path.isEmpty())
            QFile::remove(path);
    }
};

// The records' lock in `folder`, left by a program that has ended, which
// another program found stale too: that one holds a lock of its own beside
// it, and once armed, renames it over the abandoned one just as this
// program has locked that to take it over.
struct RaceForAnAbandonedLock {
    QString lockPath;
    QString otherPath;
    // The process the abandoned lock names, and that file's inode.
    qint64 gone = 0;
    ino_t abandoned = 0;
    HeldLock other;

    // Its checks fail the calling test.
    void set(const QString &folder)
    {
        QVERIFY(QDir().mkpath(folder));
        lockPath = folder + QStringLiteral("/live-edits.lock");
        otherPath = folder + QStringLiteral("/other-program.lock");
        leaveEndedLock(lockPath, EndedLock::MadeNew, &gone, &abandoned);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(other.start(otherPath));
    }
    // `*swapped` says whether the other program's lock took the name.
    void arm(bool *swapped) const
    {
        const ino_t abandonedFile = abandoned;
        const QByteArray from = QFile::encodeName(otherPath);
        const QByteArray to = QFile::encodeName(lockPath);
        atLockTaken = [=](int fd) {
            struct stat locked {};
            if (::fstat(fd, &locked) != 0 || locked.st_ino != abandonedFile)
                return false;
            *swapped = ::rename(from.constData(), to.constData()) == 0;
            return true;
        };
    }
};

Q_DECLARE_METATYPE(GcuContent::Reads)
Q_DECLARE_METATYPE(GcuContent::WayBack)
Q_DECLARE_METATYPE(GcuContent::Busy)
Q_DECLARE_METATYPE(GcuContent::BusyEnd)

class TstGcuContent : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void judge_data();
    void judge();
    void readsAtEveryConnection();
    void unansweredMapKeepsItOff();
    void modelEditedDuringReads();
    void secondStoredAnswerIsNotTaken();
    void busyEnds_data();
    void busyEnds();
    void busyEndsWithTheLink();
    void liveInputEditsUntilStored();
    void modelLeftGcuUntilReadAgain();
    void liveReadTakesTheGcuValues();
    void trackerTakesTheVerdict();
    void notesWaitForALastingRead();
    void recordIsSharedByThePrograms();
    void programsOfTheirOwnShareTheRecord();
    void gcuWithoutSerialKnownAfterRestart();
    void serialsShareNoRecord_data();
    void serialsShareNoRecord();
    void recordThatIsALinkIsLeftAlone();
    void recordsOfEarlierNamesStayReadable();
    void unwritableRecordAfterAnUnreadableOne();
    void recordLockNoProgramHolds_data();
    void recordLockNoProgramHolds();
    void recordLockHeldByAProgram_data();
    void recordLockHeldByAProgram();
    void recordLockHolderWaitedForOnce();
    void refusedEditPutsTheRecordBack_data();
    void refusedEditPutsTheRecordBack();
    void recordsOwnNamesAreNoGcuFolder_data();
    void recordsOwnNamesAreNoGcuFolder();
    void gcuFolderThatIsALinkIsNotFollowed_data();
    void gcuFolderThatIsALinkIsNotFollowed();
    void recordOnADiskThatTakesNothing();
    void recordLockLeftThatCannotBeRemoved_data();
    void recordLockLeftThatCannotBeRemoved();
    void linkAppearsDuringARecordWrite_data();
    void linkAppearsDuringARecordWrite();
    void recordReplacedKeepsItsMode();
    void refusedCellWriteIsNotCounted_data();
    void refusedCellWriteIsNotCounted();
    void refusedEditLeavesAnotherProgramsLaterEdit_data();
    void refusedEditLeavesAnotherProgramsLaterEdit();
    void sharedFileLargerThanItsBoundIsReadInPart_data();
    void sharedFileLargerThanItsBoundIsReadInPart();
    void lockTakenOverRemovesOnlyTheAbandonedFile_data();
    void lockTakenOverRemovesOnlyTheAbandonedFile();
    void newRecordNeverReplacesAFileThatAppeared();
    void lockPutBackNeverReplacesAFileThatAppeared_data();
    void lockPutBackNeverReplacesAFileThatAppeared();
    void lockRemadeWithoutEndIsGivenUpOn();
    void recordLockHeldLockedUnderAnotherNumber();

private:
    // One program's connection to `serial`, answered as the GCU holding and
    // running what is shown.
    static void connectAndAnswer(GcuContent &content, const QString &serial, const QByteArray &model)
    {
        content.read(serial);
        content.userSegmentRead(0, model);
        content.runningMapRead(6, shiftUp().x, shiftUp().y, shiftUp().values);
        content.runningMapRead(7, pressure().x, pressure().y, pressure().values);
    }
    // The link ends and `serial` is connected again: what this program
    // alone knows keeps live tuning off, and both notes still say that the
    // record cannot be written (the note of live tuning off stands in place
    // of the note of unstored edits while it is off).
    static void reconnectStillUnwritten(GcuContent &content, const QString &serial, const QByteArray &model)
    {
        content.forget();
        connectAndAnswer(content, serial, model);
        QVERIFY(!content.liveTuningAllowed());
        QVERIFY2(content.unstoredText().contains(QStringLiteral("cannot be written")),
                 qPrintable(content.unstoredText()));
        QVERIFY2(offNote(content).contains(QStringLiteral("The record of live edits cannot be written")),
                 qPrintable(offNote(content)));
    }
    // The status bar's note of live tuning off (its tool tip) for a window
    // connected to the GCU `content` judges; empty while live tuning is on.
    static QString offNote(const GcuContent &content)
    {
        StateTracker tracker;
        tracker.setGcuContent(&content);
        tracker.setGcuConnected(true);
        const QString note =
            tracker.liveTuningEnabled ? QString() : tracker.liveTuningOffToolTip(QStringLiteral("Map and input edits"));
        tracker.setGcuContent(nullptr);
        return note;
    }
    static void sendStores(GcuContent &content)
    {
        content.beginBusy(GcuContent::Busy::Upload);
        content.endBusy(GcuContent::BusyEnd::GcuStoresModel);
    }
    QString dataFolder(const QString &relative = QString()) const
    {
        const QString root = home.filePath(QStringLiteral("Documents/ROD UDAVIZ data"));
        return relative.isEmpty() ? root : root + QLatin1Char('/') + relative;
    }
    // The records' lock in the folder of the GCU `serial` (in the data
    // folder itself for GCUs without a serial number).
    QString recordsLock(const QString &serial) const { return dataFolder(serial) + QStringLiteral("/live-edits.lock"); }
    // What the records in `folder` of the data folder hold, read as JSON
    // here: by "gcu", the "input/parameter" => value entries.
    QMap<QString, QMap<QString, int>> recordsIn(const QString &folder) const
    {
        QMap<QString, QMap<QString, int>> records;
        const QDir dir(dataFolder(folder));
        for (const QFileInfo &info : dir.entryInfoList({QStringLiteral("live-edits*.json")}, QDir::Files)) {
            QFile file(info.filePath());
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
            QMap<QString, int> entries;
            for (const QJsonValue &e : root.value(QStringLiteral("inputParameters")).toArray())
                entries.insert(QStringLiteral("%1/%2")
                                   .arg(e.toObject().value(QStringLiteral("input")).toInt())
                                   .arg(e.toObject().value(QStringLiteral("parameter")).toInt()),
                               e.toObject().value(QStringLiteral("value")).toInt());
            records.insert(root.value(QStringLiteral("gcu")).toString(), entries);
        }
        return records;
    }

    // The data folder, where the record of live edits is kept.
    QTemporaryDir home;
    // Every test here meets files others can put anything at (a named
    // pipe, a link to one): one that blocks on such a file fails with words
    // within the tests' bound instead of hanging until the runner ends it.
    FreezeWatchEachTest freezeWatch;
};

void TstGcuContent::initTestCase()
{
    QVERIFY(home.isValid());
    qputenv("HOME", home.path().toUtf8());
    QVERIFY(QDir(home.path()).mkpath(QStringLiteral("Documents")));
}

void TstGcuContent::init()
{
    freezeWatch.start();
}

void TstGcuContent::cleanup()
{
    freezeWatch.stop();
    atLockTaken = nullptr;
    atMovedAside = nullptr;
    asideRemovalRefused = false;
}

void TstGcuContent::judge_data()
{
    QTest::addColumn<GcuContent::Reads>("reads");
    QTest::addColumn<bool>("allowed");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<GcuContent::WayBack>("wayBack");
    QTest::addColumn<int>("unstored");
    QTest::addColumn<QString>("unstoredText");

    using W = GcuContent::WayBack;
    auto reads = [](const QByteArray &stored, const QMap<int, GcuContent::Grid> &running, int result = 0) {
        GcuContent::Reads r;
        r.storedResult = result;
        r.stored = stored;
        r.running = running;
        return r;
    };
    const QMap<int, GcuContent::Grid> same{{6, shiftUp()}, {7, pressure()}};
    const QByteArray stored7 = image(Dq250, {{6, withCell(shiftUp(), 4, 7)}, {7, pressure()}, {0, {{1}, {1}, {5}}}});
    const QString otherValues = QStringLiteral("GCU S1 holds a VW DQ250 configuration with other values");
    GcuContent::Reads liveInput = reads(shown(), same);
    liveInput.liveInputs.insert({3, 1}, 33);
    GcuContent::Reads liveInputs = reads(stored7, same);
    liveInputs.liveInputs.insert({3, 1}, 33);
    liveInputs.liveInputs.insert({4, 2}, 1);

    QTest::newRow("stores and runs what is shown") << reads(shown(), same) << true << QString() << W::None << 0
                                                   << QString();
    QTest::newRow("runs a live edit the model lacks")
        << reads(shown(), {{6, withCell(shiftUp(), 4, 7)}, {7, pressure()}}) << false
        << QStringLiteral("GCU S1 runs other values in map \"Shift up\"") << W::SendOrLiveRead << 0 << QString();
    QTest::newRow("runs another axis in two maps")
        << reads(shown(), {{6, {{0, 11, 20}, {0, 5}, shiftUp().values}}, {7, withCell(pressure(), 0, 1)}}) << false
        << QStringLiteral("GCU S1 runs other values in maps \"Shift up\", \"Pressure\"") << W::SendOrLiveRead << 0
        << QString();
    // The model took a live edit; the stored segment has the cell before it.
    QTest::newRow("stores other cells than it runs")
        << reads(stored7, same) << true << QString() << W::None << 1
        << QStringLiteral("GCU S1 runs 1 live-edited cell it has not stored (map \"Shift up\"): a Send stores it");
    // Live tuning writes cells by index: stored axes other than those shown
    // are another configuration, whatever it runs.
    QTest::newRow("stores other axes in a tuned map")
        << reads(image(Dq250, {{6, {{0, 10, 25}, {0, 5}, shiftUp().values}}, {7, pressure()}, {0, {{1}, {1}, {5}}}}),
                 same)
        << false << otherValues << W::SendOrDownload << 0 << QString();
    QTest::newRow("stores other values outside the maps")
        << reads(image(Dq250, {{6, shiftUp()}, {7, pressure()}, {0, {{1}, {1}, {5}}}}, QStringLiteral("van")),
                 same)
        << false << otherValues << W::SendOrDownload << 0 << QString();
    QTest::newRow("a map without a tuner id differs")
        << reads(image(Dq250, {{6, shiftUp()}, {7, pressure()}, {0, {{1}, {1}, {6}}}}), same) << false
        << otherValues << W::SendOrDownload << 0 << QString();
    // What it runs of an input is never read: stored as shown or not, it is
    // not known to run what is shown, and only a Send makes it known.
    QTest::newRow("may run an input parameter written live")
        << liveInput << false
        << QStringLiteral("GCU S1 may run 1 live-edited input parameter it has not stored (In A of \"Oil\")")
        << W::Send << 0 << QString();
    QTest::newRow("may run input parameters and cells written live")
        << liveInputs << false
        << QStringLiteral("GCU S1 may run 2 live-edited input parameters it has not stored (In A of \"Oil\", "
                          "parameter 2 of input 4)")
        << W::Send << 0 << QString();
    QTest::newRow("holds another gearbox's configuration")
        << reads(image(Aa80e, {{6, shiftUp()}}), same) << false
        << QStringLiteral("GCU S1 holds a configuration for Aisin aa80e") << W::SendOrDownload << 0 << QString();
    QTest::newRow("holds a gearbox the suite does not know")
        << reads(image(99, {{6, shiftUp()}}), same) << false
        << QStringLiteral("GCU S1 holds a configuration for a gearbox the suite does not know") << W::SendOrDownload
        << 0 << QString();
    QTest::newRow("holds no configuration")
        << reads(QByteArray(64, '\0'), same) << false << QStringLiteral("GCU S1 holds no configuration")
        << W::SendNothingToDownload << 0 << QString();
    QTest::newRow("holds garbage")
        << reads(QByteArray("\x05\x00\x00\x00\xff\xff\xff\xff\xff", 9), same) << false
        << QStringLiteral("GCU S1 holds a configuration the suite cannot read") << W::SendNothingToDownload << 0
        << QString();
    QTest::newRow("does not answer the stored read")
        << reads(QByteArray(), same, GcuContent::Reads::NotAnswered) << false
        << QStringLiteral("GCU S1 did not answer when asked for its configuration") << W::SendOrDownload << 0
        << QString();
    QTest::newRow("cannot read its configuration")
        << reads(QByteArray(), same, 3) << false << QStringLiteral("GCU S1 could not read its configuration")
        << W::SendOrDownload << 0 << QString();
    QTest::newRow("does not answer a map read")
        << reads(shown(), {{6, shiftUp()}}) << false
        << QStringLiteral("GCU S1 did not say what it runs in map \"Pressure\"") << W::SendOrDownload << 0
        << QString();
}

void TstGcuContent::judge()
{
    QFETCH(GcuContent::Reads, reads);
    QFETCH(bool, allowed);
    QFETCH(QString, reason);
    QFETCH(GcuContent::WayBack, wayBack);
    QFETCH(int, unstored);
    QFETCH(QString, unstoredText);

    const QByteArray model = shown();
    const GcuContent::Verdict v = GcuContent::judge(QStringLiteral("GCU S1"), reads, model, view(&model));
    QCOMPARE(v.allowed, allowed);
    QCOMPARE(v.reason, reason);
    QCOMPARE(v.wayBack, wayBack);
    QCOMPARE(v.unstoredCells, unstored);
    QCOMPARE(v.unstoredText, unstoredText);
    // Each way back has its words, and they name a send.
    if (!allowed) {
        const GcuContent::WayBackWords &words = GcuContent::wordsFor(v.wayBack);
        for (const QString &text : {words.note, words.resume, words.advice})
            QVERIFY2(text.contains(QStringLiteral("send"), Qt::CaseInsensitive), qPrintable(text));
        QCOMPARE(words.advice.contains(QStringLiteral("Start Live Read")), v.onlyRunningMapsDiffer());
        QCOMPARE(words.note.contains(QStringLiteral("download")), wayBack == GcuContent::WayBack::SendOrDownload);
    }
}

// Each connection reads the stored configuration and every map live tuning
// writes; live tuning may come on only once every answer is in.
void TstGcuContent::readsAtEveryConnection()
{
    QByteArray model = shown();
    FakeLink link;
    GcuContent content(&link, view(&model));
    QSignalSpy judged(&content, &GcuContent::changed);
    for (int round = 0; round < 2; ++round) {
        link.maps.clear();
        judged.clear();
        content.read(QStringLiteral("S1"));
        QCOMPARE(link.segmentReads, round + 1);
        QCOMPARE(link.maps, (QList<int>{6, 7}));
        QVERIFY(content.reading());
        QVERIFY(!content.liveTuningAllowed());
        QVERIFY(content.offReason().contains(QStringLiteral("GCU S1 is being read")));
        content.runningMapRead(6, shiftUp().x, shiftUp().y, shiftUp().values);
        content.userSegmentRead(0, model);
        QVERIFY(!content.liveTuningAllowed());
        content.runningMapRead(7, pressure().x, pressure().y, pressure().values);
        QVERIFY(content.liveTuningAllowed());
        QCOMPARE(judged.count(), 2);
        QCOMPARE(judged.last().at(0).toBool(), true);
        content.forget();
    }
    // Without a model nothing is read and nothing holds live tuning back.
    model.clear();
    link.maps.clear();
    content.read(QStringLiteral("S1"));
    QCOMPARE(link.segmentReads, 2);
    QVERIFY(link.maps.isEmpty());
    QVERIFY(content.liveTuningAllowed());
}

// The link times the stored read; the maps, asked behind it, are timed from
// its answer: a map that never comes leaves live tuning off, said.
void TstGcuContent::unansweredMapKeepsItOff()
{
    const QByteArray model = shown();
    FakeLink link;
    GcuContent content(&link, view(&model));
    content.setAnswerTimeout(50);
    QSignalSpy judged(&content, &GcuContent::changed);
    content.read(QStringLiteral("S1"));
    content.userSegmentRead(0, model);
    QTRY_VERIFY_WITH_TIMEOUT(!content.reading(), 30000);
    QVERIFY(!content.liveTuningAllowed());
    QCOMPARE(content.offReason(), QStringLiteral("GCU S1 did not say what it runs in maps \"Shift up\", \"Pressure\""));
    QCOMPARE(judged.last().at(0).toBool(), true);

    // Without the stored configuration the maps change nothing: judged at once.
    content.read(QStringLiteral("S1"));
    content.userSegmentRead(GcuContent::Reads::NotAnswered, QByteArray());
    QVERIFY(!content.reading());
    QCOMPARE(content.offReason(), QStringLiteral("GCU S1 did not answer when asked for its configuration"));
}

// A cell edited while the GCU answers: decided on the model as it is then,
// not as it was when the reads began.
void TstGcuContent::modelEditedDuringReads()
{
    QByteArray model = shown();
    FakeLink link;
    GcuContent content(&link, view(&model));
    for (const bool edited : {false, true}) {
        model = shown();
        content.read(QStringLiteral("S1"));
        content.userSegmentRead(0, model);
        content.runningMapRead(6, shiftUp().x, shiftUp().y, shiftUp().values);
        if (edited)
            model = image(Dq250, {{6, withCell(shiftUp(), 2, 33)}, {7, pressure()}, {0, {{1}, {1}, {5}}}});
        content.runningMapRead(7, pressure().x, pressure().y, pressure().values);
        QVERIFY(!content.reading());
        QCOMPARE(content.liveTuningAllowed(), !edited);
        if (edited)
            QVERIFY2(content.offReason().contains(QStringLiteral("\"Shift up\"")), qPrintable(content.offReason()));
        content.forget();
    }
}

// The GCU answers in the order it was asked: one read of the stored
// configuration, one answer; another comes from something else.
void TstGcuContent::secondStoredAnswerIsNotTaken()
{
    const QByteArray model = shown();
    FakeLink link;
    GcuContent content(&link, view(&model));
    content.read(QStringLiteral("S1"));
    content.userSegmentRead(0, model);
    content.userSegmentRead(0, image(Aa80e, {{6, shiftUp()}}));
    content.runningMapRead(6, shiftUp().x, shiftUp().y, shiftUp().values);
    content.runningMapRead(7, pressure().x, pressure().y, pressure().values);
    QVERIFY2(content.liveTuningAllowed(), qPrintable(content.offReason()));
}

void TstGcuContent::busyEnds_data()
{
    QTest::addColumn<GcuContent::Busy>("what");
    QTest::addColumn<GcuContent::BusyEnd>("how");
    QTest::addColumn<bool>("editedMeanwhile");
    QTest::addColumn<bool>("readAgain");
    QTest::addColumn<QString>("reason");

    using B = GcuContent::Busy;
    using E = GcuContent::BusyEnd;
    const QString changedUpload =
        QStringLiteral("the configuration shown was changed during the upload, so the GCU does not hold it");
    const QString changedDownload =
        QStringLiteral("the configuration shown was changed during the download, so the GCU does not hold it");
    const QString mayBeChanged = QStringLiteral("the upload failed, so the GCU may hold neither configuration whole");
    const QString fromGcu = QStringLiteral("the GCU is read again after the download");
    // Every way an upload or a download ends, with the model left as it was
    // and edited meanwhile.
    const QList<std::tuple<const char *, B, E, QString, bool, QString>> ends{
        {"upload stored the model", B::Upload, E::GcuStoresModel, changedUpload, true, QString()},
        {"upload changed nothing", B::Upload, E::GcuUnchanged, changedUpload, true, QString()},
        {"upload failed midway", B::Upload, E::GcuMayBeChanged, changedUpload, false, mayBeChanged},
        {"download loaded nothing", B::Download, E::GcuUnchanged, changedDownload, false, QString()},
        {"download loaded the GCU's", B::Download, E::ModelFromGcu, fromGcu, false, fromGcu},
    };
    for (const auto &end : ends) {
        QTest::addRow("%s", std::get<0>(end))
            << std::get<1>(end) << std::get<2>(end) << false << std::get<4>(end) << std::get<5>(end);
        // The download's own model is not an edit.
        QTest::addRow("%s, model edited meanwhile", std::get<0>(end))
            << std::get<1>(end) << std::get<2>(end) << true << false << std::get<3>(end);
    }
}

// An upload or a download holds live tuning off until it ends; its end
// decides at once, in one step, what is known: live tuning never comes on
// in between (to go off again as a read starts), and a model edited
// meanwhile is never taken for the GCU's.
void TstGcuContent::busyEnds()
{
    QFETCH(GcuContent::Busy, what);
    QFETCH(GcuContent::BusyEnd, how);
    QFETCH(bool, editedMeanwhile);
    QFETCH(bool, readAgain);
    QFETCH(QString, reason);

    QByteArray model = shown();
    FakeLink link;
    GcuContent content(&link, view(&model));
    content.read(QStringLiteral("S1"));
    content.userSegmentRead(0, model);
    content.runningMapRead(6, shiftUp().x, shiftUp().y, shiftUp().values);
    content.runningMapRead(7, pressure().x, pressure().y, pressure().values);
    QVERIFY(content.liveTuningAllowed());

    content.beginBusy(what);
    QVERIFY(content.busy());
    QVERIFY(!content.liveTuningAllowed());
    QVERIFY(content.offReason().contains(what == GcuContent::Busy::Upload ? QStringLiteral("being sent")
                                                                          : QStringLiteral("being downloaded")));
    if (editedMeanwhile || how == GcuContent::BusyEnd::ModelFromGcu)
        model = image(Dq250, {{6, withCell(shiftUp(), 4, 21)}, {7, pressure()}, {0, {{1}, {1}, {5}}}});
    const int readsBefore = link.segmentReads;
    QList<bool> allowedAtEachWord;
    connect(&content, &GcuContent::changed, [&] { allowedAtEachWord << content.liveTuningAllowed(); });
    content.endBusy(how);
    QVERIFY(!content.busy());
    QCOMPARE(allowedAtEachWord.size(), 1);
    QCOMPARE(link.segmentReads, readsBefore + (readAgain ? 1 : 0));
    QCOMPARE(content.reading(), readAgain);
    if (readAgain) {
        QVERIFY(!content.liveTuningAllowed());
        content.userSegmentRead(0, model);
        content.runningMapRead(6, shiftUp().x, shiftUp().y, shiftUp().values);
        content.runningMapRead(7, pressure().x, pressure().y, pressure().values);
        QVERIFY2(content.liveTuningAllowed(), qPrintable(content.offReason()));
    } else {
        QCOMPARE(content.liveTuningAllowed(), reason.isEmpty());
        QCOMPARE(content.offReason(), reason);
        // An upload that failed midway may have left nothing to download.
        if (!reason.isEmpty())
            QCOMPARE(content.wayBack(), how == GcuContent::BusyEnd::GcuMayBeChanged
                                            ? GcuContent::WayBack::SendNothingToDownload
                                            : GcuContent::WayBack::SendOrDownload);
    }
    // Said once: a second end of the same hold changes nothing.
    allowedAtEachWord.clear();
    content.endBusy(GcuContent::BusyEnd::GcuMayBeChanged);
    QVERIFY(allowedAtEachWord.isEmpty());
}

// The link ends under an upload or a download: nothing is known of the GCU,
// and nothing holds live tuning on the next link; the end that comes later
// belongs to a link that is gone.
void TstGcuContent::busyEndsWithTheLink()
{
    const QByteArray model = shown();
    FakeLink link;
    GcuContent content(&link, view(&model));
    content.read(QStringLiteral("S1"));
    content.beginBusy(GcuContent::Busy::Upload);
    QCOMPARE(link.cancels, 1);
    content.forget();
    QVERIFY(!content.busy());
    content.read(QStringLiteral("S1"));
    content.userSegmentRead(0, model);
    content.runningMapRead(6, shiftUp().x, shiftUp().y, shiftUp().values);
    content.runningMapRead(7, pressure().x, pressure().y, pressure().values);
    QVERIFY2(content.liveTuningAllowed(), qPrintable(content.offReason()));
    const int reads = link.segmentReads;
    content.endBusy(GcuContent::BusyEnd::GcuMayBeChanged);
    QVERIFY(content.liveTuningAllowed());
    QCOMPARE(link.segmentReads, reads);
}

// An input parameter written live runs unseen: read again, the GCU is not
// taken to run the model there, whatever it stores, until a Send stores it.
// Another GCU is not concerned.
void TstGcuContent::liveInputEditsUntilStored()
{
    const QByteArray model = shown();
    FakeLink link;
    GcuContent content(&link, view(&model));
    auto answer = [&] {
        content.userSegmentRead(0, model);
        content.runningMapRead(6, shiftUp().x, shiftUp().y, shiftUp().values);
        content.runningMapRead(7, pressure().x, pressure().y, pressure().values);
    };
    content.read(QStringLiteral("S1"));
    answer();
    QVERIFY(content.liveTuningAllowed());
    content.inputParamWritten(3, 1, 33);
    // Written while tuned live: the model has it, and the GCU runs it.
    QVERIFY(content.liveTuningAllowed());
    const QString said = QStringLiteral("GCU S1 may run 1 live-edited input parameter it has not stored (In A of \"Oil\")");
    for (const QString &serial : {QStringLiteral("S1"), QStringLiteral("S2"), QStringLiteral("S1")}) {
        content.forget();
        content.read(serial);
        answer();
        QCOMPARE(content.liveTuningAllowed(), serial != QLatin1String("S1"));
        if (serial == QLatin1String("S1")) {
            QCOMPARE(content.offReason(), said);
            QCOMPARE(content.wayBack(), GcuContent::WayBack::Send);
        }
    }
    // A download does not tell what it runs.
    content.beginBusy(GcuContent::Busy::Download);
    content.endBusy(GcuContent::BusyEnd::ModelFromGcu);
    QCOMPARE(content.wayBack(), GcuContent::WayBack::Send);
    content.read(QStringLiteral("S1"));
    answer();
    QCOMPARE(content.offReason(), said);
    // The suite started again knows it too; another GCU is not concerned.
    {
        GcuContent again(&link, view(&model));
        for (const QString &serial : {QStringLiteral("S1"), QStringLiteral("S2")}) {
            again.read(serial);
            again.userSegmentRead(0, model);
            again.runningMapRead(6, shiftUp().x, shiftUp().y, shiftUp().values);
            again.runningMapRead(7, pressure().x, pressure().y, pressure().values);
            QCOMPARE(again.liveTuningAllowed(), serial != QLatin1String("S1"));
            if (serial == QLatin1String("S1"))
                QCOMPARE(again.offReason(), said);
            again.forget();
        }
    }
    content.read(QStringLiteral("S1"));
    answer();
    // A failed upload does not store it either; a Send does, whatever
    // changed in the suite meanwhile.
    content.beginBusy(GcuContent::Busy::Upload);
    content.endBusy(GcuContent::BusyEnd::GcuMayBeChanged);
    content.read(QStringLiteral("S1"));
    answer();
    QCOMPARE(content.offReason(), said);
    content.beginBusy(GcuContent::Busy::Upload);
    content.modelLeftGcu(QStringLiteral("a cell typed during the upload"));
    content.endBusy(GcuContent::BusyEnd::GcuStoresModel);
    QVERIFY(!content.liveTuningAllowed());
    content.read(QStringLiteral("S1"));
    answer();
    QVERIFY2(content.liveTuningAllowed(), qPrintable(content.offReason()));
    GcuContent third(&link, view(&model));
    third.read(QStringLiteral("S1"));
    third.userSegmentRead(0, model);
    third.runningMapRead(6, shiftUp().x, shiftUp().y, shiftUp().values);
    third.runningMapRead(7, pressure().x, pressure().y, pressure().values);
    QVERIFY2(third.liveTuningAllowed(), qPrintable(third.offReason()));
}

void TstGcuContent::modelLeftGcuUntilReadAgain()
{
    const QByteArray model = shown();
    FakeLink link;
    GcuContent content(&link, view(&model));
    // Without a link there is nothing to leave.
    content.modelLeftGcu(QStringLiteral("a file"));
    QVERIFY(content.liveTuningAllowed());
    content.read(QStringLiteral("S1"));
    content.userSegmentRead(0, model);
    content.runningMapRead(6, shiftUp().x, shiftUp().y, shiftUp().values);
    content.runningMapRead(7, pressure().x, pressure().y, pressure().values);
    content.modelLeftGcu(QStringLiteral("the configuration from the file may differ from the GCU's"));
    QVERIFY(!content.liveTuningAllowed());
    QCOMPARE(content.offReason(), QStringLiteral("the configuration from the file may differ from the GCU's"));
    QCOMPARE(content.wayBack(), GcuContent::WayBack::SendOrDownload);
    // A live read says what a map runs, but the model is not known to be
    // the GCU's: still off.
    content.runningMapRead(6, shiftUp().x, shiftUp().y, shiftUp().values);
    QVERIFY(!content.liveTuningAllowed());
    content.read(QStringLiteral("S1"));
    content.userSegmentRead(0, model);
    content.runningMapRead(6, shiftUp().x, shiftUp().y, shiftUp().values);
    content.runningMapRead(7, pressure().x, pressure().y, pressure().values);
    QVERIFY(content.liveTuningAllowed());
}

// Off because the GCU runs other values in a map: the map's live read takes
// them into the model, and live tuning may then come on.
void TstGcuContent::liveReadTakesTheGcuValues()
{
    QByteArray model = shown();
    FakeLink link;
    GcuContent content(&link, view(&model));
    const GcuContent::Grid running = withCell(shiftUp(), 4, 7);
    content.read(QStringLiteral("S1"));
    content.userSegmentRead(0, model);
    content.runningMapRead(6, running.x, running.y, running.values);
    content.runningMapRead(7, pressure().x, pressure().y, pressure().values);
    QVERIFY(!content.liveTuningAllowed());
    QVERIFY(content.runningMapsMayBeTaken());
    QCOMPARE(content.wayBack(), GcuContent::WayBack::SendOrLiveRead);
    QSignalSpy changed(&content, &GcuContent::changed);
    model = image(Dq250, {{6, running}, {7, pressure()}, {0, {{1}, {1}, {5}}}});
    content.runningMapRead(6, running.x, running.y, running.values);
    QVERIFY(content.liveTuningAllowed());
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.last().at(0).toBool(), true);
    // What it runs and has not stored is said.
    QCOMPARE(content.verdict().unstoredCells, 1);
}

void TstGcuContent::trackerTakesTheVerdict()
{
    const QByteArray model = shown();
    FakeLink link;
    StateTracker tracker;
    {
        GcuContent content(&link, view(&model));
        tracker.setGcuContent(&content);
        content.read(QStringLiteral("S1"));
        tracker.setGcuConnected(true);
        QVERIFY(!tracker.liveTuningEnabled);
        QVERIFY(tracker.liveTuningOffReason().contains(QStringLiteral("being read")));
        content.userSegmentRead(0, image(Aa80e, {{6, shiftUp()}}));
        content.runningMapRead(6, shiftUp().x, shiftUp().y, shiftUp().values);
        content.runningMapRead(7, pressure().x, pressure().y, pressure().values);
        tracker.setLiveTuningEnabled(true);
        QVERIFY(!tracker.liveTuningEnabled);
        QCOMPARE(tracker.liveTuningOffReason(), QStringLiteral("GCU S1 holds a configuration for Aisin aa80e"));
        QVERIFY(!tracker.liveReadsMayBeTaken());
        content.read(QStringLiteral("S1"));
        content.userSegmentRead(0, model);
        content.runningMapRead(6, shiftUp().x, shiftUp().y, shiftUp().values);
        content.runningMapRead(7, pressure().x, pressure().y, pressure().values);
        tracker.setLiveTuningEnabled(true);
        QVERIFY(tracker.liveTuningEnabled);
        tracker.setGcuConnected(false);
    }
    // The content gone, nothing holds live tuning back.
    tracker.setGcuConnected(true);
    QVERIFY(tracker.liveTuningEnabled);
    QVERIFY(tracker.liveTuningOffReason().isEmpty());
}

// A read that ends within moments leaves the notes that live tuning is off
// as they were (nothing at a connection): they would flash and go. One that
// lasts is said again, and the notes follow it.
void TstGcuContent::notesWaitForALastingRead()
{
    const QByteArray model = shown();
    FakeLink link;
    StateTracker tracker;
    GcuContent content(&link, view(&model));
    tracker.setGcuContent(&content);
    QSignalSpy said(&content, &GcuContent::changed);

    QElapsedTimer sinceRead;
    sinceRead.start();
    content.read(QStringLiteral("S1"));
    tracker.setGcuConnected(true);
    QVERIFY(tracker.liveTuningNotesWait());
    content.userSegmentRead(0, model);
    content.runningMapRead(6, shiftUp().x, shiftUp().y, shiftUp().values);
    content.runningMapRead(7, pressure().x, pressure().y, pressure().values);
    tracker.setLiveTuningEnabled(content.liveTuningAllowed());
    QVERIFY(tracker.liveTuningEnabled);
    QVERIFY(!tracker.liveTuningNotesWait());
    QCOMPARE(said.count(), 2);
    // Its quiet time running out after the verdict says nothing more: once
    // that time (and a coarse timer's slack) is past, its time-out is due
    // and goes out with the next events.
    QVERIFY(QTest::qWaitFor([&] { return sinceRead.elapsed() > GcuContent::QuietReadMs * 11 / 10 + 20; },
                            WaitBound::ms()));
    QCoreApplication::processEvents();
    QCOMPARE(said.count(), 2);

    // A GCU that does not answer yet: the notes wait, then follow.
    said.clear();
    content.read(QStringLiteral("S1"));
    tracker.setLiveTuningEnabled(content.liveTuningAllowed());
    QVERIFY(tracker.liveTuningNotesWait());
    QCOMPARE(said.count(), 1);
    QVERIFY(said.wait(WaitBound::ms()));
    QCOMPARE(said.last().at(0).toBool(), false);
    QVERIFY(content.reading());
    QVERIFY(!tracker.liveTuningNotesWait());
    QVERIFY(tracker.liveTuningOffReason().contains(QStringLiteral("GCU S1 is being read")));

    // Nor do they wait on a link that ended.
    content.read(QStringLiteral("S1"));
    content.forget();
    tracker.setGcuConnected(false);
    QVERIFY(!tracker.liveTuningNotesWait());
    tracker.setGcuContent(nullptr);
}

// Two programs of one user meet one GCU in turn: what one wrote live there
// is what the other finds at its next connection, and neither's write
// takes away the other's. The quit question and the status bar say alike
// that a GCU met again may run it (it may have restarted since).
void TstGcuContent::recordIsSharedByThePrograms()
{
    const QByteArray model = shown();
    FakeLink link;
    const QString serial = QStringLiteral("SIM0009");
    GcuContent first(&link, view(&model));
    connectAndAnswer(first, serial, model);
    QVERIFY(first.liveTuningAllowed());
    first.forget();
    {
        GcuContent second(&link, view(&model));
        connectAndAnswer(second, serial, model);
        QVERIFY(second.liveTuningAllowed());
        second.inputParamWritten(3, 1, 33);
        // Written on this link: the GCU runs it.
        QCOMPARE(second.unstoredText(), QStringLiteral("GCU SIM0009 runs 1 live-edited input parameter it has not "
                                                       "stored (In A of \"Oil\"): a Send stores it"));
        second.forget();
    }
    QCOMPARE(recordsIn(serial).value(serial), (QMap<QString, int>{{QStringLiteral("3/1"), 33}}));

    connectAndAnswer(first, serial, model);
    QVERIFY(!first.liveTuningAllowed());
    const QString mayRun =
        QStringLiteral("GCU SIM0009 may run 1 live-edited input parameter it has not stored (In A of \"Oil\")");
    QCOMPARE(first.offReason(), mayRun);
    QCOMPARE(first.wayBack(), GcuContent::WayBack::Send);
    QCOMPARE(first.unstoredText(), mayRun + QStringLiteral(": a Send stores it"));
    // The GCU told of another parameter (as on a link still open while the
    // second program wrote): the record keeps both.
    first.inputParamWritten(3, 2, 44);
    QCOMPARE(recordsIn(serial).value(serial),
             (QMap<QString, int>{{QStringLiteral("3/1"), 33}, {QStringLiteral("3/2"), 44}}));
    QVERIFY2(first.unstoredText().contains(QStringLiteral("runs 1 live-edited input parameter (parameter 2 of input "
                                                          "3) and may run 1 live-edited input parameter (In A of")),
             qPrintable(first.unstoredText()));
    first.forget();

    // The second program's Send stores the model: the record is gone for
    // the first too, which tunes live at its next connection.
    {
        GcuContent second(&link, view(&model));
        connectAndAnswer(second, serial, model);
        QVERIFY(!second.liveTuningAllowed());
        sendStores(second);
        connectAndAnswer(second, serial, model);
        QVERIFY2(second.liveTuningAllowed(), qPrintable(second.offReason()));
        second.forget();
    }
    QVERIFY(recordsIn(serial).isEmpty());
    connectAndAnswer(first, serial, model);
    QVERIFY2(first.liveTuningAllowed(), qPrintable(first.offReason()));
    first.forget();
}

// A GCU that says no serial number is known after the program ends too:
// such GCUs cannot be told apart, so live tuning stays off with any of them
// until a Send.
void TstGcuContent::gcuWithoutSerialKnownAfterRestart()
{
    const QByteArray model = shown();
    FakeLink link;
    {
        GcuContent content(&link, view(&model));
        connectAndAnswer(content, QString(), model);
        QVERIFY(content.liveTuningAllowed());
        content.inputParamWritten(3, 1, 33);
        content.forget();
    }
    const QString mayRun =
        QStringLiteral("the GCU may run 1 live-edited input parameter it has not stored (In A of \"Oil\")");
    {
        GcuContent again(&link, view(&model));
        connectAndAnswer(again, QString(), model);
        QVERIFY(!again.liveTuningAllowed());
        QCOMPARE(again.offReason(), mayRun);
        QCOMPARE(again.wayBack(), GcuContent::WayBack::Send);
        sendStores(again);
        connectAndAnswer(again, QString(), model);
        QVERIFY2(again.liveTuningAllowed(), qPrintable(again.offReason()));
    }
    GcuContent third(&link, view(&model));
    connectAndAnswer(third, QString(), model);
    QVERIFY2(third.liveTuningAllowed(), qPrintable(third.offReason()));
}

void TstGcuContent::serialsShareNoRecord_data()
{
    QTest::addColumn<QString>("edited");
    QTest::addColumn<QString>("other");
    const QString long64(64, QLatin1Char('x'));
    QTest::newRow("a slash and an underscore") << QStringLiteral("a/b") << QStringLiteral("a_b");
    QTest::newRow("a space and a slash") << QStringLiteral("a b") << QStringLiteral("a/b");
    QTest::newRow("two characters no name keeps") << QStringLiteral("\u00e4") << QStringLiteral("\u00f6");
    QTest::newRow("past the 64th character") << long64 + QStringLiteral("1") << long64 + QStringLiteral("2");
    QTest::newRow("a name cut and the cut name") << long64 + QStringLiteral("1") << long64;
    QTest::newRow("300 characters, the last differing")
        << QString(299, QLatin1Char('/')) + QStringLiteral("1") << QString(299, QLatin1Char('/')) + QStringLiteral("2");
    QTest::newRow("dots") << QStringLiteral("..") << QStringLiteral("__");
}

// Two GCUs whose serial numbers make one folder name have records of their
// own: one's edit is not the other's, and one's Send does not clear the
// other's.
void TstGcuContent::serialsShareNoRecord()
{
    QFETCH(QString, edited);
    QFETCH(QString, other);
    // Only what this row writes is counted.
    QVERIFY(QDir(dataFolder()).removeRecursively());
    const QByteArray model = shown();
    FakeLink link;
    GcuContent content(&link, view(&model));
    connectAndAnswer(content, edited, model);
    QVERIFY(content.liveTuningAllowed());
    content.inputParamWritten(3, 1, 33);
    content.forget();
    // In the data folder, one level down.
    QDirIterator files(home.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    int records = 0;
    while (files.hasNext()) {
        const QFileInfo file(files.next());
        QVERIFY2(QFileInfo(file.absolutePath()).absolutePath() == dataFolder(), qPrintable(file.filePath()));
        records += file.fileName().startsWith(QStringLiteral("live-edits")) ? 1 : 0;
    }
    QCOMPARE(records, 1);

    GcuContent program(&link, view(&model));
    connectAndAnswer(program, other, model);
    QVERIFY2(program.liveTuningAllowed(), qPrintable(program.offReason()));
    sendStores(program);
    program.forget();
    connectAndAnswer(program, edited, model);
    QVERIFY(!program.liveTuningAllowed());
    QVERIFY2(program.offReason().endsWith(
                 QStringLiteral("may run 1 live-edited input parameter it has not stored (In A of \"Oil\")")),
             qPrintable(program.offReason()));
    sendStores(program);
    program.forget();
    QDirIterator left(home.path(), {QStringLiteral("live-edits*")}, QDir::Files | QDir::Hidden | QDir::System,
                      QDirIterator::Subdirectories);
    QVERIFY2(!left.hasNext(), qPrintable(left.next()));
}

// Records written before each GCU had a name of its own: "live-edits.json"
// in the folder its serial number gave. The one of a GCU whose serial number
// is that folder's name is still its own; one naming another GCU is that
// GCU's, and another's edit does not replace it.
void TstGcuContent::recordsOfEarlierNamesStayReadable()
{
    QVERIFY(QDir(dataFolder()).removeRecursively());
    auto writeEarlier = [this](const QString &folder, const QByteArray &text) {
        QVERIFY(QDir().mkpath(dataFolder(folder)));
        QFile file(dataFolder(folder + QStringLiteral("/live-edits.json")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(text), qint64(text.size()));
    };
    writeEarlier(QStringLiteral("SIM0003"),
                 R"({"gcu": "SIM0003", "inputParameters": [{"input": 3, "parameter": 1, "value": 33}]})");
    writeEarlier(QStringLiteral("a_b"),
                 R"({"gcu": "a/b", "inputParameters": [{"input": 3, "parameter": 1, "value": 12}]})");
    if (QTest::currentTestFailed())
        return;
    const QByteArray model = shown();
    FakeLink link;
    GcuContent content(&link, view(&model));
    QSignalSpy trouble(&content, &GcuContent::recordTrouble);
    for (const QString &serial : {QStringLiteral("SIM0003"), QStringLiteral("a/b")}) {
        connectAndAnswer(content, serial, model);
        QVERIFY(!content.liveTuningAllowed());
        QCOMPARE(content.offReason(),
                 QStringLiteral("GCU %1 may run 1 live-edited input parameter it has not stored (In A of \"Oil\")")
                     .arg(serial));
        content.forget();
    }
    connectAndAnswer(content, QStringLiteral("a_b"), model);
    QVERIFY2(content.liveTuningAllowed(), qPrintable(content.offReason()));
    content.inputParamWritten(3, 2, 7);
    content.forget();
    QCOMPARE(trouble.count(), 0);
    const QMap<QString, QMap<QString, int>> records = recordsIn(QStringLiteral("a_b"));
    QCOMPARE(records.value(QStringLiteral("a/b")), (QMap<QString, int>{{QStringLiteral("3/1"), 12}}));
    QCOMPARE(records.value(QStringLiteral("a_b")), (QMap<QString, int>{{QStringLiteral("3/2"), 7}}));
    connectAndAnswer(content, QStringLiteral("a/b"), model);
    QVERIFY(!content.liveTuningAllowed());
    sendStores(content);
    content.forget();
    QCOMPARE(recordsIn(QStringLiteral("a_b")).keys(), QStringList{QStringLiteral("a_b")});
}

// A record that is a symbolic link (here to a file of the user's) is read
// through nor written through: said, and taken as no record.
void TstGcuContent::recordThatIsALinkIsLeftAlone()
{
    const QByteArray model = shown();
    FakeLink link;
    const QString serial = QStringLiteral("SIM0007");
    const QString users = home.filePath(QStringLiteral("mycar.gcu"));
    const QByteArray mine("the user's own configuration");
    {
        QFile file(users);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(mine), qint64(mine.size()));
    }
    QVERIFY(QDir().mkpath(dataFolder(serial)));
    const QString record = dataFolder(serial + QStringLiteral("/live-edits.json"));
    QVERIFY(QFile::link(users, record));

    GcuContent content(&link, view(&model));
    QSignalSpy trouble(&content, &GcuContent::recordTrouble);
    connectAndAnswer(content, serial, model);
    QCOMPARE(trouble.count(), 1);
    QVERIFY2(trouble.last().at(0).toString().contains(QStringLiteral("symbolic link")),
             qPrintable(trouble.last().at(0).toString()));
    QVERIFY(content.liveTuningAllowed());
    content.inputParamWritten(3, 1, 44);
    QCOMPARE(trouble.count(), 2);
    QVERIFY2(trouble.last().at(0).toString().contains(QStringLiteral("cannot be written")),
             qPrintable(trouble.last().at(0).toString()));
    QVERIFY2(content.unstoredText().contains(QStringLiteral("cannot be written")), qPrintable(content.unstoredText()));
    QVERIFY(QFileInfo(record).isSymLink());
    QFile file(users);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), mine);
    file.close();
    // Still known to this program at its next connection, and still not
    // written: the note says so.
    reconnectStillUnwritten(content, serial, model);
    if (QTest::currentTestFailed())
        return;
    content.forget();
    QVERIFY(QFile::remove(record));
    QVERIFY(QFile::remove(users));
}

// The record is a folder: that it cannot be read is said, and that an edit
// written live then cannot be recorded is said too, and kept in the note
// until a record is written.
void TstGcuContent::unwritableRecordAfterAnUnreadableOne()
{
    const QByteArray model = shown();
    FakeLink link;
    const QString serial = QStringLiteral("SIM0005");
    const QString record = dataFolder(serial + QStringLiteral("/live-edits.json"));
    QVERIFY(QDir().mkpath(record));
    GcuContent content(&link, view(&model));
    QSignalSpy trouble(&content, &GcuContent::recordTrouble);
    connectAndAnswer(content, serial, model);
    QCOMPARE(trouble.count(), 1);
    QVERIFY2(trouble.last().at(0).toString().contains(QStringLiteral("cannot be read")),
             qPrintable(trouble.last().at(0).toString()));
    QVERIFY(content.liveTuningAllowed());
    content.inputParamWritten(3, 1, 55);
    QCOMPARE(trouble.count(), 2);
    QVERIFY2(trouble.last().at(0).toString().contains(QStringLiteral("cannot be written")),
             qPrintable(trouble.last().at(0).toString()));
    QVERIFY2(content.unstoredText().contains(QStringLiteral("cannot be written")), qPrintable(content.unstoredText()));
    // The folder gone, the next edit writes what this program knows.
    QVERIFY(QDir(record).removeRecursively());
    content.inputParamWritten(3, 2, 66);
    QCOMPARE(trouble.count(), 2);
    QVERIFY(!content.unstoredText().contains(QStringLiteral("cannot be written")));
    QCOMPARE(recordsIn(serial).value(serial),
             (QMap<QString, int>{{QStringLiteral("3/1"), 55}, {QStringLiteral("3/2"), 66}}));
    sendStores(content);
    content.forget();
    QVERIFY(recordsIn(serial).isEmpty());
}

void TstGcuContent::recordLockNoProgramHolds_data()
{
    QTest::addColumn<QString>("shape");
    // What the suite calls what stands there; empty: nothing stops the write.
    QTest::addColumn<QString>("what");
    QTest::newRow("named pipe") << QStringLiteral("pipe") << QStringLiteral("a named pipe (FIFO)");
    QTest::newRow("link to a named pipe") << QStringLiteral("link to pipe") << QStringLiteral("a symbolic link");
    QTest::newRow("folder") << QStringLiteral("folder") << QStringLiteral("a folder");
    QTest::newRow("dangling link") << QStringLiteral("dangling link") << QStringLiteral("a symbolic link to nothing");
    // Left by a program stopped between making and writing it, or written
    // by hand: no program holds it, and it is taken over.
    QTest::newRow("fresh empty file") << QStringLiteral("empty") << QString();
    // A lock written as the library writes it, by a program that has ended.
    QTest::newRow("lock of an ended program") << QStringLiteral("ended") << QString();
    // Left by an earlier program whose process number this one has now.
    QTest::newRow("lock naming this very process") << QStringLiteral("this process") << QString();
}

// Anyone who can write the data folder can put something at the path of the
// records' lock that no program holds. A live input edit and the end of a
// Send each write the record at once (a lock no program holds is taken
// over), or say at once what stands there, and the window keeps answering:
// nothing waits for a holder that is not there, nothing opens a pipe. What
// could not be written is said in the note for as long as it lasts, across
// a reconnect too, and written once the path is cleared.
void TstGcuContent::recordLockNoProgramHolds()
{
    QFETCH(QString, shape);
    QFETCH(QString, what);
    const QByteArray model = shown();
    FakeLink link;
    const QString serial = QStringLiteral("SIM0009");
    QVERIFY(QDir().mkpath(dataFolder(serial)));
    const QString lockPath = recordsLock(serial);
    QTemporaryDir elsewhere;
    QVERIFY(elsewhere.isValid());
    std::unique_ptr<PipeFile> pipe;
    if (shape == QLatin1String("pipe")) {
        pipe = std::make_unique<PipeFile>(lockPath);
    } else if (shape == QLatin1String("link to pipe")) {
        pipe = std::make_unique<PipeFile>(elsewhere.filePath(QStringLiteral("pipe")));
        QVERIFY(QFile::link(elsewhere.filePath(QStringLiteral("pipe")), lockPath));
    } else if (shape == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(lockPath));
    } else if (shape == QLatin1String("dangling link")) {
        QVERIFY(QFile::link(elsewhere.filePath(QStringLiteral("nothing")), lockPath));
    } else {
        QByteArray text;
        if (shape == QLatin1String("ended")) {
            const qint64 gone = endedProcessId();
            QVERIFY(gone > 0);
            text = sleepLockText(gone);
        } else if (shape == QLatin1String("this process")) {
            text = QByteArray::number(QCoreApplication::applicationPid()) + '\n'
                   + QFileInfo(QCoreApplication::applicationFilePath()).fileName().toUtf8() + '\n'
                   + QSysInfo::machineHostName().toUtf8() + '\n';
        }
        QFile file(lockPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(text), qint64(text.size()));
    }
    QVERIFY(!pipe || pipe->made());
    const auto clear = [&] {
        if (QFileInfo(lockPath).isDir() && !QFileInfo(lockPath).isSymLink())
            QDir(lockPath).removeRecursively();
        else
            ::unlink(QFile::encodeName(lockPath).constData());
    };
    auto cleanUp = qScopeGuard(clear);

    GcuContent content(&link, view(&model));
    QSignalSpy trouble(&content, &GcuContent::recordTrouble);
    connectAndAnswer(content, serial, model);
    QVERIFY(content.liveTuningAllowed());
    // Said at once: within a second of work, and without the wait of a lock
    // that some program holds (a lock taken over is written, and the disk
    // the record is synced to is the machine's to be slow).
    const auto atOnce = [&](const ThreadWork &work) {
        return work.known() && work.cpuMs() <= 1000
               && (!what.isEmpty() ? work.waitedMs() < LiveEditLock::HolderWaitMs / 2 : true);
    };
    ThreadWork edit;
    content.inputParamWritten(3, 1, 44);
    edit.done();
    QVERIFY2(atOnce(edit), qPrintable(QStringLiteral("the edit took ") + edit.said()));
    QVERIFY2(!pipe || !pipe->opened(), "the named pipe was opened");
    if (what.isEmpty()) {
        QCOMPARE(trouble.count(), 0);
        QCOMPARE(recordsIn(serial).value(serial), (QMap<QString, int>{{QStringLiteral("3/1"), 44}}));
        QVERIFY(!QFileInfo::exists(lockPath));
        sendStores(content);
        QVERIFY(recordsIn(serial).isEmpty());
        content.forget();
        return;
    }
    QCOMPARE(trouble.count(), 1);
    const QString words = QStringLiteral("its lock file %1 is %2, which no program can hold").arg(lockPath, what);
    QVERIFY2(trouble.last().at(0).toString().contains(words), qPrintable(trouble.last().at(0).toString()));
    QVERIFY2(content.unstoredText().contains(QStringLiteral("cannot be written")), qPrintable(content.unstoredText()));
    QVERIFY(recordsIn(serial).isEmpty());
    // The next connection: still not written, and still said, also by the
    // note of live tuning off, which stands in place of the note of unstored
    // edits while it is off.
    reconnectStillUnwritten(content, serial, model);
    if (QTest::currentTestFailed())
        return;
    // The end of a Send writes at once too.
    ThreadWork sendEnd;
    sendStores(content);
    sendEnd.done();
    QVERIFY2(atOnce(sendEnd), qPrintable(QStringLiteral("the Send's end took ") + sendEnd.said()));
    QVERIFY2(!pipe || !pipe->opened(), "the named pipe was opened");
    // Left as it stands.
    QCOMPARE(QFileInfo(lockPath).isSymLink(), shape.contains(QLatin1String("link")));
    // Cleared, the next edit writes what this program alone knew.
    content.inputParamWritten(3, 2, 55);
    clear();
    cleanUp.dismiss();
    pipe.reset();
    QVERIFY(!QFileInfo::exists(lockPath) && !QFileInfo(lockPath).isSymLink());
    content.inputParamWritten(3, 2, 66);
    QCOMPARE(recordsIn(serial).value(serial), (QMap<QString, int>{{QStringLiteral("3/2"), 66}}));
    QVERIFY2(!content.unstoredText().contains(QStringLiteral("cannot be written")), qPrintable(content.unstoredText()));
    sendStores(content);
    content.forget();
}

void TstGcuContent::recordLockHeldByAProgram_data()
{
    QTest::addColumn<bool>("stopped");
    QTest::newRow("running") << false;
    QTest::newRow("stopped") << true;
}

// Another program holds the records' lock, as the library's lock files are
// held (its process number, program and host written in it, locked with
// flock): it is waited for a moment, not seconds, and named; a stopped one
// is named at once. Once it has ended, its lock is taken over.
void TstGcuContent::recordLockHeldByAProgram()
{
    QFETCH(bool, stopped);
    const QByteArray model = shown();
    FakeLink link;
    const QString serial = QStringLiteral("SIM0017");
    QVERIFY(QDir().mkpath(dataFolder(serial)));
    const QString lockPath = recordsLock(serial);
    HeldLock lock;
    QVERIFY(lock.start(lockPath));
    const qint64 pid = lock.holder.processId();
    if (stopped)
        QVERIFY(lock.stop());

    GcuContent content(&link, view(&model));
    QSignalSpy trouble(&content, &GcuContent::recordTrouble);
    connectAndAnswer(content, serial, model);
    ThreadWork edit;
    content.inputParamWritten(3, 1, 81);
    edit.done();
    // A second of waiting for a running holder, none for a stopped one;
    // whatever a busy machine makes the thread stand ready for counts in neither.
    const qint64 waitedAtMost = stopped ? LiveEditLock::HolderWaitMs / 2 : 2 * LiveEditLock::HolderWaitMs;
    QVERIFY2(edit.known() && edit.cpuMs() <= 1000 && edit.waitedMs() < waitedAtMost,
             qPrintable(QStringLiteral("the edit took ") + edit.said()));
    QCOMPARE(trouble.count(), 1);
    const QString words = QStringLiteral("another program (sleep, process %1) holds its lock file %2%3")
                              .arg(pid)
                              .arg(lockPath, stopped ? QStringLiteral(" and is stopped") : QString());
    QVERIFY2(trouble.last().at(0).toString().contains(words), qPrintable(trouble.last().at(0).toString()));
    QVERIFY(recordsIn(serial).isEmpty());
    // Ended (killed, its lock left behind): taken over at the next edit.
    ::kill(pid_t(pid), SIGKILL);
    QVERIFY(lock.holder.waitForFinished(WaitBound::ms(30000)));
    QVERIFY(QFileInfo::exists(lockPath));
    content.inputParamWritten(3, 2, 82);
    QCOMPARE(recordsIn(serial).value(serial), (Entries{{QStringLiteral("3/1"), 81}, {QStringLiteral("3/2"), 82}}));
    sendStores(content);
    content.forget();
}

// A program that keeps the records' lock (stuck, or holding it on purpose)
// costs the window one wait, not one at every edit: while that program holds
// that lock, later edits neither wait again nor say it again, and what they
// edited is written once it has let go.
void TstGcuContent::recordLockHolderWaitedForOnce()
{
    const QByteArray model = shown();
    FakeLink link;
    const QString serial = QStringLiteral("SIM0019");
    QVERIFY(QDir().mkpath(dataFolder(serial)));
    HeldLock lock;
    QVERIFY(lock.start(recordsLock(serial)));

    GcuContent content(&link, view(&model));
    QSignalSpy trouble(&content, &GcuContent::recordTrouble);
    connectAndAnswer(content, serial, model);
    content.inputParamWritten(3, 1, 81);
    QCOMPARE(trouble.count(), 1);
    // Each edit typed while it holds on: were each one waited for again, ten
    // of them would wait ten seconds at the least.
    constexpr int Edits = 10;
    ThreadWork edits;
    for (int i = 0; i < Edits; ++i)
        content.inputParamWritten(3, 2, 60 + i);
    edits.done();
    QVERIFY2(edits.known() && edits.cpuMs() <= 1000 && edits.waitedMs() < LiveEditLock::HolderWaitMs / 2,
             qPrintable(QStringLiteral("%1 edits took ").arg(Edits) + edits.said()));
    QCOMPARE(trouble.count(), 1);
    QVERIFY(recordsIn(serial).isEmpty());
    // Gone: its lock is taken over, and every edit is written.
    lock.end();
    content.inputParamWritten(3, 3, 7);
    QCOMPARE(recordsIn(serial).value(serial),
             (Entries{{QStringLiteral("3/1"), 81}, {QStringLiteral("3/2"), 69}, {QStringLiteral("3/3"), 7}}));
    sendStores(content);
    content.forget();
}

void TstGcuContent::refusedEditPutsTheRecordBack_data()
{
    // The record before the edits, by "input/parameter".
    QTest::addColumn<Entries>("before");
    // The values written to parameter 1 of input 3, in turn; the GCU's
    // answers to them in the same order (true: taken).
    QTest::addColumn<QList<int>>("written");
    QTest::addColumn<QList<bool>>("taken");
    QTest::addColumn<Entries>("after");
    const Entries none;
    const Entries other{{QStringLiteral("3/2"), 7}};
    QTest::newRow("refused, nothing before") << none << QList<int>{81} << QList<bool>{false} << none;
    QTest::newRow("refused, another parameter kept")
        << other << QList<int>{81} << QList<bool>{false} << other;
    QTest::newRow("refused, an earlier program's value before")
        << Entries{{QStringLiteral("3/1"), 60}} << QList<int>{81} << QList<bool>{false}
        << Entries{{QStringLiteral("3/1"), 60}};
    QTest::newRow("taken, then a later one refused")
        << none << QList<int>{81, 82} << QList<bool>{true, false}
        << Entries{{QStringLiteral("3/1"), 81}};
    QTest::newRow("refused while a later one is unanswered, that one taken")
        << none << QList<int>{81, 82} << QList<bool>{false, true}
        << Entries{{QStringLiteral("3/1"), 82}};
    QTest::newRow("both refused") << Entries{{QStringLiteral("3/1"), 60}} << QList<int>{81, 82}
                                  << QList<bool>{false, false} << Entries{{QStringLiteral("3/1"), 60}};
}

// A live input edit is on record from its writing (the GCU may run it
// before it answers). Refused, the GCU runs what it ran before: the record
// and the note get back what they held before that edit.
void TstGcuContent::refusedEditPutsTheRecordBack()
{
    QFETCH(Entries, before);
    QFETCH(QList<int>, written);
    QFETCH(QList<bool>, taken);
    QFETCH(Entries, after);
    const QByteArray model = shown();
    FakeLink link;
    const QString serial = QStringLiteral("SIM0011");
    QVERIFY(QDir().mkpath(dataFolder(serial)));
    const QString record = dataFolder(serial + QStringLiteral("/live-edits.json"));
    if (!before.isEmpty()) {
        // Written by an earlier program, as JSON here.
        QJsonArray list;
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            list.append(QJsonObject{{QStringLiteral("input"), it.key().section(QLatin1Char('/'), 0, 0).toInt()},
                                    {QStringLiteral("parameter"), it.key().section(QLatin1Char('/'), 1).toInt()},
                                    {QStringLiteral("value"), it.value()}});
        QFile file(record);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QJsonObject root;
        root.insert(QStringLiteral("gcu"), serial);
        root.insert(QStringLiteral("inputParameters"), list);
        file.write(QJsonDocument(root).toJson());
    }
    GcuContent content(&link, view(&model));
    QSignalSpy trouble(&content, &GcuContent::recordTrouble);
    connectAndAnswer(content, serial, model);
    const QString noteBefore = content.unstoredText();
    for (int value : written)
        content.inputParamWritten(3, 1, value);
    QCOMPARE(recordsIn(serial).value(serial).value(QStringLiteral("3/1")), written.last());
    for (bool ok : taken) {
        if (ok)
            content.inputParamAccepted(3, 1);
        else
            content.inputParamRefused(3, 1);
    }
    QCOMPARE(recordsIn(serial).value(serial), after);
    QCOMPARE(trouble.count(), 0);
    if (after == before)
        QCOMPARE(content.unstoredText(), noteBefore);
    else
        QVERIFY2(content.unstoredText().contains(QStringLiteral("runs 1 live-edited input parameter")),
                 qPrintable(content.unstoredText()));
    // What the next program finds.
    content.forget();
    GcuContent next(&link, view(&model));
    connectAndAnswer(next, serial, model);
    QCOMPARE(next.liveTuningAllowed(), after.isEmpty());
    next.forget();
    QFile::remove(record);
}

void TstGcuContent::recordsOwnNamesAreNoGcuFolder_data()
{
    QTest::addColumn<QString>("serial");
    QTest::newRow("live-edits.json") << QStringLiteral("live-edits.json");
    QTest::newRow("live-edits.lock") << QStringLiteral("live-edits.lock");
}

// A GCU whose serial number is one of the names the data folder keeps the
// record of a GCU without a serial number under: its folder is made
// elsewhere, and the records of both stay whole.
void TstGcuContent::recordsOwnNamesAreNoGcuFolder()
{
    QFETCH(QString, serial);
    const QByteArray model = shown();
    FakeLink link;
    GcuContent content(&link, view(&model));
    QSignalSpy trouble(&content, &GcuContent::recordTrouble);
    connectAndAnswer(content, serial, model);
    content.inputParamWritten(3, 1, 31);
    content.forget();
    connectAndAnswer(content, QString(), model);
    content.inputParamWritten(3, 1, 32);
    content.forget();
    QCOMPARE(trouble.count(), 0);
    QVERIFY(QFileInfo(dataFolder(QStringLiteral("live-edits.json"))).isFile());
    QVERIFY(!QFileInfo(dataFolder(QStringLiteral("live-edits.lock"))).isDir());
    QCOMPARE(recordsIn(QString()).value(QString()), (QMap<QString, int>{{QStringLiteral("3/1"), 32}}));
    // Each still finds its own.
    GcuContent again(&link, view(&model));
    connectAndAnswer(again, serial, model);
    QVERIFY(!again.liveTuningAllowed());
    sendStores(again);
    again.forget();
    connectAndAnswer(again, QString(), model);
    QVERIFY(!again.liveTuningAllowed());
    sendStores(again);
    again.forget();
    QCOMPARE(trouble.count(), 0);
}

void TstGcuContent::gcuFolderThatIsALinkIsNotFollowed_data()
{
    // A record of this GCU (by its serial number) behind the link.
    QTest::addColumn<bool>("planted");
    QTest::newRow("nothing behind it") << false;
    QTest::newRow("a record of the GCU behind it") << true;
}

// A GCU's folder that is a symbolic link (anyone who can write the data
// folder may put one there) is not followed out of the data folder: a
// record behind it is not read (not taken as what the GCU may run), none is
// written there, and both are said.
void TstGcuContent::gcuFolderThatIsALinkIsNotFollowed()
{
    QFETCH(bool, planted);
    const QByteArray model = shown();
    FakeLink link;
    const QString serial = QStringLiteral("SIM0013");
    QTemporaryDir elsewhere;
    QVERIFY(elsewhere.isValid());
    const QString behind = elsewhere.filePath(QStringLiteral("live-edits.json"));
    const QByteArray record = QJsonDocument(QJsonObject{
                                                {QStringLiteral("gcu"), serial},
                                                {QStringLiteral("inputParameters"),
                                                 QJsonArray{QJsonObject{{QStringLiteral("input"), 3},
                                                                        {QStringLiteral("parameter"), 1},
                                                                        {QStringLiteral("value"), 55}}}},
                                            })
                                  .toJson();
    if (planted) {
        QFile file(behind);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(record), qint64(record.size()));
    }
    QVERIFY(QDir().mkpath(dataFolder()));
    QVERIFY(QFile::link(elsewhere.path(), dataFolder(serial)));
    const auto cleanUp = qScopeGuard([&] { QFile::remove(dataFolder(serial)); });
    GcuContent content(&link, view(&model));
    QSignalSpy trouble(&content, &GcuContent::recordTrouble);
    connectAndAnswer(content, serial, model);
    QVERIFY2(content.liveTuningAllowed(), qPrintable(content.unstoredText()));
    const QString words = QStringLiteral("%1 is a symbolic link").arg(dataFolder(serial));
    QCOMPARE(trouble.count(), 1);
    QVERIFY2(trouble.last().at(0).toString().contains(words), qPrintable(trouble.last().at(0).toString()));
    content.inputParamWritten(3, 1, 21);
    QCOMPARE(QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             planted ? QStringList{QStringLiteral("live-edits.json")} : QStringList());
    QCOMPARE(trouble.count(), 2);
    QVERIFY2(trouble.last().at(0).toString().contains(words), qPrintable(trouble.last().at(0).toString()));
    QVERIFY2(content.unstoredText().contains(QStringLiteral("cannot be written")), qPrintable(content.unstoredText()));
    content.forget();
    if (planted) {
        QFile file(behind);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), record);
    }
}

// The disk takes not a byte more (here the process's file size limit, which
// fails a write as a full disk does): the record's lock cannot be written,
// and the words say why, not merely that it failed. Room again, the edits
// this program alone knew are written.
void TstGcuContent::recordOnADiskThatTakesNothing()
{
    const QByteArray model = shown();
    FakeLink link;
    const QString serial = QStringLiteral("SIM0015");
    QVERIFY(QDir().mkpath(dataFolder(serial)));
    GcuContent content(&link, view(&model));
    QSignalSpy trouble(&content, &GcuContent::recordTrouble);
    connectAndAnswer(content, serial, model);
    {
        FileSizeLimit full(0);
        QVERIFY(full.set());
        content.inputParamWritten(3, 1, 71);
    }
    QCOMPARE(trouble.count(), 1);
    const QString words = QStringLiteral("its lock file %1 cannot be written: the file would be larger than this disk "
                                         "or system allows")
                              .arg(recordsLock(serial));
    QVERIFY2(trouble.last().at(0).toString().contains(words), qPrintable(trouble.last().at(0).toString()));
    QVERIFY(!QFileInfo::exists(recordsLock(serial)));
    content.inputParamWritten(3, 2, 72);
    QCOMPARE(recordsIn(serial).value(serial),
             (Entries{{QStringLiteral("3/1"), 71}, {QStringLiteral("3/2"), 72}}));
    sendStores(content);
    content.forget();
}

void TstGcuContent::refusedCellWriteIsNotCounted_data()
{
    // Values written live to the first cell of "Shift up" (stored: 1), in
    // turn, and the GCU's answers in the same order (true: taken).
    QTest::addColumn<QList<int>>("written");
    QTest::addColumn<QList<bool>>("taken");
    QTest::addColumn<int>("unstored");
    QTest::newRow("refused") << QList<int>{99} << QList<bool>{false} << 0;
    QTest::newRow("taken") << QList<int>{99} << QList<bool>{true} << 1;
    QTest::newRow("taken, then a later one refused") << QList<int>{99, 98} << QList<bool>{true, false} << 1;
    QTest::newRow("refused while a later one is unanswered, that one taken")
        << QList<int>{99, 98} << QList<bool>{false, true} << 1;
    QTest::newRow("both refused") << QList<int>{99, 98} << QList<bool>{false, false} << 0;
    QTest::newRow("taken, then the stored value refused") << QList<int>{99, 1} << QList<bool>{true, false} << 1;
}

// A live cell write the GCU refuses leaves the cell running what it ran:
// it is no unstored cell of the note.
void TstGcuContent::refusedCellWriteIsNotCounted()
{
    QFETCH(QList<int>, written);
    QFETCH(QList<bool>, taken);
    QFETCH(int, unstored);
    const QByteArray model = shown();
    FakeLink link;
    GcuContent content(&link, view(&model));
    connectAndAnswer(content, QStringLiteral("S1"), model);
    QVERIFY(content.liveTuningAllowed());
    for (int value : written)
        content.cellWritten(6, 0, 0, value);
    for (bool ok : taken)
        content.cellAnswered(6, 0, 0, ok);
    QCOMPARE(content.verdict().unstoredCells, unstored);
    QCOMPARE(content.unstoredText().isEmpty(), unstored == 0);
    content.forget();
}

// Another program of the user, a process of its own: it connects to
// `serial`, writes `count` parameters of input 3 live from `first` on (value
// 100 + the parameter), and ends. Fails when its record could not take them.
static int writeScenario(const QStringList &args)
{
    const QString serial = args.value(0);
    const int first = args.value(1).toInt();
    const int count = args.value(2).toInt();
    FakeLink link;
    GcuContent content(&link, GcuContent::ModelView());
    int trouble = 0;
    QObject::connect(&content, &GcuContent::recordTrouble, [&trouble](const QString &text) {
        ++trouble;
        qWarning() << text;
    });
    content.read(serial);
    for (int param = first; param < first + count; ++param)
        content.inputParamWritten(3, param, 100 + param);
    content.forget();
    return trouble == 0 ? 0 : 1;
}

// Programs of their own on one GCU, in turn and at once: what one writes is
// what the next connection of another finds, and edits written at the same
// moment by two programs are all kept.
void TstGcuContent::programsOfTheirOwnShareTheRecord()
{
    QVERIFY(QDir(dataFolder()).removeRecursively());
    const QByteArray model = shown();
    FakeLink link;
    const QString serial = QStringLiteral("SIM0010");
    GcuContent first(&link, view(&model));
    connectAndAnswer(first, serial, model);
    QVERIFY(first.liveTuningAllowed());
    first.forget();
    {
        ScenarioProcess other;
        QVERIFY(other.start(QStringLiteral("write"), {serial, QStringLiteral("1"), QStringLiteral("1")}));
        QVERIFY(other.waitForEnd(60000));
        QVERIFY2(other.endedNormally(), qPrintable(other.summary()));
    }
    connectAndAnswer(first, serial, model);
    QVERIFY(!first.liveTuningAllowed());
    QCOMPARE(first.offReason(),
             QStringLiteral("GCU SIM0010 may run 1 live-edited input parameter it has not stored (In A of \"Oil\")"));
    first.forget();

    // Two at once, each writing its own parameters one by one.
    const int each = 25;
    ScenarioProcess one;
    ScenarioProcess two;
    QVERIFY(one.start(QStringLiteral("write"), {serial, QStringLiteral("100"), QString::number(each)}));
    QVERIFY(two.start(QStringLiteral("write"), {serial, QStringLiteral("200"), QString::number(each)}));
    // Each waits a second at most for the other's lock: both write as
    // programs on a user's machine would, not starved by the test run.
    one.putAhead();
    two.putAhead();
    QVERIFY(one.waitForEnd(120000));
    QVERIFY(two.waitForEnd(120000));
    QVERIFY2(one.endedNormally(), qPrintable(one.summary()));
    QVERIFY2(two.endedNormally(), qPrintable(two.summary()));
    QMap<QString, int> expected{{QStringLiteral("3/1"), 101}};
    for (int param = 100; param < 100 + each; ++param)
        expected.insert(QStringLiteral("3/%1").arg(param), 100 + param);
    for (int param = 200; param < 200 + each; ++param)
        expected.insert(QStringLiteral("3/%1").arg(param), 100 + param);
    QCOMPARE(recordsIn(serial).value(serial), expected);

    // A Send of this program stores what it knew at its connection: all of it.
    connectAndAnswer(first, serial, model);
    QVERIFY(!first.liveTuningAllowed());
    sendStores(first);
    first.forget();
    QVERIFY(recordsIn(serial).isEmpty());
}

void TstGcuContent::recordLockLeftThatCannotBeRemoved_data()
{
    QTest::addColumn<bool>("sticky");
    // The GCU's folder restored read-only, or made by another user.
    QTest::newRow("folder this user cannot write") << false;
    // Every user may make files there, and remove only their own.
    QTest::newRow("another user's lock in a sticky folder") << true;
}

// The records' lock of a program that has ended is left where this user
// cannot remove it. The first live edit does not take it over, nor try
// again without end: it says so, at once, and the window goes on.
void TstGcuContent::recordLockLeftThatCannotBeRemoved()
{
    QFETCH(bool, sticky);
    const QByteArray model = shown();
    FakeLink link;
    const QString serial = sticky ? QStringLiteral("SIM0023") : QStringLiteral("SIM0021");
    const QString folder = dataFolder(serial);
    QVERIFY(QDir().mkpath(folder));
    const QString lockPath = recordsLock(serial);
    qint64 gone = 0;
    leaveEndedLock(lockPath, EndedLock::MadeNew, &gone);
    if (QTest::currentTestFailed())
        return;
    constexpr uid_t Nobody = 65534;
    const QByteArray folderName = QFile::encodeName(folder);
    if (sticky) {
        QVERIFY(::chown(QFile::encodeName(lockPath).constData(), Nobody, Nobody) == 0);
        QVERIFY(::chown(folderName.constData(), Nobody, Nobody) == 0);
        QVERIFY(::chmod(folderName.constData(), 01777) == 0);
    } else {
        QVERIFY(::chmod(folderName.constData(), 0555) == 0);
    }
    const auto cleanUp = qScopeGuard([&] {
        ::chown(folderName.constData(), 0, 0);
        ::chmod(folderName.constData(), 0755);
        QFile::remove(lockPath);
    });

    GcuContent content(&link, view(&model));
    QSignalSpy trouble(&content, &GcuContent::recordTrouble);
    connectAndAnswer(content, serial, model);
    QVERIFY(content.liveTuningAllowed());
    std::unique_ptr<ThreadWork> work;
    {
        WithoutOverride asAUser;
        QVERIFY(asAUser.lowered());
        // A loop that never ends ends the test program, saying so.
        FreezeWatch watch("the first live edit");
        work = std::make_unique<ThreadWork>();
        content.inputParamWritten(3, 1, 44);
        work->done();
    }
    // Said within a second of work, not after trying again and again, and
    // without the wait for a program that holds the lock; whatever a busy
    // machine makes the thread stand ready for counts in neither.
    QVERIFY2(work->known(), qPrintable(work->said()));
    QVERIFY2(work->cpuMs() <= 1000 && work->waitedMs() < LiveEditLock::HolderWaitMs / 2,
             qPrintable(QStringLiteral("the edit took ") + work->said()));
    QCOMPARE(trouble.count(), 1);
    const QString words = QStringLiteral("its lock file %1 was left by a program (sleep, process %2), which has ended, "
                                         "and cannot be removed: this user may not remove files from its folder")
                              .arg(lockPath)
                              .arg(gone);
    QVERIFY2(trouble.last().at(0).toString().contains(words), qPrintable(trouble.last().at(0).toString()));
    QVERIFY2(content.unstoredText().contains(QStringLiteral("cannot be written")), qPrintable(content.unstoredText()));
    QVERIFY(recordsIn(serial).isEmpty());
    QVERIFY(QFileInfo::exists(lockPath));
    content.forget();
}

void TstGcuContent::linkAppearsDuringARecordWrite_data()
{
    // Where the link appears: at the record's name, as the new record is
    // synced beside it, or in place of the GCU's folder, as the records'
    // lock is taken.
    QTest::addColumn<bool>("folder");
    // What the suite says of it.
    QTest::addColumn<QString>("words");
    QTest::newRow("link at the record's name")
        << false
        << QStringLiteral("another program put something at its name while it was written, so the record was not "
                          "written and what stands there is left as it is");
    QTest::newRow("link in place of the GCU's folder") << true << QStringLiteral("is a symbolic link");
}

// Another program puts a link in the data folder while a record is being
// written, after the suite looked: the record is put in place by a rename
// in the folder it looked at, never copied through the link. Nothing
// outside the data folder is written, and the write is said to have failed.
void TstGcuContent::linkAppearsDuringARecordWrite()
{
    QFETCH(bool, folder);
    QFETCH(QString, words);
    const QByteArray model = shown();
    FakeLink link;
    const QString serial = folder ? QStringLiteral("SIM0027") : QStringLiteral("SIM0025");
    const QString gcuFolder = dataFolder(serial);
    QVERIFY(QDir().mkpath(gcuFolder));
    const QString record = gcuFolder + QStringLiteral("/live-edits.json");
    QTemporaryDir elsewhere;
    QVERIFY(elsewhere.isValid());
    const QString users = elsewhere.filePath(QStringLiteral("mycar.gcu"));
    const QByteArray mine("the user's own configuration");
    {
        QFile file(users);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(mine), qint64(mine.size()));
    }
    const QString moved = gcuFolder + QStringLiteral(".moved");
    const auto cleanUp = qScopeGuard([&] {
        if (QFileInfo(gcuFolder).isSymLink()) {
            QFile::remove(gcuFolder);
            QDir().rename(moved, gcuFolder);
        }
        QFile::remove(record);
    });

    GcuContent content(&link, view(&model));
    QSignalSpy trouble(&content, &GcuContent::recordTrouble);
    connectAndAnswer(content, serial, model);
    QVERIFY(content.liveTuningAllowed());
    content.inputParamWritten(3, 1, 44);
    QCOMPARE(recordsIn(serial).value(serial), (QMap<QString, int>{{QStringLiteral("3/1"), 44}}));
    QCOMPARE(trouble.count(), 0);
    const QByteArray recordName = QFile::encodeName(record);
    const QByteArray gcuFolderName = QFile::encodeName(gcuFolder);
    const QByteArray elsewhereName = QFile::encodeName(elsewhere.path());
    DuringWrite::Moment &moment = folder ? DuringWrite::atLock() : DuringWrite::atSync();
    moment.nameEnds = folder ? QByteArrayLiteral("/live-edits.lock") : QByteArrayLiteral("/.live-edits");
    moment.act = [&] {
        if (folder) {
            ::rename(gcuFolderName.constData(), QFile::encodeName(moved).constData());
            ::symlink(elsewhereName.constData(), gcuFolderName.constData());
        } else {
            ::unlink(recordName.constData());
            ::symlink(QFile::encodeName(users).constData(), recordName.constData());
        }
    };
    moment.armed = true;
    content.inputParamWritten(3, 2, 55);
    const bool reached = !moment.armed;
    moment.armed = false;
    QVERIFY2(reached, "the write never reached the moment the other program acts at");
    QCOMPARE(QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("mycar.gcu")});
    QFile file(users);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), mine);
    file.close();
    QCOMPARE(trouble.count(), 1);
    QVERIFY2(trouble.last().at(0).toString().contains(words), qPrintable(trouble.last().at(0).toString()));
    QVERIFY2(content.unstoredText().contains(QStringLiteral("cannot be written")), qPrintable(content.unstoredText()));
    // The link is left as it stands.
    QVERIFY(QFileInfo(folder ? gcuFolder : record).isSymLink());
    content.forget();
}

// A record replaced by the next edit keeps the mode its owner gave it (here
// one that neither a new file nor a private one gets), and so do the bytes
// of every other file beside it.
void TstGcuContent::recordReplacedKeepsItsMode()
{
    const QByteArray model = shown();
    FakeLink link;
    const QString serial = QStringLiteral("SIM0029");
    QVERIFY(QDir().mkpath(dataFolder(serial)));
    const QString record = dataFolder(serial + QStringLiteral("/live-edits.json"));
    const auto cleanUp = qScopeGuard([&] { QFile::remove(record); });
    GcuContent content(&link, view(&model));
    connectAndAnswer(content, serial, model);
    content.inputParamWritten(3, 1, 44);
    QVERIFY(QFileInfo::exists(record));
    QVERIFY(::chmod(QFile::encodeName(record).constData(), 0640) == 0);
    content.inputParamWritten(3, 2, 55);
    QCOMPARE(recordsIn(serial).value(serial),
             (QMap<QString, int>{{QStringLiteral("3/1"), 44}, {QStringLiteral("3/2"), 55}}));
    struct stat st {};
    QVERIFY(::stat(QFile::encodeName(record).constData(), &st) == 0);
    QCOMPARE(st.st_mode & 07777, mode_t(0640));
}

void TstGcuContent::refusedEditLeavesAnotherProgramsLaterEdit_data()
{
    // The record before this program's edit, by "input/parameter".
    QTest::addColumn<Entries>("before");
    // The other program's later edit of the same parameter: true, a program
    // of its own (another process); false, another one in this process.
    QTest::addColumn<bool>("ownProcess");
    const Entries none;
    const Entries earlier{{QStringLiteral("3/1"), 60}};
    QTest::newRow("nothing before, a program of its own") << none << true;
    QTest::newRow("nothing before, a program in this process") << none << false;
    QTest::newRow("an earlier value before, a program of its own") << earlier << true;
    QTest::newRow("an earlier value before, a program in this process") << earlier << false;
}

// This program writes an input parameter live; before the GCU answers,
// another program writes the same parameter again (the GCU runs that one
// now). The GCU then refuses this program's edit: the record keeps the
// other program's later edit, and what this program shows says the GCU
// runs it; nothing puts back what stood before this program's edit.
void TstGcuContent::refusedEditLeavesAnotherProgramsLaterEdit()
{
    QFETCH(Entries, before);
    QFETCH(bool, ownProcess);
    const QByteArray model = shown();
    FakeLink link;
    const QString serial = QStringLiteral("SIM0031");
    QVERIFY(QDir().mkpath(dataFolder(serial)));
    const QString record = dataFolder(serial + QStringLiteral("/live-edits.json"));
    const auto cleanUp = qScopeGuard([&record] { QFile::remove(record); });
    if (!before.isEmpty()) {
        FakeLink earlierLink;
        GcuContent earlier(&earlierLink, view(&model));
        connectAndAnswer(earlier, serial, model);
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            earlier.inputParamWritten(it.key().section(QLatin1Char('/'), 0, 0).toInt(),
                                      it.key().section(QLatin1Char('/'), 1).toInt(), it.value());
        earlier.inputParamAccepted(3, 1);
        earlier.forget();
    }
    QCOMPARE(recordsIn(serial).value(serial), before);

    GcuContent content(&link, view(&model));
    QSignalSpy trouble(&content, &GcuContent::recordTrouble);
    connectAndAnswer(content, serial, model);
    content.inputParamWritten(3, 1, 81);
    QCOMPARE(recordsIn(serial).value(serial).value(QStringLiteral("3/1")), 81);

    // The other program's edit of the same parameter (the writing
    // scenario writes 100 + the parameter's number: 101).
    if (ownProcess) {
        ScenarioProcess other;
        QVERIFY(other.start(QStringLiteral("write"), {serial, QStringLiteral("1"), QStringLiteral("1")}));
        QVERIFY(other.waitForEnd(60000));
        QVERIFY2(other.endedNormally(), qPrintable(other.summary()));
    } else {
        FakeLink otherLink;
        GcuContent other(&otherLink, view(&model));
        connectAndAnswer(other, serial, model);
        other.inputParamWritten(3, 1, 101);
        other.forget();
    }
    const Entries later = [&before] {
        Entries e = before;
        e.insert(QStringLiteral("3/1"), 101);
        return e;
    }();
    QCOMPARE(recordsIn(serial).value(serial), later);

    content.inputParamRefused(3, 1);
    QCOMPARE(trouble.count(), 0);
    const Entries after = recordsIn(serial).value(serial);
    QVERIFY2(after == later, qPrintable(QStringLiteral("the record holds %1 after the refusal, where the other "
                                                       "program's later edit left %2")
                                            .arg(entriesText(after), entriesText(later))));
    QVERIFY2(content.unstoredText().contains(QStringLiteral("1 live-edited input parameter")),
             qPrintable(content.unstoredText()));
    content.forget();
    // What the next program finds: the other program's edit, still run.
    GcuContent next(&link, view(&model));
    connectAndAnswer(next, serial, model);
    QVERIFY(!next.liveTuningAllowed());
    next.forget();
}

void TstGcuContent::sharedFileLargerThanItsBoundIsReadInPart_data()
{
    // "record": the record of live edits; "lock": the records' lock, left
    // by no program.
    QTest::addColumn<QString>("file");
    // The GCU's serial number (empty: the data folder's record of GCUs
    // without one).
    QTest::addColumn<QString>("serial");
    QTest::newRow("record of a GCU") << QStringLiteral("record") << QStringLiteral("SIM0032");
    QTest::newRow("record of GCUs without a serial number") << QStringLiteral("record") << QString();
    QTest::newRow("records' lock of a GCU") << QStringLiteral("lock") << QStringLiteral("SIM0033");
    QTest::newRow("records' lock of GCUs without a serial number") << QStringLiteral("lock") << QString();
}

// Anyone who can write the data folder can leave a file there far larger
// than any record or lock (a sparse file of hundreds of megabytes takes no
// room on the disk). The program reads a record or a lock up to the most
// that one can hold and judges it by that: a record that large is said to
// be none, a lock of no program is taken over; neither is read whole.
void TstGcuContent::sharedFileLargerThanItsBoundIsReadInPart()
{
    QFETCH(QString, file);
    QFETCH(QString, serial);
    QVERIFY(bytesReadSoFar() >= 0);
    const QByteArray model = shown();
    FakeLink link;
    const QString folder = serial.isEmpty() ? dataFolder() : dataFolder(serial);
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder
                         + (file == QLatin1String("record") ? QStringLiteral("/live-edits.json")
                                                            : QStringLiteral("/live-edits.lock"));
    // Far above any bound on a record or a lock, far below what a test may
    // read in a moment.
    constexpr qint64 Huge = qint64(256) << 20;
    constexpr qint64 ReadAtMost = qint64(16) << 20;
    {
        QFile huge(path);
        QVERIFY(huge.open(QIODevice::WriteOnly | QIODevice::NewOnly));
        QVERIFY(huge.resize(Huge));
        // Old: no program is about to write it.
        QVERIFY(huge.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    }
    const auto cleanUp = qScopeGuard([&path] { QFile::remove(path); });

    GcuContent content(&link, view(&model));
    QSignalSpy trouble(&content, &GcuContent::recordTrouble);
    const qint64 readBefore = bytesReadSoFar();
    connectAndAnswer(content, serial, model);
    content.inputParamWritten(3, 1, 81);
    const qint64 read = bytesReadSoFar() - readBefore;
    QVERIFY2(read < ReadAtMost, qPrintable(QStringLiteral("%1 bytes read").arg(read)));
    if (file == QLatin1String("record")) {
        QVERIFY(!trouble.isEmpty());
        QVERIFY2(trouble.first().at(0).toString().contains(QStringLiteral("larger than any record of live edits")),
                 qPrintable(trouble.first().at(0).toString()));
        // Left as it is: not the suite's to replace.
        QCOMPARE(QFileInfo(path).size(), Huge);
    } else {
        QVERIFY2(trouble.isEmpty(), qPrintable(trouble.value(0).value(0).toString()));
        QCOMPARE(recordsIn(serial).value(serial),
                 (Entries{{QStringLiteral("3/1"), 81}}));
        QVERIFY(!QFileInfo::exists(path));
    }
    sendStores(content);
    content.forget();
    if (file == QLatin1String("lock"))
        QVERIFY(recordsIn(serial).value(serial).isEmpty());
}

void TstGcuContent::lockTakenOverRemovesOnlyTheAbandonedFile_data()
{
    QTest::addColumn<QString>("serial");
    QTest::newRow("records' lock of a GCU") << QStringLiteral("SIM0034");
    QTest::newRow("records' lock of GCUs without a serial number") << QString();
}

// The records' lock of a program that has ended is taken over. Another
// program takes it over in the same moment and puts a lock of its own in
// its place (renamed over it, held), just as this one has locked the
// abandoned file: this program removes the file it found abandoned, never
// the other program's lock now at the path; it waits for that program as
// for any holder, says so, and writes nothing meanwhile.
void TstGcuContent::lockTakenOverRemovesOnlyTheAbandonedFile()
{
    QFETCH(QString, serial);
    const QByteArray model = shown();
    FakeLink link;
    // The other program holds its lock file until it is put in place.
    RaceForAnAbandonedLock race;
    race.set(dataFolder(serial));
    if (QTest::currentTestFailed())
        return;
    const auto cleanUp = qScopeGuard([&] {
        atLockTaken = nullptr;
        race.other.end();
        QFile::remove(race.lockPath);
    });
    const ino_t otherInode = inodeOf(race.otherPath);
    QVERIFY(otherInode != 0);
    bool swapped = false;
    race.arm(&swapped);

    GcuContent content(&link, view(&model));
    QSignalSpy trouble(&content, &GcuContent::recordTrouble);
    connectAndAnswer(content, serial, model);
    content.inputParamWritten(3, 1, 81);
    QVERIFY2(swapped, "the abandoned lock was never locked to be taken over");
    QVERIFY2(inodeOf(race.lockPath) == otherInode, "the other program's lock was removed");
    QCOMPARE(trouble.count(), 1);
    const QString words = QStringLiteral("another program (sleep, process %1) holds its lock file %2")
                              .arg(race.other.holder.processId())
                              .arg(race.lockPath);
    QVERIFY2(trouble.last().at(0).toString().contains(words), qPrintable(trouble.last().at(0).toString()));
    QVERIFY(recordsIn(serial).value(serial).isEmpty());
    // That program ends, its lock left behind: taken over at the next edit.
    race.other.end();
    content.inputParamWritten(3, 2, 82);
    QCOMPARE(recordsIn(serial).value(serial),
             (Entries{{QStringLiteral("3/1"), 81}, {QStringLiteral("3/2"), 82}}));
    sendStores(content);
    content.forget();
}

// No record of this GCU yet: as the first edit's record is put in place,
// another program puts a record of its own at the record's name (after the
// suite looked and found none there). The new record takes that name only
// where none is there: the other program's file is left as it was written,
// and that the record was not written is said.
void TstGcuContent::newRecordNeverReplacesAFileThatAppeared()
{
    const QByteArray model = shown();
    FakeLink link;
    const QString serial = QStringLiteral("SIM0035");
    QVERIFY(QDir().mkpath(dataFolder(serial)));
    const QString record = dataFolder(serial + QStringLiteral("/live-edits.json"));
    QVERIFY(!QFileInfo::exists(record));
    const QByteArray theirs("{\"written by\": \"another program\"}\n");
    const auto cleanUp = qScopeGuard([&] {
        DuringWrite::atSync().armed = false;
        QFile::remove(record);
    });
    GcuContent content(&link, view(&model));
    QSignalSpy trouble(&content, &GcuContent::recordTrouble);
    connectAndAnswer(content, serial, model);
    QVERIFY(content.liveTuningAllowed());
    // The other program, a process of its own, writes its file at the
    // record's name as the new record is synced beside it.
    bool wrote = false;
    DuringWrite::Moment &moment = DuringWrite::atSync();
    moment.nameEnds = QByteArrayLiteral("/.live-edits");
    moment.act = [&] {
        wrote = QProcess::execute(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("printf '%s' \"$1\" > \"$0\""),
                                                         record, QString::fromUtf8(theirs)})
                == 0;
    };
    moment.armed = true;
    content.inputParamWritten(3, 1, 44);
    const bool reached = !moment.armed;
    moment.armed = false;
    QVERIFY2(reached, "the write never reached the moment the other program acts at");
    QVERIFY(wrote);
    QFile file(record);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY2(file.readAll() == theirs, "the file another program put at the record's name was replaced");
    file.close();
    QCOMPARE(trouble.count(), 1);
    QVERIFY2(trouble.last().at(0).toString().contains(
                 QStringLiteral("another program put something at its name while it was written, so the record was "
                                "not written and what stands there is left as it is")),
             qPrintable(trouble.last().at(0).toString()));
    // Nothing of the suite's is left beside it.
    QCOMPARE(QDir(dataFolder(serial)).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("live-edits.json")});
    content.forget();
}

void TstGcuContent::lockPutBackNeverReplacesAFileThatAppeared_data()
{
    // Why the file moved aside is put back: false, it is a lock another
    // program made at the name meanwhile (not the stale one looked at);
    // true, it is the stale lock, whose removal the system refused.
    QTest::addColumn<bool>("removalRefused");
    QTest::newRow("another program's lock moved aside") << false;
    QTest::newRow("the stale lock, its removal refused") << true;
}

// The records' lock of a program that has ended is taken over: the suite
// moves the file at the name aside, compares it there with the one it
// looked at, and removes it. Either it is not that file (another program
// that found the lock stale too made its own there in that moment) or the
// system refuses its removal: it is put back. As the suite is about to put
// it back, a third program makes a lock at the name, now empty. The
// put-back never replaces the third program's lock: it stands as it was
// made, and the edit says why it was not recorded.
void TstGcuContent::lockPutBackNeverReplacesAFileThatAppeared()
{
    QFETCH(bool, removalRefused);
    const QByteArray model = shown();
    FakeLink link;
    const QString serial = QStringLiteral("SIM0037");
    const QString folder = dataFolder(serial);
    // The second program is the one that found the abandoned lock stale too.
    RaceForAnAbandonedLock race;
    race.set(folder);
    if (QTest::currentTestFailed())
        return;
    // The third program: running, its lock names it.
    QProcess third;
    third.start(QStringLiteral("sleep"), {QStringLiteral("600")});
    QVERIFY(third.waitForStarted(WaitBound::ms(30000)));
    const QByteArray thirdsLock = sleepLockText(third.processId());
    const auto cleanUp = qScopeGuard([&] {
        atLockTaken = nullptr;
        atMovedAside = nullptr;
        asideRemovalRefused = false;
        race.other.end();
        third.kill();
        third.waitForFinished(WaitBound::ms(30000));
        QFile::remove(race.lockPath);
        for (const QString &aside : QDir(folder).entryList({QStringLiteral(".live-edits.lock.gone.*")},
                                                           QDir::Files | QDir::Hidden | QDir::System))
            QFile::remove(folder + QLatin1Char('/') + aside);
    });
    bool swapped = removalRefused;
    if (removalRefused)
        asideRemovalRefused = true;
    else
        race.arm(&swapped);
    bool made = false;
    atMovedAside = [&] {
        made = QProcess::execute(QStringLiteral("sh"),
                                 {QStringLiteral("-c"), QStringLiteral("set -C && printf '%s' \"$1\" > \"$0\""),
                                  race.lockPath, QString::fromUtf8(thirdsLock)})
               == 0;
    };

    GcuContent content(&link, view(&model));
    QSignalSpy trouble(&content, &GcuContent::recordTrouble);
    connectAndAnswer(content, serial, model);
    content.inputParamWritten(3, 1, 81);
    QVERIFY2(swapped, "the abandoned lock was never locked to be taken over");
    QVERIFY2(made, "the third program could not make its lock once the second one's was moved aside");
    QFile lock(race.lockPath);
    QVERIFY(lock.open(QIODevice::ReadOnly));
    QVERIFY2(lock.readAll() == thirdsLock, "the lock the third program made was replaced");
    lock.close();
    QVERIFY2(!asideRemovalRefused, "the stale lock's removal was never tried");
    QCOMPARE(trouble.count(), 1);
    const QString words = removalRefused
                              ? QStringLiteral("its lock file %1 was left by a program (sleep, process %2), which has "
                                               "ended, and cannot be removed: this user may not remove files from its "
                                               "folder")
                                    .arg(race.lockPath)
                                    .arg(race.gone)
                              : QStringLiteral("another program (sleep, process %1) holds its lock file %2")
                                    .arg(third.processId())
                                    .arg(race.lockPath);
    QVERIFY2(trouble.last().at(0).toString().contains(words), qPrintable(trouble.last().at(0).toString()));
    QVERIFY(recordsIn(serial).value(serial).isEmpty());
    content.forget();
}

// Another program remakes the records' lock without end: each time the
// suite has looked at a lock left by a program that has ended, and before
// it removes it, that program puts a new one of the same kind at the name.
// The first live edit does not take the lock again and again for good: it
// gives up within a few tries, says how often the lock changed under it
// (as often as the other program remade it), and the window goes on.
void TstGcuContent::lockRemadeWithoutEndIsGivenUpOn()
{
    const QByteArray model = shown();
    FakeLink link;
    const QString serial = QStringLiteral("SIM0039");
    const QString folder = dataFolder(serial);
    QVERIFY(QDir().mkpath(folder));
    const QString lockPath = recordsLock(serial);
    const qint64 gone = endedProcessId();
    QVERIFY(gone > 0);
    // The other program: for each line it reads, a lock of the ended
    // process written an hour ago beside the name and moved over it; it
    // answers with the number of locks it has made so far.
    LockRemaker other(lockPath, QStringLiteral("'%s\\nsleep\\n%s\\n' \"$1\" \"$2\""),
                      {QString::number(gone), QSysInfo::machineHostName()});
    QVERIFY(other.started());
    // The hook goes before the program it calls stops.
    const auto unhook = qScopeGuard([] { atLockTaken = nullptr; });
    other.remake();
    QVERIFY(other.answered && other.remade == 1);
    atLockTaken = [&](int fd) {
        char name[4096] = {};
        const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
        if (::readlink(link.constData(), name, sizeof name - 1) > 0 && QByteArray(name).endsWith("/live-edits.lock"))
            other.remake();
        return false;
    };

    GcuContent content(&link, view(&model));
    QSignalSpy trouble(&content, &GcuContent::recordTrouble);
    connectAndAnswer(content, serial, model);
    QVERIFY(content.liveTuningAllowed());
    std::unique_ptr<ThreadWork> work;
    {
        // A loop that never ends ends the test program, saying so.
        FreezeWatch watch("the first live edit", 60);
        work = std::make_unique<ThreadWork>();
        content.inputParamWritten(3, 1, 44);
        work->done();
    }
    atLockTaken = nullptr;
    QVERIFY(other.answered);
    QVERIFY2(work->known() && work->cpuMs() <= 1000, qPrintable(QStringLiteral("the edit took ") + work->said()));
    QCOMPARE(trouble.count(), 1);
    // Each lock the other program made after the first came as the suite
    // was about to clear the one before.
    const int changes = other.remade - 1;
    QVERIFY2(changes > 1, qPrintable(QStringLiteral("remade %1 times").arg(changes)));
    const QString words = QStringLiteral("its lock file %1 was made or removed by another program %2 times while the "
                                         "suite took it")
                              .arg(lockPath)
                              .arg(changes);
    QVERIFY2(trouble.last().at(0).toString().contains(words), qPrintable(trouble.last().at(0).toString()));
    QVERIFY2(content.unstoredText().contains(QStringLiteral("cannot be written")), qPrintable(content.unstoredText()));
    QVERIFY(recordsIn(serial).isEmpty());
    content.forget();
}

// A running program holds the records' lock locked (flock), though the
// number written in it is not its own but that of a process that has ended
// (a holder in another process namespace, or one that forked after writing
// it). The lock is that program's: the edit waits for it, names it, and
// never removes or changes its file.
void TstGcuContent::recordLockHeldLockedUnderAnotherNumber()
{
    const QByteArray model = shown();
    FakeLink link;
    const QString serial = QStringLiteral("SIM0041");
    QVERIFY(QDir().mkpath(dataFolder(serial)));
    const QString lockPath = recordsLock(serial);
    HeldLock lock;
    QVERIFY(lock.start(lockPath));
    // The lock it holds names a process that has ended.
    qint64 gone = 0;
    ino_t inode = 0;
    leaveEndedLock(lockPath, EndedLock::WrittenOver, &gone, &inode);
    if (QTest::currentTestFailed())
        return;
    const QByteArray written = sleepLockText(gone);

    GcuContent content(&link, view(&model));
    QSignalSpy trouble(&content, &GcuContent::recordTrouble);
    connectAndAnswer(content, serial, model);
    content.inputParamWritten(3, 1, 81);
    QCOMPARE(trouble.count(), 1);
    const QString words = QStringLiteral("another program holds its lock file %1: a running program holds it locked, "
                                         "though the process it names (%2) has ended or runs another program now")
                              .arg(lockPath)
                              .arg(gone);
    QVERIFY2(trouble.last().at(0).toString().contains(words), qPrintable(trouble.last().at(0).toString()));
    QVERIFY(recordsIn(serial).isEmpty());
    QVERIFY2(inodeOf(lockPath) == inode, "the lock another program holds was removed");
    QFile file(lockPath);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), written);
    file.close();
    content.forget();
}

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList scenario = ScenarioProcess::requested(argc, argv);
    if (!scenario.isEmpty())
        return scenario.value(0) == QLatin1String("write") ? writeScenario(scenario.mid(1)) : 1;
    TstGcuContent test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_gcucontent.moc"
