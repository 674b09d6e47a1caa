#include "WindowsTestSupport.h"

#include "gui/ui/AdaptationMenuWidget.h"
#include "gui/ui/AdaptationWidget.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTextEdit>

namespace {

void feed(AdaptationWidget &w, int status)
{
    DriverCalibrationStatusResp answer;
    answer.set_status(DriverCalibrationStatusResp_CalibrationStatus(status));
    EventCalibrationStatusResp event(answer);
    w.handleEvent(&event);
}

QPushButton *button(QWidget *w, const QString &text)
{
    for (QPushButton *b : w->findChildren<QPushButton *>())
        if (b->text() == text)
            return b;
    return nullptr;
}

} // namespace

class TestAdaptation : public QObject
{
    Q_OBJECT

private slots:
    void statuses_data();
    void statuses();
    void pollsOnlyAfterConfirmation();
    void cancelButton();
    void startQuestion_data();
    void startQuestion();
    void erase_data();
    void erase();
    void menuTexts();
};

void TestAdaptation::statuses_data()
{
    QTest::addColumn<bool>("confirmed");
    QTest::addColumn<QList<int>>("sequence");
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("phase");
    QTest::addColumn<bool>("open");

    const QString starting = QStringLiteral("Starting adaptation...");
    QTest::newRow("output run to the end") << true << QList<int>{3, 4, 4, 1} << "Output adaptation in progress..."
                                           << 0 << false;
    QTest::newRow("waiting for ignition") << true << QList<int>{3} << "Turn on ignition" << 2 << true;
    QTest::newRow("waiting again after running") << true << QList<int>{4, 3} << "Output adaptation in progress..."
                                                 << 3 << true;
    QTest::newRow("waiting twice") << true << QList<int>{3, 3} << "Turn on ignition" << 2 << true;
    QTest::newRow("controller waiting") << true << QList<int>{5} << "Start the engine and hold the brake pedal" << 4
                                        << true;
    QTest::newRow("controller running")
        << true << QList<int>{5, 6} << "Controller adaptation in progress... Please hold the brake pedal!" << 5 << true;
    QTest::newRow("idle first closes") << true << QList<int>{1} << starting << 0 << false;
    QTest::newRow("idle before confirmation") << false << QList<int>{1} << starting << 0 << true;
    QTest::newRow("waiting before confirmation") << false << QList<int>{3} << starting << 0 << true;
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
    QCOMPARE(w.isPolling(), open && confirmed);
}

void TestAdaptation::pollsOnlyAfterConfirmation()
{
    RequestRecorder comm;
    AdaptationWidget w;
    w.commService = &comm;
    w.show();
    QTest::qWait(1200);
    QVERIFY(comm.types.isEmpty());
    w.calibrationStarted();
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
    QTest::mouseClick(button(&menu, output ? QStringLiteral("Output Adaptation")
                                           : QStringLiteral("Static trans Adaptation")),
                      Qt::LeftButton);
    QCOMPARE(seen.size(), 1);
    QVERIFY2(seen.first().startsWith(title + QStringLiteral("|Please make sure that:\n")), qPrintable(seen.first()));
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
    QTest::addColumn<bool>("erased");
    QTest::newRow("yes") << int(QMessageBox::Yes) << true << true;
    QTest::newRow("cancel") << int(QMessageBox::Cancel) << true << false;
    QTest::newRow("no link") << int(QMessageBox::Yes) << false << false;
}

void TestAdaptation::erase()
{
    QFETCH(int, answer);
    QFETCH(bool, withLink);
    QFETCH(bool, erased);

    RequestRecorder comm;
    AdaptationMenuWidget menu;
    AdaptationWidget *w = menu.adaptationWidget;
    if (withLink)
        w->commService = &comm;
    QSignalSpy cancelled(w, &AdaptationWidget::calibrationCancelled);
    QStringList seen;
    answerNextMessageBox(QMessageBox::StandardButton(answer), &seen);
    QTest::mouseClick(button(&menu, QStringLiteral("Erase all DYNAMIC adaptations")), Qt::LeftButton);
    QCOMPARE(seen, QStringList{QStringLiteral("Erase adaptation memory|Are you sure you want clear all "
                                              "adaptations?\n(Read DAZ WIKI for more details)")});
    QCOMPARE(comm.types, erased ? QList<int>{CustomEvent::EraseAdaptations} : QList<int>{});
    QCOMPARE(cancelled.count(), erased ? 1 : 0);
    QVERIFY(!w->isVisible());
}

void TestAdaptation::menuTexts()
{
    AdaptationMenuWidget menu;
    QVERIFY(menu.windowFlags() & Qt::Window);
    QVERIFY(!menu.adaptationWidget->isVisible());
    const QList<QTextEdit *> edits = menu.findChildren<QTextEdit *>();
    QCOMPARE(edits.size(), 3);
    for (QTextEdit *e : edits) {
        QCOMPARE(e->textInteractionFlags(), Qt::TextSelectableByMouse);
        QVERIFY(!e->toPlainText().isEmpty());
    }
    QVERIFY(menu.adaptationWidget->windowModality() == Qt::ApplicationModal);
    QCOMPARE(menu.adaptationWidget->windowTitle(), QStringLiteral("Adaptation"));
}

QTEST_MAIN(TestAdaptation)
#include "tst_adaptation.moc"
