/*
 * Keeps one map in memory: its X and Y points, a grid with one column per X point and one cell per
 * Y point, and the axis descriptor and input in force on either axis. Changes of the grid's shape
 * run between beginReset() and endReset(), so the widget sees them as one step. Loading empties
 * the map, appends the stored grid, refits axes that are not editable and notes what changed;
 * serialize() writes the same layout back. A cell edit is committed at once or, under live tuning,
 * waits in m_queue until an answer or the end of live tuning settles it. The description, widget,
 * containers and comm service may be null and are checked before use.
 */
#include "maps/MapConf.h"
#include "base/LogCategories.h"

#include "app/StateTracker.h"
#include "comm/Events.h"
#include "dictionaries/AxesDictionary.h"
#include "io/HF.h"
#include "io/Io.h"
#include "io/IoContainer.h"
#include "maps/MapDataWidgetIF.h"

#include "Config.pb.h"
#include "MapConfig.pb.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMetaObject>

#include <cmath>
#include <cstdint>

namespace {

// Picks the X or Y member throughout the class; any orientation other than Horizontal counts as Y.
bool isX(Qt::Orientation orientation)
{
    return orientation == Qt::Horizontal;
}

// The Io with that io_id; 0, -1 and deleted inputs have none.
const Io* ioOf(const IoContainer* container, int ioId)
{
    return container ? container->ios.value(ioId, nullptr) : nullptr;
}

} // namespace

// The pointers are kept, not copied, so what they point to has to outlive the map. The axes in
// force start as the description's own ones; setAxisType() may replace them later.
MapConf::MapConf(map_id mapId, const MapDesc* desc, MapDataWidgetIF* widget, const IoContainer* ioContainer,
                 QObject* commService, const AxesDictionary* axes, QObject* parent)
    : MapConfGuiIF(parent)
    , m_desc(desc)
    , m_mapId(mapId)
    , m_label(desc ? desc->mapLabel : QString())
    , m_commService(commService)
    , m_widget(widget)
    , m_ioContainer(ioContainer)
    , m_axisX(desc ? desc->axisX() : nullptr)
    , m_axisY(desc ? desc->axisY() : nullptr)
    , m_axes(axes)
{
    // The map dictionary drops descriptions whose axes are not described, so
    // both axes are normally there; without one the map starts without points.
    if (m_axisX)
        m_x = m_axisX->defaultPoints.mid(0, MapCodes::MaxAxisPoints);
    if (m_axisY)
        m_y = m_axisY->defaultPoints.mid(0, MapCodes::MaxAxisPoints);

    // A map built while live tuning is already on must accept the
    // acknowledgements of its writes from the start.
    m_liveTuning = StateTracker::instance().liveTuningEnabled;

    // The outer index is X and the inner one Y: m_cells[i][j] belongs to m_x[i] and m_y[j]. The
    // code that changes an axis's length has to keep the grid at m_x.size() columns of m_y.size()
    // cells.
    m_cells.fill(QVector<cell_t>(m_y.size()), m_x.size());

    // This object is the receiver, so Qt drops the connection when the map is destroyed.
    connect(&StateTracker::instance(), &StateTracker::liveTuningStatusChanged, this, &MapConf::setLiveTuningEnabled);
}

MapConf::~MapConf() = default;

// ---- cells and points ------------------------------------------------------

int MapConf::getReady(int i, int j) const
{
    return validCell(i, j) ? m_cells.at(i).at(j).mark : 0;
}

// An index outside the axis reads as 0, which a caller cannot tell from a point whose value is 0.
int MapConf::getX(int i) const
{
    return (i >= 0 && i < m_x.size()) ? m_x.at(i) : 0;
}

int MapConf::getY(int j) const
{
    return (j >= 0 && j < m_y.size()) ? m_y.at(j) : 0;
}

void MapConf::setReady(int i, int j, int mark)
{
    if (validCell(i, j))
        m_cells[i][j].mark = mark;
}

// Brings a raw cell value into the map's point limits. setZ() and loadZ() go through here, and so
// do the values read by loadValues(); commitZChange() does not clamp, so its value must have
// passed here before.
int MapConf::clampZ(int value) const
{
    const limits_i limits = m_desc ? m_desc->pointLimits() : limits_i();
    if (value > limits.max) {
        qCDebug(lcMaps) << "MapData: Z saturation!";
        value = limits.max;
    }
    if (value < limits.min) {
        qCDebug(lcMaps) << "MapData: Z saturation!";
        value = limits.min;
    }
    return value;
}

// The entry for a cell edit by the user. The value is clamped first, so that the comparison with
// the queued writes, the request and the queue all use the value that will finally be stored.
void MapConf::setZ(int i, int j, int value)
{
    if (!validCell(i, j))
        return;
    value = clampZ(value);

    // A map without a tuner id is unknown to the GCU: its edits apply here.
    if (StateTracker::instance().liveTuningEnabled && m_desc && m_desc->tunerId != 0) {
        // The same value asked again while the GCU has not yet answered the
        // write of it (an editor handing its value over twice, as a picker
        // does when its list closes and then when it goes) is asked already:
        // the GCU gets it once.
        for (auto write = m_queue.queue.crbegin(); write != m_queue.queue.crend(); ++write) {
            if (write->x == i && write->y == j) {
                if (write->value == value)
                    return;
                // The loop runs from the newest write back and stops at the first one for this
                // cell, since that is what the cell will end up with. With 5 and then 7 waiting,
                // asking for 5 again finds 7 and is sent; asking for 7 again is dropped.
                break;
            }
        }
        if (m_commService) {
            MapTunerSetMapValueReq request;
            request.set_mapid(m_desc->tunerId);
            request.set_x(uint32_t(i));
            request.set_y(uint32_t(j));
            request.set_value(value);
            // The event must be on the heap: postEvent() takes ownership and Qt deletes it after
            // delivery. The call returns at once, so the answer comes later through
            // mapTunerModifyCell() or mapTunerRefusedCell().
            QCoreApplication::postEvent(m_commService, new EventMapModifyRequest(request));
        }
        // The cell keeps its value until the GCU accepts the write.
        m_queue.queue.append({i, j, value});
        return;
    }
    commitZChange(i, j, value);
}

// Sets a cell without telling the widget and without queueing a live write. For filling a map, not
// for an edit that has to be shown or sent.
void MapConf::loadZ(int i, int j, int value)
{
    if (!validCell(i, j))
        return;
    m_cells[i][j].value = clampZ(value);
}

// The last step of an edit, reached directly from setZ(), on an acknowledgement, or when live
// tuning ends with writes unanswered. It stores the value and then notifies the widget, in that
// order, so that a view reading the cell back gets the new value.
void MapConf::commitZChange(int i, int j, int value)
{
    if (!validCell(i, j))
        return;
    m_cells[i][j].value = value;
    if (m_widget)
        m_widget->cellModified(m_mapId, i, j);
}

// Takes the axis from the map's description, not the one in force: after setAxisType() has chosen
// another axis, points are still limited by the map's own axis.
limits_i MapConf::ownAxisLimits(Qt::Orientation orientation) const
{
    const AxisDescriptor* axis = nullptr;
    if (m_desc)
        axis = isX(orientation) ? m_desc->axisX() : m_desc->axisY();
    return axis ? axis->pointLimits() : limits_i();
}

// Clamps to the axis limits but does not compare with the neighbouring points; the range that
// keeps the order is given by getXLimits(). Nothing is sent to the widget from here.
void MapConf::setX(int i, int value)
{
    if (i < 0 || i >= m_x.size())
        return;
    const limits_i limits = ownAxisLimits(Qt::Horizontal);
    if (value > limits.max) {
        qCDebug(lcMaps) << "MapData: X saturation!";
        value = limits.max;
    }
    if (value < limits.min) {
        qCDebug(lcMaps) << "MapData: X saturation!";
        value = limits.min;
    }
    m_x[i] = value;
}

void MapConf::setY(int j, int value)
{
    if (j < 0 || j >= m_y.size())
        return;
    const limits_i limits = ownAxisLimits(Qt::Vertical);
    if (value > limits.max) {
        qCDebug(lcMaps) << "MapData: Y saturation!";
        value = limits.max;
    }
    if (value < limits.min) {
        qCDebug(lcMaps) << "MapData: Y saturation!";
        value = limits.min;
    }
    m_y[j] = value;
}

int MapConf::getXCount() const
{
    return m_x.size();
}

int MapConf::getYCount() const
{
    return m_y.size();
}

// The range in which a point can move without passing its neighbours. With points 0, 100, 200 the
// middle one may take 0 to 200, the first the axis minimum to 100, the last 100 to the axis
// maximum. The bounds are inclusive, so a point may come to equal its neighbour. A lone point or
// an index off the axis gets the whole axis range.
limits_i MapConf::editLimits(const QList<int>& points, int index, limits_i axisLimits) const
{
    const int n = points.size();
    if (n < 2 || index < 0 || index >= n)
        return axisLimits;
    if (index == 0)
        return {axisLimits.min, points.at(1)};
    if (index == n - 1)
        return {points.at(n - 2), axisLimits.max};
    return {points.at(index - 1), points.at(index + 1)};
}

limits_i MapConf::getXLimits(int i) const
{
    return editLimits(m_x, i, ownAxisLimits(Qt::Horizontal));
}

limits_i MapConf::getYLimits(int j) const
{
    return editLimits(m_y, j, ownAxisLimits(Qt::Vertical));
}

// The index at which a value is inserted to keep an ascending axis ascending. In 0, 100, 200 the
// value 50 gives 1 and 250 gives 3, one past the end. An equal value goes after the existing
// point: 100 gives 2.
int MapConf::getNewIdx(const QList<int>& points, int value) const
{
    const int n = points.size();
    if (n == 0 || value < points.at(0))
        return 0;
    for (int k = 1; k < n; ++k) {
        if (value < points.at(k))
            return k;
    }
    return n;
}

// The index of the closest point, assuming ascending points. Values beyond either end give the
// first or the last index. An empty axis also gives 0, which is then not a valid index.
int MapConf::getNearestValueIdx(const QList<int>& points, int value) const
{
    const int n = points.size();
    if (n == 0 || value < points.at(0))
        return 0;
    for (int k = 1; k < n; ++k) {
        if (value < points.at(k)) {
            // Taken in 64 bits, as the distance between two far apart ints may not fit an int. A
            // tie goes to the lower point: between 0 and 100, the value 50 gives the index of 0
            // and 51 that of 100.
            const int64_t above = int64_t(points.at(k)) - value;
            const int64_t below = int64_t(value) - points.at(k - 1);
            return above < below ? k : k - 1;
        }
    }
    return n - 1;
}

// Either output pointer may be null when the caller needs just one index.
void MapConf::valuesToIndexes(int x, int y, int* i, int* j)
{
    if (i)
        *i = getNearestValueIdx(m_x, x);
    if (j)
        *j = getNearestValueIdx(m_y, y);
}

void MapConf::insertPoint(Qt::Orientation orientation, int value)
{
    // A reference to the live list, so the insertion at the end changes the map itself. A full
    // axis is refused before the reset begins; callers that must know whether the point went in
    // compare the size before and after.
    QList<int>& points = isX(orientation) ? m_x : m_y;
    if (points.size() >= MapCodes::MaxAxisPoints) {
        qCDebug(lcMaps) << Q_FUNC_INFO << "axis already holds" << MapCodes::MaxAxisPoints << "points";
        return;
    }
    const QList<int>& other = isX(orientation) ? m_y : m_x;
    const int count = other.size();
    const int k = getNewIdx(points, value);
    const int n = points.size();
    const limits_i limits = m_desc ? m_desc->pointLimits() : limits_i();

    // The new cells are all computed from the old grid, while its indexes still match the old
    // points, and are put in afterwards.
    beginReset();

    // Values of the neighbouring cells along the new point's line, by the
    // other axis' index.
    auto cellAt = [this, orientation](int along, int across) {
        // `along` counts on the axis that gets the point and `across` on the other one, so the
        // same interpolation serves a new column and a new row.
        return isX(orientation) ? m_cells.at(along).at(across).value : m_cells.at(across).at(along).value;
    };

    QVector<cell_t> fresh;
    for (int c = 0; c < count; ++c) {
        cell_t cell;
        // No interpolation before the first point, nor on an axis of fewer than two points: there
        // the new cells take the lower limit, even if the point goes in after a lone existing one.
        if (n < 2 || k == 0) {
            cell.value = limits.min;
        } else if (k < n) {
            // getNewIdx() chose k so that a <= value < b. The division below therefore cannot be
            // by zero, even on an axis that holds a point twice, and the result stays between the
            // two neighbouring cells.
            const int64_t a = points.at(k - 1);
            const int64_t b = points.at(k);
            const int64_t g = cellAt(k - 1, c);
            const int64_t h = cellAt(k, c);
            // Differences in 64 bits: extreme limits overflow an int.
            const double interpolated = double(h - g) * (double(value - a) / double(b - a)) + double(g);
            // The fraction is cut off toward zero. For a new point 50 between 0 and 100, with
            // cells 10 and 21, the line gives 15.5 and the cell gets 15; with -10 and -21 it gets
            // -15.
            cell.value = int(std::trunc(interpolated));
        } else {
            cell.value = limits.max;
        }
        fresh.append(cell);
    }

    // A new X point is one whole column; a new Y point is one more cell at the same place in each
    // column.
    if (isX(orientation)) {
        m_cells.insert(k, fresh);
    } else {
        for (int c = 0; c < count && c < m_cells.size(); ++c)
            m_cells[c].insert(k, fresh.at(c));
    }
    points.insert(k, value);

    endReset();
}

void MapConf::requestNewX(int value)
{
    insertPoint(Qt::Horizontal, value);
}

void MapConf::requestNewY(int value)
{
    insertPoint(Qt::Vertical, value);
}

// Removes a point together with its column or row of cells. An index past the end returns before
// the reset; a negative one removes nothing but still resets the view. There is no lower bound
// here: the last point of an axis can be deleted too.
void MapConf::deletePoint(Qt::Orientation orientation, int index)
{
    QList<int>& points = isX(orientation) ? m_x : m_y;
    if (index >= points.size())
        return;
    beginReset();
    if (index >= 0) {
        if (isX(orientation)) {
            if (index < m_cells.size())
                m_cells.removeAt(index);
        } else {
            for (QVector<cell_t>& column : m_cells) {
                if (index < column.size())
                    column.removeAt(index);
            }
        }
        points.removeAt(index);
    }
    endReset();
}

void MapConf::requestDeleteX(int i)
{
    deletePoint(Qt::Horizontal, i);
}

void MapConf::requestDeleteY(int j)
{
    deletePoint(Qt::Vertical, j);
}

// ---- axes ------------------------------------------------------------------

const AxisDescriptor* MapConf::getAxisX() const
{
    return m_axisX;
}

const AxisDescriptor* MapConf::getAxisY() const
{
    return m_axisY;
}

// Changes which descriptor describes the axis; its points and cells stay as they are. AXIS_DEFAULT
// stands for the axis of the map's own description, any other id is looked up in the axes
// dictionary.
void MapConf::setAxisType(Qt::Orientation orientation, QString axisId)
{
    const AxisDescriptor* axis = nullptr;
    if (axisId == MapCodes::AXIS_DEFAULT) {
        if (m_desc)
            axis = isX(orientation) ? m_desc->axisX() : m_desc->axisY();
    } else if (m_axes) {
        axis = m_axes->axes().value(axisId, nullptr);
    }

    if (axis) {
        (isX(orientation) ? m_axisX : m_axisY) = axis;
    } else {
        // Saving and the views need a current axis: keep the one in force.
        qCDebug(lcMaps) << Q_FUNC_INFO << "No axis" << axisId << "- the current axis stays";
    }
    // Also after a refusal, so that a view that offered the type shows the
    // axis actually in force.
    if (m_widget)
        m_widget->axisChanged(m_mapId, orientation);
}

void MapConf::loadAxisX(QString axisId)
{
    setAxisType(Qt::Horizontal, axisId);
    if (m_widget)
        m_widget->axisChanged(m_mapId, Qt::Horizontal);
}

void MapConf::loadAxisY(QString axisId)
{
    setAxisType(Qt::Vertical, axisId);
    if (m_widget)
        m_widget->axisChanged(m_mapId, Qt::Vertical);
}

// The value is the id of an Io in the container, not the input id that is stored in the
// configuration; for that see getAxisXInputId() and getAxisYInputId().
int MapConf::getAxisIo(Qt::Orientation orientation) const
{
    return isX(orientation) ? m_axisXInput : m_axisYInput;
}

void MapConf::setAxisIo(Qt::Orientation orientation, int ioId)
{
    (isX(orientation) ? m_axisXInput : m_axisYInput) = ioId;
}

// Puts back the default points of the description's own axis, whichever axis is in force. Without
// such an axis the default is an empty list, and the axis loses its points and cells.
void MapConf::setAxisAtDefault(Qt::Orientation orientation)
{
    const AxisDescriptor* own = nullptr;
    if (m_desc)
        own = isX(orientation) ? m_desc->axisX() : m_desc->axisY();
    const QList<int> points = own ? own->defaultPoints.mid(0, MapCodes::MaxAxisPoints) : QList<int>();
    QList<int>& current = isX(orientation) ? m_x : m_y;

    // With the same number of points the grid keeps its shape, so no reset is needed. Cells stay
    // with their index, not with their point's value: the second column remains the second,
    // whatever point now heads it.
    if (points.size() == current.size()) {
        current = points;
    } else {
        // The grid must keep one cell per point pair: resize it, keeping the
        // cells that still have both points.
        beginReset();
        current = points;
        if (isX(orientation)) {
            // Columns are cut or added at the end. An added one starts empty and is brought to the
            // Y length by the loop below, which also does all the work when Y is the axis being
            // changed.
            while (m_cells.size() > m_x.size())
                m_cells.removeLast();
            while (m_cells.size() < m_x.size())
                m_cells.append(QVector<cell_t>());
        }
        for (QVector<cell_t>& column : m_cells) {
            while (column.size() > m_y.size())
                column.removeLast();
            while (column.size() < m_y.size())
                column.append(cell_t());
        }
        endReset();
    }
    if (m_widget)
        m_widget->axisChanged(m_mapId, orientation);
}

void MapConf::fixNonEditableAxis(Qt::Orientation orientation)
{
    fixNonEditableAxis(orientation, nullptr);
}

// Makes the points of the axis in force match its default points: first removes what does not
// belong, then inserts what is missing, so that the removed points make room under the size bound.
// `origin`, if given, is changed in step. Stored 0, 50, 100 against defaults 0, 100, 200 turns
// origin 0, 1, 2 into 0, 2, -1.
void MapConf::fixNonEditableAxis(Qt::Orientation orientation, QList<int>* origin)
{
    const AxisDescriptor* axis = isX(orientation) ? m_axisX : m_axisY;
    if (!axis)
        return;
    const QList<int> wanted = axis->defaultPoints;
    // A reference, so the loops below see the list as deletePoint() and insertPoint() change it.
    const QList<int>& points = isX(orientation) ? m_x : m_y;

    int k = 0;
    while (k < points.size()) {
        const int value = points.at(k);
        // Of a point held several times the last copy stays, as the earlier ones are deleted while
        // the count is still two or more. After a deletion k is not advanced, because the next
        // point has moved into its place.
        if (!wanted.contains(value) || points.count(value) >= 2) {
            deletePoint(orientation, k);
            if (origin && k < origin->size())
                origin->removeAt(k);
        } else {
            ++k;
        }
    }
    for (int value : wanted) {
        if (points.contains(value))
            continue;
        // Asked before the insertion: afterwards the value itself is in the list and getNewIdx()
        // would give the place behind it.
        const int at = getNewIdx(points, value);
        const int before = points.size();
        insertPoint(orientation, value);
        // insertPoint() refuses on a full axis; `origin` must then stay unchanged too, or its
        // entries would no longer match the points.
        if (origin && points.size() > before)
            origin->insert(qMin(at, origin->size()), -1);
    }
}

// Appends to what the map already holds. Existing columns are lengthened along with the new ones,
// so that the grid matches both lists once the points are appended. The points are taken as given,
// without a check of order or count.
void MapConf::initializeData(QList<int> x, QList<int> y)
{
    beginReset();
    const int ny = m_y.size() + y.size();
    for (int i = 0; i < x.size(); ++i)
        m_cells.append(QVector<cell_t>());
    for (QVector<cell_t>& column : m_cells) {
        while (column.size() < ny)
            column.append(cell_t());
    }
    m_x.append(x);
    m_y.append(y);
    endReset();
}

// ---- axis inputs -----------------------------------------------------------

void MapConf::loadAxisInput(Qt::Orientation orientation, int inputId)
{
    // Turns the input id of a stored configuration into the id of an Io and keeps that. An input
    // the container does not know leaves -1 in the slot.
    int& slot = isX(orientation) ? m_axisXInput : m_axisYInput;
    const int ioId = m_ioContainer ? m_ioContainer->getIoId(IO_DIRECTION_INPUT, inputId) : 0;
    const Io* io = ioOf(m_ioContainer, ioId);
    if (!io) {
        slot = -1;
        return;
    }
    // The Io found must really carry the id that was asked for; otherwise the slot keeps its
    // earlier value and the mismatch is logged.
    if (io->getId() == inputId) {
        slot = ioId;
        if (m_widget)
            m_widget->axisIoChanged(m_mapId, orientation);
        return;
    }
    if (isX(orientation))
        qCDebug(lcMaps) << "void MapConf::loadAxisXInput(int)" << "Io not found in options";
    else
        qCDebug(lcMaps) << "void MapConf::loadAxisYInput(int)" << "Io not found in options";
}

void MapConf::loadAxisXInput(int inputId)
{
    loadAxisInput(Qt::Horizontal, inputId);
}

void MapConf::loadAxisYInput(int inputId)
{
    loadAxisInput(Qt::Vertical, inputId);
}

// The way back from loadAxisInput(): from the Io id held in the slot to the input id that is
// stored. -1 means that the slot names no existing Io; `where` just names the caller in the log.
int MapConf::axisInputStoredId(Qt::Orientation orientation, const char* where) const
{
    const int ioId = isX(orientation) ? m_axisXInput : m_axisYInput;
    const Io* io = ioOf(m_ioContainer, ioId);
    if (!io) {
        qCDebug(lcMaps) << where << (isX(orientation) ? "Axis X Io not found" : "Axis Y Io not found");
        return -1;
    }
    return io->getId();
}

int MapConf::getAxisXInputId() const
{
    return axisInputStoredId(Qt::Horizontal, Q_FUNC_INFO);
}

int MapConf::getAxisYInputId() const
{
    return axisInputStoredId(Qt::Vertical, Q_FUNC_INFO);
}

// ---- loading and saving ----------------------------------------------------

void MapConf::clearData()
{
    // A grid that does not match its points is logged and then emptied all the same. No reset is
    // signalled here, so the caller has to bracket the call.
    const int nx = m_x.size();
    const int ny = m_y.size();
    for (int i = 0; i < nx && i < m_cells.size(); ++i) {
        if (m_cells.at(i).size() != ny)
            qCDebug(lcMaps) << "MapConf::clearData: one of the columns' length is different than Y length!!";
    }
    if (m_cells.size() != nx)
        qCDebug(lcMaps) << "MapConf::clearData: the amount of columns is different than the amount of X values!!";
    m_cells.clear();
    m_x.clear();
    m_y.clear();
}

// Appends a stored grid to the map. Input without points or beyond the size bound is refused
// before anything changes. Points out of order are logged but kept as stored. Like clearData(), it
// leaves the reset to the caller.
void MapConf::loadValues(const int* x, int nx, const int* y, int ny, const int* values, int nvalues)
{
    if (nx < 1 || ny < 1 || !x || !y) {
        qCDebug(lcMaps) << "MapConf::loadFromProtobufMsg: map is null!";
        return;
    }
    if (nx > MapCodes::MaxAxisPoints || ny > MapCodes::MaxAxisPoints) {
        qCDebug(lcMaps) << "MapConf::loadFromProtobufMsg: map larger than" << MapCodes::MaxAxisPoints
                 << "points per axis:" << nx << "x" << ny;
        return;
    }
    // The map is appended to: callers empty it first.
    const int firstX = m_x.size();
    // Where the new block starts: on a map that was not emptied, the stored cell 0, 0 lands at
    // firstX, firstY, and the earlier cells stay untouched.
    const int firstY = m_y.size();
    for (int i = 0; i < nx; ++i) {
        m_x.append(x[i]);
        if (i + 1 < nx && x[i + 1] < x[i])
            qCDebug(lcMaps) << "MapConf::loadFromProtobufMsg: columns not in order!";
    }
    for (int j = 0; j < ny; ++j) {
        m_y.append(y[j]);
        if (j + 1 < ny && y[j + 1] < y[j])
            qCDebug(lcMaps) << "MapConf::loadFromProtobufMsg: rows not in order!";
    }
    // New columns, and every column one cell per Y point, each sized once.
    m_cells.reserve(m_cells.size() + nx);
    for (int i = 0; i < nx; ++i)
        m_cells.append(QVector<cell_t>());
    // Columns that were there before also need cells for the new Y points, so all of them are
    // checked, not just the new ones.
    for (QVector<cell_t>& column : m_cells) {
        if (column.size() < m_y.size())
            column.resize(m_y.size());
    }
    // Column by column, as the cells lie.
    for (int i = 0; i < nx; ++i) {
        const int column = firstX + i;
        const int rows = column < m_cells.size() ? m_cells.at(column).size() : 0;
        cell_t* cells = rows > 0 ? m_cells[column].data() : nullptr;
        for (int j = 0; j < ny; ++j) {
            // The stored values lie row by row, nx to a row, while the map lies column by column.
            // With nx = 3 the cell i = 1, j = 2 is at 2 * 3 + 1 = 7. The sum is made in 64 bits so
            // that it cannot overflow before the comparison.
            const int64_t position = int64_t(j) * nx + i;
            if (values && position < nvalues) {
                if (firstY + j < rows)
                    cells[firstY + j].value = clampZ(values[position]);
            } else {
                // A grid with too few values is still loaded: the cells without one keep the
                // content they were created with.
                qCDebug(lcMaps) << "MapConf::loadFromProtobufMsg: not enough 'values'";
            }
        }
    }
}

// Takes axis types and inputs from the driver message, for maps whose description both has such
// fields and allows them to be changed.
void MapConf::readCustomAxes(const google::protobuf::Message* driverMsg)
{
    if (!m_desc || !m_desc->customAxesPresent || !m_desc->axesCustomizable || !driverMsg)
        return;

    // The reverse of the dictionary's id to code table, so it has to be searched by value. A code
    // that no type carries gives AXIS_DEFAULT.
    auto typeIdOf = [this](int code) {
        if (m_axes) {
            for (auto it = m_axes->axisTypes.constBegin(); it != m_axes->axisTypes.constEnd(); ++it) {
                if (it.value() == code)
                    return it.key();
            }
        }
        return QString(MapCodes::AXIS_DEFAULT);
    };

    // Field access is by the exact lower-case name.
    const int xCode = HF::readFromField(driverMsg, m_desc->customAxisXTypeField.toLower()).toInt();
    const int yCode = HF::readFromField(driverMsg, m_desc->customAxisYTypeField.toLower()).toInt();
    const QString xType = typeIdOf(xCode);
    // The default type is not applied: an axis set earlier stays in force when the message names
    // no known type.
    if (xType != MapCodes::AXIS_DEFAULT)
        setAxisType(Qt::Horizontal, xType);
    const QString yType = typeIdOf(yCode);
    if (yType != MapCodes::AXIS_DEFAULT)
        setAxisType(Qt::Vertical, yType);

    const int xInput = HF::readFromField(driverMsg, m_desc->customAxisXInputField.toLower()).toInt();
    // Unlike loadAxisInput(), this keeps the container's answer as it is, without checking that an
    // Io with that id exists.
    m_axisXInput = m_ioContainer ? m_ioContainer->getIoId(IO_DIRECTION_INPUT, xInput) : 0;
    if (m_widget)
        m_widget->axisIoChanged(m_mapId, Qt::Horizontal);
    const int yInput = HF::readFromField(driverMsg, m_desc->customAxisYInputField.toLower()).toInt();
    m_axisYInput = m_ioContainer ? m_ioContainer->getIoId(IO_DIRECTION_INPUT, yInput) : 0;
    if (m_widget)
        m_widget->axisIoChanged(m_mapId, Qt::Vertical);
}

void MapConf::loadFromProtobufMsg(const google::protobuf::Message* driverMsg, const Map3D& map3d,
                                  const QString& storedIn)
{
    // A stored grid beyond the bound would be refused after the map was
    // emptied: refuse it first and keep what the map holds.
    if (map3d.x_size() > MapCodes::MaxAxisPoints || map3d.y_size() > MapCodes::MaxAxisPoints) {
        // The test comes before clearData(), because loadValues() would refuse such a grid when
        // the old content was already gone. The note of the previous load also stays.
        qCDebug(lcMaps) << "MapConf::loadFromProtobufMsg: map" << m_label << "larger than" << MapCodes::MaxAxisPoints
                 << "points per axis:" << map3d.x_size() << "x" << map3d.y_size() << "- not loaded";
        return;
    }

    // The refit below opens and closes resets of its own inside this one, so the widget's
    // beginResetModel() and endResetModel() have to bear nesting.
    beginReset();
    clearData();
    loadValues(map3d.x().data(), map3d.x_size(), map3d.y().data(), map3d.y_size(), map3d.values().data(),
               map3d.values_size());
    // Where each point now came from in the stored grid (-1: a new one), as
    // the refit moves them: the changes are judged by the stored points as
    // they lie, one by one, never by looking a point up by its value (an
    // axis may hold a point twice, as the user typed it).
    QList<int> originX;
    // Both lists start as 0, 1, 2 and so on, built from the points actually loaded; a grid without
    // points leaves them empty.
    QList<int> originY;
    for (int i = 0; i < m_x.size(); ++i)
        originX << i;
    for (int j = 0; j < m_y.size(); ++j)
        originY << j;
    if (m_axisX && !m_axisX->isEditable())
        fixNonEditableAxis(Qt::Horizontal, &originX);
    if (m_axisY && !m_axisY->isEditable())
        fixNonEditableAxis(Qt::Vertical, &originY);
    // Comes after the refit, which therefore works with the axes that were in force before this
    // message was read. A type chosen here changes the descriptor, not the points just loaded.
    readCustomAxes(driverMsg);
    endReset();
    // Compared last, when points, cells and axes have their final state.
    m_loadNote = changesFrom(map3d, originX, originY, storedIn);
}

// Describes in one sentence how the map now differs from the stored grid: points refitted, values
// dropped, cells filled in, values limited. An empty text means there is nothing to report, or
// that there was no description or no stored point to compare with.
QString MapConf::changesFrom(const Map3D& stored, const QList<int>& originX, const QList<int>& originY,
                             const QString& storedIn) const
{
    if (!m_desc)
        return QString();
    const QString format = m_desc->mapFieldType;
    const auto value = [this, &format](int raw) {
        return MapCodes::shownValue(raw, format, m_desc->comboOptions, MapCodes::CellDecimalsOf1024);
    };
    const auto point = [](const AxisDescriptor* axis, int raw) {
        return axis ? MapCodes::shownValue(raw, axis->fieldType, axis->comboOptions, MapCodes::AxisDecimalsOf1024)
                    : QString::number(raw);
    };
    const auto points = [&point](const AxisDescriptor* axis, const QList<int>& list) {
        QStringList shown;
        for (int raw : list)
            shown << point(axis, raw);
        return shown.join(QStringLiteral(", "));
    };
    // At most this many values are named in one list; the rest are counted.
    const int Named = 6;
    // Eight entries give the first six and "and 2 more".
    const auto listed = [Named](const QStringList& all) {
        QString text = all.mid(0, Named).join(QStringLiteral(", "));
        if (all.size() > Named)
            text += QStringLiteral(" and %1 more").arg(all.size() - Named);
        return text;
    };
    const QList<int> fileX(stored.x().begin(), stored.x().end());
    const QList<int> fileY(stored.y().begin(), stored.y().end());
    const int nx = fileX.size();
    const int ny = fileY.size();
    if (nx < 1 || ny < 1)
        return QString();
    // A cell by the points it lies at, as the table names it; an axis of
    // one point names nothing.
    const auto cell = [&](int x, int y) {
        // Both the stored and the present axis must have at most one point before its name is left
        // out; if the refit added points, the cells need both coordinates to be told apart.
        if (ny == 1 && m_y.size() <= 1)
            return point(m_axisX, x);
        if (nx == 1 && m_x.size() <= 1)
            return point(m_axisY, y);
        return QStringLiteral("X %1, Y %2").arg(point(m_axisX, x), point(m_axisY, y));
    };
    // The stored value at the stored points' positions `i`, `j`.
    const auto storedAt = [&](int i, int j, int* raw) {
        // False for an origin of -1, which marks a new point, and for a position the stored values
        // do not reach; *raw is then left alone.
        const int64_t position = int64_t(j) * nx + i;
        if (i < 0 || j < 0 || i >= nx || j >= ny || position >= stored.values_size())
            return false;
        *raw = stored.values(int(position));
        return true;
    };
    QStringList said;
    const auto refit = [&](const AxisDescriptor* axis, const QList<int>& before, const QList<int>& now,
                           const QString& name) {
        if (before == now)
            return;
        said << QStringLiteral("%1 points in %2 (%3), %4 as this gearbox describes it (%5)")
                    .arg(before.size())
                    .arg(storedIn, points(axis, before))
                    .arg(now.size())
                    .arg(points(axis, now))
                    .prepend(name);
    };
    refit(m_axisX, fileX, m_x, QStringLiteral("X axis: "));
    refit(m_axisY, fileY, m_y, QStringLiteral("Y axis: "));

    QStringList dropped;
    for (int i = 0; i < nx; ++i) {
        for (int j = 0; j < ny; ++j) {
            const int position = j * nx + i;
            if (position >= stored.values_size())
                continue;
            // A stored value survives only if both its column and its row do: losing one X point
            // drops the values of its whole column.
            const bool kept = originX.contains(i) && originY.contains(j);
            if (!kept)
                dropped << QStringLiteral("%1 at %2").arg(value(stored.values(position)), cell(fileX.at(i), fileY.at(j)));
        }
    }
    QStringList filled;
    QStringList limited;
    for (int i = 0; i < m_x.size(); ++i) {
        for (int j = 0; j < m_y.size(); ++j) {
            const int now = getZ(i, j);
            int before = 0;
            // A cell counts as filled in when either of its points is new, or when the stored grid
            // had no value for it. If there was one and it differs, clampZ() changed it on
            // loading: with limits 0 to 100 a stored 120 is reported as now 100.
            if (!storedAt(originX.value(i, -1), originY.value(j, -1), &before))
                filled << QStringLiteral("%1 at %2").arg(value(now), cell(m_x.at(i), m_y.at(j)));
            else if (before != now)
                limited << QStringLiteral("%1 at %2 is now %3").arg(value(before), cell(m_x.at(i), m_y.at(j)), value(now));
        }
    }
    if (!dropped.isEmpty())
        said << QStringLiteral("dropped with their points: %1").arg(listed(dropped));
    if (!filled.isEmpty())
        said << QStringLiteral("filled in for the new points (the lower limit before the first point, the upper "
                               "limit after the last, else between the neighbours): %1")
                    .arg(listed(filled));
    if (!limited.isEmpty()) {
        const limits_i limits = m_desc->pointLimits();
        said << QStringLiteral("outside the map's limits (%1 to %2), set to the nearest: %3")
                    .arg(value(limits.min), value(limits.max), listed(limited));
    }
    if (said.isEmpty())
        return QString();
    // Both texts go in by one arg() call, so a percent sequence inside the map's label is not
    // taken for a place marker.
    return QStringLiteral("\"%1\": %2.").arg(m_label, said.join(QStringLiteral("; ")));
}

// Writes the map into `map` and its reference into the driver message. Without a driver message
// the grid is still written, but not the tuner id field, axis types or inputs.
void MapConf::serialize(google::protobuf::Message* driverMsg, Map* map) const
{
    if (!map || !m_desc)
        return;

    Map3D map3d;
    map3d.mutable_x()->Reserve(m_x.size());
    map3d.mutable_y()->Reserve(m_y.size());
    for (int value : m_x)
        map3d.add_x(value);
    for (int value : m_y)
        map3d.add_y(value);
    // Every save, send and connection encodes every map: the cells are
    // copied column by column into the grid (rows outer), a cell missing
    // from its column written as 0, as getZ() reads it.
    const int nx = m_x.size();
    const int ny = m_y.size();
    // All cells are set to 0 first, so the loop can skip whatever a short column lacks. The index
    // j * nx + i below is the layout that loadValues() reads.
    map3d.mutable_values()->Resize(nx * ny, 0);
    int32_t* grid = map3d.mutable_values()->mutable_data();
    for (int i = 0; i < nx && i < m_cells.size(); ++i) {
        const QVector<cell_t>& column = m_cells.at(i);
        const int rows = qMin(ny, column.size());
        const cell_t* cells = column.constData();
        for (int j = 0; j < rows; ++j)
            grid[j * nx + i] = cells[j].value;
    }

    // The grid is stored as an encoded message inside the outer one, so a reader has to parse
    // config as a Map3D of its own.
    map->set_config(map3d.SerializeAsString());
    map->set_id(m_desc->tunerId);
    map->set_maptunerid(int(m_desc->tunerId));
    map->set_alias(m_desc->mapLabel.toUtf8().toStdString());
    map->set_type(Map::Interpolated3dMap);

    if (!driverMsg)
        return;
    // Field access is by the exact lower-case name; a tag written in mixed
    // case would otherwise bind and then never be saved.
    HF::writeToField(driverMsg, m_desc->fieldTag.toLower(), QVariant(uint(m_desc->tunerId)));

    if (!m_desc->customAxesPresent || !m_desc->axesCustomizable)
        return;
    // The counterpart of typeIdOf() in readCustomAxes(). An axis without a code in the table is
    // written as 0.
    auto codeOf = [this](const AxisDescriptor* axis) {
        if (!axis || !m_axes)
            return 0;
        return m_axes->axisTypes.value(axis->axisId, 0);
    };
    const int xCode = codeOf(m_axisX);
    HF::writeToField(driverMsg, m_desc->customAxisXTypeField.toLower(), QVariant(xCode));
    // With no Io behind the slot the field is not written, and the message keeps the input it
    // already had.
    if (const Io* io = ioOf(m_ioContainer, m_axisXInput))
        HF::writeToField(driverMsg, m_desc->customAxisXInputField.toLower(), QVariant(io->getId()));
    const int yCode = codeOf(m_axisY);
    HF::writeToField(driverMsg, m_desc->customAxisYTypeField.toLower(), QVariant(yCode));
    if (const Io* io = ioOf(m_ioContainer, m_axisYInput))
        HF::writeToField(driverMsg, m_desc->customAxisYInputField.toLower(), QVariant(io->getId()));
}

// ---- live tuning -----------------------------------------------------------

void MapConf::mapTunerModifyCell(int i, int j)
{
    // Turning live tuning off has already settled and emptied the queue in setLiveTuningEnabled(),
    // so an answer arriving after that has nothing left to settle.
    if (!m_liveTuning) {
        qCDebug(lcMaps) << "MapConf::mapTunerModifyCell: live tuning disabled!";
        return;
    }
    // Answers come in the order of the writes: this one settles the oldest
    // write of the cell. A newer write still waits for its own answer, which
    // may be a refusal, so its value must not show yet.
    const std::optional<int> value = m_queue.takeOldest(i, j);
    if (!value) {
        qCDebug(lcMaps) << "MapConf::mapTunerModifyCell: cell not found in queue!!";
        return;
    }
    // The grid may have been reshaped (a live read, a deleted point) since
    // the write was queued.
    if (!validCell(i, j)) {
        qCDebug(lcMaps) << "MapConf::mapTunerModifyCell: cell" << i << j << "no longer in the map";
        return;
    }
    // The value was clamped by setZ() before it was queued, so it can be stored as it is.
    commitZChange(i, j, *value);
}

void MapConf::mapTunerRefusedCell(int i, int j, int result)
{
    // The write leaves the queue, so that a later acknowledgement of the
    // same cell cannot apply the refused value; the cell keeps what it shows.
    const std::optional<int> value = m_liveTuning ? m_queue.takeOldest(i, j) : std::nullopt;
    qCDebug(lcMaps) << "MapConf::mapTunerRefusedCell: map" << m_label << "cell" << i << j << "refused, result" << result;
    // The widget is told even when no queued write matched; the value passed is then empty, and
    // the view has to allow for that.
    if (m_widget)
        m_widget->cellWriteRefused(m_mapId, i, j, value, result);
}

void MapConf::setLiveTuningEnabled(bool on)
{
    m_liveTuning = on;
    // Switching on needs no more than the flag, and neither does switching off with nothing
    // pending.
    if (on || m_queue.queue.isEmpty())
        return;
    // No answer will settle these writes any more, and the GCU may have taken
    // them: the cell keeps the user's newest value (an upload then sends it),
    // and the write is named, as unanswered.
    QList<QPair<int, int>> cells;
    // Runs in parallel with `cells`: entry k of both lists is the same cell.
    QList<int> newest;
    for (const MapTunerQueue::MapTunerQueueElement &write : qAsConst(m_queue.queue)) {
        // The queue runs from oldest to newest, so a later write replaces the earlier value of its
        // cell. Writes (1,2)=5, (3,4)=9, (1,2)=7 leave the cells (1,2) and (3,4) with 7 and 9.
        const int at = cells.indexOf(qMakePair(write.x, write.y));
        if (at >= 0) {
            newest[at] = write.value;
        } else {
            cells << qMakePair(write.x, write.y);
            newest << write.value;
        }
    }
    // Emptied before the commits below call into the widget, so that no settled write is still
    // pending at that moment.
    m_queue.queue.clear();
    // A cell by its axis points and its value as the table shows them, as
    // the user finds it in the table.
    const auto shown = [](const AxisDescriptor* axis, int raw) {
        return axis ? MapCodes::shownValue(raw, axis->fieldType, axis->comboOptions, 1) : QString::number(raw);
    };
    for (int k = 0; k < cells.size(); ++k) {
        const int i = cells.at(k).first, j = cells.at(k).second;
        const QString value = m_desc ? MapCodes::shownValue(newest.at(k), m_desc->mapFieldType, m_desc->comboOptions, 3)
                                     : QString::number(newest.at(k));
        StateTracker::instance().unansweredLiveWrites
            << QStringLiteral("map \"%1\" at X %2, Y %3: %4")
                   .arg(m_label, shown(m_axisX, getX(i)), shown(m_axisY, getY(j)), value);
        // If the grid was reshaped meanwhile and no longer has the cell, the write is still named
        // above, but commitZChange() changes nothing.
        commitZChange(i, j, newest.at(k));
    }
}

void MapConf::requestStartLiveReadValues() const
{
    if (!m_commService)
        return;
    // A tuner id of 0 means the GCU does not know the map, the same rule by which setZ() applies
    // edits locally.
    if (!m_desc || m_desc->tunerId == 0) {
        qCDebug(lcMaps) << Q_FUNC_INFO << "map" << m_label << "has no tuner id: not read live";
        return;
    }
    // The slot is called by name, so the comm service needs no common type; invokeMethod() returns
    // false if it has no such slot. A direct connection runs it in the calling thread, before this
    // function returns, whichever thread the service lives in.
    if (!QMetaObject::invokeMethod(m_commService, "startLiveReadValues", Qt::DirectConnection, Q_ARG(int, m_mapId)))
        qCDebug(lcMaps) << Q_FUNC_INFO << "the link cannot read maps live";
}

void MapConf::requestStopLiveReadValues() const
{
    if (!m_commService)
        return;
    if (!QMetaObject::invokeMethod(m_commService, "stopLiveReadValues", Qt::DirectConnection, Q_ARG(int, m_mapId)))
        qCDebug(lcMaps) << Q_FUNC_INFO << "the link cannot read maps live";
}

// ---- misc ------------------------------------------------------------------

const MapDesc* MapConf::desc() const
{
    return m_desc;
}

// Just a mark for others to query with getBeingEdited(): the setters and load functions here do
// not look at it and are not held back by it.
void MapConf::setBeingEdited(bool editing)
{
    m_beingEdited = editing;
}

bool MapConf::getBeingEdited() const
{
    return m_beingEdited;
}

// Must be paired with endReset() on every path. The functions above therefore make their early
// returns before calling this.
void MapConf::beginReset()
{
    if (m_widget)
        m_widget->beginResetModel(m_mapId);
}

void MapConf::endReset()
{
    if (m_widget)
        m_widget->endResetModel(m_mapId);
}
