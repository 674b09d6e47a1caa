#include "dictionaries/PresetDictionary.h"

#include "dictionaries/ErrorLogFolder.h"

PresetDictionary::PresetDictionary(DriverIoFunctionDictionary const *driverIoFunctions, QObject *parent)
    : QObject(parent), driverIoFunctionDictionary(driverIoFunctions)
{
    const QString path = errorLogDir().filePath(errorLogFileName());
    if (QFile::exists(path))
        QFile::remove(path);
    errorLog.setFileName(path);
    errorLog.open(QIODevice::WriteOnly);
}

PresetDictionary::~PresetDictionary()
{
    errorLog.close();
}
