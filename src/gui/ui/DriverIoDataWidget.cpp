/*
 * Lets the user bind inputs and outputs to the functions of a gearbox, one labelled row per
 * function inside category boxes. populate creates the rows; each is a one-row list view whose
 * model reads text and colour from the input or output container, and whose delegate opens a
 * picker over it. A choice goes from the picker through a model into the container, whose signal
 * then makes the row read itself again. Changes to a binding that a chosen CAN device keeps are
 * refused with a message box before the container is touched. setColumnCount and widthFor arrange
 * the four big boxes in one to three columns.
 */
#include "gui/ui/DriverIoDataWidget.h"
#include "base/LogCategories.h"

#include "dictionaries/DriverIoFunctionDictionary.h"
#include "dictionaries/GearboxDescriptor.h"
#include "dictionaries/IoUnitDictionary.h"
#include "gui/ComboIoItemModel.h"
#include "gui/IoData.h"
#include "gui/ui/PickerCombo.h"
#include "io/DriverInputContainer.h"
#include "io/DriverOutputContainer.h"
#include "io/Io.h"
#include "io/IoDictionary.h"
#include "io/IoTypeGuiDesc.h"
#include "maps/VisualConfig.h"
#include "presets/PresetData.h"

#include <QBrush>
#include <QComboBox>
#include <QDebug>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMessageBox>
#include <QListView>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyleOptionMenuItem>
#include <QStylePainter>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Colour of an unbound row, and the start of the gradient of a bound one, so both look alike at
// the left end.
const QColor NoIoColor(0x4D4D4D);

// The gradient points are painter coordinates, not fractions of the row: left of about x = 200 the
// brush stays NoIoColor, whatever the row's width. With a null end there is only the first stop,
// which paints the whole row in NoIoColor.
QBrush gradientTo(const QColor *end)
{
    QLinearGradient gradient(QPointF(200, 0), QPointF(500, 150));
    gradient.setColorAt(0.0, NoIoColor);
    if (end)
        gradient.setColorAt(1.0, *end);
    return QBrush(gradient);
}

// End colour of a bound input's row, by its type id. Ids 1 and 3 share one colour, and an id
// without a case gets the default one.
QColor inputColor(int typeId)
{
    switch (typeId) {
    case 0: return QColor(0xC4AEFC);
    case 1:
    case 3: return QColor(0x25E601);
    case 2: return QColor(0xAAE98F);
    case 4: return QColor(0xEC3AA3);
    case 5: return QColor(0x986BEB);
    case 7: return QColor(0x66CCCC);
    case 14: return QColor(Qt::white);
    default: return QColor(0x298877);
    }
}

// Label of a function, with its unit when the unit has a text.
QString functionLabel(const DriverIoFunctionDictionary *dictionary, int function)
{
    // A function without a description still gets a readable label: 7 gives "Function 7". With a
    // description labelled "Speed" and a unit text "rpm" the result is "Speed [rpm]".
    const DriverIoDesc *desc = dictionary ? dictionary->getDriverIoDesc(function) : nullptr;
    if (!desc)
        return QStringLiteral("Function %1").arg(function);
    QString text = desc->label;
    const QString unit = IoUnitDictionary::desc(desc->unit)->text;
    if (!unit.isEmpty())
        text += QStringLiteral(" [%1]").arg(unit);
    return text;
}

// The one-row view of an assignment looks like a drop-down list, so it opens
// like one: a click, Space, Alt+Down or Alt+Up, or F4 (besides the double
// click and the platform's edit key every view has).
class PickerRowView : public QListView
{
public:
    explicit PickerRowView(QWidget *parent) : QListView(parent) {}

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        // Remembers where the press began, so that the release can tell a click from a drag. The
        // index is persistent: if the row goes away in between, it turns invalid and matches
        // nothing at the release.
        m_pressed = event->button() == Qt::LeftButton ? QPersistentModelIndex(indexAt(event->pos()))
                                                      : QPersistentModelIndex();
        QListView::mousePressEvent(event);
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        const QModelIndex index = indexAt(event->pos());
        // A click needs the left button both pressed and released on the same valid row; a press
        // on the row with a release beside it opens nothing.
        const bool click = event->button() == Qt::LeftButton && index.isValid() && m_pressed == index;
        // Forgotten before the base class runs, so an old press can never pair with a later
        // release.
        m_pressed = QPersistentModelIndex();
        QListView::mouseReleaseEvent(event);
        // The base handler may itself have started an editor, for which a second edit() would
        // fail; hence the state is asked only after it.
        if (click && state() != EditingState)
            edit(index);
    }

    bool event(QEvent *event) override
    {
        // Space also pauses the logger's plot: on a focused picker it opens
        // the picker instead.
        if (event->type() == QEvent::ShortcutOverride && opens(static_cast<QKeyEvent *>(event))
            && state() != EditingState) {
            // An accepted ShortcutOverride makes Qt deliver the key as an ordinary key press
            // instead of firing the shortcut, and keyPressEvent then opens the picker.
            event->accept();
            return true;
        }
        return QListView::event(event);
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        // While an editor is open the keys go to the base class, so they cannot start a second
        // one.
        if (opens(event) && model() && state() != EditingState) {
            // A view reached by Tab may have no current row yet; the first row, the only one these
            // models have, is then taken.
            QModelIndex index = currentIndex();
            if (!index.isValid())
                index = model()->index(0, 0, rootIndex());
            if (index.isValid()) {
                setCurrentIndex(index);
                edit(index);
                event->accept();
                return;
            }
        }
        QListView::keyPressEvent(event);
    }

private:
    static bool opens(const QKeyEvent *event)
    {
        const int key = event->key();
        // The keypad flag is dropped because arrow keys can carry it on some platforms and
        // keyboards; Alt+Down would otherwise fail the exact comparison below.
        const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
        return (key == Qt::Key_Space && modifiers == Qt::NoModifier)
               || (key == Qt::Key_F4 && modifiers == Qt::NoModifier)
               || ((key == Qt::Key_Down || key == Qt::Key_Up) && modifiers == Qt::AltModifier);
    }

    QPersistentModelIndex m_pressed;
};

// An output's picker: its list ticks the outputs of the function, none of
// which is a choice of the picker, so the picker shows what its row holds
// (the bound outputs, or "[Not selected]"), never an entry of the list.
class OutputPickerCombo : public PickerCombo
{
public:
    // The row is held before any model is set, since setModel already shows the row's text.
    OutputPickerCombo(const QModelIndex &row, QWidget *parent) : PickerCombo(parent) { holdRow(row); }

    // Callers must use the OutputPickerCombo type, as createEditor does, to be sure of getting
    // this version with its connections.
    void setModel(QAbstractItemModel *model)
    {
        QComboBox::setModel(model);
        // A tick binds at once: the row then holds another text.
        connect(model, &QAbstractItemModel::dataChanged, this, &OutputPickerCombo::showRow);
        // The list is also reset when an IO is created or deleted, which can change the current
        // entry of a combo box; the row's text is put back then.
        connect(model, &QAbstractItemModel::modelReset, this, &OutputPickerCombo::showRow);
        showRow();
    }
};

// A picker opened over its row is as high as it needs to show its entry
// whole (the row is lower: underscores and descenders would be cut).
QRect pickerRect(const QWidget *editor, const QStyleOptionViewItem &option)
{
    // Only the height grows: a row 20 high with an editor that wants 26 gives 26, while a row of
    // 32 stays 32. Position and width remain those of the row.
    QRect rect = option.rect;
    rect.setHeight(qMax(rect.height(), editor->sizeHint().height()));
    return rect;
}

QLabel *makeLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFrameStyle(QFrame::NoFrame | QFrame::Plain);
    return label;
}

} // namespace

// ---------------------------------------------------------------- rows

DriverRowModel::DriverRowModel(const IoDataItemModelIF *ioDataModel, QObject *parent)
    : QAbstractListModel(parent)
{
    // Without an IO table the row still works, but renames and deletions of IOs do not refresh it.
    // Deleting an IO or clearing the configuration can empty the row without any change made
    // through its picker, so those signals count too.
    if (ioDataModel) {
        connect(ioDataModel, &IoDataItemModelIF::ioChanged, this, &DriverRowModel::rowChanged);
        connect(ioDataModel, &IoDataItemModelIF::endIoDelete, this, &DriverRowModel::rowChanged);
        connect(ioDataModel, &IoDataItemModelIF::endConfigClear, this, &DriverRowModel::rowChanged);
    }
}

int DriverRowModel::rowCount(const QModelIndex &parent) const
{
    // A list has no children: only the root has the single row.
    return parent.isValid() ? 0 : 1;
}

Qt::ItemFlags DriverRowModel::flags(const QModelIndex &index) const
{
    // The row is editable but not selectable, so no selection colour covers the background that
    // tells the bound type.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsEditable : Qt::ItemIsEnabled;
}

void DriverRowModel::rowChanged()
{
    // Target of the IO table's signals here and of the containers' assignment signals in the
    // derived models. It carries no data: the view asks data() again, which reads the container
    // afresh, so the model caches nothing that could go stale.
    const QModelIndex row = index(0, 0);
    emit dataChanged(row, row, {Qt::DisplayRole, Qt::BackgroundRole});
}

// ---------------------------------------------------------------- inputs

DriverInputModel::DriverInputModel(DriverInputContainer *container, int fn, QObject *parent,
                                   const IoDataItemModelIF *ioDataModel)
    : DriverRowModel(ioDataModel, parent), function(fn), inputContainer(container)
{
    if (container)
        connect(container, &DriverInputContainer::assignmentsChanged, this, &DriverInputModel::rowChanged);
}

QVariant DriverInputModel::data(const QModelIndex &index, int role) const
{
    // Looked up at each call and used at once, so no pointer to an input outlives its deletion. A
    // null container reads as an unbound function.
    const IoGuiIF *input =
        inputContainer ? static_cast<const DriverInputContainer *>(inputContainer)->getInputByFunction(function)
                       : nullptr;
    switch (role) {
    case Qt::DisplayRole:
        return input ? input->getAlias() : QStringLiteral("[Not selected]");
    case Qt::BackgroundRole: {
        if (!input)
            return QBrush(NoIoColor);
        const QColor end = inputColor(input->getTypeId());
        return gradientTo(&end);
    }
    default:
        Q_UNUSED(index)
        return QVariant();
    }
}

bool DriverInputModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || !inputContainer)
        return false;
    // An invalid QVariant means "unbind", while a valid one holds an io_id. A value of 0 is
    // therefore still an attempt to bind, and the delegate sends QVariant() for the first entry.
    if (value.isValid()) {
        // An io_id of no input changes nothing (setInputFunction refuses it).
        return inputContainer->setInputFunction(inputContainer->getInputByIoId(value.toInt()), function);
    }
    // Unbinding a function that has no input is a success with nothing to do. No dataChanged is
    // emitted here: the row is refreshed by the signals connected to rowChanged.
    if (IoGuiIF *holder = inputContainer->getInputByFunction(function))
        inputContainer->unsetInputFunction(holder, function);
    return true;
}

DriverInputDelegate::DriverInputDelegate(const IoGuiDictionary *guiDictionary, QList<int> types,
                                         DriverInputContainer *container, const IoDataItemModelIF *ioData, int fn,
                                         QObject *parent)
    : QStyledItemDelegate(parent), ioTypes(types), ioGuiDictionary(guiDictionary), ioDataModel(ioData),
      inputContainer(container), function(fn)
{
}

QWidget *DriverInputDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &,
                                           const QModelIndex &index) const
{
    if (!index.isValid())
        return nullptr;
    auto *combo = new PickerCombo(parent);
    // The list model belongs to the combo, so both go together when the view deletes the editor.
    combo->setModel(new ComboIoItemModel(ioTypes, ioGuiDictionary, ioDataModel, combo));
    // The choice is taken at the click, as an output's is: the row then
    // shows what a save writes, and Escape has no choice left to drop.
    auto *self = const_cast<DriverInputDelegate *>(this);
    // activated comes from a user's choice only, not from setCurrentIndex, so the preselection in
    // setEditorData commits nothing. commitData must come first: it makes the view call
    // setModelData, which reads the combo that closeEditor then gives up.
    connect(combo, QOverload<int>::of(&QComboBox::activated), self, [self, combo] {
        emit self->commitData(combo);
        emit self->closeEditor(combo);
    });
    return combo;
}

void DriverInputDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *combo = qobject_cast<QComboBox *>(editor);
    // Only as the picker opens: its row told of a change must neither move
    // the entry the user is at nor open the list again.
    if (!combo || !index.isValid() || combo->isVisible())
        return;
    const IoGuiIF *input =
        inputContainer ? static_cast<const DriverInputContainer *>(inputContainer)->getInputByFunction(function)
                       : nullptr;
    // Starts the list at the bound input by comparing io_ids, because entry positions shift as IOs
    // come and go. Without a match the combo stays at the entry it had.
    if (input && ioDataModel) {
        const int id = int(ioDataModel->getIoId(input->getId(), IO_DIRECTION_INPUT));
        for (int row = 0; row < combo->count(); ++row)
            if (combo->itemData(row, Qt::UserRole).toInt() == id)
                combo->setCurrentIndex(row);
    }
    combo->showPopup();
}

void DriverInputDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    auto *combo = qobject_cast<QComboBox *>(editor);
    if (!combo || !model)
        return;
    // 0 stands for no choice: the first entry, or no current entry at all (index -1).
    const int chosen = combo->currentIndex() > 0 ? combo->currentData(Qt::UserRole).toInt() : 0;
    QString category;
    io_id kept = 0;
    const CanEntityDesc *device = presets ? presets->deviceKeepingInput(function, &category, &kept) : nullptr;
    // Choosing the input the device already keeps is let through. With 12 kept, choosing 12 goes
    // on to setData, while 15 or the first entry is refused and the model is left as it was.
    if (device && chosen != kept) {
        // Reading the configuration again would give the function back to
        // the device's input: a binding made here would not reopen as saved.
        const IoGuiIF *holder = inputContainer ? inputContainer->getInputByIoId(int(kept)) : nullptr;
        const QString refused = chosen ? QStringLiteral("it was not bound to \"%1\".").arg(combo->currentText())
                                       : QStringLiteral("it was not taken from it.");
        // The five texts are filled in by one arg() call, so a "%1" inside an alias or device name
        // is not taken for a placeholder.
        const QString text =
            QStringLiteral("\"%1\" comes from the CAN device \"%2\" chosen as %3, which keeps it on \"%4\": %5"
                           "\n\nTo bind it to another input, first choose \"[None]\" as %3 in System setup > "
                           "General settings.")
                .arg(functionText, device->name, category, holder ? holder->getAlias() : QString(), refused);
        // The delegate's parent is the view, so the box hangs on the view's window and not on the
        // editor, which is closed right after this call.
        auto *where = qobject_cast<QWidget *>(parent());
        auto *box = new QMessageBox(QMessageBox::Information, QStringLiteral("Function kept by a CAN device"), text,
                                    QMessageBox::Ok, where ? where->window() : nullptr);
        box->setAttribute(Qt::WA_DeleteOnClose);
        // open() returns at once, so the editor can finish closing while the message stands;
        // WA_DeleteOnClose then frees the box.
        box->open();
        return;
    }
    if (combo->currentIndex() > 0)
        model->setData(index, combo->currentData(Qt::UserRole).toInt(), Qt::EditRole);
    else
        model->setData(index, QVariant(), Qt::EditRole);
}

void DriverInputDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                               const QModelIndex &) const
{
    // The view calls this at the opening and whenever it lays its editors out again, so the height
    // is worked out anew each time.
    editor->setGeometry(pickerRect(editor, option));
    if (auto *combo = qobject_cast<QComboBox *>(editor))
        combo->showPopup();
}

DriverInputWidget::DriverInputWidget(const IoGuiDictionary *ioGuiDictionary,
                                     const DriverIoFunctionDictionary *dictionary,
                                     const IoDataItemModelIF *ioDataModel, DriverInputContainer *inputContainer,
                                     int function, QWidget *parent, const PresetData *presets)
    : QWidget(parent)
{
    view = new PickerRowView(this);
    view->setMaximumHeight(32);
    // A view owns neither its model nor its delegate; their parents here, the widget and the view,
    // delete them with the row.
    model = new DriverInputModel(inputContainer, function, this, ioDataModel);
    view->setModel(model);
    auto *delegate = new DriverInputDelegate(ioGuiDictionary, IoDictionary::getSelectableInputTypeList(),
                                             inputContainer, ioDataModel, function, view);
    const DriverIoDesc *desc = dictionary ? dictionary->getDriverIoDesc(function) : nullptr;
    delegate->presets = presets;
    // The refusal message names the function without its unit, unlike the label above the row.
    delegate->functionText = desc ? desc->label : functionLabel(dictionary, function);
    view->setItemDelegate(delegate);
    label = makeLabel(functionLabel(dictionary, function), this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 5, 5, 5);
    layout->addWidget(label);
    layout->addWidget(view);
}

// ---------------------------------------------------------------- outputs

DriverOutputModel::DriverOutputModel(DriverOutputContainer *container, int fn, QObject *parent,
                                     const IoDataItemModelIF *ioDataModel)
    : DriverRowModel(ioDataModel, parent), function(fn), outputContainer(container)
{
    if (container)
        connect(container, &DriverOutputContainer::assignmentsChanged, this, &DriverOutputModel::rowChanged);
}

QVariant DriverOutputModel::data(const QModelIndex &, int role) const
{
    // Unlike an input function, an output function can hold several outputs at once; the row lists
    // all their aliases.
    const QList<IoGuiIF *> outs = outputContainer ? outputContainer->getOutputsByFunction(function)
                                                  : QList<IoGuiIF *>();
    switch (role) {
    case Qt::DisplayRole: {
        if (outs.isEmpty())
            return QStringLiteral("[Not selected]");
        QString text;
        for (const IoGuiIF *out : outs)
            text += QStringLiteral("%1, ").arg(out->getAlias());
        return text;
    }
    case Qt::BackgroundRole: {
        if (outs.isEmpty())
            return QBrush(NoIoColor);
        // Several outputs may differ in type, so they share one fixed colour; the type id decides
        // only when there is exactly one.
        if (outs.size() > 1) {
            const QColor many(0x298877);
            return gradientTo(&many);
        }
        QColor end;
        switch (outs.first()->getTypeId()) {
        case 101: end = QColor(0x2525E4); break;
        case 100:
        case 108: end = QColor(0x1D7E3A); break;
        case 102:
        case 107: end = QColor(0xFFFFFF); break;
        // A type without a colour of its own looks like an unbound row, and only the text tells
        // them apart.
        default: return gradientTo(nullptr);
        }
        return gradientTo(&end);
    }
    default:
        return QVariant();
    }
}


DriverIoSelectionModel::DriverIoSelectionModel(QList<int> types, const IoDataItemModelIF *ioData,
                                               DriverOutputContainer *container, int fn,
                                               const IoGuiDictionary *guiDictionary, QObject *parent)
    : QStandardItemModel(parent), ioDataModel(ioData), function(fn), ioTypes(types), outputContainer(container),
      ioGuiDictionary(guiDictionary)
{
    // Without an IO table the model stays empty: rowCount gives 0 and locate finds nothing.
    if (!ioDataModel)
        return;
    // The reset opens before the table changes and closes after it. Row numbers are computed from
    // the live counts, so one new IO shifts all rows of the types after it, and old indexes must
    // not survive.
    connect(ioDataModel, &IoDataItemModelIF::beginIoCreate, this, &DriverIoSelectionModel::beginResetModel);
    connect(ioDataModel, &IoDataItemModelIF::beginIoDelete, this, &DriverIoSelectionModel::beginResetModel);
    // The placeholders follow the new count before the views read it again.
    connect(ioDataModel, &IoDataItemModelIF::endIoCreate, this, [this] {
        syncPlaceholders();
        endResetModel();
    });
    connect(ioDataModel, &IoDataItemModelIF::endIoDelete, this, [this] {
        syncPlaceholders();
        endResetModel();
    });
}

// QStandardItemModel hands out valid indexes only for rows it holds itself, while the content here
// comes from the IO table. Empty rows are therefore kept in the base class, as many as rowCount
// gives. They must be renewed whenever that count changes, or the new rows could not be addressed.
void DriverIoSelectionModel::syncPlaceholders()
{
    // The base class would announce inserted or removed rows; inside a reset the views must hear
    // only of the reset.
    const QSignalBlocker blocker(this);
    QStandardItemModel::setRowCount(rowCount());
    QStandardItemModel::setColumnCount(1);
}

int DriverIoSelectionModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !ioDataModel)
        return 0;
    int rows = 0;
    // The rows are the IOs of the selectable types, one type after the other in the order of
    // ioTypes; locate undoes this sum and must walk the same order.
    for (int type : ioTypes)
        rows += ioDataModel->ioCount(ioTypeId_t(type));
    return rows;
}

bool DriverIoSelectionModel::locate(int row, int *typeId, int *typeRow, int *band) const
{
    if (!ioDataModel || row < 0)
        return false;
    // Turns a list row into a type and a row within that type. With counts 3, 0 and 2, row 4
    // passes the first type (4 - 3 = 1), skips the empty one and ends at row 1 of the third, in
    // band 1. The outputs are written only when true is returned.
    int nonEmpty = 0;
    for (int type : ioTypes) {
        const int count = ioDataModel->ioCount(ioTypeId_t(type));
        if (count <= 0)
            continue;
        if (row < count) {
            *typeId = type;
            *typeRow = row;
            *band = nonEmpty;
            return true;
        }
        row -= count;
        // Empty types do not count, so neighbouring groups on screen get different shades in
        // data().
        ++nonEmpty;
    }
    return false;
}

QVariant DriverIoSelectionModel::data(const QModelIndex &index, int role) const
{
    int typeId = 0, typeRow = 0, band = 0;
    if (!index.isValid() || !locate(index.row(), &typeId, &typeRow, &band))
        return QVariant();
    const IoGuiIF *io = ioDataModel->getIo(ioTypeId_t(typeId), typeRow);
    if (!io) {
        if (role == Qt::DisplayRole)
            qCWarning(lcGui) << "virtual QVariant DriverIoSelectionModel::data(const QModelIndex&, int) const"
                     << "CRITICAL: io not found, idx out of range or type+row incorrectly calculated,typeId is"
                     << typeId << "and row is" << typeRow;
        return QVariant();
    }
    // The io_id, not the row, identifies the output in the container and in the text: id 12 named
    // "Lockup" with the tag "PWM" reads "12_Lockup :PWM".
    const int id = int(ioDataModel->getIoId(ioTypeId_t(typeId), typeRow));
    switch (role) {
    case Qt::DisplayRole: {
        const IoTypeGuiDesc *desc = ioGuiDictionary ? ioGuiDictionary->typeDesc(typeId) : nullptr;
        return QStringLiteral("%1_").arg(id) + io->getAlias() + QStringLiteral(" :")
               + (desc ? desc->typeTag : QString());
    }
    // The tick is read from the output itself at each call, so it follows the container without a
    // copy kept here.
    case Qt::CheckStateRole:
        return io->function_getAll().contains(function) ? Qt::Checked : Qt::Unchecked;
    case Qt::UserRole:
        return id;
    case PickerCombo::TickEffectRole: {
        // A tick may take the output from another function: backing out
        // gives it back.
        QVariantList held;
        // The list of functions the output has now. Written back through setData under the same
        // role, it restores that state: an output held by function 4 gives [4] before a tick for
        // function 9, and [4] is what returns it.
        for (int f : outputContainer ? outputContainer->outputFunctions(id) : QList<int>())
            held << f;
        return held;
    }
    case Qt::BackgroundRole:
        return QBrush(QColor(band % 2 ? 0x5D5D5D : 0x4D4D4D));
    default:
        return QVariant();
    }
}

bool DriverIoSelectionModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // Handles three cases: a list of functions to restore, a tick to toggle, and other roles,
    // which go to the base class. The device check below applies to toggles only.
    if (role == PickerCombo::TickEffectRole) {
        QList<int> functions;
        for (const QVariant &f : value.toList())
            functions << f.toInt();
        if (!outputContainer || !outputContainer->restoreOutputFunctions(index.data(Qt::UserRole).toInt(), functions))
            return false;
        // Only the tick has to be repainted here; OutputPickerCombo also listens to this signal to
        // renew the row's text.
        emit dataChanged(index, index, {Qt::CheckStateRole});
        return true;
    }
    if (role != Qt::CheckStateRole)
        return QStandardItemModel::setData(index, value, role);
    if (!outputContainer)
        return false;
    // A tick toggles whatever value the view sends: the container decides.
    const int id = index.model() ? index.data(Qt::UserRole).toInt() : 0;
    // The present state decides the direction: a checked output is released, an unchecked one is
    // bound. Calling this twice thus undoes the first call.
    const int state = index.data(Qt::CheckStateRole).toInt();
    int sent = 0;
    QString category;
    const CanEntityDesc *device = presets ? presets->deviceKeepingOutput(io_id(id), &sent, &category) : nullptr;
    // Refuses two moves: unticking the function the device is sent, and ticking another one. If
    // the device keeps function 7, the picker of 7 cannot untick the output and the picker of 9
    // cannot tick it, but the picker of 9 may still untick it.
    if (device && (state == Qt::Checked) == (sent == function)) {
        // Reading the configuration again would make the device's function
        // the output's only one: the change would not reopen as saved.
        const QString output = index.data(Qt::DisplayRole).toString();
        const auto labelOf = [this](int f) {
            const DriverIoDesc *desc = functions ? functions->getDriverIoDesc(f) : nullptr;
            return desc ? desc->label : QStringLiteral("Function %1").arg(f);
        };
        const QString what = sent == function
                                 ? QStringLiteral("it was not taken from it.")
                                 : QStringLiteral("it was not given \"%1\".").arg(labelOf(function));
        const QString text =
            QStringLiteral("\"%1\" sends \"%2\" to the CAN device \"%3\" chosen as %4, which keeps it: %5\n\n"
                           "To change it, first choose \"[None]\" as %4 in System setup > General settings.")
                .arg(output, labelOf(sent), device->name, category, what);
        // createEditor makes the combo this model's parent, which is what lets the model find it
        // here.
        auto *combo = qobject_cast<QComboBox *>(QObject::parent());
        // Put off to the next turn of the event loop, because the list that is closed is still in
        // the middle of handling this tick. With the combo as context, nothing runs if the combo
        // is gone by then.
        QTimer::singleShot(0, combo, [combo, text] {
            combo->hidePopup();
            auto *box = new QMessageBox(QMessageBox::Information, QStringLiteral("Function kept by a CAN device"),
                                        text, QMessageBox::Ok, combo->window());
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->open();
        });
        return false;
    }
    if (state == Qt::Unchecked)
        outputContainer->setOutputFunction(id, function);
    else if (state == Qt::Checked)
        outputContainer->unsetOutputFunction(id, function);
    else
        return false;
    // Tells the list to repaint the tick and the picker to renew its text at once, while the list
    // stays open.
    emit dataChanged(index, index, {Qt::CheckStateRole});
    return true;
}

Qt::ItemFlags DriverIoSelectionModel::flags(const QModelIndex &) const
{
    // The same flags for every row; checkable is what makes the view draw and toggle the ticks.
    return Qt::ItemIsEditable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled;
}

DriverOutputDelegate::DriverOutputDelegate(const IoGuiDictionary *guiDictionary, QList<int> types,
                                           DriverOutputContainer *container, const IoDataItemModelIF *ioData, int fn,
                                           QObject *parent)
    : QStyledItemDelegate(parent), ioTypes(types), ioDataModel(ioData), ioGuiDictionary(guiDictionary),
      outputContainer(container), function(fn)
{
}

QWidget *DriverOutputDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &,
                                            const QModelIndex &index) const
{
    if (!index.isValid())
        return nullptr;
    // The model gets the combo as parent, both for its lifetime and for the lookup in setData.
    auto *combo = new OutputPickerCombo(index, parent);
    auto *model = new DriverIoSelectionModel(ioTypes, ioDataModel, outputContainer, function, ioGuiDictionary, combo);
    model->presets = presets;
    model->functions = functions;
    // Must come before setModel: without the placeholder rows the combo would get a row count but
    // no valid index for any row.
    model->syncPlaceholders();
    combo->setModel(model);
    return combo;
}

void DriverOutputDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    // OutputPickerCombo has no Q_OBJECT macro of its own, so qobject_cast could not tell it from
    // its base class.
    auto *combo = dynamic_cast<OutputPickerCombo *>(editor);
    // Only as the picker opens: the row told of a change (a tick of this very
    // picker among them) must not take the ticks that Escape backs out to
    // anew, nor open the list again. The picker follows its row by itself.
    if (!combo || combo->isVisible())
        return;
    // The row is held before the list opens, so the closed box shows the bound outputs and not an
    // entry of the list.
    combo->holdRow(index);
    // Opened by the user: the list of outputs, not a closed box to click again.
    combo->showPopup();
}

void DriverOutputDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                                const QModelIndex &) const
{
    editor->setGeometry(pickerRect(editor, option));
}

DriverOutputWidget::DriverOutputWidget(const IoGuiDictionary *ioGuiDictionary,
                                       const DriverIoFunctionDictionary *dictionary,
                                       const IoDataItemModelIF *ioDataModel, DriverOutputContainer *outputContainer,
                                       int function, QWidget *parent, const PresetData *presets)
    : QWidget(parent)
{
    const DriverIoDesc *desc = dictionary ? dictionary->getDriverIoDesc(function) : nullptr;
    view = new PickerRowView(this);
    model = new DriverOutputModel(outputContainer, function, this, ioDataModel);
    // The types offered come from the function's own description, whereas an input picker offers
    // one common list. A function without a description gets an empty list, so its picker has no
    // rows.
    delegate = new DriverOutputDelegate(ioGuiDictionary, desc ? desc->selectableIoTypes : QList<int>(),
                                        outputContainer, ioDataModel, function, this);
    delegate->presets = presets;
    delegate->functions = dictionary;
    view->setModel(model);
    view->setItemDelegate(delegate);
    view->setMaximumHeight(32);
    label = makeLabel(functionLabel(dictionary, function), this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 5, 5, 5);
    layout->addWidget(label);
    layout->addWidget(view);
}

// ---------------------------------------------------------------- panel

DriverIoDataWidget::DriverIoDataWidget(QWidget *parent)
    : QWidget(parent)
{
}

// The boxes wait for the first gearbox: until then the panel has nothing to
// show, and start-up pays for none of them.
void DriverIoDataWidget::buildBoxes()
{
    inputsBox = new QGroupBox(QStringLiteral("Inputs"), this);
    outputsBox = new QGroupBox(QStringLiteral("Outputs"), this);
    strategiesBox = new QGroupBox(QStringLiteral("Strategies"), this);
    torqueFuelBox = new QGroupBox(QStringLiteral("Torque/Fuel"), this);
    inputsLayout = new QVBoxLayout(inputsBox);
    outputsLayout = new QVBoxLayout(outputsBox);
    strategiesLayout = new QVBoxLayout(strategiesBox);
    torqueFuelLayout = new QVBoxLayout(torqueFuelBox);

    // Walks the enum by number, so its values must be contiguous between these two ends.
    for (int c = DIOC_MANDATORY_INPUTS; c <= DIOC_SECONDARY_INJECTION; ++c) {
        const auto category = DriverIoCategories_e(c);
        // A title is plain text: "&" is no mnemonic.
        QString title = DriverIoCategory_descriptions.value(category);
        auto *box = new QGroupBox(title.replace(QLatin1Char('&'), QStringLiteral("&&")), this);
        auto *layout = new QVBoxLayout(box);
        // The column is chosen by enum value: 4 goes to the inputs, 12 to the strategies, 16 to
        // torque/fuel, and 13, named nowhere, to the outputs. Reordering the enum would move boxes
        // between columns.
        QVBoxLayout *column = c < 6                                  ? inputsLayout
                              : (c == 11 || c == 12)                 ? strategiesLayout
                              : (c == 15 || c == 16 || c == 18)      ? torqueFuelLayout
                                                                     : outputsLayout;
        column->addWidget(box);
        categoryBoxes.insert(category, qMakePair(box, layout));
    }
    for (QVBoxLayout *l : {inputsLayout, outputsLayout, strategiesLayout, torqueFuelLayout})
        l->setAlignment(Qt::AlignTop);

    auto *columns = new QHBoxLayout(this);
    for (QVBoxLayout *&column : m_columnLayouts) {
        column = new QVBoxLayout();
        columns->addLayout(column);
    }
    middleLayout = m_columnLayouts[1];
    // 0 is no real column count, so the call below cannot take its early return and places the
    // boxes for the first time.
    m_columnCount = 0;
    setColumnCount(3);
}

// The column of each big box for a given number of columns: inputs |
// strategies and torque/fuel | outputs side by side, the outputs under the
// strategies, or all in one column.
namespace {

int columnOf(int box, int columns)
{
    // Rows stand for one, two and three columns, entries for the boxes in the order of the order
    // arrays in setColumnCount and widthFor; the three must stay in step. With two columns, box 3
    // (outputs) lands in column 1; with three, in column 2.
    static const int place[3][4] = {{0, 0, 0, 0}, {0, 1, 1, 1}, {0, 1, 1, 2}};
    return place[columns - 1][box];
}

} // namespace

void DriverIoDataWidget::setColumnCount(int columns)
{
    // Out-of-range requests are clamped, 0 to 1 and 5 to 3, which also keeps the table index in
    // columnOf valid.
    columns = qBound(1, columns, 3);
    // Before the boxes exist there is nothing to arrange, and the request is not remembered:
    // buildBoxes starts with three columns.
    if (!inputsBox || columns == m_columnCount)
        return;
    m_columnCount = columns;
    QGroupBox *const order[4] = {inputsBox, strategiesBox, torqueFuelBox, outputsBox};
    for (QVBoxLayout *column : m_columnLayouts) {
        // Takes out the old stretch along with the boxes; otherwise each change would leave one
        // more stretch above the boxes.
        while (QLayoutItem *item = column->takeAt(0))
            delete item; // the boxes themselves stay children of the panel
    }
    for (int i = 0; i < 4; ++i)
        m_columnLayouts[columnOf(i, columns)]->addWidget(order[i]);
    // The boxes keep their own height; a column's spare room stays below.
    for (QVBoxLayout *column : m_columnLayouts)
        column->addStretch(1);
}

int DriverIoDataWidget::widthFor(int columns) const
{
    columns = qBound(1, columns, 3);
    // Without boxes there is no layout either, so the sums below could not be made.
    if (!inputsBox)
        return minimumSizeHint().width();
    const QGroupBox *const order[4] = {inputsBox, strategiesBox, torqueFuelBox, outputsBox};
    int widest[3] = {0, 0, 0};
    for (int i = 0; i < 4; ++i)
        widest[columnOf(i, columns)] = qMax(widest[columnOf(i, columns)], order[i]->minimumSizeHint().width());
    // Adds the margins, the widest box of each used column and the gaps between them. With margins
    // of 9 each, columns of 200, 150 and 180 and a spacing of 6, three columns need 18 + 530 + 12
    // = 560. This only computes a width and leaves the current arrangement alone.
    const QMargins m = layout()->contentsMargins();
    int width = m.left() + m.right();
    int used = 0;
    for (int w : widest)
        if (w > 0) {
            width += w;
            ++used;
        }
    // One gap fewer than columns, and none for a single one. A layout may report a negative
    // spacing when the style gives no single value, which counts as 0 here.
    return width + qMax(0, used - 1) * qMax(0, static_cast<QBoxLayout *>(layout())->spacing());
}

void DriverIoDataWidget::populate(const IoGuiDictionary *ioGuiDictionary, const DriverIoFunctionDictionary *dictionary,
                                  DriverInputContainer *driverInputs, DriverOutputContainer *driverOutputs,
                                  const IoDataItemModelIF *ioDataModel, const DriverIoDataDesc *driverIoData,
                                  const PresetData *presets)
{
    // Set even when there is no description to show, so the flag tells that populate ran, not that
    // rows exist.
    m_populated = true;
    // The boxes are built once and reused for later gearboxes; only the rows inside them change.
    if (!inputsBox)
        buildBoxes();
    if (!driverIoData)
        return;
    // Rows are appended in the order of the description. Earlier rows are not removed here, so
    // depopulate has to run before the next gearbox is shown.
    for (const DriverIoDesc *desc : driverIoData->ioDescs) {
        if (!desc)
            continue;
        QWidget *w = nullptr;
        if (desc->direction == DriverIoDesc::DRIVER_IO_INPUT) {
            auto *input = new DriverInputWidget(ioGuiDictionary, dictionary, ioDataModel, driverInputs,
                                                int(desc->function), this, presets);
            // These lists are what depopulate deletes from; a row missing in them would outlive
            // its gearbox.
            inputWidgets.append(input);
            w = input;
        } else {
            auto *output = new DriverOutputWidget(ioGuiDictionary, dictionary, ioDataModel, driverOutputs,
                                                  int(desc->function), this, presets);
            outputWidgets.append(output);
            w = output;
        }
        // A category the boxes do not know goes to its direction's column.
        auto box = categoryBoxes.constFind(desc->category);
        if (box != categoryBoxes.constEnd())
            box.value().second->addWidget(w);
        else
            (desc->direction == DriverIoDesc::DRIVER_IO_INPUT ? inputsLayout : outputsLayout)->addWidget(w);
    }
}

void DriverIoDataWidget::depopulate()
{
    // Deleting a widget also takes it out of its layout, so the category boxes are left empty and
    // ready for the next populate. The lists are cleared at once, as their pointers no longer
    // point to anything.
    qDeleteAll(inputWidgets);
    inputWidgets.clear();
    qDeleteAll(outputWidgets);
    outputWidgets.clear();
    m_populated = false;
}

QSize DriverIoDataWidget::sizeHint() const
{
    // The width is a fixed preference whatever the content, while the height follows the layout.
    return QSize(Size_DriverIoDataWidget.width(), QWidget::sizeHint().height());
}
