#pragma once

class QPlainTextEdit;

// The lines a firmware window's log keeps: the oldest go first. A server
// that sends without pause must not fill the memory through it.
constexpr int MaxLogLines = 5000;

// Keeps a log view on its last line while the user has not scrolled away
// from it: when lines are added and when the view changes size (a result
// shown under it takes room). Once the user scrolls up, the view stays
// where the user put it until the user scrolls back to the end. The view
// keeps at most MaxLogLines lines.
void followLogView(QPlainTextEdit *view);
