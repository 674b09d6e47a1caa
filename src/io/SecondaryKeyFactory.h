#pragma once

#include <QList>
#include <QSet>
#include <QMap>
#include <QObject>

class Io;

// One key space of the IO container (stored input ids, stored output ids,
// datalogger channels, CAN object ids): key -> io_id, lowest free key first.
// While a configuration is read, a stored key that is taken or too low is
// rejected and the IO parked until the container re-keys it.
class SecondaryKeyFactory : public QObject
{
    Q_OBJECT
public:
    typedef void (Io::*Setter)(int);

    SecondaryKeyFactory(int lowestKey, Setter setter, QObject *parent = nullptr);

    void clearAll(int newLowestKey);
    int findLowestUnoccupiedSecondaryKey() const;
    void addNewIo(int ioId, Io *io);
    void loadIoWithKey(int ioId, Io *io, int key);
    QList<int> takeUnassigned();
    void ioRemoved(int ioId);

    // Smallest key held for an io_id; 0 and false when it holds none.
    int keyOf(int ioId, bool *found = nullptr) const;

    QMap<int, int> registry;
    QList<int> unassigned;
    Setter setter;
    int lowestKey;

private:
    // Kept beside the registry so that a load stays linear in its records:
    // the io_ids registered, and a key below which none is free.
    QSet<int> m_registeredIoIds;
    mutable int m_freeFrom = 0;
};
