#pragma once

#include <QComboBox>
#include <QPersistentModelIndex>
#include <QVector>

// The picker of a row (an assignment's row, a table's cell): its list is as
// wide as its longest entry, not as narrow as the row it opens from.
//
// A picker whose list ticks entries (several outputs, several flags) has no
// current entry: given the row it stands for (holdRow), it shows what that
// row holds, never an entry of its list, whatever keys and clicks move in the
// list, until it goes. Escape in its open list backs out of every tick made
// since the picker took the row, as Escape backs out of an edit in any other
// editor; the list closed any other way (Return, a click on the picker or
// beside the list) hands the ticks to the row at once, so that the picker,
// showing the row, shows what is stored. Never hiding a tick that would be
// stored.
class PickerCombo : public QComboBox
{
public:
    // What a tick of an entry changes, as the list's model can give it and
    // take it back (for instance the functions of an output, of which a tick
    // may take one from another row). A model that gives nothing for it has
    // ticks that change the tick alone, and the tick itself is restored.
    static constexpr int TickEffectRole = Qt::UserRole + 0x7e1;

    explicit PickerCombo(QWidget *parent);

    void showPopup() override;
    void hidePopup() override;

    // From now on shows what `row` holds: its text, or "[Not selected]"
    // while it has none. The ticks as they stand now are what Escape comes
    // back to.
    void holdRow(const QModelIndex &row);
    // Shows the row's text anew (after the row or the list changed).
    void showRow();

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Tick {
        int role = Qt::CheckStateRole;
        QVariant value;
    };
    void keepTicks();
    void backOut();

    QPersistentModelIndex m_row;
    bool m_holdsRow = false;
    QVector<Tick> m_kept;
    bool m_backingOut = false;
};
