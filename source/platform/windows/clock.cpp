#include "platform/clock.h"

#include <windows.h>

namespace cnm {
namespace {

// The performance counter: monotonic and finer than the tick count, whose
// steps of 10 to 16 ms would make a 20 ms poll look shorter than it was.
int64_t counter() {
  LARGE_INTEGER v;
  QueryPerformanceCounter(&v);
  return v.QuadPart;
}

int64_t frequency() {
  LARGE_INTEGER f;
  QueryPerformanceFrequency(&f);
  return f.QuadPart > 0 ? f.QuadPart : 1;
}

// Taken during static initialisation, before main() runs.
const int64_t g_frequency = frequency();
const int64_t g_start = counter();

}  // namespace

uint64_t elapsedMs() {
  int64_t ticks = counter() - g_start;
  return static_cast<uint64_t>(ticks / g_frequency * 1000 + ticks % g_frequency * 1000 / g_frequency);
}

void sleepMs(unsigned ms) { Sleep(ms); }

}  // namespace cnm
