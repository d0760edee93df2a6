// The order of key bytes: unsigned byte by byte, as memcmp gives it, taken
// eight bytes at a time as one big-endian number. Keys and search values
// are short (sixteen bytes in the job's index) and sorted keys share long
// leading parts, so the words beat both a byte loop and a call.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace cnm::ntx {

inline uint64_t bigEndianWord(const uint8_t* p) {
  uint64_t w;
  std::memcpy(&w, p, sizeof w);
  if constexpr (std::endian::native == std::endian::little) w = __builtin_bswap64(w);
  return w;
}

// The first n bytes (at most eight) as a big-endian number, zeros after
// them: numbers made so order as the bytes do.
inline uint64_t bigEndianPrefix(const uint8_t* p, size_t n) {
  if (n >= 8) return bigEndianWord(p);
  uint64_t w = 0;
  for (size_t i = 0; i < 8; ++i) w = (w << 8) | (i < n ? p[i] : 0);
  return w;
}

// < 0, 0 or > 0 as the first n bytes of a sort before, with or after those
// of b.
inline int compareKeyBytes(const uint8_t* a, const uint8_t* b, size_t n) {
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t x = bigEndianWord(a + i), y = bigEndianWord(b + i);
    if (x != y) return x < y ? -1 : 1;
  }
  if (i == n) return 0;
  if (n >= 8) {
    // The last eight bytes again: the ones before the rest are equal.
    uint64_t x = bigEndianWord(a + n - 8), y = bigEndianWord(b + n - 8);
    return x == y ? 0 : (x < y ? -1 : 1);
  }
  for (; i < n; ++i)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  return 0;
}

// The tree's order of a stored key of `keySize` bytes against a search
// value of `length` bytes (at most keySize), given the order of their
// first `length` bytes: for keys other than text a value that is a shorter
// prefix sorts first; a descending order reverses the outcome.
inline int treeOrder(int leadingBytes, size_t length, size_t keySize, bool descending, bool characterKeys) {
  int c = leadingBytes;
  if (c == 0 && !characterKeys && length < keySize) c = 1;
  return descending ? -c : c;
}

inline int compareInTree(const uint8_t* key, const uint8_t* value, size_t length, size_t keySize, bool descending,
                         bool characterKeys) {
  return treeOrder(compareKeyBytes(key, value, length), length, keySize, descending, characterKeys);
}

}  // namespace cnm::ntx
