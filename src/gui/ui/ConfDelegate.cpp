#include "gui/ui/ConfDelegate.h"
#include "base/LogCategories.h"

#include "dictionaries/Limits.h"
#include "gui/IoItemModel.h"
#include "gui/ParamIdDictionary.h"
#include "gui/ui/ComboIo.h"
#include "gui/ui/ComboIoFactory.h"
#include "gui/ui/ComboNumericWidget.h"
#include "gui/ui/MapInputPopup.h"
#include "gui/ui/StepSpinBox.h"
#include "io/Io.h"
#include "io/IoContainer.h"
#include "io/IoTypeDesc.h"
#include "io/IoTypeGuiDesc.h"

#include <QDebug>
#include <QGuiApplication>
#include <QScreen>
#include <QSpinBox>
#include <QStyle>
#include <QAbstractItemView>
#include <QTimer>

#include <google/protobuf/descriptor.h>

#include <limits>

namespace {

// The range a field without limits of its own can hold: an unsigned field
// takes no negative value.
// The whole range of the field's type: an unsigned field holds 0 to
// 4294967295, and its editor shows and steps any of it.
std::pair<qint64, qint64> fieldRange(const IoTypeGuiDesc *guiDesc, int fieldId)
{
    std::pair<qint64, qint64> range{std::numeric_limits<int>::min(), std::numeric_limits<int>::max()};
    const FieldDesc *field = guiDesc && guiDesc->ioTypeDesc ? guiDesc->ioTypeDesc->fields.value(fieldId, nullptr)
                                                            : nullptr;
    if (!field || !field->field)
        return range;
    switch (field->field->cpp_type()) {
    case google::protobuf::FieldDescriptor::CPPTYPE_UINT32:
    case google::protobuf::FieldDescriptor::CPPTYPE_UINT64:
        range = {0, qint64(std::numeric_limits<quint32>::max())};
        break;
    default:
        break;
    }
    return range;
}

// The IO an edit of this cell goes to; null when the model is no IO table
// or the row's IO is gone or of another type.
Io *editedIo(const QAbstractItemModel *model, const QModelIndex &index, const IoTypeGuiDesc *guiDesc)
{
    const auto *ioModel = qobject_cast<const IoItemModel *>(model);
    if (!ioModel || !ioModel->container || !guiDesc)
        return nullptr;
    Io *io = ioModel->container->ios.value(ioModel->ioIdAt(index.row()), nullptr);
    return io && io->getTypeId() == guiDesc->typeId ? io : nullptr;
}

// The io_id of the row's IO, which its own pickers do not offer; 0 when
// the model is no IO table.
io_id editedIoId(const QModelIndex &index)
{
    const auto *ioModel = qobject_cast<const IoItemModel *>(index.model());
    return ioModel ? ioModel->ioIdAt(index.row()) : 0;
}

void openListLater(QComboBox *combo)
{
    // The list opens with its editor; data set anew on an open editor (a
    // picker shown already) leaves the list as the user left it.
    if (combo->isVisible())
        return;
    // The editor is as narrow as its cell; its list is as wide as its
    // longest text, so that no alias is cut.
    if (QAbstractItemView *list = combo->view())
        list->setMinimumWidth(list->sizeHintForColumn(0) + 2 * list->frameWidth()
                              + list->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 8);
    // The view shows the editor after it has been loaded; the list opens then.
    QTimer::singleShot(0, combo, [combo] {
        if (!combo->isVisible())
            return;
        combo->showPopup();
    });
}

} // namespace

bool ConfDelegate::eventFilter(QObject *editor, QEvent *event)
{
    return holdsRefusedReturn(editor, event) || QStyledItemDelegate::eventFilter(editor, event);
}

ConfDelegate::ConfDelegate(const ComboIoFactory *f, const IoTypeGuiDesc *desc, QObject *target)
    : QStyledItemDelegate(nullptr), factory(f), guiDesc(desc), requestTarget(target)
{
}

int ConfDelegate::kindOf(const QModelIndex &index) const
{
    if (!guiDesc || !index.isValid())
        return 0;
    const QList<const IoPropertyDesc *> columns = guiDesc->getIoPropertyDescs();
    if (index.column() < 0 || index.column() >= columns.size())
        return 0;
    return columns.at(index.column())->widgetKind;
}

QWidget *ConfDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                    const QModelIndex &index) const
{
    if (!index.isValid() || index.row() < 0 || index.column() < 0 || !index.model() || !guiDesc)
        return nullptr;
    const QList<const IoPropertyDesc *> columns = guiDesc->getIoPropertyDescs();
    if (index.column() >= columns.size())
        return nullptr;
    const IoPropertyDesc *column = columns.at(index.column());
    const bool inputs = guiDesc->getDirection() == IO_DIRECTION_INPUT;

    switch (column->widgetKind) {
    case FIELD_TYPE_INT: {
        // "7,9" is refused with words, never read as 79.
        auto *spin = new WholeSpinBox(parent);
        if (!column->options.isValid()) {
            const std::pair<qint64, qint64> range = fieldRange(guiDesc, column->fieldId);
            spin->setWholeRange(range.first, range.second);
        } else {
            limits_i limits;
            if (column->options.canConvert<limits_i>())
                limits = column->options.value<limits_i>();
            spin->setRange(limits.min, limits.max);
        }
        return spin;
    }
    case FIELD_TYPE_HEX: {
        // The digits of the 32 bits, read by the rule of the whole numbers:
        // a comma or a letter past "f" is refused with words, where a mask
        // would drop it and leave another number ("7,9" as 0x79).
        auto *hex = new WholeSpinBox(parent);
        hex->setDisplayIntegerBase(16);
        // All 32 bits, as the user reads them: 0 to ffffffff.
        hex->setWholeRange(0, std::numeric_limits<quint32>::max());
        return hex;
    }
    case FIELD_TYPE_COMBO: {
        QMap<int, QString> options;
        if (column->options.canConvert<MetaType_StringMap>())
            options = column->options.value<MetaType_StringMap>();
        return new ComboNumericWidget(options, parent);
    }
    case FIELD_TYPE_IO:
        return factory ? factory->generateCombo(inputs, parent, editedIoId(index)) : nullptr;
    case FIELD_TYPE_IO_LIST:
        return factory ? factory->generateComboMultiselect(inputs, parent, editedIoId(index)) : nullptr;
    case FIELD_TYPE_INT_MAP:
        return new MapInputPopup(parent);
    case FIELD_TYPE_NONE:
        return nullptr;
    default:
        return QStyledItemDelegate::createEditor(parent, option, index);
    }
}

void ConfDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                        const QModelIndex &index) const
{
    if (!index.isValid())
        return;
    switch (kindOf(index)) {
    case FIELD_TYPE_COMBO:
    case FIELD_TYPE_IO:
        editor->setGeometry(option.rect);
        break;
    case FIELD_TYPE_NONE:
    // The map popup is a window of its own, centred on the screen when it is
    // loaded; the view's later geometry updates must not pull it onto a cell.
    case FIELD_TYPE_INT_MAP:
        break;
    default:
        QStyledItemDelegate::updateEditorGeometry(editor, option, index);
        break;
    }
}

void ConfDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    if (!index.isValid() || !editor)
        return;
    const QVariant value = index.data(Qt::EditRole);
    switch (kindOf(index)) {
    case FIELD_TYPE_INT:
        // The stored value as it is, also one the editor's limits or the
        // int range would not let be typed (an unsigned field's 3000000000).
        if (auto *spin = qobject_cast<WholeSpinBox *>(editor)) {
            bool ok = false;
            const qint64 stored = value.toLongLong(&ok);
            if (!spin->showsStored() || spin->storedShown() != stored)
                spin->showStored(ok ? stored : 0);
        } else {
            QStyledItemDelegate::setEditorData(editor, index);
        }
        break;
    case FIELD_TYPE_HEX:
        if (auto *hex = qobject_cast<WholeSpinBox *>(editor)) {
            const qint64 stored = qint64(value.toUInt());
            if (!hex->showsStored() || hex->storedShown() != stored)
                hex->showStored(stored);
        }
        break;
    case FIELD_TYPE_COMBO:
        if (auto *combo = qobject_cast<ComboNumericWidget *>(editor)) {
            bool ok = false;
            const int number = value.toInt(&ok);
            if (ok) {
                combo->setSelectedNumericValue(number);
            } else {
                qCDebug(lcGui) << "ConfDelegate::setEditorData: current index incorrect or QVariant conversion to integer "
                            "failed";
                combo->setCurrentIndex(0);
            }
            openListLater(combo);
        }
        break;
    case FIELD_TYPE_IO:
        if (auto *combo = dynamic_cast<ComboIo *>(editor)) {
            const int id = value.toInt();
            int found = -1;
            for (int i = 0; i < combo->options.size(); ++i) {
                if (combo->options.at(i).id == id) {
                    found = i;
                    break;
                }
            }
            if (found >= 0) {
                combo->setCurrentIndex(found);
            } else {
                combo->setCurrentIndex(-1);
                combo->setPlaceholderText(QStringLiteral("[No input found]"));
            }
            openListLater(combo);
        }
        break;
    case FIELD_TYPE_IO_LIST:
        if (auto *combo = qobject_cast<ComboIoMultiselect *>(editor)) {
            combo->setSelectedIds(value.toList());
            combo->holdRow(index);
            openListLater(combo);
        }
        break;
    case FIELD_TYPE_INT_MAP:
        if (auto *popup = qobject_cast<MapInputPopup *>(editor)) {
            QVariant map = value;
            popup->fillTable(map);
            popup->resize(popup->sizeHint());
            const QList<QScreen *> screens = QGuiApplication::screens();
            if (!screens.isEmpty()) {
                const QRect screen = screens.first()->geometry();
                popup->move((screen.width() - 400) / 2, (screen.height() - 300) / 2);
            }
        }
        break;
    case FIELD_TYPE_NONE:
        break;
    default:
        QStyledItemDelegate::setEditorData(editor, index);
        break;
    }
}

void ConfDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    if (!index.isValid() || !model || !editor || !guiDesc)
        return;
    const QList<const IoPropertyDesc *> columns = guiDesc->getIoPropertyDescs();
    if (index.column() >= columns.size())
        return;
    const IoPropertyDesc *column = columns.at(index.column());
    Io *io = editedIo(model, index, guiDesc);
    // A row whose IO has vanished takes nothing and sends nothing.
    if (!io)
        return;
    // What the field held before: what the GCU keeps should it refuse.
    const QVariant before = io->getField(column->fieldId);
    bool sent = false;
    // `field`: what the field is to hold; `value`: what the GCU is sent.
    const auto live = [&](const QVariant &field, int value) {
        sent = guiDesc->getDirection() == IO_DIRECTION_INPUT
               && LiveIoTuning::postInputParam(requestTarget, *io, guiDesc->groupTitle, column->fieldId, field,
                                               value);
    };

    // Left (a click elsewhere, Tab) on a text its editor refuses: nothing
    // stored, nothing sent; the words were said where it was typed.
    if (!typedRefusal(editor).isEmpty())
        return;
    // An emptied cell ("", "-", "0x") shows no number: nothing stored and
    // nothing sent, never the last number its editor held on the way. The
    // stored value confirmed untouched changes nothing, also one the editor
    // could not hold.
    if (typedNothing(editor) || typedUntouched(editor))
        return;

    switch (column->widgetKind) {
    case FIELD_TYPE_INT:
        if (auto *spin = qobject_cast<WholeSpinBox *>(editor)) {
            // The number the user left, read as typed: beyond the int an
            // unsigned field's value is kept as its 32 bits.
            qint64 number = 0;
            if (!spin->number(&number))
                return;
            const QVariant value = number >= std::numeric_limits<int>::min()
                                           && number <= std::numeric_limits<int>::max()
                                       ? QVariant(int(number))
                                       : QVariant(uint(quint32(number)));
            live(value, int(quint32(number)));
            model->setData(index, value, Qt::EditRole);
        }
        break;
    case FIELD_TYPE_HEX:
        if (auto *hex = qobject_cast<WholeSpinBox *>(editor)) {
            // What is no hexadecimal number is never stored as 0.
            qint64 bits = 0;
            if (!hex->number(&bits)) {
                qCDebug(lcGui) << "void ConfDelegate::setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const"
                         << "not a hexadecimal number:" << hex->text();
                return;
            }
            const uint number = uint(quint32(bits));
            live(number, int(number));
            model->setData(index, number, Qt::EditRole);
        }
        break;
    case FIELD_TYPE_COMBO:
        if (auto *combo = qobject_cast<ComboNumericWidget *>(editor)) {
            if (combo->currentIndex() < 0)
                return; // nothing chosen: nothing to write
            live(combo->numericValue, combo->numericValue);
            model->setData(index, combo->numericValue, Qt::EditRole);
        }
        break;
    case FIELD_TYPE_IO:
        if (auto *combo = dynamic_cast<ComboIo *>(editor)) {
            const int current = combo->currentIndex();
            if (current < 0)
                return;
            ComboIoOption option;
            if (current < combo->options.size())
                option = combo->options.at(current);
            else
                qCDebug(lcGui) << "Incorrect selection index!";
            // The GCU knows an IO by its stored id, never by its io_id.
            const auto *ioModel = qobject_cast<const IoItemModel *>(model);
            const Io *chosen = ioModel->container->ios.value(option.id, nullptr);
            live(option.id, chosen ? chosen->getId() : 0);
            model->setData(index, option.id, Qt::EditRole);
        }
        break;
    case FIELD_TYPE_IO_LIST:
        if (auto *combo = qobject_cast<ComboIoMultiselect *>(editor)) {
            QList<QVariant> ids;
            for (const ComboIoOption &option : combo->getSelection())
                ids << option.id;
            model->setData(index, ids, Qt::EditRole);
        }
        break;
    case FIELD_TYPE_INT_MAP:
        if (auto *popup = qobject_cast<MapInputPopup *>(editor)) {
            // A table with a column that is not a number keeps the old pairs:
            // dropping that pair would corrupt the calibration.
            const QString problem = popup->tableProblem();
            if (!problem.isEmpty()) {
                qCDebug(lcGui) << "void ConfDelegate::setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const"
                         << problem;
                return;
            }
            model->setData(index, popup->extractFromTable(), Qt::EditRole);
        }
        break;
    case FIELD_TYPE_NONE:
        break;
    default:
        QStyledItemDelegate::setModelData(editor, model, index);
        break;
    }
    // Noted once the table holds the new value (no path returns after a send).
    if (auto *ioModel = sent ? qobject_cast<IoItemModel *>(model) : nullptr)
        ioModel->noteLiveWrite(ioModel->ioIdAt(index.row()), index.column(), before);
}
