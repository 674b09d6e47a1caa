#include "gui/ui/PickerCombo.h"

#include <QAbstractItemDelegate>
#include <QAbstractItemView>
#include <QKeyEvent>
#include <QKeySequence>
#include <QScrollBar>
#include <QStyleOptionMenuItem>
#include <QStylePainter>

PickerCombo::PickerCombo(QWidget *parent) : QComboBox(parent)
{
    setMaxVisibleItems(100);
    // Escape is seen in the open list (or the window it opens in) before
    // the list closes on it.
    view()->installEventFilter(this);
    if (QWidget *listWindow = view()->parentWidget())
        listWindow->installEventFilter(this);
}

void PickerCombo::showPopup()
{
    QAbstractItemView *list = view();
    if (list && model()) {
        // The list paints its entries as menu items: each needs what a
        // menu would give its text (check column and margins included).
        const QFontMetrics metrics(list->font());
        int entries = 0;
        for (int row = 0; row < model()->rowCount(rootModelIndex()); ++row) {
            const QModelIndex index = model()->index(row, modelColumn(), rootModelIndex());
            const QString text = index.data(Qt::DisplayRole).toString();
            QStyleOptionMenuItem item;
            item.initFrom(list);
            item.menuItemType = QStyleOptionMenuItem::Normal;
            item.checkType = (index.flags() & Qt::ItemIsUserCheckable) ? QStyleOptionMenuItem::NonExclusive
                                                                       : QStyleOptionMenuItem::NotCheckable;
            item.text = text;
            item.font = list->font();
            item.fontMetrics = metrics;
            item.maxIconWidth = list->iconSize().width() + 4;
            item.tabWidth = 0;
            const QSize size =
                style()->sizeFromContents(QStyle::CT_MenuItem, &item, metrics.size(Qt::TextSingleLine, text), this);
            entries = qMax(entries, size.width());
        }
        const int scrollBar = list->verticalScrollBar() ? list->verticalScrollBar()->sizeHint().width() : 0;
        list->setMinimumWidth(entries + scrollBar + 2 * list->frameWidth());
    }
    m_backingOut = false;
    QComboBox::showPopup();
}

void PickerCombo::hidePopup()
{
    const bool wasOpen = view()->isVisible();
    QComboBox::hidePopup();
    const bool backedOut = m_backingOut;
    m_backingOut = false;
    if (!wasOpen || backedOut || !m_holdsRow || !m_row.isValid())
        return;
    // The ticks go to the row through the editor's own delegate, as leaving
    // the cell would store them; the view then sets the row's data on the
    // picker again, which keeps the list as it is.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        if (auto *table = qobject_cast<QAbstractItemView *>(w)) {
            if (table->indexWidget(m_row) != this)
                return;
            if (QAbstractItemDelegate *delegate = table->itemDelegate(m_row))
                emit delegate->commitData(this);
            break;
        }
    }
    keepTicks();
}

void PickerCombo::holdRow(const QModelIndex &row)
{
    m_row = row;
    if (!m_holdsRow) {
        m_holdsRow = true;
        // Keys and clicks that would make an entry current leave the picker
        // showing the row.
        connect(this, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int index) {
            if (index >= 0)
                setCurrentIndex(-1);
        });
    }
    if (const QAbstractItemModel *rows = row.model()) {
        connect(rows, &QAbstractItemModel::dataChanged, this, &PickerCombo::showRow, Qt::UniqueConnection);
        connect(rows, &QAbstractItemModel::modelReset, this, &PickerCombo::showRow, Qt::UniqueConnection);
    }
    showRow();
    keepTicks();
}

void PickerCombo::keepTicks()
{
    m_kept.clear();
    const QAbstractItemModel *entries = model();
    if (!entries)
        return;
    for (int row = 0; row < entries->rowCount(rootModelIndex()); ++row) {
        const QModelIndex entry = entries->index(row, modelColumn(), rootModelIndex());
        Tick tick;
        tick.value = entry.data(TickEffectRole);
        if (tick.value.isValid())
            tick.role = TickEffectRole;
        else
            tick.value = entry.data(Qt::CheckStateRole);
        m_kept << tick;
    }
}

void PickerCombo::backOut()
{
    QAbstractItemModel *entries = model();
    // A list whose entries came or went since: its ticks no longer match
    // what was kept, and none is put back on a guess.
    if (!entries || entries->rowCount(rootModelIndex()) != m_kept.size())
        return;
    for (int row = 0; row < m_kept.size(); ++row) {
        const Tick &tick = m_kept.at(row);
        const QModelIndex entry = entries->index(row, modelColumn(), rootModelIndex());
        if (tick.value.isValid() && entry.data(tick.role) != tick.value)
            entries->setData(entry, tick.value, tick.role);
    }
}

bool PickerCombo::eventFilter(QObject *watched, QEvent *event)
{
    // The open list closes on Escape as soon as it is offered as a shortcut
    // (before the key itself arrives, where it is offered at all).
    const QEvent::Type type = event->type();
    if ((type == QEvent::ShortcutOverride || type == QEvent::KeyPress) && view()->isVisible()
        && static_cast<QKeyEvent *>(event)->matches(QKeySequence::Cancel)) {
        backOut();
        m_backingOut = true;
    }
    return QComboBox::eventFilter(watched, event);
}

void PickerCombo::showRow()
{
    if (!m_holdsRow)
        return;
    setCurrentIndex(-1);
    const QString held = m_row.isValid() ? m_row.data(Qt::DisplayRole).toString() : QString();
    setPlaceholderText(held.isEmpty() ? QStringLiteral("[Not selected]") : held);
    update();
}

void PickerCombo::paintEvent(QPaintEvent *event)
{
    if (!m_holdsRow) {
        QComboBox::paintEvent(event);
        return;
    }
    // In the colour of a choice, not of a hint: it is what the row holds.
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    option.currentText = placeholderText();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}
