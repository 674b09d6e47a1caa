#pragma once

// The preset model of one configuration: one PresetCategoryConf per category
// of the gearbox's CAN device catalogue. It writes the chosen devices into the
// configuration's two CAN bus records and restores them from those records.

#include "dictionaries/JsonPresetDictionary.h"
#include "dictionaries/canentities/CanEntityDesc.h"
#include "presets/PresetCategoryConf.h"
#include "presets/PresetContainers.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QStringList>
#include <QVector>

#include <string>

class Canbus;
class ConfigData;
class IoContainer;
class PresetDictionary;

class PresetData : public QObject
{
    Q_OBJECT
public:
    PresetData(IoContainer const *ioContainer, PresetInputContainer *presetInputContainer,
               PresetOutputContainer *presetOutputContainer, PresetDictionary const *presetDictionary,
               QObject *parent = nullptr);
    ~PresetData() override;

    // One CanbusEntityHandler per category with a device, on its bus, numbered
    // from 1 over both buses in category order; each bus's entitiesCount; the
    // configuration's canObjectCount (highest CAN object id in use + 1).
    void encodePresets(Canbus *bus1, Canbus *bus2, ConfigData *config) const;
    // Restores the categories from bus 1's records, then bus 2's. Where one
    // category has several records the last one decides its device and bus;
    // the earlier ones are kept as they were read, with their CAN preset
    // inputs and outputs, and written back in front of the category's record.
    void decodePresets(Canbus const *bus1, Canbus const *bus2);
    void decodeEntityHandlers(Canbus const *bus, int canbus);
    void getEntityHandlerWithType(int entityType, CanEntityDesc const **desc, PresetCategory_e *category);

    // Keyed and walked in category order: Shifter, Paddles, Dashboard, ECU.
    QMap<PresetCategory_e, PresetCategoryConf *> categories;
    IoContainer const *ioContainer;
    PresetInputContainer *presetInputContainer;
    PresetOutputContainer *presetOutputContainer;
    PresetDictionary const *presetDictionary;

    // A record of a category that a later record of the same category
    // overrode when the configuration was read: no editor shows it, but the
    // configuration keeps it, and the IOs whose CAN object ids it holds.
    struct KeptRecord {
        PresetCategory_e category;
        int canbus;
        int type;
        std::string config;
        QList<int> canObjectIds;
    };
    QVector<KeptRecord> keptRecords;
    // Whether a kept record refers to this CAN object id.
    bool keepsCanObjectId(int canObjectId) const;
    // The chosen CAN device whose CAN preset input holds the driver input
    // `function`, with its category's title and that input's io_id; null
    // when no device's input holds it. Reading a configuration gives such a
    // function back to the device's input, whatever input the configuration
    // names: the device keeps it.
    const CanEntityDesc *deviceKeepingInput(int function, QString *categoryTitle = nullptr,
                                            io_id *input = nullptr) const;
    // The chosen CAN device that sends the driver output function `*function`
    // on `output`, its shared CAN preset output, with its category's title;
    // null when `output` is no such output. Reading a configuration makes
    // that function the output's only one again.
    const CanEntityDesc *deviceKeepingOutput(io_id output, int *function = nullptr,
                                             QString *categoryTitle = nullptr) const;
    // Titles of the categories whose device has no CAN bus chosen yet: such
    // a configuration would put the device on a bus the user never picked.
    QStringList categoriesWithoutBus() const;
    // Refusal of a save or an upload while categoriesWithoutBus() is not
    // empty; empty when there is none.
    QString missingBusText() const;
    // Takes the buses of the categories without a device from the
    // configuration's GUI text items ("presetShifter=None,2"): a bus picked
    // before a device stays picked through a file or the GCU.
    void decodeGuiParams(const QStringList &items);

private:
    void decodeRecords(const QVector<QPair<Canbus const *, int>> &buses);
};
