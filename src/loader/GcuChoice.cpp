#include "loader/GcuChoice.h"

#include <QSet>

GcuChoice::Step GcuChoice::step(const QList<PortEntry> &ports, PortEntry *port) const
{
    PortEntry found;
    Step result = Open;
    if (isChosen()) {
        found = portIn(ports);
        if (found.path.isEmpty())
            result = NotListed;
    } else {
        const QList<PortEntry> gcus = distinctGcus(ports);
        if (gcus.isEmpty())
            result = NoneListed;
        else if (gcus.size() > 1)
            result = Ask;
        else
            found = gcus.first();
    }
    if (port)
        *port = found;
    return result;
}

PortEntry GcuChoice::portIn(const QList<PortEntry> &ports) const
{
    for (const PortEntry &p : ports)
        if (isChosen() && p.serialNumber == m_serial)
            return p;
    return PortEntry();
}

QString GcuChoice::absence() const
{
    return isChosen() ? QStringLiteral("The GCU %1 is not attached: attach it and wait for it to be listed.")
                            .arg(m_serial)
                      : QStringLiteral("No GCU found: attach the GCU and wait for it to be listed.");
}

QList<PortEntry> GcuChoice::distinctGcus(const QList<PortEntry> &ports)
{
    QList<PortEntry> gcus;
    QSet<QString> seen;
    for (const PortEntry &p : ports) {
        if (seen.contains(p.serialNumber))
            continue;
        seen.insert(p.serialNumber);
        gcus << p;
    }
    return gcus;
}
