/*
 * Shows CAN frames in a table with one row per message id, and sends start and stop requests to
 * the service object as events. A frame arrives in addRow, which either rewrites the cells of the
 * known id through rowItems or builds a row and inserts it at its sorted place. The table owns the
 * cell items; items and rowItems just point at them, so a row must not be removed from the table
 * without updating both. New rows start a short timer that fits the cell sizes later.
 */
#include "gui/CandumpWidget.h"

#include "comm/Events.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// One id column, eight data bytes, then timestamp and bus: 1 + 8 + 2 = 11.
constexpr int ColumnCount = 11;
constexpr int TimestampColumn = 9;
constexpr int BusColumn = 10;
// Kept apart from Qt::UserRole, where newItem stores the message id.
constexpr int ColumnRole = Qt::UserRole + 2;
constexpr int FitDelayMs = 100;

// Pads the hexadecimal id with spaces to three characters, 0x1a giving " 1a". A space sorts before
// digits and letters, so text order equals numeric order for ids of up to three digits.
QString idText(uint msgId)
{
    return QStringLiteral("%1").arg(msgId, 3, 16, QLatin1Char(' '));
}

// Divides by 1000 and prints six decimals: 1234 becomes "1.234000".
QString timestampText(int timestamp)
{
    return QString::number(timestamp / 1000.0, 'f', 6);
}

} // namespace

CandumpWidget::CandumpWidget(QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    table = new QTableWidget(this);
    startButton = new QPushButton(QStringLiteral("Start candump"), this);
    stopButton = new QPushButton(QStringLiteral("Stop candump"), this);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(table);
    auto *buttons = new QHBoxLayout();
    buttons->addWidget(startButton);
    buttons->addWidget(stopButton);
    layout->addLayout(buttons);

    connect(startButton, &QPushButton::pressed, this, &CandumpWidget::startStopCandump);
    connect(stopButton, &QPushButton::pressed, this, &CandumpWidget::startStopCandump);

    table->setColumnCount(ColumnCount);
    QStringList headers{QStringLiteral("Message ID")};
    for (int b = 1; b <= 8; ++b)
        headers << QStringLiteral("B%1").arg(b);
    headers << QStringLiteral("Timestamp") << QStringLiteral("Can ID");
    table->setHorizontalHeaderLabels(headers);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);

    fitTimer = new QTimer(this);
    fitTimer->setSingleShot(true);
    fitTimer->setInterval(FitDelayMs);
    connect(fitTimer, &QTimer::timeout, this, &CandumpWidget::fitToContents);

    resize(700, 700);
}

CandumpWidget::~CandumpWidget()
{
    // The table owns its items and deletes them with itself.
    items.clear();
    rowItems.clear();
}

void CandumpWidget::setCommSerive(QObject *p)
{
    commService = p;
}

// Both buttons lead here, so the dumping flag decides what is requested, not the button that was
// pressed.
void CandumpWidget::startStopCandump()
{
    const int type = dumping ? CustomEvent::CandumpStop : CustomEvent::CandumpStart;
    if (commService) {
        // sendEvent delivers before it returns and does not delete the event, which is why it may
        // live on the stack.
        QEvent e(CustomEvent::type(CustomEvent::Type(type)));
        QCoreApplication::sendEvent(commService, &e);
    }
    dumping = !dumping;
}

// The offset n counts hex digits, not bytes. For the bytes 12 ab, n = 2 gives "ab", while n = 4
// would need six digits and gives an empty string, so short frames leave their later cells blank.
QString CandumpWidget::getProperBytes(QByteArray data, int n)
{
    const QByteArray hex = data.toHex();
    if (n < 0 || hex.size() < n + 2)
        return QString();
    return QString::fromLatin1(hex.mid(n, 2));
}

QTableWidgetItem *CandumpWidget::newItem(const QString &text, uint msgId, int column)
{
    auto *item = new QTableWidgetItem(text);
    item->setData(Qt::UserRole, msgId);
    item->setData(ColumnRole, column);
    items.append(item);
    return item;
}

int CandumpWidget::sortedRowFor(const QTableWidgetItem &idItem) const
{
    // The rows stand sorted by the id text; the same order a sort of the
    // table by column 0 would give, found by bisection.
    int low = 0;
    int high = table->rowCount();
    while (low < high) {
        // With rows " 10", " 20", " 30" and a new " 25", mid 1 is less and moves low to 2, then
        // mid 2 is not less and moves high to 2: the row goes in at 2.
        const int mid = (low + high) / 2;
        const QTableWidgetItem *other = table->item(mid, 0);
        if (other && *other < idItem)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

void CandumpWidget::addRow(int canId, int timestamp, int msgId, bool isExtended, const std::string &data)
{
    Q_UNUSED(isExtended)
    const QByteArray bytes = QByteArray::fromStdString(data);
    const uint id = uint(msgId);

    auto existing = rowItems.constFind(id);
    if (existing != rowItems.constEnd()) {
        const QString bus = canId != 0 ? QStringLiteral("CAN %1").arg(canId) : QStringLiteral("CAN 2");
        // The id text does not change on an update, so the row keeps its sorted place.
        for (QTableWidgetItem *item : existing.value()) {
            const int column = item->data(ColumnRole).toInt();
            if (column == 0)
                item->setText(idText(id));
            else if (column <= 8)
                item->setText(getProperBytes(bytes, (column - 1) * 2));
            else if (column == TimestampColumn)
                item->setText(timestampText(timestamp));
            else
                item->setText(bus);
        }
        return;
    }

    // Items are added in column order, so the list index, the stored ColumnRole and the table
    // column agree.
    QList<QTableWidgetItem *> row;
    row << newItem(idText(id), id, 0);
    for (int b = 0; b < 8; ++b)
        row << newItem(getProperBytes(bytes, b * 2), id, b + 1);
    row << newItem(timestampText(timestamp), id, TimestampColumn);
    row << newItem(QStringLiteral("can%1").arg(canId), id, BusColumn);

    // The place is searched before insertRow, since the new row has no items yet and would disturb
    // the comparison.
    const int r = sortedRowFor(*row.first());
    table->insertRow(r);
    for (int column = 0; column < ColumnCount; ++column)
        table->setItem(r, column, row.at(column));
    rowItems.insert(id, row);
    // A running timer is left alone: restarting it for each new id would keep postponing the fit
    // while ids stream in.
    if (!fitTimer->isActive())
        fitTimer->start();
}

void CandumpWidget::fitToContents()
{
    table->resizeColumnsToContents();
    table->resizeRowsToContents();
}
