/*
 * Maps the IOs of several types, which the IO view keeps as separate lists, onto one flat list for
 * a combo box. Nothing is copied: row count and cell contents are worked out from the view on each
 * request, and the slots turn the view's change signals into the model's own row signals. Row 0 is
 * the "not selected" entry, so each IO sits one row below its flat index. The begin and end
 * signals must arrive in pairs around the actual change.
 */
#include "gui/ComboIoItemModel.h"
#include "base/LogCategories.h"

#include "gui/IoData.h"
#include "io/Io.h"
#include "io/IoTypeGuiDesc.h"

#include <QBrush>
#include <QColor>
#include <QDebug>

ComboIoItemModel::ComboIoItemModel(QList<int> types, const IoGuiDictionary *dictionary,
                                   const IoDataItemModelIF *ioData, QObject *parent)
    : QAbstractListModel(parent), ioDataModel(ioData), ioGuiDictionary(dictionary), ioTypes(types)
{
    // Without a view there is nothing to follow, and the model stays at its single fixed row.
    if (!ioDataModel)
        return;
    connect(ioDataModel, &IoDataItemModelIF::beginIoCreate, this, &ComboIoItemModel::rowInsertBegin);
    connect(ioDataModel, &IoDataItemModelIF::endIoCreate, this, &ComboIoItemModel::rowInsertEnd);
    connect(ioDataModel, &IoDataItemModelIF::beginIoDelete, this, &ComboIoItemModel::rowRemoveBegin);
    connect(ioDataModel, &IoDataItemModelIF::endIoDelete, this, &ComboIoItemModel::rowRemoveEnd);
    connect(ioDataModel, &IoDataItemModelIF::ioChanged, this, &ComboIoItemModel::rowChanged);
    // A cleared container empties every list at once: the rows go with a
    // reset, so that no view keeps a row whose IO no longer exists.
    connect(ioDataModel, &IoDataItemModelIF::beginConfigClear, this, &ComboIoItemModel::beginResetModel);
    connect(ioDataModel, &IoDataItemModelIF::endConfigClear, this, &ComboIoItemModel::endResetModel);
}

int ComboIoItemModel::rowCount(const QModelIndex &) const
{
    // Starts at 1 for the fixed row: two types with 3 and 2 IOs give 6 rows.
    int count = 1;
    if (ioDataModel)
        for (int type : ioTypes)
            count += ioDataModel->ioCount(type);
    return count;
}

QVariant ComboIoItemModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return QVariant();
    if (index.row() == 0) {
        if (role == Qt::DisplayRole)
            return QStringLiteral("[Not selected]");
        if (role == Qt::UserRole)
            return 0;
        return QVariant();
    }
    if (role != Qt::DisplayRole && role != Qt::BackgroundRole && role != Qt::UserRole)
        return QVariant();
    if (!ioDataModel)
        return QVariant();

    // Empty types are left out because the walk below checks a type's count after stepping, and
    // would otherwise stop on position 0 of an empty list.
    QList<int> nonEmpty;
    for (int type : ioTypes)
        if (ioDataModel->ioCount(type) > 0)
            nonEmpty << type;
    if (nonEmpty.isEmpty())
        return QVariant();
    int typeIndex = 0;
    int position = 0;
    // Row 1 needs no step. With counts 3 and 2, row 4 takes three steps: positions 1 and 2, then 3
    // reaches the count and becomes position 0 of the second type.
    for (int step = 1; step < index.row(); ++step) {
        ++position;
        if (position >= ioDataModel->ioCount(nonEmpty.at(typeIndex))) {
            ++typeIndex;
            position = 0;
            // A row beyond the lists (possible only while they are being
            // refilled) shows nothing.
            if (typeIndex >= nonEmpty.size())
                return QVariant();
        }
    }
    const int type = nonEmpty.at(typeIndex);
    const IoGuiIF *io = ioDataModel->getIo(type, position);
    if (!io) {
        if (role == Qt::DisplayRole)
            qCWarning(lcGui) << "virtual QVariant ComboIoItemModel::data(const QModelIndex&, int) const"
                     << "CRITICAL: io not found, idx out of range or type+row incorrectly calculated,typeId is"
                     << type << "and row is" << position;
        return QVariant();
    }
    const io_id id = ioDataModel->getIoId(type, position);
    switch (role) {
    case Qt::DisplayRole: {
        const IoTypeGuiDesc *desc = ioGuiDictionary ? ioGuiDictionary->typeDesc(type) : nullptr;
        return QStringLiteral("%1_").arg(id) + io->getAlias() + QStringLiteral(" :")
            + (desc ? desc->typeTag : QString());
    }
    case Qt::BackgroundRole:
        // The band follows the index among non-empty types, so neighbouring groups differ in shade
        // even when an empty type lies between them. It also means a type can change shade when
        // one before it fills or empties.
        return QBrush(QColor(typeIndex % 2 == 0 ? 0x4D4D4D : 0x5D5D5D));
    case Qt::UserRole:
        return id;
    default:
        return QVariant();
    }
}

// Turns a type and its row into a flat index that does not count the fixed row; callers add 1.
// With counts 3 and 2, row 1 of the second type gives 1 + 3 = 4, hence model row 5. The type's own
// count is not used, so the result is the same just before and just after that type's list
// changes.
int ComboIoItemModel::idxFromIoData(ioTypeId_t typeId, int ioDataRow) const
{
    if (!ioTypes.contains(typeId)) {
        qCDebug(lcGui) << "int ComboIoItemModel::idxFromIoData(ioTypeId_t, int) const"
                 << "typeId" << typeId << "not handled by this combo";
        // The slots test the type first and so do not meet this value; a new caller must check for
        // it.
        return -1;
    }
    int index = ioDataRow;
    for (int type : ioTypes) {
        if (type == typeId)
            break;
        index += ioDataModel->ioCount(type);
    }
    return index;
}

void ComboIoItemModel::rowInsertBegin(ioTypeId_t typeId, int ioDataRow)
{
    if (!ioTypes.contains(typeId))
        return;
    const int index = idxFromIoData(typeId, ioDataRow);
    beginInsertRows(QModelIndex(), index + 1, index + 1);
}

// Uses the same type test as rowInsertBegin, because Qt requires each end call to match a begin
// call.
void ComboIoItemModel::rowInsertEnd(ioTypeId_t typeId)
{
    if (ioTypes.contains(typeId))
        endInsertRows();
}

void ComboIoItemModel::rowRemoveBegin(ioTypeId_t typeId, int ioDataRow)
{
    if (!ioTypes.contains(typeId))
        return;
    const int index = idxFromIoData(typeId, ioDataRow);
    // Announced while the IO is still listed, as Qt expects begin to come before the data changes.
    beginRemoveRows(QModelIndex(), index + 1, index + 1);
}

void ComboIoItemModel::rowRemoveEnd(ioTypeId_t typeId)
{
    if (ioTypes.contains(typeId))
        endRemoveRows();
}

void ComboIoItemModel::rowChanged(ioTypeId_t typeId, int ioDataRow)
{
    if (!ioTypes.contains(typeId))
        return;
    const QModelIndex changed = index(idxFromIoData(typeId, ioDataRow) + 1);
    emit dataChanged(changed, changed, {Qt::DisplayRole});
}
