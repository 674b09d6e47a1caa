#pragma once

#include "gui/StatusDictionaries.h"

// The status bar's three code tables, picked by dictionaries_e.
class StatusBarDictionariesManager
{
public:
    StatusBarDictionariesManager() = default;

    singleStatus getStatusByDict(int code, dictionaries_e dictionary) const;

private:
    TakeUpStatusesDictionary takeUp;
    AdaptationStatusesDictionary adaptation;
    CLShiftModeDictionary clShiftMode;
};
