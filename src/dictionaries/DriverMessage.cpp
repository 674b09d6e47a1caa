/*
 * Picks the protobuf message class for a driver type. Both the descriptor and the message factory
 * go through familyOf(), so names are resolved against the same message type that is created for
 * the record.
 */
#include "dictionaries/DriverMessage.h"

#include "DualClutchConfig.pb.h"
#include "Zf8hpOemControlerConfigData.pb.h"
#include "zf-8hp70config.pb.h"

namespace DriverMessage {

// The single place where driver types are assigned to families; for example 19 gives Vantix, and
// descriptorFor(19) then returns the Zf8HpOemControlerConfigData descriptor. Type 0 and everything
// above 19 fall to None.
Family familyOf(uint32_t driverType)
{
    switch (driverType) {
    case 1: case 3: case 4: case 5: case 6: case 10: case 11: case 13: case 17:
        return Family::DualClutch;
    case 2: case 7: case 8: case 9: case 12: case 14: case 15: case 16: case 18:
        return Family::TorqueConverter;
    case 19:
        return Family::Vantix;
    default:
        return Family::None;
    }
}

// The descriptor belongs to the generated protobuf code and must not be deleted, unlike the
// message from newMessageFor(), which the caller owns.
const google::protobuf::Descriptor *descriptorFor(uint32_t driverType)
{
    switch (familyOf(driverType)) {
    case Family::DualClutch:
        return DualClutchConfigData::descriptor();
    case Family::TorqueConverter:
        return Zf8HpControlerConfigData::descriptor();
    case Family::Vantix:
        return Zf8HpOemControlerConfigData::descriptor();
    case Family::None:
        break;
    }
    return nullptr;
}

std::unique_ptr<google::protobuf::Message> newMessageFor(uint32_t driverType)
{
    switch (familyOf(driverType)) {
    case Family::DualClutch:
        return std::make_unique<DualClutchConfigData>();
    case Family::TorqueConverter:
        return std::make_unique<Zf8HpControlerConfigData>();
    case Family::Vantix:
        return std::make_unique<Zf8HpOemControlerConfigData>();
    case Family::None:
        break;
    }
    return nullptr;
}

} // namespace DriverMessage
