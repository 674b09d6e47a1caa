// Inputs that once crashed, hung or leaked one of the readers of outside
// bytes, replayed through the very entries the fuzzers drive; and every seed,
// so the entries keep reaching their readers with good input. A fault shows
// as a crash, a sanitizer report or the test's time-out.

#include "entries/FuzzTargets.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QtTest>

class TestFuzzReplay : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void everyCrashFolderNamesATarget();
    void replay_data();
    void replay();
};

namespace {
QDir crashFolder()
{
    return QDir(QStringLiteral(TEST_SOURCE_DIR "/crashes"));
}
} // namespace

void TestFuzzReplay::initTestCase()
{
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    ensureFuzzApplication();
}

void TestFuzzReplay::everyCrashFolderNamesATarget()
{
    // A fixture filed under a name no target has would never be replayed.
    for (const QString &name : crashFolder().entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        QVERIFY2(findFuzzTarget(name), qPrintable(QStringLiteral("crashes/%1 names no fuzz target").arg(name)));
}

void TestFuzzReplay::replay_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QByteArray>("input");
    for (const FuzzTarget &target : fuzzTargets()) {
        const QString name = QLatin1String(target.name);
        const QList<QByteArray> seeds = target.seeds();
        QVERIFY2(!seeds.isEmpty(), qPrintable(QStringLiteral("%1 has no seeds").arg(name)));
        for (int i = 0; i < seeds.size(); ++i)
            QTest::newRow(qPrintable(QStringLiteral("%1 seed %2").arg(name).arg(i))) << name << seeds.at(i);
        const QDir dir(crashFolder().filePath(name));
        for (const QString &file : dir.entryList(QDir::Files, QDir::Name)) {
            QFile f(dir.filePath(file));
            QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(f.fileName()));
            QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(name, file))) << name << f.readAll();
        }
    }
}

void TestFuzzReplay::replay()
{
    QFETCH(QString, target);
    QFETCH(QByteArray, input);
    const FuzzTarget *entry = findFuzzTarget(target);
    QVERIFY(entry);
    entry->run(input);
}

QTEST_GUILESS_MAIN(TestFuzzReplay)
#include "tst_fuzzreplay.moc"
