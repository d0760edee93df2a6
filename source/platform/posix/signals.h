// Signals the console cares about.
//
// Break signals (SIGINT, SIGTERM, SIGHUP: interrupt from outside, stop
// request, the terminal closing) only raise the break flag; the keyboard
// reader turns it into the break key on the main thread. Fatal signals
// (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT) belong to their owner
// (fatal_signals.h): while the console is open, its last words put the
// terminal back (tty::restore) before they take their course.
#pragma once

namespace cnm {

// Installs the break handlers (a break signal the starter ignores stays
// ignored; the previous ones are kept) and the console's last words.
void installConsoleSignals();
// Puts the previous break handlers back and withdraws the last words.
void removeConsoleSignals();

// Reads and clears the break flag.
bool takeBreakSignal();
// Raises the break flag, as the break signals do.
void raiseBreakSignal();

}  // namespace cnm
