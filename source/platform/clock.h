// The millisecond clock and the sleep the keyboard's timed wait runs on.
#pragma once

#include <cstdint>

namespace cnm {

// Milliseconds elapsed since the process started, from a monotonic clock:
// never goes back, whatever happens to the wall clock.
uint64_t elapsedMs();

// Sleeps about `ms` milliseconds. Returns early when a signal arrives, so a
// break raised from outside is seen at the next poll.
void sleepMs(unsigned ms);

}  // namespace cnm
