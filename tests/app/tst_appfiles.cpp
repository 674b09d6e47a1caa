// Configuration files, backups and the data folder of the application core:
// save -> open -> save, damaged and hostile files, and the helpers under them.
#include "AppFixture.h"

#include "base/LogCategories.h"
#include "comm/CommService.h"
#include "gui/ui/ComboIoWidget.h"
#include "io/HF.h"
#include "io/IoContainer.h"

#include "commands.pb.h"

#include "comm/VersionDictionary.h"

#include "FileSizeLimit.h"
#include "ModalHelper.h"
#include "FreezeWatch.h"
#include "PipeFile.h"

#include "app/ConfigFile.h"
#include "comm/Frame.h"

#include <QAction>
#include <QProcess>
#include <QStandardItemModel>
#include <QRegularExpression>
#include <QScopeGuard>

#include <unistd.h>

#include "CanBusInputConfiguration.pb.h"
#include "CanbusOutputConfiguration.pb.h"
#include "Config.pb.h"
#include "MapConfig.pb.h"

#include <google/protobuf/message.h>

#include <memory>

namespace {

// How long the program started on its own may take to load a file: long
// enough for the slowest build on the busiest machine; it only catches a hang.
constexpr int ProgramLoadWaitMs = 180000;

// Every line the program logs while it lives, with its category.
class CategoryLog
{
public:
    // Both parts are owned copies, because the context and text handed to a message handler are
    // only good during that call, while the lines are looked up after the load has returned.
    struct Line {
        QString category;
        QString text;
    };

    // The pointer is set before the handler goes in, so the first message already finds its log.
    // There is one slot for the current log: a second instance created while this one lives would
    // take the lines over.
    CategoryLog() { s_current = this; m_previous = qInstallMessageHandler(&CategoryLog::handler); }
    // The previous handler comes back first and the pointer is cleared after it, so a message that
    // arrives in between is still recorded or goes to the old handler.
    ~CategoryLog() { qInstallMessageHandler(m_previous); s_current = nullptr; }

    // The category of the first line holding `fragment`; empty when none does.
    QString categoryOf(const QString &fragment) const
    {
        // Lines are searched in the order they were logged, so with several matches the earliest
        // one gives the category.
        for (const Line &l : lines)
            if (l.text.contains(fragment))
                return l.category;
        return QString();
    }
    // Everything recorded, as "category: text" lines. It serves as the failure message when an
    // expected fragment was not logged.
    QString all() const
    {
        QStringList out;
        for (const Line &l : lines)
            out << l.category + QStringLiteral(": ") + l.text;
        return out.join(QLatin1Char('\n'));
    }

    QList<Line> lines;

private:
    // Static because qInstallMessageHandler takes a plain function pointer; the object is reached
    // through s_current. The message type is dropped, and the line is not passed on to the
    // previous handler, so it does not show in the test's output.
    static void handler(QtMsgType, const QMessageLogContext &context, const QString &text)
    {
        if (s_current)
            s_current->lines.append({QString::fromLatin1(context.category), text});
    }
    QtMessageHandler m_previous = nullptr;
    static inline CategoryLog *s_current = nullptr;
};

// The source with comments and the insides of string and character literals
// blanked, line breaks kept: what is left is code, at its line.
QString codeOnly(const QString &source)
{
    // One state per character position. Code is copied through, and the other four states blank
    // what they cover until their own end mark brings the state back to Code.
    enum { Code, LineComment, BlockComment, String, Char } state = Code;
    // The result keeps the length of the source, so an offset in it is the same offset in the
    // source. The line numbers worked out in everyLineHasItsSubsystemsCategory depend on that.
    QString out = source;
    for (int i = 0; i < source.size(); ++i) {
        const QChar c = source.at(i);
        // At the last character the look-ahead is a null QChar, which equals none of the marks
        // compared below, so no read goes past the end.
        const QChar next = i + 1 < source.size() ? source.at(i + 1) : QChar();
        switch (state) {
        // The mark that opens a comment or literal is seen here and stays in the result; blanking
        // begins with the character after it. "a // b" becomes "a /" and three blanks: the first
        // slash is kept, the second is already inside the comment.
        case Code:
            if (c == QLatin1Char('/') && next == QLatin1Char('/'))
                state = LineComment;
            else if (c == QLatin1Char('/') && next == QLatin1Char('*'))
                state = BlockComment;
            else if (c == QLatin1Char('"'))
                state = String;
            else if (c == QLatin1Char('\''))
                state = Char;
            // Skips the blanking at the foot of the loop, which is meant for characters inside
            // comments and literals.
            continue;
        case LineComment:
            // The line break ends the comment and is itself kept.
            if (c == QLatin1Char('\n')) {
                state = Code;
                continue;
            }
            break;
        case BlockComment:
            // Both characters of the end mark are blanked and the slash is stepped over. Read as
            // code, that slash could open a new comment together with the character behind it.
            if (c == QLatin1Char('*') && next == QLatin1Char('/')) {
                out[i] = out[i + 1] = QLatin1Char(' ');
                ++i;
                state = Code;
                continue;
            }
            break;
        case String:
        case Char:
            // A backslash takes the next character with it, so an escaped quote does not end the
            // literal. A line break behind the backslash is left for the next round, which keeps
            // it and so keeps the line count.
            if (c == QLatin1Char('\\')) {
                out[i] = QLatin1Char(' ');
                if (next != QLatin1Char('\n'))
                    out[++i] = QLatin1Char(' ');
                continue;
            }
            // String and Char share this branch and differ only in the closing mark. The mark
            // stays, so "ab" in quotes becomes two quotes with two blanks between them.
            if (c == QLatin1Char(state == String ? '"' : '\'')) {
                state = Code;
                continue;
            }
            break;
        }
        // Line breaks inside block comments and continued literals survive, otherwise every line
        // number behind them would be too small.
        if (c != QLatin1Char('\n'))
            out[i] = QLatin1Char(' ');
    }
    return out;
}

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot ending in _data fills the
// table for the slot of the same name, which then runs once per row. All tests share one home
// folder, one data folder and the static AppManager state, so a test has to put back what it
// changes there.
class TstAppFiles : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the first test; init and cleanup below run around each test function and
    // each of its data rows, cleanup also after a failed check.
    void initTestCase();
    void init();
    void cleanup();

    void safePathComponent_data();
    void safePathComponent();
    void dataFolderWithoutDocuments();
    void backupsNeverOverwrite();
    void foldersThatAreLinksAreNotFollowed_data();
    void foldersThatAreLinksAreNotFollowed();

    void canbusFrames();
    void canbusSpeed_data();
    void canbusSpeed();
    void guiParamsString();

    void saveOpenSaveIsIdentical_data();
    void saveOpenSaveIsIdentical();
    void startupArgument_data();
    void startupArgument();
    void badFileKeepsModel_data();
    void badFileKeepsModel();
    void zeroFilledFileFromTheMenu();
    void hostileSerialStaysInDataFolder();
    void failedSaveIsReported();
    void saveErrorsInWords_data();
    void saveErrorsInWords();
    void undescribedMapsAreNeitherOpenedNorSaved_data();
    void undescribedMapsAreNeitherOpenedNorSaved();
    void fullDiskKeepsOldFile();
    void writerKeepsReadersBound_data();
    void writerKeepsReadersBound();
    void startupPipeIsRefused();
    void programLoadsCommandLineFile_data();
    void programLoadsCommandLineFile();
    void debugLinesOnlyWhenAsked();
    void oddFileLinesNameTheirSubsystem_data();
    void oddFileLinesNameTheirSubsystem();
    void everyLineHasItsSubsystemsCategory();

private:
    // Declared as a member so that the folder lasts as long as the test object. QTemporaryDir
    // deletes it with its contents on destruction.
    QTemporaryDir home;
    QString root;
    // Answers the dialogs in all tests but zeroFilledFileFromTheMenu, which deletes it for its own
    // run and creates a new one at the end. init() dereferences it, so it must not stay null
    // between tests.
    ModalWatcher *watcher = nullptr;
    FreezeWatchEachTest freezeWatch;
};

void TstAppFiles::initTestCase()
{
    QVERIFY(prepareEnvironment(home));
    root = DataFolder::root();
    // Checks that the data folder lies inside the temporary home before anything is written. If it
    // did not, the tests would work on the real user's files; a failure here makes Qt Test skip
    // all the tests.
    QVERIFY(root.startsWith(home.path() + QStringLiteral("/Documents/")));
    watcher = new ModalWatcher;
}

// The data folder and the files opened are outside input: a test that
// blocks on what stands there fails in words within the tests' bound.
void TstAppFiles::cleanup()
{
    // Counterpart of the start in init(), so the time is measured for one test or data row and not
    // for the whole run.
    freezeWatch.stop();
}

void TstAppFiles::init()
{
    freezeWatch.start();
    // Many tests compare the exact number of dialogs, or expect none, so dialogs of the test
    // before must not be counted.
    watcher->seen.clear();
    // This state is static and outlives a Session. hostileSerialStaysInDataFolder, for one, leaves
    // a serial number in it that would otherwise decide the backup folder in later tests.
    AppManager::st.gcuConnected = false;
    AppManager::st.liveTuningEnabled = false;
    AppManager::st.connectedGcuSerial.clear();
}

// ------------------------------------------------------------ data folder

void TstAppFiles::safePathComponent_data()
{
    // Expected form: a character that may not stand in a folder name becomes "%" and the four
    // upper-case hex digits of its UTF-16 code, so "/" (U+002F) turns into "%002F". Letters,
    // digits and the underscore stay.
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << "SIM0001" << "SIM0001";
    QTest::newRow("plain with an underscore") << "SIM_0001" << "SIM_0001";
    // An empty serial number gives an empty component, not a placeholder. The level then drops out
    // of the path, as the last check of backupsNeverOverwrite shows.
    QTest::newRow("empty") << "" << "";
    // Dots are escaped when they make up the whole name, as "." and ".." mean folders of their
    // own. In the "climb" row below they stay, because with the slashes escaped the text is one
    // ordinary name.
    QTest::newRow("dot") << "." << "%002E";
    QTest::newRow("dotdot") << ".." << "%002E%002E";
    QTest::newRow("climb") << "../../x" << "..%002F..%002Fx";
    QTest::newRow("separators") << "a/b\\c:d" << "a%002Fb%005Cc%003Ad";
    QTest::newRow("blank and markup") << "<b>1 2</b>" << "%003Cb%003E1%00202%003C%002Fb%003E";
    QTest::newRow("blank") << "SIM 0001" << "SIM%00200001";
    // The percent sign is escaped too. Without that, this serial number and "SIM 0001" in the row
    // above would share one folder.
    QTest::newRow("escape-like") << "SIM%00200001" << "SIM%002500200001";
    QTest::newRow("right-to-left override") << QStringLiteral("SIM\u202E0001") << "SIM%202E0001";
    QTest::newRow("non-ascii") << QString::fromUtf8("Gcü\xe2\x82\xac") << "Gc%00FC%20AC";
    // A long name is cut and told apart by a suffix: 31 characters of the serial number, "~" and
    // 32 hex digits, 64 characters in all where the input had 200.
    QTest::newRow("long") << QString(200, QLatin1Char('7'))
                          << QString(31, QLatin1Char('7')) + QStringLiteral("~35CDE912BE2D65C8EBF08A57CDB5D248");
    // The cut falls between whole escapes. Twenty blanks would need 100 characters; six escapes
    // take 30 of the 31 available, and a seventh would be split in the middle, so the name ends up
    // with 63 characters.
    QTest::newRow("long, cut between escapes")
        << QString(20, QLatin1Char(' ')) << QStringLiteral("%0020%0020%0020%0020%0020%0020~FBEFD8754068BB518370B791081966B0");
}

void TstAppFiles::safePathComponent()
{
    QFETCH(QString, serial);
    QFETCH(QString, expected);
    QCOMPARE(DataFolder::safePathComponent(serial), expected);
}

void TstAppFiles::dataFolderWithoutDocuments()
{
    // A home without a "Documents" folder: the data folder is then expected straight below the
    // home.
    QTemporaryDir bare;
    const QByteArray saved = qgetenv("HOME");
    qputenv("HOME", bare.path().toUtf8());
    const QString folder = DataFolder::subFolder(QStringLiteral("../12"), QStringLiteral("Backups"));
    // HOME is put back before the first check. A failing check leaves the function at once, and
    // the tests after it would then run with a home that has been deleted.
    qputenv("HOME", saved);
    QCOMPARE(folder, bare.path() + QStringLiteral("/ROD UDAVIZ data/..%002F12/Backups"));
    // subFolder() creates the folder as well as naming it.
    QVERIFY(QFileInfo(folder).isDir());
}

// The rows put the link at different depths: straight in the data folder when the serial number is
// empty, at the last level for the next three, and at the GCU's own folder in the last one, where
// the link is a parent of the folder asked for.
void TstAppFiles::foldersThatAreLinksAreNotFollowed_data()
{
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("name");
    // Where the link stands, in the data folder.
    QTest::addColumn<QString>("link");
    QTest::newRow("logs of a GCU without a serial number") << "" << "Logs" << "Logs";
    QTest::newRow("a GCU's logs") << "LINK0001" << "Logs" << "LINK0001/Logs";
    QTest::newRow("a GCU's CAN dumps") << "LINK0002" << "Candumps" << "LINK0002/Candumps";
    QTest::newRow("a GCU's backups") << "LINK0003" << "Backups" << "LINK0003/Backups";
    QTest::newRow("the GCU's folder itself") << "LINK0004" << "Logs" << "LINK0004";
}

// Whoever can write the data folder may put a link where the suite keeps
// what it writes: it is said, and nothing is made or written through it.
void TstAppFiles::foldersThatAreLinksAreNotFollowed()
{
    QFETCH(QString, serial);
    QFETCH(QString, name);
    QFETCH(QString, link);
    QTemporaryDir elsewhere;
    QVERIFY(elsewhere.isValid());
    const QString at = root + QLatin1Char('/') + link;
    // Makes the folder that will hold the link, not the link's own place: for "LINK0001/Logs" that
    // is "LINK0001". With a folder already standing at the link's place the link could not be
    // created.
    QVERIFY(QDir().mkpath(QFileInfo(at).absolutePath()));
    QVERIFY(QFile::link(elsewhere.path(), at));
    // Removes the link itself and leaves its target alone. It runs on a failed check too; a link
    // left behind in the shared data folder would be met by later tests.
    const auto cleanUp = qScopeGuard([&at] { QFile::remove(at); });
    QString error;
    const QString folder = DataFolder::subFolder(serial, name, &error);
    QVERIFY2(folder.isEmpty(), qPrintable(folder));
    // The message has to name the full path of the link, so that the user can find the level at
    // which it stands, which in the last row is not the folder asked for.
    QVERIFY2(error.contains(QStringLiteral("%1 is a symbolic link").arg(at)), qPrintable(error));
    // Hidden and system entries are listed as well, so anything created through the link would
    // show up.
    QCOMPARE(QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList());
    // Nor is a backup named there.
    if (name == QLatin1String("Backups"))
        QCOMPARE(DataFolder::backupPath(serial, QDateTime::currentDateTime()), QString());
}

void TstAppFiles::backupsNeverOverwrite()
{
    // A fixed time makes the names predictable and equal, which forces the three calls below to
    // differ by their suffix.
    const QDateTime when(QDate(2024, 1, 31), QTime(23, 59, 59));
    const QString first = DataFolder::backupPath(QStringLiteral("1234"), when);
    QCOMPARE(first, root + QStringLiteral("/1234/Backups/1234-backup-2024.01.31-235959.gcu"));
    // backupPath() looks at what exists on disk, so the file has to be written before the next
    // call. Only then is the plain name taken and "-1" handed out, and after the second file "-2".
    QVERIFY(writeAll(first, "one"));
    const QString second = DataFolder::backupPath(QStringLiteral("1234"), when);
    QCOMPARE(second, root + QStringLiteral("/1234/Backups/1234-backup-2024.01.31-235959-1.gcu"));
    QVERIFY(writeAll(second, "two"));
    QCOMPARE(QFileInfo(DataFolder::backupPath(QStringLiteral("1234"), when)).fileName(),
             QStringLiteral("1234-backup-2024.01.31-235959-2.gcu"));
    QCOMPARE(readAll(first), QByteArray("one"));

    // Without a serial number the backups sit straight in "Backups".
    QCOMPARE(DataFolder::backupPath(QString(), when),
             root + QStringLiteral("/Backups/-backup-2024.01.31-235959.gcu"));
}

// --------------------------------------------------------------- encoding

void TstAppFiles::canbusFrames()
{
    // The configuration owns the messages; add_outputs() and add_inputs() hand out pointers that
    // stay valid while more are added. The two vectors below hold these pointers, so the
    // configuration must outlive them.
    ConfigData config;
    // Sets just the id and its type, packed into the output's config bytes. Frame length and
    // period are therefore not given by the outputs and come from the encoder.
    auto canOutput = [&](uint32_t id, CanbusOutputConfiguration::IdType type) {
        Output *o = config.add_outputs();
        CanbusOutputConfiguration c;
        c.set_messageid(id);
        c.set_messageidtype(type);
        o->set_config(c.SerializeAsString());
        return o;
    };
    auto canInput = [&](uint32_t id, CanbusInputConfiguration::IdType type) {
        Input *i = config.add_inputs();
        CanbusInputConfiguration c;
        c.set_messageid(id);
        c.set_messageidtype(type);
        i->set_config(c.SerializeAsString());
        return i;
    };
    // Four outputs for three frames: 0x3FD occurs twice and stands before the smaller 0x100, so
    // both the merging of equal ids and the sorting are seen.
    const QVector<Output *> outputs{canOutput(0x3FD, CanbusOutputConfiguration::Standard),
                                    canOutput(0x100, CanbusOutputConfiguration::Standard),
                                    canOutput(0x3FD, CanbusOutputConfiguration::Standard),
                                    canOutput(0x18FF0001, CanbusOutputConfiguration::Extended)};
    // 0x10 would fit a standard id but is marked Extended: the type decides the list a frame goes
    // into, not the size of the number.
    const QVector<Input *> inputs{canInput(0x300, CanbusInputConfiguration::Standard),
                                  canInput(0x200, CanbusInputConfiguration::Standard),
                                  canInput(0x300, CanbusInputConfiguration::Standard),
                                  canInput(0x80000001u, CanbusInputConfiguration::Extended),
                                  canInput(0x10, CanbusInputConfiguration::Extended)};
    Canbus bus;
    AppManager::encodeCanbusFrames(&bus, 250000, inputs, outputs);

    QCOMPARE(bus.baudrate(), 250000);
    // The count field and the real length of the list are separate values in the message and have
    // to agree. Two outputs on 0x3FD and one on 0x100 make 2 standard frames.
    QCOMPARE(bus.standardoutputframecount(), 2);
    QCOMPARE(bus.standardoutputframes_size(), 2);
    const auto &o0 = bus.standardoutputframes(0);
    const auto &o1 = bus.standardoutputframes(1);
    QCOMPARE(int(o0.messageid()), 0x100);
    QCOMPARE(o0.outputcount(), 1);
    QCOMPARE(o0.framelength(), 8);
    QCOMPARE(o0.period(), 50);
    QCOMPARE(int(o1.messageid()), 0x3FD);
    // Both outputs with id 0x3FD ended up in this one frame. Its length and period also differ
    // from those of 0x100: 5 and 100 against 8 and 50.
    QCOMPARE(o1.outputcount(), 2);
    QCOMPARE(o1.framelength(), 5);
    QCOMPARE(o1.period(), 100);
    QVERIFY(!o1.updateifdirty());
    QCOMPARE(bus.extendedoutputframecount(), 1);
    QCOMPARE(bus.extendedoutputframes(0).messageid(), 0x18FF0001u);

    QCOMPARE(bus.standardinputframecount(), 2);
    QCOMPARE(bus.standardinputframes(0).messageid(), 0x200u);
    QCOMPARE(bus.standardinputframes(1).messageid(), 0x300u);
    QCOMPARE(bus.standardinputframes(1).inputcount(), 2);
    // Ordered as signed keys: 0x80000001 is negative and comes first.
    QCOMPARE(bus.extendedinputframecount(), 2);
    // As a 32-bit signed number 0x80000001 is -2147483647, which sorts before 16 (0x10).
    QCOMPARE(bus.extendedinputframes(0).messageid(), 0x80000001u);
    QCOMPARE(bus.extendedinputframes(1).messageid(), 0x10u);

    // Without inputs and outputs none of the four frame lists may get an entry.
    Canbus empty;
    AppManager::encodeCanbusFrames(&empty, 500000, {}, {});
    QCOMPARE(empty.standardinputframecount() + empty.extendedinputframecount() + empty.standardoutputframecount()
                 + empty.extendedoutputframecount(),
             0);
}

void TstAppFiles::canbusSpeed_data()
{
    // Some rates stand for a range and others for just themselves, and whatever matches neither
    // becomes 500000. The rows sit on both sides of the limits, so a comparison changed from
    // "greater" to "greater or equal" shows.
    QTest::addColumn<int>("baudrate");
    QTest::addColumn<int>("speed");
    QTest::newRow("0") << 0 << 500000;
    // The lower limit is not part of the 125000 range: 100000 falls back to 500000, while 125000
    // and 149999 both give 125000.
    QTest::newRow("100000 boundary") << 100000 << 500000;
    QTest::newRow("125000") << 125000 << 125000;
    QTest::newRow("149999") << 149999 << 125000;
    QTest::newRow("250000") << 250000 << 250000;
    // 615000 is matched exactly. One less or one more, in the next two rows, falls back to 500000.
    QTest::newRow("615000") << 615000 << 615000;
    QTest::newRow("614999 unlisted") << 614999 << 500000;
    QTest::newRow("615001 unlisted") << 615001 << 500000;
    QTest::newRow("700001") << 700001 << 750000;
    QTest::newRow("750000") << 750000 << 750000;
    QTest::newRow("799999") << 799999 << 750000;
    // 800000 is an exact match that directly follows the 750000 range: 799999 still gives 750000,
    // and 800001 falls back to 500000.
    QTest::newRow("800000") << 800000 << 800000;
    QTest::newRow("800001 unlisted") << 800001 << 500000;
    QTest::newRow("1000000") << 1000000 << 1000000;
    QTest::newRow("1100000 boundary") << 1100000 << 500000;
}

void TstAppFiles::canbusSpeed()
{
    QFETCH(int, baudrate);
    QFETCH(int, speed);
    QCOMPARE(AppManager::canbusSpeedForBaudrate(baudrate), speed);
}

void TstAppFiles::guiParamsString()
{
    // The items are joined by "&". The first one has a place of its own, so when it is empty the
    // separator still stands in front of the second: "" and "a=b,1" give "&a=b,1".
    QCOMPARE(AppManager::buildGuiParamsString({}), QString());
    QCOMPARE(AppManager::buildGuiParamsString({QString(), QStringLiteral("a=b,1")}), QStringLiteral("&a=b,1"));
    QCOMPARE(AppManager::buildGuiParamsString({QStringLiteral("abc"), QStringLiteral("x=None,1")}),
             QStringLiteral("abc&x=None,1"));
}

// ------------------------------------------------------------------ files

void TstAppFiles::saveOpenSaveIsIdentical_data()
{
    QTest::addColumn<QString>("gearbox");
    // The catalogue is built just for its names and belongs to the caller. Row names and values
    // are copied into the table, so the descriptors can be deleted at the end of the function.
    QVector<GearboxDescriptor *> catalogue = buildGearboxCatalogue();
    for (const GearboxDescriptor *g : qAsConst(catalogue))
        QTest::newRow(qPrintable(g->name)) << g->name;
    qDeleteAll(catalogue);
}

void TstAppFiles::saveOpenSaveIsIdentical()
{
    QFETCH(QString, gearbox);
    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("first.gcu"));
    const QString second = dir.filePath(QStringLiteral("second.gcu"));
    // Stays -1 for a gearbox without generations; none is chosen then.
    int generation = -1;
    {
        // The inner scope destroys this session before the file is read back, so what the second
        // session shows comes from the file and not from a model still in memory.
        Session s;
        s.select(gearbox);
        generation = s.firstGeneration();
        if (generation >= 0)
            s.app->setSelectedGeneration(generation);
        // Contains a non-ASCII letter and angle brackets, which have to survive the way through
        // the edit field, the file and back.
        s.setDescription(QString::fromUtf8("Prüfstand <1>"));
        // Speeds outside the old ranges must come back as they were chosen.
        QVERIFY(pickOption(s.gui()->generalConfWidget->canbus1SpeedWidget->combo, 615000));
        QVERIFY(pickOption(s.gui()->generalConfWidget->canbus2SpeedWidget->combo, 800000));
        // A longer file at the same place must leave no bytes behind.
        QVERIFY(writeAll(first, QByteArray(1 << 20, 'z')));
        s.app->saveConfigToFile(first);
    }
    const QByteArray saved = readAll(first);
    // The four header bytes are indexed below, so the file must be longer than that.
    QVERIFY(saved.size() > 4);
    quint32 length = 0;
    // The header is the payload length, lowest byte first, without its own four bytes. A payload
    // of 300 bytes would start with 44, 1, 0, 0, as 44 + 1 * 256 = 300.
    for (int i = 0; i < 4; ++i)
        length |= quint32(uchar(saved[i])) << (8 * i);
    QCOMPARE(qint64(length), qint64(saved.size()) - 4);

    Session s;
    s.app->loadConfigFromFilePath(first);
    QVERIFY(s.app->selectedGearbox());
    QCOMPARE(s.app->selectedGearbox()->name, gearbox);
    // For a gearbox without generations the value is compared with itself, so this check says
    // something only where a generation was chosen.
    QCOMPARE(s.app->selectedGeneration(), generation >= 0 ? generation : s.app->selectedGeneration());
    QCOMPARE(s.description(), QString::fromUtf8("Prüfstand <1>"));
    QCOMPARE(s.status(DWS_Config), QStringLiteral("Config: %1").arg(VersionDictionary::getLastVersion()));
    QCOMPARE(s.gui()->generalConfWidget->canbus1SpeedWidget->combo->numericValue, 615000);
    QCOMPARE(s.gui()->generalConfWidget->canbus2SpeedWidget->combo->numericValue, 800000);
    s.app->saveConfigToFile(second);
    // Compared byte for byte: a field lost, added or encoded differently while loading shows here
    // even when no editor displays it.
    QCOMPARE(readAll(second), saved);
    QVERIFY(watcher->seen.isEmpty());
}

void TstAppFiles::startupArgument_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<bool>("loaded");
    QTest::newRow("none") << QString() << false;
    // A path that does not exist starts the program without a model. No dialog is expected either,
    // as the last check of the test shows.
    QTest::newRow("missing file") << home.filePath(QStringLiteral("nowhere/missing.gcu")) << false;
    // "good" is a mark, not a path: the test replaces it with a file it saves itself, since its
    // temporary folder does not exist yet when the rows are made.
    QTest::newRow("configuration") << QStringLiteral("good") << true;
}

void TstAppFiles::startupArgument()
{
    QFETCH(QString, argument);
    QFETCH(bool, loaded);
    QTemporaryDir dir;
    if (argument == QLatin1String("good")) {
        argument = dir.filePath(QStringLiteral("start.gcu"));
        Session s;
        s.select(QStringLiteral("VW DQ250"));
        s.setDescription(QStringLiteral("from the command line"));
        s.app->saveConfigToFile(argument);
    }
    Session s(argument);
    QCOMPARE(s.app->hasModel(), loaded);
    // isVisibleTo() asks whether the area would be seen if the window were shown, so the check
    // works without showing the window.
    QCOMPARE(s.gui()->mainArea->isVisibleTo(s.gui()), loaded);
    if (loaded) {
        QCOMPARE(s.app->selectedGearbox()->name, QStringLiteral("VW DQ250"));
        QCOMPARE(s.description(), QStringLiteral("from the command line"));
    }
    QVERIFY(watcher->seen.isEmpty());
}

void TstAppFiles::badFileKeepsModel_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("message");

    // A small valid message from which the damaged variants are made. The copies taken below
    // change one thing each.
    ConfigData good;
    Driver *d = good.add_drivers();
    d->set_type(2);
    good.set_devicedescription("replacement");
    const QByteArray goodPayload = QByteArray::fromStdString(good.SerializeAsString());
    // Puts a length header in front of a payload. The length is passed separately so that a row
    // can let the header disagree with the data.
    auto frame = [](const QByteArray &payload, quint32 length) {
        QByteArray out(4, 0);
        for (int i = 0; i < 4; ++i)
            out[i] = char((length >> (8 * i)) & 0xff);
        return out + payload;
    };
    const QString fileError = QStringLiteral("Configuration file error | Couldn't read configuration from file \"bad.gcu\"");

    // The length is right here, but the forty bytes are no valid message, so the failure comes
    // from the parser and not from the length check.
    QTest::newRow("damaged") << frame(QByteArray(40, '\xff'), 40) << fileError;
    // The header announces the whole payload, but after its four bytes just half of the payload
    // follows.
    QTest::newRow("truncated") << frame(goodPayload, quint32(goodPayload.size())).left(4 + goodPayload.size() / 2)
                               << fileError;
    QTest::newRow("length beyond the data") << frame(goodPayload, quint32(goodPayload.size()) + 1) << fileError;
    // The largest length the header can express. Taken as a signed number it would be -1 and slip
    // past a plain "greater than" comparison.
    QTest::newRow("huge length") << frame(goodPayload, 0xffffffffu) << fileError;
    // The size is given explicitly because the second byte is a zero, which would otherwise end
    // the string. A file of two bytes counts as damaged, while one of no bytes counts as holding
    // no configuration.
    QTest::newRow("shorter than a header") << QByteArray("\x05\x00", 2) << fileError;
    // Said as a file opened from disk, never as a download from the GCU.
    const QString noConfiguration = QStringLiteral("Configuration file error | Couldn't read configuration from file "
                                                   "\"bad.gcu\" opened from disk: it holds no configuration (the file "
                                                   "is empty or filled with zeros). Nothing was loaded.");
    QTest::newRow("empty configuration") << frame(QByteArray(), 0) << noConfiguration;
    // The first four zeros read as a header with length 0, followed by 4092 more bytes. It gets
    // the same message as the file that ends after such a header.
    QTest::newRow("zero-filled") << QByteArray(4096, '\0') << noConfiguration;
    QTest::newRow("empty file") << QByteArray() << noConfiguration;
    // Valid as a message, but without a driver there is nothing to choose the gearbox by, hence a
    // message of its own.
    ConfigData noDriver;
    noDriver.set_devicedescription("no driver");
    const QByteArray noDriverPayload = QByteArray::fromStdString(noDriver.SerializeAsString());
    QTest::newRow("no driver") << frame(noDriverPayload, quint32(noDriverPayload.size()))
                               << QStringLiteral("Driver not found | No driver object found in downloaded configuration");
    ConfigData unknown = good;
    unknown.mutable_drivers(0)->set_type(77);
    const QByteArray unknownPayload = QByteArray::fromStdString(unknown.SerializeAsString());
    // Just the beginning of the message is given; the test compares with startsWith().
    QTest::newRow("unknown driver type") << frame(unknownPayload, quint32(unknownPayload.size()))
                                         << QStringLiteral("Unknown gearbox | ");
    ConfigData badDriver = good;
    // Three bytes that each announce a further one, so no message can be read from them. The fault
    // lies one level down, inside the driver's own config bytes.
    badDriver.mutable_drivers(0)->set_config(std::string("\xff\xff\xff", 3));
    const QByteArray badDriverPayload = QByteArray::fromStdString(badDriver.SerializeAsString());
    QTest::newRow("damaged driver message") << frame(badDriverPayload, quint32(badDriverPayload.size())) << fileError;
}

void TstAppFiles::badFileKeepsModel()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bad.gcu"));
    QVERIFY(writeAll(path, content));

    Session s;
    s.select(QStringLiteral("ZF 8HP"));
    s.app->setSelectedGeneration(s.firstGeneration());
    s.setDescription(QStringLiteral("keep me"));
    // The address of the widget tells a rebuild apart from an untouched model: selecting a gearbox
    // anew would create another widget even if it showed the same values.
    GeneralConfWidget *generalBefore = s.gui()->generalConfWidget;
    const QByteArray before = s.image();
    // Taken just before the load, so a backup or any other file written by a refused load shows up
    // as a difference in the last check.
    const QStringList filesBefore = filesBelow(home.path());

    s.app->loadConfigFromFilePath(path);

    // Exactly one dialog: the refusal must be said, and said once.
    QCOMPARE(watcher->seen.size(), 1);
    QVERIFY2(watcher->seen.first().startsWith(message), qPrintable(watcher->seen.first()));
    // The model was not rebuilt, let alone changed.
    QCOMPARE(s.gui()->generalConfWidget, generalBefore);
    QCOMPARE(s.app->selectedGearbox()->name, QStringLiteral("ZF 8HP"));
    QCOMPARE(s.description(), QStringLiteral("keep me"));
    QCOMPARE(s.image(), before);
    QCOMPARE(filesBelow(home.path()), filesBefore);
}

// Chosen in the File menu, a file of zeros is said to be a file from the disk
// that holds no configuration, by its name; nothing changes.
void TstAppFiles::zeroFilledFileFromTheMenu()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("zeros.gcu"));
    QVERIFY(writeAll(path, QByteArray(4096, '\0')));

    Session s;
    s.select(QStringLiteral("ZF 8HP"));
    s.setDescription(QStringLiteral("keep me"));
    const QByteArray before = s.image();

    // The dialogs are the user's here: the file is chosen, the box read.
    delete watcher;
    watcher = nullptr;
    // Runs on every way out, including a failed check. init() uses the watcher without a null
    // test, so the next test needs a new one.
    auto rewatch = qScopeGuard([this] { watcher = new ModalWatcher; });
    // The script must be ready before the action is triggered, because the dialogs come up as a
    // result of it. Its three steps are the answers to a question, to the file chooser and to the
    // error box.
    ModalHelper::ModalScript user;
    user.press(QStringLiteral("Yes")).selectFile(path).press(QStringLiteral("OK"));
    s.gui()->loadAction->trigger();
    QVERIFY(ModalHelper::finish(user, 30000));
    QVERIFY2(user.failures.isEmpty(), qPrintable(user.failures.join(QStringLiteral(", "))));
    QCOMPARE(user.seen.size(), 3);
    // The third dialog, after the question and the file chooser; the size check above makes the
    // index valid.
    const ModalHelper::SeenModal said = user.seen.at(2);
    QCOMPARE(said.title, QStringLiteral("Configuration file error"));
    QCOMPARE(said.text, QStringLiteral("Couldn't read configuration from file \"zeros.gcu\" opened from disk: it holds "
                                       "no configuration (the file is empty or filled with zeros). Nothing was "
                                       "loaded."));
    QCOMPARE(s.app->selectedGearbox()->name, QStringLiteral("ZF 8HP"));
    QCOMPARE(s.description(), QStringLiteral("keep me"));
    QCOMPARE(s.image(), before);
}

void TstAppFiles::hostileSerialStaysInDataFolder()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("hostile.gcu"));
    {
        // A real file of this gearbox is the starting point, so that the changed file below still
        // loads and the serial number is the only thing odd about it.
        Session s;
        s.select(QStringLiteral("VW DQ500"));
        s.app->saveConfigToFile(path);
    }
    // Give the file a serial number that climbs out of any folder.
    ConfigData config;
    const QByteArray bytes = readAll(path);
    // The first four bytes are the length header and no part of the message.
    QVERIFY(config.ParseFromArray(bytes.constData() + 4, bytes.size() - 4));
    config.set_gcuno("../../x<b>bold</b>");
    const std::string payload = config.SerializeAsString();
    // The new serial number changes the payload's size, so the header is computed again; with the
    // old length the file would be refused before the serial number is looked at.
    QByteArray image(4, 0);
    for (int i = 0; i < 4; ++i)
        image[i] = char((quint32(payload.size()) >> (8 * i)) & 0xff);
    QVERIFY(writeAll(path, image + QByteArray::fromStdString(payload)));

    // Lists the files in the test's home that lie outside the data folder. The slash is part of
    // the comparison so that a neighbouring folder whose name merely starts like the data folder's
    // counts as outside.
    auto outsideDataFolder = [this] {
        QStringList out;
        for (const QString &f : filesBelow(home.path()))
            if (!f.startsWith(root + QLatin1Char('/')))
                out << f;
        return out;
    };
    const QStringList outsideBefore = outsideDataFolder();
    Session s;
    s.app->loadConfigFromFilePath(path);
    QCOMPARE(s.app->selectedGearbox()->name, QStringLiteral("VW DQ500"));
    // Shown as it is, as plain text; kept as the serial number.
    QLabel *label = s.gui()->statusBarWidget->statusLabels.value(DWS_SerialNo);
    QCOMPARE(label->text(), QStringLiteral("../../x<b>bold</b>"));
    // Without this format a QLabel detects markup by itself and could show the "<b>" part as bold
    // text instead of as the serial number.
    QCOMPARE(label->textFormat(), Qt::PlainText);
    QCOMPARE(AppManager::st.connectedGcuSerial, QStringLiteral("../../x<b>bold</b>"));

    // A download asks the GCU (none here) and backs up the current model.
    s.app->loadConfigFromGCU();
    const QString backup = s.app->lastBackupPath();
    QVERIFY(!backup.isEmpty());
    // The whole serial number becomes a single folder name: both slashes and the angle brackets
    // are escaped, and the dots are harmless in a longer name. The file name in the next check
    // uses the same form.
    QCOMPARE(QFileInfo(backup).absolutePath(), root + QStringLiteral("/..%002F..%002Fx%003Cb%003Ebold%003C%002Fb%003E/Backups"));
    QVERIFY(QFileInfo(backup).fileName().startsWith(QStringLiteral("..%002F..%002Fx%003Cb%003Ebold%003C%002Fb%003E-backup-")));
    QVERIFY(QFile::exists(backup));
    QCOMPARE(outsideDataFolder(), outsideBefore);
}

void TstAppFiles::failedSaveIsReported()
{
    QTemporaryDir dir;
    Session s;
    s.select(QStringLiteral("ZF 6HP"));
    // The target is a folder: nothing can be written there.
    const QString target = dir.filePath(QStringLiteral("taken.gcu"));
    // A folder already carries the file's name, so the save must fail no matter which user runs
    // the test.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("taken.gcu")));
    s.app->saveConfigToFile(target);
    QCOMPARE(watcher->seen.size(), 1);
    QVERIFY2(watcher->seen.first().startsWith(QStringLiteral("Save configuration | Couldn't save the configuration to ")),
             qPrintable(watcher->seen.first()));
    // The folder in the way is still a folder: the failed save did not replace it.
    QVERIFY(QFileInfo(target).isDir());

    watcher->seen.clear();
    const QString missing = dir.filePath(QStringLiteral("missing/sub/good.gcu"));
    s.app->saveConfigToFile(missing);
    QCOMPARE(watcher->seen.size(), 1);
    // A save does not create the folders that lead to its target.
    QVERIFY(!QFile::exists(missing));
}

void TstAppFiles::saveErrorsInWords_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("reason");
    QTest::newRow("folder in the way") << "folder" << "a folder of that name is in the way";
    // "%1" stands for the folder concerned, which is known only once the test has made its
    // temporary folder.
    QTest::newRow("missing folder") << "missing" << "the folder %1 does not exist";
    QTest::newRow("folder without permission") << "locked folder" << "there is no permission to write in the folder %1";
    QTest::newRow("write-protected file") << "locked file" << "the file is read-only (write-protected)";
}

// A save that cannot even start says why in words, as a full or read-only
// disk does, not in the system's terse text.
void TstAppFiles::saveErrorsInWords()
{
    QFETCH(QString, where);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QString target = dir.filePath(QStringLiteral("saved.gcu"));
    QString folder = dir.path();
    // Root ignores the permission bits, so the two "locked" rows need another way. The name hides
    // the member of the same name inside this function.
    const bool root = ::geteuid() == 0;
    if (where == QLatin1String("folder")) {
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("saved.gcu")));
    } else if (where == QLatin1String("missing")) {
        folder = dir.filePath(QStringLiteral("missing/sub"));
        target = folder + QStringLiteral("/saved.gcu");
    } else if (where == QLatin1String("locked folder")) {
        if (root) {
            // Nothing stops root in a folder of its own; the kernel's own
            // folder refuses even root.
            folder = QStringLiteral("/sys");
            target = QStringLiteral("/sys/daz-suite-test.gcu");
        } else {
            // Reading and entering stay allowed and writing does not, so the folder can be looked
            // into but no file can be created.
            QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        }
    } else {
        if (root)
            QSKIP("root may write any file of a writable disk");
        // Written first and protected afterwards; the other way round the file could not be
        // filled.
        QVERIFY(writeAll(target, "old"));
        QVERIFY(QFile::setPermissions(target, QFileDevice::ReadOwner));
    }

    Session s;
    s.select(QStringLiteral("ZF 6HP"));
    watcher->seen.clear();
    s.app->saveConfigToFile(target);
    // Permissions are restored before the checks, since a failed check returns at once and
    // QTemporaryDir could then not delete what the folder holds.
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QCOMPARE(watcher->seen.size(), 1);
    const QString said = watcher->seen.first();
    // Reasons without a place for the folder are used as they are; calling arg() on them would
    // make Qt log a warning.
    const QString expected = reason.contains(QLatin1String("%1")) ? reason.arg(QDir::toNativeSeparators(folder)) : reason;
    QVERIFY2(said.startsWith(QStringLiteral("Save configuration | Couldn't save the configuration to ")),
             qPrintable(said));
    // The reason has to be the last line of the message, directly behind a line break, with
    // nothing after it.
    QVERIFY2(said.endsWith(QLatin1Char('\n') + expected), qPrintable(said));
    QVERIFY2(!said.contains(QStringLiteral("Permission denied")) && !said.contains(QStringLiteral("not writable")),
             qPrintable(said));
}

void TstAppFiles::undescribedMapsAreNeitherOpenedNorSaved_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("named");
    QTest::newRow("maps missing") << "remove maps" << "JSON/maps.json\" is missing";
    QTest::newRow("axes missing") << "remove configData" << "JSON/configData.json\" is missing";
    // With both files gone the message names configData.json, so that is the one reported first.
    QTest::newRow("no folder") << "remove folder" << "JSON/configData.json\" is missing";
    QTest::newRow("maps not JSON") << "garble maps" << "JSON/maps.json\" is not a map description file";
}

// Without the map descriptions beside the program a configuration's maps
// cannot be described: it is refused whole instead of opening (and saving)
// without them, and the message names the file that is missing.
void TstAppFiles::undescribedMapsAreNeitherOpenedNorSaved()
{
    QFETCH(QString, damage);
    QFETCH(QString, named);
    QTemporaryDir dir;
    const QString stored = dir.filePath(QStringLiteral("with-maps.gcu"));
    int mapCount = 0;
    {
        // Saved while the descriptions are still in place, because a save without them is refused,
        // as the second half of this test shows.
        Session source;
        source.select(QStringLiteral("VW DQ250"));
        source.app->saveConfigToFile(stored);
        mapCount = source.app->encodeConfigData().maps_size();
    }
    // With no maps in the file there would be nothing to describe, and the refusal tested below
    // would not be due.
    QVERIFY(mapCount > 0);
    QVERIFY(watcher->seen.isEmpty());

    const QDir json(QCoreApplication::applicationDirPath() + QStringLiteral("/JSON"));
    if (damage == QLatin1String("remove maps"))
        QVERIFY(QFile::remove(json.filePath(QStringLiteral("maps.json"))));
    else if (damage == QLatin1String("remove configData"))
        QVERIFY(QFile::remove(json.filePath(QStringLiteral("configData.json"))));
    else if (damage == QLatin1String("remove folder"))
        QVERIFY(QDir(json).removeRecursively());
    else
        QVERIFY(writeAll(json.filePath(QStringLiteral("maps.json")), "<html>not a description</html>"));
    // Puts the descriptions back on every way out from here on, since they lie beside the test
    // program and all later tests use them.
    const auto restore = qScopeGuard([] { placeMapDescriptions(); });

    Session s;
    s.select(QStringLiteral("ZF 8HP"));
    s.setDescription(QStringLiteral("keep me"));
    // The model that has to survive the refused load. It is of another gearbox than the stored
    // file, so a partial load would show.
    const QByteArray before = s.image();
    s.app->loadConfigFromFilePath(stored);
    QCOMPARE(watcher->seen.size(), 1);
    const QString said = watcher->seen.first();
    QVERIFY2(said.startsWith(QStringLiteral("Map descriptions missing | The configuration holds %1 maps, but the "
                                            "suite cannot describe them: ").arg(mapCount)),
             qPrintable(said));
    QVERIFY2(said.contains(named), qPrintable(said));
    // Nothing lost: the model is the one before.
    QCOMPARE(s.app->selectedGearbox()->name, QStringLiteral("ZF 8HP"));
    QCOMPARE(s.image(), before);

    // Nor is a configuration written without its maps.
    watcher->seen.clear();
    const QString saved = dir.filePath(QStringLiteral("without-maps.gcu"));
    s.app->saveConfigToFile(saved);
    // Refused before anything is written: not even an incomplete file may appear under the chosen
    // name.
    QVERIFY(!QFile::exists(saved));
    QCOMPARE(watcher->seen.size(), 1);
    QVERIFY2(watcher->seen.first().startsWith(QStringLiteral("Save configuration | Couldn't save the configuration to ")),
             qPrintable(watcher->seen.first()));
    QVERIFY2(watcher->seen.first().contains(QStringLiteral("its maps cannot be described")), qPrintable(watcher->seen.first()));
    QVERIFY2(watcher->seen.first().contains(named), qPrintable(watcher->seen.first()));
}

void TstAppFiles::fullDiskKeepsOldFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kept.gcu"));
    Session s;
    s.select(QStringLiteral("VW DQ250"));
    s.setDescription(QStringLiteral("as first saved"));
    s.app->saveConfigToFile(path);
    const QByteArray old = readAll(path);
    // The limit below is half of this size; a tiny file would leave no room for a write that
    // starts well and then stops in the middle.
    QVERIFY(old.size() > 1024);
    QVERIFY(watcher->seen.isEmpty());

    // The new file fits no more than half way: the old one stays whole and
    // the user is told why in words.
    s.setDescription(QStringLiteral("never written whole"));
    {
        // Lives just for the block around the save, so the reading and the checks behind it run
        // without the limit. Half the old size makes the write fail after it has begun.
        FileSizeLimit full(old.size() / 2);
        QVERIFY(full.set());
        s.app->saveConfigToFile(path);
    }
    QCOMPARE(readAll(path), old);
    // The old file is the sole entry, hidden ones included, so no partly written helper file stays
    // behind in the user's folder.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("kept.gcu")});
    QCOMPARE(watcher->seen.size(), 1);
    QVERIFY2(watcher->seen.first().startsWith(QStringLiteral("Save configuration | Couldn't save the configuration to ")),
             qPrintable(watcher->seen.first()));
    QVERIFY2(watcher->seen.first().endsWith(QStringLiteral("the file would be larger than this disk or system allows")),
             qPrintable(watcher->seen.first()));

    // The backup before a download: no half file among the backups, and said so.
    watcher->seen.clear();
    // Counted again here, below the data folder, because the next save is the automatic backup,
    // which goes there and not to the chosen path.
    const QStringList before = filesBelow(root);
    {
        FileSizeLimit full(old.size() / 2);
        QVERIFY(full.set());
        s.app->loadConfigFromGCU();
    }
    QCOMPARE(filesBelow(root), before);
    // Searched for among the dialogs rather than compared with the first one, as the download
    // itself, with no GCU connected, may have something to say too.
    QVERIFY2(watcher->sawText(QStringLiteral("Backup not written | The configuration in the suite was not backed up "
                                             "before the download: the file would be larger")),
             qPrintable(watcher->seen.join(QStringLiteral("; "))));
}

void TstAppFiles::writerKeepsReadersBound_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("written");
    // The two rows are one byte apart, so they pin the limit exactly: the longest length accepted
    // and the shortest one refused.
    QTest::newRow("at the bound") << qint64(Frame::MaxLength) << true;
    QTest::newRow("one byte over") << qint64(Frame::MaxLength) + 1 << false;
}

void TstAppFiles::writerKeepsReadersBound()
{
    QFETCH(qint64, size);
    QFETCH(bool, written);
    // A message of exactly `size` bytes: a tag, a 4-byte length, the text.
    ConfigData config;
    // The five bytes taken off are one for the tag and four for the length. Protobuf needs four
    // bytes for lengths from 2,097,152 to 268,435,455, so this holds as long as the bound lies in
    // that range.
    config.set_devicedescription(std::string(size_t(size - 5), 'd'));
    // Confirms the five-byte calculation. If the bound moved to where the length takes three or
    // five bytes, the test would stop here instead of testing the wrong size.
    QCOMPARE(qint64(config.ByteSizeLong()), size);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("large.gcu"));
    QVERIFY(writeAll(path, "the previous file"));
    QString error;
    // The return value has to agree with what is on disk: true with a file that opens again, false
    // with the previous file unchanged.
    QCOMPARE(ConfigFile::write(path, config, &error), written);
    if (written) {
        // What is written opens again.
        ConfigData back;
        QVERIFY2(ConfigFile::read(path, &back, &error), qPrintable(error));
        QCOMPARE(back.devicedescription().size(), config.devicedescription().size());
    } else {
        QCOMPARE(readAll(path), QByteArray("the previous file"));
        QVERIFY2(error.contains(QStringLiteral("it would not open again")), qPrintable(error));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("large.gcu")});
    }
}

void TstAppFiles::startupPipeIsRefused()
{
    // Opening a pipe blocks until some program writes to it.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pipe.gcu"));
    PipeFile pipe(path);
    QVERIFY(pipe.made());
    // The startup file is handled inside the constructor, so a blocking open would hang right
    // here; the freeze watch started in init() bounds that.
    Session s(path);
    QVERIFY2(!pipe.opened(), "the pipe was opened");
    QVERIFY(!s.app->hasModel());
    // Unlike a path that does not exist, which starts quietly, a pipe at the path is reported with
    // one dialog.
    QCOMPARE(watcher->seen.size(), 1);
    QVERIFY2(watcher->seen.first().startsWith(QStringLiteral(
                 "Configuration file error | Couldn't read configuration from file \"pipe.gcu\": it is not a regular file")),
             qPrintable(watcher->seen.first()));
}

void TstAppFiles::programLoadsCommandLineFile_data()
{
    // The load is seen by its debug line, which the program prints only when asked.
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("rules");
    // Two independent ways to switch the debug lines on, the option and the logging rule. Each row
    // uses one of them without the other.
    QTest::newRow("--verbose") << QStringList{QStringLiteral("--verbose")} << QString();
    QTest::newRow("QT_LOGGING_RULES") << QStringList() << QStringLiteral("suite.app.debug=true");
}

void TstAppFiles::programLoadsCommandLineFile()
{
    QFETCH(QStringList, options);
    QFETCH(QString, rules);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("named.gcu"));
    {
        Session s;
        s.select(QStringLiteral("MB 722.6"));
        s.setDescription(QStringLiteral("named on the command line"));
        s.app->saveConfigToFile(path);
    }
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Lets the program run without a display, as on a build machine.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The started program gets the test's home as well and so keeps its data folder away from the
    // real user's.
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("SUITE_UPDATE_URL"), QStringLiteral("http://127.0.0.1:9"));
    // A rule inherited from the tester's own environment could switch the lines on by itself, and
    // the --verbose row would then pass without the option working.
    env.remove(QStringLiteral("QT_LOGGING_RULES"));
    if (!rules.isEmpty())
        env.insert(QStringLiteral("QT_LOGGING_RULES"), rules);
    program.setProcessEnvironment(env);
    // Both output channels arrive in one stream, so it does not matter which of them the log lines
    // are written to.
    program.setProcessChannelMode(QProcess::MergedChannels);
    QByteArray output;
    // Output comes in pieces of arbitrary size, so it is collected and the whole of it is
    // searched; a word split over two pieces would otherwise be missed.
    connect(&program, &QProcess::readyRead, [&] { output += program.readAll(); });
    program.start(QStringLiteral(TEST_BINARY_DIR "/src/daz-suite"), options + QStringList{path});
    QVERIFY(program.waitForStarted(WaitBound::ms(ProgramLoadWaitMs)));
    // Only a hang is caught here: a program built with the sanitizers, started
    // on a machine busy with other builds, may take minutes to get this far.
    const bool loaded = QTest::qWaitFor([&] { return output.contains("guiConfig:") && output.contains("guiv="); },
                                        WaitBound::ms(ProgramLoadWaitMs));
    // The program would keep running with its window open, so it is ended here, before the check,
    // whose failure would leave the function with the process still alive.
    program.kill();
    program.waitForFinished(WaitBound::ms());
    QVERIFY2(loaded, output.constData());
}

void TstAppFiles::debugLinesOnlyWhenAsked()
{
    struct Line {
        QtMsgType type;
        QString text;
    };
    // Static because the handler below must be a lambda without captures to convert into a
    // function pointer. It keeps its contents between calls, hence the clear().
    static QList<Line> lines;
    lines.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext &, const QString &m) { lines.append({type, m}); });
    auto saw = [](const QString &part, QtMsgType type) {
        for (const Line &l : qAsConst(lines))
            if (l.type == type && l.text.contains(part))
                return true;
        return false;
    };
    // Runs the same calls under both logging settings, so a difference in what is recorded can
    // only come from the setting.
    auto roads = [] {
        // A debug line of the link, a plain one, and CRITICAL lines of the IO
        // model and of an IO picker.
        CommService link;
        Command c;
        c.mutable_ping();
        link.commandSend(c);
        qDebug() << "plain debug line";
        IoContainer container(nullptr, nullptr);
        ComboIoWidget picker;
        picker.setModel(new QStandardItemModel(&picker));
        picker.getId();
    };

    configureSuiteLogging(false);
    roads();
    QVERIFY(!saw(QStringLiteral("no port open"), QtDebugMsg));
    QVERIFY(!saw(QStringLiteral("plain debug line"), QtDebugMsg));
    // "CRITICAL" is part of the text, while the message type is a warning. Such lines must come
    // through with the debug lines switched off.
    QVERIFY(saw(QStringLiteral("CRITICAL: no IO type dictionary"), QtWarningMsg));
    QVERIFY(saw(QStringLiteral("CRITICAL: No model for combo!"), QtWarningMsg));

    // Without this the warnings recorded in the first round would satisfy the checks of the
    // second.
    lines.clear();
    configureSuiteLogging(true);
    roads();
    QVERIFY(saw(QStringLiteral("no port open"), QtDebugMsg));
    QVERIFY(saw(QStringLiteral("plain debug line"), QtDebugMsg));
    QVERIFY(saw(QStringLiteral("CRITICAL: no IO type dictionary"), QtWarningMsg));
    QVERIFY(saw(QStringLiteral("CRITICAL: No model for combo!"), QtWarningMsg));
    qInstallMessageHandler(previous);
}

// A file with something odd in it: each subsystem that notices says so in
// its own category (not Qt's "default"), so that
// QT_LOGGING_RULES="suite.maps.debug=true" shows what the map model made of it.
void TstAppFiles::oddFileLinesNameTheirSubsystem_data()
{
    // "damage" picks the branch that alters the saved file, "fragment" is a part of the line
    // expected for it, and "category" is where that line has to appear.
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("fragment");
    QTest::addColumn<QString>("category");
    QTest::newRow("map columns out of order") << "map" << "columns not in order" << "suite.maps";
    QTest::newRow("unknown CAN device") << "preset" << "unknown entity type 67" << "suite.presets";
    QTest::newRow("unknown gearbox generation") << "generation" << "Could not decode gearbox generation"
                                                << "suite.app";
    QTest::newRow("driver choice not in its list") << "choice" << "value out of range for param" << "suite.gui";
}

void TstAppFiles::oddFileLinesNameTheirSubsystem()
{
    QFETCH(QString, damage);
    QFETCH(QString, fragment);
    QFETCH(QString, category);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("odd.gcu"));
    QString choiceName;
    // A descriptor of a generated message type, which lives as long as the program, so it may be
    // used after the session it was read from has gone.
    const google::protobuf::Descriptor *driverType = nullptr;
    {
        Session s;
        s.select(QStringLiteral("VW DQ250"));
        s.app->setSelectedGeneration(s.firstGeneration());
        // Takes the first driver parameter that is edited in a combo box, as a value outside a
        // list is possible only where there is a list.
        for (const DriverParamDesc *d : s.app->selectedGearbox()->driverIoData.paramDescs)
            if (choiceName.isEmpty() && d->editorKind == DriverParamDesc::EDITOR_COMBO)
                choiceName = d->name;
        driverType = s.app->selectedGearbox()->driverConfigDescriptor;
        s.app->saveConfigToFile(path);
    }
    const QByteArray saved = readAll(path);
    QVERIFY(saved.size() > 4);
    ConfigData config;
    QVERIFY(config.ParseFromArray(saved.constData() + 4, saved.size() - 4));
    QVERIFY(config.drivers_size() > 0);
    if (damage == QLatin1String("map")) {
        bool swapped = false;
        // Swaps the first two columns of one map. Maps with fewer than two columns or without a
        // rise from the first to the second are passed over, since a swap would not break an
        // ascending order there: 10, 20, 30 becomes 20, 10, 30.
        for (Map &record : *config.mutable_maps()) {
            Map3D grid;
            if (swapped || !grid.ParseFromString(record.config()) || grid.x_size() < 2 || grid.x(0) >= grid.x(1))
                continue;
            const int first = grid.x(0);
            grid.set_x(0, grid.x(1));
            grid.set_x(1, first);
            record.set_config(grid.SerializeAsString());
            swapped = true;
        }
        // Fails in plain sight if no map was fit for the swap; the file would otherwise be
        // undamaged and the expected line could not come.
        QVERIFY(swapped);
    } else if (damage == QLatin1String("preset")) {
        QVERIFY(config.canbus_size() > 0);
        // Added behind the existing records of the first bus, so the known devices stay as they
        // were saved.
        CanbusEntityHandler *unknown = config.mutable_canbus(0)->add_entityhandler();
        unknown->set_type(67);
        unknown->set_config(std::string("\x08\x01", 2));
    } else if (damage == QLatin1String("generation")) {
        // The first item of the driver's GUI text is the generation's name, without a "="; the
        // others are "name=value" pairs. The check makes sure the generation is replaced and not a
        // setting.
        QStringList items = QString::fromStdString(config.drivers(0).guiconfig()).split(QLatin1Char('&'));
        QVERIFY(!items.isEmpty() && !items.first().contains(QLatin1Char('=')));
        items[0] = QStringLiteral("NoSuchGeneration");
        config.mutable_drivers(0)->set_guiconfig(items.join(QLatin1Char('&')).toStdString());
    } else {
        QVERIFY(!choiceName.isEmpty() && driverType);
        // The driver's type is known only at run time, so an empty message is created from its
        // descriptor. New() hands over ownership, which the unique_ptr takes.
        std::unique_ptr<google::protobuf::Message> driver(
            google::protobuf::MessageFactory::generated_factory()->GetPrototype(driverType)->New());
        QVERIFY(driver->ParseFromString(config.drivers(0).config()));
        HF::writeToField(driver.get(), choiceName, QVariant(977));
        // Reads the value back to make sure the write by field name took effect before the file
        // depends on it.
        QCOMPARE(HF::readFromField(driver.get(), choiceName).toInt(), 977);
        config.mutable_drivers(0)->set_config(driver->SerializeAsString());
    }
    const std::string bytes = config.SerializeAsString();
    // The header is rebuilt for the altered payload, lowest byte first, so the file is refused for
    // none of these changes on account of its length.
    QByteArray image(4, 0);
    for (int i = 0; i < 4; ++i)
        image[i] = char((bytes.size() >> (8 * i)) & 0xff);
    QVERIFY(writeAll(path, image + QByteArray(bytes.data(), int(bytes.size()))));

    configureSuiteLogging(true); // as with --verbose
    Session s;
    {
        // The log starts after the session has been built, so lines from the start-up cannot be
        // taken for lines about the file.
        CategoryLog log;
        s.app->loadConfigFromFilePath(path);
        // Checked apart from the category so that a line that was not logged at all fails with the
        // complete log as its message.
        QVERIFY2(!log.categoryOf(fragment).isEmpty(), qPrintable(log.all()));
        QCOMPARE(log.categoryOf(fragment), category);
    }
    // None of the four oddities stops the load: the file opens with its own gearbox and the oddity
    // is just logged.
    QCOMPARE(s.app->selectedGearbox()->name, QStringLiteral("VW DQ250"));
}

// What keeps the rule: no plain qDebug/qInfo/qWarning/qCritical anywhere in
// the program's sources, and each file logs through its own subsystem's
// category (qFatal stays plain: it ends the program).
void TstAppFiles::everyLineHasItsSubsystemsCategory()
{
    // By the folder under src/ (the map editor in maps/ui, the live plot in
    // logger/ui); the link and the application core share a subsystem.
    const QMap<QString, QStringList> byFolder{
        {QStringLiteral("app"), {QStringLiteral("lcApp"), QStringLiteral("lcComm")}},
        {QStringLiteral("comm"), {QStringLiteral("lcApp"), QStringLiteral("lcComm")}},
        {QStringLiteral("dictionaries"), {QStringLiteral("lcDictionaries")}},
        {QStringLiteral("gui"), {QStringLiteral("lcGui")}},
        {QStringLiteral("io"), {QStringLiteral("lcIo")}},
        {QStringLiteral("logger"), {QStringLiteral("lcLogger")}},
        {QStringLiteral("maps"), {QStringLiteral("lcMaps")}},
        {QStringLiteral("presets"), {QStringLiteral("lcPresets")}},
    };
    // Calls with a category have a "C" behind the "q" and so do not match.
    const QRegularExpression plain(QStringLiteral("\\bq(Debug|Info|Warning|Critical)\\s*\\("));
    // The second group is the category named in the call: qCWarning(lcMaps) yields "lcMaps".
    const QRegularExpression categorised(QStringLiteral("\\bqC(Debug|Info|Warning|Critical)\\s*\\(\\s*(\\w+)"));

    const QDir src(QStringLiteral(TEST_SOURCE_DIR "/../../src"));
    // Looks for a known header to make sure the path leads to the sources; a wrong folder would
    // contain no faults and seem to pass.
    QVERIFY2(src.exists(QStringLiteral("base/LogCategories.h")), qPrintable(src.absolutePath()));
    QStringList faults;
    int files = 0;
    int categorisedLines = 0;
    QDirIterator it(src.absolutePath(), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = src.relativeFilePath(path);
        QFile f(path);
        QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(path));
        // Comments and literals are blanked first, so a logging call that is merely mentioned in
        // text is not counted.
        const QString code = codeOnly(QString::fromUtf8(f.readAll()));
        ++files;
        // The first part of the relative path, so a file in "maps/ui" is judged by "maps". A
        // folder that is not in the table gets an empty list, and any categorised call in it is
        // then a fault.
        const QString folder = relative.section(QLatin1Char('/'), 0, 0);
        // Widget code in a ui/ folder logs as its subsystem does.
        const QStringList allowed = byFolder.value(folder);
        auto where = [&](int offset) {
            return QStringLiteral("%1:%2").arg(relative).arg(code.leftRef(offset).count(QLatin1Char('\n')) + 1);
        };
        QRegularExpressionMatchIterator p = plain.globalMatch(code);
        while (p.hasNext()) {
            const QRegularExpressionMatch m = p.next();
            faults << where(m.capturedStart()) + QStringLiteral(": plain q%1 (category \"default\")").arg(m.captured(1));
        }
        QRegularExpressionMatchIterator c = categorised.globalMatch(code);
        while (c.hasNext()) {
            const QRegularExpressionMatch m = c.next();
            ++categorisedLines;
            // Faults are collected rather than checked on the spot, so one run lists all of them.
            if (!allowed.contains(m.captured(2)))
                faults << where(m.capturedStart()) + QStringLiteral(": %1, where the subsystem logs through %2")
                                                        .arg(m.captured(2), allowed.isEmpty()
                                                                                ? QStringLiteral("no category yet")
                                                                                : allowed.join(QStringLiteral(" or ")));
        }
    }
    // With this and the next check, a search that finds next to nothing, through a wrong path or a
    // broken pattern, does not pass for a source tree without faults.
    QVERIFY(files > 100);
    QVERIFY(categorisedLines > 100);
    // One line each: a single message would be cut short.
    for (const QString &fault : qAsConst(faults))
        qWarning("%s", qPrintable(fault));
    QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("%1 lines log outside their subsystem's category (listed above)")
                                              .arg(faults.size())));
}

// Supplies main() with a QApplication, which the windows, dialogs and timers of these tests need.
QTEST_MAIN(TstAppFiles)
#include "tst_appfiles.moc"
// The fixture's meta-object code, compiled here rather than in a file of its own.
#include "moc_AppFixture.cpp"
