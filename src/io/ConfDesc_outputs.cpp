// Output IO types.
#include "io/ConfDesc.h"

using namespace IoDictionaryHack;

// Shares its pin table with ConfDesc_TachoOutConfiguration, so a pin number has the same label in
// both types.
IoDictionaryHack::IoTypeDesc ConfDesc_PwmConfiguration()
{
    // The Output:: constant selects the constructor overload that takes Output_Type. The pin
    // starts at 0, unlike the input types, whose pins start at 1. The current limit column is
    // present in both modes, not just in "Current" (1).
    return IoTypeDesc(Output::PwmOutput, "Power Outputs", "PWR_o", "PWR_Out", IO_TYPE_FREE,
                      {
                          ioField(FIELD_TYPE_COMBO, "PWR_out", true, 150, "pin", 0, stringMap(Combos::pwmOut())),
                          configField(FIELD_TYPE_BOOL, "Invert?", true, 110, "invert", false),
                          configField(FIELD_TYPE_COMBO, "Mode", true, 68, "mode", false,
                                      stringMap({{0, "PWM"}, {1, "Current"}})),
                          configField(FIELD_TYPE_INT, "Current limit", true, 55, "currentlimit", 0),
                      },
                      QKeySequence(Qt::ALT + Qt::Key_D));
}

// Mirrors the scaling rows of ConfDesc_AdcConfiguration, with the same headers and field names,
// but leaves out the saturation and LPF rows.
IoDictionaryHack::IoTypeDesc ConfDesc_DacConfiguration()
{
    // No ioField row is given, so the record describes no pin column.
    return IoTypeDesc(Output::DacOutput, "Analog Outputs", "AN_o", "An Out", IO_TYPE_PIN_BOUND,
                      {
                          configField(FIELD_TYPE_COMBO, "Range", true, 68, "range", 0, stringMap(Combos::range())),
                          configField(FIELD_TYPE_BOOL, "Interpolation", true, 80, "enableinterpolation", false),
                          configField(FIELD_TYPE_INT, "In A", true, 55, "inminvalue", 0),
                          configField(FIELD_TYPE_INT, "In B", true, 55, "inmaxvalue", 0),
                          configField(FIELD_TYPE_INT, "Out A", true, 55, "outminvalue", 0),
                          configField(FIELD_TYPE_INT, "Out B", true, 55, "outmaxvalue", 0),
                      },
                      QKeySequence(Qt::ALT + Qt::Key_B));
}

// The sending side of the CAN types, without the saturate and timeout rows of the input.
IoDictionaryHack::IoTypeDesc ConfDesc_CanbusOutputConfiguration()
{
    // The value range is inminvalue to inmaxvalue and the raw range sits under Out A and Out B,
    // the opposite of the CAN input. The byte order comes from endiannessOutput(), a separate
    // table from the input's, so a change to one does not reach the other. The bus keys are 1 and
    // 2 in both directions, but the labels here are bare numbers.
    return IoTypeDesc(Output::CanbusOutput, "CAN Bus Outputs", "CAN_o", "CAN_out", IO_TYPE_FREE,
                      {
                          ioField(FIELD_TYPE_COMBO, "CAN", true, 68, "pin", 1, stringMap({{1, "1"}, {2, "2"}})),
                          configField(FIELD_TYPE_COMBO, "Format", true, 110, "messageidtype", 1,
                                      stringMap({{0, "Extended"}, {1, "Standard"}})),
                          configField(FIELD_TYPE_HEX, "Frame ID", true, 110, "messageid", 0),
                          configField(FIELD_TYPE_COMBO, "Endian", true, 110, "type", 1,
                                      stringMap(Combos::endiannessOutput())),
                          configField(FIELD_TYPE_INT, "Offset", true, 55, "offset", 0),
                          configField(FIELD_TYPE_INT, "Length", true, 55, "length", 0),
                          configField(FIELD_TYPE_INT, "Default value", true, 55, "defaultvalue", 0),
                          configField(FIELD_TYPE_INT, "In A", true, 55, "inminvalue", 0),
                          configField(FIELD_TYPE_INT, "In B", true, 55, "inmaxvalue", 0),
                          configField(FIELD_TYPE_INT, "Out A", true, 55, "rawminvalue", 0),
                          configField(FIELD_TYPE_INT, "Out B", true, 55, "rawmaxvalue", 0),
                      },
                      QKeySequence(Qt::ALT + Qt::Key_A));
}

// Pairs one referenced output with a value map; its field is outputid, where the map input uses
// inputid.
IoDictionaryHack::IoTypeDesc ConfDesc_MapOutputConfigData()
{
    // The map fields have the same names as in ConfDesc_MapInputConfigData, and again the key
    // field comes first. The default value row has no counterpart in the map input.
    return IoTypeDesc(Output::MapOutput, "Map Outputs", "Map_o", "Map Out", IO_TYPE_FREE,
                      {
                          configReference(FIELD_TYPE_IO, "Mapped Output", 68, "outputid", 0),
                          configField(FIELD_TYPE_INT, "Default value", true, 55, "defaultvalue", 0),
                          configValueMap("Mapped values", 150, "inputvalues", "outputvalues"),
                      },
                      QKeySequence(Qt::ALT + Qt::Key_C));
}

// Refers to a list of outputs in one field, so the number of targets is not fixed by the record.
IoDictionaryHack::IoTypeDesc ConfDesc_SplitterOutputConfigData()
{
    // As with the RBC inputs, the default must be a valid QVariant with an empty list, not the
    // number 0.
    return IoTypeDesc(Output::SplitterOutput, "Splitter Outputs", "SPL_o", "Splitter", IO_TYPE_FREE,
                      {
                          configReference(FIELD_TYPE_IO_LIST, "Outputs", 350, "outputids", QVariant(QList<QVariant>())),
                      },
                      QKeySequence(Qt::ALT + Qt::Key_E));
}

// The id column is marked not editable, as in ConfDesc_CanObjectInputData.
IoDictionaryHack::IoTypeDesc ConfDesc_CanObjectOutputData()
{
    // Unlike the preset input, this type is IO_TYPE_PIN_BOUND. It too has no shortcut.
    return IoTypeDesc(Output::CanobjectOutput, "CAN Preset Outputs", "CAN_P_o", "Can Preset Out", IO_TYPE_PIN_BOUND,
                      {
                          configField(FIELD_TYPE_INT, "CanObject ID", false, 55, "canobjectid", 0),
                      });
}

// The idle state starts at 1, the key of "High"; 0 is "Low" and 2 is "Keep".
IoDictionaryHack::IoTypeDesc ConfDesc_TachoOutConfiguration()
{
    // No shortcut is passed, so the record holds an empty QKeySequence.
    return IoTypeDesc(Output::TachoOutput, "Frequency Outputs", "T_o", "Tacho", IO_TYPE_FREE,
                      {
                          ioField(FIELD_TYPE_COMBO, "Pin", true, 68, "pin", 0, stringMap(Combos::pwmOut())),
                          configField(FIELD_TYPE_INT, "Tooth count", true, 55, "toothcount", 0),
                          configField(FIELD_TYPE_COMBO, "Idle state", true, 68, "idlestate", 1,
                                      stringMap({{0, "Low"}, {1, "High"}, {2, "Keep"}})),
                      });
}
