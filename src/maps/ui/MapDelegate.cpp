#include "maps/ui/MapDelegate.h"

#include "app/ui/AppManager.h"
#include "dictionaries/MapDesc.h"
#include "gui/ui/ComboFlagMultiselect.h"
#include "gui/ui/ComboNumericWidget.h"
#include "gui/ui/StepSpinBox.h"
#include "maps/MapConfGuiIF.h"
#include "maps/MapDataGuiIF.h"
#include "maps/ui/MapModel.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QPainter>
#include <QSpinBox>
#include <QStyle>


namespace {

// The cell's value with the user's ticks applied: a flag unticked in the
// editor loses its bits, a ticked one sets them, and bits that no flag of the
// options stands for (written by a newer GCU or another tool) stay as they
// were, so that confirming an untouched editor gives the value back.
int changedFlags(const ComboFlagMultiselect* editor, int current)
{
    const QAbstractItemModel* rows = editor->model();
    const QList<int> flags = editor->flagMap.keys();
    const int count = qMin(rows->rowCount(), flags.size());
    int value = current;
    int ticked = 0;
    for (int row = 0; row < count; ++row) {
        const int flag = flags.at(row);
        if (rows->data(rows->index(row, 0), Qt::CheckStateRole).toBool())
            ticked |= flag;
        else if (flag != 0 && (current & flag) == flag)
            value &= ~flag;
    }
    return value | ticked;
}

// The text the editor shows, for words about it.
QString editorText(const QWidget* editor)
{
    const auto* box = qobject_cast<const QAbstractSpinBox*>(editor);
    return box ? box->text().trimmed() : QString();
}

// How many cells the table that holds the editor has selected; an editor
// outside a table stands for one cell.
int selectedCellCount(const QWidget* editor)
{
    for (const QWidget* w = editor ? editor->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (const auto* view = qobject_cast<const QAbstractItemView*>(w))
            return view->selectionModel() ? view->selectionModel()->selectedIndexes().size() : 1;
    }
    return 1;
}

} // namespace

MapDelegate::MapDelegate(int id, MapDataGuiIF* data)
    : QStyledItemDelegate(nullptr)
    , mapId(id)
    , mapData(data)
{
}

MapConfGuiIF* MapDelegate::map() const
{
    return mapData ? mapData->map(mapId) : nullptr;
}

void MapDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (index.data(MapModel::MapRefusedRole).toBool()) {
        // The selection colour would hide the mark of a refused write, and
        // the refused cell is usually the one selected.
        QStyleOptionViewItem unselected(option);
        unselected.state &= ~QStyle::State_Selected;
        QStyledItemDelegate::paint(painter, unselected, index);
    } else {
        QStyledItemDelegate::paint(painter, option, index);
    }

    QColor frame;
    if (index.data(MapModel::MapLastUsedRole).toBool()) {
        frame = Qt::black;
    } else {
        switch (index.data(MapModel::MapMarkRole).toInt()) {
        case 1: frame = QColor(0, 153, 0); break;
        case 2: frame = QColor(255, 255, 0); break;
        case 3: frame = QColor(255, 0, 0); break;
        default: return;
        }
    }
    painter->save();
    // Eight pixels wide on a tall cell; on a row of the usual 20 pixels such
    // a frame would cover the value, so it narrows with the cell.
    const double width = qMin(8.0, option.rect.height() / 6.0);
    painter->setPen(QPen(QBrush(frame), width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter->drawRect(option.rect.adjusted(3, 3, -2, -2));
    painter->restore();
}

QWidget* MapDelegate::generateSpinBox(QWidget* parent, limits_i limits, const QString& fieldType)
{
    if (fieldType == MapCodes::MFT_COMBO || fieldType == MapCodes::MFT_COMBO_FLAG_SELECT)
        return nullptr;
    if (fieldType == MapCodes::MFT_PERCENT || fieldType == MapCodes::MFT_DIVIDED_BY_1024) {
        const double perUnit = MapCodes::stepsPerUnit(fieldType);
        // As many decimals as name every step: the table's shorter text
        // cannot tell neighbouring steps apart.
        auto* box = new StepSpinBox(perUnit, MapCodes::editDecimals(fieldType), parent);
        box->setFrame(false);
        box->setMinimum(limits.min / perUnit);
        box->setMaximum(limits.max / perUnit);
        box->setSingleStep(fieldType == MapCodes::MFT_PERCENT ? 0.1 : 0.01);
        return box;
    }
    // Whole numbers, read by the same rule: "7,9" is refused, not 79.
    auto* box = new WholeSpinBox(parent);
    box->setFrame(false);
    box->setMinimum(limits.min);
    box->setMaximum(limits.max);
    return box;
}

QWidget* MapDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const
{
    MapConfGuiIF* m = map();
    if (!m)
        return nullptr;
    m->setBeingEdited(true);

    QWidget* editor = nullptr;
    const MapDesc* desc = m->desc();
    const auto* model = qobject_cast<const MapModel*>(index.model());
    const int row = index.row();
    const int column = index.column();
    if (desc && model && !(row == 0 && column == 0)) {
        const QString format = desc->mapFieldType;
        if (format == MapCodes::MFT_COMBO || format == MapCodes::MFT_COMBO_FLAG_SELECT) {
            if (row != 0 && column != 0) {
                if (format == MapCodes::MFT_COMBO)
                    editor = new ComboNumericWidget(desc->comboOptions, parent);
                else
                    editor = new ComboFlagMultiselect(desc->comboOptions, parent);
            }
        } else if (row == 0) {
            const AxisDescriptor* axis = m->getAxisX();
            if (axis && axis->isEditable())
                editor = generateSpinBox(parent, model->getXlimitsForCol(column - 1), axis->fieldType);
        } else if (column == 0) {
            const AxisDescriptor* axis = m->getAxisY();
            if (axis && axis->isEditable())
                editor = generateSpinBox(parent, model->getYlimitsForRow(row - 1), axis->fieldType);
        } else {
            editor = generateSpinBox(parent, desc->pointLimits(), format);
        }
    }
    // No editor, no edit: the last used frame keeps moving.
    if (!editor)
        m->setBeingEdited(false);
    return editor;
}

void MapDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    const QVariant value = index.data(Qt::EditRole);
    if (auto* steps = qobject_cast<StepSpinBox*>(editor)) {
        // Set anew (the table's data changed under an open editor) only
        // when the stored value did: what the user typed meanwhile stays.
        const int raw = index.data(MapModel::MapStoredRole).toInt();
        if (!steps->showsSteps() || steps->shownSteps() != raw)
            steps->showSteps(raw);
    } else if (auto* whole = qobject_cast<WholeSpinBox*>(editor)) {
        // As above; shown as stored, also outside the limits.
        const int raw = index.data(MapModel::MapStoredRole).toInt();
        if (!whole->showsStored() || whole->storedShown() != raw)
            whole->showStored(raw);
    } else if (auto* box = qobject_cast<QSpinBox*>(editor)) {
        box->setValue(value.toInt());
    } else if (auto* combo = qobject_cast<ComboNumericWidget*>(editor)) {
        // The list opens with its editor, not again when the cell's value is
        // set anew on the editor shown already.
        const bool opening = !combo->isVisible();
        combo->setSelectedNumericValue(value.toInt());
        if (opening)
            combo->showPopup();
    } else if (auto* flags = qobject_cast<ComboFlagMultiselect*>(editor)) {
        const bool opening = !flags->isVisible();
        flags->setSelectedFlags(value.toInt());
        flags->holdRow(index);
        if (opening)
            flags->showPopup();
    }
}

bool MapDelegate::eventFilter(QObject* object, QEvent* event)
{
    if (holdsRefusedReturn(object, event)) {
        emit inputRefused(typedRefusal(object));
        return true;
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

void MapDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    MapConfGuiIF* m = map();
    if (!m || !m->desc() || !model)
        return;
    const QString format = m->desc()->mapFieldType;
    const bool header = index.row() == 0 || index.column() == 0;

    if (MapModel::isComboFormat(format)) {
        // A combo choice changes the edited cell only.
        int value = 0;
        if (auto* combo = qobject_cast<ComboNumericWidget*>(editor))
            value = combo->numericValue;
        else if (auto* flags = qobject_cast<ComboFlagMultiselect*>(editor))
            value = changedFlags(flags, index.data(Qt::EditRole).toInt());
        else
            return;
        if (value != index.data(Qt::EditRole).toInt())
            model->setData(index, value, Qt::EditRole);
        return;
    }
    if (header) {
        const AxisDescriptor* axis = index.row() == 0 ? m->getAxisX() : m->getAxisY();
        if (!axis || axis->fieldType == MapCodes::MFT_COMBO)
            return;
    }
    setMapModelData_spinBox(editor, index, model);
}

void MapDelegate::setMapModelData_spinBox(QWidget* editor, const QModelIndex& index, QAbstractItemModel* model) const
{
    const QVariant stored = index.data(MapModel::MapStoredRole);
    if (!stored.isValid())
        return;
    const int current = stored.toInt();
    int raw = 0;
    // Left (a click elsewhere) on a text it cannot read: nothing stored, and
    // the words said.
    const QString refusal = typedRefusal(editor);
    if (!refusal.isEmpty()) {
        emit inputRefused(refusal);
        return;
    }
    // Emptied (or left at "-"): the box shows no number, and none is stored
    // (not the last one it held on the way).
    if (typedNothing(editor))
        return;
    if (typedUntouched(editor)) {
        // The stored value as it was shown, also where the limits or the
        // neighbouring points would not let it be typed.
        raw = current;
    } else if (auto* steps = qobject_cast<StepSpinBox*>(editor)) {
        raw = steps->steps();
    } else if (auto* whole = qobject_cast<WholeSpinBox*>(editor)) {
        qint64 number = current;
        if (!whole->number(&number))
            return;
        raw = int(number);
    } else {
        return;
    }
    const bool cell = index.row() != 0 && index.column() != 0;
    if (raw == current) {
        // One cell confirmed as it was: nothing to write, nothing to send.
        // With more cells selected the user applies this cell's value to
        // them all, as stored rather than as the box shows it.
        if (cell && selectedCellCount(editor) > 1)
            emit cellEditingFinished(index, current);
        return;
    }
    if (!cell && AppManager::st.liveTuningEnabled) {
        // The GCU addresses live writes by index: its axes stay as it has
        // them, and the user is told so rather than shown the old point.
        emit inputRefused(QStringLiteral("The axis point %1 is not taken: axis points cannot be changed while live "
                                         "tuning is on.")
                              .arg(editorText(editor)));
        return;
    }
    model->setData(index, raw, MapModel::MapStoredRole);
    // Axis points are never applied to the selected cells.
    if (cell)
        emit cellEditingFinished(index, raw);
}

void MapDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                       const QModelIndex&) const
{
    if (!editor)
        return;
    QRect rect = option.rect;
    // A spin box in a narrow cell would scroll the number being typed out
    // of sight: it takes the width its longest value needs, over the
    // neighbouring cells, and stays inside the table.
    if (qobject_cast<QAbstractSpinBox*>(editor)) {
        const int wanted = editor->sizeHint().width();
        if (wanted > rect.width()) {
            rect.setWidth(wanted);
            if (const QWidget* area = editor->parentWidget()) {
                if (rect.right() > area->width() - 1)
                    rect.moveRight(qMax(area->width() - 1, option.rect.right()));
                if (rect.left() < 0)
                    rect.moveLeft(0);
            }
        }
    }
    editor->setGeometry(rect);
}

void MapDelegate::destroyEditor(QWidget* editor, const QModelIndex& index) const
{
    // Committed or dropped (Escape), the edit is over.
    if (MapConfGuiIF* m = map())
        m->setBeingEdited(false);
    QStyledItemDelegate::destroyEditor(editor, index);
}
