#pragma once

// Puts a started GCU simulator where the suite looks for a GCU: its
// pseudo-terminal is listed through SUITE_TEST_PORTS with the GCU's USB ids
// (application mode), so the suite's own port filter and chooser find it.

#include "app/ui/AppManager.h"
#include "comm/PortEnumerator.h"
#include "GcuSimulator.h"
#include "gui/ui/GUI.h"

#include <QAction>
#include <QString>
#include <QtGlobal>
#include <QtTest>

inline bool publishSimulatedGcu(GcuSimulator &sim, QString *error,
                                const QString &serial = QStringLiteral("SIM0001"))
{
    if (!sim.start(error))
        return false;
    qputenv(SystemPortEnumerator::TestPortsVariable,
            QStringLiteral("%1,04d8,eef0,%2").arg(sim.portPath(), serial).toUtf8());
    return true;
}

inline void withdrawSimulatedGcu()
{
    qunsetenv(SystemPortEnumerator::TestPortsVariable);
}

// The "Connect to GCU" action toggles the link, as a user does it; waits for
// the link to report the new state.
inline bool connectFromDeviceMenu(GUI *gui)
{
    if (!gui->connectAction->isEnabled())
        return false;
    gui->connectAction->trigger();
    return QTest::qWaitFor([] { return AppManager::st.gcuConnected; }, 30000);
}

inline bool disconnectFromDeviceMenu(GUI *gui)
{
    gui->connectAction->trigger();
    return QTest::qWaitFor([] { return !AppManager::st.gcuConnected; }, 30000);
}
