/*
 * Hands CAN frames to the dump window through addRow and reads them back as text from its table
 * model, so no bus is needed. The model keeps one row per message id, ordered by the id's text,
 * and a later frame of a known id overwrites that row. The model can be read right after addRow,
 * but the view hears of changes to known rows at the next refresh, so tests of the view have to
 * let the event loop run. The button test works through the StateTracker singleton and a
 * RequestRecorder instead of frames.
 */
#include "WindowsTestSupport.h"

#include "app/StateTracker.h"
#include "gui/ui/CandumpWidget.h"

#include <QHeaderView>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>

namespace {

// Reads through the model's data(), as a view does. A cell without data turns into an empty
// string, so it compares equal to a blank text.
QString cell(const QAbstractItemModel *m, int row, int column, int role = Qt::DisplayRole)
{
    return m->index(row, column).data(role).toString();
}

QStringList rowTexts(const QAbstractItemModel *m, int row)
{
    QStringList out;
    for (int c = 0; c < m->columnCount(); ++c)
        out << cell(m, row, c);
    return out;
}

QStringList idColumn(const QAbstractItemModel *m)
{
    QStringList out;
    for (int r = 0; r < m->rowCount(); ++r)
        out << cell(m, r, 0);
    return out;
}

// Comparing neighbours is enough to prove the whole order. Equal neighbours pass, so this does not
// show that ids are unique; the callers check the row count for that.
bool sortedById(const QAbstractItemModel *m)
{
    for (int r = 1; r < m->rowCount(); ++r)
        if (cell(m, r, 0).localeAwareCompare(cell(m, r - 1, 0)) < 0)
            return false;
    return true;
}

// Appends byte by byte, so a 0 stays in the payload instead of ending it as it would in a C
// string. Values above 127, such as 0xff, keep their bit pattern through the cast to char.
std::string bytes(std::initializer_list<int> values)
{
    std::string s;
    for (int v : values)
        s.push_back(char(v));
    return s;
}

} // namespace

class TestCandumpWidget : public QObject
{
    Q_OBJECT

private slots:
    void headersAndRoles();
    void firstFrameAddsRow();
    void sameIdUpdatesRowInPlace();
    void rowsSortedByIdText();
    void longAndShortPayloads();
    void properBytes_data();
    void properBytes();
    void buttonsFollowTheDumpAndTheLink();
    void manyIdsStayFast();
    void viewMeasuresNothingAndHearsOncePerTick();
    void columnsFitTheirTexts();
    void viewFollowsNewFramesAtTheBottom();
};

void TestCandumpWidget::headersAndRoles()
{
    CandumpWidget w;
    const QAbstractItemModel *t = w.frameModel();
    // The view shows the very model the tests read, so a text checked in the model is the text on
    // screen.
    QCOMPARE(w.frameView()->model(), t);
    QStringList headers;
    for (int c = 0; c < t->columnCount(); ++c)
        headers << t->headerData(c, Qt::Horizontal).toString();
    QCOMPARE(headers, (QStringList{"Message ID", "B1", "B2", "B3", "B4", "B5", "B6", "B7", "B8", "Timestamp",
                                   "Can ID"}));
    QVERIFY(w.windowFlags() & Qt::Window);
    // One byte of payload leaves B2 to B8 blank, and the loop below checks that blank cells carry
    // the id and their column number in the user roles as well.
    w.addRow(1, 0, 0x1a, false, bytes({1}));
    for (int c = 0; c < 11; ++c) {
        QCOMPARE(t->index(0, c).data(Qt::UserRole).toUInt(), 0x1au);
        QCOMPARE(t->index(0, c).data(Qt::UserRole + 2).toInt(), c);
    }
}

void TestCandumpWidget::firstFrameAddsRow()
{
    CandumpWidget w;
    w.addRow(1, 1234, 0x1a, false, bytes({1, 2, 3}));
    QCOMPARE(w.frameModel()->rowCount(), 1);
    // Ids are padded with blanks to three characters, so 0x1a reads " 1a". The time is divided by
    // 1000 and shown with six decimals: 1234 gives "1.234000".
    QCOMPARE(rowTexts(w.frameModel(), 0),
             (QStringList{" 1a", "01", "02", "03", "", "", "", "", "", "1.234000", "can1"}));
}

void TestCandumpWidget::sameIdUpdatesRowInPlace()
{
    CandumpWidget w;
    w.addRow(1, 1234, 0x1a, false, bytes({1, 2, 3}));
    w.addRow(0, 5000, 0x1a, false, bytes({0xff, 0xab}));
    QCOMPARE(w.frameModel()->rowCount(), 1);
    // Two bytes replace three, so B3 has to be emptied and not keep its old "03". The last column
    // changes form on an update: "can1" for the first frame, "CAN" and a number afterwards, where
    // both 0 and 2 read "CAN 2".
    QCOMPARE(rowTexts(w.frameModel(), 0),
             (QStringList{" 1a", "ff", "ab", "", "", "", "", "", "", "5.000000", "CAN 2"}));
    w.addRow(2, 1, 0x1a, false, bytes({}));
    QCOMPARE(cell(w.frameModel(), 0, 10), QStringLiteral("CAN 2"));
    w.addRow(1, 1, 0x1a, false, bytes({}));
    QCOMPARE(cell(w.frameModel(), 0, 10), QStringLiteral("CAN 1"));

    w.addRow(0, 7, 0x2b, false, bytes({9}));
    QCOMPARE(w.frameModel()->rowCount(), 2);
    QCOMPARE(cell(w.frameModel(), 1, 0), QStringLiteral(" 2b"));
    // A new id starts again with the first form, which shows the number as passed: 0 gives "can0".
    QCOMPARE(cell(w.frameModel(), 1, 10), QStringLiteral("can0"));
}

void TestCandumpWidget::rowsSortedByIdText()
{
    CandumpWidget w;
    w.addRow(1, 0, 0x7e0, false, bytes({1}));
    w.addRow(1, 0, 0x100, false, bytes({2}));
    w.addRow(2, 0, 0x18ff0001, true, bytes({3}));
    w.addRow(2, 0, 0x7e0, false, bytes({4})); // update, no new row
    w.addRow(1, 0, 0x200, false, bytes({5}));
    // Text order, not number order: 18ff0001 is the largest id but sorts between 100 and 200,
    // because its first character equals that of "100" and its second, 8, is above 0.
    QCOMPARE(idColumn(w.frameModel()), (QStringList{"100", "18ff0001", "200", "7e0"}));
    // Each row still holds its own id's newest frame.
    QCOMPARE(cell(w.frameModel(), 3, 1), QStringLiteral("04"));
    QCOMPARE(cell(w.frameModel(), 1, 1), QStringLiteral("03"));
    QCOMPARE(w.frameModel()->index(3, 0).data(Qt::UserRole).toUInt(), 0x7e0u);
    // The lookup has to follow rows that move: 7e0 began in row 0 and was pushed down by 100,
    // 18ff0001 and 200 to row 3. An id that was not added gives -1.
    QCOMPARE(w.frameModel()->rowOfId(0x7e0), 3);
    QCOMPARE(w.frameModel()->rowOfId(0x18ff0001), 1);
    QCOMPARE(w.frameModel()->rowOfId(0x999), -1);
}

void TestCandumpWidget::longAndShortPayloads()
{
    CandumpWidget w;
    // Twelve bytes for eight columns: 00 to 07 are shown and the last four are left out.
    w.addRow(1, 999, 0x5, false, bytes({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    QCOMPARE(rowTexts(w.frameModel(), 0),
             (QStringList{"  5", "00", "01", "02", "03", "04", "05", "06", "07", "0.999000", "can1"}));
    // An empty payload clears all eight byte cells, and a negative time keeps its sign: -1000
    // gives "-1.000000".
    w.addRow(1, -1000, 0x5, false, bytes({}));
    QCOMPARE(rowTexts(w.frameModel(), 0),
             (QStringList{"  5", "", "", "", "", "", "", "", "", "-1.000000", "CAN 1"}));
}

void TestCandumpWidget::properBytes_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("expected");
    QTest::newRow("first") << QByteArray("\xAB\x01", 2) << 0 << "ab";
    // The position counts hex digits, not bytes: in "ab01" the second byte starts at 2, and 4 is
    // already past the end, which gives an empty text.
    QTest::newRow("second") << QByteArray("\xAB\x01", 2) << 2 << "01";
    QTest::newRow("beyond") << QByteArray("\xAB\x01", 2) << 4 << "";
    QTest::newRow("empty") << QByteArray() << 0 << "";
}

void TestCandumpWidget::properBytes()
{
    QFETCH(QByteArray, data);
    QFETCH(int, n);
    QFETCH(QString, expected);
    CandumpWidget w;
    QCOMPARE(w.getProperBytes(data, n), expected);
}

void TestCandumpWidget::buttonsFollowTheDumpAndTheLink()
{
    RequestRecorder comm;
    StateTracker &link = StateTracker::instance();
    // Set before the window is built, so the first check below shows that the buttons take the
    // state they find and do not wait for a change.
    link.setGcuConnected(false);
    CandumpWidget w;
    QPushButton *start = w.startDumpButton();
    QPushButton *stop = w.stopDumpButton();
    QCOMPARE(start->text(), QStringLiteral("Start candump"));
    QCOMPARE(stop->text(), QStringLiteral("Stop candump"));
    w.setCommSerive(&comm);
    const auto buttons = [&] { return QPair<bool, bool>(start->isEnabled(), stop->isEnabled()); };

    // Without a GCU there is nothing to start: neither button does anything.
    QCOMPARE(buttons(), qMakePair(false, false));
    // mouseClick on a disabled button causes no click, so these two presses must leave both the
    // dump state and the request list alone.
    QTest::mouseClick(start, Qt::LeftButton);
    QTest::mouseClick(stop, Qt::LeftButton);
    QVERIFY(!w.isDumping());
    QVERIFY(comm.types.isEmpty());

    // Connected: only the button that does something can be pressed.
    link.setGcuConnected(true);
    QCOMPARE(buttons(), qMakePair(true, false));
    QTest::mouseClick(stop, Qt::LeftButton);
    QVERIFY(comm.types.isEmpty());
    QTest::mouseClick(start, Qt::LeftButton);
    QVERIFY(w.isDumping());
    QCOMPARE(buttons(), qMakePair(false, true));
    // The start button is disabled while a dump runs, so this press adds nothing: the list below
    // holds one start and one stop.
    QTest::mouseClick(start, Qt::LeftButton);
    QTest::mouseClick(stop, Qt::LeftButton);
    QVERIFY(!w.isDumping());
    QCOMPARE(buttons(), qMakePair(true, false));
    QCOMPARE(comm.types, (QList<int>{CustomEvent::CandumpStart, CustomEvent::CandumpStop}));

    // A lost link ends the dump; after a reconnect it can start again.
    QTest::mouseClick(start, Qt::LeftButton);
    link.setGcuConnected(false);
    QVERIFY(!w.isDumping());
    QCOMPARE(buttons(), qMakePair(false, false));
    link.setGcuConnected(true);
    QCOMPARE(buttons(), qMakePair(true, false));
    QTest::mouseClick(start, Qt::LeftButton);
    // The lost link ended the dump without a request: the third entry, a start, is followed
    // directly by the next start, with no stop between them.
    QCOMPARE(comm.types, (QList<int>{CustomEvent::CandumpStart, CustomEvent::CandumpStop, CustomEvent::CandumpStart,
                                      CustomEvent::CandumpStart}));
    // The tracker outlives this test and the class has no cleanup() of its own, so the link is put
    // back to disconnected here.
    link.setGcuConnected(false);
}

void TestCandumpWidget::manyIdsStayFast()
{
    // A dump of a busy bus: thousands of ids, each seen again and again. The
    // window is shown, so every change reaches the view.
    CandumpWidget w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w, WaitBound::ms()));
    // How long it takes is the CAN dump benchmark's figure (bench/candump):
    // here, that every id is there once and the rows stay in order.
    const int ids = 4000;
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < ids; ++i) {
            // The unsigned multiplication wraps around and scatters the ids, so new rows land all
            // over the table and not just at its end. The remainder stays below 0x1fffffff and
            // fits an int. The same i gives the same id in each round, so rounds 1 and 2 are
            // updates, and the count below needs the 4000 ids to be distinct.
            const int id = int((uint(i) * 2654435761u) % 0x1fffffffu);
            w.addRow(1 + i % 2, i, id, true, bytes({i & 0xff, round}));
            // Lets refreshes and repaints run between the frames, so the shown view works on the
            // table while it is still growing.
            if (i % 100 == 0)
                QCoreApplication::processEvents();
        }
    }
    QTRY_COMPARE_WITH_TIMEOUT(w.frameModel()->rowCount(), ids, 30000);
    QVERIFY(sortedById(w.frameModel()));
    // Column 2 holds the second byte, which is the round, so "02" shows that the last of rounds 0
    // to 2 won.
    QCOMPARE(cell(w.frameModel(), 0, 2), QStringLiteral("02"));
}

void TestCandumpWidget::viewMeasuresNothingAndHearsOncePerTick()
{
    // Rows are never fitted to their contents, and a stream of frames of known
    // ids reaches the view as one change per refresh, not one per frame.
    CandumpWidget w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w, WaitBound::ms()));
    QCOMPARE(w.frameView()->verticalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
    for (int column = 0; column < CandumpModel::ColumnCount; ++column)
        QVERIFY(w.frameView()->horizontalHeader()->sectionResizeMode(column) != QHeaderView::ResizeToContents);
    // Makes the 64 rows first, so the flood below consists of updates alone; the spy is created
    // after this.
    for (int id = 0; id < 64; ++id)
        w.addRow(1, 0, id, false, bytes({id}));
    QSignalSpy changes(w.frameModel(), &QAbstractItemModel::dataChanged);
    for (int i = 0; i < 5000; ++i)
        w.addRow(1, i, i % 64, false, bytes({i & 0xff, 7}));
    // No event loop has run during the 5000 frames, so the refresh has not fired and the view has
    // heard nothing. The next line lets it run and expects one signal for all of them.
    QCOMPARE(changes.count(), 0);
    QTRY_COMPARE(changes.count(), 1);
    // The last frame has i = 4999 and belongs to id 7, as 78 * 64 = 4992; its time reads
    // "4.999000".
    QCOMPARE(cell(w.frameModel(), w.frameModel()->rowOfId(4999 % 64), 9), QStringLiteral("4.999000"));
    QCOMPARE(w.frameModel()->rowCount(), 64);
    QVERIFY(sortedById(w.frameModel()));
}

// Nothing is cut: every header and every cell, the widest ones included, fit
// their column in the window as it opens.
void TestCandumpWidget::columnsFitTheirTexts()
{
    CandumpWidget w;
    w.addRow(1, 1234, 0x7e, false, bytes({1, 2}));
    // The extremes of an int make the widest texts for time and channel. The smallest one is
    // written as a subtraction because 2147483648 alone does not fit an int literal.
    w.addRow(2147483647, -2147483647 - 1, 0x18daf110, true, bytes({0xff, 0xee, 0xdd, 0xcc, 0xbb, 0xaa, 0x99, 0x88}));
    w.addRow(0, 2147483647, 0x18daf110, true, bytes({0xde, 0xad}));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w, WaitBound::ms()));
    QHeaderView *header = w.frameView()->horizontalHeader();
    const QFontMetrics headerFont = header->fontMetrics();
    const QFontMetrics cellFont = w.frameView()->fontMetrics();
    // The column widths follow the texts at the window's next refresh.
    const auto allFit = [&] {
        // The columns together may pass the visible width by one pixel at most, so widening them
        // for their texts must not push the last ones out of sight.
        if (header->length() > w.frameView()->viewport()->width() + 1)
            return false;
        for (int column = 0; column < CandumpModel::ColumnCount; ++column) {
            const int width = header->sectionSize(column);
            // The text width alone is not enough: a header needs 8 pixels more and a cell 6.
            if (headerFont.horizontalAdvance(w.frameModel()->headerData(column, Qt::Horizontal).toString()) + 8 > width)
                return false;
            for (int row = 0; row < w.frameModel()->rowCount(); ++row)
                if (cellFont.horizontalAdvance(cell(w.frameModel(), row, column)) + 6 > width)
                    return false;
        }
        return true;
    };
    QTRY_VERIFY_WITH_TIMEOUT(allFit(), 30000);
    QVERIFY2(header->length() <= w.frameView()->viewport()->width() + 1, qPrintable(QStringLiteral("%1 > %2 in %3").arg(header->length()).arg(w.frameView()->viewport()->width()).arg(w.width())));
    for (int column = 0; column < CandumpModel::ColumnCount; ++column) {
        const int width = header->sectionSize(column);
        const QString title = w.frameModel()->headerData(column, Qt::Horizontal).toString();
        QVERIFY2(headerFont.horizontalAdvance(title) + 8 <= width, qPrintable(title));
        for (int row = 0; row < w.frameModel()->rowCount(); ++row) {
            const QString text = cell(w.frameModel(), row, column);
            QVERIFY2(cellFont.horizontalAdvance(text) + 6 <= width,
                     qPrintable(QStringLiteral("%1 in %2 px").arg(text).arg(width)));
        }
    }
}

// At the bottom, new frames scroll into view; scrolled up, the view stays put
// until the user comes back to the bottom.
void TestCandumpWidget::viewFollowsNewFramesAtTheBottom()
{
    CandumpWidget w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w, WaitBound::ms()));
    QScrollBar *bar = w.frameView()->verticalScrollBar();
    int id = 0;
    const auto addFrames = [&](int n) {
        // id runs on across the calls, so each frame brings a new row. The 400 ids, 0x100 to
        // 0x28f, all have three hex digits, which makes text order equal number order and puts
        // each new row at the bottom.
        for (int i = 0; i < n; ++i, ++id)
            w.addRow(1, id, 0x100 + id, false, bytes({id & 0xff}));
    };
    addFrames(200);
    // Without the first condition a table too short to scroll would pass, since value and maximum
    // are then both 0.
    QTRY_VERIFY(bar->maximum() > 0 && bar->value() == bar->maximum());

    bar->setValue(bar->maximum() / 3);
    const int kept = bar->value();
    addFrames(100);
    // Gives refreshes time to run, so a view that still followed the new rows would have moved by
    // the check below.
    QTest::qWait(3 * 100);
    QCOMPARE(bar->value(), kept);

    bar->setValue(bar->maximum());
    const int oldBottom = bar->maximum();
    addFrames(100);
    // The bar already stands at its maximum before the new rows arrive, so the maximum must also
    // have grown to prove that the view followed them.
    QTRY_VERIFY(bar->maximum() > oldBottom && bar->value() == bar->maximum());
}

QTEST_MAIN(TestCandumpWidget)
#include "tst_candumpwidget.moc"
// The fixture's meta-object code, compiled here rather than in a file of its own.
#include "moc_WindowsTestSupport.cpp"
