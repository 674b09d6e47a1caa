#pragma once

// How a number a user typed, in the unit the window shows, becomes the
// integer that files and the GCU hold: the nearest stored step. Truncation
// would store the step below what was typed, which then shows as another
// number (8 % stored as 81 of 1024 shows as 7.9), and typing that again would
// lower it once more.
namespace StoredSteps {

// `shown` times `stepsPerUnit`, to the nearest integer (halves away from
// zero), held within the int range; 0 for a number that is not finite. A
// product meant as a whole number (0.29 x 100) lands a little off it in
// binary: the nudge, far below any shown resolution, keeps a half a half.
int nearest(double shown, double stepsPerUnit);

}
