#pragma once

#include <QColor>
#include <QSize>

// Sizes and colours the map editor and the configuration editors share, so
// that cell sizes, panel size hints and header colours are set in one place.

// Row height of every map table row, and the unit of its column widths.
extern const QSize Size_TableItem;
// IO tables panel: width by height per IO table.
extern const QSize Size_ConfView;
// The map dock area's whole size hint.
extern const QSize Size_MapDataWidget;
// Driver IO assignment panel: only the width is used.
extern const QSize Size_DriverIoDataWidget;

// Background of a map table's axis header row, header column and corner.
extern QColor Color_headerBackground;
// Background of the cell the GCU last used, while live tuning is on.
extern QColor Color_liveTuningCellHighlight;
