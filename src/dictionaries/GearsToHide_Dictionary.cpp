/*
 * Chooses between two stored gear lists for each gear code: the "Listed" one when
 * selectedDriverType is among the types entered by the constructor, the other one otherwise.
 * Driver type 3 takes gears27Listed, for example, while 0 takes gears27.
 */
#include "dictionaries/GearsToHide_Dictionary.h"

GearsToHide_Dictionary* GearsToHide_Dictionary::instance = nullptr;

GearsToHide_Dictionary::GearsToHide_Dictionary()
{
    listedDriverTypes << 1 << 3 << 4 << 5 << 6 << 10 << 11;
}

GearsToHide_Dictionary* GearsToHide_Dictionary::getInstance()
{
    // Lives until the process ends; everything runs on the GUI thread.
    if (!instance)
        instance = new GearsToHide_Dictionary;
    return instance;
}

QList<int> GearsToHide_Dictionary::getGears27() const
{
    return selectedIsListed() ? gears27Listed : gears27;
}

QList<int> GearsToHide_Dictionary::getGears16() const
{
    return selectedIsListed() ? gears16Listed : gears16;
}

QList<int> GearsToHide_Dictionary::getGears17() const
{
    return selectedIsListed() ? gears17Listed : gears17;
}
