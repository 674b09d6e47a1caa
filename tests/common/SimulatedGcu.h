#pragma once

// The GCU simulator as the tests that drive the window meet it: a device of
// its own that answers while the window's thread is busy (painting on a
// loaded machine, say), as a real GCU does. Put where the suite looks for a
// GCU, its pseudo-terminal is listed through SUITE_TEST_PORTS with the GCU's
// USB ids (application mode), so the suite's own port filter and chooser
// find it.
//
//     SimulatedGcu gcu;
//     QVERIFY2(publishSimulatedGcu(gcu, &error), qPrintable(error));
//     gcu.call([](GcuSimulator &sim) { sim.setNoAnswer(Command::kReadConfiguration); });
//     const QByteArray user = gcu.segment(SEGMENT_USER);

#include "WaitBound.h"
#include "app/ui/AppManager.h"
#include "comm/PortEnumerator.h"
#include "GcuSimulator.h"
#include "gui/ui/GUI.h"
#include "gui/ui/StatusBarWidget.h"

#include <QAction>
#include <QByteArray>
#include <QEvent>
#include <QLabel>
#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QStatusBar>
#include <QStringList>
#include <QApplication>
#include <QMetaObject>
#include <QSemaphore>
#include <QString>
#include <QThread>
#include <QtGlobal>
#include <QtTest>

#include <optional>
#include <type_traits>
#include <utility>

#include <sys/resource.h>
#include <unistd.h>

// A GcuSimulator that lives, answers and goes on a thread of its own: it is
// made, run and deleted there, with its port and timers. The test reaches it
// only through call(), which runs in the simulator's thread while the test
// waits, and gets copies back, never references into the simulator.
class SimulatedGcu
{
public:
    SimulatedGcu()
    {
        m_thread.setObjectName(QStringLiteral("GCU simulator"));
        m_thread.start();
        m_thread.ready.acquire();
    }
    // The simulator goes in its thread, then the thread ends. A port the
    // program still holds sees its other side close, as when unplugged.
    ~SimulatedGcu()
    {
        m_thread.quit();
        m_thread.wait();
    }
    SimulatedGcu(const SimulatedGcu &) = delete;
    SimulatedGcu &operator=(const SimulatedGcu &) = delete;

    // `f(GcuSimulator &)` run in the simulator's thread; its result comes
    // back by value (a reference returned is copied there).
    template<class F>
    auto call(F f) -> std::decay_t<std::invoke_result_t<F &, GcuSimulator &>>
    {
        using R = std::decay_t<std::invoke_result_t<F &, GcuSimulator &>>;
        GcuSimulator *sim = m_thread.sim;
        if (QThread::currentThread() == &m_thread)
            return R(f(*sim));
        if constexpr (std::is_void_v<R>) {
            invoke(sim, [&] { f(*sim); });
        } else {
            std::optional<R> result;
            invoke(sim, [&] { result.emplace(f(*sim)); });
            return std::move(*result);
        }
    }

    // What is read most, copied in the simulator's thread.
    QString portPath()
    {
        return call([](GcuSimulator &sim) { return sim.portPath(); });
    }
    QList<Command> transcript()
    {
        return call([](GcuSimulator &sim) { return sim.transcript(); });
    }
    QList<int> receivedKinds()
    {
        return call([](GcuSimulator &sim) { return sim.receivedKinds(); });
    }
    QByteArray segment(uint segment)
    {
        return call([segment](GcuSimulator &sim) { return sim.segment(segment); });
    }
    void clearTranscript()
    {
        call([](GcuSimulator &sim) { sim.clearTranscript(); });
    }
    void unplug()
    {
        call([](GcuSimulator &sim) { sim.unplug(); });
    }

private:
    template<class G>
    static void invoke(GcuSimulator *sim, G g)
    {
        if (!QMetaObject::invokeMethod(sim, g, Qt::BlockingQueuedConnection))
            qFatal("the GCU simulator's thread did not take a call");
    }

    class Thread : public QThread
    {
    public:
        GcuSimulator *sim = nullptr;
        QSemaphore ready;

    protected:
        void run() override
        {
            // A real GCU is a device of its own: a busy host never holds up
            // its answers, and the link's bounds (a pong within 2000 ms) are
            // made for that. The simulator's thread is put ahead of the
            // machine's other work where the system allows it (a user
            // without the right to raise a priority keeps the usual one).
            ::setpriority(PRIO_PROCESS, ::gettid(), -10);
            GcuSimulator simulator;
            sim = &simulator;
            ready.release();
            exec();
        }
    };

    Thread m_thread;
};

// A simulator on the caller's thread (the benchmarks run it so): it answers
// only while that thread's event loop runs.
inline bool publishSimulatedGcu(GcuSimulator &sim, QString *error,
                                const QString &serial = QStringLiteral("SIM0001"))
{
    if (!sim.start(error))
        return false;
    qputenv(SystemPortEnumerator::TestPortsVariable,
            QStringLiteral("%1,04d8,eef0,%2").arg(sim.portPath(), serial).toUtf8());
    return true;
}

// The tests' GCU, started on its own thread and listed from the caller's.
inline bool publishSimulatedGcu(SimulatedGcu &gcu, QString *error,
                                const QString &serial = QStringLiteral("SIM0001"))
{
    QString failure;
    const QString path =
        gcu.call([&failure](GcuSimulator &sim) { return sim.start(&failure) ? sim.portPath() : QString(); });
    if (path.isEmpty()) {
        if (error)
            *error = failure;
        return false;
    }
    qputenv(SystemPortEnumerator::TestPortsVariable, QStringLiteral("%1,04d8,eef0,%2").arg(path, serial).toUtf8());
    return true;
}

inline void withdrawSimulatedGcu()
{
    qunsetenv(SystemPortEnumerator::TestPortsVariable);
}

// What the window tells the user while a test waits on it, in the order
// told: every message box shown (its title, text and informative text, as
// it shows: the stand-in user may answer it at once) and every status bar
// message; and, when asked, what the window shows of the link then.
class WindowWords : public QObject
{
public:
    explicit WindowWords(GUI *gui)
        : m_gui(gui)
    {
        qApp->installEventFilter(this);
        connect(gui->statusBar(), &QStatusBar::messageChanged, this, [this](const QString &text) {
            if (!text.isEmpty())
                m_told << QStringLiteral("status bar: \"%1\"").arg(text);
        });
    }
    ~WindowWords() override { qApp->removeEventFilter(this); }

    // For a failure's message.
    QString described() const
    {
        QStringList parts;
        parts << (m_told.isEmpty() ? QStringLiteral("the window said nothing (no box, no status bar message)")
                                   : QStringLiteral("the window said: ") + m_told.join(QStringLiteral("; ")));
        if (m_gui) {
            parts << QStringLiteral("the Device menu offers \"%1\"%2").arg(
                m_gui->connectAction->text(),
                m_gui->connectAction->isEnabled() ? QString() : QStringLiteral(" (disabled)"));
            if (m_gui->statusBarWidget)
                parts << QStringLiteral("the connection box shows \"%1\"")
                             .arg(m_gui->statusBarWidget->connectionLabel->text());
        }
        return parts.join(QStringLiteral("; "));
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            if (auto *box = qobject_cast<QMessageBox *>(watched)) {
                QString words = QStringLiteral("box \"%1\": \"%2\"").arg(box->windowTitle(), box->text());
                if (!box->informativeText().isEmpty())
                    words += QStringLiteral(" (%1)").arg(box->informativeText());
                m_told << words;
            }
        }
        return false;
    }

private:
    QPointer<GUI> m_gui;
    QStringList m_told;
};

// The "Connect to GCU" action toggles the link, as a user does it; waits for
// the link to report the new state. Where it is not reported, `said` tells
// why as the window told it (a box, the status bar), so that a failure
// names its cause:
//
//     QVERIFY_CONNECTED(gui());
inline bool connectFromDeviceMenu(GUI *gui, QString *said)
{
    WindowWords words(gui);
    if (!gui->connectAction->isEnabled()) {
        *said = QStringLiteral("Connect could not be chosen: ") + words.described();
        return false;
    }
    gui->connectAction->trigger();
    const int bound = WaitBound::ms(30000);
    if (QTest::qWaitFor([] { return AppManager::st.gcuConnected; }, bound))
        return true;
    *said = QStringLiteral("the GCU was not reported connected within %1 s of Connect; %2")
                .arg(bound / 1000)
                .arg(words.described());
    return false;
}

// ... with what the window said written to the test's output where it did
// not connect.
inline bool connectFromDeviceMenu(GUI *gui)
{
    QString said;
    if (connectFromDeviceMenu(gui, &said))
        return true;
    qWarning().noquote() << said;
    return false;
}

// QVERIFY of a Connect from the Device menu, whose failure says what the
// window said.
#define QVERIFY_CONNECTED(gui)                                                                                 \
    do {                                                                                                       \
        QString connectSaid_;                                                                                  \
        QVERIFY2(connectFromDeviceMenu((gui), &connectSaid_), qPrintable(connectSaid_));                       \
    } while (false)

inline bool disconnectFromDeviceMenu(GUI *gui)
{
    gui->connectAction->trigger();
    return QTest::qWaitFor([] { return !AppManager::st.gcuConnected; }, WaitBound::ms(30000));
}

// The unit plugged back in after SimulatedGcu::unplug(): a new terminal,
// listed again under `serial`, the unit keeping what it held.
inline bool replugSimulatedGcu(SimulatedGcu &gcu, const QString &serial = QStringLiteral("SIM0001"))
{
    QString error;
    if (publishSimulatedGcu(gcu, &error, serial))
        return true;
    qWarning() << "GCU simulator:" << error;
    return false;
}
