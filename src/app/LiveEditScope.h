#pragma once

// What a live edit the GCU accepts can change in the configuration it holds:
// the cell values of the maps it tunes (those with a tuner id) and the input
// parameters it takes one at a time. Anything else that changed while tuning
// live (a driver parameter, the description, an input's range, a map without
// a tuner id) reached the suite only, and the GCU does not hold it.

#include <QByteArray>
#include <QHash>
#include <QSet>

class ConfigData;
class IoGuiDictionary;

class LiveEditScope
{
public:
    LiveEditScope() = default;
    // By input type (the record's protobuf type): the field numbers of its
    // configuration message that the GCU takes live.
    explicit LiveEditScope(QHash<int, QSet<int>> liveInputFields);
    // The input fields of a gearbox's IO tables that live tuning sends.
    static LiveEditScope of(const IoGuiDictionary *dictionary);

    // Two framed configuration images, as a send writes them, that differ at
    // most where live edits reach. An image that does not decode is never
    // the same as another.
    bool sameOutsideLiveEdits(const QByteArray &a, const QByteArray &b) const;

private:
    // Clears what live edits may change; false when a part does not decode.
    bool clearLiveParts(ConfigData *data) const;

    QHash<int, QSet<int>> m_inputFields;
};
