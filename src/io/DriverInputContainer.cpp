/*
 * Translates between input functions and inputs in both directions. Encoding walks the registered
 * inputs and writes their stored ids to the driver message; decoding walks the dictionary's input
 * functions and adds each one to the input whose stored id the message holds. The inputs must
 * therefore be in the container before decoding. Two kinds of id occur: the container key ioId and
 * the stored id from getId().
 */
#include "io/DriverInputContainer.h"
#include "base/LogCategories.h"

#include "io/HF.h"
#include "io/Io.h"
#include "io/IoContainer.h"
#include "io/IoTypeDesc.h"
#include "io/SecondaryKeyFactory.h"
#include "dictionaries/DriverIoFunctionDictionary.h"

#include <QDebug>

DriverInputContainer::DriverInputContainer(IoContainer *ioContainer,
                                           const DriverIoFunctionDictionary *functionDictionary, QObject *parent)
    : QObject(parent), ioContainer(ioContainer), functionDictionary(functionDictionary)
{
    if (!ioContainer)
        return;
    // Both signals also report outputs, so the direction check keeps output changes from being
    // announced as changed assignments.
    const auto inputs = [this](ioTypeId_t type, io_id) {
        if (IoTypeDesc::getDirection(type) == IO_DIRECTION_INPUT)
            emit assignmentsChanged();
    };
    connect(ioContainer, &IoContainer::ioFunctionsChanged, this, inputs);
    connect(ioContainer, &IoContainer::ioRemoved, this, inputs);
    connect(ioContainer, &IoContainer::configClearEnd, this, &DriverInputContainer::assignmentsChanged);
}

IoGuiIF *DriverInputContainer::getInputByIoId(int ioId) const
{
    if (!ioContainer)
        return nullptr;
    return ioContainer->ios.value(ioId, nullptr);
}

IoGuiIF *DriverInputContainer::getInputByFunction(int function)
{
    return const_cast<IoGuiIF *>(static_cast<const DriverInputContainer *>(this)->getInputByFunction(function));
}

const IoGuiIF *DriverInputContainer::getInputByFunction(int function) const
{
    if (!ioContainer)
        return nullptr;
    // The first holder in registry order wins. Ids without an object in ios are skipped.
    for (int ioId : ioContainer->inputIdFactory->registry) {
        Io *io = ioContainer->ios.value(ioId, nullptr);
        if (io && io->function_getAll().contains(function))
            return io;
    }
    return nullptr;
}

bool DriverInputContainer::setInputFunction(IoGuiIF *input, int function)
{
    if (!input)
        return false;
    // Clears the function from every registered holder, so that the new input ends up as the only
    // one. With two holders the loop removes it twice and then gets null. It ends only because
    // function_remove takes the function out of the list that the lookup reads. An input that
    // already holds the function loses it here and gets it back below.
    while (IoGuiIF *holder = getInputByFunction(function))
        holder->function_remove(function);
    input->function_add(function);
    return true;
}

bool DriverInputContainer::unsetInputFunction(IoGuiIF *input, int function)
{
    if (!input)
        return false;
    input->function_remove(function);
    return true;
}

void DriverInputContainer::encodeDriverInputs(google::protobuf::Message *driverMessage) const
{
    if (!ioContainer || !functionDictionary || !driverMessage) {
        qCWarning(lcIo) << Q_FUNC_INFO << "CRITICAL: missing container, dictionary or driver message";
        return;
    }
    for (int ioId : ioContainer->inputIdFactory->registry) {
        Io *io = ioContainer->ios.value(ioId, nullptr);
        if (!io)
            continue;
        for (int function : io->function_getAll()) {
            DriverIoDesc const *desc = functionDictionary->getDriverIoDesc(function);
            if (!desc) {
                qCWarning(lcIo) << Q_FUNC_INFO << "CRITICAL: driver IO function" << function
                         << "of input" << io->getAlias() << "unknown to the dictionary";
                continue;
            }
            // The message gets the stored id, not the registry's ioId; decodeDriverInputs reverses
            // this with getIoId.
            HF::writeToField(driverMessage, desc->name, QVariant(int(io->getId())));
        }
    }
}

void DriverInputContainer::decodeDriverInputs(const google::protobuf::Message *driverMessage)
{
    if (!ioContainer || !functionDictionary || !driverMessage) {
        qCWarning(lcIo) << Q_FUNC_INFO << "CRITICAL: missing container, dictionary or driver message";
        return;
    }
    const QMap<int, DriverIoDesc const *> inputs = functionDictionary->getDriverInputDescs();
    for (auto it = inputs.constBegin(); it != inputs.constEnd(); ++it) {
        const QVariant value = HF::readFromField(driverMessage, it.value()->name);
        // An invalid value or 0 means no input is assigned. Nothing is removed in that case, so
        // functions an input already holds stay.
        if (!value.isValid() || value.toInt() == 0)
            continue;
        const int ioId = ioContainer->getIoId(IO_DIRECTION_INPUT, value.toInt());
        if (ioId == 0)
            continue;
        if (Io *io = ioContainer->ios.value(ioId, nullptr))
            io->function_add(it.key());
    }
}
