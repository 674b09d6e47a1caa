#pragma once

// Row format of the compiled-in driver IO function lists, shared by the
// family list builders.

#include "dictionaries/DriverIoDesc.h"

namespace DriverIoTable {

struct Row {
    const char *label;
    const char *name;
    int function;
    DriverIoDesc::driver_io_direction_e direction;
    DriverIoCategories_e category;
    IoUnit_e unit;
};

constexpr DriverIoDesc::driver_io_direction_e IN = DriverIoDesc::DRIVER_IO_INPUT;
constexpr DriverIoDesc::driver_io_direction_e OUT = DriverIoDesc::DRIVER_IO_OUTPUT;

// A new description of the row, carrying the selectable IO types of its direction.
DriverIoDesc *make(const Row &row);

template <size_t N>
void append(QList<DriverIoDesc *> &list, const Row (&rows)[N])
{
    for (const Row &row : rows)
        list.append(make(row));
}

} // namespace DriverIoTable
