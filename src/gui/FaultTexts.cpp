/*
 * Translates numeric codes into English text through three independent lookup tables. Each call
 * builds its map anew and returns it by value, so a caller with many lookups does better to keep
 * the result. The values point to string literals, which live as long as the program, so they stay
 * valid after the map is gone and must not be freed. The three number ranges overlap, so a code
 * has meaning only together with its table: 513 is an injector size parameter in one and a shorted
 * power output in another.
 */
#include "gui/FaultTexts.h"

namespace FaultTexts {

// Maps a fault mode to its label. The numbers are not contiguous, as 5 has no entry, so a loop
// from 1 to the map's size would miss the last one. Looking up a missing key with value() gives a
// null pointer, which the caller has to test or replace with a default before making text of it.
QMap<int, const char *> modes()
{
    return {
        {1, "Intermittent"},
        {2, "Continuous"},
        {3, "Critical fault"},
        {4, "Run fault"},
        {6, "Historical fault"},
        {7, "Can Entity fault"},
    };
}

// Maps a parameter number to its identifier string, not to a label for display. There are gaps,
// for example 517 and 518 between 516 and 519, so the numbers cannot be used as array positions.
// The identifiers are exact text: a changed letter would break any comparison against them.
QMap<int, const char *> parameterNames()
{
    // QMap sorts by key, so iteration runs from 490 to 530 whatever the order of these lines.
    // Should a number be listed twice, one text would replace the other without a compile error.
    return {
        {490, "paramInputShaftFiltering"},
        {491, "paramShaftAFiltering"},
        {492, "paramShaftBFiltering"},
        {501, "paramLinePressureAxisXtype"},
        {502, "paramLinePressureAxisXInput"},
        {503, "paramLinePressureAxisYtype"},
        {504, "paramLinePressureAxisYInput"},
        {505, "paramTakeUpAxisXtype"},
        {506, "paramTakeUpAxisXInput"},
        {507, "paramTakeUpAxisYtype"},
        {508, "paramTakeUpAxisYInput"},
        {509, "paramAutoShiftZtype"},
        {510, "paramCylinderCount"},
        {511, "paramFuelEnergy"},
        {512, "paramFuelDensity"},
        {513, "paramInjectorSize"},
        {514, "paramEngineDisplacement"},
        {515, "paramAutoShiftZInput"},
        {516, "paramStoichiometricAFR"},
        {519, "paramShiftBlendingInputType"},
        {520, "paramShiftBlendingInputInput"},
        {521, "paramThrottleBodyDiameter"},
        {522, "paramCompressionRatio"},
        {523, "paramMaximumMAPvalue"},
        {530, "paramShiftMethod"},
    };
}

// Maps a fault code to its description. Code 0 has an entry of its own, so finding a text does not
// by itself mean that there is a fault. Texts are not unique either: 785 and 786 both read "GCU
// power supply too low", so a description cannot be turned back into its code.
QMap<int, const char *> descriptions()
{
    // The groups below are for the reader; the map itself holds one flat, sorted range with wide
    // gaps. Related blocks can run in parallel: the analog input codes 257 to 261 and the
    // frequency input codes 273 to 277 list the same five conditions, 16 apart, so a short to GND
    // is 259 for one and 275 for the other. A new code needs a number not yet used in any group,
    // since keys are unique across the whole map.
    return {
        // Configuration of inputs and outputs.
        {0, "No CAN-bus error"},
        {1, "Input not set"},
        {2, "Incorrect input set"},
        {3, "Input id duplication"},
        {5, "Multiple objects on single FREQ_in pin"},
        {6, "Invalid Frequency input pin"},
        {17, "Output not set"},
        {18, "Output id out of range"},
        {19, "Output id duplication"},
        {20, "Multiple outputs on single pin"},
        {21, "Data logger id duplication"},
        {31, "Unknown Output Type"},
        // Maps.
        {49, "Table not set"},
        {50, "Table id out of range"},
        {51, "Table id duplication"},
        {52, "Table tuner id duplication"},
        {53, "Table tuner id label index out of range"},
        {54, "Table tuner id index out of range"},
        {55, "Map X-axis non monotonic"},
        {56, "Map Y-axis non monotonic"},
        // CAN configuration.
        {81, "Canbus input assgned to Bus that is not configured"},
        {82, "Canbus output assgned to Bus that is not configured"},
        {83, "Canbus preset assigned to Bus that is not configured"},
        {84, "Multiple Canbus Instances For Single Bus"},
        {85, "Standard Canbus Input Frame (UnconfiguredCanbus)"},
        {86, "Exttended Canbus Input Frame (UnconfiguredCanbus)"},
        {87, "Standard Canbus Output Frame (UnconfiguredCanbus)"},
        {88, "Extended Canbus Output Frame (Unconfigured Interface)"},
        {89, "Failed to add canbus standard Input frame"},
        {90, "Failed to add canbus extended Input frame"},
        {91, "Failed to create Canbus Input"},
        {92, "Wrong Canbus Handler (Frane Count)"},
        {93, "Failed to configure Canbus Input Frame"},
        // Controllers and computed inputs.
        {113, "Failed to decode controller configuration"},
        {114, "Failed to create controller"},
        {160, "RBC input has no inputs assigned"},
        {161, "RBC invalid input assigned"},
        {176, "Timed Input invalid trigger"},
        {192, "Compare Input invalid input"},
        {208, "Divide Input invalid input"},
        {224, "Map Input invalid input"},
        {225, "Map Input invalid map size"},
        // Input electrics.
        {257, "Analog input voltage lower than expected"},
        {258, "Analog input voltage higher than expected"},
        {259, "Analog input short to GND"},
        {260, "Analog input short to +5v"},
        {261, "Analog input short to +12v"},
        {273, "Frequency input voltage lower than expected"},
        {274, "Frequency input voltage higher than expected"},
        {275, "Frequency input short to GND"},
        {276, "Frequency input short to +5v"},
        {277, "Frequency input short to +12v"},
        // Output electrics.
        {513, "Power output short to GND"},
        {514, "Power output short to +12v"},
        {515, "Power output resistance out of range"},
        {516, "Power output not connected"},
        {517, "Power output has possible backfeed"},
        {518, "Power output OVERCURRENT PROTECTION"},
        // Supply.
        {769, "GCU +5v out overload"},
        {770, "GCU +5v out short to GND"},
        {785, "GCU power supply too low"},
        {786, "GCU power supply too low"},
        // Unit state.
        {1009, "Calibration error"},
        {1010, "No GCU config"},
        {1011, "Adaptation not present"},
        {1012, "Adaptation backup not present"},
        {1013, "Adaptation checksum not present"},
        // Gearbox.
        {4097, "Unexpected shifter fork movement"},
        {4098, "No shifter fork movement"},
        {4099, "Unable to reach low position in time"},
        {4100, "Unable to reach low synchro position in time"},
        {4101, "Unable to reach mid position in time"},
        {4102, "Unable to reach high synchro position in time"},
        {4103, "Unable to reach high position in time"},
        {4112, "Unable to synchronize shaft for Gear"},
        {4113, "Unable to stop shaft"},
        {4114, "Unable to reach engage position"},
        {4115, "Wrong shift rod direction"},
        {4129, "Clutch slip signal adaptation failed"},
        {4320, "Wrong shift rod neutral direction (Up)"},
        {4321, "Wrong shift rod neutral direction (Down)"},
        {4326, "Outdated STATIC adaptation"},
        {4336, "Unable to start fork position adaptation"},
        {4353, "Gear ratio set as zero"},
        {4354, "Gear ratio not monotonic"},
        // CAN devices and buses.
        {8193, "Missing Can entity frame"},
        {8194, "Wrong Can entity frame"},
        {8195, "Can preset frame frequency too low"},
        {8196, "Can preset frame frequency too high"},
        {8197, "CAN preset failed or not present"},
        {8449, "CAN bus OffState"},
        {8450, "CAN bus ProtocolException"},
        {8451, "CAN bus ProtocolWarning"},
        {8452, "CAN bus ErrorPassive"},
        {8453, "CAN bus StuffError"},
        {8454, "CAN bus FormError"},
        {8455, "CAN bus AckError"},
        {8456, "CAN bus Bit1Error"},
        {8457, "CAN bus Bit0Error"},
        {8458, "CAN bus CrcError"},
    };
}

} // namespace FaultTexts
