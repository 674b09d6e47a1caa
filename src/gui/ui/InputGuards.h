#pragma once

// What the pointer may change, in every window of a program: the wheel only
// a field being edited (FieldWheelGuard), a pop-up only a click of a run that
// starts once it is shown (OpeningClicks). Each program calls install() as it
// starts, before it makes its first window.
namespace InputGuards {

// Puts both guards on the running application (once; later calls do nothing).
void install();

} // namespace InputGuards
