// The small pieces of the link: accepted versions, the port list with its
// test entries, the length prefix and the event classes.
#include "BytesRead.h"
#include "EndedProcess.h"
#include "FreezeWatch.h"
#include "app/LiveEditLock.h"
#include "comm/CommService.h"
#include "comm/Events.h"
#include "comm/PortEnumerator.h"
#include "WithoutOverride.h"
#include "comm/PortLock.h"
#include "comm/PortOpenFailure.h"
#include "comm/UsbLocation.h"
#include "comm/VersionDictionary.h"

#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QSysInfo>
#include <QtTest>

#include <functional>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

// Another program at work in the moment between the making of a lock file
// and its lock (flock) by this one: armed, it acts once, just before this
// program's next exclusive lock. Everything else locks as ever.
namespace {
std::function<void(int fd)> beforeLocking;
}

extern "C" int flock(int fd, int operation)
{
    using Real = int (*)(int, int);
    static const Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "flock"));
    if (beforeLocking && (operation & LOCK_EX)) {
        const std::function<void(int)> act = beforeLocking;
        beforeLocking = nullptr;
        act(fd);
    }
    return real(fd, operation);
}

class TstLinkUnits : public QObject
{
    Q_OBJECT

private slots:
    void firmwareVersions_data();
    void firmwareVersions();
    void suiteVersion();
    void testPorts_data();
    void testPorts();
    void testPortsUnsetAddsNothing();
    void usbLocationOfATerminal_data();
    void usbLocationOfATerminal();
    void portListKeptUntilDevicesChange();
    void prependLength_data();
    void prependLength();
    void eventsCarryCopies();
    void portLockLargerThanItsBoundIsReadInPart_data();
    void portLockLargerThanItsBoundIsReadInPart();
    void portLockOfAnotherProgramIsLeftToIt_data();
    void portLockOfAnotherProgramIsLeftToIt();
    void portLockNotTakenSaysWhy_data();
    void portLockNotTakenSaysWhy();
    void portLockLostInARaceIsTakenOnceLetGo();
    void portLockReplacedBeforeItsLockIsLeft();
    void lockWordsKeepWhatTheyName_data();
    void lockWordsKeepWhatTheyName();
    void portLockLostInARaceForAStaleOneSaysItWasJustTaken_data();
    void portLockLostInARaceForAStaleOneSaysItWasJustTaken();
};

void TstLinkUnits::firmwareVersions_data()
{
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");
    QTest::addColumn<QString>("name"); // empty: not accepted
    QTest::newRow("1.0.13-1") << 256 << 3329 << "1.0.13-1";
    QTest::newRow("1.0.10") << 256 << 0x1000 << "1.0.10";
    QTest::newRow("1.1.0") << 257 << 0 << "1.1.0";
    QTest::newRow("1.1.3a") << 257 << 769 << "1.1.3a";
    QTest::newRow("0xA00 is not 1.0.10") << 256 << 2560 << "";
    QTest::newRow("swapped") << 1024 << 257 << "";
}

void TstLinkUnits::firmwareVersions()
{
    QFETCH(int, major);
    QFETCH(int, minor);
    QFETCH(QString, name);
    QCOMPARE(FirmwareVersionDictionary::versionMap.size(), 16);
    const QString found = FirmwareVersionDictionary::versionMap.key(FwVersion{major, minor});
    QCOMPARE(found, name);
}

void TstLinkUnits::suiteVersion()
{
    QCOMPARE(VersionDictionary::versions.size(), 18);
    QCOMPARE(VersionDictionary::getLastVersion(), QStringLiteral("1.1.4"));
    QCOMPARE(VersionDictionary::versions.first(), QStringLiteral("1.0.12"));
}

void TstLinkUnits::testPorts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("ports"); // "path vid pid serial", then " at location" where one is given
    QTest::addColumn<int>("errors");
    QTest::newRow("one") << "/dev/pts/7,04d8,eef0,SIM0001" << QStringList{"/dev/pts/7 4d8 eef0 SIM0001"} << 0;
    QTest::newRow("two, spaces, trailing ;")
        << " /dev/pts/7,04D8,EEF0,A1 ; /tmp/gcu,4d8,eeef,B2;"
        << QStringList{"/dev/pts/7 4d8 eef0 A1", "/tmp/gcu 4d8 eeef B2"} << 0;
    QTest::newRow("empty serial") << "/dev/pts/1,04d8,eef0," << QStringList{"/dev/pts/1 4d8 eef0 "} << 0;
    QTest::newRow("missing field") << "/dev/pts/7,04d8,eef0" << QStringList{} << 1;
    QTest::newRow("not hex") << "/dev/pts/7,zz,eef0,S" << QStringList{} << 1;
    QTest::newRow("too large") << "/dev/pts/7,104d8,eef0,S" << QStringList{} << 1;
    QTest::newRow("no path") << ",04d8,eef0,S;/dev/pts/2,04d8,eef0,T" << QStringList{"/dev/pts/2 4d8 eef0 T"} << 1;
    QTest::newRow("where plugged in, beside an entry without")
        << "/dev/pts/7,04d8,eef0,,1-2.3;/dev/pts/8,04d8,eeef,, 3-1 ;/dev/pts/9,04d8,eef0,A1"
        << QStringList{"/dev/pts/7 4d8 eef0  at 1-2.3", "/dev/pts/8 4d8 eeef  at 3-1", "/dev/pts/9 4d8 eef0 A1"} << 0;
    QTest::newRow("location left empty") << "/dev/pts/7,04d8,eef0,A1," << QStringList{"/dev/pts/7 4d8 eef0 A1"} << 0;
    QTest::newRow("a field too many") << "/dev/pts/7,04d8,eef0,A1,1-2,x" << QStringList{} << 1;
}

void TstLinkUnits::testPorts()
{
    QFETCH(QString, text);
    QFETCH(QStringList, ports);
    QFETCH(int, errors);
    QStringList errorTexts;
    const QList<PortEntry> parsed = SystemPortEnumerator::parseTestPorts(text, &errorTexts);
    QStringList got;
    for (const PortEntry &p : parsed) {
        QVERIFY(p.hasIds);
        QCOMPARE(p.portName, p.path);
        got << QStringLiteral("%1 %2 %3 %4").arg(p.path).arg(p.vendorId, 0, 16).arg(p.productId, 0, 16).arg(p.serialNumber);
        if (!p.location.isEmpty())
            got.last() += QStringLiteral(" at ") + p.location;
    }
    QCOMPARE(got, ports);
    QCOMPARE(errorTexts.size(), errors);
}

// Where a terminal is plugged in, read from a device tree laid out as the
// system lays it out: the terminal's device link leads into the folder of
// its USB interface, below the folders of the hubs and ports it hangs on.
void TstLinkUnits::usbLocationOfATerminal_data()
{
    QTest::addColumn<QString>("portName");
    QTest::addColumn<QString>("device"); // where class/tty/<portName>/device leads, below devices/; empty: no link
    QTest::addColumn<QString>("location");
    const QString hub = QStringLiteral("pci0000:00/0000:00:14.0/usb1/");
    QTest::newRow("ACM unit on a root port") << "ttyACM0" << hub + "1-2/1-2:1.0" << "1-2";
    QTest::newRow("ACM unit behind a hub") << "ttyACM1" << hub + "1-2/1-2.3/1-2.3:1.0" << "1-2.3";
    QTest::newRow("behind two hubs, bus 3") << "ttyACM2" << "pci0000:00/0000:00:1d.0/usb3/3-1/3-1.4/3-1.4.2/3-1.4.2:1.2"
                                           << "3-1.4.2";
    QTest::newRow("USB-serial converter") << "ttyUSB0" << hub + "1-4/1-4:1.0/ttyUSB0" << "1-4";
    QTest::newRow("no USB device") << "ttyS0" << "platform/serial8250" << "";
    QTest::newRow("root hub only") << "ttyX0" << hub.chopped(1) << "";
    QTest::newRow("no such terminal") << "ttyACM9" << "" << "";
}

void TstLinkUnits::usbLocationOfATerminal()
{
    QFETCH(QString, portName);
    QFETCH(QString, device);
    QFETCH(QString, location);
    QTemporaryDir sys;
    QVERIFY(sys.isValid());
    if (!device.isEmpty()) {
        QDir root(sys.path());
        QVERIFY(root.mkpath(QStringLiteral("devices/") + device));
        QVERIFY(root.mkpath(QStringLiteral("class/tty/") + portName));
        QVERIFY(QFile::link(sys.filePath(QStringLiteral("devices/") + device),
                            sys.filePath(QStringLiteral("class/tty/%1/device").arg(portName))));
    }
    QCOMPARE(usbLocation(portName, sys.path()), location);
}

void TstLinkUnits::testPortsUnsetAddsNothing()
{
    qunsetenv(SystemPortEnumerator::TestPortsVariable);
    const int plain = SystemPortEnumerator().availablePorts().size();
    qputenv(SystemPortEnumerator::TestPortsVariable, "/dev/pts/99,04d8,eef0,X");
    const QList<PortEntry> with = SystemPortEnumerator().availablePorts();
    qunsetenv(SystemPortEnumerator::TestPortsVariable);
    QCOMPARE(with.size(), plain + 1);
    QCOMPARE(with.last().path, QStringLiteral("/dev/pts/99"));
}

namespace {

// Sets a folder's times as if it had last changed a minute ago.
bool stillForAMinute(const QString &folder)
{
    struct timeval times[2] = {};
    times[0].tv_sec = times[1].tv_sec = QDateTime::currentSecsSinceEpoch() - 60;
    return ::utimes(QFile::encodeName(folder).constData(), times) == 0;
}

} // namespace

// The system's list is taken again whenever a device may have come, gone or
// been swapped (its node in the device folder, or the links naming it), and
// kept only once the folders have been still a while; the test entries are
// always read afresh.
void TstLinkUnits::portListKeptUntilDevicesChange()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString dev = root.filePath(QStringLiteral("dev"));
    const QString byId = dev + QStringLiteral("/serial/by-id");
    QVERIFY(QDir().mkpath(byId));
    int listings = 0;
    QList<PortEntry> system;
    const SystemPortEnumerator ports({dev, dev + QStringLiteral("/serial"), byId}, [&] {
        ++listings;
        return system;
    });
    const auto gcu = [](const QString &serial) {
        PortEntry e;
        e.path = e.portName = QStringLiteral("/dev/ttyACM0");
        e.hasIds = true;
        e.vendorId = GcuUsb::VendorId;
        e.productId = GcuUsb::ProductIdApplication;
        e.serialNumber = serial;
        return QList<PortEntry>{e};
    };
    const auto serials = [&ports] {
        QStringList s;
        for (const PortEntry &p : ports.availablePorts())
            s << p.serialNumber;
        return s;
    };
    const auto settle = [&] {
        for (const QString &folder : {byId, dev + QStringLiteral("/serial"), dev})
            if (QDir(folder).exists() && !stillForAMinute(folder))
                return false;
        return true;
    };
    qunsetenv(SystemPortEnumerator::TestPortsVariable);

    // Folders that changed a moment ago: listed at every call.
    QCOMPARE(serials(), QStringList());
    QCOMPARE(serials(), QStringList());
    QCOMPARE(listings, 2);
    QVERIFY(settle());
    QCOMPARE(serials(), QStringList());
    QCOMPARE(serials(), QStringList());
    QCOMPARE(listings, 3);

    // Plugged in: its node comes.
    system = gcu(QStringLiteral("A1"));
    QFile node(dev + QStringLiteral("/ttyACM0"));
    QVERIFY(node.open(QIODevice::WriteOnly));
    node.close();
    QCOMPARE(serials(), QStringList{QStringLiteral("A1")});
    QVERIFY(settle());
    QCOMPARE(serials(), QStringList{QStringLiteral("A1")});
    const int kept = listings;
    QCOMPARE(serials(), QStringList{QStringLiteral("A1")});
    QCOMPARE(listings, kept);

    // Swapped for another GCU on the same node: the node goes and comes.
    system = gcu(QStringLiteral("B2"));
    QVERIFY(node.remove());
    QVERIFY(node.open(QIODevice::WriteOnly));
    node.close();
    QCOMPARE(serials(), QStringList{QStringLiteral("B2")});

    // The device manager names a device only after its node came.
    QVERIFY(settle());
    QCOMPARE(serials(), QStringList{QStringLiteral("B2")});
    system = gcu(QStringLiteral("C3"));
    QVERIFY(QFile::link(node.fileName(), byId + QStringLiteral("/usb-GCU_C3-if00")));
    QCOMPARE(serials(), QStringList{QStringLiteral("C3")});

    // The last serial device gone takes its folder of links with it.
    QVERIFY(settle());
    QCOMPARE(serials(), QStringList{QStringLiteral("C3")});
    system.clear();
    QVERIFY(QDir(dev + QStringLiteral("/serial")).removeRecursively());
    QCOMPARE(serials(), QStringList());

    // Test entries are read at every call, also from a kept list.
    QVERIFY(settle());
    QCOMPARE(serials(), QStringList());
    qputenv(SystemPortEnumerator::TestPortsVariable, "/dev/pts/9,04d8,eef0,SIM9");
    QCOMPARE(serials(), QStringList{QStringLiteral("SIM9")});
    qunsetenv(SystemPortEnumerator::TestPortsVariable);
    QCOMPARE(serials(), QStringList());

    // A list taken ahead is the one the next call finds.
    QVERIFY(settle());
    const SystemPortEnumerator ahead({dev, dev + QStringLiteral("/serial"), byId}, [&] {
        ++listings;
        return system;
    });
    const int unasked = listings;
    ahead.listAhead();
    QCOMPARE(listings, unasked + 1);
    QCOMPARE(ahead.availablePorts().size(), 0);
    QCOMPARE(listings, unasked + 1);

    // Without the device folder nothing is kept.
    const int before = listings;
    const SystemPortEnumerator nowhere({root.filePath(QStringLiteral("none"))}, [&] {
        ++listings;
        return system;
    });
    nowhere.availablePorts();
    nowhere.availablePorts();
    QCOMPARE(listings, before + 2);
}

void TstLinkUnits::prependLength_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("header");
    QTest::newRow("empty") << QByteArray() << QByteArray::fromHex("00000000");
    QTest::newRow("two") << QByteArray::fromHex("0801") << QByteArray::fromHex("02000000");
    QTest::newRow("300") << QByteArray(300, 'x') << QByteArray::fromHex("2c010000");
    QTest::newRow("70000") << QByteArray(70000, 'y') << QByteArray::fromHex("70110100");
}

void TstLinkUnits::prependLength()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, header);
    std::string s = bytes.toStdString();
    CommService::prependLength(&s);
    QCOMPARE(QByteArray::fromStdString(s), header + bytes);
}

void TstLinkUnits::eventsCarryCopies()
{
    MapTunerSetMapValueReq q;
    q.set_mapid(6);
    q.set_value(-5);
    EventMapModifyRequest e(q);
    q.set_value(99); // the event keeps what it was given
    QCOMPARE(int(e.type()), 1005);
    QCOMPARE(e.payload.value(), -5);
    QCOMPARE(int(EventMapModifyResponse(MapTunerSetMapValueResp()).type()), 1006);
    QCOMPARE(int(EventMapTunerLastGetValueReq({1, 2}).type()), 1009);
    QCOMPARE(EventMapTunerLastGetValueReq({1, 2}).tunerIds, QVector<uint>({1, 2}));
    QCOMPARE(int(EventMapTunerLastGetValueResp(MapTunerGetLastGetValueResp()).type()), 1010);
    QCOMPARE(int(EventIoTunerSetInputParamReq(IoTunerSetInputParamReq()).type()), 1011);
    QCOMPARE(int(EventGcuReadConfigResp(ReadConfigurationResp()).type()), 1015);
    QCOMPARE(int(EventFaultCountResp(FaultGetFaultCountResp()).type()), 1027);
    QCOMPARE(int(EventFaultGetFaultsResp(FaultGetFaultsResp()).type()), 1029);
    QCOMPARE(int(EventCalibrationStatusResp(DriverCalibrationStatusResp()).type()), 1036);
}

void TstLinkUnits::portLockLargerThanItsBoundIsReadInPart_data()
{
    // What the lock file begins with; the rest of it is zero bytes.
    QTest::addColumn<QString>("head");
    QTest::newRow("nothing but zero bytes") << QString();
    QTest::newRow("an ended program's number, its second line never ending") << QStringLiteral("ended");
}

// Every user can write the lock folder: a port's lock file may be far
// larger than any lock (a sparse file takes no room on the disk). Who holds
// the port is judged by the lock's first bytes, and nobody alive does; the
// file is never read whole.
void TstLinkUnits::portLockLargerThanItsBoundIsReadInPart()
{
    QFETCH(QString, head);
    // The lock file's opener must never block: a freeze fails with words.
    FreezeWatchEachTest watch;
    watch.start();
    QVERIFY(bytesReadSoFar() >= 0);
    const QString device = QStringLiteral("/dev/ttySUITELARGE%1").arg(QCoreApplication::applicationPid());
    const QString lockFile = PortLock::filePath(device);
    QVERIFY(!lockFile.isEmpty());
    QVERIFY(!QFileInfo::exists(lockFile));
    constexpr qint64 Huge = qint64(256) << 20;
    constexpr qint64 ReadAtMost = qint64(16) << 20;
    {
        QFile lock(lockFile);
        QVERIFY(lock.open(QIODevice::WriteOnly | QIODevice::NewOnly));
        if (head == QLatin1String("ended")) {
            const qint64 gone = endedProcessId();
            QVERIFY(gone > 0);
            QVERIFY(lock.write(QByteArray::number(gone).rightJustified(10, ' ') + "\nsleep") > 0);
        }
        QVERIFY(lock.resize(Huge));
        QVERIFY(lock.flush());
        QVERIFY(lock.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    }
    const auto cleanUp = qScopeGuard([&lockFile] { QFile::remove(lockFile); });
    const qint64 before = bytesReadSoFar();
    const PortLock::Holder holder = PortLock::holder(device);
    const qint64 read = bytesReadSoFar() - before;
    QVERIFY2(read < ReadAtMost, qPrintable(QStringLiteral("%1 bytes read").arg(read)));
    QCOMPARE(holder.pid, qint64(0));
    QCOMPARE(holder.file, lockFile);
    QVERIFY(holder.notALock.isEmpty());
    QCOMPARE(QFileInfo(lockFile).size(), Huge);
}

namespace {

// The lock file's bytes and which file it is: what another program's lock
// must keep whatever the suite does.
struct LockSeen {
    QByteArray bytes;
    ino_t inode = 0;
    bool operator==(const LockSeen &o) const { return bytes == o.bytes && inode == o.inode; }
};

LockSeen lockSeen(const QString &path)
{
    LockSeen seen;
    struct stat st {};
    QFile file(path);
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !file.open(QIODevice::ReadOnly))
        return seen;
    seen.bytes = file.readAll();
    seen.inode = st.st_ino;
    return seen;
}

// Some process holds the file at `path` locked (flock).
bool lockedByAnyone(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    const bool taken = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    if (fd >= 0)
        ::close(fd);
    return taken;
}

} // namespace

void TstLinkUnits::portLockOfAnotherProgramIsLeftToIt_data()
{
    // How the lock is written: "serial library" (number, program, host, each
    // on a line) or "serial terminal" (the number right-aligned in ten digits).
    QTest::addColumn<QString>("format");
    // The process the lock names: "ended", a process that runs "another
    // program" than the one named, or the "holder" itself.
    QTest::addColumn<QString>("named");
    // The holder keeps the file locked (flock) from its own process.
    QTest::addColumn<bool>("locked");
    QTest::addColumn<QString>("words");
    const QString lockedWords = QStringLiteral("another program holds this GCU's port: its lock file %1 is held locked "
                                               "by a running program, %2: close that program, then connect again");
    QTest::newRow("locked, a serial library lock naming an ended process")
        << QStringLiteral("serial library") << QStringLiteral("ended") << true
        << lockedWords.arg(QStringLiteral("LOCKFILE"), QStringLiteral("though the process it names (PID) has ended"));
    QTest::newRow("locked, a serial terminal lock naming an ended process")
        << QStringLiteral("serial terminal") << QStringLiteral("ended") << true
        << lockedWords.arg(QStringLiteral("LOCKFILE"), QStringLiteral("though the process it names (PID) has ended"));
    QTest::newRow("locked, naming a process that runs another program")
        << QStringLiteral("serial library") << QStringLiteral("another program") << true
        << lockedWords.arg(QStringLiteral("LOCKFILE"),
                           QStringLiteral("though the process it names (PID) runs another program now"));
    // Not locked, made by its running holder after the window looked and
    // found the port free: found as the lock is made, and never made over.
    QTest::newRow("made after the look, naming its running holder")
        << QStringLiteral("serial terminal") << QStringLiteral("holder") << false
        << QStringLiteral("another program (sleep, process PID) holds this GCU's port: close it there");
}

// Another program holds the GCU port's lock: a holder that keeps the lock
// file locked (flock) from its own process, though the lock names another
// process (one in another process namespace, one that forked and whose
// parent wrote it), or a holder whose running process the lock names. The
// suite takes the lock for nobody's: it leaves the file as it is (the same
// file, the same bytes), says who holds the port, and opens nothing.
void TstLinkUnits::portLockOfAnotherProgramIsLeftToIt()
{
    QFETCH(QString, format);
    QFETCH(QString, named);
    QFETCH(bool, locked);
    QFETCH(QString, words);
    FreezeWatchEachTest watch;
    watch.start();
    const QString device = QStringLiteral("/dev/ttySUITEHELD%1").arg(QCoreApplication::applicationPid());
    const QString lockFile = PortLock::filePath(device);
    QVERIFY(!lockFile.isEmpty());
    QVERIFY(!QFileInfo::exists(lockFile));
    const QString sleeper = QStandardPaths::findExecutable(QStringLiteral("sleep"));
    QVERIFY(!sleeper.isEmpty());
    QProcess holder;
    const auto cleanUp = qScopeGuard([&] {
        holder.kill();
        holder.waitForFinished(WaitBound::ms(30000));
        QFile::remove(lockFile);
    });
    if (locked) {
        // The lock file opened by the holder's shell, locked by a "flock"
        // that has ended since, and kept open (and locked) by the program
        // the shell becomes.
        holder.start(QStringLiteral("sh"), {QStringLiteral("-c"),
                                            QStringLiteral("exec 9<>\"$0\" && flock -x 9 && exec \"$1\" 600"),
                                            lockFile, sleeper});
        QVERIFY(holder.waitForStarted(WaitBound::ms(30000)));
        QVERIFY2(WaitBound::until([&] { return lockedByAnyone(lockFile); }, 30000), "the holder never locked its lock");
    } else {
        holder.start(sleeper, {QStringLiteral("600")});
        QVERIFY(holder.waitForStarted(WaitBound::ms(30000)));
        // The window's look, before the holder made its lock.
        QCOMPARE(PortOpenFailure::heldByLock(device), QString());
    }
    QProcess other;
    qint64 pid = holder.processId();
    QString program = QStringLiteral("sleep");
    if (named == QLatin1String("ended")) {
        pid = endedProcessId();
    } else if (named == QLatin1String("another program")) {
        other.start(sleeper, {QStringLiteral("600")});
        QVERIFY(other.waitForStarted(WaitBound::ms(30000)));
        pid = other.processId();
        program = QStringLiteral("minicom");
    }
    const auto endOther = qScopeGuard([&] {
        other.kill();
        other.waitForFinished(WaitBound::ms(30000));
    });
    QVERIFY(pid > 0);
    const QByteArray text = format == QLatin1String("serial library")
                                ? QByteArray::number(pid) + '\n' + program.toUtf8() + '\n'
                                      + QSysInfo::machineHostName().toUtf8() + '\n'
                                : QByteArray::number(pid).rightJustified(10, ' ') + '\n';
    {
        QFile lock(lockFile);
        QVERIFY(lock.open(QIODevice::WriteOnly | (locked ? QIODevice::Truncate : QIODevice::NewOnly)));
        QCOMPARE(lock.write(text), qint64(text.size()));
    }
    const LockSeen before = lockSeen(lockFile);
    QCOMPARE(before.bytes, text);
    words.replace(QStringLiteral("LOCKFILE"), lockFile).replace(QStringLiteral("PID"), QString::number(pid));

    PortLock::Holder refused;
    std::unique_ptr<PortLock::Lock> taken = PortLock::take(device, &refused);
    QVERIFY2(!taken, "the suite took the port's lock another program holds");
    QVERIFY2(lockSeen(lockFile) == before, "another program's lock was removed or changed");
    QCOMPARE(PortOpenFailure::ofLock(refused).reason, words);
    // A window's look before it opens the port says the same.
    QCOMPARE(PortOpenFailure::heldByLock(device), words);
    if (locked)
        QVERIFY2(lockedByAnyone(lockFile), "the holder's lock was let go");
}

void TstLinkUnits::portLockNotTakenSaysWhy_data()
{
    QTest::addColumn<QString>("found");
    QTest::addColumn<QString>("words");
    QTest::newRow("made a moment ago, still empty")
        << QStringLiteral("empty")
        << QStringLiteral("another program is just taking this GCU's port (its lock file LOCKFILE was made a moment "
                          "ago and is still being written): try again in a moment");
    QTest::newRow("another user's, left by an ended program, its removal refused")
        << QStringLiteral("another user's")
        << QStringLiteral("this GCU's port cannot be locked: its lock file LOCKFILE was left by a program that has "
                          "ended, and the system refused its removal: this user may not remove files from LOCKFOLDER");
}

// The port's lock cannot be taken though nobody named holds it: a lock
// another program made a moment ago and is still writing (the window lost
// a race for the port: trying again in a moment helps, deleting that file
// would not), or a lock of an ended program left by another user in the
// lock folder, which every user may write but where each may remove only
// their own files (it was read, only its removal was refused). Each is said
// as what it is, and the file is left as it stands.
void TstLinkUnits::portLockNotTakenSaysWhy()
{
    QFETCH(QString, found);
    QFETCH(QString, words);
    const QString device = QStringLiteral("/dev/ttySUITEWHY%1").arg(QCoreApplication::applicationPid());
    const QString lockFile = PortLock::filePath(device);
    QVERIFY(!lockFile.isEmpty());
    QVERIFY(!QFileInfo::exists(lockFile));
    const QString folder = lockFile.left(lockFile.lastIndexOf(QLatin1Char('/')));
    const QByteArray folderName = QFile::encodeName(QFileInfo(folder).canonicalFilePath());
    struct stat folderWas {};
    QVERIFY(::stat(folderName.constData(), &folderWas) == 0);
    const auto cleanUp = qScopeGuard([&] {
        ::chown(folderName.constData(), folderWas.st_uid, folderWas.st_gid);
        QFile::remove(lockFile);
    });
    {
        QFile lock(lockFile);
        QVERIFY(lock.open(QIODevice::WriteOnly | QIODevice::NewOnly));
        if (found == QLatin1String("another user's")) {
            const qint64 gone = endedProcessId();
            QVERIFY(gone > 0);
            QVERIFY(lock.write(sleepLockText(gone)) > 0);
        }
    }
    const LockSeen before = lockSeen(lockFile);
    words.replace(QStringLiteral("LOCKFILE"), lockFile).replace(QStringLiteral("LOCKFOLDER"), folder);
    PortLock::Holder refused;
    std::unique_ptr<PortLock::Lock> taken;
    if (found == QLatin1String("another user's")) {
        // The lock folder is sticky: a file there is removed only by its
        // owner or the folder's, here neither of them.
        QVERIFY(folderWas.st_mode & S_ISVTX);
        constexpr uid_t Nobody = 65534;
        QVERIFY(::chown(QFile::encodeName(lockFile).constData(), Nobody, Nobody) == 0);
        QVERIFY(::chown(folderName.constData(), Nobody, folderWas.st_gid) == 0);
        WithoutOverride asAUser;
        QVERIFY(asAUser.lowered());
        taken = PortLock::take(device, &refused);
    } else {
        QCOMPARE(PortOpenFailure::heldByLock(device), words);
        taken = PortLock::take(device, &refused);
    }
    QVERIFY2(!taken, "the suite took the port's lock");
    QCOMPARE(PortOpenFailure::ofLock(refused).reason, words);
    QVERIFY2(lockSeen(lockFile) == before, "the lock file was removed or changed");
}

namespace {

// The lock path of a device of this test's own, nothing there yet, and
// another program that acts on it while the suite takes it; every trace of
// both gone with the fixture. A lock file's opener must never block: a
// freeze fails with words.
struct PortLockRace {
    FreezeWatchEachTest watch;
    QString device;
    QString lockFile;
    QProcess other;

    explicit PortLockRace(const char *name)
        : device(QStringLiteral("/dev/ttySUITE%1%2")
                     .arg(QLatin1String(name), QString::number(QCoreApplication::applicationPid())))
        , lockFile(PortLock::filePath(device))
    {
        watch.start();
    }
    bool ready() const { return !lockFile.isEmpty() && !QFileInfo::exists(lockFile); }
    ~PortLockRace()
    {
        beforeLocking = nullptr;
        other.kill();
        other.waitForFinished(WaitBound::ms(30000));
        QFile::remove(lockFile);
    }
};

} // namespace

// The suite makes the port's lock, and in that moment, before the suite
// locks it, another program locks the new file (it took it for a lock left
// behind) and holds it: the suite has lost the race, and the port is that
// program's. It lets the lock go without writing it, and the file is left
// empty. Connect is then refused for a moment as another program taking
// the port, and then the empty lock, which no program holds, is cleared and
// taken: the user is never sent to delete it.
void TstLinkUnits::portLockLostInARaceIsTakenOnceLetGo()
{
    PortLockRace race("RACE");
    QVERIFY(race.ready());
    bool otherLocked = false;
    beforeLocking = [&](int) {
        race.other.start(QStringLiteral("sh"), {QStringLiteral("-c"),
                                                QStringLiteral("exec 9<>\"$0\" && flock -x 9 && exec sleep 600"),
                                                race.lockFile});
        // Started once its shell has become "sleep": the lock is then that
        // program's alone, the "flock" that locked it for the shell ended.
        otherLocked = race.other.waitForStarted(WaitBound::ms(30000)) && WaitBound::until([&] {
            return lockedByAnyone(race.lockFile) && runsProgram(race.other.processId(), QStringLiteral("sleep"));
        }, 30000);
    };
    const QString beingTaken = QStringLiteral("another program is just taking this GCU's port (its lock file %1 was "
                                              "made a moment ago and is still being written): try again in a moment")
                                   .arg(race.lockFile);
    // Held locked by that program: the same, said as it is once the moment
    // a maker writes its lock in has passed on a busy machine.
    const QString heldLocked = QStringLiteral("another program holds this GCU's port: its lock file %1 is held locked "
                                              "by a running program, which names no process: close that program, "
                                              "then connect again")
                                   .arg(race.lockFile);
    PortLock::Holder refused;
    std::unique_ptr<PortLock::Lock> taken = PortLock::take(race.device, &refused);
    QVERIFY2(otherLocked, "the other program never locked the suite's new lock file");
    QVERIFY2(!taken, "the suite took the lock another program holds locked");
    const QString lost = PortOpenFailure::ofLock(refused).reason;
    QVERIFY2(lost == beingTaken || lost == heldLocked, qPrintable(lost));
    QVERIFY(QFileInfo::exists(race.lockFile));
    QCOMPARE(QFileInfo(race.lockFile).size(), qint64(0));

    // That program ends, its lock never written.
    race.other.kill();
    QVERIFY(race.other.waitForFinished(WaitBound::ms(30000)));
    QVERIFY(!lockedByAnyone(race.lockFile));
    QString said;
    const bool over = WaitBound::until([&] {
        taken = PortLock::take(race.device, &refused);
        said = taken ? QString() : PortOpenFailure::ofLock(refused).reason;
        return taken || said != beingTaken;
    }, 30000);
    QVERIFY2(over && taken, qPrintable(QStringLiteral("Connect is refused: ") + said));
    QFile lock(race.lockFile);
    QVERIFY(lock.open(QIODevice::ReadOnly));
    QCOMPARE(lock.readLine(), QByteArray::number(QCoreApplication::applicationPid()) + '\n');
    lock.close();
    taken.reset();
    QVERIFY(!QFileInfo::exists(race.lockFile));
}

// The suite makes the port's lock and is held up before it locks it, long
// enough for another program to find it empty, clear it and make its own
// there (a serial terminal's, naming itself). The suite's lock, once taken,
// is on a file no name holds any more: the port is the other program's, and
// the suite says so and leaves its lock as it stands.
void TstLinkUnits::portLockReplacedBeforeItsLockIsLeft()
{
    PortLockRace race("REPLACED");
    QVERIFY(race.ready());
    race.other.start(QStandardPaths::findExecutable(QStringLiteral("sleep")), {QStringLiteral("600")});
    QVERIFY(race.other.waitForStarted(WaitBound::ms(30000)));
    const QByteArray theirs = QByteArray::number(race.other.processId()).rightJustified(10, ' ') + '\n';
    bool replaced = false;
    beforeLocking = [&](int) {
        QFile made(race.lockFile);
        replaced = ::unlink(QFile::encodeName(race.lockFile).constData()) == 0
                   && made.open(QIODevice::WriteOnly | QIODevice::NewOnly) && made.write(theirs) == theirs.size();
    };
    PortLock::Holder refused;
    std::unique_ptr<PortLock::Lock> taken = PortLock::take(race.device, &refused);
    QVERIFY2(replaced, "the other program could not put its lock in the place of the suite's");
    QVERIFY2(!taken, "the suite took the port though another program's lock stands at its lock's name");
    QCOMPARE(PortOpenFailure::ofLock(refused).reason,
             QStringLiteral("another program (sleep, process %1) holds this GCU's port: close it there")
                 .arg(race.other.processId()));
    QFile lock(race.lockFile);
    QVERIFY(lock.open(QIODevice::ReadOnly));
    QCOMPARE(lock.readAll(), theirs);
}

void TstLinkUnits::lockWordsKeepWhatTheyName_data()
{
    // "port" or "records"; the records' lock stands in a folder whose name
    // holds "%1".
    QTest::addColumn<QString>("lock");
    // The lock names the program that holds it locked, or a process that
    // has ended.
    QTest::addColumn<bool>("namesItsHolder");
    QTest::addColumn<QString>("words");
    // The holder's program file, as the system and its lock name it, and the
    // host its lock names (empty: this machine).
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("host");
    const QString percent = QStringLiteral("sl%1eep");
    QTest::newRow("port's lock, its holder's program file named with %1")
        << QStringLiteral("port") << true
        << QStringLiteral("another program (sl%1eep, process PID) holds this GCU's port: close it there") << percent
        << QString();
    QTest::newRow("records' lock, its holder's program file named with %1")
        << QStringLiteral("records") << true
        << QStringLiteral("another program (sl%1eep, process PID) holds its lock file LOCKFILE") << percent
        << QString();
    QTest::newRow("records' lock held locked under the number of an ended process")
        << QStringLiteral("records") << false
        << QStringLiteral("another program holds its lock file LOCKFILE: a running program holds it locked, though the "
                          "process it names (PID) has ended or runs another program now")
        << percent << QString();
    // A right-to-left override would show the rest of the words reversed,
    // and a look-alike letter another program's name: both are escaped.
    QTest::newRow("port's lock, its holder's program file named with a right-to-left override")
        << QStringLiteral("port") << true
        << QStringLiteral("another program (sl\\u202Eeep, process PID) holds this GCU's port: close it there")
        << QStringLiteral("sl\u202Eeep") << QString();
    QTest::newRow("port's lock, its holder's program file named with a Cyrillic look-alike")
        << QStringLiteral("port") << true
        << QStringLiteral("another program (sl\\u0435ep, process PID) holds this GCU's port: close it there")
        << QStringLiteral("sl\u0435ep") << QString();
    QTest::newRow("records' lock naming its holder's program with a right-to-left override")
        << QStringLiteral("records") << true
        << QStringLiteral("another program (sl\\u202Eeep, process PID) holds its lock file LOCKFILE")
        << QStringLiteral("sl\u202Eeep") << QString();
    QTest::newRow("records' lock naming another host with a right-to-left override")
        << QStringLiteral("records") << true
        << QStringLiteral("another program (sleep, process PID on ho\\u202Est) holds its lock file LOCKFILE")
        << QStringLiteral("sleep") << QStringLiteral("ho\u202Est");
}

// What a lock's words name comes from outside: the holder's program file
// (any name its user gave it), the folder of the records' lock. A "%1" in
// one of them is said as it stands, and the words around it stay whole.
void TstLinkUnits::lockWordsKeepWhatTheyName()
{
    QFETCH(QString, lock);
    QFETCH(bool, namesItsHolder);
    QFETCH(QString, words);
    QFETCH(QString, program);
    QFETCH(QString, host);
    FreezeWatchEachTest watch;
    watch.start();
    QTemporaryDir place(QDir::tempPath() + QStringLiteral("/lock words %1-XXXXXX"));
    QVERIFY(place.isValid());
    const QString device = QStringLiteral("/dev/ttySUITEWORDS%1").arg(QCoreApplication::applicationPid());
    const QString lockFile = lock == QLatin1String("port") ? PortLock::filePath(device)
                                                           : place.filePath(QStringLiteral("live-edits.lock"));
    QVERIFY(!lockFile.isEmpty());
    QVERIFY(!QFileInfo::exists(lockFile));
    // The holder, a copy of "sleep" under that name, keeps the lock file
    // locked (flock) as the serial library does.
    const QString programFile = place.filePath(program);
    QVERIFY(QFile::copy(QStandardPaths::findExecutable(QStringLiteral("sleep")), programFile));
    QVERIFY(QFile::setPermissions(programFile, QFile::permissions(programFile) | QFileDevice::ExeOwner));
    QProcess holder;
    const auto cleanUp = qScopeGuard([&] {
        holder.kill();
        holder.waitForFinished(WaitBound::ms(30000));
        QFile::remove(lockFile);
    });
    holder.start(QStringLiteral("sh"), {QStringLiteral("-c"),
                                        QStringLiteral("exec 9<>\"$0\" && flock -x 9 && exec \"$1\" 600"), lockFile,
                                        programFile});
    QVERIFY(holder.waitForStarted(WaitBound::ms(30000)));
    QTRY_VERIFY_WITH_TIMEOUT(runsProgram(holder.processId(), program), 30000);
    QVERIFY(lockedByAnyone(lockFile));
    const qint64 named = namesItsHolder ? holder.processId() : endedProcessId();
    QVERIFY(named > 0);
    {
        QFile written(lockFile);
        QVERIFY(written.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QVERIFY(written.write(QByteArray::number(named) + '\n' + program.toUtf8() + '\n'
                              + (host.isEmpty() ? QSysInfo::machineHostName() : host).toUtf8() + '\n')
                > 0);
    }
    words.replace(QStringLiteral("LOCKFILE"), lockFile).replace(QStringLiteral("PID"), QString::number(named));
    QString said;
    if (lock == QLatin1String("port")) {
        PortLock::Holder refused;
        QVERIFY2(!PortLock::take(device, &refused), "the suite took the port's lock another program holds");
        said = PortOpenFailure::ofLock(refused).reason;
    } else {
        LiveEditLock records;
        QVERIFY2(!records.take(lockFile, &said), "the suite took the records' lock another program holds");
    }
    QVERIFY2(said.startsWith(words), qPrintable(said));
}

void TstLinkUnits::portLockLostInARaceForAStaleOneSaysItWasJustTaken_data()
{
    // "port" (taken), "port look" (the look of a window before it opens the
    // port, which says the same) or "records".
    QTest::addColumn<QString>("lock");
    // How the stale lock was left: "empty" (made, never written, by a
    // program that ended an hour ago) or "ended" (a lock naming a process
    // that has ended).
    QTest::addColumn<QString>("left");
    QTest::addColumn<QString>("words");
    const QString port = QStringLiteral("another program (sleep, process PID) has just taken this GCU's port (it cleared "
                                        "the lock file LOCKFILE, which no program held any more, and made its own there "
                                        "a moment ago): try again in a moment");
    const QString records = QStringLiteral("another program (sleep, process PID) has just taken its lock file LOCKFILE "
                                           "(it cleared the one no program held any more and made its own there a "
                                           "moment ago): try again in a moment");
    QTest::newRow("port's lock, empty, left an hour ago") << QStringLiteral("port") << QStringLiteral("empty") << port;
    QTest::newRow("port's lock, a serial terminal's of an ended process")
        << QStringLiteral("port") << QStringLiteral("ended") << port;
    QTest::newRow("port's lock looked at, empty, left an hour ago")
        << QStringLiteral("port look") << QStringLiteral("empty") << port;
    QTest::newRow("port's lock looked at, a serial terminal's of an ended process")
        << QStringLiteral("port look") << QStringLiteral("ended") << port;
    QTest::newRow("records' lock, empty, left an hour ago")
        << QStringLiteral("records") << QStringLiteral("empty") << records;
    QTest::newRow("records' lock of an ended process") << QStringLiteral("records") << QStringLiteral("ended")
                                                       << records;
}

// A lock that no program holds any more (the port's, the records'), which
// the suite and another program both find and set out to clear. The other
// program gets there first: it holds the stale file locked (flock) as it
// clears it, and makes its own lock in its place. The suite, finding the
// stale lock held, has lost that race and says so: that program has just
// taken it, try again in a moment. It never says that a running program
// holds a lock that names nobody, or names an ended process: that was the
// file the winner cleared. The winner's lock is left as it stands.
void TstLinkUnits::portLockLostInARaceForAStaleOneSaysItWasJustTaken()
{
    QFETCH(QString, lock);
    QFETCH(QString, left);
    QFETCH(QString, words);
    const bool port = lock.startsWith(QLatin1String("port"));
    PortLockRace race("CLEARED");
    QTemporaryDir place;
    QVERIFY(place.isValid());
    const QString lockFile = port ? race.lockFile : place.filePath(QStringLiteral("live-edits.lock"));
    QVERIFY(port ? race.ready() : !QFileInfo::exists(lockFile));
    const auto cleanUp = qScopeGuard([&] {
        race.other.kill();
        race.other.waitForFinished(WaitBound::ms(30000));
        QFile::remove(lockFile);
    });
    {
        QFile stale(lockFile);
        QVERIFY(stale.open(QIODevice::WriteOnly | QIODevice::NewOnly));
        if (left == QLatin1String("ended")) {
            const qint64 gone = endedProcessId();
            QVERIFY(gone > 0);
            QVERIFY(stale.write(port ? QByteArray::number(gone).rightJustified(10, ' ') + '\n' : sleepLockText(gone))
                    > 0);
            QVERIFY(stale.flush());
        }
        QVERIFY(stale.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    }
    // The other program, just as the suite is about to lock the stale file
    // it found: it locks that file first, removes it, makes its own lock
    // there (naming itself, as each kind of lock is written), and holds both.
    const auto theirs = [&] {
        const qint64 pid = race.other.processId();
        return port ? QByteArray::number(pid).rightJustified(10, ' ') + '\n' : sleepLockText(pid);
    };
    bool won = false;
    beforeLocking = [&](int) {
        race.other.start(QStringLiteral("sh"),
                         {QStringLiteral("-c"),
                          QStringLiteral("exec 9<>\"$0\" && flock -x 9 && rm -f \"$0\" && exec 8>\"$0\" && "
                                         "flock -x 8 && if [ \"$2\" = port ]; then printf '%10d\\n' $$; else "
                                         "printf '%d\\nsleep\\n%s\\n' $$ \"$3\"; fi >&8 && exec \"$1\" 600"),
                          lockFile, QStandardPaths::findExecutable(QStringLiteral("sleep")),
                          port ? QStringLiteral("port") : lock, QSysInfo::machineHostName()});
        won = race.other.waitForStarted(WaitBound::ms(30000)) && WaitBound::until([&] {
            return runsProgram(race.other.processId(), QStringLiteral("sleep")) && lockedByAnyone(lockFile)
                   && lockSeen(lockFile).bytes == theirs();
        }, 30000);
    };
    QString said;
    if (lock == QLatin1String("port look")) {
        said = PortOpenFailure::heldByLock(race.device);
    } else if (port) {
        PortLock::Holder refused;
        std::unique_ptr<PortLock::Lock> taken = PortLock::take(race.device, &refused);
        QVERIFY2(!taken, "the suite took the port another program had just taken");
        said = PortOpenFailure::ofLock(refused).reason;
    } else {
        LiveEditLock records;
        QVERIFY2(!records.take(lockFile, &said), "the suite took the records' lock another program had just taken");
    }
    QVERIFY2(won, "the other program never made its lock in the stale one's place");
    QCOMPARE(said, words.replace(QStringLiteral("LOCKFILE"), lockFile)
                       .replace(QStringLiteral("PID"), QString::number(race.other.processId())));
    QCOMPARE(lockSeen(lockFile).bytes, theirs());
    QVERIFY2(lockedByAnyone(lockFile), "the winner's lock was let go");
}

QTEST_GUILESS_MAIN(TstLinkUnits)
#include "tst_linkunits.moc"
