// The status bar and the tool windows in the real main window, run by the
// real application core, against the GCU simulator on a pseudo-terminal.

#include "MainWindowFixture.h"
#include "StatusMessages.h"

#include "Config.pb.h"

#include "app/ui/AppManager.h"
#include "comm/CommService.h"
#include "comm/Events.h"
#include "comm/LinkInterfaces.h"
#include "comm/PortEnumerator.h"
#include "dictionaries/DriverIoFunctionDictionary.h"
#include "gui/ui/AdaptationMenuWidget.h"
#include "gui/ui/AdaptationWidget.h"
#include "gui/ui/CandumpWidget.h"
#include "gui/ui/FaultStatusWidget.h"
#include "gui/ui/FaultWindow.h"
#include "gui/ui/GUI.h"
#include "gui/ui/LiveDataWidget.h"
#include "gui/ui/StatusBarWidget.h"
#include "logger/Logger.h"
#include "maps/MapConfGuiIF.h"
#include "maps/MapData.h"

#include <QAction>
#include <QDirIterator>
#include <QInputDialog>
#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>

namespace {

// The data logger's hand-over of each CAN frame to the window the main
// window opened last.
class CandumpForwarder : public QObject, public LoggerLinkIF
{
public:
    explicit CandumpForwarder(GUI *gui) : gui(gui) {}
    void logReceived(uint, uint, RepeatedInt_t) override {}
    void candumpStart() override { ++starts; }
    void candumpStop() override { ++stops; }
    void candump(int canId, int timestamp, int msgId, bool isExtended, const std::string &data) override
    {
        ++frames;
        if (gui->candumpWidget)
            gui->candumpWidget->addRow(canId, timestamp, msgId, isExtended, data);
    }
    GUI *gui;
    int frames = 0;
    int starts = 0;
    int stops = 0;
};

QPushButton *buttonIn(QWidget *w, const QString &text)
{
    for (QPushButton *b : w->findChildren<QPushButton *>())
        if (b->text() == text)
            return b;
    return nullptr;
}

QStringList rowTexts(const QTableWidget *table, int row)
{
    QStringList out;
    for (int c = 0; c < table->columnCount(); ++c)
        out << (table->item(row, c) ? table->item(row, c)->text() : QString());
    return out;
}

// Records the progress window's text as each answer of the GCU reaches the
// main window (before it is handled, so after the previous one took effect).
class ProgressTrace : public QObject
{
public:
    explicit ProgressTrace(AdaptationWidget *progress) : progress(progress) {}
    QStringList texts;
    void note()
    {
        const QString t = progress->isVisible() ? progress->statusText() : QStringLiteral("<closed>");
        if (texts.isEmpty() || texts.last() != t)
            texts << t;
    }
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (int(e->type()) == CustomEvent::CalibrationStarted || int(e->type()) == CustomEvent::CalibrationStatusResp)
            note();
        return false;
    }

private:
    AdaptationWidget *progress;
};

} // namespace

class TestWindowsSim : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void statusBoxesFollowConnection();
    void serialNumberShownAndFiledApart_data();
    void serialNumberShownAndFiledApart();
    void earlierFolderOfItsSpellingIsNamedNotTaken_data();
    void earlierFolderOfItsSpellingIsNamedNotTaken();
    void refusedFirmwareShownAsRefused();
    void loggerStopsBeforeTheModelChanges_data();
    void loggerStopsBeforeTheModelChanges();
    void loggerStopNotSentOnClosedPort();
    void unaskedCandumpStartsMakeNoFiles();
    void clutchBoxFollowsGearbox();
    void liveDataWindowListsChannels();
    void faultsPolledListedAndCleared();
    void adaptationRuns_data();
    void adaptationRuns();
    void adaptationCancelSendsReset();
    void eraseAdaptations();
    void candumpStreamStaysResponsive();
    void pulledGcuEndsTheCandump();

private:
    bool connectGcu();
    bool disconnectGcu();
    GUI *gui() const { return suite.gui(); }
    int commandsOf(int kind) const { return suite.sim()->receivedKinds().count(kind); }

    MainWindowFixture suite;
    std::unique_ptr<ModalUser> answerer;
};

void TestWindowsSim::initTestCase()
{
    QVERIFY(suite.prepare());
}

void TestWindowsSim::init()
{
    QVERIFY(suite.startSimulator());
    answerer.reset(new ModalUser());
    QVERIFY(suite.start(QStringLiteral("DCT GS7")));
}

void TestWindowsSim::cleanup()
{
    suite.stop();
    answerer.reset();
}

bool TestWindowsSim::connectGcu()
{
    return suite.connectGcu();
}

bool TestWindowsSim::disconnectGcu()
{
    return suite.disconnectGcu();
}

void TestWindowsSim::statusBoxesFollowConnection()
{
    StatusBarWidget *bar = gui()->statusBarWidget;
    QCOMPARE(gui()->statusBar(), bar);
    QVERIFY(bar->isVisible());
    QCOMPARE(bar->statusLabels.value(DWS_Gearbox)->text(), QStringLiteral("Gearbox: DCT GS7"));
    QCOMPARE(bar->statusLabels.value(DWS_FW)->text(), QStringLiteral("FW : -"));
    QCOMPARE(bar->connectionLabel->text(), QStringLiteral("OFF"));
    QCOMPARE(bar->faultStatusWidget->text(), QStringLiteral("Faults: -"));
    // Populated, without samples yet: every value reads as missing.
    QTRY_COMPARE(bar->liveValueLabels.value(132)->text(), QStringLiteral("N/A"));
    QCOMPARE(bar->takeUpLabel->text(), QStringLiteral("N/A"));
    QTRY_COMPARE(bar->clShiftLabel->text(), QStringLiteral("IDLE"));
    QCOMPARE(bar->adaptationLabel->text(), QStringLiteral("OFF"));
    QVERIFY(bar->adaptationLabel->styleSheet().contains(QStringLiteral("background: #6f6f6f;")));
    QCOMPARE(bar->clutchPressureBars.value(160)->value(), 0);

    QVERIFY(connectGcu());
    QTRY_COMPARE(bar->connectionLabel->text(), QStringLiteral("ON"));
    QVERIFY(bar->statusLabels.value(DWS_FW)->text().startsWith(QStringLiteral("FW: ")));
    QCOMPARE(bar->statusLabels.value(DWS_SerialNo)->text(), QStringLiteral("SIM0001"));
    // The fault count follows within the polling second.
    QTRY_COMPARE_WITH_TIMEOUT(bar->faultStatusWidget->text(), QStringLiteral("Faults: 3"), 30000);

    QVERIFY(disconnectGcu());
    QTRY_COMPARE(bar->connectionLabel->text(), QStringLiteral("OFF"));
    // Polling stops with the connection, and nothing of the last GCU stays
    // in the boxes as if it were still there.
    QTest::qWait(200);
    const int before = commandsOf(Command::kFaultGetFaultCount);
    QTest::qWait(1500);
    QCOMPARE(commandsOf(Command::kFaultGetFaultCount), before);
    QCOMPARE(bar->faultStatusWidget->text(), QStringLiteral("Faults: -"));
    QCOMPARE(bar->statusLabels.value(DWS_FW)->text(), QStringLiteral("FW : -"));
    QCOMPARE(bar->statusLabels.value(DWS_SerialNo)->text(), QStringLiteral("No. : -"));

    // A lost device clears them the same way.
    QVERIFY(connectGcu());
    QTRY_COMPARE_WITH_TIMEOUT(bar->faultStatusWidget->text(), QStringLiteral("Faults: 3"), 30000);
    suite.sim()->unplug();
    QTRY_COMPARE(bar->connectionLabel->text(), QStringLiteral("OFF"));
    QTRY_VERIFY(answerer->saw(QStringLiteral("Connection lost")));
    QCOMPARE(bar->faultStatusWidget->text(), QStringLiteral("Faults: -"));
    QCOMPARE(bar->statusLabels.value(DWS_FW)->text(), QStringLiteral("FW : -"));
    QCOMPARE(bar->statusLabels.value(DWS_SerialNo)->text(), QStringLiteral("No. : -"));
}

// A GCU whose serial number holds characters that show nothing, or letters
// that look like others': the status bar shows it in printable ASCII with
// escapes, when linked and when a configuration file of it is loaded, and
// its backups go to a folder (and a file name) of its own, never to that of
// the serial number it would read as. A plain serial number keeps its
// folder where it always was.
void TestWindowsSim::serialNumberShownAndFiledApart_data()
{
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("folder");
    QTest::newRow("plain") << "SIM0001" << "SIM0001" << "SIM0001";
    QTest::newRow("blank") << "SIM 0001" << "SIM 0001" << "SIM%00200001";
    QTest::newRow("slash") << "SIM/0001" << "SIM/0001" << "SIM%002F0001";
    QTest::newRow("right-to-left override") << QStringLiteral("SIM\u202E1000") << "SIM\\u202E1000"
                                            << "SIM%202E1000";
    QTest::newRow("combining grapheme joiner") << QStringLiteral("SIM\u034F0001") << "SIM\\u034F0001"
                                               << "SIM%034F0001";
    QTest::newRow("variation selectors, Mongolian") << QStringLiteral("SIM0\uFE0F0\U000E01010\u180B1")
                                                    << "SIM0\\uFE0F0\\U000E01010\\u180B1"
                                                    << "SIM0%FE0F0%DB40%DD010%180B1";
    QTest::newRow("Hangul fillers") << QStringLiteral("SIM\u115F00\u316401") << "SIM\\u115F00\\u316401"
                                    << "SIM%115F00%316401";
    QTest::newRow("line and paragraph separators") << QStringLiteral("SIM\u202800\u202901")
                                                   << "SIM\\u202800\\u202901" << "SIM%202800%202901";
    QTest::newRow("controls") << QStringLiteral("SIM\u001B0\r0\n01") << "SIM\\u001B0\\u000D0\\u000A01"
                              << "SIM%001B0%000D0%000A01";
    QTest::newRow("look-alikes") << QStringLiteral("\u0405\u0406\u041C\uFF10\uFF10\uFF10\uFF11")
                                 << "\\u0405\\u0406\\u041C\\uFF10\\uFF10\\uFF10\\uFF11"
                                 << "%0405%0406%041C%FF10%FF10%FF10%FF11";
    QTest::newRow("backslash") << "SIM\\u0041" << "SIM\\\\u0041" << "SIM%005Cu0041";
}

void TestWindowsSim::serialNumberShownAndFiledApart()
{
    QFETCH(QString, serial);
    QFETCH(QString, shown);
    QFETCH(QString, folder);
    suite.stop();
    QVERIFY(suite.startSimulator(serial));
    QVERIFY(suite.start(QStringLiteral("DCT GS7")));
    QLabel *box = gui()->statusBarWidget->statusLabels.value(DWS_SerialNo);
    QVERIFY(connectGcu());
    QTRY_COMPARE_WITH_TIMEOUT(box->text(), shown, 30000);

    // An upload backs up what it sends in the GCU's own folder.
    StatusMessages told(gui()->statusBar());
    QVERIFY(gui()->sendAction->isEnabled());
    gui()->sendAction->trigger();
    QTRY_VERIFY2_WITH_TIMEOUT(told.contains(QStringLiteral("Configuration upload successful!")), qPrintable(told.all()),
                              30000);
    const QString backup = suite.app()->lastBackupPath();
    QCOMPARE(QFileInfo(backup).absolutePath(), suite.home(QStringLiteral("Documents/ROD UDAVIZ data/%1/Backups").arg(folder)));
    QVERIFY2(QFileInfo(backup).fileName().startsWith(folder + QStringLiteral("-backup-")), qPrintable(backup));
    QVERIFY(QFile::exists(backup));
    QVERIFY(disconnectGcu());
    QTRY_COMPARE_WITH_TIMEOUT(box->text(), QStringLiteral("No. : -"), 30000);

    // The backup, a configuration file of this GCU, loaded from the file.
    ConfigData written;
    QFile file(backup);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(bytes.size() > 4 && written.ParseFromArray(bytes.constData() + 4, bytes.size() - 4));
    QCOMPARE(QString::fromStdString(written.gcuno()), serial);
    suite.app()->loadConfigFromFilePath(backup);
    QTRY_COMPARE_WITH_TIMEOUT(box->text(), shown, 30000);
    QCOMPARE(box->textFormat(), Qt::PlainText);
}

namespace {

// Every file below `dir`, relative, with its bytes.
QMap<QString, QByteArray> filesBelow(const QString &dir)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        files.insert(QDir(dir).relativeFilePath(path), f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("?"));
    }
    return files;
}

} // namespace

// Earlier versions gave "SIM 0001", "SIM/0001" and "SIM", U+202E, "0001" one
// folder, "SIM_0001". What is in it cannot be told to be one GCU's: it is
// neither read nor moved, but the first backup of such a GCU in its own
// folder says once where its earlier backups may be, also where a log run
// or a CAN dump of that GCU made its folder before (the note then only went
// to the program's log). A plain serial number never changed its folder,
// and a folder holding only records of live edits (kept under that
// spelling still) holds no backups to look for.
void TestWindowsSim::earlierFolderOfItsSpellingIsNamedNotTaken_data()
{
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("earlier");
    QTest::addColumn<QString>("kept"); // what the earlier folder holds besides records
    QTest::addColumn<bool>("said");
    // What of the GCU is recorded before its first backup: nothing, a "log"
    // run or a "CAN dump".
    QTest::addColumn<QString>("first");
    QTest::newRow("blank, earlier backups") << "SIM 0001" << "SIM 0001" << "SIM%00200001" << "SIM_0001"
                                            << "Backups/SIM_0001-backup-2025.01.02-030405.gcu" << true << QString();
    QTest::newRow("right-to-left override, earlier logs")
        << QStringLiteral("SIM\u202E0001") << "SIM\\u202E0001" << "SIM%202E0001" << "SIM_0001"
        << "Logs/SIM_0001-log-2025.01.02.log" << true << QString();
    QTest::newRow("slash, earlier can dumps") << "SIM/0001" << "SIM/0001" << "SIM%002F0001" << "SIM_0001"
                                              << "Candumps/SIM_0001-can-2025.01.02.candump" << true << QString();
    QTest::newRow("blank, records only") << "SIM 0001" << "SIM 0001" << "SIM%00200001" << "SIM_0001" << QString()
                                         << false << QString();
    QTest::newRow("plain, its own folder") << "SIM0001" << "SIM0001" << "SIM0001" << "SIM0001"
                                           << "Backups/SIM0001-backup-2025.01.02-030405.gcu" << false << QString();
    QTest::newRow("right-to-left override, earlier backups, a log run first")
        << QStringLiteral("SIM\u202E0001") << "SIM\\u202E0001" << "SIM%202E0001" << "SIM_0001"
        << "Backups/SIM_0001-backup-2025.01.02-030405.gcu" << true << "log";
    QTest::newRow("blank, earlier logs, a CAN dump first")
        << "SIM 0001" << "SIM 0001" << "SIM%00200001" << "SIM_0001" << "Logs/SIM_0001-log-2025.01.02.log" << true
        << "CAN dump";
    QTest::newRow("blank, records only, a log run first") << "SIM 0001" << "SIM 0001" << "SIM%00200001" << "SIM_0001"
                                                          << QString() << false << "log";
}

void TestWindowsSim::earlierFolderOfItsSpellingIsNamedNotTaken()
{
    QFETCH(QString, serial);
    QFETCH(QString, shown);
    QFETCH(QString, folder);
    QFETCH(QString, earlier);
    QFETCH(QString, kept);
    QFETCH(bool, said);
    QFETCH(QString, first);
    suite.stop();
    const QString data = suite.home(QStringLiteral("Documents/ROD UDAVIZ data"));
    QVERIFY(QDir(data + QLatin1Char('/') + folder).removeRecursively());
    QVERIFY(QDir(data + QLatin1Char('/') + earlier).removeRecursively());
    if (!kept.isEmpty()) {
        const QString file = data + QLatin1Char('/') + earlier + QLatin1Char('/') + kept;
        QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.write("earlier") == 7);
    }
    QVERIFY(suite.startSimulator(serial));
    QVERIFY(suite.start(QStringLiteral("DCT GS7")));
    const QMap<QString, QByteArray> before = filesBelow(data + QLatin1Char('/') + earlier);
    QVERIFY(connectGcu());

    const QString note = QStringLiteral("The backups, logs and can dumps of the GCU %1 are kept in the folder \"%2\" "
                                        "from now on. Earlier versions of the suite kept those of a GCU with a "
                                        "serial number like this one in \"%3\", a folder they gave every serial "
                                        "number spelled alike there: earlier backups of this GCU may be in it. The "
                                        "suite neither reads nor moves that folder.")
                             .arg(shown, folder, earlier);
    const auto notes = [this] {
        int n = 0;
        for (const ModalUser::Box &b : qAsConst(answerer->boxes))
            n += b.title == QLatin1String("Backups") ? 1 : 0;
        return n;
    };
    // The GCU's own folder made by a log run or a CAN dump, its file there.
    Logger *logger = suite.app()->findChild<Logger *>();
    QVERIFY(logger);
    const QString own = QStringLiteral("%1/%2/").arg(data, folder);
    if (first == QLatin1String("log")) {
        gui()->startLoggerAction->trigger();
        QVERIFY(gui()->startLoggerAction->isChecked());
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(logger->logFilePath()).isFile(), 30000);
        QVERIFY2(logger->logFilePath().startsWith(own + QStringLiteral("Logs/")), qPrintable(logger->logFilePath()));
        gui()->startLoggerAction->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(commandsOf(Command::kLoggerStop), 1, 30000);
    } else if (first == QLatin1String("CAN dump")) {
        gui()->candumpAction->trigger();
        CandumpWidget *window = gui()->candumpWidget;
        QVERIFY(window && window->isVisible());
        QTest::mouseClick(buttonIn(window, QStringLiteral("Start candump")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(logger->candumpFilePath()).isFile(), 30000);
        QVERIFY2(logger->candumpFilePath().startsWith(own + QStringLiteral("Candumps/")),
                 qPrintable(logger->candumpFilePath()));
        QTest::mouseClick(buttonIn(window, QStringLiteral("Stop candump")), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(commandsOf(Command::kCandumpStop), 1, 30000);
        window->close();
    }
    // A log run or a dump says nothing in a box: the note waits for the backup.
    QCOMPARE(notes(), 0);
    // Two uploads, each backed up first: said at the first only.
    for (int upload = 1; upload <= 2; ++upload) {
        StatusMessages told(gui()->statusBar());
        gui()->sendAction->trigger();
        QTRY_VERIFY2_WITH_TIMEOUT(told.contains(QStringLiteral("Configuration upload successful!")),
                                  qPrintable(told.all()), 30000);
        const QString backup = suite.app()->lastBackupPath();
        QCOMPARE(QFileInfo(backup).absolutePath(), QStringLiteral("%1/%2/Backups").arg(data, folder));
        if (said)
            QTRY_COMPARE_WITH_TIMEOUT(notes(), 1, 30000);
    }
    // The second backup, once the first had been said, says nothing more.
    QCOMPARE(notes(), said ? 1 : 0);
    if (said)
        QCOMPARE(answerer->box(QStringLiteral("Backups")).text, note);
    else
        QCOMPARE(notes(), 0);
    QVERIFY(disconnectGcu());
    // The earlier folder as it was, where it was, unless it is the GCU's own.
    if (folder != earlier)
        QCOMPARE(filesBelow(data + QLatin1Char('/') + earlier), before);
    QCOMPARE(filesBelow(data + QLatin1Char('/') + earlier).value(kept, QByteArray("earlier")), QByteArray("earlier"));
}

void TestWindowsSim::refusedFirmwareShownAsRefused()
{
    StatusBarWidget *bar = gui()->statusBarWidget;
    QVERIFY(connectGcu());
    QVERIFY(bar->statusLabels.value(DWS_FW)->text().startsWith(QStringLiteral("FW: 1.")));
    QVERIFY(disconnectGcu());
    suite.sim()->call([](GcuSimulator &gcu) { gcu.setFirmwareVersion(0x100, 0xA00); });
    gui()->connectAction->trigger();
    QTRY_VERIFY(answerer->saw(QStringLiteral("Wrong firmware")));
    QVERIFY(!AppManager::st.gcuConnected);
    QCOMPARE(bar->statusLabels.value(DWS_FW)->text(), QStringLiteral("FW: 1.0.10 (refused)"));
}

void TestWindowsSim::loggerStopsBeforeTheModelChanges_data()
{
    QTest::addColumn<QString>("road");
    QTest::newRow("gearbox chosen") << "gearbox";
    QTest::newRow("file loaded") << "file";
    QTest::newRow("configuration downloaded") << "download";
}

void TestWindowsSim::loggerStopsBeforeTheModelChanges()
{
    QFETCH(QString, road);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("other.gcu"));
    if (road != QLatin1String("gearbox")) {
        // A configuration of another gearbox, in a file and in the GCU.
        suite.app()->reinitializeAllData(suite.app()->gearboxIndexOf(QStringLiteral("ZF 6HP")));
        QString error;
        QVERIFY2(suite.app()->writeConfigFile(file, &error), qPrintable(error));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray image = f.readAll();
        suite.sim()->call([&image](GcuSimulator &gcu) { gcu.setSegment(0, image); });
        suite.app()->reinitializeAllData(suite.app()->gearboxIndexOf(QStringLiteral("DCT GS7")));
    }
    QVERIFY(connectGcu());
    gui()->startLoggerAction->trigger();
    QVERIFY(gui()->startLoggerAction->isChecked());
    QTRY_VERIFY_WITH_TIMEOUT(commandsOf(Command::kLoggerGetData) >= 3, 30000);

    if (road == QLatin1String("gearbox"))
        suite.app()->reinitializeAllData(suite.app()->gearboxIndexOf(QStringLiteral("ZF 6HP")));
    else if (road == QLatin1String("file"))
        suite.app()->loadConfigFromFilePath(file);
    else
        gui()->downloadAction->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(suite.app()->selectedGearbox()->name, QStringLiteral("ZF 6HP"), 30000);

    QTRY_COMPARE_WITH_TIMEOUT(commandsOf(Command::kLoggerStop), 1, 30000);
    QVERIFY(!gui()->startLoggerAction->isChecked());
    // No poll goes out for the logger that is gone.
    QTest::qWait(200);
    const int polls = commandsOf(Command::kLoggerGetData);
    QTest::qWait(400);
    QCOMPARE(commandsOf(Command::kLoggerGetData), polls);
    const QList<int> kinds = suite.sim()->receivedKinds();
    QVERIFY(kinds.lastIndexOf(Command::kLoggerGetData) < kinds.indexOf(Command::kLoggerStop));
}

void TestWindowsSim::loggerStopNotSentOnClosedPort()
{
    QVERIFY(connectGcu());
    gui()->startLoggerAction->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(commandsOf(Command::kLoggerGetData) >= 2, 30000);
    QStringList lost;
    // The line looked for is a debug line of the link.
    QLoggingCategory::setFilterRules(QStringLiteral("suite.comm.debug=true"));
    static QStringList *sink = nullptr;
    sink = &lost;
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &m) {
        if (sink && m.contains(QStringLiteral("no port open")))
            sink->append(m);
    });
    suite.sim()->unplug();
    QTRY_VERIFY(answerer->saw(QStringLiteral("Connection lost")));
    QVERIFY(!gui()->startLoggerAction->isChecked());
    QTest::qWait(300);
    qInstallMessageHandler(previous);
    sink = nullptr;
    QVERIFY2(lost.isEmpty(), qPrintable(lost.join(QLatin1Char('\n'))));
}

void TestWindowsSim::unaskedCandumpStartsMakeNoFiles()
{
    QVERIFY(connectGcu());
    suite.sim()->call([](GcuSimulator &gcu) {
        Response start;
        start.mutable_candumpstart();
        for (int i = 0; i < 2000; ++i)
            gcu.sendUnsolicited(start);
    });
    // An answer asked for after them: by then all of them were read.
    QCoreApplication::postEvent(suite.app()->link(), new QEvent(CustomEvent::type(CustomEvent::FaultCountReq)));
    QTRY_VERIFY_WITH_TIMEOUT(gui()->statusBarWidget->faultStatusWidget->text() == QStringLiteral("Faults: 3"), 30000);
    QDirIterator it(suite.home(), {QStringLiteral("*.candump")}, QDir::Files, QDirIterator::Subdirectories);
    QVERIFY2(!it.hasNext(), qPrintable(it.hasNext() ? it.next() : QString()));
}

void TestWindowsSim::clutchBoxFollowsGearbox()
{
    StatusBarWidget *bar = gui()->statusBarWidget;
    QVERIFY(bar->clutchBox->isVisible());
    suite.app()->reinitializeAllData(suite.app()->gearboxIndexOf(QStringLiteral("ZF 8HP")));
    QVERIFY(!bar->clutchBox->isVisible());
    QCOMPARE(bar->statusLabels.value(DWS_Gearbox)->text(), QStringLiteral("Gearbox: ZF 8HP"));
    suite.app()->reinitializeAllData(suite.app()->gearboxIndexOf(QStringLiteral("VW DQ250")));
    QVERIFY(bar->clutchBox->isVisible());
    // The fault count stays the last item of its column across populations.
    QCOMPARE(bar->statusColumnLayout->itemAt(bar->statusColumnLayout->count() - 1)->widget(),
             static_cast<QWidget *>(bar->faultStatusWidget));
}

void TestWindowsSim::liveDataWindowListsChannels()
{
    QVERIFY(gui()->liveDataAction->isEnabled());
    gui()->liveDataAction->trigger();
    LiveDataWidget *live = gui()->liveDataWidget;
    QVERIFY(live->isVisible());
    QCOMPARE(live->windowTitle(), QStringLiteral("Live Data"));
    // One row per channel the logger offers, then an empty one.
    QTRY_COMPARE(live->model->rowCount(), live->loggableContainer->allLoggSize() + 1);
    QCOMPARE(live->model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Name"));
    QCOMPARE(live->model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Value"));
}

void TestWindowsSim::faultsPolledListedAndCleared()
{
    FaultStatusWidget *label = gui()->statusBarWidget->faultStatusWidget;
    FaultWindow *window = label->getFaultWindow();
    QVERIFY(!window->isVisible());
    QVERIFY(connectGcu());

    // The simulator's list holds a critical fault: the window opens by itself.
    QTRY_VERIFY_WITH_TIMEOUT(window->isVisible(), 30000);
    QTRY_COMPARE(label->text(), QStringLiteral("Faults: 3"));
    QTableWidget *table = window->faultTable();
    QCOMPARE(table->rowCount(), 3);
    QStringList first = rowTexts(table, 0);
    QCOMPARE(first.mid(0, 7), (QStringList{"Warning", "Intermittent", "2", "3", "10", "Input id duplication",
                                           "1, -2, "}));
    QVERIFY2(!first.at(7).isEmpty(), "the input fault names the driver function of its component");
    QCOMPARE(rowTexts(table, 1).mid(0, 7),
             (QStringList{"Fault", "Continuous", "1", "50", "6", "Table id out of range", "None"}));
    const map_id mapId = suite.app()->mapDataObject()->getMapIdFromProtoId(6);
    QCOMPARE(rowTexts(table, 1).at(7),
             mapId > 0 ? suite.app()->mapDataObject()->map(mapId)->desc()->mapLabel : QString());
    QCOMPARE(rowTexts(table, 2),
             (QStringList{"Fault", "Critical fault", "4", "7", "510", "", "100, ", "paramCylinderCount"}));
    QCOMPARE(table->item(2, 0)->foreground().color(), QColor(Qt::red));
    QVERIFY(table->item(0, 0)->foreground().color() != QColor(Qt::red));

    // Closed by the user, it comes back while the critical fault persists.
    window->close();
    QVERIFY(!window->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(window->isVisible(), 30000);

    // Clearing: the GCU forgets its faults, the next polls show none.
    QTest::mouseClick(buttonIn(window, QStringLiteral("Clear")), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(commandsOf(Command::kFaultCleanFaults), 1, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(label->text(), QStringLiteral("Faults: 0"), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(table->rowCount(), 0, 30000);
    window->close();
    QTest::qWait(1500);
    QVERIFY(!window->isVisible());
    QVERIFY(commandsOf(Command::kFaultGetFaults) >= 3);
}

void TestWindowsSim::adaptationRuns_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("labels");
    QTest::newRow("output") << "Output Adaptation" << int(OutputsOnly)
                            << QStringList{"Starting adaptation...", "Turn on ignition",
                                           "Output adaptation in progress..."};
    QTest::newRow("controller") << "Static trans Adaptation" << int(ControlersOnly)
                                << QStringList{"Starting adaptation...", "Start the engine and hold the brake pedal",
                                               "Controller adaptation in progress... Please hold the brake pedal!"};
}

void TestWindowsSim::adaptationRuns()
{
    QFETCH(QString, button);
    QFETCH(int, mode);
    QFETCH(QStringList, labels);

    QVERIFY(connectGcu());
    gui()->adaptationAction->trigger();
    AdaptationMenuWidget *menu = gui()->adaptationMenuWidget;
    QVERIFY(menu->isVisible());
    AdaptationWidget *progress = menu->adaptationWidget;
    ProgressTrace trace(progress);
    gui()->installEventFilter(&trace);

    QTest::mouseClick(buttonIn(menu, button), Qt::LeftButton);
    QCOMPARE(answerer->seen.size(), 1);
    QVERIFY(progress->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(commandsOf(Command::kCalibrationStart), 1, 30000);
    bool modeSeen = false;
    for (const Command &c : suite.sim()->transcript())
        if (c.req_case() == Command::kCalibrationStart)
            modeSeen = int(c.calibrationstart().calibrationmode()) == mode;
    QVERIFY(modeSeen);

    // The simulator's script: waiting, running twice, idle.
    QTRY_VERIFY_WITH_TIMEOUT(!progress->isVisible(), 30000);
    trace.note();
    gui()->removeEventFilter(&trace);
    QCOMPARE(trace.texts, labels + QStringList{"<closed>"});
    QVERIFY(!progress->isPolling());
    const int polls = commandsOf(Command::kCalibrationStatus);
    QVERIFY(polls >= 4);
    QTest::qWait(1500);
    QCOMPARE(commandsOf(Command::kCalibrationStatus), polls);
    QCOMPARE(commandsOf(Command::kReset), 0);
}

void TestWindowsSim::adaptationCancelSendsReset()
{
    QVERIFY(connectGcu());
    gui()->adaptationAction->trigger();
    AdaptationWidget *progress = gui()->adaptationMenuWidget->adaptationWidget;
    QTest::mouseClick(buttonIn(gui()->adaptationMenuWidget, QStringLiteral("Output Adaptation")), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(progress->statusText(), QStringLiteral("Turn on ignition"), 30000);

    QTest::mouseClick(buttonIn(progress, QStringLiteral("Cancel and Reboot GCU")), Qt::LeftButton);
    QVERIFY(!progress->isVisible());
    QVERIFY(answerer->saw(QStringLiteral("Reboot GCU|Warning! Make sure the car is STOPPED.")));
    QTRY_COMPARE_WITH_TIMEOUT(commandsOf(Command::kReset), 1, 30000);
    const int polls = commandsOf(Command::kCalibrationStatus);
    QTest::qWait(1500);
    QCOMPARE(commandsOf(Command::kCalibrationStatus), polls);
}

void TestWindowsSim::eraseAdaptations()
{
    QVERIFY(connectGcu());
    gui()->adaptationAction->trigger();
    answerer->answerWith(QMessageBox::Yes);
    QTest::mouseClick(buttonIn(gui()->adaptationMenuWidget, QStringLiteral("Erase all DYNAMIC adaptations")),
                      Qt::LeftButton);
    QVERIFY(answerer->saw(QStringLiteral("Erase adaptation memory|")));
    QTRY_COMPARE_WITH_TIMEOUT(commandsOf(Command::kEraseConfiguration), 2, 30000);
    QList<uint> segments;
    for (const Command &c : suite.sim()->transcript())
        if (c.req_case() == Command::kEraseConfiguration)
            segments << c.eraseconfiguration().segment();
    QCOMPARE(segments, (QList<uint>{3, 4}));
    // The erasing needs a restart: the reboot question follows.
    QVERIFY(answerer->saw(QStringLiteral("Reboot GCU|")));
    QTRY_COMPARE_WITH_TIMEOUT(commandsOf(Command::kReset), 1, 30000);
}

void TestWindowsSim::candumpStreamStaysResponsive()
{
    QVERIFY(connectGcu());
    CandumpForwarder forwarder(gui());
    suite.app()->link()->setDomainLogic(nullptr, &forwarder);
    suite.sim()->call([](GcuSimulator &gcu) { gcu.canFrameIntervalMs = 1; });

    gui()->candumpAction->trigger();
    QPointer<CandumpWidget> first = gui()->candumpWidget;
    QVERIFY(first && first->isVisible());
    // Reopening leaves exactly one window, the newer one.
    gui()->candumpAction->trigger();
    QVERIFY(!first);
    CandumpWidget *window = gui()->candumpWidget;
    QVERIFY(window->isVisible());

    QTest::mouseClick(buttonIn(window, QStringLiteral("Start candump")), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(forwarder.starts, 1, 30000);

    // While frames stream in, the window keeps answering: a timer of its
    // event loop goes on firing between the frames. How late it fires is the
    // CAN dump benchmark's figure (bench/candump), not a test's.
    int ticks = 0;
    int framesAtFirstTick = -1;
    QTimer ticker;
    ticker.setInterval(10);
    connect(&ticker, &QTimer::timeout, this, [&] {
        if (framesAtFirstTick < 0)
            framesAtFirstTick = forwarder.frames;
        else if (forwarder.frames > framesAtFirstTick)
            ++ticks;
    });
    ticker.start();
    // Until enough frames came, however slowly a loaded machine delivers them.
    QTRY_VERIFY_WITH_TIMEOUT(forwarder.frames > 150 && ticks >= 10, 60000);
    ticker.stop();

    const QAbstractItemModel *table = window->frameModel();
    QVERIFY(table->rowCount() > 100);
    QVERIFY(table->rowCount() <= forwarder.frames);
    QSet<QString> ids;
    for (int r = 0; r < table->rowCount(); ++r) {
        ids.insert(table->index(r, 0).data().toString());
        if (r > 0)
            QVERIFY(table->index(r, 0).data().toString().localeAwareCompare(table->index(r - 1, 0).data().toString())
                    >= 0);
    }
    QCOMPARE(ids.size(), table->rowCount());

    QTest::mouseClick(buttonIn(window, QStringLiteral("Stop candump")), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(forwarder.stops, 1, 30000);
    QCOMPARE(commandsOf(Command::kCandumpStart), 1);
    QCOMPARE(commandsOf(Command::kCandumpStop), 1);
    QTest::qWait(100);
    const int framesAfterStop = forwarder.frames;
    QTest::qWait(300);
    QCOMPARE(forwarder.frames, framesAfterStop);
    suite.app()->link()->setDomainLogic(nullptr, nullptr);
}

// The GCU pulled while a CAN dump runs: the dump file is closed complete, as
// a stop closes it, the status bar says where it went, and the window's
// buttons say that no dump runs and none can start without a GCU.
void TestWindowsSim::pulledGcuEndsTheCandump()
{
    QVERIFY(connectGcu());
    suite.sim()->call([](GcuSimulator &gcu) { gcu.canFrameIntervalMs = 5; });
    QStringList messages;
    connect(gui()->statusBar(), &QStatusBar::messageChanged, this, [&messages](const QString &m) {
        if (!m.isEmpty())
            messages << m;
    });
    gui()->candumpAction->trigger();
    CandumpWidget *window = gui()->candumpWidget;
    QVERIFY(window && window->isVisible());
    QPushButton *start = buttonIn(window, QStringLiteral("Start candump"));
    QPushButton *stop = buttonIn(window, QStringLiteral("Stop candump"));
    QVERIFY(start->isEnabled() && !stop->isEnabled());
    QTest::mouseClick(start, Qt::LeftButton);
    QVERIFY(!start->isEnabled() && stop->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(window->frameModel()->rowCount() >= 20, 20000);
    Logger *logger = suite.app()->findChild<Logger *>();
    QVERIFY(logger);
    const QString file = logger->candumpFilePath();
    QVERIFY(QFileInfo(file).isFile());

    answerer->forget();
    suite.sim()->unplug();
    QTRY_VERIFY_WITH_TIMEOUT(answerer->saw(QStringLiteral("Connection lost")), 30000);
    const QString saved = QStringLiteral("CAN dump saved: %1").arg(QDir::toNativeSeparators(file));
    QTRY_VERIFY2_WITH_TIMEOUT(messages.contains(saved), qPrintable(messages.join(QLatin1Char('\n'))), 30000);
    QVERIFY(!window->isDumping());
    QVERIFY(!start->isEnabled() && !stop->isEnabled());

    // Every frame the window shows is in the file, the last ones too.
    QFile dump(file);
    QVERIFY(dump.open(QIODevice::ReadOnly));
    const QByteArray lines = dump.readAll();
    QVERIFY(lines.endsWith('\n'));
    const QAbstractItemModel *table = window->frameModel();
    for (int row = 0; row < table->rowCount(); ++row) {
        QByteArray data;
        for (int column = 1; column <= 8; ++column)
            data += table->index(row, column).data().toString().toLatin1();
        const QByteArray line = QStringLiteral("(%1) ")
                                    .arg(table->index(row, CandumpModel::TimestampColumn).data().toString())
                                    .toLatin1()
                                + "can";
        const QByteArray tail = table->index(row, 0).data().toString().toLatin1() + '#' + data + '\n';
        QVERIFY2(lines.contains(line) && lines.contains(tail), qPrintable(QString::fromLatin1(line + tail)));
    }

    // As the tuner sees it, on a large and a small screen.
    for (const QSize size : {QSize(1920, 1080), QSize(1366, 768)}) {
        gui()->resize(size);
        QTRY_COMPARE(gui()->size(), size);
        QVERIFY(saveArtifact(window->grab().toImage(),
                             QStringLiteral("candump-after-pull-%1x%2.png").arg(size.width()).arg(size.height())));
        QVERIFY(saveArtifact(gui()->grab().toImage(),
                             QStringLiteral("main-after-candump-pull-%1x%2.png").arg(size.width()).arg(size.height())));
    }

    // Back again: a dump can start, into a new file.
    QVERIFY(suite.startSimulator());
    QVERIFY(connectGcu());
    QTRY_VERIFY(start->isEnabled());
    QVERIFY(!stop->isEnabled());
    QTest::mouseClick(start, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(logger->candumpFilePath() != file && !logger->candumpFilePath().isEmpty(), 30000);
    QTest::mouseClick(stop, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(messages.contains(QStringLiteral("CAN dump saved: %1")
                                                   .arg(QDir::toNativeSeparators(logger->candumpFilePath()))),
                             5000);
}

QTEST_MAIN(TestWindowsSim)
#include "tst_windows_sim.moc"
