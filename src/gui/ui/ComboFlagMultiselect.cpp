/*
 * Turns a bit mask into check rows and the ticked rows back into a mask. A row is tied to its flag
 * just by position, so flagMap must stay unchanged between filling and reading.
 */
#include "gui/ui/ComboFlagMultiselect.h"

#include "gui/ComboMultiselectModel.h"

ComboFlagMultiselect::ComboFlagMultiselect(QMap<int, QString> flags, QWidget *parent)
    : PickerCombo(parent), flagMap(flags)
{
    setModel(new ComboMultiselectModel(this));
}

void ComboFlagMultiselect::setSelectedFlags(int mask)
{
    auto *checkModel = qobject_cast<QStandardItemModel *>(model());
    if (!checkModel)
        return;
    // Set again, the list holds each flag once (see ComboIoMultiselect).
    checkModel->removeRows(0, checkModel->rowCount());
    for (auto it = flagMap.constBegin(); it != flagMap.constEnd(); ++it) {
        auto *item = new QStandardItem(it.value());
        const int flag = it.key();
        // With mask 5, flag 4 is ticked but flag 6 is not, as 5 & 6 gives 4. Flag 0 would match
        // any mask, so it starts unticked.
        const bool ticked = flag != 0 && (mask & flag) == flag;
        item->setData(ticked ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
        checkModel->appendRow(item);
    }
}

int ComboFlagMultiselect::getSelectedFlags() const
{
    int flags = 0;
    const QAbstractItemModel *m = model();
    const QList<int> values = flagMap.keys();
    // The smaller count keeps both lookups in range.
    const int rows = qMin(m->rowCount(), values.size());
    for (int row = 0; row < rows; ++row)
        if (m->data(m->index(row, 0), Qt::CheckStateRole).toBool())
            flags |= values.at(row);
    return flags;
}
