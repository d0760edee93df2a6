// The one handler of the signals that end the process, taking the steps
// fatal_signals.h lists: a view's bus error, a signal ignored, the last
// words, the signal's own course.
#include "platform/posix/fatal_signals.h"

#include <errno.h>
#include <signal.h>

#include <cstddef>
#include <cstdint>

#include "platform/posix/view_faults.h"

namespace cnm {
namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT};
constexpr size_t kFatalCount = sizeof kFatalSignals / sizeof kFatalSignals[0];

// The course of each signal before the handler took it (step 4).
struct sigaction g_course[kFatalCount];
void (*volatile g_lastWords)() = nullptr;
// Set once steps 3 and 4 have begun: a signal that comes back then takes
// the default course.
volatile sig_atomic_t g_ending = 0;

size_t indexOf(int sig) {
  for (size_t i = 0; i < kFatalCount; ++i)
    if (kFatalSignals[i] == sig) return i;
  return 0;
}

// Raised by the system for the instruction that faulted (and so met again
// if the handler returns), not sent by kill or raise.
bool isFault(int sig, const siginfo_t* info) {
  return (sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL) && info && info->si_code > 0;
}

// The process ends by the signal: the default disposition, and the signal
// raised again; it is blocked while the handler runs and is delivered as
// the handler returns.
void endBySignal(int sig) {
  struct sigaction byDefault{};
  sigemptyset(&byDefault.sa_mask);
  byDefault.sa_handler = SIG_DFL;
  sigaction(sig, &byDefault, nullptr);
  raise(sig);
}

void takeCourse(int sig, siginfo_t* info, void* context) {
  bool fault = isFault(sig, info);
  // A view's bus error: recovered, the read runs again.
  if (sig == SIGBUS && fault && info->si_code == BUS_ADRERR &&
      recoverViewFault(reinterpret_cast<uintptr_t>(info->si_addr)))
    return;
  const struct sigaction& course = g_course[indexOf(sig)];
  bool custom = (course.sa_flags & SA_SIGINFO) ? course.sa_sigaction != nullptr
                                               : course.sa_handler != SIG_DFL && course.sa_handler != SIG_IGN;
  // Sent from outside to a process that ignores it.
  if (!fault && !custom && course.sa_handler == SIG_IGN) return;
  if (g_ending) {
    endBySignal(sig);
    return;
  }
  g_ending = 1;
  if (void (*words)() = g_lastWords) words();
  // The signal's own course.
  if (!custom) {
    endBySignal(sig);
    return;
  }
  if (course.sa_flags & SA_SIGINFO)
    course.sa_sigaction(sig, info, context);
  else
    course.sa_handler(sig);
  // A signal sent from outside that the handler let go, and did not hand
  // back (raise it again): the process goes on. A fault comes back, and a
  // signal handed back is pending: either then ends the process.
  sigset_t pending;
  if (!fault && sigpending(&pending) == 0 && !sigismember(&pending, sig)) g_ending = 0;
}

void onFatalSignal(int sig, siginfo_t* info, void* context) {
  int savedErrno = errno;
  takeCourse(sig, info, context);
  errno = savedErrno;
}

}  // namespace

void takeFatalSignals() {
  // The signals wait while their courses change.
  sigset_t all, previous;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &previous);
  for (size_t i = 0; i < kFatalCount; ++i) {
    struct sigaction current;
    if (sigaction(kFatalSignals[i], nullptr, &current) != 0) continue;
    if ((current.sa_flags & SA_SIGINFO) && current.sa_sigaction == onFatalSignal) continue;
    struct sigaction ours{};
    sigemptyset(&ours.sa_mask);
    ours.sa_sigaction = onFatalSignal;
    // On the alternate stack when the course was (a sanitizer's report of
    // a stack overflow needs one). A signal the handler lets go (ignored,
    // or a course that returns) restarts the system call it came into
    // instead of failing it with EINTR.
    ours.sa_flags = SA_SIGINFO | SA_RESTART | (current.sa_flags & SA_ONSTACK);
    g_course[i] = current;
    sigaction(kFatalSignals[i], &ours, nullptr);
  }
  sigprocmask(SIG_SETMASK, &previous, nullptr);
}

void takeBusErrors() {
  struct sigaction current;
  if (sigaction(SIGBUS, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) &&
      current.sa_sigaction == onFatalSignal)
    return;
  takeFatalSignals();
}

void setLastWords(void (*lastWords)()) { g_lastWords = lastWords; }

}  // namespace cnm
