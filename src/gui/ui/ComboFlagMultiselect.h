#pragma once

#include "gui/ui/PickerCombo.h"

#include <QComboBox>
#include <QMap>
#include <QString>

// Chooses a set of bit flags: one check row per flag (value -> text). A flag
// is ticked when all of its bits are set in the mask; the result is the
// bitwise OR of the ticked flags, so an unchanged set gives the mask back.
// Over its cell it shows what the cell holds (holdRow), not a flag of its
// list.
class ComboFlagMultiselect : public PickerCombo
{
    Q_OBJECT
public:
    explicit ComboFlagMultiselect(QMap<int, QString> flags, QWidget *parent = nullptr);

    // One row per flag, in ascending flag value, in place of the rows set
    // before.
    void setSelectedFlags(int mask);
    int getSelectedFlags() const;

    QMap<int, QString> flagMap;
};
