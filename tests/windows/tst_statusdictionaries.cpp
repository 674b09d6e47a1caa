/*
 * Checks, row by row, what StatusBarDictionariesManager::getStatusByDict returns for a dictionary
 * number and a status code. Qt Test calls lookup() once per row of lookup_data(), and each call
 * builds its own manager, so no state passes between rows.
 */
#include "gui/StatusBarDictionariesManager.h"

#include <QtTest>

class TestStatusDictionaries : public QObject
{
    Q_OBJECT

private slots:
    void lookup_data();
    void lookup();
};

void TestStatusDictionaries::lookup_data()
{
    // Each row streams its values in this column order, and lookup() fetches them by these names
    // and types, so a change here must be made there too.
    QTest::addColumn<int>("dictionary");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("resultCode");
    QTest::addColumn<QString>("color");
    QTest::addColumn<QString>("text");

    QTest::newRow("take-up idle") << 0 << 1 << 1 << "#fff900" << "IDLE";
    QTest::newRow("take-up ramp out") << 0 << 3 << 3 << "#7fb47f" << "RAMP OUT";
    QTest::newRow("take-up TU") << 0 << 5 << 5 << "#0070ff" << "TU";
    QTest::newRow("take-up ramp up") << 0 << 6 << 6 << "#00b77f" << "RAMP UP";
    QTest::newRow("take-up drive") << 0 << 7 << 7 << "#00ff00" << "DRIVE";
    QTest::newRow("take-up P/N") << 0 << 9 << 9 << "#6f6f6f" << "P/N";
    QTest::newRow("take-up CBW") << 0 << 11 << 11 << "#ffffff" << "CBW";
    QTest::newRow("take-up CBW+TU") << 0 << 12 << 12 << "#c9c9c9" << "CBW+TU";
    // Gaps between the known codes and values beyond both ends: each must come back as -1 in red,
    // not as the code asked for.
    for (int code : {0, 2, 4, 8, 10, 13, -1})
        QTest::newRow(qPrintable(QStringLiteral("take-up unknown %1").arg(code)))
            << 0 << code << -1 << "#ff0000" << "N/A";

    // Here -1 is a real gear, so it cannot also mark an unknown code.
    QTest::newRow("adaptation reverse") << 1 << -1 << -1 << "#d6d43c" << "Reverse";
    QTest::newRow("adaptation off") << 1 << 0 << 0 << "#6f6f6f" << "OFF";
    QTest::newRow("adaptation 1st") << 1 << 1 << 1 << "#32a852" << "1st";
    QTest::newRow("adaptation 2nd") << 1 << 2 << 2 << "#32a88b" << "2nd";
    QTest::newRow("adaptation 3rd") << 1 << 3 << 3 << "#00b77f" << "3rd";
    QTest::newRow("adaptation 4th") << 1 << 4 << 4 << "#3251a8" << "4th";
    QTest::newRow("adaptation 5th") << 1 << 5 << 5 << "#5b32a8" << "5th";
    QTest::newRow("adaptation 6th") << 1 << 6 << 6 << "#a8326d" << "6th";
    QTest::newRow("adaptation 7th") << 1 << 7 << 7 << "#a83244" << "7th";
    QTest::newRow("adaptation 8th") << 1 << 8 << 8 << "#a83236" << "8th";
    // An unknown code falls back to 0, the same code as OFF: 9 gives 0, "Zero", red. Only colour
    // and text tell the two apart.
    QTest::newRow("adaptation 9") << 1 << 9 << 0 << "#ff0000" << "Zero";
    QTest::newRow("adaptation -2") << 1 << -2 << 0 << "#ff0000" << "Zero";

    QTest::newRow("cl idle") << 2 << 0 << 0 << "#6f6f6f" << "IDLE";
    // Neighbouring codes share text and colour, but the code returned stays the one asked for.
    QTest::newRow("cl 1") << 2 << 1 << 1 << "#3fe146" << "PWR US";
    QTest::newRow("cl 2") << 2 << 2 << 2 << "#3fe146" << "PWR US";
    QTest::newRow("cl 3") << 2 << 3 << 3 << "#8060ff" << "DEC US";
    QTest::newRow("cl 4") << 2 << 4 << 4 << "#8060ff" << "DEC US";
    QTest::newRow("cl 5") << 2 << 5 << 5 << "#eab562" << "DEC DS";
    QTest::newRow("cl 6") << 2 << 6 << 6 << "#eab562" << "DEC DS";
    QTest::newRow("cl 7") << 2 << 7 << 7 << "#fff900" << "PWR DS";
    QTest::newRow("cl 8") << 2 << 8 << 8 << "#fff900" << "PWR DS";
    QTest::newRow("cl 9") << 2 << 9 << -1 << "#ff0000" << "N/A";
    QTest::newRow("cl -1") << 2 << -1 << -1 << "#ff0000" << "N/A";
}

void TestStatusDictionaries::lookup()
{
    QFETCH(int, dictionary);
    QFETCH(int, code);
    QFETCH(int, resultCode);
    QFETCH(QString, color);
    QFETCH(QString, text);

    StatusBarDictionariesManager manager;
    // The cast ties the rows' 0, 1 and 2 to the enum's numeric values; renumbering dictionaries_e
    // would send rows to another dictionary.
    const singleStatus s = manager.getStatusByDict(code, dictionaries_e(dictionary));
    // A failed QCOMPARE leaves the function, so a wrong code hides colour and text errors of that
    // row; later rows still run.
    QCOMPARE(s.code, resultCode);
    QCOMPARE(s.color, color);
    QCOMPARE(s.text, text);
}

// Runs on a QCoreApplication, without a display, so the lookup must not come to need widgets.
QTEST_GUILESS_MAIN(TestStatusDictionaries)
#include "tst_statusdictionaries.moc"
