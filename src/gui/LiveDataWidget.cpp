/*
 * Shows the logger's channels and their latest values in a table that a 100 ms timer rebuilds from
 * scratch. populate() hands over the container and the logger, and until both are set a tick does
 * nothing. Each tick takes names and channel numbers from the logger, sorts them, then asks the
 * container for each value by channel number.
 */
#include "gui/LiveDataWidget.h"

#include "io/VirtualLoggable.h"

#include <QHeaderView>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int ColumnRole = Qt::UserRole + 2;

QTableWidgetItem *cell(const QVariant &value, int column)
{
    auto *item = new QTableWidgetItem();
    item->setData(Qt::DisplayRole, value);
    item->setData(ColumnRole, column);
    return item;
}

} // namespace

LiveDataWidget::LiveDataWidget(QObject *comm, QWidget *parent)
    : QWidget(parent)
    , commService(comm)
{
    setWindowTitle(QStringLiteral("Live Data"));
    move(50, 50);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint
                   | Qt::WindowCloseButtonHint);

    // With a parent given, the timer belongs to it and can outlive this widget; the connection
    // still ends with the widget, its receiver.
    refreshTimer = new QTimer(parent ? static_cast<QObject *>(parent) : this);
    refreshTimer->setInterval(100);
    connect(refreshTimer, &QTimer::timeout, this, &LiveDataWidget::LiveData);
    refreshTimer->start();

    table = new QTableWidget(this);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(table);
    table->setMinimumSize(700, 300);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setColumnCount(2);
    table->setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("Value")});
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);

    resize(700, 700);
}

LiveDataWidget::~LiveDataWidget() = default;

void LiveDataWidget::populate(LoggableContainer *container, Logger *l)
{
    loggableContainer = container;
    logger = l;
}

QList<QPair<int, QString>> LiveDataWidget::orderedRows(const QMap<int, VirtualLoggable *> &loggables)
{
    // An alias holding ", " is a name like any other: every channel gets its row.
    QList<QPair<int, QString>> rows;
    for (auto it = loggables.constBegin(); it != loggables.constEnd(); ++it) {
        if (it.value())
            rows.append({it.value()->getLoggableChannel(), it.value()->getLoggableAlias()});
    }
    // Channel breaks ties between equal aliases, so (7, "Oil") and (3, "Oil") come out as 3, then
    // 7, and rows keep their places between ticks.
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
    // Both are guarded pointers that turn null when their object is destroyed, so this check also
    // covers ticks after that.
    if (!loggableContainer || !logger)
        return;

    const QList<QPair<int, QString>> rows = orderedRows(logger->getLoggables());

    table->clearContents();
    // The rows, then one empty row.
    table->setRowCount(qMax(loggableContainer->allLoggSize(), rows.size()) + 1);
    table->setColumnCount(2);
    // With 3 channels and an allLoggSize() of 5 the table has 6 rows; rows 0 to 2 are filled and
    // the rest stay blank.
    for (int r = 0; r < rows.size(); ++r) {
        table->setItem(r, 0, cell(rows.at(r).second, 0));
        const QVariant value = loggableContainer->getLoggerValueByChannel(rows.at(r).first);
        table->setItem(r, 1, cell(value.isValid() ? QVariant(value.toDouble()) : QVariant(QStringLiteral("N/A")), 1));
    }
    table->resizeColumnsToContents();
    table->resizeRowsToContents();
}
