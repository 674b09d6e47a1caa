#include "gui/ui/CandumpWidget.h"

#include "app/StateTracker.h"
#include "comm/Events.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int RefreshMs = 100;

QString timestampText(int timestamp)
{
    return QString::number(timestamp / 1000.0, 'f', 6);
}

} // namespace

// ------------------------------------------------------------------ model

CandumpModel::CandumpModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

QString CandumpModel::idText(uint msgId)
{
    return QStringLiteral("%1").arg(msgId, 3, 16, QLatin1Char(' '));
}

QString CandumpModel::byteText(const QByteArray &bytes, int n)
{
    // n counts hex digits: the byte at n / 2.
    if (n < 0 || n % 2 != 0 || n / 2 >= bytes.size())
        return QString();
    return QString::fromLatin1(bytes.mid(n / 2, 1).toHex());
}

int CandumpModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_order.size();
}

int CandumpModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant CandumpModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_order.size())
        return QVariant();
    const Frame &f = m_frames.at(m_order.at(index.row()));
    const int column = index.column();
    switch (role) {
    case MessageIdRole:
        return f.id;
    case ColumnRole:
        return column;
    case Qt::DisplayRole:
        if (column == 0)
            return f.idText;
        if (column <= 8)
            return byteText(f.bytes, (column - 1) * 2);
        if (column == TimestampColumn)
            return timestampText(f.timestamp);
        // The first frame of an id names its bus as it came; later ones as
        // the bus it must be, bus 0 standing for the second bus.
        if (!f.updated)
            return QStringLiteral("can%1").arg(f.canId);
        return f.canId != 0 ? QStringLiteral("CAN %1").arg(f.canId) : QStringLiteral("CAN 2");
    default:
        return QVariant();
    }
}

QVariant CandumpModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (section == 0)
        return QStringLiteral("Message ID");
    if (section <= 8)
        return QStringLiteral("B%1").arg(section);
    return section == TimestampColumn ? QStringLiteral("Timestamp") : QStringLiteral("Can ID");
}

int CandumpModel::rowOfId(uint msgId) const
{
    const auto it = m_frameOfId.constFind(msgId);
    if (it == m_frameOfId.constEnd())
        return -1;
    const QString &text = m_frames.at(it.value()).idText;
    // Rows stand in id-text order: a bisection finds the first of equal text.
    auto pos = std::lower_bound(m_order.cbegin(), m_order.cend(), text, [this](int frame, const QString &t) {
        return m_frames.at(frame).idText.localeAwareCompare(t) < 0;
    });
    for (; pos != m_order.cend(); ++pos)
        if (*pos == it.value())
            return int(pos - m_order.cbegin());
    return -1;
}

void CandumpModel::addFrame(int canId, int timestamp, uint msgId, const QByteArray &bytes)
{
    const auto it = m_frameOfId.constFind(msgId);
    if (it != m_frameOfId.constEnd()) {
        Frame &f = m_frames[it.value()];
        f.canId = canId;
        f.timestamp = timestamp;
        f.bytes = bytes;
        f.updated = true;
        m_changed = true;
        return;
    }
    const int frame = m_frames.size();
    m_frames.append(Frame{msgId, idText(msgId), canId, timestamp, bytes, false});
    m_frameOfId.insert(msgId, frame);
    // The same place a sort of the id texts would give.
    const QString &text = m_frames.last().idText;
    const auto pos = std::lower_bound(m_order.cbegin(), m_order.cend(), text, [this](int other, const QString &t) {
        return m_frames.at(other).idText.localeAwareCompare(t) < 0;
    });
    const int row = int(pos - m_order.cbegin());
    beginInsertRows(QModelIndex(), row, row);
    m_order.insert(row, frame);
    endInsertRows();
}

void CandumpModel::publishChanges()
{
    if (!m_changed || m_order.isEmpty())
        return;
    m_changed = false;
    emit dataChanged(index(0, 0), index(m_order.size() - 1, ColumnCount - 1), {Qt::DisplayRole});
}

// ------------------------------------------------------------------ window

CandumpWidget::CandumpWidget(QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    model = new CandumpModel(this);
    table = new QTableView(this);
    table->setModel(model);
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
    // Only the button that does something can be pressed: "Start" while no
    // dump runs, "Stop" while one does, neither without a GCU.
    connect(&StateTracker::instance(), &StateTracker::connectionStatusChanged, this, &CandumpWidget::setLinkUp);
    linkUp = StateTracker::instance().gcuConnected;
    updateButtons();

    // Each column as wide as the widest text it can hold (its header, an
    // extended id, eight hex digits, a negative time in seconds with six
    // decimals, a bus name), measured once: nothing is measured against the
    // rows, however many ids come. Rows have one height.
    const QFontMetrics header = table->horizontalHeader()->fontMetrics();
    const QFontMetrics cells = table->fontMetrics();
    const int padding = 3 * table->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, table) + 16;
    for (int column = 0; column < CandumpModel::ColumnCount; ++column) {
        QString widest = QStringLiteral("ff");
        if (column == 0)
            widest = QStringLiteral("18daf110");
        else if (column == CandumpModel::TimestampColumn)
            widest = QStringLiteral("-2147483.648000");
        else if (column == CandumpModel::BusColumn)
            widest = QStringLiteral("CAN 2147483647");
        const int width = qMax(header.horizontalAdvance(model->headerData(column, Qt::Horizontal).toString()),
                               cells.horizontalAdvance(widest));
        table->horizontalHeader()->resizeSection(column, width + padding);
    }
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    table->horizontalHeader()->setStretchLastSection(true);
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 8);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);

    // The view follows new frames while the user is at its bottom, and stays
    // where the user scrolled to otherwise. New rows only move the bottom;
    // only the user moves the bar off it.
    QScrollBar *bar = table->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) { following = value >= bar->maximum(); });
    connect(model, &QAbstractItemModel::rowsInserted, this, [this] { rowsAdded = true; });

    refreshTimer = new QTimer(this);
    refreshTimer->setInterval(RefreshMs);
    connect(refreshTimer, &QTimer::timeout, this, [this] {
        model->publishChanges();
        if (rowsAdded && following)
            table->scrollToBottom();
        rowsAdded = false;
    });
    refreshTimer->start();

    // Room for row numbers of four digits beside the columns.
    int width = 2 * table->frameWidth() + table->verticalHeader()->fontMetrics().horizontalAdvance(QStringLiteral("0000"))
                + padding + table->verticalScrollBar()->sizeHint().width() + 2 * layout->contentsMargins().left();
    for (int column = 0; column < CandumpModel::ColumnCount; ++column)
        width += table->horizontalHeader()->sectionSize(column);
    resize(qMax(700, width), 700);
}

CandumpWidget::~CandumpWidget() = default;

void CandumpWidget::setCommSerive(QObject *p)
{
    commService = p;
}

void CandumpWidget::startStopCandump()
{
    const int type = dumping ? CustomEvent::CandumpStop : CustomEvent::CandumpStart;
    if (commService) {
        QEvent e(CustomEvent::type(CustomEvent::Type(type)));
        QCoreApplication::sendEvent(commService, &e);
    }
    dumping = !dumping;
    updateButtons();
}

void CandumpWidget::setLinkUp(bool up)
{
    linkUp = up;
    if (!up)
        dumping = false;
    updateButtons();
}

void CandumpWidget::setDumping(bool running)
{
    dumping = running && linkUp;
    updateButtons();
}

void CandumpWidget::updateButtons()
{
    startButton->setEnabled(linkUp && !dumping);
    stopButton->setEnabled(linkUp && dumping);
}

QString CandumpWidget::getProperBytes(QByteArray data, int n)
{
    const QByteArray hex = data.toHex();
    if (n < 0 || hex.size() < n + 2)
        return QString();
    return QString::fromLatin1(hex.mid(n, 2));
}

void CandumpWidget::addRow(int canId, int timestamp, int msgId, bool isExtended, const std::string &data)
{
    Q_UNUSED(isExtended)
    model->addFrame(canId, timestamp, uint(msgId), QByteArray::fromStdString(data));
}
