#pragma once

class QPlainTextEdit;

// Keeps a log view on its last line while the user has not scrolled away
// from it: when lines are added and when the view changes size (a result
// shown under it takes room). Once the user scrolls up, the view stays
// where the user put it until the user scrolls back to the end.
void followLogView(QPlainTextEdit *view);
