#pragma once

#include <QStandardItemModel>

// Check-box rows for the multi-select combos: every row can be ticked and
// unticked but not selected.
class ComboMultiselectModel : public QStandardItemModel
{
    Q_OBJECT
public:
    explicit ComboMultiselectModel(QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
};
