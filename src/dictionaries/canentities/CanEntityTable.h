#pragma once

// What the device factories are written in: a device as rows of data.

#include "dictionaries/canentities/CanEntityDesc.h"

#include <initializer_list>

namespace CanEntityTable {

struct Object {
    int function;
    const char *name;
    int direction;
};

struct Param {
    const char *label;
    const char *name;
    CanEntityParamDataType_e dataType;
};

// A new description with its objects and parameters in row order. `options`
// goes to every PARAM_ENUM parameter (no device has more than one).
CanEntityDesc *make(const char *name, const char *guiParamCode, int entityType, int configMetaTypeId,
                    std::initializer_list<Object> objects, std::initializer_list<Param> params,
                    const QMap<int, QString> &options = {});

} // namespace CanEntityTable
