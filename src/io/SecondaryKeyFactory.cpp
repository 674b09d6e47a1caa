/*
 * Gives out integer keys, lowest free one first, and remembers which io_id holds each. New IOs go
 * through addNewIo, stored ones through loadIoWithKey, which parks an IO under a placeholder when
 * its key cannot be honoured. After a load, takeUnassigned releases the parked ids, and only then
 * does addNewIo accept them for a final key. The registry, the id set and the search start
 * m_freeFrom must change together.
 */
#include "io/SecondaryKeyFactory.h"
#include "base/LogCategories.h"

#include "io/Io.h"

#include <QDebug>

SecondaryKeyFactory::SecondaryKeyFactory(int lowestKey, Setter setter, QObject *parent)
    : QObject(parent), setter(setter), lowestKey(lowestKey)
{
}

void SecondaryKeyFactory::clearAll(int newLowestKey)
{
    registry.clear();
    unassigned.clear();
    m_registeredIoIds.clear();
    lowestKey = newLowestKey;
    m_freeFrom = newLowestKey;
}

int SecondaryKeyFactory::findLowestUnoccupiedSecondaryKey() const
{
    // Every key from lowestKey up to m_freeFrom is taken; keys are only
    // freed through ioRemoved and takeUnassigned, which move it back.
    int candidate = qMax(lowestKey, m_freeFrom);
    while (registry.contains(candidate))
        ++candidate;
    m_freeFrom = candidate;
    // The key is not reserved: until the caller inserts it, a second call returns the same one.
    return candidate;
}

void SecondaryKeyFactory::addNewIo(int ioId, Io *io)
{
    if (m_registeredIoIds.contains(ioId)) {
        qCDebug(lcIo) << Q_FUNC_INFO << "This ioId is already registered!";
        return;
    }
    m_registeredIoIds.insert(ioId);
    const int key = findLowestUnoccupiedSecondaryKey();
    registry.insert(key, ioId);
    if (setter && io)
        (io->*setter)(key);
}

// With lowestKey 1 and key 5 held by io 7, loading io 8 with key 5 parks it under the lowest free
// key, here 1. The setter is not called for a parked IO, so the object is not told of the
// placeholder.
void SecondaryKeyFactory::loadIoWithKey(int ioId, Io *io, int key)
{
    if (m_registeredIoIds.contains(ioId)) {
        qCDebug(lcIo) << Q_FUNC_INFO << "This ioId is already registered!";
        return;
    }
    m_registeredIoIds.insert(ioId);
    if (registry.contains(key) || key < lowestKey) {
        qCDebug(lcIo) << Q_FUNC_INFO << "This key is too low or already occupied! Saving in register of unassigned IDs";
        unassigned.append(ioId);
        registry.insert(findLowestUnoccupiedSecondaryKey(), ioId);
        // Keeps stored references to the old key resolvable during the load;
        // 0 and below are "no IO" and never name a record.
        if (key < lowestKey && key > 0)
            registry.insert(key, ioId);
        return;
    }
    registry.insert(key, ioId);
    if (setter && io)
        (io->*setter)(key);
}

QList<int> SecondaryKeyFactory::takeUnassigned()
{
    const QList<int> parked = unassigned;
    if (parked.isEmpty())
        return parked;
    const QSet<int> parkedIds(parked.cbegin(), parked.cend());
    // An id may hold two entries, its placeholder and its low stored key, so the whole map is
    // scanned. Freeing a low key can move m_freeFrom below lowestKey; the search corrects that
    // with qMax.
    for (auto it = registry.begin(); it != registry.end();) {
        if (parkedIds.contains(it.value())) {
            if (it.key() < m_freeFrom)
                m_freeFrom = it.key();
            it = registry.erase(it);
        } else {
            ++it;
        }
    }
    for (int ioId : parked)
        m_registeredIoIds.remove(ioId);
    unassigned.clear();
    return parked;
}

void SecondaryKeyFactory::ioRemoved(int ioId)
{
    bool found = false;
    const int key = keyOf(ioId, &found);
    if (!found || key < lowestKey) {
        qCDebug(lcIo) << Q_FUNC_INFO << "io not registered!";
        return;
    }
    registry.remove(key);
    m_registeredIoIds.remove(ioId);
    // The gap is filled first: with keys 1 to 4 taken, removing the IO at 2 makes the next new IO
    // get 2.
    if (key < m_freeFrom)
        m_freeFrom = key;
}

int SecondaryKeyFactory::keyOf(int ioId, bool *found) const
{
    for (auto it = registry.constBegin(); it != registry.constEnd(); ++it) {
        if (it.value() == ioId) {
            if (found)
                *found = true;
            return it.key();
        }
    }
    if (found)
        *found = false;
    return 0;
}
