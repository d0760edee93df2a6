// The word-wise key order agrees with memcmp for every length a key may
// have and a difference at every position, in both halves of the byte
// range: the overlapped last word and the short values included.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "rdd/dbfntx/ntx_key_order.h"

namespace cnm::ntx {
namespace {

int sign(int c) { return (c > 0) - (c < 0); }

TEST(NtxKeyOrder, AgreesWithMemcmpAtEveryLengthAndPosition) {
  for (size_t length = 0; length <= 40; ++length) {
    std::vector<uint8_t> a(length);
    for (size_t i = 0; i < length; ++i) a[i] = static_cast<uint8_t>('0' + i % 10);
    EXPECT_EQ(compareKeyBytes(a.data(), a.data(), length), 0) << length;
    for (size_t at = 0; at < length; ++at) {
      for (uint8_t byte : {uint8_t{0x00}, uint8_t{' '}, uint8_t{0x7F}, uint8_t{0x80}, uint8_t{0xFF}}) {
        std::vector<uint8_t> b = a;
        b[at] = byte;
        // Bytes after the difference that order the other way must not count.
        for (size_t k = at + 1; k < length; ++k) b[k] = static_cast<uint8_t>(0xFF - a[k]);
        EXPECT_EQ(sign(compareKeyBytes(a.data(), b.data(), length)), sign(std::memcmp(a.data(), b.data(), length)))
            << "length " << length << " at " << at << " byte " << int(byte);
        EXPECT_EQ(sign(compareKeyBytes(b.data(), a.data(), length)), sign(std::memcmp(b.data(), a.data(), length)))
            << "length " << length << " at " << at << " byte " << int(byte);
      }
    }
  }
}

}  // namespace
}  // namespace cnm::ntx
