#pragma once

// What one act cost the thread that ran it, told by the system, whatever
// the act's code says of itself: the processor time the thread used, and
// the time it waited for anything but a processor (slept, blocked on a file,
// a lock or another program). What a busy machine adds, the time the thread
// stood ready while other programs had every processor, is neither: so a
// bound on these two holds on a machine of any load. It says "done within
// a second of work, with no second of waiting" where a bound on the wall
// clock would time the machine.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <ctime>

class ThreadWork
{
public:
    // Started now, on the calling thread; the act runs on it until done().
    ThreadWork() { m_start = now(&m_ok); }

    // The act is over: what it cost since the start.
    void done()
    {
        bool ok = false;
        const Sample end = now(&ok);
        m_ok = m_ok && ok;
        m_cpuNs = end.cpuNs - m_start.cpuNs;
        // The wall time less the time run and the time stood ready.
        m_waitedNs = (end.wallNs - m_start.wallNs) - (end.runNs - m_start.runNs) - (end.readyNs - m_start.readyNs);
    }

    // The system told all of it (it keeps the ready time where the kernel
    // keeps scheduler statistics, /proc/thread-self/schedstat).
    bool known() const { return m_ok; }
    qint64 cpuMs() const { return m_cpuNs / 1000000; }
    // A few milliseconds either way: the counts are kept at scheduler ticks.
    qint64 waitedMs() const { return qMax<qint64>(0, m_waitedNs / 1000000); }
    QString said() const
    {
        return m_ok ? QStringLiteral("%1 ms of processor time, %2 ms waited for something other than a processor")
                          .arg(cpuMs())
                          .arg(waitedMs())
                    : QStringLiteral("the system keeps no count of the thread's times here");
    }

private:
    struct Sample {
        qint64 wallNs = 0;
        qint64 cpuNs = 0;
        // As the scheduler counts them: running, and ready without a processor.
        qint64 runNs = 0;
        qint64 readyNs = 0;
    };

    static qint64 nanoseconds(clockid_t clock, bool *ok)
    {
        timespec t{};
        if (::clock_gettime(clock, &t) != 0) {
            *ok = false;
            return 0;
        }
        return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
    }

    static Sample now(bool *ok)
    {
        Sample s;
        *ok = true;
        QFile stat(QStringLiteral("/proc/thread-self/schedstat"));
        const QList<QByteArray> fields = stat.open(QIODevice::ReadOnly) ? stat.readAll().trimmed().split(' ')
                                                                         : QList<QByteArray>();
        bool runOk = false;
        bool readyOk = false;
        s.runNs = fields.value(0).toLongLong(&runOk);
        s.readyNs = fields.value(1).toLongLong(&readyOk);
        *ok = runOk && readyOk;
        s.wallNs = nanoseconds(CLOCK_MONOTONIC, ok);
        s.cpuNs = nanoseconds(CLOCK_THREAD_CPUTIME_ID, ok);
        return s;
    }

    Sample m_start;
    bool m_ok = false;
    qint64 m_cpuNs = 0;
    qint64 m_waitedNs = 0;
};
