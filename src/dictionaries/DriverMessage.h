#pragma once

#include <cstdint>
#include <memory>

namespace google { namespace protobuf { class Descriptor; class Message; } }

// The driver record of a configuration carries the driver message of its
// gearbox family, chosen by the record's driver type. The same choice holds
// for writing and for reading.
namespace DriverMessage {

enum class Family { None, DualClutch, TorqueConverter, Vantix };

Family familyOf(uint32_t driverType);

// Descriptor of the family's message, or nullptr when the driver type has no
// family: such a record carries no driver message.
const google::protobuf::Descriptor *descriptorFor(uint32_t driverType);

// A new, empty message of the family, or nullptr when the type has none.
std::unique_ptr<google::protobuf::Message> newMessageFor(uint32_t driverType);

} // namespace DriverMessage
