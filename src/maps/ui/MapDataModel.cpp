/*
 * Builds the two-level tree a view walks through index() and parent(). An index carries a
 * TreeViewItem pointer, either a category node or a map's dock, and codeOf() tells the two apart.
 * createWidgets() fills mapWidgets with docks grouped by category code, and deleteAllWidgets()
 * empties it again. A check on a map flows up to its category by counting the open docks; a check
 * on a category flows down to its docks through setMapsCheckState().
 */
#include "maps/ui/MapDataModel.h"
#include "base/LogCategories.h"

#include "dictionaries/MapCategory.h"
#include "dictionaries/MapDesc.h"
#include "gui/ui/GUI.h"
#include "gui/ui/NestedLoopGuard.h"
#include "maps/MapConfGuiIF.h"
#include "maps/MapDataGuiIF.h"
#include "maps/ui/MapDockWidget.h"
#include "maps/ui/MapWidget.h"

#include <QBrush>
#include <QDebug>

namespace {

// Must differ from every category key, or that category's rows would be treated as unknown.
const QString NoCategory = QStringLiteral("NO_OF_MC");
const char* const IndexSignature = "virtual QModelIndex MapDataModel::index(int, int, const QModelIndex&) const";
const char* const SetDataSignature = "virtual bool MapDataModel::setData(const QModelIndex&, const QVariant&, int)";

} // namespace

MapDataModel::MapDataModel(const IoDataItemModelIF* io, const IoGuiDictionary* ioGui, MapDataGuiIF* maps,
                           QObject* parent)
    : QAbstractItemModel(parent)
    , mapData(maps)
    , ioModel(io)
    , ioGuiDictionary(ioGui)
    , rootItem(new TreeViewItem(QString(), nullptr))
{
    // The category nodes last as long as the model, with or without maps, so the number of top
    // rows does not depend on createWidgets().
    for (auto it = MapCategory_descriptions.constBegin(); it != MapCategory_descriptions.constEnd(); ++it) {
        auto* node = new TreeViewItem(it.value(), rootItem);
        node->setCheckState(Qt::Unchecked);
        categoryItems.insert(it.key(), node);
    }
}

// Deletes the nodes but not the docks, which were created without a parent: deleteAllWidgets() has
// to run first.
MapDataModel::~MapDataModel()
{
    qDeleteAll(categoryItems);
    delete rootItem;
}

// Searches by pointer, so a dock, the root item or null gives NoCategory. The other methods use
// that answer to tell a map row from a category row.
QString MapDataModel::codeOf(const TreeViewItem* node) const
{
    for (auto it = categoryItems.constBegin(); it != categoryItems.constEnd(); ++it) {
        if (it.value() == node)
            return it.key();
    }
    return NoCategory;
}

QModelIndex MapDataModel::index(int row, int column, const QModelIndex& parent) const
{
    if (!hasIndex(row, column, parent))
        return QModelIndex();
    if (!parent.isValid()) {
        // Top rows follow the numbers in MapCategory_indexes, not the key order of categoryItems;
        // getCategoryIndex() uses the same numbers.
        for (auto it = MapCategory_indexes.constBegin(); it != MapCategory_indexes.constEnd(); ++it) {
            if (it.value() == row)
                return createIndex(row, column, categoryItems.value(it.key()));
        }
        return QModelIndex();
    }
    const QString code = codeOf(static_cast<TreeViewItem*>(parent.internalPointer()));
    if (code == NoCategory) {
        qCDebug(lcMaps) << IndexSignature << "Parent not found!";
        return QModelIndex();
    }
    const QList<MapDockWidget*> docks = mapWidgets.value(code);
    if (row >= docks.size()) {
        qCDebug(lcMaps) << IndexSignature << "Row" << row << "doesn't exist!";
        return QModelIndex();
    }
    MapDockWidget* dock = docks.at(row);
    if (!dock) {
        qCDebug(lcMaps) << IndexSignature << "nullptr in mapWidgets[" << code << "]!";
        return QModelIndex();
    }
    // The cast comes before the pointer is stored as void*: the other methods read it back as
    // TreeViewItem*, and in a class with several bases that part may have a different address from
    // the dock itself.
    return createIndex(row, column, static_cast<TreeViewItem*>(dock));
}

QModelIndex MapDataModel::parent(const QModelIndex& index) const
{
    if (!index.isValid())
        return QModelIndex();
    const auto* node = static_cast<TreeViewItem*>(index.internalPointer());
    if (!node || codeOf(node) != NoCategory)
        return QModelIndex();
    // A dock's parent item is the category node that createWidgets() passed to it.
    const QString parentCode = codeOf(node->parentItem());
    if (parentCode == NoCategory)
        return QModelIndex();
    return getCategoryIndex(parentCode);
}

int MapDataModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return categoryItems.size();
    // A dock is no category, so a map row reports 0 children.
    const QString code = codeOf(static_cast<TreeViewItem*>(parent.internalPointer()));
    if (code == NoCategory)
        return 0;
    return mapWidgets.value(code).size();
}

int MapDataModel::columnCount(const QModelIndex&) const
{
    return 1;
}

QVariant MapDataModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return QVariant();
    const auto* node = static_cast<TreeViewItem*>(index.internalPointer());
    switch (role) {
    case Qt::DisplayRole:
        return node->getLabel();
    case Qt::ForegroundRole:
        return QBrush(Qt::white, Qt::SolidPattern);
    case Qt::CheckStateRole:
        return node->getCheckState();
    default:
        return QVariant();
    }
}

bool MapDataModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::CheckStateRole)
        return false;
    auto* node = static_cast<TreeViewItem*>(index.internalPointer());
    const QString code = codeOf(node);

    if (index.parent().isValid()) {
        // A map row: its dock.
        node->setCheckState(value.toInt());
        emit dataChanged(index, index, {Qt::CheckStateRole});
        const QString category = codeOf(node->parentItem());
        if (category == NoCategory) {
            qCDebug(lcMaps) << SetDataSignature << "map category not found (2)";
            return false;
        }
        // Counted only after the dock has taken its new state. With three maps of which two are
        // open, the category becomes partially checked.
        categoryItems.value(category)->setCheckState(getCategoryCheckState(category));
        const QModelIndex categoryIndex = getCategoryIndex(category);
        emit dataChanged(categoryIndex, categoryIndex, {Qt::CheckStateRole});
        return true;
    }

    if (code == NoCategory) {
        qCDebug(lcMaps) << SetDataSignature << "map category not found (1)";
        return false;
    }
    // A partly open category closes entirely, whatever value was passed in; the next check then
    // opens all of its maps.
    if (node->getCheckState() == Qt::PartiallyChecked) {
        setMapsCheckState(code, Qt::Unchecked);
        return true;
    }
    bool ok = false;
    int state = value.toInt(&ok);
    if (!ok) {
        qCDebug(lcMaps) << SetDataSignature << "Conversion to integer failed for category item";
        // 0 is Qt::Unchecked, so a value that cannot be converted closes the category's maps.
        state = 0;
    }
    qCDebug(lcMaps) << "categoryItem:" << code << "checkState is SET to:" << state;
    node->setCheckState(state);
    if (state == Qt::Checked)
        setMapsCheckState(code, Qt::Checked);
    else if (state == Qt::Unchecked)
        setMapsCheckState(code, Qt::Unchecked);
    return true;
}

// Neither kind of row has Qt::ItemIsSelectable: rows can be checked but not selected. Only
// category rows may have children.
Qt::ItemFlags MapDataModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    const auto* node = static_cast<TreeViewItem*>(index.internalPointer());
    if (codeOf(node) != NoCategory)
        return Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsAutoTristate;
    if (codeOf(node->parentItem()) != NoCategory)
        return Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    return QAbstractItemModel::flags(index);
}

// Appends to mapWidgets without clearing it, so a second call needs deleteAllWidgets() in between,
// or maps would be listed twice. Hidden maps get a dock only if cheatsOn is set at this moment.
void MapDataModel::createWidgets()
{
    if (!mapData)
        return;
    beginResetModel();
    for (map_id id : mapData->maps()) {
        const MapConfGuiIF* map = mapData->map(id);
        if (!map || !map->desc())
            continue;
        const MapDesc* desc = map->desc();
        if (desc->visibility() == MapCodes::MV_HIDDEN && !GUI::cheatsOn)
            continue;
        TreeViewItem* category = categoryItems.value(desc->mapCategory, nullptr);
        if (!category) {
            // No row to list it under: a dock nobody can open would only be
            // polled and kept in memory.
            qCCritical(lcMaps) << "CRITICAL: map" << desc->mapLabel << "has the unknown category" << desc->mapCategory
                        << "and is not shown";
            continue;
        }
        auto* dock = new MapDockWidget(id, mapData, ioModel, category, ioGuiDictionary, nullptr);
        mapWidgets[desc->mapCategory].append(dock);
        // Listeners must be connected before createWidgets() is called, as the dock area does,
        // because the signal is not repeated for docks that already exist.
        emit widgetCreated(dock);
    }
    endResetModel();
}

void MapDataModel::deleteAllWidgets()
{
    emit aboutToBeCleared();
    for (auto it = MapCategory_indexes.constBegin(); it != MapCategory_indexes.constEnd(); ++it) {
        QList<MapDockWidget*>& docks = mapWidgets[it.key()];
        if (docks.isEmpty())
            continue;
        // Rows are announced per category as one block, 0 to 2 for three docks. An empty category
        // is skipped above because its last row would be -1.
        beginRemoveRows(getCategoryIndex(it.key()), 0, docks.size() - 1);
        while (!docks.isEmpty()) {
            MapDockWidget* dock = docks.first();
            // Sent while the dock still exists, since the dock area has to look it up and take it
            // out of its layout before it is deleted.
            emit widgetAboutToBeDeleted(dock->mapWidget->mapId);
            // Not under a menu or question its map view has open.
            NestedLoopGuard::deleteWhenIdle(dock);
            docks.removeFirst();
        }
        endRemoveRows();
    }
    mapWidgets.clear();
    // The category rows stay in the tree, so their boxes are reset to match having no open maps.
    for (TreeViewItem* node : qAsConst(categoryItems))
        node->setCheckState(Qt::Unchecked);
}

// Sets the docks first, then the category node directly, without counting. A category without
// docks returns early and keeps its box as it was. The empty role lists tell views that any role
// may have changed.
void MapDataModel::setMapsCheckState(QString code, Qt::CheckState state)
{
    const QList<MapDockWidget*> docks = mapWidgets.value(code);
    if (docks.isEmpty())
        return;
    for (MapDockWidget* dock : docks)
        dock->setCheckState(state);
    const QModelIndex category = getCategoryIndex(code);
    emit dataChanged(index(0, 0, category), index(docks.size() - 1, 0, category), {});
    if (TreeViewItem* node = categoryItems.value(code, nullptr))
        node->setCheckState(state);
    emit dataChanged(category, category, {});
}

void MapDataModel::selectAllCategories(bool selected)
{
    for (auto it = categoryItems.constBegin(); it != categoryItems.constEnd(); ++it)
        setMapsCheckState(it.key(), selected ? Qt::Checked : Qt::Unchecked);
}

// Gives the same row and pointer as index() does for a top row, so both indexes compare equal. An
// unknown code would yield row 0 with a null pointer; pass only codes that have a category node.
QModelIndex MapDataModel::getCategoryIndex(QString code) const
{
    return createIndex(MapCategory_indexes.value(code, 0), 0, categoryItems.value(code, nullptr));
}

// Reads viewOpen of the docks rather than their boxes. Of four docks, 4 open gives Checked, 0
// gives Unchecked and 1 to 3 give PartiallyChecked. The first test also holds for an empty
// category, but setData() asks only about a category that has a map.
Qt::CheckState MapDataModel::getCategoryCheckState(QString code) const
{
    const QList<MapDockWidget*> docks = mapWidgets.value(code);
    int open = 0;
    for (const MapDockWidget* dock : docks)
        open += dock->viewOpen ? 1 : 0;
    if (open == docks.size())
        return Qt::Checked;
    return open == 0 ? Qt::Unchecked : Qt::PartiallyChecked;
}
