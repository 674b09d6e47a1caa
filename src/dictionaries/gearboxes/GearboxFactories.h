#pragma once

// Catalogue factories: each returns a new descriptor of one supported gearbox
// (the caller owns it). buildGearboxCatalogue() calls them all.

class GearboxDescriptor;

GearboxDescriptor *DriverDesc_6Dct470();
GearboxDescriptor *DriverDesc_Dct_gs7();
GearboxDescriptor *DriverDesc_Dct_gs7_dummy();
GearboxDescriptor *DriverDesc_Tr9080();
GearboxDescriptor *DriverDesc_Dl501();
GearboxDescriptor *DriverDesc_Dl800();
GearboxDescriptor *DriverDesc_Dq250();
GearboxDescriptor *DriverDesc_Dq500();
GearboxDescriptor *DriverDescPdk();
GearboxDescriptor *DriverDesc_aisina960e();
GearboxDescriptor *DriverDesc_aisinaa80e();
GearboxDescriptor *DriverDesc_nsx();
GearboxDescriptor *DriverDesc_722_6();
GearboxDescriptor *DriverDesc_725_011();
GearboxDescriptor *DriverDesc_4hp22();
GearboxDescriptor *DriverDesc_6hp();
GearboxDescriptor *DriverDesc_6hp_gur();
GearboxDescriptor *DriverDesc_Zf8hp();
GearboxDescriptor *DriverDesc_Vantix();
