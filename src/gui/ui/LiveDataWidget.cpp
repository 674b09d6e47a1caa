/*
 * Shows the latest values of a logger's channels in a two-column table that a timer refreshes
 * every 100 ms while the window is shown. Each refresh rebuilds the model's rows only if the
 * logger or its channel revision changed, then writes the values between beginValues() and
 * endValues(), so the view hears of one changed range. The model makes a value's text when a cell
 * asks for it, the table repaints the part of the range in sight, and the delegate draws from text
 * layouts it keeps until the model resets.
 */
#include "gui/ui/LiveDataWidget.h"

#include "app/StateTracker.h"
#include "io/VirtualLoggable.h"

#include <QAccessible>
#include <QApplication>
#include <QHeaderView>
#include <QPainter>
#include <QLabel>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

int LiveDataModel::rowCount(const QModelIndex &parent) const
{
    // The rows, then one empty row; nothing at all without channels.
    if (parent.isValid() || m_rows.isEmpty())
        return 0;
    // Three channels give 4 rows. The last has no Row behind it, so code that walks the channels
    // must take one off.
    return m_rows.size() + 1;
}

int LiveDataModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant LiveDataModel::data(const QModelIndex &index, int role) const
{
    // The row test also catches the empty last row, which would read past the end of m_rows.
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= m_rows.size())
        return QVariant();
    const Row &row = m_rows.at(index.row());
    if (index.column() == 0)
        return row.name;
    // Tested before the value, so a sample still held from before shows as a dash.
    if (m_noLiveData)
        return QStringLiteral("-");
    if (row.value.isValid()) {
        // setValue() clears textMade, so a value is formatted once per change, and not at all
        // while no cell asks for it.
        if (!row.textMade) {
            row.text = valueText(row.value.toDouble());
            row.textMade = true;
        }
        return row.text;
    }
    return m_running ? QStringLiteral("N/A") : QString();
}

// 12.5 becomes "12.500000" and then "12.5"; 100 becomes "100.000000", "100." and then "100". The
// decimal point stops the loop, so the zeros of a whole number stay.
QString LiveDataModel::valueText(double value)
{
    if (!std::isfinite(value))
        return QString::number(value);
    // Six decimals cover every unit's scaling; the zeros after them go.
    QString text = QString::number(value, 'f', 6);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    // A tiny negative such as -0.0000001 rounds to "-0.000000" and is trimmed to "-0".
    if (text == QLatin1String("-0"))
        text = QStringLiteral("0");
    return text;
}

void LiveDataModel::setRunning(bool running)
{
    // LiveData() calls this on every refresh; without the early return the whole value column
    // would be announced each time.
    if (running == m_running)
        return;
    m_running = running;
    valuesShownChanged();
}

void LiveDataModel::setNoLiveData(bool none)
{
    if (none == m_noLiveData)
        return;
    m_noLiveData = none;
    valuesShownChanged();
}

void LiveDataModel::valuesShownChanged()
{
    if (!m_rows.isEmpty())
        emit dataChanged(index(0, 1), index(m_rows.size() - 1, 1), {Qt::DisplayRole});
}

QVariant LiveDataModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return section == 0 ? QStringLiteral("Name") : QStringLiteral("Value");
    return QAbstractTableModel::headerData(section, orientation, role);
}

// New rows start without values, so the caller has to set them afterwards. The reset also empties
// the delegate's layouts.
void LiveDataModel::setRows(const QList<QPair<int, QString>> &rows)
{
    beginResetModel();
    m_rows.clear();
    m_rowOfChannel.clear();
    m_rows.reserve(rows.size());
    for (const auto &r : rows) {
        m_rowOfChannel.insert(r.first, m_rows.size());
        m_rows.append(Row{r.first, r.second, QVariant()});
    }
    endResetModel();
}

// False means that the channel has no row; an unchanged value still gives true, but announces
// nothing.
bool LiveDataModel::setValue(int channel, const QVariant &value)
{
    const int row = rowOfChannel(channel);
    if (row < 0)
        return false;
    Row &r = m_rows[row];
    // Validity is compared as well, so going from no value to a value counts as a change however
    // QVariant compares the two.
    if (r.value != value || r.value.isValid() != value.isValid()) {
        r.value = value;
        r.textMade = false;
        valueChanged(row);
    }
    return true;
}

// Within a batch this only widens the range: changes in rows 2, 7 and 4 end as one signal for rows
// 2 to 7, unchanged rows included.
void LiveDataModel::valueChanged(int row)
{
    if (!m_batch) {
        const QModelIndex cell = index(row, 1);
        emit dataChanged(cell, cell, {Qt::DisplayRole});
        return;
    }
    if (m_firstChanged < 0 || row < m_firstChanged)
        m_firstChanged = row;
    m_lastChanged = qMax(m_lastChanged, row);
}

void LiveDataModel::beginValues()
{
    m_batch = true;
    m_firstChanged = m_lastChanged = -1;
}

// The batch is closed and its range cleared before the signal goes out, so a slot that sets a
// value meets the model in its normal state.
void LiveDataModel::endValues()
{
    m_batch = false;
    if (m_firstChanged < 0)
        return;
    const int first = m_firstChanged;
    const int last = m_lastChanged;
    m_firstChanged = m_lastChanged = -1;
    // Rows may have been replaced by fewer during the batch; the reset has then already told the
    // views.
    if (last < m_rows.size())
        emit dataChanged(index(first, 1), index(last, 1), {Qt::DisplayRole});
}

namespace {

// The table of values: a range of one column that changed is drawn again
// where it is in sight only (the view draws every cell for any range).
class LiveDataTable : public QTableView
{
public:
    using QTableView::QTableView;

protected:
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                     const QVector<int> &roles = QVector<int>()) override
    {
        // Single cells, ranges over several columns, open editors and accessibility clients need
        // the base class's full handling.
        if (topLeft == bottomRight || !topLeft.isValid() || !bottomRight.isValid()
            || topLeft.column() != bottomRight.column() || state() == EditingState
#ifndef QT_NO_ACCESSIBILITY
            || QAccessible::isActive()
#endif
        ) {
            QTableView::dataChanged(topLeft, bottomRight, roles);
            return;
        }
        if (!isVisible())
            return;
        // In one column, the first and last cells' rectangles joined cover every row between them;
        // the cut with the viewport drops what is scrolled away.
        const QRect changed = visualRect(topLeft).united(visualRect(bottomRight)) & viewport()->rect();
        if (!changed.isEmpty())
            viewport()->update(changed);
    }
};

} // namespace

// Draws plain, unselected, left-aligned text from a kept layout, and hands every other cell to the
// base class.
void LiveDataDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QVariant shown = index.data(Qt::DisplayRole);
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    const Qt::Alignment plain = Qt::AlignLeft | Qt::AlignVCenter;
    if (option.state & (QStyle::State_Selected | QStyle::State_HasFocus | QStyle::State_Editing)
        || option.direction != Qt::LeftToRight || option.displayAlignment != plain
        || (shown.isValid() && shown.userType() != QMetaType::QString) || option.backgroundBrush.style() != Qt::NoBrush
        || (option.features & ~QStyleOptionViewItem::ViewItemFeatures(QStyleOptionViewItem::WrapText))) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // Nothing to draw: the style draws nothing either, in a cell not selected.
    const QString text = shown.toString();
    if (text.isEmpty())
        return;
    // The low bit holds the column: row 3 gives keys 6 and 7. A third column would share the first
    // one's key.
    Cell &cell = m_cells[(quint64(quint32(index.row())) << 1) | quint64(index.column() & 1)];
    // Laying out the text is the costly step, so it is repeated only when the text or font
    // differs.
    if (cell.text != text || cell.font != option.font) {
        cell.text = text;
        cell.font = option.font;
        cell.layout.setText(text);
        cell.layout.setTextFormat(Qt::PlainText);
        cell.layout.prepare(QTransform(), option.font);
        cell.width = cell.layout.size().width();
    }
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QRect textRect = option.rect.adjusted(margin, 0, -margin, 0);
    const int height = int(cell.layout.size().height());
    // Text that does not fit goes to the base class, which can elide or wrap it.
    if (cell.width > textRect.width() || height > textRect.height()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QPalette::ColorGroup group = option.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
    if (group == QPalette::Normal && !(option.state & QStyle::State_Active))
        group = QPalette::Inactive;
    painter->save();
    painter->setClipRect(option.rect);
    painter->setFont(option.font);
    painter->setPen(option.palette.color(group, QPalette::Text));
    // Centred as QStyle::alignedRect() centres the text's lines.
    painter->drawStaticText(QPointF(textRect.x(), textRect.y() + textRect.height() / 2 - height / 2), cell.layout);
    painter->restore();
}

LiveDataWidget::LiveDataWidget(QObject *comm, QWidget *parent)
    : QWidget(parent)
    , commService(comm)
{
    setWindowTitle(QStringLiteral("Live Data"));
    move(50, 50);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint
                   | Qt::WindowCloseButtonHint);

    // Runs only while the window is shown.
    refreshTimer = new QTimer(this);
    refreshTimer->setInterval(100);
    connect(refreshTimer, &QTimer::timeout, this, &LiveDataWidget::LiveData);

    model = new LiveDataModel(this);
    table = new LiveDataTable(this);
    table->setModel(model);
    delegate = new LiveDataDelegate(table);
    table->setItemDelegate(delegate);
    // Layouts are keyed by row, so after a reset they may belong to other channels or to rows that
    // are gone.
    connect(model, &QAbstractItemModel::modelReset, delegate, [this] { delegate->clear(); });
    stoppedLabel = new QLabel(QStringLiteral("Start the data logger to see live values"), this);
    stoppedLabel->setAlignment(Qt::AlignCenter);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(stoppedLabel);
    layout->addWidget(table);
    table->setMinimumSize(700, 300);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // Rows of one height: nothing is measured on a refresh.
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 8);

    resize(700, 700);

    // Without a GCU the last samples are history, not live data.
    model->setNoLiveData(!StateTracker::instance().gcuConnected);
    // Only the loss of the connection is handled here. The dashes stay after a reconnect until the
    // logger's newLogAvailable arrives.
    connect(&StateTracker::instance(), &StateTracker::connectionStatusChanged, this, [this](bool connected) {
        if (!connected)
            model->setNoLiveData(true);
    });
}

LiveDataWidget::~LiveDataWidget() = default;

void LiveDataWidget::populate(LoggableContainer *container, Logger *l)
{
    loggableContainer = container;
    logger = l;
    // Otherwise the previous logger's samples could still lift the dashes.
    disconnect(m_samplesConnection);
    if (l)
        m_samplesConnection = connect(l, &Logger::newLogAvailable, this, [this] { model->setNoLiveData(false); });
    // A revision no logger is expected to reach, so the next refresh rebuilds the rows even for
    // the same logger.
    m_rowsRevision = ~quint64(0);
    if (isVisible())
        LiveData();
}

QList<QPair<int, QString>> LiveDataWidget::orderedRows(const QMap<int, VirtualLoggable *> &loggables)
{
    // An alias holding ", " is a name like any other: every channel gets its row.
    QList<QPair<int, QString>> rows;
    for (auto it = loggables.constBegin(); it != loggables.constEnd(); ++it) {
        if (it.value())
            rows.append({it.value()->getLoggableChannel(), it.value()->getLoggableAlias()});
    }
    // Equal aliases are ordered by channel, which keeps their rows in a fixed order across
    // rebuilds.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const QPair<int, QString> &a, const QPair<int, QString> &b) {
                         if (a.second != b.second)
                             return a.second < b.second;
                         return a.first < b.first;
                     });
    return rows;
}

void LiveDataWidget::LiveData()
{
    if (!isVisible())
        return;
    ++m_refreshes;
    const bool running = logger && logger->isStarted();
    stoppedLabel->setVisible(!running);
    model->setRunning(running);
    if (!loggableContainer || !logger) {
        // Tested first so that an already empty table is not reset on every refresh.
        if (model->rowCount() > 0)
            model->setRows({});
        m_rowsLogger = nullptr;
        return;
    }
    // The rows change with the channels only; the values on every refresh.
    const quint64 revision = logger->loggablesRevision();
    // Two loggers can stand at the same revision number, so the logger itself is compared too.
    if (revision != m_rowsRevision || m_rowsLogger != logger) {
        model->setRows(orderedRows(logger->loggableMap()));
        m_rowsRevision = revision;
        m_rowsLogger = logger;
    }
    // Leaves out the empty last row; an empty model gives -1, raised to 0.
    const int rows = qMax(model->rowCount() - 1, 0);
    model->beginValues();
    for (int r = 0; r < rows; ++r) {
        const int channel = model->channelOfRow(r);
        // Looked up anew on each refresh rather than kept; a channel not found gets an empty
        // value, shown as "N/A" or blank.
        VirtualLoggable *l = logger->getLoggable(channel);
        model->setValue(channel, l ? l->getLoggedData() : QVariant());
    }
    model->endValues();
}

void LiveDataWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Fills the table at once; the timer's first tick comes only 100 ms later.
    LiveData();
    refreshTimer->start();
}

void LiveDataWidget::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    refreshTimer->stop();
}
