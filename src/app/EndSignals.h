#pragma once

#include <functional>

// SIGTERM, SIGINT and SIGHUP (a logout or shutdown, kill, Ctrl+C or a closed
// terminal) end the program by the road closing its window takes: the
// window closes, the event loop ends, and the frames begun on the GCU's port
// are finished before the program is gone (PortDrains). A signal only
// writes a byte into a pipe; the event loop reads it and does the rest.
namespace EndSignals {

// From here on the signals close the program's window (`closeWindow`
// returns whether it closed) and end the event loop, and output that cannot
// be written (SIGPIPE) ends nothing. Called first at the program's start,
// before the application object is made (Qt may write as it makes it) and
// without a window (a signal then closes the window once it is given), and
// again with it; the event loop takes the signals once the application
// object is there and this is called again.
void install(std::function<bool()> closeWindow);
// A signal asked the program to end: nobody is asked whether to.
bool received();

} // namespace EndSignals
