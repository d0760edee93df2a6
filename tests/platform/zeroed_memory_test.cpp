// Zeroed memory from the system: zero, writable, aligned, released whole.
#include "platform/zeroed_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace cnm {
namespace {

TEST(ZeroedMemory, GivesZeroedAlignedBlocksOfAnySize) {
  ZeroedMemory block;
  EXPECT_FALSE(block.allocate(0));
  EXPECT_EQ(block.data(), nullptr);
  // From the heap (a few bytes, just below the limit), mapped (the limit,
  // below a large page), a large page and a bit, and several.
  const size_t limit = ZeroedMemory::kHeapBelow;
  for (size_t bytes : {size_t{1}, size_t{4096}, limit - 1, limit, size_t{1} << 20, (size_t{2} << 20) + 64,
                       size_t{9} << 20}) {
    SCOPED_TRACE(bytes);
    ASSERT_TRUE(block.allocate(bytes));
    auto* p = static_cast<uint8_t*>(block.data());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 64, 0u);
    EXPECT_EQ(block.size(), bytes);
    for (size_t at : {size_t{0}, bytes / 2, bytes - 1}) EXPECT_EQ(p[at], 0) << at;
    std::memset(p, 0xAB, bytes);  // every byte is the caller's
  }
  block.release();
  EXPECT_EQ(block.data(), nullptr);
  EXPECT_EQ(block.size(), 0u);
}

TEST(ZeroedMemory, SwapTradesHeapAndMappedBlocks) {
  ZeroedMemory small, large;
  ASSERT_TRUE(small.allocate(100));
  ASSERT_TRUE(large.allocate(ZeroedMemory::kHeapBelow * 2));
  void* smallData = small.data();
  void* largeData = large.data();
  small.swap(large);
  EXPECT_EQ(small.data(), largeData);
  EXPECT_EQ(small.size(), ZeroedMemory::kHeapBelow * 2);
  EXPECT_EQ(large.data(), smallData);
  EXPECT_EQ(large.size(), 100u);
  // Each is given back the way it was taken (the sanitizers check it).
  small.release();
  large.release();
  EXPECT_EQ(small.data(), nullptr);
  EXPECT_EQ(large.data(), nullptr);
}

}  // namespace
}  // namespace cnm
