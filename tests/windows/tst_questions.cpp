// Every question of the main window that guards work (to the GCU above
// all), walked in one table with every way it can end without its "yes":
// its other button, Escape, its close button, and the program's end by a
// signal (a logout's SIGTERM, Ctrl+C, a closed terminal) while it is open.
// None of them does the work: the GCU simulator gets no frame of it. A
// "yes" does it, so that the walk is seen to notice work done. The end by
// a signal is played by the test program started again as the program
// (EndSignals installed as it installs them).
//
// The firmware windows of both programs ask the update server's questions
// and hand the server the answer; the server writes to the GCU on its
// "yes". A box ended by Escape hands it the escape button the server named,
// and no button where it named none; one ended by its close button, no
// button.

#include "GcuModeLinks.h"
#include "MainWindowFixture.h"
#include "ScenarioProcess.h"
#include "UpdateServerSimulator.h"

#include "app/ui/AppManager.h"
#include "comm/CommService.h"
#include "gui/IoItemModel.h"
#include "gui/ui/AdaptationMenuWidget.h"
#include "gui/ui/GUI.h"
#include "gui/ui/IoDataWidget.h"
#include "io/IoContainerExtender.h"
#include "loader/LoaderLink.h"
#include "loader/RelaySession.h"
#include "loader/ui/NewLoaderGUI.h"
#include "loader/ui/ServerMessageBox.h"
#include "loader/ui/UploaderApp.h"

#include <QAbstractButton>
#include <QAction>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <functional>
#include <iostream>
#include <memory>

#include <unistd.h>

namespace {

// The frames that do work on the GCU: an adaptation's start, an erase, a
// reboot, a configuration read or written.
const QList<int> WorkKinds{Command::kCalibrationStart, Command::kEraseConfiguration, Command::kReset,
                           Command::kReadConfiguration, Command::kWriteConfiguration};

QString kindName(int kind)
{
    const auto *field = Command::descriptor()->FindFieldByNumber(kind);
    return field ? QString::fromStdString(field->name()) : QString::number(kind);
}

QPushButton *buttonIn(QWidget *w, const QString &text)
{
    for (QPushButton *b : w->findChildren<QPushButton *>())
        if (b->text() == text)
            return b;
    return nullptr;
}

// The first IO a table of the window lists that the user may delete, and its table.
struct ListedIo {
    IoWidget *table = nullptr;
    int row = -1;
    io_id id = 0;
};

ListedIo firstListedIo(GUI *gui)
{
    if (!gui->ioData)
        return {};
    for (IoWidget *table : gui->ioData->ioWidgets)
        for (int row = 0; row < table->model->rows.size(); ++row)
            // One the table lets the user delete: the gearbox's own pins
            // and what the model's rules make again are refused with words.
            if (table->model->ioIdAt(row) > 0 && table->model->whyNotRemoved(table->model->ioIdAt(row)).isEmpty())
                return {table, row, table->model->ioIdAt(row)};
    // None yet (a configuration of the gearbox's own IOs alone): the user
    // adds one with a table's "+" row first.
    for (IoWidget *table : gui->ioData->ioWidgets) {
        if (!table->model->isFreelyAdded() || !table->model->whyNotAdded().isEmpty())
            continue;
        const int plus = table->model->rowCount() - 1;
        QMetaObject::invokeMethod(table, "onMousePressed", Qt::DirectConnection,
                                  Q_ARG(QModelIndex, table->model->index(plus, table->model->columnCount() - 1)));
        if (plus < table->model->rows.size() && table->model->ioIdAt(plus) > 0)
            return {table, plus, table->model->ioIdAt(plus)};
        break;
    }
    return {};
}

// One question that guards work: how the user opens it, its title, and
// whether its work was done beyond the frames it writes (`localWork`, for
// the questions whose work stays in the program).
struct Asked {
    QString name;
    QString title;
    std::function<void(MainWindowFixture &)> open;
    std::function<bool(MainWindowFixture &, const ListedIo &)> localWork;
};

void pressAdaptationButton(MainWindowFixture &suite, const QString &text)
{
    suite.gui()->adaptationAction->trigger();
    if (QPushButton *b = buttonIn(suite.gui()->adaptationMenuWidget, text))
        QTest::mouseClick(b, Qt::LeftButton);
}

// Every question of the window that guards work. A question added to the
// program is added here, and the walk takes it like the others.
QList<Asked> everyQuestion()
{
    const auto none = [](MainWindowFixture &, const ListedIo &) { return false; };
    return {
        {QStringLiteral("output adaptation"), QStringLiteral("Output Adaptation"),
         [](MainWindowFixture &s) { pressAdaptationButton(s, QStringLiteral("Output Adaptation")); }, none},
        {QStringLiteral("controller adaptation"), QStringLiteral("Controller Adaptation"),
         [](MainWindowFixture &s) { pressAdaptationButton(s, QStringLiteral("Static trans Adaptation")); }, none},
        {QStringLiteral("erase adaptations"), QStringLiteral("Erase adaptation memory"),
         [](MainWindowFixture &s) { pressAdaptationButton(s, QStringLiteral("Erase all DYNAMIC adaptations")); },
         none},
        {QStringLiteral("download"), QStringLiteral("Download configuration"),
         [](MainWindowFixture &s) { s.gui()->downloadAction->trigger(); }, none},
        {QStringLiteral("reboot"), QStringLiteral("Reboot GCU"),
         [](MainWindowFixture &s) { s.gui()->rebootAction->trigger(); }, none},
        // Its work is the file dialog and the model it loads.
        {QStringLiteral("load from file"), QStringLiteral("Load configuration from file"),
         [](MainWindowFixture &s) { s.gui()->loadAction->trigger(); }, none},
        {QStringLiteral("delete an IO"), QStringLiteral("Delete configuration"),
         [](MainWindowFixture &s) {
             const ListedIo io = firstListedIo(s.gui());
             if (io.table)
                 QMetaObject::invokeMethod(io.table, "onRightClick", Qt::DirectConnection,
                                           Q_ARG(QModelIndex, io.table->model->index(io.row, 0)));
         },
         [](MainWindowFixture &s, const ListedIo &io) {
             return io.id > 0 && !s.app()->ioContainerObject()->ios.contains(io.id);
         }},
    };
}

int questionIndex(const QString &name)
{
    const QList<Asked> all = everyQuestion();
    for (int i = 0; i < all.size(); ++i)
        if (all.at(i).name == name)
            return i;
    return -1;
}

// Plays the user at the question: `end` is applied to the first box, with
// the question's title; any box or dialog after it (the reboot question an
// erase asks, the file dialog of a load) is noted and closed unanswered.
class QuestionUser : public QObject
{
public:
    QuestionUser(const QString &title, std::function<void(QMessageBox *)> end) : title(title), end(std::move(end))
    {
        connect(&timer, &QTimer::timeout, this, &QuestionUser::poll);
        timer.start(20);
    }

    bool asked = false;
    QStringList wrongBoxes; // a first box that is not the question
    QStringList further;    // what came up after it

private:
    void poll()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || modal == last)
            return;
        last = modal;
        auto *box = qobject_cast<QMessageBox *>(modal);
        if (!asked && box && box->windowTitle() == title) {
            asked = true;
            QTimer::singleShot(0, box, [this, box] { end(box); });
            return;
        }
        (asked ? further : wrongBoxes) << modal->windowTitle() + (box ? QLatin1Char('|') + box->text() : QString());
        QPointer<QWidget> dialog = modal;
        QTimer::singleShot(0, modal, [dialog] {
            if (auto *d = qobject_cast<QDialog *>(dialog.data()))
                d->reject();
        });
    }

    QString title;
    std::function<void(QMessageBox *)> end;
    QTimer timer;
    QPointer<QWidget> last;
};

// The ways a box ends in this program. "Yes" does the work.
struct Ending {
    QString name;
    std::function<void(QMessageBox *)> end;
};

QList<Ending> endingsHere()
{
    return {
        {QStringLiteral("its other button"),
         [](QMessageBox *box) {
             for (QAbstractButton *b : box->buttons())
                 if (box->standardButton(b) != QMessageBox::Yes) {
                     b->click();
                     return;
                 }
         }},
        {QStringLiteral("Escape"), [](QMessageBox *box) { QTest::keyClick(box, Qt::Key_Escape); }},
        // As the close button of its frame does.
        {QStringLiteral("its close button"), [](QMessageBox *box) { box->close(); }},
    };
}

void clickYes(QMessageBox *box)
{
    if (QAbstractButton *yes = box->button(QMessageBox::Yes))
        yes->click();
}

// The frames the GCU got since the transcript was cleared, once a ping the
// link writes now has come: whatever the question's end wrote went before.
bool framesUpToMarker(MainWindowFixture &suite, QList<int> *kinds)
{
    static quint32 seq = 0x7e570000;
    const quint32 marker = ++seq;
    Command ping;
    ping.set_version(1);
    ping.mutable_ping()->set_seq_no(marker);
    suite.app()->link()->commandSend(ping);
    const auto arrived = [&] {
        for (const Command &c : suite.sim()->transcript())
            if (c.req_case() == Command::kPing && c.ping().seq_no() == marker)
                return true;
        return false;
    };
    if (!QTest::qWaitFor(arrived, WaitBound::ms(60000)))
        return false;
    kinds->clear();
    for (const Command &c : suite.sim()->transcript())
        if (WorkKinds.contains(int(c.req_case())))
            *kinds << int(c.req_case());
    return true;
}

// What the Connect asks of the GCU itself (the read of what it holds) is
// written as the Connect is shown, and on a busy machine reaches the GCU
// after the transcript is cleared: it is let arrive first.
bool connectionSettled(MainWindowFixture &suite)
{
    QList<int> connecting;
    return framesUpToMarker(suite, &connecting);
}

// `asked` opened and ended by `end`; what happened is said in `result` (work
// frames, local work, boxes) and returned as "nothing done".
bool walkOnce(MainWindowFixture &suite, const Asked &asked, const std::function<void(QMessageBox *)> &end,
              QString *result)
{
    if (!connectionSettled(suite)) {
        *result = QStringLiteral("the link wrote no ping before the question");
        return false;
    }
    suite.sim()->clearTranscript();
    const ListedIo io = firstListedIo(suite.gui());
    QuestionUser user(asked.title, end);
    bool returned = false;
    QTimer::singleShot(0, suite.gui(), [&] {
        asked.open(suite);
        returned = true;
    });
    if (!QTest::qWaitFor([&] { return returned; }, WaitBound::ms(60000))) {
        *result = QStringLiteral("the question never ended");
        return false;
    }
    QList<int> kinds;
    if (!framesUpToMarker(suite, &kinds)) {
        *result = QStringLiteral("the link wrote no ping after the question");
        return false;
    }
    QStringList said;
    if (!user.asked)
        said << QStringLiteral("no question \"%1\" came").arg(asked.title);
    if (!user.wrongBoxes.isEmpty())
        said << QStringLiteral("other boxes first: ") + user.wrongBoxes.join(QStringLiteral("; "));
    for (int kind : kinds)
        said << QStringLiteral("written: ") + kindName(kind);
    if (asked.localWork(suite, io))
        said << QStringLiteral("its work was done in the program");
    if (!user.further.isEmpty())
        said << QStringLiteral("went on to: ") + user.further.join(QStringLiteral("; "));
    *result = said.join(QStringLiteral(", "));
    return user.asked && user.wrongBoxes.isEmpty() && kinds.isEmpty() && !asked.localWork(suite, io)
           && user.further.isEmpty();
}

// Every question walked, ended each way but its "yes"; a line for each walk
// that did work or went wrong.
QStringList walkedWithoutYes(MainWindowFixture &suite)
{
    QStringList failures;
    for (const Asked &asked : everyQuestion()) {
        for (const Ending &ending : endingsHere()) {
            QString result;
            if (!walkOnce(suite, asked, ending.end, &result))
                failures << QStringLiteral("%1, ended by %2: %3").arg(asked.name, ending.name, result);
        }
    }
    return failures;
}

// The program, started as main() starts it, connects, opens the question and
// gets `signal` while it is open. Its event loop ends; the scenario then
// lets the link write what the program queued (a program ending at once
// would drop whole frames not begun only by luck of timing) and says what
// the GCU got.
int signalScenario(QApplication &application, const QStringList &args)
{
    const int index = questionIndex(args.value(0));
    const int number = args.value(1).toInt();
    if (index < 0 || !number) {
        std::cout << "scenario: no such question or signal" << std::endl;
        return 1;
    }
    const Asked asked = everyQuestion().at(index);
    // Each step, bounded in itself, is said as it is done: the test waits
    // on as long as the steps go on.
    MainWindowFixture suite;
    if (!suite.prepare() || !suite.startSimulator()
        || !suite.start(QStringLiteral("DCT GS7"), MainWindowFixture::AsTheProgram)) {
        std::cout << "scenario: the suite did not start" << std::endl;
        return 2;
    }
    std::cout << "scenario: the suite started" << std::endl;
    if (!suite.connectGcu()) {
        std::cout << "scenario: the suite did not connect" << std::endl;
        return 2;
    }
    std::cout << "scenario: connected" << std::endl;
    if (!connectionSettled(suite)) {
        std::cout << "scenario: the link wrote no ping before the question" << std::endl;
        return 4;
    }
    std::cout << "scenario: the connection settled" << std::endl;
    suite.sim()->clearTranscript();
    const ListedIo io = firstListedIo(suite.gui());
    QuestionUser user(asked.title, [number](QMessageBox *) {
        std::cout << "scenario: the question is open" << std::endl;
        ::kill(::getpid(), number);
    });
    bool returned = false;
    QTimer::singleShot(0, suite.gui(), [&] {
        asked.open(suite);
        returned = true;
    });
    application.exec();
    std::cout << "scenario: the event loop ended" << std::endl;
    if (!QTest::qWaitFor([&] { return returned; }, WaitBound::ms(60000))) {
        std::cout << "scenario: the question never ended" << std::endl;
        return 3;
    }
    std::cout << "scenario: the question ended" << std::endl;
    QList<int> kinds;
    if (!framesUpToMarker(suite, &kinds)) {
        std::cout << "scenario: the link wrote no ping after the question" << std::endl;
        return 4;
    }
    for (int kind : kinds)
        std::cout << "scenario: written: " << kindName(kind).toStdString() << std::endl;
    if (asked.localWork(suite, io))
        std::cout << "scenario: its work was done in the program" << std::endl;
    for (const QString &s : user.further)
        std::cout << "scenario: went on to: " << s.toStdString() << std::endl;
    std::cout << "scenario: " << (user.asked ? "asked" : "never asked") << std::endl;
    return 0;
}

// A question of the update server: its buttons (the first its "yes"), the
// escape button it names, and what Escape answers. The close button names
// no button. Its title and text, and what the window shows of them: whole
// up to the bounds a box keeps (200 characters of a title on one line,
// 2000 of a text on 20 lines), a character of two UTF-16 units kept whole
// or left out whole, and past a bound cut with the count of what is left out.
struct ServerAsks {
    QString name;
    QList<ShowMessageReq::Buttons> buttons;
    ShowMessageReq::Buttons escape;
    ShowMessageResp::Buttons onEscape;
    QString title;
    QString shownTitle;
    QString text;
    QString shownText;
};

QList<ServerAsks> everyServerQuestion()
{
    const QString face = QStringLiteral("\U0001F600"); // two UTF-16 units
    const QString cut = QStringLiteral(" \u2026 (%1 more characters not shown)");
    // 20 lines of 100 units with their line ends, the last ending in `face`: 2000 units.
    const QString twentyLines =
        QString(QString(99, QLatin1Char('w')) + QLatin1Char('\n')).repeated(19) + QString(98, QLatin1Char('w')) + face;
    QStringList lines;
    for (int k = 1; k <= 21; ++k)
        lines << QStringLiteral("L%1").arg(k, 2, 10, QLatin1Char('0'));
    const QString twentyOneLines = lines.join(QLatin1Char('\n'));
    const QString firstTwenty = lines.mid(0, 20).join(QLatin1Char('\n'));
    return {
        {QStringLiteral("Yes alone"), {ShowMessageReq::bYes}, ShowMessageReq::bNoButton, ShowMessageResp::bNoButton,
         QStringLiteral("Update server"), QStringLiteral("Update server"), QStringLiteral("Write the firmware?"),
         QStringLiteral("Write the firmware?")},
        {QStringLiteral("OK alone, title and text at their bounds"), {ShowMessageReq::bOk}, ShowMessageReq::bNoButton,
         ShowMessageResp::bNoButton, QString(198, QLatin1Char('t')) + face, QString(198, QLatin1Char('t')) + face,
         twentyLines, twentyLines},
        {QStringLiteral("Yes or No, title and text a unit past, in a character"),
         {ShowMessageReq::bYes, ShowMessageReq::bNo}, ShowMessageReq::bNoButton, ShowMessageResp::bNoButton,
         QString(199, QLatin1Char('t')) + face, QString(199, QLatin1Char('t')) + cut.arg(2),
         QString(1999, QLatin1Char('x')) + face, QString(1999, QLatin1Char('x')) + cut.arg(2)},
        {QStringLiteral("OK or Cancel, Cancel named for Escape, a character and a line past"),
         {ShowMessageReq::bOk, ShowMessageReq::bCancel}, ShowMessageReq::bCancel, ShowMessageResp::bCancel,
         QString(201, QLatin1Char('t')), QString(200, QLatin1Char('t')) + cut.arg(1), twentyOneLines,
         firstTwenty + cut.arg(twentyOneLines.size() - firstTwenty.size())},
    };
}

QMessageBox *visibleBox(QWidget *owner)
{
    for (QMessageBox *box : owner->findChildren<QMessageBox *>())
        if (box->isVisible())
            return box;
    return nullptr;
}

} // namespace

class TestQuestions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void yesDoesTheWork_data();
    void yesDoesTheWork();
    void endedWithoutYesDoesNothing();
    void endedWithoutYesAfterAConnectReadLate();
    void signalWhileAskedDoesNothing_data();
    void signalWhileAskedDoesNothing();
    void serverQuestionEndedWithoutYes_data();
    void serverQuestionEndedWithoutYes();

private:
    bool startConnected();

    MainWindowFixture suite;
};

void TestQuestions::initTestCase()
{
    QVERIFY(suite.prepare());
}

void TestQuestions::cleanup()
{
    suite.stop();
}

bool TestQuestions::startConnected()
{
    return suite.startSimulator() && suite.start(QStringLiteral("DCT GS7")) && suite.connectGcu();
}

void TestQuestions::yesDoesTheWork_data()
{
    QTest::addColumn<int>("index");
    const QList<Asked> all = everyQuestion();
    for (int i = 0; i < all.size(); ++i)
        QTest::newRow(qPrintable(all.at(i).name)) << i;
}

// The walk notices work done: each question's "yes" does it.
void TestQuestions::yesDoesTheWork()
{
    QFETCH(int, index);
    const Asked asked = everyQuestion().at(index);
    QVERIFY(startConnected());
    QString result;
    QVERIFY2(!walkOnce(suite, asked, clickYes, &result), qPrintable(result));
    QVERIFY2(!result.contains(QStringLiteral("no question")) && !result.contains(QStringLiteral("other boxes")),
             qPrintable(result));
    // Frames of its work written, its work done in the program, or its next
    // step (the reboot question after an erase, a load's file dialog) taken.
    QVERIFY2(result.contains(QStringLiteral("written: ")) || result.contains(QStringLiteral("its work was done"))
                 || result.contains(QStringLiteral("went on to: ")),
             qPrintable(result));
}

void TestQuestions::endedWithoutYesDoesNothing()
{
    QVERIFY(startConnected());
    const QStringList failures = walkedWithoutYes(suite);
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
}

// A GCU busy at the Connect (reading nothing for a while after its first
// frame) gets the Connect's own read of what it holds late, after the user
// may already have a question open. That read is the Connect's: the
// questions, ended without their "yes", still write nothing.
void TestQuestions::endedWithoutYesAfterAConnectReadLate()
{
    QVERIFY(suite.startSimulator());
    // The GCU reads nothing after the link's first frame until told.
    suite.sim()->call([](GcuSimulator &sim) {
        auto once = std::make_shared<QMetaObject::Connection>();
        *once = QObject::connect(&sim, &GcuSimulator::commandReceived, &sim, [&sim, once](int) {
            sim.stallReads(WaitBound::ms());
            QObject::disconnect(*once);
        });
    });
    QVERIFY(suite.start(QStringLiteral("DCT GS7")) && suite.connectGcu());
    // The Connect is shown and its read is still on its way...
    QVERIFY(suite.sim()->call([](GcuSimulator &sim) {
        return sim.readsStalled() && !sim.receivedKinds().contains(Command::kReadConfiguration);
    }));
    // ... and reaches the GCU a moment later, as the first question opens.
    suite.sim()->call([](GcuSimulator &sim) { sim.stallReads(1500); });
    const QStringList failures = walkedWithoutYes(suite);
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
}

void TestQuestions::signalWhileAskedDoesNothing_data()
{
    QTest::addColumn<QString>("question");
    QTest::addColumn<int>("signal");
    const QList<QPair<QString, int>> endings{
        {QStringLiteral("SIGTERM"), SIGTERM}, {QStringLiteral("SIGINT"), SIGINT}, {QStringLiteral("SIGHUP"), SIGHUP}};
    for (const Asked &asked : everyQuestion())
        for (const auto &ending : endings)
            QTest::newRow(qPrintable(asked.name + QLatin1String(", ") + ending.first)) << asked.name << ending.second;
}

void TestQuestions::signalWhileAskedDoesNothing()
{
    QFETCH(QString, question);
    QFETCH(int, signal);
    ScenarioProcess program;
    QVERIFY(program.start(QStringLiteral("signal"), {question, QString::number(signal)}));
    // Started, connected and asked as a user's program is: waited for
    // while it says it goes on. Its start (the program's windows, the
    // gearbox's model, all under the sanitizers) is one step that took
    // six minutes beside two busy processes per core.
    QVERIFY2(program.waitForEndWhileItGoesOn(900000), qPrintable(program.summary()));
    QVERIFY2(program.endedNormally(), qPrintable(program.summary()));
    const QString out = program.output();
    QVERIFY2(out.contains(QStringLiteral("scenario: the question is open")), qPrintable(program.summary()));
    QVERIFY2(out.contains(QStringLiteral("scenario: asked")), qPrintable(program.summary()));
    QVERIFY2(!out.contains(QStringLiteral("scenario: written: ")), qPrintable(program.summary()));
    QVERIFY2(!out.contains(QStringLiteral("scenario: its work was done")), qPrintable(program.summary()));
    QVERIFY2(!out.contains(QStringLiteral("scenario: went on to: ")), qPrintable(program.summary()));
}

void TestQuestions::serverQuestionEndedWithoutYes_data()
{
    QTest::addColumn<bool>("uploader");
    QTest::addColumn<int>("index");
    const QList<ServerAsks> all = everyServerQuestion();
    for (const bool uploader : {false, true})
        for (int i = 0; i < all.size(); ++i)
            QTest::newRow(qPrintable((uploader ? QStringLiteral("offline uploader: ")
                                               : QStringLiteral("firmware update window: "))
                                     + all.at(i).name))
                << uploader << i;
}

// The server asks; the box is ended by Escape, by its close button, and by
// its "yes" (the answer the walk must tell apart), each in a session of its
// own.
void TestQuestions::serverQuestionEndedWithoutYes()
{
    QFETCH(bool, uploader);
    QFETCH(int, index);
    const ServerAsks asks = everyServerQuestion().at(index);
    GcuSimulator gcu;
    GcuModeLinks links(gcu);
    QString error;
    QVERIFY2(links.start(&error), qPrintable(error));
    ShowMessageReq message;
    message.set_messagetitle(asks.title.toStdString());
    message.set_messagetext(asks.text.toStdString());
    for (const ShowMessageReq::Buttons b : asks.buttons)
        message.add_messagebuttons(b);
    message.set_escapebutton(asks.escape);

    const QList<std::function<void(QMessageBox *)>> ends{
        [](QMessageBox *box) { QTest::keyClick(box, Qt::Key_Escape); },
        [](QMessageBox *box) { box->close(); }, // as its close button does
        [&asks](QMessageBox *box) {
            box->button(QMessageBox::StandardButton(int(toMessageBoxButtons(asks.buttons.first()))))->click();
        },
    };
    QList<int> answered;
    for (const auto &end : ends) {
        UpdateServerSimulator server;
        server.setScript(UpdateServerSimulator::messageScript(message) << UpdateServerSimulator::wait(120000));
        QVERIFY(server.listen());
        QSettings().setValue(QStringLiteral("firmwareRelay/port"), server.serverPort());
        {
            QSettings offline(QStringLiteral("Rod-Udaviz"), QStringLiteral("Uploader"));
            offline.setValue(QStringLiteral("ui/offlineLoader"), false);
            offline.setValue(QStringLiteral("network/host"), QStringLiteral("127.0.0.1"));
            offline.setValue(QStringLiteral("network/port"), server.serverPort());
        }
        std::unique_ptr<QWidget> window;
        QPushButton *connectButton = nullptr;
        QPlainTextEdit *log = nullptr;
        LoaderLink *link = nullptr;
        if (uploader) {
            auto *w = new UploaderApp;
            window.reset(w);
            connectButton = w->pushButton_2;
            log = w->plainTextEdit_2;
            link = w->link();
        } else {
            auto *w = new NewLoaderGUI(nullptr);
            window.reset(w);
            connectButton = w->connectButton;
            log = w->logView;
            link = w->link();
        }
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get(), WaitBound::ms()));
        QTRY_COMPARE_WITH_TIMEOUT(link->ports().size(), 1, 30000);
        QTest::mouseClick(connectButton, Qt::LeftButton);
        QMessageBox *box = nullptr;
        QTRY_VERIFY2_WITH_TIMEOUT((box = visibleBox(window.get())) != nullptr,
                                  qPrintable(log->toPlainText().right(300)), 30000);
        // As the server said it, through the relay, in the window the user has.
        QCOMPARE(box->windowTitle(), asks.shownTitle);
        QCOMPARE(box->text(), asks.shownText);
        end(box);
        const auto answers = [&server] {
            QList<int> buttons;
            for (const SoftwareServerResponse &a : server.answers())
                if (a.resp_case() == SoftwareServerResponse::kShowMessage)
                    buttons << int(a.showmessage().clickedbutton());
            return buttons;
        };
        QTRY_VERIFY2_WITH_TIMEOUT(!answers().isEmpty(), qPrintable(server.events().join(QLatin1Char('\n'))), 30000);
        QCOMPARE(answers().size(), 1);
        answered << answers().first();
        window->close();
    }
    const QList<int> expected{int(asks.onEscape), int(ShowMessageResp::bNoButton), int(asks.buttons.first())};
    QCOMPARE(answered, expected);
}

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    application.setAttribute(Qt::AA_Use96Dpi, true);
    const QStringList scenario = ScenarioProcess::requested(argc, argv);
    if (!scenario.isEmpty())
        return scenario.value(0) == QLatin1String("signal") ? signalScenario(application, scenario.mid(1)) : 1;
    TestQuestions test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_questions.moc"
