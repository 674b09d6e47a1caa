#pragma once

#include "comm/PortEnumerator.h"

#include <QList>
#include <QString>

// Which GCU a firmware window works on. It is chosen once, as the port scan
// listed it (ListedGcu), and named and followed from then on by what told
// it apart at that moment: its serial number where no other GCU attached had
// it, else its port as it was chosen (and the port it was followed to since),
// where nothing plugged in at another place stands now. Where the GCU's place
// (USB location) and a port's are both known, the place decides: a device
// of its serial number plugged in elsewhere is not it, even where that
// serial number told it apart when it was chosen (it says nothing of a
// namesake attached since). A device path is the GCU's only while it stays
// plugged in: once the GCU has left the listing, a device of its serial
// number at its path again is taken for it only where both are plugged in
// at one known place.
// Every step after follows that: the port opened, the words shown. The order
// in which the system lists its ports never chooses: with more than one GCU
// attached and none chosen, the user is asked; where the name no longer
// points at one GCU, nothing is opened and the window says why.
class GcuChoice
{
public:
    // What Connect does with the ports listed.
    enum Step {
        Open,        // the chosen GCU's port, or the only GCU attached
        Ask,         // none chosen and more than one GCU attached
        NotListed,   // the chosen GCU is not attached (now)
        NoneListed,  // no GCU attached
        NotToldApart // the chosen GCU's name points at more than one GCU now
    };

    // How the window's user makes a new choice, said where nothing was
    // opened: the Firmware loader is closed and opened again, the uploader's
    // box is picked again.
    enum class NewChoice { ReopenWindow, PickInBox };
    explicit GcuChoice(NewChoice newChoice = NewChoice::ReopenWindow)
        : m_newChoice(newChoice)
    {
    }

    // The user's choice, or the GCU the main window was connected to: kept
    // for the window's life; a GCU attached later changes nothing.
    void choose(const ListedGcu &gcu)
    {
        m_gcu = gcu;
        m_now = gcu;
        m_byUser = gcu.isListed();
        m_left = false;
    }
    // The only GCU attached, taken at Connect without a question: kept to
    // the end of that session only, so that a GCU attached since is asked
    // about at the next Connect.
    void take(const ListedGcu &gcu)
    {
        m_gcu = gcu;
        m_now = gcu;
        m_byUser = false;
        m_left = false;
    }
    // A new Connect: a GCU taken for want of others is taken afresh.
    void renew()
    {
        if (!m_byUser) {
            m_gcu = m_now = ListedGcu();
            m_left = false;
        }
    }
    // The chosen GCU was followed to this port (a restart into its
    // bootloader or back).
    void moveTo(const PortEntry &port)
    {
        if (isChosen() && port.serialNumber == m_gcu.serialNumber) {
            static_cast<PortEntry &>(m_now) = port;
            m_left = false; // seen there, as it was opened
        }
    }
    // The GCUs listed now (every change of the listing): the chosen GCU no
    // longer at the port it was last seen at has left it, for good.
    void look(const QList<ListedGcu> &gcus);

    bool isChosen() const { return m_gcu.isListed(); }
    // The GCU as chosen: its port then, and what told it apart.
    ListedGcu gcu() const { return m_gcu; }
    QString name() const { return m_gcu.name(); }

    // `port` (when given) gets the port to open for Open.
    Step step(const QList<ListedGcu> &gcus, ListedGcu *port = nullptr) const;

    // The chosen GCU's port among `gcus` (in either mode); an entry with an
    // empty path when it is not listed, or when its name points at more than
    // one GCU (`doubt`, when given, then says why). GCUs of its serial number
    // that all say where they are plugged in are told apart by that: the one
    // plugged in where the chosen GCU was is it, and no other is counted.
    ListedGcu portIn(const QList<ListedGcu> &gcus, QString *doubt = nullptr) const;

    // Why there is no port to open, when step() gives NotListed or NoneListed.
    QString absence() const;
    // The same, saying where the GCUs of its name among `gcus` are plugged
    // in where that is why none of them is taken for it.
    QString absence(const QList<ListedGcu> &gcus) const;

private:
    // Where the GCU is plugged in, as far as known.
    QString place() const { return m_gcu.location.isEmpty() ? m_now.location : m_gcu.location; }

    NewChoice m_newChoice;
    ListedGcu m_gcu;
    ListedGcu m_now;
    bool m_byUser = false;
    // The chosen GCU was gone from the listing since it was chosen or last
    // seen where it was opened.
    bool m_left = false;
};
