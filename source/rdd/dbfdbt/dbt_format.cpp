// The memo reference of a record: binary or decimal block numbers.
#include "rdd/dbfdbt/dbt_format.h"

#include <cstring>

#include "rdd/coding.h"

namespace cnm::dbt {

uint64_t decodeReference(const uint8_t* p, uint16_t length) {
  if (length == kBinaryReferenceLength) return getLE32(p);
  uint16_t width = length < kDecimalReferenceWidth ? length : kDecimalReferenceWidth;
  uint64_t block = 0;
  // At most ten digits are read, so the total cannot overflow 64 bits; "1 2" reads as 12.
  for (uint16_t i = 0; i < width; ++i)
    if (p[i] >= '0' && p[i] <= '9') block = block * 10 + (p[i] - '0');
  return block;
}

bool encodeReference(uint64_t block, uint8_t* p, uint16_t length) {
  if (length == kBinaryReferenceLength) {
    if (block > UINT32_MAX) return false;
    putLE32(p, static_cast<uint32_t>(block));
    return true;
  }
  uint16_t width = length < kDecimalReferenceWidth ? length : kDecimalReferenceWidth;
  char digits[kDecimalReferenceWidth];
  uint16_t n = 0;
  for (uint64_t v = block; v != 0; v /= 10) {
    // Testing before each store keeps digits within bounds and fails while p is still unwritten:
    // 1000 in width 3 stops at its fourth digit.
    if (n == width) return false;
    digits[n++] = static_cast<char>('0' + v % 10);
  }
  std::memset(p, ' ', width);
  // The lowest digit was stored first, so 120 in width 10 puts '0' at p[9] and '1' at p[7].
  for (uint16_t i = 0; i < n; ++i) p[width - 1 - i] = static_cast<uint8_t>(digits[i]);
  return true;
}

}  // namespace cnm::dbt
