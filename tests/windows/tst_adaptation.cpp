/*
 * Drives the adaptation window and its menu with no GCU behind them: status answers are handed
 * straight to the window, its requests land in a RequestRecorder, and the question boxes are
 * answered by timers that fire while a box is open. The link state lives in the StateTracker
 * singleton, which the windows follow as well, so it is set before a test and cleared after it.
 * The tests then compare what the window shows, which requests were recorded and whether it still
 * polls. An answerer has to exist before the click that opens a box, because that click returns
 * once the box is closed.
 */
#include "WindowsTestSupport.h"

#include "app/StateTracker.h"
#include "gui/ui/AdaptationMenuWidget.h"
#include "gui/ui/AdaptationWidget.h"

#include <QLabel>

#include <QPushButton>
#include <QSignalSpy>
#include <QTextEdit>

namespace {

// Calls the window's handler directly instead of posting the event, so the window has taken in the
// status when this returns and the event can live on the stack. The number is cast without a
// check, which lets a data row feed a value such as 42.
void feed(AdaptationWidget &w, int status)
{
    DriverCalibrationStatusResp answer;
    answer.set_status(DriverCalibrationStatusResp_CalibrationStatus(status));
    EventCalibrationStatusResp event(answer);
    w.handleEvent(&event);
}

// Matches the whole visible text, so a button whose label changes with the window's state is found
// under its present label alone. The search covers nested children too. With no match the result
// is null, and the callers pass it straight to mouseClick, so a label changed in the window must
// be changed here as well.
QPushButton *button(QWidget *w, const QString &text)
{
    for (QPushButton *b : w->findChildren<QPushButton *>())
        if (b->text() == text)
            return b;
    return nullptr;
}

// Answers every message box that shows, in turn: notes "title|text" in
// `seen`, runs `before` with the box, then presses the first of `answers`
// that the box offers. Ends with the object.
class BoxAnswerer : public QObject
{
public:
    QStringList seen;
    // The order is a preference: with {Yes, Ok} a box that offers Yes gets Yes, and a notice that
    // offers just Ok gets Ok.
    QList<QMessageBox::StandardButton> answers;
    std::function<void(QMessageBox *)> before;

    explicit BoxAnswerer(QList<QMessageBox::StandardButton> answerList) : answers(answerList)
    {
        connect(&timer, &QTimer::timeout, this, [this] {
            // An open box runs its own event loop, so this timer keeps firing while the test is
            // still inside mouseClick. The adaptation window is application modal too and can be
            // the active one here; the cast then gives null and the tick does nothing.
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            // Noted before the hook and the press, so a box that ends up rejected is on the list
            // as well.
            seen << box->windowTitle() + QLatin1Char('|') + box->text();
            if (before)
                before(box);
            for (QMessageBox::StandardButton answer : qAsConst(answers))
                if (QAbstractButton *b = box->button(answer)) {
                    // One box per tick: the press may close the box, so it is not touched again,
                    // and a box that follows waits for a later tick.
                    b->click();
                    return;
                }
            // None of the answers fits. Rejecting the box lets the blocked click return, so the
            // test goes on to its comparisons instead of hanging.
            box->reject();
        });
        timer.start(10);
    }

private:
    QTimer timer;
};

} // namespace

class TestAdaptation : public QObject
{
    Q_OBJECT

private slots:
    // A GCU is connected unless a test says otherwise.
    void init() { StateTracker::instance().setGcuConnected(true); }
    // Qt Test runs init() and cleanup() around each data row, not just around each function, so a
    // row that drops the link, as two of the erase rows do, leaves nothing behind for the next.
    void cleanup() { StateTracker::instance().setGcuConnected(false); }
    void statuses_data();
    void statuses();
    void pollsOnlyAfterConfirmation();
    void cancelButton();
    void startQuestion_data();
    void startQuestion();
    void erase_data();
    void erase();
    void gcuGoneDuringARun();
    void menuTexts();
};

// A row feeds its statuses in order; label, phase and open describe the window after the last one.
void TestAdaptation::statuses_data()
{
    QTest::addColumn<bool>("confirmed");
    QTest::addColumn<QList<int>>("sequence");
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("phase");
    QTest::addColumn<bool>("open");

    const QString starting = QStringLiteral("Starting adaptation...");
    // Status 3 waits, 4 runs, and the final 1 closes the window. The phase is back at 0 by then,
    // but the label keeps the text of the run.
    QTest::newRow("output run to the end") << true << QList<int>{3, 4, 4, 1} << "Output adaptation in progress..."
                                           << 0 << false;
    QTest::newRow("waiting for ignition") << true << QList<int>{3} << "Turn on ignition" << 2 << true;
    // A 3 that comes after a 4 is not the first wait again: the phase is 3 instead of 2, and the
    // label stays on the running text.
    QTest::newRow("waiting again after running") << true << QList<int>{4, 3} << "Output adaptation in progress..."
                                                 << 3 << true;
    QTest::newRow("waiting twice") << true << QList<int>{3, 3} << "Turn on ignition" << 2 << true;
    QTest::newRow("controller waiting") << true << QList<int>{5} << "Start the engine and hold the brake pedal" << 4
                                        << true;
    QTest::newRow("controller running")
        << true << QList<int>{5, 6} << "Controller adaptation in progress... Please hold the brake pedal!" << 5 << true;
    QTest::newRow("idle first closes") << true << QList<int>{1} << starting << 0 << false;
    // The same status 1 that closes a confirmed run leaves an unconfirmed window open, so an idle
    // answer from before the start cannot end it.
    QTest::newRow("idle before confirmation") << false << QList<int>{1} << starting << 0 << true;
    QTest::newRow("waiting before confirmation") << false << QList<int>{3} << starting << 0 << true;
    // Phase 1 is where the confirmation leaves the window, and none of these five numbers moves it
    // on.
    QTest::newRow("other statuses ignored") << true << QList<int>{2, 0, 7, 8, 42} << starting << 1 << true;
}

void TestAdaptation::statuses()
{
    QFETCH(bool, confirmed);
    QFETCH(QList<int>, sequence);
    QFETCH(QString, label);
    QFETCH(int, phase);
    QFETCH(bool, open);

    AdaptationWidget w;
    w.show();
    if (confirmed)
        w.calibrationStarted();
    for (int status : sequence)
        feed(w, status);
    QCOMPARE(w.statusText(), label);
    QCOMPARE(w.currentPhase(), phase);
    QCOMPARE(w.isVisible(), open);
    // Polling needs both conditions: a run closed by status 1 has stopped asking, and an
    // unconfirmed window has not begun.
    QCOMPARE(w.isPolling(), open && confirmed);
}

void TestAdaptation::pollsOnlyAfterConfirmation()
{
    RequestRecorder comm;
    AdaptationWidget w;
    w.commService = &comm;
    w.show();
    // qWait keeps the event loop turning, so a poll timer started too early, by show() alone, gets
    // time to send a request and be caught by the next check.
    QTest::qWait(1200);
    QVERIFY(comm.types.isEmpty());
    w.calibrationStarted();
    // At least one, not exactly one, since the number of polls that arrive depends on timing. The
    // 30 seconds are a limit, not a delay: the check ends with the first request.
    QTRY_VERIFY_WITH_TIMEOUT(comm.count(CustomEvent::CalibrationStatusReq) >= 1, 30000);
    feed(w, 1);
    QVERIFY(!w.isPolling());
}

void TestAdaptation::cancelButton()
{
    RequestRecorder comm;
    AdaptationWidget w;
    w.commService = &comm;
    QSignalSpy cancelled(&w, &AdaptationWidget::calibrationCancelled);
    w.show();
    w.calibrationStarted();
    feed(w, 5);
    QTest::mouseClick(button(&w, QStringLiteral("Cancel and Reboot GCU")), Qt::LeftButton);
    QCOMPARE(cancelled.count(), 1);
    QVERIFY(!w.isVisible());
    QVERIFY(!w.isPolling());
    QCOMPARE(w.currentPhase(), 0);
    // Delivers events that were posted rather than sent, so the empty list below covers both ways
    // of reaching the recorder.
    QCoreApplication::processEvents();
    QVERIFY(comm.types.isEmpty()); // nothing is sent to the GCU itself
    // Shown again for the next run, it starts afresh.
    w.show();
    QCOMPARE(w.statusText(), QStringLiteral("Starting adaptation..."));
}

void TestAdaptation::startQuestion_data()
{
    QTest::addColumn<bool>("output");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("title");
    // An empty list also stands for a run that was not started: the test then expects the
    // adaptation window to stay hidden.
    QTest::addColumn<QList<int>>("requests");
    QTest::newRow("output yes") << true << int(QMessageBox::Yes) << "Output Adaptation"
                                << QList<int>{CustomEvent::CalibrationStartOutputs};
    QTest::newRow("output cancel") << true << int(QMessageBox::Cancel) << "Output Adaptation" << QList<int>{};
    QTest::newRow("controller yes") << false << int(QMessageBox::Yes) << "Controller Adaptation"
                                    << QList<int>{CustomEvent::CalibrationStartControllers};
    QTest::newRow("controller cancel") << false << int(QMessageBox::Cancel) << "Controller Adaptation" << QList<int>{};
}

void TestAdaptation::startQuestion()
{
    QFETCH(bool, output);
    QFETCH(int, answer);
    QFETCH(QString, title);
    QFETCH(QList<int>, requests);

    RequestRecorder comm;
    AdaptationMenuWidget menu;
    menu.adaptationWidget->commService = &comm;
    QStringList seen;
    answerNextMessageBox(QMessageBox::StandardButton(answer), &seen);
    // Button and box do not share a name in the second case: "Static trans Adaptation" opens the
    // question titled "Controller Adaptation".
    QTest::mouseClick(button(&menu, output ? QStringLiteral("Output Adaptation")
                                           : QStringLiteral("Static trans Adaptation")),
                      Qt::LeftButton);
    QCOMPARE(seen.size(), 1);
    QVERIFY2(seen.first().startsWith(title + QStringLiteral("|Please make sure that:\n")), qPrintable(seen.first()));
    // Compared without another turn of the event loop, so the request has to reach the recorder
    // before the click returns.
    QCOMPARE(comm.types, requests);
    QCOMPARE(menu.adaptationWidget->isVisible(), !requests.isEmpty());
    if (!requests.isEmpty()) {
        QCOMPARE(menu.adaptationWidget->statusText(), QStringLiteral("Starting adaptation..."));
        QVERIFY(!menu.adaptationWidget->isPolling()); // until the GCU confirms
    }
}

void TestAdaptation::erase_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("withLink");
    QTest::addColumn<QString>("gcu"); // "there", "absent", "goes" (during the question)
    // The boxes in the order they appear, as "title|text"; a box too many or too few fails the
    // row.
    QTest::addColumn<QStringList>("said");
    QTest::addColumn<bool>("erased");
    const QString question = QStringLiteral("Erase adaptation memory|Are you sure you want clear all "
                                            "adaptations?\n(Read DAZ WIKI for more details)");
    const QString noGcu = QStringLiteral("Erase adaptation memory|") + AdaptationWidget::noGcuText();
    QTest::newRow("yes") << int(QMessageBox::Yes) << true << "there" << QStringList{question} << true;
    QTest::newRow("cancel") << int(QMessageBox::Cancel) << true << "there" << QStringList{question} << false;
    // The GCU counts as connected here, yet without a receiver for the request the user gets the
    // same notice as without a GCU, and no question first.
    QTest::newRow("no link") << int(QMessageBox::Yes) << false << "there" << QStringList{noGcu} << false;
    // Without a GCU nothing is erased, and the reboot that follows an erase is not asked.
    QTest::newRow("no gcu") << int(QMessageBox::Yes) << true << "absent" << QStringList{noGcu} << false;
    // The link is checked again after the answer: Yes was pressed, but the notice follows the
    // question and no request goes out.
    QTest::newRow("gcu gone during the question")
        << int(QMessageBox::Yes) << true << "goes" << QStringList{question, noGcu} << false;
}

void TestAdaptation::erase()
{
    QFETCH(int, answer);
    QFETCH(bool, withLink);
    QFETCH(QString, gcu);
    QFETCH(QStringList, said);
    QFETCH(bool, erased);

    RequestRecorder comm;
    AdaptationMenuWidget menu;
    AdaptationWidget *w = menu.adaptationWidget;
    if (withLink)
        w->commService = &comm;
    if (gcu == QLatin1String("absent"))
        StateTracker::instance().setGcuConnected(false);
    QSignalSpy cancelled(w, &AdaptationWidget::calibrationCancelled);
    BoxAnswerer user({QMessageBox::StandardButton(answer), QMessageBox::Ok});
    // The hook runs while the question is open and before its button is pressed, which puts the
    // loss of the link between the first check and the answer.
    if (gcu == QLatin1String("goes"))
        user.before = [](QMessageBox *) { StateTracker::instance().setGcuConnected(false); };
    QTest::mouseClick(button(&menu, QStringLiteral("Erase all DYNAMIC adaptations")), Qt::LeftButton);
    QCOMPARE(user.seen, said);
    QCOMPARE(comm.types, erased ? QList<int>{CustomEvent::EraseAdaptations} : QList<int>{});
    // A completed erase emits the same signal as the cancel button of a run.
    QCOMPARE(cancelled.count(), erased ? 1 : 0);
    QVERIFY(!w->isVisible());
}

// The GCU goes while a run is followed: the window stops asking and says so;
// its button then only closes it, since there is no GCU to reboot. A new run
// is refused with a word, and the menu tells that the GCU is missing.
void TestAdaptation::gcuGoneDuringARun()
{
    RequestRecorder comm;
    AdaptationMenuWidget menu;
    menu.show();
    QVERIFY(menu.connectionNote->isHidden());
    AdaptationWidget *w = menu.adaptationWidget;
    w->commService = &comm;
    QSignalSpy cancelled(w, &AdaptationWidget::calibrationCancelled);
    {
        // The block ends this answerer and its timer before the next one is made, so two of them
        // do not compete for one box.
        BoxAnswerer user({QMessageBox::Yes});
        QTest::mouseClick(button(&menu, QStringLiteral("Output Adaptation")), Qt::LeftButton);
    }
    QVERIFY(w->isVisible());
    w->calibrationStarted();
    feed(*w, 3);
    QVERIFY(w->isPolling());

    StateTracker::instance().setGcuConnected(false);
    // Checked with no wait in between: the window has to react within the setGcuConnected call
    // itself.
    QVERIFY(!w->isPolling());
    QCOMPARE(w->statusText(), AdaptationWidget::gcuLostText());
    QVERIFY(!menu.connectionNote->isHidden());
    QTest::mouseClick(button(w, QStringLiteral("Close")), Qt::LeftButton);
    QVERIFY(!w->isVisible());
    QCOMPARE(cancelled.count(), 0);

    for (const QString &run : {QStringLiteral("Output Adaptation"), QStringLiteral("Static trans Adaptation")}) {
        comm.types.clear();
        BoxAnswerer user({QMessageBox::Yes, QMessageBox::Ok});
        QTest::mouseClick(button(&menu, run), Qt::LeftButton);
        // A single box, although Yes was on offer: the refusal takes the place of the start
        // question and does not come after it.
        QCOMPARE(user.seen.size(), 1);
        QVERIFY2(user.seen.first().endsWith(AdaptationWidget::noGcuText()), qPrintable(user.seen.first()));
        QVERIFY(comm.types.isEmpty());
        QVERIFY(!w->isVisible());
    }
}

void TestAdaptation::menuTexts()
{
    AdaptationMenuWidget menu;
    QVERIFY(menu.windowFlags() & Qt::Window);
    QVERIFY(!menu.adaptationWidget->isVisible());
    const QList<QTextEdit *> edits = menu.findChildren<QTextEdit *>();
    QCOMPARE(edits.size(), 3);
    for (QTextEdit *e : edits) {
        // Compared for equality, so any further flag, such as one for editing, fails the check.
        QCOMPARE(e->textInteractionFlags(), Qt::TextSelectableByMouse);
        QVERIFY(!e->toPlainText().isEmpty());
    }
    QVERIFY(menu.adaptationWidget->windowModality() == Qt::ApplicationModal);
    QCOMPARE(menu.adaptationWidget->windowTitle(), QStringLiteral("Adaptation"));
}

QTEST_MAIN(TestAdaptation)
#include "tst_adaptation.moc"
// The fixture's meta-object code, compiled here rather than in a file of its own.
#include "moc_WindowsTestSupport.cpp"
