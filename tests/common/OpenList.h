#pragma once

// What a test holds of a picker, the editor an item view opens over a row or
// a cell, and of its drop-down list. Qt deletes the editor when it closes (a
// choice, Escape, a click elsewhere, a late change of the active window on a
// busy machine), and with it the list and the list's model: a test holds the
// picker and the list through guards, and reads an entry anew each time it
// looks at it, never through a QModelIndex kept across a wait.

#include "WaitBound.h"

#include <QAbstractItemDelegate>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QModelIndex>
#include <QPointer>
#include <QString>
#include <QWindow>

#include <functional>

namespace OpenList {

// An entry of a drop-down list, by its row: its index is taken anew at each
// read, and is invalid once the list (and the model that went with it) is
// gone.
class Entry
{
public:
    Entry() = default;
    Entry(QAbstractItemView *list, int row, int column = 0) : m_list(list), m_row(row), m_column(column) {}

    QModelIndex index() const
    {
        if (!m_list || !m_list->model() || m_row < 0)
            return QModelIndex();
        return m_list->model()->index(m_row, m_column, m_list->rootIndex());
    }
    QVariant data(int role = Qt::DisplayRole) const { return index().data(role); }
    // The entry's tick (Qt::Unchecked while it has none); -1 once the list
    // is gone.
    int tick() const
    {
        const QModelIndex at = index();
        return at.isValid() ? at.data(Qt::CheckStateRole).toInt() : -1;
    }
    // Scrolls the open list to the entry; true once it shows whole in the
    // list's viewport.
    bool inView() const
    {
        const QModelIndex at = index();
        if (!at.isValid() || !m_list->isVisible())
            return false;
        m_list->scrollTo(at);
        return m_list->viewport()->rect().contains(m_list->visualRect(at).center());
    }
    // Where the entry shows on the screen (meaningful while inView()).
    QPoint global() const
    {
        const QModelIndex at = index();
        return at.isValid() ? m_list->viewport()->mapToGlobal(m_list->visualRect(at).center()) : QPoint();
    }
    QAbstractItemView *list() const { return m_list; }
    int row() const { return m_row; }

private:
    QPointer<QAbstractItemView> m_list;
    int m_row = -1;
    int m_column = 0;
};

// The first row of the list that is `wanted`; -1 when none is.
inline int rowOf(const QAbstractItemView *list, const std::function<bool(const QModelIndex &)> &wanted)
{
    const QAbstractItemModel *model = list ? list->model() : nullptr;
    for (int row = 0; model && row < model->rowCount(list->rootIndex()); ++row)
        if (wanted(model->index(row, 0, list->rootIndex())))
            return row;
    return -1;
}

inline int rowContaining(const QAbstractItemView *list, const QString &text)
{
    return rowOf(list, [&text](const QModelIndex &at) { return at.data().toString().contains(text); });
}

// The picker's list, open; null while it is closed or the picker is gone.
inline QAbstractItemView *openListOf(const QWidget *editor)
{
    auto *combo = qobject_cast<const QComboBox *>(editor);
    return combo && combo->view() && combo->view()->isVisible() ? combo->view() : nullptr;
}

// The picker's list, open and on the screen: its window is exposed, so a
// key or a click the test sends it meets the list a user sees, not one the
// window system is still mapping. Null otherwise.
inline QAbstractItemView *shownListOf(const QWidget *editor)
{
    QAbstractItemView *list = openListOf(editor);
    const QWindow *window = list ? list->window()->windowHandle() : nullptr;
    return window && window->isExposed() ? list : nullptr;
}

// Counts the drop-down lists (pop-up windows that a combo box owns) of the
// pickers within `within` hidden since it was made.
class ListsHidden : public QObject
{
public:
    explicit ListsHidden(QWidget *within) : m_within(within) { qApp->installEventFilter(this); }
    ~ListsHidden() override { qApp->removeEventFilter(this); }

    int count = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Hide && watched->isWidgetType()) {
            auto *w = static_cast<QWidget *>(watched);
            if (w->isWindow() && w->windowType() == Qt::Popup && qobject_cast<QComboBox *>(w->parentWidget())
                && m_within && m_within->isAncestorOf(w->parentWidget()))
                ++count;
        }
        return false;
    }

private:
    QPointer<QWidget> m_within;
};

// Opens the editor of `view` at `at()` (taken anew at each look: rows may
// come and go meanwhile) with `open` (a click, the edit key, as the user
// opens it), and waits with the tests' bound until the editor shows: a
// picker with its list open on the screen, or with its list closed again
// after it showed (a late change of the active window closes it; the caller
// opens it as the user would, with showList()). `open` is done again only once an editor it opened has
// closed, never while one may still be on its way. Null when none showed.
inline QWidget *openEditor(QAbstractItemView *view, const std::function<QModelIndex()> &at,
                           const std::function<void()> &open)
{
    const QModelIndex first = at();
    QAbstractItemDelegate *delegate = first.isValid() ? view->itemDelegate(first) : nullptr;
    if (!delegate)
        return nullptr;
    int closed = 0;
    QObject watch;
    QObject::connect(delegate, &QAbstractItemDelegate::closeEditor, &watch, [&closed] { ++closed; });
    ListsHidden hidden(view);
    int closedAtOpen = 0;
    int hiddenAtOpen = 0;
    const auto openNow = [&] {
        closedAtOpen = closed;
        hiddenAtOpen = hidden.count;
        open();
    };
    openNow();
    QPointer<QWidget> editor;
    const auto shown = [&] {
        const QModelIndex cell = at();
        editor = cell.isValid() ? view->indexWidget(cell) : nullptr;
        if (!editor) {
            if (closed > closedAtOpen)
                openNow();
            return false;
        }
        if (!editor->isVisible())
            return false;
        auto *combo = qobject_cast<QComboBox *>(editor.data());
        return !combo || shownListOf(combo) || hidden.count > hiddenAtOpen;
    };
    return WaitBound::until(shown) && shown() ? editor.data() : nullptr;
}

// Waits with the tests' bound until the list of `picker` shows on the
// screen, opening it with `open` (a click on the picker, as the user opens
// it) while it is closed: a late change of the active window may have closed
// it. `open` is done again only once the list it opened has closed again,
// never while it may still be on its way. Null when the picker closed
// meanwhile (Qt deletes it then).
inline QAbstractItemView *showList(QComboBox *picker, const std::function<void()> &open)
{
    const QPointer<QComboBox> held(picker);
    if (!held)
        return nullptr;
    ListsHidden hidden(held->parentWidget());
    bool opened = false;
    int hiddenAtOpen = 0;
    const auto shown = [&] {
        if (!held || shownListOf(held))
            return true;
        if (!openListOf(held) && (!opened || hidden.count > hiddenAtOpen)) {
            opened = true;
            hiddenAtOpen = hidden.count;
            open();
        }
        return false;
    };
    return WaitBound::until(shown) && held ? shownListOf(held) : nullptr;
}

} // namespace OpenList
