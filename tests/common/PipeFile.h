#pragma once

// A named pipe (FIFO) at a path, watched: opening one for reading blocks
// until some program opens it for writing. The watch plays that program, so
// a reader that opens the pipe is let go at once instead of hanging the test,
// and `opened()` tells that it was opened at all.

#include <QString>

#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

class PipeFile
{
public:
    explicit PipeFile(const QString &path)
        : m_path(path.toLocal8Bit())
    {
        m_made = ::mkfifo(m_path.constData(), 0600) == 0;
        if (m_made)
            m_watch = std::thread([this] { watch(); });
    }
    ~PipeFile()
    {
        m_stop = true;
        if (m_watch.joinable())
            m_watch.join();
        if (m_made)
            ::unlink(m_path.constData());
    }
    PipeFile(const PipeFile &) = delete;
    PipeFile &operator=(const PipeFile &) = delete;

    bool made() const { return m_made; }
    // True once a reader had the pipe open.
    bool opened() const { return m_opened; }

private:
    void watch()
    {
        while (!m_stop) {
            // A non-blocking open for writing succeeds only while a reader has it open.
            const int fd = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                m_opened = true;
                ::close(fd); // the reader sees the end of the data
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    QByteArray m_path;
    bool m_made = false;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_opened{false};
    std::thread m_watch;
};
