#pragma once

// Sizes and colours shared by the map editor and the configuration editors,
// so that cell sizes, panel size hints and header colours are set in one
// place.

#include <QColor>
#include <QSize>

// Row height of a map table and the unit of its column widths.
extern const QSize Size_TableItem;
// IO tables panel: width, and height per table; half the width is the
// minimum width of one IO table.
extern const QSize Size_ConfView;
// Size hint of the map dock area.
extern const QSize Size_MapDataWidget;
// Driver IO assignment panel: only the width is used.
extern const QSize Size_DriverIoDataWidget;

// Background of a map table's header row, header column and corner cell.
extern QColor Color_headerBackground;
// Background of the map cell the GCU last used while live tuning is on.
extern QColor Color_liveTuningCellHighlight;
// Background of a map cell whose live write the GCU refused, for a moment.
extern QColor Color_refusedWriteHighlight;
extern const int RefusedWriteMarkMs;
