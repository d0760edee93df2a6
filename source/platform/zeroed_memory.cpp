// Zeroed memory: small blocks from the heap, the others mapped by the
// system's own file beside this one.
#include "platform/zeroed_memory.h"

#include <cstring>
#include <new>
#include <utility>

namespace cnm {
namespace {
constexpr std::align_val_t kAlignment{64};
}

bool ZeroedMemory::allocate(size_t bytes) {
  release();
  if (bytes == 0) return false;
  if (bytes >= kHeapBelow) return map(bytes);
  void* p = ::operator new(bytes, kAlignment, std::nothrow);
  if (!p) return false;
  std::memset(p, 0, bytes);
  data_ = p;
  size_ = bytes;
  fromHeap_ = true;
  return true;
}

void ZeroedMemory::release() {
  if (fromHeap_) {
    ::operator delete(data_, kAlignment);
    data_ = nullptr;
    size_ = 0;
    fromHeap_ = false;
    return;
  }
  unmap();
}

void ZeroedMemory::swap(ZeroedMemory& other) {
  std::swap(data_, other.data_);
  std::swap(size_, other.size_);
  std::swap(mapping_, other.mapping_);
  std::swap(mappingSize_, other.mappingSize_);
  std::swap(fromHeap_, other.fromHeap_);
}

}  // namespace cnm
