#include "gui/StatusBarDictionariesManager.h"

singleStatus StatusBarDictionariesManager::getStatusByDict(int code, dictionaries_e dictionary) const
{
    switch (dictionary) {
    case takeUpStatuses:
        return takeUp.getStatusbyCode(code);
    case adaptationStatuses:
        return adaptation.getStatusbyCode(code);
    case clShiftModeStatuses:
        return clShiftMode.getStatusbyCode(code);
    }
    // Only the three tables exist; an out-of-range value reads like an unknown take-up code.
    return takeUp.getStatusbyCode(code);
}
