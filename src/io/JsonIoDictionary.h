#pragma once

#include "io/ConfDesc.h"

#include <QObject>

class IoDictionary;
class IoGuiDictionary;
class IoTypeDesc;
class IoTypeGuiDesc;

// Transient builder: its constructor converts the 21 compiled-in IO type
// tables into the IO type dictionary and the IO GUI dictionary.
class JsonIoDictionary : public QObject
{
public:
    JsonIoDictionary(IoDictionary *ioDictionary, IoGuiDictionary *ioGuiDictionary, QObject *parent = nullptr);

    static void convertTypeAndProperties(IoDictionaryHack::IoTypeDesc record, ::IoTypeDesc **typeDesc,
                                         IoTypeGuiDesc **guiDesc);

    // The factories in registration (table) order.
    static QList<IoDictionaryHack::IoTypeDesc (*)()> factories();

private:
    IoDictionary *ioDictionary;
    IoGuiDictionary *ioGuiDictionary;
};
