#pragma once

#include <QString>

// How a number a user typed, in the unit the window shows, becomes the
// integer that files and the GCU hold: the nearest stored step. Truncation
// would store the step below what was typed, which then shows as another
// number (8 % stored as 81 of 1024 shows as 7.9), and typing that again would
// lower it once more.
//
// Every editor of such a value follows one rule, judged against what that
// editor showed (not a table's shorter text): it shows enough decimals that
// each step has a text of its own, a number typed equal to what it showed
// keeps the value, any other number becomes the nearest step, and a text
// that is no number in the shown form (a comma, an exponent) is refused with
// words rather than read as another number.
namespace StoredSteps {

// `shown` times `stepsPerUnit`, to the nearest integer (halves away from
// zero), held within the int range; 0 for a number that is not finite. A
// product meant as a whole number (0.29 x 100) lands a little off it in
// binary: the nudge, far below any shown resolution, keeps a half a half.
int nearest(double shown, double stepsPerUnit);

// The fewest decimals at which every step (1 / `stepsPerUnit` of a unit) has
// a text of its own that reads back to it: a step wider than the last shown
// decimal, or steps of whole tenths, hundredths... Four for 1/1024, two for
// a percent in 1024ths, one for tenths, none for whole numbers.
int decimalsNaming(double stepsPerUnit);

// A stored value as an editor shows it: raw / stepsPerUnit with `decimals`
// decimals, a point as the decimal mark.
QString text(int raw, double stepsPerUnit, int decimals);

// The stored value a number typed in an editor becomes. `shown`: the stored
// value the editor showed, at `decimals`, or null when it showed none (a new
// point). A number equal to that text keeps it; any other the nearest step.
int fromTyped(double typed, double stepsPerUnit, int decimals, const int *shown);

// How an editor reads a text typed in it: a number in the shown form (an
// optional sign, digits, a point as the decimal mark, at most `decimals`
// decimals), a text on its way to one ("", "-", "."), or a text refused,
// with words that say why. A comma is never taken for a decimal mark or a
// thousands separator, an exponent never read: each would make another
// number of what the user meant.
struct Reading {
    enum State { Number, Unfinished, Refused };
    State state = Unfinished;
    double number = 0.0;
    QString words;
};
Reading read(const QString &typed, int decimals);

// The same for a whole number shown in hexadecimal: digits 0-9 and a-f (of
// either case) after an optional "0x", at most eight of them (32 bits);
// `number` is those bits as an unsigned value. A comma, a sign or a letter
// past "f" is refused, never dropped to leave another number ("7,9" is not
// 0x79).
Reading readHex(const QString &typed);

} // namespace StoredSteps
