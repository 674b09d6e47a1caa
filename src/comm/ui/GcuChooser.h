#pragma once

#include "base/ShownText.h"
#include "comm/PortEnumerator.h"

#include <QList>
#include <QString>

class QWidget;

// The question "Select GCU" (label "GCU:"), asked by the main window's link
// and by the Firmware loader when more than one GCU is attached. It shows
// the GCUs the port scan handed over, one item each ("<port>: <serial>",
// gcuChooserItem), and chooses nothing itself: the answer is the position of
// the GCU picked, whatever its item reads (two items may read alike), or -1
// when the question was cancelled. An item is shown whole where the screen is
// wide enough; one wider than the screen has its port name shortened in the
// middle first, and its serial number only where that alone is wider than
// the screen holds (its start and end shown, the whole item as its tooltip),
// so that the question, with OK and Cancel, stays on the screen.
int chooseGcu(QWidget *parent, const QList<ListedGcu> &gcus);
