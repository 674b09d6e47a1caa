// The editors of CAN device parameters: what each shows for a value and what
// it reports when the user changes it.
#include "gui/ParamWidgets.h"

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
    void enumFollowsKeyOrderAndSelectsByText();
};

void TstParamWidgets::shownValue_data()
{
    QTest::addColumn<QString>("editor");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("hex lower case") << "hex" << QVariant(255) << "0xff";
    QTest::newRow("hex largest") << "hex" << QVariant(0x7fffffff) << "0x7fffffff";
    QTest::newRow("hex negative held at 0") << "hex" << QVariant(-5) << "0x0";
    QTest::newRow("int") << "int" << QVariant(1234) << "1234";
    QTest::newRow("int above limit shows 15000") << "int" << QVariant(20000) << "15000";
    QTest::newRow("percent 1024") << "percent" << QVariant(1024) << "100";
    QTest::newRow("percent 512") << "percent" << QVariant(512) << "50";
    QTest::newRow("percent 500 to the nearest") << "percent" << QVariant(500) << "49";
    QTest::newRow("percent entered as 40 shows 40") << "percent" << QVariant(409) << "40";
    QTest::newRow("percent 2048 held at 100") << "percent" << QVariant(2048) << "100";
    QTest::newRow("percent near int limit") << "percent" << QVariant(INT_MAX) << "100";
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
    QCOMPARE(w->text(), text);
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
}

QTEST_MAIN(TstParamWidgets)
#include "tst_paramwidgets.moc"
