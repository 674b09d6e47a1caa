#pragma once

#include <QList>

// Process-wide record of the selected gearbox's driver type, with the gear
// lists of the gear codes "27", "16" and "17" for it. The application core
// stores the driver type on every gearbox selection.
class GearsToHide_Dictionary
{
public:
    static GearsToHide_Dictionary* getInstance();

    QList<int> getGears27() const;
    QList<int> getGears16() const;
    QList<int> getGears17() const;

    // 0 until a gearbox is selected.
    int selectedDriverType = 0;
    QList<int> gears27;
    QList<int> gears16;
    QList<int> gears17;
    QList<int> gears27Listed;
    QList<int> gears16Listed;
    QList<int> gears17Listed;
    QList<int> listedDriverTypes;

private:
    GearsToHide_Dictionary();
    bool selectedIsListed() const { return listedDriverTypes.contains(selectedDriverType); }

    static GearsToHide_Dictionary* instance;
};
