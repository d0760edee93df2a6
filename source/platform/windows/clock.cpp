#include "platform/clock.h"

#include <windows.h>

namespace cnm {
namespace {

// Taken during static initialisation, before main() runs. The 64-bit tick
// count never wraps, unlike the 32-bit one after 49 days.
const uint64_t g_start = GetTickCount64();

}  // namespace

uint64_t elapsedMs() { return GetTickCount64() - g_start; }

void sleepMs(unsigned ms) { Sleep(ms); }

}  // namespace cnm
