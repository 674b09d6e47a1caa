#include "presets/PresetContainers.h"
#include "base/LogCategories.h"

#include "dictionaries/DriverIoFunctionDictionary.h"
#include "io/DriverInputContainer.h"
#include "io/DriverOutputContainer.h"
#include "io/Io.h"
#include "io/IoContainer.h"
#include "io/IoTypeDesc.h"
#include "io/SecondaryKeyFactory.h"

#include <QDebug>

using PresetIo::CanObjectInputType;
using PresetIo::CanObjectOutputType;

namespace {

// Label of a driver IO function of the gearbox; a null string when it has none.
QString functionLabel(const DriverIoFunctionDictionary *dictionary, int function)
{
    const DriverIoDesc *desc = dictionary ? dictionary->getDriverIoDesc(function) : nullptr;
    return desc ? desc->label : QString();
}

void setAlias(Io *io, const QString &alias)
{
    if (io && io->getTypeDesc())
        io->setField(io->getTypeDesc()->aliasFieldId, QVariant(alias));
}

} // namespace

Io *PresetIo::canObjectIo(const IoContainer *ioContainer, int canObjectId, int type)
{
    if (!ioContainer || canObjectId < 1)
        return nullptr;
    const io_id id = ioContainer->canObjectIdFactory->registry.value(canObjectId, 0);
    Io *io = ioContainer->ios.value(id, nullptr);
    return io && io->getTypeId() == type ? io : nullptr;
}

int PresetIo::canObjectIdOf(const Io *io)
{
    if (!io || !io->getTypeDesc())
        return -1;
    return int(io->getField(io->getTypeDesc()->canObjectIdFieldId).toUInt());
}

// ------------------------------------------------------------------ inputs

PresetInputContainer::PresetInputContainer(DriverInputContainer *driverInputContainer,
                                           const DriverIoFunctionDictionary *driverIoFunctionDictionary,
                                           IoContainer *ioContainer, QObject *parent)
    : QObject(parent), driverInputContainer(driverInputContainer), ioContainer(ioContainer),
      driverIoFunctionDictionary(driverIoFunctionDictionary)
{
}

int PresetInputContainer::create(DiofHack::DriverIoFunction_e function, QString name, int canObjectId)
{
    if (!ioContainer || !driverInputContainer)
        return -1;
    const QString label = functionLabel(driverIoFunctionDictionary, function);
    if (label.isNull()) {
        qCDebug(lcPresets) << Q_FUNC_INFO << "No driver IO function" << int(function) << "for preset" << name;
        return -1;
    }
    Io *io = nullptr;
    if (canObjectId > 0) {
        io = PresetIo::canObjectIo(ioContainer, canObjectId, CanObjectInputType);
        if (!io)
            qCDebug(lcPresets) << Q_FUNC_INFO << "Can object with id" << canObjectId << "not found";
    }
    if (!io) {
        io = ioContainer->ios.value(ioContainer->addCanObjectIo(IO_DIRECTION_INPUT), nullptr);
        if (!io)
            return -1;
        setAlias(io, QStringLiteral("%1_%2").arg(name, label));
    }
    driverInputContainer->setInputFunction(io, function);
    inputsByFunction.insert(function, ioContainer->ios.key(io));
    return PresetIo::canObjectIdOf(io);
}

void PresetInputContainer::remove(DiofHack::DriverIoFunction_e function)
{
    const io_id id = inputsByFunction.take(function);
    // Only ever a CAN preset input: the user may have deleted it already.
    Io *io = ioContainer ? ioContainer->ios.value(id, nullptr) : nullptr;
    if (!io || io->getTypeId() != CanObjectInputType)
        return;
    // A configuration may bind one input to functions of two devices (the
    // suite never makes one so). While another device's function is
    // registered on it, the input stays for that device and only loses this
    // function: deleted, it would leave that device naming a CAN object id
    // the next input made takes, and the next opening would bind the
    // device's function to that input.
    if (inputsByFunction.values().contains(id)) {
        if (driverInputContainer)
            driverInputContainer->unsetInputFunction(io, function);
        return;
    }
    ioContainer->removeIo(id);
}

bool PresetInputContainer::isOccupied(DiofHack::DriverIoFunction_e function) const
{
    return inputsByFunction.contains(function);
}

// ----------------------------------------------------------------- outputs

PresetOutputContainer::PresetOutputContainer(DriverOutputContainer *driverOutputContainer, IoContainer *ioContainer,
                                             const DriverIoFunctionDictionary *driverIoFunctionDictionary,
                                             QObject *parent)
    : QObject(parent), ioContainer(ioContainer), driverOutputContainer(driverOutputContainer),
      driverIoFunctionDictionary(driverIoFunctionDictionary)
{
}

namespace {

struct AliasReplacement {
    const char *device;
    const char *before;
    const char *after;
};

// Devices that name the shared output after what it drives on their side.
const AliasReplacement aliasReplacements[] = {
    { "Haltech v2", "PresetOut_Transmission temperature", "Haltech IOB AVI 2 (Temperature)" },
    { "Ecumaster EMU Black", "PresetOut_Transmission temperature", "ECM CSWBv3 CAN An#3 (Temperature)" },
    { "Ecumaster EMU Black", "PresetOut_Vechicle speed", "ECM CSWBv3 CAN An#6 (VSS)" },
    { "Ecumaster EMU Black", "PresetOut_Mode", "ECM CSWBv3 CAN An#7 (Mode)" },
    { "BMW F80", "PresetOut_Mode", "BMW F80 Dash (Mode)" },
    { "BMW F80", "PresetOut_Transmission temperature", "BMW F80 Dash (Temperature)" },
    { "BMW F80", "PresetOut_Take-up status", "BMW F80 Dash (Take-up)" },
    { "BMW F80", "PresetOut_Gear ratio", "BMW F80 Dash (Gear ratio)" },
    { "BMW F80", "PresetOut_Calculated next gear RPM", "BMW F80 Dash (Next gear RPM)" },
    { "BMW F80", "PresetOut_Input shaft speed", "BMW F80 Dash (Input shaft speed)" },
    { "EcuMaster Gear Indicator", "PresetOut_Transmission temperature", "ECM DGI (Temperature)" },
};

QString outputAlias(const QString &device, const QString &label)
{
    const QString alias = QStringLiteral("PresetOut_%1").arg(label);
    for (const AliasReplacement &r : aliasReplacements)
        if (device == QLatin1String(r.device) && alias == QLatin1String(r.before))
            return QString::fromUtf8(r.after);
    return alias;
}

} // namespace

int PresetOutputContainer::utilizeOrCreate(DiofHack::DriverIoFunction_e function, PresetCategory_e category,
                                           QString name, int canObjectId)
{
    if (!ioContainer || !driverOutputContainer)
        return -1;
    const QString label = functionLabel(driverIoFunctionDictionary, function);
    if (label.isNull()) {
        qCDebug(lcPresets) << Q_FUNC_INFO << "No driver IO function" << int(function) << "for preset" << name;
        return -1;
    }
    PresetDriverOutputInfo *info = outputsByFunction.value(function, nullptr);
    Io *io = info ? ioContainer->ios.value(info->ioId, nullptr) : nullptr;
    bool fresh = false;
    if (!io || io->getTypeId() != CanObjectOutputType) {
        // No shared output yet (or the user deleted it): take the stored one
        // over, else make one.
        if (canObjectId > 0) {
            io = PresetIo::canObjectIo(ioContainer, canObjectId, CanObjectOutputType);
            if (!io)
                qCDebug(lcPresets) << Q_FUNC_INFO << "Can object with id" << canObjectId << "not found";
        }
        if (!io) {
            io = ioContainer->ios.value(ioContainer->addCanObjectIo(IO_DIRECTION_OUTPUT), nullptr);
            fresh = true;
        }
        if (!io)
            return -1;
        if (!info) {
            info = new PresetDriverOutputInfo(this);
            outputsByFunction.insert(function, info);
        }
        info->ioId = ioContainer->ios.key(io);
    }
    info->categories.append(category);
    driverOutputContainer->setOutputFunction(info->ioId, function);
    // The device the user chose last names the output. A configuration being
    // read keeps the name it was saved with: its devices come in bus order,
    // not in the order they were chosen, so renaming here would change the
    // file on every open and save.
    if (fresh || canObjectId <= 0)
        setAlias(io, outputAlias(name, label));
    return PresetIo::canObjectIdOf(io);
}

void PresetOutputContainer::free(DiofHack::DriverIoFunction_e function, PresetCategory_e category)
{
    PresetDriverOutputInfo *info = outputsByFunction.value(function, nullptr);
    if (!info || !info->categories.removeOne(category))
        return;
    if (!info->categories.isEmpty())
        return;
    outputsByFunction.remove(function);
    Io *io = ioContainer ? ioContainer->ios.value(info->ioId, nullptr) : nullptr;
    if (io && io->getTypeId() == CanObjectOutputType)
        ioContainer->removeIo(info->ioId);
    delete info;
}

bool PresetOutputContainer::holdsCanObjectId(int canObjectId) const
{
    for (const PresetDriverOutputInfo *info : outputsByFunction) {
        Io *io = ioContainer ? ioContainer->ios.value(info->ioId, nullptr) : nullptr;
        if (io && PresetIo::canObjectIdOf(io) == canObjectId)
            return true;
    }
    return false;
}
