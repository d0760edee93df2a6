#include "platform/posix/signals.h"

#include <signal.h>

#include <cstddef>

#include "platform/posix/tty.h"

namespace cnm {
namespace {

volatile sig_atomic_t g_break = 0;
bool g_installed = false;

constexpr int kBreakSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT};
constexpr size_t kBreakCount = sizeof kBreakSignals / sizeof kBreakSignals[0];
constexpr size_t kFatalCount = sizeof kFatalSignals / sizeof kFatalSignals[0];

struct sigaction g_oldBreak[kBreakCount];
struct sigaction g_oldFatal[kFatalCount];

void onBreak(int) { g_break = 1; }

// Restores the terminal, puts the previous disposition back and lets the
// signal take its course: re-raised now (blocked until this handler
// returns), or met again when the faulting instruction runs again.
void onFatal(int sig) {
  tty::restore();
  for (size_t i = 0; i < kFatalCount; ++i) {
    if (kFatalSignals[i] == sig) sigaction(sig, &g_oldFatal[i], nullptr);
  }
  raise(sig);
}

}  // namespace

void installConsoleSignals() {
  if (g_installed) return;
  g_installed = true;
  struct sigaction sa{};
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = onBreak;
  sa.sa_flags = 0;  // no SA_RESTART: a sleep or poll ends early
  for (size_t i = 0; i < kBreakCount; ++i) {
    sigaction(kBreakSignals[i], nullptr, &g_oldBreak[i]);
    // A signal the starter chose to ignore (a run under nohup, or started
    // in the background of a non-interactive shell) stays ignored.
    if (g_oldBreak[i].sa_handler != SIG_IGN) sigaction(kBreakSignals[i], &sa, nullptr);
  }
  sa.sa_handler = onFatal;
  for (size_t i = 0; i < kFatalCount; ++i) sigaction(kFatalSignals[i], &sa, &g_oldFatal[i]);
}

void removeConsoleSignals() {
  if (!g_installed) return;
  g_installed = false;
  for (size_t i = 0; i < kBreakCount; ++i) sigaction(kBreakSignals[i], &g_oldBreak[i], nullptr);
  for (size_t i = 0; i < kFatalCount; ++i) sigaction(kFatalSignals[i], &g_oldFatal[i], nullptr);
}

bool takeBreakSignal() {
  if (!g_break) return false;
  g_break = 0;
  return true;
}

void raiseBreakSignal() { g_break = 1; }

}  // namespace cnm
