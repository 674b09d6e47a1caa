// The editors of CAN device parameters: what each shows for a value and what
// it reports when the user changes it.
#include "TypedKeys.h"

#include "gui/ui/ParamWidgets.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

class TstParamWidgets : public QObject
{
    Q_OBJECT

private slots:
    void shownValue_data();
    void shownValue();
    void userChangesAreReported();
    void stepsKeepToTheLimits_data();
    void stepsKeepToTheLimits();
    void typingBeyondTheLimitsIsRefused_data();
    void typingBeyondTheLimitsIsRefused();
    void enumFollowsKeyOrderAndSelectsByText();
};

namespace {

// The spin box editor a row names ("hex", "int", else percent), holding
// `value` as setData is given it.
std::unique_ptr<QSpinBox> spinEditor(const QString &editor, const QVariant &value)
{
    std::unique_ptr<QSpinBox> w;
    ParamWidgetIF *iface = nullptr;
    if (editor == QLatin1String("hex")) {
        auto *e = new ParamWidgetHex;
        iface = e;
        w.reset(e);
    } else if (editor == QLatin1String("int")) {
        auto *e = new ParamWidgetInt;
        iface = e;
        w.reset(e);
    } else {
        auto *e = new ParamWidgetPercent;
        iface = e;
        w.reset(e);
    }
    iface->setData(value);
    return w;
}

} // namespace

void TstParamWidgets::shownValue_data()
{
    QTest::addColumn<QString>("editor");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("hex lower case") << "hex" << QVariant(255) << "0xff";
    QTest::newRow("hex largest") << "hex" << QVariant(0x7fffffff) << "0x7fffffff";
    // Values outside an editor's range are shown as stored (and marked):
    // they are what is written.
    QTest::newRow("hex negative shown as stored") << "hex" << QVariant(-5) << "0xfffffffb";
    QTest::newRow("hex -1 shown as its 32 bits") << "hex" << QVariant(-1) << "0xffffffff";
    QTest::newRow("int") << "int" << QVariant(1234) << "1234";
    QTest::newRow("int above limit shown as stored") << "int" << QVariant(20000) << "20000";
    QTest::newRow("percent 1024") << "percent" << QVariant(1024) << "100";
    QTest::newRow("percent 512") << "percent" << QVariant(512) << "50";
    QTest::newRow("percent 500 to the nearest") << "percent" << QVariant(500) << "49";
    QTest::newRow("percent entered as 40 shows 40") << "percent" << QVariant(409) << "40";
    QTest::newRow("percent 2048 shown as 200") << "percent" << QVariant(2048) << "200";
    QTest::newRow("percent near int limit") << "percent" << QVariant(INT_MAX) << "209715200";
    QTest::newRow("bool checked state") << "bool" << QVariant(2) << "on";
    QTest::newRow("bool true") << "bool" << QVariant(true) << "on";
    QTest::newRow("bool 0") << "bool" << QVariant(0) << "off";
}

void TstParamWidgets::shownValue()
{
    QFETCH(QString, editor);
    QFETCH(QVariant, value);
    QFETCH(QString, text);
    if (editor == QLatin1String("bool")) {
        ParamWidgetBool w;
        w.setChecked(value.toBool() ? false : true);
        w.setData(value);
        QCOMPARE(w.isChecked() ? QStringLiteral("on") : QStringLiteral("off"), text);
        return;
    }
    const std::unique_ptr<QSpinBox> w = spinEditor(editor, value);
    QCOMPARE(w->text(), text);
    // Marked, with a tooltip, exactly when outside the editor's usual range.
    const bool outside = QString::fromLatin1(QTest::currentDataTag()).startsWith(QLatin1String("hex -"))
        || QTest::currentDataTag() == QLatin1String("hex negative shown as stored")
        || QString::fromLatin1(QTest::currentDataTag()).contains(QLatin1String("above"))
        || QTest::currentDataTag() == QLatin1String("percent 2048 shown as 200")
        || QTest::currentDataTag() == QLatin1String("percent near int limit");
    QCOMPARE(OutsideUsual::isMarked(w.get()), outside);
    QCOMPARE(w->toolTip().contains(QLatin1String("outside the usual range")), outside);
    QVERIFY2(!w->toolTip().contains(QLatin1String("0x-")), qPrintable(w->toolTip()));
    // What is shown is what is written back, untouched.
    if (editor == QLatin1String("hex")) {
        w->interpretText();
        QCOMPARE(w->value(), value.toInt());
    }
}

void TstParamWidgets::userChangesAreReported()
{
    ParamWidgetPercent percent;
    QSignalSpy percentSpy(&percent, QOverload<int>::of(&QSpinBox::valueChanged));
    percent.selectAll();
    QTest::keyClicks(&percent, QStringLiteral("37"));
    QTest::keyClick(&percent, Qt::Key_Enter);
    QVERIFY(!percentSpy.isEmpty());
    QCOMPARE(percentSpy.last().at(0).toInt(), 37);

    ParamWidgetBool check;
    QSignalSpy checkSpy(&check, &QCheckBox::stateChanged);
    check.setData(true);
    check.click();
    QCOMPARE(checkSpy.last().at(0).toInt(), 0);
    check.click();
    QCOMPARE(checkSpy.last().at(0).toInt(), 2);

    ParamWidgetHex hex;
    QSignalSpy hexSpy(&hex, QOverload<int>::of(&QSpinBox::valueChanged));
    hex.selectAll();
    QTest::keyClicks(&hex, QStringLiteral("1f"));
    QTest::keyClick(&hex, Qt::Key_Enter);
    QCOMPARE(hexSpy.last().at(0).toInt(), 0x1f);
    QCOMPARE(hex.text(), QStringLiteral("0x1f"));
}

void TstParamWidgets::stepsKeepToTheLimits_data()
{
    QTest::addColumn<QString>("editor");
    QTest::addColumn<QVariant>("value"); // as setData is given it
    QTest::addColumn<QString>("key");    // "<Up>", "<Down>", "<PgUp>", "<PgDown>", "<wheel>", "<wheel down>"
    QTest::addColumn<QString>("text");   // shown after the step
    QTest::addColumn<int>("reported");   // NotReported when nothing is
    const int NotReported = INT_MIN;
    // Hexadecimal: 0 to 7fffffff as the user reads them; a stored -1 is
    // ffffffff, beyond the top, and a step from it goes to the top.
    QTest::newRow("hex ffffffff, Up") << "hex" << QVariant(-1) << "<Up>" << "0x7fffffff" << 0x7fffffff;
    QTest::newRow("hex ffffffff, Down") << "hex" << QVariant(-1) << "<Down>" << "0x7fffffff" << 0x7fffffff;
    QTest::newRow("hex ffffffff, wheel up") << "hex" << QVariant(-1) << "<wheel>" << "0x7fffffff" << 0x7fffffff;
    QTest::newRow("hex 7ffffffa, PageUp") << "hex" << QVariant(0x7ffffffa) << "<PgUp>" << "0x7fffffff"
                                          << 0x7fffffff;
    QTest::newRow("hex 0, Down") << "hex" << QVariant(0) << "<Down>" << "0x0" << NotReported;
    QTest::newRow("hex 5, PageDown") << "hex" << QVariant(5) << "<PgDown>" << "0x0" << 0;
    // Whole numbers: 0 to 15000; a stored 20000 steps to 15000.
    QTest::newRow("int 20000, Down") << "int" << QVariant(20000) << "<Down>" << "15000" << 15000;
    QTest::newRow("int 20000, PageUp") << "int" << QVariant(20000) << "<PgUp>" << "15000" << 15000;
    QTest::newRow("int 14995, PageUp") << "int" << QVariant(14995) << "<PgUp>" << "15000" << 15000;
    QTest::newRow("int 5, wheel down") << "int" << QVariant(5) << "<wheel down>" << "4" << 4;
    QTest::newRow("int 5, PageDown") << "int" << QVariant(5) << "<PgDown>" << "0" << 0;
    // Percent: 0 to 100; a stored 2048 (200 %) steps to 100.
    QTest::newRow("percent 200, Down") << "percent" << QVariant(2048) << "<Down>" << "100" << 100;
    QTest::newRow("percent 95, PageUp") << "percent" << QVariant(973) << "<PgUp>" << "100" << 100;
}

// A step (Up, Down, PageUp, PageDown, the wheel) keeps to an editor's
// limits, and one from a stored value beyond them goes to the limit; what
// is reported is what the editor shows.
void TstParamWidgets::stepsKeepToTheLimits()
{
    QFETCH(QString, editor);
    QFETCH(QVariant, value);
    QFETCH(QString, key);
    QFETCH(QString, text);
    QFETCH(int, reported);
    const std::unique_ptr<QSpinBox> w = spinEditor(editor, value);
    QSignalSpy spy(w.get(), QOverload<int>::of(&QSpinBox::valueChanged));
    QVERIFY(pressKeys(w.get(), {key}));
    QCOMPARE(w->text(), text);
    if (reported == INT_MIN) {
        QVERIFY(spy.isEmpty());
    } else {
        QVERIFY(!spy.isEmpty());
        QCOMPARE(spy.last().at(0).toInt(), reported);
    }
}

void TstParamWidgets::typingBeyondTheLimitsIsRefused_data()
{
    QTest::addColumn<QString>("editor");
    QTest::addColumn<QVariant>("value"); // stored beyond the limits
    QTest::addColumn<QString>("typed");  // between the limit and the stored value
    QTest::addColumn<QString>("words");
    QTest::newRow("int 20000, 18000") << "int" << QVariant(20000) << "18000" << "lies between 0 and 15000";
    QTest::newRow("hex ffffffff, 80000000") << "hex" << QVariant(-1) << "80000000"
                                            << "lies between 0x0 and 0x7fffffff";
    QTest::newRow("percent 200, 150") << "percent" << QVariant(2048) << "150" << "lies between 0 and 100";
}

// A stored value beyond an editor's limits widens nothing the user may
// type: a number between the limit and that value is refused with words,
// and nothing is reported.
void TstParamWidgets::typingBeyondTheLimitsIsRefused()
{
    QFETCH(QString, editor);
    QFETCH(QVariant, value);
    QFETCH(QString, typed);
    QFETCH(QString, words);
    const std::unique_ptr<QSpinBox> w = spinEditor(editor, value);
    const QString shown = w->text();
    QSignalSpy spy(w.get(), QOverload<int>::of(&QSpinBox::valueChanged));
    w->selectAll();
    QTest::keyClicks(w.get(), typed);
    QTest::keyClick(w.get(), Qt::Key_Return);
    QVERIFY2(w->text().endsWith(typed), qPrintable(w->text()));
    QVERIFY2(w->toolTip().contains(words), qPrintable(w->toolTip()));
    QVERIFY(spy.isEmpty());
    QVERIFY(shown != w->text());
}

void TstParamWidgets::enumFollowsKeyOrderAndSelectsByText()
{
    ParamWidgetEnum w({{5, QStringLiteral("five")}, {1, QStringLiteral("one")}, {3, QStringLiteral("three")}});
    QStringList items;
    for (int i = 0; i < w.count(); ++i)
        items << w.itemText(i);
    QCOMPARE(items, QStringList({"one", "three", "five"}));
    QSignalSpy spy(&w, &QComboBox::currentTextChanged);
    w.setData(QStringLiteral("five"));
    QCOMPARE(w.currentText(), QStringLiteral("five"));
    QCOMPARE(spy.count(), 1);
    // Text of no option: nothing changes, nothing is reported.
    w.setData(QStringLiteral("seven"));
    QCOMPARE(w.currentText(), QStringLiteral("five"));
    QCOMPARE(spy.count(), 1);
    // A stored key without an option shows as that key, marked, never as
    // another option; the item carries the key. A listed choice clears the mark.
    w.setData(QVariant(99));
    QCOMPARE(w.currentText(), QStringLiteral("99 (not in the list)"));
    QCOMPARE(w.currentData(), QVariant(99));
    QVERIFY(OutsideUsual::isMarked(&w));
    QVERIFY(w.toolTip().contains(QLatin1String("not in the list")));
    w.setData(QVariant(99));
    QCOMPARE(w.count(), 4);
    w.setCurrentIndex(0);
    QVERIFY(!OutsideUsual::isMarked(&w));
}

QTEST_MAIN(TstParamWidgets)
#include "tst_paramwidgets.moc"
