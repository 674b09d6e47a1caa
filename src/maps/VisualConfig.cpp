#include "maps/VisualConfig.h"

const QSize Size_TableItem(45, 20);
const QSize Size_ConfView(450, 60);
const QSize Size_MapDataWidget(450, 150);
const QSize Size_DriverIoDataWidget(450, 750);

namespace {

QColor grey()
{
    QColor c;
    c.setRgb(192, 192, 192, 255);
    return c;
}

} // namespace

QColor Color_headerBackground = grey();
QColor Color_liveTuningCellHighlight = grey();
// Apart from the green-to-red of the values and the grey of the GCU's cell.
QColor Color_refusedWriteHighlight(0, 120, 255);
const int RefusedWriteMarkMs = 2000;
