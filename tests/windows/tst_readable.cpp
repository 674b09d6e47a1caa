// What the main window says can be read where it matters, on a full HD and on
// a laptop screen, in the real main window run by the application core
// against the GCU simulator: every status message leads with its verdict,
// keeps the name of a file it names, and gives its whole text as the tooltip;
// the gearbox box stays whole beside the live-tuning note. The screen is kept
// in the build folder's "artifacts" folder, named after its size.

#include "FileSizeLimit.h"
#include "MainWindowFixture.h"

#include "app/GcuContent.h"
#include "app/GeneralConfData.h"
#include "app/ui/AppManager.h"
#include "gui/ui/CandumpWidget.h"
#include "gui/ui/ElidingLabel.h"
#include "gui/ui/GUI.h"
#include "gui/ui/StatusBarWidget.h"
#include "logger/Logger.h"
#include "presets/PresetData.h"

#include <QAction>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QPushButton>
#include <QScreen>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTextDocument>
#include <QToolTip>

#include <algorithm>
#include <memory>

namespace {

void shot(const QString &name)
{
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        QVERIFY(screenshot(QStringLiteral("readable-%1-%2.png").arg(screenName(), name)));
}

// What the bar showed of a message, looked at once the bar had laid it out.
struct Seen {
    QString message;
    QStringList lines;
    QString tip;
    int room = 0;
    int lineRoom = 0;
};

} // namespace

class TestReadable : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void messagesLeadWithTheirVerdict_data();
    void messagesLeadWithTheirVerdict();
    void gearboxStaysWholeBesideTheLiveTuningNote();
    void everyMessageShowsWholeWords();

private:
    GUI *gui() const { return suite.gui(); }
    Logger *logger() const { return suite.app()->findChild<Logger *>(); }
    StatusBarWidget *bar() const { return gui()->statusBarWidget; }
    // Each message as the bar showed it, whenever the test looks.
    void watchMessages();
    Seen seenStarting(const QString &start) const
    {
        for (const Seen &s : seen)
            if (s.message.startsWith(start))
                return s;
        return Seen{};
    }
    // A log run or a CAN dump, until its file holds some lines.
    QString record(bool candump);
    void stop(bool candump);
    // A configuration loaded from a file while connected.
    void loadAFileWhileConnected();

    MainWindowFixture suite;
    std::unique_ptr<ModalUser> user;
    std::unique_ptr<FileSizeLimit> fullDisk;
    QList<Seen> seen;
};

void TestReadable::initTestCase()
{
    QVERIFY(suite.prepare(MainWindowFixture::ProgramLook));
}

void TestReadable::init()
{
    QVERIFY(suite.startSimulator());
    user.reset(new ModalUser(20));
    user->answers = {QMessageBox::Ok, QMessageBox::Yes};
    // The user has been told: the disk has room again.
    user->onBox = [this](QMessageBox *) {
        if (fullDisk)
            fullDisk->lift();
    };
    seen.clear();
}

void TestReadable::cleanup()
{
    fullDisk.reset();
    suite.stop();
    user.reset();
}

void TestReadable::watchMessages()
{
    // The window as the user has it: over the whole screen.
    gui()->setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
    QTRY_COMPARE(gui()->size(), QGuiApplication::primaryScreen()->availableGeometry().size());
    StatusBarWidget *statusBar = bar();
    // Queued: after the bar has laid out what changed with the message; to
    // the bar itself, so that nothing queued outlives the window it was in.
    connect(statusBar, &QStatusBar::messageChanged, statusBar, [this, statusBar](const QString &message) {
        if (message.isEmpty() || statusBar->currentMessage() != message)
            return;
        QLabel *label = statusBar->findChild<QLabel *>(QStringLiteral("statusMessage"));
        seen << Seen{message, statusBar->shownMessage().split(QLatin1Char('\n')), statusBar->messageTip(),
                     label->contentsRect().width(), label->contentsRect().height() / label->fontMetrics().lineSpacing()};
    }, Qt::QueuedConnection);
}

QString TestReadable::record(bool candump)
{
    if (candump) {
        gui()->candumpAction->trigger();
        QTest::mouseClick(gui()->candumpWidget->startDumpButton(), Qt::LeftButton);
    } else {
        gui()->startLoggerAction->trigger();
    }
    const auto path = [&] { return candump ? logger()->candumpFilePath() : logger()->logFilePath(); };
    if (!QTest::qWaitFor([&] { return !path().isEmpty() && QFileInfo(path()).size() > 300; }, WaitBound::ms(30000)))
        return QString();
    return path();
}

void TestReadable::stop(bool candump)
{
    if (candump)
        QTest::mouseClick(gui()->candumpWidget->stopDumpButton(), Qt::LeftButton);
    else
        gui()->startLoggerAction->trigger();
}

void TestReadable::loadAFileWhileConnected()
{
    // A file of this gearbox that the GCU will not hold (another description).
    const QString file = suite.home(QStringLiteral("tuned.gcu"));
    suite.app()->generalConf()->setDescription(QStringLiteral("Tuned at the track"));
    suite.app()->saveConfigToFile(file);
    QVERIFY(QFile::exists(file));
    suite.app()->generalConf()->setDescription(QString());
    QVERIFY(connectFromDeviceMenu(gui()));
    // A GCU that holds no configuration is tuned live once it is sent one.
    gui()->sendAction->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(AppManager::st.liveTuningEnabled, 60000);
    suite.app()->loadConfigFromFilePath(file);
    QVERIFY(!AppManager::st.liveTuningEnabled);
}

void TestReadable::messagesLeadWithTheirVerdict_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("verdict");
    QTest::newRow("log saved") << "log" << "Log saved: ";
    QTest::newRow("CAN dump saved") << "candump" << "CAN dump saved: ";
    QTest::newRow("log cut by a full disk") << "cut" << "Log not saved whole: ";
    QTest::newRow("upload failed") << "upload" << "Upload failed: ";
    QTest::newRow("live tuning switched off") << "file" << "Live tuning switched off: ";
    QTest::newRow("live tuning stays off") << "reconnect" << "Live tuning stays off: ";
}

// At the foot of the window, where little room is left beside the live
// values, the message starts with what happened; a path in it loses folders
// from its middle before its file's name is cut; each line fits; and the
// whole message is the tooltip.
void TestReadable::messagesLeadWithTheirVerdict()
{
    QFETCH(QString, what);
    QFETCH(QString, verdict);
    QVERIFY(suite.start(QStringLiteral("DCT GS7")));
    gui()->showMainArea();
    watchMessages();

    QString path;
    if (what == QLatin1String("log") || what == QLatin1String("candump")) {
        QVERIFY(connectFromDeviceMenu(gui()));
        const bool candump = what == QLatin1String("candump");
        path = record(candump);
        QVERIFY(!path.isEmpty());
        stop(candump);
    } else if (what == QLatin1String("cut")) {
        QVERIFY(connectFromDeviceMenu(gui()));
        path = record(false);
        QVERIFY(!path.isEmpty());
        fullDisk.reset(new FileSizeLimit(QFileInfo(path).size() + 20));
        QVERIFY(fullDisk->set());
        QTRY_VERIFY_WITH_TIMEOUT(user->sawTitle(QStringLiteral("Log file error")), 30000);
        stop(false);
    } else if (what == QLatin1String("upload")) {
        // A CAN device without its bus: refused before anything is sent.
        QVERIFY(connectFromDeviceMenu(gui()));
        const GearboxDescriptor *gearbox = suite.app()->selectedGearbox();
        suite.app()->setSelectedGeneration(gearbox->generalConfData.generations.firstKey());
        PresetCategoryConf *shifter = suite.app()->presetDataObject()->categories.value(PRESET_SHIFTER);
        QVERIFY(shifter);
        shifter->setPreset(shifter->getOptionMap().key(QStringLiteral("BMW E92 M3 shifter (beta)"), 0));
        QVERIFY(shifter->chosenDevice());
        gui()->sendAction->trigger();
    } else {
        loadAFileWhileConnected();
        if (what == QLatin1String("reconnect")) {
            QVERIFY(disconnectFromDeviceMenu(gui()));
            QVERIFY(connectFromDeviceMenu(gui()));
        }
    }
    QTRY_VERIFY_WITH_TIMEOUT(!seenStarting(verdict).message.isEmpty(), 30000);
    const Seen message = seenStarting(verdict);
    const QString all = message.lines.join(QLatin1Char('|'));

    // The verdict first, whole on the first line.
    QVERIFY2(message.lines.first().startsWith(verdict.trimmed()), qPrintable(all));
    QCOMPARE(message.tip, message.message);
    const QFontMetrics metrics(bar()->findChild<QLabel *>(QStringLiteral("statusMessage"))->font());
    for (const QString &line : message.lines)
        QVERIFY2(metrics.horizontalAdvance(line) <= message.room,
                 qPrintable(QStringLiteral("%1 px for \"%2\"").arg(message.room).arg(line)));
    QVERIFY(message.lines.size() <= qMax(1, message.lineRoom));
    if (!path.isEmpty()) {
        QVERIFY2(message.message.contains(QDir::toNativeSeparators(path)), qPrintable(message.message));
        // The file's name is read whole (on two lines where one cannot
        // hold it), whatever went from its folders.
        QVERIFY2(message.lines.join(QString()).contains(QFileInfo(path).fileName()), qPrintable(all));
    }
    // All of it shows, or it was said whole in a box already.
    // What shows is the message but where an ellipsis stands: folders from
    // the middle of a path, or the end of a message said whole in its box.
    const auto letters = [](QString text) { return text.remove(QRegularExpression(QStringLiteral("\\s"))); };
    QStringList pieces = letters(message.lines.join(QString())).split(QChar(0x2026));
    for (QString &piece : pieces)
        piece = QRegularExpression::escape(piece);
    const QRegularExpression shownOfTheMessage(QStringLiteral("^%1$").arg(pieces.join(QStringLiteral(".*"))));
    QVERIFY2(shownOfTheMessage.match(letters(message.message)).hasMatch(), qPrintable(all));
    if (message.lines.last().endsWith(QChar(0x2026))) {
        QVERIFY2(what == QLatin1String("cut"), qPrintable(all));
        QVERIFY(user->sawTitle(QStringLiteral("Log file error")));
    }

    // As the user reads it: the tooltip over the message, while it shows.
    if (bar()->currentMessage() == message.message) {
        QLabel *label = bar()->findChild<QLabel *>(QStringLiteral("statusMessage"));
        QHelpEvent help(QEvent::ToolTip, label->rect().center(), label->mapToGlobal(label->rect().center()));
        QApplication::sendEvent(label, &help);
        QTRY_COMPARE(QToolTip::text(), message.message);
        shot(QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')));
        QToolTip::hideText();
    }
}

// The red live-tuning note takes the room it finds beside the status texts:
// the gearbox's name stays whole (DQ250 is told from DQ500), the note gives
// way and says the rest in its tooltip.
void TestReadable::gearboxStaysWholeBesideTheLiveTuningNote()
{
    QVERIFY(suite.start(QStringLiteral("VW DQ250")));
    gui()->showMainArea();
    watchMessages();
    auto *gearbox = qobject_cast<ElidingLabel *>(bar()->statusLabels.value(DWS_Gearbox));
    QVERIFY(gearbox);
    QCOMPARE(gearbox->text(), QStringLiteral("Gearbox: VW DQ250"));
    loadAFileWhileConnected();
    QTRY_VERIFY(bar()->liveTuningNote->isVisible());
    QTest::qWait(100); // laid out and drawn for the picture
    shot(QStringLiteral("gearbox-beside-live-tuning-note"));
    QCOMPARE(gearbox->shownText(), QStringLiteral("Gearbox: VW DQ250"));
    QVERIFY(gearbox->isVisible());
    auto *note = qobject_cast<ElidingLabel *>(bar()->liveTuningNote);
    QVERIFY(note);
    QCOMPARE(note->text(), QStringLiteral("Live tuning OFF - send or download"));
    QVERIFY2(note->shownText().startsWith(QStringLiteral("Live tuning OFF")), qPrintable(note->shownText()));
    // The tooltip as the user reads it (a paragraph, so that it wraps).
    QTextDocument tip;
    tip.setHtml(note->toolTip());
    QVERIFY2(tip.toPlainText().contains(QStringLiteral("Device > Send configuration to DAZ")),
             qPrintable(note->toolTip()));
    // Neither stands over the other.
    const QRect gearboxArea(gearbox->mapTo(bar(), QPoint(0, 0)), gearbox->size());
    const QRect noteArea(note->mapTo(bar(), QPoint(0, 0)), note->size());
    QVERIFY(!gearboxArea.intersects(noteArea));
}

// Every message the bar shows about live tuning, for every reason it gives,
// and its short notes: each shows whole words only, an ellipsis after the
// last where it does not all fit, each line within its label's width as
// painted, and the whole text in its tooltip.
void TestReadable::everyMessageShowsWholeWords()
{
    QVERIFY(suite.start(QStringLiteral("DCT GS7")));
    gui()->showMainArea();
    watchMessages();
    loadAFileWhileConnected();
    QTRY_VERIFY(bar()->liveTuningNote->isVisible());

    const QString gcu = QStringLiteral("GCU SIM0001");
    const QString maps = QStringLiteral("maps \"Shift time upshift sport\", \"Clutch fill pressure B\", \"Launch "
                                        "control target RPM\" and 4 more");
    const QStringList reasons{
        QStringLiteral("%1 did not answer when asked for its configuration").arg(gcu),
        QStringLiteral("%1 could not read its configuration").arg(gcu),
        QStringLiteral("%1 holds no configuration").arg(gcu),
        QStringLiteral("%1 holds a configuration the suite cannot read").arg(gcu),
        QStringLiteral("the configuration shown cannot be encoded"),
        QStringLiteral("%1 holds a configuration for a gearbox the suite does not know").arg(gcu),
        QStringLiteral("%1 holds a configuration for VW DQ500").arg(gcu),
        QStringLiteral("%1 holds a DCT GS7 configuration with other values").arg(gcu),
        QStringLiteral("%1 did not say what it runs in %2").arg(gcu, maps),
        QStringLiteral("%1 runs other values in %2").arg(gcu, maps),
        QStringLiteral("%1 was not read to the end").arg(gcu),
        QStringLiteral("%1 is being read to learn what it holds and runs").arg(gcu),
        QStringLiteral("%1 may run 2 live-edited input parameters it has not stored (In A, In B)").arg(gcu),
        QStringLiteral("the configuration shown was changed during the download, so the GCU does not hold it"),
    };
    QStringList messages;
    // Every way back the suite can name, in both forms of message.
    for (const QString &reason : reasons)
        for (const auto wayBack : {GcuContent::WayBack::SendOrDownload, GcuContent::WayBack::SendOrLiveRead,
                                   GcuContent::WayBack::Send})
            messages << QStringLiteral("Live tuning stays off: %1. %2")
                            .arg(reason, GcuContent::wordsFor(wayBack).resume)
                     << QStringLiteral("Live tuning switched off: %1. %2")
                            .arg(reason, GcuContent::wordsFor(wayBack).resume);
    messages << QStringLiteral("Live tuning on: %1 runs 12 live-edited cells it has not stored (%2): a Send stores "
                               "them.")
                    .arg(gcu, maps);

    // A desktop whose own font is larger than the bar's, as on many laptops:
    // the bar's texts keep theirs.
    const QFont desktopFont = QApplication::font();
    const auto restoreFont = qScopeGuard([desktopFont] { QApplication::setFont(desktopFont); });
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 13));
    auto *label = bar()->findChild<QLabel *>(QStringLiteral("statusMessage"));
    const QFontMetrics metrics(label->font());
    const auto words = [](const QString &text) { return text.simplified(); };
    const QChar ellipsis(0x2026);
    // What shows is the text's start, up to the end of a word, and an
    // ellipsis only where that is not all of it.
    const auto isWordStart = [&](const QString &shown, const QString &whole) {
        QString start = words(shown);
        const bool cut = start.endsWith(ellipsis);
        if (cut)
            start.chop(1);
        const QString all = words(whole);
        if (!all.startsWith(start) || start.contains(ellipsis))
            return false;
        if (!cut)
            return start == all;
        const QChar next = all.at(start.size());
        return next.isSpace() || QStringLiteral("-,;:(").contains(next);
    };
    int shots = 0;
    for (const QString &message : messages) {
        bar()->showMessage(message);
        QTRY_VERIFY_WITH_TIMEOUT(std::any_of(seen.cbegin(), seen.cend(), [&](const Seen &s) { return s.message == message; }),
                                 30000);
        const Seen shown = *std::find_if(seen.cbegin(), seen.cend(), [&](const Seen &s) { return s.message == message; });
        const QString all = shown.lines.join(QLatin1Char('|'));
        QCOMPARE(shown.tip, message);
        QVERIFY2(isWordStart(shown.lines.join(QLatin1Char(' ')), message), qPrintable(all));
        int widest = 0;
        for (const QString &line : shown.lines) {
            widest = qMax(widest, metrics.horizontalAdvance(line));
            QVERIFY2(metrics.horizontalAdvance(line) <= shown.room,
                     qPrintable(QStringLiteral("%1 px for \"%2\"").arg(shown.room).arg(line)));
        }
        // As painted: no letter reaches past the widest line as measured
        // (a letter cut at the label's edge would).
        const QImage painted = label->grab().toImage();
        const QRgb ground = painted.pixel(painted.width() - 1, painted.height() / 2);
        int inkRight = -1;
        for (int x = painted.width() - 1; x >= 0 && inkRight < 0; --x)
            for (int y = 0; y < painted.height(); ++y) {
                const QRgb p = painted.pixel(x, y);
                if (qAbs(qGray(p) - qGray(ground)) > 60) {
                    inkRight = x;
                    break;
                }
            }
        const int left = label->contentsRect().left() + label->margin();
        QVERIFY2(inkRight <= left + widest + 2,
                 qPrintable(QStringLiteral("ink to x %1, the widest line ends at %2: %3").arg(inkRight).arg(left + widest).arg(all)));
        if (shots++ < 2)
            shot(QStringLiteral("whole-words-%1").arg(shots));
    }

    // The short notes and status texts beside them, however narrow.
    auto *note = qobject_cast<ElidingLabel *>(bar()->liveTuningNote);
    QVERIFY(note);
    for (const QString &text : {StateTracker::OffSendOrDownloadText, StateTracker::OffSendOrLiveReadText}) {
        note->setText(text);
        for (const ElidingLabel *box : bar()->findChildren<ElidingLabel *>()) {
            if (!box->isVisible())
                continue;
            const QString whole = box->text().simplified();
            QVERIFY2(isWordStart(box->shownText(), whole), qPrintable(box->shownText()));
            QVERIFY2(box->fontMetrics().horizontalAdvance(box->shownText()) <= box->contentsRect().width(),
                     qPrintable(box->shownText()));
            if (box->isElided()) {
                QTextDocument tip;
                tip.setHtml(box->fullTextTip());
                QVERIFY2(tip.toPlainText().simplified().contains(whole), qPrintable(box->fullTextTip()));
            }
        }
    }
    shot(QStringLiteral("whole-words-notes"));
}

QTEST_MAIN(TestReadable)
#include "tst_readable.moc"
