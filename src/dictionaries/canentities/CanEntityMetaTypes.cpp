/*
 * Maps CAN entity types to protobuf message classes and lets callers build and free those messages
 * knowing only a number. Two constant tables do the work: one leads from an entity type to a
 * message name, the other from that name to functions generated for the class. The public
 * functions go through both tables, or start from a metatype id and look up the name Qt holds for
 * it. Instances are made and freed by QMetaType as untyped pointers, so each crossing to or from
 * the protobuf base class goes through the entry's own casts. An instance from create() should go
 * back to destroy() with the same id.
 */
#include "dictionaries/canentities/CanEntityMetaTypes.h"
#include "base/LogCategories.h"

#include <google/protobuf/message.h>

#include <QDebug>

#include <cstring>

namespace CanEntityMetaTypes {
namespace {

// One message class with its type erased: the template functions are instantiated for the class,
// so code that holds an entry can handle instances without naming it.
struct MessageEntry {
    // Matched against the name Qt reports for a metatype id and against the protobuf descriptor's
    // name, so it must be spelled exactly as the class is.
    const char *name;
    // A function rather than a stored id, because Qt hands out the id at run time; calling it
    // registers the class if that has not happened yet.
    int (*metaTypeId)();
    // Takes the untyped pointer QMetaType::create() returns, which must point to this entry's
    // class.
    google::protobuf::Message *(*asMessage)(void *);
    // The reverse of asMessage, giving the address QMetaType::destroy() expects.
    void *(*asInstance)(google::protobuf::Message *);
};

// Goes from void * to T * first and lets the compiler convert that to the base class. Casting void
// * straight to Message * would skip any pointer adjustment between the two. Null stays null.
template <typename T>
google::protobuf::Message *asMessage(void *instance)
{
    return static_cast<T *>(instance);
}

// Only called on a message whose class has been checked to be T.
template <typename T>
void *asInstance(google::protobuf::Message *message)
{
    // static_cast makes no check at run time, so a message of another class would yield a wrong
    // pointer here; destroy() compares the class names first.
    return static_cast<T *>(message);
}

// Takes the name and the three functions from one token, so a row cannot pair one class's name
// with another's functions.
#define CAN_ENTITY_MESSAGE(T) { #T, &id<T>, &asMessage<T>, &asInstance<T> }

// Searched from the top by name, so the order of rows does not affect the result. A class missing
// here cannot be created through this file, even if it is declared as a metatype in the header.
const MessageEntry kMessages[] = {
    CAN_ENTITY_MESSAGE(CanbusEntityBmwMxxDmeData),
    CAN_ENTITY_MESSAGE(CanbusEntityFordFalconData),
    CAN_ENTITY_MESSAGE(CanbusEntityLsE38PCMData),
    CAN_ENTITY_MESSAGE(CanEntityAemInfinityEcuData),
    CAN_ENTITY_MESSAGE(CanEntityBlinkmarineKeypadSimpleData),
    CAN_ENTITY_MESSAGE(CanEntityBmwE46DashData),
    CAN_ENTITY_MESSAGE(CanEntityBmwE46M3DashData),
    CAN_ENTITY_MESSAGE(CanEntityBmwE92M3EcuData),
    CAN_ENTITY_MESSAGE(CanEntityBmwE9xDashData),
    CAN_ENTITY_MESSAGE(CanEntityBmwEShifterData),
    CAN_ENTITY_MESSAGE(CanEntityBmwEShifterMData),
    CAN_ENTITY_MESSAGE(CanEntityBmwF10zf8hpDashData),
    CAN_ENTITY_MESSAGE(CanEntityBmwF10zf8hpData),
    CAN_ENTITY_MESSAGE(CanEntityBmwF80DashData),
    CAN_ENTITY_MESSAGE(CanEntityBmwF80getragDctData),
    CAN_ENTITY_MESSAGE(CanEntityBmwF80ptcanData),
    CAN_ENTITY_MESSAGE(CanEntityBmwFShifterData),
    CAN_ENTITY_MESSAGE(CanEntityBmwFShifterMData),
    CAN_ENTITY_MESSAGE(CanEntityControlStrategyGcuDisplayData),
    CAN_ENTITY_MESSAGE(CanEntityEcuMasterGearDisplayData),
    CAN_ENTITY_MESSAGE(CanEntityEmtronData),
    CAN_ENTITY_MESSAGE(CanEntityEmuBlackData),
    CAN_ENTITY_MESSAGE(CanEntityFueltechData),
    CAN_ENTITY_MESSAGE(CanEntityGenericPaddlesData),
    CAN_ENTITY_MESSAGE(CanEntityHaltechv2Data),
    CAN_ENTITY_MESSAGE(CanEntityHolleyData),
    CAN_ENTITY_MESSAGE(CanEntityLamborghiniGallardo2004DashData),
    CAN_ENTITY_MESSAGE(CanEntityLamborghiniGallardo2004EcuData),
    CAN_ENTITY_MESSAGE(CanEntityMaxxEcuData),
    CAN_ENTITY_MESSAGE(CanEntityMercedesBenzW210Data),
    CAN_ENTITY_MESSAGE(CanEntityMotecData),
    CAN_ENTITY_MESSAGE(CanEntityMoTeCM1ProDragData),
    CAN_ENTITY_MESSAGE(CanEntityNissan350zData),
    CAN_ENTITY_MESSAGE(CanEntityNissan370zData),
    CAN_ENTITY_MESSAGE(CanEntityPorscheEcuData),
    CAN_ENTITY_MESSAGE(CanEntityPorschePaddlesData),
    CAN_ENTITY_MESSAGE(CanEntityPorscheShifterData),
    CAN_ENTITY_MESSAGE(CanEntityScsDeltaData),
    CAN_ENTITY_MESSAGE(CanEntityVagDashData),
    CAN_ENTITY_MESSAGE(CanEntityVagMed9Data),
    CAN_ENTITY_MESSAGE(CanEntityVagMqbConfigData),
    CAN_ENTITY_MESSAGE(CanEntityVagPaddlesData),
    CAN_ENTITY_MESSAGE(CanEntityVagShifterData),
};

#undef CAN_ENTITY_MESSAGE

// Refers to the message by name instead of by pointer; the name has to match a MessageEntry
// exactly, or the entity type is treated as having no message.
struct EntityTypeEntry {
    int entityType;
    const char *message;
};

// Entity type of each device of the catalogue and the message its records hold.
// 4, 12, 19, 20, 67 and 68 belong to no device.
const EntityTypeEntry kEntityTypes[] = {
    { 1, "CanEntityBmwFShifterData" },
    { 2, "CanEntityEmuBlackData" },
    { 3, "CanEntityVagShifterData" },
    { 5, "CanEntityHaltechv2Data" },
    { 6, "CanEntityBmwEShifterData" },
    { 7, "CanbusEntityBmwMxxDmeData" },
    { 8, "CanEntityBmwE9xDashData" },
    { 9, "CanEntityControlStrategyGcuDisplayData" },
    { 10, "CanEntityBmwE46DashData" },
    { 11, "CanEntityBmwE46M3DashData" },
    { 13, "CanEntityMaxxEcuData" },
    { 14, "CanEntityBmwFShifterMData" },
    { 15, "CanEntityPorscheShifterData" },
    { 16, "CanEntityPorschePaddlesData" },
    { 17, "CanEntityPorscheEcuData" },
    { 18, "CanEntityVagMed9Data" },
    { 21, "CanEntityFueltechData" },
    { 22, "CanbusEntityBmwMxxDmeData" },
    { 23, "CanEntityFueltechData" },
    { 24, "CanEntityNissan370zData" },
    { 25, "CanEntityBmwF10zf8hpData" },
    { 26, "CanEntityBmwF80getragDctData" },
    { 27, "CanEntityBmwEShifterMData" },
    { 28, "CanbusEntityLsE38PCMData" },
    { 29, "CanbusEntityFordFalconData" },
    { 30, "CanEntityVagMqbConfigData" },
    { 31, "CanEntityBmwF10zf8hpDashData" },
    { 32, "CanEntityAemInfinityEcuData" },
    { 33, "CanEntityMotecData" },
    { 34, "CanEntityEmtronData" },
    { 35, "CanEntityBmwE92M3EcuData" },
    { 36, "CanEntityVagShifterData" },
    { 37, "CanEntityBmwF80DashData" },
    { 38, "CanEntityHolleyData" },
    { 39, "CanEntityNissan350zData" },
    { 40, "CanEntityMercedesBenzW210Data" },
    { 41, "CanEntityBlinkmarineKeypadSimpleData" },
    { 42, "CanEntityHolleyData" },
    { 43, "CanEntityHolleyData" },
    { 44, "CanEntityEcuMasterGearDisplayData" },
    { 45, "CanEntityLamborghiniGallardo2004DashData" },
    { 46, "CanEntityLamborghiniGallardo2004EcuData" },
    { 47, "CanEntityVagDashData" },
    { 48, "CanEntityVagPaddlesData" },
    { 49, "CanEntityPorscheEcuData" },
    { 50, "CanEntityGenericPaddlesData" },
    { 51, "CanEntityBmwFShifterData" },
    { 52, "CanEntityBmwF10zf8hpData" },
    { 53, "CanEntityBmwF10zf8hpDashData" },
    { 54, "CanEntityGenericPaddlesData" },
    { 55, "CanEntityHolleyData" },
    { 56, "CanEntityBmwE92M3EcuData" },
    { 57, "CanEntityPorscheShifterData" },
    { 58, "CanEntityPorscheEcuData" },
    { 59, "CanEntityPorschePaddlesData" },
    { 60, "CanEntityBmwF80ptcanData" },
    { 61, "CanEntityBmwF80ptcanData" },
    { 62, "CanEntityBmwFShifterData" },
    { 63, "CanEntityBmwE92M3EcuData" },
    { 64, "CanEntityBmwF80getragDctData" },
    { 65, "CanEntityBmwF80ptcanData" },
    { 66, "CanEntityBmwF80ptcanData" },
    { 69, "CanEntityMoTeCM1ProDragData" },
    { 70, "CanEntityBmwFShifterData" },
    { 71, "CanEntityScsDeltaData" },
    { 72, "CanbusEntityBmwMxxDmeData" },
    { 73, "CanEntityVagMqbConfigData" },
    { 74, "CanEntityBmwE92M3EcuData" },
    { 75, "CanEntityVagMqbConfigData" },
};

// Linear search by text; null when no entry has the name.
const MessageEntry *messageByName(const char *name)
{
    // QMetaType::typeName() returns null for an id it does not know, and strcmp() must not be
    // given null.
    if (!name)
        return nullptr;
    for (const MessageEntry &entry : kMessages) {
        if (std::strcmp(entry.name, name) == 0)
            return &entry;
    }
    return nullptr;
}

// Takes two steps: 31 finds "CanEntityBmwF10zf8hpDashData" in kEntityTypes, and messageByName()
// turns that into the entry. Several entity types may share an entry, as 31 and 53 do, so the way
// back from a message to its entity type is not unique.
const MessageEntry *messageByEntityType(int entityType)
{
    // The first matching row wins; a second row with the same entity type would have no effect.
    for (const EntityTypeEntry &entry : kEntityTypes) {
        if (entry.entityType == entityType)
            return messageByName(entry.message);
    }
    return nullptr;
}

// The entry of a metatype id, only when that id is the one registered for the
// entry's class (a typedef registered under the same name would not do).
const MessageEntry *messageByMetaTypeId(int metaTypeId)
{
    // Rejects ids Qt does not know before asking for their names. Built-in types such as int pass
    // this test and drop out at the name lookup.
    if (metaTypeId == QMetaType::UnknownType || !QMetaType::isRegistered(metaTypeId))
        return nullptr;
    const MessageEntry *entry = messageByName(QMetaType::typeName(metaTypeId));
    // The name alone is not proof, so the id is compared too; metaTypeId() returns the id
    // registered for the class itself.
    if (!entry || entry->metaTypeId() != metaTypeId)
        return nullptr;
    return entry;
}

} // namespace

// For example, 42 gives "CanEntityHolleyData" and 12, which has no row, gives an empty string.
QString messageName(int entityType)
{
    const MessageEntry *entry = messageByEntityType(entityType);
    return entry ? QString::fromLatin1(entry->name) : QString();
}

// Entity types that share a message get the same id: 38, 42, 43 and 55 all return that of
// CanEntityHolleyData.
int idForEntityType(int entityType)
{
    const MessageEntry *entry = messageByEntityType(entityType);
    return entry ? entry->metaTypeId() : int(QMetaType::UnknownType);
}

// The caller owns the result. The entry is looked up before anything is allocated, so an id of
// some other type leaves nothing to free.
google::protobuf::Message *create(int metaTypeId)
{
    const MessageEntry *entry = messageByMetaTypeId(metaTypeId);
    if (!entry) {
        qCDebug(lcDictionaries) << Q_FUNC_INFO << "no CAN entity message has metatype id" << metaTypeId;
        return nullptr;
    }
    // With no second argument QMetaType default-constructs the instance; asMessage then converts
    // the untyped pointer.
    return entry->asMessage(QMetaType::create(metaTypeId));
}

void destroy(int metaTypeId, google::protobuf::Message *message)
{
    // Lets a caller pass on the null from a failed create(), whatever the id.
    if (!message)
        return;
    const MessageEntry *entry = messageByMetaTypeId(metaTypeId);
    // The descriptor gives the message's real class, whatever id the caller passed. Both
    // conditions must hold before asInstance may be used, since its cast is unchecked.
    if (!entry || message->GetDescriptor()->name() != entry->name) {
        // Freeing it through another type's functions would corrupt the heap;
        // the virtual destructor frees it soundly.
        qCWarning(lcDictionaries) << "CRITICAL:" << Q_FUNC_INFO << "message" << message->GetDescriptor()->name().c_str()
                 << "does not match metatype id" << metaTypeId;
        delete message;
        return;
    }
    // QMetaType deletes the object as the registered class, so it needs the pointer converted back
    // from the base class first.
    QMetaType::destroy(metaTypeId, entry->asInstance(message));
}

google::protobuf::Message *createForEntityType(int entityType)
{
    // The id is tested here, although create() would also refuse it, so that the log names the
    // entity type that was asked for.
    const int metaTypeId = idForEntityType(entityType);
    if (metaTypeId == QMetaType::UnknownType) {
        qCDebug(lcDictionaries) << Q_FUNC_INFO << "no CAN entity message for entity type" << entityType;
        return nullptr;
    }
    return create(metaTypeId);
}

} // namespace CanEntityMetaTypes
