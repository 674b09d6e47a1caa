#pragma once

// Registers, once per process, every Qt metatype that the IO model, the
// driver parameters and the map descriptions put into QVariants: "limits_i",
// "limits_d", "MetaType_StringMap" and "MetaType_IntMap". Registering lazily
// from whichever reader came first made QMetaType::type(name) depend on call
// order; calling this at start-up (and from IoDictionary) removes that.
// Safe to call any number of times.
void registerSuiteMetaTypes();
