/*
 * Holds the owed answers in one process-wide table keyed by port path, behind a mutex that also
 * guards the ping counter.
 */
#include "comm/PortOwed.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QRandomGenerator>

namespace {

QMutex &owedLock()
{
    static QMutex lock;
    return lock;
}

QHash<QString, std::vector<PortOwed::Answer>> &owedByPort()
{
    static QHash<QString, std::vector<PortOwed::Answer>> owed;
    return owed;
}

} // namespace

void PortOwed::leave(const QString &path, const std::vector<Answer> &owed)
{
    if (path.isEmpty() || owed.empty())
        return;
    QMutexLocker locker(&owedLock());
    // A path seen for the first time gets an empty list here; appending keeps the older answers
    // ahead.
    std::vector<Answer> &kept = owedByPort()[path];
    kept.insert(kept.end(), owed.begin(), owed.end());
}

std::vector<PortOwed::Answer> PortOwed::take(const QString &path)
{
    QMutexLocker locker(&owedLock());
    // Removes the entry as it reads it; an unknown path gives an empty list.
    return owedByPort().take(path);
}

quint32 PortOwed::freshPingNumber()
{
    QMutexLocker locker(&owedLock());
    static quint32 last = QRandomGenerator::global()->generate();
    // 0 is what an empty pong reads as.
    if (++last == 0)
        ++last;
    return last;
}
