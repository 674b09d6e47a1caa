#pragma once

// Stand-in for the grouped view of the IO container until the configuration
// editors are built: the application core creates one per gearbox selection
// and hands it to the main window and the picker factory. It holds nothing yet.

#include <QObject>

class IoContainer;
class IoDictionary;

// Counts, rows and ids of the IOs by type, as pickers and lists read them.
class IoDataItemModelIF : public QObject
{
    Q_OBJECT
public:
    explicit IoDataItemModelIF(QObject *parent = nullptr) : QObject(parent) {}
};

// The IOs of a type as the IO picker factory reads them.
class IoDataComboIF
{
public:
    virtual ~IoDataComboIF() = default;
};

class IoData : public IoDataItemModelIF, public IoDataComboIF
{
public:
    IoData(const IoDictionary *dictionary, IoContainer *container, QObject *parent = nullptr);

    IoContainer *container() const { return m_container; }

private:
    const IoDictionary *m_dictionary;
    IoContainer *m_container;
};
