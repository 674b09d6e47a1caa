#include "logger/ui/PlotStyle.h"

#include <qcustomplot.h>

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

void apply(QCustomPlot *plot)
{
    plot->setBackground(QBrush(background()));
    QPalette p = plot->palette();
    p.setColor(QPalette::Window, background());
    p.setColor(QPalette::ToolTipText, text());
    plot->setPalette(p);
    for (int i = 0; i < plot->axisRectCount(); ++i)
        styleAxisRect(plot->axisRect(i));
}

} // namespace PlotStyle
