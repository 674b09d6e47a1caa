// Dashboard device "Vag".
#include "dictionaries/canentities/CanEntityFactories.h"
#include "dictionaries/canentities/CanEntityMetaTypes.h"
#include "dictionaries/canentities/CanEntityTable.h"
#include "dictionaries/EnumValueDictionary.h"

CanEntityDesc *CanEntityDesc_Get_Dash_Vag()
{
    // The mode labels are those the enum dictionary holds for the message's enum.
    const QMap<int, QString> modes =
        EnumValueDictionary::getEnumLabels(CanEntityMetaTypes::id<CanEntityVagDashData_Mode>());
    return CanEntityTable::make(
        "Vag", "vag", 47, CanEntityMetaTypes::id<CanEntityVagDashData>(),
        {
            { 132, "outcurrentgear", CanObjectDesc::TO_DEVICE },
            { 133, "outmode", CanObjectDesc::TO_DEVICE }
        },
        {
            { "Mode", "dashmode", PARAM_ENUM }
        },
        modes);
}
