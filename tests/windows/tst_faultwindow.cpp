/*
 * Feeds hand-built fault lists to the fault window and its status label, then reads back table
 * cells, visibility and recorded requests. The table tests wrap FaultItem values in an event, pass
 * it to refreshFaultList and compare row by row, while the label tests go through
 * FaultStatusWidget and count what reaches a RequestRecorder. One GearboxModel, built before the
 * first test, supplies the driver function dictionary and the maps to several tests, so none of
 * them may delete parts of it. The connection flag in AppManager::st is shared too and has to be
 * off again after the polling test.
 */
#include "WindowsTestSupport.h"

#include "app/ui/AppManager.h"
#include "dictionaries/DriverIoFunctionDictionary.h"
#include "gui/FaultTexts.h"
#include "gui/ui/FaultStatusWidget.h"
#include "gui/ui/FaultWindow.h"

#include <QPushButton>
#include <QTableWidget>

namespace {

// An empty params leaves the repeated field empty, which the window is expected to show as "None"
// rather than as a blank cell.
FaultItem fault(uint type, uint mode, uint category, uint faultId, uint componentId, QList<int> params = {})
{
    FaultItem f;
    f.set_type(type);
    f.set_mode(mode);
    f.set_category(category);
    f.set_faultid(faultId);
    f.set_componentid(componentId);
    for (int p : params)
        f.add_parameters(p);
    return f;
}

// add_faults() appends an element and returns a pointer to it, so list order is kept and the index
// of a fault here is its table row later. Callers keep the result in a local variable because
// refreshFaultList takes its address.
EventFaultGetFaultsResp listOf(const QList<FaultItem> &faults)
{
    FaultGetFaultsResp answer;
    for (const FaultItem &f : faults)
        *answer.add_faults() = f;
    return EventFaultGetFaultsResp(answer);
}

// A cell without an item yields "<null>", so a missing item cannot pass for one with empty text,
// which several rows expect.
QStringList rowTexts(const QTableWidget *table, int row)
{
    QStringList out;
    for (int c = 0; c < table->columnCount(); ++c)
        out << (table->item(row, c) ? table->item(row, c)->text() : QStringLiteral("<null>"));
    return out;
}

} // namespace

// QTest::addColumn and QFETCH carry FaultItem inside the test data table, which needs this
// declaration at global scope and ahead of their first use.
Q_DECLARE_METATYPE(FaultItem)

class TestFaultWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void texts();
    void row_data();
    void row();
    void criticalRowsAreEmphasised();
    void mapFaults();
    void replacedMapModelIsNeverReached();
    void depopulatedWindowShowsComponentIds();
    void emptyListClearsRows();
    void criticalFaultReopensWindow();
    void mouseButtons();
    void pollingFollowsConnection();
    void buttonsAndShowRequestList();

private:
    GearboxModel *model = nullptr;
};

void TestFaultWindow::initTestCase()
{
    model = new GearboxModel(QStringLiteral("DCT GS7"));
    // A failure here makes Qt Test skip the test functions, so none of them runs with a model that
    // lacks its maps.
    QVERIFY(model->maps);
}

void TestFaultWindow::cleanupTestCase()
{
    delete model;
}

void TestFaultWindow::texts()
{
    QCOMPARE(FaultTexts::modes().size(), 6);
    QCOMPARE(FaultTexts::parameterNames().size(), 25);
    QCOMPARE(FaultTexts::descriptions().size(), 100);
    // The text is compared letter for letter, so the spelling must change here and in the table
    // together.
    QCOMPARE(QString::fromLatin1(FaultTexts::descriptions().value(92)), QStringLiteral("Wrong Canbus Handler (Frane Count)"));
}

void TestFaultWindow::row_data()
{
    QTest::addColumn<FaultItem>("item");
    QTest::addColumn<bool>("populated");
    QTest::addColumn<QStringList>("cells");

    const QString rpmLabel = model->dictionaries->driverIoFunctionDictionary->getIoLabelByNumber(10);
    // Number 10 is also the component id of the "input fault" rows. With an empty label, the row
    // with a dictionary would expect the same cells as the row without one.
    QVERIFY(!rpmLabel.isEmpty());

    // Each parameter is followed by a comma and a space, the last one included: {5, -3} reads "5,
    // -3, ".
    QTest::newRow("critical shifter fault")
        << fault(2, 3, 4, 4098, 7, {5, -3}) << true
        << QStringList{"Fault", "Critical fault", "4", "4098", "7", "No shifter fork movement", "5, -3, ", "None"};
    QTest::newRow("parameter without function label")
        << fault(1, 1, 2, 2, 510) << true
        << QStringList{"Warning", "Intermittent", "2", "2", "510", "Incorrect input set", "None", "paramCylinderCount"};
    QTest::newRow("input fault names the driver function")
        << fault(1, 2, 0, 3, 10, {1}) << true
        << QStringList{"Warning", "Continuous", "0", "3", "10", "Input id duplication", "1, ", rpmLabel};
    // The same type, mode, id and component as the row above, but the window is never populated,
    // so the name cell must be empty instead of holding the label.
    QTest::newRow("input fault without dictionary")
        << fault(1, 2, 0, 3, 10) << false
        << QStringList{"Warning", "Continuous", "0", "3", "10", "Input id duplication", "None", ""};
    QTest::newRow("analog electrics, unknown component")
        << fault(2, 4, 1, 258, 999) << true
        << QStringList{"Fault", "Run fault", "1", "258", "999", "Analog input voltage higher than expected", "None", ""};
    // Values without a text give empty cells while the raw numbers still show. Mode 5 is such a
    // gap: the rows here name modes 1, 2, 3, 4, 6 and 7, which agrees with the six entries counted
    // in texts().
    QTest::newRow("unknown type, mode and id")
        << fault(0, 5, 9, 9999, 3) << true << QStringList{"", "", "9", "9999", "3", "", "None", "None"};
    QTest::newRow("literal typo")
        << fault(2, 7, 3, 81, 1) << true
        << QStringList{"Fault", "Can Entity fault", "3", "81",  "1",
                       "Canbus input assgned to Bus that is not configured", "None", "None"};
    // The literal 2147483648 does not fit a 32-bit int, so the lowest value is written as a
    // subtraction. The cell must keep the sign and all ten digits.
    QTest::newRow("lowest parameter")
        << fault(2, 6, 1, 4326, 0, {-2147483647 - 1}) << true
        << QStringList{"Fault", "Historical fault", "1", "4326", "0", "Outdated STATIC adaptation", "-2147483648, ", "None"};
}

void TestFaultWindow::row()
{
    QFETCH(FaultItem, item);
    QFETCH(bool, populated);
    QFETCH(QStringList, cells);

    FaultWindow window(nullptr, nullptr);
    if (populated)
        window.populate(model->dictionaries->driverIoFunctionDictionary, model->maps);
    // The item under test goes second, behind a plain warning, so its cells must land in row 1.
    // The warning has mode 1, which leaves the critical flag to depend on the item alone.
    auto event = listOf({fault(1, 1, 1, 1, 1), item});
    bool open = false;
    window.refreshFaultList(&event, &open);
    QTableWidget *table = window.faultTable();
    QCOMPARE(table->rowCount(), 2);
    QCOMPARE(table->columnCount(), 8);
    QStringList headers;
    for (int c = 0; c < 8; ++c)
        headers << table->horizontalHeaderItem(c)->text();
    // The extra parentheses keep the commas of the braced list from splitting the macro's
    // arguments.
    QCOMPARE(headers, (QStringList{"Type", "Mode", "Category", "Fault Id", "Component Id", "Description",
                                   "Parameters", "Map/Io name"}));
    QCOMPARE(rowTexts(table, 1), cells);
    QCOMPARE(open, item.mode() == 3);
}

void TestFaultWindow::criticalRowsAreEmphasised()
{
    FaultWindow window(nullptr, nullptr);
    // The mode 2 fault is the control: the bold red style of the critical row must not spread to
    // its neighbour.
    auto event = listOf({fault(1, 2, 1, 1, 1), fault(2, 3, 4, 4098, 7)});
    bool open = false;
    window.refreshFaultList(&event, &open);
    QVERIFY(open);
    for (int c = 0; c < 8; ++c) {
        const QTableWidgetItem *normal = window.faultTable()->item(0, c);
        const QTableWidgetItem *critical = window.faultTable()->item(1, c);
        QCOMPARE(critical->font().weight(), 75);
        QCOMPARE(critical->foreground().color(), QColor(Qt::red));
        QVERIFY(normal->font().weight() != 75);
        QVERIFY(normal->foreground().color() != QColor(Qt::red));
    }
}

void TestFaultWindow::mapFaults()
{
    const auto [map, tunerId] = model->mapWithTunerId();
    // The id must be above zero because component 0 serves below as an id that matches no map.
    QVERIFY(map && tunerId > 0);
    FaultWindow window(nullptr, nullptr);
    window.populate(model->dictionaries->driverIoFunctionDictionary, model->maps);

    // Created before the refresh so that the message about the unknown map is caught.
    DebugLines debug;
    auto event = listOf({fault(2, 2, 1, 50, uint(tunerId)), fault(2, 2, 1, 55, 0), fault(2, 2, 1, 56, 65000)});
    window.refreshFaultList(&event, nullptr);
    QCOMPARE(window.faultTable()->item(0, 7)->text(), map->desc()->mapLabel);
    QCOMPARE(window.faultTable()->item(1, 7)->text(), QString());
    QCOMPARE(window.faultTable()->item(2, 7)->text(), QString());
    QVERIFY(debug.contains(QStringLiteral("there is no map with this component id")));
}

void TestFaultWindow::replacedMapModelIsNeverReached()
{
    // The application core deletes the map model while the window still
    // holds it; a list arriving then shows the component id.
    GearboxModel local(QStringLiteral("ZF 8HP"));
    const auto [map, tunerId] = local.mapWithTunerId();
    QVERIFY(map);
    FaultWindow window(nullptr, nullptr);
    window.populate(local.dictionaries->driverIoFunctionDictionary, local.maps);
    // Only the number in tunerId is used from here on, not the map pointer. This deletion is why
    // the test builds its own model: the shared one would lose its maps for the tests that follow.
    delete local.maps;
    // The member turns null by itself when the object is deleted; a plain pointer would keep its
    // old address.
    QVERIFY(!local.maps);
    window.depopulate(); // the dictionary goes next; order must not matter
    auto event = listOf({fault(2, 2, 1, 52, uint(tunerId))});
    window.refreshFaultList(&event, nullptr);
    QCOMPARE(window.faultTable()->item(0, 7)->text(), QString::number(tunerId));
}

void TestFaultWindow::depopulatedWindowShowsComponentIds()
{
    const auto [map, tunerId] = model->mapWithTunerId();
    FaultWindow window(nullptr, nullptr);
    window.populate(model->dictionaries->driverIoFunctionDictionary, model->maps);
    window.depopulate();
    // Three kinds of component id: a map's falls back to the number, a driver function's to empty
    // text, and 530 still gets its parameter name, which therefore does not come from what
    // populate() handed over.
    auto event = listOf({fault(2, 2, 1, 49, uint(tunerId)), fault(1, 1, 1, 1, 10), fault(1, 1, 1, 1, 530)});
    window.refreshFaultList(&event, nullptr);
    QCOMPARE(window.faultTable()->item(0, 7)->text(), QString::number(tunerId));
    QCOMPARE(window.faultTable()->item(1, 7)->text(), QString());
    QCOMPARE(window.faultTable()->item(2, 7)->text(), QStringLiteral("paramShiftMethod"));
}

void TestFaultWindow::emptyListClearsRows()
{
    FaultWindow window(nullptr, nullptr);
    // Rows must exist first, or a refresh that ignores an empty list would pass as well.
    auto three = listOf({fault(1, 1, 1, 1, 1), fault(1, 1, 1, 2, 1), fault(1, 1, 1, 3, 1)});
    window.refreshFaultList(&three, nullptr);
    QCOMPARE(window.faultTable()->rowCount(), 3);
    auto none = listOf({});
    bool open = false;
    window.refreshFaultList(&none, &open);
    QCOMPARE(window.faultTable()->rowCount(), 0);
    QVERIFY(!open);
}

void TestFaultWindow::criticalFaultReopensWindow()
{
    RequestRecorder comm;
    FaultStatusWidget label(&comm);
    auto warning = listOf({fault(1, 1, 1, 1, 1)});
    label.handleEvent(&warning);
    QVERIFY(!label.getFaultWindow()->isVisible());

    auto critical = listOf({fault(2, 3, 4, 4098, 7)});
    label.handleEvent(&critical);
    QVERIFY(label.getFaultWindow()->isVisible());
    // Closing must only hide the window, since the same object is asked for again. The next
    // identical critical list has to bring it back: an earlier dismissal is not remembered.
    label.getFaultWindow()->close();
    QVERIFY(!label.getFaultWindow()->isVisible());
    label.handleEvent(&critical);
    QVERIFY(label.getFaultWindow()->isVisible());
}

void TestFaultWindow::mouseButtons()
{
    RequestRecorder comm;
    QWidget host;
    // The host deletes the label as its child. The recorder is declared before the host, so it is
    // destroyed after both and the label's pointer to it stays valid.
    auto *label = new FaultStatusWidget(&comm, &host);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host, WaitBound::ms()));
    QCOMPARE(label->text(), QStringLiteral("Faults: -"));
    // The buttons that must do nothing come first; after a left click the window would already be
    // visible and these checks would mean nothing.
    QTest::mouseClick(label, Qt::RightButton);
    QCoreApplication::processEvents();
    QVERIFY(!label->getFaultWindow()->isVisible());
    QTest::mouseClick(label, Qt::MiddleButton);
    QVERIFY(!label->getFaultWindow()->isVisible());
    QTest::mouseClick(label, Qt::LeftButton);
    QVERIFY(label->getFaultWindow()->isVisible());
    label->setActiveFaultCount(2);
    QCOMPARE(label->text(), QStringLiteral("Faults: 2"));
}

void TestFaultWindow::pollingFollowsConnection()
{
    RequestRecorder comm;
    FaultStatusWidget label(&comm);
    QTest::qWait(1200);
    QVERIFY(comm.types.isEmpty());

    AppManager::st.setGcuConnected(true);
    QTRY_VERIFY_WITH_TIMEOUT(comm.count(CustomEvent::FaultCountReq) >= 1, 30000);
    // Checked without waiting, so the list request must have gone out by the time the count
    // request is seen.
    QVERIFY(comm.count(CustomEvent::FaultGetFaultsReq) >= 1);
    QVERIFY(!label.getFaultWindow()->isVisible()); // polled whether shown or not

    AppManager::st.setGcuConnected(false);
    // Events already queued are handled before the count is taken, so a late request is not
    // mistaken for polling that went on.
    QCoreApplication::processEvents();
    const int before = comm.types.size();
    QTest::qWait(1300);
    QCOMPARE(comm.types.size(), before);
}

void TestFaultWindow::buttonsAndShowRequestList()
{
    RequestRecorder comm;
    FaultStatusWidget label(&comm);
    FaultWindow *window = label.getFaultWindow();
    window->show();
    // Showing the window sends exactly one list request. The exact counts in this test rely on the
    // connection flag being off, as polling would add requests of its own.
    QTRY_COMPARE(comm.count(CustomEvent::FaultGetFaultsReq), 1);
    const QList<QPushButton *> buttons = window->findChildren<QPushButton *>();
    for (QPushButton *b : buttons) {
        // Buttons are found by caption, so a renamed one is never clicked and the wait below times
        // out.
        if (b->text() == QLatin1String("Clear"))
            QTest::mouseClick(b, Qt::LeftButton);
    }
    QTRY_COMPARE(comm.count(CustomEvent::FaultCleanFaults), 1);
    for (QPushButton *b : buttons) {
        if (b->text() == QLatin1String("Refresh"))
            QTest::mouseClick(b, Qt::LeftButton);
    }
    // Two in total: one from showing the window and one from this click.
    QTRY_COMPARE(comm.count(CustomEvent::FaultGetFaultsReq), 2);
}

// Supplies main() with a QApplication, which widgets need. The .moc include after it is required
// because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestFaultWindow)
#include "tst_faultwindow.moc"
// The fixture's meta-object code, compiled here rather than in a file of its own.
#include "moc_WindowsTestSupport.cpp"
