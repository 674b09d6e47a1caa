#include "gui/ui/ComboIo.h"

#include "gui/ComboMultiselectModel.h"

#include <QIcon>
#include <QSet>

ComboIo::ComboIo(QVector<ComboIoOption> opts, QWidget *parent) : QComboBox(parent), options(opts)
{
    for (const ComboIoOption &option : qAsConst(options))
        addItem(QIcon(), option.name);
}

ComboIoMultiselect::ComboIoMultiselect(QVector<ComboIoOption> opts, QWidget *parent)
    : PickerCombo(parent), options(opts)
{
    setModel(new ComboMultiselectModel(this));
}

void ComboIoMultiselect::setSelectedIds(QList<QVariant> ids)
{
    QSet<int> selected;
    for (const QVariant &id : ids)
        selected.insert(id.toInt());
    auto *checkModel = qobject_cast<QStandardItemModel *>(model());
    if (!checkModel)
        return;
    // Set again (the cell's data set anew while the picker is open), the
    // list holds the options once: only the first of a doubled list would
    // be read back.
    checkModel->removeRows(0, checkModel->rowCount());
    for (const ComboIoOption &option : qAsConst(options)) {
        auto *item = new QStandardItem(option.name);
        item->setData(selected.contains(option.id) ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
        checkModel->appendRow(item);
    }
}

QVector<ComboIoOption> ComboIoMultiselect::getSelection() const
{
    QVector<ComboIoOption> selection;
    const QAbstractItemModel *m = model();
    const int rows = qMin(m->rowCount(), options.size());
    for (int row = 0; row < rows; ++row)
        if (m->data(m->index(row, 0), Qt::CheckStateRole).toBool())
            selection << options.at(row);
    return selection;
}
