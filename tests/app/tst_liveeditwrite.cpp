// The record of live edits is what this machine knows of what a GCU runs:
// a write that fails part way (a full disk, a program ended in the middle)
// must leave the record as it was, whole, and leave nothing of itself
// behind. The write is made to fail from outside: another program of the
// user (the test started again) writes under a limit on the size of the
// files it may make, past which every write is refused, as on a full disk.

#include "FreezeWatch.h"
#include "ScenarioProcess.h"

#include "app/LiveEditRecord.h"

#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <sys/resource.h>

namespace {

const QString Serial = QStringLiteral("SIM0099");

// Many parameters, so that the record written is longer than the limit.
LiveEditRecord::Inputs manyEdits(int count)
{
    LiveEditRecord::Inputs edits;
    for (int param = 0; param < count; ++param)
        edits.insert(qMakePair(7, 1000 + param), 500000 + param);
    return edits;
}

} // namespace

class TstLiveEditWrite : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init() { freezeWatch.start(); }
    void cleanup() { freezeWatch.stop(); }
    void failedWriteLeavesTheRecordWhole_data();
    void failedWriteLeavesTheRecordWhole();

private:
    // A write that blocks on what stands in the data folder fails in words
    // within the tests' bound.
    FreezeWatchEachTest freezeWatch;
    // Every file of the data folder, by its path there, with its bytes.
    QMap<QString, QByteArray> dataFiles() const;
    QTemporaryDir home;
};

void TstLiveEditWrite::initTestCase()
{
    QVERIFY(home.isValid());
    qputenv("HOME", home.path().toUtf8());
    QVERIFY(QDir(home.path()).mkpath(QStringLiteral("Documents")));
}

QMap<QString, QByteArray> TstLiveEditWrite::dataFiles() const
{
    QMap<QString, QByteArray> files;
    QDirIterator it(home.filePath(QStringLiteral("Documents")), QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        files.insert(QDir(home.path()).relativeFilePath(path), f.open(QIODevice::ReadOnly) ? f.readAll() : "?");
    }
    return files;
}

void TstLiveEditWrite::failedWriteLeavesTheRecordWhole_data()
{
    // How the record is changed: by an update (the edits of a program
    // added to what the file holds) or replaced whole; the limit on the
    // writer's files, in bytes: past its lock file, short of the record.
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("limit");
    QTest::newRow("update, cut after a kilobyte") << "update" << 1024;
    QTest::newRow("update, cut early") << "update" << 300;
    QTest::newRow("replaced whole") << "write" << 1024;
}

void TstLiveEditWrite::failedWriteLeavesTheRecordWhole()
{
    QFETCH(QString, how);
    QFETCH(int, limit);
    QDir(home.filePath(QStringLiteral("Documents"))).removeRecursively();
    QVERIFY(QDir(home.path()).mkpath(QStringLiteral("Documents")));
    const LiveEditRecord::Inputs old{{qMakePair(3, 1), 55}, {qMakePair(3, 2), 66}};
    QString why;
    QVERIFY2(LiveEditRecord::write(Serial, old, &why), qPrintable(why));
    const QMap<QString, QByteArray> before = dataFiles();
    QVERIFY(!before.isEmpty());

    ScenarioProcess writer;
    QVERIFY(writer.start(QStringLiteral("write"), {how, QString::number(limit)}));
    QVERIFY(writer.waitForEnd(60000));
    // It ends by itself, told its write failed.
    QVERIFY2(writer.endedNormally(), qPrintable(writer.summary()));
    QVERIFY2(writer.output().contains(QStringLiteral("refused:")), qPrintable(writer.summary()));

    // The record as it was, byte for byte, read as it was; nothing of the
    // failed write left beside it (the lock of a program that ended aside).
    QMap<QString, QByteArray> after = dataFiles();
    for (auto it = after.begin(); it != after.end();)
        it = it.key().endsWith(QLatin1String(".lock")) && !before.contains(it.key()) ? after.erase(it) : it + 1;
    QCOMPARE(after.keys(), before.keys());
    for (auto it = before.constBegin(); it != before.constEnd(); ++it)
        QVERIFY2(after.value(it.key()) == it.value(), qPrintable(QStringLiteral("%1 changed:\n%2")
                                                                     .arg(it.key(), QString::fromUtf8(after.value(it.key())))));
    LiveEditRecord::Inputs read;
    QCOMPARE(LiveEditRecord::read(Serial, &read, &why), LiveEditRecord::Found::Record);
    QCOMPARE(read, old);

    // Without the limit the same write goes through: the limit was what
    // stopped it.
    LiveEditRecord::Inputs now;
    const LiveEditRecord::Inputs edits = manyEdits(200);
    QVERIFY2(how == QLatin1String("update") ? LiveEditRecord::update(Serial, edits, {}, &now, &why)
                                            : LiveEditRecord::write(Serial, edits, &why),
             qPrintable(why));
    QVERIFY(LiveEditRecord::read(Serial, &read, &why) == LiveEditRecord::Found::Record);
    QCOMPARE(read.size(), how == QLatin1String("update") ? 202 : 200);
}

// Another program of the user writing 200 edits with its files limited to
// `limit` bytes; says "refused: <why>" when the write failed.
static int writeScenario(const QStringList &args)
{
    const QString how = args.value(0);
    const rlim_t limit = rlim_t(args.value(1).toLongLong());
    // Past the limit a write is refused with an error, not ended by a signal.
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit bound {};
    if (::getrlimit(RLIMIT_FSIZE, &bound) != 0)
        return 3;
    bound.rlim_cur = limit;
    if (::setrlimit(RLIMIT_FSIZE, &bound) != 0)
        return 3;
    QString why;
    LiveEditRecord::Inputs now;
    const LiveEditRecord::Inputs edits = manyEdits(200);
    const bool written = how == QLatin1String("update") ? LiveEditRecord::update(Serial, edits, {}, &now, &why)
                                                        : LiveEditRecord::write(Serial, edits, &why);
    std::printf(written ? "written\n" : "refused: %s\n", qPrintable(why));
    std::fflush(stdout);
    return 0;
}

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList scenario = ScenarioProcess::requested(argc, argv);
    if (!scenario.isEmpty())
        return scenario.value(0) == QLatin1String("write") ? writeScenario(scenario.mid(1)) : 1;
    TstLiveEditWrite test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_liveeditwrite.moc"
