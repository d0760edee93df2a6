// The type-ahead ring: size - 1 keys, the next one dropped, order kept.
#include <gtest/gtest.h>

#include "rtl/keyboard.h"

namespace cnm {
namespace {

TEST(KeyboardRingTest, FiftySlotsHold49KeysAndDropThe50th) {
  KeyRing ring(50);
  EXPECT_EQ(ring.capacity(), 49u);
  for (int k = 1; k <= 49; ++k) EXPECT_TRUE(ring.put(k)) << k;
  EXPECT_FALSE(ring.put(50));  // dropped; the keys already in stay
  EXPECT_EQ(ring.count(), 49u);
  for (int k = 1; k <= 49; ++k) EXPECT_EQ(ring.take(), k);
  EXPECT_TRUE(ring.empty());
  EXPECT_EQ(ring.take(), 0);
}

TEST(KeyboardRingTest, KeepsOrderAcrossTheWrap) {
  KeyRing ring(4);
  int next = 1, expect = 1;
  for (int round = 0; round < 10; ++round) {
    while (ring.put(next)) ++next;
    EXPECT_EQ(ring.count(), 3u);
    EXPECT_EQ(ring.take(), expect++);
    EXPECT_EQ(ring.take(), expect++);
  }
}

TEST(KeyboardRingTest, SizeZeroIsASingleSlot) {
  KeyRing ring(0);
  EXPECT_TRUE(ring.put(7));
  EXPECT_FALSE(ring.put(8));
  EXPECT_EQ(ring.take(), 7);
  EXPECT_EQ(ring.take(), 0);
  EXPECT_TRUE(ring.put(9));
}

}  // namespace
}  // namespace cnm
