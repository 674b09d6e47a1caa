// The data logger in the real main window, run by the real application core,
// against the GCU simulator on a pseudo-terminal: live values reach the status
// bar and the live data window scaled, the log file holds the exact raw
// values, and CAN frames reach both the CAN dump window and the dump file.

#include "MainWindowFixture.h"
#include "StatusMessages.h"

#include "app/ui/AppManager.h"
#include "comm/PortEnumerator.h"
#include "dictionaries/IoUnitDictionary.h"
#include "gui/ui/CandumpWidget.h"
#include "gui/ui/GUI.h"
#include "gui/ui/LiveDataWidget.h"
#include "gui/ui/StatusBarWidget.h"
#include "io/Io.h"
#include "io/IoContainerExtender.h"
#include "logger/Logger.h"

#include <qcustomplot.h>

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTemporaryDir>

namespace {

QStringList fileLines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QPushButton *buttonIn(QWidget *w, const QString &text)
{
    for (QPushButton *b : w->findChildren<QPushButton *>())
        if (b->text() == text)
            return b;
    return nullptr;
}

// The display value the suite must show for a channel's raw value.
double displayValue(const VirtualLoggable *l, int raw, bool isIo)
{
    const QString d = l->getLoggableDescription();
    if (isIo && (d == QLatin1String("Battery V") || d == QLatin1String("GCU 5V Out") || d == QLatin1String("IGN status")))
        return raw / 1024.0;
    const IoUnitDesc *u = IoUnitDictionary::desc(l->getLoggableUnit());
    return double(raw) / double(u->divider) * u->factor;
}

// The simulator's n-th CAN frame, as a dump file line.
QString simulatedFrameLine(uint n, int intervalMs)
{
    const bool extended = n % 3 == 0;
    const uint id = extended ? 0x18FF0000u + n : 0x100u + n % 0x700u;
    QByteArray data;
    for (uint i = 0; i < 1 + n % 8; ++i)
        data.append(char((n + i) & 0xff));
    return QStringLiteral("(%1) can%2 %3#%4")
        .arg(QString::number(int(n * uint(intervalMs)) / 1000.0, 'f', 6))
        .arg(1 + n % 2)
        .arg(id, 3, 16, QLatin1Char(' '))
        .arg(QString::fromLatin1(data.toHex()));
}

} // namespace

class TestLoggerSim : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void liveValuesFromSimulator();
    void lostConnectionEndsRun();
    void candumpReachesWindowAndFile();

private:
    bool connectGcu();
    GUI *gui() const { return suite.gui(); }
    Logger *logger() const { return suite.app()->findChild<Logger *>(); }
    QString folder(const QString &name) const
    {
        return suite.home(QStringLiteral("Documents/ROD UDAVIZ data/SIM0001/") + name);
    }
    QList<int> requestedChannels() const
    {
        QList<int> out;
        for (const Command &c : suite.sim()->transcript())
            if (c.req_case() == Command::kLoggerStart) {
                out.clear();
                for (uint32_t ch : c.loggerstart().inputs())
                    out << int(ch);
            }
        return out;
    }

    MainWindowFixture suite;
    // Closes every question box that comes up (the lost-connection warning).
    std::unique_ptr<ModalUser> closer;
};

void TestLoggerSim::initTestCase()
{
    QVERIFY(suite.prepare());
}

void TestLoggerSim::init()
{
    QDir(suite.home(QStringLiteral("Documents/ROD UDAVIZ data"))).removeRecursively();
    QVERIFY(suite.startSimulator());
    closer.reset(new ModalUser());
    closer->answers = {QMessageBox::Ok};
    QVERIFY(suite.start(QStringLiteral("DCT GS7")));
    QVERIFY(logger());
}

void TestLoggerSim::cleanup()
{
    suite.stop();
    closer.reset();
}

bool TestLoggerSim::connectGcu()
{
    return suite.connectGcu();
}

void TestLoggerSim::liveValuesFromSimulator()
{
    Logger *log = logger();
    IoContainerExtender *ios = suite.app()->ioContainerObject();
    const QList<int> loggedIds = ios->getLoggables();
    QVERIFY(loggedIds.size() >= 4);
    // The engine speed box follows one logged IO (the third value of the
    // stream: the simulator sends it negative).
    Io *rpm = ios->ios.value(loggedIds.at(1));
    for (int id : loggedIds)
        ios->ios.value(id)->function_remove(StatusBarWidget::FnEngineRpm);
    rpm->function_clearAll();
    rpm->function_add(StatusBarWidget::FnEngineRpm);
    rpm->setAlias(QStringLiteral("Engine speed"));

    StatusBarWidget *bar = gui()->statusBarWidget;
    QLabel *rpmLabel = bar->liveValueLabels.value(StatusBarWidget::FnEngineRpm);
    QVERIFY(rpmLabel);
    gui()->liveDataAction->trigger();
    LiveDataWidget *live = gui()->liveDataWidget;
    QVERIFY(live->isVisible());
    QTRY_COMPARE(rpmLabel->text(), QStringLiteral("N/A"));

    QVERIFY(connectGcu());
    gui()->startLoggerAction->trigger();
    QVERIFY(gui()->startLoggerAction->isChecked());
    QVERIFY(log->isStarted());
    const QMap<int, VirtualLoggable *> channels = log->getLoggables();
    QTRY_COMPARE_WITH_TIMEOUT(requestedChannels(), channels.keys(), 30000);
    const QList<int> order = channels.keys();
    const int rpmIndex = order.indexOf(rpm->getLoggableChannel());
    QVERIFY(rpmIndex > 0);

    // Values arrive, scaled, and the status bar box changes with them.
    QTRY_VERIFY_WITH_TIMEOUT(rpmLabel->text() != QStringLiteral("N/A"), 30000);
    const QString firstText = rpmLabel->text();
    QTRY_VERIFY_WITH_TIMEOUT(rpmLabel->text() != firstText, 30000);
    QVERIFY(rpmLabel->text().startsWith(QLatin1Char('-')));

    // The live data window's row of that channel changes too.
    const auto liveValue = [&]() -> QVariant {
        const QAbstractItemModel *m = live->model;
        for (int r = 0; r < m->rowCount(); ++r)
            if (m->index(r, 0).data().toString() == QLatin1String("Engine speed"))
                return m->index(r, 1).data(Qt::DisplayRole);
        return QVariant();
    };
    // Printed whole, as the log file has it: no exponent, however large.
    bool isNumber = false;
    QTRY_VERIFY((liveValue().toString().toDouble(&isNumber), isNumber));
    QVERIFY(!liveValue().toString().contains(QLatin1Char('e')));
    const double firstLive = liveValue().toDouble();
    QTRY_VERIFY_WITH_TIMEOUT(liveValue().toDouble() != firstLive, 30000);
    QVERIFY(liveValue().toDouble() < 0);

    QTRY_VERIFY_WITH_TIMEOUT(channels.value(0)->samples->size() >= 10, 30000);
    gui()->startLoggerAction->trigger();
    QVERIFY(!gui()->startLoggerAction->isChecked());
    QVERIFY(!log->isStarted());
    QTRY_VERIFY(suite.sim()->receivedKinds().contains(Command::kLoggerStop));
    QTest::qWait(100);

    // Every sample is the simulator's value for its channel and answer, scaled:
    // the simulator stamps answer n (from 1) at 10 n ms.
    int negatives = 0;
    int millions = 0;
    for (int i = 0; i < order.size(); ++i) {
        VirtualLoggable *l = channels.value(order.at(i));
        const bool isIo = order.at(i) >= 5;
        QVERIFY(l->samples->size() >= 10);
        for (auto it = l->samples->constBegin(); it != l->samples->constEnd(); ++it) {
            const uint seq = uint(qRound(it->key * 100)) + 1;
            const int raw = GcuSimulator::loggerValue(i, order.at(i), seq);
            QCOMPARE(it->value, displayValue(l, raw, isIo));
            negatives += raw < 0;
            millions += raw > 1000000;
        }
    }
    QVERIFY(negatives > 0);
    QVERIFY(millions > 0);
    // After the stop the last values stay on show.
    QTest::qWait(250);
    QVERIFY(rpmLabel->text() != QStringLiteral("N/A"));
    QCOMPARE(rpmLabel->text(), rpm->getLoggedData().toString());

    // The log file: the channels, their units, then the exact raw values.
    const QStringList files = QDir(folder(QStringLiteral("Logs"))).entryList({QStringLiteral("*.log")});
    QCOMPARE(files.size(), 1);
    QVERIFY(QRegularExpression(QStringLiteral("^SIM0001-log-\\d{4}\\.\\d\\d\\.\\d\\d-\\d{6}\\.log$")).match(files.first()).hasMatch());
    const QStringList lines = fileLines(QDir(folder(QStringLiteral("Logs"))).filePath(files.first()));
    QString names = QStringLiteral("#;timestamp;");
    QString units = QStringLiteral("^;");
    for (VirtualLoggable *l : channels) {
        names += l->getLoggableAlias() + QLatin1Char(';');
        units += QString::number(int(l->getLoggableUnit())) + QLatin1Char(';');
    }
    QVERIFY(names.contains(QStringLiteral(";CPU load;Clutch A Voltage;Clutch B Voltage;")));
    QCOMPARE(lines.value(0), names);
    QCOMPARE(lines.value(1), units);
    QCOMPARE(lines.size() - 2, channels.value(0)->samples->size());
    for (int n = 2; n < lines.size(); ++n) {
        const uint seq = uint(n - 1);
        QString expected = QStringLiteral("%1;%2;").arg(seq).arg((seq - 1) * 10);
        for (int i = 0; i < order.size(); ++i)
            expected += QString::number(GcuSimulator::loggerValue(i, order.at(i), seq)) + QLatin1Char(';');
        QCOMPARE(lines.at(n), expected);
    }
}

void TestLoggerSim::lostConnectionEndsRun()
{
    Logger *log = logger();
    QVERIFY(connectGcu());
    gui()->startLoggerAction->trigger();
    QVERIFY(log->isStarted());
    QTRY_VERIFY_WITH_TIMEOUT(!log->getLoggable(0)->samples->isEmpty(), 30000);
    suite.sim()->unplug();
    QTRY_VERIFY_WITH_TIMEOUT(!AppManager::st.gcuConnected, 30000);
    QVERIFY(!log->isStarted());
    QVERIFY(!gui()->startLoggerAction->isChecked());
    // The file is complete and closed: later answers would be dropped.
    const QStringList files = QDir(folder(QStringLiteral("Logs"))).entryList({QStringLiteral("*.log")});
    QCOMPARE(files.size(), 1);
    const int lines = fileLines(QDir(folder(QStringLiteral("Logs"))).filePath(files.first())).size();
    QCOMPARE(lines - 2, log->getLoggable(0)->samples->size());
}

void TestLoggerSim::candumpReachesWindowAndFile()
{
    QVERIFY(connectGcu());
    gui()->candumpAction->trigger();
    QPointer<CandumpWidget> first = gui()->candumpWidget;
    QVERIFY(first && first->isVisible());
    QTest::mouseClick(buttonIn(first, QStringLiteral("Start candump")), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(first->frameModel()->rowCount() >= 5, 30000);

    // Reopening while frames stream: the old window goes, the new one receives.
    gui()->candumpAction->trigger();
    QVERIFY(!first);
    CandumpWidget *window = gui()->candumpWidget;
    QTRY_VERIFY_WITH_TIMEOUT(window->frameModel()->rowCount() >= 20, 30000);
    // The new window shows the dump running: Start cannot be pressed, one
    // press of Stop stops it.
    QVERIFY(window->isDumping());
    QVERIFY(!buttonIn(window, QStringLiteral("Start candump"))->isEnabled());
    QVERIFY(buttonIn(window, QStringLiteral("Stop candump"))->isEnabled());
    StatusMessages told(gui()->statusBar());
    QTest::mouseClick(buttonIn(window, QStringLiteral("Stop candump")), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(suite.sim()->receivedKinds().contains(Command::kCandumpStop), 30000);
    QCOMPARE(suite.sim()->receivedKinds().count(Command::kCandumpStart), 1);
    QTest::qWait(300);
    const int rowsAfterStop = window->frameModel()->rowCount();

    // Every frame is in the dump file, in order and exactly: one dump, one file.
    const QDir dir(folder(QStringLiteral("Candumps")));
    QStringList files = dir.entryList({QStringLiteral("*.candump")}, QDir::Files, QDir::Name);
    QCOMPARE(files.size(), 1);
    for (const QString &f : files)
        QVERIFY(QRegularExpression(QStringLiteral("^SIM0001-can-\\d{4}\\.\\d\\d\\.\\d\\d-\\d{6}(-1)?\\.candump$")).match(f).hasMatch());
    QStringList all;
    // The file without suffix comes first by creation.
    std::sort(files.begin(), files.end(), [](const QString &a, const QString &b) { return a.size() < b.size() || (a.size() == b.size() && a < b); });
    for (const QString &f : files)
        all += fileLines(dir.filePath(f));
    QVERIFY(all.size() >= 20);
    // The status bar says where the dump went.
    QVERIFY2(told.contains(QStringLiteral("CAN dump saved: %1").arg(QDir::toNativeSeparators(dir.filePath(files.last())))),
             qPrintable(told.all()));
    const int frameIntervalMs = suite.sim()->call([](GcuSimulator &gcu) { return gcu.canFrameIntervalMs; });
    for (int n = 0; n < all.size(); ++n)
        QCOMPARE(all.at(n), simulatedFrameLine(uint(n), frameIntervalMs));

    // The window shows one row per id seen since it opened.
    QSet<QString> ids;
    for (const QString &line : qAsConst(all))
        ids.insert(line.section(QLatin1Char(' '), 2).section(QLatin1Char('#'), 0, 0));
    QVERIFY(rowsAfterStop <= ids.size());
    for (int r = 0; r < rowsAfterStop; ++r)
        QVERIFY(ids.contains(window->frameModel()->index(r, 0).data().toString()));
    QTest::qWait(200);
    QCOMPARE(window->frameModel()->rowCount(), rowsAfterStop);
}

QTEST_MAIN(TestLoggerSim)
#include "tst_logger_sim.moc"
