#include "presets/PresetData.h"

#include "io/IoContainer.h"

#include "Config.pb.h"

PresetCategoryConf::PresetCategoryConf(const PresetCategoryDesc &d, QObject *parent)
    : QObject(parent), desc(d)
{
}

QMap<int, QString> PresetCategoryConf::getOptionMap() const
{
    return {{0, QStringLiteral("[None]")}};
}

QString PresetCategoryConf::guiParamCode() const
{
    return QStringLiteral("None");
}

void PresetCategoryConf::setPreset(int option)
{
    chosenOption = getOptionMap().contains(option) ? option : 0;
    emit presetChanged(chosenOption);
}

void PresetCategoryConf::setCanbus(int bus)
{
    canbus = bus;
}

void PresetCategoryConf::saveParamSelection(QVariant, QString)
{
}

PresetInputContainer::PresetInputContainer(DriverInputContainer *, const DriverIoFunctionDictionary *,
                                           IoContainer *, QObject *parent)
    : QObject(parent)
{
}

PresetOutputContainer::PresetOutputContainer(DriverOutputContainer *, IoContainer *,
                                             const DriverIoFunctionDictionary *, QObject *parent)
    : QObject(parent)
{
}

PresetData::PresetData(const IoContainer *container, PresetInputContainer *, PresetOutputContainer *,
                       const PresetDictionary *, QObject *parent)
    : QObject(parent), ioContainer(container)
{
    const PresetCategoryDesc descs[] = {
        {QStringLiteral("Shifter"), QStringLiteral("presetShifter")},
        {QStringLiteral("Paddles"), QStringLiteral("presetPaddles")},
        {QStringLiteral("Dashboard"), QStringLiteral("presetDash")},
        {QStringLiteral("ECU"), QStringLiteral("presetEcu")},
    };
    for (int i = 0; i < 4; ++i)
        categories.insert(PresetCategory_e(i), new PresetCategoryConf(descs[i], this));
}

PresetData::~PresetData() = default;

void PresetData::encodePresets(Canbus *bus1, Canbus *bus2, ConfigData *config) const
{
    if (bus1)
        bus1->set_entitiescount(0);
    if (bus2)
        bus2->set_entitiescount(0);
    if (config && ioContainer)
        config->set_canobjectcount(uint32_t(ioContainer->getHighestCanObjectId() + 1));
}

void PresetData::decodePresets(const Canbus *, const Canbus *)
{
}

JsonPresetDictionary::JsonPresetDictionary(PresetDictionary *)
{
}
