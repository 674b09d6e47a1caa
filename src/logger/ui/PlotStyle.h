#pragma once

#include <QColor>
#include <QFontMetrics>
#include <QStringList>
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
// layout of the plot do it, and has the whole title shown as the tooltip of
// a title.
void fitAxisLabels(QCustomPlot *plot);
// A channel's name within `room` pixels, told apart from `others` (the
// names shown beside it): the start it shares with one of them goes first,
// from its middle, then the middle of the rest. The name itself where it fits.
QString shortName(const QString &name, const QStringList &others, const QFontMetrics &metrics, int room);
// A colour lightened until a thin line and a label in it read well on the
// dark background (light colours stay as they are).
QColor onDark(const QColor &color);

} // namespace PlotStyle
