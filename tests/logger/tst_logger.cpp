// The data logger engine on a real IO container: channel order, scaling, time
// origin, the log file lines, the CAN dump file lines and the hand-over of
// frames to the window, the live value lookup and the older logger model.

#include "IoFixture.h"
#include "OtherProgram.h"
#include "UnreadableDisk.h"

#include "app/DataFolder.h"
#include "app/ui/AppManager.h"
#include "logger/CandumpViewIF.h"
#include "logger/Logger.h"

#include <qcustomplot.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

Q_DECLARE_METATYPE(QList<uint>)
Q_DECLARE_METATYPE(QList<quint64>)

namespace {

RepeatedInt_t values(std::initializer_list<int32_t> list)
{
    RepeatedInt_t r;
    for (int32_t v : list)
        r.Add(v);
    return r;
}

QStringList fileLines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {QStringLiteral("<cannot open %1>").arg(path)};
    const QByteArray all = f.readAll();
    if (!all.isEmpty() && !all.endsWith('\n'))
        return {QStringLiteral("<no final line feed>")};
    QStringList lines = QString::fromUtf8(all).split(QLatin1Char('\n'));
    lines.removeLast();
    return lines;
}

QList<double> keys(const VirtualLoggable *l)
{
    QList<double> out;
    for (auto it = l->samples->constBegin(); it != l->samples->constEnd(); ++it)
        out << it->key;
    return out;
}

QList<double> points(const VirtualLoggable *l)
{
    QList<double> out;
    for (auto it = l->samples->constBegin(); it != l->samples->constEnd(); ++it)
        out << it->value;
    return out;
}

// Records what the logger hands to the CAN dump window.
class FakeCandumpWindow : public QObject, public CandumpViewIF
{
public:
    struct Row {
        int canId, timestamp, msgId;
        bool isExtended;
        std::string data;
    };
    QList<Row> rows;
    void addRow(int canId, int timestamp, int msgId, bool isExtended, const std::string &data) override
    {
        rows.append({canId, timestamp, msgId, isExtended, data});
    }
};

} // namespace

class TestLogger : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void channelList_data();
    void channelList();
    void runWritesScaledSamplesAndLogLines();
    void runTime_data();
    void runTime();
    void valueCountAndDeletedIos();
    void stoppedLoggerDropsAnswers();
    void logFilesNamedAndNeverOverwritten_data();
    void logFilesNamedAndNeverOverwritten();
    void candumpLines_data();
    void candumpLines();
    void candumpFileAndWindowLifecycle();
    void otherProgramsChanges_data();
    void otherProgramsChanges();
    void everyWayTheFileIsChanged_data();
    void everyWayTheFileIsChanged();
    void unreadableAtTheStop_data();
    void unreadableAtTheStop();
    void liveValueLookup();
    void lookupSurvivesLoggerDeletion();
    void loggerDataModel();

private:
    // Gives every logged IO a known alias ("ch<channel>") and no function.
    void plainIos();
    QString dataFolder() const { return home.path() + QStringLiteral("/Documents/ROD UDAVIZ data"); }

    QTemporaryDir home;
    std::unique_ptr<IoFixture> fx;
    QList<Io *> logged; // in channel order
};

void TestLogger::initTestCase()
{
    QVERIFY(home.isValid());
    qputenv("HOME", home.path().toUtf8());
    QVERIFY(QDir(home.path()).mkpath(QStringLiteral("Documents")));
}

void TestLogger::init()
{
    AppManager::st.connectedGcuSerial = QStringLiteral("SN1");
    QDir(dataFolder()).removeRecursively();
    fx.reset(new IoFixture());
    fx->loadEmpty();
    logged.clear();
    for (int id : fx->container->getLoggables())
        logged << fx->io(id);
    QVERIFY2(logged.size() >= 4, "the gearbox offers enough logged IOs");
    for (int i = 1; i < logged.size(); ++i)
        QVERIFY(logged.at(i - 1)->getLoggableChannel() < logged.at(i)->getLoggableChannel());
    QVERIFY(logged.first()->getLoggableChannel() >= 5);
}

void TestLogger::cleanup()
{
    logged.clear();
    fx.reset();
    AppManager::st.connectedGcuSerial.clear();
}

void TestLogger::plainIos()
{
    for (Io *io : qAsConst(logged)) {
        io->function_clearAll();
        io->setAlias(QStringLiteral("ch%1").arg(io->getLoggableChannel()));
    }
}

void TestLogger::channelList_data()
{
    QTest::addColumn<bool>("dualClutch");
    QTest::addColumn<bool>("withIos");
    QTest::newRow("single clutch, no IO") << false << false;
    QTest::newRow("dual clutch, no IO") << true << false;
    QTest::newRow("single clutch, IOs") << false << true;
    QTest::newRow("dual clutch, IOs") << true << true;
}

void TestLogger::channelList()
{
    QFETCH(bool, dualClutch);
    QFETCH(bool, withIos);
    if (!withIos)
        fx->newContainer(); // no IO at all
    Logger logger(fx->container.get(), dualClutch, false);
    QSignalSpy start(&logger, &Logger::requestLoggerStart);

    QList<int> expected{0};
    if (dualClutch)
        expected << 1 << 2;
    if (withIos)
        for (Io *io : qAsConst(logged))
            expected << io->getLoggableChannel();

    QCOMPARE(logger.getLoggables().keys(), expected);
    logger.startLogging();
    QCOMPARE(start.count(), 1);
    QCOMPARE(start.at(0).at(0).value<QList<int>>(), expected);
    QCOMPARE(logger.getLoggables().keys(), expected);
    QCOMPARE(logger.getLoggable(0)->getLoggableAlias(), QStringLiteral("CPU load"));
    QCOMPARE(logger.getLoggable(0)->getLoggableFunctions(), QList<int>{0});
    QCOMPARE(logger.getLoggable(0)->getLoggableUnit(), IO_UNIT_PERCENT);
    if (dualClutch) {
        QCOMPARE(logger.getLoggable(2)->getLoggableAlias(), QStringLiteral("Clutch B Voltage"));
        QCOMPARE(logger.getLoggable(1)->getLoggableUnit(), IO_UNIT_VOLT);
    } else {
        QVERIFY(!logger.getLoggable(1));
    }
    if (withIos)
        QCOMPARE(logger.getLoggable(logged.last()->getLoggableChannel()), static_cast<VirtualLoggable *>(logged.last()));
    QVERIFY(!logger.getLoggable(4));
}

void TestLogger::runWritesScaledSamplesAndLogLines()
{
    plainIos();
    // A percent function, and the take-up status function, from this gearbox.
    int percentFunction = -1;
    for (auto *d : fx->app->driverIoFunctionDictionary->getDriverInputDescs())
        if (d->unit == IO_UNIT_PERCENT && percentFunction < 0)
            percentFunction = d->function;
    QVERIFY(percentFunction > 0);
    Io *battery = logged.at(0);
    Io *percent = logged.at(1);
    Io *takeup = logged.at(2);
    battery->setAlias(QStringLiteral("Battery V"));
    percent->function_add(percentFunction);
    takeup->function_add(Logger::TakeupStatusFunction);
    const IoUnit_e takeupUnit = takeup->getLoggableUnit();

    Logger logger(fx->container.get(), false, false);
    QSignalSpy start(&logger, &Logger::requestLoggerStart);
    QSignalSpy newLog(&logger, &Logger::newLogAvailable);
    // At the moment of the signal every sample of the answer is stored.
    int samplesAtSignal = -1;
    connect(&logger, &Logger::newLogAvailable, this, [&] { samplesAtSignal = logged.last()->samples->size(); });
    logger.startLogging();
    QCOMPARE(start.count(), 1);
    const QString path = logger.logFilePath();
    QVERIFY(!path.isEmpty());

    // CPU load, Battery V, percent, take-up, then every other IO: a negative
    // value, a million (exponent territory for a short float form) and more.
    QList<int32_t> raw{512, 12800, 512, 3};
    for (int i = 3; i < logged.size(); ++i)
        raw << (i % 2 ? -40 * i : 1000000 + 1234567 * i);
    RepeatedInt_t answer;
    for (int32_t v : raw)
        answer.Add(v);
    logger.logReceived(1000, 7, answer);
    QCOMPARE(newLog.count(), 1);
    QCOMPARE(newLog.at(0).at(0).toDouble(), 0.0);
    QCOMPARE(samplesAtSignal, 1);
    logger.logReceived(2500, 8, answer);

    QCOMPARE(points(logger.getLoggable(0)), (QList<double>{50, 50}));
    QCOMPARE(keys(logger.getLoggable(0)), (QList<double>{0, 1.5}));
    QCOMPARE(points(battery).first(), 12.5);
    QCOMPARE(points(percent).first(), 50.0);
    QCOMPARE(points(takeup).first(), IoUnitDictionary::desc(takeupUnit)->scale(3));
    QCOMPARE(logger.getCurrentTakeupStatus(), 3);
    for (int i = 3; i < logged.size(); ++i)
        QCOMPARE(points(logged.at(i)).first(), IoUnitDictionary::desc(logged.at(i)->getLoggableUnit())->scale(raw.at(i + 1)));

    // The same IO under another alias is scaled by its unit (unit 0: as is).
    battery->setAlias(QStringLiteral("Battery"));
    logger.logReceived(2600, 9, answer);
    QCOMPARE(points(battery).last(), 12800.0);

    logger.stopLogging();

    QString names = QStringLiteral("#;timestamp;CPU load;Battery V;");
    QString units = QStringLiteral("^;5;0;");
    for (int i = 1; i < logged.size(); ++i) {
        names += logged.at(i)->getLoggableAlias() + QLatin1Char(';');
        units += QString::number(int(logged.at(i)->getLoggableUnit())) + QLatin1Char(';');
    }
    QCOMPARE(units.section(QLatin1Char(';'), 3, 3), QStringLiteral("5"));
    QString data;
    for (int32_t v : raw)
        data += QString::number(v) + QLatin1Char(';');
    const QStringList expected{names, units, QStringLiteral("7;0;") + data, QStringLiteral("8;1500;") + data,
                               QStringLiteral("9;1600;") + data};
    QCOMPARE(fileLines(path), expected);
    QVERIFY(data.contains(QStringLiteral(";-120;")));
    QVERIFY(data.contains(QStringLiteral("5938268;")));

    // The take-up status outlives the run and the next start.
    logger.startLogging();
    QCOMPARE(logger.getCurrentTakeupStatus(), 3);
    // A new run starts from empty containers.
    for (VirtualLoggable *l : logger.getLoggables())
        QVERIFY(l->samples->isEmpty());
    logger.stopLogging();
}

void TestLogger::runTime_data()
{
    QTest::addColumn<QList<uint>>("timestamps");
    QTest::addColumn<QList<quint64>>("expected");
    QTest::newRow("plain") << QList<uint>{1000, 2500} << QList<quint64>{0, 1500};
    QTest::newRow("one below the origin") << QList<uint>{1000, 999} << QList<quint64>{0, 4294967295u};
    QTest::newRow("clock wraps") << QList<uint>{4294967000u, 296} << QList<quint64>{0, 592};
    // All ones is a time like any other: it becomes the origin.
    QTest::newRow("first is all ones") << QList<uint>{4294967295u, 500, 600} << QList<quint64>{0, 501, 601};
}

void TestLogger::runTime()
{
    QFETCH(QList<uint>, timestamps);
    QFETCH(QList<quint64>, expected);
    fx->newContainer();
    Logger logger(fx->container.get(), false, false);
    logger.startLogging();
    uint seq = 0;
    for (uint t : timestamps)
        logger.logReceived(t, ++seq, values({1024}));
    QList<double> expectedKeys;
    QStringList lines{QStringLiteral("#;timestamp;CPU load;"), QStringLiteral("^;5;")};
    seq = 0;
    for (quint64 d : expected) {
        // The file keeps the difference modulo 2^32; the plot reads it signed.
        expectedKeys << double(qint32(quint32(d))) * 0.001;
        lines << QStringLiteral("%1;%2;1024;").arg(++seq).arg(d);
    }
    // The samples stand in time order.
    std::sort(expectedKeys.begin(), expectedKeys.end());
    QCOMPARE(keys(logger.getLoggable(0)), expectedKeys);
    QCOMPARE(points(logger.getLoggable(0)).last(), 100.0);
    QCOMPARE(fileLines(logger.logFilePath()), lines);

    // Every stop forgets the origin.
    logger.stopLogging();
    logger.startLogging();
    logger.logReceived(77777, 1, values({0}));
    QCOMPARE(keys(logger.getLoggable(0)), QList<double>{0});
}

void TestLogger::valueCountAndDeletedIos()
{
    plainIos();
    Logger logger(fx->container.get(), false, false);
    logger.startLogging();
    const int channels = 1 + logged.size();

    // Fewer values: the remaining channels get nothing.
    logger.logReceived(0, 1, values({10, 20}));
    QCOMPARE(logged.at(0)->samples->size(), 1);
    QCOMPARE(logged.at(1)->samples->size(), 0);

    // An IO deleted during the run keeps its place: its value is only written.
    const int goneChannel = logged.at(1)->getLoggableChannel();
    fx->container->removeIo(fx->container->getLoggables().at(1));
    QVERIFY(!logger.getLoggable(goneChannel));
    RepeatedInt_t full;
    for (int i = 0; i < channels + 2; ++i)
        full.Add(100 + i); // two more values than channels
    logger.logReceived(10, 2, full);
    QCOMPARE(points(logged.at(0)).last(), IoUnitDictionary::desc(IO_UNIT_RAW)->scale(101));
    QCOMPARE(points(logged.at(2)).last(), IoUnitDictionary::desc(IO_UNIT_RAW)->scale(103));
    QCOMPARE(logger.getLoggables().size(), channels - 1);
    logger.stopLogging();

    const QStringList lines = fileLines(logger.logFilePath());
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines.at(2), QStringLiteral("1;0;10;20;"));
    QString all = QStringLiteral("2;10;");
    for (int i = 0; i < channels + 2; ++i)
        all += QString::number(100 + i) + QLatin1Char(';');
    QCOMPARE(lines.at(3), all);
}

void TestLogger::stoppedLoggerDropsAnswers()
{
    Logger logger(fx->container.get(), true, false);
    QSignalSpy stop(&logger, &Logger::requestLoggerStop);
    QSignalSpy newLog(&logger, &Logger::newLogAvailable);
    QSignalSpy configLoaded(&logger, &Logger::configLoadEnd);

    logger.logReceived(5, 1, values({1, 2, 3}));
    QCOMPARE(newLog.count(), 0);
    QVERIFY(logger.getLoggable(0)->samples->isEmpty());
    // Stopping while stopped still asks the link to stop.
    logger.stopLogging();
    QCOMPARE(stop.count(), 1);

    logger.startLogging();
    logger.logReceived(5, 1, values({}));
    QCOMPARE(newLog.count(), 1); // also for an answer without values
    logger.stopLogging();
    logger.logReceived(6, 2, values({1, 2, 3}));
    QCOMPARE(newLog.count(), 1);
    QCOMPARE(fileLines(logger.logFilePath()).size(), 3);
    // Samples stay after the stop.
    QCOMPARE(logger.getLoggables().size(), 3 + logged.size());

    // The IO container's end of load is passed on.
    emit fx->container->configLoadEnd();
    QCOMPARE(configLoaded.count(), 1);
}

void TestLogger::logFilesNamedAndNeverOverwritten_data()
{
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("prefix");
    QTest::newRow("serial") << QStringLiteral("SN1") << QStringLiteral("SN1/Logs") << QStringLiteral("SN1");
    QTest::newRow("no serial") << QString() << QStringLiteral("Logs") << QString();
    // A serial comes from outside: it never leads the file elsewhere, and
    // its folder is spelled so that no other serial shares it.
    QTest::newRow("hostile serial") << QStringLiteral("../../x y")
                                    << QStringLiteral("..%002F..%002Fx%0020y/Logs")
                                    << QStringLiteral("..%002F..%002Fx%0020y");
}

void TestLogger::logFilesNamedAndNeverOverwritten()
{
    QFETCH(QString, serial);
    QFETCH(QString, folder);
    QFETCH(QString, prefix);
    AppManager::st.connectedGcuSerial = serial;
    fx->newContainer();
    Logger logger(fx->container.get(), false, false);

    logger.startLogging();
    logger.logReceived(0, 1, values({1}));
    logger.stopLogging();
    const QString first = logger.logFilePath();
    QCOMPARE(QFileInfo(first).absolutePath(), QDir(dataFolder()).filePath(folder));
    const QRegularExpression name(QStringLiteral("^%1-log-\\d{4}\\.\\d\\d\\.\\d\\d-\\d{6}\\.log$")
                                      .arg(QRegularExpression::escape(prefix)));
    QVERIFY2(name.match(QFileInfo(first).fileName()).hasMatch(), qPrintable(first));

    // A second run in the same second gets a file of its own.
    logger.startLogging();
    logger.stopLogging();
    QVERIFY(logger.logFilePath() != first);
    QCOMPARE(fileLines(first).size(), 3);
    QCOMPARE(fileLines(logger.logFilePath()).size(), 2);
}

void TestLogger::candumpLines_data()
{
    QTest::addColumn<int>("bus");
    QTest::addColumn<int>("timestamp");
    QTest::addColumn<int>("msgId");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("line");
    QTest::newRow("short id") << 1 << 1234 << 0x123 << QByteArray::fromHex("0102") << "(1.234000) can1 123#0102";
    QTest::newRow("padded id") << 0 << 5 << 0x7E << QByteArray::fromHex("ff") << "(0.005000) can0  7e#ff";
    QTest::newRow("extended id") << 2 << 0 << 0x18DAF110 << QByteArray::fromHex("0011223344556677")
                                 << "(0.000000) can2 18daf110#0011223344556677";
    QTest::newRow("no data") << 1 << 1000 << 0x100 << QByteArray() << "(1.000000) can1 100#";
    // A dump of a minute and more: times past 16 bits.
    QTest::newRow("time of 16 bits") << 1 << 65535 << 0x1 << QByteArray() << "(65.535000) can1   1#";
    QTest::newRow("time past 16 bits") << 1 << 65536 << 0x1 << QByteArray() << "(65.536000) can1   1#";
    QTest::newRow("time of 24 bits") << 1 << 16777217 << 0x1 << QByteArray() << "(16777.217000) can1   1#";
    // GCU time is unsigned: 2^31 ms and more stay positive.
    QTest::newRow("time past 2^31") << 1 << int(0x80000000u) << 0x1 << QByteArray("\x0a", 1)
                                    << "(2147483.648000) can1   1#0a";
    QTest::newRow("largest time") << 1 << int(0xFFFFFFFFu) << 0x1 << QByteArray() << "(4294967.295000) can1   1#";
}

void TestLogger::candumpLines()
{
    QFETCH(int, bus);
    QFETCH(int, timestamp);
    QFETCH(int, msgId);
    QFETCH(QByteArray, data);
    QFETCH(QString, line);
    Logger logger(fx->container.get(), false, false);
    logger.candumpStart();
    logger.candump(bus, timestamp, msgId, msgId > 0x7ff, data.toStdString());
    // Flushed line by line: complete before the stop.
    QCOMPARE(fileLines(logger.candumpFilePath()), QStringList{line});
    logger.candumpStop();
}

void TestLogger::candumpFileAndWindowLifecycle()
{
    Logger logger(fx->container.get(), false, false);
    auto *window = new FakeCandumpWindow;

    // Frames before any dump file still reach the window, and are written nowhere.
    logger.setCandumpWidget(window);
    QCOMPARE(logger.getCandumpWidget(), static_cast<CandumpViewIF *>(window));
    logger.candump(1, 10, 0x10, false, std::string("\x01", 1));
    QCOMPARE(window->rows.size(), 1);
    QVERIFY(logger.candumpFilePath().isEmpty());

    logger.candumpStart();
    const QString first = logger.candumpFilePath();
    QCOMPARE(QFileInfo(first).absolutePath(), QDir(dataFolder()).filePath(QStringLiteral("SN1/Candumps")));
    QVERIFY(QRegularExpression(QStringLiteral("^SN1-can-\\d{4}\\.\\d\\d\\.\\d\\d-\\d{6}\\.candump$"))
                .match(QFileInfo(first).fileName())
                .hasMatch());
    QVERIFY(QFileInfo::exists(first));
    QVERIFY(fileLines(first).isEmpty());
    logger.candump(2, 2000, 0x18FF0001, true, std::string("\xAB\xCD", 2));
    QCOMPARE(window->rows.size(), 2);
    QCOMPARE(window->rows.last().canId, 2);
    QCOMPARE(window->rows.last().timestamp, 2000);
    QCOMPARE(window->rows.last().msgId, 0x18FF0001);
    QCOMPARE(window->rows.last().isExtended, true);
    QCOMPARE(window->rows.last().data, std::string("\xAB\xCD", 2));
    logger.candumpStop();
    logger.candump(1, 3000, 0x10, false, std::string());
    QCOMPARE(fileLines(first), QStringList{QStringLiteral("(2.000000) can2 18ff0001#abcd")});

    // A second dump in the same second gets a file of its own.
    logger.candumpStart();
    logger.candump(1, 1, 0x20, false, std::string());
    logger.candumpStop();
    QVERIFY(logger.candumpFilePath() != first);
    QCOMPARE(fileLines(first).size(), 1);
    QCOMPARE(fileLines(logger.candumpFilePath()).size(), 1);

    // A closed window is never touched again.
    delete window;
    QVERIFY(!logger.getCandumpWidget());
    logger.candumpStart();
    logger.candump(1, 4000, 0x30, false, std::string("\x02", 1));
    QCOMPARE(fileLines(logger.candumpFilePath()), QStringList{QStringLiteral("(4.000000) can1  30#02")});
}

void TestLogger::otherProgramsChanges_data()
{
    OtherProgram::addRecordingRows();
}

// Another program changes a log or CAN dump file while it is recorded, as
// the tools a user has at hand do: dd writes six bytes into it far past its
// start (its size kept), echo appends a line, truncate makes it larger or
// cuts it in half. What is said names what was done, counts as lost only the
// lines no file holds any more, and "saved" is said only of a file that holds
// all of the recording, byte for byte.
void TestLogger::otherProgramsChanges()
{
    QFETCH(bool, candump);
    QFETCH(QString, change);
    const OtherProgram::RecordingWords words{candump};
    const QString what = words.what();
    const QString recording = words.recording();
    Logger logger(fx->container.get(), false, false);
    QSignalSpy changed(&logger, candump ? &Logger::candumpFileChanged : &Logger::logFileChanged);
    QSignalSpy closed(&logger, candump ? &Logger::candumpFileClosed : &Logger::logFileClosed);
    QSignalSpy incomplete(&logger, candump ? &Logger::candumpFileIncomplete : &Logger::logFileIncomplete);
    const auto contentOf = [](const QString &name) {
        QFile file(name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    // A log line of about 170 bytes, GCU time 10 ms apart; a frame of 8 bytes.
    int n = 0;
    RepeatedInt_t answer;
    for (int i = 0; i < 16; ++i)
        answer.Add(1000000 + 7919 * i);
    const auto record = [&] {
        if (candump)
            logger.candump(1 + n % 2, 1000 + 10 * n, 0x100 + n % 50, false, std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8));
        else
            logger.logReceived(uint(1000 + 10 * n), uint(n + 1), answer);
        ++n;
    };
    const auto markOf = [candump](const QByteArray &line) {
        return candump ? line.mid(1, line.indexOf(')') - 1).toDouble() : line.split(';').value(1).toDouble() / 1000;
    };
    const auto at = [](double mark) { return QString::number(mark, 'f', 3); };
    if (candump)
        logger.candumpStart();
    else
        logger.startLogging();
    const QString path = candump ? logger.candumpFilePath() : logger.logFilePath();
    QVERIFY(!path.isEmpty());
    // Over 64 KiB on the disk: past what is compared at every look, and more
    // than one part of what is checked at the stop. A dump writes every so
    // often, when a frame comes.
    const int headerLines = candump ? 0 : 2;
    while (n < (candump ? 7000 : 2000))
        record();
    QVERIFY(QTest::qWaitFor([&] { return record(), contentOf(path).count('\n') == n + headerLines; }, WaitBound::ms(30000)));
    const QByteArray before = contentOf(path);
    QVERIFY(before.size() > 3 * 64 * 1024);
    const QList<QByteArray> lines = before.left(before.size() - 1).split('\n');
    const int dataLines = lines.size() - headerLines;

    // The other program, as a process of its own.
    const QByteArray edited = OtherProgram::edited();
    const qint64 editAt = before.indexOf('\n' + lines.at(headerLines + 200)) + 12;
    const bool cut = change == QLatin1String("cut in half");
    QVERIFY(OtherProgram::change(change, path, cut ? before.size() / 2 : editAt));
    const QByteArray found = contentOf(path);
    QVERIFY(editAt > 4096);

    // The recording goes on; the watch sees a change of size at once.
    const int nAtChange = n;
    if (change == QLatin1String("overwritten past its start")) {
        QCOMPARE(found.size(), before.size());
        while (n < nAtChange + 50)
            record();
    } else {
        QVERIFY(QTest::qWaitFor([&] { return record(), changed.count() == 1; }, WaitBound::ms(30000)));
        for (const int end = n + 50; n < end;)
            record();
    }
    if (candump)
        logger.candumpStop();
    else
        logger.stopLogging();
    QCOMPARE(changed.count(), 1);
    const QString said = changed.at(0).at(1).toString();
    const QString shownPath = QDir::toNativeSeparators(path);

    if (change == QLatin1String("overwritten past its start")) {
        // Seen only by reading it back at the stop: never called saved, and
        // the part that was changed is named, not the whole recording.
        QCOMPARE(closed.count(), 0);
        const QRegularExpression how(QStringLiteral("^The %1 %2 was overwritten in part by another program while the %3 "
                                                    "was being recorded: some of its lines from ([0-9.]+) s to ([0-9.]+) "
                                                    "s %4 are no longer as they were written. That file was left as it "
                                                    "is.\n\nThis was found when the %3 ended. The rest of the file is as "
                                                    "the %3 recorded it; no other copy of those lines is kept.$")
                                         .arg(what, QRegularExpression::escape(shownPath), recording,
                                              words.time()));
        const QRegularExpressionMatch match = how.match(said);
        QVERIFY2(match.hasMatch(), qPrintable(said));
        const double editedMark = markOf(lines.at(headerLines + 200));
        const double from = match.captured(1).toDouble();
        const double to = match.captured(2).toDouble();
        QVERIFY2(from <= editedMark && editedMark <= to, qPrintable(said));
        QVERIFY2(to < markOf(lines.last()), qPrintable(said));
        QCOMPARE(incomplete.count(), 1);
        const QString stopSaid = incomplete.at(0).at(1).toString();
        QVERIFY2(stopSaid.startsWith(QStringLiteral("%1 not saved whole: %2 (another program overwrote part of it while "
                                                    "it was being written: some of its lines from %3 s to %4 s are no "
                                                    "longer as they were written). ")
                                         .arg(candump ? QStringLiteral("CAN dump") : QStringLiteral("Log"), shownPath,
                                              match.captured(1), match.captured(2))),
                 qPrintable(stopSaid));
        // Its bytes are left where it wrote them.
        QCOMPARE(contentOf(path).mid(editAt, edited.size()), edited);
        QVERIFY(contentOf(path).startsWith(found));
        return;
    }
    // Whatever else was done to it, that file is left as the other program made it.
    QCOMPARE(contentOf(path), found);

    const QString kept = QFileInfo(path).absolutePath() + QLatin1Char('/') + QFileInfo(path).completeBaseName()
                         + QStringLiteral("-1.") + QFileInfo(path).suffix();
    const QString shownKept = QDir::toNativeSeparators(kept);
    const QByteArray besides = contentOf(kept);
    const QList<QByteArray> besideLines = besides.left(besides.size() - 1).split('\n');
    QVERIFY(besides.endsWith('\n'));
    if (change == QLatin1String("appended to") || change == QLatin1String("grown")) {
        // All it had written is still there: it is all written beside, and
        // nothing is lost; the recording is whole there.
        const bool appended = change == QLatin1String("appended to");
        QCOMPARE(found, before + (appended ? QByteArray("x\n") : QByteArray(OtherProgram::GrownBy, '\0')));
        QCOMPARE(said, QStringLiteral("The %1 %2 %3 by another program while the %4 was being recorded: it holds all "
                                      "the %4 had written to it, and %5 after that. That file was left as it is.\n\nAll "
                                      "the %4 had recorded was written to %6, and the %4 goes on being saved there.")
                           .arg(what, shownPath,
                                appended ? QStringLiteral("was appended to") : QStringLiteral("was made larger"),
                                recording,
                                appended ? QStringLiteral("2 bytes more") : QStringLiteral("100000 bytes of zeros"),
                                shownKept));
        QVERIFY(besides.startsWith(before));
        QCOMPARE(besideLines.size(), n + headerLines);
        QCOMPARE(incomplete.count(), 0);
        QCOMPARE(closed.count(), 1);
        QCOMPARE(closed.at(0).at(0).toString(), kept);
        return;
    }

    // Cut in half: the whole lines before the cut are in that file still,
    // as written; the one it went through is left there too, not as written;
    // only those after it are lost.
    QCOMPARE(found, before.left(before.size() / 2));
    const QList<QByteArray> held = found.left(found.lastIndexOf('\n')).split('\n');
    const int wholeThere = held.size() - headerLines;
    const QRegularExpressionMatch match
        = QRegularExpression(words.cutShortPattern(what, shownPath, shownKept)).match(said);
    QVERIFY2(match.hasMatch(), qPrintable(said));
    const int keptThere = match.captured(1).toInt();
    QCOMPARE(match.captured(2).toInt(), dataLines);
    // A log is told apart line by line; a dump within a few frames, the rest
    // said to be left there.
    QVERIFY2(keptThere <= wholeThere && keptThere >= wholeThere - (candump ? 40 : 0), qPrintable(said));
    QCOMPARE(match.captured(3).toInt(), keptThere);
    QCOMPARE(match.captured(4), at(markOf(held.at(headerLines))));
    QCOMPARE(match.captured(5), at(markOf(lines.at(headerLines + keptThere - 1))));
    const int lost = match.captured(7).toInt();
    QCOMPARE(lost, dataLines - wholeThere - (found.endsWith('\n') ? 0 : 1));
    QCOMPARE(match.captured(8), at(markOf(lines.last())));
    QVERIFY(keptThere > 400 && lost > 400);
    QCOMPARE(closed.count(), 0);
    QCOMPARE(incomplete.count(), 1);
    const int leftThere = dataLines - keptThere - lost;
    const QString lostAtStop = leftThere > 0
                                   ? QStringLiteral("%1 lines it had recorded are no longer in it since another program "
                                                    "cut %2 short: %3 lost, %4 left there but not as written (the %5 "
                                                    "before them are left there as written)")
                                         .arg(dataLines - keptThere)
                                         .arg(shownPath)
                                         .arg(lost)
                                         .arg(leftThere)
                                         .arg(keptThere)
                                   : QStringLiteral("%1 lines it had recorded were lost when another program cut %2 short "
                                                    "(the %3 before them are left there as written)")
                                         .arg(dataLines - keptThere)
                                         .arg(shownPath)
                                         .arg(keptThere);
    QVERIFY2(incomplete.at(0).at(1).toString().startsWith(
                 QStringLiteral("%1 not saved whole: %2 (%3). ")
                     .arg(candump ? QStringLiteral("CAN dump") : QStringLiteral("Log"), shownKept, lostAtStop)),
             qPrintable(incomplete.at(0).at(1).toString()));
    // Beside it: the header, then what came after the change, whole.
    QCOMPARE(besideLines.mid(0, headerLines), lines.mid(0, headerLines));
    QVERIFY(markOf(besideLines.at(headerLines)) > markOf(lines.last()));
    QCOMPARE(besideLines.size() - headerLines + dataLines, n);
}

void TestLogger::everyWayTheFileIsChanged_data()
{
    QTest::addColumn<bool>("candump");
    QTest::addColumn<QString>("change");
    // What another program does, in shell words: $0 is the file, $1 its size,
    // $2 an offset far past its start (in its second part of 64 KiB, where a
    // log of a few seconds ends), $3 a little further on, $4 where its first
    // line of values starts.
    QTest::addColumn<QString>("command");
    // How the box's first sentence says it, and its title (empty: "… file changed").
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("title");
    const QString edit = QStringLiteral("printf EDITED | dd of=\"$0\" conv=notrunc bs=1 seek=%1 status=none");
    const struct {
        const char *name;
        QString command;
        const char *how;
        const char *title;
    } changes[] = {
        {"appended to", QStringLiteral("echo x >> \"$0\""), "was appended to by another program", ""},
        {"made larger", QStringLiteral("truncate -s +100000 \"$0\""), "was made larger by another program", ""},
        {"emptied", QStringLiteral("truncate -s 0 \"$0\""), "was emptied by another program", ""},
        {"cut", QStringLiteral("truncate -s $3 \"$0\""), "was cut short by another program", ""},
        {"cut by one byte", QStringLiteral("truncate -s $(($1 - 1)) \"$0\""), "was cut short by another program", ""},
        {"cut in its first line", QStringLiteral("truncate -s $(($4 + 5)) \"$0\""), "was cut short by another program", ""},
        {"start overwritten", edit.arg(QStringLiteral("300")), "had its start overwritten by another program", ""},
        {"overwritten in a whole part", edit.arg(QStringLiteral("20000")), "was overwritten in part by another program", ""},
        {"overwritten in its last part", edit.arg(QStringLiteral("$(($1 - 300))")),
         "was overwritten in part by another program", ""},
        {"edited and cut in one go", edit.arg(QStringLiteral("$2")) + QStringLiteral(" && truncate -s $3 \"$0\""),
         "was cut short and overwritten in part by another program", ""},
        {"edited far before a cut", edit.arg(QStringLiteral("20000")) + QStringLiteral(" && truncate -s $3 \"$0\""),
         "was cut short and overwritten in part by another program", ""},
        {"replaced by a rename", QStringLiteral("cp \"$0\" \"$0.new\" && mv \"$0.new\" \"$0\""),
         "was replaced by another file", "replaced"},
        {"replaced by sed -i", QStringLiteral("sed -i 's/^5;/5;/' \"$0\""), "was replaced by another file", "replaced"},
        {"removed", QStringLiteral("rm \"$0\""), "was removed", "removed"},
    };
    for (const bool candump : {false, true})
        for (const auto &c : changes)
            QTest::addRow("%s %s", candump ? "CAN dump" : "log", c.name)
                << candump << QString::fromLatin1(c.name) << c.command << QString::fromLatin1(c.how)
                << QString::fromLatin1(c.title);
}

// Every way another program can change a recording's file while it is
// written: the box's title and first sentence say what was done, and of the
// lines written, it counts as left "as they were written" exactly those the
// file holds byte for byte (every byte before the cut compared), calls lost
// with no copy only those with no byte in it any more, and says of the rest
// (the line a cut went through, those an edit changed) that they are left in
// that file, not as written. Only a file that holds the whole recording is
// called saved.
void TestLogger::everyWayTheFileIsChanged()
{
    QFETCH(bool, candump);
    QFETCH(QString, change);
    QFETCH(QString, command);
    QFETCH(QString, how);
    QFETCH(QString, title);
    const OtherProgram::RecordingWords words{candump};
    Logger logger(fx->container.get(), false, false);
    QSignalSpy changed(&logger, candump ? &Logger::candumpFileChanged : &Logger::logFileChanged);
    QSignalSpy moved(&logger, candump ? &Logger::candumpFileMoved : &Logger::logFileMoved);
    QSignalSpy closed(&logger, candump ? &Logger::candumpFileClosed : &Logger::logFileClosed);
    QSignalSpy incomplete(&logger, candump ? &Logger::candumpFileIncomplete : &Logger::logFileIncomplete);
    const auto contentOf = [](const QString &name) {
        QFile file(name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    int n = 0;
    RepeatedInt_t answer;
    for (int i = 0; i < 16; ++i)
        answer.Add(1000000 + 7919 * i);
    const auto record = [&] {
        if (candump)
            logger.candump(1 + n % 2, 1000 + 10 * n, 0x100 + n % 50, false, std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8));
        else
            logger.logReceived(uint(1000 + 10 * n), uint(n + 1), answer);
        ++n;
    };
    if (candump)
        logger.candumpStart();
    else
        logger.startLogging();
    const QString path = candump ? logger.candumpFilePath() : logger.logFilePath();
    QVERIFY(!path.isEmpty());
    // About 85 KB: into the second part of what is checked.
    const int headerLines = candump ? 0 : 2;
    const auto recordSome = [&] {
        for (int i = 0; i < 20; ++i)
            record();
        return false;
    };
    QVERIFY(QTest::qWaitFor([&] { return QFileInfo(path).size() > 85000 || recordSome(); }, WaitBound::ms(60000)));
    // A dump's last frames reach the disk with the next write, some time on.
    QVERIFY(QTest::qWaitFor([&] { return contentOf(path).count('\n') == n + headerLines || (record(), false); }, WaitBound::ms(60000)));
    const QByteArray before = contentOf(path);
    QVERIFY(before.endsWith('\n'));
    const qint64 size = before.size();
    const qint64 editAt = 70000;
    const qint64 cutAt = 80000;
    const qint64 headerSize = candump ? 0 : before.indexOf('\n', before.indexOf('\n') + 1) + 1;
    QCOMPARE(QProcess::execute(QStringLiteral("sh"), {QStringLiteral("-c"), command, path, QString::number(size),
                                                      QString::number(editAt), QString::number(cutAt),
                                                      QString::number(headerSize)}),
             0);
    const QFileInfo now(path);
    const QByteArray found = now.exists() ? contentOf(path) : QByteArray();
    const bool gone = !now.exists();

    // The recording goes on: a change of size, or another file at the path,
    // is seen at the next write; one that keeps the size, at the stop.
    const int nAtChange = n;
    if (title.isEmpty() && found.size() == size) {
        while (n < nAtChange + 50)
            record();
    } else {
        QVERIFY(QTest::qWaitFor([&] { return record(), changed.count() + moved.count() == 1; }, WaitBound::ms(30000)));
        for (const int end = n + 50; n < end;)
            record();
    }
    if (candump)
        logger.candumpStop();
    else
        logger.stopLogging();
    QCOMPARE(changed.count() + moved.count(), 1);
    const QString said = (moved.isEmpty() ? changed : moved).at(0).at(1).toString();
    QVERIFY2(said.startsWith(QStringLiteral("The %1 %2 %3").arg(words.what(), QDir::toNativeSeparators(path), how)),
             qPrintable(said));
    if (!title.isEmpty()) {
        QCOMPARE(moved.count(), 1);
        QCOMPARE(moved.at(0).value(2).toString(), QStringLiteral("%1 file %2").arg(words.kind(), title));
    } else {
        QCOMPARE(changed.count(), 1);
    }

    // The lines written, against what the file the other program left holds.
    QList<qint64> starts;
    for (qint64 at = 0; at < size; at = before.indexOf('\n', at) + 1)
        starts << at;
    starts << size;
    const int dataLines = starts.size() - 1 - headerLines;
    int asWritten = 0;
    while (asWritten < dataLines) {
        const qint64 from = starts.at(headerLines + asWritten);
        const qint64 to = starts.at(headerLines + asWritten + 1);
        if (found.mid(from, to - from) != before.mid(from, to - from))
            break;
        ++asWritten;
    }
    int withBytes = 0;
    while (withBytes < dataLines && starts.at(headerLines + withBytes) < found.size())
        ++withBytes;
    const bool cut = how.contains(QLatin1String("cut short"));
    if (cut) {
        const QString unit = candump ? QStringLiteral("frames") : QStringLiteral("lines of values");
        const QRegularExpressionMatch kept = QRegularExpression(QStringLiteral("The (\\d+) %1 from [0-9.]+ s to [0-9.]+ s "
                                                                              "[^.]* are left in that file as they were "
                                                                              "written\\.")
                                                                    .arg(unit))
                                                 .match(said);
        const int saidKept = kept.hasMatch() ? kept.captured(1).toInt() : 0;
        const QRegularExpressionMatch lost = QRegularExpression(QStringLiteral("The (\\d+) it had recorded after them, up "
                                                                              "to [0-9.]+ s, are lost: no copy of them is "
                                                                              "left\\."))
                                                 .match(said);
        const int saidLost = lost.hasMatch() ? lost.captured(1).toInt() : 0;
        // Never a line called as written that is not; a log is written a
        // line at a time and each is told apart, a dump within a few lines.
        QVERIFY2(saidKept <= asWritten, qPrintable(QStringLiteral("%1 as written: %2").arg(asWritten).arg(said)));
        QVERIFY2(asWritten - saidKept <= (candump ? 1100 / 30 : 0),
                 qPrintable(QStringLiteral("%1 as written: %2").arg(asWritten).arg(said)));
        // Lost with no copy: exactly those with no byte left there.
        QVERIFY2(saidLost == dataLines - withBytes,
                 qPrintable(QStringLiteral("%1 with no byte left: %2").arg(dataLines - withBytes).arg(said)));
        // The rest have bytes there, and are said to be left there, not as written.
        const int rest = withBytes - saidKept;
        if (rest == 1 && !said.contains(QLatin1String("overwritten"))) {
            QVERIFY2(said.contains(QStringLiteral("is left in that file cut through")), qPrintable(said));
        } else if (rest > 0) {
            QVERIFY2(said.contains(QStringLiteral("The %1 %2 %3up to the cut are left in that file")
                                       .arg(rest)
                                       .arg(candump ? QStringLiteral("frames") : QStringLiteral("lines of values"),
                                            saidKept > 0 ? QStringLiteral("after them ") : QString())),
                     qPrintable(said));
        }
        if (found.size() == size - 1)
            QVERIFY2(!said.contains(QLatin1String("no copy of them is left")), qPrintable(said));
        // The stop's word in the bar counts them the same way.
        QCOMPARE(incomplete.count(), 1);
        const QString stopSaid = incomplete.at(0).at(1).toString();
        if (rest > 0)
            QVERIFY2(stopSaid.contains(QStringLiteral(": %1 lost, %2 left there but not as written").arg(saidLost).arg(rest)),
                     qPrintable(stopSaid));
        else
            QVERIFY2(stopSaid.contains(QStringLiteral("%1 lines it had recorded were lost").arg(saidLost)),
                     qPrintable(stopSaid));
        if (said.contains(QLatin1String("overwritten in part"))) {
            QVERIFY2(said.contains(QLatin1String("no longer as they were written")), qPrintable(said));
            QVERIFY(asWritten < withBytes);
        }
    }
    // Saved only where the file holds all of it as written, in one file.
    const bool whole = change == QLatin1String("appended to") || change == QLatin1String("made larger") || !title.isEmpty();
    QCOMPARE(closed.count(), whole ? 1 : 0);
    QCOMPARE(incomplete.count(), whole ? 0 : 1);
    // Whatever was done to it is left as the other program left it; one
    // that kept its size was written on until the stop found it.
    if (!gone && title.isEmpty()) {
        if (found.size() == size)
            QVERIFY(contentOf(path).startsWith(found));
        else
            QCOMPARE(contentOf(path), found);
    }
}

void TestLogger::unreadableAtTheStop_data()
{
    QTest::addColumn<bool>("candump");
    QTest::newRow("log") << false;
    QTest::newRow("CAN dump") << true;
}

// The disk cannot read a recording's file back past its first bytes when the
// recording stops, so the check of the whole file cannot be made: the user
// is told that the check could not read it, and that it is therefore not
// said to be saved. Nothing is said to go on: the recording has ended.
void TestLogger::unreadableAtTheStop()
{
    QFETCH(bool, candump);
    const OtherProgram::RecordingWords words{candump};
    Logger logger(fx->container.get(), false, false);
    QSignalSpy failed(&logger, candump ? &Logger::candumpFileFailed : &Logger::logFileFailed);
    QSignalSpy closed(&logger, candump ? &Logger::candumpFileClosed : &Logger::logFileClosed);
    QSignalSpy incomplete(&logger, candump ? &Logger::candumpFileIncomplete : &Logger::logFileIncomplete);
    RepeatedInt_t answer;
    for (int i = 0; i < 16; ++i)
        answer.Add(1000000 + 7919 * i);
    if (candump)
        logger.candumpStart();
    else
        logger.startLogging();
    const QString path = candump ? logger.candumpFilePath() : logger.logFilePath();
    QVERIFY(!path.isEmpty());
    // Well past the start the watch compares, in GCU time 10 ms apart; a
    // dump reaches the disk every so often, with a frame.
    int n = 0;
    const auto record = [&] {
        if (candump)
            logger.candump(1, 1000 + 10 * n, 0x100, false, std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8));
        else
            logger.logReceived(uint(1000 + 10 * n), uint(n + 1), answer);
        ++n;
    };
    QVERIFY(QTest::qWaitFor([&] { return record(), QFileInfo(path).size() > 3 * 4096; }, WaitBound::ms(30000)));
    QVERIFY(UnreadableDisk::failReadsOf(path, 2 * 4096));
    if (candump)
        logger.candumpStop();
    else
        logger.stopLogging();
    UnreadableDisk::heal();

    QCOMPARE(closed.count(), 0);
    QCOMPARE(failed.count(), 1);
    const QString said = failed.at(0).at(1).toString();
    const QString shownPath = QDir::toNativeSeparators(path);
    QVERIFY2(said.startsWith(QStringLiteral("The %1 %2 could not be checked when the %3 ended: it could not be read "
                                            "back to check it: the disk reported an input/output error.\n\n")
                                 .arg(words.what(), shownPath, words.recording())),
             qPrintable(said));
    QVERIFY2(said.endsWith(QStringLiteral("\n\nThe check could not read the file, so it is not said to be saved: what "
                                          "it holds may not be what the %1 recorded.")
                               .arg(words.recording())),
             qPrintable(said));
    QVERIFY2(!said.contains(QStringLiteral("goes on")), qPrintable(said));
    QCOMPARE(incomplete.count(), 1);
    QVERIFY2(incomplete.at(0).at(1).toString().startsWith(
                 QStringLiteral("%1 not saved whole: %2 (it could not be read back to check it: the disk reported an "
                                "input/output error). ")
                     .arg(words.kind(), shownPath)),
             qPrintable(incomplete.at(0).at(1).toString()));
}

void TestLogger::liveValueLookup()
{
    plainIos();
    Io *twoFunctions = logged.at(0);
    Io *sameFunctionHigher = logged.at(2);
    twoFunctions->function_add(10);
    twoFunctions->function_add(Logger::TakeupStatusFunction);
    sameFunctionHigher->function_add(10);

    Logger logger(fx->container.get(), true, false);
    LoggableContainer view(&logger);
    QCOMPARE(view.allLoggSize(), 3 + logged.size());
    QCOMPARE(view.allLogg().keys(), logger.getLoggables().keys());
    // Before the first run nothing has a value.
    QVERIFY(!view.getLoggerValueByChannel(0).isValid());
    QVERIFY(!view.getLoggerValueByFunction(10).isValid());
    QCOMPARE(view.getCurentTakeupStatus(), 0);
    QCOMPARE(view.getUnitDesc(0), IoUnitDictionary::desc(IO_UNIT_PERCENT));
    QVERIFY(!view.getUnitDesc(3));
    QVERIFY(!view.getLoggerValueByChannel(3).isValid());

    logger.startLogging();
    RepeatedInt_t answer;
    answer.Add(1024);  // CPU load
    answer.Add(0);     // clutch A
    answer.Add(0);     // clutch B
    for (int i = 0; i < logged.size(); ++i)
        answer.Add(2048 * (i + 1));
    logger.logReceived(0, 1, answer);

    const auto scaled = [&](int i) { return IoUnitDictionary::desc(logged.at(i)->getLoggableUnit())->scale(2048 * (i + 1)); };
    QCOMPARE(view.getLoggerValueByChannel(0), QVariant(100.0));
    QCOMPARE(view.getLoggerValueByChannel(logged.at(1)->getLoggableChannel()), QVariant(scaled(1)));
    // Function 0 is every virtual channel's: channel 0 answers first.
    QCOMPARE(view.getLoggerValueByFunction(0), QVariant(100.0));
    // An IO with two functions answers for both; of two IOs with one function
    // the lower channel answers.
    QCOMPARE(view.getLoggerValueByFunction(10), QVariant(scaled(0)));
    QCOMPARE(view.getLoggerValueByFunction(Logger::TakeupStatusFunction), QVariant(scaled(0)));
    QCOMPARE(view.getCurentTakeupStatus(), 2048);
    QVERIFY(!view.getLoggerValueByFunction(999).isValid());

    // After the stop the last values stay.
    logger.stopLogging();
    QCOMPARE(view.getLoggerValueByFunction(10), QVariant(scaled(0)));
    QCOMPARE(view.getCurentTakeupStatus(), 2048);

    // Functions bound or unbound later are followed at the next lookup.
    twoFunctions->function_remove(10);
    QCOMPARE(view.getLoggerValueByFunction(10), QVariant(scaled(2)));
    logged.at(1)->function_add(999);
    QCOMPARE(view.getLoggerValueByFunction(999), QVariant(scaled(1)));
    twoFunctions->function_setExclusive(999);
    QCOMPARE(view.getLoggerValueByFunction(999), QVariant(scaled(0)));
    QVERIFY(!view.getLoggerValueByFunction(Logger::TakeupStatusFunction).isValid());
    twoFunctions->function_clearAll();
    QCOMPARE(view.getLoggerValueByFunction(999), QVariant(scaled(1)));

    // An IO without datalogger channel is never found, whatever its functions.
    const int constId = fx->container->addIo(Input_Type_ConstantValueInput);
    Io *constant = fx->io(constId);
    QVERIFY(constant);
    QVERIFY(!fx->container->getLoggables().contains(constId));
    constant->function_add(4242);
    QVERIFY(!view.getLoggerValueByFunction(4242).isValid());
    QCOMPARE(view.allLoggSize(), 3 + logged.size());
}

void TestLogger::lookupSurvivesLoggerDeletion()
{
    auto *logger = new Logger(fx->container.get(), false, false);
    LoggableContainer view(logger);
    logger->startLogging();
    logger->logReceived(0, 1, values({512}));
    QCOMPARE(view.getLoggerValueByChannel(0), QVariant(50.0));
    // The application core deletes the logger before its view.
    delete logger;
    QCOMPARE(view.allLoggSize(), 0);
    QVERIFY(!view.getLoggerValueByFunction(0).isValid());
    QCOMPARE(view.getCurentTakeupStatus(), 0);
}

void TestLogger::loggerDataModel()
{
    LoggerData model(fx->app->driverIoFunctionDictionary);
    model.addChannel(0, 5, 2);
    model.addChannel(1, 6, 2);
    model.addChannel(0, 7, 3);
    model.addChannel(1, 5, 3); // moves channel 5
    QCOMPARE(model.placements.value(5).rect, 1);
    QCOMPARE(model.placements.value(5).axis, 3);

    model.removeChannel(1, 3);
    QCOMPARE(model.placements.value(5).rect, -1);
    QCOMPARE(model.placements.value(6).rect, 1);
    QCOMPARE(model.placements.size(), 3);
    model.removeChart(0);
    QCOMPARE(model.placements.keys(), (QList<int>{5, 6}));

    QMap<int, IoDataLoggerIF::Loggable> channels{{1, {QStringLiteral("x")}}};
    model.prependHardcodedChannels(channels);
    QCOMPARE(channels.size(), 1);

    model.openLogFile({{QStringLiteral("A")}, {QStringLiteral("B b")}});
    const QString path = model.logFilePath();
    QCOMPARE(QFileInfo(path).absolutePath(), QDir(dataFolder()).filePath(QStringLiteral("Logs")));
    QVERIFY(QRegularExpression(QStringLiteral("^log-\\d{4}\\.\\d\\d\\.\\d\\d-\\d{6}\\.log$"))
                .match(QFileInfo(path).fileName())
                .hasMatch());
    QCOMPARE(fileLines(path), QStringList{QStringLiteral("#;timestamp;A;B b;")});
}

QTEST_GUILESS_MAIN(TestLogger)
#include "tst_logger.moc"
