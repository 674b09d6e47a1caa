#pragma once

// The IOs of chosen CAN devices. A device's CAN object from the device becomes
// a CAN preset input (IO type 14) bound to the object's driver input
// function; a CAN object to the device uses the one CAN preset output (IO type
// 107) of its driver output function, shared by every category whose device
// sends that function. The devices' messages store these IOs' CAN object ids.

#include "dictionaries/DriverIoDesc.h"
#include "dictionaries/canentities/CanEntityDesc.h"
#include "io/IoTypes.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

class DriverInputContainer;
class DriverIoFunctionDictionary;
class DriverOutputContainer;
class Io;
class IoContainer;

class PresetInputContainer : public QObject
{
    Q_OBJECT
public:
    PresetInputContainer(DriverInputContainer *driverInputContainer,
                         const DriverIoFunctionDictionary *driverIoFunctionDictionary, IoContainer *ioContainer,
                         QObject *parent = nullptr);

    // Registers a CAN preset input for `function`, binds the function to it
    // and answers its CAN object id. A `canObjectId` above 0 takes over the
    // CAN preset input that carries it; when none does, a new input is made
    // as for 0 or less. -1 when the gearbox has no such function.
    int create(DiofHack::DriverIoFunction_e function, QString name, int canObjectId);
    // Deletes the input registered for `function` and forgets it.
    void remove(DiofHack::DriverIoFunction_e function);
    bool isOccupied(DiofHack::DriverIoFunction_e function) const;

    // Driver input function -> io_id of its CAN preset input.
    QMap<int, io_id> inputsByFunction;
    DriverInputContainer *driverInputContainer;
    IoContainer *ioContainer;
    const DriverIoFunctionDictionary *driverIoFunctionDictionary;
};

// One shared CAN preset output and the categories that use it (a category
// that uses it twice is listed twice).
class PresetDriverOutputInfo : public QObject
{
    Q_OBJECT
public:
    explicit PresetDriverOutputInfo(QObject *parent) : QObject(parent) {}

    io_id ioId = 0;
    QList<PresetCategory_e> categories;
};

class PresetOutputContainer : public QObject
{
    Q_OBJECT
public:
    PresetOutputContainer(DriverOutputContainer *driverOutputContainer, IoContainer *ioContainer,
                          const DriverIoFunctionDictionary *driverIoFunctionDictionary, QObject *parent = nullptr);

    // `category` uses the shared output of `function`, made when missing; a
    // `canObjectId` above 0 names the CAN preset output to share when the
    // function has none yet (a new one is made when no such output exists).
    // Names the output after `name`'s device and answers its CAN object id;
    // -1 when the gearbox has no such function.
    int utilizeOrCreate(DiofHack::DriverIoFunction_e function, PresetCategory_e category, QString name,
                        int canObjectId);
    // `category` stops using the output of `function`; the output goes when
    // no category uses it any more.
    void free(DiofHack::DriverIoFunction_e function, PresetCategory_e category);
    // Whether a shared output carries this CAN object id.
    bool holdsCanObjectId(int canObjectId) const;

    QMap<int, PresetDriverOutputInfo *> outputsByFunction;
    IoContainer *ioContainer;
    DriverOutputContainer *driverOutputContainer;
    const DriverIoFunctionDictionary *driverIoFunctionDictionary;
};

namespace PresetIo {
// The IO types of a CAN device's objects: what it sends (an input) and what
// it is sent (an output).
constexpr int CanObjectInputType = 14;
constexpr int CanObjectOutputType = 107;
// The CAN object IO of that id when it is of `type` (one of the two); else null.
Io *canObjectIo(const IoContainer *ioContainer, int canObjectId, int type);
int canObjectIdOf(const Io *io);
} // namespace PresetIo
