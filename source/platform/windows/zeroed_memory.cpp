// Zeroed memory as committed virtual memory (the system zeroes it and
// gives each page at its first use).
#include "platform/zeroed_memory.h"

#include <windows.h>

namespace cnm {

bool ZeroedMemory::map(size_t bytes) {
  void* p = VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (!p) return false;
  mapping_ = data_ = p;
  mappingSize_ = size_ = bytes;
  return true;
}

void ZeroedMemory::unmap() {
  if (mapping_) VirtualFree(mapping_, 0, MEM_RELEASE);
  mapping_ = data_ = nullptr;
  mappingSize_ = size_ = 0;
}

}  // namespace cnm
