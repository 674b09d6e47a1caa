#pragma once

#include <QList>
#include <QObject>

#include <optional>

// Live-tuning writes of one map that were sent to the GCU and not yet
// acknowledged, oldest first. The owning map appends and empties it directly.
class MapTunerQueue : public QObject
{
    Q_OBJECT

public:
    struct MapTunerQueueElement
    {
        int x;
        int y;
        int value;
    };

    explicit MapTunerQueue(QObject* parent = nullptr);

    // Removes every queued write of cell (i, j) and gives the newest value,
    // or nothing when none was queued. (Every int is a legitimate value, so
    // "empty" cannot be told by a reserved number.)
    std::optional<int> popFromQueue(int i, int j);
    // Removes the oldest queued write of cell (i, j), the one the GCU's next
    // answer for that cell is about, and gives its value.
    std::optional<int> takeOldest(int i, int j);

    QList<MapTunerQueueElement> queue;
};
