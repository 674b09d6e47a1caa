#pragma once

#include <QComboBox>
#include <QPersistentModelIndex>

// The picker of a row (an assignment's row, a table's cell): its list is as
// wide as its longest entry, not as narrow as the row it opens from.
//
// A picker whose list ticks entries (several outputs, several flags) has no
// current entry: given the row it stands for (holdRow), it shows what that
// row holds, never an entry of its list, whatever keys and clicks move in the
// list, until it goes.
class PickerCombo : public QComboBox
{
public:
    explicit PickerCombo(QWidget *parent);

    void showPopup() override;

    // From now on shows what `row` holds: its text, or "[Not selected]"
    // while it has none.
    void holdRow(const QModelIndex &row);
    // Shows the row's text anew (after the row or the list changed).
    void showRow();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPersistentModelIndex m_row;
    bool m_holdsRow = false;
};
