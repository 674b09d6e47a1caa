#include "loader/GcuChoice.h"

#include "base/ShownText.h"

#include <QStringList>

#include <algorithm>

namespace {

// A device at the GCU's former path that is plugged in at another place is
// another device: the system hands a freed path to whichever comes next.
bool pluggedElsewhere(const PortEntry &port, const QString &place)
{
    return !port.location.isEmpty() && !place.isEmpty() && port.location != place;
}

bool pluggedElsewhere(const PortEntry &port, const PortEntry &gcu)
{
    return pluggedElsewhere(port, gcu.location);
}

} // namespace

GcuChoice::Step GcuChoice::step(const QList<ListedGcu> &gcus, ListedGcu *port) const
{
    ListedGcu found;
    Step result = Open;
    if (isChosen()) {
        QString doubt;
        found = portIn(gcus, &doubt);
        if (!doubt.isEmpty())
            result = NotToldApart;
        else if (!found.isListed())
            result = NotListed;
    } else if (gcus.isEmpty()) {
        result = NoneListed;
    } else if (gcus.size() > 1) {
        result = Ask;
    } else {
        found = gcus.first();
    }
    if (port)
        *port = found;
    return result;
}

void GcuChoice::look(const QList<ListedGcu> &gcus)
{
    if (!isChosen() || m_left)
        return;
    for (const ListedGcu &g : gcus)
        if (g.path == m_now.path && g.serialNumber == m_now.serialNumber && g.productId == m_now.productId)
            return;
    m_left = true;
}

ListedGcu GcuChoice::portIn(const QList<ListedGcu> &gcus, QString *doubt) const
{
    if (!isChosen())
        return ListedGcu();
    QList<ListedGcu> matches;
    QStringList unplaced;
    for (const ListedGcu &g : gcus) {
        if (g.serialNumber != m_gcu.serialNumber)
            continue;
        if (m_gcu.serialTellsApart) {
            // Each counts: two of its serial number leave the choice in doubt.
            matches << g;
            continue;
        }
        // Followed by its port: where it was last seen, or chosen; and,
        // where both places are known, by where it is plugged in, at
        // whatever path the system gave it there.
        const bool atNow = g.path == m_now.path;
        if (!atNow && g.path != m_gcu.path) {
            if (!g.location.isEmpty() && g.location == place())
                matches << g;
            continue;
        }
        const PortEntry &was = atNow ? m_now : m_gcu;
        if (pluggedElsewhere(g, was))
            continue;
        // Where it has stood all along it is still the GCU; at a path it
        // left, only where it is plugged in tells.
        if (samePlugging(g, was) || (atNow && !m_left))
            matches << g;
        else
            unplaced << shownName(g.path);
    }
    // Its serial number named it among the GCUs attached then, not among
    // those attached since: where each of them says where it is plugged in,
    // one plugged in at another place than the GCU's is another, and only
    // one plugged in where the GCU was is it. One that says nowhere may be
    // it wherever the others are: then each counts.
    if (m_gcu.serialTellsApart && !place().isEmpty()) {
        const bool allPlaced = std::none_of(matches.cbegin(), matches.cend(),
                                            [](const ListedGcu &g) { return g.location.isEmpty(); });
        if (allPlaced) {
            QList<ListedGcu> atItsPlace;
            for (const ListedGcu &g : qAsConst(matches))
                if (g.location == place())
                    atItsPlace << g;
            matches = atItsPlace;
        }
    }
    if (matches.size() == 1)
        return matches.first();
    if (matches.size() > 1 && m_gcu.serialTellsApart) {
        QStringList paths;
        for (const ListedGcu &g : qAsConst(matches))
            paths << shownName(g.path);
        if (doubt)
            *doubt = QStringLiteral("The GCU %1 is no longer the only GCU with its serial number: %2 GCUs attached "
                                    "have it (%3), and this window cannot tell which is the one chosen. Nothing was "
                                    "opened: detach the others, or %4.")
                         .arg(m_gcu.name(), QString::number(matches.size()), paths.join(QStringLiteral(", ")),
                              m_newChoice == NewChoice::PickInBox ? QStringLiteral("pick the one to open in the box")
                                                                  : QStringLiteral("close this window and choose again"));
        return ListedGcu();
    }
    if (matches.isEmpty() && !unplaced.isEmpty()) {
        if (doubt)
            *doubt = QStringLiteral("The GCU %1 has left its port since it was chosen, and a GCU %2 is at %3 again "
                                    "with no USB location to tell whether it is the one chosen. Nothing was opened: "
                                    "%4.")
                         .arg(m_gcu.name(), gcuChooserSerial(m_gcu), unplaced.join(QStringLiteral(", ")),
                              m_newChoice == NewChoice::PickInBox ? QStringLiteral("to open it, pick it again in the box")
                                                                  : QStringLiteral("close this window and choose again"));
        return ListedGcu();
    }
    // Followed by its port: the one it was last seen at first.
    for (const ListedGcu &g : qAsConst(matches))
        if (g.path == m_now.path)
            return g;
    return matches.value(0);
}

QString GcuChoice::absence(const QList<ListedGcu> &gcus) const
{
    if (!isChosen())
        return absence();
    // The GCUs of its name that the listing shows where it is not: a name
    // shown by both the listing and this sentence must not read as the same GCU.
    QStringList apart;
    QString firstPath;
    for (const ListedGcu &g : gcus) {
        if (g.serialNumber != m_gcu.serialNumber || !pluggedElsewhere(g, place()))
            continue;
        // Followed by its port, its namesakes at other paths are other GCUs
        // that were there all along.
        if (!m_gcu.serialTellsApart && g.path != m_gcu.path && g.path != m_now.path)
            continue;
        if (firstPath.isEmpty())
            firstPath = g.path;
        apart << QStringLiteral("%1 (USB location %2)").arg(shownName(g.path), shownName(g.location));
    }
    if (apart.isEmpty())
        return absence();
    QString text = QStringLiteral("The GCU %1 is not attached: it was plugged in at USB location %2, and a GCU %3 is "
                                  "attached at %4, another place, so it is not taken for the GCU chosen (it is "
                                  "another GCU, or the same one moved to another USB port). Attach the GCU chosen "
                                  "at USB location %2 and wait for it to be listed.")
                       .arg(m_gcu.name(), shownName(place()), gcuChooserSerial(m_gcu),
                            apart.join(QStringLiteral(", ")));
    if (m_newChoice == NewChoice::PickInBox)
        text += QStringLiteral(" To open the GCU at %1 instead, pick it in the box.").arg(shownName(firstPath));
    return text;
}

QString GcuChoice::absence() const
{
    return isChosen() ? QStringLiteral("The GCU %1 is not attached: attach it and wait for it to be listed.")
                            .arg(m_gcu.name())
                      : QStringLiteral("No GCU found: attach the GCU and wait for it to be listed.");
}
