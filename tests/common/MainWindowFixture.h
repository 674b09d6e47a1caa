#pragma once

// The real main window run by the application core, as a user works it, for
// the tests that drive the whole program (on an X server when registered with
// X11 in tests/CMakeLists.txt): a home folder of the test's own, the map
// descriptions beside the program, the GCU simulator (on a thread of its own)
// where the suite looks for a GCU, the manager with its window and a chosen gearbox, and a stand-in user
// for the questions the window asks. Screenshots: ProgramEnvironment.h.
//
//     MainWindowFixture suite;              // a member of the test class
//     initTestCase():  QVERIFY(suite.prepare());
//     init():          QVERIFY(suite.startSimulator());
//                      QVERIFY(suite.start(QStringLiteral("DCT GS7")));
//     cleanup():       suite.stop();

#include "WaitBound.h"
#include "ProgramEnvironment.h"
#include "SimulatedGcu.h"

#include "app/LiveEditRecord.h"
#include "app/ui/AppManager.h"
#include "app/ui/SuiteStartup.h"
#include "dictionaries/GearboxDescriptor.h"
#include "gui/ui/GUI.h"
#include "gui/ui/InputGuards.h"

#include <QAbstractButton>
#include <QApplication>
#include <QInputDialog>
#include <QList>
#include <QMessageBox>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

// Plays the user at every modal question: a message box is noted
// ("title|text" in `seen`, whole in `boxes`) and answered with the first of
// `answers` it offers (closed without one); the gearbox chooser is noted
// ("chooser|title") and given `choice`.
class ModalUser : public QObject
{
public:
    struct Box {
        QString title;
        QString text;
        QString informative;
    };

    QStringList seen;
    QList<Box> boxes;
    QString choice;
    QList<QMessageBox::StandardButton> answers{QMessageBox::Yes, QMessageBox::Ok};
    // Runs with each box before it is answered (to photograph it, say).
    std::function<void(QMessageBox *)> onBox;

    explicit ModalUser(int intervalMs = 10)
    {
        timer.setInterval(intervalMs);
        connect(&timer, &QTimer::timeout, this, &ModalUser::poll);
        timer.start();
    }

    // `answer` where the box offers it, else OK.
    void answerWith(QMessageBox::StandardButton answer) { answers = {answer, QMessageBox::Ok}; }

    bool saw(const QString &fragment) const
    {
        for (const QString &s : seen)
            if (s.contains(fragment))
                return true;
        return false;
    }
    bool sawTitle(const QString &title) const
    {
        for (const Box &b : boxes)
            if (b.title == title)
                return true;
        return false;
    }
    Box box(const QString &title) const
    {
        for (const Box &b : boxes)
            if (b.title == title)
                return b;
        return {};
    }
    void forget()
    {
        seen.clear();
        boxes.clear();
    }

private:
    void poll()
    {
        QWidget *w = QApplication::activeModalWidget();
        if (auto *box = qobject_cast<QMessageBox *>(w)) {
            if (!box->isVisible())
                return;
            if (onBox)
                onBox(box);
            seen << box->windowTitle() + QLatin1Char('|') + box->text();
            boxes << Box{box->windowTitle(), box->text(), box->informativeText()};
            for (QMessageBox::StandardButton answer : qAsConst(answers)) {
                if (QAbstractButton *b = box->button(answer)) {
                    b->click();
                    return;
                }
            }
            box->reject();
        } else if (auto *input = qobject_cast<QInputDialog *>(w)) {
            seen << QStringLiteral("chooser|") + input->windowTitle();
            input->setTextValue(choice);
            input->accept();
        }
    }

    QTimer timer;
};

class MainWindowFixture
{
public:
    enum Look { PlainLook, ProgramLook };
    enum Start { ManagerOnly, AsTheProgram };

    ~MainWindowFixture() { stop(); }

    // Once per test program: the display it is registered for, HOME with its
    // "Documents/ROD UDAVIZ data", the map descriptions, no update server
    // outside this machine, the program's names and, asked, its style sheet.
    bool prepare(Look look = PlainLook)
    {
        if (!onTheRequiredDisplay() || !makeHome(m_home, QStringLiteral("Documents/ROD UDAVIZ data"))
            || !placeMapDescriptions())
            return false;
        qputenv("SUITE_UPDATE_URL", "http://127.0.0.1:9");
        setProgramNames();
        return look == PlainLook || applyProgramStyle();
    }

    QString home(const QString &relative = QString()) const
    {
        return relative.isEmpty() ? m_home.path() : m_home.filePath(relative);
    }

    // A fresh simulated GCU in application mode on a thread of its own,
    // listed with the GCU's USB ids and `serial` (one that ran before is gone
    // first, as if unplugged). Being new, it runs no live edit: what the
    // data folder kept of one of that serial number is gone too.
    bool startSimulator(const QString &serial = QStringLiteral("SIM0001"))
    {
        m_sim.reset();
        QString why;
        if (!LiveEditRecord::write(serial, {}, &why)) {
            qWarning() << "GCU record:" << why;
            return false;
        }
        m_sim.reset(new SimulatedGcu());
        QString error;
        if (!publishSimulatedGcu(*m_sim, &error, serial)) {
            qWarning() << "GCU simulator:" << error;
            return false;
        }
        return true;
    }

    // The manager with a fresh catalogue and its window on the screen (`how`:
    // as the tests build it, or as main() starts the program, with logging,
    // style and names); `gearbox`, when given, chosen as after the chooser.
    bool start(const QString &gearbox = QString(), Start how = ManagerOnly)
    {
        m_app.reset();
        resetLinkState();
        if (how == AsTheProgram) {
            m_app = startSuite(*qApp, {QStringLiteral("suite")});
        } else {
            // The guards of the pointer, as the program's start installs them.
            InputGuards::install();
            m_app.reset(new AppManager(buildGearboxCatalogue(), QString(), nullptr));
        }
        if (!QTest::qWaitForWindowExposed(gui(), WaitBound::ms())) {
            qWarning() << "the main window did not show";
            return false;
        }
        return gearbox.isEmpty() || selectGearbox(gearbox);
    }

    bool selectGearbox(const QString &gearbox)
    {
        const int index = m_app->gearboxIndexOf(gearbox);
        if (index < 0) {
            qWarning() << "no gearbox" << gearbox;
            return false;
        }
        m_app->reinitializeAllData(index);
        return m_app->hasModel() && m_app->selectedGearbox()->name == gearbox;
    }

    // The manager and its window, then the simulator, go; the link state is
    // as at start-up.
    void stop()
    {
        m_app.reset();
        m_sim.reset();
        withdrawSimulatedGcu();
        resetLinkState();
    }

    AppManager *app() const { return m_app.get(); }
    GUI *gui() const { return m_app ? m_app->mainWindow() : nullptr; }
    // Reached through SimulatedGcu::call() (it answers from its own thread).
    SimulatedGcu *sim() const { return m_sim.get(); }

    // Through "Connect to GCU" in the "Device" menu, as a user does.
    bool connectGcu() const { return connectFromDeviceMenu(gui()); }
    bool disconnectGcu() const { return disconnectFromDeviceMenu(gui()); }

    static void resetLinkState()
    {
        AppManager::st.gcuConnected = false;
        AppManager::st.liveTuningEnabled = false;
    }

private:
    QTemporaryDir m_home;
    std::unique_ptr<SimulatedGcu> m_sim;
    std::unique_ptr<AppManager> m_app;
};
