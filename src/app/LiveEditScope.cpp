/*
 * Tells whether two configuration images are the same apart from what live edits can reach. Each
 * image is decoded, the live parts are cleared in both, and what remains is serialized again and
 * compared byte for byte. of() collects the live fields per input type from the IO tables, and
 * clearLiveParts() looks them up there. A part that does not decode makes the images count as
 * different.
 */
#include "app/LiveEditScope.h"

#include "comm/Frame.h"
#include "gui/ParamIdDictionary.h"
#include "io/IoDictionary.h"
#include "io/IoTypeGuiDesc.h"

#include "Config.pb.h"
#include "MapConfig.pb.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include <memory>

namespace {

// Configuration message field ids are the field number + 1000.
const int ConfigFieldIdBase = 1000;

} // namespace

LiveEditScope::LiveEditScope(QHash<int, QSet<int>> liveInputFields) : m_inputFields(std::move(liveInputFields)) {}

LiveEditScope LiveEditScope::of(const IoGuiDictionary *dictionary)
{
    QHash<int, QSet<int>> fields;
    if (!dictionary)
        return LiveEditScope(fields);
    for (const IoTypeGuiDesc *type : dictionary->typeDescs()) {
        if (!type || type->getDirection() != IO_DIRECTION_INPUT)
            continue;
        for (const IoPropertyDesc *property : type->getIoPropertyDescs()) {
            // Property id 1005 becomes field number 5; ids up to 1000 are passed over. A field
            // counts as live only when the dictionary gives a nonzero parameter id for it.
            if (property && property->fieldId > ConfigFieldIdBase
                && ParamIdDictionary::lookup(type->groupTitle, property->fieldId) != 0)
                fields[type->typeId].insert(property->fieldId - ConfigFieldIdBase);
        }
    }
    return LiveEditScope(fields);
}

bool LiveEditScope::clearLiveParts(ConfigData *data) const
{
    for (Map &map : *data->mutable_maps()) {
        if (map.maptunerid() == 0)
            continue;
        // The grid sits in the map as serialized bytes, so it has to be parsed, emptied of its
        // values and written back. Its other fields stay in the comparison.
        Map3D grid;
        if (!grid.ParseFromString(map.config()))
            return false;
        grid.clear_values();
        map.set_config(grid.SerializeAsString());
    }
    for (Input &input : *data->mutable_inputs()) {
        // An input type without live fields gives an empty set; its configuration is not parsed
        // and is compared as it stands.
        const QSet<int> numbers = m_inputFields.value(input.type());
        if (numbers.isEmpty())
            continue;
        const google::protobuf::Descriptor *descriptor = IoDictionary::getDescriptor(input.type());
        const google::protobuf::Message *prototype =
            descriptor ? google::protobuf::MessageFactory::generated_factory()->GetPrototype(descriptor) : nullptr;
        if (!prototype)
            return false;
        // The message type is known only at run time, hence the generic message and reflection.
        // New() hands over ownership, which the unique_ptr takes.
        std::unique_ptr<google::protobuf::Message> config(prototype->New());
        if (!config->ParseFromString(input.config()))
            return false;
        const google::protobuf::Reflection *reflection = config->GetReflection();
        for (int number : numbers)
            if (const google::protobuf::FieldDescriptor *field = descriptor->FindFieldByNumber(number))
                reflection->ClearField(config.get(), field);
        input.set_config(config->SerializeAsString());
    }
    return true;
}

bool LiveEditScope::sameOutsideLiveEdits(const QByteArray &a, const QByteArray &b) const
{
    ConfigData first;
    ConfigData second;
    if (!Frame::decodeMessage(a, &first) || !Frame::decodeMessage(b, &second))
        return false;
    if (!clearLiveParts(&first) || !clearLiveParts(&second))
        return false;
    // Order counts as well: the same maps or inputs in another sequence make the images differ.
    return first.SerializeAsString() == second.SerializeAsString();
}
