#pragma once

// Stand-in for the factory of IO pickers until the configuration editors are
// built: created by the application core over the grouped IO view.

#include <QObject>

class IoDataComboIF;

class ComboIoFactory : public QObject
{
    Q_OBJECT
public:
    explicit ComboIoFactory(const IoDataComboIF *ioData, QObject *parent = nullptr)
        : QObject(parent), ioData(ioData) {}

    const IoDataComboIF *ioData;
};
