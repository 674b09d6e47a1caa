/*
 * Pairs answers with queued live writes by scanning from the oldest entry, since one cell may have
 * several waiting.
 */
#include "maps/MapTunerQueue.h"

MapTunerQueue::MapTunerQueue(QObject* parent)
    : QObject(parent)
{
}

std::optional<int> MapTunerQueue::popFromQueue(int i, int j)
{
    std::optional<int> newest;
    for (auto it = queue.begin(); it != queue.end();) {
        if (it->x == i && it->y == j) {
            // Overwritten at each match: with 5, 7 and 9 queued for the cell, 9 is returned.
            newest = it->value;
            it = queue.erase(it);
        } else {
            ++it;
        }
    }
    return newest;
}

std::optional<int> MapTunerQueue::takeOldest(int i, int j)
{
    for (auto it = queue.begin(); it != queue.end(); ++it) {
        if (it->x == i && it->y == j) {
            const int value = it->value;
            queue.erase(it);
            return value;
        }
    }
    return std::nullopt;
}
