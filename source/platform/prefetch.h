// A hint to the processor that bytes are about to be read: it starts
// fetching their cache lines now, side by side, so that the reader waits
// for one fetch from memory instead of one per line it touches. Reads and
// changes nothing; a hint for bytes not mapped is dropped.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cnm {

inline void prefetchBytes(const void* bytes, size_t size) {
  constexpr uintptr_t kLine = 64;
  uintptr_t first = reinterpret_cast<uintptr_t>(bytes) & ~(kLine - 1);
  uintptr_t end = reinterpret_cast<uintptr_t>(bytes) + size;
  for (uintptr_t line = first; line < end; line += kLine) __builtin_prefetch(reinterpret_cast<const void*>(line));
}

}  // namespace cnm
