/*
 * Translates between the entity records stored on the two CAN buses and the device choice of each
 * preset category, and tells which device holds a given input or output. Reading runs through
 * decodeRecords, which matches a record to a device by entity type, loads the last record of a
 * category into its PresetCategoryConf and puts earlier ones into keptRecords; encodePresets
 * writes both back. The categories map and keptRecords are the state the lookups share with
 * reading and writing. The configuration's IOs must already be in the IO container before records
 * are read, because stored CAN object ids are checked against it.
 */
#include "presets/PresetData.h"
#include "base/LogCategories.h"

#include "dictionaries/canentities/CanEntityMetaTypes.h"
#include "dictionaries/PresetDictionary.h"
#include "io/HF.h"
#include "io/Io.h"
#include "io/IoContainer.h"

#include "Config.pb.h"

#include <google/protobuf/message.h>

#include <QDebug>
#include <QSet>

// Makes one PresetCategoryConf per dictionary category. Without a dictionary the map stays empty,
// so decodeRecords skips whatever records it meets and encodePresets adds none.
PresetData::PresetData(IoContainer const *ioContainer, PresetInputContainer *presetInputContainer,
                       PresetOutputContainer *presetOutputContainer, PresetDictionary const *presetDictionary,
                       QObject *parent)
    : QObject(parent), ioContainer(ioContainer), presetInputContainer(presetInputContainer),
      presetOutputContainer(presetOutputContainer), presetDictionary(presetDictionary)
{
    if (!presetDictionary)
        return;
    for (const PresetCategoryDesc *category : presetDictionary->categories) {
        // A category listed twice ends with the later description. The earlier object is deleted
        // first, since insert would only drop its pointer; deleting null on the first occurrence
        // does nothing.
        delete categories.value(category->category, nullptr);
        categories.insert(category->category,
                          new PresetCategoryConf(category, presetInputContainer, presetOutputContainer, this));
    }
}

PresetData::~PresetData()
{
    // The objects are also QObject children of this one. Deleting them here takes them off the
    // child list, so the base destructor does not delete them again.
    qDeleteAll(categories);
    categories.clear();
}

// Walks the categories in key order and adds their records to the buses. Entity ids run from 1
// across both buses: a kept record on bus 1 followed by a chosen device on bus 2 get ids 1 and 2,
// with a count of 1 on each bus. If the IO container or either preset container is null, nothing
// is written, not even the counts.
void PresetData::encodePresets(Canbus *bus1, Canbus *bus2, ConfigData *config) const
{
    if (!ioContainer || !presetInputContainer || !presetOutputContainer)
        return;
    int count1 = 0;
    int count2 = 0;
    int entityId = 1;
    auto busOf = [&](int canbus, int **count) {
        *count = canbus == 2 ? &count2 : &count1;
        return canbus == 2 ? bus2 : bus1;
    };
    for (auto it = categories.constBegin(); it != categories.constEnd(); ++it) {
        const PresetCategoryConf *category = it.value();
        // Kept records go out ahead of the chosen device because decodeRecords lets the last
        // record of a category win. Written after it on the same bus, a kept record would become
        // the chosen one at the next reading.
        for (const KeptRecord &kept : keptRecords) {
            if (kept.category != it.key())
                continue;
            int *count = nullptr;
            Canbus *bus = busOf(kept.canbus, &count);
            if (!bus)
                continue;
            CanbusEntityHandler *handler = bus->add_entityhandler();
            handler->set_type(kept.type);
            handler->set_config(kept.config);
            ++*count;
            // The id is taken only once a record has been added, so a record skipped for a null
            // bus leaves no gap in the numbering.
            handler->set_entityid(entityId++);
        }
        if (category->preset == category->presetNone)
            continue;
        Canbus *bus = bus1;
        int *count = &count1;
        if (category->canbus == 2) {
            bus = bus2;
            count = &count2;
        } else if (category->canbus != 1) {
            qCDebug(lcPresets) << Q_FUNC_INFO << "Wrong canbus for PresetCategory" << int(it.key()) << ", defaulting to 1";
        }
        if (!bus)
            continue;
        CanbusEntityHandler *handler = bus->add_entityhandler();
        category->encode(handler);
        ++*count;
        handler->set_entityid(entityId++);
    }
    // The counts cover only the records added in this call, so a bus handed over with records
    // already in it would get a count that is too low.
    if (bus1)
        bus1->set_entitiescount(count1);
    if (bus2)
        bus2->set_entitiescount(count2);
    // This is the highest id plus one, not the number of objects: with a highest id of 7 the count
    // is 8, even if lower ids are free.
    if (config)
        config->set_canobjectcount(uint32_t(ioContainer->getHighestCanObjectId() + 1));
}

// The first device with this entity type wins, in category key order and then in list order. When
// none matches, `desc` is set to null and `category` is left untouched, so callers must test
// `desc` before they use the category.
void PresetData::getEntityHandlerWithType(int entityType, CanEntityDesc const **desc, PresetCategory_e *category)
{
    if (!desc)
        return;
    *desc = nullptr;
    for (auto it = categories.constBegin(); it != categories.constEnd(); ++it) {
        const PresetCategoryDesc *categoryDesc = it.value()->categoryDesc;
        if (!categoryDesc)
            continue;
        for (const CanEntityDesc *device : categoryDesc->entities) {
            if (device->entityType == entityType) {
                *desc = device;
                if (category)
                    *category = categoryDesc->category;
                return;
            }
        }
    }
}

// Both buses go into one list so that the last-record rule spans them: with a category on bus 1
// and again on bus 2, the bus 2 record is chosen and the other is kept. Separate calls of
// decodeEntityHandlers would not see each other's records.
void PresetData::decodePresets(Canbus const *bus1, Canbus const *bus2)
{
    QVector<QPair<Canbus const *, int>> buses;
    if (bus1)
        buses.append({bus1, 1});
    if (bus2)
        buses.append({bus2, 2});
    decodeRecords(buses);
}

void PresetData::decodeEntityHandlers(Canbus const *bus, int canbus)
{
    if (bus)
        decodeRecords({{bus, canbus}});
}

namespace {

// The handler points into the bus message, so the bus must stay alive and unchanged while these
// records are in use.
struct StoredRecord {
    const CanbusEntityHandler *handler;
    int canbus;
    const CanEntityDesc *device;
    PresetCategory_e category;
};

// A default message of the device, filled from the record as far as its bytes
// parse; the caller frees it with CanEntityMetaTypes::destroy.
google::protobuf::Message *parseRecord(const StoredRecord &record)
{
    google::protobuf::Message *message = CanEntityMetaTypes::create(record.device->configMetaTypeId);
    if (message && !message->ParseFromString(record.handler->config()))
        qCDebug(lcPresets) << "PresetData: the settings of" << record.device->name << "on bus" << record.canbus
                 << "do not parse; what was read before the fault is kept, the rest is 0";
    return message;
}

} // namespace

// Works in passes: collect the records with a known device, find the last one per category, then
// load or keep them in stored order.
void PresetData::decodeRecords(const QVector<QPair<Canbus const *, int>> &buses)
{
    QVector<StoredRecord> records;
    for (const auto &bus : buses) {
        for (const CanbusEntityHandler &handler : bus.first->entityhandler()) {
            // PRESET_SHIFTER only fills the field until the lookup sets it; a record without a
            // device is dropped before its category counts.
            StoredRecord record{&handler, bus.second, nullptr, PRESET_SHIFTER};
            getEntityHandlerWithType(handler.type(), &record.device, &record.category);
            if (!record.device || !categories.contains(record.category)) {
                qCDebug(lcPresets) << Q_FUNC_INFO << "CAN bus record of unknown entity type" << handler.type() << "on bus"
                         << bus.second << "skipped";
                continue;
            }
            records.append(record);
        }
    }
    // The last record of a category decides its device and bus.
    QMap<PresetCategory_e, int> last;
    // Later inserts overwrite earlier ones. For records of categories A, B, A the map ends as A to
    // 2 and B to 1, so record 0 is kept and not chosen.
    for (int i = 0; i < records.size(); ++i)
        last.insert(records.at(i).category, i);

    // The CAN preset IOs the configuration brought, by their ids. A record's
    // id that names none of them names no IO: read as it stands, it would
    // name the IO this reading makes first under that id, for another
    // object, and bind the object's function to that IO.
    QSet<int> broughtIds[2];
    // Slot 0 holds input ids and slot 1 output ids, because an id counts only for an IO of the
    // matching direction. The sets are filled before the loop below, which can add IOs of its own.
    if (ioContainer)
        for (const Io *io : ioContainer->ios)
            if (io->getTypeId() == PresetIo::CanObjectInputType || io->getTypeId() == PresetIo::CanObjectOutputType)
                broughtIds[io->getTypeId() == PresetIo::CanObjectInputType ? 0 : 1].insert(PresetIo::canObjectIdOf(io));

    for (int i = 0; i < records.size(); ++i) {
        const StoredRecord &record = records.at(i);
        if (last.value(record.category) != i) {
            qCDebug(lcPresets) << Q_FUNC_INFO << "Another record of the same category follows; record of"
                     << record.device->name << "on bus" << record.canbus
                     << "is kept as it is, with its IOs, but not chosen";
            // The settings are copied as raw bytes, so encodePresets writes back exactly what was
            // stored, even where it does not parse. The message parsed next serves only to collect
            // the CAN object ids.
            KeptRecord kept{record.category, record.canbus, record.handler->type(), record.handler->config(), {}};
            if (google::protobuf::Message *message = parseRecord(record)) {
                QList<const CanObjectDesc *> objects = record.device->getCanObjectInputs();
                objects += record.device->getCanObjectOutputs();
                for (const CanObjectDesc *object : qAsConst(objects)) {
                    const int id = HF::readFromField(message, object->name).toInt();
                    if (id > 0)
                        kept.canObjectIds << id;
                }
                CanEntityMetaTypes::destroy(record.device->configMetaTypeId, message);
            }
            keptRecords.append(kept);
            continue;
        }
        google::protobuf::Message *message = parseRecord(record);
        if (!message)
            continue;
        for (const CanObjectDesc *object : record.device->canObjects) {
            const int id = HF::readFromField(message, object->name).toInt();
            if (id > 0 && !broughtIds[object->direction == CanObjectDesc::FROM_DEVICE ? 0 : 1].contains(id)) {
                qCDebug(lcPresets) << Q_FUNC_INFO << "Can object with id" << id << "not found; a new one is made for"
                                   << record.device->name << object->name;
                // With input ids 3 and 5 present, a stored input id of 9 becomes 0, which the
                // preset containers take as no stored IO to take over. Only the parsed copy
                // changes, not the stored record.
                HF::writeToField(message, object->name, QVariant(0));
            }
        }
        PresetCategoryConf *category = categories.value(record.category);
        category->loadPresetAndCanObjects(record.handler->type(), message);
        CanEntityMetaTypes::destroy(record.device->configMetaTypeId, message);
        category->canbus = record.canbus;
        category->canbusChosen = true;
        // The bus fields are written directly, so the signal is emitted here, after both are set,
        // and a directly connected slot sees the new bus as chosen.
        emit category->canbusChanged(record.canbus);
    }
}

// These categories would still be encoded, on the default bus held in `canbus`; the flag is what
// tells that default from a real choice.
QStringList PresetData::categoriesWithoutBus() const
{
    QStringList titles;
    for (const PresetCategoryConf *category : categories)
        if (category->chosenDevice() && !category->canbusChosen)
            titles << (category->categoryDesc ? category->categoryDesc->name : QString());
    return titles;
}

// A null string means no bus is missing. Titles are quoted and joined, so Dash and ECU appear as
// "Dash", "ECU".
QString PresetData::missingBusText() const
{
    const QStringList titles = categoriesWithoutBus();
    if (titles.isEmpty())
        return QString();
    QStringList quoted;
    for (const QString &title : titles)
        quoted << QStringLiteral("\"%1\"").arg(title);
    return QStringLiteral("no CAN bus is chosen for the CAN device of %1. Choose the bus in System setup > General "
                          "settings")
        .arg(quoted.join(QStringLiteral(", ")));
}

// Restores the bus of categories that have no device and therefore no record to carry it.
// "key=None,2" splits into the key, None and 2 and puts that category on bus 2; items with another
// first part, or not exactly two parts, are skipped.
void PresetData::decodeGuiParams(const QStringList &items)
{
    for (const QString &item : items) {
        const int eq = item.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        const QString key = item.left(eq);
        const QStringList parts = item.mid(eq + 1).split(QLatin1Char(','));
        if (parts.size() != 2 || parts.at(0) != QLatin1String("None"))
            continue;
        bool ok = false;
        const int bus = parts.at(1).toInt(&ok);
        // Bus 1 is also what every untouched category is written with: only
        // bus 2 tells of a choice.
        if (!ok || bus != 2)
            continue;
        for (PresetCategoryConf *category : qAsConst(categories)) {
            // A category with a device keeps the bus it has, so this text cannot override one read
            // from a record.
            if (!category->categoryDesc || category->categoryDesc->key != key || category->chosenDevice())
                continue;
            category->canbus = bus;
            category->canbusChosen = true;
            emit category->canbusChanged(bus);
        }
    }
}

// Answers only while the registered input still exists and still has the function bound; once the
// function has been moved elsewhere the result is null. The out parameters are optional and are
// written only when a device is found.
const CanEntityDesc *PresetData::deviceKeepingInput(int function, QString *categoryTitle, io_id *input) const
{
    if (!ioContainer || !presetInputContainer)
        return nullptr;
    const io_id id = presetInputContainer->inputsByFunction.value(function, 0);
    const Io *io = ioContainer->ios.value(id, nullptr);
    if (!io || !io->function_getAll().contains(function))
        return nullptr;
    const int canObjectId = PresetIo::canObjectIdOf(io);
    const auto found = [&](const PresetCategoryConf *category, const CanEntityDesc *device) {
        if (categoryTitle)
            *categoryTitle = category->categoryDesc ? category->categoryDesc->name : QString();
        if (input)
            *input = id;
        return device;
    };
    for (const PresetCategoryConf *category : categories) {
        const CanEntityDesc *device = category->chosenDevice();
        // Function and CAN object id must both match, so a device that lists the function on a
        // different input is passed over.
        for (auto it = category->canObjectInputs.constBegin(); device && it != category->canObjectInputs.constEnd(); ++it)
            if (it.key()->function == function && it.value() == canObjectId)
                return found(category, device);
    }
    // A record a later one of its category overrode still gives its inputs
    // their functions when the configuration is read.
    for (const KeptRecord &kept : keptRecords) {
        const PresetCategoryConf *category = categories.value(kept.category, nullptr);
        if (!category || !category->categoryDesc || !kept.canObjectIds.contains(canObjectId))
            continue;
        // A kept record stores the entity type and no device pointer, so the device is looked up
        // again within its category.
        for (const CanEntityDesc *device : category->categoryDesc->entities)
            if (device && device->entityType == kept.type)
                return found(category, device);
    }
    return nullptr;
}

// Finds the shared output by its IO id and reports its driver function and the device that names
// it. The out parameters stay untouched when the result is null.
const CanEntityDesc *PresetData::deviceKeepingOutput(io_id output, int *function, QString *categoryTitle) const
{
    if (!presetOutputContainer || output <= 0)
        return nullptr;
    for (auto it = presetOutputContainer->outputsByFunction.constBegin();
         it != presetOutputContainer->outputsByFunction.constEnd(); ++it) {
        const PresetDriverOutputInfo *info = it.value();
        if (!info || info->ioId != output || info->categories.isEmpty())
            continue;
        // The category that took the output last names it.
        const PresetCategoryConf *category = categories.value(info->categories.last(), nullptr);
        const CanEntityDesc *device = category ? category->chosenDevice() : nullptr;
        if (!device)
            continue;
        if (function)
            *function = it.key();
        if (categoryTitle)
            *categoryTitle = category->categoryDesc ? category->categoryDesc->name : QString();
        return device;
    }
    return nullptr;
}

// Ids in kept records are written back unchanged on saving, so they remain referred to although no
// chosen device need list them.
bool PresetData::keepsCanObjectId(int canObjectId) const
{
    for (const KeptRecord &kept : keptRecords)
        if (kept.canObjectIds.contains(canObjectId))
            return true;
    return false;
}
