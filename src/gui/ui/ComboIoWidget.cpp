/*
 * Maps between the rows of a ComboIoItemModel and the io_ids they carry under Qt::UserRole. The
 * model has to come in through setComboIoItemModel: set with plain setModel, the fallback on
 * removal would not run.
 */
#include "gui/ui/ComboIoWidget.h"
#include "base/LogCategories.h"

#include "gui/ComboIoItemModel.h"

#include <QDebug>

ComboIoWidget::ComboIoWidget(QWidget *parent) : QComboBox(parent)
{
    setMaxVisibleItems(100);
}

void ComboIoWidget::setComboIoItemModel(ComboIoItemModel *ioModel)
{
    // The old model may live on; still connected, its removals could reset a choice made in the
    // new one.
    if (QAbstractItemModel *old = model())
        disconnect(old, &QAbstractItemModel::rowsAboutToBeRemoved, this, &ComboIoWidget::rowsAboutToBeRemoved);
    setModel(ioModel);
    if (ioModel)
        connect(ioModel, &QAbstractItemModel::rowsAboutToBeRemoved, this, &ComboIoWidget::rowsAboutToBeRemoved);
}

void ComboIoWidget::setToId(io_id targetId)
{
    auto *ioModel = qobject_cast<ComboIoItemModel *>(model());
    if (!ioModel) {
        qCWarning(lcGui) << "void ComboIoWidget::setToId(io_id)" << "CRITICAL: No model for combo!";
        return;
    }
    const int rows = ioModel->rowCount();
    for (int row = 0; row < rows; ++row) {
        if (ioModel->data(ioModel->index(row), Qt::UserRole).toInt() == targetId) {
            setCurrentIndex(row);
            return;
        }
    }
    qCDebug(lcGui) << "void ComboIoWidget::setToId(io_id)" << "Io with id" << targetId << "not found in combo";
    setCurrentIndex(0);
}

io_id ComboIoWidget::getId() const
{
    auto *ioModel = qobject_cast<ComboIoItemModel *>(model());
    if (!ioModel) {
        qCWarning(lcGui) << "io_id ComboIoWidget::getId()" << "CRITICAL: No model for combo!";
        return 0;
    }
    return ioModel->data(ioModel->index(currentIndex()), Qt::UserRole).toInt();
}

void ComboIoWidget::rowsAboutToBeRemoved(const QModelIndex &, int row, int last)
{
    const int current = currentIndex();
    // Only a removal that takes the current row counts: removing rows 3 to 5 matters at row 4, not
    // at row 2. Row 0 is the fallback itself.
    if (current < row || current > last || current == 0)
        return;
    setCurrentIndex(0);
    // QComboBox emits activated for user choices, not for setCurrentIndex, so it is sent by hand.
    emit activated(0);
}
