// Signals the console cares about.
//
// Break signals (SIGINT, SIGTERM, SIGHUP: interrupt from outside, stop
// request, the terminal closing) only raise the break flag; the keyboard
// reader turns it into the break key on the main thread. Fatal signals
// (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT) first put the terminal
// back (tty::restore) and then take their previous course.
#pragma once

namespace cnm {

// Installs the handlers of both kinds (a break signal the starter ignores
// stays ignored); the previous ones are kept.
void installConsoleSignals();
// Puts the previous handlers back.
void removeConsoleSignals();

// Reads and clears the break flag.
bool takeBreakSignal();
// Raises the break flag, as the break signals do.
void raiseBreakSignal();

}  // namespace cnm
