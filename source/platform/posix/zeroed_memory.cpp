// Zeroed memory as an anonymous private mapping; a block of a large page
// or more is aligned to a large page and marked for large pages.
#include "platform/zeroed_memory.h"

#include <sys/mman.h>

#include <cstdint>

namespace cnm {
namespace {
constexpr size_t kLargePage = size_t{2} << 20;
}

bool ZeroedMemory::map(size_t bytes) {
  bool large = bytes >= kLargePage;
  size_t length = large ? (bytes + kLargePage - 1) & ~(kLargePage - 1) : bytes;
  size_t mapped = large ? length + kLargePage : length;  // room to align
  void* p = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return false;
  mapping_ = p;
  mappingSize_ = mapped;
  auto at = reinterpret_cast<uintptr_t>(p);
  if (large) {
    at = (at + kLargePage - 1) & ~(kLargePage - 1);
    // A hint only: where large pages are not to be had, small ones serve.
    madvise(reinterpret_cast<void*>(at), length, MADV_HUGEPAGE);
  }
  data_ = reinterpret_cast<void*>(at);
  size_ = bytes;
  return true;
}

void ZeroedMemory::unmap() {
  if (mapping_) munmap(mapping_, mappingSize_);
  mapping_ = data_ = nullptr;
  mappingSize_ = size_ = 0;
}

}  // namespace cnm
