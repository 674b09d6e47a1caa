/*
 * Builds the application's dictionaries, each handed this object as its parent, and gives out the
 * I/O types for reading.
 */
#include "dictionaries/AppDictionary.h"
#include "base/LogCategories.h"

#include "dictionaries/DriverIoFunctionDictionary.h"
#include "dictionaries/GearboxDescriptor.h"
#include "dictionaries/MapDictionary.h"
#include "dictionaries/PresetDictionary.h"
#include "io/IoDictionary.h"

#include <QDebug>

AppDictionary::AppDictionary(const GearboxDescriptor *gearbox, QObject *parent)
    : QObject(parent)
{
    if (!gearbox)
        qCWarning(lcDictionaries) << Q_FUNC_INFO << "CRITICAL: no gearbox; its driver functions will not resolve";
    ioDictionary = new IoDictionary(this);
    mapDictionary = new MapDictionary(this);
    // A null gearbox only warns above; construction goes on with a null descriptor.
    driverIoFunctionDictionary =
        new DriverIoFunctionDictionary(gearbox ? gearbox->driverConfigDescriptor : nullptr, this);
    // Must follow the line above, which sets the pointer passed here.
    presetDictionary = new PresetDictionary(driverIoFunctionDictionary, this);
}

AppDictionary::~AppDictionary() = default;

QMap<int, IoTypeDesc const *> AppDictionary::ioTypes() const
{
    // The caller gets a map of its own but shares the descriptors: later inserts into ioTypes do
    // not show in it.
    QMap<int, IoTypeDesc const *> result;
    for (auto it = ioDictionary->ioTypes.constBegin(); it != ioDictionary->ioTypes.constEnd(); ++it)
        result.insert(it.key(), it.value());
    return result;
}
