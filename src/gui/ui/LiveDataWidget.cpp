#include "gui/ui/LiveDataWidget.h"

#include "app/StateTracker.h"
#include "io/VirtualLoggable.h"

#include <QHeaderView>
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
    return m_rows.size() + 1;
}

int LiveDataModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant LiveDataModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= m_rows.size())
        return QVariant();
    const Row &row = m_rows.at(index.row());
    if (index.column() == 0)
        return row.name;
    if (m_noLiveData)
        return QStringLiteral("-");
    if (row.value.isValid())
        return valueText(row.value.toDouble());
    return m_running ? QStringLiteral("N/A") : QString();
}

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
    if (text == QLatin1String("-0"))
        text = QStringLiteral("0");
    return text;
}

void LiveDataModel::setRunning(bool running)
{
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

bool LiveDataModel::setValue(int channel, const QVariant &value)
{
    const int row = rowOfChannel(channel);
    if (row < 0)
        return false;
    Row &r = m_rows[row];
    if (r.value != value || r.value.isValid() != value.isValid()) {
        r.value = value;
        const QModelIndex cell = index(row, 1);
        emit dataChanged(cell, cell, {Qt::DisplayRole});
    }
    return true;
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
    table = new QTableView(this);
    table->setModel(model);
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
    disconnect(m_samplesConnection);
    if (l)
        m_samplesConnection = connect(l, &Logger::newLogAvailable, this, [this] { model->setNoLiveData(false); });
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
        if (model->rowCount() > 0)
            model->setRows({});
        m_rowsLogger = nullptr;
        return;
    }
    // The rows change with the channels only; the values on every refresh.
    const quint64 revision = logger->loggablesRevision();
    if (revision != m_rowsRevision || m_rowsLogger != logger) {
        model->setRows(orderedRows(logger->loggableMap()));
        m_rowsRevision = revision;
        m_rowsLogger = logger;
    }
    const int rows = qMax(model->rowCount() - 1, 0);
    for (int r = 0; r < rows; ++r) {
        const int channel = model->channelOfRow(r);
        VirtualLoggable *l = logger->getLoggable(channel);
        model->setValue(channel, l ? l->getLoggedData() : QVariant());
    }
}

void LiveDataWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    LiveData();
    refreshTimer->start();
}

void LiveDataWidget::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    refreshTimer->stop();
}
