#pragma once

// The IO tables of the real main window as the IO editing tests reach them:
// a table by its IO type, a column by its header, a row by its alias, and
// the outputs picker of a cell ticked through the table's own delegate.

#include "../app/AppFixture.h"

#include "gui/IoItemModel.h"
#include "gui/ui/ComboIo.h"
#include "gui/ui/ConfDelegate.h"
#include "gui/ui/IoDataWidget.h"

#include <QStringList>
#include <QStyleOptionViewItem>

#include <memory>

inline IoWidget *tableOf(const Session &s, int type)
{
    return s.gui() ? s.gui()->ioData->ioWidgets.value(type, nullptr) : nullptr;
}

inline int columnOf(const IoWidget *table, const QString &header)
{
    for (int c = 0; c < table->model->columnCount(); ++c)
        if (table->model->headerData(c, Qt::Horizontal).toString() == header)
            return c;
    return -1;
}

// The row whose "Alias" cell reads `alias`; -1 when none does.
inline int rowOf(const IoWidget *table, const QString &alias)
{
    const int column = columnOf(table, QStringLiteral("Alias"));
    for (int r = 0; r < table->model->rows.size(); ++r)
        if (table->model->index(r, column).data().toString() == alias)
            return r;
    return -1;
}

// Ticks exactly `aliases` in the cell's picker and closes it as Return does:
// through the table's own delegate.
inline bool tickOutputs(IoWidget *table, const QModelIndex &cell, const QStringList &aliases)
{
    std::unique_ptr<QWidget> editor(
        table->delegate->createEditor(table->view->viewport(), QStyleOptionViewItem(), cell));
    auto *picker = qobject_cast<ComboIoMultiselect *>(editor.get());
    if (!picker)
        return false;
    table->delegate->setEditorData(picker, cell);
    int found = 0;
    for (int row = 0; row < picker->options.size(); ++row) {
        const bool wanted = aliases.contains(picker->options.at(row).name);
        found += wanted ? 1 : 0;
        picker->model()->setData(picker->model()->index(row, 0), wanted ? Qt::Checked : Qt::Unchecked,
                                 Qt::CheckStateRole);
    }
    if (found != aliases.size())
        return false;
    table->delegate->setModelData(picker, table->model, cell);
    return true;
}
