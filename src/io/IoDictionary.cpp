/*
 * Ties each IO type id to its protobuf configuration message and keeps the type descriptions
 * registered under those ids. One static table supplies both the message descriptors and the Qt
 * metatypes. The constructor registers the metatypes first, and registerIoType() then copies the
 * matching metatype and descriptor into each description. Descriptor lookup and the type lists are
 * static and need no dictionary object.
 */
#include "io/IoDictionary.h"

#include "io/IoTypeDesc.h"
#include "dictionaries/MetaTypes.h"

#include "AdcConfiguration.pb.h"
#include "AdcSwitchInput.pb.h"
#include "AhrsInputConfig.pb.h"
#include "CanBusInputConfiguration.pb.h"
#include "CanObjectInput.pb.h"
#include "CanObjectOutput.pb.h"
#include "CanbusOutputConfiguration.pb.h"
#include "CompareInput.pb.h"
#include "ConstantValueConfiguration.pb.h"
#include "DacConfiguration.pb.h"
#include "DigitalInputConfiguration.pb.h"
#include "DivideInputConfigData.pb.h"
#include "MapInputConfigData.pb.h"
#include "MapOutputConfigData.pb.h"
#include "PhonicWheelConfiguration.pb.h"
#include "PwmConfiguration.pb.h"
#include "RbcInputConfigData.pb.h"
#include "SplitterOutputConfig.pb.h"
#include "SystemInputConfigurationData.pb.h"
#include "TachoOutputConfigData.pb.h"
#include "TestInputConfiguration.pb.h"
#include "TestOutputConfiguration.pb.h"
#include "WaveformInputConfigData.pb.h"

#include <QJsonObject>
#include <QMetaType>

// Lets QVariant carry these messages by value. The macro specialises a Qt template, so it has to
// stand outside any namespace, and a message added to the table below needs its line here too.
Q_DECLARE_METATYPE(AdcConfiguration)
Q_DECLARE_METATYPE(DigitalInConfiguration)
Q_DECLARE_METATYPE(PhonicWheelConfiguration)
Q_DECLARE_METATYPE(CanbusInputConfiguration)
Q_DECLARE_METATYPE(AdcSwitchConfiguration)
Q_DECLARE_METATYPE(ConstantValueInputConfiguration)
Q_DECLARE_METATYPE(CompareConfiguration)
Q_DECLARE_METATYPE(DivideInputConfigData)
Q_DECLARE_METATYPE(MapInputConfigData)
Q_DECLARE_METATYPE(AhrsInputConfiguration)
Q_DECLARE_METATYPE(RbcInputConfigData)
Q_DECLARE_METATYPE(CanObjectInputData)
Q_DECLARE_METATYPE(SystemInputConfigurationData)
Q_DECLARE_METATYPE(WaveformInputConfigData)
Q_DECLARE_METATYPE(TestInputConfiguration)
Q_DECLARE_METATYPE(PwmConfiguration)
Q_DECLARE_METATYPE(DacConfiguration)
Q_DECLARE_METATYPE(CanbusOutputConfiguration)
Q_DECLARE_METATYPE(MapOutputConfigData)
Q_DECLARE_METATYPE(SplitterOutputConfigData)
Q_DECLARE_METATYPE(CanObjectOutputData)
Q_DECLARE_METATYPE(TachoOutputConfigData)
Q_DECLARE_METATYPE(TestOutputConfiguration)

namespace {

// Holds functions and not their results, so building the table neither fetches a descriptor nor
// registers a metatype.
struct ConfigMessageEntry {
    int ioTypeId;
    const google::protobuf::Descriptor *(*descriptor)();
    int (*registerMetaType)();
};

template <class M>
int registerMessage(const char *name)
{
    return qRegisterMetaType<M>(name);
}

// The lambda captures nothing and so converts to a plain function pointer. #MSG turns the
// message's class name into the name under which Qt registers the metatype.
#define CONFIG_ENTRY(TYPEID, MSG) \
    { TYPEID, &MSG::descriptor, [] { return registerMessage<MSG>(#MSG); } }

const QVector<ConfigMessageEntry> &configMessages()
{
    // Built on the first call and kept from then on, so getDescriptor() works even before an
    // IoDictionary exists. Ids below 100 are inputs and the rest are outputs, offset by 100:
    // output type 4 stands here as 104.
    static const QVector<ConfigMessageEntry> entries = {
        CONFIG_ENTRY(0, AdcConfiguration),
        CONFIG_ENTRY(2, DigitalInConfiguration),
        CONFIG_ENTRY(3, PhonicWheelConfiguration),
        CONFIG_ENTRY(4, CanbusInputConfiguration),
        CONFIG_ENTRY(5, AdcSwitchConfiguration),
        CONFIG_ENTRY(6, ConstantValueInputConfiguration),
        CONFIG_ENTRY(7, CompareConfiguration),
        CONFIG_ENTRY(8, DivideInputConfigData),
        CONFIG_ENTRY(11, MapInputConfigData),
        CONFIG_ENTRY(12, AhrsInputConfiguration),
        CONFIG_ENTRY(13, RbcInputConfigData),
        CONFIG_ENTRY(14, CanObjectInputData),
        CONFIG_ENTRY(17, SystemInputConfigurationData),
        CONFIG_ENTRY(19, WaveformInputConfigData),
        CONFIG_ENTRY(99, TestInputConfiguration),
        CONFIG_ENTRY(100, PwmConfiguration),
        CONFIG_ENTRY(101, DacConfiguration),
        CONFIG_ENTRY(102, CanbusOutputConfiguration),
        CONFIG_ENTRY(104, MapOutputConfigData),
        CONFIG_ENTRY(105, SplitterOutputConfigData),
        CONFIG_ENTRY(107, CanObjectOutputData),
        CONFIG_ENTRY(108, TachoOutputConfigData),
        CONFIG_ENTRY(199, TestOutputConfiguration),
    };
    return entries;
}

#undef CONFIG_ENTRY

} // namespace

IoDictionary::IoDictionary(QObject *parent) : QObject(parent)
{
    registerSuiteMetaTypes();
    // Has to run before the first registerIoType(), which looks up the metatype id in this map.
    for (const ConfigMessageEntry &entry : configMessages())
        configMetaTypes.insert(entry.ioTypeId, entry.registerMetaType());
}

IoDictionary::~IoDictionary()
{
    for (IoTypeDesc const *desc : qAsConst(ioTypes))
        delete desc;
    ioTypes.clear();
}

// A type id without a configuration message is still accepted; its metatype id becomes 0 and its
// descriptor null.
void IoDictionary::registerIoType(IoTypeDesc *desc)
{
    if (!desc)
        return;
    desc->metaTypeId = configMetaTypes.value(desc->typeId, 0);
    desc->configMsgDescriptor = getDescriptor(desc->typeId);
    IoTypeDesc const *previous = ioTypes.value(desc->typeId, nullptr);
    // The new description replaces the old one in the map before the old one is deleted, so the
    // map holds no dangling pointer. Registering the same object twice must not delete it, hence
    // the comparison. Pointers to a replaced description that are kept elsewhere become invalid.
    ioTypes.insert(desc->typeId, desc);
    if (previous && previous != desc)
        delete previous;
}

// FieldDesc calls this while a type description is still under construction, before
// registerIoType() has set that description's own descriptor.
const google::protobuf::Descriptor *IoDictionary::getDescriptor(int ioTypeId)
{
    for (const ConfigMessageEntry &entry : configMessages())
        if (entry.ioTypeId == ioTypeId)
            return entry.descriptor();
    return nullptr;
}

QList<int> IoDictionary::getSelectableInputTypeList()
{
    return {0, 11, 19, 5, 4, 2, 3, 7, 8, 6, 14, 12, 13, 17};
}

QList<int> IoDictionary::getSelectableOutputTypeList()
{
    return {102, 101, 100, 104, 108, 107};
}

// Holds the same type ids as the selectable inputs but in a different order, so a new input type
// has to be added to both lists. The test type 99 is in neither.
QVector<int> IoDictionary::getInputEncodingOrder()
{
    return {0, 2, 3, 4, 6, 8, 12, 5, 13, 11, 7, 14, 17, 19};
}

// Holds the selectable outputs and also 105, the splitter, which the selectable list leaves out.
// The test type 199 is in neither.
QVector<int> IoDictionary::getOutputEncodingOrder()
{
    return {101, 102, 100, 107, 104, 108, 105};
}

void IoDictionary::saveToFile()
{
    QJsonObject root;
    for (auto it = ioTypes.constBegin(); it != ioTypes.constEnd(); ++it)
        root.insert(QString("%1").arg(it.key()), it.value()->toJsonObject());
    // Nothing is written: the catalogue is compiled in.
}
