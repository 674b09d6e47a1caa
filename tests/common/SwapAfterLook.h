#pragma once

// Another local program, run as a process of its own, that waits for a
// reader to close a file and, that very moment, renames a named pipe over
// it: what a program that looked at the file and judged it opens again by
// its path afterwards is no longer what it looked at. Then it plays the
// pipe's writer, and tells that it was opened at all: by default it lets a
// reader that opened the pipe (and would block on it for good) go at once;
// holding it, it writes nothing and keeps the pipe open, so that a reader
// stays blocked in its read as on a pipe nobody writes to, until this ends.

#include "WaitBound.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

class SwapAfterLook
{
public:
    enum class Reader { LetGo, Held };

    explicit SwapAfterLook(const QString &path, Reader reader = Reader::LetGo)
        : m_path(path.toLocal8Bit())
        , m_pipe(m_path + ".pipe-to-come")
        , m_reader(reader)
    {
        int status[2];
        if (::mkfifo(m_pipe.constData(), 0600) != 0 || ::pipe2(status, O_CLOEXEC) != 0)
            return;
        m_child = ::fork();
        if (m_child == 0) {
            ::close(status[0]);
            run(status[1]);
        }
        ::close(status[1]);
        m_status = status[0];
        // Watching before the test goes on.
        m_ready = m_child > 0 && waitForWord('w');
    }
    ~SwapAfterLook()
    {
        if (m_child > 0) {
            ::kill(m_child, SIGKILL);
            ::waitpid(m_child, nullptr, 0);
        }
        if (m_status >= 0)
            ::close(m_status);
        ::unlink(m_pipe.constData());
        struct stat st {};
        if (::lstat(m_path.constData(), &st) == 0 && S_ISFIFO(st.st_mode))
            ::unlink(m_path.constData());
    }
    SwapAfterLook(const SwapAfterLook &) = delete;
    SwapAfterLook &operator=(const SwapAfterLook &) = delete;

    bool ready() const { return m_ready; }
    // The pipe stands at the path now.
    bool swapped() { take(); return m_swapped; }
    // Some reader opened the pipe.
    bool opened() { take(); return m_opened; }

private:
    [[noreturn]] void run(int out)
    {
        const int watch = ::inotify_init1(0);
        if (watch < 0 || ::inotify_add_watch(watch, m_path.constData(), IN_CLOSE_NOWRITE) < 0)
            ::_exit(1);
        ::write(out, "w", 1);
        char events[4096];
        if (::read(watch, events, sizeof events) <= 0)
            ::_exit(1);
        if (::rename(m_pipe.constData(), m_path.constData()) != 0)
            ::_exit(1);
        ::write(out, "s", 1);
        for (;;) {
            // A non-blocking open for writing succeeds only while a reader has it open.
            const int fd = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                ::write(out, "o", 1);
                if (m_reader == Reader::Held) {
                    for (;;)
                        ::pause();
                }
                ::close(fd);
            }
            ::usleep(20000);
        }
    }
    bool waitForWord(char word)
    {
        QDeadlineTimer deadline(WaitBound::ms(30000));
        while (!deadline.hasExpired()) {
            pollfd p{m_status, POLLIN, 0};
            if (::poll(&p, 1, 50) > 0 && readWord() == word)
                return true;
        }
        return false;
    }
    char readWord()
    {
        char c = 0;
        if (::read(m_status, &c, 1) != 1)
            return 0;
        m_swapped = m_swapped || c == 's';
        m_opened = m_opened || c == 'o';
        return c;
    }
    void take()
    {
        pollfd p{m_status, POLLIN, 0};
        while (m_status >= 0 && ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN) && readWord() != 0) {
        }
    }

    QByteArray m_path;
    QByteArray m_pipe;
    Reader m_reader;
    pid_t m_child = -1;
    int m_status = -1;
    bool m_ready = false;
    bool m_swapped = false;
    bool m_opened = false;
};
