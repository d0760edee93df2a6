// The monotonic millisecond clock and the sleep.
#include "platform/clock.h"

#include <gtest/gtest.h>

namespace cnm {
namespace {

TEST(ClockTest, NeverGoesBackAndASleepLastsAtLeastItsTime) {
  uint64_t a = elapsedMs();
  sleepMs(30);
  uint64_t b = elapsedMs();
  EXPECT_GE(b, a + 30);
  EXPECT_GE(elapsedMs(), b);
}

}  // namespace
}  // namespace cnm
