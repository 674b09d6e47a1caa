#pragma once

// A pop-up opened by a click (or by the second click of a double click) lies
// under the pointer while the user may still be clicking: a drop-down list
// opens over its box, a context menu or a menu chosen from another opens at
// the pointer. The next clicks of that quick run (a double or triple click,
// however many) belong to the opening, not to a choice. Every pop-up window
// (drop-down lists, menus, completion lists, any other) chooses only on a
// click whose run starts once it is shown.
//
// A run is what the platform counts as one multiple click: presses of the
// same button, each within the double-click interval and distance of the
// one before.
//
// One watch serves the whole program: install() puts it on the application
// once; every pop-up, made before or after, is guarded each time it is
// shown, without being told. Both programs install it as they start
// (InputGuards::install()).

namespace OpeningClicks {

// Puts the watch on the running application (once; later calls do nothing).
void install();

} // namespace OpeningClicks
