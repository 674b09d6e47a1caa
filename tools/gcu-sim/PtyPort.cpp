/*
 * Opens a pseudo-terminal pair and carries bytes between its master end and the Qt event loop.
 * Opening builds the pair and puts two notifiers on the non-blocking master: the read one leads to
 * received(), the write one drains the queue that write() fills when the terminal is full. A
 * descriptor of -1 marks a closed port, and closing restores that state together with an empty
 * queue. A stall switches off the read notifier alone, so queued output still goes out meanwhile.
 */
#include "PtyPort.h"

#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

PtyPort::PtyPort(QObject *parent)
    : QObject(parent)
    , m_stallTimer(new QTimer(this))
{
    m_stallTimer->setSingleShot(true);
    connect(m_stallTimer, &QTimer::timeout, this, [this] { stallReads(0); });
}

// A new call replaces a stall still running instead of adding to it. The running timer is itself
// the stalled state, which is why it is stopped first.
void PtyPort::stallReads(int ms)
{
    m_stallTimer->stop();
    if (ms > 0)
        m_stallTimer->start(ms);
    // There is no notifier while the port is closed; a stall begun then still counts, because
    // open() asks readsStalled() when it makes one.
    if (m_readNotifier)
        m_readNotifier->setEnabled(ms <= 0);
    // What came in meanwhile is taken now, not only when more arrives.
    if (ms <= 0 && m_master >= 0)
        QTimer::singleShot(0, this, [this] {
            // Checked again, since the port may have been closed or stalled anew before the event
            // loop got here.
            if (m_master >= 0 && !readsStalled())
                onReadable();
        });
}

bool PtyPort::readsStalled() const
{
    return m_stallTimer->isActive();
}

PtyPort::~PtyPort()
{
    close();
}

bool PtyPort::open(QString *error)
{
    close();
    auto fail = [&](const char *what) {
        // The text is taken from errno before close() runs, whose own system calls could overwrite
        // it.
        if (error)
            *error = QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
        close();
        return false;
    };

    m_master = posix_openpt(O_RDWR | O_NOCTTY);
    if (m_master < 0)
        return fail("posix_openpt");
    if (grantpt(m_master) != 0)
        return fail("grantpt");
    if (unlockpt(m_master) != 0)
        return fail("unlockpt");
    const char *name = ptsname(m_master);
    if (!name)
        return fail("ptsname");
    m_slavePath = QString::fromLocal8Bit(name);

    m_slave = ::open(name, O_RDWR | O_NOCTTY);
    if (m_slave < 0)
        return fail("open slave");
    termios t;
    if (tcgetattr(m_slave, &t) != 0)
        return fail("tcgetattr");
    // Raw mode turns off echo, line buffering and newline translation. With echo on, the terminal
    // would hand the simulator's own answers back to it as if the host had sent them.
    cfmakeraw(&t);
    cfsetispeed(&t, B115200);
    cfsetospeed(&t, B115200);
    if (tcsetattr(m_slave, TCSANOW, &t) != 0)
        return fail("tcsetattr");

    // The loops in flush() and onReadable() run until the terminal refuses; on a blocking
    // descriptor they would hang the event loop there.
    const int flags = fcntl(m_master, F_GETFL);
    fcntl(m_master, F_SETFL, flags | O_NONBLOCK);

    m_readNotifier = new QSocketNotifier(m_master, QSocketNotifier::Read, this);
    m_readNotifier->setEnabled(!readsStalled());
    connect(m_readNotifier, &QSocketNotifier::activated, this, &PtyPort::onReadable);
    m_writeNotifier = new QSocketNotifier(m_master, QSocketNotifier::Write, this);
    // Enabled by flush() only while output is queued: a terminal with room is always writable and
    // would fire without end.
    m_writeNotifier->setEnabled(false);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, &PtyPort::flush);
    return true;
}

void PtyPort::close()
{
    // Later: close() may run inside the read notifier's own signal.
    for (QSocketNotifier *n : {m_readNotifier, m_writeNotifier}) {
        if (n) {
            n->setEnabled(false);
            n->deleteLater();
        }
    }
    m_readNotifier = nullptr;
    m_writeNotifier = nullptr;
    m_out.clear();
    if (m_slave >= 0)
        ::close(m_slave);
    m_slave = -1;
    if (m_master >= 0)
        ::close(m_master);
    m_master = -1;
}

int PtyPort::unreadByHost() const
{
    // Asked of the slave descriptor, where the bytes written to the master wait for the host.
    int n = 0;
    if (m_slave < 0 || ::ioctl(m_slave, FIONREAD, &n) != 0)
        return 0;
    return n;
}

bool PtyPort::waitForHostBytes(int ms) const
{
    if (m_master < 0)
        return false;
    pollfd p{m_master, POLLIN, 0};
    for (;;) {
        const int n = ::poll(&p, 1, ms);
        if (n < 0 && errno == EINTR)
            continue;
        return n > 0 && (p.revents & POLLIN);
    }
}

qint64 PtyPort::msSinceWrite() const
{
    return m_lastWrite.isValid() ? m_lastWrite.elapsed() : std::numeric_limits<qint64>::max();
}

void PtyPort::write(const QByteArray &bytes)
{
    if (m_master < 0)
        return;
    m_out.append(bytes);
    flush();
}

void PtyPort::flush()
{
    while (m_master >= 0 && !m_out.isEmpty()) {
        const ssize_t n = ::write(m_master, m_out.constData(), size_t(m_out.size()));
        if (n > 0) {
            // A write may be taken in part: of 100 queued bytes with 60 taken, the last 40 stay at
            // the front for the next round.
            m_out.remove(0, int(n));
            m_lastWrite.start();
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        break; // EAGAIN: the terminal is full; wait until it takes more
    }
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(!m_out.isEmpty());
}

void PtyPort::onReadable()
{
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        if (n > 0) {
            emit received(QByteArray(buffer, int(n)));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        break;
    }
}
