#include "app/EndSignals.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int s_pipe[2] = {-1, -1};
bool s_installed = false;
QPointer<QSocketNotifier> s_notifier;
bool s_received = false;
std::function<bool()> s_closeWindow;

void onSignal(int number)
{
    const int saved = errno;
    const char byte = char(number);
    // Nothing but this is safe in a signal handler; a full pipe already
    // holds a request to end.
    [[maybe_unused]] const ssize_t n = ::write(s_pipe[0], &byte, 1);
    errno = saved;
}

void closeWindow()
{
    // A signal while the program starts: its window is closed once it is
    // there (and the event loop runs to end).
    if (!s_closeWindow) {
        QTimer::singleShot(50, QCoreApplication::instance(), closeWindow);
        return;
    }
    if (s_closeWindow())
        QCoreApplication::quit();
}

void endProgram()
{
    char bytes[16];
    while (::read(s_pipe[1], bytes, sizeof bytes) > 0) {
    }
    s_received = true;
    closeWindow();
}

} // namespace

namespace EndSignals {

void install(std::function<bool()> closeWindow)
{
    s_closeWindow = std::move(closeWindow);
    if (!s_installed) {
        s_installed = true;
        // Output nobody reads any more (a pipe whose reader ended first, as
        // `| tee log` does on Ctrl+C) must not end the program, at its start
        // (Qt writes its warnings as it makes the application object) nor in
        // the middle of a frame: a write to it fails (EPIPE), and the
        // streams, which throw nothing, just go quiet.
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGPIPE, &ignore, nullptr);
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, s_pipe) != 0) {
            s_pipe[0] = s_pipe[1] = -1;
            return;
        }
        struct sigaction action = {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (const int number : {SIGTERM, SIGINT, SIGHUP})
            ::sigaction(number, &action, nullptr);
    }
    // The event loop reads the pipe once there is an application object: a
    // signal that comes before waits in the pipe until then.
    if (s_pipe[1] < 0 || s_notifier || !QCoreApplication::instance())
        return;
    s_notifier = new QSocketNotifier(s_pipe[1], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(s_notifier, &QSocketNotifier::activated, s_notifier, [] { endProgram(); });
}

bool received()
{
    return s_received;
}

} // namespace EndSignals
