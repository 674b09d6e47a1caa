#pragma once

// The CAN entity messages as Qt metatypes. A CAN bus record stores a device's
// settings as the serialized message of its entity type; the catalogue keeps
// the metatype id of that message, and the preset model creates, fills and
// reads instances through it without naming the class.

#include <QMetaType>
#include <QString>

#include "CanEntityAemInfinity.pb.h"
#include "CanEntityBlinkmarineKeypadSimple.pb.h"
#include "CanEntityBmwE46Dash.pb.h"
#include "CanEntityBmwE46M3Dash.pb.h"
#include "CanEntityBmwE92M3EcuData.pb.h"
#include "CanEntityBmwE9xDash.pb.h"
#include "CanEntityBmwEShifterData.pb.h"
#include "CanEntityBmwEShifterMData.pb.h"
#include "CanEntityBmwF10zf8hpDashData.pb.h"
#include "CanEntityBmwF10zf8hpData.pb.h"
#include "CanEntityBmwF80DashData.pb.h"
#include "CanEntityBmwF80getragDctData.pb.h"
#include "CanEntityBmwF80ptcanData.pb.h"
#include "CanEntityBmwFShifterData.pb.h"
#include "CanEntityBmwFShifterMData.pb.h"
#include "CanEntityControlStrategyGcuDisplay.pb.h"
#include "CanEntityEcuMasterGearDisplay.pb.h"
#include "CanEntityEmtron.pb.h"
#include "CanEntityEmuBlack.pb.h"
#include "CanEntityFueltechData.pb.h"
#include "CanEntityGenericPaddlesData.pb.h"
#include "CanEntityHaltechv2Data.pb.h"
#include "CanEntityHolleyData.pb.h"
#include "CanEntityLamborghiniGallardo2004Dash.pb.h"
#include "CanEntityLamborghiniGallardo2004Ecu.pb.h"
#include "CanEntityMaxxEcuData.pb.h"
#include "CanEntityMercedesBenzW210Data.pb.h"
#include "CanEntityMoTeCM1ProDragData.pb.h"
#include "CanEntityMotec.pb.h"
#include "CanEntityNissan350zData.pb.h"
#include "CanEntityNissan370zData.pb.h"
#include "CanEntityPorscheEcuData.pb.h"
#include "CanEntityPorschePaddlesData.pb.h"
#include "CanEntityPorscheShifterData.pb.h"
#include "CanEntityScsDeltaData.pb.h"
#include "CanEntityVagDashData.pb.h"
#include "CanEntityVagMed9Data.pb.h"
#include "CanEntityVagMqbConfigData.pb.h"
#include "CanEntityVagPaddlesData.pb.h"
#include "CanEntityVagShifterData.pb.h"
#include "CanbusEntityBmwMxxDmeData.pb.h"
#include "CanbusEntityFordFalconData.pb.h"
#include "CanbusEntityLsE38PCMData.pb.h"

Q_DECLARE_METATYPE(CanbusEntityBmwMxxDmeData)
Q_DECLARE_METATYPE(CanbusEntityFordFalconData)
Q_DECLARE_METATYPE(CanbusEntityLsE38PCMData)
Q_DECLARE_METATYPE(CanEntityAemInfinityEcuData)
Q_DECLARE_METATYPE(CanEntityBlinkmarineKeypadSimpleData)
Q_DECLARE_METATYPE(CanEntityBmwE46DashData)
Q_DECLARE_METATYPE(CanEntityBmwE46M3DashData)
Q_DECLARE_METATYPE(CanEntityBmwE92M3EcuData)
Q_DECLARE_METATYPE(CanEntityBmwE9xDashData)
Q_DECLARE_METATYPE(CanEntityBmwEShifterData)
Q_DECLARE_METATYPE(CanEntityBmwEShifterMData)
Q_DECLARE_METATYPE(CanEntityBmwF10zf8hpDashData)
Q_DECLARE_METATYPE(CanEntityBmwF10zf8hpData)
Q_DECLARE_METATYPE(CanEntityBmwF80DashData)
Q_DECLARE_METATYPE(CanEntityBmwF80getragDctData)
Q_DECLARE_METATYPE(CanEntityBmwF80ptcanData)
Q_DECLARE_METATYPE(CanEntityBmwFShifterData)
Q_DECLARE_METATYPE(CanEntityBmwFShifterMData)
Q_DECLARE_METATYPE(CanEntityControlStrategyGcuDisplayData)
Q_DECLARE_METATYPE(CanEntityEcuMasterGearDisplayData)
Q_DECLARE_METATYPE(CanEntityEmtronData)
Q_DECLARE_METATYPE(CanEntityEmuBlackData)
Q_DECLARE_METATYPE(CanEntityFueltechData)
Q_DECLARE_METATYPE(CanEntityGenericPaddlesData)
Q_DECLARE_METATYPE(CanEntityHaltechv2Data)
Q_DECLARE_METATYPE(CanEntityHolleyData)
Q_DECLARE_METATYPE(CanEntityLamborghiniGallardo2004DashData)
Q_DECLARE_METATYPE(CanEntityLamborghiniGallardo2004EcuData)
Q_DECLARE_METATYPE(CanEntityMaxxEcuData)
Q_DECLARE_METATYPE(CanEntityMercedesBenzW210Data)
Q_DECLARE_METATYPE(CanEntityMotecData)
Q_DECLARE_METATYPE(CanEntityMoTeCM1ProDragData)
Q_DECLARE_METATYPE(CanEntityNissan350zData)
Q_DECLARE_METATYPE(CanEntityNissan370zData)
Q_DECLARE_METATYPE(CanEntityPorscheEcuData)
Q_DECLARE_METATYPE(CanEntityPorschePaddlesData)
Q_DECLARE_METATYPE(CanEntityPorscheShifterData)
Q_DECLARE_METATYPE(CanEntityScsDeltaData)
Q_DECLARE_METATYPE(CanEntityVagDashData)
Q_DECLARE_METATYPE(CanEntityVagMed9Data)
Q_DECLARE_METATYPE(CanEntityVagMqbConfigData)
Q_DECLARE_METATYPE(CanEntityVagPaddlesData)
Q_DECLARE_METATYPE(CanEntityVagShifterData)
// The VAG dashboard's mode labels are looked up by this enum's metatype.
Q_DECLARE_METATYPE(CanEntityVagDashData_Mode)

namespace google { namespace protobuf { class Message; } }

namespace CanEntityMetaTypes {

// Metatype id of a CAN entity message class (or of CanEntityVagDashData_Mode),
// registered under the message's name on the first call; later calls return
// the same id.
template <typename T>
int id()
{
    return qMetaTypeId<T>();
}

// Name of the message that records of `entityType` hold; empty for an entity
// type that belongs to no device.
QString messageName(int entityType);

// Metatype id of the message of `entityType`, registered on first use;
// QMetaType::UnknownType for an entity type that belongs to no device.
int idForEntityType(int entityType);

// A default instance (every field zero) of the CAN entity message whose
// metatype id is `metaTypeId`; null when the id is not one of those messages.
// Free it with destroy() and the same id.
google::protobuf::Message *create(int metaTypeId);
void destroy(int metaTypeId, google::protobuf::Message *message);

// Shorthand for create(idForEntityType(entityType)).
google::protobuf::Message *createForEntityType(int entityType);

} // namespace CanEntityMetaTypes
