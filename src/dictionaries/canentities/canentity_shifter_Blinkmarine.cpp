// Shifter device "Blink marine".
#include "dictionaries/canentities/CanEntityFactories.h"
#include "dictionaries/canentities/CanEntityMetaTypes.h"
#include "dictionaries/canentities/CanEntityTable.h"

// Describes a button keypad used as a gear selector: five buttons choose the position, and mode
// and gear are sent back to it. It has no up or down shift inputs.
CanEntityDesc *CanEntityDesc_Get_Blinkmarine()
{
    // After the base id and key count, the settings come in pairs for each position: the button
    // id, then a hold flag. A new position therefore needs an input plus both settings. The first
    // setting is labelled "Base id:" but its code is "nodeid", so search by code.
    return CanEntityTable::make(
        "Blink marine", "blink", 41, CanEntityMetaTypes::id<CanEntityBlinkmarineKeypadSimpleData>(),
        {
            { 133, "outmode", CanObjectDesc::TO_DEVICE },
            { 132, "outgear", CanObjectDesc::TO_DEVICE },
            { 21, "inpark", CanObjectDesc::FROM_DEVICE },
            { 19, "inreverse", CanObjectDesc::FROM_DEVICE },
            { 20, "inneutral", CanObjectDesc::FROM_DEVICE },
            { 18, "indrive", CanObjectDesc::FROM_DEVICE },
            { 22, "inmanual", CanObjectDesc::FROM_DEVICE }
        },
        {
            { "Base id:", "nodeid", PARAM_HEX },
            { "Key count:", "buttoncount", PARAM_INT },
            { "Park button id:", "buttonidpark", PARAM_INT },
            { "Park hold:", "buttonlongpark", PARAM_BOOL },
            { "Reverse button id:", "buttonidreverse", PARAM_INT },
            { "Reverse hold:", "buttonlongreverse", PARAM_BOOL },
            { "Neutral button id:", "buttonidneutral", PARAM_INT },
            { "Neutral hold:", "buttonlongneutral", PARAM_BOOL },
            { "Drive button id:", "buttoniddrive", PARAM_INT },
            { "Drive hold:", "buttonlongdrive", PARAM_BOOL },
            { "Manual button id:", "buttonidmanual", PARAM_INT },
            { "Manual hold:", "buttonlongmanual", PARAM_BOOL }
        });
}
