/*
 * Asks Windows for its version as text and for physical memory in KB; a query that fails gives
 * plain "Windows" or 0 instead of an error.
 */
#include "platform/sysinfo.h"

#include <windows.h>

#include <cstdio>

namespace cnm {

std::string operatingSystemText() {
  OSVERSIONINFOA v{};
  // The size must be filled in before the call, which fails without it.
  v.dwOSVersionInfoSize = sizeof v;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  bool known = GetVersionExA(&v) != 0;
#pragma GCC diagnostic pop
  if (!known) return "Windows";
  char text[200];
  std::snprintf(text, sizeof text, "Windows %lu.%lu.%lu %s", static_cast<unsigned long>(v.dwMajorVersion),
                static_cast<unsigned long>(v.dwMinorVersion), static_cast<unsigned long>(v.dwBuildNumber),
                v.szCSDVersion);
  // With no service pack szCSDVersion is empty and the format ends in a space, dropped here.
  std::string out = text;
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

uint64_t freeMemoryKB() {
  MEMORYSTATUSEX m{};
  m.dwLength = sizeof m;
  if (!GlobalMemoryStatusEx(&m)) return 0;
  return m.ullAvailPhys / 1024;
}

uint64_t totalMemoryKB() {
  MEMORYSTATUSEX m{};
  m.dwLength = sizeof m;
  if (!GlobalMemoryStatusEx(&m)) return 0;
  return m.ullTotalPhys / 1024;
}

}  // namespace cnm
