// Texts about the machine and the build, for //INFO and the error log.
#pragma once

#include <cstdint>
#include <string>

namespace cnm {

std::string operatingSystemText();  // e.g. "Linux 6.1.0 x86_64"
std::string compilerText();         // e.g. "GNU C++ 12.2.0"
uint64_t freeMemoryKB();            // available physical memory
uint64_t totalMemoryKB();

}  // namespace cnm
