// A link takes as its own only what follows the pong to its opening ping:
// that holds only while no earlier link, of this program or another, can
// have written the same ping number, whose pong the GCU may still owe. The
// test plays the GCU on a pseudo-terminal and starts programs of their own
// (the test started again), each opening one link (the suite's, or the
// firmware windows') and ending, as a user starts the suite again: the
// first frame each writes is read at the GCU's end, and no two opening
// pings may carry one number.

#include "ScenarioProcess.h"

#include "PtyPort.h"

#include "comm/CommService.h"
#include "comm/Frame.h"
#include "comm/PortEnumerator.h"
#include "loader/ComPort.h"

#include "commands.pb.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>


class TstPingSource : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void everyProgramOpensWithANumberOfItsOwn_data();
    void everyProgramOpensWithANumberOfItsOwn();

private:
    QTemporaryDir home;
};

void TstPingSource::initTestCase()
{
    QVERIFY(home.isValid());
    qputenv("HOME", home.path().toUtf8());
}

void TstPingSource::everyProgramOpensWithANumberOfItsOwn_data()
{
    // The link each program in turn opens.
    QTest::addColumn<QStringList>("links");
    QTest::newRow("the suite's link, three times") << QStringList{"suite", "suite", "suite"};
    QTest::newRow("the firmware windows' link, three times") << QStringList{"loader", "loader", "loader"};
    QTest::newRow("both links in turn") << QStringList{"suite", "loader", "suite", "loader"};
}

void TstPingSource::everyProgramOpensWithANumberOfItsOwn()
{
    QFETCH(QStringList, links);
    PtyPort gcu;
    QString error;
    QVERIFY2(gcu.open(&error), qPrintable(error));
    QByteArray read;
    connect(&gcu, &PtyPort::received, this, [&read](const QByteArray &bytes) { read += bytes; });

    QList<quint32> numbers;
    for (const QString &link : qAsConst(links)) {
        read.clear();
        ScenarioProcess program;
        QVERIFY(program.start(QStringLiteral("open"), {link, gcu.slavePath()}));
        QVERIFY(program.waitForEnd(60000));
        QVERIFY2(program.endedNormally(), qPrintable(program.summary()));
        // Its first frame, read at the GCU's end.
        QByteArray first;
        QTRY_VERIFY2(Frame::decode(read, &first), qPrintable(read.toHex()));
        Command ping;
        QVERIFY(ping.ParseFromArray(first.constData(), first.size()));
        QVERIFY2(ping.req_case() == Command::kPing, ping.ShortDebugString().c_str());
        const quint32 number = ping.ping().seq_no();
        QVERIFY2(number != 0, "an opening ping of number 0, what an empty pong reads as");
        QVERIFY2(!numbers.contains(number),
                 qPrintable(QStringLiteral("%1 opened with %2, the number of an earlier program's link (those: %3)")
                                .arg(link)
                                .arg(number)
                                .arg(QStringList(QList<QString>([&numbers] {
                                         QList<QString> out;
                                         for (quint32 n : numbers)
                                             out << QString::number(n);
                                         return out;
                                     }()))
                                         .join(QStringLiteral(", ")))));
        numbers << number;
    }
}

// A program of its own: opens the link `args[0]` ("suite" or "loader") on
// the terminal `args[1]`, lets its opening go out, and ends.
static int openScenario(const QStringList &args)
{
    PortEntry entry;
    entry.path = args.value(1);
    entry.serialNumber = QStringLiteral("PING0001");
    QElapsedTimer clock;
    clock.start();
    auto sent = [&clock](const auto &bytesWaiting) {
        // Written, and a moment for the terminal to take it.
        while (bytesWaiting() > 0 && clock.elapsed() < WaitBound::ms(20000))
            QTest::qWait(5);
        QTest::qWait(50);
        return bytesWaiting() == 0;
    };
    if (args.value(0) == QLatin1String("loader")) {
        entry.hasIds = true;
        entry.vendorId = GcuUsb::VendorId;
        entry.productId = GcuUsb::ProductIdBootloader;
        ComPort port;
        if (!port.open(entry))
            return 2;
        return sent([&port] { return port.bytesWaiting(); }) ? 0 : 3;
    }
    CommService link;
    if (!link.connectTo(entry))
        return 2;
    return sent([&link] { return link.bytesWaiting(); }) ? 0 : 3;
}

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList scenario = ScenarioProcess::requested(argc, argv);
    if (!scenario.isEmpty())
        return scenario.value(0) == QLatin1String("open") ? openScenario(scenario.mid(1)) : 1;
    TstPingSource test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_pingsource.moc"
