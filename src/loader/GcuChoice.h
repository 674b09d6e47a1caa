#pragma once

#include "comm/PortEnumerator.h"

#include <QList>
#include <QString>

// Which GCU a firmware window works on. It is named by its USB serial
// number, chosen once, and every step after follows that number: the port
// opened, the port found again after a restart into or out of the
// bootloader, the words shown. The order in which the system lists its ports
// never chooses: with more than one GCU attached and none chosen, the user is
// asked.
class GcuChoice
{
public:
    // What Connect does with the ports listed.
    enum Step {
        Open,      // the chosen GCU's port, or the only GCU attached
        Ask,       // none chosen and more than one GCU attached
        NotListed, // the chosen GCU is not attached (now)
        NoneListed // no GCU attached
    };

    // The user's choice, or the GCU the main window was connected to: kept
    // for the window's life; a GCU attached later changes nothing.
    void choose(const QString &serial)
    {
        m_serial = serial;
        m_byUser = !serial.isEmpty();
    }
    // The only GCU attached, taken at Connect without a question: kept to
    // the end of that session only, so that a GCU attached since is asked
    // about at the next Connect.
    void take(const QString &serial)
    {
        m_serial = serial;
        m_byUser = false;
    }
    // A new Connect: a GCU taken for want of others is taken afresh.
    void renew()
    {
        if (!m_byUser)
            m_serial.clear();
    }

    bool isChosen() const { return !m_serial.isEmpty(); }
    QString serial() const { return m_serial; }

    // `port` (when given) gets the port to open for Open.
    Step step(const QList<PortEntry> &ports, PortEntry *port = nullptr) const;

    // The chosen GCU's port among `ports` (in either mode); an empty entry
    // when it is not listed.
    PortEntry portIn(const QList<PortEntry> &ports) const;

    // Why there is no port to open, when step() gives NotListed or NoneListed.
    QString absence() const;

    // The GCUs among `ports`, one per serial number, in listing order.
    static QList<PortEntry> distinctGcus(const QList<PortEntry> &ports);

private:
    QString m_serial;
    bool m_byUser = false;
};
