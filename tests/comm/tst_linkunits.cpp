// The small pieces of the link: accepted versions, the port list with its
// test entries, the length prefix and the event classes.
#include "BytesRead.h"
#include "EndedProcess.h"
#include "FreezeWatch.h"
#include "comm/CommService.h"
#include "comm/Events.h"
#include "comm/PortEnumerator.h"
#include "comm/PortLock.h"
#include "comm/VersionDictionary.h"

#include <QScopeGuard>
#include <QtTest>

#include <sys/stat.h>
#include <sys/time.h>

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
    void portListKeptUntilDevicesChange();
    void prependLength_data();
    void prependLength();
    void eventsCarryCopies();
    void portLockLargerThanItsBoundIsReadInPart_data();
    void portLockLargerThanItsBoundIsReadInPart();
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
    QTest::addColumn<QStringList>("ports"); // "path vid pid serial"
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
    }
    QCOMPARE(got, ports);
    QCOMPARE(errorTexts.size(), errors);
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

QTEST_GUILESS_MAIN(TstLinkUnits)
#include "tst_linkunits.moc"
