#pragma once

#include <QStyledItemDelegate>

class ComboIoFactory;
class IoTypeGuiDesc;

// The item delegate of an IO table: a typed editor per column kind, the
// edited value written into the IO table model and, while live tuning is on,
// sent to the GCU for the input fields it knows.
class ConfDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    // requestTarget: receives live tuning requests (the GCU link); may be null.
    ConfDelegate(const ComboIoFactory *factory, const IoTypeGuiDesc *guiDesc, QObject *requestTarget);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;

    const ComboIoFactory *factory;
    const IoTypeGuiDesc *guiDesc;
    QObject *requestTarget;

protected:
    // Return on a number the editor refuses is not taken.
    bool eventFilter(QObject *editor, QEvent *event) override;

private:
    int kindOf(const QModelIndex &index) const;
};
