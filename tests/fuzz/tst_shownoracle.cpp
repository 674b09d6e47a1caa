// The program's rule for showing texts and names from outside
// (src/base/ShownText.h) against the fuzz entries' table of characters that
// show nothing (fuzz/entries/HiddenCharacters.cpp), written apart from it:
// the judge the entries use is itself judged here, on every code point.
// (Apart from the replay, whose sanitizer options make each allocation
// costly: this walks a million code points.)

#include "entries/FuzzSupport.h"

#include "base/ShownText.h"

#include <QtTest>

namespace {

// A code point as a text holds it: two halves past the first plane, a
// surrogate half as itself (which no conversion from UCS-4 keeps).
QString inText(uint code)
{
    if (code < 0x10000)
        return QString(QChar(ushort(code)));
    const uint v = code - 0x10000;
    return QString(QChar(ushort(0xd800 + (v >> 10)))) + QChar(ushort(0xdc00 + (v & 0x3ff)));
}

} // namespace

class TestShownOracle : public QObject
{
    Q_OBJECT

private slots:
    void shownCharactersFollowTheTable_data();
    void shownCharactersFollowTheTable();
    void shownTextsAsWritten_data();
    void shownTextsAsWritten();
};

// Every code point of a class of the entries' table of characters that show
// nothing, and every one of none, through the program's rule for texts
// (lines kept or not) and for names, between two letters: each must come
// out as the table says, so that a class the rule lets through (or escapes
// wrongly) fails here by name, whether or not a fuzzer ever drew it.
void TestShownOracle::shownCharactersFollowTheTable_data()
{
    QTest::addColumn<QVector<uint>>("codes");
    QTest::addColumn<bool>("hidden");
    // The table is of Qt 5.15's Unicode: another version assigns other
    // code points.
    QCOMPARE(QChar::currentUnicodeVersion(), QChar::Unicode_13_0);
    QVector<bool> inClass(0x110000, false);
    for (const FuzzSupport::HiddenClass &c : FuzzSupport::hiddenClasses()) {
        QVector<uint> codes;
        for (const auto &range : c.ranges)
            for (uint code = range.first; code <= range.second; ++code) {
                codes << code;
                inClass[int(code)] = true;
            }
        QTest::newRow(c.name) << codes << true;
    }
    QVector<uint> shown;
    for (uint code = 0; code < 0x110000; ++code)
        if (!inClass.at(int(code)))
            shown << code;
    QTest::newRow("every character that shows") << shown << false;
    QTest::newRow("look-alikes of ASCII letters and digits") << FuzzSupport::lookAlikes() << false;
}

void TestShownOracle::shownCharactersFollowTheTable()
{
    QFETCH(QVector<uint>, codes);
    QFETCH(bool, hidden);
    // The codes a block at a time, each between two letters: a block shown
    // as the table says is passed whole; one that is not, code point by
    // code point, to name them.
    const auto texts = [](const QString &text) {
        return QStringList{shownText(text), shownText(text, true), shownName(text)};
    };
    const auto expected = [](const QString &text) {
        return QStringList{FuzzSupport::visibly(text), FuzzSupport::visibly(text, true),
                           FuzzSupport::visiblyAsName(text)};
    };
    constexpr int Block = 512;
    QStringList wrong;
    int wrongBlocks = 0;
    for (int start = 0; start < codes.size(); start += Block) {
        QString block;
        for (int i = start; i < qMin(start + Block, codes.size()); ++i) {
            const uint code = codes.at(i);
            // (The table's own class agrees with the row's.)
            if ((FuzzSupport::hiddenClass(code) != nullptr) != hidden)
                QFAIL(qPrintable(QStringLiteral("U+%1 is in no row's class").arg(code, 4, 16, QLatin1Char('0'))));
            block += QLatin1Char('a') + inText(code);
        }
        block += QLatin1Char('b');
        if (texts(block) == expected(block))
            continue;
        ++wrongBlocks;
        for (int i = start; i < qMin(start + Block, codes.size()) && wrong.size() < 8; ++i) {
            const uint code = codes.at(i);
            const QString text = QLatin1Char('a') + inText(code) + QLatin1Char('b');
            const QStringList shown = texts(text);
            const QStringList meant = expected(text);
            if (shown != meant)
                wrong << QStringLiteral("U+%1: text \"%2\" (expected \"%3\"), with lines \"%4\" (expected \"%5\"), "
                                        "name \"%6\" (expected \"%7\")")
                             .arg(code, 4, 16, QLatin1Char('0'))
                             .arg(shown.at(0), meant.at(0), shown.at(1), meant.at(1), shown.at(2), meant.at(2));
        }
    }
    QVERIFY2(wrongBlocks == 0,
             qPrintable(QStringLiteral("%1 of %2 blocks of %3 code points shown otherwise than the table says, "
                                       "first:\n%4")
                            .arg(wrongBlocks)
                            .arg((codes.size() + Block - 1) / Block)
                            .arg(Block)
                            .arg(wrong.join(QLatin1Char('\n')))));
}

// Whole texts as the user must read them, written out here: code points
// made of two halves, halves alone, backslashes, line breaks, a zero
// inside; the rule's and the table's forms alike.
void TestShownOracle::shownTextsAsWritten_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("asText");
    QTest::addColumn<QString>("asLines");
    QTest::addColumn<QString>("asName");
    const QChar high(ushort(0xd83d));
    const QChar low(ushort(0xde00));
    QTest::newRow("override in a serial number")
        << QStringLiteral("SIM\u202E1000") << QStringLiteral("SIM\\u202E1000") << QStringLiteral("SIM\\u202E1000")
        << QStringLiteral("SIM\\u202E1000");
    QTest::newRow("grapheme joiner in a serial number")
        << QStringLiteral("SIM\u034F0001") << QStringLiteral("SIM\\u034F0001") << QStringLiteral("SIM\\u034F0001")
        << QStringLiteral("SIM\\u034F0001");
    QTest::newRow("Cyrillic S in a serial number")
        << QStringLiteral("\u0405IM0001") << QStringLiteral("\u0405IM0001") << QStringLiteral("\u0405IM0001")
        << QStringLiteral("\\u0405IM0001");
    QTest::newRow("backslashes") << QStringLiteral("a\\u0041\\") << QStringLiteral("a\\\\u0041\\\\")
                                 << QStringLiteral("a\\\\u0041\\\\") << QStringLiteral("a\\\\u0041\\\\");
    QTest::newRow("lines") << QStringLiteral("one\ntwo\r\n") << QStringLiteral("one\\u000Atwo\\u000D\\u000A")
                           << QStringLiteral("one\ntwo\\u000D\n") << QStringLiteral("one\\u000Atwo\\u000D\\u000A");
    QTest::newRow("zero inside") << QString::fromUtf8("1.2\0-a", 6) << QStringLiteral("1.2\\u0000-a")
                                 << QStringLiteral("1.2\\u0000-a") << QStringLiteral("1.2\\u0000-a");
    QTest::newRow("pair") << QString(high) + low + QLatin1Char('x') << QString(high) + low + QLatin1Char('x')
                          << QString(high) + low + QLatin1Char('x') << QStringLiteral("\\U0001F600x");
    QTest::newRow("tag past the first plane")
        << QStringLiteral("v1\U000E0041") << QStringLiteral("v1\\U000E0041") << QStringLiteral("v1\\U000E0041")
        << QStringLiteral("v1\\U000E0041");
    QTest::newRow("halves alone and reversed")
        << QString(low) + high + QLatin1Char('x') + high << QStringLiteral("\\uDE00\\uD83Dx\\uD83D")
        << QStringLiteral("\\uDE00\\uD83Dx\\uD83D") << QStringLiteral("\\uDE00\\uD83Dx\\uD83D");
    QTest::newRow("letters of other scripts and a visible mark")
        << QStringLiteral("\u00E9\u4E2De\u0301 \u0416") << QStringLiteral("\u00E9\u4E2De\u0301 \u0416")
        << QStringLiteral("\u00E9\u4E2De\u0301 \u0416") << QStringLiteral("\\u00E9\\u4E2De\\u0301 \\u0416");
    QTest::newRow("no-break space and ideographic space")
        << QStringLiteral("1\u00A02\u30003") << QStringLiteral("1\\u00A02\\u30003")
        << QStringLiteral("1\\u00A02\\u30003") << QStringLiteral("1\\u00A02\\u30003");
}

void TestShownOracle::shownTextsAsWritten()
{
    QFETCH(QString, text);
    QFETCH(QString, asText);
    QFETCH(QString, asLines);
    QFETCH(QString, asName);
    QCOMPARE(FuzzSupport::visibly(text), asText);
    QCOMPARE(FuzzSupport::visibly(text, true), asLines);
    QCOMPARE(FuzzSupport::visiblyAsName(text), asName);
    QCOMPARE(shownText(text), asText);
    QCOMPARE(shownText(text, true), asLines);
    QCOMPARE(shownName(text), asName);
}

QTEST_GUILESS_MAIN(TestShownOracle)
#include "tst_shownoracle.moc"
