#include "logger/ui/PlotStyle.h"

#include <qcustomplot.h>

#include <QHelpEvent>
#include <QToolTip>

namespace {

// The title last given to an axis, and the cut one drawn for it.
const char *const FullLabelProperty = "plotStyleFullLabel";
const char *const ShownLabelProperty = "plotStyleShownLabel";

} // namespace

namespace PlotStyle {

QColor background()
{
    return QColor(0x20, 0x22, 0x25);
}

QColor text()
{
    return QColor(0xe6, 0xe6, 0xe6);
}

void styleAxis(QCPAxis *axis)
{
    if (!axis)
        return;
    const QColor line(0x9a, 0x9d, 0xa3);
    axis->setBasePen(QPen(line, 1));
    axis->setTickPen(QPen(line, 1));
    axis->setSubTickPen(QPen(line, 1));
    axis->setTickLabelColor(text());
    axis->setSelectedTickLabelColor(QColor(0xd4, 0x76, 0x1c));
    axis->setSelectedBasePen(QPen(QColor(0xd4, 0x76, 0x1c), 2));
    if (axis->label().isEmpty() || axis->labelColor() == Qt::black)
        axis->setLabelColor(text());
    // Solid: dotted lines are slow to draw and the plots redraw often.
    axis->grid()->setPen(QPen(QColor(0x2d, 0x30, 0x34), 1));
    axis->grid()->setZeroLinePen(QPen(QColor(0x55, 0x59, 0x5f), 1));
    axis->grid()->setSubGridVisible(false);
}

QColor onDark(const QColor &color)
{
    const auto luminance = [](const QColor &c) { return 0.2126 * c.red() + 0.7152 * c.green() + 0.0722 * c.blue(); };
    QColor c = color;
    // Black does not lighten by a factor.
    if (c.value() == 0)
        c = QColor(0x30, 0x30, 0x30, c.alpha());
    // Each step raises the value and, once at its top, takes saturation
    // away, so even the darkest blue ends light enough (at white at worst).
    for (int i = 0; i < 64 && luminance(c) < 110; ++i)
        c = c.lighter(115);
    return c;
}

void styleAxisRect(QCPAxisRect *rect)
{
    if (!rect)
        return;
    for (QCPAxis *axis : rect->axes())
        styleAxis(axis);
}

QString fullLabel(const QCPAxis *axis)
{
    if (!axis)
        return QString();
    const QString shown = axis->label();
    // A title set since the last cut is the whole title.
    const QVariant full = axis->property(FullLabelProperty);
    if (full.isValid() && axis->property(ShownLabelProperty).toString() == shown)
        return full.toString();
    return shown;
}

QString shortName(const QString &name, const QStringList &others, const QFontMetrics &metrics, int room)
{
    const QString ellipsis(QChar(0x2026));
    if (name.isEmpty() || metrics.horizontalAdvance(name) <= room)
        return name;
    // The longest start shared with another name, back to where a word ends.
    int shared = 0;
    for (const QString &other : others) {
        if (other == name)
            continue;
        int n = 0;
        while (n < name.size() && n < other.size() && name.at(n) == other.at(n))
            ++n;
        shared = qMax(shared, n);
    }
    while (shared > 0 && shared < name.size() && name.at(shared - 1).isLetterOrNumber())
        --shared;
    QString shown;
    if (shared >= 4) {
        const QString own = name.mid(shared);
        // The first word still says whose channel it is, where there is room.
        const int space = name.indexOf(QLatin1Char(' '));
        if (space > 0 && space < shared) {
            shown = name.left(space) + ellipsis + own;
            if (metrics.horizontalAdvance(shown) <= room)
                return shown;
        }
        shown = ellipsis + own;
        if (metrics.horizontalAdvance(shown) <= room)
            return shown;
        shown = ellipsis + metrics.elidedText(own, Qt::ElideMiddle, room - metrics.horizontalAdvance(ellipsis));
    } else {
        // The middle goes: the start names the channel, the end its unit.
        shown = metrics.elidedText(name, Qt::ElideMiddle, room);
    }
    return shown.isEmpty() || shown == ellipsis + ellipsis ? ellipsis : shown;
}

void fitAxisLabels(QCustomPlot *plot)
{
    QStringList titles;
    for (QCPAxisRect *rect : plot->axisRects())
        for (QCPAxis *axis : rect->axes())
            if (axis->visible())
                titles << fullLabel(axis);
    for (QCPAxisRect *rect : plot->axisRects()) {
        for (QCPAxis *axis : rect->axes()) {
            const QString full = fullLabel(axis);
            const int length = axis->orientation() == Qt::Vertical ? rect->height() : rect->width();
            QString shown = full;
            if (!full.isEmpty() && length > 0) {
                const QFontMetrics metrics(axis->selectedParts().testFlag(QCPAxis::spAxisLabel)
                                               ? axis->selectedLabelFont()
                                               : axis->labelFont());
                shown = shortName(full, titles, metrics, length);
            }
            axis->setProperty(FullLabelProperty, full);
            axis->setProperty(ShownLabelProperty, shown);
            if (axis->label() != shown)
                axis->setLabel(shown);
        }
    }
}

namespace {

// The whole title of the axis title under the mouse, as its tooltip.
class AxisTitleTips : public QObject
{
public:
    explicit AxisTitleTips(QCustomPlot *plot) : QObject(plot), m_plot(plot) {}

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_plot || event->type() != QEvent::ToolTip)
            return false;
        auto *help = static_cast<QHelpEvent *>(event);
        for (QCPAxisRect *rect : m_plot->axisRects()) {
            for (QCPAxis *axis : rect->axes()) {
                if (axis->visible() && !axis->label().isEmpty()
                    && axis->getPartAt(help->pos()) == QCPAxis::spAxisLabel) {
                    QToolTip::showText(help->globalPos(), fullLabel(axis), m_plot);
                    return true;
                }
            }
        }
        return false;
    }

private:
    QCustomPlot *m_plot;
};

} // namespace

void apply(QCustomPlot *plot)
{
    // Cut after the layout, before drawing: a title never runs off its plot.
    QObject::connect(plot, &QCustomPlot::afterLayout, plot, [plot] { fitAxisLabels(plot); });
    plot->installEventFilter(new AxisTitleTips(plot));
    plot->setBackground(QBrush(background()));
    QPalette p = plot->palette();
    p.setColor(QPalette::Window, background());
    p.setColor(QPalette::ToolTipText, text());
    plot->setPalette(p);
    for (int i = 0; i < plot->axisRectCount(); ++i)
        styleAxisRect(plot->axisRect(i));
}

} // namespace PlotStyle
