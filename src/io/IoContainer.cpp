/*
 * Keeps the IOs of one gearbox configuration in a map by io_id, beside secondary registries that
 * lead from another key to an io_id: stored ids per direction, channels shared by both directions,
 * and CAN object ids. Selecting a gearbox copies its pin tables, empties the container and creates
 * IOs for the physical pins. Loading registers the records, then decodes them, then creates IOs
 * for pins that no record covered. Keys that could not be granted during a load stay open until
 * fixInputAndOutputIds is called. Adding, removing, clearing and re-keying move m_revision, so a
 * reader can tell that the contents changed.
 */
#include "io/IoContainer.h"
#include "base/LogCategories.h"

#include "io/IdFactory.h"
#include "io/Io.h"
#include "io/IoDictionary.h"
#include "io/IoTypeDesc.h"
#include "io/SecondaryKeyFactory.h"
#include "dictionaries/GearboxDescriptor.h"

#include "CanObjectInput.pb.h"
#include "CanObjectOutput.pb.h"

#include <QDebug>
#include <QSet>

namespace {

// Start keys of the channel and CAN object id factories, passed at construction and again at each
// clearAll, so numbering begins at the same value both times.
const int lowestChannel = 5;
const int lowestCanObjectId = 1;

// Inputs hold a channel unless they are constant values; among outputs, splitters alone do.
// Registration and loading both ask here, so a new type that needs a channel has to be admitted
// here.
bool holdsChannel(IO_direction_e direction, int type)
{
    if (direction == IO_DIRECTION_INPUT)
        return type != IoTypeDesc::getIoTypeId(Input::ConstantValueInput);
    return type == IoTypeDesc::getIoTypeId(Output::SplitterOutput);
}

bool isCanObjectType(int type)
{
    return type == IoTypeDesc::getIoTypeId(Input::CanobjectInput)
        || type == IoTypeDesc::getIoTypeId(Output::CanobjectOutput);
}

template <class CanMessage>
int canObjectIdOf(const std::string &bytes)
{
    CanMessage message;
    // The partial parse accepts a message that lacks required fields, and its result is ignored:
    // damaged bytes give whatever id was read before the error, or the field's default.
    message.ParsePartialFromString(bytes); // as far as the bytes parse
    return int(message.canobjectid());
}

// The overload is picked by the record's type, which lets the registerRecords template serve both
// directions although their config bytes hold different messages.
int canObjectIdFromRecord(const Input &record)
{
    return canObjectIdOf<CanObjectInputData>(record.config());
}

int canObjectIdFromRecord(const Output &record)
{
    return canObjectIdOf<CanObjectOutputData>(record.config());
}

} // namespace

// Indexes the type descriptions by typeId and sets up the key factories. Each factory gets the Io
// member that writes its key back into the IO, so registry and IO carry the same number. Without a
// dictionary ioTypes stays empty and createNewIo returns null for every type.
IoContainer::IoContainer(const DriverIoFunctionDictionary *driverIoFunctionDictionary,
                         const IoDictionary *ioDictionary, QObject *parent)
    : QObject(parent), driverIoFunctionDictionary(driverIoFunctionDictionary), ioDictionary(ioDictionary)
{
    // The signals' argument types, for queued connections and signal spies.
    qRegisterMetaType<ioTypeId_t>("ioTypeId_t");
    qRegisterMetaType<io_id>("io_id");
    if (ioDictionary) {
        for (auto it = ioDictionary->ioTypes.constBegin(); it != ioDictionary->ioTypes.constEnd(); ++it) {
            IoTypeDesc const *desc = it.value();
            if (!desc)
                continue;
            if (ioTypes.contains(desc->typeId))
                qCDebug(lcIo) << Q_FUNC_INFO << "Duplicate IoConfDescs assigned to typeId" << desc->typeId;
            // With a duplicate typeId the description visited later replaces the earlier one; the
            // message above is the sole trace of it.
            ioTypes.insert(desc->typeId, desc);
        }
    } else {
        qCWarning(lcIo) << Q_FUNC_INFO << "CRITICAL: no IO type dictionary";
    }
    idFactory = new IdFactory(this);
    inputIdFactory = new SecondaryKeyFactory(1, &Io::assignId, this);
    outputIdFactory = new SecondaryKeyFactory(1, &Io::assignId, this);
    channelFactory = new SecondaryKeyFactory(lowestChannel, &Io::assignChannel, this);
    canObjectIdFactory = new SecondaryKeyFactory(lowestCanObjectId, &Io::assignCanObjectId, this);
}

IoContainer::~IoContainer() = default;

// --- gearbox and physical IOs ---------------------------------------------------

void IoContainer::gearboxSelected(const IoDataDescriptor *ioData)
{
    // The loops below append, so pins of the previous gearbox would stay in the tables without
    // this.
    physicalInputPins.clear();
    physicalOutputPins.clear();
    if (!ioData) {
        qCWarning(lcIo) << Q_FUNC_INFO << "CRITICAL: no gearbox IO description; the container keeps no physical IOs";
        firstFreeInputId = 1;
        firstFreeOutputId = 1;
    } else {
        for (auto it = ioData->physicalInputPins.constBegin(); it != ioData->physicalInputPins.constEnd(); ++it)
            for (unsigned int pin : it.value())
                physicalInputPins[int(it.key())].append(pin);
        for (auto it = ioData->physicalOutputPins.constBegin(); it != ioData->physicalOutputPins.constEnd(); ++it)
            for (unsigned int pin : it.value())
                physicalOutputPins[int(it.key())].append(pin);
        // These have to be set before clearAllAndGeneratePhysical, because clearAll passes them to
        // the stored id factories as their new start.
        firstFreeInputId = ioData->firstFreeInputId;
        firstFreeOutputId = ioData->firstFreeOutputId;
    }
    clearAllAndGeneratePhysical();
}

void IoContainer::clearAllAndGeneratePhysical()
{
    clearAll();
    for (auto it = physicalInputPins.constBegin(); it != physicalInputPins.constEnd(); ++it) {
        // The pin tables are keyed by protobuf type, which is numbered per direction; getIoTypeId
        // turns it into the container's type id, where inputs and outputs have separate ranges.
        const int type = IoTypeDesc::getIoTypeId(IO_DIRECTION_INPUT, it.key());
        for (unsigned int pin : it.value()) {
            if (Io *io = createNewIo(type, pin)) {
                registerNewIo(io);
                io->setAliasAtDefault();
            }
        }
    }
    for (auto it = physicalOutputPins.constBegin(); it != physicalOutputPins.constEnd(); ++it) {
        const int type = IoTypeDesc::getIoTypeId(IO_DIRECTION_OUTPUT, it.key());
        for (unsigned int pin : it.value()) {
            if (Io *io = createNewIo(type, pin)) {
                registerNewIo(io);
                io->setAliasAtDefault();
            }
        }
    }
}

// --- creating and deleting ---------------------------------------------------------

Io *IoContainer::createNewIo(ioTypeId_t type, unsigned int pin)
{
    // Creates an IO without registering it: it has no io_id or keys until the caller passes it to
    // registerNewIo or registerLoadedIo. Returns null for an unknown type, which callers must
    // check.
    IoTypeDesc const *desc = ioTypes.value(type, nullptr);
    if (!desc) {
        qCWarning(lcIo) << Q_FUNC_INFO << "CRITICAL: IO type" << type << "is not registered";
        return nullptr;
    }
    return new Io(desc, this, driverIoFunctionDictionary, pin, this);
}

// Adds a freely placed IO, with pin 0, and returns its io_id, or 0 if the type is unknown. The
// default alias is set after registration, so a slot connected directly to ioCreated runs before
// the IO has it.
io_id IoContainer::addIo(ioTypeId_t type)
{
    if (!ioTypes.contains(type)) {
        qCDebug(lcIo) << Q_FUNC_INFO << "IoConfDesc not found for this type";
        return 0;
    }
    Io *io = createNewIo(type, 0);
    if (!io)
        return 0;
    const io_id id = registerNewIo(io);
    io->setAliasAtDefault();
    return id;
}

io_id IoContainer::addCanObjectIo(IO_direction_e direction)
{
    return addIo(direction == IO_DIRECTION_OUTPUT ? IoTypeDesc::getIoTypeId(Output::CanobjectOutput)
                                                  : IoTypeDesc::getIoTypeId(Input::CanobjectInput));
}

// Registers an IO that has no keys yet and lets the factories choose them. The IO is in the map
// and has its keys before ioCreated goes out, so a slot can look it up by any of them. Returns 0
// for a null IO.
io_id IoContainer::registerNewIo(Io *io)
{
    if (!io) {
        qCWarning(lcIo) << Q_FUNC_INFO << "CRITICAL: no IO to register";
        return 0;
    }
    const io_id id = idFactory->takeId();
    ios.insert(id, io);
    ++m_revision;
    const int type = io->getTypeId();
    const IO_direction_e direction = IoTypeDesc::getDirection(type);
    if (direction == IO_DIRECTION_INPUT) {
        inputIdFactory->addNewIo(id, io);
        if (holdsChannel(direction, type))
            channelFactory->addNewIo(id, io);
    } else {
        outputIdFactory->addNewIo(id, io);
        if (holdsChannel(direction, type))
            channelFactory->addNewIo(id, io);
        else
            io->assignChannel(-1);
    }
    if (isCanObjectType(type))
        canObjectIdFactory->addNewIo(id, io);
    relayFunctionChanges(io, id);
    emit ioCreated(type, id);
    return id;
}

// Counterpart of registerNewIo for a record: it asks for the keys the record stored instead of
// fresh ones. A key that cannot be granted leaves the IO among the factory's unassigned ones,
// which fixInputAndOutputIds re-keys later.
io_id IoContainer::registerLoadedIo(Io *io, int storedId, int channel, int canObjectId)
{
    if (!io) {
        qCWarning(lcIo) << Q_FUNC_INFO << "CRITICAL: no IO to register";
        return 0;
    }
    const io_id id = idFactory->takeId();
    ios.insert(id, io);
    ++m_revision;
    const int type = io->getTypeId();
    const IO_direction_e direction = IoTypeDesc::getDirection(type);
    if (direction == IO_DIRECTION_INPUT) {
        inputIdFactory->loadIoWithKey(id, io, storedId);
        if (channel >= 0 && holdsChannel(direction, type))
            channelFactory->loadIoWithKey(id, io, channel);
    } else {
        outputIdFactory->loadIoWithKey(id, io, storedId);
        // The stored channel counts for splitters alone. A record of another output type with
        // channel 7 still ends up at -1.
        if (holdsChannel(direction, type) && channel >= 0)
            channelFactory->loadIoWithKey(id, io, channel);
        else
            io->assignChannel(-1);
    }
    if (isCanObjectType(type))
        canObjectIdFactory->loadIoWithKey(id, io, canObjectId);
    relayFunctionChanges(io, id);
    emit ioCreated(type, id);
    return id;
}

void IoContainer::relayFunctionChanges(Io *io, io_id id)
{
    // The container is the connection's context, so the link ends when either the IO or the
    // container is destroyed. The id is captured because the signal itself does not carry it.
    connect(io, &Io::functionsChanged, this, [this, io, id] { emit ioFunctionsChanged(io->getTypeId(), id); });
}

void IoContainer::announceFieldChanged(io_id id, int fieldId)
{
    // Drops announcements for ids the map does not hold, such as those of IOs being deleted in
    // clearAll, which empties the map first.
    if (ios.contains(id))
        emit ioFieldChanged(id, fieldId);
}

// Announces the removal while the IO is still in the map and registries, so slots can read it one
// last time, then drops its keys and deletes it. Pointers to it are dangling on return.
void IoContainer::removeIo(io_id id)
{
    Io *io = ios.value(id, nullptr);
    if (!io) {
        qCDebug(lcIo) << Q_FUNC_INFO << "Requesting to delete non-existent IO";
        return;
    }
    const int type = io->getTypeId();
    ++m_revision;
    emit ioRemoved(type, id);
    if (IoTypeDesc::getDirection(type) == IO_DIRECTION_OUTPUT)
        outputIdFactory->ioRemoved(id);
    else
        inputIdFactory->ioRemoved(id);
    if (type != IoTypeDesc::getIoTypeId(Input::ConstantValueInput))
        channelFactory->ioRemoved(id);
    if (isCanObjectType(type))
        canObjectIdFactory->ioRemoved(id);
    ios.remove(id);
    delete io;
    // Moved a second time because a slot on ioRemoved may have rebuilt an index while the IO was
    // still present; that index must count as stale too.
    ++m_revision;
}

// Empties the container between configClearBegin and configClearEnd. No ioRemoved is sent for the
// single IOs, so listeners that track them must handle these two signals as well.
void IoContainer::clearAll()
{
    ++m_revision;
    emit configClearBegin();
    // io_ids start over at 1, so an id kept from before a clear may later name a different IO.
    idFactory->nextId = 1;
    inputIdFactory->clearAll(firstFreeInputId);
    outputIdFactory->clearAll(firstFreeOutputId);
    channelFactory->clearAll(lowestChannel);
    canObjectIdFactory->clearAll(lowestCanObjectId);
    // The map is emptied before the first delete, so code that runs during the deletions finds no
    // half-destroyed IOs in it.
    const QMap<int, Io *> old = ios;
    ios.clear();
    for (Io *io : old)
        delete io;
    emit configClearEnd();
}

// --- queries ------------------------------------------------------------------------

io_id IoContainer::getIoId(IO_direction_e direction, int storedId) const
{
    // A stored reference of 0 or below means "no IO", whatever record a
    // configuration may have stored under such an id.
    if (storedId <= 0)
        return 0;
    const SecondaryKeyFactory *registry = direction == IO_DIRECTION_INPUT ? inputIdFactory : outputIdFactory;
    return registry->registry.value(storedId, 0);
}

QList<int> IoContainer::getAllCanObjectInputs() const
{
    QList<int> result;
    for (auto it = ios.constBegin(); it != ios.constEnd(); ++it)
        if (it.value()->getTypeId() == IoTypeDesc::getIoTypeId(Input::CanobjectInput))
            result << it.key();
    return result;
}

QList<int> IoContainer::getLoggables() const
{
    QList<int> result;
    QSet<int> seen;
    // The registry is ordered by key, so the IOs come out by ascending channel. One that holds two
    // keys during a load is listed once, at its lower channel.
    for (int id : channelFactory->registry) {
        if (!seen.contains(id)) {
            seen.insert(id);
            result << id;
        }
    }
    return result;
}

int IoContainer::getHighestCanObjectId() const
{
    // lastKey must not be called on an empty map. The result is therefore 1 both with no CAN
    // object and with a single one at id 1.
    if (canObjectIdFactory->registry.isEmpty())
        return lowestCanObjectId;
    return canObjectIdFactory->registry.lastKey();
}

// Groups the IOs by type id, and within a type by ascending stored id. The pointers still belong
// to the container and end with the next removal or clear.
QMap<int, QVector<IoProtobufIF *> > IoContainer::collect(SecondaryKeyFactory *registry, const char *where)
{
    QMap<int, QVector<IoProtobufIF *> > result;
    QSet<int> seen;
    for (int id : registry->registry) {
        if (seen.contains(id))
            continue; // an IO parked during a load holds two keys
        seen.insert(id);
        Io *io = ios.value(id, nullptr);
        if (!io) {
            qCWarning(lcIo) << where << "CRITICAL: input not found";
            continue;
        }
        result[io->getTypeId()].append(io);
    }
    return result;
}

QMap<int, QVector<IoProtobufIF *> > IoContainer::getInputs()
{
    return collect(inputIdFactory, Q_FUNC_INFO);
}

QMap<int, QVector<IoProtobufIF *> > IoContainer::getOutputs()
{
    return collect(outputIdFactory, Q_FUNC_INFO);
}

// --- loading ------------------------------------------------------------------------

template <class IoMessage>
void IoContainer::registerRecords(IO_direction_e direction, const QVector<IoMessage const *> &records,
                                  QList<QPair<Io *, IoMessage const *> > &loaded)
{
    for (IoMessage const *record : records) {
        if (!record)
            continue;
        // A type number outside 0..99 would land in the other direction's range.
        const bool inRange = record->type() >= 0 && record->type() <= 99;
        const int type = IoTypeDesc::getIoTypeId(direction, record->type());
        if (!inRange || !ioTypes.contains(type)) {
            qCDebug(lcIo) << "IO LOADING: type" << (inRange ? type : int(record->type())) << "unknown to IoContainer!";
            continue;
        }
        // The -1 is a filler for other types: registerLoadedIo reads this argument for CAN object
        // types alone.
        const int canObjectId = isCanObjectType(type) ? canObjectIdFromRecord(*record) : -1;
        Io *io = createNewIo(type, record->pin());
        if (!io)
            continue;
        registerLoadedIo(io, int(record->id()), int(record->dataloggerchannel()), canObjectId);
        // Keeps the IO next to its record for the later decoding pass, so the records must outlive
        // the whole load.
        loaded.append(qMakePair(io, record));
    }
}

// Makes sure each physical pin of one direction has an IO. With pins 1, 2 and 3 and loaded IOs on
// 1, 1 and 3, the first IO strikes out 1, the second finds nothing to strike and is logged but
// kept, the third strikes out 3, and pin 2 gets a new IO with a default alias.
void IoContainer::completePhysicalPins(IO_direction_e direction)
{
    QMap<int, QList<unsigned int> > uncovered =
        direction == IO_DIRECTION_INPUT ? physicalInputPins : physicalOutputPins;
    const char *where = direction == IO_DIRECTION_INPUT
        ? "void IoContainer::loadIos(IO_direction_e, QVector<const T*>) [with IoMessage = Input]"
        : "void IoContainer::loadIos(IO_direction_e, QVector<const T*>) [with IoMessage = Output]";

    const QList<Io *> current = ios.values();
    for (Io *io : current) {
        if (io->getDirection() != direction)
            continue;
        const int protobufType = io->getTypeDesc()->getProtobufType();
        auto it = uncovered.find(protobufType);
        if (it == uncovered.end())
            continue; // a freely placed type: no physical pins to cover
        if (!it.value().removeOne(io->getPin()))
            qCDebug(lcIo) << where << "Pin out of range or duplicate pin!";
    }
    for (auto it = uncovered.constBegin(); it != uncovered.constEnd(); ++it) {
        const int type = IoTypeDesc::getIoTypeId(direction, it.key());
        for (unsigned int pin : it.value()) {
            if (Io *io = createNewIo(type, pin)) {
                registerNewIo(io);
                io->setAliasAtDefault();
            }
        }
    }
}

void IoContainer::loadInputsAndOutputs(QVector<const Input *> inputs, QVector<const Output *> outputs,
                                       const IoDataDescriptor *ioData)
{
    gearboxSelected(ioData);
    // gearboxSelected is called for its pin tables and start ids, but it also creates the physical
    // IOs. They are discarded here, or each loaded record would meet a second IO on its pin.
    clearAll();

    // Every record of both directions is registered before any field is
    // decoded, so references resolve against complete registries whatever
    // the order of the records.
    QList<QPair<Io *, Input const *> > loadedInputs;
    QList<QPair<Io *, Output const *> > loadedOutputs;
    registerRecords(IO_DIRECTION_INPUT, inputs, loadedInputs);
    registerRecords(IO_DIRECTION_OUTPUT, outputs, loadedOutputs);

    for (const auto &pair : loadedInputs) {
        pair.first->decodeFieldDataFrom(pair.second);
        // The alias comes after the decoding, so the record's own alias field has the last word.
        pair.first->setAlias(QString::fromUtf8(pair.second->alias().c_str()));
    }
    for (const auto &pair : loadedOutputs) {
        pair.first->decodeFieldDataFrom(pair.second);
        pair.first->setAlias(QString::fromUtf8(pair.second->alias().c_str()));
    }

    // Runs after all records are registered; earlier, pins that a later record covers would get an
    // extra IO.
    completePhysicalPins(IO_DIRECTION_INPUT);
    completePhysicalPins(IO_DIRECTION_OUTPUT);
    emit configLoadEnd();
}

void IoContainer::fixIds(IO_direction_e direction)
{
    SecondaryKeyFactory *registry = direction == IO_DIRECTION_INPUT ? inputIdFactory : outputIdFactory;
    for (int id : registry->takeUnassigned()) {
        if (Io *io = ios.value(id, nullptr))
            registry->addNewIo(id, io);
        else
            qCWarning(lcIo) << Q_FUNC_INFO << "CRITICAL: Unassigned ios in input/output factory not registered in container! ioId ="
                     << id;
    }
    // Both directions share the channel factory, so this loop handles open channels of inputs and
    // outputs alike, whichever direction was passed.
    for (int id : channelFactory->takeUnassigned()) {
        if (Io *io = ios.value(id, nullptr))
            channelFactory->addNewIo(id, io);
        else
            qCWarning(lcIo) << Q_FUNC_INFO << "CRITICAL: Unassigned ios in channel factory not registered in container! ioId ="
                     << id;
    }
}

void IoContainer::fixCanObjectIds()
{
    // A CAN object id that was taken or out of range would otherwise leave
    // its IO at 0, where no preset finds it: give it a fresh one.
    for (int id : canObjectIdFactory->takeUnassigned()) {
        Io *io = ios.value(id, nullptr);
        if (!io) {
            qCWarning(lcIo) << Q_FUNC_INFO << "CRITICAL: Unassigned ios in CAN object factory not registered in container! ioId ="
                     << id;
            continue;
        }
        canObjectIdFactory->addNewIo(id, io);
        qCWarning(lcIo) << Q_FUNC_INFO << "CRITICAL: CAN object id of IO" << io->getAlias() << "was taken or invalid; re-keyed to"
                 << canObjectIdFactory->keyOf(id);
    }
}

// Gives fresh keys to IOs whose stored id, channel or CAN object id could not be granted. To be
// called after loadInputsAndOutputs, which does not do it itself. The revision moves because keys
// change here although no IO is added or removed.
void IoContainer::fixInputAndOutputIds()
{
    ++m_revision;
    fixIds(IO_DIRECTION_INPUT);
    fixIds(IO_DIRECTION_OUTPUT);
    fixCanObjectIds();
}
