#include "logger/ui/LogViewer.h"

#include "gui/ui/FrameOnScreen.h"
#include "logger/LogContainer.h"
#include "logger/SystemChannels.h"
#include "logger/ui/PlotStyle.h"

#include <QFileInfo>
#include <QHash>
#include <QGuiApplication>
#include <QScreen>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

// ------------------------------------------------------------ check boxes

LabeledCheckBox::LabeledCheckBox(QString text, QCPGraph *g, QCPAxis *a, QCustomPlot *p, QWidget *parent)
    : QCheckBox(text, parent), label(std::move(text)), graph(g), axis(a), plot(p)
{
    setToolTip(label);
    // Its width is the list's to give: the name is fitted to it.
    setSizePolicy(QSizePolicy::Ignored, sizePolicy().verticalPolicy());
    connect(this, &QCheckBox::stateChanged, this, &LabeledCheckBox::hideGraph);
}

void LabeledCheckBox::resizeEvent(QResizeEvent *event)
{
    QCheckBox::resizeEvent(event);
    QStyleOptionButton option;
    initStyleOption(&option);
    const int room = style()->subElementRect(QStyle::SE_CheckBoxContents, &option, this).width() - 4;
    const QString shown = PlotStyle::shortName(label, listNames, fontMetrics(), qMax(room, 1));
    if (text() != shown)
        setText(shown);
}

void LabeledCheckBox::hideGraph()
{
    graph->setVisible(isChecked());
    if (axis->visible())
        emit axisToCheck(axis, label);
    else
        axis->setVisible(true);
    plot->replot();
}

// ------------------------------------------------------------------- logo

CentredPixmapItem::CentredPixmapItem(QCustomPlot *plot, const QPixmap &image)
    : QCPAbstractItem(plot),
      topLeft(createPosition(QLatin1String("topLeft"))),
      bottomRight(createPosition(QLatin1String("bottomRight"))),
      pixmap(image)
{
    setSelectable(false);
}

double CentredPixmapItem::selectTest(const QPointF &, bool, QVariant *) const
{
    return -1;
}

void CentredPixmapItem::draw(QCPPainter *painter)
{
    const QPointF a = topLeft->pixelPosition();
    const QPointF b = bottomRight->pixelPosition();
    const QSize area(int(std::abs(b.x() - a.x())), int(std::abs(b.y() - a.y())));
    if (pixmap.isNull() || area.isEmpty())
        return;
    // Smooth scaling is slow: only when the area changed.
    if (scaledFor != area) {
        scaled = pixmap.scaled(area, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        scaledFor = area;
    }
    lastTopLeft = QPoint(qRound((a.x() + b.x() - scaled.width()) / 2.0), qRound((a.y() + b.y() - scaled.height()) / 2.0));
    painter->save();
    // Dimmed, so that the graphs over it stay readable.
    painter->setOpacity(0.15);
    painter->drawPixmap(lastTopLeft, scaled);
    painter->restore();
}

// ----------------------------------------------------------------- viewer

LogViewer::LogViewer(LogContainer *container, QWidget *parent)
    : QWidget(parent, Qt::Window), plot(new QCustomPlot(this)), logContainer(container)
{
    setAttribute(Qt::WA_DeleteOnClose);
    if (container) {
        container->setParent(this);
        setWindowTitle(QStringLiteral("Log viewer: %1").arg(QFileInfo(container->fileName).fileName()));
    } else {
        setWindowTitle(QStringLiteral("Log viewer"));
    }

    plot->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom | QCP::iSelectPlottables | QCP::iSelectAxes
                          | QCP::iSelectLegend);
    PlotStyle::apply(plot);
    plot->setNotAntialiasedElements(QCP::aePlottables);

    logo = new CentredPixmapItem(plot, QPixmap(QStringLiteral(":/daz.png")));
    logo->setLayer(QStringLiteral("background"));
    for (QCPItemPosition *p : {logo->topLeft, logo->bottomRight}) {
        p->setType(QCPItemPosition::ptAxisRectRatio);
        p->setAxisRect(plot->axisRect());
    }
    logo->topLeft->setCoords(0.1, 0.1);
    logo->bottomRight->setCoords(0.9, 0.9);

    connect(plot, &QCustomPlot::mouseMove, this, &LogViewer::graphClicked);

    buildGraphs();
    plot->replot();
    createCheckBoxes();
    for (LabeledCheckBox *box : qAsConst(checkBoxes)) {
        connect(box, &LabeledCheckBox::axisToCheck, this, &LogViewer::axisToCheckSlot);
        // After the box has shown or hidden its graph.
        connect(box, &QCheckBox::stateChanged, this, &LogViewer::refreshAxes);
    }
    // A wider or narrower window gives the axes another share.
    plot->installEventFilter(this);

    auto *layout = new QHBoxLayout(this);
    layout->addWidget(plot, 85);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    auto *list = new QWidget(scroll);
    auto *listLayout = new QVBoxLayout(list);
    // As wide as its longest name, up to a quarter of the screen; beyond,
    // names are shortened where they are shared, so no two rows read alike.
    const QStringList names = axisGraphs.keys();
    int widest = 0;
    for (LabeledCheckBox *box : qAsConst(checkBoxes)) {
        box->listNames = names;
        widest = qMax(widest, box->sizeHint().width());
        listLayout->addWidget(box);
    }
    listLayout->addStretch(1);
    scroll->setWidget(list);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const QScreen *shown = QGuiApplication::primaryScreen();
    const int most = shown ? shown->availableGeometry().width() / 4 : 400;
    scroll->setMinimumWidth(qMin(widest + 2 * listLayout->contentsMargins().left() + scroll->verticalScrollBar()->sizeHint().width()
                                     + 2 * scroll->frameWidth(),
                                 most));
    layout->addWidget(scroll, 15);

    // The size and place it comes back to when un-maximised: most of the
    // screen, in its middle, with room for the desktop's title bar and
    // borders, which stay on the screen.
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        resize(available.size() * 3 / 4);
        move(available.center() - rect().center());
    }
    FrameOnScreen::keep(this);
    showMaximized();
}

QColor LogViewer::channelColor(int i)
{
    // Lightened as the live plot lightens its colours: many of the formula's
    // colours are dark blues that cannot be read on the dark background.
    return PlotStyle::onDark(QColor(int(100 + 100 * std::sin(0.3 * i)), int(100 + 100 * std::sin(0.6 * i + 0.7)),
                                    int(100 + 100 * std::sin(0.4 * i + 0.6)), 255));
}

void LogViewer::buildGraphs()
{
    QCPAxisRect *rect = plot->axisRect();
    QCPAxis *time = plot->xAxis;
    time->setLabel(QStringLiteral("Time [ms]"));
    if (!logContainer || logContainer->channelNames.isEmpty()) {
        plot->yAxis2->setVisible(false);
        return;
    }
    LogContainer &log = *logContainer;
    // Nothing shows the legend; filling it one graph at a time and emptying
    // it again on close took seconds for a file of thousands of channels.
    plot->setAutoAddPlottableToLegend(false);

    // The GCU's supply and ignition inputs are scaled to volts as the live
    // plot scales them, and get its ranges; each has an axis of its own.
    // Units of one text (the pressures of different ranges are all "kPa")
    // share one axis over all their ranges; plain numbers of different
    // meaning (gear, mode, status) keep one each.
    const auto axisKey = [&log](const QString &name) {
        const IoUnit_e unit = log.unitOf(name);
        if (log.scaleOf(name).systemVoltage)
            return QStringLiteral("voltage:%1").arg(log.aliasOf(name));
        const QString text = IoUnitDictionary::desc(unit)->text;
        return text.isEmpty() ? QStringLiteral("unit:%1").arg(int(unit)) : QStringLiteral("text:%1").arg(text);
    };

    // One value axis per unit, the first on the right, then alternating.
    QMap<QString, QCPAxis *> axisOfKey;
    int added = 0;
    for (auto it = log.unitsByName.cbegin(); it != log.unitsByName.cend(); ++it) {
        const QString key = axisKey(it.key());
        const IoUnitDesc *unit = IoUnitDictionary::desc(it.value());
        if (QCPAxis *axis = axisOfKey.value(key)) {
            if (!log.scaleOf(it.key()).systemVoltage)
                axis->setRange(qMin(axis->range().lower, double(unit->min)), qMax(axis->range().upper, double(unit->max)));
            continue;
        }
        QCPAxis *axis = rect->addAxis(added % 2 == 0 ? QCPAxis::atRight : QCPAxis::atLeft);
        ++added;
        UnitAxis entry;
        entry.axis = axis;
        entry.padding = axis->padding();
        entry.labelPadding = axis->labelPadding();
        entry.tickLengthIn = axis->tickLengthIn();
        if (log.scaleOf(it.key()).systemVoltage) {
            const QString alias = log.aliasOf(it.key());
            axis->setRange(systemVoltageRange(alias).first, systemVoltageRange(alias).second);
            entry.unit = QStringLiteral("V");
            entry.idleLabel = QStringLiteral("V (%1)").arg(alias);
        } else {
            axis->setRange(unit->min, unit->max);
            entry.unit = unit->text;
            entry.idleLabel = unit->text.isEmpty() ? QStringLiteral("Unit %1").arg(int(it.value())) : unit->text;
        }
        axis->setLabel(entry.idleLabel);
        PlotStyle::styleAxis(axis);
        axis->setVisible(false);
        axisOfKey.insert(key, axis);
        unitAxes << entry;
    }
    // The default value axes carry no channel here.
    plot->yAxis->setVisible(false);
    plot->yAxis2->setVisible(false);
    rect->setRangeDragAxes(rect->axes());
    rect->setRangeZoomAxes(rect->axes());

    QHash<QString, int> columnOf;
    for (int i = 0; i < log.channelNames.size(); ++i)
        columnOf.insert(log.channelNames.at(i), i);
    QStringList names = log.valuesByName.keys();
    for (int position = 0; position < names.size(); ++position) {
        const QString &name = names.at(position);
        QCPAxis *axis = axisOfKey.value(axisKey(name), plot->yAxis);
        QCPGraph *graph = plot->addGraph(time, axis);
        graph->setPen(QPen(channelColor(position), 1));
        graph->setName(name);
        axisGraphs.insert(name, {axis, graph});

        // The raw values are no longer needed once drawn: give their memory back.
        const QVector<qint32> values = std::exchange(log.valuesByName[name], QVector<qint32>());
        // Each value at the time of the line that carried it (a short line
        // carries no value for the channels past its end).
        const QVector<qint32> own = log.timesOf(columnOf.value(name));
        const int n = qMin(values.size(), own.size());
        // Filled by copies of one point: the library's constructors are out of line.
        QVector<QCPGraphData> points;
        points.reserve(n);
        const LogContainer::Scale scale = log.scaleOf(name);
        const qint32 *times = own.constData();
        const qint32 *raw = values.constData();
        QCPGraphData point;
        bool sorted = true;
        for (int i = 0; i < n; ++i) {
            point.key = double(times[i]);
            point.value = scale(raw[i]);
            sorted = sorted && (i == 0 || times[i] >= times[i - 1]);
            points.append(point);
        }
        // Time goes back where a second run was appended or a line lies below
        // the origin; the plot draws only what it is told is in order. Equal
        // times keep the order of their lines.
        if (!sorted)
            std::stable_sort(points.begin(), points.end(),
                             [](const QCPGraphData &a, const QCPGraphData &b) { return a.key < b.key; });
        graph->data()->set(points, true);
        graph->setVisible(false);
    }
    if (!log.times.isEmpty()) {
        const auto bounds = std::minmax_element(log.times.cbegin(), log.times.cend());
        if (*bounds.second > *bounds.first)
            time->setRange(*bounds.first, *bounds.second);
    }
}

void LogViewer::createCheckBoxes()
{
    // Each box in its graph's colour: one style sheet for all of them (one
    // per box would cost more than the boxes).
    QString sheet;
    for (auto it = axisGraphs.cbegin(); it != axisGraphs.cend(); ++it) {
        auto *box = new LabeledCheckBox(it.key(), it.value().graph, it.value().axis, plot, this);
        box->setObjectName(QStringLiteral("channel%1").arg(checkBoxes.size()));
        sheet += QStringLiteral("QCheckBox#%1 { color: %2; }\n")
                     .arg(box->objectName(), it.value().graph->pen().color().name());
        checkBoxes << box;
    }
    setStyleSheet(sheet);
}

void LogViewer::axisToCheckSlot(QCPAxis *axis, QString label)
{
    for (auto it = axisGraphs.cbegin(); it != axisGraphs.cend(); ++it) {
        if (it.key() != label && it.value().axis == axis && it.value().graph->visible()) {
            axis->setVisible(true);
            return;
        }
    }
    axis->setVisible(false);
}

void LogViewer::graphClicked(QMouseEvent *event)
{
    const QList<QCPGraph *> selected = plot->selectedGraphs();
    if (selected.isEmpty())
        return;
    for (auto it = axisGraphs.cbegin(); it != axisGraphs.cend(); ++it) {
        if (it.value().graph == selected.first()) {
            const double value = it.value().axis->pixelToCoord(qRound(event->localPos().y()));
            setToolTip(QStringLiteral("%1").arg(qint64(value)));
            return;
        }
    }
}

bool LogViewer::eventFilter(QObject *watched, QEvent *event)
{
    // The plot takes its new size after this filter: the axes are fitted
    // once it has.
    if (watched == plot && event->type() == QEvent::Resize && !unitAxes.isEmpty() && !refreshQueued) {
        refreshQueued = true;
        QTimer::singleShot(0, this, [this] {
            refreshQueued = false;
            refreshAxes();
        });
    }
    return QWidget::eventFilter(watched, event);
}

void LogViewer::compact(QCPAxis *axis)
{
    // Ticks and title close to the line, no numbers: a few pixels wide.
    axis->setTickLabels(false);
    axis->setPadding(1);
    axis->setLabelPadding(2);
    axis->setTickLengthIn(2);
}

bool LogViewer::axesFit()
{
    // The layout alone, without drawing: where the axes leave the plot area.
    QCPLayoutGrid *layout = plot->plotLayout();
    layout->update(QCPLayoutElement::upPreparation);
    layout->update(QCPLayoutElement::upMargins);
    layout->update(QCPLayoutElement::upLayout);
    const int axesWidth = plot->viewport().width() - plot->axisRect()->width();
    return axesWidth <= plot->viewport().width() * AxesWidthShare;
}

void LogViewer::refreshAxes()
{
    if (unitAxes.isEmpty())
        return;
    QHash<QCPAxis *, QList<QCPGraph *>> shown;
    for (auto it = axisGraphs.cbegin(); it != axisGraphs.cend(); ++it)
        if (it.value().graph->visible())
            shown[it.value().axis] << it.value().graph;

    QList<UnitAxis> visible;
    for (const UnitAxis &entry : qAsConst(unitAxes)) {
        QCPAxis *axis = entry.axis;
        const QList<QCPGraph *> graphs = shown.value(axis);
        axis->setVisible(!graphs.isEmpty());
        axis->setTickLabels(true);
        axis->setPadding(entry.padding);
        axis->setLabelPadding(entry.labelPadding);
        axis->setTickLengthIn(entry.tickLengthIn);
        if (graphs.isEmpty()) {
            PlotStyle::styleAxis(axis);
            axis->setLabel(entry.idleLabel);
            axis->setLabelColor(PlotStyle::text());
            continue;
        }
        // The title names the channels drawn on the axis; one channel's axis
        // is drawn in that channel's colour.
        QStringList names;
        for (QCPGraph *graph : graphs)
            names << graph->name();
        const QString title = names.join(QStringLiteral(", "));
        axis->setLabel(entry.unit.isEmpty() ? title : QStringLiteral("%1 [%2]").arg(title, entry.unit));
        if (graphs.size() == 1) {
            const QColor colour = graphs.first()->pen().color();
            axis->setBasePen(QPen(colour, 1));
            axis->setTickPen(QPen(colour, 1));
            axis->setSubTickPen(QPen(colour, 1));
            axis->setTickLabelColor(colour);
            axis->setLabelColor(colour);
        } else {
            PlotStyle::styleAxis(axis);
            axis->setLabelColor(PlotStyle::text());
        }
        visible << entry;
    }

    // Within their share of the width: the outermost axes give up their
    // numbers first, and an axis of one channel its title too (its colour
    // still tells whose it is); the values stay readable in the tool tip of
    // a selected graph.
    if (plot->viewport().width() > 0 && !axesFit()) {
        for (int i = visible.size() - 1; i >= 0; --i) {
            compact(visible.at(i).axis);
            if (shown.value(visible.at(i).axis).size() == 1)
                visible.at(i).axis->setLabel(QString());
            if (axesFit())
                break;
        }
    }
    plot->replot();
}
