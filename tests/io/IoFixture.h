/*
 * Builds a working IO model for one gearbox and moves it to and from a ConfigData message. The
 * constructor fills the dictionaries first, then newContainer() puts the container and the two
 * driver containers on top of them. save() refreshes the splitter outputs, writes the IO records
 * and then the driver message that refers to them by stored id. load() goes the other way: the IOs
 * must exist before the driver message can be resolved against them.
 */
#pragma once

// The per-gearbox objects of the IO model, built the way the application core
// builds them on a gearbox selection, plus its save and load roads.

#include "io/DriverInputContainer.h"
#include "io/DriverOutputContainer.h"
#include "io/GuiDictionary.h"
#include "io/Io.h"
#include "io/IoContainerExtender.h"
#include "io/IoDictionary.h"
#include "io/IoTypeDesc.h"
#include "io/IoTypeGuiDesc.h"
#include "io/JsonIoDictionary.h"
#include "io/SecondaryKeyFactory.h"
#include "dictionaries/AppDictionary.h"
#include "dictionaries/DriverIoFunctionDictionary.h"
#include "dictionaries/GearboxDescriptor.h"
#include "dictionaries/JsonDriverIoFunctionDictionary.h"
#include "dictionaries/gearboxes/GearboxFactories.h"

#include "Config.pb.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include <memory>

struct IoFixture {
    // Takes ownership of the descriptor, so each fixture needs one of its own.
    explicit IoFixture(GearboxDescriptor *g = DriverDesc_Dq250()) : gearbox(g)
    {
        app.reset(new AppDictionary(gearbox.get(), nullptr));
        gui.reset(new GuiDictionary(app.get()));
        JsonIoDictionary(app->ioDictionary, gui->ioGuiDictionary);
        JsonDriverIoFunctionDictionary(&gearbox->driverIoData, app->driverIoFunctionDictionary);
        newContainer();
    }

    // A fresh container and assignment, as after a plain gearbox choice.
    void newContainer()
    {
        // Both were built with a pointer to the container, so they go before it is replaced.
        inputs.reset();
        outputs.reset();
        container.reset(new IoContainerExtender(app->driverIoFunctionDictionary, app->ioDictionary));
        inputs.reset(new DriverInputContainer(container.get(), app->driverIoFunctionDictionary));
        outputs.reset(new DriverOutputContainer(container.get(), app->driverIoFunctionDictionary));
    }

    // The gearbox's physical IOs with ids from its first free ids.
    void loadEmpty() { container->loadInputsAndOutputs({}, {}, &gearbox->ioData); }

    // Two kinds of id are in use: an ioId is the key in the container, a stored id is the one
    // written to records and counted per direction. input() and output() translate the second into
    // the first; an unknown ioId gives null.
    Io *io(int ioId) const { return container->ios.value(ioId, nullptr); }
    Io *input(int storedId) const { return io(container->getIoId(IO_DIRECTION_INPUT, storedId)); }
    Io *output(int storedId) const { return io(container->getIoId(IO_DIRECTION_OUTPUT, storedId)); }
    IoTypeDesc const *type(int typeId) const { return app->ioDictionary->ioTypes.value(typeId); }
    // Looks a protobuf field up by name, ignoring case. Config fields are shifted by 1000 to keep
    // them apart from those of the common record: config field 3 gives 1003, common field 3 gives
    // 3, and an unknown name gives -1. Types above 99 are outputs.
    int field(int typeId, const char *name, bool config = true) const
    {
        const auto *d = config ? IoDictionary::getDescriptor(typeId)
                               : (typeId > 99 ? Output::descriptor() : Input::descriptor());
        const auto *f = d->FindFieldByLowercaseName(QByteArray(name).toLower().toStdString());
        return f ? (config ? f->number() + 1000 : f->number()) : -1;
    }

    // The message type is known only at run time, through the gearbox's descriptor, so the object
    // is made from its prototype. The caller owns it.
    std::unique_ptr<google::protobuf::Message> newDriverMessage() const
    {
        return std::unique_ptr<google::protobuf::Message>(
            google::protobuf::MessageFactory::generated_factory()->GetPrototype(gearbox->driverConfigDescriptor)->New());
    }

    // What the application core does to write the IO part of a configuration.
    ConfigData save()
    {
        ConfigData config;
        // Must come first: it creates missing splitters and renews their lists, which are then
        // written with the other outputs.
        outputs->updateIoContainerOutputData();
        const auto ins = container->getInputs();
        for (int type : IoDictionary::getInputEncodingOrder())
            for (IoProtobufIF *io : ins.value(type))
                io->encodeAllDataInto(config.add_inputs());
        const auto outs = container->getOutputs();
        for (int type : IoDictionary::getOutputEncodingOrder())
            for (IoProtobufIF *io : outs.value(type))
                io->encodeAllDataInto(config.add_outputs());
        auto driver = newDriverMessage();
        inputs->encodeDriverInputs(driver.get());
        outputs->encodeDriverOutputs(driver.get());
        Driver *record = config.add_drivers();
        record->set_type(uint32_t(gearbox->driverType));
        record->set_config(driver->SerializeAsString());
        return config;
    }

    // What the application core does to read it back, into a new container.
    void load(const ConfigData &config)
    {
        // Pointers to IOs taken before a load are invalid after it.
        newContainer();
        // The vectors hold pointers into config, not copies of the records.
        QVector<Input const *> in;
        for (const Input &r : config.inputs())
            in << &r;
        QVector<Output const *> out;
        for (const Output &r : config.outputs())
            out << &r;
        container->loadInputsAndOutputs(in, out, &gearbox->ioData);
        if (config.drivers_size() > 0) {
            auto driver = newDriverMessage();
            driver->ParseFromString(config.drivers(0).config());
            inputs->decodeDriverInputs(driver.get());
            outputs->decodeDriverOutputs(driver.get());
        }
        QList<int> seen;
        // A copy, because removeIo() below may change the registry during the loop. The same ioId
        // can be registered more than once, hence the seen list.
        const QMap<int, int> registry = container->outputIdFactory->registry;
        for (int ioId : registry) {
            if (seen.contains(ioId))
                continue;
            seen << ioId;
            Io *o = io(ioId);
            // Type 105 is a splitter. One without a function was named by no field of the driver
            // message, so it is dropped; this can be told only after decoding.
            if (o && o->getTypeId() == 105 && o->function_getAll().isEmpty())
                container->removeIo(ioId);
        }
        container->fixInputAndOutputIds();
    }

    // Members are destroyed in reverse order, so the driver containers go before the container,
    // and the gearbox goes last.
    std::unique_ptr<GearboxDescriptor> gearbox;
    std::unique_ptr<AppDictionary> app;
    std::unique_ptr<GuiDictionary> gui;
    std::unique_ptr<IoContainerExtender> container;
    std::unique_ptr<DriverInputContainer> inputs;
    std::unique_ptr<DriverOutputContainer> outputs;
};

// The gearbox of the worked examples: phonic wheel pins {3, 4}, system input
// pins 1..5, analog output pins 1..4, first free ids 15 (inputs), 11 (outputs).
inline GearboxDescriptor *exampleGearbox()
{
    GearboxDescriptor *g = DriverDesc_Dq250();
    // Replaces the real pins so that expected ids can be worked out by hand: the four analog
    // outputs get the stored ids 11 to 14 from loadEmpty().
    g->ioData.physicalInputPins.clear();
    g->ioData.physicalOutputPins.clear();
    g->ioData.physicalInputPins.insert(Input_Type_PhonicWheelInput, {3, 4});
    g->ioData.physicalInputPins.insert(Input_Type_SystemInput, {1, 2, 3, 4, 5});
    g->ioData.physicalOutputPins.insert(Output_Type_DacOutput, {1, 2, 3, 4});
    g->ioData.firstFreeInputId = 15;
    g->ioData.firstFreeOutputId = 11;
    return g;
}
