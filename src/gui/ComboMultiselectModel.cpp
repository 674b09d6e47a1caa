/*
 * Keeps one check state per row: whichever column is asked or set, the state lives in the item of
 * column 0. Other roles go to the standard model unchanged.
 */
#include "gui/ComboMultiselectModel.h"

ComboMultiselectModel::ComboMultiselectModel(QObject *parent) : QStandardItemModel(parent) {}

QVariant ComboMultiselectModel::data(const QModelIndex &index, int role) const
{
    if (role == Qt::CheckStateRole) {
        const QStandardItem *it = item(index.row(), 0);
        // A row without an item reads as 0, which is Qt::Unchecked.
        return it ? it->data(Qt::CheckStateRole).toInt() : 0;
    }
    return QStandardItemModel::data(index, role);
}

bool ComboMultiselectModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role == Qt::CheckStateRole) {
        QStandardItem *it = item(index.row(), 0);
        // Returning false tells the view that nothing was stored.
        if (!it)
            return false;
        // A check state of 2 converts to true as well as a plain true.
        it->setData(value.toBool() ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
        return true;
    }
    return QStandardItemModel::setData(index, value, role);
}

Qt::ItemFlags ComboMultiselectModel::flags(const QModelIndex &) const
{
    return Qt::ItemIsUserCheckable | Qt::ItemIsEnabled;
}
