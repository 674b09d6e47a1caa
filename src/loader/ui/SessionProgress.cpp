/*
 * Clamps step counts onto a progress bar (12 of 10 shows 10) and resets one left busy at 0 to 0.
 */
#include "loader/ui/SessionProgress.h"

#include <QProgressBar>

void showProgress(QProgressBar *bar, int stepsDone, int stepsTotal)
{
    bar->setRange(0, qMax(0, stepsTotal));
    bar->setValue(qBound(0, stepsDone, qMax(0, stepsTotal)));
}

void settleProgress(QProgressBar *bar)
{
    if (bar->maximum() > bar->minimum())
        return;
    bar->setRange(0, 100);
    bar->setValue(0);
}
