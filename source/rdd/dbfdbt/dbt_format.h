// The byte layout of a DBT memo file, and of the memo reference a record
// holds.
//
// A memo file is a sequence of 512-byte blocks numbered from 0; block b
// starts at offset 512 * b. Block 0 is the file header:
//
//   OFFSET SIZE FIELD          MEANING
//        0    4 nextFreeBlock  first block after the used part (1 in a
//                              new file); little-endian
//        4  508 reserved       zeros in a new file, never read
//
// A memo text starts at the beginning of its first block and ends before
// the first byte 0x1A. As written, the text is followed by 512 - (n mod
// 512) bytes 0x1A, so a text of n bytes takes n / 512 + 1 blocks (a text
// whose length is a multiple of 512 is followed by a whole block of 0x1A).
//
// The memo field of a record holds the number of the text's first block;
// block 0 means no text:
//
//   field length 4      the block number, unsigned 32-bit little-endian
//   any other length    decimal digits, right-aligned in the first 10
//                       bytes (fewer in a shorter field) with leading
//                       spaces; all spaces for block 0. Reading takes the
//                       digits among those bytes and skips every other byte.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cnm::dbt {

inline constexpr uint64_t kBlockSize = 512;
inline constexpr size_t kNextFreeBlockOffset = 0;
inline constexpr size_t kNextFreeBlockSize = 4;
inline constexpr uint8_t kTextEnd = 0x1A;
inline constexpr uint16_t kBinaryReferenceLength = 4;
inline constexpr uint16_t kDecimalReferenceWidth = 10;

// Blocks a text of n bytes occupies with its 0x1A padding.
inline uint64_t blocksFor(uint64_t n) { return n / kBlockSize + 1; }

// Bytes of 0x1A written after a text of n bytes.
inline uint64_t paddingFor(uint64_t n) { return kBlockSize - n % kBlockSize; }

// The block number a memo field of `length` bytes at p holds.
uint64_t decodeReference(const uint8_t* p, uint16_t length);

// Stores block number `block` in a memo field of `length` bytes at p.
// False (the field untouched) when the number does not fit.
bool encodeReference(uint64_t block, uint8_t* p, uint16_t length);

}  // namespace cnm::dbt
