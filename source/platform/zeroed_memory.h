// A block of zeroed memory taken straight from the system, for a large
// table looked up at random (the seek memo of an index) or a large buffer
// that must go back to the system when it is done with (the key sorter's:
// the heap would keep it for the rest of the run). The system hands
// out its pages only as they are first written, so an untouched part costs
// nothing; where it can, it backs the block with large pages, so that
// lookups spread over the whole block miss the address translation cache
// far less often. The block is aligned to at least 64 bytes.
//
// A block below 64 KB comes from the heap instead, zeroed at once: for so
// little the system's mapping, its first-use faults and its unmapping
// (which stops every thread of the process to drop its translations) cost
// more than the zeroing, and a small index or table asks for such blocks
// at every open.
#pragma once

#include <cstddef>

namespace cnm {

class ZeroedMemory {
 public:
  ZeroedMemory() = default;
  ~ZeroedMemory() { release(); }
  ZeroedMemory(const ZeroedMemory&) = delete;
  ZeroedMemory& operator=(const ZeroedMemory&) = delete;

  // Takes `bytes` of zeroed memory, dropping any earlier block; false (and
  // no block) when the system has none to give.
  bool allocate(size_t bytes);
  void release();

  void* data() const { return data_; }
  size_t size() const { return size_; }
  // Trades blocks with `other`.
  void swap(ZeroedMemory& other);

  static constexpr size_t kHeapBelow = size_t{64} << 10;

 private:
  // The block as a mapping from the system (platform/<system>/zeroed_memory.cpp).
  bool map(size_t bytes);
  void unmap();

  void* data_ = nullptr;
  size_t size_ = 0;
  void* mapping_ = nullptr;  // what the system gave, which data_ lies in
  size_t mappingSize_ = 0;
  bool fromHeap_ = false;  // data_ came from the heap (mapping_ is null)
};

}  // namespace cnm
