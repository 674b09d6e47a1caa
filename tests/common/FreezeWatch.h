#pragma once

// Ends the test program with a clear failure when the thread that created
// the watch stops turning its event loop for good (a deadlock, or a loop
// that never returns): such a test would otherwise hang until the test
// runner gives up, and say nothing about why. The limit is far above any
// pause of a busy machine; it tells a freeze from slowness, it measures
// nothing.

#include <QByteArray>
#include <QTimer>
#include <QtTest/qtestcase.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

class FreezeWatch
{
public:
    explicit FreezeWatch(const char *what, int limitSeconds = 90)
        : m_what(what)
        , m_limit(limitSeconds)
    {
        beat();
        QObject::connect(&m_beat, &QTimer::timeout, [this] { beat(); });
        m_beat.start(100);
        m_watcher = std::thread([this] { watch(); });
    }
    ~FreezeWatch()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_watcher.join();
    }

private:
    using Clock = std::chrono::steady_clock;

    void beat() { m_last.store(Clock::now().time_since_epoch().count()); }

    void watch()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_wake.wait_for(lock, std::chrono::milliseconds(500), [this] { return m_stop; })) {
            const Clock::time_point last{Clock::duration(m_last.load())};
            if (Clock::now() - last > std::chrono::seconds(m_limit)) {
                std::fprintf(stderr, "FAIL!  : the event loop has not run for %d s: frozen (%s)\n", m_limit, m_what);
                std::fflush(stderr);
                std::_Exit(3);
            }
        }
    }

    const char *m_what;
    int m_limit;
    QTimer m_beat;
    std::atomic<Clock::rep> m_last{0};
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::thread m_watcher;
};

// A watch for each test function of a program whose tests meet what may
// block a thread for good (a named pipe where a file was, a lock another
// program holds): started in its init(), ended in its cleanup(). Its limit
// is the tests' one bound (WaitBound) and a little more: a thread that has
// not turned its event loop for that long has failed whatever it waits for,
// and says so in words instead of hanging until the test runner ends it.
class FreezeWatchEachTest
{
public:
    void start()
    {
        const QByteArray program(QTest::currentAppName());
        m_what = program.mid(program.lastIndexOf('/') + 1) + "::" + QTest::currentTestFunction() + "()";
        if (QTest::currentDataTag())
            m_what += QByteArray(" (") + QTest::currentDataTag() + ")";
        m_watch.reset();
        m_watch = std::make_unique<FreezeWatch>(m_what.constData(), WaitBound::ms() / 1000 + 10);
    }
    void stop() { m_watch.reset(); }

private:
    QByteArray m_what;
    std::unique_ptr<FreezeWatch> m_watch;
};
