/*
 * Keeps one sorted id list per IO type in step with the container and translates between rows and
 * IOs. Container signals enter through the private slots, which update the lists and emit the row
 * signals around each change. Lookups go from type and row to an io_id, then to the container's
 * own IO object, so the lists hold no pointers. Requests to add or delete go to the container and
 * come back as its signals.
 */
#include "gui/IoData.h"
#include "base/LogCategories.h"

#include "io/Io.h"
#include "io/IoContainer.h"
#include "io/IoDictionary.h"

#include <QDebug>
#include <QTime>

#include <algorithm>

// --- IoTypeData --------------------------------------------------------------

int IoTypeData::getRowOfNewIo(io_id id) const
{
    // lower_bound gives the first id not below the new one. With ids 3, 7, 9 a new 8 gets row 2,
    // while 7 is found and gives -1.
    const auto it = std::lower_bound(ioIds.begin(), ioIds.end(), id);
    if (it != ioIds.end() && *it == id) {
        qCDebug(lcGui) << "int IoTypeData::getRowOfNewIo(io_id)"
                 << "This function is meant for Ios that haven't been inserted yet";
        return -1;
    }
    return int(it - ioIds.begin());
}

void IoTypeData::insertId(io_id id)
{
    const auto it = std::lower_bound(ioIds.begin(), ioIds.end(), id);
    if (it != ioIds.end() && *it == id) {
        qCDebug(lcGui) << "int IoTypeData::insertId(io_id)" << "Duplicate IO!";
        return;
    }
    // Inserting at the lower bound keeps the vector ascending, which the binary searches here
    // depend on. An id above all others lands at the end.
    ioIds.insert(it, id);
}

int IoTypeData::rowOf(io_id id) const
{
    const auto it = std::lower_bound(ioIds.begin(), ioIds.end(), id);
    return it != ioIds.end() && *it == id ? int(it - ioIds.begin()) : -1;
}

// Rows after the removed id move down by one; an unlisted id changes nothing.
void IoTypeData::removeId(io_id id)
{
    const int row = rowOf(id);
    if (row >= 0)
        ioIds.erase(ioIds.begin() + row);
}

// --- IoData --------------------------------------------------------------------

IoData::IoData(const IoDictionary *dictionary, IoContainer *ioContainer, QObject *parent)
    : IoDataItemModelIF(parent), container(ioContainer)
{
    // Connected before any table or picker connects to the same signals, so
    // that the lists are always up to date when they are told.
    if (container) {
        connect(container, &IoContainer::ioCreated, this, &IoData::ioCreatedSlot);
        connect(container, &IoContainer::ioRemoved, this, &IoData::ioRemovedSlot);
        connect(container, &IoContainer::configClearBegin, this, &IoData::configClearBegin);
        connect(container, &IoContainer::configClearEnd, this, &IoData::configClearEnd);
    }
    // The type lists must exist before the container's IOs are entered below, since IOs of a type
    // without a list are skipped. Each list is a child of this object and is deleted with it.
    if (dictionary)
        for (auto it = dictionary->ioTypes.constBegin(); it != dictionary->ioTypes.constEnd(); ++it)
            ioTypes.insert(it.key(), new IoTypeData(this));
    // The application core may have given the container its gearbox's
    // physical IOs already; they are listed as if they had just been created.
    if (container)
        for (auto it = container->ios.constBegin(); it != container->ios.constEnd(); ++it)
            if (it.value() && ioTypes.contains(it.value()->getTypeId()))
                ioTypes.value(it.value()->getTypeId())->insertId(it.key());
}

int IoData::ioCount(ioTypeId_t typeId) const
{
    IoTypeData *type = ioTypes.value(typeId, nullptr);
    if (!type) {
        qCDebug(lcGui) << "virtual int IoData::ioCount(ioTypeId_t) const" << "type" << typeId << "not hadled";
        return 0;
    }
    return int(type->ioIds.size());
}

// A bad type or row makes getIoId return -1, which the id test turns into a null pointer. A listed
// id that the container no longer holds gives null as well.
const IoGuiIF *IoData::getIo(ioTypeId_t typeId, int row) const
{
    const io_id id = getIoId(typeId, row);
    if (id <= 0 || !container)
        return nullptr;
    return container->ios.value(id, nullptr);
}

IoGuiIF *IoData::getIo(ioTypeId_t typeId, int row)
{
    const io_id id = getIoId(typeId, row);
    if (id <= 0 || !container)
        return nullptr;
    return container->ios.value(id, nullptr);
}

// Fails with -1, unlike the overload by direction, which gives 0 when there is no container.
io_id IoData::getIoId(ioTypeId_t typeId, int row) const
{
    IoTypeData *type = ioTypes.value(typeId, nullptr);
    if (!type || row < 0 || row >= int(type->ioIds.size()))
        return -1;
    return type->ioIds[size_t(row)];
}

io_id IoData::getIoId(int id, IO_direction_e direction) const
{
    return container ? container->getIoId(direction, id) : 0;
}

// The list is not touched here: the new row appears when the container emits ioCreated.
io_id IoData::requestAddVirtualIo(ioTypeId_t typeId)
{
    return container ? container->addIo(typeId) : 0;
}

void IoData::requestDeleteVirtualIo(ioTypeId_t typeId, int row)
{
    if (container)
        container->removeIo(getIoId(typeId, row));
}

// Values can be null, for an id the container does not hold or when there is no container, so
// callers must test each pointer.
QMap<int, const IoGuiIF *> IoData::getIos(ioTypeId_t typeId) const
{
    QMap<int, const IoGuiIF *> result;
    IoTypeData *type = ioTypes.value(typeId, nullptr);
    if (!type) {
        qCDebug(lcGui) << "virtual QMap<int, const IoGuiIF*> IoData::getIos(ioTypeId_t) const"
                 << QTime::currentTime().toString() << "type not hadled";
        return result;
    }
    for (const io_id id : type->ioIds)
        result.insert(id, container ? container->ios.value(id, nullptr) : nullptr);
    return result;
}

int IoData::getInputOutputId(io_id id) const
{
    const Io *io = container ? container->ios.value(id, nullptr) : nullptr;
    return io ? io->getId() : 0;
}

// Ends without a signal when the IO is gone or has no row, so listeners get only rows that exist.
void IoData::announceIoChanged(io_id id)
{
    const Io *io = container ? container->ios.value(id, nullptr) : nullptr;
    if (!io)
        return;
    IoTypeData *type = ioTypes.value(io->getTypeId(), nullptr);
    const int row = type ? type->rowOf(id) : -1;
    if (row >= 0)
        emit ioChanged(io->getTypeId(), row);
}

void IoData::ioCreatedSlot(ioTypeId_t typeId, io_id id)
{
    IoTypeData *type = ioTypes.value(typeId, nullptr);
    // Every IO of the container has a catalogue type; anything else is ignored.
    if (!type)
        return;
    const int row = type->getRowOfNewIo(id);
    if (row < 0) {
        type->insertId(id); // writes the duplicate line; nobody is told of a row
        return;
    }
    // The row is announced before the id goes in, as a Qt model's beginInsertRows requires. With
    // ids 3 and 7, a new 5 is announced as row 1, then inserted there.
    emit beginIoCreate(typeId, row);
    type->insertId(id);
    emit endIoCreate(typeId);
}

void IoData::ioRemovedSlot(ioTypeId_t typeId, io_id id)
{
    IoTypeData *type = ioTypes.value(typeId, nullptr);
    if (!type)
        return;
    const int row = type->rowOf(id);
    // An io_id that is not listed names no row: no listener removes one.
    if (row < 0)
        return;
    // The row is taken and announced while the id is still listed; after removeId it could no
    // longer be found.
    emit beginIoDelete(typeId, row);
    type->removeId(id);
    emit endIoDelete(typeId);
}

// Only announces the clear; the lists are emptied in configClearEnd.
void IoData::configClearBegin()
{
    emit beginConfigClear();
}

void IoData::configClearEnd()
{
    // Emptied before endConfigClear goes out, so a listener that then asks for ioCount gets 0.
    for (IoTypeData *type : qAsConst(ioTypes))
        type->ioIds.clear();
    emit endConfigClear();
}
