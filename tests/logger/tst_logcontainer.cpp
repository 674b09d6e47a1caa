// Saved log files read back without a window: what the logger writes comes
// back as the same numbers, and damaged files give what can be read plus one
// report naming the file and the first bad line, never a crash.

#include "IoFixture.h"

#include "app/ui/AppManager.h"
#include "logger/LogContainer.h"
#include "logger/Logger.h"

#include <qcustomplot.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using Columns = QMap<QString, QVector<qint32>>;
Q_DECLARE_METATYPE(Columns)
Q_DECLARE_METATYPE(QVector<qint32>)

class TestLogContainer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void damagedFiles_data();
    void damagedFiles();
    void linesAsWritten_data();
    void linesAsWritten();
    void endlessOrHugeFiles_data();
    void endlessOrHugeFiles();
    void fileOfUnknownSize();
    void fileThatCannotBeOpened();
    void thousandsOfEqualAliases();
    void loggerRunRoundTrips();

private:
    QString write(const QByteArray &content);

    QTemporaryDir dir;
    int fileCount = 0;
};

void TestLogContainer::initTestCase()
{
    QVERIFY(dir.isValid());
    qputenv("HOME", dir.path().toUtf8());
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("Documents")));
}

QString TestLogContainer::write(const QByteArray &content)
{
    const QString path = dir.filePath(QStringLiteral("f%1.log").arg(++fileCount));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
        return QString();
    return path;
}

void TestLogContainer::damagedFiles_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QVector<qint32>>("times");
    QTest::addColumn<Columns>("values");
    QTest::addColumn<int>("firstDamagedLine");
    QTest::addColumn<int>("damagedLines");

    const QByteArray head = "#;timestamp;A;B;\n^;5;0;\n";
    QTest::newRow("sound") << head + "1;500;1;-2;\n2;537;3;4;\n" << QStringList{"A", "B"}
                           << QVector<qint32>{0, 37} << Columns{{"A", {1, 3}}, {"B", {-2, 4}}} << 0 << 0;
    QTest::newRow("empty") << QByteArray() << QStringList() << QVector<qint32>() << Columns() << 0 << 0;
    QTest::newRow("only white space") << QByteArray("\n  \n\t\n") << QStringList() << QVector<qint32>() << Columns()
                                      << 0 << 0;
    QTest::newRow("garbage lines") << head + "1;0;1;2;\nhello world\n2;x;3;4;\n3;74;5;y;\n4;111;7;8;\n"
                                   << QStringList{"A", "B"} << QVector<qint32>{0, 111}
                                   << Columns{{"A", {1, 7}}, {"B", {2, 8}}} << 4 << 3;
    QTest::newRow("binary garbage") << QByteArray("\x89PNG\r\n\x1a\n\x00\x01\x02;;\xff\xfe\n", 16)
                                    << QStringList() << QVector<qint32>() << Columns() << 1 << 2;
    // An older writer put a million and more in exponent form.
    QTest::newRow("exponent form") << head + "1;0;1e+06;-1.23457e+06;\n2;37;999999;2.5e3;\n" << QStringList{"A", "B"}
                                   << QVector<qint32>{0, 37}
                                   << Columns{{"A", {1000000, 999999}}, {"B", {-1234570, 2500}}} << 0 << 0;
    QTest::newRow("beyond 32 bits") << head + "1;0;1;2;\n2;37;3;4294967296;\n" << QStringList{"A", "B"}
                                    << QVector<qint32>{0} << Columns{{"A", {1}}, {"B", {2}}} << 4 << 1;
    QTest::newRow("duplicate aliases") << QByteArray("#;timestamp;A;A;A;\n1;0;1;2;3;\n2;10;4;5;6;\n")
                                       << QStringList{"A", "A (2)", "A (3)"} << QVector<qint32>{0, 10}
                                       << Columns{{"A", {1, 4}}, {"A (2)", {2, 5}}, {"A (3)", {3, 6}}} << 0 << 0;
    QTest::newRow("extra values, CRLF, NUL") << QByteArray("#;timestamp;A;\r\n1;7;1;99;\r\n2;8;2;\0junk\r\n", 40)
                                             << QStringList{"A"} << QVector<qint32>{0, 1} << Columns{{"A", {1, 2}}}
                                             << 0 << 0;
    QTest::newRow("time origin line") << QByteArray("#;timestamp;A;\n$;100;\n1;130;5;\n") << QStringList{"A"}
                                      << QVector<qint32>{30} << Columns{{"A", {5}}} << 0 << 0;
    // GCU time is unsigned and wraps.
    QTest::newRow("clock wraps") << QByteArray("#;timestamp;A;\n1;4294967000;1;\n2;296;2;\n") << QStringList{"A"}
                                 << QVector<qint32>{0, 592} << Columns{{"A", {1, 2}}} << 0 << 0;
    QTest::newRow("names after data") << QByteArray("#;timestamp;A;\n1;0;1;\n#;timestamp;B;\n2;5;2;\n")
                                      << QStringList{"A"} << QVector<qint32>{0, 5} << Columns{{"A", {1, 2}}} << 3 << 1;
    QTest::newRow("overlong line") << QByteArray("#;timestamp;A;\n1;0;1;\n") + QByteArray(LogContainer::MaxLineLength + 5, '7')
                                          + "\n2;3;4;\n"
                                   << QStringList{"A"} << QVector<qint32>{0, 3} << Columns{{"A", {1, 4}}} << 3 << 1;

    // The longest line read is 1 MiB, its line feed included: a data line
    // padded with spaces (dropped with the white space around a line) to
    // that length, a byte under and a byte over; the same at the end of a
    // file that has no last line feed.
    const int longest = 1024 * 1024;
    const auto padded = [](int length, const QByteArray &end) {
        const QByteArray data = "2;3;4;";
        return data + QByteArray(length - data.size() - end.size(), ' ') + end;
    };
    const QByteArray first = "#;timestamp;A;\n1;0;1;\n";
    const QByteArray after = "3;5;6;\n";
    QTest::newRow("line of 1 MiB") << first + padded(longest, "\n") + after << QStringList{"A"}
                                   << QVector<qint32>{0, 3, 5} << Columns{{"A", {1, 4, 6}}} << 0 << 0;
    QTest::newRow("line a byte under 1 MiB") << first + padded(longest - 1, "\n") + after << QStringList{"A"}
                                             << QVector<qint32>{0, 3, 5} << Columns{{"A", {1, 4, 6}}} << 0 << 0;
    QTest::newRow("line a byte over 1 MiB") << first + padded(longest + 1, "\n") + after << QStringList{"A"}
                                            << QVector<qint32>{0, 5} << Columns{{"A", {1, 6}}} << 3 << 1;
    QTest::newRow("line of 1 MiB, CRLF") << first + padded(longest, "\r\n") + after << QStringList{"A"}
                                         << QVector<qint32>{0, 3, 5} << Columns{{"A", {1, 4, 6}}} << 0 << 0;
    QTest::newRow("last line of 1 MiB without line feed") << first + padded(longest, "") << QStringList{"A"}
                                                          << QVector<qint32>{0, 3} << Columns{{"A", {1, 4}}} << 0 << 0;
    QTest::newRow("last line a byte over 1 MiB without line feed")
        << first + padded(longest + 1, "") << QStringList{"A"} << QVector<qint32>{0} << Columns{{"A", {1}}} << 3 << 1;
}

void TestLogContainer::damagedFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, names);
    QFETCH(QVector<qint32>, times);
    QFETCH(Columns, values);
    QFETCH(int, firstDamagedLine);
    QFETCH(int, damagedLines);

    const QString path = write(content);
    QVERIFY(!path.isEmpty());
    LogContainer log;
    QVERIFY(log.readFile(path));
    QCOMPARE(log.channelNames, names);
    QCOMPARE(log.times, times);
    QCOMPARE(log.valuesByName, values);
    QCOMPARE(log.firstDamagedLine, firstDamagedLine);
    QCOMPARE(log.damagedLines, damagedLines);

    // One text for the user, naming the file and the first bad line.
    const QString problem = log.problemText();
    if (names.isEmpty()) {
        QVERIFY(problem.contains(path));
        QVERIFY(problem.contains(QStringLiteral("no log data")));
    } else if (damagedLines > 0) {
        QVERIFY2(problem.contains(QStringLiteral("Line %1 ").arg(firstDamagedLine)), qPrintable(problem));
        QVERIFY(problem.contains(QFileInfo(path).fileName()));
        QCOMPARE(problem.contains(QStringLiteral("%1 more").arg(damagedLines - 1)), damagedLines > 1);
    } else {
        QCOMPARE(problem, QString());
    }
}

// Lines as the logger and other writers put them: every value lands at the
// time of the line that carried it, every unit that can be read is kept.
void TestLogContainer::linesAsWritten_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QList<int>>("units");
    QTest::addColumn<QVector<qint32>>("times");
    QTest::addColumn<Columns>("values");
    // The time of each value per channel; channels not named have `times`.
    QTest::addColumn<Columns>("channelTimes");

    const QByteArray head = "#;timestamp;A;B;C;\n^;5;21;0;\n";
    const QStringList abc{"A", "B", "C"};
    const QList<int> units{5, 21, 0};
    // The GCU answered with fewer values than channels; the writer wrote them as they came.
    QTest::newRow("short line") << head + "1;0;1;2;3;\n2;37;4;\n3;74;5;6;7;\n" << abc << units
                                << QVector<qint32>{0, 37, 74} << Columns{{"A", {1, 4, 5}}, {"B", {2, 6}}, {"C", {3, 7}}}
                                << Columns{{"B", {0, 74}}, {"C", {0, 74}}};
    QTest::newRow("line without values") << head + "1;0;1;2;3;\n2;37;\n3;74;5;6;7;\n" << abc << units
                                         << QVector<qint32>{0, 37, 74}
                                         << Columns{{"A", {1, 5}}, {"B", {2, 6}}, {"C", {3, 7}}}
                                         << Columns{{"A", {0, 74}}, {"B", {0, 74}}, {"C", {0, 74}}};
    // A run cut off while writing: the last value has no ';' yet.
    QTest::newRow("cut-off last line") << head + "1;0;1;2;3;\n2;37;4;5" << abc << units << QVector<qint32>{0, 37}
                                       << Columns{{"A", {1, 4}}, {"B", {2}}, {"C", {3}}}
                                       << Columns{{"B", {0}}, {"C", {0}}};
    // An old writer put an alias holding ';' as it stood: later columns shift
    // by one and the last name gets no values.
    QTest::newRow("alias with a semicolon") << QByteArray("#;timestamp;Oil;Temp;B;\n^;5;0;\n1;0;1;2;\n2;37;3;4;\n")
                                            << QStringList{"Oil", "Temp", "B"} << QList<int>{5, 0, 0}
                                            << QVector<qint32>{0, 37}
                                            << Columns{{"Oil", {1, 3}}, {"Temp", {2, 4}}, {"B", {}}}
                                            << Columns{{"B", {}}};
    QTest::newRow("one bad unit") << QByteArray("#;timestamp;A;B;C;\n^;5;volt;21;\n1;0;1;2;3;\n") << abc
                                  << QList<int>{5, 0, 21} << QVector<qint32>{0}
                                  << Columns{{"A", {1}}, {"B", {2}}, {"C", {3}}} << Columns();
    QTest::newRow("unknown and empty units") << QByteArray("#;timestamp;A;B;C;\n^;99;;-4;\n1;0;1;2;3;\n") << abc
                                             << QList<int>{0, 0, 0} << QVector<qint32>{0}
                                             << Columns{{"A", {1}}, {"B", {2}}, {"C", {3}}} << Columns();
    QTest::newRow("byte order mark") << "\xef\xbb\xbf" + head + "1;0;1;2;3;\n" << abc << units << QVector<qint32>{0}
                                     << Columns{{"A", {1}}, {"B", {2}}, {"C", {3}}} << Columns();
    QTest::newRow("byte order mark, CRLF") << QByteArray("\xef\xbb\xbf#;timestamp;\xc3\x96l;\r\n^;5;\r\n1;0;9;\r\n")
                                           << QStringList{QStringLiteral("\u00d6l")} << QList<int>{5}
                                           << QVector<qint32>{0} << Columns{{QStringLiteral("\u00d6l"), {9}}}
                                           << Columns();
    // Two runs appended to one file: the second starts again from a lower time.
    QTest::newRow("two runs") << head + "1;1000;1;2;3;\n2;1037;4;5;6;\n1;200;7;8;9;\n2;237;10;11;12;\n" << abc << units
                              << QVector<qint32>{0, 37, -800, -763}
                              << Columns{{"A", {1, 4, 7, 10}}, {"B", {2, 5, 8, 11}}, {"C", {3, 6, 9, 12}}}
                              << Columns();
    QTest::newRow("below the origin") << QByteArray("#;timestamp;A;\n$;100;\n1;130;5;\n2;40;6;\n") << QStringList{"A"}
                                      << QList<int>{0} << QVector<qint32>{30, -60} << Columns{{"A", {5, 6}}}
                                      << Columns();
}

void TestLogContainer::linesAsWritten()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, names);
    QFETCH(QList<int>, units);
    QFETCH(QVector<qint32>, times);
    QFETCH(Columns, values);
    QFETCH(Columns, channelTimes);

    LogContainer log;
    QVERIFY(log.readFile(write(content)));
    QCOMPARE(log.channelNames, names);
    QList<int> unitsRead;
    for (const QString &name : names)
        unitsRead << int(log.unitOf(name));
    QCOMPARE(unitsRead, units);
    QCOMPARE(log.times, times);
    QCOMPARE(log.valuesByName, values);
    for (int i = 0; i < names.size(); ++i) {
        const QVector<qint32> own = log.timesOf(i);
        QCOMPARE(own, channelTimes.value(names.at(i), times));
        QCOMPARE(own.size(), values.value(names.at(i)).size());
    }
    // Nothing here is damage worth a message.
    QCOMPARE(log.problemText(), QString());
}

// A device that never ends, or a file larger than the viewer can plot, is
// refused with a reason instead of reading on for ever.
void TestLogContainer::endlessOrHugeFiles_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("zeros") << QStringLiteral("/dev/zero");
    QTest::newRow("random bytes") << QStringLiteral("/dev/urandom");
    QTest::newRow("sparse huge file") << QString();
}

void TestLogContainer::endlessOrHugeFiles()
{
    QFETCH(QString, path);
    if (path.isEmpty()) {
        path = write("#;timestamp;A;\n1;0;1;\n");
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.resize(LogContainer::MaxFileSize + 1));
    }
    if (!QFileInfo::exists(path))
        QSKIP("no such device here");
    LogContainer log;
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!log.readFile(path));
    QVERIFY(log.channelNames.isEmpty());
    QVERIFY(log.valuesByName.isEmpty());
    QVERIFY(log.times.isEmpty());
    const QString problem = log.problemText();
    QVERIFY2(problem.contains(path) && problem.contains(QStringLiteral("larger than 256 MiB")), qPrintable(problem));
    qInfo("%s refused after %lld ms", qPrintable(path), clock.elapsed());
}

// A regular file that reports a size of 0 and holds data, as files under
// /proc do (and network or FUSE files may): read whole, in large pieces as
// a pipe is, not a byte at a time. The file here is the environment of a
// program started with a log in it.
void TestLogContainer::fileOfUnknownSize()
{
    QByteArray content = "\n#;timestamp;CPU load;Oil temp;\n^;5;0;\n";
    const int lines = 2000;
    for (int n = 0; n < lines; ++n)
        content += QByteArray::number(n) + ';' + QByteArray::number(37 * n) + ";512;" + QByteArray::number(n - 40) + ";\n";
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("LOG"), QString::fromLatin1(content));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    if (!program.waitForStarted(WaitBound::ms(10000)))
        QSKIP("cannot start a program here");
    const QString path = QStringLiteral("/proc/%1/environ").arg(program.processId());
    const QFileInfo info(path);
    if (!info.isFile() || info.size() != 0 || !QFileInfo(path).isReadable()) {
        program.kill();
        program.waitForFinished(WaitBound::ms());
        QSKIP("no /proc file of size 0 here");
    }

    LogContainer log;
    const bool read = log.readFile(path);
    program.kill();
    program.waitForFinished(WaitBound::ms());
    QVERIFY2(read, qPrintable(log.problemText()));
    QCOMPARE(log.channelNames, (QStringList{QStringLiteral("CPU load"), QStringLiteral("Oil temp")}));
    QCOMPARE(log.times.size(), lines);
    QCOMPARE(log.times.last(), 37 * (lines - 1));
    QCOMPARE(log.valuesByName.value(QStringLiteral("Oil temp")).first(), -40);
    QCOMPARE(log.valuesByName.value(QStringLiteral("Oil temp")).last(), lines - 41);
    // Only the variable's name before the first line break is no log line.
    QCOMPARE(log.damagedLines, 1);
    QCOMPARE(log.firstDamagedLine, 1);
    // Some 40 KiB in a few large pieces, as from a pipe.
    QVERIFY2(log.fileReads <= 4, qPrintable(QString::number(log.fileReads)));
}

void TestLogContainer::thousandsOfEqualAliases()
{
    // Each column keeps its own name and values. Naming them once took a
    // search through all earlier names per candidate: hours for this file.
    const int columns = 20000;
    QByteArray names = "#;timestamp;";
    QByteArray values = "1;0;";
    for (int i = 0; i < columns; ++i) {
        names += "A;";
        values += QByteArray::number(i) + ';';
    }
    LogContainer log;
    QVERIFY(log.readFile(write(names + '\n' + values + '\n')));
    QCOMPARE(log.channelNames.size(), columns);
    QCOMPARE(log.channelNames.first(), QStringLiteral("A"));
    QCOMPARE(log.channelNames.at(1), QStringLiteral("A (2)"));
    QCOMPARE(log.channelNames.last(), QStringLiteral("A (%1)").arg(columns));
    QCOMPARE(log.valuesByName.value(QStringLiteral("A (%1)").arg(columns)), QVector<qint32>{columns - 1});
    QCOMPARE(log.aliasOf(QStringLiteral("A (777)")), QStringLiteral("A"));
    QCOMPARE(log.damagedLines, 0);
}

void TestLogContainer::fileThatCannotBeOpened()
{
    LogContainer log;
    const QString missing = dir.filePath(QStringLiteral("missing.log"));
    QVERIFY(!log.readFile(missing));
    QVERIFY(log.channelNames.isEmpty());
    QVERIFY(log.problemText().contains(missing));
    QVERIFY(log.problemText().contains(QStringLiteral("cannot be opened")));
    // Reading a good file afterwards forgets the failure.
    QVERIFY(log.readFile(write("#;timestamp;A;\n1;0;1;\n")));
    QCOMPARE(log.problemText(), QString());
}

// What a run of the logger writes reads back as the same numbers and scales
// to the same display values, whatever the aliases hold.
void TestLogContainer::loggerRunRoundTrips()
{
    AppManager::st.connectedGcuSerial = QStringLiteral("RT1");
    IoFixture fx;
    fx.loadEmpty();
    QList<Io *> logged;
    for (int id : fx.container->getLoggables())
        logged << fx.io(id);
    QVERIFY(logged.size() >= 4);
    for (Io *io : logged)
        io->function_clearAll();
    logged.at(0)->setAlias(QStringLiteral("Battery V"));
    logged.at(1)->setAlias(QStringLiteral("Oil;Temp"));
    logged.at(2)->setAlias(QStringLiteral("Two\nlines"));
    logged.at(3)->setAlias(QStringLiteral("Oil;Temp"));

    Logger logger(fx.container.get(), true, false);
    logger.startLogging();
    const QMap<int, VirtualLoggable *> channels = logger.getLoggables();
    const QList<qint32> pattern{12800, -40, 1000000, -2147483647 - 1, 2147483647, 1234567, 0};
    for (uint n = 0; n < 5; ++n) {
        RepeatedInt_t answer;
        for (int i = 0; i < channels.size(); ++i)
            answer.Add(pattern.at((i + int(n)) % pattern.size()));
        logger.logReceived(4294967000u + n * 150, n, answer);
    }
    // An answer a little before the first: the plot and the file read back
    // give it one time, a little below 0.
    RepeatedInt_t early;
    for (int i = 0; i < channels.size(); ++i)
        early.Add(i);
    logger.logReceived(4294967000u - 5, 5, early);
    logger.stopLogging();

    LogContainer log;
    QVERIFY(log.readFile(logger.logFilePath()));
    QCOMPARE(log.problemText(), QString());
    QCOMPARE(log.channelNames.size(), channels.size());
    QCOMPARE(log.times, (QVector<qint32>{0, 150, 300, 450, 600, -5}));
    // The plot keeps its samples in time order, the file in line order.
    QVector<qint32> liveTimes;
    for (auto it = channels.first()->samples->constBegin(); it != channels.first()->samples->constEnd(); ++it)
        liveTimes << qint32(qRound(it->key * 1000));
    QVector<qint32> fileTimes = log.times;
    std::sort(fileTimes.begin(), fileTimes.end());
    QCOMPARE(liveTimes, fileTimes);
    int i = 0;
    bool negatives = false;
    bool millions = false;
    for (VirtualLoggable *l : channels) {
        const QString name = log.channelNames.at(i++);
        QCOMPARE(log.aliasOf(name), Logger::logFieldText(l->getLoggableAlias()));
        QCOMPARE(log.unitOf(name), l->getLoggableUnit());
        const QVector<qint32> raw = log.valuesByName.value(name);
        QCOMPARE(raw.size(), l->samples->size());
        for (int n = 0; n < raw.size(); ++n) {
            const auto live = l->samples->findBegin(log.times.at(n) * 0.001, false);
            QVERIFY(live != l->samples->constEnd());
            QCOMPARE(qRound(live->key * 1000), log.times.at(n));
            QCOMPARE(log.displayValue(name, raw.at(n)), live->value);
            negatives |= raw.at(n) < 0;
            millions |= raw.at(n) >= 1000000;
        }
    }
    QVERIFY(negatives && millions);
    // The two channels aliased alike stay apart; the line break did not split the file.
    QVERIFY(log.channelNames.contains(QStringLiteral("Oil,Temp")));
    QVERIFY(log.channelNames.contains(QStringLiteral("Oil,Temp (2)")));
    QVERIFY(log.channelNames.contains(QStringLiteral("Two,lines")));
    QCOMPARE(log.displayValue(QStringLiteral("Battery V"), 12800), 12.5);
}

QTEST_MAIN(TestLogContainer)
#include "tst_logcontainer.moc"
