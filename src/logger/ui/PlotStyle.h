#pragma once

#include <QColor>
#include <QString>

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
// The whole title of an axis: an axis's title is cut to the length of its
// axis when drawn (it would run off the plot), this is what was given.
QString fullLabel(const QCPAxis *axis);
// Cuts every axis title of the plot to its axis's length; `apply` has every
// layout of the plot do it.
void fitAxisLabels(QCustomPlot *plot);
// A colour lightened until a thin line and a label in it read well on the
// dark background (light colours stay as they are).
QColor onDark(const QColor &color);

} // namespace PlotStyle
