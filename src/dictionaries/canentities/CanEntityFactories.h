/*
 * Declares the free functions that build the device descriptions, grouped by preset category. They
 * take no arguments and return raw pointers, so the forward declaration of CanEntityDesc is enough
 * here. Code that deletes a result needs CanEntityDesc.h: without the full type the destructor,
 * which frees the CAN objects and parameters, would not run.
 */
#pragma once

// One factory per CAN device of the catalogue. Each returns a new description
// (the caller owns it, with its CAN objects and parameters); the preset
// catalogue filler calls them all, category by category, in this order.

struct CanEntityDesc;

// Shifter
CanEntityDesc *CanEntityDesc_Get_Shifter_F();
CanEntityDesc *CanEntityDesc_Get_Shifter_Vag();
CanEntityDesc *CanEntityDesc_Get_Shifter_BmwE();
CanEntityDesc *CanEntityDesc_Get_Shifter_BmwFSeriesM();
CanEntityDesc *CanEntityDesc_Get_Shifter_Porsche();
// Spelled with a small "get", unlike its neighbours; a search for "_Get_" misses it.
CanEntityDesc *CanEntityDesc_get_Shifter_EM();
CanEntityDesc *CanEntityDesc_Get_Shifter_Mqb_Vag();
// Belongs to the shifter group by its place in this list, although its name lacks the word.
CanEntityDesc *CanEntityDesc_Get_Blinkmarine();
CanEntityDesc *CanEntityDesc_Get_Shifter_Mk5();
CanEntityDesc *CanEntityDesc_Get_Shifter_Porsche_997();
CanEntityDesc *CanEntityDesc_Get_Shifter_BMW_G();
CanEntityDesc *CanEntityDesc_Get_Shifter_Jeep_Cherokee();

// Paddles
CanEntityDesc *CanEntityDesc_Get_Paddles_Porsche();
// Devices of one category are keyed by display name in a QMap, so two factories here must not give
// the same name: the later insertion would replace the earlier pointer.
CanEntityDesc *CanEntityDesc_Get_Paddles_Vag();
CanEntityDesc *CanEntityDesc_Get_Paddles_Mk5();
CanEntityDesc *CanEntityDesc_Get_Paddles_F20();
CanEntityDesc *CanEntityDesc_Get_Paddles_Porsche_997();

// ECU
CanEntityDesc *CanEntityDesc_Get_Ecu_Haltechv2();
CanEntityDesc *CanEntityDesc_Get_Ecu_EcuMasterBlack();
CanEntityDesc *CanEntityDesc_Get_Ecu_BmwMxx();
CanEntityDesc *CanEntityDesc_Get_Ecu_BmwF10_8hp();
CanEntityDesc *CanEntityDesc_Get_Ecu_BmwF80_Dct();
// The group word comes last here, so a search for "Get_Ecu" passes over this one.
CanEntityDesc *CanEntityDesc_Get_Maxx_Ecu();
CanEntityDesc *CanEntityDesc_Get_Ecu_Porsche();
CanEntityDesc *CanEntityDesc_Get_Ecu_Porsche_GT3();
CanEntityDesc *CanEntityDesc_Get_Ecu_Vag_Med9();
CanEntityDesc *CanEntityDesc_Get_Ecu_Fueltech();
CanEntityDesc *CanEntityDesc_Get_Ecu_Fueltech500();
CanEntityDesc *CanEntityDesc_Get_Ecu_Nissan370z();
CanEntityDesc *CanEntityDesc_Get_Ecu_Nissan350z();
CanEntityDesc *CanEntityDesc_Get_Ecu_FordFalcon();
CanEntityDesc *CanEntityDesc_Get_Ecu_LsE38();
CanEntityDesc *CanEntityDesc_Get_Ecu_Vag_Mqb();
CanEntityDesc *CanEntityDesc_Get_Ecu_Ms43();
CanEntityDesc *CanEntityDesc_Get_Ecu_AemInfinity();
CanEntityDesc *CanEntityDesc_Get_Ecu_Emtron();
CanEntityDesc *CanEntityDesc_Get_Ecu_Motec();
// This name and the next two have no "Get", and neither has CanEntityDesc_Ecu_Holley_HP further
// down, which stands apart from them.
CanEntityDesc *CanEntityDesc_Ecu_Holley();
CanEntityDesc *CanEntityDesc_Ecu_Holley_Sniper();
CanEntityDesc *CanEntityDesc_Ecu_Holley_Dominator();
CanEntityDesc *CanEntityDesc_Get_Ecu_BmwE92_m3();
CanEntityDesc *CanEntityDesc_Get_Ecu_MercedesW210();
CanEntityDesc *CanEntityDesc_Get_Ecu_LamborghiniGallardo();
CanEntityDesc *CanEntityDesc_Get_Ecu_Mk5_8hp();
CanEntityDesc *CanEntityDesc_Ecu_Holley_HP();
CanEntityDesc *CanEntityDesc_Get_Ecu_BmwE92_dct();
CanEntityDesc *CanEntityDesc_Get_Ecu_Porsche_997_Turbo();
CanEntityDesc *CanEntityDesc_Get_Ecu_BmwE60_m5();
CanEntityDesc *CanEntityDesc_Get_Ecu_BmwF20_PT_CAN2();
CanEntityDesc *CanEntityDesc_Get_Ecu_Corvette();
CanEntityDesc *CanEntityDesc_Get_Ecu_Motec_M1_ProDrag();
CanEntityDesc *CanEntityDesc_Get_Ecu_SCS_Delta();
CanEntityDesc *CanEntityDesc_Get_Ecu_Siemens_Simos();
CanEntityDesc *CanEntityDesc_Get_Ecu_SiemensDME_MSV70();
CanEntityDesc *CanEntityDesc_Get_Ecu_BmwE89();
CanEntityDesc *CanEntityDesc_Get_Ecu_Bosch_MED711();

// Dashboard
CanEntityDesc *CanEntityDesc_Get_Dash_ControlStrategy();
CanEntityDesc *CanEntityDesc_Get_Dash_BmwE9x();
CanEntityDesc *CanEntityDesc_Get_Dash_BmwF10();
CanEntityDesc *CanEntityDesc_Get_Dash_BmwF80();
CanEntityDesc *CanEntityDesc_Get_Dash_EcmGearDisplay();
CanEntityDesc *CanEntityDesc_Get_Dash_LamborghiniGallardo();
CanEntityDesc *CanEntityDesc_Get_Dash_Vag();
CanEntityDesc *CanEntityDesc_Get_Dash_BmwE46m3();
CanEntityDesc *CanEntityDesc_Get_Dash_BmwE46();
CanEntityDesc *CanEntityDesc_Get_Dash_Mk5();
// The PT_CAN entries are separate devices beside the plain ones of similar name, so each needs its
// own display name and its own entityType, which must be unique over the whole catalogue.
CanEntityDesc *CanEntityDesc_Get_Dash_BmwF10_PT_CAN();
CanEntityDesc *CanEntityDesc_Get_Dash_BmwF80_PT_CAN();
CanEntityDesc *CanEntityDesc_Get_Dash_BmwF20DCT_PT_CAN();
