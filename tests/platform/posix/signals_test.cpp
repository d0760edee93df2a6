// Break signals only raise the flag; the process goes on.
#include "platform/posix/signals.h"

#include <gtest/gtest.h>
#include <signal.h>

namespace cnm {
namespace {

// The test run may have been started with some of them ignored.
void defaultBreakSignals() {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) signal(sig, SIG_DFL);
}

TEST(SignalsTest, BreakSignalsRaiseTheFlagOnce) {
  defaultBreakSignals();
  installConsoleSignals();
  EXPECT_FALSE(takeBreakSignal());
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    raise(sig);
    EXPECT_TRUE(takeBreakSignal()) << sig;
    EXPECT_FALSE(takeBreakSignal()) << sig;  // read and cleared
  }
  removeConsoleSignals();
}

// A run under nohup keeps ignoring the hang-up it was started to survive.
TEST(SignalsTest, ASignalIgnoredByTheStarterStaysIgnored) {
  defaultBreakSignals();
  struct sigaction ignore{}, old{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGHUP, &ignore, &old);
  installConsoleSignals();
  raise(SIGHUP);
  EXPECT_FALSE(takeBreakSignal());
  raise(SIGINT);
  EXPECT_TRUE(takeBreakSignal());
  removeConsoleSignals();
  struct sigaction now{};
  sigaction(SIGHUP, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_IGN);
  sigaction(SIGHUP, &old, nullptr);
}

}  // namespace
}  // namespace cnm
