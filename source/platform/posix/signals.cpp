#include "platform/posix/signals.h"

#include <signal.h>

#include <cstddef>

#include "platform/posix/fatal_signals.h"
#include "platform/posix/tty.h"

namespace cnm {
namespace {

volatile sig_atomic_t g_break = 0;
bool g_installed = false;

constexpr int kBreakSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr size_t kBreakCount = sizeof kBreakSignals / sizeof kBreakSignals[0];

struct sigaction g_oldBreak[kBreakCount];

void onBreak(int) { g_break = 1; }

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
  setLastWords(tty::restore);
  takeFatalSignals();
}

void removeConsoleSignals() {
  if (!g_installed) return;
  g_installed = false;
  for (size_t i = 0; i < kBreakCount; ++i) sigaction(kBreakSignals[i], &g_oldBreak[i], nullptr);
  // The fatal signals stay with their owner (file views may still need
  // it); there is no terminal to put back any more.
  setLastWords(nullptr);
}

bool takeBreakSignal() {
  if (!g_break) return false;
  g_break = 0;
  return true;
}

void raiseBreakSignal() { g_break = 1; }

}  // namespace cnm
