/*
 * Passes the IO descriptor pointers of one gearbox to the dictionary while the object is being
 * constructed, so nothing has to be called afterwards. If either argument is null, it logs a
 * warning and registers nothing.
 */
#include "dictionaries/JsonDriverIoFunctionDictionary.h"
#include "base/LogCategories.h"

#include "dictionaries/DriverIoFunctionDictionary.h"
#include "dictionaries/GearboxDescriptor.h"

#include <QDebug>

JsonDriverIoFunctionDictionary::JsonDriverIoFunctionDictionary(DriverIoDataDesc const *driverIoData,
                                                               DriverIoFunctionDictionary *dictionary)
    : QObject(nullptr), dictionary(dictionary), driverIoData(driverIoData)
{
    if (!dictionary || !driverIoData) {
        qCWarning(lcDictionaries) << Q_FUNC_INFO << "CRITICAL: no dictionary or no driver IO data";
        return;
    }
    for (DriverIoDesc *desc : driverIoData->ioDescs)
        dictionary->registerDriverIoFunction(desc);
}
