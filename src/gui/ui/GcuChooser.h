#pragma once

#include <QStringList>

class QWidget;

// The question "Select GCU" (label "GCU:"), asked by the main window's link
// and by the Firmware loader when more than one GCU is attached. Each item
// (gcuChooserItem) is shown whole where the screen is wide enough; an item
// wider than the screen has its port name shortened in the middle, never its
// serial number, which is what tells two GCUs apart. Returns the index of the
// item chosen, -1 when the question was cancelled.
int chooseGcu(QWidget *parent, const QStringList &items);
