// The segmented, verified upload of a configuration, against the simulator.
#include "LinkFixture.h"

#include "comm/ProcedureSendConfig.h"

#include "commands.pb.h"

#include <QThread>

namespace {

// Step time-outs of the tests. A step that must be answered gets seconds, so
// that a machine busy with parallel builds still answers in time; only a step
// whose silence is under test is made to expire. Timers fire late under load,
// never early, so every wait below is generous and ends on a condition.
const ProcedureSendConfig::Timeouts Relaxed{5000, 20000};
const ProcedureSendConfig::Timeouts QuietStep{2500, 4000, 2500};
const int LongWaitMs = WaitBound::ms(60000);

// Connects with a firmware time-out that a loaded machine cannot trip.
bool connectRelaxed(LinkFixture &f)
{
    f.comm->setFirmwareIdTimeout(LongWaitMs);
    QEvent e(CustomEvent::type(CustomEvent::Connect));
    QCoreApplication::sendEvent(f.comm, &e);
    return QTest::qWaitFor([&f] { return f.comm->linkState() == 2; }, WaitBound::ms(LongWaitMs));
}

struct Step {
    int kind;
    uint segment;
    bool operator==(const Step &o) const { return kind == o.kind && segment == o.segment; }
};

QList<Step> steps(const GcuSimulator &sim)
{
    QList<Step> out;
    for (const Command &c : sim.transcript()) {
        switch (c.req_case()) {
        case Command::kEraseConfiguration:
            out << Step{150 + 2, c.eraseconfiguration().segment()};
            break;
        case Command::kWriteConfiguration:
            out << Step{150, c.writeconfiguration().segment()};
            break;
        case Command::kReadConfiguration:
            out << Step{151, c.readconfiguration().segment()};
            break;
        default:
            break;
        }
    }
    return out;
}

QString text(const QList<Step> &s)
{
    QStringList parts;
    for (const Step &st : s)
        parts << QStringLiteral("%1/%2").arg(st.kind).arg(st.segment);
    return parts.join(QLatin1Char(' '));
}

} // namespace

class TstSendConfig : public QObject
{
    Q_OBJECT

private slots:
    void uploadSequence_data();
    void uploadSequence();
    void timeouts_data();
    void timeouts();
    void slowRewritesShareTheSegmentTime();
    void programHeldUpBeforeTheRequestLeft();
    void linkEndEndsTheUpload_data();
    void linkEndEndsTheUpload();
    void withoutPortFailsBeforeAnyErase();
    void uploadWaitsForTheAnswersOwed_data();
    void uploadWaitsForTheAnswersOwed();
    void secondSendAfterAFirstThatGaveUp();
    void answersOfOtherKindsAndSegmentsIgnored();
    void answersWithoutSegmentUpload();
    void lateTemplateReadAfterFailureIsNoDownload();
    void compareConfigurations_data();
    void compareConfigurations();
};

void TstSendConfig::uploadSequence_data()
{
    QTest::addColumn<int>("corruptTemplateReads");
    QTest::addColumn<int>("corruptUserReads");
    QTest::addColumn<bool>("checksum");
    QTest::addColumn<QString>("sequence");
    QTest::addColumn<QString>("failure"); // empty: success

    const QString plain = QStringLiteral("152/0 152/6 150/6 151/6 150/0 151/0");
    const QString limitNote = ProcedureSendConfig::UserSegmentErasedNote;
    QTest::newRow("clean") << 0 << 0 << false << plain << "";
    QTest::newRow("checksum appended to reads") << 0 << 0 << true << plain << "";
    QTest::newRow("template read-back wrong once")
        << 1 << 0 << false << "152/0 152/6 150/6 151/6 150/6 151/6 150/0 151/0" << "";
    QTest::newRow("template read-back wrong twice")
        << 2 << 0 << true << "152/0 152/6 150/6 151/6 150/6 151/6 150/6 151/6 150/0 151/0" << "";
    QTest::newRow("template read-back wrong three times")
        << 3 << 0 << false << "152/0 152/6 150/6 151/6 150/6 151/6 150/6 151/6"
        << QStringLiteral("template segment write retry limit breached") + limitNote;
    QTest::newRow("user read-back wrong twice")
        << 0 << 2 << false << "152/0 152/6 150/6 151/6 150/0 151/0 150/0 151/0 150/0 151/0" << "";
    QTest::newRow("user read-back wrong three times")
        << 0 << 3 << false << "152/0 152/6 150/6 151/6 150/0 151/0 150/0 151/0 150/0 151/0"
        << QStringLiteral("user segment write retry limit breached") + limitNote;
}

void TstSendConfig::uploadSequence()
{
    QFETCH(int, corruptTemplateReads);
    QFETCH(int, corruptUserReads);
    QFETCH(bool, checksum);
    QFETCH(QString, sequence);
    QFETCH(QString, failure);

    LinkFixture f;
    QVERIFY(connectRelaxed(f));
    AppManager::st.setLiveTuningEnabled(false);
    f.sim.clearTranscript();
    f.sim.setAppendChecksum(checksum);
    if (corruptTemplateReads)
        f.sim.setCorruptReads(corruptTemplateReads, 6);
    else if (corruptUserReads)
        f.sim.setCorruptReads(corruptUserReads, 0);

    // A template as shipped may carry 4 trailing bytes; it is sent as it is.
    const std::string templ = configImage(QStringLiteral("template"), 6, true);
    const std::string user = configImage(QStringLiteral("user"), 7);
    ProcedureSendConfig procedure(templ, user, f.comm, nullptr, Relaxed);
    QSignalSpy ok(&procedure, &ProcedureSendConfig::success);
    QSignalSpy failed(&procedure, &ProcedureSendConfig::failure);
    QVERIFY(QTest::qWaitFor([&] { return ok.count() + failed.count() > 0; }, WaitBound::ms(LongWaitMs)));
    QTest::qWait(100); // nothing more may follow

    QCOMPARE(text(steps(f.sim)), sequence);
    if (failure.isEmpty()) {
        QCOMPARE(ok.count(), 1);
        QCOMPARE(failed.count(), 0);
        QCOMPARE(f.sim.segment(6), QByteArray::fromStdString(templ));
        QCOMPARE(f.sim.segment(0), QByteArray::fromStdString(user));
        // The images travel whole, the template with its trailing bytes.
        for (const Command &c : f.sim.transcript())
            if (c.has_writeconfiguration())
                QCOMPARE(c.writeconfiguration().data(), c.writeconfiguration().segment() == 6 ? templ : user);
    } else {
        QCOMPARE(ok.count(), 0);
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.first().first().toString(), failure);
    }
    // Let go of as it ended: its owner reads the GCU at once.
    QVERIFY(!f.comm->procedureActive());
}

void TstSendConfig::timeouts_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("answered"); // answers of that kind before the GCU goes quiet
    QTest::addColumn<QString>("reason");
    const QString note = ProcedureSendConfig::UserSegmentErasedNote;
    QTest::newRow("firmware id before the erase")
        << int(Command::kGetFirmwareId) << 0
        << QStringLiteral("the GCU did not answer what it was asked before the upload within 2.5 s; nothing on "
                          "the GCU was changed");
    QTest::newRow("user erase") << int(Command::kEraseConfiguration) << 0
                                << QStringLiteral("user segment erase timeout")
                                       + ProcedureSendConfig::UserSegmentMayBeErasedNote;
    QTest::newRow("template erase") << int(Command::kEraseConfiguration) << 1
                                    << QStringLiteral("template segment erase timeout") + note;
    QTest::newRow("template write") << int(Command::kWriteConfiguration) << 0
                                    << QStringLiteral("template segment write timeout") + note;
    QTest::newRow("template read") << int(Command::kReadConfiguration) << 0
                                   << QStringLiteral("template segment write timeout") + note;
    QTest::newRow("user write") << int(Command::kWriteConfiguration) << 1
                                << QStringLiteral("user segment write timeout") + note;
    QTest::newRow("user read") << int(Command::kReadConfiguration) << 1
                               << QStringLiteral("user segment write timeout") + note;
}

void TstSendConfig::timeouts()
{
    QFETCH(int, kind);
    QFETCH(int, answered);
    QFETCH(QString, reason);
    LinkFixture f;
    QVERIFY(connectRelaxed(f));
    AppManager::st.setLiveTuningEnabled(false);
    f.sim.setAnswerLimit(kind, answered);

    ProcedureSendConfig procedure(configImage(QStringLiteral("t")), configImage(QStringLiteral("u")), f.comm,
                                  nullptr, QuietStep);
    QSignalSpy ok(&procedure, &ProcedureSendConfig::success);
    QSignalSpy failed(&procedure, &ProcedureSendConfig::failure);
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, LongWaitMs);
    QCOMPARE(failed.first().first().toString(), reason);
    QCOMPARE(procedure.userSegmentMayBeErased(), kind != Command::kGetFirmwareId);
    QTest::qWait(200);
    QCOMPARE(failed.count(), 1);
    QCOMPARE(ok.count(), 0);
}

void TstSendConfig::slowRewritesShareTheSegmentTime()
{
    // Each read-back alone is in time, but the write, the read-backs and the
    // rewrites of one segment together are not.
    LinkFixture f;
    QVERIFY(connectRelaxed(f));
    AppManager::st.setLiveTuningEnabled(false);
    // Three read-backs of 1200 ms each cannot fit in 3000 ms; one would. Load
    // only makes them later, so the outcome does not depend on it.
    f.sim.setCorruptReads(2, 6);
    f.sim.setDelay(Command::kReadConfiguration, 1200);
    ProcedureSendConfig procedure(configImage(QStringLiteral("t")), configImage(QStringLiteral("u")), f.comm,
                                  nullptr, ProcedureSendConfig::Timeouts{Relaxed.eraseMs, 3000});
    QSignalSpy failed(&procedure, &ProcedureSendConfig::failure);
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, LongWaitMs);
    QCOMPARE(failed.first().first().toString(),
             QStringLiteral("template segment write timeout") + ProcedureSendConfig::UserSegmentErasedNote);
    QVERIFY(!f.sim.hasSegment(0) || f.sim.segment(0).isEmpty());
}

// The program is held up right after it starts the upload (its backup on a
// slow disk, a busy screen) for longer than the erase may take: the request
// has not even left when the step's time runs out, so that time is not the
// GCU's, and the upload goes on.
void TstSendConfig::programHeldUpBeforeTheRequestLeft()
{
    LinkFixture f;
    QVERIFY(connectRelaxed(f));
    AppManager::st.setLiveTuningEnabled(false);
    f.sim.clearTranscript();
    ProcedureSendConfig procedure(configImage(QStringLiteral("t")), configImage(QStringLiteral("u")), f.comm,
                                  nullptr, ProcedureSendConfig::Timeouts{3000, 20000, 3000});
    QSignalSpy ok(&procedure, &ProcedureSendConfig::success);
    QSignalSpy failed(&procedure, &ProcedureSendConfig::failure);
    QThread::msleep(4000); // the held-up program, longer than an erase may take: no event is handled
    QVERIFY(QTest::qWaitFor([&] { return ok.count() + failed.count() > 0; }, WaitBound::ms(LongWaitMs)));
    QCOMPARE(failed.value(0).value(0).toString(), QString());
    QCOMPARE(ok.count(), 1);
    QCOMPARE(text(steps(f.sim)), QStringLiteral("152/0 152/6 150/6 151/6 150/0 151/0"));
}

void TstSendConfig::linkEndEndsTheUpload_data()
{
    QTest::addColumn<bool>("unplug");
    QTest::addColumn<QString>("reason");
    QTest::newRow("GCU pulled") << true
                                << QStringLiteral("lost connection to the GCU") + ProcedureSendConfig::UserSegmentErasedNote;
    QTest::newRow("link closed")
        << false << QStringLiteral("the connection to the GCU was closed") + ProcedureSendConfig::UserSegmentErasedNote;
}

// The template write is under way when the link ends: the upload fails then,
// naming the link, not when the step's time runs out.
void TstSendConfig::linkEndEndsTheUpload()
{
    QFETCH(bool, unplug);
    QFETCH(QString, reason);
    LinkFixture f;
    QVERIFY(connectRelaxed(f));
    AppManager::st.setLiveTuningEnabled(false);
    f.sim.setNoAnswer(Command::kWriteConfiguration);
    ProcedureSendConfig procedure(configImage(QStringLiteral("t")), configImage(QStringLiteral("u")), f.comm,
                                  nullptr, Relaxed);
    QSignalSpy failed(&procedure, &ProcedureSendConfig::failure);
    QVERIFY(QTest::qWaitFor([&] { return procedure.currentState() == 2; }, WaitBound::ms(LongWaitMs)));
    // (The user's Disconnect request is dropped while an upload runs; the
    // firmware window's disconnect is a call.)
    if (unplug)
        f.sim.unplug();
    else
        f.comm->disconnectFromGcu();
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, LongWaitMs);
    QCOMPARE(failed.first().first().toString(), reason);
    QVERIFY(procedure.userSegmentMayBeErased());
    QCOMPARE(f.comm->linkState(), 0);
}

void TstSendConfig::withoutPortFailsBeforeAnyErase()
{
    LinkFixture f;
    auto *procedure = new ProcedureSendConfig(configImage(QStringLiteral("t")), configImage(QStringLiteral("u")),
                                              f.comm, nullptr, ProcedureSendConfig::Timeouts{600, 5000, 1000});
    QSignalSpy failed(procedure, &ProcedureSendConfig::failure);
    // The lost request fails the procedure when its step time runs out, not
    // at once; no erase was ever asked.
    QCoreApplication::processEvents();
    QCOMPARE(failed.count(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, LongWaitMs);
    QCOMPARE(failed.first().first().toString(),
             QStringLiteral("the GCU did not answer what it was asked before the upload within 1 s; nothing on "
                            "the GCU was changed"));
    QVERIFY(!procedure->userSegmentMayBeErased());
    QVERIFY(procedure->gcuLeftUntouched());
    // Let go of as it ended, so that its owner may read the GCU at once; a
    // second upload started before the first is deleted keeps the link.
    QVERIFY(!f.comm->procedureActive());
    auto *next = new ProcedureSendConfig(configImage(QStringLiteral("t")), configImage(QStringLiteral("u")), f.comm,
                                         nullptr, ProcedureSendConfig::Timeouts{600, 5000, 1000});
    QVERIFY(f.comm->procedureActive());
    delete procedure;
    QVERIFY(f.comm->procedureActive());
    delete next;
    QVERIFY(!f.comm->procedureActive());
}

void TstSendConfig::uploadWaitsForTheAnswersOwed_data()
{
    QTest::addColumn<int>("owed"); // the request kind the GCU answers late
    QTest::newRow("the read at connection") << int(Command::kReadConfiguration);
    QTest::newRow("the map tuner's start") << int(Command::kMapTunerStart);
    QTest::newRow("last used points") << int(Command::kMapTunerGetLastGetValue);
}

// Send is pressed while the GCU still owes answers to what the suite asked
// before; it answers in order, each seconds after it was asked. The erase's
// answer comes behind them: its time must not run before that, and nothing
// may be erased while the GCU still owes anything.
void TstSendConfig::uploadWaitsForTheAnswersOwed()
{
    QFETCH(int, owed);
    LinkFixture f;
    f.mapData.tunerIdOfMap = {{1, 6}};
    f.comm->setDomainLogic(&f.mapData, &f.logger);
    QVERIFY(connectRelaxed(f));
    AppManager::st.setLiveTuningEnabled(false);
    f.sim.setDelay(owed, 3000);
    switch (owed) {
    case Command::kReadConfiguration:
        QVERIFY(f.comm->checkUserSegment());
        break;
    case Command::kMapTunerStart:
        f.send(CustomEvent::MapTunerStart);
        break;
    default:
        QCoreApplication::postEvent(f.comm, new EventMapTunerLastGetValueReq({6, 6, 6}));
        break;
    }
    QVERIFY(QTest::qWaitFor([&] { return f.sim.lateAnswersPending() > 0; }, WaitBound::ms(LongWaitMs)));
    f.sim.setDelay(owed, 0); // the upload's own requests are answered at once
    f.comm->cancelUserSegmentCheck(); // as the upload's owner does
    int owedAtErase = -1;
    QObject::connect(&f.sim, &GcuSimulator::commandReceived, &f.sim, [&](int kind) {
        if (kind == Command::kEraseConfiguration && owedAtErase < 0)
            owedAtErase = f.sim.lateAnswersPending();
    });

    const std::string user = configImage(QStringLiteral("user"), 7);
    ProcedureSendConfig procedure(configImage(QStringLiteral("template"), 6, true), user, f.comm, nullptr,
                                  ProcedureSendConfig::Timeouts{1000, 20000, 30000});
    QSignalSpy ok(&procedure, &ProcedureSendConfig::success);
    QSignalSpy failed(&procedure, &ProcedureSendConfig::failure);
    QVERIFY(QTest::qWaitFor([&] { return ok.count() + failed.count() > 0; }, WaitBound::ms(LongWaitMs)));
    QCOMPARE(failed.value(0).value(0).toString(), QString());
    QCOMPARE(ok.count(), 1);
    QCOMPARE(owedAtErase, 0);
    QCOMPARE(f.sim.segment(0), QByteArray::fromStdString(user));
    QCOMPARE(text(steps(f.sim)).section(QLatin1Char(' '), -6), QStringLiteral("152/0 152/6 150/6 151/6 150/0 151/0"));
}

// The GCU answers reads 3 s late, and the answers after them wait. The
// first upload gives up waiting for its firmware id (nothing changed), the
// GCU is read again as its owner does, and Send is pressed again: the first
// upload's firmware id comes while the second still waits for the read and
// its own. The second upload erases only behind the answer to its own
// request, with nothing owed any more.
void TstSendConfig::secondSendAfterAFirstThatGaveUp()
{
    LinkFixture f;
    QVERIFY(connectRelaxed(f));
    AppManager::st.setLiveTuningEnabled(false);
    f.sim.setDelay(Command::kReadConfiguration, 3000);
    QVERIFY(f.comm->checkUserSegment());
    QVERIFY(QTest::qWaitFor([&] { return f.sim.lateAnswersPending() > 0; }, LongWaitMs));
    f.comm->cancelUserSegmentCheck(); // as the upload's owner does

    const std::string templ = configImage(QStringLiteral("template"), 6, true);
    const std::string user = configImage(QStringLiteral("user"), 7);
    {
        ProcedureSendConfig first(templ, user, f.comm, nullptr, ProcedureSendConfig::Timeouts{5000, 20000, 500});
        QSignalSpy failed(&first, &ProcedureSendConfig::failure);
        QVERIFY(QTest::qWaitFor([&] { return !failed.isEmpty(); }, LongWaitMs));
        QVERIFY2(first.gcuLeftUntouched(), qPrintable(failed.first().first().toString()));
    }
    // Read again, as after an upload that changed nothing; still owed when
    // the first upload's firmware id comes.
    QVERIFY(f.sim.lateAnswersPending() > 0);
    QVERIFY(f.comm->checkUserSegment());
    f.comm->cancelUserSegmentCheck();
    int owedAtErase = -1;
    QObject::connect(&f.sim, &GcuSimulator::commandReceived, &f.sim, [&](int kind) {
        if (kind == Command::kEraseConfiguration && owedAtErase < 0)
            owedAtErase = f.sim.lateAnswersPending();
    });

    ProcedureSendConfig second(templ, user, f.comm, nullptr, ProcedureSendConfig::Timeouts{5000, 60000, 60000});
    QSignalSpy ok(&second, &ProcedureSendConfig::success);
    QSignalSpy failed(&second, &ProcedureSendConfig::failure);
    QVERIFY(QTest::qWaitFor([&] { return ok.count() + failed.count() > 0; }, 2 * LongWaitMs));
    QCOMPARE(failed.value(0).value(0).toString(), QString());
    QCOMPARE(owedAtErase, 0);
    QCOMPARE(ok.count(), 1);
    QCOMPARE(f.sim.segment(0), QByteArray::fromStdString(user));
    QCOMPARE(text(steps(f.sim)).section(QLatin1Char(' '), -6), QStringLiteral("152/0 152/6 150/6 151/6 150/0 151/0"));
}

void TstSendConfig::answersOfOtherKindsAndSegmentsIgnored()
{
    LinkFixture f;
    QVERIFY(connectRelaxed(f));
    AppManager::st.setLiveTuningEnabled(false);
    f.sim.setDelay(Command::kEraseConfiguration, 200);
    ProcedureSendConfig procedure(configImage(QStringLiteral("t")), configImage(QStringLiteral("u")), f.comm,
                                  nullptr, Relaxed);
    QSignalSpy ok(&procedure, &ProcedureSendConfig::success);
    Response bare;
    bare.set_result(flashEraseError);
    Response write;
    write.mutable_writeconfiguration();
    Response eraseOther;
    eraseOther.mutable_eraseconfiguration()->set_segment(6);
    // The procedure's step right after it saw each answer (it was connected
    // first). As the erase goes out, the answers are written, before the
    // simulator has even read the erase request: they reach the link ahead
    // of its answer.
    QList<int> stateAfter;
    QObject::connect(f.comm, &CommService::responseReceived, &procedure, [&] {
        stateAfter << procedure.currentState();
        if (stateAfter.size() == 1)
            for (const Response &r : {bare, write, eraseOther})
                f.sim.sendUnsolicited(r);
    });
    QTRY_VERIFY_WITH_TIMEOUT(stateAfter.size() >= 5, LongWaitMs);
    QCOMPARE(stateAfter.mid(0, 5), (QList<int>{0, 0, 0, 0, 1}));
    QTRY_COMPARE_WITH_TIMEOUT(ok.count(), 1, LongWaitMs);
}

void TstSendConfig::answersWithoutSegmentUpload()
{
    // A GCU that leaves `segment` unset in its answers still takes an upload.
    LinkFixture f;
    QVERIFY(connectRelaxed(f));
    AppManager::st.setLiveTuningEnabled(false);
    f.sim.setOmitSegment(true);
    const std::string templ = configImage(QStringLiteral("template"), 6, true);
    const std::string user = configImage(QStringLiteral("user"), 7);
    ProcedureSendConfig procedure(templ, user, f.comm, nullptr, Relaxed);
    QSignalSpy ok(&procedure, &ProcedureSendConfig::success);
    QSignalSpy failed(&procedure, &ProcedureSendConfig::failure);
    QVERIFY(QTest::qWaitFor([&] { return ok.count() + failed.count() > 0; }, WaitBound::ms(LongWaitMs)));
    QCOMPARE(failed.count(), 0);
    QCOMPARE(ok.count(), 1);
    QCOMPARE(f.sim.segment(6), QByteArray::fromStdString(templ));
    QCOMPARE(f.sim.segment(0), QByteArray::fromStdString(user));
    QVERIFY(!procedure.userSegmentMayBeErased());
}

void TstSendConfig::lateTemplateReadAfterFailureIsNoDownload()
{
    LinkFixture f;
    QVERIFY(connectRelaxed(f));
    AppManager::st.setLiveTuningEnabled(false);
    // The GCU holds back its read-back of the template until after the
    // procedure has timed out and is gone; the test releases it by hand.
    f.sim.setAnswerLimit(Command::kReadConfiguration, 0);
    const std::string templ = configImage(QStringLiteral("t"));
    auto *procedure = new ProcedureSendConfig(templ, configImage(QStringLiteral("u")), f.comm, nullptr,
                                              ProcedureSendConfig::Timeouts{Relaxed.eraseMs, 1000});
    QSignalSpy failed(procedure, &ProcedureSendConfig::failure);
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, LongWaitMs);
    QCOMPARE(failed.first().first().toString(),
             QStringLiteral("template segment write timeout") + ProcedureSendConfig::UserSegmentErasedNote);
    delete procedure;

    Response late;
    late.mutable_readconfiguration()->set_segment(6);
    late.mutable_readconfiguration()->set_data(templ);
    // A pong right behind it: once the pong is routed, the read-back was handled.
    Response marker;
    marker.mutable_pong()->set_seq_no(77);
    QSignalSpy routed(f.comm, &CommService::responseReceived);
    f.sim.sendUnsolicited(late);
    f.sim.sendUnsolicited(marker);
    QTRY_VERIFY_WITH_TIMEOUT(!routed.isEmpty(), LongWaitMs);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(f.parent.count(CustomEvent::GcuReadConfigResp), 0);
    QVERIFY(f.messages.isEmpty());
}

void TstSendConfig::compareConfigurations_data()
{
    QTest::addColumn<QByteArray>("read");
    QTest::addColumn<bool>("equal");
    const QByteArray image = QByteArray::fromHex("020000000801");
    QTest::newRow("same") << image << true;
    QTest::newRow("checksum dropped") << image + QByteArray::fromHex("aabbccdd") << true;
    QTest::newRow("one byte short") << image.left(5) << false;
    QTest::newRow("one byte more") << image + QByteArray::fromHex("aa") << false;
    QTest::newRow("three bytes more") << image + QByteArray::fromHex("aabbcc") << false;
    QTest::newRow("five bytes more") << image + QByteArray::fromHex("aabbccddee") << false;
    QTest::newRow("one byte differs") << QByteArray::fromHex("020000000802") << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void TstSendConfig::compareConfigurations()
{
    QFETCH(QByteArray, read);
    QFETCH(bool, equal);
    LinkFixture f;
    ProcedureSendConfig procedure("", "", f.comm, nullptr);
    ReadConfigurationResp r;
    r.set_data(read.toStdString());
    if (!equal)
        QTest::ignoreMessage(QtDebugMsg, "----- Configurations mismatch -----");
    QCOMPARE(procedure.compareConfigurations(&r, QByteArray::fromHex("020000000801").toStdString()), equal);
}

QTEST_GUILESS_MAIN(TstSendConfig)
#include "tst_sendconfig.moc"
// The fixture's meta-object code, compiled here rather than in a file of its own.
#include "moc_LinkFixture.cpp"
