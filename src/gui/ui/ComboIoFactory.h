#pragma once

// Makes the IO pickers of the IO table editors from the IOs present when a
// picker is made: all IOs of the types offered wherever an input (or an
// output) is picked, each type in ascending io_id.

#include "gui/ui/ComboIo.h"

#include <QList>
#include <QObject>
#include <QVector>

class IoDataComboIF;
class QWidget;

class ComboIoFactory : public QObject
{
    Q_OBJECT
public:
    explicit ComboIoFactory(const IoDataComboIF *source, QObject *parent = nullptr);

    QVector<ComboIoOption> getIoOptionList(QList<int> typeIds) const;
    // `edited`: the IO whose field the picker fills; it is not offered, so
    // that no IO becomes its own trigger or reference.
    ComboIo *generateCombo(bool inputs, QWidget *parent, io_id edited = 0) const;
    ComboIoMultiselect *generateComboMultiselect(bool inputs, QWidget *parent, io_id edited = 0) const;

    const IoDataComboIF *comboSource;
};
