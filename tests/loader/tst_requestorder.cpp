// Which request each frame of the GCU answers, on its own: the firmware
// windows' link and the upload build on it. The GCU answers in the order it
// was asked; a pong names its ping; a reset is answered by nothing; reports
// answer nothing; an answer no request waits for puts the connection out of
// step, and that is kept per connection.

#include "comm/LinkLife.h"
#include "comm/LinkOpening.h"
#include "loader/RequestOrder.h"

#include "commands.pb.h"

#include <QtTest>

namespace {

// One step of a script: "w <kind>" writes a request ("fw", "read", "ping N",
// "reset", "junk"), "t <answer>" gives the order a frame ("ok", "pong N",
// "fatal", "can", "id", "pong open": the pong to the opening ping, "pong
// again": to the ping it wrote again), "clear" ends the connection, "begin"
// begins one and writes its opening ping, "again" writes the opening's next
// ping.
std::string request(const QString &what)
{
    Command c;
    c.set_version(1);
    const QStringList w = what.split(QLatin1Char(' '));
    if (w.first() == QLatin1String("fw"))
        c.mutable_getfirmwareid();
    else if (w.first() == QLatin1String("read"))
        c.mutable_readconfiguration()->set_segment(0);
    else if (w.first() == QLatin1String("ping"))
        c.mutable_ping()->set_seq_no(w.value(1).toUInt());
    else if (w.first() == QLatin1String("reset"))
        c.mutable_reset()->set_index(1);
    else
        return std::string("\xff\xff\xff", 3);
    return c.SerializeAsString();
}

Response answer(const QString &what, quint32 opening)
{
    Response r;
    r.set_version(1);
    const QStringList w = what.split(QLatin1Char(' '));
    if (w.first() == QLatin1String("pong"))
        r.mutable_pong()->set_seq_no(w.value(1) == QLatin1String("open") ? opening : w.value(1).toUInt());
    else if (w.first() == QLatin1String("fatal"))
        r.mutable_fatalerror();
    else if (w.first() == QLatin1String("can"))
        r.mutable_candump();
    else if (w.first() == QLatin1String("id"))
        r.mutable_firmwareid()->set_major_version(0x101);
    else
        r.set_result(ok);
    return r;
}

// What a frame was found to be: "<request id>", with " after <ids>" for the
// requests it shows unanswered, "none", "report" or "owed" (before the
// connection's opening pong: someone else's).
QString outcome(const RequestOrder::Answer &a)
{
    if (a.fit == RequestOrder::Report)
        return QStringLiteral("report");
    if (a.fit == RequestOrder::NoRequest)
        return QStringLiteral("none");
    if (a.fit == RequestOrder::Owed)
        return QStringLiteral("owed");
    QString text = QString::number(a.request);
    if (!a.unanswered.empty()) {
        QStringList ids;
        for (quint64 id : a.unanswered)
            ids << QString::number(id);
        text += QStringLiteral(" after ") + ids.join(QLatin1Char(','));
    }
    return text;
}

} // namespace

class TstRequestOrder : public QObject
{
    Q_OBJECT

private slots:
    void frames_data();
    void frames();
    void outOfStepByConnection();
    void waitingIsBounded();
    void waitersBelongToTheirLink_data();
    void waitersBelongToTheirLink();
};

// A GCU that answers nothing is pinged every second, for hours: the
// requests kept waiting are bounded, the oldest given up first, and each
// one given up is said, so that whoever waits for it ends its wait.
void TstRequestOrder::waitingIsBounded()
{
    constexpr int Bound = 4096;
    RequestOrder order;
    quint64 forgotten = 1;
    for (int i = 0; i < Bound; ++i) {
        order.written(request(QStringLiteral("fw")), &forgotten);
        QCOMPARE(forgotten, quint64(0));
    }
    QCOMPARE(order.waitingCount(), Bound);
    const quint64 newest = order.written(request(QStringLiteral("fw")), &forgotten);
    QCOMPARE(forgotten, quint64(1));
    QCOMPARE(order.waitingCount(), Bound);
    QVERIFY(!order.isWaiting(1));
    QVERIFY(order.isWaiting(newest));
    // The answers go to the oldest still kept, in order.
    const RequestOrder::Answer a = order.take(answer(QStringLiteral("id"), 0));
    QCOMPARE(a.request, quint64(2));
}

void TstRequestOrder::frames_data()
{
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<QStringList>("outcomes");
    QTest::addColumn<bool>("outOfStep");

    QTest::newRow("answers in the order asked")
        << QStringList{"w fw", "w read", "t ok", "t ok"} << QStringList{"1", "2"} << false;
    QTest::newRow("an answer more than asked")
        << QStringList{"w fw", "t ok", "t ok"} << QStringList{"1", "none"} << true;
    QTest::newRow("a pong names its ping; what came before is unanswered")
        << QStringList{"w fw", "w read", "w ping 7", "w fw", "t pong 7", "t ok"} << QStringList{"3 after 1,2", "4"}
        << false;
    QTest::newRow("a pong of no ping waiting")
        << QStringList{"w ping 7", "t pong 8", "t pong 7"} << QStringList{"none", "1"} << true;
    QTest::newRow("a pong answers its ping once")
        << QStringList{"w ping 7", "t pong 7", "t pong 7"} << QStringList{"1", "none"} << true;
    QTest::newRow("a plain answer is not a ping's")
        << QStringList{"w ping 7", "w fw", "t ok", "t pong 7"} << QStringList{"2", "1"} << false;
    QTest::newRow("a reset waits for nothing")
        << QStringList{"w reset", "w fw", "t ok", "t ok"} << QStringList{"2", "none"} << true;
    QTest::newRow("a request that does not parse waits for one answer")
        << QStringList{"w junk", "t ok", "t ok"} << QStringList{"1", "none"} << true;
    QTest::newRow("reports answer nothing")
        << QStringList{"w fw", "t fatal", "t can", "t ok"} << QStringList{"report", "report", "1"} << false;
    QTest::newRow("a late firmware id of an ended connection is nobody's")
        << QStringList{"w ping 7", "w fw", "t pong 7", "clear", "begin", "w fw", "t id", "t pong open", "t id"}
        << QStringList{"1", "owed", "3", "4"} << false;
    QTest::newRow("nor are the pongs held behind it, of the same numbers")
        << QStringList{"w fw", "w ping 7", "clear", "begin", "w ping 7", "w fw", "t id", "t pong 7", "t pong open",
                       "t pong 7", "t id"}
        << QStringList{"owed", "owed", "3", "4", "5"} << false;
    QTest::newRow("a bare result before the opening pong is someone else's, whatever was asked since")
        << QStringList{"w fw", "clear", "begin", "w read", "t ok", "t pong open", "t ok"}
        << QStringList{"owed", "2", "3"} << false;
    QTest::newRow("answers no record of this program knows: another program's")
        << QStringList{"begin", "w fw", "t id", "t ok", "t pong 9", "t pong open", "t id"}
        << QStringList{"owed", "owed", "owed", "1", "2"} << false;
    QTest::newRow("a report before the opening pong is dropped too")
        << QStringList{"begin", "w fw", "t fatal", "t pong open", "t fatal", "t id"}
        << QStringList{"owed", "1", "report", "2"} << false;
    QTest::newRow("the connection's own pong ends what is someone else's")
        << QStringList{"w fw", "clear", "begin", "t id", "t pong open", "t id"} << QStringList{"owed", "2", "none"}
        << true;
    QTest::newRow("the opening's next ping opens it when the first pong is lost or misnumbered")
        << QStringList{"begin", "w fw", "again", "t pong 9", "t id", "t pong again", "w fw", "t id"}
        << QStringList{"owed", "owed", "3 after 1,2", "4"} << false;
    QTest::newRow("nothing written before a new connection is answered")
        << QStringList{"w fw", "clear", "w read", "t ok", "t ok"} << QStringList{"2", "none"} << true;
}

void TstRequestOrder::frames()
{
    QFETCH(QStringList, script);
    QFETCH(QStringList, outcomes);
    QFETCH(bool, outOfStep);

    RequestOrder order;
    QStringList seen;
    quint32 opening = 0;
    quint32 again = 0;
    for (const QString &step : script) {
        if (step == QLatin1String("clear")) {
            order.clear();
        } else if (step == QLatin1String("begin")) {
            const Command ping = order.begin();
            QVERIFY(ping.has_ping());
            opening = ping.ping().seq_no();
            order.written(ping.SerializeAsString());
        } else if (step == QLatin1String("again")) {
            // The opening pings again, on its own timer.
            const Command ping = order.linkOpening().pingAgain();
            again = ping.ping().seq_no();
            order.written(ping.SerializeAsString());
        } else if (step == QLatin1String("t pong again")) {
            Response pong;
            pong.set_version(1);
            pong.mutable_pong()->set_seq_no(again);
            seen << outcome(order.take(pong));
        } else if (step.startsWith(QLatin1String("w "))) {
            order.written(request(step.mid(2)));
        } else {
            seen << outcome(order.take(answer(step.mid(2), opening)));
        }
    }
    QCOMPARE(seen, outcomes);
    QCOMPARE(order.outOfStep(), outOfStep);
    QCOMPARE(order.waitingCount(), 0);
}

// Out of step on one connection says nothing of those before or after it;
// a span of connections is out of step when any of them, first to last, is.
void TstRequestOrder::outOfStepByConnection()
{
    RequestOrder order;
    const quint64 first = order.connection();
    order.take(answer(QStringLiteral("ok"), 0)); // out of step
    order.clear();
    const quint64 clean = order.connection();
    order.written(request(QStringLiteral("fw")));
    order.take(answer(QStringLiteral("ok"), 0));
    QVERIFY(!order.outOfStep());
    order.clear();
    const quint64 last = order.connection();
    order.take(answer(QStringLiteral("ok"), 0));
    order.clear();
    const quint64 after = order.connection();
    QVERIFY(first < clean && clean < last && last < after);

    const struct {
        quint64 from, to;
        bool outOfStep;
    } spans[] = {
        {first, first, true}, {clean, clean, false}, {last, last, true},   {after, after, false},
        {first, clean, true}, {clean, last, true},   {clean, after, true}, {last + 1, after, false},
    };
    for (const auto &span : spans)
        QVERIFY2(order.outOfStepOn(span.from, span.to) == span.outOfStep,
                 qPrintable(QStringLiteral("connections %1 to %2").arg(span.from).arg(span.to)));
    QVERIFY(!order.outOfStep());
}

void TstRequestOrder::waitersBelongToTheirLink_data()
{
    // Steps: "wait X" (X waits for the link's pong; "wait X ends" ends the
    // link when it runs, "wait X opens" opens another), "end" (the link
    // ends), "begin" (a new link begins), "pong" (the live link's pong comes
    // and is handled). What each waiter heard, in order.
    // Also: "pong frame" (the pong's frame is read, not yet handled) and
    // "handled" (the event loop has run); "wait X asks Y" (X asks for Y when
    // it runs), "wait X writes" (X writes a request), "wait X resets" (X is
    // a step that ends the link, and ends it when it runs); "write" (a
    // request is written) and "answer" (the GCU answers the oldest waiting
    // request, and the frame is handled).
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("heard");
    QTest::newRow("a waiter of an ended link is told, and not run by the next link's pong")
        << QStringList{"begin", "wait A", "end", "begin", "pong"} << QStringList{"A ended: it was disconnected"};
    QTest::newRow("three waiters, the first ends the link at the pong")
        << QStringList{"begin", "wait A ends", "wait B", "wait C", "pong"}
        << QStringList{"A ran", "B ended: A reset the GCU", "C ended: A reset the GCU"};
    QTest::newRow("two waiters, the first opens another link at the pong")
        << QStringList{"begin", "wait A opens", "wait B", "pong", "pong"}
        << QStringList{"A ran", "B ended: its port was opened again"};
    QTest::newRow("the next link's waiter, asked by the first step, runs on its own pong only")
        << QStringList{"begin", "wait A opens", "wait B", "pong", "wait D", "pong"}
        << QStringList{"A ran", "B ended: its port was opened again", "D ran"};
    QTest::newRow("waiters that end nothing all run, in order")
        << QStringList{"begin", "wait A", "wait B", "pong"} << QStringList{"A ran", "B ran"};
    QTest::newRow("a step asked between the pong's frame and its handling runs after those that waited (C, A, B)")
        << QStringList{"begin", "wait A", "wait B", "pong frame", "wait C", "handled"}
        << QStringList{"A ran", "B ran", "C ran"};
    QTest::newRow("a step asked from inside a step runs after those still waiting (A, D, B)")
        << QStringList{"begin", "wait A asks D", "wait B", "pong"} << QStringList{"A ran", "B ran", "D ran"};
    QTest::newRow("a step that ends the link waits for the answer owed to the step before it")
        << QStringList{"begin", "wait K writes", "wait R resets", "wait B", "pong", "handled", "answer"}
        << QStringList{"K ran", "R held for 1", "R ran", "B ended: R reset the GCU"};
    QTest::newRow("on an open link too, and a step asked meanwhile waits behind it")
        << QStringList{"begin", "pong", "write", "write", "wait R resets", "wait B", "answer", "answer"}
        << QStringList{"R held for 2", "R ran", "B ended: R reset the GCU"};
    QTest::newRow("what is written after its turn is not waited for")
        << QStringList{"begin", "pong", "write", "wait R resets", "write", "answer"}
        << QStringList{"R held for 1", "R ran"};
    QTest::newRow("nothing owed: it runs at once")
        << QStringList{"begin", "pong", "write", "answer", "wait R resets"} << QStringList{"R ran"};
    QTest::newRow("the link ends while it waits for answers: it is told, unrun")
        << QStringList{"begin", "pong", "write", "wait R resets", "wait B", "end"}
        << QStringList{"R held for 1", "R ended: it was disconnected", "B ended: it was disconnected"};
}

// Whatever waits for a link's pong belongs to that link: run on its pong
// only while the link is still open (a waiter before it may end it or open
// another), and told of the link's end, once, when it ends first. No waiter
// is kept past its link's end, nor runs on a later link.
void TstRequestOrder::waitersBelongToTheirLink()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, heard);
    LinkOpening opening;
    opening.setLimit(3600000);
    LinkLife life(opening);
    // The requests written on the link, which the GCU answers in order.
    RequestOrder order;
    life.setAnswersOwed([&order] { return order.lastWritten(); },
                        [&order](quint64 mark) { return order.waitingUpTo(mark); });
    QStringList said;
    quint32 ping = 0;
    // Once the event loop has run a call queued behind what is pending.
    const auto handled = [this] {
        bool done = false;
        QMetaObject::invokeMethod(this, [&done] { done = true; }, Qt::QueuedConnection);
        QTRY_VERIFY_WITH_TIMEOUT(done, 30000);
    };
    std::function<void(const QString &, const QString &)> wait = [&](const QString &name, const QString &does) {
        const QStringList w = does.split(QLatin1Char(' '));
        life.whenOpen(
            this,
            [&, name, w] {
                said << QStringLiteral("%1 ran").arg(name);
                if (w.first() == QLatin1String("ends") || w.first() == QLatin1String("resets"))
                    life.end(QStringLiteral("%1 reset the GCU").arg(name));
                else if (w.first() == QLatin1String("opens"))
                    ping = life.begin().ping().seq_no();
                else if (w.first() == QLatin1String("asks"))
                    wait(w.value(1), QString());
                else if (w.first() == QLatin1String("writes"))
                    order.written(request(QStringLiteral("read")));
            },
            [&, name](const QString &how) { said << QStringLiteral("%1 ended: %2").arg(name, how); },
            w.first() == QLatin1String("resets") ? LinkLife::Step::EndsLink : LinkLife::Step::KeepsLink,
            [&, name](int owed) { said << QStringLiteral("%1 held for %2").arg(name).arg(owed); });
    };
    for (const QString &step : steps) {
        const QStringList w = step.split(QLatin1Char(' '));
        if (w.first() == QLatin1String("begin")) {
            ping = life.begin().ping().seq_no();
        } else if (w.first() == QLatin1String("end")) {
            life.end(QStringLiteral("it was disconnected"));
        } else if (w.first() == QLatin1String("wait")) {
            wait(w.value(1), w.mid(2).join(QLatin1Char(' ')));
        } else if (w.first() == QLatin1String("write")) {
            order.written(request(QStringLiteral("read")));
        } else if (w.first() == QLatin1String("answer")) {
            // Read as a frame of the link: the reader hands it on.
            Frame::Reader reader;
            life.read(reader, Frame::encode(answer(QStringLiteral("ok"), 0)),
                      [&order](const QByteArray &payload) {
                          Response r;
                          r.ParseFromArray(payload.constData(), payload.size());
                          order.take(r);
                          return true;
                      },
                      [](quint32) {});
            handled();
        } else if (w.first() == QLatin1String("handled")) {
            handled();
        } else {
            Response pong;
            pong.set_version(1);
            pong.mutable_pong()->set_seq_no(ping);
            QVERIFY(opening.take(pong) == LinkOpening::Pong);
            // The pong opens the link from the event loop: handled once a
            // call queued behind it has run.
            if (w.value(1) != QLatin1String("frame"))
                handled();
        }
        if (QTest::currentTestFailed())
            return;
    }
    QCOMPARE(said.join(QStringLiteral("; ")), heard.join(QStringLiteral("; ")));
}

QTEST_GUILESS_MAIN(TstRequestOrder)
#include "tst_requestorder.moc"
