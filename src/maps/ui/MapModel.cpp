/*
 * Presents one map as a table whose row 0 and column 0 hold the axis points, so the cell of point
 * (ix, iy) sits at row iy + 1, column ix + 1. Reads go from data() to axisData() or cellData(),
 * which format the map's raw integers; writes go from setData() through toRaw(), unless already
 * raw, to writeRaw(). The map is looked up by id on each call and the table is empty without one.
 * Last-used position, refused marks and the live tuning flag are kept here, not in the map, and
 * alter how cells are drawn. Live tuning also blocks axis writes.
 */
#include "maps/ui/MapModel.h"
#include "base/LogCategories.h"

#include "app/ui/AppManager.h"
#include "dictionaries/MapDesc.h"
#include "dictionaries/StoredSteps.h"
#include "maps/MapConfGuiIF.h"
#include "maps/MapDataGuiIF.h"
#include "maps/VisualConfig.h"

#include <QBrush>
#include <QDebug>
#include <QFont>
#include <QTimer>

#include <climits>
#include <cmath>
#include <limits>

namespace {

const QString CornerText = QStringLiteral("Y \\ X");

// Display and edit values of a raw number in a format; `decimalsOf1024` is
// the display precision of /1024 values (cells three, headers one).
QVariant valueFor(int raw, const QString& format, const QMap<int, QString>& options, int decimalsOf1024, int role,
                  bool comboEditsAsLabel)
{
    // Edit values keep full precision where the display rounds: raw 512 edits as 50.0 in percent
    // and as 0.5 in 1/1024.
    if (role == Qt::EditRole) {
        if (format == MapCodes::MFT_PERCENT)
            return raw * 100 * (1.0 / 1024);
        if (format == MapCodes::MFT_DIVIDED_BY_1024)
            return raw / 1024.0;
        if (format == MapCodes::MFT_INT || !comboEditsAsLabel)
            return raw;
        // A raw value without an option becomes its number as text, which toRaw() can read back as
        // well as a label.
        return options.value(raw, QString::number(raw));
    }
    if (format == MapCodes::MFT_INT)
        return raw;
    return MapCodes::shownValue(raw, format, options, decimalsOf1024);
}

QBrush solid(const QColor& colour)
{
    return QBrush(colour, Qt::SolidPattern);
}

QFont boldFont()
{
    QFont font;
    font.setWeight(75);
    return font;
}

} // namespace

MapModel::MapModel(int id, MapDataGuiIF* data)
    : QAbstractItemModel(nullptr)
    , mapId(id)
    , mapData(data)
    // A table opened while live tuning is already on frames the GCU's cell.
    , liveTuningEnabled(AppManager::st.liveTuningEnabled)
{
    trackerConnection = connect(&AppManager::st, &StateTracker::liveTuningStatusChanged, this,
                                &MapModel::setLiveTuningEnabled);
}

MapModel::~MapModel()
{
    disconnect(trackerConnection);
}

MapConfGuiIF* MapModel::map() const
{
    // Null without map data or when the lookup finds nothing, so each caller tests the result
    // before using it.
    return mapData ? mapData->map(mapId) : nullptr;
}

QModelIndex MapModel::index(int row, int column, const QModelIndex&) const
{
    // The bounds include the header row and column. Positions of -1, used for "no last used cell",
    // give an invalid index here, and emitCellChanged() relies on that.
    if (row < 0 || column < 0 || row >= rowCount() || column >= columnCount())
        return QModelIndex();
    return createIndex(row, column);
}

QModelIndex MapModel::parent(const QModelIndex&) const
{
    return QModelIndex();
}

int MapModel::rowCount(const QModelIndex&) const
{
    const MapConfGuiIF* m = map();
    // One row more than the Y points, for the X axis in row 0. With no map there are no rows, not
    // even the header, so index() yields nothing valid.
    return m ? m->getYCount() + 1 : 0;
}

int MapModel::columnCount(const QModelIndex&) const
{
    const MapConfGuiIF* m = map();
    return m ? m->getXCount() + 1 : 0;
}

bool MapModel::isDoubleFormat(const QString& format)
{
    return format == MapCodes::MFT_PERCENT || format == MapCodes::MFT_DIVIDED_BY_1024;
}

bool MapModel::isComboFormat(const QString& format)
{
    // Whatever is neither whole nor fractional counts as a combo, flag selections included.
    return format != MapCodes::MFT_INT && !isDoubleFormat(format);
}

QColor MapModel::valueColour(int z, limits_i limits)
{
    // Equal limits leave no range to spread over: show the low end.
    if (limits.max == limits.min)
        return QColor(0, 255, 0, 255);
    // The subtraction is done in 64 bits, since a point far from the low limit could overflow an
    // int. With limits 0 to 1000, z = 250 gives ratio 0.25, green 191 and red 63; z = 1200 gives
    // ratio 1.2, which channel() cuts to pure red.
    const double ratio = double(int64_t(z) - limits.min) / (double(limits.max) - double(limits.min));
    const double g = 255 - ratio * 255;
    const double r = 255 - g;
    auto channel = [](double v) { return v > 255 ? 255 : (v < 0 ? 0 : int(v)); };
    return QColor(channel(r), channel(g), 0, 255);
}

QVariant MapModel::cellData(const MapConfGuiIF* m, int ix, int iy, int role) const
{
    const MapDesc* desc = m->desc();
    switch (role) {
    case Qt::TextAlignmentRole:
        return int(Qt::AlignCenter);
    case MapMarkRole:
        return m->getReady(ix, iy);
    case MapLastUsedRole:
        // The last used position is kept in table coordinates, header included, hence the + 1 on
        // both point indices.
        return iy + 1 == lastUsedRow && ix + 1 == lastUsedColumn;
    case MapRefusedRole:
        return isMarkedRefused(ix, iy);
    case MapStoredRole:
        return m->getZ(ix, iy);
    case Qt::ToolTipRole:
        if (isMarkedRefused(ix, iy))
            return QStringLiteral("The GCU refused the value written to this cell");
        return QVariant();
    case Qt::BackgroundRole:
        // The order decides which colour wins: a refused write covers the live tuning highlight,
        // which covers the value's own colour.
        if (isMarkedRefused(ix, iy))
            return solid(Color_refusedWriteHighlight);
        if (liveTuningEnabled && iy + 1 == lastUsedRow && ix + 1 == lastUsedColumn)
            return solid(Color_liveTuningCellHighlight);
        return solid(valueColour(m->getZ(ix, iy), desc ? desc->pointLimits() : limits_i()));
    case Qt::ForegroundRole:
        return solid(Qt::black);
    case Qt::DisplayRole:
    case Qt::EditRole:
        if (!desc)
            return QVariant();
        // Combo cells edit as their raw number, because the delegate's combo editors select by
        // integer; axis points edit as their label instead.
        return valueFor(m->getZ(ix, iy), desc->mapFieldType, desc->comboOptions, MapCodes::CellDecimalsOf1024, role, false);
    default:
        return QVariant();
    }
}

QVariant MapModel::axisData(const MapConfGuiIF* m, int row, int column, int role) const
{
    const bool corner = row == 0 && column == 0;
    const bool xHeader = row == 0;
    switch (role) {
    case Qt::BackgroundRole:
        return solid(Color_headerBackground);
    case Qt::ForegroundRole:
        return solid(Qt::black);
    case Qt::FontRole:
        return boldFont();
    case Qt::TextAlignmentRole:
        if (corner || xHeader)
            return int(Qt::AlignCenter);
        return int(Qt::AlignRight | Qt::AlignVCenter);
    case MapStoredRole:
        // The corner has no stored value; the delegate takes the invalid answer as a reason to
        // write nothing.
        if (corner)
            return QVariant();
        return xHeader ? m->getX(column - 1) : m->getY(row - 1);
    case Qt::DisplayRole:
    case Qt::EditRole: {
        if (corner)
            return CornerText;
        const AxisDescriptor* axis = xHeader ? m->getAxisX() : m->getAxisY();
        const int v = xHeader ? m->getX(column - 1) : m->getY(row - 1);
        // Without a descriptor the format is unknown, so the point is given as its raw number.
        if (!axis)
            return v;
        return valueFor(v, axis->fieldType, axis->comboOptions, MapCodes::AxisDecimalsOf1024, role, true);
    }
    default:
        return QVariant();
    }
}

QVariant MapModel::data(const QModelIndex& index, int role) const
{
    const MapConfGuiIF* m = map();
    if (!m || !index.isValid())
        return QVariant();
    if (index.row() == 0 || index.column() == 0)
        return axisData(m, index.row(), index.column(), role);
    return cellData(m, index.column() - 1, index.row() - 1, role);
}

QVariant MapModel::headerData(int, Qt::Orientation orientation, int role) const
{
    // The view's own horizontal header asks for no room, since the axis points are ordinary cells
    // of row 0 and column 0.
    if (role == Qt::SizeHintRole)
        return orientation == Qt::Vertical ? QSize(0, Size_TableItem.height()) : QSize(0, 0);
    return QVariant();
}

// Turns a shown or typed value into the map's integer. On false, *raw is left as it was, so
// callers must not write it.
bool MapModel::toRaw(const QVariant& value, const QString& format, const QMap<int, QString>& options, int* raw)
{
    bool ok = false;
    if (isDoubleFormat(format)) {
        double v = 0.0;
        if (value.type() == QVariant::String) {
            // Text (a paste) is read as an editor reads it: "7,9" or "1e1"
            // is no number here rather than another one.
            const StoredSteps::Reading reading = StoredSteps::read(value.toString(), std::numeric_limits<int>::max());
            if (reading.state != StoredSteps::Reading::Number)
                return false;
            v = reading.number;
        } else {
            v = value.toDouble(&ok);
            if (!ok)
                return false;
        }
        if (!std::isfinite(v))
            return false;
        // Out of int range: the nearest end, which the map clamps further.
        *raw = MapCodes::storedValue(v, format);
        return true;
    }
    // A number is tried before any label, so text that reads as an integer is taken as the raw
    // value itself.
    const int v = value.toInt(&ok);
    if (ok) {
        *raw = v;
        return true;
    }
    // A combo label, as the table shows it and copies it.
    if (value.type() == QVariant::String && isComboFormat(format)) {
        const QString text = value.toString().trimmed();
        // QMap iterates by ascending key, so of two options with the same label the lower key is
        // chosen.
        for (auto it = options.constBegin(); it != options.constEnd(); ++it) {
            if (it.value() == text) {
                *raw = it.key();
                return true;
            }
        }
    }
    return false;
}

bool MapModel::writeRaw(MapConfGuiIF* m, int row, int column, int raw)
{
    if (row == 0 || column == 0) {
        // Live writes address cells by index: the axes stay as the GCU has them.
        if (liveTuningEnabled)
            return false;
        if (row == 0)
            m->setX(column - 1, raw);
        else
            m->setY(row - 1, raw);
        // Only axis writes are announced here. A cell handed to setZ() is not, and its repaint
        // comes through cellChanged().
        emitCellChanged(row, column);
        return true;
    }
    m->setZ(column - 1, row - 1, raw);
    return true;
}

bool MapModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    MapConfGuiIF* m = map();
    if (!m || !index.isValid())
        return false;
    const int row = index.row();
    const int column = index.column();
    if (row == 0 && column == 0)
        return false;
    const bool header = row == 0 || column == 0;

    // Handled before headers and cells part ways, as both take stored values. No format is
    // applied: 512 is written as 512, where the edit role would read it as 512 percent in a
    // percent map.
    if (role == MapStoredRole) {
        bool ok = false;
        const int raw = value.toInt(&ok);
        return ok && writeRaw(m, row, column, raw);
    }
    if (header) {
        if (liveTuningEnabled)
            return false;
        const AxisDescriptor* axis = row == 0 ? m->getAxisX() : m->getAxisY();
        int raw = 0;
        if (!axis || !toRaw(value, axis->fieldType, axis->comboOptions, &raw))
            return false;
        return writeRaw(m, row, column, raw);
    }

    if (role == MapMarkRole) {
        m->setReady(column - 1, row - 1, value.toInt());
        emitCellChanged(row, column);
        return true;
    }
    // The model's own roles are dealt with above, so this catches the remaining custom ones; Qt's
    // built-in roles fall through and are read as a value.
    if (role >= Qt::UserRole) {
        qCDebug(lcMaps) << "no such a role";
        return false;
    }
    const MapDesc* desc = m->desc();
    if (!desc)
        return false;
    int raw = 0;
    // Text that is no number writes nothing, and sends nothing live.
    if (!toRaw(value, desc->mapFieldType, desc->comboOptions, &raw))
        return false;
    return writeRaw(m, row, column, raw);
}

Qt::ItemFlags MapModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEditable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    // Axis points stay out of selections, so the delegate's count of selected cells, and a value
    // applied to them, concern map cells only.
    if (index.row() != 0 && index.column() != 0)
        f |= Qt::ItemIsSelectable;
    return f;
}

limits_i MapModel::getXlimitsForCol(int ix) const
{
    const MapConfGuiIF* m = map();
    // Takes a point index, not a table column: the delegate passes column - 1. Without a map the
    // whole int range is allowed.
    return m ? m->getXLimits(ix) : limits_i{INT_MIN, INT_MAX};
}

limits_i MapModel::getYlimitsForRow(int iy) const
{
    const MapConfGuiIF* m = map();
    return m ? m->getYLimits(iy) : limits_i{INT_MIN, INT_MAX};
}

limits_i MapModel::getZLimits() const
{
    const MapConfGuiIF* m = map();
    return m && m->desc() ? m->desc()->pointLimits() : limits_i{INT_MIN, INT_MAX};
}

void MapModel::insertNewCol(int x)
{
    if (MapConfGuiIF* m = map())
        m->requestNewX(x);
}

void MapModel::insertNewRow(int y)
{
    if (MapConfGuiIF* m = map())
        m->requestNewY(y);
}

void MapModel::deleteCol(int column)
{
    // Takes a table column, unlike insertNewCol(), which passes its argument on unchanged: column
    // 3 asks for X point 2 to go. This is only a request, and no change of the table's size is
    // announced here.
    if (MapConfGuiIF* m = map())
        m->requestDeleteX(column - 1);
}

void MapModel::deleteRow(int row)
{
    if (MapConfGuiIF* m = map())
        m->requestDeleteY(row - 1);
}

void MapModel::emitCellChanged(int row, int column)
{
    // Positions of -1, or beyond the present table, are dropped here, so callers need not check
    // them.
    const QModelIndex i = index(row, column);
    if (i.isValid())
        emit dataChanged(i, i, {Qt::BackgroundRole});
}

void MapModel::cellChanged(int ix, int iy)
{
    emitCellChanged(iy + 1, ix + 1);
}

void MapModel::highlight(int ix, int iy)
{
    // A point the GCU reports outside the table frames nothing.
    if (ix < 0 || iy < 0 || iy + 1 >= rowCount() || ix + 1 >= columnCount())
        return;
    const int previousRow = lastUsedRow;
    const int previousColumn = lastUsedColumn;
    lastUsedRow = iy + 1;
    lastUsedColumn = ix + 1;
    // Both signals follow the update, so a view that reads the old cell again finds it no longer
    // last used. highlight(2, 1) moves the frame to row 2, column 3; on the first call the
    // previous position is -1 and its signal is dropped.
    emitCellChanged(lastUsedRow, lastUsedColumn);
    emitCellChanged(previousRow, previousColumn);
}

void MapModel::markRefused(int ix, int iy)
{
    const QPair<int, int> cell(ix, iy);
    // Counts the marks still running: two refusals make 2, the first timer lowers it to 1 and the
    // cell stays marked, the second removes it. A new cell starts from 0.
    ++refusedCells[cell];
    emitCellChanged(iy + 1, ix + 1);
    // Each mark lasts its own while: a second refusal keeps the cell marked.
    QTimer::singleShot(RefusedWriteMarkMs, this, [this, cell] {
        auto it = refusedCells.find(cell);
        if (it == refusedCells.end())
            return;
        if (--it.value() > 0)
            return;
        // Erased before the signal, so that the repaint no longer finds the mark.
        refusedCells.erase(it);
        emitCellChanged(cell.second + 1, cell.first + 1);
    });
}

QString MapModel::cellText(int raw) const
{
    const MapConfGuiIF* m = map();
    const MapDesc* desc = m ? m->desc() : nullptr;
    if (!desc)
        return QString::number(raw);
    // Formats any raw value as this map's cells display it, whether or not a cell holds it.
    return valueFor(raw, desc->mapFieldType, desc->comboOptions, MapCodes::CellDecimalsOf1024, Qt::DisplayRole, false).toString();
}

QModelIndex MapModel::lastUsedIndex() const
{
    return index(lastUsedRow, lastUsedColumn);
}

void MapModel::setLiveTuningEnabled(bool on)
{
    liveTuningEnabled = on;
    // The old position is needed to name the cell to repaint, so it is cleared only afterwards;
    // the flag is already off, so the highlight colour is not given again.
    if (!on)
        emitCellChanged(lastUsedRow, lastUsedColumn);
    lastUsedRow = -1;
    lastUsedColumn = -1;
}
