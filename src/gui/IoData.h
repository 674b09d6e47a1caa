#pragma once

// The IO container seen grouped by IO type: for every type of the catalogue
// the io_ids of its IOs in ascending order, so that a row number within a
// type names one IO. Pickers and lists of IOs read it; it follows the
// container's creations, removals and clears and announces them again as row
// notifications that a Qt item model can turn into row insertions and
// removals.

#include "io/IoTypes.h"

#include <QMap>
#include <QObject>

#include <vector>

class IoContainer;
class IoDictionary;
class IoGuiIF;

// Counts, rows and ids of the IOs by type, with row notifications.
class IoDataItemModelIF : public QObject
{
    Q_OBJECT
public:
    explicit IoDataItemModelIF(QObject *parent = nullptr) : QObject(parent) {}

    virtual int ioCount(ioTypeId_t typeId) const = 0;
    virtual const IoGuiIF *getIo(ioTypeId_t typeId, int row) const = 0;
    virtual IoGuiIF *getIo(ioTypeId_t typeId, int row) = 0;
    virtual io_id getIoId(ioTypeId_t typeId, int row) const = 0;
    virtual io_id getIoId(int id, IO_direction_e direction) const = 0;
    virtual io_id requestAddVirtualIo(ioTypeId_t typeId) = 0;
    virtual void requestDeleteVirtualIo(ioTypeId_t typeId, int row) = 0;

signals:
    void beginConfigClear();
    void endConfigClear();
    void beginIoCreate(ioTypeId_t typeId, int row);
    void endIoCreate(ioTypeId_t typeId);
    void beginIoDelete(ioTypeId_t typeId, int row);
    void endIoDelete(ioTypeId_t typeId);
    // What a picker shows of the IO at that row (its alias) changed.
    void ioChanged(ioTypeId_t typeId, int row);
};

// The IOs of a type as the IO picker factory reads them.
class IoDataComboIF
{
public:
    virtual QMap<int, const IoGuiIF *> getIos(ioTypeId_t typeId) const = 0;
    virtual int getInputOutputId(io_id id) const = 0;
    virtual io_id getIoId(int id, IO_direction_e direction) const = 0;
};

// The ordered io_id set of one IO type; rows are the io_ids in ascending
// order. A sorted vector: rows are found by binary search and a load, which
// creates IOs in rising io_id order, only ever appends.
class IoTypeData : public QObject
{
    Q_OBJECT
public:
    explicit IoTypeData(QObject *parent = nullptr) : QObject(parent) {}

    // Row the io_id will take once inserted; -1 when it is already listed.
    int getRowOfNewIo(io_id id) const;
    void insertId(io_id id);
    // Row of a listed io_id; -1 when absent.
    int rowOf(io_id id) const;
    void removeId(io_id id);

    std::vector<io_id> ioIds;
};

class IoData : public IoDataItemModelIF, public IoDataComboIF
{
public:
    IoData(const IoDictionary *dictionary, IoContainer *container, QObject *parent = nullptr);

    int ioCount(ioTypeId_t typeId) const override;
    const IoGuiIF *getIo(ioTypeId_t typeId, int row) const override;
    IoGuiIF *getIo(ioTypeId_t typeId, int row) override;
    io_id getIoId(ioTypeId_t typeId, int row) const override;
    io_id getIoId(int id, IO_direction_e direction) const override;
    io_id requestAddVirtualIo(ioTypeId_t typeId) override;
    void requestDeleteVirtualIo(ioTypeId_t typeId, int row) override;
    QMap<int, const IoGuiIF *> getIos(ioTypeId_t typeId) const override;
    int getInputOutputId(io_id id) const override;

    // Tells the pickers that the IO's alias changed (the container has no
    // notification of its own for edits).
    void announceIoChanged(io_id id);

    QMap<ioTypeId_t, IoTypeData *> ioTypes;
    IoContainer *container;

private:
    void ioCreatedSlot(ioTypeId_t typeId, io_id id);
    void ioRemovedSlot(ioTypeId_t typeId, io_id id);
    void configClearBegin();
    void configClearEnd();
};
