#pragma once

#include <QObject>

// Hands out ids 1, 2, 3 ... to its owner. Holders read nextId and increment
// it themselves, or call takeId().
class IdFactory : public QObject
{
    Q_OBJECT
public:
    explicit IdFactory(QObject *parent = nullptr) : QObject(parent) {}

    int takeId() { return nextId++; }

    int nextId = 1;
};
