#pragma once

class QProgressBar;

// The progress bar of both firmware windows. A total of 0 shows the bar
// busy (the server's figures say nothing yet) while a session runs.
void showProgress(QProgressBar *bar, int stepsDone, int stepsTotal);
// At the end of a session: a bar left busy stops and shows nothing done;
// figures the session left stay.
void settleProgress(QProgressBar *bar);
