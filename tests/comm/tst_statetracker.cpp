/*
 * Checks which signals a StateTracker sends, in what order and how often, when its connection and
 * live tuning flags change. All tests but the first drive the shared AppManager::st, so state
 * would leak from one to the next if init() did not put both flags back. A Recorder made at the
 * start of a test gathers the signals into one list, which is then compared with the expected
 * sequence.
 */
#include "app/ui/AppManager.h"

#include <QSignalSpy>
#include <QtTest>

// Records both signals in one list so the order between them is checked.
class Recorder : public QObject
{
    Q_OBJECT
public:
    QStringList log;
    explicit Recorder(StateTracker *st)
    {
        // The bool goes into arg() as an integer, giving "conn:1" or "conn:0". With `this` as
        // context the connections end when the recorder leaves the test's scope.
        connect(st, &StateTracker::connectionStatusChanged, this,
                [this](bool s) { log << QStringLiteral("conn:%1").arg(s); });
        connect(st, &StateTracker::liveTuningStatusChanged, this,
                [this](bool s) { log << QStringLiteral("live:%1").arg(s); });
    }
};

class TstStateTracker : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test function and each data row. The fields are assigned directly because
    // the setters would emit signals.
    void init()
    {
        // Return the shared instance to "disconnected" without a fuss.
        AppManager::st.gcuConnected = false;
        AppManager::st.liveTuningEnabled = false;
    }

    void startsDisconnected()
    {
        StateTracker fresh;
        QVERIFY(!fresh.gcuConnected);
        QVERIFY(!fresh.liveTuningEnabled);
        QVERIFY(fresh.connectedGcuSerial.isEmpty());
    }

    void liveTuningRefusedWhileDisconnected_data()
    {
        QTest::addColumn<bool>("value");
        QTest::newRow("on") << true;
        QTest::newRow("off") << false;
    }
    void liveTuningRefusedWhileDisconnected()
    {
        QFETCH(bool, value);
        Recorder r(&AppManager::st);
        // Must precede the call, and the test fails if the message does not arrive. Turning live
        // tuning off is refused just like turning it on.
        QTest::ignoreMessage(QtDebugMsg,
                             "void StateTracker::setLiveTuningEnabled(bool) Cannot enable live tuning while GCU is disconnected!");
        AppManager::st.setLiveTuningEnabled(value);
        QVERIFY(r.log.isEmpty());
        QVERIFY(!AppManager::st.liveTuningEnabled);
    }

    void connectAndDisconnectOrder()
    {
        Recorder r(&AppManager::st);
        AppManager::st.setGcuConnected(true);
        QCOMPARE(r.log, QStringList({"conn:1", "live:1"}));
        QVERIFY(AppManager::st.gcuConnected);
        QVERIFY(AppManager::st.liveTuningEnabled);

        // Listeners of the connection signal find live tuning already off.
        bool liveSeenOnDisconnect = true;
        auto c = connect(&AppManager::st, &StateTracker::connectionStatusChanged, this,
                         [&](bool) { liveSeenOnDisconnect = AppManager::st.liveTuningEnabled; });
        r.log.clear();
        AppManager::st.setGcuConnected(false);
        // The lambda refers to a local variable but is tied to the test object, which outlives
        // this function, so a later signal would write to a dead variable.
        disconnect(c);
        QCOMPARE(r.log, QStringList({"live:0", "conn:0"}));
        QVERIFY(!liveSeenOnDisconnect);
        QVERIFY(!AppManager::st.gcuConnected);
    }

    void repeatedCallsEmitAgain()
    {
        Recorder r(&AppManager::st);
        AppManager::st.setGcuConnected(true);
        AppManager::st.setLiveTuningEnabled(false);
        AppManager::st.setLiveTuningEnabled(true);
        AppManager::st.setLiveTuningEnabled(true);
        AppManager::st.setLiveTuningEnabled(false);
        // Connecting again switches live tuning back on although the user turned it off.
        AppManager::st.setGcuConnected(true);
        // The setters do not compare with the old value: the second setLiveTuningEnabled(true)
        // gives a second "live:1".
        QCOMPARE(r.log, QStringList({"conn:1", "live:1", "live:0", "live:1", "live:1", "live:0",
                                     "conn:1", "live:1"}));
        QVERIFY(AppManager::st.liveTuningEnabled);

        r.log.clear();
        AppManager::st.setGcuConnected(false);
        QTest::ignoreMessage(QtDebugMsg,
                             "void StateTracker::setLiveTuningEnabled(bool) Cannot enable live tuning while GCU is disconnected!");
        AppManager::st.setGcuConnected(false);
        // The second disconnect has its live tuning part refused, hence one "live:0" but two
        // "conn:0".
        QCOMPARE(r.log, QStringList({"live:0", "conn:0", "conn:0"}));
    }

    void serialSurvivesDisconnect()
    {
        AppManager::st.connectedGcuSerial = QStringLiteral("SIM0001");
        AppManager::st.setGcuConnected(true);
        AppManager::st.setGcuConnected(false);
        QCOMPARE(AppManager::st.connectedGcuSerial, QStringLiteral("SIM0001"));
    }
};

QTEST_GUILESS_MAIN(TstStateTracker)
#include "tst_statetracker.moc"
