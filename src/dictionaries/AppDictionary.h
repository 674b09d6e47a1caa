#pragma once

#include <QMap>
#include <QObject>

class DriverIoFunctionDictionary;
class GearboxDescriptor;
class IoDictionary;
class IoTypeDesc;
class MapDictionary;
class PresetDictionary;

// The per-gearbox registries, rebuilt on every gearbox selection. Children
// are created, and therefore deleted, in this order: IO types, map
// descriptions, driver IO functions, presets (the presets keep a pointer to
// the driver IO functions).
class AppDictionary : public QObject
{
public:
    AppDictionary(const GearboxDescriptor *gearbox, QObject *parent);
    ~AppDictionary() override;

    // Copy of the IO dictionary's type descriptions, taken now.
    QMap<int, IoTypeDesc const *> ioTypes() const;

    IoDictionary *ioDictionary = nullptr;
    MapDictionary *mapDictionary = nullptr;
    PresetDictionary *presetDictionary = nullptr;
    DriverIoFunctionDictionary *driverIoFunctionDictionary = nullptr;
};
