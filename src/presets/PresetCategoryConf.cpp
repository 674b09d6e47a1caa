/*
 * Keeps the device chosen for one preset category, together with the CAN object ids of its inputs
 * and outputs and its parameter values. A choice by the user releases the former device's
 * functions, then makes or claims IOs in the input and output containers; both must be set before
 * a device with CAN objects is chosen. Encoding writes the device's entity type and a serialized
 * message of ids and parameters, and loading finds the device by that type and rebuilds the same
 * state from the message. Parameter values are kept by name and outlive a change of device until
 * they are cleared.
 */
#include "presets/PresetCategoryConf.h"
#include "base/LogCategories.h"

#include "dictionaries/DriverIoFunctionDictionary.h"
#include "dictionaries/canentities/CanEntityMetaTypes.h"
#include "io/DriverInputContainer.h"
#include "io/Io.h"
#include "io/IoContainer.h"
#include "io/HF.h"
#include "presets/PresetContainers.h"

#include "Config.pb.h"

#include <google/protobuf/message.h>

#include <QDebug>

PresetCategoryConf::PresetCategoryConf(const PresetCategoryDesc *categoryDesc,
                                       PresetInputContainer *presetInputContainer,
                                       PresetOutputContainer *presetOutputContainer, QObject *parent)
    : QObject(parent), categoryDesc(categoryDesc), presetInputContainer(presetInputContainer),
      presetOutputContainer(presetOutputContainer)
{
    if (!categoryDesc)
        return;
    // Options count from 1 in description order, as 0 means no device: three entities get 1, 2 and
    // 3. The number depends on that order, so it is the entity type that gets stored, not the
    // option.
    int option = 1;
    for (const CanEntityDesc *device : categoryDesc->entities)
        presetOptions.insert(option++, device);
}

QMap<int, QString> PresetCategoryConf::getOptionMap() const
{
    QMap<int, QString> options{{presetNone, QStringLiteral("[None]")}};
    for (auto it = presetOptions.constBegin(); it != presetOptions.constEnd(); ++it) {
        if (it.key() == presetNone) {
            qCDebug(lcPresets) << Q_FUNC_INFO << "Some CanEntityDesc has forbidden index (= 0)";
            continue;
        }
        options.insert(it.key(), it.value()->name);
    }
    return options;
}

const CanEntityDesc *PresetCategoryConf::chosenDevice() const
{
    return preset == presetNone ? nullptr : presetOptions.value(preset, nullptr);
}

int PresetCategoryConf::optionOf(const CanEntityDesc *device) const
{
    // The reverse lookup falls back to presetNone, also for a device that belongs to another
    // category.
    return device ? presetOptions.key(device, presetNone) : presetNone;
}

void PresetCategoryConf::setCanbus(int _canbus)
{
    canbus = _canbus;
    canbusChosen = true;
}

// ---------------------------------------------------------------- choosing

void PresetCategoryConf::setPreset(int newPreset)
{
    // Choosing the same device again must stop here: going on would remove its IOs and make them
    // anew.
    if (newPreset == preset)
        return;
    // An unknown option is turned away before anything is released, so the current device keeps
    // its IOs.
    if (newPreset != presetNone && !presetOptions.contains(newPreset)) {
        qCDebug(lcPresets) << Q_FUNC_INFO << "No device with option" << newPreset << "in"
                 << (categoryDesc ? categoryDesc->name : QString()) << "- the choice stays";
        return;
    }
    // The release goes by function, so it has to come before the new IOs are made. Done later, it
    // would also remove those of a function that both devices have.
    unsetPreviousPreset();
    preset = newPreset;
    // Receivers called directly find the former device's IOs gone and the new ones not yet made.
    emit presetChanged(preset);
    const CanEntityDesc *device = chosenDevice();
    if (!device)
        return;
    const PresetCategory_e category = categoryDesc->category;
    // The device's inputs take its functions from the inputs bound to them
    // (by hand, or by another device): the user is told which, from where.
    QStringList functions;
    QStringList inputs;
    const DriverInputContainer *bound = presetInputContainer ? presetInputContainer->driverInputContainer : nullptr;
    const DriverIoFunctionDictionary *dictionary =
        presetInputContainer ? presetInputContainer->driverIoFunctionDictionary : nullptr;
    // This search runs after the release, so the former device's own inputs are not reported, and
    // before the inputs are created, while the functions still belong to their old holders.
    for (const CanObjectDesc *object : device->getCanObjectInputs()) {
        const DriverIoDesc *desc = dictionary ? dictionary->getDriverIoDesc(object->function) : nullptr;
        const IoGuiIF *holder = bound ? bound->getInputByFunction(object->function) : nullptr;
        // A label is listed once, and both lists grow together: inputs[i] held functions[i].
        if (desc && holder && !functions.contains(desc->label)) {
            functions << desc->label;
            inputs << holder->getAlias();
        }
    }
    // The -1 stands where loading passes a stored id; a fresh choice has none. The id returned is
    // what encoding writes later.
    for (const CanObjectDesc *object : device->getCanObjectInputs())
        canObjectInputs.insert(object, presetInputContainer->create(object->function, device->name, -1));
    // Outputs are claimed under the category as well as the function, and the release has to name
    // the same pair.
    for (const CanObjectDesc *object : device->getCanObjectOutputs())
        canObjectOutputs.insert(object,
                                presetOutputContainer->utilizeOrCreate(object->function, category, device->name, -1));
    if (!functions.isEmpty())
        emit functionsTakenOver(device->name, functions, inputs);
}

void PresetCategoryConf::setPreset(QString presetGuiParamCode)
{
    // The work is left to the overload taking an option. An unknown code clears the choice,
    // whereas an unknown option leaves it as it was.
    bool matched = false;
    if (categoryDesc) {
        for (const CanEntityDesc *device : categoryDesc->entities) {
            if (device->guiParamCode != presetGuiParamCode)
                continue;
            matched = true;
            setPreset(optionOf(device));
        }
    }
    if (matched)
        return;
    qCDebug(lcPresets) << Q_FUNC_INFO << "Preset with label" << presetGuiParamCode << "not found!";
    setPreset(presetNone);
}

void PresetCategoryConf::unsetPreviousPreset()
{
    // Only the keys matter here: IOs are given up by function, not by the ids kept as values. The
    // maps must therefore still describe the former device when this runs. Parameter values are
    // left alone.
    for (auto it = canObjectInputs.constBegin(); it != canObjectInputs.constEnd(); ++it)
        presetInputContainer->remove(it.key()->function);
    canObjectInputs.clear();
    if (categoryDesc) {
        for (auto it = canObjectOutputs.constBegin(); it != canObjectOutputs.constEnd(); ++it)
            presetOutputContainer->free(it.key()->function, categoryDesc->category);
    }
    canObjectOutputs.clear();
}

void PresetCategoryConf::clearParamSelections()
{
    // Neither choosing nor loading a device does this, and loading only adds or overwrites values.
    // Without this call, older values stay for parameters the loaded message lacks.
    paramSelections.clear();
}

void PresetCategoryConf::saveParamSelection(QVariant value, QString label)
{
    const CanEntityDesc *device = chosenDevice();
    if (!device) {
        qCDebug(lcPresets) << Q_FUNC_INFO << "No device chosen; parameter" << label << "ignored";
        return;
    }
    // The editor names a parameter by its label, while the value is kept under its name, which is
    // also its field in the message.
    for (const CanEntityParameterDesc *param : device->getCanEntityParams()) {
        if (param->label != label)
            continue;
        switch (param->dataType) {
        case PARAM_PERCENT:
            // Percents are kept in parts of 1024: 50 becomes 512, and 33 becomes 337 because the
            // integer division drops the remainder.
            paramSelections.insert(param->name, QVariant(int(value.toInt() * 1024 / 100)));
            break;
        case PARAM_ENUM: {
            // Kept by option key whatever the editor reports, so that a loaded
            // choice and an edited one are written alike.
            bool found = false;
            for (auto it = param->options.constBegin(); it != param->options.constEnd() && !found; ++it) {
                // A text is compared with the option's text, a number with its key. With an option
                // 1 named "On", both "On" and 1 store 1, but the text "1" does not match it.
                if (value.type() == QVariant::String ? value.toString() == it.value()
                                                     : value.canConvert<int>() && value.toInt() == it.key()) {
                    paramSelections.insert(param->name, QVariant(it.key()));
                    found = true;
                }
            }
            // A key without an option comes only from the editor's item of a
            // stored value outside the list: it is written as it was stored.
            if (!found && value.type() != QVariant::String && value.canConvert<int>()) {
                paramSelections.insert(param->name, QVariant(value.toInt()));
                found = true;
            }
            // An unmatched text changes nothing, so the value kept before stays.
            if (!found)
                qCDebug(lcPresets) << Q_FUNC_INFO << "Parameter" << label << "has no option" << value;
            break;
        }
        default:
            paramSelections.insert(param->name, value);
            break;
        }
        return;
    }
}

// ---------------------------------------------------------------- encoding

void PresetCategoryConf::encode(CanbusEntityHandler *handler) const
{
    const CanEntityDesc *device = chosenDevice();
    if (!device) {
        qCDebug(lcPresets) << Q_FUNC_INFO << "Preset is unset, no entity should be created!";
        return;
    }
    if (!handler)
        return;
    // The message is made and destroyed through the same meta type id, so a return added between
    // the two calls would leak it.
    google::protobuf::Message *message = CanEntityMetaTypes::create(device->configMetaTypeId);
    if (!message) {
        qCWarning(lcPresets) << "CRITICAL:" << Q_FUNC_INFO << "no message for preset" << device->name;
        return;
    }
    encodeCanObjectIds(message);
    encodeParams(message);
    std::string bytes;
    message->SerializeToString(&bytes);
    CanEntityMetaTypes::destroy(device->configMetaTypeId, message);
    handler->set_config(bytes);
    // Loading picks the device by this type, so it must belong to the same device as the config
    // bytes.
    handler->set_type(device->entityType);
}

void PresetCategoryConf::encode(const QMap<const CanObjectDesc *, int> &objects,
                                google::protobuf::Message *message) const
{
    for (auto it = objects.constBegin(); it != objects.constEnd(); ++it) {
        // No IO was made for the object: there is no id to store.
        if (it.value() <= 0)
            continue;
        HF::writeToField(message, it.key()->name, QVariant(int(it.value())));
    }
}

void PresetCategoryConf::encodeParams(google::protobuf::Message *message) const
{
    // Values kept for other devices of the category stay for their editors;
    // only the chosen device's own parameters reach its record.
    const CanEntityDesc *device = chosenDevice();
    if (!device)
        return;
    for (const CanEntityParameterDesc *param : device->getCanEntityParams()) {
        // A parameter without a kept value is skipped, which leaves its field as it was when the
        // message was created.
        auto it = paramSelections.constFind(param->name);
        if (it != paramSelections.constEnd())
            HF::writeToField(message, param->name, it.value());
    }
}

void PresetCategoryConf::encodeCanObjectIds(google::protobuf::Message *message) const
{
    // Only the ids of IOs still registered for their objects' functions. An
    // IO the user deleted leaves its id here, and the next CAN object IO
    // made takes it: written, the id would bind the device's function to
    // that IO on the next opening. Left out, the next opening makes the
    // device's IO anew, as it does for an id that names no IO.
    auto registered = [](const IoContainer *ios, io_id id, int canObjectId) {
        // Two kinds of id meet here: `id` finds the IO in its container, while `canObjectId` is
        // the number to be stored. Both must point to the same IO. If an object kept 7 but its
        // function is now held by an IO with CAN object id 9, the object is left out.
        const Io *io = ios ? ios->ios.value(id, nullptr) : nullptr;
        return io && PresetIo::canObjectIdOf(io) == canObjectId;
    };
    QMap<const CanObjectDesc *, int> inputs;
    for (auto it = canObjectInputs.constBegin(); it != canObjectInputs.constEnd(); ++it)
        if (presetInputContainer
            && registered(presetInputContainer->ioContainer,
                          presetInputContainer->inputsByFunction.value(it.key()->function, 0), it.value()))
            inputs.insert(it.key(), it.value());
    QMap<const CanObjectDesc *, int> outputs;
    for (auto it = canObjectOutputs.constBegin(); it != canObjectOutputs.constEnd(); ++it) {
        // For outputs the function leads to an info record that holds the IO's id; without a
        // record the object is left out.
        const PresetDriverOutputInfo *info =
            presetOutputContainer ? presetOutputContainer->outputsByFunction.value(it.key()->function, nullptr) : nullptr;
        if (info && registered(presetOutputContainer->ioContainer, info->ioId, it.value()))
            outputs.insert(it.key(), it.value());
    }
    encode(inputs, message);
    encode(outputs, message);
}

// ---------------------------------------------------------------- decoding

QMap<const CanObjectDesc *, int> PresetCategoryConf::decode(QList<const CanObjectDesc *> objects,
                                                            const google::protobuf::Message *message) const
{
    QMap<const CanObjectDesc *, int> result;
    for (const CanObjectDesc *object : objects) {
        const QVariant value = HF::readFromField(message, object->name);
        // Unreadable fields are left out rather than entered as 0, so callers can tell a missing
        // id from a stored one.
        if (value.isValid())
            result.insert(object, value.toInt());
    }
    return result;
}

void PresetCategoryConf::decodeParams(const google::protobuf::Message *message)
{
    // The chosen device decides which fields are read, so `preset` must be set before this is
    // called.
    const CanEntityDesc *device = chosenDevice();
    if (!device || !categoryDesc)
        return;
    bool found = false;
    for (const CanEntityParameterDesc *param : device->getCanEntityParams()) {
        const QVariant value = HF::readFromField(message, param->name);
        if (!value.isValid())
            continue;
        // Values are taken on the stored scale: 50 percent comes back as 512 and is not scaled
        // again. Enums become plain int keys, the form an edited choice has too.
        paramSelections.insert(param->name, param->dataType == PARAM_ENUM ? QVariant(value.toInt()) : value);
        found = true;
    }
    if (found)
        emit paramFound(preset, int(categoryDesc->category));
}

void PresetCategoryConf::loadPresetAndCanObjects(int entityType, const google::protobuf::Message *ceh)
{
    const CanEntityDesc *device = nullptr;
    int option = presetNone;
    // Options are tried in ascending order, and the first device with this entity type wins.
    for (auto it = presetOptions.constBegin(); it != presetOptions.constEnd(); ++it) {
        if (it.value()->entityType == entityType) {
            device = it.value();
            option = it.key();
            break;
        }
    }
    if (!device || !ceh || !categoryDesc) {
        qCDebug(lcPresets) << Q_FUNC_INFO << "CanbusEntityHandler not recognized!";
        // Going through setPreset also releases the IOs of a device chosen earlier.
        setPreset(presetNone);
        return;
    }
    // Set directly, because setPreset would make the IOs without their stored ids. Nothing held
    // for an earlier device is released on this path; the maps are only cleared and refilled.
    preset = option;
    emit presetChanged(preset);

    // In description order, so that IOs made anew get their ids in that order.
    const PresetCategory_e category = categoryDesc->category;
    const QList<const CanObjectDesc *> inputs = device->getCanObjectInputs();
    const QMap<const CanObjectDesc *, int> storedInputs = decode(inputs, ceh);
    canObjectInputs.clear();
    // The decoded map is sorted by pointer, so it serves for lookup only and the list gives the
    // order. An object whose field could not be read gets no IO.
    for (const CanObjectDesc *object : inputs) {
        if (storedInputs.contains(object))
            canObjectInputs.insert(object, presetInputContainer->create(object->function, device->name,
                                                                        storedInputs.value(object)));
    }
    const QList<const CanObjectDesc *> outputs = device->getCanObjectOutputs();
    const QMap<const CanObjectDesc *, int> storedOutputs = decode(outputs, ceh);
    canObjectOutputs.clear();
    for (const CanObjectDesc *object : outputs) {
        if (storedOutputs.contains(object))
            canObjectOutputs.insert(object, presetOutputContainer->utilizeOrCreate(object->function, category,
                                                                                   device->name,
                                                                                   storedOutputs.value(object)));
    }
    // Parameters come last, so paramFound goes out when the device and its IOs are in place.
    decodeParams(ceh);
}
