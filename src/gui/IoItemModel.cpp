/*
 * Presents the IOs of one type as an editable table with one row per io_id and one column per
 * property descriptor. The rows list holds only ids; data and setData fetch the IO from the
 * container at every call, so a vanished IO gives empty cells. Flags and setData apply the same
 * locks for physical pins and splitters. A check box change on an input may also go to the GCU:
 * setData records it in liveWrites, and liveWriteAccepted or markRefused later settles it.
 * whyNotAdded and whyNotRemoved return reasons as text and change nothing themselves.
 */
#include "gui/IoItemModel.h"
#include "base/LogCategories.h"

#include "app/StateTracker.h"
#include "dictionaries/DriverIoDesc.h"
#include "dictionaries/DriverIoFunctionDictionary.h"
#include "dictionaries/Limits.h"
#include "gui/ParamIdDictionary.h"
#include "io/DriverOutputContainer.h"
#include "io/Io.h"
#include "io/IoContainer.h"
#include "io/IoTypeDesc.h"
#include "io/IoTypeGuiDesc.h"
#include "presets/PresetContainers.h"
#include "presets/PresetData.h"
#include "maps/VisualConfig.h"

#include <QBrush>
#include <QColor>
#include <QDebug>
#include <QFont>
#include <QSet>
#include <QTimer>

namespace {

const int centred = Qt::AlignHCenter | Qt::AlignVCenter;
// In type ids, outputs are offset by 100 while inputs use their enum value as it is, so an input
// and an output with the same enum value stay distinct.
const int splitterType = 100 + int(Output::SplitterOutput);
const int canPresetInputType = int(Input::CanobjectInput);

// A missing property or options of another kind give an empty map; a combo cell then shows the raw
// number.
QMap<int, QString> optionsOf(const IoPropertyDesc *property)
{
    if (!property)
        return {};
    if (property->options.canConvert<MetaType_StringMap>())
        return property->options.value<MetaType_StringMap>();
    return {};
}

MetaType_IntMap intMapOf(const QVariant &value)
{
    if (value.canConvert<MetaType_IntMap>())
        return value.value<MetaType_IntMap>();
    return {};
}

} // namespace

IoItemModel::IoItemModel(IoContainer *ioContainer, const IoTypeGuiDesc *desc, QObject *target)
    : QAbstractItemModel(nullptr), container(ioContainer), guiDesc(desc), requestTarget(target)
{
    if (container) {
        connect(container, &IoContainer::configClearBegin, this, &IoItemModel::beginConfigClear);
        connect(container, &IoContainer::configClearEnd, this, &IoItemModel::endConfigClear);
        // A field changed elsewhere (a splitter's list following the outputs'
        // functions) is shown at once.
        connect(container, &IoContainer::ioFieldChanged, this, [this](io_id id, int fieldId) {
            // The container signals for IOs of every type; an id without a row belongs to another
            // table and is ignored.
            const int row = rows.indexOf(id);
            if (row < 0)
                return;
            for (int column = 0; column < propertyCount(); ++column)
                if (property(column)->fieldId == fieldId)
                    emit dataChanged(index(row, column), index(row, column), {Qt::DisplayRole, Qt::EditRole});
        });
    }
    // Unanswered changes end with live tuning, as a map's queue does: an
    // answer that comes after (on this link or the next) must not settle a
    // change made later.
    connect(&StateTracker::instance(), &StateTracker::liveTuningStatusChanged, this, [this](bool on) {
        if (!on)
            dropLiveWrites();
    });
}

// Runs when live tuning goes off. Each change still waiting is added to StateTracker's list as
// text, then the queue is emptied. A change whose IO, row or column no longer exists is dropped
// without a line, as there is nothing to name it by.
void IoItemModel::dropLiveWrites()
{
    // The field keeps the user's newest value (an upload then sends it); the
    // GCU may hold it or the value before, so the change is named.
    for (auto it = liveWrites.cbegin(); it != liveWrites.cend(); ++it) {
        if (it->sent.isEmpty())
            continue;
        const io_id id = it.key().first;
        const int column = it.key().second;
        const IoPropertyDesc *prop = property(column);
        const Io *io = container ? container->ios.value(id, nullptr) : nullptr;
        const int row = rows.indexOf(id);
        if (!prop || !io || row < 0)
            continue;
        // A check box shows no text: its value then.
        QString shown = data(index(row, column), Qt::DisplayRole).toString();
        if (shown.isEmpty())
            shown = io->getField(prop->fieldId).toString();
        StateTracker::instance().unansweredLiveWrites
            << QStringLiteral("input \"%1\" (%2), \"%3\": %4")
                   .arg(io->getAlias(), guiDesc->groupTitle, prop->headerLabel, shown);
    }
    // With the entries gone, a late answer finds nothing in settleLiveWrite and leaves the field
    // as it is.
    liveWrites.clear();
}

// Such tables get one extra row and one extra column, for adding and deleting; rowCount,
// columnCount, data and flags must agree on this.
bool IoItemModel::isFreelyAdded() const
{
    return guiDesc && guiDesc->ioType == IO_TYPE_FREE;
}

bool IoItemModel::isSplitterTable() const
{
    return guiDesc && guiDesc->typeId == splitterType;
}

bool IoItemModel::isCanPresetInputTable() const
{
    return guiDesc && guiDesc->typeId == canPresetInputType;
}

// True when the pin is among the container's physical pins for the IO's direction and type, and no
// IO of the same type with a lower id sits on it. With IOs 4 and 9 both on pin 2, IO 4 holds the
// pin, while 9 does not and can be moved or deleted.
bool IoItemModel::holdsPhysicalPin(io_id id) const
{
    const Io *io = container ? container->ios.value(id, nullptr) : nullptr;
    if (!io || !io->getTypeDesc())
        return false;
    const QMap<int, QList<unsigned int> > &pins = io->getDirection() == IO_DIRECTION_INPUT
                                                      ? container->physicalInputPins
                                                      : container->physicalOutputPins;
    // A type without physical pins gives an empty list, so none of its IOs holds one.
    const QList<unsigned int> physical = pins.value(io->getTypeDesc()->getProtobufType());
    if (!physical.contains(io->getPin()))
        return false;
    // The first IO of the type on that pin is the one the pin is made for.
    for (auto it = container->ios.constBegin(); it != container->ios.constEnd() && it.key() < id; ++it)
        if (it.value()->getTypeId() == io->getTypeId() && it.value()->getPin() == io->getPin())
            return false;
    return true;
}

// Asked by both flags and setData, so a write that bypasses the view's editor is refused too.
bool IoItemModel::isPhysicalPinCell(const QModelIndex &index) const
{
    const IoPropertyDesc *prop = property(index.column());
    return prop && guiDesc && guiDesc->ioTypeDesc && prop->fieldId == guiDesc->ioTypeDesc->pinFieldId
           && holdsPhysicalPin(ioIdAt(index.row()));
}

// A full reset, because the flags of splitter cells depend on driverOutputs. Either pointer may be
// null: without outputs, a splitter's list is stored like any other field; without presets, no CAN
// device blocks an edit.
void IoItemModel::setRules(DriverOutputContainer *outputs, const PresetData *presetData)
{
    beginResetModel();
    driverOutputs = outputs;
    presets = presetData;
    endResetModel();
}

// A function missing from the dictionary still gets a readable name: 12 becomes "function 12".
QString IoItemModel::functionLabel(int function) const
{
    const DriverIoFunctionDictionary *functions = container ? container->driverIoFunctionDictionary : nullptr;
    const DriverIoDesc *desc = functions ? functions->getDriverIoDesc(function) : nullptr;
    return desc ? desc->label : QStringLiteral("function %1").arg(function);
}

// An empty string means there is no objection to adding.
QString IoItemModel::whyNotAdded() const
{
    // Opening a configuration removes a splitter that serves no function and
    // a CAN preset input that no chosen device binds: one added here would
    // be saved, and gone at the next opening.
    if (isSplitterTable())
        return QStringLiteral("Each driver output function has its splitter output from the start, and a splitter "
                              "serves only its function: one added here would serve none and would be gone when "
                              "the configuration is opened again.\n\nTo send a function to more outputs, tick them "
                              "in its splitter's \"Outputs\" here, or in View > Show I/O assignment.");
    if (isCanPresetInputTable())
        return QStringLiteral("CAN preset inputs come with the CAN devices chosen in System setup > General "
                              "settings, one for each function a device sends: one added here would carry no "
                              "device's function and would be gone when the configuration is opened again.");
    return QString();
}

// An empty string means there is no objection, which is also the answer for an id whose IO is
// gone. The physical pin is tested first because it applies to tables of any type.
QString IoItemModel::whyNotRemoved(io_id id) const
{
    const Io *io = container ? container->ios.value(id, nullptr) : nullptr;
    if (!io)
        return QString();
    if (holdsPhysicalPin(id))
        return QStringLiteral("\"%1\" is the gearbox's own %2: opening the configuration makes it again, so it "
                              "was not deleted.")
            .arg(io->getAlias(), io->getTypeDesc() ? io->getTypeDesc()->name + QStringLiteral(" pin ")
                                                           + QString::number(io->getPin())
                                                     : QStringLiteral("pin"));
    if (isSplitterTable() && io->getTypeId() == splitterType) {
        const QList<int> functions = io->function_getAll();
        // A splitter without a function is not made again, so it may go.
        if (functions.isEmpty())
            return QString();
        // The next save makes the function a splitter again.
        return QStringLiteral("\"%1\" stands for the driver output function \"%2\", which keeps a splitter "
                              "output as long as the gearbox has the function: deleted, it would be made again "
                              "at the next save.\n\nTo stop sending the function to an output, untick the output "
                              "in \"Outputs\".")
            .arg(io->getAlias(), functionLabel(functions.first()));
    }
    if (isCanPresetInputTable() && io->getTypeId() == canPresetInputType && presets) {
        for (int function : io->function_getAll()) {
            QString category;
            io_id kept = 0;
            const CanEntityDesc *device = presets->deviceKeepingInput(function, &category, &kept);
            // Several inputs can carry the same function, but the device keeps one of them: only
            // the input whose id equals kept is protected here.
            if (device && kept == id)
                return QStringLiteral("\"%1\" brings \"%2\" from the CAN device \"%3\" chosen as %4, which "
                                      "makes it again when the configuration is opened: it was not deleted.\n\n"
                                      "To remove it, choose \"[None]\" as %4 in System setup > General settings.")
                    .arg(io->getAlias(), functionLabel(function), device->name, category);
        }
        // Catches an input that no chosen device keeps through a function, but whose CAN object id
        // is still in a kept record.
        if (presets->keepsCanObjectId(PresetIo::canObjectIdOf(io)))
            return QStringLiteral("\"%1\" belongs to a CAN device record the configuration keeps: it was not "
                                  "deleted.")
                .arg(io->getAlias());
    }
    return QString();
}

int IoItemModel::propertyCount() const
{
    return guiDesc ? guiDesc->getIoPropertyDescs().size() : 0;
}

// Null for the column after the last property, which is how headerData and getColWidth recognise
// the delete column.
const IoPropertyDesc *IoItemModel::property(int column) const
{
    if (!guiDesc || column < 0 || column >= propertyCount())
        return nullptr;
    return guiDesc->getIoPropertyDescs().at(column);
}

// Gives 0 for the extra row at the bottom as well as for rows out of range.
io_id IoItemModel::ioIdAt(int row) const
{
    return row >= 0 && row < rows.size() ? rows.at(row) : 0;
}

// Announces only the background and tooltip, as the value itself is unchanged. An id without a row
// gives -1, for which index returns an invalid index, and nothing is emitted.
void IoItemModel::emitFieldChanged(io_id id, int column)
{
    const int row = rows.indexOf(id);
    const QModelIndex at = index(row, column);
    if (row >= 0 && at.isValid())
        emit dataChanged(at, at, {Qt::BackgroundRole, Qt::ToolTipRole});
}

// Must run after the field is stored, since it queues the value read back from the IO; the caller
// therefore has to read the old value beforehand and pass it in. The entry is keyed by io_id and
// column, so it survives rows moving.
void IoItemModel::noteLiveWrite(io_id id, int column, const QVariant &before)
{
    const IoPropertyDesc *prop = property(column);
    const Io *io = container ? container->ios.value(id, nullptr) : nullptr;
    if (!prop || !io)
        return;
    LiveWrites &writes = liveWrites[qMakePair(id, column)];
    // Before the first unanswered change, the field held what the GCU holds.
    if (writes.sent.isEmpty())
        writes.held = before;
    writes.sent.append(io->getField(prop->fieldId));
}

// Settles the oldest waiting change, so answers must come in the order the changes were sent. Take
// a box that was off and is ticked, then unticked: held is off, sent is on, off. If the first is
// accepted, held becomes on and the second still waits. If that one is refused, the queue is
// empty, the field is off but held is on, and the box is ticked again.
void IoItemModel::settleLiveWrite(io_id id, int column, bool accepted)
{
    const QPair<io_id, int> field(id, column);
    auto it = liveWrites.find(field);
    if (it == liveWrites.end())
        return;
    if (!it->sent.isEmpty()) {
        const QVariant answered = it->sent.takeFirst();
        if (accepted)
            it->held = answered;
    }
    // A newer change still waits for its answer: the field keeps showing it.
    if (!it->sent.isEmpty())
        return;
    const QVariant held = it->held;
    // Erased before the field is put back, so the next change starts a new entry with its own held
    // value.
    liveWrites.erase(it);
    const IoPropertyDesc *prop = property(column);
    Io *io = container ? container->ios.value(id, nullptr) : nullptr;
    if (!held.isValid() || !prop || !io || io->getField(prop->fieldId) == held)
        return;
    // Written straight to the IO and not through setData, which would post the restored value to
    // the GCU as a new change.
    io->setField(prop->fieldId, held);
    const int row = rows.indexOf(id);
    if (row >= 0)
        emit dataChanged(index(row, column), index(row, column), {Qt::DisplayRole, Qt::CheckStateRole});
}

void IoItemModel::liveWriteAccepted(io_id id, int column)
{
    settleLiveWrite(id, column, true);
}

void IoItemModel::markRefused(io_id id, int column)
{
    const QPair<io_id, int> field(id, column);
    // The GCU kept its value: so does the table, as a refused map cell does.
    settleLiveWrite(id, column, false);
    // A count, not a flag: two refusals in quick succession make 2, the first timer lowers it to 1
    // and the mark stays, the second removes it.
    ++refusedFields[field];
    emitFieldChanged(id, column);
    // Each mark lasts its own while: a second refusal keeps the field marked.
    QTimer::singleShot(RefusedWriteMarkMs, this, [this, field] {
        auto it = refusedFields.find(field);
        if (it == refusedFields.end() || --it.value() > 0)
            return;
        refusedFields.erase(it);
        emitFieldChanged(field.first, field.second);
    });
}

// hasIndex checks against rowCount and columnCount, so the extra row and column of a freely added
// type get valid indexes too.
QModelIndex IoItemModel::index(int row, int column, const QModelIndex &parent) const
{
    if (!hasIndex(row, column, parent))
        return QModelIndex();
    return createIndex(row, column);
}

QModelIndex IoItemModel::parent(const QModelIndex &) const
{
    return QModelIndex();
}

// With 3 IOs and 5 properties, a freely added type reports 4 rows and 6 columns, any other type 3
// and 5. Cells have no children, hence 0 for a valid parent.
int IoItemModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    return rows.size() + (isFreelyAdded() ? 1 : 0);
}

int IoItemModel::columnCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    return propertyCount() + (isFreelyAdded() ? 1 : 0);
}

int IoItemModel::getColWidth(int column) const
{
    if (const IoPropertyDesc *p = property(column))
        return p->columnWidth;
    if (isFreelyAdded() && column == propertyCount())
        return 40;
    qCDebug(lcGui) << "ConfModel::getColWidth: insufficient amount of columns in the model";
    return 0;
}

QVariant IoItemModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    if (const IoPropertyDesc *p = property(section))
        return p->headerLabel;
    if (isFreelyAdded() && section == propertyCount())
        return QStringLiteral("Del");
    return QVariant();
}

Qt::ItemFlags IoItemModel::flags(const QModelIndex &index) const
{
    const int p = propertyCount();
    const Qt::ItemFlags plain = Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    if (!index.isValid())
        return Qt::NoItemFlags;
    // In the extra bottom row only the last cell, the one with the plus sign, is enabled; the
    // cells under the properties are inert.
    if (index.row() >= rows.size())
        return index.column() >= p ? plain : Qt::ItemFlags(Qt::ItemNeverHasChildren);
    if (index.column() >= p)
        return plain;
    const IoPropertyDesc *prop = property(index.column());
    if (!prop || !prop->editable)
        return plain;
    // Each of the gearbox's pins of a physical type has its IO, made again at
    // the next opening when none holds it: such an IO keeps its pin.
    if (isPhysicalPinCell(index))
        return plain;
    if (isSplitterTable() && guiDesc->ioTypeDesc) {
        // A splitter is named after its function, again at every opening.
        if (prop->fieldId == guiDesc->ioTypeDesc->aliasFieldId)
            return plain;
        // The outputs of a splitter that serves no function are none.
        if (prop->fieldId == guiDesc->ioTypeDesc->outputIdsFieldId && driverOutputs
            && !driverOutputs->functionOfSplitter(int(rows.at(index.row()))))
            return plain;
    }
    // A check box is toggled in place, so the cell is checkable but not editable and no editor
    // opens on it.
    if (prop->widgetKind == FIELD_TYPE_BOOL)
        return plain | Qt::ItemIsUserCheckable;
    return plain | Qt::ItemIsEditable;
}

QString IoItemModel::getVariantListDisplayValue(field_type_e kind, QVariant value) const
{
    const QList<QVariant> list = value.toList();
    if (list.isEmpty())
        return QStringLiteral("[Select]");
    QString text;
    for (const QVariant &element : list) {
        if (kind != FIELD_TYPE_IO_LIST) {
            text += QStringLiteral(", ");
            continue;
        }
        const Io *io = container ? container->ios.value(element.toInt(), nullptr) : nullptr;
        if (io)
            text += io->getAlias() + QStringLiteral(", ");
    }
    return text;
}

// Every pair ends with a comma, the last one too: 1 to 5 and 2 to 7 gives "1-5,2-7,".
QString IoItemModel::getIntMapDisplayValue(QVariant value) const
{
    const MetaType_IntMap map = intMapOf(value);
    QString text;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it)
        text += QStringLiteral("%1-%2,").arg(it.key()).arg(it.value());
    return text;
}

QVariant IoItemModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return QVariant();
    const int p = propertyCount();
    const int n = rows.size();
    const int r = index.row();
    const int c = index.column();

    // Property cells of real rows come first; the add and delete cells are handled after this
    // block. Alignment and text colour are answered before the IO lookup, so they do not depend on
    // the IO.
    if (c < p && r < n) {
        if (role == Qt::TextAlignmentRole)
            return centred;
        if (role == Qt::ForegroundRole)
            return QBrush(Qt::white);
        const Io *io = container ? container->ios.value(rows.at(r), nullptr) : nullptr;
        if (!io)
            return QVariant();
        // An IO whose type is not this table's cannot be read through these properties: every
        // column then shows its alias on red, and setData refuses the row.
        if (!guiDesc || io->getTypeId() != guiDesc->typeId) {
            if (role == Qt::DisplayRole || role == Qt::EditRole)
                return io->getAlias();
            if (role == Qt::BackgroundRole)
                return QBrush(Qt::red);
            return QVariant();
        }
        const IoPropertyDesc *prop = property(c);
        const QVariant value = io->getField(prop->fieldId);
        // Only background and tooltip change for a refused field; the other roles go on to the
        // switch and show the value as usual.
        if (refusedFields.contains(qMakePair(rows.at(r), c))) {
            if (role == Qt::BackgroundRole)
                return QBrush(Color_refusedWriteHighlight);
            if (role == Qt::ToolTipRole)
                return QStringLiteral("The GCU refused this change while live tuning");
        }
        switch (role) {
        case Qt::EditRole:
            return value;
        case Qt::CheckStateRole:
            if (prop->widgetKind == FIELD_TYPE_BOOL)
                return value.toBool() ? Qt::Checked : Qt::Unchecked;
            return QVariant();
        case Qt::FontRole:
            if (prop->widgetKind == FIELD_TYPE_HEX)
                return QFont(QStringLiteral("Consolas"));
            return QVariant();
        case Qt::DisplayRole:
            switch (prop->widgetKind) {
            case FIELD_TYPE_HEX:
                // Padded with spaces to 8 digits: 26 becomes 0x, six spaces, then 1a.
                return QStringLiteral("0x%1").arg(value.toUInt(), 8, 16, QLatin1Char(' '));
            case FIELD_TYPE_COMBO: {
                const QMap<int, QString> options = optionsOf(prop);
                const int key = value.toInt();
                if (options.contains(key))
                    return options.value(key);
                // A value that is not among the options is shown as its number, so it stays
                // visible.
                return key;
            }
            case FIELD_TYPE_IO: {
                const Io *ref = container ? container->ios.value(value.toInt(), nullptr) : nullptr;
                // The reference is stored as an io_id, so one to a deleted IO reads the same as
                // none.
                return ref ? ref->getAlias() : QStringLiteral("[Not selected]");
            }
            case FIELD_TYPE_IO_LIST:
                return getVariantListDisplayValue(FIELD_TYPE_IO_LIST, value);
            case FIELD_TYPE_BOOL:
                return value.toBool() ? QStringLiteral("Enabled") : QStringLiteral("Disabled");
            case FIELD_TYPE_INT_MAP:
                return getIntMapDisplayValue(value);
            default:
                return value;
            }
        default:
            return QVariant();
        }
    }
    // With 3 IOs and 5 properties the plus sign sits at row 3, column 5, and the minus signs at
    // rows 0 to 2 of column 5.
    if (isFreelyAdded() && r == n && c == p) {
        if (role == Qt::DisplayRole)
            return QStringLiteral("+");
        if (role == Qt::TextAlignmentRole)
            return centred;
        if (role == Qt::ForegroundRole)
            return QBrush(Qt::white);
        return QVariant();
    }
    if (isFreelyAdded() && c == p && r < n) {
        if (role == Qt::DisplayRole)
            return QStringLiteral("-");
        if (role == Qt::TextAlignmentRole)
            return centred;
        return QVariant();
    }
    return QVariant();
}

// The role is ignored: a check box cell takes a check state, any other cell the field's value.
// Only check boxes of inputs are posted to the GCU here; other edits stay in the configuration.
// The result tells whether the value was stored.
bool IoItemModel::setData(const QModelIndex &index, const QVariant &value, int)
{
    if (!index.isValid() || index.row() >= rows.size() || index.column() >= propertyCount())
        return false;
    const IoPropertyDesc *prop = property(index.column());
    Io *io = container ? container->ios.value(rows.at(index.row()), nullptr) : nullptr;
    // A row whose IO is gone, or one of another type, takes nothing.
    if (!prop || !io || !guiDesc || io->getTypeId() != guiDesc->typeId)
        return false;

    if (prop->widgetKind == FIELD_TYPE_BOOL) {
        // The value has to be a check state and not a bool: Qt::Checked is 2, so true, which
        // converts to 1, would count as unticked.
        const bool checked = value.toInt() == Qt::Checked;
        // Read before setField below, because this is the value to return to if the GCU refuses.
        const QVariant before = io->getField(prop->fieldId);
        const bool sent = guiDesc->getDirection() == IO_DIRECTION_INPUT
                          && LiveIoTuning::postInputParam(requestTarget, *io, guiDesc->groupTitle,
                                                          prop->fieldId, checked, checked ? 1 : 0);
        const bool stored = io->setField(prop->fieldId, checked);
        // Queued only if the change was posted; otherwise no answer would come to take it out
        // again.
        if (sent)
            noteLiveWrite(rows.at(index.row()), index.column(), before);
        emit dataChanged(index, index, {Qt::CheckStateRole});
        return stored;
    }
    if (isPhysicalPinCell(index))
        return false;
    if (isSplitterTable() && guiDesc->ioTypeDesc) {
        if (prop->fieldId == guiDesc->ioTypeDesc->aliasFieldId)
            return false;
        // A splitter's outputs are not stored as a list: each output is given or loses the
        // function, through driverOutputs.
        if (prop->fieldId == guiDesc->ioTypeDesc->outputIdsFieldId && driverOutputs)
            return setSplitterOutputs(index, io, value.toList());
    }
    const bool stored = io->setField(prop->fieldId, value);
    emit dataChanged(index, index, {Qt::DisplayRole});
    return stored;
}

// Turns the ticked list into function changes on the single outputs. setData calls it once it has
// found the splitter's IO and driverOutputs, so neither that container nor driverOutputs is null
// here. With 4 and 5 held and 5 and 6 ticked, 4 loses the function, 5 is left alone and 6 receives
// it. False means that an output was kept by a device or the splitter has no function; in the
// first case the other changes have still been made.
bool IoItemModel::setSplitterOutputs(const QModelIndex &index, Io *splitter, const QList<QVariant> &ticked)
{
    const int function = driverOutputs->functionOfSplitter(int(rows.at(index.row())));
    if (!function) {
        emit told(QStringLiteral("Splitter without function"),
                  QStringLiteral("\"%1\" serves no driver output function: the outputs ticked were not given "
                                 "any.")
                      .arg(splitter->getAlias()));
        return false;
    }
    const QString label = functionLabel(function);
    // Repeated ids are dropped and the order kept: 5, 5, 7 becomes 5, 7.
    QList<int> wanted;
    for (const QVariant &v : ticked)
        if (!wanted.contains(v.toInt()))
            wanted << v.toInt();
    // A copy taken before any change: the splitter's own list may follow the outputs' functions
    // while the loops below run.
    QSet<int> held;
    for (const QVariant &v : splitter->getSplitterIds().toList())
        held.insert(v.toInt());

    QStringList kept, taken;
    // What a chosen CAN device sends on its output comes back at every
    // opening: that output is neither given another function nor stripped.
    const auto keptByDevice = [&](int ioId, bool ticking) {
        int sent = 0;
        QString category;
        const CanEntityDesc *device = presets ? presets->deviceKeepingOutput(io_id(ioId), &sent, &category) : nullptr;
        // No conflict when the device already sends the function being ticked, or sends a
        // different one from the function being removed. Otherwise the refusal is noted in kept
        // and the caller skips the output.
        if (!device || (ticking && sent == function) || (!ticking && sent != function))
            return false;
        const Io *out = container->ios.value(ioId, nullptr);
        kept << QStringLiteral("\"%1\" sends \"%2\" to the CAN device \"%3\" chosen as %4, which keeps it: %5")
                    .arg(out ? out->getAlias() : QString(), functionLabel(sent), device->name, category,
                         ticking ? QStringLiteral("it was not given \"%1\".").arg(label)
                                 : QStringLiteral("it was not taken from it."));
        return true;
    };
    for (int ioId : qAsConst(held)) {
        if (wanted.contains(ioId) || keptByDevice(ioId, false))
            continue;
        driverOutputs->unsetOutputFunction(ioId, function);
    }
    for (int ioId : qAsConst(wanted)) {
        const Io *out = container->ios.value(ioId, nullptr);
        // Skips ids whose IO is gone, other splitters, and outputs that already send the function;
        // the device test comes last because it adds a message when it refuses.
        if (!out || out->getTypeId() == splitterType || held.contains(ioId) || keptByDevice(ioId, true))
            continue;
        // One output sends one function: the tick takes it from the one it sent.
        for (int other : out->function_getAll())
            if (other != function)
                taken << QStringLiteral("\"%1\" no longer sends \"%2\"").arg(out->getAlias(), functionLabel(other));
        driverOutputs->setOutputFunction(ioId, function);
    }
    // Emitted even when an output was kept, so that the cell shows the list as it now stands and
    // not as it was ticked.
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    if (!kept.isEmpty())
        emit told(QStringLiteral("Function kept by a CAN device"),
                  kept.join(QStringLiteral("\n\n"))
                      + QStringLiteral("\n\nTo change it, first choose \"[None]\" as the device's category in "
                                       "System setup > General settings."));
    if (!taken.isEmpty())
        emit told(QStringLiteral("Output taken from another function"),
                  QStringLiteral("An output sends one driver output function. Now sending \"%1\":\n- %2.")
                      .arg(label, taken.join(QStringLiteral(";\n- "))));
    // Outputs taken from another function are reported but still count as success.
    return kept.isEmpty();
}

// The row goes after the last IO and so before the extra add row, which stays at the bottom. Rows
// are in order of arrival, not of id. The id must not be listed yet, because lookups by id find
// only its first row.
void IoItemModel::createRowForIo(io_id id)
{
    const int n = rows.size();
    beginInsertRows(QModelIndex(), n, n);
    rows.append(id);
    endInsertRows();
}

void IoItemModel::removeRowForIo(io_id id)
{
    // The row is looked up afresh, since earlier removals shift those that follow; an id without a
    // row is ignored.
    const int r = rows.indexOf(id);
    if (r < 0)
        return;
    beginRemoveRows(QModelIndex(), r, r);
    rows.removeAt(r);
    endRemoveRows();
}

void IoItemModel::beginConfigClear()
{
    // The reset stays open until endConfigClear, so the container's two clear signals must come as
    // a pair. The rows go at once, and no cell refers to an IO while the container is being
    // emptied.
    beginResetModel();
    rows.clear();
    // The IOs go: answers still on their way have nothing left to settle.
    liveWrites.clear();
}

void IoItemModel::endConfigClear()
{
    endResetModel();
}
