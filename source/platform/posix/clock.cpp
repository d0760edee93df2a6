#include "platform/clock.h"

#include <time.h>

namespace cnm {
namespace {

uint64_t monotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

// Taken during static initialisation, before main() runs.
const uint64_t g_start = monotonicMs();

}  // namespace

uint64_t elapsedMs() { return monotonicMs() - g_start; }

void sleepMs(unsigned ms) {
  timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  nanosleep(&ts, nullptr);  // EINTR: back early on purpose
}

}  // namespace cnm
