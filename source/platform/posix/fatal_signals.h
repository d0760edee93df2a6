// The one owner of the signals that end the process: SIGSEGV, SIGBUS,
// SIGFPE, SIGILL, SIGABRT and SIGQUIT. Whoever needs a word in what they
// do (file views, the console) asks here instead of installing a handler
// of its own, so that no two handlers save, restore and call each other.
//
// When one of them arrives, in this order:
//   1. a bus error at an address inside a file view (the file was cut short
//      under it) is recovered by the view layer: the read runs again and
//      finds zeros, and the process goes on (file_view.h);
//   2. a signal whose course before the owner took it was to be ignored,
//      and that no fault raised (kill, raise), is ignored;
//   3. the last words run: the console puts the terminal back;
//   4. the signal takes the course it had before the owner took it: the
//      handler that was there is called, or (the default) the process
//      ends by the signal, exactly as it would with no handler at all.
// A signal that arrives again while step 3 or 4 runs (a handler called in
// step 4 that hands the signal back) goes straight to the default course.
//
// A signal the process goes on after (ignored in step 2, or let go by a
// handler in step 4 that returns) restarts the system call it interrupted
// (SA_RESTART): a read that was waiting goes on waiting instead of failing
// with EINTR.
//
// Everything the handler touches is set before it can run; it saves and
// restores errno and calls nothing but async-signal-safe functions (and
// mmap, a bare system call, to recover a view).
#pragma once

namespace cnm {

// Puts the handler in place for all six signals; the disposition each had
// is kept as its course (step 4). Called again after someone else set a
// disposition, it takes the signal back and keeps that one as its course.
void takeFatalSignals();

// What a file view needs, asked at every mapping: the handler in place for
// SIGBUS (step 1). One question when it is; all six taken when it is not.
void takeBusErrors();

// The words to say before the process ends (step 3); null for none.
// `lastWords` must be async-signal-safe.
void setLastWords(void (*lastWords)());

}  // namespace cnm
