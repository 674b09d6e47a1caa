#pragma once

// How long a test waits for what it checks before it calls it failed.
//
// A bound ends a test that has failed; it must never time one that works. A
// CI machine shared with other builds, running the sanitizers and two busy
// processes per core, takes many times as long for anything as a quiet
// desktop, so every wait of the tests (a QTRY_* macro, a program started or
// ended, a window shown, a signal, an answer on a terminal) passes through
// WaitBound::ms(): one generous bound for all of them, however small a
// figure a test names. SUITE_TEST_WAIT_SCALE (a factor, default 1) widens it
// further on a machine slower still.
//
// What the user sees happen in time (a double click is two clicks within the
// double-click interval, a key held repeats) is a rhythm, not a bound, and
// does not go through here.
//
// Every test program includes this header first (tests/CMakeLists.txt), so
// the QTRY_* macros below replace Qt Test's: they wait by the clock up to
// WaitBound::ms(timeout) and look at the condition every few milliseconds,
// where Qt Test's counts its 50 ms steps (longer on a busy machine) and then
// waits twice the bound again to say how long it would have taken.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QtGlobal>
#include <QtTest/qtestcase.h>
#include <QtTest/qtestsystem.h>

namespace WaitBound {

// Two minutes: what takes a quiet machine a second still fits sixty times.
constexpr int BaseMs = 120000;

// The bound a wait gets: at least BaseMs (scaled), or more when the test
// asks for more.
inline int ms(int asked = 0)
{
    static const int bound = [] {
        bool ok = false;
        const double scale = qEnvironmentVariable("SUITE_TEST_WAIT_SCALE").toDouble(&ok);
        return ok && scale > 0 ? int(qMin(BaseMs * scale, 3600000.0)) : BaseMs;
    }();
    return qMax(asked, bound);
}

// Waits, handling events, until `ready` holds or the bound has passed. It
// looks again after a pause as long as the last look took (10 to 100 ms): a
// cheap condition is seen soon after it holds, and one that asks another
// program (xprop, say) does not keep a busy machine busier.
template <typename Predicate>
bool until(Predicate ready, int asked = 0)
{
    const QDeadlineTimer deadline(ms(asked));
    QElapsedTimer look;
    for (;;) {
        look.start();
        if (ready())
            return true;
        if (deadline.hasExpired())
            return false;
        QTest::qWait(int(qBound(qint64(10), look.elapsed(), qint64(100))));
    }
}

} // namespace WaitBound

#undef QTRY_IMPL
#define QTRY_IMPL(expr, timeout) (void)WaitBound::until([&]() -> bool { return bool(expr); }, (timeout))
