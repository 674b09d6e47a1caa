#pragma once

// How late the thread that made it turned its event loop while it lived: a
// precise tick every few milliseconds, and the time by which the ticks came
// later than their pace. A program's timer that fires late on a busy
// machine fires late by no more than this; a program that waits longer than
// it should on an idle one shows as a wait with no lateness to cover it.

#include <QElapsedTimer>
#include <QTimer>

class LoopLateness
{
public:
    static constexpr int PaceMs = 10;

    LoopLateness()
    {
        m_tick.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_tick, &QTimer::timeout, [this] { tick(); });
        m_clock.start();
        m_tick.start(PaceMs);
    }

    // All the ticks' lateness, summed.
    qint64 totalMs() const { return m_totalMs; }
    // The longest time the loop did not turn, beyond the pace.
    qint64 longestMs() const { return m_longestMs; }

private:
    void tick()
    {
        const qint64 now = m_clock.elapsed();
        const qint64 late = now - m_lastMs - PaceMs;
        m_lastMs = now;
        if (late <= 0)
            return;
        m_totalMs += late;
        m_longestMs = qMax(m_longestMs, late);
    }

    QTimer m_tick;
    QElapsedTimer m_clock;
    qint64 m_lastMs = 0;
    qint64 m_totalMs = 0;
    qint64 m_longestMs = 0;
};
