/*
 * Turns the compiled-in IO type tables into two linked sets of runtime descriptions, one for the
 * data fields and one for the columns that show them. The constructor runs each factory in table
 * order, has its record converted and passes the results to the two dictionaries. All the work
 * happens during construction; afterwards the object keeps only the two pointers it was given.
 */
#include "io/JsonIoDictionary.h"
#include "base/LogCategories.h"

#include "io/IoDictionary.h"
#include "io/IoTypeDesc.h"
#include "io/IoTypeGuiDesc.h"

#include <QDebug>

// The type dictionary is required: without it nothing is registered, not even GUI descriptions.
// The GUI dictionary may be null; the converted GUI description is then deleted here, as nothing
// else takes it.
JsonIoDictionary::JsonIoDictionary(IoDictionary *ioDictionary, IoGuiDictionary *ioGuiDictionary, QObject *parent)
    : QObject(parent), ioDictionary(ioDictionary), ioGuiDictionary(ioGuiDictionary)
{
    if (!ioDictionary) {
        qCWarning(lcIo) << Q_FUNC_INFO << "CRITICAL: no IO type dictionary to fill";
        return;
    }
    for (auto factory : factories()) {
        ::IoTypeDesc *typeDesc = nullptr;
        IoTypeGuiDesc *guiDesc = nullptr;
        convertTypeAndProperties(factory(), &typeDesc, &guiDesc);
        ioDictionary->registerIoType(typeDesc);
        if (ioGuiDictionary)
            ioGuiDictionary->registerType(guiDesc);
        else
            delete guiDesc;
    }
}

QList<IoDictionaryHack::IoTypeDesc (*)()> JsonIoDictionary::factories()
{
    return {
        &ConfDesc_AdcConfiguration,         &ConfDesc_TachoOutConfiguration,     &ConfDesc_DigitalInConfiguration,
        &ConfDesc_PhonicWheelConfiguration, &ConfDesc_AdcSwitchConfiguration,    &ConfDesc_DivideInputConfigData,
        &ConfDesc_CanbusInputConfiguration, &ConfDesc_CompareConfiguration,      &ConfDesc_AhrsInputConfigData,
        &ConfDesc_RbcInputConfigData,       &ConfDesc_CanObjectInputData,        &ConfDesc_MapInputConfigData,
        &ConfDesc_SystemInConfiguration,    &ConfDesc_TimedInputConfigData,      &ConfDesc_CanbusOutputConfiguration,
        &ConfDesc_DacConfiguration,         &ConfDesc_PwmConfiguration,          &ConfDesc_MapOutputConfigData,
        &ConfDesc_SplitterOutputConfigData, &ConfDesc_ConstantValueInputConfiguration, &ConfDesc_CanObjectOutputData,
    };
}

void JsonIoDictionary::convertTypeAndProperties(IoDictionaryHack::IoTypeDesc record, ::IoTypeDesc **typeDesc,
                                                IoTypeGuiDesc **guiDesc)
{
    auto *type = new ::IoTypeDesc(record.typeId, record.typeName, record.ioType == IO_TYPE_PIN_BOUND);
    auto *gui = new IoTypeGuiDesc(type, record.groupTitle, record.typeTag, record.ioType, nullptr);
    // One table row yields both a field and a column. The id returned by registerField goes into
    // the column's description and ties the two together, so the field has to be registered first.
    for (const IoDictionaryHack::PropertyDesc_t &row : qAsConst(record.properties)) {
        const int fieldId = type->registerField(new FieldDesc(record.typeId, row.configurationMessage, row.fieldName,
                                                              row.defaultValue, row.paramType, row.secondFieldName));
        gui->registerProperty(
            new IoPropertyDesc{fieldId, row.widgetKind, row.headerLabel, row.editable, row.columnWidth, row.options});
    }
    if (typeDesc)
        *typeDesc = type;
    else
        delete type;
    if (guiDesc)
        *guiDesc = gui;
    else
        delete gui;
}
