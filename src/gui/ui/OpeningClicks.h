#pragma once

// A drop-down list opened by a click (or by the second click of a double
// click) lies under the pointer while the user may still be clicking: the
// next clicks of that quick run (a double or triple click, however many)
// belong to the opening, not to a choice. Such a list chooses only on a
// click whose run starts once it is shown.
//
// A run is what the platform counts as one multiple click: presses of the
// same button, each within the double-click interval and distance of the
// one before.

class QAbstractItemView;

namespace OpeningClicks {

// Makes `list` (the view of a drop-down list) ignore the clicks of the run
// under way, if any, when it opens. Called each time the list is shown, just
// before it is.
void guard(QAbstractItemView *list);

} // namespace OpeningClicks
