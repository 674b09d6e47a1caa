#include "io/SecondaryKeyFactory.h"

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
    lowestKey = newLowestKey;
}

int SecondaryKeyFactory::findLowestUnoccupiedSecondaryKey() const
{
    int candidate = lowestKey;
    for (auto it = registry.constBegin(); it != registry.constEnd(); ++it) {
        if (it.key() < lowestKey)
            continue; // a parked too-low key
        if (it.key() == candidate)
            ++candidate;
        else if (it.key() > candidate)
            break;
    }
    return candidate;
}

void SecondaryKeyFactory::addNewIo(int ioId, Io *io)
{
    if (registry.values().contains(ioId)) {
        qDebug() << Q_FUNC_INFO << "This ioId is already registered!";
        return;
    }
    const int key = findLowestUnoccupiedSecondaryKey();
    registry.insert(key, ioId);
    if (setter && io)
        (io->*setter)(key);
}

void SecondaryKeyFactory::loadIoWithKey(int ioId, Io *io, int key)
{
    if (registry.values().contains(ioId)) {
        qDebug() << Q_FUNC_INFO << "This ioId is already registered!";
        return;
    }
    if (registry.contains(key) || key < lowestKey) {
        qDebug() << Q_FUNC_INFO << "This key is too low or already occupied! Saving in register of unassigned IDs";
        unassigned.append(ioId);
        registry.insert(findLowestUnoccupiedSecondaryKey(), ioId);
        if (key < lowestKey)
            registry.insert(key, ioId); // keeps stored references to the old key resolvable during the load
        return;
    }
    registry.insert(key, ioId);
    if (setter && io)
        (io->*setter)(key);
}

QList<int> SecondaryKeyFactory::takeUnassigned()
{
    const QList<int> parked = unassigned;
    for (int ioId : parked) {
        for (auto it = registry.begin(); it != registry.end();) {
            if (it.value() == ioId)
                it = registry.erase(it);
            else
                ++it;
        }
    }
    unassigned.clear();
    return parked;
}

void SecondaryKeyFactory::ioRemoved(int ioId)
{
    bool found = false;
    const int key = keyOf(ioId, &found);
    if (!found || key < lowestKey) {
        qDebug() << Q_FUNC_INFO << "io not registered!";
        return;
    }
    registry.remove(key);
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
