#pragma once

#include <QColor>

class QCPAxis;
class QCPAxisRect;
class QCustomPlot;

// The plots follow the suite's dark window style: the plot library paints
// itself and takes nothing from the style sheet.
namespace PlotStyle {

QColor background();
QColor text();

// Background, default axes and the widget's own palette.
void apply(QCustomPlot *plot);
// Pens, tick labels and grid of one axis (also of axes added later).
void styleAxis(QCPAxis *axis);
void styleAxisRect(QCPAxisRect *rect);
// A colour lightened until a thin line and a label in it read well on the
// dark background (light colours stay as they are).
QColor onDark(const QColor &color);

} // namespace PlotStyle
