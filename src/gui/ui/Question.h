#pragma once

// A question guards work (to the GCU above all): the work is done only on
// the user's "yes". Every way a box can end without it — another button,
// Escape, its close button, the program ending while it is open (its
// window's close, a logout's SIGTERM, Ctrl+C, a closed terminal) — reads as
// "no". Qt's static question functions return Cancel for some of these ways
// and no button at all for others; the boxes of both programs read their
// answers here instead, so that no caller lists the "no"s itself.

#include <QMessageBox>

class QAbstractButton;
class QString;
class QWidget;

namespace Question {

// The button that ended `box` (Escape and the close button end it by its
// escape button, where it has one), or none: none too when the box ended
// while the program was ending.
QAbstractButton *chosenButton(const QMessageBox &box);

// Whether `box`, ended, was answered with `yes`: the user chose it, and the
// box had some other answer (a box whose Escape or only button is `yes`
// cannot tell a "yes" from an Escape).
bool answeredYes(const QMessageBox &box, const QAbstractButton *yes);

// Asks `text` with `buttons` in a box of its own (Escape and the close
// button stand for its "no" button) and returns whether the answer is `yes`.
bool ask(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text,
         QMessageBox::StandardButtons buttons, QMessageBox::StandardButton yes = QMessageBox::Yes,
         QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

} // namespace Question
