// A hint to the processor that bytes are about to be read: it starts
// fetching their cache lines now, side by side, so that the reader waits
// for one fetch from memory instead of one per line it touches. Reads and
// changes nothing; a hint for bytes not mapped is dropped.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cnm {

// One line's hint as an instruction of its own. The compilers count
// __builtin_prefetch as having no effect and drop a loop that does
// nothing else (all of it but the first line, or with link-time
// optimisation all of it): a volatile statement is never dropped.
inline void prefetchLine(const void* p) {
#if defined(__x86_64__) || defined(__i386__)
  asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(p)));
#else
  __builtin_prefetch(p);
  asm volatile("" : : "r"(p));
#endif
}

// A block of kSize bytes starting on a line: its lines' hints written out
// one after another, without a loop to count them.
template <size_t kSize>
inline void prefetchLines(const void* block) {
  static_assert(kSize % 64 == 0);
  const char* p = static_cast<const char*>(block);
#pragma GCC unroll 64
  for (size_t at = 0; at < kSize; at += 64) prefetchLine(p + at);
}

inline void prefetchBytes(const void* bytes, size_t size) {
  constexpr uintptr_t kLine = 64;
  uintptr_t first = reinterpret_cast<uintptr_t>(bytes) & ~(kLine - 1);
  uintptr_t end = reinterpret_cast<uintptr_t>(bytes) + size;
  for (uintptr_t line = first; line < end; line += kLine) prefetchLine(reinterpret_cast<const void*>(line));
}

}  // namespace cnm
