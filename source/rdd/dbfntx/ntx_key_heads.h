// Sorting keys through their heads: the first sixteen bytes of a key taken
// as two numbers that sort as the bytes do, so that a run of the bulk
// build sorts by numbers instead of comparing bytes.
//
//   hi   bytes 0 .. 7, big-endian (zeros past a shorter key)
//   lo   bytes 8 .. 15, likewise
//   entry  the key's place in its run
//
// A descending order inverts both numbers, so that ascending heads follow
// its direction.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cnm::ntx {

struct KeyHead {
  uint64_t hi;
  uint64_t lo;
  uint32_t entry;
};

// The head of a key of `keySize` bytes.
KeyHead keyHead(const uint8_t* key, size_t keySize, bool descending, uint32_t entry);

// Sorts heads[0 .. count - 1] by (hi, lo), stably: a radix sort, a byte per
// pass from the lowest of lo to the highest of hi, a pass skipped where
// every head has the same byte. `scratch` holds count heads; the result is
// in one of the two arrays, which is returned.
KeyHead* sortKeyHeads(KeyHead* heads, KeyHead* scratch, size_t count);

}  // namespace cnm::ntx
