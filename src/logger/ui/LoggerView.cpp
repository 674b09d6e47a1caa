#include "logger/ui/LoggerView.h"
#include "base/LogCategories.h"

#include "app/ui/AppManager.h"
#include "io/VirtualLoggable.h"
#include "logger/Logger.h"
#include "logger/ui/AxisRect.h"
#include "logger/ui/GraphContainer.h"
#include "logger/ui/PlotStyle.h"

#include <algorithm>
#include <cmath>

#include <QAction>
#include <QCompleter>
#include <QContextMenuEvent>
#include <QDebug>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QTimer>
#include <QWidgetAction>

namespace {

// The logo, dimmed on the window's dark background, behind the plots.
QPixmap backgroundImage()
{
    const QPixmap logo(QStringLiteral(":/daz.png"));
    QPixmap image(1600, 900);
    image.fill(PlotStyle::background());
    if (!logo.isNull()) {
        QPainter p(&image);
        p.setOpacity(0.12);
        const QPixmap scaled = logo.scaled(900, 500, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        p.drawPixmap((image.width() - scaled.width()) / 2, (image.height() - scaled.height()) / 2, scaled);
    }
    return image;
}

} // namespace

LoggerView::LoggerView(QWidget *parent)
    : QCustomPlot(parent)
{
    PlotStyle::apply(this);
    plotLayout()->setFillOrder(QCPLayoutGrid::foRowsFirst, true);
    plotLayout()->setWrap(10);
    plotLayout()->setRowSpacing(0);
    setFocusPolicy(Qt::ClickFocus);

    selectChannelAction = new QAction(QStringLiteral("Select channel"), this);
    addPlotAction = new QAction(QStringLiteral("Add plot"), this);
    removePlotAction = new QAction(QStringLiteral("Remove plot"), this);
    removePlotAction->setEnabled(false);

    plotLayout()->remove(axisRect());
    plotLayout()->simplify();
    addAxisRect();
    axisRects.first()->axis(QCPAxis::atBottom)->setRange(timeWindow);
    setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);

    replotPending.setSingleShot(true);
    replotPending.setInterval(LiveReplotMinIntervalMs);
    connect(&replotPending, &QTimer::timeout, this, [this] {
        QElapsedTimer cost;
        cost.start();
        replot(rpQueuedRefresh);
        // A few plots redraw at the poll rate; many plots less often, so that
        // drawing keeps to about 3 % of the processor.
        replotPending.setInterval(qBound(LiveReplotMinIntervalMs, int(cost.elapsed() * 30),
                                         LiveReplotMaxIntervalMs));
    });
}

void LoggerView::populate(Logger *newLogger)
{
    // The previous registry belongs to a logger that is gone, and so do the
    // samples its graphs still draw.
    delete graphContainer;
    disconnect(stateConnection);
    logger = newLogger;
    graphContainer = new GraphContainer(newLogger, this);
    connect(graphContainer, &GraphContainer::graphRemoved, this, &LoggerView::graphRemoveRequested);
    // Channels the new configuration still has stay on their plots and draw
    // its samples; the others go with their axis labels.
    QList<QCPGraph *> gone;
    for (int i = 0; i < graphCount(); ++i)
        if (!graphContainer->adopt(graph(i)))
            gone << graph(i);
    for (QCPGraph *old : qAsConst(gone)) {
        if (QCPAxis *axis = old->valueAxis())
            axis->setLabel(QString());
        QCustomPlot::removeGraph(old);
    }
    if (isVisible())
        replot(rpQueuedReplot);
    stateConnection = connect(&AppManager::st, &StateTracker::connectionStatusChanged, this,
                              &LoggerView::onConnectionStatusChanged);
    if (newLogger)
        connect(newLogger, &Logger::newLogAvailable, this, &LoggerView::newLogAvailable);
    // A new logger starts stopped: the run of the previous one is over.
    if (m_started) {
        m_started = false;
        emit loggerStatusChanged(false);
    }
}

// ------------------------------------------------------------------- plots

void LoggerView::addAxisRect()
{
    auto *rect = new AxisRect(this, true);
    plotLayout()->addElement(rect);
    axisRects.insert(nextAxisRectId++, rect);
    setupAxisRect(rect);
    updateRemovePlotAction();
    keepPlotsReadable();
    // A hidden plot is drawn when it is first shown: start-up fills no buffers for it.
    if (isVisible())
        replot();
}

QCPAxis *LoggerView::ensureSingleAxis(QCPAxisRect *rect, QCPAxis::AxisType type)
{
    while (rect->axisCount(type) > 1)
        rect->removeAxis(rect->axes(type).first());
    if (rect->axisCount(type) == 0)
        rect->addAxis(type);
    QCPAxis *axis = rect->axis(type);
    axis->setVisible(true);
    return axis;
}

bool LoggerView::naturalLess(const QString &a, const QString &b)
{
    int i = 0;
    int j = 0;
    while (i < a.size() && j < b.size()) {
        if (a.at(i).isDigit() && b.at(j).isDigit()) {
            // Whole runs of digits, compared by value: without leading zeros
            // the longer run is the larger number.
            int ei = i;
            int ej = j;
            while (ei < a.size() && a.at(ei).isDigit())
                ++ei;
            while (ej < b.size() && b.at(ej).isDigit())
                ++ej;
            int si = i;
            int sj = j;
            while (si + 1 < ei && a.at(si) == QLatin1Char('0'))
                ++si;
            while (sj + 1 < ej && b.at(sj) == QLatin1Char('0'))
                ++sj;
            if (ei - si != ej - sj)
                return ei - si < ej - sj;
            const int c = QStringRef(&a, si, ei - si).compare(QStringRef(&b, sj, ej - sj));
            if (c != 0)
                return c < 0;
            i = ei;
            j = ej;
            continue;
        }
        if (a.at(i) != b.at(j))
            return a.at(i) < b.at(j);
        ++i;
        ++j;
    }
    if ((a.size() - i) != (b.size() - j))
        return a.size() - i < b.size() - j;
    // Equal but for leading zeros: a fixed order all the same.
    return a < b;
}

double LoggerView::timeTickStep(double span)
{
    constexpr double Step = 50;
    if (!(span > 0) || !std::isfinite(span))
        return Step;
    if (span >= 3 * Step)
        return Step * std::ceil(span / (12 * Step));
    // The largest of 1, 2, 5 times a power of ten that still gives four ticks.
    const double most = span / 4;
    double decade = std::pow(10.0, std::floor(std::log10(most)));
    for (double factor : {5.0, 2.0, 1.0})
        if (factor * decade <= most)
            return factor * decade;
    return decade;
}

void LoggerView::setupAxisRect(QCPAxisRect *rect)
{
    QCPAxis *time = ensureSingleAxis(rect, QCPAxis::atBottom);
    QCPAxis *left = ensureSingleAxis(rect, QCPAxis::atLeft);
    QCPAxis *right = ensureSingleAxis(rect, QCPAxis::atRight);
    if (QCPAxis *top = rect->axis(QCPAxis::atTop))
        top->setVisible(false);
    connect(time, qOverload<const QCPRange &>(&QCPAxis::rangeChanged), this, &LoggerView::timeRangeChanged);
    rect->setRangeDrag(Qt::Horizontal | Qt::Vertical);
    rect->setRangeZoom(Qt::Horizontal | Qt::Vertical);
    rect->setRangeDragAxes({time}, {left, right});
    rect->setRangeZoomAxes({time}, {left, right});
    if (!axisRects.isEmpty() && axisRects.first() != rect)
        time->setRange(axisRects.first()->axis(QCPAxis::atBottom)->range());
    rect->setAutoMargins(QCP::msNone);
    rect->setMargins(QMargins(75, 5, 75, 20));
    // Room along the value axes for a channel's title to be told from
    // another's: the pane scrolls rather than squeeze a plot below it.
    rect->setMinimumSize(0, MinimumPlotHeight);
    QSharedPointer<QCPAxisTickerFixed> ticker(new QCPAxisTickerFixed);
    ticker->setTickStep(50);
    // A long run gets multiples of 50 s, a short one (a stop after a few
    // seconds shows the whole run) finer steps: always a few readable ticks.
    time->setTicker(ticker);
    const QWeakPointer<QCPAxisTickerFixed> tickerRef = ticker;
    connect(time, qOverload<const QCPRange &>(&QCPAxis::rangeChanged), this, [tickerRef](const QCPRange &range) {
        if (const QSharedPointer<QCPAxisTickerFixed> t = tickerRef.toStrongRef())
            t->setTickStep(timeTickStep(range.size()));
    });
    // Plain numbers: a million in the library's power form is wider than the margin.
    for (QCPAxis *value : {left, right}) {
        value->setNumberFormat(QStringLiteral("g"));
        value->setNumberPrecision(7);
    }
    PlotStyle::styleAxisRect(rect);
}

bool LoggerView::isRegistered(AxisRect *rect) const
{
    return rect && axisRects.key(rect, 0) != 0;
}

void LoggerView::updateRemovePlotAction()
{
    removePlotAction->setEnabled(axisRects.size() > 1);
}

// The pane that holds the view scrolls rather than squeeze a plot below the
// height its axes and labels need; the plot library tells no one by itself
// that the plots need more room.
void LoggerView::keepPlotsReadable()
{
    setMinimumSize(plotLayout()->minimumOuterSizeHint());
}

void LoggerView::dropGraph(QCPGraph *graph)
{
    if (graphContainer)
        graphContainer->remove(graph);
    QCustomPlot::removeGraph(graph);
}

void LoggerView::deleteAxisRect(AxisRect *rect)
{
    const int id = axisRects.key(rect, 0);
    if (id == 0) {
        qCDebug(lcLogger) << "LoggerView::deleteAxisRect: ID not found!!!";
        return;
    }
    if (axisRects.size() == 1)
        return;
    for (QCPAxis::AxisType side : {QCPAxis::atLeft, QCPAxis::atRight})
        for (QCPAxis *axis : rect->axes(side))
            for (QCPGraph *graph : axis->graphs())
                dropGraph(graph);
    axisRects.remove(id);
    plotLayout()->take(rect);
    delete rect;
    plotLayout()->simplify();
    if (lastPressedAxisRect == rect)
        lastPressedAxisRect = nullptr;
    updateRemovePlotAction();
    keepPlotsReadable();
    replot();
}

void LoggerView::graphRemoveRequested(QCPGraph *graph)
{
    QCustomPlot::removeGraph(graph);
    replot();
}

QCPGraph *LoggerView::graphAtSide(QCPAxisRect *rect, QCPAxis::AxisType side) const
{
    const QList<QCPAxis *> sideAxes = rect->axes(side);
    if (sideAxes.isEmpty()) {
        qCDebug(lcLogger) << "No axes at this side of the graph";
        return nullptr;
    }
    if (sideAxes.size() > 1)
        qCDebug(lcLogger) << "More than one axis at side of one of the graphs";
    const QList<QCPGraph *> graphs = sideAxes.first()->graphs();
    if (graphs.size() > 1)
        qCDebug(lcLogger) << Q_FUNC_INFO << "More than one graph assigned to axis at one of the sides";
    return graphs.value(0);
}

// -------------------------------------------------------- start, stop, time

void LoggerView::setDataLoggerStarted(bool started)
{
    if (started)
        startDataLogger();
    else
        stopDataLogger();
}

void LoggerView::startDataLogger()
{
    if (!logger) {
        emit loggerStatusChanged(false);
        return;
    }
    // Logging needs a GCU: without one the run stays off.
    if (!AppManager::st.gcuConnected) {
        emit loggerStatusChanged(m_started);
        return;
    }
    if (m_started)
        logger->stopLogging();
    logger->startLogging();
    m_started = true;
    viewTimespan(timeWindow);
    emit loggerStatusChanged(true);
}

void LoggerView::stopDataLogger()
{
    if (!logger) {
        emit loggerStatusChanged(false);
        return;
    }
    logger->stopLogging();
    m_started = false;
    viewTimespan(QCPRange(0, lastTimestamp));
    updateRemovePlotAction();
    emit loggerStatusChanged(false);
}

void LoggerView::onConnectionStatusChanged(bool status)
{
    if (!status)
        stopDataLogger();
}

void LoggerView::viewTimespan(QCPRange range)
{
    const float lower = float(range.lower);
    const float upper = float(range.upper);
    const float span = upper - lower;
    if (span < 0) {
        qCDebug(lcLogger) << "void LoggerView::viewTimespan(QCPRange)" << "Negative range";
        return;
    }
    const double margin = double(span) * headroom;
    axisRect()->axis(QCPAxis::atBottom)->setRange(lower - margin, upper + margin);
    replot(rpQueuedReplot);
}

void LoggerView::newLogAvailable(double timestamp)
{
    if (axisRects.isEmpty())
        return;
    QCPAxis *time = axisRects.first()->axis(QCPAxis::atBottom);
    if (!m_paused) {
        // Keeps any zoom the user chose: only the window's place moves.
        const double span = time->range().upper - time->range().lower;
        const float upper = float(timestamp + headroom * span);
        const float lower = float(upper - span);
        time->setRange(lower, upper);
    }
    lastTimestamp = float(timestamp);
    // Drawing every plot costs far more than an answer: the samples of one
    // interval are drawn together, so the event loop stays free for the link.
    if (!replotPending.isActive())
        replotPending.start();
}

void LoggerView::timeRangeChanged(const QCPRange &newRange)
{
    auto *source = qobject_cast<QCPAxis *>(sender());
    for (AxisRect *rect : qAsConst(axisRects)) {
        QCPAxis *time = rect->axis(QCPAxis::atBottom);
        if (time && time != source)
            time->setRange(newRange);
    }
}

void LoggerView::setPauseLogger()
{
    if (isVisible())
        m_paused = !m_paused;
    qCDebug(lcLogger) << "LoggerView::setPauseLogger: paused" << (m_paused ? "true" : "false");
}

// ------------------------------------------------------------ user actions

QCPAxis::AxisType LoggerView::sideAt(const QPointF &position, QCPAxisRect *rect)
{
    // The half of the plot the point lies in, measured from the plot's own
    // centre (a plot in the second column lies right of the first).
    const int x = int(position.x());
    return x > rect->center().x() ? QCPAxis::atRight : QCPAxis::atLeft;
}

void LoggerView::mousePressEvent(QMouseEvent *event)
{
    QCustomPlot::mousePressEvent(event);
    if (event->buttons() & (Qt::LeftButton | Qt::RightButton)) {
        if (auto *rect = qobject_cast<AxisRect *>(axisRectAt(event->pos())))
            lastPressedAxisRect = rect;
    }
}

void LoggerView::showEvent(QShowEvent *event)
{
    // The plot starts hidden: its logo background is drawn when first needed,
    // not while the program starts.
    if (background().isNull())
        setBackground(backgroundImage(), true, Qt::KeepAspectRatioByExpanding);
    QCustomPlot::showEvent(event);
    replot();
}

void LoggerView::contextMenuEvent(QContextMenuEvent *event)
{
    menuPosition = event->pos();
    menuPositionValid = true;
    QPointer<AxisRect> rect = qobject_cast<AxisRect *>(axisRectAt(event->pos()));
    if (!rect)
        return;
    QMenu menu(this);
    menu.addAction(selectChannelAction);
    menu.addAction(addPlotAction);
    menu.addAction(removePlotAction);
    menu.addAction(rect->syncAction);
    QAction *chosen = menu.exec(QCursor::pos());
    if (rect)
        executeContextMenuAction(chosen, rect, event->pos());
}

void LoggerView::executeContextMenuAction(QAction *action, AxisRect *rect, QPointF position)
{
    const QCPAxis::AxisType side = sideAt(position, rect);
    qCDebug(lcLogger) << "Axis:" << int(side);
    if (!action)
        return;
    if (action == selectChannelAction)
        selectChannel(rect, side);
    else if (action == addPlotAction)
        addAxisRect();
    else if (action == removePlotAction)
        deleteAxisRect(rect);
}

void LoggerView::keyPressEvent(QKeyEvent *event)
{
    AxisRect *pressed = isRegistered(lastPressedAxisRect) ? lastPressedAxisRect.data() : nullptr;
    switch (event->key()) {
    case Qt::Key_P:
        if (menuPositionValid)
            addAxisRect();
        break;
    case Qt::Key_V:
        if (pressed)
            selectChannel(pressed, QCPAxis::atRight);
        break;
    case Qt::Key_X:
        if (pressed)
            selectChannel(pressed, QCPAxis::atLeft);
        break;
    case Qt::Key_C:
        if (menuPositionValid && pressed)
            selectChannel(pressed, sideAt(menuPosition, pressed));
        break;
    case Qt::Key_D:
        if (menuPositionValid && pressed)
            deleteAxisRect(pressed);
        break;
    default:
        QCustomPlot::keyPressEvent(event);
    }
}

void LoggerView::selectChannel(AxisRect *rect, QCPAxis::AxisType whichVerticalAxis)
{
    if (!isRegistered(rect))
        return;
    if (QCPAxis *axis = rect->axis(whichVerticalAxis))
        qCDebug(lcLogger) << "LoggerView::selectChannel: axis pen" << axis->basePen();
    selectedChannel = -1;
    channelByText.clear();
    channelByAction.clear();
    showChannel();
    if (selectedChannel < 0 || !isRegistered(rect))
        return;
    while (QCPGraph *old = graphAtSide(rect, whichVerticalAxis))
        dropGraph(old);
    QCPGraph *graph = addGraph(rect->axis(QCPAxis::atBottom), rect->axis(whichVerticalAxis));
    graph->setAntialiased(false);
    qCDebug(lcLogger) << "LoggerView::selectChannel: graph brush" << graph->brush();
    if (graphContainer)
        graphContainer->registerAndSetup(selectedChannel, graph);
    replot();
}

void LoggerView::edit()
{
    typedChannelText = channelEdit->text();
    if (channelMenu)
        channelMenu->close();
}

void LoggerView::showChannel()
{
    qCDebug(lcLogger) << "Selecting channel";
    typedChannelText.clear();
    QMenu menu(this);
    channelMenu = &menu;

    QStringList completions;
    if (logger) {
        const QMap<int, VirtualLoggable *> loggables = logger->getLoggables();
        for (auto it = loggables.cbegin(); it != loggables.cend(); ++it) {
            if (!it.value())
                continue;
            const QString text = QStringLiteral("%1 (CH%2)").arg(it.value()->getLoggableAlias()).arg(it.key());
            channelByText.insert(text, it.key());
            completions << text.split(QStringLiteral(", "));
        }
    }
    // Numbers in names sort as numbers: "Debug 2" before "Debug 10".
    std::stable_sort(completions.begin(), completions.end(), naturalLess);
    for (const QString &text : qAsConst(completions)) {
        QAction *entry = menu.addAction(text);
        if (channelByText.contains(text))
            channelByAction.insert(entry, channelByText.value(text));
    }

    // The search field at the foot of the menu (the menu's widget action owns it).
    auto *field = new QWidgetAction(&menu);
    channelEdit = new QLineEdit;
    channelEdit->setPlaceholderText(QStringLiteral("Search channel"));
    connect(channelEdit, &QLineEdit::returnPressed, this, &LoggerView::edit);
    field->setDefaultWidget(channelEdit);
    menu.addAction(field);
    auto *completer = new QCompleter(completions, channelEdit);
    completer->setCompletionMode(QCompleter::PopupCompletion);
    completer->setFilterMode(Qt::MatchContains);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    channelEdit->setCompleter(completer);
    QPointer<QLineEdit> search = channelEdit;
    QTimer::singleShot(0, &menu, [search] {
        if (search)
            search->setFocus();
    });

    QAction *chosen = menu.exec(QCursor::pos());
    channelMenu = nullptr;

    if (!typedChannelText.isEmpty())
        selectedChannel = channelByText.value(typedChannelText, -1);
    else
        selectedChannel = chosen ? channelByAction.value(chosen, -1) : -1;
}
