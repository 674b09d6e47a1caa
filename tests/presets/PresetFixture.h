#pragma once

// The per-gearbox dictionaries with the CAN device catalogue, and the model
// objects the application core builds on a gearbox selection, each made the
// way the application core makes them.

#include "dictionaries/AppDictionary.h"
#include "dictionaries/DriverIoFunctionDictionary.h"
#include "dictionaries/ErrorLogFolder.h"
#include "dictionaries/GearboxDescriptor.h"
#include "dictionaries/JsonDriverIoFunctionDictionary.h"
#include "dictionaries/JsonPresetDictionary.h"
#include "dictionaries/PresetDictionary.h"
#include "dictionaries/canentities/CanEntityDesc.h"
#include "io/DriverInputContainer.h"
#include "io/DriverOutputContainer.h"
#include "io/GuiDictionary.h"
#include "io/Io.h"
#include "io/IoContainerExtender.h"
#include "io/IoDictionary.h"
#include "io/IoTypeDesc.h"
#include "io/JsonIoDictionary.h"
#include "io/SecondaryKeyFactory.h"
#include "presets/PresetData.h"

#include "Config.pb.h"

#include <QDir>
#include <QFile>

#include <memory>

// The dictionaries of one gearbox, catalogue included; the preset log is read
// from the error log folder the test set.
struct CatalogueFixture {
    explicit CatalogueFixture(const GearboxDescriptor *gearbox) : gearbox(gearbox)
    {
        app.reset(new AppDictionary(gearbox, nullptr));
        gui.reset(new GuiDictionary(app.get()));
        JsonIoDictionary(app->ioDictionary, gui->ioGuiDictionary);
        JsonDriverIoFunctionDictionary(&gearbox->driverIoData, app->driverIoFunctionDictionary);
        JsonPresetDictionary filler(app->presetDictionary);
    }

    PresetDictionary *presets() const { return app->presetDictionary; }

    const PresetCategoryDesc *category(PresetCategory_e value) const
    {
        for (const PresetCategoryDesc *c : presets()->categories)
            if (c->category == value)
                return c;
        return nullptr;
    }

    const CanEntityDesc *device(PresetCategory_e value, const QString &name) const
    {
        const PresetCategoryDesc *c = category(value);
        return c ? c->entities.value(name, nullptr) : nullptr;
    }

    static QString log()
    {
        QFile file(errorLogDir().filePath(PresetDictionary::errorLogFileName()));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("<missing>");
    }

    const GearboxDescriptor *gearbox;
    std::unique_ptr<AppDictionary> app;
    std::unique_ptr<GuiDictionary> gui;
};

// The model of one configuration: IOs, driver assignment and presets.
struct PresetModel {
    PresetModel(const GearboxDescriptor *gearbox, CatalogueFixture &dictionaries) : gearbox(gearbox)
    {
        AppDictionary *app = dictionaries.app.get();
        DriverIoFunctionDictionary *functions = app->driverIoFunctionDictionary;
        container.reset(new IoContainerExtender(functions, app->ioDictionary));
        container->loadInputsAndOutputs({}, {}, &gearbox->ioData);
        driverInputs.reset(new DriverInputContainer(container.get(), functions));
        driverOutputs.reset(new DriverOutputContainer(container.get(), functions));
        presetInputs.reset(new PresetInputContainer(driverInputs.get(), functions, container.get()));
        presetOutputs.reset(new PresetOutputContainer(driverOutputs.get(), container.get(), functions));
        presets.reset(new PresetData(container.get(), presetInputs.get(), presetOutputs.get(),
                                     app->presetDictionary));
    }

    ~PresetModel()
    {
        presets.reset();
        presetOutputs.reset();
        presetInputs.reset();
        driverOutputs.reset();
        driverInputs.reset();
        container.reset();
    }

    PresetCategoryConf *category(PresetCategory_e value) const { return presets->categories.value(value); }

    // Chooses a device by display name; false when the category lacks it.
    bool choose(PresetCategory_e value, const QString &name, int bus = 1)
    {
        PresetCategoryConf *c = category(value);
        const int option = c ? c->getOptionMap().key(name, 0) : 0;
        if (!option)
            return false;
        c->setPreset(option);
        c->setCanbus(bus);
        return c->preset == option;
    }

    // CAN object IOs of a type (14 inputs, 107 outputs) by CAN object id.
    QMap<int, Io *> canObjects(int type) const
    {
        QMap<int, Io *> result;
        for (auto it = container->canObjectIdFactory->registry.constBegin();
             it != container->canObjectIdFactory->registry.constEnd(); ++it) {
            Io *io = container->ios.value(it.value(), nullptr);
            if (io && io->getTypeId() == type)
                result.insert(it.key(), io);
        }
        return result;
    }

    // The configuration's IOs and CAN bus records, as the application core
    // writes them.
    ConfigData encode() const
    {
        ConfigData config;
        const auto write = [&config](const QMap<int, QVector<IoProtobufIF *>> &byType, bool inputs) {
            for (const QVector<IoProtobufIF *> &ios : byType)
                for (IoProtobufIF *io : ios) {
                    if (inputs)
                        io->encodeAllDataInto(config.add_inputs());
                    else
                        io->encodeAllDataInto(config.add_outputs());
                }
        };
        write(container->getInputs(), true);
        write(container->getOutputs(), false);
        Canbus *bus1 = config.add_canbus();
        bus1->set_canbusid(1);
        Canbus *bus2 = config.add_canbus();
        bus2->set_canbusid(2);
        presets->encodePresets(bus1, bus2, &config);
        return config;
    }

    // A fresh model loads the IOs and then the presets of `config`, and drops
    // the CAN preset inputs no category holds, as the application core does.
    void decode(const ConfigData &config)
    {
        QVector<const Input *> inputs;
        for (const Input &i : config.inputs())
            inputs << &i;
        QVector<const Output *> outputs;
        for (const Output &o : config.outputs())
            outputs << &o;
        container->loadInputsAndOutputs(inputs, outputs, &gearbox->ioData);
        container->fixInputAndOutputIds();
        Canbus bus1, bus2;
        for (const Canbus &bus : config.canbus())
            (bus.canbusid() == 1 ? bus1 : bus2).CopyFrom(bus);
        presets->decodePresets(&bus1, &bus2);
        QList<int> unheld = container->getAllCanObjectInputs();
        for (int held : presetInputs->inputsByFunction)
            unheld.removeOne(held);
        for (int id : unheld) {
            const Io *io = container->ios.value(id, nullptr);
            if (io && presets->keepsCanObjectId(PresetIo::canObjectIdOf(io)))
                continue; // an overridden record of a category still uses it
            container->removeIo(id);
        }
    }

    const GearboxDescriptor *gearbox;
    std::unique_ptr<IoContainerExtender> container;
    std::unique_ptr<DriverInputContainer> driverInputs;
    std::unique_ptr<DriverOutputContainer> driverOutputs;
    std::unique_ptr<PresetInputContainer> presetInputs;
    std::unique_ptr<PresetOutputContainer> presetOutputs;
    std::unique_ptr<PresetData> presets;
};
