/*
 * Reports the system's name and its memory in kilobytes through uname and sysinfo, with a fixed
 * text or 0 when the call fails.
 */
#include "platform/sysinfo.h"

#include <sys/sysinfo.h>
#include <sys/utsname.h>

namespace cnm {

std::string operatingSystemText() {
  struct utsname u;
  if (::uname(&u) != 0) return "Linux";
  return std::string(u.sysname) + " " + u.release + " " + u.machine;
}

uint64_t freeMemoryKB() {
  struct sysinfo si;
  if (::sysinfo(&si) != 0) return 0;
  // The counts are in units of mem_unit bytes, so they are multiplied before the division; buffer
  // memory counts as free.
  return static_cast<uint64_t>(si.freeram + si.bufferram) * si.mem_unit / 1024;
}

uint64_t totalMemoryKB() {
  struct sysinfo si;
  if (::sysinfo(&si) != 0) return 0;
  return static_cast<uint64_t>(si.totalram) * si.mem_unit / 1024;
}

}  // namespace cnm
