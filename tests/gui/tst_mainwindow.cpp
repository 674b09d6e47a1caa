/*
 * Drives the real main window `GUI` through its menus, shortcuts, modal dialogs and direct calls,
 * then checks the widgets and signals that result. Before each test `init` makes a temporary home
 * folder, an `EventRecorder` standing in as the link, and a new window on top of both; `cleanup`
 * takes them down again. Requests to the device show up as event types in the recorder or as
 * signals of the window, while the connection state is pushed in through the shared
 * `AppManager::st`. Dialogs are answered by a `ModalScript` that has to be filled before the
 * action that opens them. Where a gearbox model is needed, it must outlive the window's use of it,
 * so `depopulateUi` comes before the model goes.
 */
#include "GuiTestSupport.h"
#include "ModalHelper.h"
#include "PipeFile.h"

#include "../io/IoFixture.h"

#include "app/ui/AppManager.h"
#include "comm/CommService.h"
#include "comm/Events.h"
#include "comm/VersionDictionary.h"
#include "dictionaries/GearboxDescriptor.h"
#include "gui/ui/AboutDialog.h"
#include "gui/ui/CandumpWidget.h"
#include "gui/ui/CustomButtonsWidget.h"
#include "gui/ui/FaultStatusWidget.h"
#include "gui/ui/GeneralConfWidget.h"
#include "gui/ui/GUI.h"
#include "gui/ui/IoDataWidget.h"
#include "gui/ui/PopupWindow.h"
#include "gui/ui/StatusBarWidget.h"
#include "loader/ui/NewLoaderGUI.h"
#include "logger/Logger.h"
#include "logger/ui/LoggerView.h"
#include "logger/ui/LogViewer.h"

#include <QAction>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScreen>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <memory>

using ModalHelper::ModalScript;
using ModalHelper::finish;

namespace {

// Compares the exact text of the menu's direct entries and returns the first match, without
// descending into submenus. The result is null when nothing matches, so callers either verify it
// or rely on an entry that `actions_data` already covers.
QAction *findAction(QMenu *menu, const QString &text)
{
    for (QAction *a : menu->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

// Keeps the order of the bar, so a comparison with a fixed list also catches entries that moved.
QStringList topLevelEntries(QMenuBar *bar)
{
    QStringList texts;
    for (QAction *a : bar->actions())
        texts << a->text();
    return texts;
}

} // namespace

// Test functions with a `_data` partner run once per row, and `init` and `cleanup` run around each
// row, so no row sees the window of the one before. The functions read the window's own members
// directly instead of searching for child widgets by name.
class tst_MainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startsMaximisedWithStartupScreen();
    void menuBarEntries();
    void actions_data();
    void actions();
    void deviceActionsFollowConnection();
    void connectActionTogglesConnectAndDisconnect();
    void sendDisablesDeviceActionsUntilResult_data();
    void sendDisablesDeviceActionsUntilResult();
    void questionsGuardDownloadAndReboot_data();
    void questionsGuardDownloadAndReboot();
    void gearboxChooserReturnsRowOfChosenName_data();
    void gearboxChooserReturnsRowOfChosenName();
    void gearboxChooserCancelled();
    void populationBuildsOneActionPerIoType();
    void frameAndEnlargeRestoreGeometry();
    void closeAsksFirst_data();
    void closeAsksFirst();
    void expertModeChord();
    void customEvents();
    void dataFolderShown_data();
    void dataFolderShown();
    void loadFromFileEmitsAllBytes();
    void loadFromFileCancelled();
    void chosenPipeIsRefused_data();
    void chosenPipeIsRefused();
    void saveToFileAddsSuffix();
    void statusTextsArePlain();
    void aboutShowsKeyBinds();
    void toolWindowsAreRecreated();
    void candumpWindowFollowsNewLogger();
    void spacePausesVisibleLogger();
    void linkReportsThroughWindow();

private:
    // Changes the shared connection state rather than calling the window, so a test also covers
    // the way the window learns about it.
    void connectGcu(bool connected);

    // Members are destroyed in reverse order: window first, then the link it was given a raw
    // pointer to, then the folder. Keep `gui` below `link` if members are added or moved.
    std::unique_ptr<QTemporaryDir> home;
    std::unique_ptr<EventRecorder> link;
    std::unique_ptr<GUI> gui;
};

void tst_MainWindow::initTestCase()
{
    // The scripts press buttons and pick files in Qt widgets. A native file dialog is not a
    // `QWidget`, so they could not reach it.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    // Never reach outside: a closed local port.
    qputenv("SUITE_UPDATE_URL", "http://127.0.0.1:1");
}

void tst_MainWindow::init()
{
    // `reset` also drops whatever a previous test left behind.
    home.reset(new QTemporaryDir());
    QVERIFY(home->isValid());
    // Set before the window is built, so that any home path looked up during construction already
    // points into the temporary folder.
    qputenv("HOME", home->path().toUtf8());
    link.reset(new EventRecorder());
    gui.reset(new GUI(link.get()));
    // Shortcuts fire only in the active window, and many tests send key clicks straight after
    // this. Without the wait those clicks could be lost.
    QApplication::setActiveWindow(gui.get());
    QVERIFY(QTest::qWaitForWindowActive(gui.get(), WaitBound::ms()));
}

void tst_MainWindow::cleanup()
{
    // The connection state is static and survives the window. It is set back while the window
    // still exists, so the next test starts disconnected.
    if (AppManager::st.gcuConnected)
        AppManager::st.setGcuConnected(false);
    // The window goes before the link because it was built with a pointer to it. Both resets do
    // nothing when a test has already emptied the pointer.
    gui.reset();
    link.reset();
    // Also static: without this, a test that runs after `expertModeChord` would start with expert
    // mode on.
    GUI::cheatsOn = false;
}

void tst_MainWindow::connectGcu(bool connected)
{
    AppManager::st.setGcuConnected(connected);
}

void tst_MainWindow::startsMaximisedWithStartupScreen()
{
    QCOMPARE(gui->windowTitle(), QStringLiteral("ROD UDAVIZ suite"));
    // Window state and flags are bit sets, so single bits are tested; other bits may be set as
    // well.
    QVERIFY(gui->windowState() & Qt::WindowMaximized);
    QVERIFY(!(gui->windowFlags() & Qt::WindowTitleHint));
    QVERIFY(gui->initialized);
    QVERIFY(gui->startupScreen->isVisible());
    QVERIFY(!gui->mainArea->isVisible());
    QVERIFY(!QApplication::windowIcon().isNull());
    // Only the first line is fixed: for a version "1.2" the text has to start with "v1.2" and a
    // line break, and what follows is free.
    QVERIFY(gui->welcomeText->text().startsWith(QStringLiteral("v%1\n").arg(VersionDictionary::getLastVersion())));

    // The strip at the right end of the menu bar: minimise, frame, close.
    auto *strip = qobject_cast<CustomButtonsWidget *>(gui->menuBar()->cornerWidget(Qt::TopRightCorner));
    QVERIFY(strip);
    // The corner widget and the member must be the same object, since other tests click the
    // buttons through the member.
    QCOMPARE(strip, gui->customButtonsWidget);
    auto *layout = qobject_cast<QHBoxLayout *>(strip->layout());
    QVERIFY(layout);
    QCOMPARE(layout->itemAt(0)->widget(), strip->minimizeButton);
    QCOMPARE(layout->itemAt(1)->widget(), strip->frameButton);
    QCOMPARE(layout->itemAt(2)->widget(), strip->closeButton);
    QVERIFY(!strip->closeButton->icon().isNull());

    // Only the maps area of the main area is meant to show.
    QVERIFY(!gui->mapsArea->isHidden());
    // `isHidden` reads the widget's own hide flag. `isVisible` would be false for all children
    // here, because the main area around them is not shown yet, and so would prove nothing.
    QVERIFY(gui->ioDataScroll->isHidden());
    QVERIFY(gui->driverIoDataScroll->isHidden());
    QVERIFY(gui->loggerView->isHidden());
    // Nothing to set before a gearbox is chosen: the general settings window
    // is not built yet (nor the status bar, shown with the first gearbox).
    QVERIFY(!gui->generalConfWidgetScroll);
    QVERIFY(!gui->statusBarWidget);
}

void tst_MainWindow::menuBarEntries()
{
    QCOMPARE(topLevelEntries(gui->menuBar()),
             QStringList({"File", "I/O Configuration", "System setup", "Device", "View", "About"}));
    QStringList device;
    // Separators have no useful text, so they are written as "-" to keep their position in the
    // comparison. The menu is expected to begin with one.
    for (QAction *a : gui->deviceMenu->actions())
        device << (a->isSeparator() ? QStringLiteral("-") : a->text());
    QCOMPARE(device, QStringList({"-", "Connect to device", "Download configuration from DAZ",
                                  "Send configuration to DAZ", "Reboot device", "Open Candump Window",
                                  "Firmware loader", "Start data logger", "Adaptation (GCU)"}));
}

void tst_MainWindow::actions_data()
{
    // The rows describe a new window with no connection and no gearbox. The menu is part of the
    // key because "Show I/O configuration" exists in two menus, with a shortcut in only one of
    // them.
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QKeySequence>("key");
    QTest::addColumn<bool>("checkable");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<bool>("enabled");

    auto row = [](const char *menu, const char *text, QKeySequence key, bool checkable, bool checked, bool enabled) {
        // The row is named after menu and entry, for example "File/Open DAZ data folder", so a
        // failure names the action directly.
        QTest::addRow("%s/%s", menu, text) << QString(menu) << QString(text) << key << checkable << checked << enabled;
    };
    // An empty sequence equals the shortcut of an action that has none, so these rows also fail if
    // a shortcut is added.
    const QKeySequence none;
    // Save and Open use Qt's standard keys, which resolve to the platform's own binding; the
    // remaining shortcuts are fixed texts.
    row("File", "Save config to file...", QKeySequence::Save, false, false, true);
    row("File", "Load config from file...", QKeySequence::Open, false, false, true);
    row("File", "Open DAZ data folder", none, false, false, true);
    row("I/O Configuration", "Show I/O configuration", none, true, false, true);
    row("I/O Configuration", "View all", none, false, false, true);
    row("I/O Configuration", "Hide all", none, false, false, true);
    row("System setup", "Device mode...", none, false, false, true);
    row("System setup", "General settings...", none, false, false, false);
    // This label holds until the connection state first changes; afterwards the action reads
    // "Disconnect from GCU" or "Connect to GCU", as `connectActionTogglesConnectAndDisconnect`
    // checks.
    row("Device", "Connect to device", QKeySequence("Shift+C"), false, false, true);
    row("Device", "Download configuration from DAZ", QKeySequence("Shift+D"), false, false, false);
    row("Device", "Send configuration to DAZ", QKeySequence("Shift+S"), false, false, false);
    row("Device", "Reboot device", QKeySequence("Shift+R"), false, false, false);
    row("Device", "Open Candump Window", none, false, false, false);
    row("Device", "Firmware loader", none, false, false, true);
    row("Device", "Start data logger", QKeySequence("Shift+E"), true, false, true);
    row("Device", "Adaptation (GCU)", none, false, false, false);
    row("View", "Show data logger", QKeySequence("Shift+W"), true, false, true);
    row("View", "Show Maps", QKeySequence("Shift+M"), true, true, true);
    row("View", "Show I/O configuration", QKeySequence("Shift+Q"), true, false, true);
    row("View", "Show I/O assignment", QKeySequence("Shift+A"), true, false, true);
    row("View", "Show DAZ IO summary", none, false, false, true);
    row("View", "Show DAZ live data", QKeySequence("Shift+G"), false, false, false);
    row("View", "Open Log", QKeySequence("Shift+F"), false, false, true);
}

void tst_MainWindow::actions()
{
    QFETCH(QString, menu);
    QFETCH(QString, text);
    QFETCH(QKeySequence, key);
    QFETCH(bool, checkable);
    QFETCH(bool, checked);
    QFETCH(bool, enabled);

    QMenu *m = nullptr;
    for (QAction *a : gui->menuBar()->actions())
        if (a->text() == menu)
            m = a->menu();
    // `findAction` dereferences the menu, so a misspelt menu name has to stop the test here.
    QVERIFY(m);
    QAction *action = findAction(m, text);
    QVERIFY2(action, qPrintable(text));
    QCOMPARE(action->shortcut(), key);
    QCOMPARE(action->isCheckable(), checkable);
    QCOMPARE(action->isChecked(), checked);
    QCOMPARE(action->isEnabled(), enabled);
}

void tst_MainWindow::deviceActionsFollowConnection()
{
    QSignalSpy uploads(gui.get(), &GUI::uploadConfigTrigger);
    // Disconnected, the action behind Shift+S is disabled, and its shortcut must not start an
    // upload either.
    QTest::keyClick(gui.get(), Qt::Key_S, Qt::ShiftModifier);
    QCOMPARE(uploads.count(), 0);

    connectGcu(true);
    for (QAction *a : {gui->sendAction, gui->downloadAction, gui->rebootAction, gui->candumpAction,
                       gui->adaptationAction})
        QVERIFY2(a->isEnabled(), qPrintable(a->text()));
    // A new window has no status bar object, and no gearbox is chosen in this test, so the test
    // relies on the connection having built it.
    QCOMPARE(gui->statusBarWidget->connectionLabel->text(), QStringLiteral("ON"));
    QVERIFY(link->types.contains(CustomEvent::MapTunerStart));
    QCOMPARE(gui->popupWindow->label->text(), QStringLiteral("GCU Connected"));

    QTest::keyClick(gui.get(), Qt::Key_S, Qt::ShiftModifier);
    QCOMPARE(uploads.count(), 1);
    // Ends the upload started by the shortcut. Otherwise the actions would still be disabled by
    // the pending send, and the check after the disconnection would pass for the wrong reason.
    gui->uploadSuccessful();

    connectGcu(false);
    for (QAction *a : {gui->sendAction, gui->downloadAction, gui->rebootAction, gui->candumpAction,
                       gui->adaptationAction})
        QVERIFY2(!a->isEnabled(), qPrintable(a->text()));
    QCOMPARE(gui->statusBarWidget->connectionLabel->text(), QStringLiteral("OFF"));
    QCOMPARE(gui->popupWindow->label->text(), QStringLiteral("GCU Disconnected"));
}

void tst_MainWindow::connectActionTogglesConnectAndDisconnect()
{
    QTest::keyClick(gui.get(), Qt::Key_C, Qt::ShiftModifier);
    // Checked without running the event loop: the click itself must have sent exactly one event.
    // The `QTRY_COMPARE` below then runs the loop until the queued one arrives.
    QCOMPARE(link->types, QList<int>({CustomEvent::Connect}));
    // The fault list request is queued behind the connect attempt.
    QTRY_COMPARE(link->types, QList<int>({CustomEvent::Connect, CustomEvent::FaultGetFaultsReq}));

    connectGcu(true);
    QCOMPARE(gui->connectAction->text(), QStringLiteral("Disconnect from GCU"));
    // Connecting sends events of its own, such as `MapTunerStart`, so the list is emptied to let
    // the exact comparison see just the effect of the key.
    link->types.clear();
    QTest::keyClick(gui.get(), Qt::Key_C, Qt::ShiftModifier);
    QCOMPARE(link->types, QList<int>({CustomEvent::Disconnect}));

    connectGcu(false);
    QCOMPARE(gui->connectAction->text(), QStringLiteral("Connect to GCU"));
    link->types.clear();
    gui->connectAction->trigger();
    // Looks at the first event alone, because others may follow it. `value(0)` gives 0 for an
    // empty list instead of asserting, so a missing event shows as an ordinary failed comparison.
    QCOMPARE(link->types.value(0), int(CustomEvent::Connect));
    QVERIFY(!link->types.contains(CustomEvent::Disconnect));
}

void tst_MainWindow::sendDisablesDeviceActionsUntilResult_data()
{
    // Both outcomes must release the actions again; the rows differ in the call that ends the
    // upload and in the message shown.
    QTest::addColumn<bool>("success");
    QTest::addColumn<QString>("message");
    QTest::newRow("success") << true << QStringLiteral("Configuration upload successful!");
    QTest::newRow("failure") << false << QStringLiteral("Upload failed: No gearbox generation selected");
}

void tst_MainWindow::sendDisablesDeviceActionsUntilResult()
{
    QFETCH(bool, success);
    QFETCH(QString, message);

    connectGcu(true);
    QSignalSpy uploads(gui.get(), &GUI::uploadConfigTrigger);
    bool disabledWhenEmitted = false;
    // The slot runs inside the emission and records the state at that moment. Checking after
    // `trigger` could not tell whether the action was disabled before or after the signal went
    // out.
    connect(gui.get(), &GUI::uploadConfigTrigger, this, [&] { disabledWhenEmitted = !gui->sendAction->isEnabled(); });
    gui->sendAction->trigger();
    QCOMPARE(uploads.count(), 1);
    QVERIFY(disabledWhenEmitted);
    QCOMPARE(gui->statusBar()->currentMessage(), QStringLiteral("Uploading configuration..."));
    QVERIFY(gui->popupWindow->isVisible());

    // The loader action is in this list although it works without a connection: a running upload
    // blocks it too. The candump action is left out.
    const QList<QAction *> guarded = {gui->sendAction, gui->downloadAction, gui->rebootAction, gui->adaptationAction,
                                      gui->loaderAction};
    for (QAction *a : guarded)
        QVERIFY2(!a->isEnabled(), qPrintable(a->text()));
    // A reconnection during the send does not bring them back.
    connectGcu(false);
    // Connecting normally enables the device actions, so this is the step that could wrongly lift
    // the lock of a running upload.
    connectGcu(true);
    for (QAction *a : guarded)
        QVERIFY2(!a->isEnabled(), qPrintable(a->text()));
    // The progress popup stays until the result.
    QTest::qWait(900);
    // The reconnection replaced the upload text in the same popup, and after 900 ms that newer
    // text must still be its label.
    QCOMPARE(gui->popupWindow->label->text(), QStringLiteral("GCU Connected"));

    if (success)
        gui->uploadSuccessful();
    else
        gui->uploadFailed(QStringLiteral("No gearbox generation selected"));
    // The device is still connected at this point, so all of the actions come back, after a
    // failure as well as after a success.
    for (QAction *a : guarded)
        QVERIFY2(a->isEnabled(), qPrintable(a->text()));
    QCOMPARE(gui->statusBar()->currentMessage(), message);
    QCOMPARE(gui->popupWindow->label->text(), message);
    // After a result the popup goes away by itself a little later, hence the polling instead of a
    // direct check.
    QTRY_VERIFY(!gui->popupWindow->isVisible());
}

void tst_MainWindow::questionsGuardDownloadAndReboot_data()
{
    QTest::addColumn<bool>("reboot");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("emitted");
    QTest::newRow("download yes") << false << "Yes" << 1;
    QTest::newRow("download no") << false << "No" << 0;
    QTest::newRow("reboot yes") << true << "Yes" << 1;
    QTest::newRow("reboot no") << true << "No" << 0;
}

void tst_MainWindow::questionsGuardDownloadAndReboot()
{
    QFETCH(bool, reboot);
    QFETCH(QString, answer);
    QFETCH(int, emitted);

    connectGcu(true);
    QSignalSpy downloads(gui.get(), &GUI::downloadConfigTrigger);
    QSignalSpy resets(gui.get(), &GUI::gcuResetTrigger);
    ModalScript script;
    // The answer is queued before the action is triggered, because a modal question can hold
    // `trigger` until someone answers it.
    script.press(answer);
    (reboot ? gui->rebootAction : gui->downloadAction)->trigger();
    QVERIFY(finish(script));
    QVERIFY2(script.failures.isEmpty(), qPrintable(script.failures.join(", ")));
    // Exactly one dialog: a second question, or none at all, fails here before the texts are
    // compared.
    QCOMPARE(script.seen.size(), 1);
    if (reboot) {
        QCOMPARE(script.seen.at(0).title, QStringLiteral("Reboot GCU"));
        QCOMPARE(script.seen.at(0).text, QStringLiteral("Warning! Make sure the car is STOPPED. Do you want to continue?"));
    } else {
        QCOMPARE(script.seen.at(0).title, QStringLiteral("Download configuration"));
        QCOMPARE(script.seen.at(0).text, QStringLiteral("Warning! All unsaved data will be lost. Continue?"));
    }
    // The signal of the other action must stay silent too. "reboot yes" expects 1 reset and 0
    // downloads, "download yes" the reverse, and both "no" rows expect 0 and 0.
    QCOMPARE(resets.count(), reboot ? emitted : 0);
    QCOMPARE(downloads.count(), reboot ? 0 : emitted);
    if (!reboot && emitted) {
        QCOMPARE(gui->statusBar()->currentMessage(), QStringLiteral("Downloading configuration..."));
        QVERIFY(gui->popupWindow->isVisible());
        // The download stays in progress until its result is reported, and the report is also
        // expected to replace the startup screen with the main area.
        gui->downloadSuccessful();
        QCOMPARE(gui->statusBar()->currentMessage(), QStringLiteral("Configuration download successful!"));
        // `isVisibleTo` asks whether the widget would show if the window did, so the answer does
        // not depend on the state of the window itself.
        QVERIFY(gui->mainArea->isVisibleTo(gui.get()));
        QVERIFY(!gui->startupScreen->isVisibleTo(gui.get()));
    }
}

void tst_MainWindow::gearboxChooserReturnsRowOfChosenName_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("DAZ VANTIX") << "DAZ VANTIX";
    QTest::newRow("first") << "Aisin a960e";
    QTest::newRow("last") << "ZF 8HP";
    // Covers a name with brackets and a space, which must come back from the chooser as it went
    // in.
    QTest::newRow("brackets") << "DCT GS7 [dummy]";
}

void tst_MainWindow::gearboxChooserReturnsRowOfChosenName()
{
    QFETCH(QString, name);

    // The catalogue hands over heap objects that the caller must delete. The names are copied into
    // the list first, so they stay valid after `qDeleteAll`.
    const QVector<GearboxDescriptor *> catalogue = buildGearboxCatalogue();
    QStringList names;
    for (const GearboxDescriptor *d : catalogue)
        names << d->name;
    qDeleteAll(catalogue);
    names.sort(Qt::CaseSensitive);

    ModalScript script;
    script.choose(name);
    // The row is an index into the list passed in, which is sorted here, not into the catalogue.
    // It is therefore turned back into a name through the same list.
    const int row = gui->selectGearbox(names);
    QVERIFY(finish(script));
    QVERIFY2(script.failures.isEmpty(), qPrintable(script.failures.join(", ")));
    QCOMPARE(script.seen.at(0).title, QStringLiteral("Select gearbox. [Warning! All unsaved data will be lost!!!]"));
    QCOMPARE(script.seen.at(0).text, QStringLiteral("Gearbox model:"));
    QVERIFY(row >= 0);
    QCOMPARE(names.at(row), name);
    QVERIFY(!gui->startupScreen->isVisibleTo(gui.get()));
    QVERIFY(gui->mainArea->isVisibleTo(gui.get()));
}

void tst_MainWindow::gearboxChooserCancelled()
{
    ModalScript script;
    script.cancel();
    // Cancelling gives -1, which is no valid row, and must leave the startup screen where it is.
    QCOMPARE(gui->selectGearbox({"A", "B"}), -1);
    QVERIFY(finish(script));
    QVERIFY(gui->startupScreen->isVisibleTo(gui.get()));
    QVERIFY(!gui->mainArea->isVisibleTo(gui.get()));
    // Nothing to choose from: no dialog at all.
    QCOMPARE(gui->selectGearbox({}), -1);
    // The count still stands at the one dialog cancelled above, so the call with the empty list
    // opened nothing.
    QCOMPARE(script.handledCount(), 1);
}

void tst_MainWindow::populationBuildsOneActionPerIoType()
{
    // Two gearbox changes, as the application core makes them.
    std::unique_ptr<IoFixture> model;
    // The second round shows that a gearbox change removes what the first one built: the counts
    // below would be too high if old actions stayed behind.
    for (int round = 0; round < 2; ++round) {
        if (model)
            gui->depopulateUi();
        // Reached after `depopulateUi`, because this destroys the previous model, whose objects
        // the window had been given as raw pointers.
        model.reset(new IoFixture(round == 0 ? DriverDesc_Dq250() : DriverDesc_Zf8hp()));
        model->loadEmpty();
        gui->populateUi(model->gui.get(), model->app->driverIoFunctionDictionary, model->gearbox.get(), nullptr,
                        nullptr, nullptr, nullptr, nullptr, model->container.get(), model->inputs.get(),
                        model->outputs.get(), nullptr, nullptr);
    }

    const QList<IoTypeGuiDesc *> types = model->gui->ioGuiDictionary->typeDescs();
    QVERIFY(!types.isEmpty());
    // One action per type of the second model; leftovers of the first would make the sizes differ.
    QCOMPARE(gui->ioTypeActions.size(), types.size());
    const QList<QAction *> menu = gui->ioMenu->actions();
    // The entries per type follow the separator that comes right after "Hide all". If "Hide all"
    // is at index 2, the separator is at 3, and with 5 types the menu has 9 entries: 9 - 3 - 1 =
    // 5.
    const int separator = menu.indexOf(findAction(gui->ioMenu, QStringLiteral("Hide all"))) + 1;
    QVERIFY(menu.at(separator)->isSeparator());
    QCOMPARE(menu.size() - separator - 1, types.size());
    for (QAction *a : gui->ioTypeActions)
        QVERIFY(a->isChecked());

    // Both actions start out disabled. It is the model that enables them; no connection is made in
    // this test.
    QVERIFY(gui->generalSettingsAction->isEnabled());
    QVERIFY(gui->liveDataAction->isEnabled());
    QVERIFY(gui->generalConfWidget);
    // The general settings window: 70 % by 90 % of the screen, centred at the top.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // On a screen of 1920 by 1080 this gives 1344 by 972, and the left edge is at (1920 - 1344) /
    // 2 = 288. The conversion to `int` cuts fractions off, so the window has to round the same
    // way.
    const QSize settings(int(screen.width() * 0.7), int(screen.height() * 0.9));
    QVERIFY(gui->generalConfWidgetScroll->isHidden());
    QCOMPARE(gui->generalConfWidgetScroll->windowTitle(), QStringLiteral("General settings.."));
    QCOMPARE(gui->generalConfWidgetScroll->size(), settings);
    QCOMPARE(gui->generalConfWidgetScroll->pos(), QPoint((screen.width() - settings.width()) / 2, 0));
    gui->generalSettingsAction->trigger();
    QVERIFY(gui->generalConfWidgetScroll->isVisible());
    QCOMPARE(gui->generalConfWidgetScroll->widget(), gui->generalConfWidget);
    // Closed again so that it does not keep the activation the main window needs for the Alt+4
    // shortcut.
    gui->generalConfWidgetScroll->hide();

    // Alt+4 toggles the digital inputs' table.
    int digital = -1;
    // The type is found by its shortcut, so the test does not depend on its numeric id. If no
    // action has Alt+4, `digital` stays -1 and the next check fails.
    for (auto it = gui->ioTypeActions.constBegin(); it != gui->ioTypeActions.constEnd(); ++it)
        if (it.value()->shortcut() == QKeySequence(QStringLiteral("Alt+4")))
            digital = it.key();
    QVERIFY(digital >= 0);
    // Actions and tables share the type id as key. `value` returns null for an unknown id, which
    // the following line catches.
    IoWidget *table = gui->ioData->ioWidgets.value(digital);
    QVERIFY(table);
    QVERIFY(!table->isHidden());
    QTest::keyClick(gui.get(), Qt::Key_4, Qt::AltModifier);
    QVERIFY(table->isHidden());
    QTest::keyClick(gui.get(), Qt::Key_4, Qt::AltModifier);
    QVERIFY(!table->isHidden());

    findAction(gui->ioMenu, QStringLiteral("Hide all"))->trigger();
    for (auto it = gui->ioTypeActions.constBegin(); it != gui->ioTypeActions.constEnd(); ++it) {
        // The tick and the table must change together, otherwise the next click on an entry would
        // do the opposite of what its tick shows.
        QVERIFY(!it.value()->isChecked());
        QVERIFY(gui->ioData->ioWidgets.value(it.key())->isHidden());
    }

    gui->depopulateUi();
    QVERIFY(gui->ioTypeActions.isEmpty());
    // The fixed entries up to and including the separator remain. With the separator at index 3
    // that makes 4.
    QCOMPARE(gui->ioMenu->actions().size(), separator + 1);
    QVERIFY(!gui->generalSettingsAction->isEnabled());
    // The settings widget belongs to the model that is being removed, so the pointer must be empty
    // and not left dangling.
    QVERIFY(!gui->generalConfWidget);
}

void tst_MainWindow::frameAndEnlargeRestoreGeometry()
{
    // The first frame switch has nothing to restore.
    gui->FrameWindow();
    // The corner of the menu bar holds one of two widgets: the enlarge button while framed, the
    // strip of three buttons otherwise. Each switch must clear the pointer to the one it removes.
    QVERIFY(gui->enlargeButton);
    QCOMPARE(gui->menuBar()->cornerWidget(Qt::TopRightCorner), gui->enlargeButton);
    QVERIFY(!gui->customButtonsWidget);
    QVERIFY(gui->windowFlags() & Qt::WindowCloseButtonHint);

    // The window started maximised; the state is cleared so that the geometry set next can take
    // effect.
    gui->setWindowState(Qt::WindowNoState);
    // `expandedTo` takes the larger value per direction, so a minimum of 1600 by 700 gives 1600 by
    // 900. A window asked to be smaller than its minimum would never reach the requested geometry,
    // and the comparison would time out.
    const QRect framed(QPoint(100, 120), gui->minimumSizeHint().expandedTo(QSize(1500, 900)));
    gui->setGeometry(framed);
    // Window systems may apply a new geometry later, so it is polled, here and after the return to
    // the frame.
    QTRY_COMPARE(gui->geometry(), framed);

    QTest::mouseClick(gui->enlargeButton, Qt::LeftButton);
    // The click removes the very button that was clicked, so the swap may finish after the click
    // has returned.
    QTRY_VERIFY(gui->customButtonsWidget);
    QVERIFY(!gui->enlargeButton);
    QCOMPARE(gui->menuBar()->cornerWidget(Qt::TopRightCorner), gui->customButtonsWidget);
    QVERIFY(gui->windowState() & Qt::WindowMaximized);

    QTest::mouseClick(gui->customButtonsWidget->frameButton, Qt::LeftButton);
    QTRY_VERIFY(gui->enlargeButton);
    // The enlarging above must have stored this geometry, as nothing else in the test sets it
    // again.
    QTRY_COMPARE(gui->geometry(), framed);
}

void tst_MainWindow::closeAsksFirst_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("closed");
    QTest::newRow("no") << "No" << false;
    QTest::newRow("yes") << "Yes" << true;
}

void tst_MainWindow::closeAsksFirst()
{
    QFETCH(QString, answer);
    QFETCH(bool, closed);

    ModalScript script;
    script.press(answer);
    // Uses the strip's own button, which is there because the window starts maximised and without
    // a title bar.
    QTest::mouseClick(gui->customButtonsWidget->closeButton, Qt::LeftButton);
    QVERIFY(finish(script));
    QVERIFY2(script.failures.isEmpty(), qPrintable(script.failures.join(", ")));
    QCOMPARE(script.seen.at(0).text, QStringLiteral("Are you sure you want to quit?"));
    // "No" must leave the window open, "Yes" must close it. The object still exists in both cases
    // and is deleted in `cleanup`.
    QCOMPARE(gui->isVisible(), !closed);
}

void tst_MainWindow::expertModeChord()
{
    ModalScript script;
    // Two answers, one for each press of the chord.
    script.press("OK").press("OK");
    QTest::keyClick(gui.get(), Qt::Key_J, Qt::ControlModifier | Qt::MetaModifier);
    // Waits until the first dialog has been answered and is gone. Sent earlier, the second chord
    // would meet a window blocked by the modal dialog.
    QVERIFY(QTest::qWaitFor([&] { return script.handledCount() == 1 && !ModalHelper::activeModal(); }, WaitBound::ms()));
    QVERIFY(GUI::cheatsOn);
    // Closing the dialog may leave the main window inactive, and the chord needs it active again.
    QApplication::setActiveWindow(gui.get());
    QVERIFY(QTest::qWaitForWindowActive(gui.get(), WaitBound::ms()));
    QTest::keyClick(gui.get(), Qt::Key_J, Qt::ControlModifier | Qt::MetaModifier);
    QVERIFY(finish(script));
    QCOMPARE(script.seen.size(), 2);
    QCOMPARE(script.seen.at(1).title, QString(24, QLatin1Char('*')));
    QCOMPARE(script.seen.at(1).text, QStringLiteral("GOD MODE ON"));
    // The second press confirms the mode and does not switch it off again.
    QVERIFY(GUI::cheatsOn);
}

void tst_MainWindow::customEvents()
{
    FaultGetFaultCountResp count;
    count.set_activefaultcount(3);
    EventFaultCountResp countEvent(count);
    // Calls the handler directly, so just this window changes and the shared state in
    // `AppManager::st` stays disconnected.
    gui->event_gcuConnectionStatusChanged(true);
    // `sendEvent` delivers at once and does not take ownership, so an event on the stack is fine.
    // It returns what the receiver returned, so true means the window accepted the event.
    QVERIFY(QCoreApplication::sendEvent(gui.get(), &countEvent));
    QCOMPARE(gui->statusBarWidget->faultStatusWidget->text(), QStringLiteral("Faults: 3"));
    // Disconnected, the count goes; one that was under way does not bring it back.
    gui->event_gcuConnectionStatusChanged(false);
    QCOMPARE(gui->statusBarWidget->faultStatusWidget->text(), QStringLiteral("Faults: -"));
    EventFaultCountResp late(count);
    QVERIFY(QCoreApplication::sendEvent(gui.get(), &late));
    QCOMPARE(gui->statusBarWidget->faultStatusWidget->text(), QStringLiteral("Faults: -"));

    QEvent unused(CustomEvent::type(CustomEvent::Unused1014));
    // An event type without any content must also be accepted, and without side effects that stop
    // the test.
    QVERIFY(QCoreApplication::sendEvent(gui.get(), &unused));
}

void tst_MainWindow::dataFolderShown_data()
{
    QTest::addColumn<QString>("existing");
    QTest::addColumn<QString>("shown");
    // The nearest existing folder is opened: the data folder, otherwise "Documents", otherwise the
    // home folder itself, which the empty text stands for.
    QTest::newRow("data folder") << "Documents/ROD UDAVIZ data" << "Documents/ROD UDAVIZ data";
    QTest::newRow("no data folder") << "Documents" << "Documents";
    QTest::newRow("no documents") << "" << "";
}

void tst_MainWindow::dataFolderShown()
{
    QFETCH(QString, existing);
    QFETCH(QString, shown);
    if (!existing.isEmpty())
        QVERIFY(QDir(home->path()).mkpath(existing));
    // Must exist before the action is triggered, since the folder is read back from its list
    // afterwards.
    RecordingShell shell;
    findAction(gui->fileMenu, QStringLiteral("Open DAZ data folder"))->trigger();
    QCOMPARE(shell.folders.size(), 1);
    const QString expected = shown.isEmpty() ? home->path() : QDir(home->path()).filePath(shown);
    // Both paths are brought to the same form first, so separators and trailing slashes make no
    // difference.
    QCOMPARE(QDir::cleanPath(QDir::fromNativeSeparators(shell.folders.at(0))), QDir::cleanPath(expected));
}

void tst_MainWindow::loadFromFileEmitsAllBytes()
{
    // The length is given because the content holds zero bytes; measured as a C string it would
    // end after the first byte. The 0xff covers values outside ASCII.
    const QByteArray bytes("\x05\x00\x00\x00\x00\x01\x02\xff\x00", 9);
    const QString path = QDir(home->path()).filePath(QStringLiteral("config.gcu"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    // Closing writes the buffered bytes to disk before the window reads the file.
    file.close();

    std::string received;
    int emitted = 0;
    connect(gui.get(), &GUI::loadConfigFromFile, this, [&](std::string content) {
        received = content;
        ++emitted;
    });
    ModalScript script;
    // Two dialogs in this order: the warning about loading, then the file chooser.
    script.press("Yes").selectFile(path);
    gui->loadAction->trigger();
    QVERIFY(finish(script));
    QVERIFY2(script.failures.isEmpty(), qPrintable(script.failures.join(", ")));
    QCOMPARE(script.seen.at(0).title, QStringLiteral("Load configuration from file"));
    QCOMPARE(script.seen.at(1).title, QStringLiteral("Load config from file"));
    QCOMPARE(emitted, 1);
    // Built from pointer and size, so bytes after an embedded zero take part in the comparison.
    QCOMPARE(QByteArray(received.data(), int(received.size())), bytes);
    QCOMPARE(gui->lastOpenedFile, path);
    QVERIFY(gui->mainArea->isVisibleTo(gui.get()));
}

void tst_MainWindow::loadFromFileCancelled()
{
    int emitted = 0;
    connect(gui.get(), &GUI::loadConfigFromFile, this, [&](std::string) { ++emitted; });
    {
        // Each half has its own script and scope, so no unused answer can carry over into the
        // other.
        ModalScript script;
        // Declining the question means no file chooser appears and the startup screen remains.
        script.press("No");
        gui->loadAction->trigger();
        QVERIFY(finish(script));
        QVERIFY(gui->startupScreen->isVisibleTo(gui.get()));
    }
    {
        ModalScript script;
        script.press("Yes").cancel();
        gui->loadAction->trigger();
        QVERIFY(finish(script));
        // A cancelled file choice still leaves the startup screen.
        QVERIFY(gui->mainArea->isVisibleTo(gui.get()));
    }
    QCOMPARE(emitted, 0);
}

void tst_MainWindow::chosenPipeIsRefused_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("title");
    // The two ways to open a chosen file, each with the title of the error message it must show.
    QTest::newRow("Load config from file") << "load" << "pipe.gcu" << "Configuration file error";
    QTest::newRow("Open Log") << "log" << "pipe.log" << "Open Log";
}

void tst_MainWindow::chosenPipeIsRefused()
{
    QFETCH(QString, action);
    QFETCH(QString, name);
    QFETCH(QString, title);
    // Opening a pipe would block the window until some program wrote to it.
    PipeFile pipe(QDir(home->path()).filePath(name));
    QVERIFY(pipe.made());
    int emitted = 0;
    connect(gui.get(), &GUI::loadConfigFromFile, this, [&](std::string) { ++emitted; });
    ModalScript script;
    // Only loading a configuration asks a question first. Its script is thus Yes, file, OK, while
    // the log's is just file, OK.
    if (action == QLatin1String("load"))
        script.press("Yes");
    script.selectFile(QDir(home->path()).filePath(name)).press("OK");
    (action == QLatin1String("load") ? gui->loadAction : gui->openLogAction)->trigger();
    QVERIFY(finish(script));
    QVERIFY2(script.failures.isEmpty(), qPrintable(script.failures.join(", ")));
    QVERIFY2(!pipe.opened(), "the pipe was opened");
    // The error is the third dialog for a configuration and the second for a log, so it is taken
    // from the end of the list.
    QCOMPARE(script.seen.last().title, title);
    QVERIFY2(script.seen.last().text.contains(QStringLiteral("not a regular file")), qPrintable(script.seen.last().text));
    QCOMPARE(emitted, 0);
    // A refused log must not leave an empty viewer behind; for the configuration row this holds as
    // well.
    QVERIFY(gui->findChildren<LogViewer *>().isEmpty());
}

void tst_MainWindow::saveToFileAddsSuffix()
{
    // Created beforehand because the save dialog is expected to start in this folder.
    QVERIFY(QDir(home->path()).mkpath(QStringLiteral("Documents/ROD UDAVIZ data")));
    const QString folder = QDir(home->path()).filePath(QStringLiteral("Documents/ROD UDAVIZ data"));
    QSignalSpy saves(gui.get(), &GUI::saveConfigToFile);
    ModalScript script;
    // Runs while the dialog is open, so its folder and filters can be inspected. A failed check in
    // here leaves only the lambda, yet still marks the test as failed.
    script.then([&](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        QVERIFY(dialog);
        QCOMPARE(QDir(dialog->directory()).absolutePath(), QDir(folder).absolutePath());
        QCOMPARE(dialog->nameFilters(), QStringList({"DAZ Suite GCU files (*.gcu)", "Any files (*)"}));
        ModalHelper::typeFileName(dialog, QDir(folder).filePath(QStringLiteral("mine")));
    });
    gui->saveAction->trigger();
    QVERIFY(finish(script));
    QCOMPARE(script.seen.at(0).title, QStringLiteral("Save config to file"));
    QCOMPARE(saves.count(), 1);
    // "mine" was typed and "mine.gcu" must arrive.
    QCOMPARE(saves.at(0).at(0).toString(), QDir(folder).filePath(QStringLiteral("mine.gcu")));
}

void tst_MainWindow::statusTextsArePlain()
{
    gui->setDeviceDescStatusBar(QStringLiteral("<b>car</b> & more"));
    // The label is looked up by number and verified, because `value` gives null for a missing key.
    QLabel *box = gui->statusBarWidget->statusLabels.value(static_cast<DriverWidgetStatus_e>(4));
    QVERIFY(box);
    QCOMPARE(box->text(), QStringLiteral("<b>car</b> & more"));
    // `text` returns the raw string whatever the format, so the comparison above would pass even
    // if the label drew the markup as bold. By default Qt guesses the format from the text.
    QCOMPARE(box->textFormat(), Qt::PlainText);
}

void tst_MainWindow::aboutShowsKeyBinds()
{
    gui->aboutAction->trigger();
    QVERIFY(gui->aboutDialog->isVisible());
    const QString text = gui->aboutDialog->textEdit->toPlainText();
    // The leading space and the space before the line break belong to the expected text.
    QVERIFY(text.startsWith(QStringLiteral(" Key binds of DAZ SUITE \nP = increase\n")));
    QVERIFY(text.contains(QStringLiteral("Shift + S = Send config to GCU\n")));
    QVERIFY(text.endsWith(QStringLiteral("Powered by Qt & Advanced Docking System")));
    // Either way of keeping the user from editing is accepted: read-only, or text that can merely
    // be selected.
    QVERIFY(gui->aboutDialog->textEdit->isReadOnly() || gui->aboutDialog->textEdit->textInteractionFlags() == Qt::TextSelectableByMouse);
    QTest::mouseClick(gui->aboutDialog->okButton, Qt::LeftButton);
    QVERIFY(!gui->aboutDialog->isVisible());
}

void tst_MainWindow::toolWindowsAreRecreated()
{
    connectGcu(true);
    gui->candumpAction->trigger();
    // A `QPointer` becomes null when its object is deleted, so it shows what happens to the first
    // window without touching freed memory.
    QPointer<CandumpWidget> first = gui->candumpWidget.data();
    QVERIFY(first && first->isVisible());
    gui->candumpAction->trigger();
    // Checked straight after `trigger`, with no event loop in between, so the old window must
    // already be deleted when the call returns.
    QVERIFY(!first);
    // Counts the children as well, because a forgotten old window would not show up in the member.
    QCOMPARE(gui->findChildren<CandumpWidget *>().size(), 1);
    QVERIFY(gui->candumpWidget->isVisible());

    gui->loaderAction->trigger();
    gui->loaderAction->trigger();
    QCOMPARE(gui->findChildren<NewLoaderGUI *>().size(), 1);
    QVERIFY(gui->loaderWindow->isVisible());
}

void tst_MainWindow::candumpWindowFollowsNewLogger()
{
    // Opened before any model, then two gearbox changes: each new logger must
    // hand its frames to the open window.
    connectGcu(true);
    gui->candumpAction->trigger();
    QVERIFY(gui->candumpWidget);

    std::unique_ptr<IoFixture> model;
    std::unique_ptr<Logger> logger;
    for (int round = 0; round < 2; ++round) {
        if (model)
            gui->depopulateUi();
        // The new model is built while the old one still exists, and replaces it only after the
        // window has been filled from the new one.
        std::unique_ptr<IoFixture> next(new IoFixture(round == 0 ? DriverDesc_Dq250() : DriverDesc_Zf8hp()));
        next->loadEmpty();
        std::unique_ptr<Logger> nextLogger(new Logger(next->container.get(), false, false));
        gui->populateUi(next->gui.get(), next->app->driverIoFunctionDictionary, next->gearbox.get(), nullptr, nullptr,
                        nullptr, nextLogger.get(), nullptr, next->container.get(), next->inputs.get(),
                        next->outputs.get(), nullptr, nullptr);
        // The old logger goes before the old model, because it was created with that model's
        // container.
        logger = std::move(nextLogger);
        model = std::move(next);

        // Taken again in each round, so the test does not care whether the rows of earlier loggers
        // are kept.
        const int rowsBefore = gui->candumpWidget->frameModel()->rowCount();
        // The third argument is 0x100 in the first round and 0x101 in the second, so the two
        // frames are not identical. The data is one byte with an explicit length.
        logger->candump(1, 1000, 0x100 + round, false, std::string("\x01", 1));
        QCOMPARE(gui->candumpWidget->frameModel()->rowCount(), rowsBefore + 1);
    }
    // The window lives on until `cleanup`, while the logger and the model end with this function,
    // so it has to let go of them here.
    gui->depopulateUi();
}

void tst_MainWindow::spacePausesVisibleLogger()
{
    QTest::keyClick(gui.get(), Qt::Key_Space);
    QVERIFY(!gui->loggerView->paused()); // hidden: nothing happens
    QTest::keyClick(gui.get(), Qt::Key_W, Qt::ShiftModifier);
    // The shortcut must keep the menu tick and the view in step.
    QVERIFY(gui->showLoggerAction->isChecked());
    QVERIFY(gui->loggerView->isVisible());
    // The same key pauses and resumes, now that the view is visible.
    QTest::keyClick(gui.get(), Qt::Key_Space);
    QVERIFY(gui->loggerView->paused());
    QTest::keyClick(gui.get(), Qt::Key_Space);
    QVERIFY(!gui->loggerView->paused());
}

namespace {
// Offers two ports with equal ids, so neither can be preferred and a choice has to be made. The
// paths do not exist, so no real device could be opened through them.
class TwoPorts : public PortEnumeratorIF
{
public:
    QList<PortEntry> availablePorts() const override
    {
        PortEntry a;
        a.portName = QStringLiteral("ttyACM0");
        a.path = QStringLiteral("/nonexistent/ttyACM0");
        a.serialNumber = QStringLiteral("A1");
        a.hasIds = true;
        a.vendorId = 0x04D8;
        a.productId = 0xEEF0;
        // Starts as a copy, so just name, path and serial number differ.
        PortEntry b = a;
        b.portName = QStringLiteral("ttyACM1");
        b.path = QStringLiteral("/nonexistent/ttyACM1");
        b.serialNumber = QStringLiteral("B2");
        return {a, b};
    }
};
} // namespace

// The link shows nothing itself: its messages, status texts and the choice
// among several GCUs go through the window.
void tst_MainWindow::linkReportsThroughWindow()
{
    // The window from `init` is tied to the recorder and is removed first. The local `link` below
    // hides the member of the same name for the rest of the function.
    gui.reset();
    CommService link;
    // The link takes over the enumerator, which is set before the window is created and before any
    // connection attempt.
    link.setPortEnumerator(std::unique_ptr<PortEnumeratorIF>(new TwoPorts()));
    gui.reset(new GUI(&link));

    ModalScript script;
    // OK is for the message, cancel for the later choice between the two devices.
    script.press("OK").cancel();
    emit link.userMessage(CommService::Critical, QStringLiteral("Wrong firmware"), QStringLiteral("<b>old</b>"));
    // The message must be answered and gone before the test goes on, so that the chooser gets the
    // second answer.
    QVERIFY(QTest::qWaitFor([&] { return script.handledCount() == 1 && !ModalHelper::activeModal(); }, WaitBound::ms()));
    QCOMPARE(script.seen.at(0).title, QStringLiteral("Wrong firmware"));
    // Tags must arrive unchanged as text, as they may come from outside the window.
    QCOMPARE(script.seen.at(0).text, QStringLiteral("<b>old</b>"));

    emit link.statusTextChanged(3, QStringLiteral("<i>SN</i>"));
    QLabel *serial = gui->statusBarWidget->statusLabels.value(static_cast<DriverWidgetStatus_e>(3));
    QCOMPARE(serial->text(), QStringLiteral("<i>SN</i>"));
    QCOMPARE(serial->textFormat(), Qt::PlainText);

    // Two GCUs: the window asks which; cancelling connects nothing.
    link.connectToGcu();
    // Waits for the cancelled choice; only then does the check of the connection state mean
    // anything.
    QVERIFY(finish(script));
    QCOMPARE(script.seen.at(1).title, QStringLiteral("Select GCU"));
    QCOMPARE(script.seen.at(1).text, QStringLiteral("GCU:"));
    QVERIFY(!AppManager::st.gcuConnected);
    // The local link is destroyed when the function returns, so the window using it has to go
    // first. `cleanup` then finds an empty pointer.
    gui.reset();
}

// Creates the `QApplication` that widgets need and runs the slots. The generated file is included
// below because the class with `Q_OBJECT` is declared in a source file and not in a header.
QTEST_MAIN(tst_MainWindow)
#include "tst_mainwindow.moc"
