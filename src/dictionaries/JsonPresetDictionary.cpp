/*
 * Builds the catalogue of CAN devices offered as presets. The constructor passes one list of
 * factory functions per category to category(), which calls them, files the devices by their own
 * display names and wraps the result in a PresetCategoryDesc that goes straight to the preset
 * dictionary. The lists hold functions, not devices, so a device comes into being only while its
 * category is being built.
 */
#include "dictionaries/JsonPresetDictionary.h"

#include "dictionaries/PresetDictionary.h"
#include "dictionaries/canentities/CanEntityDesc.h"
#include "dictionaries/canentities/CanEntityFactories.h"

#include <initializer_list>

namespace {

// A factory takes no arguments and returns a device allocated with new, since category() may
// delete it.
typedef CanEntityDesc *(*Factory)();

// A category of devices keyed by display name; a repeated name would replace
// the earlier device, so every name of a category must differ.
PresetCategoryDesc *category(PresetCategory_e value, const char *name, const char *key,
                             std::initializer_list<Factory> factories)
{
    // The map sorts by name, so with distinct names the order of the factories has no effect on
    // the order in which the devices are later walked.
    QMap<QString, CanEntityDesc *> entities;
    for (Factory factory : factories) {
        CanEntityDesc *device = factory();
        // insert() would overwrite the pointer of an earlier device with the same name and leak
        // it, so that device is deleted first. For a new name value() gives null, and deleting
        // null does nothing.
        delete entities.value(device->name, nullptr);
        entities.insert(device->name, device);
    }
    return new PresetCategoryDesc(value, QString::fromUtf8(name), QString::fromUtf8(key), entities);
}

} // namespace

JsonPresetDictionary::JsonPresetDictionary(PresetDictionary *dictionary)
    : QObject(nullptr), presetDictionary(dictionary)
{
    // Checked before the first category() call: without a dictionary no device is created, so none
    // is left without an owner.
    if (!presetDictionary)
        return;
    // To add a device, put its factory in the list of its category and give it a display name that
    // no other device there uses.
    presetDictionary->registerPresetCategory(category(PRESET_SHIFTER, "Shifter", "presetShifter", {
        CanEntityDesc_Get_Shifter_F,
        CanEntityDesc_Get_Shifter_Vag,
        CanEntityDesc_Get_Shifter_BmwE,
        CanEntityDesc_Get_Shifter_BmwFSeriesM,
        CanEntityDesc_Get_Shifter_Porsche,
        CanEntityDesc_get_Shifter_EM,
        CanEntityDesc_Get_Shifter_Mqb_Vag,
        CanEntityDesc_Get_Blinkmarine,
        CanEntityDesc_Get_Shifter_Mk5,
        CanEntityDesc_Get_Shifter_Porsche_997,
        CanEntityDesc_Get_Shifter_BMW_G,
        CanEntityDesc_Get_Shifter_Jeep_Cherokee,
    }));
    presetDictionary->registerPresetCategory(category(PRESET_PADDLES, "Paddles", "presetPaddles", {
        CanEntityDesc_Get_Paddles_Porsche,
        CanEntityDesc_Get_Paddles_Vag,
        CanEntityDesc_Get_Paddles_Mk5,
        CanEntityDesc_Get_Paddles_F20,
        CanEntityDesc_Get_Paddles_Porsche_997,
    }));
    presetDictionary->registerPresetCategory(category(PRESET_ECU, "ECU", "presetEcu", {
        CanEntityDesc_Get_Ecu_Haltechv2,
        CanEntityDesc_Get_Ecu_EcuMasterBlack,
        CanEntityDesc_Get_Ecu_BmwMxx,
        CanEntityDesc_Get_Ecu_BmwF10_8hp,
        CanEntityDesc_Get_Ecu_BmwF80_Dct,
        CanEntityDesc_Get_Maxx_Ecu,
        CanEntityDesc_Get_Ecu_Porsche,
        CanEntityDesc_Get_Ecu_Porsche_GT3,
        CanEntityDesc_Get_Ecu_Vag_Med9,
        CanEntityDesc_Get_Ecu_Fueltech,
        CanEntityDesc_Get_Ecu_Fueltech500,
        CanEntityDesc_Get_Ecu_Nissan370z,
        CanEntityDesc_Get_Ecu_Nissan350z,
        CanEntityDesc_Get_Ecu_FordFalcon,
        CanEntityDesc_Get_Ecu_LsE38,
        CanEntityDesc_Get_Ecu_Vag_Mqb,
        CanEntityDesc_Get_Ecu_Ms43,
        CanEntityDesc_Get_Ecu_AemInfinity,
        CanEntityDesc_Get_Ecu_Emtron,
        CanEntityDesc_Get_Ecu_Motec,
        CanEntityDesc_Ecu_Holley,
        CanEntityDesc_Ecu_Holley_Sniper,
        CanEntityDesc_Ecu_Holley_Dominator,
        CanEntityDesc_Get_Ecu_BmwE92_m3,
        CanEntityDesc_Get_Ecu_MercedesW210,
        CanEntityDesc_Get_Ecu_LamborghiniGallardo,
        CanEntityDesc_Get_Ecu_Mk5_8hp,
        CanEntityDesc_Ecu_Holley_HP,
        CanEntityDesc_Get_Ecu_BmwE92_dct,
        CanEntityDesc_Get_Ecu_Porsche_997_Turbo,
        CanEntityDesc_Get_Ecu_BmwE60_m5,
        CanEntityDesc_Get_Ecu_BmwF20_PT_CAN2,
        CanEntityDesc_Get_Ecu_Corvette,
        CanEntityDesc_Get_Ecu_Motec_M1_ProDrag,
        CanEntityDesc_Get_Ecu_SCS_Delta,
        CanEntityDesc_Get_Ecu_Siemens_Simos,
        CanEntityDesc_Get_Ecu_SiemensDME_MSV70,
        CanEntityDesc_Get_Ecu_BmwE89,
        CanEntityDesc_Get_Ecu_Bosch_MED711,
    }));
    // Names need to differ within one category only, as each category() call fills a map of its
    // own; a dashboard may share its name with an ECU.
    presetDictionary->registerPresetCategory(category(PRESET_DASHBOARD, "Dashboard", "presetDash", {
        CanEntityDesc_Get_Dash_ControlStrategy,
        CanEntityDesc_Get_Dash_BmwE9x,
        CanEntityDesc_Get_Dash_BmwF10,
        CanEntityDesc_Get_Dash_BmwF80,
        CanEntityDesc_Get_Dash_EcmGearDisplay,
        CanEntityDesc_Get_Dash_LamborghiniGallardo,
        CanEntityDesc_Get_Dash_Vag,
        CanEntityDesc_Get_Dash_BmwE46m3,
        CanEntityDesc_Get_Dash_BmwE46,
        CanEntityDesc_Get_Dash_Mk5,
        CanEntityDesc_Get_Dash_BmwF10_PT_CAN,
        CanEntityDesc_Get_Dash_BmwF80_PT_CAN,
        CanEntityDesc_Get_Dash_BmwF20DCT_PT_CAN,
    }));
}
