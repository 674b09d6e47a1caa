/*
 * Keeps the IO selected for one driver function as a container key, and turns it into the stored
 * id on encoding and back on decoding. A preset replaces the selection for a time, and the earlier
 * one is kept aside for its return.
 */
#include "io/DriverIoConf.h"
#include "base/LogCategories.h"

#include "io/HF.h"
#include "io/Io.h"
#include "io/IoContainer.h"
#include "dictionaries/DriverIoDesc.h"

#include <QDebug>

DriverIoConf::DriverIoConf(const DriverIoDesc *desc, io_id defaultIoId, IoContainer *ioContainer, QObject *parent)
    : QObject(parent), desc(desc), defaultIoId(defaultIoId), current(defaultIoId), previous(defaultIoId),
      ioContainer(ioContainer)
{
}

void DriverIoConf::ioDeleted(ioTypeId_t typeId, io_id ioId)
{
    // Other deletions are ignored; only losing the selected IO falls back to the default.
    if (!desc || !desc->selectableIoTypes.contains(typeId) || ioId != current)
        return;
    current = defaultIoId;
    emit ioIdChanged(current);
}

void DriverIoConf::setPreset(io_id ioId, QString alias)
{
    // Must be saved before current is overwritten: with 7 selected and preset 12, unsetPreset
    // brings back 7.
    previous = current;
    current = ioId;
    emit editabilityChanged(false, alias);
}

void DriverIoConf::unsetPreset()
{
    current = previous;
    previous = defaultIoId;
    emit editabilityChanged(true, QString());
    emit ioIdChanged(current);
}

void DriverIoConf::encodeSelection(google::protobuf::Message *driverMessage) const
{
    if (!desc || !ioContainer) {
        qCWarning(lcIo) << Q_FUNC_INFO << "CRITICAL: no function description or container";
        return;
    }
    // If the selected key is not in the container, the message field is left untouched.
    if (Io *io = ioContainer->ios.value(current, nullptr))
        HF::writeToField(driverMessage, desc->name, QVariant(int(io->getId())));
}

void DriverIoConf::decodeSelection(const google::protobuf::Message *driverMessage)
{
    if (!desc || !ioContainer) {
        qCWarning(lcIo) << Q_FUNC_INFO << "CRITICAL: no function description or container";
        return;
    }
    const int stored = HF::readFromField(driverMessage, desc->name).toInt();
    const IO_direction_e direction =
        desc->direction == DriverIoDesc::DRIVER_IO_INPUT ? IO_DIRECTION_INPUT : IO_DIRECTION_OUTPUT;
    current = ioContainer->getIoId(direction, stored);
    emit ioIdChanged(current);
}
