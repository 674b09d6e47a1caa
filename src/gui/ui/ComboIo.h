#pragma once

#include "gui/ui/PickerCombo.h"
#include "io/IoTypes.h"

#include <QComboBox>
#include <QString>
#include <QVector>

// One choice of an IO picker: the IO and its alias when the list was made.
struct ComboIoOption {
    io_id id = 0;
    QString name;
};

// Picks one IO from a list made when it was created (the list does not
// follow later changes: the editor that holds it lives for one edit).
class ComboIo : public QComboBox
{
public:
    ComboIo(QVector<ComboIoOption> options, QWidget *parent = nullptr);

    QVector<ComboIoOption> options;
};

// Ticks several IOs of a list made when it was created. Over its cell it
// shows what the cell holds (holdRow), not an IO of its list.
class ComboIoMultiselect : public PickerCombo
{
    Q_OBJECT
public:
    ComboIoMultiselect(QVector<ComboIoOption> options, QWidget *parent = nullptr);

    // One check row per option, ticked when its io_id is listed, in place of
    // the rows set before.
    void setSelectedIds(QList<QVariant> ids);
    // The ticked options, in option order.
    QVector<ComboIoOption> getSelection() const;

    QVector<ComboIoOption> options;
};
