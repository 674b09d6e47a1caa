#pragma once

// Small vocabulary shared by the IO model, its catalogue and its users.

// IO type id: an input type's Input_Type number (0..99), or 100 plus an
// output type's Output_Type number.
typedef int ioTypeId_t;
// Internal id of a configured IO inside one container, counted from 1 and
// never stored in a configuration.
typedef int io_id;

enum IO_direction_e {
    IO_DIRECTION_INPUT = 0,
    IO_DIRECTION_OUTPUT = 1
};

enum IO_type_e {
    IO_TYPE_PIN_BOUND = 0, // one IO per physical pin of the gearbox
    IO_TYPE_FREE = 1       // added and removed by the user
};

// Which message a field description names.
enum ConfigurationMessage_e {
    CONFIGURATION_MESSAGE_TYPE_CONFIG = 0, // the type's configuration message (record's `config` bytes)
    CONFIGURATION_MESSAGE_IO = 1           // the Input or Output record itself
};

// How an Io holds a value.
enum paramType_e {
    PARAM_TYPE_VALUE = 0,     // the field's value itself
    PARAM_TYPE_IO_REF = 1,    // io_id(s) in memory, stored ids on the wire
    PARAM_TYPE_VALUE_MAP = 2  // QMap<int,int> ("MetaType_IntMap") over two paired repeated fields
};

// Editor kind of an IO table column.
enum field_type_e {
    FIELD_TYPE_INT = 1,
    FIELD_TYPE_HEX = 2,
    FIELD_TYPE_COMBO = 3,
    FIELD_TYPE_IO = 4,
    FIELD_TYPE_IO_LIST = 5,
    FIELD_TYPE_BOOL = 6,
    FIELD_TYPE_TEXT = 7,
    FIELD_TYPE_INT_MAP = 8,
    FIELD_TYPE_NONE = 9
};
