// Input IO types: analog, digital, speed, system, CAN and computed inputs.
#include "io/ConfDesc.h"

using namespace IoDictionaryHack;

// --- analog inputs ---------------------------------------------------------------

IoDictionaryHack::IoTypeDesc ConfDesc_AdcConfiguration()
{
    // The Input:: constant selects the constructor overload that takes Input_Type. Only the pin
    // row goes through ioField, while the settings go through configField, and a new row has to
    // keep that split. The columns headed In A and In B edit inminvalue and inmaxvalue, and Out A
    // and Out B edit outminvalue and outmaxvalue, so a header alone does not tell which bound a
    // column sets. The rows keep the order of this list in the record's properties vector.
    return IoTypeDesc(Input::AdcInput, "Analog Inputs", "AN_i", "An In", IO_TYPE_FREE,
                      {
                          ioField(FIELD_TYPE_COMBO, "AN_in", true, 90, "pin", 1, stringMap(Combos::pin())),
                          configField(FIELD_TYPE_COMBO, "Range", true, 68, "range", 0, stringMap(Combos::range())),
                          configField(FIELD_TYPE_BOOL, "Saturation", true, 80, "saturation", false),
                          configField(FIELD_TYPE_BOOL, "LPF", true, 110, "lowpassfilter", false),
                          configField(FIELD_TYPE_BOOL, "Interpolation", true, 80, "enableinterpolation", false),
                          configField(FIELD_TYPE_INT, "In A", true, 55, "inminvalue", 0),
                          configField(FIELD_TYPE_INT, "In B", true, 55, "inmaxvalue", 0),
                          configField(FIELD_TYPE_INT, "Out A", true, 55, "outminvalue", 0),
                          configField(FIELD_TYPE_INT, "Out B", true, 55, "outmaxvalue", 0),
                      },
                      QKeySequence(Qt::ALT + Qt::Key_0));
}

// Shares the pin and range tables with ConfDesc_AdcConfiguration, so a change in Combos::pin() or
// Combos::range() reaches both types. The starting range differs, though: it is 1 here and 0
// there, which matters when rows are copied from one to the other.
IoDictionaryHack::IoTypeDesc ConfDesc_AdcSwitchConfiguration()
{
    // The precision header is put together at run time: QChar(0x2030) is the per mille sign, so
    // the column reads "Precision [‰]" while the source stays plain ASCII. The two time columns
    // take their unit from the header only; their fields are named delay and interspace.
    return IoTypeDesc(Input::AnalogSwitchInput, "Analog Switch Inputs", "AN_SW_i", "AnSwitch", IO_TYPE_FREE,
                      {
                          ioField(FIELD_TYPE_COMBO, "AN_in", true, 68, "pin", 1, stringMap(Combos::pin())),
                          configField(FIELD_TYPE_COMBO, "Range", true, 68, "range", 1, stringMap(Combos::range())),
                          configField(FIELD_TYPE_INT, "Pull-up", true, 55, "pullup", 0),
                          configField(FIELD_TYPE_INT, "Pull-down", true, 55, "pulldown", 0),
                          configField(FIELD_TYPE_INT, QStringLiteral("Precision [%1]").arg(QChar(0x2030)), true, 55,
                                      "precision", 0),
                          configField(FIELD_TYPE_BOOL, "Filter", true, 80, "enablefilter", false),
                          configField(FIELD_TYPE_INT, "Verification time [ms]", true, 55, "delay", 0),
                          configField(FIELD_TYPE_INT, "Cooldown [ms]", true, 55, "interspace", 0),
                      },
                      QKeySequence(Qt::ALT + Qt::Key_1));
}

// --- digital, speed and system inputs --------------------------------------------------

IoDictionaryHack::IoTypeDesc ConfDesc_DigitalInConfiguration()
{
    // The pin keys run from 1 to 4, so the default 1 is the key of "DIG_in 1" and 0 has no entry.
    // The mode keys start at 0 instead. The mode also decides the unit of the reading, as the
    // labels show: ppm for key 2 and uS for key 3. The event length row is marked not editable and
    // carries the fixed default 1, unlike the verification and cooldown times around it.
    return IoTypeDesc(Input::DigitalInput, "Digital Inputs", "DIG_i", "DIG_in", IO_TYPE_FREE,
                      {
                          ioField(FIELD_TYPE_COMBO, "DIG_in", true, 90, "pin", 1,
                                  stringMap({{1, "DIG_in 1"}, {2, "DIG_in 2"}, {3, "DIG_in 3"}, {4, "DIG_in 4"}})),
                          configField(FIELD_TYPE_COMBO, "Mode", true, 90, "mode", 0,
                                      stringMap({{0, "DIG_in"}, {1, "Duty"}, {2, "Frequency [ppm]"}, {3, "Time [uS]"}})),
                          configField(FIELD_TYPE_BOOL, "Invert", true, 80, "invert", false),
                          configField(FIELD_TYPE_BOOL, "Enable filter", true, 80, "enablefilter", false),
                          configField(FIELD_TYPE_INT, "Verification time [ms]", true, 55, "delay", 0),
                          configField(FIELD_TYPE_INT, "Event length [ms]", false, 55, "hold", 1),
                          configField(FIELD_TYPE_INT, "Cooldown [ms]", true, 55, "interspace", 0),
                      },
                      QKeySequence(Qt::ALT + Qt::Key_4));
}

// Its mode field has the same name as the one in ConfDesc_DigitalInConfiguration but other keys: 2
// means "Time" here and "Frequency [ppm]" there, while 1 is "Duty" in both. The two tables
// therefore cannot be merged or swapped.
IoDictionaryHack::IoTypeDesc ConfDesc_PhonicWheelConfiguration()
{
    // There is no ioField row, so this record describes no pin column; every row is a setting of
    // the configuration.
    return IoTypeDesc(Input::PhonicWheelInput, "Frequency Inputs", "Freq_i", "Freq_in", IO_TYPE_PIN_BOUND,
                      {
                          configField(FIELD_TYPE_INT, "Tooth count", true, 55, "toothcount", 0),
                          configField(FIELD_TYPE_INT, "Missing tooth count", true, 55, "missingtoothcount", 0),
                          configField(FIELD_TYPE_INT, "Ref volt [mV]", true, 55, "referencevoltage", 0),
                          configField(FIELD_TYPE_COMBO, "Mode", true, 200, "mode", 0,
                                      stringMap({{0, "Frequency"}, {1, "Duty"}, {2, "Time"}})),
                      },
                      QKeySequence(Qt::ALT + Qt::Key_9));
}

// The reverse of the phonic wheel record: the pin is the only row and there are no configuration
// settings at all.
IoDictionaryHack::IoTypeDesc ConfDesc_SystemInConfiguration()
{
    // The pin keys stand for internal signals, for example 3 for "IGN status", so renumbering them
    // would make an existing pin number show as another signal. With no shortcut argument, the
    // constructor's default leaves an empty QKeySequence.
    return IoTypeDesc(Input::SystemInput, "System Inputs", "SYS_i", "SYS_in", IO_TYPE_PIN_BOUND,
                      {
                          ioField(FIELD_TYPE_COMBO, "SYS_in pin", true, 68, "pin", 1,
                                  stringMap({{1, "Battery V"}, {2, "GCU 5V Out"}, {3, "IGN status"}, {4, "OC alert"},
                                             {5, "OC sense"}})),
                      });
}

// --- CAN inputs -------------------------------------------------------------------------

IoDictionaryHack::IoTypeDesc ConfDesc_CanbusInputConfiguration()
{
    // The field called type holds the byte order, as its header and table show, and has nothing to
    // do with the IO type. In A and In B edit rawminvalue and rawmaxvalue here, whereas in
    // ConfDesc_CanbusOutputConfiguration the raw fields belong to Out A and Out B, so these rows
    // cannot be copied across unchanged. QMap orders by key, which puts "Extended" (0) ahead of
    // "Standard" (1) even though 1 is the default.
    return IoTypeDesc(Input::CanbusInput, "CAN Bus Inputs", "CAN_i", "CAN_in", IO_TYPE_FREE,
                      {
                          ioField(FIELD_TYPE_COMBO, "CAN", true, 68, "pin", 1, stringMap({{1, "CAN 1"}, {2, "CAN 2"}})),
                          configField(FIELD_TYPE_COMBO, "Format", true, 110, "messageidtype", 1,
                                      stringMap({{0, "Extended"}, {1, "Standard"}})),
                          configField(FIELD_TYPE_HEX, "Frame ID", true, 110, "messageid", 11259375),
                          configField(FIELD_TYPE_COMBO, "Endian", true, 68, "type", 1,
                                      stringMap(Combos::endiannessInput())),
                          configField(FIELD_TYPE_INT, "Offset", true, 55, "offset", 0),
                          configField(FIELD_TYPE_INT, "Length", true, 55, "length", 0),
                          configField(FIELD_TYPE_BOOL, "Saturate", true, 110, "saturate", false),
                          configField(FIELD_TYPE_INT, "Default value", true, 55, "defaultvalue", 0),
                          configField(FIELD_TYPE_COMBO, "Timeout mode", true, 68, "timeoutmode", 0,
                                      stringMap({{0, "Use Prevoius"}, {1, "Use Default"}})),
                          configField(FIELD_TYPE_INT, "Timeout", true, 55, "timeout", 0),
                          configField(FIELD_TYPE_INT, "In A", true, 55, "rawminvalue", 0),
                          configField(FIELD_TYPE_INT, "In B", true, 55, "rawmaxvalue", 0),
                          configField(FIELD_TYPE_INT, "Out A", true, 55, "outminvalue", 0),
                          configField(FIELD_TYPE_INT, "Out B", true, 55, "outmaxvalue", 0),
                      },
                      QKeySequence(Qt::ALT + Qt::Key_2));
}

// The single row is marked not editable, so the id is displayed in its column but is not meant to
// be typed there.
IoDictionaryHack::IoTypeDesc ConfDesc_CanObjectInputData()
{
    // This type is IO_TYPE_FREE, while its output counterpart with the same row is
    // IO_TYPE_PIN_BOUND. It has no shortcut.
    return IoTypeDesc(Input::CanobjectInput, "CAN Preset Inputs", "CAN_P_i", "CAN Preset In", IO_TYPE_FREE,
                      {
                          configField(FIELD_TYPE_INT, "CanObject ID", false, 55, "canobjectid", 0),
                      });
}

// --- computed inputs ------------------------------------------------------------------------

IoDictionaryHack::IoTypeDesc ConfDesc_DivideInputConfigData()
{
    // Despite the type's name, the operation field chooses among seven operators, from 0 for "/"
    // to 6 for "XOR". A new operator needs a key of its own at the end: inserting one at 3 would
    // turn an existing "-" into something else. The rows are the same for every operator, so the
    // infinity value column is present for "+" or "AND" as well. The divider reference comes
    // before the divident one, which is the reverse of how a division is usually written.
    return IoTypeDesc(Input::DivideInput, "Divide Inputs", "DIV_i", "Divide", IO_TYPE_FREE,
                      {
                          configReference(FIELD_TYPE_IO, "Divider input", 68, "dividerinputid", 0),
                          configReference(FIELD_TYPE_IO, "Divident input", 68, "dividentinputid", 0),
                          configField(FIELD_TYPE_INT, "Multiplier", true, 55, "multiplier", 0),
                          configField(FIELD_TYPE_INT, "Infinity value", true, 55, "infinityvalue", 0),
                          configField(FIELD_TYPE_COMBO, "Mode", true, 68, "operation", 0,
                                      stringMap({{0, "/"}, {1, "*"}, {2, "+"}, {3, "-"}, {4, "AND"}, {5, "OR"},
                                                 {6, "XOR"}})),
                      },
                      QKeySequence(Qt::ALT + Qt::Key_5));
}

// Compares one referenced input with a value entered in the table; the reference is a
// configReference row, which takes no editable argument.
IoDictionaryHack::IoTypeDesc ConfDesc_CompareConfiguration()
{
    // The record is fixed and does not depend on the chosen mode, so the deviation column exists
    // for "=" (0) just as for "Window" (3). The last four rows use the same fields and defaults as
    // the filter rows of ConfDesc_DigitalInConfiguration, including the event length of 1 that is
    // marked not editable.
    return IoTypeDesc(Input::CompareInput, "Compare Inputs", "CMP_i", "Compare", IO_TYPE_FREE,
                      {
                          configReference(FIELD_TYPE_IO, "Compare input", 250, "input", 0),
                          configField(FIELD_TYPE_COMBO, "Mode", true, 68, "comparemode", 0,
                                      stringMap({{0, "="}, {1, "<"}, {2, ">"}, {3, "Window"}})),
                          configField(FIELD_TYPE_INT, "Compare value", true, 80, "value", 0),
                          configField(FIELD_TYPE_INT, "Deviation", true, 55, "deviation", 0),
                          configField(FIELD_TYPE_BOOL, "Filtering", true, 80, "enablefilter", false),
                          configField(FIELD_TYPE_INT, "Verification time [ms]", true, 55, "delay", 0),
                          configField(FIELD_TYPE_INT, "Event length [ms]", false, 55, "hold", 1),
                          configField(FIELD_TYPE_INT, "Cooldown [ms]", true, 55, "interspace", 0),
                      },
                      QKeySequence(Qt::ALT + Qt::Key_3));
}

// Built from references alone: the record has no pin and no numeric settings, so everything it
// works on comes from six other IOs.
IoDictionaryHack::IoTypeDesc ConfDesc_AhrsInputConfigData()
{
    // Each axis has its own field, accelerations first and then gyros, both in the order x, y, z.
    // The field name and not the row position ties a reference to its axis.
    return IoTypeDesc(Input::AhrsInput, "IMU Inputs", "IMU_i", "IMU", IO_TYPE_FREE,
                      {
                          configReference(FIELD_TYPE_IO, "Acc X", 100, "accx", 0),
                          configReference(FIELD_TYPE_IO, "Acc Y", 100, "accy", 0),
                          configReference(FIELD_TYPE_IO, "Acc Z", 100, "accz", 0),
                          configReference(FIELD_TYPE_IO, "Gyro X", 100, "gyrox", 0),
                          configReference(FIELD_TYPE_IO, "Gyro Y", 100, "gyroy", 0),
                          configReference(FIELD_TYPE_IO, "Gyros", 100, "gyroz", 0),
                      },
                      QKeySequence(Qt::ALT + Qt::Key_6));
}

// Refers to any number of inputs through one list field, where the other computed types use one
// field for each reference.
IoDictionaryHack::IoTypeDesc ConfDesc_RbcInputConfigData()
{
    // The default is a valid QVariant that holds an empty list. A plain 0, as in the FIELD_TYPE_IO
    // rows, would give the field a number where a list belongs, and a default-constructed QVariant
    // would be invalid.
    return IoTypeDesc(Input::RbcInput, "RBC Inputs", "RBC_i", "RBC", IO_TYPE_FREE,
                      {
                          configReference(FIELD_TYPE_IO_LIST, "Inputs", 350, "inputids", QVariant(QList<QVariant>())),
                      },
                      QKeySequence(Qt::ALT + Qt::Key_8));
}

// Combines one referenced input with a table of value pairs that is edited in a single column.
IoDictionaryHack::IoTypeDesc ConfDesc_MapInputConfigData()
{
    // configValueMap takes the key field first and the value field second, so inputvalues is
    // looked up and outputvalues is the result; swapping them would reverse the map. It takes no
    // default. The shortcut is a letter because the inputs already use all ten digits.
    return IoTypeDesc(Input::MapInput, "Map Inputs", "Map_i", "Map In", IO_TYPE_FREE,
                      {
                          configReference(FIELD_TYPE_IO, "Mapped Input", 250, "inputid", 0),
                          configValueMap("Mapped values", 150, "inputvalues", "outputvalues"),
                      },
                      QKeySequence(Qt::ALT + Qt::Key_F));
}

// One trigger reference serves two waveforms, with the RT rows first and the FT rows after them.
// Each half has an idle value, a cycling flag, a minimum cycle count and a value map, in that
// order.
IoDictionaryHack::IoTypeDesc ConfDesc_TimedInputConfigData()
{
    // The type constant is WaveformInput although the texts say "Timed". Field names are plain
    // strings that the compiler cannot check, and their spelling varies: the flags use "rise"
    // while the value map uses "raise". Keep them exactly as they are. In both maps the times are
    // the keys and the input values the values.
    return IoTypeDesc(Input::WaveformInput, "Timed Inputs", "Time_i", "Timed In", IO_TYPE_FREE,
                      {
                          configReference(FIELD_TYPE_IO, "Trigger Input", 250, "inputid", 0),
                          configField(FIELD_TYPE_INT, "OFF idle value", true, 55, "idlevalueatlowstate", 0),
                          configField(FIELD_TYPE_BOOL, "RT cycling", true, 80, "waveformrisetriggerrepeat", false),
                          configField(FIELD_TYPE_INT, "RT min cycles", true, 55, "waveformrisetriggerminimumrepeats", 0),
                          configValueMap("RT waveform", 150, "raisetriggertimevalues", "raisetriggerinputvalues"),
                          configField(FIELD_TYPE_INT, "ON idle value", true, 55, "idlevalueathighstate", 0),
                          configField(FIELD_TYPE_BOOL, "FT cycling", true, 80, "waveformfalltriggerrepeat", false),
                          configField(FIELD_TYPE_INT, "FT min cycles", true, 55, "waveformfalltriggerminimumrepeats", 0),
                          configValueMap("FT waveform", 150, "falltriggertimevalues", "falltriggerinputvalues"),
                      });
}

// Needs neither a pin nor a reference, since its reading comes from the configuration alone.
IoDictionaryHack::IoTypeDesc ConfDesc_ConstantValueInputConfiguration()
{
    // ConfDesc_CompareConfiguration also has a field named value; each belongs to its own type's
    // record, so the same name does not link them.
    return IoTypeDesc(Input::ConstantValueInput, "Constant Value Inputs", "CV_i", "Const", IO_TYPE_FREE,
                      {
                          configField(FIELD_TYPE_INT, "Value", true, 55, "value", 0),
                      },
                      QKeySequence(Qt::ALT + Qt::Key_7));
}
