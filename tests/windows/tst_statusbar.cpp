/*
 * Drives the status bar, the live data window and the message label through their states and
 * compares texts, colours, bar values and drawn pixels with fixed expectations. One gearbox model,
 * built before the first test and deleted after the last, is shared, while widgets and loggers are
 * made afresh inside the tests that need them. Samples enter through a Logger, and the widgets
 * pick them up on timer ticks, so many checks run the event loop until the expected value appears.
 * The tests read widget members directly, so renaming or retyping a member breaks them.
 */
#include "WindowsTestSupport.h"

#include "gui/ui/FaultStatusWidget.h"
#include "gui/ui/LiveDataWidget.h"
#include "gui/ui/MessageLabel.h"
#include "gui/ui/StatusBarWidget.h"
#include "io/VirtualLoggable.h"
#include "logger/Logger.h"

#include <QLabel>
#include <QProgressBar>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

// Qt Test runs the private slots in the order they are declared. A slot whose name ends in _data
// is not a test itself: it fills the table for the slot with the same stem, which then runs once
// per row.
class TestStatusBar : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void constructedState();
    void populatedRefreshWithoutSamples();
    void clutchBoxFollowsFamily();
    void depopulatedBarKeepsTexts();
    void statusTextsArePlain();
    void clutchBarValue_data();
    void clutchBarValue();
    void modeText_data();
    void modeText();
    void modeTextAfterModelDeleted();
    void liveDataRows_data();
    void liveDataRows();
    void liveDataWindow();
    void liveDataCellsDrawnAsTheStyleDraws();
    void messagePathsShortenInTheirMiddle_data();
    void messagePathsShortenInTheirMiddle();
    void messageKeepsItsVerdictAndFileName();

private:
    // Owned by the fixture through a raw pointer. Tests borrow its parts and must not delete them;
    // a test that destroys model parts builds its own GearboxModel.
    GearboxModel *model = nullptr;
    // The logger's files land here, not in the user's home.
    QTemporaryDir home;
};

void TestStatusBar::initTestCase()
{
    QVERIFY(home.isValid());
    // Set before the model and any Logger exist, so code that looks up HOME while they are
    // constructed already gets the temporary folder. The change holds for the whole process.
    qputenv("HOME", home.path().toUtf8());
    model = new GearboxModel(QStringLiteral("DCT GS7"));
}

void TestStatusBar::cleanupTestCase()
{
    // Still null if initTestCase stopped at its first check, and deleting null does nothing.
    delete model;
}

void TestStatusBar::constructedState()
{
    // Declared before the bar because locals are destroyed in reverse: the bar goes first and
    // detaches itself from its parent. The other way round, the window would delete a child that
    // lives on the stack.
    QWidget window;
    StatusBarWidget bar(nullptr, &window);
    // The keys are compared as an ordered list, so an added, missing or renumbered channel fails
    // here.
    QCOMPARE(bar.liveValueLabels.keys(), (QList<int>{10, 132, 133, 135, 140, 142}));
    for (QLabel *l : bar.liveValueLabels)
        QCOMPARE(l->text(), QStringLiteral("N/A"));
    QCOMPARE(bar.adaptationLabel->text(), QStringLiteral("N/A"));
    QCOMPARE(bar.clShiftLabel->text(), QStringLiteral("N/A"));
    QCOMPARE(bar.takeUpLabel->text(), QStringLiteral("N/A"));
    QCOMPARE(bar.connectionLabel->text(), QStringLiteral("OFF"));
    for (QLabel *l : {bar.adaptationLabel, bar.clShiftLabel, bar.takeUpLabel, bar.connectionLabel})
        QVERIFY(l->styleSheet().contains(QStringLiteral("background: red;")));
    // Before populate the label has a blank on both sides of the colon; afterwards it reads
    // "Gearbox: DCT GS7", without the first blank.
    QCOMPARE(bar.statusLabels.value(DWS_Gearbox)->text(), QStringLiteral("Gearbox : -"));
    QCOMPARE(bar.statusLabels.value(DWS_Config)->text(), QStringLiteral("Config : -"));
    QCOMPARE(bar.statusLabels.value(DWS_FW)->text(), QStringLiteral("FW : -"));
    QCOMPARE(bar.statusLabels.value(DWS_SerialNo)->text(), QStringLiteral("No. : -"));
    QCOMPARE(bar.statusLabels.value(DWS_Desc)->text(), QStringLiteral("Desc : -"));
    QCOMPARE(bar.clutchPressureBars.keys(), (QList<int>{160, 161}));
    for (QProgressBar *b : bar.clutchPressureBars) {
        QCOMPARE(b->value(), -1); // no value until the first refresh
        QCOMPARE(b->maximum(), 2150);
        QCOMPARE(b->format(), QStringLiteral("%v kPa"));
    }
    QCOMPARE(bar.faultStatusWidget->text(), QStringLiteral("Faults: -"));
    // The timer already runs on an unpopulated bar, so a refresh has to cope with having no
    // container. The 250 ms waits in depopulatedBarKeepsTexts leave room for two ticks of this
    // interval.
    QVERIFY(bar.refreshTimer->isActive());
    QCOMPARE(bar.refreshTimer->interval(), 100);
}

// Shows what a refresh writes when a container is there but no answer has arrived: some labels get
// a resting state, the others stay at "N/A".
void TestStatusBar::populatedRefreshWithoutSamples()
{
    QWidget window;
    StatusBarWidget bar(nullptr, &window);
    Logger logger(nullptr, true, false);
    LoggableContainer container(&logger);
    bar.populate(&container, model->dictionaries->driverIoFunctionDictionary, model->maps, model->gearbox);
    bar.mapData = model->maps;
    // Runs the event loop until a refresh has replaced the initial "N/A". A timer slot finishes
    // before the condition is tested again, so the plain comparisons below see the result of a
    // complete refresh.
    QTRY_COMPARE(bar.clShiftLabel->text(), QStringLiteral("IDLE"));
    QVERIFY(bar.clShiftLabel->styleSheet().contains(QStringLiteral("background: #6f6f6f;")));
    QCOMPARE(bar.adaptationLabel->text(), QStringLiteral("OFF"));
    QCOMPARE(bar.takeUpLabel->text(), QStringLiteral("N/A"));
    // The text is the same as after construction, but the colour is now written as #ff0000 instead
    // of red, which tells a refreshed label from an untouched one.
    QVERIFY(bar.takeUpLabel->styleSheet().contains(QStringLiteral("background: #ff0000;")));
    for (QLabel *l : bar.liveValueLabels)
        QCOMPARE(l->text(), QStringLiteral("N/A"));
    // The bars have moved from -1 to 0, the value clutchBarValue gives for a missing sample.
    for (QProgressBar *b : bar.clutchPressureBars)
        QCOMPARE(b->value(), 0);
    QCOMPARE(bar.statusLabels.value(DWS_Gearbox)->text(), QStringLiteral("Gearbox: DCT GS7"));
}

void TestStatusBar::clutchBoxFollowsFamily()
{
    QWidget window;
    // Owned by its parent window. The local ZF model is destroyed before that window, but by then
    // the bar has been populated with the shared model's gearbox.
    auto *bar = new StatusBarWidget(nullptr, &window);
    // A child of a hidden window reports isVisible() as false whatever its own state, so without
    // this the check for a hidden clutch box would pass for the wrong reason.
    window.show();
    GearboxModel zf(QStringLiteral("ZF 8HP"));
    // The gearbox alone is enough here: container, dictionary and maps may be null.
    bar->populate(nullptr, nullptr, nullptr, zf.gearbox);
    QVERIFY(!bar->clutchBox->isVisible());
    QCOMPARE(bar->statusLabels.value(DWS_Gearbox)->text(), QStringLiteral("Gearbox: ZF 8HP"));
    bar->depopulate();
    bar->populate(nullptr, nullptr, nullptr, model->gearbox);
    QVERIFY(bar->clutchBox->isVisible());
    // The fault count stays the last entry of its column.
    QCOMPARE(bar->statusColumnLayout->itemAt(bar->statusColumnLayout->count() - 1)->widget(),
             static_cast<QWidget *>(bar->faultStatusWidget));
}

void TestStatusBar::depopulatedBarKeepsTexts()
{
    QWidget window;
    StatusBarWidget bar(nullptr, &window);
    Logger logger(nullptr, true, false);
    // On the heap so that it can be deleted below while the bar still refers to it.
    auto *container = new LoggableContainer(&logger);
    bar.populate(container, nullptr, nullptr, model->gearbox);
    // Proves that refreshes do write this label; otherwise the marker text set below would survive
    // whether or not depopulate works.
    QTRY_COMPARE(bar.adaptationLabel->text(), QStringLiteral("OFF"));
    bar.depopulate();
    // A text no refresh would produce, so any later write to the label shows up.
    bar.adaptationLabel->setText(QStringLiteral("kept"));
    QTest::qWait(250);
    QCOMPARE(bar.adaptationLabel->text(), QStringLiteral("kept"));
    // A container deleted without depopulation is never read again.
    bar.populate(container, nullptr, nullptr, model->gearbox);
    // No event loop runs between populate and this delete, so the next timer tick is the first to
    // meet the dead container. The marker must also survive populate itself.
    delete container;
    QTest::qWait(250);
    QCOMPARE(bar.adaptationLabel->text(), QStringLiteral("kept"));
}

// QLabel guesses the format by default and would render a text that looks like HTML as rich text.
// Names and descriptions have to appear character for character.
void TestStatusBar::statusTextsArePlain()
{
    QWidget window;
    StatusBarWidget bar(nullptr, &window);
    for (QLabel *l : bar.statusLabels)
        QCOMPARE(l->textFormat(), Qt::PlainText);
    for (QLabel *l : bar.liveValueLabels)
        QCOMPARE(l->textFormat(), Qt::PlainText);
}

void TestStatusBar::clutchBarValue_data()
{
    // Values are streamed in column order and with the column's type, and QFETCH finds them by
    // these names, so the two slots must be changed together.
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("bar");
    QTest::newRow("no sample") << QVariant() << 0;
    QTest::newRow("negative") << QVariant(-15.0) << 0;
    QTest::newRow("zero") << QVariant(0.0) << 0;
    QTest::newRow("rounded down") << QVariant(1234.4) << 1234;
    // Halves go up: 1234.5 gives 1235, while 1234.4 above gives 1234.
    QTest::newRow("rounded up") << QVariant(1234.5) << 1235;
    QTest::newRow("full scale") << QVariant(2150.0) << 2150;
    QTest::newRow("above scale") << QVariant(2151.0) << 2150;
    // 1e12 does not fit an int, whose maximum is 2147483647, so the value has to be limited to
    // 2150 before it is narrowed.
    QTest::newRow("far above") << QVariant(1e12) << 2150;
    // Comparisons with NaN are false, so a plain range check would let it through; it has to end
    // at 0 like a missing sample.
    QTest::newRow("not a number") << QVariant(std::numeric_limits<double>::quiet_NaN()) << 0;
}

void TestStatusBar::clutchBarValue()
{
    QFETCH(QVariant, value);
    QFETCH(int, bar);
    QCOMPARE(StatusBarWidget::clutchBarValue(value), bar);
}

void TestStatusBar::modeText_data()
{
    QTest::addColumn<bool>("withMaps");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("launch") << true << QVariant(3.0) << "Launch";
    QTest::newRow("manual") << true << QVariant(0.0) << "Manual";
    // With maps present, a number that has no option gives an empty text. Without maps, as in the
    // next row, the number itself is shown: 3.0 becomes "3".
    QTest::newRow("no option") << true << QVariant(7.0) << "";
    QTest::newRow("no maps") << false << QVariant(3.0) << "3";
}

void TestStatusBar::modeText()
{
    QFETCH(bool, withMaps);
    QFETCH(QVariant, value);
    QFETCH(QString, text);
    QWidget window;
    StatusBarWidget bar(nullptr, &window);
    if (withMaps)
        bar.mapData = model->maps;
    QCOMPARE(bar.modeText(value), text);
}

void TestStatusBar::modeTextAfterModelDeleted()
{
    // A model of its own, because the test deletes its maps and the shared model has to stay whole
    // for other tests.
    GearboxModel local(QStringLiteral("VW DQ250"));
    QWidget window;
    StatusBarWidget bar(nullptr, &window);
    bar.mapData = local.maps;
    QCOMPARE(bar.modeText(QVariant(1.0)), QStringLiteral("Automatic"));
    // The test does not clear bar.mapData. The bar has to notice the deletion by itself and fall
    // back to the bare number, as in the "no maps" row.
    delete local.maps;
    QCOMPARE(bar.modeText(QVariant(1.0)), QStringLiteral("1"));
}

void TestStatusBar::liveDataRows_data()
{
    QTest::addColumn<QStringList>("aliases"); // by channel 0, 1, 2, ...
    QTest::addColumn<QStringList>("rows");    // "channel alias"
    QTest::newRow("one alias each") << QStringList{"Gear", "Engine speed", "CPU load"}
                                    << QStringList{"2 CPU load", "1 Engine speed", "0 Gear"};
    // Equal aliases are ordered by channel: both "Oil" rows follow "Gear", channel 0 before
    // channel 2.
    QTest::newRow("same alias") << QStringList{"Oil", "Gear", "Oil"} << QStringList{"1 Gear", "0 Oil", "2 Oil"};
    // "Speed" is the beginning of "Speed, front" and therefore sorts first, although its channel
    // number is higher.
    QTest::newRow("comma blank in alias")
        << QStringList{"Speed, front", "Gear", "Speed"} << QStringList{"1 Gear", "2 Speed", "0 Speed, front"};
    // Order goes by character code: G (71), R (82), g (103). Lower case thus comes after all
    // capitals.
    QTest::newRow("case sensitive") << QStringList{"gear", "Gear", "RPM"} << QStringList{"1 Gear", "2 RPM", "0 gear"};
}

void TestStatusBar::liveDataRows()
{
    QFETCH(QStringList, aliases);
    QFETCH(QStringList, rows);
    // Holds ownership, since the map carries plain pointers and one null entry.
    QList<VirtualLoggable *> owned;
    QMap<int, VirtualLoggable *> loggables;
    for (int i = 0; i < aliases.size(); ++i) {
        owned << new VirtualLoggable(i, aliases.at(i), IoUnit_e(0));
        loggables.insert(i, owned.last());
    }
    loggables.insert(99, nullptr); // an empty entry is no channel
    QStringList got;
    for (const auto &row : LiveDataWidget::orderedRows(loggables))
        got << QStringLiteral("%1 %2").arg(row.first).arg(row.second);
    // Freed before the comparison because QCOMPARE returns from the function on failure. The
    // collected rows are strings of their own and outlive the objects.
    qDeleteAll(owned);
    QCOMPARE(got, rows);
}

// Walks one window through hidden, shown, logging, stopped and hidden again. Each phase starts
// from the state the previous one left, so the blocks cannot be reordered.
void TestStatusBar::liveDataWindow()
{
    QWidget main;
    LiveDataWidget live(nullptr, &main);
    QCOMPARE(live.windowTitle(), QStringLiteral("Live Data"));
    QVERIFY(!(live.windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(live.windowFlags() & Qt::WindowMaximizeButtonHint);
    Logger logger(nullptr, true, false);
    LoggableContainer container(&logger);

    // Hidden, it refreshes nothing.
    live.populate(&container, &logger);
    QTest::qWait(350);
    QVERIFY(!live.refreshTimer->isActive());
    QCOMPARE(live.refreshCount(), 0);
    QCOMPARE(live.model->rowCount(), 0);

    live.show();
    QVERIFY(live.refreshTimer->isActive());
    // There is one row more than there are channels. The loops below run while r + 1 < rowCount
    // and so leave out that last row.
    QTRY_COMPARE(live.model->rowCount(), container.allLoggSize() + 1);
    QCOMPARE(live.model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Name"));
    QCOMPARE(live.model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Value"));
    // Every refresh finds its channels without rebuilding the channel map.
    const int builds = logger.loggableMapBuilds();
    // Both counters are read after the table has been filled, so building the map for the first
    // display does not count against the refreshes that follow.
    const int refreshes = live.refreshCount();
    QTRY_VERIFY(live.refreshCount() >= refreshes + 3);
    QCOMPARE(logger.loggableMapBuilds(), builds);
    // Going from row to channel and back must return the same row, which also rules out a channel
    // shown twice.
    for (int r = 0; r + 1 < live.model->rowCount(); ++r)
        QCOMPARE(live.model->rowOfChannel(live.model->channelOfRow(r)), r);

    // Stopped: one line says how to see values, not a column of "N/A".
    const auto valueTexts = [&live] {
        // Collects the value column of the channel rows, read afresh on each call.
        QStringList texts;
        for (int r = 0; r + 1 < live.model->rowCount(); ++r)
            texts << live.model->index(r, 1).data().toString();
        return texts;
    };
    QVERIFY(live.stoppedLabel->isVisible());
    QCOMPARE(live.stoppedLabel->text(), QStringLiteral("Start the data logger to see live values"));
    QVERIFY(!valueTexts().contains(QStringLiteral("N/A")));

    // Running: numbers printed whole, as the log file writes them.
    logger.startLogging();
    RepeatedInt_t answer;
    // Seven digits on purpose: Qt's default format with six significant digits would print
    // 1.072e+06. The expected text is the raw value divided by 10.24: 10977280 / 10.24 = 1072000.
    answer.Add(10977280); // CPU load, unit 5: 1072000 %
    answer.Add(1500);
    answer.Add(-7);
    logger.logReceived(100, 1, answer);
    QTRY_VERIFY(!live.stoppedLabel->isVisible());
    // Rows are sorted by alias, so the row of channel 0 has to be looked up.
    const int cpuRow = live.model->rowOfChannel(0);
    QTRY_COMPARE(live.model->index(cpuRow, 1).data().toString(), QStringLiteral("1072000"));
    for (const QString &text : valueTexts()) {
        bool number = false;
        text.toDouble(&number);
        QVERIFY2(number && !text.contains(QLatin1Char('e')), qPrintable(text));
    }
    // Six significant digits would round 1071999 up to 1072000, so the last digit has to survive.
    QCOMPARE(LiveDataModel::valueText(1071999), QStringLiteral("1071999"));
    QCOMPARE(LiveDataModel::valueText(12.5), QStringLiteral("12.5"));
    QCOMPARE(LiveDataModel::valueText(-40), QStringLiteral("-40"));
    // The sum is 0.30000000000000004 as a double. Together with the seven-digit case this bounds
    // the precision from both sides: enough digits for whole numbers, too few to show binary
    // rounding.
    QCOMPARE(LiveDataModel::valueText(0.1 + 0.2), QStringLiteral("0.3"));
    logger.stopLogging();
    QTRY_VERIFY(live.stoppedLabel->isVisible());

    live.hide();
    QVERIFY(!live.refreshTimer->isActive());
    const int shownRefreshes = live.refreshCount();
    QTest::qWait(350);
    QCOMPARE(live.refreshCount(), shownRefreshes);
}

// The live data window draws its cells itself, to spare the text layout of
// every refresh: what it draws is what the style draws, pixel for pixel, for
// names, values, "N/A", a name too long for its cell, the selected row and
// the cell with the focus, and again after the values changed.
void TestStatusBar::liveDataCellsDrawnAsTheStyleDraws()
{
    QWidget main;
    LiveDataWidget live(nullptr, &main);
    Logger logger(nullptr, true, false);
    LoggableContainer container(&logger);
    live.populate(&container, &logger);
    live.resize(420, 300);
    live.show();
    QVERIFY(QTest::qWaitForWindowExposed(&live, WaitBound::ms()));
    QTRY_COMPARE(live.model->rowCount(), container.allLoggSize() + 1);
    // Changed after the rows exist, to get a name that must be elided. Channel 2 has to be in the
    // map, since value() yields null for a missing key.
    logger.loggableMap().value(2)->alias = QStringLiteral("A name far too long to be shown whole in the cell of its "
                                                          "channel, however wide the window is made");
    logger.startLogging();
    // Grabbing the viewport leaves out headers and scroll bars and paints at once, without waiting
    // for a paint event.
    const auto drawn = [&live] { return live.table->viewport()->grab().toImage(); };
    const auto asTheStyle = [&] {
        // The view does not own its delegate, so its own one stays alive while replaced. It must
        // be put back before the local style delegate goes out of scope, or the view would keep a
        // dangling pointer.
        QAbstractItemDelegate *own = live.table->itemDelegate();
        QStyledItemDelegate style;
        live.table->setItemDelegate(&style);
        const QImage image = drawn();
        live.table->setItemDelegate(own);
        return image;
    };
    const auto sameAsTheStyle = [&](const char *what) {
        // The two pictures are taken back to back with no event loop between them, so no timer
        // refresh can change a value in one and not the other.
        const QImage own = drawn();
        const QImage style = asTheStyle();
        if (own != style) {
            // On a mismatch both pictures go to the working directory, named after the case, for
            // comparison by eye.
            own.save(QStringLiteral("livedata-own-%1.png").arg(QLatin1String(what)));
            style.save(QStringLiteral("livedata-style-%1.png").arg(QLatin1String(what)));
        }
        return own == style;
    };
    // N/A while no answer came.
    QTRY_VERIFY(!live.stoppedLabel->isVisible());
    // Refreshes directly instead of waiting for the timer, so the state being drawn is known
    // exactly.
    live.LiveData();
    // While logging runs without an answer, the first row's value reads "-". The failure text
    // gives the value followed by the row's name.
    QVERIFY2(live.model->index(0, 1).data().toString() == QStringLiteral("-"),
             qPrintable(live.model->index(0, 1).data().toString() + live.model->index(0, 0).data().toString()));
    QVERIFY(sameAsTheStyle("none"));
    // The raw values change with each pass, for example 70000, 140000, 210000, so text kept from
    // an earlier drawing would show up as a pixel difference.
    for (int sample = 1; sample <= 3; ++sample) {
        RepeatedInt_t answer;
        answer.Add(1024 * sample);
        answer.Add(-1500 * sample);
        answer.Add(70000 * sample);
        logger.logReceived(uint(100 * sample), uint(sample), answer);
        live.LiveData();
        QVERIFY(sameAsTheStyle("values"));
    }
    live.table->setFocus();
    live.table->selectRow(1);
    // Set last because selectRow moves the current cell too; the focus is meant to be on the value
    // cell of row 2.
    live.table->setCurrentIndex(live.model->index(2, 1));
    QVERIFY(sameAsTheStyle("selected"));
    logger.stopLogging();
}

void TestStatusBar::messagePathsShortenInTheirMiddle_data()
{
    QTest::addColumn<QString>("text");
    // Number of folders directly before the file name that stay: 0 gives /tmp/…/name, 1 gives
    // /tmp/…/Logs/name.
    QTest::addColumn<int>("keep");
    QTest::addColumn<QString>("shortened");
    // One folder name contains blanks, so a blank alone cannot mark the end of a path.
    const QString log = QStringLiteral("Log saved: /tmp/t/Documents/ROD UDAVIZ data/SIM0001/Logs/SIM0001-log-1.log");
    // Qt Test reads these plain literals as UTF-8, so the source has to stay in that encoding for
    // the ellipsis to match.
    QTest::newRow("folders with spaces") << log << 0 << "Log saved: /tmp/…/SIM0001-log-1.log";
    QTest::newRow("last folder kept") << log << 1 << "Log saved: /tmp/…/Logs/SIM0001-log-1.log";
    QTest::newRow("Windows") << "CAN dump saved: C:\\Users\\rod\\Documents\\ROD UDAVIZ data\\a.candump" << 0
                             << "CAN dump saved: C:\\Users\\…\\a.candump";
    QTest::newRow("home") << "Log saved: ~/data/Logs/x.log" << 0 << "Log saved: ~/data/…/x.log";
    // The path ends with the file name; the bracketed reason and the sentence after it must come
    // through unchanged.
    QTest::newRow("reason after the path")
        << "Log not saved whole: /home/rod/data/Logs/a.log (the disk is full). It ends at 3 s." << 0
        << "Log not saved whole: /home/…/a.log (the disk is full). It ends at 3 s.";
    // Each path is shortened separately, and the comma and full stop behind the names remain.
    QTest::newRow("two paths") << "Written to /a/b/c/x.log, beside /a/b/c/y.log." << 0
                               << "Written to /a/…/x.log, beside /a/…/y.log.";
    const QString noPath = QStringLiteral("Speed in km/h, state 0/1 / 2 (Device > Send configuration to DAZ).");
    QTest::newRow("no path") << noPath << 0 << noPath;
    // "/var." and the lone slash further on must not be joined into one path with the words
    // between them as folders.
    const QString sentence = QStringLiteral("Upload failed: see /var. Then try again / later.");
    QTest::newRow("a slash in a sentence") << sentence << 0 << sentence;
}

// Folders go from the middle of a path; the disk or home folder at its start
// and the file's name stay; what is not a path is left as it is.
void TestStatusBar::messagePathsShortenInTheirMiddle()
{
    QFETCH(QString, text);
    QFETCH(int, keep);
    QFETCH(QString, shortened);
    QCOMPARE(MessageLabel::withShortPaths(text, keep), shortened);
}

// A message too long for its room: the verdict leads the first line, folders
// go before the file's name is cut, a file's name is not parted where a line
// holds it, and the last line shown ends with an ellipsis only when more follows.
void TestStatusBar::messageKeepsItsVerdictAndFileName()
{
    // The same font goes to the metrics and to fit, so the widths agree even where Arial is
    // replaced by another font.
    QFont font(QStringLiteral("Arial"), 10);
    const QFontMetrics metrics(font);
    const QString text = QStringLiteral("Log saved: /tmp/t/Documents/ROD UDAVIZ data/SIM0001/Logs/SIM0001-log-1.log");
    const QString oneLine = QStringLiteral("Log saved: /tmp/…/SIM0001-log-1.log");
    // The room is measured from the expected text, with one pixel to spare, which keeps the test
    // independent of the machine's fonts.
    QCOMPARE(MessageLabel::fit(text, font, metrics.horizontalAdvance(oneLine) + 1, 1), QStringList{oneLine});
    // Two lines of that width hold more of the folders, and the name whole on one of them.
    const QStringList two = MessageLabel::fit(text, font, metrics.horizontalAdvance(oneLine) + 1, 2);
    QCOMPARE(two.size(), 2);
    QVERIFY2(two.first().startsWith(QStringLiteral("Log saved:")), qPrintable(two.join(QLatin1Char('|'))));
    QVERIFY2(two.last().endsWith(QStringLiteral("SIM0001-log-1.log")), qPrintable(two.join(QLatin1Char('|'))));
    // The one-line form has 35 characters, so the two lines together need at least 36: the second
    // line must be used to show more of the path.
    QVERIFY2(two.join(QString()).size() > oneLine.size(), qPrintable(two.join(QLatin1Char('|'))));
    // Whole where it fits.
    QCOMPARE(MessageLabel::fit(text, font, metrics.horizontalAdvance(text) + 1, 1), QStringList{text});
    // No path to shorten: the end goes, and says so.
    const QString words = QStringLiteral("Live tuning switched off: the configuration from the file may differ from "
                                         "the GCU's. To tune live again, send this configuration.");
    // Room for the first 29 characters of a text that needs more than three such lines, so a limit
    // of 3 has to cut it.
    const int room = metrics.horizontalAdvance(QStringLiteral("Live tuning switched off: the"));
    const QStringList cut = MessageLabel::fit(words, font, room, 3);
    QCOMPARE(cut.size(), 3);
    QVERIFY2(cut.first().startsWith(QStringLiteral("Live tuning switched off:")), qPrintable(cut.join(QLatin1Char('|'))));
    QVERIFY2(cut.last().endsWith(QChar(0x2026)), qPrintable(cut.join(QLatin1Char('|'))));
    // The width limit includes the ellipsis, so room for it has to be made on the last line.
    for (const QString &line : cut)
        QVERIFY2(metrics.horizontalAdvance(line) <= room, qPrintable(line));
    // With 20 lines allowed nothing is left over, so the last line must not claim that more
    // follows.
    QVERIFY(!MessageLabel::fit(words, font, room, 20).last().endsWith(QChar(0x2026)));
}

// Supplies main() with a QApplication, which widgets need. The .moc include after it is required
// because the Q_OBJECT class is defined in a source file, and it has to follow that class.
QTEST_MAIN(TestStatusBar)
#include "tst_statusbar.moc"
// The fixture's meta-object code, compiled here rather than in a file of its own.
#include "moc_WindowsTestSupport.cpp"
