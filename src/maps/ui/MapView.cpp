#include "maps/ui/MapView.h"
#include "base/LogCategories.h"

#include "app/ui/AppManager.h"
#include "dictionaries/MapDesc.h"
#include "gui/ui/NestedLoopGuard.h"
#include "gui/ui/StepSpinBox.h"
#include "dictionaries/StoredSteps.h"
#include "maps/MapConfGuiIF.h"
#include "maps/MapDataGuiIF.h"
#include "maps/ui/MapDelegate.h"
#include "maps/ui/MapModel.h"
#include "maps/VisualConfig.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDebug>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPair>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace {

// Where a copy of map cells carries their stored steps beside the text.
const QString StepsMimeType = QStringLiteral("application/x-daz-suite-map-steps");

// Asks for a new axis point: a dialog with the editor of the axis's cells
// (a StepSpinBox for percent or 1/1024, a WholeSpinBox for whole numbers),
// starting at the least value; OK only while the box reads its text as a
// number within the limits.
bool askStoredValue(QWidget* parent, const QString& title, const QString& label, const QString& format,
                    limits_i limits, int* raw)
{
    QPointer<QDialog> dialog = new QDialog(parent);
    dialog->setWindowTitle(title);
    auto* words = new QLabel(dialog);
    words->setWordWrap(true);
    words->hide();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    QAbstractSpinBox* box = nullptr;
    // An emptied box ("", "-", ".") names no point, and none is added (not
    // the last number it held on the way): OK stays off.
    const auto judge = [dialog, words, buttons](const QString& why, bool unfinished) {
        words->setText(why);
        words->setVisible(!why.isEmpty());
        buttons->button(QDialogButtonBox::Ok)->setEnabled(why.isEmpty() && !unfinished);
        // Grown (or shrunk) to the wrapped words, so that none is cut.
        if (dialog)
            dialog->adjustSize();
    };
    std::function<int()> steps;
    if (MapModel::isDoubleFormat(format)) {
        const double perUnit = MapCodes::stepsPerUnit(format);
        auto* stepBox = new StepSpinBox(perUnit, MapCodes::editDecimals(format), dialog);
        stepBox->setRange(limits.min / perUnit, limits.max / perUnit);
        stepBox->showSteps(limits.min);
        stepBox->sayRefusalsElsewhere();
        const auto follow = [stepBox, judge] { judge(stepBox->refusal(), stepBox->unfinished()); };
        QObject::connect(stepBox, &StepSpinBox::refusalChanged, dialog.data(), follow);
        QObject::connect(stepBox->findChild<QLineEdit*>(), &QLineEdit::textChanged, dialog.data(), follow);
        // A step writes its number into the box unannounced by the text.
        QObject::connect(stepBox, QOverload<double>::of(&QDoubleSpinBox::valueChanged), dialog.data(), follow);
        steps = [stepBox] { return stepBox->steps(); };
        box = stepBox;
    } else {
        auto* wholeBox = new WholeSpinBox(dialog);
        wholeBox->setRange(limits.min, limits.max);
        wholeBox->showStored(limits.min);
        wholeBox->sayRefusalsElsewhere();
        const auto follow = [wholeBox, judge] { judge(wholeBox->refusal(), wholeBox->unfinished()); };
        QObject::connect(wholeBox, &WholeSpinBox::refusalChanged, dialog.data(), follow);
        QObject::connect(wholeBox->findChild<QLineEdit*>(), &QLineEdit::textChanged, dialog.data(), follow);
        QObject::connect(wholeBox, &WholeSpinBox::numberChanged, dialog.data(), follow);
        steps = [wholeBox] {
            qint64 number = wholeBox->storedShown();
            wholeBox->number(&number);
            return int(number);
        };
        box = wholeBox;
    }
    auto* layout = new QVBoxLayout(dialog);
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    layout->addWidget(new QLabel(label, dialog));
    layout->addWidget(box);
    layout->addWidget(words);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog.data(), &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog.data(), &QDialog::reject);
    box->setFocus();
    box->selectAll();
    const bool accepted = dialog->exec() == QDialog::Accepted;
    if (!dialog)
        return false;
    const bool taken = accepted && typedRefusal(box).isEmpty() && !typedNothing(box);
    *raw = steps();
    delete dialog;
    return taken;
}

} // namespace

MapView::MapView(int id, MapDataGuiIF* data, QWidget* parent)
    : QTableView(parent)
    , mapId(id)
    , addRowAction(new QAction(QStringLiteral("Add row   Ctrl + R"), this))
    , addColumnAction(new QAction(QStringLiteral("Add column   Ctrl + E"), this))
    , deleteRowAction(new QAction(QStringLiteral("Delete row   Del"), this))
    , deleteColumnAction(new QAction(QStringLiteral("Delete column   Del"), this))
    , liveReadAction(new QAction(QStringLiteral("Start Live Read"), this))
    , mapData(data)
{
    // Rows take the table's row height, not the style's header minimum.
    verticalHeader()->setMinimumSectionSize(1);
}

MapConfGuiIF* MapView::map() const
{
    return mapData ? mapData->map(mapId) : nullptr;
}

MapModel* MapView::mapModel() const
{
    return qobject_cast<MapModel*>(model());
}

bool MapView::axesLocked()
{
    return AppManager::st.liveTuningEnabled;
}

void MapView::setModel(QAbstractItemModel* newModel)
{
    if (newModel) {
        connect(newModel, &QAbstractItemModel::modelReset, this, &MapView::resizeAll);
        connect(newModel, &QAbstractItemModel::dataChanged, this, &MapView::widenToContents);
    }
    QTableView::setModel(newModel);
}

void MapView::resizeAll()
{
    resizeColumnsToContents();
    resizeRowsToContents();
}

void MapView::widenToContents(const QModelIndex& topLeft, const QModelIndex& bottomRight)
{
    if (!model() || !topLeft.isValid() || !bottomRight.isValid())
        return;
    // Only wider: a column that jumped back and forth while the user tunes
    // would move the cells under the mouse.
    for (int column = topLeft.column(); column <= bottomRight.column(); ++column) {
        if (isColumnHidden(column))
            continue;
        const int needed = widthOfRows(column, topLeft.row(), bottomRight.row());
        if (needed > columnWidth(column))
            setColumnWidth(column, needed);
    }
}

int MapView::widthOfRows(int column, int firstRow, int lastRow) const
{
    if (!model())
        return 0;
    const QStyleOptionViewItem options = viewOptions();
    int widest = 0;
    for (int row = firstRow; row <= lastRow; ++row) {
        if (isRowHidden(row))
            continue;
        const QModelIndex index = model()->index(row, column);
        if (QAbstractItemDelegate* delegate = itemDelegate(index))
            widest = qMax(widest, delegate->sizeHint(options, index).width());
    }
    return widest + (showGrid() ? 1 : 0);
}

int MapView::sizeHintForRow(int) const
{
    return Size_TableItem.height();
}

int MapView::sizeHintForColumn(int column) const
{
    const MapConfGuiIF* m = map();
    const MapDesc* desc = m ? m->desc() : nullptr;
    // Every row, not only those in sight (as the table's own measure takes):
    // a row just added lies below the table until the layout has made it
    // taller, and a point or value there would be shown cut.
    ensurePolished();
    const int content = model() ? widthOfRows(column, 0, model()->rowCount() - 1) : 0;
    if (!desc)
        return content;
    const int w = Size_TableItem.width();
    const bool comboCells =
        desc->mapFieldType == MapCodes::MFT_COMBO || desc->mapFieldType == MapCodes::MFT_COMBO_FLAG_SELECT;
    int hint = comboCells ? 4 * w : w;
    if (column == 0) {
        if (desc->mapLabel == QLatin1String("Anti-stall and Take-up (TU) parameters [RPM]")
            || desc->mapLabel == QLatin1String("Disable preselection below")) {
            hint = 4 * w;
        } else {
            // Column 0 shows the Y points, whose labels decide its width.
            const AxisDescriptor* y = m->getAxisY();
            if (!y)
                return content;
            if (y->fieldType == MapCodes::MFT_COMBO)
                hint = int(3.2 * w);
        }
    }
    // The widths are the least a column takes: a wider text stays whole.
    return qMax(hint, content);
}

QSize MapView::minimumSizeHint() const
{
    const int rows = model() ? model()->rowCount() : 0;
    const int height = qMax(rows * rowHeight(0) + 18, 90);
    return QSize(400, height);
}

void MapView::mousePressEvent(QMouseEvent* event)
{
    if (!map())
        return;
    mouseButtonHeld = true;
    if (event->button() != Qt::RightButton) {
        QAbstractItemView::mousePressEvent(event);
        return;
    }
    showContextMenu(indexAt(event->pos()));
}

void MapView::showContextMenu(const QModelIndex& noted)
{
    MapConfGuiIF* m = map();
    if (!m)
        return;
    // A rebuild while the menu is open takes this map away: nothing is done.
    NestedLoopGuard guard(this);
    QMenu menu(this);
    if (AppManager::st.liveTuningEnabled) {
        menu.addAction(liveReadAction);
        const bool chosen = menu.exec(QCursor::pos()) == liveReadAction;
        if (chosen && !guard.abandoned()) {
            if (liveReadActive)
                requestStopLiveReadValues();
            else
                requestStartLiveReadValues();
        }
        return;
    }
    const AxisDescriptor* x = m->getAxisX();
    const AxisDescriptor* y = m->getAxisY();
    if (!x || !y)
        return;
    // Off because the GCU runs other values in maps: its live read takes them.
    if (AppManager::st.liveReadsMayBeTaken() || liveReadActive) {
        menu.addAction(liveReadAction);
        menu.addSeparator();
    }
    addColumnAction->setEnabled(x->isEditable());
    deleteColumnAction->setEnabled(x->isEditable());
    addRowAction->setEnabled(y->isEditable());
    deleteRowAction->setEnabled(y->isEditable());
    menu.addAction(addColumnAction);
    menu.addAction(addRowAction);
    menu.addAction(deleteColumnAction);
    menu.addAction(deleteRowAction);
    QAction* chosen = menu.exec(QCursor::pos());
    if (guard.abandoned())
        return;
    if (chosen == liveReadAction) {
        if (liveReadActive)
            requestStopLiveReadValues();
        else
            requestStartLiveReadValues();
    } else if (chosen == addColumnAction) {
        addRowOrCol(Qt::Horizontal);
    } else if (chosen == addRowAction) {
        addRowOrCol(Qt::Vertical);
    } else if (chosen == deleteColumnAction) {
        if (noted.column() > 0 && x->isEditable() && mapModel())
            mapModel()->deleteCol(noted.column());
    } else if (chosen == deleteRowAction) {
        if (noted.row() > 0 && y->isEditable() && mapModel()) {
            mapModel()->deleteRow(noted.row());
            updateGeometry();
        }
    }
}

void MapView::mouseReleaseEvent(QMouseEvent* event)
{
    mouseButtonHeld = false;
    QAbstractItemView::mouseReleaseEvent(event);
}

void MapView::keyPressEvent(QKeyEvent* event)
{
    MapConfGuiIF* m = map();
    if (!m)
        return;
    const QModelIndex current = currentIndex();
    const int r = current.row();
    const int c = current.column();
    const bool ctrl = event->modifiers() == Qt::ControlModifier;
    const bool shift = event->modifiers() == Qt::ShiftModifier;
    const int key = event->key();

    if (key == Qt::Key_Delete && current.isValid() && (r == 0) != (c == 0)) {
        const AxisDescriptor* axis = r == 0 ? m->getAxisX() : m->getAxisY();
        if (!axis || axesLocked())
            return;
        if (axis->isEditable() && mapModel()) {
            if (r == 0)
                mapModel()->deleteCol(c);
            else
                mapModel()->deleteRow(r);
            return;
        }
    }
    if (key == Qt::Key_R && (mouseButtonHeld || ctrl)) {
        addRowOrCol(Qt::Vertical);
        return;
    }
    if (key == Qt::Key_E && (mouseButtonHeld || ctrl)) {
        addRowOrCol(Qt::Horizontal);
        return;
    }

    if (current.isValid() && r != 0 && c != 0) {
        const limits_i limits = mapModel() ? mapModel()->getZLimits() : limits_i();
        switch (key) {
        case Qt::Key_P:
            increaseSelectionData(ctrl ? 1 : shift ? 100 : 10);
            return;
        case Qt::Key_L:
            increaseSelectionData(ctrl ? -1 : shift ? -100 : -10);
            return;
        case Qt::Key_M:
            setSelectionRaw(limits.max);
            return;
        case Qt::Key_N:
            if (limits.min <= 0 && limits.max >= 0)
                setSelectionRaw(0);
            else if (limits.min > 0)
                setSelectionRaw(limits.min);
            else
                setSelectionRaw(limits.max);
            return;
        case Qt::Key_O:
            toggleMarks(1);
            return;
        case Qt::Key_I:
            toggleMarks(2);
            return;
        case Qt::Key_U:
            toggleMarks(3);
            return;
        default:
            break;
        }
    }

    if (event->matches(QKeySequence::Copy)) {
        copyToClipboard();
    } else if (event->matches(QKeySequence::Paste)) {
        pasteFromClipboard();
    } else if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
    } else if (key >= Qt::Key_Colon && key <= Qt::Key_BraceRight) {
        // Letters have no meaning in a map: they must not start an edit.
    } else {
        QAbstractItemView::keyPressEvent(event);
    }
}

void MapView::increaseSelectionData(int step)
{
    MapConfGuiIF* m = map();
    MapModel* model = mapModel();
    if (!m || !m->desc() || !model)
        return;
    const QString format = m->desc()->mapFieldType;
    const QModelIndexList selected = selectionModel() ? selectionModel()->selectedIndexes() : QModelIndexList();
    for (const QModelIndex& index : selected) {
        const QVariant value = model->data(index, Qt::EditRole);
        if (format == MapCodes::MFT_PERCENT)
            model->setData(index, value.toDouble() + step / 10.0, Qt::EditRole);
        else if (format == MapCodes::MFT_DIVIDED_BY_1024)
            // In units, keeping the fraction the cell has.
            model->setData(index, value.toDouble() + step, Qt::EditRole);
        else
            model->setData(index, value.toInt() + step, Qt::EditRole);
    }
}

void MapView::setSelectionRaw(int raw)
{
    MapConfGuiIF* m = map();
    if (!m || !selectionModel())
        return;
    for (const QModelIndex& index : selectionModel()->selectedIndexes())
        m->setZ(index.column() - 1, index.row() - 1, raw);
}

void MapView::toggleMarks(int mark)
{
    MapModel* model = mapModel();
    if (!model || !selectionModel())
        return;
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    bool all = true;
    for (const QModelIndex& index : selected)
        all = all && model->data(index, MapModel::MapMarkRole).toInt() == mark;
    for (const QModelIndex& index : selected)
        model->setData(index, all ? 0 : mark, MapModel::MapMarkRole);
}

void MapView::setSelectionData(QVariant data)
{
    if (!model() || !selectionModel())
        return;
    for (const QModelIndex& index : selectionModel()->selectedIndexes()) {
        if (!model()->setData(index, data, Qt::EditRole))
            qCDebug(lcMaps) << "void MapView::setSelectionData(QVariant)" << "Sth wrong with setData QVariant conversion";
    }
}

void MapView::cellEditingFinished(QModelIndex, QVariant value)
{
    // The stored value the editor gave: every selected cell takes that
    // step, not a rounding of its text.
    bool ok = false;
    const int raw = value.toInt(&ok);
    if (ok)
        setSelectionRaw(raw);
}

void MapView::addRowOrCol(Qt::Orientation orientation)
{
    MapConfGuiIF* m = map();
    MapModel* model = mapModel();
    if (!m || !model || axesLocked())
        return;
    const bool x = orientation == Qt::Horizontal;
    const AxisDescriptor* axis = x ? m->getAxisX() : m->getAxisY();
    if (!axis || !axis->isEditable() || axis->fieldType == MapCodes::MFT_COMBO)
        return;
    const limits_i limits = axis->pointLimits();
    const QString title = x ? QStringLiteral("New column") : QStringLiteral("New row");
    const QString label = axis->axisLabel + QStringLiteral(":");
    bool ok = false;
    int raw = 0;
    NestedLoopGuard guard(this);
    // Asked in the unit the axis shows, in the editor of its cells: a
    // number it cannot read keeps the dialog open, with words.
    ok = askStoredValue(this, title, label, axis->fieldType, limits, &raw);
    if (!ok || guard.abandoned())
        return;
    if (x) {
        model->insertNewCol(raw);
        resizeColumnsToContents();
    } else {
        model->insertNewRow(raw);
        resizeRowsToContents();
    }
    updateGeometry();
}

void MapView::copyToClipboard()
{
    if (!model() || !selectionModel())
        return;
    const QItemSelection selection = selectionModel()->selection();
    if (selection.isEmpty())
        return;
    const QItemSelectionRange range = selection.first();
    // The text the table shows, for other programs and for the user to read;
    // beside it the stored steps, which the text of a percent or 1/1024
    // value does not name (2.1 % is 21 or 22 of 1024).
    QString text;
    QString steps;
    for (int row = range.top(); row <= range.bottom(); ++row) {
        QStringList fields;
        QStringList raws;
        for (int column = range.left(); column <= range.right(); ++column) {
            const QModelIndex index = model()->index(row, column);
            fields << index.data(Qt::DisplayRole).toString();
            raws << QString::number(index.data(MapModel::MapStoredRole).toInt());
        }
        text += fields.join(QLatin1Char('\t')) + QLatin1Char('\n');
        steps += raws.join(QLatin1Char('\t')) + QLatin1Char('\n');
    }
    auto* data = new QMimeData;
    data->setText(text);
    data->setData(StepsMimeType, steps.toLatin1());
    QApplication::clipboard()->setMimeData(data);
}

namespace {

// What a number editor of the map (MapDelegate::generateSpinBox) makes of a
// pasted field, by the rules of typing, on a cell or point storing
// `current`: empty with the stored value in `raw`, or the words why it is
// not taken.
QString readAsTyped(QWidget* reader, int current, const QString& field, int* raw)
{
    auto* stepReader = qobject_cast<StepSpinBox*>(reader);
    auto* wholeReader = qobject_cast<WholeSpinBox*>(reader);
    QLineEdit* text = reader ? reader->findChild<QLineEdit*>() : nullptr;
    if ((!stepReader && !wholeReader) || !text)
        return QStringLiteral("\"%1\" is not taken: it is no number.").arg(field.trimmed());
    if (stepReader)
        stepReader->showSteps(current);
    else
        wholeReader->showStored(current);
    text->setText(field.trimmed());
    const QString why = typedRefusal(reader);
    if (!why.isEmpty())
        return why;
    if (typedNothing(reader))
        return QStringLiteral("\"%1\" is not taken: it is no number.").arg(field.trimmed());
    if (stepReader) {
        *raw = stepReader->steps();
    } else {
        qint64 number = current;
        wholeReader->number(&number);
        *raw = int(number);
    }
    return QString();
}

} // namespace

QList<int> MapView::shownSectionsFrom(Qt::Orientation orientation, int first) const
{
    QList<int> sections;
    const int count = !model() ? 0 : orientation == Qt::Vertical ? model()->rowCount() : model()->columnCount();
    for (int section = first; section < count; ++section) {
        const bool hidden = orientation == Qt::Vertical ? isRowHidden(section) : isColumnHidden(section);
        if (!hidden)
            sections << section;
    }
    return sections;
}

int MapView::shownNumber(Qt::Orientation orientation, int section) const
{
    // Row 0 holds the X points and column 0 the Y points: the cells' rows
    // and columns are counted from 1 after them, as the user counts them.
    int number = 0;
    for (int k = 1; k <= section; ++k)
        number += (orientation == Qt::Vertical ? isRowHidden(k) : isColumnHidden(k)) ? 0 : 1;
    return number;
}

QString MapView::placeNamed(int rowNumber, int columnNumber)
{
    if (rowNumber == 0)
        return QStringLiteral("Axis point of column %1").arg(columnNumber);
    if (columnNumber == 0)
        return QStringLiteral("Axis point of row %1").arg(rowNumber);
    return QStringLiteral("Row %1, column %2").arg(rowNumber).arg(columnNumber);
}

QString MapView::placeOf(int row, int column) const
{
    return placeNamed(shownNumber(Qt::Vertical, row), shownNumber(Qt::Horizontal, column));
}

QList<int> MapView::hiddenSectionsAfter(Qt::Orientation orientation, const QList<int>& shown, int first) const
{
    QList<int> hidden;
    const int count = !model() ? 0 : orientation == Qt::Vertical ? model()->rowCount() : model()->columnCount();
    for (int section = shown.isEmpty() ? first : shown.last() + 1; section < count; ++section)
        if (orientation == Qt::Vertical ? isRowHidden(section) : isColumnHidden(section))
            hidden << section;
    return hidden;
}

QString MapView::hiddenPointNamed(Qt::Orientation orientation, int section) const
{
    const MapConfGuiIF* m = map();
    const bool x = orientation == Qt::Horizontal;
    const AxisDescriptor* axis = !m ? nullptr : x ? m->getAxisX() : m->getAxisY();
    const int count = !m ? 0 : x ? m->getXCount() : m->getYCount();
    // Section 0 holds the other axis's points: the points start at 1.
    if (!axis || section < 1 || section > count)
        return QStringLiteral("a hidden point");
    const int raw = x ? m->getX(section - 1) : m->getY(section - 1);
    const QString shown = MapCodes::shownValue(raw, axis->fieldType, axis->comboOptions, MapCodes::AxisDecimalsOf1024);
    return axis->axisId == MapCodes::AXIS_GEAR ? QStringLiteral("gear %1").arg(shown)
                                                : QStringLiteral("the point %1").arg(shown);
}

void MapView::pasteAxisPoints(Qt::Orientation orientation, const QList<PastedPoint>& pasted,
                              QList<QPair<QString, QString>>* notTaken)
{
    MapConfGuiIF* m = map();
    if (!m || pasted.isEmpty() || !model())
        return;
    const bool x = orientation == Qt::Horizontal;
    const AxisDescriptor* axis = x ? m->getAxisX() : m->getAxisY();
    const auto refuseAll = [this, &pasted, notTaken](const QString& words) {
        for (const PastedPoint& p : pasted)
            notTaken->append({placeOf(p.row, p.column), words.arg(p.field.trimmed())});
    };
    // As a typed axis point: the GCU addresses live writes by index.
    if (axesLocked()) {
        refuseAll(QStringLiteral("\"%1\" is not taken: axis points cannot be changed while live tuning is on."));
        return;
    }
    if (!axis || !axis->isEditable() || axis->fieldType == MapCodes::MFT_COMBO) {
        refuseAll(QStringLiteral("\"%1\" is not taken: the points of this axis cannot be changed."));
        return;
    }
    // Each point read as typed within the axis's limits; the order between
    // neighbours is judged on the axis as the paste would leave it.
    std::unique_ptr<QWidget> reader(MapDelegate::generateSpinBox(nullptr, axis->pointLimits(), axis->fieldType));
    QList<int> points;
    const int count = x ? m->getXCount() : m->getYCount();
    for (int k = 0; k < count; ++k)
        points << (x ? m->getX(k) : m->getY(k));
    QList<QPair<const PastedPoint*, int>> readable;
    for (const PastedPoint& p : pasted) {
        const int k = (x ? p.column : p.row) - 1;
        int raw = points.value(k);
        const QString why = readAsTyped(reader.get(), raw, p.field, &raw);
        if (!why.isEmpty()) {
            notTaken->append({placeOf(p.row, p.column), why});
            continue;
        }
        readable.append({&p, raw});
        points[k] = raw;
    }
    // Where the points would be out of order the program cannot tell which
    // of them the user meant: none is taken, and the first pair is named.
    for (const auto& entry : qAsConst(readable)) {
        const int k = (x ? entry.first->column : entry.first->row) - 1;
        const int before = k > 0 && points.at(k - 1) > points.at(k) ? k - 1 : -1;
        const int after = k + 1 < points.size() && points.at(k) > points.at(k + 1) ? k + 1 : -1;
        if (before < 0 && after < 0)
            continue;
        const int low = before >= 0 ? before : k;
        // A pasted point by the text pasted; one the paste left by the text
        // its editor shows, every step of it (the axis's shorter text may
        // read "1.0" for 0.9570 and make the pair look in order).
        const auto named = [&](int index) {
            for (const auto& pastedPoint : qAsConst(readable))
                if ((x ? pastedPoint.first->column : pastedPoint.first->row) - 1 == index)
                    return pastedPoint.first->field.trimmed();
            const int raw = points.at(index);
            return MapModel::isDoubleFormat(axis->fieldType)
                       ? StoredSteps::text(raw, MapCodes::stepsPerUnit(axis->fieldType),
                                           MapCodes::editDecimals(axis->fieldType))
                       : QString::number(raw);
        };
        const QString pair = QStringLiteral("%1 before %2").arg(named(low), named(low + 1));
        for (const auto& refused : qAsConst(readable))
            notTaken->append({placeOf(refused.first->row, refused.first->column),
                              QStringLiteral("\"%1\" is not taken: the points pasted on this axis would put it out "
                                             "of order (%2).")
                                  .arg(refused.first->field.trimmed(), pair)});
        return;
    }
    for (const auto& entry : qAsConst(readable))
        model()->setData(model()->index(entry.first->row, entry.first->column), entry.second, MapModel::MapStoredRole);
}

// Every way a paste arrives (Ctrl+V, Shift+Insert: QKeySequence::Paste)
// comes here.
void MapView::pasteFromClipboard()
{
    if (!model() || !selectionModel())
        return;
    // Axis points are never selected: a paste onto them starts at the one
    // the user stands on; otherwise at the first cell selected.
    const QModelIndex current = currentIndex();
    QModelIndex start;
    if (current.isValid() && (current.row() == 0) != (current.column() == 0)) {
        start = current;
    } else {
        const QModelIndexList selected = selectionModel()->selectedIndexes();
        if (selected.isEmpty())
            return;
        start = selected.first();
    }
    const QMimeData* data = QApplication::clipboard()->mimeData();
    if (!data)
        return;
    const auto split = [](const QString& all) {
        QList<QStringList> rows;
        for (QString line : all.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            // Text copied on Windows ends its lines with CR LF.
            if (line.endsWith(QLatin1Char('\r')))
                line.chop(1);
            rows << line.split(QLatin1Char('\t'));
        }
        return rows;
    };
    const QList<QStringList> lines = split(data->text());
    const QList<QStringList> steps =
        data->hasFormat(StepsMimeType) ? split(QString::fromLatin1(data->data(StepsMimeType))) : QList<QStringList>();
    MapModel* table = mapModel();
    MapConfGuiIF* m = map();
    if (!table || !m || !m->desc())
        return;
    const QString format = m->desc()->mapFieldType;
    const limits_i limits = table->getZLimits();
    // Each value is read by the editor a typed one goes through, by its
    // rules: a text it refuses ("7,9", "1e1", a decimal in a whole-number
    // map, a number outside the limits) is not taken, and the user is told
    // which; never cut to the limit or skipped without a word.
    std::unique_ptr<QWidget> reader(MapDelegate::generateSpinBox(nullptr, limits, format));
    // (place, why) of each value not taken.
    QList<QPair<QString, QString>> notTaken;
    QList<PastedPoint> xPoints;
    QList<PastedPoint> yPoints;
    // The block lands on what the user sees: rows and columns hidden (gears
    // this gearbox lacks) are passed over. A value with no row or column in
    // sight left to land on is not taken, and said: on the hidden gears
    // after the last one in sight, or past the table's edge.
    const QList<int> rows = shownSectionsFrom(Qt::Vertical, start.row());
    const QList<int> columns = shownSectionsFrom(Qt::Horizontal, start.column());
    const QList<int> rowsHiddenAfter = hiddenSectionsAfter(Qt::Vertical, rows, start.row());
    const QList<int> columnsHiddenAfter = hiddenSectionsAfter(Qt::Horizontal, columns, start.column());
    // The user's numbers of the first row and column the block lands on.
    const int firstRowNumber = shownNumber(Qt::Vertical, rows.isEmpty() ? start.row() : rows.first());
    const int firstColumnNumber = shownNumber(Qt::Horizontal, columns.isEmpty() ? start.column() : columns.first());
    for (int i = 0; i < lines.size(); ++i) {
        const QStringList& fields = lines.at(i);
        for (int j = 0; j < fields.size(); ++j) {
            const QString field = fields.at(j);
            // An empty field of a block leaves its cell as it is.
            if (field.trimmed().isEmpty())
                continue;
            if (i >= rows.size() || j >= columns.size()) {
                const QString place = placeNamed(firstRowNumber + i, firstColumnNumber + j);
                const bool pastRow = i >= rows.size();
                const int beyond = pastRow ? i - rows.size() : j - columns.size();
                const QList<int>& hidden = pastRow ? rowsHiddenAfter : columnsHiddenAfter;
                const Qt::Orientation orientation = pastRow ? Qt::Vertical : Qt::Horizontal;
                if (beyond < hidden.size())
                    notTaken.append({place, QStringLiteral("\"%1\" is not taken: it falls on %2, hidden in this table.")
                                                .arg(field.trimmed(), hiddenPointNamed(orientation, hidden.at(beyond)))});
                else
                    notTaken.append(
                        {place, QStringLiteral("\"%1\" is not taken: it falls past the table's edge.").arg(field.trimmed())});
                continue;
            }
            const int row = rows.at(i);
            const int column = columns.at(j);
            const QModelIndex index = model()->index(row, column);
            if (row == 0 || column == 0) {
                (row == 0 ? xPoints : yPoints) << PastedPoint{row, column, field};
                continue;
            }
            const auto refuse = [this, &notTaken, row, column](const QString& why) {
                notTaken.append({placeOf(row, column), why});
            };
            // The copied step, where this table shows it as the text copied:
            // the same format (and, for a combo, the same label); otherwise
            // the text is read as typed in this table's format.
            bool isStep = false;
            const int copied = steps.value(i).value(j).toInt(&isStep);
            if (isStep && table->cellText(copied) == field) {
                if (copied < limits.min || copied > limits.max)
                    refuse(QStringLiteral("\"%1\" is not taken: this value lies between %2 and %3.")
                               .arg(field, table->cellText(limits.min), table->cellText(limits.max)));
                else
                    model()->setData(index, copied, MapModel::MapStoredRole);
                continue;
            }
            if (!reader) {
                // A combo's label or key.
                if (!model()->setData(index, field, Qt::EditRole))
                    refuse(QStringLiteral("\"%1\" is not taken: no option of this map is named so.")
                               .arg(field.trimmed()));
                continue;
            }
            int raw = index.data(MapModel::MapStoredRole).toInt();
            const QString why = readAsTyped(reader.get(), raw, field, &raw);
            if (!why.isEmpty()) {
                refuse(why);
                continue;
            }
            model()->setData(index, raw, MapModel::MapStoredRole);
        }
    }
    pasteAxisPoints(Qt::Horizontal, xPoints, &notTaken);
    pasteAxisPoints(Qt::Vertical, yPoints, &notTaken);
    if (notTaken.isEmpty())
        return;
    // The first values named whole on a line of their own, short enough for
    // a narrow status bar; then each value with why, to be read in the
    // message's tip however many there are.
    const int Named = 3;
    QStringList named;
    for (int k = 0; k < notTaken.size() && k < Named; ++k) {
        const QString& why = notTaken.at(k).second;
        // The words start with the text refused, in quotes.
        const int end = why.startsWith(QLatin1Char('"')) ? why.indexOf(QLatin1Char('"'), 1) : -1;
        named << (end > 0 ? QStringLiteral("%1 %2").arg(notTaken.at(k).first.toLower(), why.left(end + 1))
                          : notTaken.at(k).first.toLower());
    }
    QString words = QStringLiteral("Pasted, but %1 not taken: %2")
                        .arg(notTaken.size() == 1 ? QStringLiteral("one value was")
                                                  : QStringLiteral("%1 values were").arg(notTaken.size()),
                             named.join(QStringLiteral("; ")));
    if (notTaken.size() > Named)
        words += QStringLiteral("; %1 more").arg(notTaken.size() - Named);
    words += QStringLiteral(".\nNothing changed where they would go:");
    for (const auto& refused : qAsConst(notTaken))
        words += QStringLiteral("\n%1: %2").arg(refused.first, refused.second);
    emit inputRefused(words);
}

void MapView::selectAll()
{
    if (!model() || !selectionModel())
        return;
    const int rows = model()->rowCount();
    const int columns = model()->columnCount();
    if (rows <= 1 || columns <= 1)
        return;
    // One range, so that Copy after Select all takes the whole table.
    const QItemSelection all(model()->index(1, 1), model()->index(rows - 1, columns - 1));
    selectionModel()->select(all, QItemSelectionModel::Select);
}

void MapView::requestStartLiveReadValues()
{
    const MapConfGuiIF* m = map();
    if (!m)
        return;
    m->requestStartLiveReadValues();
    liveReadAction->setText(QStringLiteral("Stop Live Read"));
    liveReadActive = true;
}

void MapView::requestStopLiveReadValues()
{
    const MapConfGuiIF* m = map();
    if (!m)
        return;
    m->requestStopLiveReadValues();
    liveReadAction->setText(QStringLiteral("Start Live Read"));
    liveReadActive = false;
}
