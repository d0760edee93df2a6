// Break signals only raise the flag; the process goes on.
#include "platform/signals.h"

#include <gtest/gtest.h>
#include <signal.h>

namespace cnm {
namespace {

TEST(SignalsTest, BreakSignalsRaiseTheFlagOnce) {
  installConsoleSignals();
  EXPECT_FALSE(takeBreakSignal());
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    raise(sig);
    EXPECT_TRUE(takeBreakSignal()) << sig;
    EXPECT_FALSE(takeBreakSignal()) << sig;  // read and cleared
  }
  removeConsoleSignals();
}

}  // namespace
}  // namespace cnm
