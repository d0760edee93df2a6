/*
 * Names the compiler at build time; Clang can define __GNUC__ too, so it is tested first.
 */
#include "platform/sysinfo.h"

namespace cnm {

std::string compilerText() {
#if defined(__clang__)
  return "Clang C++ " __clang_version__;
#elif defined(__GNUC__)
  return "GNU C++ " __VERSION__;
#else
  return "C++";
#endif
}

}  // namespace cnm
